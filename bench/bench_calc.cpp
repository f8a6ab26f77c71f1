// One full calculation year of a generated company: 10,000 and 100,000 assets, all
// six books kept, a mix of tax classes (3, 5, 7 and 15 years, residential and
// nonresidential real property, amortization), methods, conventions, special
// allowances, Section 179, disposals and partial disposals, plain and
// password-protected. Beside each, its storage limit: the bare row-by-row rewrite
// of the columns the calculation writes, run on its own and paired with every
// calculation run; the run ends with the ratio of the two.
#include "BenchMain.h"
#include "platform/shell/uFolders.h"
#include "../tests/support/GeneratedCompany.h"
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
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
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

// The generated company of each size, written once and copied for every benchmark
// (writing 100,000 assets takes longer than calculating them).
QString GeneratedCompany(int assets)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Generated%1.ozra").arg(assets));
    if (!QFile::exists(path)) {
        const QString work = path + QStringLiteral(".part");
        QFile::remove(work);
        QFile::copy(Shipped("master.ozram"), work);
        QFile(work).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        generated::GenerateCompany(work, assets);
        QFile::rename(work, path);
    }
    return path;
}

// A copy of the generated company in folder, password-protected when keyed.
QString CompanyCopy(const QTemporaryDir& folder, int assets, bool keyed)
{
    const QString path = folder.filePath("Bench.ozra");
    QFile::remove(path);
    QFile::copy(GeneratedCompany(assets), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (keyed)
        tdb::Database::ChangePassword(path, QString(), QStringLiteral("bench-password"));
    return path;
}

// Seconds per iteration of each benchmark run, by (assets, keyed), for the closing ratios.
struct Timing { double limit = 0; double calc = 0; double repeat = 0; double pairedLimit = 0; };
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
    double seconds = 0, repeat = 0;
    bool failed = false;
    TZelqData* last = nullptr;
    std::unique_ptr<TZelqData> data;
    // One data module for all runs, as in the program: what it keeps between companies
    // (the tax tables' in-memory copy) is loaded once, with the code lists the main window
    // makes when it is created.
    data = std::make_unique<TZelqData>();
    data->CreateMemTables();
    auto open = [&]() -> bool {
        if (data->absCompanyDB.IsOpen())
            data->CloseCompanyDB();
        QFile::remove(path);
        QFile::copy(pristine, path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        SettleWrites();
        AppState = asReady;
        if (keyed)
            data->SetCompanyDBPassword(QStringLiteral("bench-password"));
        if (!data->OpenCompanyDB(path, false, false))
            return false;
        data->absTblClient.Open();
        data->absTblAssets.Open();
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        ResetMessageRoutine();
        AskManualDeduction = false;
        return true;
    };
    auto calculate = [&] {
        // As the Calculate command runs it: the asset record rules detached.
        data->DisableCons(false);
        const auto start = std::chrono::steady_clock::now();
        data->Cy = 2024;
        data->CalcLong(false, false, false, -1, false);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        data->EnableCons(false);
        return s;
    };
    for (auto _ : state) {
        state.PauseTiming();
        // The limit runs as on its own: the company calculated last is closed first.
        if (data->absCompanyDB.IsOpen())
            data->CloseCompanyDB();
        const double l = limit.Run();
        if (l < 0) {
            state.SkipWithError("storage limit update failed");
            state.ResumeTiming();
            failed = true;
            break;
        }
        limitSeconds += l;
        failed = !open();
        if (failed) {
            state.SkipWithError("company file did not open");
            state.ResumeTiming();
            break;
        }
        if (!before)
            before = ResidentKiB();
        state.ResumeTiming();
        seconds += calculate();
    }
    if (!failed && data) {
        // The same year once more on the company just calculated: its figures stay as they are.
        repeat = calculate();
        last = data.get();
        Timing& t = Timings()[{assets, keyed}];
        t.calc = seconds / double(state.iterations());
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
    if (data->absCompanyDB.IsOpen())
        data->CloseCompanyDB();
    data.reset();
    AppState = asStarting;
    FreeAppProps();
}

void PrintRatios()
{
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
}
} // namespace

// Each size: its storage limit on its own first, then the calculation.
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
BENCHMARK(BM_CalcYear)
    ->ArgNames({"assets", "keyed"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

TESVARIN_BENCHMARK_MAIN_THEN(PrintRatios)
