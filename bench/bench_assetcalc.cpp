// The report-side calculator over a 10,000-asset company: one calculator positioned
// on every asset in turn, reading one book's period deduction and ending accumulated
// depreciation. 5% of the assets are disposed in the report year, so their month
// split recalculates them through the data module (the keyed tax tables stay open
// for the whole walk). Target: under 1 s.
#include "BenchMain.h"
#include "app/uAppProps.h"
#include "engine/AssetCalc.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uAppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Assets = 10000;

struct Company
{
    QTemporaryDir home;
    std::unique_ptr<TZelqData> data;
    QStringList ids;
    int disposed = 0;

    Company()
    {
        qputenv("TESVARIN_HOME", home.path().toUtf8());
        const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/../data"));
        CreateAppProps();
        TAppProps& p = *AppProps();
        p.TablesDBPath = shipped.filePath("zelq.dat");
        p.MasterDBPath = shipped.filePath("master.ozram");
        p.PreparerDBPath = home.filePath("Preparers.dat");
        p.ReportsDBPath = home.filePath("reports.dat");
        QFile::copy(shipped.filePath("Preparers.dat"), p.PreparerDBPath);
        QFile::copy(shipped.filePath("reports.dat"), p.ReportsDBPath);
        const QString path = home.filePath("Bench.ozra");
        QFile::copy(shipped.filePath("master.ozram"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        data = std::make_unique<TZelqData>();
        AppState = asReady;
        if (!data->OpenCompanyDB(path, false, true))
            throw std::runtime_error("cannot open the company file");
        tdb::Database& db = data->absCompanyDB;
        db.Execute("update tblClient set FYR_START = '2021-01-01', FYR_END = '2021-12-31', YEAR_USED = '2021-12-01', "
                   "CALCYRLAST = '2021-01-01', CALCYR1 = '2021-01-01', CALCYR2 = '2020-01-01', NEW_1ST_YR = 0");
        {
            tdb::Transaction tx(db);
            tdb::Statement st(db, "insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, METHOD_TAX, LIFE_TAX, "
                                  "COST_TAX, BASIS_TAX, DED1_TAX, DED2_TAX, ACCUM_TAX, DISP_DATE) "
                                  "values (?, ?, ?, ?, 'SL', 10, ?, ?, ?, ?, ?, ?)");
            for (int i = 0; i < Assets; ++i) {
                const int year = 2012 + i % 10;
                const double cost = 1200.0 + 12.0 * (i % 500);
                const double ded = cost / 10;
                const bool gone = i % 20 == 7;
                const QString id = QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
                st.Reset();
                st.Bind(1, id);
                st.Bind(2, QStringLiteral("Asset %1").arg(i));
                st.Bind(3, QStringLiteral("%1-01-01").arg(year));
                st.Bind(4, year);
                st.Bind(5, cost);
                st.Bind(6, cost);
                st.Bind(7, gone ? ded / 2 : ded);
                st.Bind(8, ded);
                st.Bind(9, ded * (2021 - year) + (gone ? ded / 2 : ded));
                st.Bind(10, gone ? QVariant(QStringLiteral("2021-06-20")) : QVariant());
                st.Step();
                ids << id;
                disposed += gone ? 1 : 0;
            }
            tx.Commit();
        }
        data->absTblClient.Open();
        data->absTblAssets.Open();
    }
    ~Company()
    {
        data.reset();
        FreeAppProps();
    }
};

Company& company()
{
    static Company c;
    return c;
}

void walk(benchmark::State& state)
{
    Company& c = company();
    double sum = 0;
    for (auto _ : state) {
        TAssetCalc calc;
        calc.SetDatabaseName("CompanyDB");
        calc.SetReportYear(2021);
        calc.SetReportMonth(6);
        calc.SetBookType(0);
        for (const QString& id : c.ids) {
            calc.SetAssetID(id);
            sum += calc.PeriodDeduction().ToDouble() + calc.End179().ToDouble();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["assets"] = Assets;
    state.counters["recalculated"] = c.disposed;
}

} // namespace

BENCHMARK(walk)->Unit(benchmark::kMillisecond)->Iterations(3);

TESVARIN_BENCHMARK_MAIN()
