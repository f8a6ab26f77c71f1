// The asset grid's figures on a 100,000-asset company (250 columns), beside the data
// layer's grid query in the same run: opening the grid to its first painted page,
// grouping on two levels with footer sums, a filter, a locate, and a refresh that
// keeps the selection. Each reports its time and the peak resident memory of the
// timed part (peak_MiB). Targets: open within 1.2x of gridQuery; the other steps
// under 1 s; peak under 250 MiB.
// The export of the open grid as shown (plain and grouped on two levels) to XLSX and CSV,
// beside reading the shown columns of every row in one statement (shownColumnsRead).
// Targets: XLSX within 2.5x of that read, CSV within 1.5x (processor time, the best of five
// runs of each beside the best of five reads; the ratios are printed at the end).
// One block of shown rows of the asset grid (the program's own asset query and grid source)
// in generated companies of 1,000 and 100,000 assets with partial disposals of 3.75% of them
// (38 and 3,750 rows), beside the same block read through the query's grouped join.
// Target: a block at 100k within 1.5x a block at 1k.
#include "BenchBareRead.h"
#include "BenchMain.h"
#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/grid/uGridExport.h"
#include "platform/shell/uFolders.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/widgets/grid/GridView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace tdb;
using namespace tgrid;

namespace {

constexpr int Rows = 100000;
constexpr int FloatColumns = 240;   // + 10 named columns = 250

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString path()
{
    const QString dir = qEnvironmentVariable("TESVARIN_BENCH_DIR");
    return dir.isEmpty() ? workDir().filePath("grid.ozra") : dir + QStringLiteral("/grid.ozra");
}

double vmHwmMiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double cpuSeconds() { return ProcessCpuSeconds(); }

// Processor seconds per iteration of the export cases and their reference, by name.
std::map<std::string, double>& figures()
{
    static std::map<std::string, double> f;
    return f;
}

void resetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

void generate()
{
    if (QFile::exists(path()))
        return;
    Database db;
    db.Open(path(), OpenMode::Shared, {}, true);
    QString create = "CREATE TABLE tblAssets (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(20), DESCRIPT VARCHAR(40), "
                     "SERV_DATE DATE, DISP_DATE DATE, AGROUP VARCHAR(20), LOCATION VARCHAR(20), EXPENSED LOGICAL, "
                     "COST_TAX FLOAT, BASIS_TAX FLOAT";
    QString insert = "INSERT INTO tblAssets VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    for (int c = 0; c < FloatColumns; ++c) {
        create += QStringLiteral(", C%1 FLOAT DEFAULT 0").arg(c);
        insert += ", ?";
    }
    db.Execute(create + ")");
    db.Execute("CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID COLLATE NOCASE)");
    const char* groups[] = {"Buildings", "Machinery", "Vehicles", "Computers", "Furniture", "Land Improvements", "Intangibles"};
    const char* locations[] = {"Headquarters", "Main Plant", "Warehouse", "Elm St Rental", "Annex", "Depot"};
    Transaction tx(db);
    Statement st(db, insert + ")");
    QRandomGenerator rng(42);
    for (int r = 0; r < Rows; ++r) {
        int i = 1;
        st.Bind(i++, QStringLiteral("A%1").arg((qint64(r) * 7919) % Rows, 7, 10, QLatin1Char('0')));
        st.Bind(i++, QStringLiteral("Asset number %1").arg(r));
        st.Bind(i++, QStringLiteral("20%1-%2-15").arg(10 + r % 14).arg(1 + r % 12, 2, 10, QLatin1Char('0')));
        st.Bind(i++, r % 10 == 0 ? QStringLiteral("2024-06-30") : QStringLiteral("1650-01-01"));
        st.Bind(i++, QString::fromLatin1(groups[r % 7]));
        st.Bind(i++, QString::fromLatin1(locations[(r / 7) % 6]));
        st.Bind(i++, r % 50 == 0 ? 1 : 0);
        st.Bind(i++, double(rng.bounded(1000000)) / 100.0);
        st.Bind(i++, double(rng.bounded(1000000)) / 100.0);
        for (int c = 0; c < FloatColumns; ++c)
            st.Bind(i++, double(rng.bounded(100000)) / 100.0);
        st.Step();
        st.Reset();
    }
    tx.Commit();
}

const QString kSelect = QStringLiteral("select a.rowid as grid_rowid, a.*, ASSET_ID as asset_task, '   ' as ImageTask from tblAssets a");

// The grid as the asset page sets it up: every column of the query, ten of them shown.
std::unique_ptr<GridView> openGrid(Database& db)
{
    GridSource src;
    src.db = &db;
    src.selectSql = kSelect;
    src.keyName = QStringLiteral("grid_rowid");
    for (const QVariantList& r : db.Rows("PRAGMA table_info(tblAssets)")) {
        const QString type = r[2].toString().toUpper();
        const ColumnType t = type.startsWith("FLOAT") ? ColumnType::Float
                             : type.startsWith("DATE") ? ColumnType::Date
                             : type.startsWith("LOGICAL") ? ColumnType::Boolean
                             : type.startsWith("INTEGER") ? ColumnType::Integer
                                                          : ColumnType::Text;
        src.columns.push_back({r[1].toString(), t, t == ColumnType::Float ? "#,##0.00" : QString(), {}});
    }
    src.columns.push_back({"asset_task", ColumnType::Text, {}, {}});
    src.columns.push_back({"ImageTask", ColumnType::Text, {}, {}});
    auto grid = std::make_unique<GridView>();
    grid->Model()->SetSource(src);
    grid->HideAllColumns();
    int pos = 0;
    for (const char* c : {"ImageTask", "ASSET_ID", "DESCRIPT", "SERV_DATE", "AGROUP", "LOCATION", "DISP_DATE",
                          "COST_TAX", "BASIS_TAX", "C1"}) {
        grid->SetColumnVisible(c, true);
        grid->SetColumnPosition(c, pos++);
        grid->SetColumnCaption(c, c);
    }
    grid->Model()->SetSummaries({{"COST_TAX", SummaryKind::Sum, "#,##0.00;(#,##0.00)"},
                                 {"BASIS_TAX", SummaryKind::Sum, "#,##0.00;(#,##0.00)"},
                                 {"C1", SummaryKind::Sum, "#,##0.00;(#,##0.00)"}});
    grid->resize(1200, 800);
    grid->Refresh(false);
    return grid;
}

// Paints the visible page, as the screen would.
void paint(GridView& grid)
{
    benchmark::DoNotOptimize(grid.grab());
}

void gridQuery(benchmark::State& state)
{
    generate();
    double peak = 0, sum = 0;
    for (auto _ : state) {
        resetPeak();
        Database db;
        db.Open(path());
        Query q(&db, "select a.*, ASSET_ID as asset_task, '   ' as ImageTask from tblAssets a");
        q.Open();
        Field& id = q.FieldByName("asset_task");
        for (q.First(); !q.Eof(); q.Next())
            sum += id.AsString().size();
        if (q.RecordCount() != Rows)
            state.SkipWithError("row count");
        peak = std::max(peak, vmHwmMiB());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["peak_MiB"] = peak;
}

const QString kGridKey = QStringLiteral("bench-grid-key");

// The same company, password-protected.
QString keyedPath()
{
    generate();
    const QString keyed = path() + QStringLiteral(".keyed.ozra");
    if (!QFile::exists(keyed)) {
        QFile::copy(path(), keyed + QStringLiteral(".part"));
        Database::ChangePassword(keyed + QStringLiteral(".part"), QString(), kGridKey);
        QFile::rename(keyed + QStringLiteral(".part"), keyed);
    }
    return keyed;
}

void gridOpenOf(benchmark::State& state, bool keyed)
{
    generate();
    const QString file = keyed ? keyedPath() : path();
    double peak = 0, best = 1e9;
    for (auto _ : state) {
        resetPeak();
        const double c0 = cpuSeconds();
        Database db;
        db.Open(file, OpenMode::Shared, keyed ? kGridKey : QString());
        auto grid = openGrid(db);
        paint(*grid);
        best = std::min(best, cpuSeconds() - c0);
        if (grid->RecordCount() != Rows)
            state.SkipWithError("row count");
        peak = std::max(peak, vmHwmMiB());
    }
    figures()[keyed ? "open_keyed" : "open_plain"] = best;
    state.counters["best_cpu_ms"] = best * 1000;
    state.counters["peak_MiB"] = peak;
}
void gridOpen(benchmark::State& state) { gridOpenOf(state, false); }
void gridOpenKeyed(benchmark::State& state) { gridOpenOf(state, true); }

// The bare read of the company's pages, plain and keyed: the engine's own cost of the key.
void bareRead(benchmark::State& state, bool keyed)
{
    const QString file = keyed ? keyedPath() : path();
    for (auto _ : state) {
        // The grid's open is timed on connections opened after the key's first derivation in
        // the run (the best of three): its floor is keyed alike.
        const double best = BareReadSeconds(file, keyed ? kGridKey : QString(), 3, false);
        figures()[keyed ? "bare_keyed" : "bare_plain"] = best;
        state.counters["best_cpu_ms"] = best * 1000;
        // The same pages with the least work per row (each row is one page, none spills): the
        // open reads three columns of each row for its sums, not all of them.
        const double pages = BareReadSeconds(file, keyed ? kGridKey : QString(), 3, false, true);
        figures()[keyed ? "pages_keyed" : "pages_plain"] = pages;
        state.counters["first_column_best_cpu_ms"] = pages * 1000;
    }
}
void bareReadPlain(benchmark::State& state) { bareRead(state, false); }
void bareReadKeyed(benchmark::State& state) { bareRead(state, true); }

// A step timed on an open grid.
// The grid as the user has it before a step: open, grouped on two levels when asked (expanded),
// and painted.
std::unique_ptr<GridView> openShownGrid(Database& db, bool grouped)
{
    auto grid = openGrid(db);
    if (grouped) {
        grid->SetGrouping({"AGROUP", "LOCATION"});
        grid->ExpandAll();
    }
    paint(*grid);
    return grid;
}

template <typename Step>
void timedStep(benchmark::State& state, bool grouped, Step step)
{
    generate();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        db.Open(path());
        auto grid = openShownGrid(db, grouped);
        resetPeak();
        state.ResumeTiming();
        if (!step(*grid, db))
            state.SkipWithError("step failed");
        paint(*grid);
        peak = std::max(peak, vmHwmMiB());
    }
    state.counters["peak_MiB"] = peak;
}

void groupTwoLevels(benchmark::State& state)
{
    timedStep(state, false, [](GridView& g, Database& db) {
        g.SetGrouping({"AGROUP", "LOCATION"});
        g.ExpandAll();
        const double total = db.ScalarValue("select total(COST_TAX) from tblAssets").toDouble();
        return g.Model()->GroupCount() == 7 + 42 && std::abs(g.Model()->SummaryValue(-1, 0).toDouble() - total) < 0.01;
    });
}

// Part of the grouping step: expanding every group of the two levels (the tree lays
// out one item per row).
void expandAll(benchmark::State& state)
{
    timedStep(state, true, [](GridView& g, Database&) {
        g.CollapseAll();
        g.ExpandAll();
        return g.Tree()->isExpanded(g.Model()->IndexOfGroup(0));
    });
}

void filter(benchmark::State& state)
{
    timedStep(state, true, [](GridView& g, Database&) {
        g.SetFilter({{FilterItem::Kind::Range, "SERV_DATE", QDate(2020, 1, 1), QDate(2020, 12, 31), {}, {}},
                     {FilterItem::Kind::IsEmpty, "DISP_DATE", {}, {}, {}, {}},
                     {FilterItem::Kind::NotTrue, "EXPENSED", {}, {}, {}, {}}});
        return g.RecordCount() > 0 && g.RecordCount() < Rows;
    });
}

void locate(benchmark::State& state)
{
    timedStep(state, true, [](GridView& g, Database&) {
        g.CollapseAll();
        const qint64 key = g.Model()->FindKey("ASSET_ID", QStringLiteral("a0054321"));
        return key >= 0 && g.FocusKey(key);
    });
}

void refreshKeepingSelection(benchmark::State& state)
{
    timedStep(state, true, [](GridView& g, Database& db) {
        const qint64 key = g.Model()->FindKey("ASSET_ID", QStringLiteral("A0054321"));
        if (!g.FocusKey(key))
            return false;
        db.Execute("update tblAssets set COST_TAX = COST_TAX + 1 where rowid = ?", Params::Positional({key}));
        g.Refresh(true);
        return g.FocusedKey() == key;
    });
}

const char* const kShown[] = {"ASSET_ID", "DESCRIPT", "SERV_DATE", "AGROUP", "LOCATION", "DISP_DATE",
                              "COST_TAX", "BASIS_TAX", "C1"};

// The storage side of an export: the values of the shown columns (the marker column left
// out, as the export leaves it) of every row, each taken as the data layer gives it, in
// one statement. Warmed as an export is: each read on a connection of its own with the grid
// open and painted on it (untimed), as each export runs; the figure is the best read.
void shownColumnsRead(benchmark::State& state)
{
    generate();
    QStringList cols;
    for (const char* c : kShown)
        cols << QString::fromLatin1(c);
    const QString sql = QStringLiteral("select ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" from (") +
                        kSelect + QLatin1Char(')');
    double best = 1e9, sum = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        db.Open(path());
        auto grid = openShownGrid(db, false);
        state.ResumeTiming();
        const double c0 = cpuSeconds();
        Statement st(db, sql);
        int rows = 0;
        int nulls = 0;
        while (st.Step()) {
            for (int i = 0; i < cols.size(); ++i)
                nulls += st.Value(i).isNull() ? 1 : 0;
            ++rows;
        }
        benchmark::DoNotOptimize(nulls);
        const double c = cpuSeconds() - c0;
        best = std::min(best, c);
        sum += c;
        ++n;
        if (rows != Rows)
            state.SkipWithError("row count");
    }
    figures()["read"] = best;
    state.counters["best_cpu_ms"] = best * 1000;
    state.counters["mean_cpu_ms"] = sum / std::max(1, n) * 1000;
}

// The grid written to a file as the asset page writes it (its marker column skipped, the
// asset ID carrying the totals' captions when grouped).
void exportGrid(benchmark::State& state, int format, bool grouped, const char* name)
{
    generate();
    // Beside the company when its folder is given, so the files can be looked at afterwards.
    const QString dir = qEnvironmentVariable("TESVARIN_BENCH_DIR");
    const QString file = (dir.isEmpty() ? workDir().path() : dir) + QStringLiteral("/export-") + QString::fromLatin1(name)
                         + QLatin1Char('.') + gridio::ExportExtension(format);
    double cpu = 0, best = 1e9;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        db.Open(path());
        auto grid = openShownGrid(db, grouped);
        QFile::remove(file);
        gridio::GridExportOptions options;
        options.summaryColumn = QStringLiteral("ASSET_ID");
        options.skipped << QStringLiteral("ImageTask");
        state.ResumeTiming();
        const double c0 = cpuSeconds();
        QString error;
        const gridio::ExportResult r = gridio::WriteGridExport(*grid, format, file, options, &error);
        const double c = cpuSeconds() - c0;
        cpu += c;
        best = std::min(best, c);
        ++n;
        if (r != gridio::ExportResult::Written || QFileInfo(file).size() == 0)
            state.SkipWithError(error.isEmpty() ? "not written" : qPrintable(error));
    }
    figures()[name] = best;
    state.counters["best_cpu_ms"] = best * 1000;
    state.counters["mean_cpu_ms"] = cpu / std::max(1, n) * 1000;
    state.counters["file_KiB"] = double(QFileInfo(file).size()) / 1024.0;
}

void exportXlsx(benchmark::State& state) { exportGrid(state, gridio::fmtXlsx, false, "xlsx"); }
void exportXlsxGrouped(benchmark::State& state) { exportGrid(state, gridio::fmtXlsx, true, "xlsx_grouped"); }
void exportCsv(benchmark::State& state) { exportGrid(state, gridio::fmtCsv, false, "csv"); }
void exportCsvGrouped(benchmark::State& state) { exportGrid(state, gridio::fmtCsv, true, "csv_grouped"); }

// ---- the asset grid's blocks on companies with partial disposals

// A company of n assets, every 27th with two partial disposals of its own (3.75% of the
// asset count in disposal rows, half the assets they name).
QString disposalsCompany(int n)
{
    const QString dir = qEnvironmentVariable("TESVARIN_BENCH_DIR");
    const QString file = (dir.isEmpty() ? workDir().path() : dir) + QStringLiteral("/disposals-%1.ozra").arg(n);
    if (QFile::exists(file))
        return file;
    QFile::copy(BuiltDataFolder() + QStringLiteral("/master.ozram"), file);
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Database db;
    db.Open(file);
    db.Execute("update tblClient set CO_NAME = 'Disposals Company', FYR_START = '2024-01-01', FYR_END = '2024-12-31'");
    Transaction tx(db);
    Statement st(db, "insert into tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, FISCALYR, METHOD_TAX, LIFE_TAX, COST_TAX, "
                     "BASIS_TAX, AccumBeg_TAX, AccumEnd_TAX, NetBV_TAX, ITC_OPTION, LIST_PROP) "
                     "values (?, ?, ?, ?, 'SL', 5, ?, ?, ?, ?, ?, 'N', 'N')");
    Statement disp(db, "insert into tblDisposals (Asset_ID, Disp_Date, Sale_Price, Cost_TAX, AccumBeg_TAX, AccumEnd_TAX, "
                       "NetBV_TAX, Gain_TAX, AccumBeg_FIN, AccumEnd_FIN, NetBV_FIN) "
                       "values (?, '2024-06-30', ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const int disposals = n * 375 / 10000;
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0'));
        const double cost = 1000.0 + i % 300;
        st.Reset();
        int k = 1;
        st.Bind(k++, id);
        st.Bind(k++, QStringLiteral("Asset %1").arg(i));
        st.Bind(k++, QStringLiteral("%1-03-01").arg(2014 + i % 10));
        st.Bind(k++, 2014 + i % 10);
        st.Bind(k++, cost);
        st.Bind(k++, cost);
        st.Bind(k++, cost / 5);
        st.Bind(k++, cost / 4);
        st.Bind(k++, cost - cost / 4);
        st.Step();
    }
    for (int j = 0; j < disposals; ++j) {
        const int asset = (j / 2) * (n / std::max(1, disposals / 2)) % n;
        disp.Reset();
        int k = 1;
        disp.Bind(k++, QStringLiteral("A%1").arg(asset, 6, 10, QLatin1Char('0')));
        for (int c = 0; c < 9; ++c)
            disp.Bind(k++, 10.0 * (j % 17) + c + 0.25);
        disp.Step();
    }
    tx.Commit();
    return file;
}

// The program's settings and shipped files, for opening companies as the program does.
void programSettings()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    static QTemporaryDir home;
    qputenv("TESVARIN_HOME", home.path().toUtf8());
    CreateAppProps();
    TAppProps& p = *AppProps();
    const QDir shipped(BuiltDataFolder());
    p.TablesDBPath = shipped.filePath("zelq.dat");
    p.MasterDBPath = shipped.filePath("master.ozram");
    p.PreparerDBPath = home.filePath("Preparers.dat");
    p.ReportsDBPath = home.filePath("reports.dat");
    p.ExportPath = home.path();
    QFile::copy(shipped.filePath("Preparers.dat"), p.PreparerDBPath);
    QFile::copy(shipped.filePath("reports.dat"), p.ReportsDBPath);
}

// Blocks of 64 shown rows read one after another (each block read once, from the store),
// on the asset grid as the asset page binds it, the shown columns those of a layout with the
// Tax book's disposal and combined figures. joined: through the asset query's own select.
void assetBlocks(benchmark::State& state, int n, bool joined, const char* name)
{
    programSettings();
    const QString file = disposalsCompany(n);
    AppState = asReady;
    TZelqData data;
    if (!data.OpenCompanyDB(file, false, true)) {
        state.SkipWithError("cannot open the company");
        return;
    }
    data.absTblClient.Open();
    data.absTblAssets.Open();
    if (!data.qAssetsRO.Active())
        data.qAssetsRO.Open();
    GridSource src = TAssetGrid::AssetsGridSource(data);
    if (joined)
        src.rowSql.clear();
    else if (src.rowSql.isEmpty())
        state.SkipWithError("no keyed row select");
    GridModel m;
    m.SetSource(src);
    std::vector<int> shown;
    for (const char* c : {"ASSET_ID", "DESCRIPT", "SERV_DATE", "AGROUP", "LOCATION", "COST_TAX", "BASIS_TAX",
                          "DispAccumEnd_TAX", "CombAccumEnd_TAX", "CombNetBV_TAX"})
        if (m.ColumnIndex(c) >= 0)
            shown.push_back(m.ColumnIndex(c));
    m.SetShownColumns(shown);
    m.Reload();
    const int blocks = m.RecordCount() / 64;
    const int perIteration = 8;
    // Warmed as the steps after it: one read of each block first.
    for (int b = 0; b < std::min(blocks, 64); ++b)
        benchmark::DoNotOptimize(m.Value(b * 64, shown[0]));
    double best = 1e9;
    int next = 0;
    for (auto _ : state) {
        m.Reload();   // no block kept
        const double c0 = cpuSeconds();
        for (int i = 0; i < perIteration; ++i) {
            const int b = (next++ * 7919) % std::max(1, blocks);
            benchmark::DoNotOptimize(m.Value(b * 64, shown.back()));
        }
        best = std::min(best, (cpuSeconds() - c0) / perIteration);
    }
    figures()[name] = best;
    state.counters["best_cpu_us_per_block"] = best * 1e6;
}

void assetBlock1k(benchmark::State& state) { assetBlocks(state, 1000, false, "block1k"); }
void assetBlock100k(benchmark::State& state) { assetBlocks(state, 100000, false, "block100k"); }
void assetBlockJoined1k(benchmark::State& state) { assetBlocks(state, 1000, true, "blockjoined1k"); }
void assetBlockJoined100k(benchmark::State& state) { assetBlocks(state, 100000, true, "blockjoined100k"); }

void printRatios()
{
    const auto& f = figures();
    auto ratio = [&](const char* what, const char* a) {
        if (f.count(a) && f.count("read") && f.at("read") > 0)
            std::printf("%-58s %8.2f\n", what, f.at(a) / f.at("read"));
    };
    std::printf("\nRatios of the best processor time to the best shownColumnsRead:\n");
    ratio("export to XLSX (target 2.5)", "xlsx");
    ratio("export to XLSX, grouped on two levels (target 2.5)", "xlsx_grouped");
    ratio("export to CSV (target 1.5)", "csv");
    ratio("export to CSV, grouped on two levels (target 1.5)", "csv_grouped");
    auto pair = [&](const char* what, const char* a, const char* b) {
        if (f.count(a) && f.count(b) && f.at(b) > 0)
            std::printf("%-58s %8.2f\n", what, f.at(a) / f.at(b));
    };
    std::printf("\nOne block of the asset grid (best processor time per block):\n");
    pair("block at 100k / block at 1k (target 1.5)", "block100k", "block1k");
    pair("through the grouped join: block at 100k / at 1k", "blockjoined100k", "blockjoined1k");
    pair("block at 100k: grouped join / by asset", "blockjoined100k", "block100k");
    std::printf("\nKeyed / plain, best processor time (target 1.5; the bare read is the floor):\n");
    pair("grid open to its first painted page", "open_keyed", "open_plain");
    pair("bare read of the same pages", "bare_keyed", "bare_plain");
    pair("bare read of the same pages, each row's first column", "pages_keyed", "pages_plain");
    // The same in processor time added by the key: a step reading fewer columns of each page
    // than the bare read shows a larger ratio for the same decryptions.
    auto extra = [&](const char* what, const char* a, const char* b) {
        if (f.count(a) && f.count(b))
            std::printf("%-58s %8.1f\n", what, (f.at(a) - f.at(b)) * 1000);
    };
    extra("keyed - plain, ms: grid open to its first painted page", "open_keyed", "open_plain");
    extra("keyed - plain, ms: bare read of the same pages", "bare_keyed", "bare_plain");
    extra("keyed - plain, ms: the same, each row's first column", "pages_keyed", "pages_plain");
}

} // namespace

BENCHMARK(assetBlock1k)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(assetBlock100k)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(assetBlockJoined1k)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(assetBlockJoined100k)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(shownColumnsRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(exportXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(exportXlsxGrouped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(exportCsv)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(exportCsvGrouped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(gridQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(gridOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(gridOpenKeyed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bareReadPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(bareReadKeyed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(groupTwoLevels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(expandAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(filter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(locate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(refreshKeepingSelection)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // The grid is a widget: an application on the offscreen platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    benchmark::Shutdown();
    return 0;
}
