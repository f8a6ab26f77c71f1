// One full calculation year of a generated company: 10,000 and 100,000 assets, all
// six books kept, a mix of tax classes (3, 5, 7 and 15 years, residential and
// nonresidential real property, amortization), methods, conventions, special
// allowances, Section 179, disposals and partial disposals, plain and
// password-protected. Beside each, its storage limit: the bare row-by-row rewrite
// of the columns the calculation writes, run on its own and paired with every
// calculation run; the run ends with the ratio of the two.
//
// And the first calculation of a fresh process on 1,000 assets: the program calculates
// once after it starts far more often than twice, so whatever a process pays only once
// shows here (the program starts itself again as that process: "--first-run <file> <keyed>";
// "--write-company <assets> <file>" writes a generated company, to profile such a run).
#include "platform/shell/uFolders.h"
#include "BenchBareRead.h"
#include "BenchGenerated.h"
#include "app/uAppProps.h"
#include "engine/uOzraConst.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ctime>
#include <unistd.h>

namespace {
QString Shipped(const QString& name) { return QDir(BuiltDataFolder()).filePath(name); }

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

// The copies made before a timed run are written out before it starts, so that neither a
// limit run nor a calculation run pays for the writing-back of the files copied before it.
void SettleWrites() { ::sync(); }


// A copy of the generated company in folder, password-protected when keyed.
QString CompanyCopy(const QTemporaryDir& folder, int assets, bool keyed)
{
    const QString path = folder.filePath("Bench.ozra");
    QFile::remove(path);
    QFile::copy(GeneratedCompanyFile(assets), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (keyed)
        tdb::Database::ChangePassword(path, QString(), QStringLiteral("bench-password"));
    return path;
}

// Seconds per iteration of each benchmark run, by (assets, keyed), for the closing ratios.
struct Timing { double limit = 0; double calc = 0; double repeat = 0; double pairedLimit = 0; double calcCpu = 0; double bestCpu = 0; };
std::map<std::pair<int, bool>, Timing>& Timings()
{
    static std::map<std::pair<int, bool>, Timing> t;
    return t;
}

// The columns a full-year calculation of the generated company writes, per book.
const char* const kWrittenStems[] = {"DED1_", "DED2_", "ACCUM_", "PRIOR_", "RATE1_", "RATE2_",
                                     "BASIS_", "SYDED_", "SYDED2_", "SYBASIS"};

// The storage limit of a calculation: the bare cost of rewriting its columns, row by row
// in one transaction through one prepared statement, on the same generated company.
// No calculation can write its results faster than this.
class StorageLimit
{
public:
    StorageLimit(const QString& pristine, const QString& path, bool keyed) : m_pristine(pristine), m_path(path), m_keyed(keyed)
    {
        for (int b = 0; b < 6; ++b)
            for (const char* stem : kWrittenStems) {
                m_set += QLatin1String(m_columns ? ", " : "") + QLatin1String(stem)
                    + QString::fromLatin1(BookSuffixes[b]).toUpper() + QStringLiteral(" = ?");
                ++m_columns;
            }
    }
    int Columns() const { return m_columns; }

    // One timed rewrite, in seconds (negative when an update failed). Each starts as a
    // calculation run does: a fresh copy of the company, just opened; that is not timed.
    double Run()
    {
        QFile::remove(m_path);
        QFile::copy(m_pristine, m_path);
        QFile(m_path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        SettleWrites();
        tdb::Database db;
        db.Open(m_path, tdb::OpenMode::Shared, m_keyed ? QStringLiteral("bench-password") : QString());
        std::vector<qint64> rowids;
        {
            tdb::Statement ids(db, QStringLiteral("select rowid from tblAssets order by ASSET_ID"));
            while (ids.Step())
                rowids.push_back(ids.Int64(0));
        }
        const auto start = std::chrono::steady_clock::now();
        tdb::Transaction tx(db);
        tdb::Statement up(db, QStringLiteral("update tblAssets set ") + m_set + QStringLiteral(" where rowid = ?"));
        sqlite3_stmt* st = up.Handle();
        ++m_round;
        for (const qint64 id : rowids) {
            for (int c = 0; c < m_columns; ++c)
                sqlite3_bind_double(st, c + 1, double(id % 1000) * 1.25 + c + m_round);
            sqlite3_bind_int64(st, m_columns + 1, id);
            if (sqlite3_step(st) != SQLITE_DONE)
                return -1;
            sqlite3_reset(st);
        }
        tx.Commit();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    QString m_pristine, m_path, m_set;
    bool m_keyed;
    int m_columns = 0;
    int m_round = 0;
};

void BM_StorageLimit(benchmark::State& state)
{
    const int assets = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    QTemporaryDir home;
    StorageLimit limit(CompanyCopy(home, assets, keyed), home.filePath("Limit.ozra"), keyed);
    double seconds = 0;
    for (auto _ : state) {
        const double s = limit.Run();
        if (s < 0) {
            state.SkipWithError("update failed");
            break;
        }
        state.SetIterationTime(s);
        seconds += s;
    }
    Timings()[{assets, keyed}].limit = seconds / double(state.iterations());
    state.counters["assets"] = assets;
    state.counters["columns"] = limit.Columns();
}

// The calculation as the program runs it: one data module for all runs, whose code lists
// (and with them the tax tables' in-memory copy) are made once, as the main window makes
// them when it is created; each company opened as the program opens it; the year
// calculated as the Calculate command calculates it.
class CalcRunner
{
public:
    explicit CalcRunner(const QTemporaryDir& home)
    {
        qputenv("TESVARIN_HOME", home.path().toUtf8());
        CreateAppProps();
        TAppProps& props = *AppProps();
        props.TablesDBPath = Shipped("zelq.dat");
        props.MasterDBPath = Shipped("master.ozram");
        props.PreparerDBPath = home.filePath("Preparers.dat");
        props.ReportsDBPath = home.filePath("reports.dat");
        QFile::copy(Shipped("Preparers.dat"), props.PreparerDBPath);
        QFile::copy(Shipped("reports.dat"), props.ReportsDBPath);
        m_data = std::make_unique<TZelqData>();
        m_data->CreateMemTables();
    }
    ~CalcRunner()
    {
        Close();
        m_data.reset();
        AppState = asStarting;
        FreeAppProps();
    }
    TZelqData& Data() { return *m_data; }
    void Close()
    {
        if (m_data && m_data->absCompanyDB.IsOpen())
            m_data->CloseCompanyDB();
    }
    // A fresh copy of pristine at path, opened.
    bool Open(const QString& pristine, const QString& path, bool keyed)
    {
        Close();
        QFile::remove(path);
        QFile::copy(pristine, path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        SettleWrites();
        AppState = asReady;
        if (keyed)
            m_data->SetCompanyDBPassword(QStringLiteral("bench-password"));
        if (!m_data->OpenCompanyDB(path, false, false))
            return false;
        m_data->absTblClient.Open();
        m_data->absTblAssets.Open();
        m_data->absTblDisposals.Open();
        m_data->absTblAdjustments.Open();
        ResetMessageRoutine();
        AskManualDeduction = false;
        return true;
    }
    // One calculation of 2024, in seconds of wall time (and of processor time in cpu).
    double Calculate(double* cpu = nullptr)
    {
        // As the Calculate command runs it: the asset record rules detached.
        m_data->DisableCons(false);
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        const auto start = std::chrono::steady_clock::now();
        m_data->Cy = 2024;
        m_data->CalcLong(false, false, false, -1, false);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        if (cpu)
            *cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) / 1e9;
        m_data->EnableCons(false);
        return s;
    }

private:
    std::unique_ptr<TZelqData> m_data;
};

void BM_CalcYear(benchmark::State& state)
{
    const int assets = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    QTemporaryDir home;
    CalcRunner runner(home);
    // Every timed run calculates the generated company as written, before any calculation:
    // each starts from a fresh copy, so every run computes and writes every row.
    const QString pristine = CompanyCopy(home, assets, keyed);
    const QString path = home.filePath("Calculated.ozra");
    // Each run is paired with a run of its storage limit just before it, on its own copy:
    // this machine's speed drifts over a minute, so the limit is measured again beside the
    // calculation, and the ratio takes the faster of its two measurements.
    StorageLimit limit(pristine, home.filePath("Limit.ozra"), keyed);
    double limitSeconds = 0;

    long before = 0;
    double seconds = 0, repeat = 0, cpuSeconds = 0, bestCpu = 1e9;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The limit runs as on its own: the company calculated last is closed first.
        runner.Close();
        const double l = limit.Run();
        if (l < 0) {
            state.SkipWithError("storage limit update failed");
            state.ResumeTiming();
            failed = true;
            break;
        }
        limitSeconds += l;
        failed = !runner.Open(pristine, path, keyed);
        if (failed) {
            state.SkipWithError("company file did not open");
            state.ResumeTiming();
            break;
        }
        if (!before)
            before = ResidentKiB();
        state.ResumeTiming();
        double cpu = 0;
        seconds += runner.Calculate(&cpu);
        cpuSeconds += cpu;
        bestCpu = std::min(bestCpu, cpu);
    }
    if (!failed) {
        // The same year once more on the company just calculated: its figures stay as they are.
        repeat = runner.Calculate();
        TZelqData* last = &runner.Data();
        Timing& t = Timings()[{assets, keyed}];
        t.calc = seconds / double(state.iterations());
        t.calcCpu = cpuSeconds / double(state.iterations());
        t.bestCpu = bestCpu;
        t.repeat = repeat;
        t.pairedLimit = limitSeconds / double(state.iterations());
        state.counters["assets"] = assets;
        state.counters["limit_ms"] = t.pairedLimit * 1000;
        if (t.pairedLimit > 0 && t.limit > 0)
            state.counters["x_limit"] = t.calc / std::min(t.limit, t.pairedLimit);
        state.counters["repeat_ms"] = repeat * 1000;
        state.counters["rss_MiB"] = ResidentKiB() / 1024.0;
        state.counters["rss_growth_KiB"] = double(ResidentKiB() - before);
        state.counters["warnings"] = CalcWarnings().size();
        state.counters["DED1_TAX_sum"] =
            last->absCompanyDB.ScalarValue("select round(sum(DED1_TAX), 2) from tblAssets").toDouble();
    }
}

// ---- the first calculation of a fresh process

QString g_self;

// The measured process: the program's set-up, one company opened, one calculation; then a
// fresh copy of the same company calculated again in the same process. It writes the wall
// and processor seconds of both.
int FirstRunChild(const QString& pristine, bool keyed)
{
    QTemporaryDir home;
    CalcRunner runner(home);
    const QString path = home.filePath("Calculated.ozra");
    double wall[2] = {}, cpu[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (!runner.Open(pristine, path, keyed))
            return 1;
        wall[i] = runner.Calculate(&cpu[i]);
    }
    std::printf("first-run %.6f %.6f %.6f %.6f\n", wall[0], cpu[0], wall[1], cpu[1]);
    std::fflush(stdout);
    return 0;
}

struct FirstRun { double wall = -1, cpu = -1, secondWall = -1, secondCpu = -1; };
FirstRun StartFirstRun(const QString& pristine, bool keyed)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(g_self, {QStringLiteral("--first-run"), pristine, keyed ? QStringLiteral("1") : QStringLiteral("0")});
    p.waitForFinished(300000);
    FirstRun r;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> w = line.trimmed().split(' ');
        if (w.size() == 5 && w[0] == "first-run") {
            r.wall = w[1].toDouble();
            r.cpu = w[2].toDouble();
            r.secondWall = w[3].toDouble();
            r.secondCpu = w[4].toDouble();
        }
    }
    return r;
}

struct FirstRunFigures { double calc = 0, calcCpu = 0, second = 0, secondCpu = 0, limit = 0, pairedLimit = 0; };
std::map<std::pair<int, bool>, FirstRunFigures>& FirstRuns()
{
    static std::map<std::pair<int, bool>, FirstRunFigures> f;
    return f;
}

// Five fresh processes, each beside a run of the storage limit just before it; the medians.
void BM_CalcFirstRun(benchmark::State& state)
{
    const int assets = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    QTemporaryDir home;
    const QString pristine = CompanyCopy(home, assets, keyed);
    StorageLimit limit(pristine, home.filePath("Limit.ozra"), keyed);
    std::vector<double> walls, cpus, seconds, secondCpus, limits;
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (auto _ : state) {
        walls.clear();
        cpus.clear();
        seconds.clear();
        secondCpus.clear();
        limits.clear();
        for (int i = 0; i < 5; ++i) {
            limits.push_back(limit.Run());
            SettleWrites();
            const FirstRun r = StartFirstRun(pristine, keyed);
            walls.push_back(r.wall);
            cpus.push_back(r.cpu);
            seconds.push_back(r.secondWall);
            secondCpus.push_back(r.secondCpu);
        }
        if (*std::min_element(walls.begin(), walls.end()) < 0 || *std::min_element(limits.begin(), limits.end()) < 0) {
            state.SkipWithError("a first run or its limit failed");
            return;
        }
        state.SetIterationTime(median(walls));
    }
    FirstRunFigures& f = FirstRuns()[{assets, keyed}];
    f.calc = median(walls);
    f.calcCpu = median(cpus);
    f.second = median(seconds);
    f.secondCpu = median(secondCpus);
    f.pairedLimit = median(limits);
    f.limit = Timings()[{assets, keyed}].limit;
    const double l = f.limit > 0 ? std::min(f.limit, f.pairedLimit) : f.pairedLimit;
    state.counters["assets"] = assets;
    state.counters["cpu_ms"] = f.calcCpu * 1000;
    state.counters["second_ms"] = f.second * 1000;
    state.counters["second_cpu_ms"] = f.secondCpu * 1000;
    state.counters["limit_ms"] = l * 1000;
    state.counters["x_limit"] = f.calc / l;
}

// The bare read of the same company's pages, plain and keyed (the floor of the keyed ÷
// plain ratio of the calculation).
std::map<std::pair<int, bool>, double>& BareReads()
{
    static std::map<std::pair<int, bool>, double> r;
    return r;
}

void BM_BareRead(benchmark::State& state)
{
    const int assets = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    QTemporaryDir home;
    const QString path = CompanyCopy(home, assets, keyed);
    double best = 0;
    for (auto _ : state) {
        // The calculation is timed on a company opened after its key's first derivation in the
        // run: its floor is keyed alike.
        best = BareReadSeconds(path, keyed ? QStringLiteral("bench-password") : QString(), 3, false);
        state.SetIterationTime(best);
    }
    BareReads()[{assets, keyed}] = best;
    state.counters["best_cpu_ms"] = best * 1000;
}

void PrintRatios()
{
    std::printf("\nKeyed ÷ plain, best processor time (target 1.5; the bare read of the same pages is the floor)\n");
    for (const int assets : {10000, 100000}) {
        const auto& t = Timings();
        const auto& b = BareReads();
        const auto plain = t.find({assets, false}), keyed = t.find({assets, true});
        const auto bp = b.find({assets, false}), bk = b.find({assets, true});
        if (plain == t.end() || keyed == t.end() || plain->second.bestCpu <= 0)
            continue;
        const bool bare = bp != b.end() && bk != b.end() && bp->second > 0;
        std::printf("  %6d assets  calculation %5.2f   bare read %5.2f   (keyed - plain: calculation %.0f ms, bare read %.0f ms)\n",
                    assets, keyed->second.bestCpu / plain->second.bestCpu, bare ? bk->second / bp->second : 0.0,
                    (keyed->second.bestCpu - plain->second.bestCpu) * 1000, bare ? (bk->second - bp->second) * 1000 : 0.0);
        // The calculation writes every asset: the bare rewrite of its columns (its storage
        // limit, paired with its runs) is the floor of what the key adds to the writing.
        if (plain->second.pairedLimit > 0 && keyed->second.pairedLimit > 0)
            std::printf("  %6d assets  storage limit (the bare rewrite, wall time) %5.2f   (keyed - plain %.0f ms)\n", assets,
                        keyed->second.pairedLimit / plain->second.pairedLimit,
                        (keyed->second.pairedLimit - plain->second.pairedLimit) * 1000);
    }
    std::printf("\nCalculation against its storage limit (target: at most 2x)\n");
    for (const auto& [key, t] : Timings()) {
        if (t.limit <= 0 || t.pairedLimit <= 0 || t.calc <= 0)
            continue;
        // The ratio is to the faster of the limit's two measurements (its own benchmark, and
        // the runs paired with the calculation runs): a slow moment of either cannot flatter it.
        const double l = std::min(t.limit, t.pairedLimit);
        std::printf("  %6d assets %-6s  calculation %8.3f s   limit %8.3f s   ratio %5.2f   (limit alone %.3f s, paired %.3f s; calculated again: %.3f s)\n",
                    key.first, key.second ? "keyed" : "plain", t.calc, l, t.calc / l, t.limit, t.pairedLimit, t.repeat);
    }
    if (!FirstRuns().empty())
        std::printf("\nThe first calculation of a fresh process against its storage limit (target: at most 1.3x)\n");
    for (const auto& [key, f] : FirstRuns()) {
        const double l = f.limit > 0 ? std::min(f.limit, f.pairedLimit) : f.pairedLimit;
        std::printf("  %6d assets %-6s  first run %7.3f s (processor %.3f s)   limit %7.3f s   ratio %5.2f"
                    "   (second run of the same process %.3f s, processor %.3f s, ratio %.2f)\n",
                    key.first, key.second ? "keyed" : "plain", f.calc, f.calcCpu, l, f.calc / l, f.second,
                    f.secondCpu, f.second / l);
    }
}
} // namespace

// Each size: its storage limit on its own first, then the calculation.
BENCHMARK(BM_StorageLimit)
    ->ArgNames({"assets", "keyed"})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_CalcFirstRun)
    ->ArgNames({"assets", "keyed"})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_StorageLimit)
    ->ArgNames({"assets", "keyed"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_CalcYear)
    ->ArgNames({"assets", "keyed"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_StorageLimit)
    ->ArgNames({"assets", "keyed"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
// Three runs of each at 100k too: the keyed ÷ plain ratio is of the best of each, as its
// floor is (one run of each gave 1.09 and 1.66 in two runs in a row).
BENCHMARK(BM_CalcYear)
    ->ArgNames({"assets", "keyed"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK(BM_BareRead)
    ->ArgNames({"assets", "keyed"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--first-run") == 0)
        return FirstRunChild(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "1") == 0);
    // For profiling a first run on its own: the generated company of a size, written to a file.
    if (argc >= 4 && std::strcmp(argv[1], "--write-company") == 0)
        return QFile::copy(GeneratedCompanyFile(std::atoi(argv[2])), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    g_self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios();
    benchmark::Shutdown();
    return 0;
}
