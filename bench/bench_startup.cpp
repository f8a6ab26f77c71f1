// Start-up: from starting a process to the first painted row of the asset grid, with the
// company named on the command line, for the shipped sample and a generated 100,000-asset
// company, beside a bare Qt main window with a tree view measured the same way (a fresh
// process each time, the best of seven, each figure and its reference alike, the bare
// window's runs taken one before each run of the step; the median and the processor time
// of the same processes beside it, as the machine is shared).
// Targets: the sample within 3x the bare window, 100k within 5x. The 100k company is
// reopened password-protected too, beside the bare read of its pages plain and keyed
// (the engine's own cost of the key, the floor of the keyed / plain ratio).
//
// Each company is started two ways: the first open of a file this program never closed
// (the full check of the file), and the reopen of a company the program closed itself:
// before each such run a priming child opens the company, paints, and closes the window
// as the user does, which closes the company on the program's exit road (its close figure
// is the time from the close request to the end of that process).
//
// The program starts itself again as the measured process ("--child <mode> <file>"): the
// child runs the start-up of the program's entry point and writes one line when a grid
// row has been painted ("--write-large <file>" writes the 100k company, to profile a start).
#include "app/uAppProps.h"
#include "platform/shell/uFolders.h"
#include "app/uConstants.h"
#include "app/uStartUp.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/widgets/grid/GridView.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMessageService.h"
#include "BenchBareRead.h"
#if __has_include("store/uCheckedFiles.h")
#include "store/uCheckedFiles.h"
#define HAVE_CLOSE_CHECK 1
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>

namespace {

// Writes "painted" once the view has painted a data row; then ends the process at once,
// or, for a priming child, closes the window as the user does.
class FirstRowPainted : public QObject
{
public:
    explicit FirstRowPainted(QTreeView* view, QWidget* closeThis = nullptr) : m_view(view), m_close(closeThis)
    {
        view->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_done && m_view->model() && m_view->model()->rowCount() > 0) {
            m_done = true;
            // Told after this paint has run.
            QTimer::singleShot(0, [this] {
                std::printf("painted\n");
                std::fflush(stdout);
                if (!m_close)
                    std::_Exit(0);
                closing().start();
                m_close->close();
            });
        }
        return false;
    }
    // Milliseconds since the close was asked for.
    static double SinceClose() { return closing().isValid() ? closing().nsecsElapsed() / 1e6 : -1; }

private:
    static QElapsedTimer& closing()
    {
        static QElapsedTimer t;
        return t;
    }
    QTreeView* m_view;
    QWidget* m_close;
    bool m_done = false;
};

int RunChild(int argc, char** argv, const QString& mode, const QString& file)
{
    if (mode == QLatin1String("bare")) {
        QApplication app(argc, argv);
        QMainWindow w;
        auto* model = new QStandardItemModel(&w);
        model->setHorizontalHeaderLabels({QStringLiteral("Asset ID"), QStringLiteral("Description")});
        model->appendRow({new QStandardItem(QStringLiteral("A1")), new QStandardItem(QStringLiteral("First asset"))});
        auto* view = new QTreeView(&w);
        view->setModel(model);
        w.setCentralWidget(view);
        FirstRowPainted watch(view);
        w.resize(1200, 760);
        w.show();
        return app.exec();
    }
    // As the program's entry point starts, with the company on the command line.
    BeginStart(file);
    QApplication app(argc, argv);
    CreateAppProps();
    const bool prime = mode.startsWith(QLatin1String("prime"));
    // A keyed company's password, given when the open asks for it.
    struct KeyAnswer : TNullMessageService
    {
        bool InputQuery(const QString&, const QString&, QString& value, bool) override
        {
            value = QStringLiteral("bench-key");
            return true;
        }
    } keyAnswer;
    int rc = 0;
    {
        TZelqData data;
        TNewMain w;
        if (mode.endsWith(QLatin1String("keyed")))
            SetMessageService(&keyAnswer);
        w.CommandLineArgs = {file};
        HashCompanyToReopen(file, data);
        FirstRowPainted watch(w.AssetGrid()->cxGrid()->Tree(), prime ? &w : nullptr);
        w.resize(1200, 760);
        w.show();
        rc = app.exec();
        EndStart();
    }
    if (prime) {
        // The window and the data module are gone: the program's exit road has run whole.
        std::printf("closed %.3f\n", FirstRowPainted::SinceClose());
        std::fflush(stdout);
    }
    return rc;
}

QString g_self;
QTemporaryDir* g_home = nullptr;

double ChildrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Milliseconds from starting the child to its first painted row, and the processor time
// the child took (it ends right after that row). A priming child closes the window after
// that row; closeMs gets the time from the close request to the end of its exit road.
double Measure(const QString& mode, const QString& file, double* cpuMs, double* closeMs = nullptr)
{
    const double cpuBefore = ChildrenCpuMs();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(g_self, {QStringLiteral("--child"), mode, file});
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(60000))
            break;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    const bool ok = p.readLine().trimmed() == "painted";
    // A child that never painted is not waited for again.
    p.waitForFinished(!ok ? 0 : mode.startsWith(QLatin1String("prime")) ? 120000 : 10000);
    if (closeMs) {
        *closeMs = -1;
        const QByteArray rest = p.readAllStandardOutput();
        for (const QByteArray& line : rest.split('\n'))
            if (line.startsWith("closed "))
                *closeMs = line.mid(7).toDouble();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    *cpuMs = ChildrenCpuMs() - cpuBefore;
    return ok ? ms : -1;
}

std::map<std::string, double>& Figures()
{
    static std::map<std::string, double> f;
    return f;
}

QString Sample()
{
    const QString path = g_home->filePath(QStringLiteral("Sample.ozra"));
    if (!QFile::exists(path)) {
        QFile::copy(BuiltDataFolder() + QStringLiteral("/Sample Data.ozra"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return path;
}

QString Large(const QString& at)
{
    const QString path = at.isEmpty() ? g_home->filePath(QStringLiteral("Large.ozra")) : at;
    if (QFile::exists(path))
        return path;
    QFile::copy(BuiltDataFolder() + QStringLiteral("/master.ozram"), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    tdb::Database db;
    db.Open(path);
    db.Execute("update tblClient set CO_NAME = 'Large Company', FYR_START = '2024-01-01', FYR_END = '2024-12-31'");
    tdb::Transaction tx(db);
    tdb::Statement st(db, "insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, METHOD_TAX, LIFE_TAX, "
                          "COST_TAX, BASIS_TAX, ITC_OPTION, LIST_PROP) values (?, ?, ?, ?, 'SL', 5, ?, ?, 'N', 'N')");
    for (int i = 0; i < 100000; ++i) {
        const int year = 2014 + i % 10;
        st.Reset();
        st.Bind(1, QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0')));
        st.Bind(2, QStringLiteral("Asset %1").arg(i));
        st.Bind(3, QStringLiteral("%1-03-01").arg(year));
        st.Bind(4, year);
        st.Bind(5, 1000.0 + i % 300);
        st.Bind(6, 1000.0 + i % 300);
        st.Step();
    }
    tx.Commit();
    return path;
}

// The file of the companies this program closed sound (a program without one ignores it).
QString RecordFile() { return QDir(GetUserDataFolder()).filePath(QStringLiteral("CheckedFiles.txt")); }

enum class Open { Bare, First, Reopen, ReopenKeyed };

void Startup(benchmark::State& state, const std::string& name, Open how, QString (*file)())
{
    const QString path = file ? file() : QString();
    const QString mode = how == Open::Bare          ? QStringLiteral("bare")
                         : how == Open::ReopenKeyed ? QStringLiteral("openkeyed")
                                                    : QStringLiteral("open");
    constexpr int kRuns = 7;
    std::vector<double> runs, cpus, closes, bareRuns, bareCpus;
    for (auto _ : state) {
        runs.clear();
        cpus.clear();
        for (int i = 0; i < kRuns; ++i) {
            if (how != Open::Bare) {
                // The bare window's own run beside each run of the step, so that both are
                // taken at the same moments of a shared machine.
                double cpu = 0;
                bareRuns.push_back(Measure(QStringLiteral("bare"), QString(), &cpu));
                bareCpus.push_back(cpu);
            }
            if (how == Open::First) {
                QFile::remove(RecordFile());
            } else if (how == Open::Reopen || how == Open::ReopenKeyed) {
                double cpu = 0, closed = -1;
                Measure(how == Open::Reopen ? QStringLiteral("prime") : QStringLiteral("primekeyed"), path, &cpu, &closed);
                closes.push_back(closed);
            }
            double cpu = 0;
            runs.push_back(Measure(mode, path, &cpu));
            cpus.push_back(cpu);
        }
        std::sort(runs.begin(), runs.end());
        std::sort(cpus.begin(), cpus.end());
        std::sort(closes.begin(), closes.end());
        state.SetIterationTime(runs[0] / 1000);
    }
    // The best run (a failed run reads -1 and is not one).
    const auto best = std::find_if(runs.begin(), runs.end(), [](double r) { return r >= 0; });
    Figures()[name] = best == runs.end() ? -1 : *best;
    Figures()[name + "_cpu"] = cpus[0];
    state.counters["best_ms"] = Figures()[name];
    state.counters["median_ms"] = runs[kRuns / 2];
    state.counters["best_cpu_ms"] = cpus[0];
    state.counters["failed"] = runs[0] < 0 ? 1 : 0;
    if (!closes.empty())
        state.counters["prime_close_ms"] = closes[closes.size() / 2];
    std::sort(bareRuns.begin(), bareRuns.end());
    std::sort(bareCpus.begin(), bareCpus.end());
    const auto bareBest = std::find_if(bareRuns.begin(), bareRuns.end(), [](double r) { return r >= 0; });
    if (bareBest != bareRuns.end()) {
        Figures()[name + "_ref"] = *bareBest;
        Figures()[name + "_ref_cpu"] = bareCpus[0];
        state.counters["bare_best_ms"] = *bareBest;
        state.counters["bare_best_cpu_ms"] = bareCpus[0];
    }
}

QString LargeInHome() { return Large(QString()); }
// The 100k company password-protected.
QString LargeKeyed()
{
    const QString path = g_home->filePath(QStringLiteral("LargeStartKeyed.ozra"));
    if (!QFile::exists(path)) {
        QFile::copy(LargeInHome(), path + QStringLiteral(".part"));
        tdb::Database::ChangePassword(path + QStringLiteral(".part"), QString(), QStringLiteral("bench-key"));
        QFile::rename(path + QStringLiteral(".part"), path);
    }
    return path;
}
void BM_StartBareWindow(benchmark::State& state) { Startup(state, "bare", Open::Bare, nullptr); }
void BM_StartSampleFirstOpen(benchmark::State& state) { Startup(state, "sample_first", Open::First, Sample); }
void BM_StartSampleReopen(benchmark::State& state) { Startup(state, "sample", Open::Reopen, Sample); }
void BM_Start100kFirstOpen(benchmark::State& state) { Startup(state, "large_first", Open::First, LargeInHome); }
void BM_Start100kReopen(benchmark::State& state) { Startup(state, "large", Open::Reopen, LargeInHome); }
void BM_Start100kKeyedReopen(benchmark::State& state) { Startup(state, "large_keyed", Open::ReopenKeyed, LargeKeyed); }
void BareRead100k(benchmark::State& state, bool keyed)
{
    const QString path = keyed ? LargeKeyed() : LargeInHome();
    for (auto _ : state) {
        const double best = BareReadSeconds(path, keyed ? QStringLiteral("bench-key") : QString());
        state.SetIterationTime(best);
        Figures()[keyed ? "bare_keyed_cpu" : "bare_plain_cpu"] = best * 1000;
        state.counters["best_cpu_ms"] = best * 1000;
    }
}
void BM_BareRead100kPlain(benchmark::State& state) { BareRead100k(state, false); }
void BM_BareRead100kKeyed(benchmark::State& state) { BareRead100k(state, true); }
BENCHMARK(BM_StartBareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartSampleFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartSampleReopen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Start100kFirstOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Start100kReopen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Start100kKeyedReopen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareRead100kPlain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareRead100kKeyed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

#ifdef HAVE_CLOSE_CHECK
double SelfCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The close's own check of the 100k company, in this process: the whole check with the
// digest (the file changed since its open), and the digest alone (unchanged); plain and
// encrypted (the key derivation of the check's own connection included).
void CloseCheck(benchmark::State& state, bool keyed, bool changed)
{
    const QString plain = LargeInHome();
    QString path = plain;
    const QString key = keyed ? QStringLiteral("bench-key") : QString();
    if (keyed) {
        path = g_home->filePath(QStringLiteral("LargeKeyed.ozra"));
        if (!QFile::exists(path)) {
            QFile::copy(plain, path);
            tdb::Database::ChangePassword(path, QString(), key);
        }
    }
    checked::FileState st;
    checked::StateOf(path, st);
    const QByteArray digest = changed ? QByteArray() : checked::DigestOf(path);
    double cpu = 0;
    bool ok = true;
    for (auto _ : state) {
        const double before = SelfCpuMs();
        ok = checked::CheckAndRecord(path, key, digest) && ok;
        cpu = SelfCpuMs() - before;
    }
    state.counters["cpu_ms"] = cpu;
    state.counters["failed"] = ok ? 0 : 1;
}
void BM_CloseCheck100kChanged(benchmark::State& state) { CloseCheck(state, false, true); }
void BM_CloseCheck100kUnchanged(benchmark::State& state) { CloseCheck(state, false, false); }
void BM_CloseCheck100kKeyedChanged(benchmark::State& state) { CloseCheck(state, true, true); }
void BM_CloseCheck100kKeyedUnchanged(benchmark::State& state) { CloseCheck(state, true, false); }
BENCHMARK(BM_CloseCheck100kChanged)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CloseCheck100kUnchanged)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CloseCheck100kKeyedChanged)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CloseCheck100kKeyedUnchanged)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return RunChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    // For profiling a start on its own: the generated 100k company written to a file.
    if (argc >= 3 && std::string(argv[1]) == "--write-large")
        return Large(QString::fromLocal8Bit(argv[2])).isEmpty() ? 1 : 0;
    g_self = QCoreApplication::applicationFilePath();
    QTemporaryDir home;
    g_home = &home;
    // The children run in a home of their own.
    qputenv("TESVARIN_HOME", home.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto& f = Figures();
    if (f.count("bare") && f.at("bare") > 0) {
        std::printf("\nStart to the first painted grid row, times a bare window:\n");
        std::printf("%-40s %8s %10s\n", "", "wall", "processor");
        for (const auto& [mode, label] :
             {std::pair{"sample", "sample, reopened (target 3)"}, std::pair{"sample_first", "sample, first open"},
              std::pair{"large", "100k assets, reopened (target 5)"}, std::pair{"large_first", "100k assets, first open"}})
            if (f.count(mode)) {
                // Against the bare window's runs taken beside the step's, else the bare window's own.
                const std::string m(mode);
                const bool beside = f.count(m + "_ref") && f.at(m + "_ref") > 0 && f.at(m + "_ref_cpu") > 0;
                const double bare = beside ? f.at(m + "_ref") : f.at("bare");
                const double bareCpu = beside ? f.at(m + "_ref_cpu") : f.at("bare_cpu");
                std::printf("%-40s %8.2f %10.2f\n", label, f.at(m) / bare, bareCpu > 0 ? f.at(m + "_cpu") / bareCpu : 0.0);
            }
    }
    if (f.count("large") && f.count("large_keyed") && f.at("large") > 0) {
        std::printf("\nKeyed / plain (target 1.5; the bare read of the same pages is the floor):\n");
        std::printf("%-40s %8.2f %10.2f\n", "100k assets, reopened", f.at("large_keyed") / f.at("large"),
                    f.at("large_cpu") > 0 ? f.at("large_keyed_cpu") / f.at("large_cpu") : 0.0);
        if (f.count("bare_plain_cpu") && f.count("bare_keyed_cpu") && f.at("bare_plain_cpu") > 0)
            std::printf("%-40s %8s %10.2f\n", "bare read of the 100k company's pages", "",
                        f.at("bare_keyed_cpu") / f.at("bare_plain_cpu"));
        // The same as processor time the key adds: the bare read reads far more of each page
        // than a start does, so the same key costs show as a smaller ratio there.
        std::printf("%-40s %8s %10.1f\n", "keyed - plain, ms: 100k assets, reopened", "",
                    f.at("large_keyed_cpu") - f.at("large_cpu"));
        if (f.count("bare_plain_cpu") && f.count("bare_keyed_cpu"))
            std::printf("%-40s %8s %10.1f\n", "keyed - plain, ms: bare read", "",
                        f.at("bare_keyed_cpu") - f.at("bare_plain_cpu"));
    }
    benchmark::Shutdown();
    return 0;
}
