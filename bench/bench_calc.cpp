// One full calculation year of a generated company: 10,000 and 100,000 assets, all
// six books kept, a mix of tax classes (3, 5, 7 and 15 years, residential and
// nonresidential real property, amortization), methods, conventions, special
// allowances, Section 179, disposals and partial disposals, plain and
// password-protected. Beside each, its storage limit: the bare row-by-row rewrite
// of the columns the calculation writes; the run ends with the ratio of the two.
#include "BenchMain.h"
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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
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
struct Timing { double limit = 0; double calc = 0; double repeat = 0; };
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
void BM_StorageLimit(benchmark::State& state)
{
    const int assets = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    QTemporaryDir home;
    const QString pristine = CompanyCopy(home, assets, keyed);
    const QString path = home.filePath("Limit.ozra");
    QString set;
    int columns = 0;
    for (int b = 0; b < 6; ++b)
        for (const char* stem : kWrittenStems) {
            set += QLatin1String(columns ? ", " : "") + QLatin1String(stem)
                + QString::fromLatin1(BookSuffixes[b]).toUpper() + QStringLiteral(" = ?");
            ++columns;
        }
    double seconds = 0;
    int round = 0;
    for (auto _ : state) {
        // Each run starts as a calculation run does: a fresh copy of the company, just opened.
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(pristine, path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Shared, keyed ? QStringLiteral("bench-password") : QString());
        std::vector<qint64> rowids;
        {
            tdb::Statement ids(db, QStringLiteral("select rowid from tblAssets order by ASSET_ID"));
            while (ids.Step())
                rowids.push_back(ids.Int64(0));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        tdb::Transaction tx(db);
        tdb::Statement up(db, QStringLiteral("update tblAssets set ") + set + QStringLiteral(" where rowid = ?"));
        sqlite3_stmt* st = up.Handle();
        ++round;
        for (const qint64 id : rowids) {
            for (int c = 0; c < columns; ++c)
                sqlite3_bind_double(st, c + 1, double(id % 1000) * 1.25 + c + round);
            sqlite3_bind_int64(st, columns + 1, id);
            if (sqlite3_step(st) != SQLITE_DONE) {
                state.SkipWithError("update failed");
                break;
            }
            sqlite3_reset(st);
        }
        tx.Commit();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Timings()[{assets, keyed}].limit = seconds / double(state.iterations());
    state.counters["assets"] = assets;
    state.counters["columns"] = columns;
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
        failed = !open();
        if (failed) {
            state.SkipWithError("company file did not open");
            state.ResumeTiming();
            break;
        }
        if (!before)
            before = ResidentKiB();
        state.ResumeTiming();
        { const double s1 = calculate(); seconds += s1; if (qEnvironmentVariableIsSet("BENCH_EACH")) std::fprintf(stderr, "run %.4f\n", s1); }
    }
    if (!failed && data) {
        // The same year once more on the company just calculated: its figures stay as they are.
        repeat = calculate();
        last = data.get();
        Timing& t = Timings()[{assets, keyed}];
        t.calc = seconds / double(state.iterations());
        t.repeat = repeat;
        state.counters["assets"] = assets;
        if (t.limit > 0)
            state.counters["x_limit"] = t.calc / t.limit;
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
        if (t.limit <= 0 || t.calc <= 0)
            continue;
        std::printf("  %6d assets %-6s  calculation %8.3f s   limit %8.3f s   ratio %5.2f   (calculated again: %.3f s)\n",
                    key.first, key.second ? "keyed" : "plain", t.calc, t.limit, t.calc / t.limit, t.repeat);
    }
}
} // namespace

// Each size: its storage limit first, so the calculation can report its ratio.
BENCHMARK(BM_StorageLimit)
    ->ArgNames({"assets", "keyed"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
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
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_CalcYear)
    ->ArgNames({"assets", "keyed"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

TESVARIN_BENCHMARK_MAIN_THEN(PrintRatios)
