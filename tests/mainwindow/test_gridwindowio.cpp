// The grid export and the user-defined fields in the real window on a copy of the sample
// company: the export button's formats and caption, the grouped asset export read back,
// the names and default captions of the fifteen fields.
#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/grid/uGridExport.h"
#include "mainwindow/grid/uUserFields.h"
#include "mainwindow/asset/uPickEditEntry.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/exchange/TextTable.h"
#include "platform/widgets/DBEditors.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Opens a copy of the sample company in the real main window, exports its asset grid to a file and
// reads the file back to compare it with the grid. The two gridio hooks are shared state: SetUp
// saves them and puts in lambdas that name the target under the test home and note each file
// handed over for opening; TearDown puts the saved ones back. A test calls open first, then
// triggers an export and passes the noted path to readCsv. The table of user-defined fields is
// checked by index, without a window.
class GridWindowIO : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        path = CopyShippedSample(home, "Grid.ozra");
        ASSERT_FALSE(path.isEmpty());
        chooser = gridio::ExportFileChooser();
        opener = gridio::ExportFileOpener();
        gridio::ExportFileChooser() = [this](QWidget*, const QString&, const QString&, const QString& ext) {
            return home.file("assets." + ext.toLower());
        };
        gridio::ExportFileOpener() = [this](const QString& p) { opened << p; };
    }
    void TearDown() override
    {
        // The lambdas set by SetUp hold this fixture, so they must be gone before it is destroyed.
        gridio::ExportFileChooser() = chooser;
        gridio::ExportFileOpener() = opener;
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    void prepare(const QStringList& statements)
    {
        tdb::Database db;
        db.Open(path);
        for (const QString& s : statements)
            db.Execute(s);
    }
    void open(TNewMain& w)
    {
        // The command carries no path, so the name has to be set before it is triggered.
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
    }
    // Returns the data rows; the header goes to names, which must not be null.
    static QList<QVariantList> readCsv(const QString& file, QStringList* names)
    {
        exchange::CsvReader reader;
        EXPECT_TRUE(reader.Open(file)) << reader.ErrorString().toStdString();
        *names = reader.ColumnNames();
        QList<QVariantList> rows;
        QVariantList row;
        while (reader.Next(row))
            rows << row;
        return rows;
    }

    TestHome home;
    ScriptedMessages messages;
    QString path;
    QStringList opened;
    gridio::ChooseFileHook chooser;
    std::function<void(const QString&)> opener;
};

} // namespace

TEST_F(GridWindowIO, TheExportButtonRepeatsTheChosenFormatAndWritesTheGroupedGrid)
{
    // Declared before the window, so it is destroyed after it.
    TZelqData data;
    TNewMain w;
    w.resize(1200, 700);
    w.show();
    open(w);
    TAssetGrid& g = *w.AssetGrid();
    auto* button = g.findChild<QToolButton*>("mtbExport");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Export to: XLSX");
    auto* csv = g.findChild<QAction*>("CSVExceltext1");
    auto* pdf = g.findChild<QAction*>("PDFAdobeAcrobat1");
    ASSERT_NE(csv, nullptr);
    ASSERT_NE(pdf, nullptr);
    EXPECT_FALSE(pdf->isVisible());

    // The hidden column must still come first in the file and be hidden again afterwards.
    g.cxGrid()->SetColumnVisible("ASSET_ID", false);
    g.cxGrid()->SetGrouping({"LOCATION"});
    const int width = g.cxGrid()->ColumnWidth("DESCRIPT");
    csv->trigger();
    EXPECT_EQ(button->text(), "Export to: CSV");
    EXPECT_EQ(AppProps()->ExportTo, 1);
    // The name typed with the format's extension is kept as typed.
    ASSERT_EQ(opened, QStringList({home.file("assets.csv")})) << messages.Texts().join("\n").toStdString();
    QStringList names;
    const QList<QVariantList> rows = readCsv(opened.first(), &names);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(names.first(), g.cxGrid()->ColumnCaption("ASSET_ID"));
    EXPECT_EQ(rows.last().first().toString(), "Grand Total");
    int footers = 0;
    // "Grand Total" ends in " Total" as well and is left out, so the sum counts the group footers
    // alone.
    for (const QVariantList& r : rows)
        footers += r.first().toString().endsWith(" Total") && r.first().toString() != "Grand Total";
    EXPECT_EQ(footers, g.cxGrid()->Model()->GroupCount());
    // With a single group the comparison above would prove little.
    EXPECT_GT(footers, 1);
    EXPECT_EQ(g.cxGrid()->ColumnWidth("DESCRIPT"), width);
    EXPECT_FALSE(g.cxGrid()->ColumnVisible("ASSET_ID"));

    // The button itself now exports CSV again.
    opened.clear();
    button->click();
    EXPECT_EQ(opened, QStringList({home.file("assets.csv")}));
    EXPECT_TRUE(g.grab().save(QDir(TestHome::outputDir()).filePath("gridexport-button.png")));
}

// The fields run in three blocks of five: texts from index 0, dates from 5, values from 10. The
// first of a block has no digit in its names. Editor names count through, 21 plus the index, so
// index 6 gives RzDBDateTimeEdit27.
TEST(UserFields, NamesCaptionsAndEditorTitles)
{
    const auto& f = userfields::Fields();
    ASSERT_EQ(f.size(), 15);
    struct Case { int i; const char* field; const char* label; const char* caption; const char* editor; const char* title; };
    const Case cases[] = {
        {0, "USERDEFTEXT", "USERDEFTEXT_LABEL", "User-Defined Text 1", "RzDBEdit21", "Edit User-Defined Text Label"},
        {4, "USERDEFTEXT5", "USERDEFTEXT_LABEL5", "User-Defined Text 5", "RzDBEdit25", "Edit User-Defined Text Label"},
        {6, "USERDEFDATE2", "USERDEFDATE_LABEL2", "User-Defined Date 2", "RzDBDateTimeEdit27", "Edit User-Defined Date Label"},
        {14, "USERDEFVALUE5", "USERDEFVALUE_LABEL5", "User-Defined Value 5", "RzDBNumericEdit35", "Edit User-Defined Value Label"}};
    for (const Case& c : cases) {
        EXPECT_EQ(f[c.i].field, c.field);
        EXPECT_EQ(f[c.i].labelColumn, c.label);
        EXPECT_EQ(f[c.i].defaultCaption, c.caption);
        EXPECT_EQ(f[c.i].editorName, c.editor);
        // The switches count from 1 across the blocks: index 6, the second date, gives CB_SHOW_7.
        EXPECT_EQ(f[c.i].switchName, QString("CB_SHOW_%1").arg(c.i + 1));
        EXPECT_EQ(userfields::EditCaption(f[c.i].labelColumn), c.title);
    }
    // A label of blanks counts as no label and falls back to the default caption.
    EXPECT_EQ(userfields::CaptionOf(f[0], "  "), "User-Defined Text 1");
    EXPECT_EQ(userfields::CaptionOf(f[0], "Bin"), "Bin");
}
