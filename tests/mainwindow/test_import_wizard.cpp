// The import wizard on its own: files of every format it reads, staged into a real table,
// the mapping chosen from a column's heading, specifications saved and loaded, a bad value
// that stops the run with nothing kept, and a picture of each page.
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/exchange/Dbf.h"
#include "platform/exchange/TextTable.h"
#include "platform/exchange/XlsxWriter.h"
#include "platform/widgets/ImportWizard.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives a TImportWizard against an empty tblStage table and compares what ends up there, as text,
// with the rows that were put into the source file. The fixture opens a database of its own for
// each test, gives the wizard its target fields, and offers Run to load and execute a file and
// Staged to read the table back. Most tests write their source file first, because LoadPreview has
// to read the headings before fields can be matched to columns. Others call the value conversion
// directly, or show the wizard and work its pages with button clicks and menu keys.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The bytes go out as given, with no text mode, so callers supply \r\n and UTF-8 themselves. The
// file is closed when f leaves scope, before the wizard opens it. A failed open leaves only this
// helper, and the calling test runs on.
void writeText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// These headings are the same as the captions given to SetTarget, which is how the wizard finds
// the fields without any SetMapping call. The order must stay that of the values in kRows.
const QList<exchange::ColumnSpec> kColumns = {
    {"Asset ID"}, {"Description"}, {"Service Date", exchange::ValueType::Date},
    {"Tax Book; Cost", exchange::ValueType::Number}, {"Tax Book; Depreciation Method"},
    {"Tax Book; Useful Life", exchange::ValueType::Number}};
// The values are typed, not text, so each writer has to format dates and numbers in its own way.
// The accented letter shows whether the encoding survives the trip.
const QList<QVariantList> kRows = {
    {"W-1", "Forklift", QDate(2024, 3, 15), 18250.75, "200DB", 7.0},
    {"W-2", QString::fromUtf8("Caf\xc3\xa9 counter"), QDate(2024, 6, 1), 4200.0, "SL", 10.0},
};

class ImportWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A main window made by an earlier test connects the program's script editor; start without it.
        TImportWizard::TransformScriptsOpener = nullptr;
        db.Open(home.file("stage.db"), tdb::OpenMode::Shared, {}, true);
        // The 20 characters of ASSET_ID are the limit that the too-long text test runs into.
        // EXPENSED and Notes have no column in kColumns, so they stay unmapped.
        db.Execute("CREATE TABLE tblStage (ASSET_ID VARCHAR(20), DESCRIPT VARCHAR(100), SERV_DATE DATE, "
                   "COST_TAX FLOAT DEFAULT 0, METHOD_TAX VARCHAR(7), LIFE_TAX FLOAT DEFAULT 0, "
                   "EXPENSED LOGICAL DEFAULT 0, Notes MEMO)");
        table.TableName = "tblStage";
        table.Open();
        // Messages are collected here, so that a test can require that the user was shown none.
        wizard.ShowMessage = [this](const QString& text) { shown << text; };
        // Each pair is a field name and its caption. A source column may match either one: the
        // dBase case relies on the names, the others on the captions. The order also numbers the
        // Map lines of a saved specification.
        wizard.SetTarget(&table, {{"ASSET_ID", "Asset ID"},
                                  {"DESCRIPT", "Description"},
                                  {"SERV_DATE", "Service Date"},
                                  {"COST_TAX", "Tax Book; Cost"},
                                  {"METHOD_TAX", "Tax Book; Depreciation Method"},
                                  {"LIFE_TAX", "Tax Book; Useful Life"},
                                  {"EXPENSED", "Expensed"},
                                  {"Notes", "Notes"}});
        wizard.SetSpecificationFolder(home.file("specs"));
    }
    // The table is closed before the database it reads from.
    void TearDown() override
    {
        table.Close();
        db.Close();
    }
    // The staged rows as text: id|description|date|cost|method|life.
    QStringList Staged()
    {
        QStringList out;
        // Ordering by rowid returns the rows in the order they were inserted, so the list can be
        // compared with kExpected line by line.
        for (const QVariantList& r : db.Rows("SELECT ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, METHOD_TAX, LIFE_TAX "
                                             "FROM tblStage ORDER BY rowid")) {
            QStringList cells;
            // QVariant writes a whole double without decimals, so 7.0 becomes "7" and 4200.0
            // becomes "4200". A null becomes an empty cell.
            for (const QVariant& v : r)
                cells << v.toString();
            out << cells.join('|');
        }
        return out;
    }
    // Mappings and the first-row setting are left as the caller has them. A preview that fails is
    // recorded, but Execute still runs, since a fatal assertion cannot be used in a function that
    // returns a value.
    TImportResult Run(TImportFormat format, const QString& file)
    {
        wizard.SetFormat(format);
        wizard.SetSourceFile(file);
        QString error;
        EXPECT_TRUE(wizard.LoadPreview(&error)) << error.toStdString();
        return wizard.Execute();
    }

    // Members are destroyed in reverse order, so the wizard goes before the table it points to,
    // the table before its database, and the home folder after them all.
    TestHome home;
    tdb::Database db;
    tdb::Table table{&db};
    TImportWizard wizard;
    QStringList shown;
};

const QStringList kExpected = {"W-1|Forklift|2024-03-15|18250.75|200DB|7",
                               QString::fromUtf8("W-2|Caf\xc3\xa9 counter|2024-06-01|4200|SL|10")};

TEST_F(ImportWizardTest, EveryFormatItReadsStagesTheSameRows)
{
    struct Case
    {
        const char* name;
        TImportFormat format;
        // Writes the source file at the given path. An assertion that fails inside it ends only
        // this function, not the test.
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases = {
        {"assets.csv", TImportFormat::Text,
         [](const QString& p) {
             exchange::CsvWriter w;
             ASSERT_TRUE(w.Open(p) && w.WriteHeader(kColumns));
             for (const QVariantList& r : kRows)
                 w.WriteRow(r);
             ASSERT_TRUE(w.Finish());
         }},
        {"assets.xlsx", TImportFormat::Xlsx,
         [](const QString& p) {
             exchange::XlsxWriter w;
             ASSERT_TRUE(w.Open(p) && w.WriteHeader(kColumns));
             for (const QVariantList& r : kRows)
                 w.WriteRow(r);
             ASSERT_TRUE(w.Finish());
         }},
        {"assets.dbf", TImportFormat::DBase,
         [](const QString& p) {
             exchange::DbfWriter w;
             // dBase names are short: the mapping is by column name here.
             QList<exchange::ColumnSpec> c = {{"ASSET_ID", exchange::ValueType::Text, 20},
                                              {"DESCRIPT", exchange::ValueType::Text, 100},
                                              {"SERV_DATE", exchange::ValueType::Date},
                                              {"COST_TAX", exchange::ValueType::Number, 14, 2},
                                              {"METHOD_TAX", exchange::ValueType::Text, 7},
                                              {"LIFE_TAX", exchange::ValueType::Number, 6, 1}};
             ASSERT_TRUE(w.Open(p) && w.WriteHeader(c));
             for (const QVariantList& r : kRows)
                 w.WriteRow(r);
             ASSERT_TRUE(w.Finish());
         }},
        {"assets.txt", TImportFormat::FixedText,
         [](const QString& p) {
             // Nothing but the widths separates the columns: "18,250.75" and "200DB" touch. Widths
             // count characters, not bytes: "Café counter" is 12 characters and 6 spaces make 18,
             // though it takes 13 bytes. The first line ends one character short of the last
             // width, and its 7 must still be read.
             writeText(p, QByteArray("W-1       Forklift          2024/03/15  18,250.75200DB  7\r\n") +
                              QString::fromUtf8("W-2       Caf\xc3\xa9 counter      2024/06/01   4,200.00SL     10\r\n")
                                  .toUtf8());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.Execute("DELETE FROM tblStage");
        // The rows were deleted by SQL, outside the open table, so it has to be read again.
        table.Refresh();
        // Without this the captions mapped from the earlier files would remain, and the dBase file
        // has no columns with those names.
        wizard.ClearMappings();
        const QString file = home.file(c.name);
        c.make(file);
        // This file has no heading line to match by, so its six columns are mapped by position.
        if (c.format == TImportFormat::FixedText) {
            wizard.SetFirstRowHasNames(false);
            wizard.SetFixedWidths({10, 18, 12, 9, 6, 3});
            const char* targets[] = {"ASSET_ID", "DESCRIPT", "SERV_DATE", "COST_TAX", "METHOD_TAX", "LIFE_TAX"};
            wizard.SetFormat(c.format);
            wizard.SetSourceFile(file);
            ASSERT_TRUE(wizard.LoadPreview());
            // The loop follows the order of the widths, and the default column names are asked for
            // from index 0. Mapping comes after the preview has loaded.
            for (int i = 0; i < 6; ++i)
                wizard.SetMapping(targets[i], exchange::DefaultColumnName(i));
            ASSERT_EQ(wizard.Execute(), TImportResult::Executed) << wizard.ErrorText().toStdString();
        } else {
            // The wizard keeps this setting from one case to the next, so both branches set it and
            // the cases can be reordered.
            wizard.SetFirstRowHasNames(true);
            ASSERT_EQ(Run(c.format, file), TImportResult::Executed) << wizard.ErrorText().toStdString();
        }
        EXPECT_EQ(wizard.ImportedRows(), 2);
        EXPECT_EQ(Staged(), kExpected);
    }
}

TEST_F(ImportWizardTest, AnOldExcelWorkbookIsReadWithItsNumbersDatesAndBlankRow)
{
    const QString xls = QDir(TestDataFolder()).filePath("import/assets.xls");
    ASSERT_EQ(Run(TImportFormat::Xls, xls), TImportResult::Executed) << wizard.ErrorText().toStdString();
    // The numeric ID must arrive as "1003", with no decimal part, in a text field. Exactly three
    // rows are expected, so a blank row must not be staged.
    EXPECT_EQ(Staged(), (QStringList{"XLS-1|Forklift|2024-03-15|18250.75|200DB|7",
                                     QString::fromUtf8("XLS-2|Caf\xc3\xa9 counter|2024-06-01|4200|SL|10"),
                                     "1003|Numbered asset|2023-12-31|999.99|150DB|5"}));
}

TEST_F(ImportWizardTest, ABadValueStopsTheRunAndKeepsNothing)
{
    const QString csv = home.file("bad.csv");
    // B-1 is good and comes before the bad row, so an empty table afterwards shows that rows
    // already read are not kept either.
    writeText(csv, "Asset ID,Service Date,Tax Book; Cost\r\nB-1,2024-01-02,100\r\nB-2,soon,200\r\nB-3,2024-01-04,300\r\n");
    EXPECT_EQ(Run(TImportFormat::Text, csv), TImportResult::Failed);
    // Rows are counted after the headings: "soon" is on the third line of the file but in data row
    // 2. The source column is named first, then the field's caption.
    EXPECT_EQ(wizard.ErrorText(), "Data row 2, column \"Service Date\" (Service Date): \"soon\" is not a date.");
    EXPECT_EQ(db.ScalarValue("SELECT COUNT(*) FROM tblStage").toInt(), 0);
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(ImportWizardTest, ValuesAreConvertedWithTheWizardsDataFormats)
{
    using tdb::FieldType;
    struct Case
    {
        QVariant in;
        FieldType type;
        QVariant out;
        // True when a problem text is expected; out is then not compared.
        bool fails;
    };
    // A blank date is no error and gives an empty value, while 2/30/2024 is refused because that
    // day does not exist. Parentheses make an amount negative, and "7.6" is rounded to 8, not cut
    // to 7.
    const Case cases[] = {
        {"2024/02/29", FieldType::Date, QDate(2024, 2, 29), false},
        {"2024-02-29", FieldType::Date, QDate(2024, 2, 29), false},
        {"2/29/2024", FieldType::Date, QDate(2024, 2, 29), false},
        {"2/30/2024", FieldType::Date, QVariant(), true},
        {"", FieldType::Date, QVariant(), false},
        {"$1,234.50", FieldType::Float, 1234.5, false},
        {"(12.25)", FieldType::Float, -12.25, false},
        {"12x", FieldType::Float, QVariant(), true},
        {"True", FieldType::Boolean, true, false},
        {"n", FieldType::Boolean, false, false},
        {"maybe", FieldType::Boolean, QVariant(), true},
        {1001.0, FieldType::String, "1001", false},
        {QDate(2024, 7, 4), FieldType::String, "7/4/2024", false},
        {"7.6", FieldType::Integer, qlonglong(8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        QString problem;
        const QVariant v = ConvertImportValue(c.in, c.type, &problem);
        // The problem text is the only sign of failure, since an empty result is also what a blank
        // value properly gives.
        EXPECT_EQ(!problem.isEmpty(), c.fails) << problem.toStdString();
        if (!c.fails) {
            EXPECT_EQ(v, c.out);
        }
    }
}

TEST_F(ImportWizardTest, AColumnsHeadingOffersTheImportFields)
{
    const QString csv = home.file("names.csv");
    writeText(csv, "Number,Text\r\nN-1,Desk\r\n");
    wizard.SetFormat(TImportFormat::Text);
    wizard.SetSourceFile(csv);
    ASSERT_TRUE(wizard.LoadPreview());
    EXPECT_TRUE(wizard.SourceFor("ASSET_ID").isEmpty());   // nothing matches by name
    wizard.show();
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.currentId(), TImportWizard::pgMapping);
    // Choose "Asset ID" for the first column and "Description" for the second from the menus.
    for (const auto& [column, label] : {std::pair{0, QString("Asset ID")}, std::pair{1, QString("Description")}}) {
        // The timer is set before the click because the signal below opens the menu and returns
        // only when a choice is made; the choice has to come from inside that wait. The label is
        // copied into the lambda under its own name, as a structured binding cannot be captured
        // directly before C++20.
        QTimer::singleShot(50, [label = label] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* a : menu->actions())
                if (a->text() == label)
                    menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QHeaderView* header = wizard.grdPreview()->horizontalHeader();
        // Emitting the signal stands in for a mouse click, so the position of the section does not
        // matter.
        emit header->sectionClicked(column);
    }
    EXPECT_EQ(wizard.SourceFor("ASSET_ID"), "Number");
    EXPECT_EQ(wizard.SourceFor("DESCRIPT"), "Text");
    EXPECT_EQ(wizard.grdPreview()->horizontalHeaderItem(0)->text(), "Number\n\u2192 Asset ID");
}

TEST_F(ImportWizardTest, ASpecificationKeepsTheMappingsAsNumberedPairs)
{
    const QString csv = home.file("assets.csv");
    exchange::CsvWriter w(exchange::CsvWriter::Tab());
    ASSERT_TRUE(w.Open(csv) && w.WriteHeader(kColumns) && w.WriteRow(kRows[0]) && w.Finish());
    wizard.SetFormat(TImportFormat::Text);
    // The delimiter has to be set before the preview, or the headings would not be split at the
    // tabs.
    wizard.SetDelimiter("TAB");
    wizard.SetSourceFile(csv);
    ASSERT_TRUE(wizard.LoadPreview());
    const QString spec = home.file("specs/Mine.smi");
    ASSERT_TRUE(wizard.SaveSpecification(spec, "Mine"));
    QFile f(spec);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("[Common]\r\nSpecification=Mine\r\nTableType=2\r\n"));
    // Each line holds a number, the field and its source column. Count takes in all eight target
    // fields, so those without a source are written too, with nothing after the second equals
    // sign.
    EXPECT_TRUE(text.contains("[Mappings]\r\nCount=8\r\nMap1=ASSET_ID=Asset ID\r\nMap2=DESCRIPT=Description\r\n"));
    EXPECT_TRUE(text.contains("Map7=EXPENSED=\r\nMap8=Notes=\r\n"));
    for (const char* section : {"[DataFormat]", "[Text]", "[Condition]"})
        EXPECT_TRUE(text.contains(section)) << section;

    // A second wizard gets only the target. Its format, file, tab delimiter and mappings must all
    // come from the specification, or the run below could not stage the row.
    TImportWizard other;
    other.SetTarget(&table, wizard.TargetFields());
    ASSERT_TRUE(other.LoadSpecification(spec));
    EXPECT_EQ(other.Format(), TImportFormat::Text);
    EXPECT_EQ(other.SourceFile(), csv);
    EXPECT_EQ(other.SourceFor("LIFE_TAX"), "Tax Book; Useful Life");
    ASSERT_TRUE(other.LoadPreview());
    EXPECT_EQ(other.Execute(), TImportResult::Executed);
    EXPECT_EQ(Staged(), QStringList{kExpected[0]});
}

TEST_F(ImportWizardTest, EachPageAsTheUserSeesIt)
{
    const QString csv = home.file("assets.csv");
    exchange::CsvWriter w;
    ASSERT_TRUE(w.Open(csv) && w.WriteHeader(kColumns));
    for (const QVariantList& r : kRows)
        w.WriteRow(r);
    ASSERT_TRUE(w.Finish());
    wizard.SetIntroduction("This wizard allows you to specify details on how you would like to import data. Please "
                           "select the file format of the data you would like to import.");
    wizard.SetMappingHint("Click on each column heading below to display a list of available import fields.  Select a "
                          "field name from the list to assign the selected field to the data column. ");
    wizard.SetFormat(TImportFormat::Text);
    wizard.show();
    settle();
    QAbstractButton* next = wizard.button(QWizard::NextButton);
    // Choosing a file is what enables Next, so the button is checked before and after
    // SetSourceFile.
    EXPECT_FALSE(next->isEnabled());   // no file yet
    wizard.SetSourceFile(csv);
    settle();
    EXPECT_TRUE(next->isEnabled());
    const QString out = TestHome::outputDir();
    // The pictures are for looking at: the test checks that they were saved, not what they show.
    EXPECT_TRUE(wizard.grab().save(QDir(out).filePath("import_wizard_1_format.png")));
    next->click();
    settle();
    EXPECT_TRUE(wizard.grab().save(QDir(out).filePath("import_wizard_2_source.png")));
    next->click();
    settle();
    ASSERT_EQ(wizard.currentId(), TImportWizard::pgMapping);
    EXPECT_EQ(wizard.grdPreview()->rowCount(), 2);
    // This holds because SetUp clears the opener, which is static and would otherwise carry over
    // from another test.
    EXPECT_FALSE(wizard.btnTransformScripts()->isVisible());   // no script editor connected
    EXPECT_TRUE(wizard.grab().save(QDir(out).filePath("import_wizard_3_mapping.png")));
    next->click();
    settle();
    ASSERT_EQ(wizard.currentId(), TImportWizard::pgImport);
    // The field's caption stands left of the arrow and the source column right of it; here the two
    // are the same text.
    EXPECT_TRUE(wizard.findChild<QLabel*>("lblSummary")->text().contains("Tax Book; Cost  \u2190  Tax Book; Cost"));
    EXPECT_TRUE(wizard.grab().save(QDir(out).filePath("import_wizard_4_import.png")));
    bool closed = false;
    wizard.OnClose = [&closed] { closed = true; };
    // No test code calls Execute here: the Finish button itself must run the import and then close
    // the wizard.
    wizard.button(QWizard::FinishButton)->click();
    settle();
    EXPECT_TRUE(closed);
    // result() is the dialog's own code, while Result() tells how the import ended.
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(wizard.Result(), TImportResult::Executed);
    EXPECT_EQ(Staged(), kExpected);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

TEST_F(ImportWizardTest, TheTransformScriptsButtonShowsWhenAnEditorIsConnected)
{
    int opened = 0;
    TImportWizard::TransformScriptsOpener = [&opened](QWidget*) { ++opened; };
    const QString csv = home.file("a.csv");
    writeText(csv, "Asset ID\r\nT-1\r\n");
    wizard.SetFormat(TImportFormat::Text);
    wizard.SetSourceFile(csv);
    wizard.show();
    wizard.next();
    wizard.next();
    settle();
    EXPECT_TRUE(wizard.btnTransformScripts()->isVisible());
    wizard.btnTransformScripts()->click();
    EXPECT_EQ(opened, 1);
    // The opener is shared by all wizards and refers to a local counter, so it is removed before
    // that counter goes out of scope.
    TImportWizard::TransformScriptsOpener = nullptr;
}

} // namespace

namespace {

// A value the import cannot take is named by its data row, counted alike in every format
// from the first row after the titles.
TEST_F(ImportWizardTest, ABadValueIsNamedByItsDataRowInEveryFormat)
{
    // The columns are wider than the 20 characters of the target field, leaving room for the
    // 25-letter text in the dBase file. Headings are field names, so one list serves all three
    // formats.
    const QList<exchange::ColumnSpec> columns = {{"ASSET_ID", exchange::ValueType::Text, 30},
                                                 {"DESCRIPT", exchange::ValueType::Text, 40}};
    // The bad row stands between two good ones, so a count that is off by one in either direction
    // would name another row.
    const QList<QVariantList> rows = {{"G-1", "Good"}, {QString(25, 'L'), "Too long"}, {"G-3", "After"}};
    struct Case
    {
        TImportFormat format;
        const char* file;
    };
    for (const Case& c : {Case{TImportFormat::Text, "rows.csv"}, Case{TImportFormat::Xlsx, "rows.xlsx"},
                          Case{TImportFormat::DBase, "rows.dbf"}}) {
        SCOPED_TRACE(c.file);
        const QString file = home.file(c.file);
        std::unique_ptr<exchange::TableWriter> w;
        if (c.format == TImportFormat::Text)
            w = std::make_unique<exchange::CsvWriter>();
        else if (c.format == TImportFormat::Xlsx)
            w = std::make_unique<exchange::XlsxWriter>();
        else
            w = std::make_unique<exchange::DbfWriter>();
        ASSERT_TRUE(w->Open(file) && w->WriteHeader(columns));
        for (const QVariantList& r : rows)
            w->WriteRow(r);
        // The file must be finished before Run reads it, as the writer lives on until the end of
        // the loop body.
        ASSERT_TRUE(w->Finish()) << w->ErrorString().toStdString();
        EXPECT_EQ(Run(c.format, file), TImportResult::Failed);
        EXPECT_EQ(wizard.ErrorText(), "Data row 2, column \"ASSET_ID\" (Asset ID): the text is 25 characters long; the "
                                      "field holds at most 20.");
        EXPECT_TRUE(table.IsEmpty());
    }
}

} // namespace
