// One full calculation year of a generated company: 10,000 and 100,000 assets, all
// six books kept, a mix of tax classes (3, 5, 7 and 15 years, residential and
// nonresidential real property, amortization), methods, conventions, special
// allowances, Section 179, disposals and partial disposals, plain and
// password-protected.
#include "BenchMain.h"
#include "app/uAppProps.h"
#include "engine/uOzraConst.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {
QString Shipped(const QString& name) { return QDir(QStringLiteral(TESVARIN_BUILD_DATA_DIR)).filePath(name); }

long ResidentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct BookSet { const char* method; const char* conv; double life; };
// A tax class, the six books, a whole disposal in the year, and the share of the cost taken as
// Section 179 (0: none). A method "BONUS" takes the special allowance of the service year.
struct Mix { const char* taxClass; BookSet books[6]; bool disposed; double sec179Share; };

// Tax, Amt, Fin, Ace, St, Ot.
const Mix kMix[] = {
    {"05M", {{"200DB", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"DDB", "HY", 5}}, false, 0},
    {"07M", {{"200DB", "HY", 7}, {"150DB", "HY", 7}, {"SL", "HY", 7}, {"150DB", "HY", 7}, {"SYD", "HY", 7}, {"DB150", "HY", 7}}, false, 0},
    {"05M", {{"200DB", "MQ", 5}, {"150DB", "MQ", 5}, {"SL", "MQ", 5}, {"150DB", "MQ", 5}, {"SL", "MQ", 5}, {"DDB", "MQ", 5}}, false, 0},
    {"07M", {{"200DB", "MQ", 7}, {"150DB", "HY", 7}, {"DDB", "HY", 7}, {"150DB", "HY", 7}, {"SL", "HY", 7}, {"SYD", "HY", 7}}, false, 0},
    {"RR", {{"RRP", "MM", 27.5}, {"RRP", "MM", 27.5}, {"SL", "MM", 27.5}, {"RRP", "MM", 27.5}, {"SL", "MM", 27.5}, {"SL", "MM", 27.5}}, false, 0},
    {"NR", {{"NRP", "MM", 39}, {"NRP", "MM", 39}, {"SL", "MM", 39}, {"NRP", "MM", 39}, {"SL", "MM", 39}, {"SL", "MM", 39}}, false, 0},
    {"15M", {{"150DB", "HY", 15}, {"150DB", "HY", 15}, {"DB150", "HY", 15}, {"150DB", "HY", 15}, {"SL", "HY", 15}, {"SYD", "HY", 15}}, false, 0},
    {"AM", {{"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}, {"AMORT", "", 15}}, false, 0},
    {"05M", {{"200DB", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"DDB", "HY", 5}}, true, 0},
    {"03M", {{"200DB", "HY", 3}, {"150DB", "HY", 3}, {"SL", "HY", 3}, {"150DB", "HY", 3}, {"SL", "HY", 3}, {"SYD", "HY", 3}}, false, 0},
    // Special allowances, Section 179, and both together.
    {"05M", {{"BONUS", "HY", 5}, {"BONUS", "HY", 5}, {"SL", "HY", 5}, {"BONUS", "HY", 5}, {"200DB", "HY", 5}, {"SL", "HY", 5}}, false, 0},
    {"07M", {{"BONUS", "HY", 7}, {"BONUS", "HY", 7}, {"SL", "HY", 7}, {"BONUS", "HY", 7}, {"200DB", "HY", 7}, {"DDB", "HY", 7}}, false, 0},
    {"05M", {{"200DB", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"150DB", "HY", 5}, {"SL", "HY", 5}, {"SL", "HY", 5}}, false, 0.4},
    {"07M", {{"200DB", "HY", 7}, {"150DB", "HY", 7}, {"SL", "HY", 7}, {"150DB", "HY", 7}, {"DDB", "HY", 7}, {"SL", "HY", 7}}, false, 0.25},
    {"07M", {{"BONUS", "HY", 7}, {"BONUS", "HY", 7}, {"SL", "HY", 7}, {"BONUS", "HY", 7}, {"SL", "HY", 7}, {"SYD", "HY", 7}}, false, 0.3},
    {"03M", {{"BONUS", "HY", 3}, {"BONUS", "HY", 3}, {"SL", "HY", 3}, {"BONUS", "HY", 3}, {"SL", "HY", 3}, {"SL", "HY", 3}}, true, 0},
};
constexpr int kMixes = int(sizeof(kMix) / sizeof(kMix[0]));

// The special allowance of the year placed in service: 100% to 2022, 80% in 2023, 60% in 2024.
const char* BonusMethod(int servYear)
{
    if (servYear <= 2022)
        return "100SD";
    return servYear == 2023 ? "80SDA" : "60SDA";
}

void Generate(const QString& path, int assets)
{
    tdb::Database db;
    db.Open(path);
    tdb::Transaction tx(db);
    // Section 179 comes off the basis of the Fin and St books too; the Fin book spreads it over
    // five years.
    db.Execute("update tblClient set CO_NAME = 'Bench', FYR_START = '2024-01-01', FYR_END = '2024-12-31', "
               "YEAR_USED = '2024-01-01', NEW_1ST_YR = 0, OPT_BK_TAX = 1, OPT_BK_AMT = 1, OPT_BK_FIN = 1, "
               "OPT_BK_ACE = 1, OPT_BK_ST = 1, OPT_BK_OT = 1, SEC_FN_CHB = 1, APP_FN_CHB = 1, SEC_ST_CHB = 1");
    QString cols = "ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, TAX_CLASS, LIST_PROP, TABLES, NEW_USED, DISP_DATE, SALE_PRICE";
    QString marks = ":id, :d, :serv, :fy, :cls, 'N', 1, 1, :disp, 0";
    for (int b = 0; b < 6; ++b) {
        const QString x = QString::fromLatin1(BookSuffixes[b]).toUpper();
        for (const char* stem : {"COST_", "BASIS_", "METHOD_", "CONVID_", "LIFE_", "BUS_", "ACCUM_", "PRIOR_", "DED1_", "DED2_"}) {
            cols += ", " + QLatin1String(stem) + x;
            marks += ", :" + QLatin1String(stem) + x;
        }
        cols += ", SEC179" + x;
        marks += ", :SEC179" + x;
    }
    const QString insert = "insert into tblAssets (" + cols + ") values (" + marks + ")";
    for (int i = 0; i < assets; ++i) {
        const Mix& m = kMix[i % kMixes];
        const QDate serv(2020 + (i / 10) % 5, 1 + (i * 7) % 12, 1 + (i * 3) % 28);
        const double cost = 1000 + (i % 97) * 250;
        const double sec179 = std::round(cost * m.sec179Share * 100) / 100;
        tdb::Params p;
        p.Set(QStringLiteral("id"), QString("B%1").arg(i, 7, 10, QChar('0')));
        p.Set(QStringLiteral("d"), QStringLiteral("Generated asset"));
        p.Set(QStringLiteral("serv"), serv);
        p.Set(QStringLiteral("fy"), serv.year());
        p.Set(QStringLiteral("cls"), QString::fromLatin1(m.taxClass));
        p.Set(QStringLiteral("disp"), m.disposed ? QVariant(QDate(2024, 6, 15)) : QVariant());
        for (int b = 0; b < 6; ++b) {
            const QString x = QString::fromLatin1(BookSuffixes[b]).toUpper();
            const char* method = m.books[b].method;
            if (std::strcmp(method, "BONUS") == 0)
                method = BonusMethod(serv.year());
            // Tax, Amt, Ace, and the Fin and St books of the company, take Section 179 off the basis.
            const double s = b == 5 ? 0.0 : sec179;
            p.Set("COST_" + x, cost);
            p.Set("BASIS_" + x, cost - s);
            p.Set("SEC179" + x, s);
            p.Set("METHOD_" + x, QString::fromLatin1(method));
            p.Set("CONVID_" + x, QString::fromLatin1(m.books[b].conv));
            p.Set("LIFE_" + x, m.books[b].life);
            p.Set("BUS_" + x, 100.0);
            for (const char* stem : {"ACCUM_", "PRIOR_", "DED1_", "DED2_"})
                p.Set(QLatin1String(stem) + x, 0.0);
        }
        db.Execute(insert, p);
        if (i % 20 == 7 && !m.disposed)
            db.Execute("insert into tblDisposals (Asset_ID, Disp_Date, Cost_Tax, Basis_Tax, Cost_Fin, Basis_Fin) "
                       "values (:id, '2025-03-01', :c, :c, :c, :c)",
                       {{"id", QString("B%1").arg(i, 7, 10, QChar('0'))}, {"c", cost / 4}});
    }
    tx.Commit();
}

void BM_CalcYear(benchmark::State& state)
{
    const int assets = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    QTemporaryDir home;
    qputenv("TESVARIN_HOME", home.path().toUtf8());
    CreateAppProps();
    TAppProps& props = *AppProps();
    props.TablesDBPath = Shipped("zelq.dat");
    props.MasterDBPath = Shipped("master.ozram");
    props.PreparerDBPath = home.filePath("Preparers.dat");
    props.ReportsDBPath = home.filePath("reports.dat");
    QFile::copy(Shipped("Preparers.dat"), props.PreparerDBPath);
    QFile::copy(Shipped("reports.dat"), props.ReportsDBPath);
    const QString path = home.filePath("Bench.ozra");
    QFile::copy(Shipped("master.ozram"), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Generate(path, assets);
    if (keyed)
        tdb::Database::ChangePassword(path, QString(), QStringLiteral("bench-password"));

    long before = 0;
    {
        auto data = std::make_unique<TZelqData>();
        AppState = asReady;
        if (keyed)
            data->SetCompanyDBPassword(QStringLiteral("bench-password"));
        if (!data->OpenCompanyDB(path, false, false)) {
            state.SkipWithError("company file did not open");
        } else {
            data->absTblClient.Open();
            data->absTblAssets.Open();
            data->absTblDisposals.Open();
            data->absTblAdjustments.Open();
            ResetMessageRoutine();
            AskManualDeduction = false;
            before = ResidentKiB();
            // As the Calculate command runs it: the asset record rules detached.
            data->DisableCons(false);
            for (auto _ : state) {
                data->Cy = 2024;
                data->CalcLong(false, false, false, -1, false);
            }
            data->EnableCons(false);
            state.counters["assets"] = assets;
            state.counters["rss_MiB"] = ResidentKiB() / 1024.0;
            state.counters["rss_growth_KiB"] = double(ResidentKiB() - before);
            state.counters["warnings"] = CalcWarnings().size();
            state.counters["DED1_TAX_sum"] =
                data->absCompanyDB.ScalarValue("select round(sum(DED1_TAX), 2) from tblAssets").toDouble();
            data->CloseCompanyDB();
        }
    }
    AppState = asStarting;
    FreeAppProps();
}
} // namespace

BENCHMARK(BM_CalcYear)
    ->ArgNames({"assets", "keyed"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CalcYear)
    ->ArgNames({"assets", "keyed"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

TESVARIN_BENCHMARK_MAIN()
