// Data layer figures on a company-sized table: 100,000 asset rows of 250 columns,
// plain and password-protected. Each benchmark reports its time and the peak
// resident memory of the timed part (peak_MiB, measured from a reset high-water mark).
// Targets: each under 2 s and 200 MiB.
#include "BenchMain.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace tdb;

namespace {

// Times opening, walking, locating and editing a generated asset table, once in a plain file and
// once in a keyed one. Each benchmark first makes sure its file exists, outside the timed loop,
// then resets the memory high-water mark at the start of an iteration and reads it near the end,
// keeping the largest figure. The files are shared by the benchmarks of a run, and two of them
// write to it: assetList adds a disposals table and post10k edits asset rows. Row counts are
// checked so that a short read is reported as an error instead of a good time.
constexpr int Rows = 100000;
constexpr int FloatColumns = 246;  // + AID, ASSET_ID, DESCRIPT, SERV_DATE = 250

QTemporaryDir& workDir()
{
    // Built on first use and removed at program exit, so files placed here last for one run.
    static QTemporaryDir dir;
    return dir;
}

// TESVARIN_BENCH_DIR keeps the generated files between runs (they take a while to write).
QString pathFor(bool keyed)
{
    const QString dir = qEnvironmentVariable("TESVARIN_BENCH_DIR");
    const char* name = keyed ? "keyed.ozra" : "plain.ozra";
    return dir.isEmpty() ? workDir().filePath(name) : dir + QLatin1Char('/') + QLatin1String(name);
}
// The file is created and later opened with the same key, so this and pathFor must be given the
// same flag.
const char* keyFor(bool keyed) { return keyed ? "bench-password" : ""; }

// Reads the peak resident size from the Linux process status, in kB there: "VmHWM: 204800 kB"
// gives 200. Returns 0 where that file or line does not exist.
double vmHwmMiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// On Linux, writing 5 lowers the high-water mark to the current resident size, not to zero, so
// peaks still include whatever the process already holds.
void resetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

void generate(bool keyed)
{
    const QString path = pathFor(keyed);
    // Only existence is checked: after a change to the columns, row count or values below, kept
    // files must be deleted to take effect.
    if (QFile::exists(path))
        return;
    Database db;
    db.Open(path, OpenMode::Shared, keyFor(keyed), true);
    QString create = "CREATE TABLE tblAssets (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(20), DESCRIPT VARCHAR(40), SERV_DATE DATE";
    // NULL lets SQLite assign AID. With three named values and 246 floats, the parameters run from
    // 1 to 249.
    QString insert = "INSERT INTO tblAssets VALUES (NULL, ?, ?, ?";
    for (int c = 0; c < FloatColumns; ++c) {
        create += QStringLiteral(", C%1 FLOAT DEFAULT 0").arg(c);
        insert += ", ?";
    }
    db.Execute(create + ")");
    db.Execute("CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID COLLATE NOCASE)");
    // One transaction around all the inserts; otherwise SQLite would commit each row separately.
    Transaction tx(db);
    Statement st(db, insert + ")");
    // The fixed seed gives the same costs in every generated file.
    QRandomGenerator rng(42);
    for (int r = 0; r < Rows; ++r) {
        // 7919 shares no factor with 100,000, so the remainders hit each number once. Row 13 gives
        // 102,947 % 100,000 = 2947, stored as A0002947.
        st.Bind(1, QStringLiteral("A%1").arg((qint64(r) * 7919) % Rows, 7, 10, QLatin1Char('0')));  // unique, not in row order
        st.Bind(2, QStringLiteral("Asset number %1").arg(r));
        // Row 13 gives year 10 + 13 and month 1 + 1: 2023-02-15.
        st.Bind(3, QStringLiteral("20%1-%2-15").arg(10 + r % 14).arg(1 + r % 12, 2, 10, QLatin1Char('0')));
        for (int c = 0; c < FloatColumns; ++c)
            st.Bind(4 + c, c % 6 == 0 ? QVariant(double(rng.bounded(100000)) / 100.0) : QVariant(0.0));
        st.Step();
        st.Reset();
    }
    tx.Commit();
}

void openScroll(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    generate(keyed);
    double peak = 0;
    double sum = 0;
    for (auto _ : state) {
        resetPeak();
        Database db;
        db.Open(pathFor(keyed), OpenMode::Shared, keyFor(keyed));
        Table t(&db, "tblAssets");
        t.SetIndexName("ASSET_ID");
        t.Open();
        // The fields are looked up once and follow the table's current row, which keeps name
        // lookups out of the loop.
        Field& id = t.FieldByName("ASSET_ID");
        Field& cost = t.FieldByName("C0");
        int n = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            sum += cost.AsFloat() + id.AsString().size();
            ++n;
        }
        if (n != Rows)
            state.SkipWithError("row count");
        peak = std::max(peak, vmHwmMiB());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = Rows;
    state.counters["peak_MiB"] = peak;
}

void locate(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    generate(keyed);
    Database db;
    db.Open(pathFor(keyed), OpenMode::Shared, keyFor(keyed));
    Table t(&db, "tblAssets");
    t.SetIndexName("ASSET_ID");
    t.Open();
    // Ids are picked before timing starts. Lower-casing them means a match depends on the
    // case-insensitive option.
    QStringList ids;
    QRandomGenerator rng(7);
    for (int i = 0; i < 1000; ++i) {
        // Record numbers start at 1, while bounded() starts at 0.
        t.SetRecNo(1 + int(rng.bounded(Rows)));
        ids << t.FieldByName("ASSET_ID").AsString().toLower();
    }
    double peak = 0;
    // One iteration is all 1,000 locates, so divide the reported time by 1,000 for a single one.
    for (auto _ : state) {
        resetPeak();
        for (const QString& id : ids)
            if (!t.Locate("ASSET_ID", id, {.caseInsensitive = true}))
                state.SkipWithError("not found");
        peak = std::max(peak, vmHwmMiB());
    }
    state.counters["locates"] = ids.size();
    state.counters["peak_MiB"] = peak;
}

void post10k(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    generate(keyed);
    double peak = 0;
    int round = 0;
    for (auto _ : state) {
        resetPeak();
        Database db;
        db.Open(pathFor(keyed), OpenMode::Shared, keyFor(keyed));
        Table t(&db, "tblAssets");
        t.SetIndexName("ASSET_ID");
        t.Open();
        Transaction tx(db);
        Field& cost = t.FieldByName("C0");
        Field& descr = t.FieldByName("DESCRIPT");
        ++round;
        t.First();
        // Posts go to every ninth row: the last starts 9,999 * 9 = 89,991 rows in, so the table's
        // end is not reached. Neither edited field is the index key, so the walk's order holds
        // while rows change.
        for (int i = 0; i < 10000 && !t.Eof(); ++i) {
            t.Edit();
            cost.SetAsFloat(cost.AsFloat() + 1);
            // The round number makes the text differ between iterations, so each post has a real
            // change to write.
            descr.SetAsString(QStringLiteral("Edited %1").arg(round));
            t.Post();
            t.MoveBy(9);
        }
        tx.Commit();
        peak = std::max(peak, vmHwmMiB());
    }
    state.counters["posts"] = 10000;
    state.counters["peak_MiB"] = peak;
}

// Each timed run: a fresh connection opens the query and walks every row, reading one field.
template <class Read>
void timeQueryWalk(benchmark::State& state, bool keyed, const QString& sql, const char* field, Read read)
{
    double peak = 0;
    double sum = 0;
    // The connection and query are destroyed inside the loop body, so closing them is timed too.
    for (auto _ : state) {
        resetPeak();
        Database db;
        db.Open(pathFor(keyed), OpenMode::Shared, keyFor(keyed));
        Query q(&db, sql);
        q.Open();
        Field& f = q.FieldByName(QString::fromLatin1(field));
        for (q.First(); !q.Eof(); q.Next())
            sum += read(f);
        if (q.RecordCount() != Rows)
            state.SkipWithError("row count");
        peak = std::max(peak, vmHwmMiB());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = Rows;
    state.counters["peak_MiB"] = peak;
}

// The main grid's query: every asset with two computed columns (served by row id like
// "select *", the two columns computed as rows are read).
void gridQuery(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    generate(keyed);
    timeQueryWalk(state, keyed, "select a.*, ASSET_ID as asset_task, '   ' as ImageTask from tblAssets a", "asset_task",
                  [](const Field& f) { return double(f.AsString().size()); });
}

// The asset list's select: every asset beside its partial disposals summed per asset
// (a left join to a grouped subquery), opened and walked. copied:1 runs the same rows as
// a select the data layer keeps whole in a temporary table (how this select was read before).
void addDisposals(Database& db)
{
    // A kept file may already have the table; adding the rows again would double the sums.
    if (db.ScalarValue("SELECT count(*) FROM sqlite_master WHERE name = 'tblDisposals'").toInt() > 0)
        return;
    db.Execute("CREATE TABLE tblDisposals (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(20), DISP_DATE DATE, C0 FLOAT DEFAULT 0, "
               "C6 FLOAT DEFAULT 0)");
    db.Execute("CREATE INDEX tblDisposals_ASSET_ID ON tblDisposals (ASSET_ID)");
    Transaction tx(db);
    Statement st(db, "INSERT INTO tblDisposals VALUES (NULL, ?, '2024-06-30', ?, ?)");
    for (int r = 0; r < 2000; ++r) {
        // The largest product, 1999 * 37 = 73,963, stays below Rows, so the 2,000 ids are distinct
        // and each exists in tblAssets.
        st.Bind(1, QStringLiteral("A%1").arg((qint64(r) * 37) % Rows, 7, 10, QLatin1Char('0')));
        st.Bind(2, -double(r % 500));
        st.Bind(3, -double(r % 70));
        st.Step();
        st.Reset();
    }
    tx.Commit();
}

void assetList(benchmark::State& state)
{
    const bool keyed = state.range(0) != 0;
    const bool copied = state.range(1) != 0;
    generate(keyed);
    {
        // The block closes the setup connection before the timed ones open.
        Database db;
        db.Open(pathFor(keyed), OpenMode::Shared, keyFor(keyed));
        addDisposals(db);
    }
    // Grouping yields at most one row per asset, so the join keeps the row count that
    // timeQueryWalk checks. Without disposals DispC0 is null and coalesce falls back to C0; with
    // C0 500 and DispC0 -10, CombC0 is 490.
    QString sql = "select a.* , DispC0, coalesce(C0 + DispC0, C0) as CombC0, DispC6, coalesce(C6 + DispC6, C6) as CombC6 "
                  "from tblAssets a left join (select asset_id , sum(C0) as DispC0, sum(C6) as DispC6 from tblDisposals "
                  "group by asset_id) d on a.asset_id = d.asset_id";
    if (copied)
        sql = "select * from (" + sql + ")";
    timeQueryWalk(state, keyed, sql, "CombC0", [](const Field& f) { return f.AsFloat(); });
}

} // namespace

BENCHMARK(openScroll)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(locate)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(gridQuery)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
// Runs all four combinations; the value order must match range(0) and range(1) in assetList.
BENCHMARK(assetList)->ArgNames({"keyed", "copied"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);
// Registered last because benchmarks run in this order and its commits change the rows the others
// read.
BENCHMARK(post10k)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

TESVARIN_BENCHMARK_MAIN()
