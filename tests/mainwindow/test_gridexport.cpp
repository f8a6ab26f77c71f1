// The grid export: a grid over a small real table written in every format and read back,
// with a value holding a quote, a comma, a tab and a line break, grouping with its footers
// and grand total, the totals' column first even when hidden, the full notes in place of
// the short ones, and the grid left as it was.
#include "mainwindow/grid/uGridExport.h"
#include "platform/data/Database.h"
#include "platform/exchange/TextTable.h"
#include "platform/exchange/XlsxReader.h"
#include "platform/widgets/grid/GridView.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include "uTestPaths.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

using namespace tgrid;
using gridio::ExportResult;

namespace {

const QString kTricky = QStringLiteral("Say \"hi\", then\ttab\nnext <b>&");

class GridExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("grid.ozra"), tdb::OpenMode::Shared, {}, true);
        db.Execute("create table t (id integer primary key, code varchar(10), name varchar(60), grp varchar(20), "
                   "amount float, d date, Notes_Short varchar(20), Notes memo)");
        struct Row { const char* code; QString name; const char* grp; double amount; const char* d; };
        const Row rows[] = {{"A1", kTricky, "Office", 1250.5, "2024-01-31"},
                            {"A2", "Desk", "Office", 99.25, "2023-06-15"},
                            {"A3", "Truck", "Vehicles", 40000, "2022-03-01"},
                            {"A4", "Van", "Vehicles", 25000.75, "2021-12-31"},
                            {"A5", "Lathe", "Plant", 8000, "2020-02-29"}};
        for (const Row& r : rows)
            db.Execute("insert into t (code, name, grp, amount, d, Notes_Short, Notes) values (?, ?, ?, ?, ?, ?, ?)",
                       tdb::Params::Positional({QString(r.code), r.name, QString(r.grp), r.amount, QString(r.d),
                                                QString("short ") + r.code,
                                                QString("the full notes of ") + r.code + QString(", all of them")}));
        GridSource src;
        src.db = &db;
        src.selectSql = "select rowid as k, * from t";
        src.keyName = "k";
        src.columns = {{"code", ColumnType::Text, {}, {}},        {"name", ColumnType::Text, {}, {}},
                       {"grp", ColumnType::Text, {}, {}},         {"amount", ColumnType::Float, "#,##0.00", {}},
                       {"d", ColumnType::Date, {}, {}},           {"Notes_Short", ColumnType::Text, {}, {}},
                       {"Notes", ColumnType::Text, {}, {}}};
        grid.Model()->SetSource(src);
        for (const char* c : {"code", "name", "grp", "amount", "d", "Notes_Short", "Notes"})
            grid.SetColumnCaption(c, c);
        grid.Model()->SetSummaries({{"amount", SummaryKind::Sum, "#,##0.00"}});
        grid.SetSort({{"code", false}});
        grid.SetColumnVisible("Notes", false);
        grid.resize(800, 400);
        grid.Refresh(false);
    }

    QString exportTo(int format, const gridio::GridExportOptions& options = {})
    {
        const QString path = home.file("out." + gridio::ExportExtension(format));
        QString error;
        EXPECT_EQ(gridio::WriteGridExport(grid, format, path, options, &error), ExportResult::Written)
            << error.toStdString();
        QFile::remove(TestHome::outputDir() + "/gridexport." + gridio::ExportExtension(format));
        QFile::copy(path, TestHome::outputDir() + "/gridexport." + gridio::ExportExtension(format));
        return path;
    }

    static QList<QVariantList> readAll(exchange::TableReader& reader)
    {
        QList<QVariantList> rows;
        QVariantList row;
        while (reader.Next(row))
            rows << row;
        EXPECT_FALSE(reader.HasError()) << reader.ErrorString().toStdString();
        return rows;
    }
    static QString readText(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }

    TestHome home;
    tdb::Database db;
    GridView grid;
};

} // namespace

TEST_F(GridExport, CsvQuotesEveryValueAndReadsBackTheTrickyTextWhole)
{
    exchange::CsvReader reader;
    ASSERT_TRUE(reader.Open(exportTo(gridio::fmtCsv)));
    EXPECT_EQ(reader.ColumnNames(), QStringList({"code", "name", "grp", "amount", "d", "Notes_Short"}));
    const QList<QVariantList> rows = readAll(reader);
    ASSERT_EQ(rows.size(), 6);   // five assets and the grand total
    EXPECT_EQ(rows[0][0].toString(), "A1");
    EXPECT_EQ(rows[0][1].toString(), kTricky);
    EXPECT_EQ(rows[0][3].toString(), "1,250.50");
    EXPECT_EQ(rows[5][0].toString(), "Grand Total");
    EXPECT_EQ(rows[5][3].toString(), "74,350.50");
    // Every value is enclosed in quotes; the quote inside is doubled.
    const QString text = readText(home.file("out.CSV"));
    EXPECT_TRUE(text.startsWith("\"code\",\"name\",")) << text.left(40).toStdString();
    EXPECT_TRUE(text.contains("\"Say \"\"hi\"\", then\ttab\nnext <b>&\"")) << text.toStdString();
}

TEST_F(GridExport, TabTextBlanksTabsAndLineBreaksInsideValues)
{
    const QString text = readText(exportTo(gridio::fmtTsv));
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "code\tname\tgrp\tamount\td\tNotes_Short");
    const QStringList first = lines[1].split('\t');
    ASSERT_EQ(first.size(), 6);
    EXPECT_EQ(first[1], "Say \"hi\", then tab next <b>&");
    EXPECT_TRUE(lines[6].startsWith("Grand Total\t"));
}

TEST_F(GridExport, HtmlEscapesValuesAndKeepsTheLineBreak)
{
    const QString text = readText(exportTo(gridio::fmtHtm));
    EXPECT_TRUE(text.contains("Say &quot;hi&quot;, then\ttab<br>next &lt;b&gt;&amp;")) << text.toStdString();
    EXPECT_FALSE(text.contains("<b>&")) << "raw markup from a value";
    EXPECT_TRUE(text.contains("Grand Total"));
}

TEST_F(GridExport, XlsxKeepsNumbersAndDatesTypedAndTheTextWhole)
{
    exchange::XlsxReader reader;
    ASSERT_TRUE(reader.Open(exportTo(gridio::fmtXlsx))) << reader.ErrorString().toStdString();
    EXPECT_EQ(reader.ColumnNames(), QStringList({"code", "name", "grp", "amount", "d", "Notes_Short"}));
    const QList<QVariantList> rows = readAll(reader);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0][1].toString(), kTricky);
    EXPECT_EQ(rows[0][3].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 1250.5);
    EXPECT_EQ(rows[0][4].toDate(), QDate(2024, 1, 31));
    EXPECT_EQ(rows[4][4].toDate(), QDate(2020, 2, 29));
    EXPECT_EQ(rows[5][0].toString(), "Grand Total");
    EXPECT_EQ(rows[5][3].typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(rows[5][3].toDouble(), 74350.5);
}

TEST_F(GridExport, AGroupedExportListsEachGroupWithItsFooterAndLeadsWithTheHiddenTotalsColumn)
{
    grid.SetColumnVisible("code", false);
    grid.SetGrouping({"grp"});
    grid.ExpandAll();
    gridio::GridExportOptions options;
    options.summaryColumn = "code";
    exchange::XlsxReader reader;
    ASSERT_TRUE(reader.Open(exportTo(gridio::fmtXlsx, options)));
    EXPECT_EQ(reader.ColumnNames().value(0), "code");
    const QList<QVariantList> rows = readAll(reader);
    QStringList firsts;
    for (const QVariantList& r : rows)
        firsts << r.value(0).toString();
    EXPECT_EQ(firsts, QStringList({"grp : Office (Count = 2)", "A1", "A2", "Office Total",
                                   "grp : Plant (Count = 1)", "A5", "Plant Total",
                                   "grp : Vehicles (Count = 2)", "A3", "A4", "Vehicles Total", "Grand Total"}));
    const int amount = int(reader.ColumnNames().indexOf("amount"));
    ASSERT_GE(amount, 0);
    EXPECT_DOUBLE_EQ(rows[3][amount].toDouble(), 1349.75);
    EXPECT_DOUBLE_EQ(rows[10][amount].toDouble(), 65000.75);
    EXPECT_DOUBLE_EQ(rows[11][amount].toDouble(), 74350.5);
    // The grid still hides the column.
    EXPECT_FALSE(grid.ColumnVisible("code"));
}

TEST_F(GridExport, TheFullNotesTakeTheShortNotesPlace)
{
    gridio::GridExportOptions options;
    options.replacements << qMakePair(QString("Notes_Short"), QString("Notes"));
    exchange::CsvReader reader;
    ASSERT_TRUE(reader.Open(exportTo(gridio::fmtCsv, options)));
    EXPECT_EQ(reader.ColumnNames().value(5), "Notes");
    const QList<QVariantList> rows = readAll(reader);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0][5].toString(), "the full notes of A1, all of them");
    EXPECT_FALSE(grid.ColumnVisible("Notes"));
    EXPECT_TRUE(grid.ColumnVisible("Notes_Short"));
}

TEST_F(GridExport, TheGridKeepsItsWidthsExpansionAndFocus)
{
    grid.SetGrouping({"grp"});
    grid.ExpandAll();
    grid.SetColumnWidth("name", 173);
    const int g = grid.FindGroup({QVariant("Plant")});
    ASSERT_GE(g, 0);
    grid.Tree()->collapse(grid.Model()->IndexOfGroup(g));
    ASSERT_TRUE(grid.FocusKey(db.ScalarValue("select rowid from t where code = 'A4'").toLongLong()));
    const auto expanded = grid.ExpandedGroups();
    const qint64 focused = grid.FocusedKey();
    for (int format : {gridio::fmtXlsx, gridio::fmtCsv, gridio::fmtHtm, gridio::fmtTsv, gridio::fmtPdf})
        exportTo(format);
    EXPECT_EQ(grid.ColumnWidth("name"), 173);
    EXPECT_EQ(grid.ExpandedGroups(), expanded);
    EXPECT_EQ(grid.FocusedKey(), focused);
}

TEST_F(GridExport, PdfHoldsThePages)
{
    const QString path = exportTo(gridio::fmtPdf);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF-"));
    EXPECT_GT(f.size(), 1000);
}

TEST(GridExportNames, QuotesGoAndTheFormatsExtensionTakesThePlaceOfAnother)
{
    struct Case { const char* typed; int format; const char* expected; };
    // A name typed with the format's own extension is kept as typed.
    const Case cases[] = {{"\"/tmp/my file\"", gridio::fmtXlsx, "/tmp/my file.XLSX"},
                          {"/tmp/list.txt", gridio::fmtCsv, "/tmp/list.CSV"},
                          {"/tmp/a.b.htm", gridio::fmtHtm, "/tmp/a.b.htm"},
                          {"/tmp/a.html", gridio::fmtHtm, "/tmp/a.html"},
                          {"/tmp/x", gridio::fmtTsv, "/tmp/x.TSV"},
                          {"/tmp/y.xlsx", gridio::fmtXlsx, "/tmp/y.xlsx"},
                          {"/tmp/grid_c.csv", gridio::fmtCsv, "/tmp/grid_c.csv"},
                          {"/tmp/z.Tsv", gridio::fmtTsv, "/tmp/z.Tsv"},
                          {"/tmp/p.pdf.csv", gridio::fmtPdf, "/tmp/p.pdf.PDF"}};
    for (const Case& c : cases)
        EXPECT_EQ(gridio::ExportFileName(c.typed, c.format), QString(c.expected)) << c.typed;
}

TEST_F(GridExport, AFileThatCannotBeCreatedShowsTheInUseMessageAndWritesNothing)
{
    ScriptedMessages messages;
    const QString target = home.file("missing-folder/out.xlsx");
    QStringList opened;
    auto chooser = gridio::ExportFileChooser();
    auto opener = gridio::ExportFileOpener();
    gridio::ExportFileChooser() = [&](QWidget*, const QString&, const QString&, const QString&) { return target; };
    gridio::ExportFileOpener() = [&](const QString& path) { opened << path; };
    for (int format : {gridio::fmtXlsx, gridio::fmtCsv}) {
        messages.Clear();
        EXPECT_FALSE(gridio::ExportGrid(nullptr, grid, format, {}));
        EXPECT_EQ(messages.Texts(),
                  QStringList({"A file with that name is currently in use. Please close the file and try again."}));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QDir(home.file("missing-folder")).exists());
    // A good name is written and opened.
    const QString good = home.file("\"good\"");
    gridio::ExportFileChooser() = [&](QWidget*, const QString&, const QString&, const QString&) { return good; };
    messages.Clear();
    EXPECT_TRUE(gridio::ExportGrid(nullptr, grid, gridio::fmtCsv, {}));
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_EQ(opened, QStringList({home.file("good.CSV")}));
    EXPECT_TRUE(QFile::exists(home.file("good.CSV")));
    gridio::ExportFileChooser() = chooser;
    gridio::ExportFileOpener() = opener;
}

namespace {

// What the grid shows in a data row, cell by cell (the export's columns: every shown one).
QStringList ShownTexts(const GridView& grid, int pos, const QStringList& columns)
{
    QStringList texts;
    for (const QString& c : columns)
        texts << grid.Model()->CellText(pos, grid.Model()->ColumnIndex(c));
    return texts;
}

} // namespace

// A grid of a few hundred rows (more than it reads at a time) with a descending sort, a
// filter, a column whose display rule reads another column of its row, a number column
// whose rule gives a text for some rows, and one row deleted from the file after the grid
// read its keys: the plain and the grouped export, to CSV and to XLSX, read back hold
// every data row as the grid shows it, in the grid's order, between the groups' lines.
TEST_F(GridExport, EveryRowOfAPlainAndAGroupedExportReadsBackAsTheGridShowsIt)
{
    const char* const groups[] = {"Office", "Plant", "Vehicles", "Tools", "Land"};
    {
        tdb::Transaction tx(db);
        for (int i = 0; i < 400; ++i)
            db.Execute("insert into t (code, name, grp, amount, d, Notes_Short) values (?, ?, ?, ?, ?, ?)",
                       tdb::Params::Positional({QString("B%1").arg(i, 3, 10, QChar('0')), QString("Item %1").arg(i % 37),
                                                QString(groups[i % 5]), 10.25 * i,
                                                i % 9 == 0 ? QVariant() : QVariant(QString("2023-%1-%2")
                                                    .arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0'))),
                                                QString("n%1").arg(i)}));
        tx.Commit();
    }
    grid.Model()->OnGetText = [](const GridModel& m, int pos, int column, const QVariant& value, QString& text) {
        const QString name = m.Column(column).name;
        const QString grp = m.Value(pos, m.ColumnIndex("grp")).toString();
        if (name == "name") {
            text = value.toString() + " / " + grp;
            return true;
        }
        if (name == "amount" && grp == "Tools") {
            text = "n/a";
            return true;
        }
        return false;
    };
    grid.SetSort({{"name", true}});
    grid.SetFilter({{FilterItem::Kind::InList, "grp", {}, {}, {"Office", "Plant", "Vehicles", "Tools"}, {}}});
    grid.Refresh(false);
    const qint64 gone = db.ScalarValue("select rowid from t where code = 'B123'").toLongLong();
    db.Execute("delete from t where code = 'B123'");
    const QStringList columns{"code", "name", "grp", "amount", "d", "Notes_Short"};
    const GridModel& m = *grid.Model();
    ASSERT_EQ(m.RecordCount(), 5 + 320);

    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        if (grouped) {
            grid.SetGrouping({"grp"});
            grid.ExpandAll();
        }
        // CSV: the texts shown.
        exchange::CsvReader csv;
        ASSERT_TRUE(csv.Open(exportTo(gridio::fmtCsv)));
        const QList<QVariantList> lines = readAll(csv);
        // XLSX: numbers as numbers where the grid shows the number, dates as dates.
        exchange::XlsxReader xlsx;
        ASSERT_TRUE(xlsx.Open(exportTo(gridio::fmtXlsx))) << xlsx.ErrorString().toStdString();
        const QList<QVariantList> cells = readAll(xlsx);
        ASSERT_EQ(lines.size(), cells.size());
        // Four groups each with its heading and footer, then the grand total.
        ASSERT_EQ(lines.size(), m.RecordCount() + (grouped ? 8 : 0) + 1);
        int pos = 0, other = 0, empty = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QString first = lines[i].value(0).toString();
            if (first.startsWith("grp : ") || first.endsWith(" Total")) {
                ++other;
                continue;
            }
            ASSERT_LT(pos, m.RecordCount()) << i;
            QStringList got;
            for (const QVariant& v : lines[i])
                got << v.toString();
            const QStringList shown = ShownTexts(grid, pos, columns);
            EXPECT_EQ(got, shown) << "line " << i;
            empty += shown[0].isEmpty() ? 1 : 0;
            const QVariantList& row = cells[i];
            ASSERT_EQ(row.size(), columns.size()) << i;
            EXPECT_EQ(row[0].toString(), shown[0]);
            EXPECT_EQ(row[1].toString(), shown[1]);
            const QVariant amount = m.Value(pos, m.ColumnIndex("amount"));
            if (shown[3] == "n/a" || amount.isNull())
                EXPECT_EQ(row[3].toString(), shown[3]) << i;
            else
                EXPECT_DOUBLE_EQ(row[3].toDouble(), amount.toDouble()) << i;
            const QVariant d = m.Value(pos, m.ColumnIndex("d"));
            if (d.isNull())
                EXPECT_TRUE(row[4].isNull() || row[4].toString().isEmpty()) << i;
            else
                EXPECT_EQ(row[4].toDate(), QDate::fromString(d.toString(), Qt::ISODate)) << i;
            ++pos;
        }
        EXPECT_EQ(pos, m.RecordCount());
        EXPECT_EQ(other, (grouped ? 8 : 0) + 1);
        // The deleted row, while the grid still lists it, is written as it shows it: empty
        // (grouping reads the rows again, without it).
        EXPECT_EQ(empty, m.PositionOfKey(gone) >= 0 ? 1 : 0);
        EXPECT_EQ(m.PositionOfKey(gone) >= 0, !grouped);
    }
}

namespace {

// The bytes of one part of a workbook.
QByteArray workbookPart(const QString& path, const char* name)
{
    QByteArray out;
    unzFile z = unzOpen64(QFile::encodeName(path).constData());
    EXPECT_NE(z, nullptr) << path.toStdString();
    if (!z)
        return out;
    if (unzLocateFile(z, name, 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[65536];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            out.append(buf, n);
        EXPECT_EQ(n, 0) << name;
        EXPECT_EQ(unzCloseCurrentFile(z), UNZ_OK) << name;   // the part's check sum holds
    } else {
        ADD_FAILURE() << "no part " << name;
    }
    unzClose(z);
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The file an export of the value table wrote when it was approved (tests/data/gridexport).
QByteArray approved(const QString& name)
{
    return fileBytes(QStringLiteral(TESVARIN_TEST_DATA_DIR "/gridexport/") + name);
}

} // namespace

// A table of every kind of value a grid column shows (negative, zero, large, many decimals,
// none; dates set, never set, before 1900, with a time, not a date; yes and no; whole numbers;
// numbers shown by a rule of their own), exported plain and grouped with totals to each format
// and compared with the files the export wrote when they were approved: every text, value,
// type, number format, width and heading as it was.
TEST(GridExportValues, EveryFormatWritesTheValueTableAsApproved)
{
    TestHome home;
    tdb::Database db;
    db.Open(home.file("values.ozra"), tdb::OpenMode::Shared, {}, true);
    db.Execute("create table v (id integer primary key, code varchar(10), grp varchar(10), amount float, "
               "rate float, plain float, life float, d date, yes logical, n integer)");
    struct Row
    {
        const char* code;
        const char* grp;
        QVariant amount, rate, plain, life, d, yes, n;
    };
    const QVariant none;
    const Row rows[] = {
        {"V01", "One", -1234.5, 12.5, 0.1 + 0.2, 5, QString("2024-02-29"), 1, 0},
        {"V02", "One", 0.0, 0.0, -0.0, 7.5, QString("1650-01-01"), 0, -5},
        {"V03", "One", 123456789012.345, 99.999, 1e15, 39, QString("1899-12-31"), none, qlonglong(1) << 40},
        {"V04", "Two", 0.125, 1.0 / 3, 1.0 / 3, 27.5, QString("2024-03-01 13:30:15"), 1, 12},
        {"V05", "Two", none, none, none, none, none, none, none},
        {"V06", "Two", 100000.0, -0.005, 100000.0, 0.0, QString("not a date"), 0, 100000},
        {"V07", "Two", 0.005, 0.0049, 1e21, 3, QString(""), 1, 7},
        {"V08", "Three", -0.004, 250.0, 5e-324, 15, QString("2000-01-01"), 1, 1},
        {"V09", "Three", 9999999.995, 0.01, -123.456789012, 20, QString("9999-12-31"), 0, -1},
        {"V10", "Three", 1e-9, 100.0, 1234567.0, 10, QString("1900-03-01"), 1, 0},
    };
    for (const Row& r : rows)
        db.Execute("insert into v (code, grp, amount, rate, plain, life, d, yes, n) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   tdb::Params::Positional({QString(r.code), QString(r.grp), r.amount, r.rate, r.plain, r.life, r.d,
                                            r.yes, r.n}));
    GridSource src;
    src.db = &db;
    src.selectSql = "select rowid as k, * from v";
    src.keyName = "k";
    src.columns = {{"code", ColumnType::Text, {}, {}},           {"grp", ColumnType::Text, {}, {}},
                   {"amount", ColumnType::Float, "#,##0.00;(#,##0.00)", {}}, {"rate", ColumnType::Float, "0.00%", {}},
                   {"plain", ColumnType::Float, {}, {}},          {"life", ColumnType::Float, "#0.0", {}},
                   {"d", ColumnType::Date, {}, {}},               {"yes", ColumnType::Boolean, {}, {}},
                   {"n", ColumnType::Integer, {}, {}}};
    GridView grid;
    grid.Model()->SetSource(src);
    for (const char* c : {"code", "grp", "amount", "rate", "plain", "life", "d", "yes", "n"})
        grid.SetColumnCaption(c, QString(c).toUpper());
    grid.SetColumnWidth("code", 60);
    grid.SetColumnWidth("plain", 180);
    // A life shown with its unit, and blank when zero: the rule's own text.
    grid.Model()->OnGetText = [](const GridModel& m, int, int column, const QVariant& value, QString& text) {
        if (m.Column(column).name != "life" || value.isNull())
            return false;
        text = value.toDouble() == 0 ? QString() : QString::number(value.toDouble(), 'f', 1) + " yrs";
        return true;
    };
    grid.Model()->SetSummaries({{"amount", SummaryKind::Sum, "#,##0.00;(#,##0.00)"},
                                {"plain", SummaryKind::Sum, {}}});
    grid.SetSort({{"code", false}});
    grid.resize(900, 400);
    grid.Refresh(false);
    ASSERT_EQ(grid.RecordCount(), 10);

    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        if (grouped) {
            grid.SetGrouping({"grp"});
            grid.ExpandAll();
        }
        gridio::GridExportOptions options;
        options.summaryColumn = "code";
        const QString stem = grouped ? "values-grouped" : "values";
        for (int format : {gridio::fmtCsv, gridio::fmtTsv, gridio::fmtHtm, gridio::fmtXlsx}) {
            const QString name = stem + "." + gridio::ExportExtension(format);
            SCOPED_TRACE(name.toStdString());
            const QString path = home.file(name);
            QString error;
            ASSERT_EQ(gridio::WriteGridExport(grid, format, path, options, &error), ExportResult::Written)
                << error.toStdString();
            QFile::remove(TestHome::outputDir() + "/" + name);
            QFile::copy(path, TestHome::outputDir() + "/" + name);
            if (format != gridio::fmtXlsx) {
                EXPECT_EQ(fileBytes(path), approved(name));
                continue;
            }
            // The workbook's parts as they were (the packing itself may differ).
            for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                     "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
                SCOPED_TRACE(part);
                EXPECT_EQ(workbookPart(path, part), approved(stem + "/" + QString::fromLatin1(part)));
            }
        }
    }
}

// Rows changed in the file after the grid read its keys, in a grid in its keys' order (rows
// read as the statement gives them) and in a sorted one whose keys lie far apart (rows put
// at their places): a deleted row is written as the grid shows it (empty), a row added is
// left out as the grid leaves it, a changed value is written as the file now holds it, and
// every other line is what the grid shows.
TEST_F(GridExport, RowsChangedAfterTheGridReadItsKeysAreWrittenAsTheGridShowsThem)
{
    const QStringList columns{"code", "name", "grp", "amount", "d", "Notes_Short"};
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "in key order");
        {
            tdb::Transaction tx(db);
            db.Execute("delete from t where id >= 1000");
            for (int i = 0; i < 300; ++i)
                db.Execute("insert into t (id, code, name, grp, amount, d) values (?, ?, ?, ?, ?, ?)",
                           tdb::Params::Positional({(sorted ? 1000 + i * 977 : 1000 + i),
                                                    QString("C%1").arg(i, 3, 10, QChar('0')), QString("Row %1").arg(i),
                                                    QString(i % 2 ? "Odd" : "Even"), i * 1.25,
                                                    QString("2022-%1-01").arg(1 + i % 12, 2, 10, QChar('0'))}));
            tx.Commit();
        }
        grid.SetSort(sorted ? std::vector<SortItem>{{"name", true}} : std::vector<SortItem>{});
        grid.Refresh(false);
        const GridModel& m = *grid.Model();
        ASSERT_EQ(m.RecordCount(), 305);
        // The five first rows go too when sorted.
        if (sorted)
            db.Execute("delete from t where id < 1000");
        const qint64 gone = db.ScalarValue("select id from t where code = 'C150'").toLongLong();
        db.Execute("delete from t where id = ?", tdb::Params::Positional({gone}));
        db.Execute("update t set name = 'Renamed' where code = 'C151'");
        db.Execute("insert into t (id, code, name, grp, amount) values (?, 'NEW', 'New row', 'Odd', 1)",
                   tdb::Params::Positional({sorted ? 999999 : 500}));
        exchange::CsvReader csv;
        ASSERT_TRUE(csv.Open(exportTo(gridio::fmtCsv)));
        const QList<QVariantList> lines = readAll(csv);
        ASSERT_EQ(lines.size(), m.RecordCount() + 1);
        int empty = 0, renamed = 0;
        for (int pos = 0; pos < m.RecordCount(); ++pos) {
            QStringList got;
            for (const QVariant& v : lines[pos])
                got << v.toString();
            const QStringList shown = ShownTexts(grid, pos, columns);
            if (m.KeyAt(pos) == gone || (sorted && m.KeyAt(pos) < 1000)) {
                EXPECT_EQ(got, QStringList(columns.size(), QString())) << "line " << pos;
                ++empty;
                continue;
            }
            if (got.value(0) == "C151") {
                EXPECT_EQ(got.value(1), "Renamed");
                ++renamed;
                continue;
            }
            EXPECT_EQ(got, shown) << "line " << pos;
        }
        EXPECT_EQ(empty, sorted ? 6 : 1);
        EXPECT_EQ(renamed, 1);
        EXPECT_FALSE(lines.back().value(0).toString().isEmpty());
        exchange::XlsxReader xlsx;
        ASSERT_TRUE(xlsx.Open(exportTo(gridio::fmtXlsx))) << xlsx.ErrorString().toStdString();
        EXPECT_EQ(readAll(xlsx).size(), lines.size() - empty);   // a row of no cells is left out of a sheet
        db.Execute("delete from t where code = 'NEW'");
    }
}

// A sorted grid whose rows fill megabytes (full notes of 150,000 characters, one of
// 5,000,000): the export keeps every row's values whole and in the grid's order, rows that
// fill several of the blocks it packs them in and a row larger than one.
TEST_F(GridExport, RowsOfManyMegabytesAreWrittenWholeInTheGridsOrder)
{
    const auto notesOf = [](int i) {
        const QString stem = QString("notes of C%1 ").arg(i, 2, 10, QChar('0'));
        return stem.repeated((i == 99 ? 5000000 : 150000) / stem.size() + 1);
    };
    QList<int> ids;
    for (int i = 0; i < 60; ++i)
        ids << i;
    ids << 99;
    {
        tdb::Transaction tx(db);
        for (int i : ids)
            db.Execute("insert into t (code, name, grp, amount, Notes_Short, Notes) values (?, ?, ?, ?, ?, ?)",
                       tdb::Params::Positional({QString("C%1").arg(i, 2, 10, QChar('0')), QString("Item %1").arg(i),
                                                QString("Office"), 1.5 * i, QString("short"), notesOf(i)}));
        tx.Commit();
    }
    grid.Refresh(false);
    ASSERT_EQ(grid.Model()->RecordCount(), 5 + ids.size());
    gridio::GridExportOptions options;
    options.replacements << qMakePair(QString("Notes_Short"), QString("Notes"));
    exchange::CsvReader reader;
    ASSERT_TRUE(reader.Open(exportTo(gridio::fmtCsv, options)));
    const QList<QVariantList> rows = readAll(reader);
    // By code: A1 .. A5, C00 .. C59, C99, then the grand total.
    ASSERT_EQ(rows.size(), 5 + ids.size() + 1);
    EXPECT_EQ(rows[0][5].toString(), "the full notes of A1, all of them");
    EXPECT_EQ(rows[4][0].toString(), "A5");
    for (int line = 0; line < ids.size(); ++line) {
        const int i = ids[line];
        SCOPED_TRACE(i);
        const QVariantList& row = rows[5 + line];
        EXPECT_EQ(row[0].toString(), QString("C%1").arg(i, 2, 10, QChar('0')));
        EXPECT_EQ(row[1].toString(), QString("Item %1").arg(i));
        EXPECT_TRUE(row[5].toString() == notesOf(i)) << row[5].toString().size();
    }
    EXPECT_EQ(rows.last()[0].toString(), "Grand Total");
}
