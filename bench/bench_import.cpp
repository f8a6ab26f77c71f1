// Rows coming into a large company:
// - Tools > Import Asset Records as the main window runs it (staging by the wizard, a
//   transform script, validation, posting with notes) of 10,000 and 100,000 generated rows
//   into a company of the same size, beside a bare insert of the same rows in one
//   transaction (the storage limit). Targets: 100k within 10x the bare insert; the cost per
//   row at 100k within 1.3x that at 10k; the peak resident memory of the import of 100k
//   (peak_MiB, the process's peak since the step began) under 150 MiB. And the import of 10k
//   into a password-protected company beside the plain one, with the bare read of the
//   company's pages plain and keyed (the engine's own cost of the key, the floor).
// - 10,000 new assets posted one at a time through the asset dataset into a 100k and a 1k
//   company (one transaction, the asset rules detached as a run of posts detaches them). Target: the cost per post at 100k within 1.5x that at 1k.
// - A 10,000-asset construction project placed in service in a 10k company, beside the
//   bare insert of 10,000 rows.
#include "BenchBareRead.h"
#include "BenchMain.h"
#include "app/uAppProps.h"
#include "mainwindow/io/uImportData.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "platform/widgets/ImportWizard.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMessageService.h"
#include "tools/uCIPService.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Wall and processor time of a step: on a shared machine the processor time is the steadier
// figure, so the ratios are taken from it.
struct Timer
{
    QElapsedTimer wall;
    double cpu0 = 0;
    static double Cpu() { return ProcessCpuSeconds(); }
    Timer() { Start(); }
    void Start()
    {
        cpu0 = Cpu();
        wall.start();
    }
    double Wall() const { return wall.nsecsElapsed() / 1e9; }
    double CpuSeconds() const { return Cpu() - cpu0; }
};

// Processor seconds of each figure, by name, for the ratios printed at the end.
std::map<std::string, double>& Figures()
{
    static std::map<std::string, double> f;
    return f;
}

QDir Shipped() { return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../data")); }

// The user at the screen: goes on with the import, does not verify the data afterwards.
class Answers : public TNullMessageService
{
public:
    int MessageBox(const QString& text, const QString& caption, int flags) override
    {
        if (text.contains(QLatin1String("Do you want to proceed?")))
            return IDYES;
        return TNullMessageService::MessageBox(text, caption, flags);
    }
    // The password of a keyed company, when one is asked for.
    bool InputQuery(const QString&, const QString&, QString& value, bool) override
    {
        value = key;
        return !key.isEmpty();
    }
    QString key;
};
Answers& TheAnswers()
{
    static Answers a;
    return a;
}
const QString kBenchKey = QStringLiteral("bench-import-key");

// The peak resident memory since the last reset, in MiB.
void ResetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}
double PeakMiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The home folder and settings of the whole program run.
struct Home
{
    QTemporaryDir dir;
    Home()
    {
        qputenv("TESVARIN_HOME", dir.path().toUtf8());
        CreateAppProps();
        TAppProps& p = *AppProps();
        const QDir shipped = Shipped();
        p.TablesDBPath = shipped.filePath("zelq.dat");
        p.MasterDBPath = shipped.filePath("master.ozram");
        p.PreparerDBPath = dir.filePath("Preparers.dat");
        p.ReportsDBPath = dir.filePath("reports.dat");
        p.ExportPath = dir.path();
        p.ImportPath = dir.filePath("Import");
        QDir().mkpath(p.ImportPath);
        QFile::copy(shipped.filePath("Preparers.dat"), p.PreparerDBPath);
        QFile::copy(shipped.filePath("reports.dat"), p.ReportsDBPath);
    }
    static Home& Instance()
    {
        static Home h;
        return h;
    }
};

// A new company file of the master with n generated Tax assets "A000000"... written by bare
// inserts (not timed).
QString MakeCompany(const QString& name, int n)
{
    Home& h = Home::Instance();
    const QString path = h.dir.filePath(name);
    QFile::remove(path);
    QFile::copy(Shipped().filePath("master.ozram"), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    tdb::Database db;
    db.Open(path);
    db.Execute("update tblClient set CO_NAME = 'Benchmark Company', FYR_START = '2024-01-01', FYR_END = '2024-12-31', "
               "YEAR_USED = '2024-12-01', CALCYRLAST = '2024-01-01', CALCYR1 = '2024-01-01', CALCYR2 = '2023-01-01', "
               "NEW_1ST_YR = 0, OPT_BK_TAX = 1, OPT_BK_AMT = 0, OPT_BK_FIN = 0, OPT_BK_ACE = 0, OPT_BK_ST = 0, "
               "OPT_BK_OT = 0");
    tdb::Transaction tx(db);
    tdb::Statement st(db, "insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, METHOD_TAX, LIFE_TAX, "
                          "COST_TAX, BASIS_TAX, ITC_OPTION, LIST_PROP) values (?, ?, ?, ?, 'SL', 5, ?, ?, 'N', 'N')");
    for (int i = 0; i < n; ++i) {
        const int year = 2014 + i % 10;
        const double cost = 1000.0 + 10.0 * (i % 300);
        st.Reset();
        st.Bind(1, QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0')));
        st.Bind(2, QStringLiteral("Asset %1").arg(i));
        st.Bind(3, QStringLiteral("%1-03-01").arg(year));
        st.Bind(4, year);
        st.Bind(5, cost);
        st.Bind(6, cost);
        st.Step();
    }
    tx.Commit();
    return path;
}

// The new rows: IDs "N000000"..., every tenth with a note.
QString MakeCsv(int n)
{
    const QString path = Home::Instance().dir.filePath(QStringLiteral("import-%1.csv").arg(n));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the import file");
    QByteArray text = "Asset ID,Description,Service Date,Tax Book; Cost,Tax Book; Depreciation Method,"
                      "Tax Book; Useful Life,Notes\r\n";
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("N%1,imported asset %2,%3/15/2024,%4,SL,5,%5\r\n")
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i)
                    .arg(1 + i % 12)
                    .arg(1000 + i % 700)
                    .arg(i % 10 == 3 ? QStringLiteral("Note of row %1").arg(i) : QString())
                    .toUtf8();
    f.write(text);
    return path;
}

// The storage limit: the rows an import of n brings, inserted into a company of n assets by
// one prepared statement in one transaction.
double BareInsert(int n, int companySize, double* wall = nullptr)
{
    const QString path = MakeCompany(QStringLiteral("Bare.ozra"), companySize);
    tdb::Database db;
    db.Open(path);
    Timer t;
    {
        tdb::Transaction tx(db);
        tdb::Statement st(db, "insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, METHOD_TAX, LIFE_TAX, COST_TAX, "
                              "ITC_OPTION, LIST_PROP) values (?, ?, ?, 'SL', 5, ?, 'N', 'N')");
        for (int i = 0; i < n; ++i) {
            st.Reset();
            st.Bind(1, QStringLiteral("N%1").arg(i, 6, 10, QLatin1Char('0')));
            st.Bind(2, QStringLiteral("imported asset %1").arg(i));
            st.Bind(3, QStringLiteral("2024-%1-15").arg(1 + i % 12, 2, 10, QLatin1Char('0')));
            st.Bind(4, 1000 + i % 700);
            st.Step();
        }
        tx.Commit();
    }
    if (wall)
        *wall = t.Wall();
    return t.CpuSeconds();
}

void BM_BareInsert(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        double wall = 0;
        const double cpu = Figures()["bare/" + std::to_string(n)] = BareInsert(n, n, &wall);
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_us_per_row"] = cpu * 1e6 / n;
    }
}
BENCHMARK(BM_BareInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ImportAssetRecords(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    const std::string name = (keyed ? "importkeyed/" : "import/") + std::to_string(n);
    Home::Instance();
    const QString csv = MakeCsv(n);
    for (auto _ : state) {
        const QString path = MakeCompany(QStringLiteral("Import.ozra"), n);
        if (keyed)
            tdb::Database::ChangePassword(path, QString(), kBenchKey);
        TheAnswers().key = keyed ? kBenchKey : QString();
        AppState = asStarting;
        auto data = std::make_unique<TZelqData>();
        auto w = std::make_unique<TNewMain>();
        w->resize(1200, 760);
        w->show();
        w->SetStartupOpenNameFile(path);
        w->Command("Open1")->trigger();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // The wizard as the user finishes it: the file read as text, the columns mapped by
        // their titles; the Description gets a transform script.
        TImportData::RunWizard = [&](TImportWizard& wiz) {
            data->absCompanyDB.Execute(
                "update tblTransForm set TransformCode = :code where ColumnName = 'DESCRIPT'",
                {{"code", QStringLiteral("procedure Transform_DESCRIPT(var S: string);\nbegin\n  S := UpperCase(S);\nend;\n")}});
            wiz.SetFormat(TImportFormat::Text);
            wiz.SetSourceFile(csv);
            QString error;
            if (!wiz.LoadPreview(&error))
                throw std::runtime_error(error.toStdString());
            wiz.accept();
            return wiz.result();
        };
        ResetPeak();
        Timer t;
        w->Command("ImportData1")->trigger();
        const double s = t.CpuSeconds();
        state.SetIterationTime(t.Wall());
        state.counters["peak_MiB"] = PeakMiB();
        TImportData::RunWizard = nullptr;
        TheAnswers().key.clear();
        Figures()[name] = s;
        state.counters["imported"] = TImportData::LastSummary.Imported;
        state.counters["cpu_s"] = s;
        state.counters["cpu_us_per_row"] = s * 1e6 / n;
        w->close();
        w.reset();
        data.reset();
    }
}
BENCHMARK(BM_ImportAssetRecords)
    ->ArgNames({"rows", "keyed"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// The bare read of the 10k company's pages, plain and keyed.
void BM_BareRead10k(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    const QString path = MakeCompany(QStringLiteral("BareRead.ozra"), 10000);
    if (keyed)
        tdb::Database::ChangePassword(path, QString(), kBenchKey);
    for (auto _ : state) {
        const double best = BareReadSeconds(path, keyed ? kBenchKey : QString());
        state.SetIterationTime(best);
        Figures()[keyed ? "bareread/keyed" : "bareread/plain"] = best;
        state.counters["best_cpu_ms"] = best * 1000;
    }
}
BENCHMARK(BM_BareRead10k)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The asset table of a company opened as the program opens it.
struct OpenCompany
{
    std::unique_ptr<TZelqData> data;
    explicit OpenCompany(const QString& path)
    {
        data = std::make_unique<TZelqData>();
        AppState = asReady;
        if (!data->OpenCompanyDB(path, false, true))
            throw std::runtime_error("cannot open the company file");
        data->absTblClient.Open();
        data->absTblAssets.Open();
    }
};

void BM_PostsOneAtATime(benchmark::State& state)
{
    const int company = int(state.range(0));
    // TESVARIN_BENCH_POSTS: fewer posts, for a build whose posts are slow.
    bool given = false;
    const int asked = qEnvironmentVariableIntValue("TESVARIN_BENCH_POSTS", &given);
    const int posts = given && asked > 0 ? asked : 10000;
    for (auto _ : state) {
        OpenCompany c(MakeCompany(QStringLiteral("Posts.ozra"), company));
        tdb::Table& a = c.data->absTblAssets;
        // The asset rules detached, as the runs that post many rows (import, placement,
        // copies) detach them: what is timed is the dataset's own post.
        c.data->DisableCons(true);
        Timer t;
        {
            tdb::Transaction tx(c.data->absCompanyDB);
            for (int i = 0; i < posts; ++i) {
                a.Append();
                a.FieldByName("ASSET_ID").SetAsString(QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')));
                a.FieldByName("DESCRIPT").SetAsString(QStringLiteral("Posted asset %1").arg(i));
                a.FieldByName("SERV_DATE").SetAsString(QStringLiteral("2024-05-01"));
                a.FieldByName("METHOD_TAX").SetAsString(QStringLiteral("SL"));
                a.FieldByName("LIFE_TAX").SetAsFloat(5);
                a.FieldByName("COST_TAX").SetAsFloat(1000 + i % 500);
                a.Post();
            }
            tx.Commit();
        }
        const double s = t.CpuSeconds();
        c.data->EnableCons(false);
        state.SetIterationTime(t.Wall());
        Figures()["posts/" + std::to_string(company)] = s;
        state.counters["cpu_s"] = s;
        state.counters["cpu_us_per_post"] = s * 1e6 / posts;
    }
}
BENCHMARK(BM_PostsOneAtATime)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_CIPPlacement(benchmark::State& state)
{
    const int planned = 10000;
    for (auto _ : state) {
        OpenCompany c(MakeCompany(QStringLiteral("CIP.ozra"), 10000));
        tdb::Database& db = c.data->absCompanyDB;
        db.Execute("insert into tblCIP (ProjectName, Started) values ('Plant', '2024-01-05')");
        const qint64 aid = db.LastInsertRowId();
        db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Created, Cost) values "
                   "(:cip, 'I-1', '2024-01-10', '2024-01-10', :cost)",
                   {{"cip", aid}, {"cost", 1000.0 * planned}});
        std::vector<TfrmCIPService::Row> rows;
        for (int i = 0; i < planned; ++i) {
            TfrmCIPService::Row r;
            r.AID = i + 1;
            r.ASSET_ID = i % 2 ? QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')) : QString();
            r.DESCRIPT = QStringLiteral("Part %1").arg(i);
            r.SERV_DATE = QDate(2024, 3, 1).addDays(i % 20);
            r.Cost = {1000, 0, 0, 0, 0, 0};
            rows.push_back(r);
        }
        Timer t;
        TCIPPlacement done;
        {
            TCIPServiceBracket bracket(*c.data);
            done = PlaceIntoService(*c.data, int(aid), rows, {true, false, false, false, false, false}, 1000.0 * planned);
        }
        const double s = t.CpuSeconds();
        state.SetIterationTime(t.Wall());
        Figures()["cip"] = s;
        state.counters["cpu_s"] = s;
        state.counters["placed"] = done.Placed.size();
        state.counters["failures"] = done.Failures.size();
    }
}
BENCHMARK(BM_CIPPlacement)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_BareInsertInto10k(benchmark::State& state)
{
    for (auto _ : state) {
        double wall = 0;
        const double cpu = Figures()["bare10kinto10k"] = BareInsert(10000, 10000, &wall);
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = cpu;
    }
}
BENCHMARK(BM_BareInsertInto10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void PrintRatios()
{
    const auto& f = Figures();
    auto ratio = [&](const char* what, const std::string& a, const std::string& b) {
        if (f.count(a) && f.count(b) && f.at(b) > 0)
            std::printf("%-58s %8.2f\n", what, f.at(a) / f.at(b));
    };
    std::printf("\nRatios of processor time:\n");
    ratio("import 10k / bare insert 10k (x)", "import/10000", "bare/10000");
    ratio("import 100k / bare insert 100k (x, target 10)", "import/100000", "bare/100000");
    if (f.count("import/10000") && f.count("import/100000"))
        std::printf("%-58s %8.2f\n", "import cost per row 100k / 10k (target 1.3)",
                    (f.at("import/100000") / 100000) / (f.at("import/10000") / 10000));
    ratio("posts: per post in the 100k company / in the 1k (target 1.5)", "posts/100000", "posts/1000");
    ratio("CIP placement of 10k / bare insert 10k (x, target 8)", "cip", "bare10kinto10k");
    ratio("import 10k: keyed / plain (target 1.5)", "importkeyed/10000", "import/10000");
    ratio("bare read of the 10k company: keyed / plain (the floor)", "bareread/keyed", "bareread/plain");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetMessageService(&TheAnswers());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios();
    benchmark::Shutdown();
    FreeAppProps();
    SetMessageService(nullptr);
    return 0;
}
