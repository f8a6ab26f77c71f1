// The "Report Builder" window over a real catalogue and company file: first use, folders, the
// recycle bin and dragging, reports designed, stored, written to and read from files.
#include "platform/report/Report.h"
#include "platform/widgets/report/Designer.h"
#include "platform/widgets/report/ReportPreview.h"
#include "reports/uPreviewPlugin.h"
#include "reports/uReportBuilder.h"
#include "store/AppDataFixture.h"
#include "store/uSettingsStore.h"
#include "support/ModalDialogs.h"
#include "support/RenderCheck.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {

// Drives the report window against a temporary catalogue and a company file of three assets, then
// checks the catalogue's rows, the window's widgets and the documents handed to preview. The
// fixture puts its own file chooser and preview opener in place, so a test queues file names and
// message answers first and then clicks. A designer runner plays the user inside the designer: it
// gets the open designer, adds components and saves, and the click that opened it carries on
// afterwards. The later tests cover the row order of printed reports, the preview window's state
// and the refusal of SQL that is not a plain query.
class ReportBuilder : public AppDataTest
{
protected:
    // The base SetUp runs first because the paths below lie in its home folder and the company
    // file opens through its data. The catalogue path must be set before a test builds its window.
    void SetUp() override
    {
        AppDataTest::SetUp();
        AppProps()->ReportWriterDBPath = home.file("ReportWriter.dat");
        AppProps()->ReportPath = home.file("Reports");
        QDir().mkpath(AppProps()->ReportPath);
        OpenCompany(NewCompany());
        // The name is written to the client row because the designed report prints CO_NAME in its
        // title band.
        data->absTblClient.Edit();
        data->absTblClient.FieldByName("CO_NAME").SetAsString("Riverbend Supply");
        data->absTblClient.Post();
        // The costs are chosen so that the sums tell the groups apart: AUTO gives 25000.00 +
        // 18250.50 = 43250.50, FURN gives 1200.25, and together they make 44450.75. Tests below
        // expect these figures, so a changed cost changes them too.
        TaxAsset("A-100", QDate(2023, 3, 1), 2023, 25000.0, "200DB", {{"AGROUP", "AUTO"}, {"DESCRIPT", "Truck"}});
        TaxAsset("A-200", QDate(2023, 5, 1), 2023, 18250.5, "200DB", {{"AGROUP", "AUTO"}, {"DESCRIPT", "Van"}});
        TaxAsset("F-100", QDate(2024, 1, 2), 2024, 1200.25, "200DB", {{"AGROUP", "FURN"}, {"DESCRIPT", "Desk"}});
        m_previousChooser = TfrmReportWriter::SetFileChooser([this](QWidget*, bool save, const QString& caption, const QString& folder) {
            chooserCalls << QStringLiteral("%1|%2|%3").arg(save ? "save" : "open", caption, folder);
            return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst();
        });
        // The opener has to be read before the next line replaces it, unlike the chooser, whose
        // setter returns the earlier one.
        m_previousOpener = rep::CurrentPreviewOpener();
        // No window opens for a preview under this opener; the document is kept, so a test can
        // read its text and pages after the click.
        rep::SetPreviewOpener([this](std::shared_ptr<rep::Document> d) { previews.push_back(d); });
    }
    // The hooks are static and two of them capture this fixture, so they are put back before the
    // base class tears down and the fixture goes away.
    void TearDown() override
    {
        TfrmReportWriter::SetFileChooser(m_previousChooser);
        // An empty runner drops the test's lambda, which may hold references to locals that no
        // longer exist.
        TfrmReportWriter::SetDesignerRunner({});
        rep::SetPreviewOpener(m_previousOpener);
        AppDataTest::TearDown();
    }

    // A deliberately untidy field order: one name is padded with blanks, one has blanks inside and
    // one is no column. The window is expected to trim the first and leave out the other two.
    static QStringList fieldOrder()
    {
        return {"ASSET_ID", "DESCRIPT", " SERV_DATE ", "AGROUP", "COST_TAX", "NOT A NAME", "NOSUCHCOLUMN"};
    }
    // The iterator walks depth first, so a folder comes before its sub-folders and the list reads
    // as the tree does on screen.
    static QStringList folderTexts(QTreeWidget* tree)
    {
        QStringList out;
        QTreeWidgetItemIterator it(tree);
        while (*it) {
            out << (*it)->text(0);
            ++it;
        }
        return out;
    }
    static QStringList reportTexts(QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    // Callers read the result by position: 0 itemid, 1 folderid, 2 itemtype, 3 modified, 4
    // deleted, 5 itemsize, 6 the template's real length. An unknown name gives an empty list, so
    // check for that before indexing; of several rows with one name only the first is returned.
    QVariantList itemRow(tdb::Database& db, const QString& name)
    {
        const auto rows = db.Rows("select itemid, folderid, itemtype, modified, deleted, itemsize, length(template) from rbitem where itemname = :n",
                                  {{"n", name}});
        return rows.empty() ? QVariantList() : rows.front();
    }

    // A queue: each chooser call takes the front entry, so a test adds one path for each file
    // command it is about to run.
    QStringList chosenFiles;
    QStringList chooserCalls;
    // In the order they were opened; shared ownership keeps a document usable after the window has
    // moved on.
    std::vector<std::shared_ptr<rep::Document>> previews;

private:
    TfrmReportWriter::FileChooser m_previousChooser;
    rep::PreviewOpener m_previousOpener;
};

// The layout the tests design: company name, asset list with a group per asset group, sums.
void DesignAssetList(TReportDesigner& d)
{
    using K = rep::ComponentKind;
    // A band is named by its type and a group index, which is -1 for bands that belong to no
    // group. The returned component name is the handle for the geometry and property calls that
    // follow.
    const QString co = d.AddComponent(K::DBText, {rep::BandType::Title, -1}, {0, 1}, "CO_NAME", "ClientInfo");
    d.SetComponentGeometry(co, QRectF(0, 1, 90, 6));
    d.SetProperty(co, "Bold", true);
    const QString t = d.AddComponent(K::Label, {rep::BandType::PageHeader, -1}, {0, 2});
    d.SetProperty(t, "Caption", "Asset List");
    // The group has to exist before its header and footer can be filled, since both are addressed
    // by the index returned here.
    const int g = d.AddGroup("AGROUP");
    d.AddComponent(K::DBText, {rep::BandType::GroupHeader, g}, {0, 0.5}, "AGROUP", "AssetPipeline");
    d.AddComponent(K::DBText, {rep::BandType::Detail, -1}, {5, 0.2}, "ASSET_ID", "AssetPipeline");
    const QString desc = d.AddComponent(K::DBText, {rep::BandType::Detail, -1}, {40, 0.2}, "DESCRIPT", "AssetPipeline");
    d.SetComponentGeometry(desc, QRectF(40, 0.2, 60, 4.5));
    const QString cost = d.AddComponent(K::DBText, {rep::BandType::Detail, -1}, {150, 0.2}, "COST_TAX", "AssetPipeline");
    // Groups the thousands and forces two decimals, so 25000 prints as 25,000.00.
    d.SetProperty(cost, "DisplayFormat", "#,#.00");
    d.SetProperty(cost, "Alignment", int(Qt::AlignRight | Qt::AlignVCenter));
    const QString sum = d.AddComponent(K::DBCalc, {rep::BandType::GroupFooter, g}, {150, 0.5}, "COST_TAX", "AssetPipeline");
    // Starts the sum afresh for each asset group. Without it the second footer would carry on from
    // the first and show 44,450.75 instead of 1,200.25.
    d.SetProperty(sum, "ResetGroup", g);
    const QString line = d.AddComponent(K::Line, {rep::BandType::Summary, -1}, {120, 0});
    d.SetComponentGeometry(line, QRectF(120, 0, 80, 1));
    // No ResetGroup here, so this sum runs over the whole report and ends at 44,450.75.
    d.AddComponent(K::DBCalc, {rep::BandType::Summary, -1}, {150, 1.5}, "COST_TAX");
    const QString page = d.AddComponent(K::SystemVariable, {rep::BandType::PageFooter, -1}, {150, 1});
    d.SetComponentGeometry(page, QRectF(150, 1, 50, 5));
}

} // namespace

TEST_F(ReportBuilder, FirstUseCreatesTheCatalogueWithItsTablesAndTheFourDictionaryTables)
{
    // Checked before the window is built; otherwise a catalogue left in place would make this no
    // first use.
    ASSERT_FALSE(QFile::exists(AppProps()->ReportWriterDBPath));
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(QFile::exists(AppProps()->ReportWriterDBPath));
    tdb::Database& db = w.Catalogue();
    for (const char* t : {"rbfolder", "rbitem", "rbtable", "rbfield", "rbjoin"})
        EXPECT_TRUE(db.TableExists(t)) << t;
    EXPECT_TRUE(db.IsEncrypted());   // keyed with the built-in password setting
    // Sorted by alias so that the first row is known: "Assets" comes ahead of the other three
    // aliases.
    const auto rows = db.Rows("select tablename, tablealias from rbtable order by tablealias");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].value(0).toString() + "=" + rows[0].value(1).toString(), "tblassets=Assets");
    // A new catalogue has no folder rows, yet the tree shows two entries: the root, with ID 0, and
    // the bin, which other tests select as -2.
    EXPECT_EQ(folderTexts(w.FolderView()), (QStringList{"All Folders", "Recycle bin"}));
    EXPECT_EQ(w.SelectedFolderID(), 0);
    // The asset query takes the names of the field order that are columns of the asset table.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The order of the given list is kept, " SERV_DATE " arrives trimmed, and the two names that
    // are no columns are gone.
    EXPECT_EQ(w.ppReport().FieldsOf("AssetPipeline"), (QStringList{"ASSET_ID", "DESCRIPT", "SERV_DATE", "AGROUP", "COST_TAX"}));
    // The dictionary offers the four tables with their fields from the company file.
    EXPECT_EQ(w.ppDataDictionary().Tables().size(), 4u);
    EXPECT_FALSE(w.ppDataDictionary().FieldsOf("tblGroup").empty());
}

TEST_F(ReportBuilder, FoldersAreCutTo60CharactersAndADuplicateNameIsToldClearly)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    // 73 characters: cutting to 60 drops the END and ten of the x's, so the stored name differs
    // visibly from the typed one.
    const QString longName = QString(70, QLatin1Char('x')) + "END";
    messages.AnswerInput(longName);
    w.findChild<QPushButton*>("btnNewFolder")->click();
    tdb::Database& db = w.Catalogue();
    const auto rows = db.Rows("select folderid, foldername, parentid from rbfolder");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(1).toString(), longName.left(60));
    EXPECT_EQ(rows[0].value(2).toInt(), 0);
    EXPECT_TRUE(folderTexts(w.FolderView()).contains(longName));   // shown whole until rebuilt
    // Builds the tree from the stored rows again, which is when the shortened name appears.
    w.RefreshFolders();
    EXPECT_TRUE(folderTexts(w.FolderView()).contains(longName.left(60)));

    // Clears the record of the first prompt, so that the count below covers the second attempt
    // alone.
    messages.Clear();
    // As typed, the two names differ; they collide only after the cut. The test therefore needs
    // the duplicate check to work on the shortened name.
    messages.AnswerInput(longName + "more");   // the same first 60 characters
    w.NewFolderClick();
    EXPECT_EQ(db.ScalarValue("select count(*) from rbfolder").toInt(), 1);
    // The name prompt is recorded too, which makes the refusal the second message.
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_TRUE(messages.Shown()[1].text.contains("already exists")) << messages.Shown()[1].text.toStdString();

    // A sub-folder, then renaming it.
    ASSERT_TRUE(w.SelectFolder(rows[0].value(0).toInt()));
    messages.AnswerInput("Year End");
    w.NewFolderClick();
    const int sub = db.ScalarValue("select folderid from rbfolder where foldername = 'Year End'").toInt();
    EXPECT_EQ(db.ScalarValue("select parentid from rbfolder where folderid = :f", {{"f", sub}}).toInt(), rows[0].value(0).toInt());
    ASSERT_TRUE(w.SelectFolder(sub));
    messages.AnswerInput("Year End 2024");
    w.findChild<QAction*>("actFolderRename")->trigger();
    EXPECT_EQ(db.ScalarValue("select foldername from rbfolder where folderid = :f", {{"f", sub}}).toString(), "Year End 2024");
}

TEST_F(ReportBuilder, CommandsFollowTheSelectedFolderAndReport)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    // The row goes straight into the catalogue behind the window's back, so the list has to be
    // refreshed with FolderViewClick before the report can be selected. An empty template is
    // enough, as nothing here opens it.
    w.Catalogue().Execute("insert into rbitem (folderid, itemname, itemtype, modified, template) values (0, 'R1', 1, 46000, :t)",
                          {{"t", QByteArray()}});
    w.FolderViewClick();
    // Looks for a button first and for an action second, so one list can mix both. The names must
    // match the object names exactly, since an unknown one ends in a null action.
    auto enabled = [&](const char* name) {
        if (auto* b = w.findChild<QPushButton*>(name))
            return b->isEnabled();
        return w.findChild<QAction*>(name)->isEnabled();
    };
    const char* const folderCommands[] = {"btnNewFolder", "btnNewReport", "btnAddFromFile", "actFolderNewFolder", "actFolderNewReport"};
    const char* const reportCommands[] = {"btnOpen", "btnPrint", "btnPreview", "btnSaveToFile", "btnLoadFromFile"};
    const char* const reportMenu[] = {"actReportOpen", "actReportPrint", "actReportPreview", "actReportDelete"};
    // One row for each state: the folder to select, whether a report is selected too, and then the
    // expected state of the folder commands, the report buttons and the report menu.
    struct Case { int folder; bool report; bool folderOn; bool reportOn; bool menuOn; };
    const int item = w.Catalogue().ScalarValue("select itemid from rbitem").toInt();
    // Root without a report allows only the folder commands, root with a report allows all three
    // sets, and the bin allows none of them.
    for (const Case& c : {Case{0, false, true, false, false}, Case{0, true, true, true, true}, Case{-2, false, false, false, false}}) {
        // The folder comes first because the report is then picked from that folder's list.
        ASSERT_TRUE(w.SelectFolder(c.folder));
        if (c.report) {
            ASSERT_TRUE(w.SelectReport(item));
        }
        for (const char* n : folderCommands)
            EXPECT_EQ(enabled(n), c.folderOn) << n << " folder " << c.folder;
        for (const char* n : reportCommands)
            EXPECT_EQ(enabled(n), c.reportOn) << n << " folder " << c.folder;
        for (const char* n : reportMenu)
            EXPECT_EQ(enabled(n), c.menuOn) << n << " folder " << c.folder;
        EXPECT_EQ(enabled("actFolderRename"), false);   // not for the root, not for the bin
        EXPECT_FALSE(enabled("actFolderDelete"));
        // Stays off even in the case where a report is selected.
        EXPECT_FALSE(enabled("actReportRename"));
    }
    // Details and list exclude each other, so checking one must uncheck the other; column 2
    // becomes visible in the details view.
    w.findChild<QAction*>("actViewDetails")->trigger();
    EXPECT_TRUE(w.findChild<QAction*>("actViewDetails")->isChecked());
    EXPECT_FALSE(w.findChild<QAction*>("actViewList")->isChecked());
    EXPECT_FALSE(w.ReportView()->isColumnHidden(2));
}

TEST_F(ReportBuilder, ANewReportIsStoredAtItsFirstSaveInTheSelectedFolderAndStaysThere)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    tdb::Database& db = w.Catalogue();
    messages.AnswerInput("Monthly");
    w.NewFolderClick();
    const int folder = db.ScalarValue("select folderid from rbfolder").toInt();
    ASSERT_TRUE(w.SelectFolder(folder));

    // Closed without saving: no row.
    TfrmReportWriter::SetDesignerRunner([](TReportDesigner& d) {
        d.AddComponent(rep::ComponentKind::Label, {rep::BandType::Detail, -1}, {0, 0});
    });
    w.NewReportClick();
    EXPECT_EQ(db.ScalarValue("select count(*) from rbitem").toInt(), 0);

    TfrmReportWriter::SetDesignerRunner([](TReportDesigner& d) {
        DesignAssetList(d);
        // Saving a report without a name asks for one; the answer is queued further down, before
        // the click that starts this runner.
        d.SaveClick();
        EXPECT_FALSE(d.Modified());
        EXPECT_EQ(d.windowTitle(), "Tesvarin Report Builder - Asset List");
    });
    messages.AnswerInput("Asset List");
    w.NewReportClick();
    QVariantList row = itemRow(db, "Asset List");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row[1].toInt(), folder);
    EXPECT_EQ(row[2].toInt(), 1);
    // Compares the recorded size with the length the database itself measures on the stored
    // template.
    EXPECT_EQ(row[5].toInt(), row[6].toInt());   // itemsize: the template's bytes
    const QDateTime modified = FromCatalogueTime(row[3].toDouble());
    // The stamp is taken while the test runs, so it is compared with a tolerance of two minutes
    // either way.
    EXPECT_LT(std::llabs(modified.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_EQ(reportTexts(w.ReportView()), QStringList{"Asset List"});

    // Opened and saved again: same row, same folder.
    const int id = row[0].toInt();
    ASSERT_TRUE(w.SelectReport(id));
    TfrmReportWriter::SetDesignerRunner([](TReportDesigner& d) {
        EXPECT_EQ(d.windowTitle(), "Tesvarin Report Builder - Asset List");
        // A change that shows in the stored text: twoPass="0" afterwards proves that the second
        // save wrote the template and did not just leave the old row.
        d.SetReportProperty("TwoPass", false);
        d.SaveClick();
    });
    // No name is queued this time, as the report already has one from its first save.
    w.OpenClick();
    EXPECT_EQ(db.ScalarValue("select count(*) from rbitem").toInt(), 1);
    row = itemRow(db, "Asset List");
    EXPECT_EQ(row[0].toInt(), id);
    EXPECT_EQ(row[1].toInt(), folder);
    EXPECT_TRUE(db.ScalarValue("select template from rbitem").toByteArray().contains("twoPass=\"0\""));
    // The designer's window keeps its place under the designer's storage name.
    TSettingsStore settings;
    settings.Open();
    // The default passed in is an empty string, so any text read back must have been stored when
    // the designer closed.
    EXPECT_FALSE(settings.ReadString("RBuilder/Designer", "Geometry", QString()).isEmpty());
}

TEST_F(ReportBuilder, DeletingMovesToTheRecycleBinAndDraggingOutClearsTheStamp)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    tdb::Database& db = w.Catalogue();
    messages.AnswerInput("Kept");
    w.NewFolderClick();
    const int folder = db.ScalarValue("select folderid from rbfolder").toInt();
    db.Execute("insert into rbitem (folderid, itemname, itemtype, modified, template) values (0, 'Old', 1, 46000, :t)", {{"t", QByteArray("x")}});
    const int id = int(db.LastInsertRowId());
    w.FolderViewClick();
    ASSERT_TRUE(w.SelectReport(id));
    // Delete does not remove the row: it sets folderid to -2 and fills the deleted stamp, which is
    // what makes restoring possible.
    w.findChild<QAction*>("actReportDelete")->trigger();
    EXPECT_EQ(db.ScalarValue("select folderid from rbitem").toInt(), -2);
    const QVariant stamp = db.ScalarValue("select deleted from rbitem");
    ASSERT_FALSE(stamp.isNull());
    EXPECT_LT(std::llabs(FromCatalogueTime(stamp.toDouble()).secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_EQ(w.SelectedFolderID(), 0);   // the tree was built again
    ASSERT_TRUE(w.SelectFolder(-2));
    EXPECT_EQ(reportTexts(w.ReportView()), QStringList{"Old"});

    // Dragged from the bin onto a folder: restored there, no longer deleted.
    EXPECT_TRUE(w.DropReportOnFolder(id, folder));
    EXPECT_EQ(db.ScalarValue("select folderid from rbitem").toInt(), folder);
    EXPECT_TRUE(db.ScalarValue("select deleted from rbitem").isNull());
    // Onto a folder that is not there: nothing happens.
    EXPECT_FALSE(w.DropReportOnFolder(id, 999));
    EXPECT_EQ(db.ScalarValue("select folderid from rbitem").toInt(), folder);
    // Dropped onto the bin: deleted like the Delete command.
    EXPECT_TRUE(w.DropReportOnFolder(id, -2));
    EXPECT_FALSE(db.ScalarValue("select deleted from rbitem").isNull());
}

TEST_F(ReportBuilder, AReportFromTheCatalogueAndFromItsFileRenderTheSame)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    tdb::Database& db = w.Catalogue();
    TfrmReportWriter::SetDesignerRunner([](TReportDesigner& d) {
        DesignAssetList(d);
        d.SaveClick();
    });
    // Queued before NewReportClick, because the save inside the runner asks for the name while
    // that click is still being handled.
    messages.AnswerInput("Asset List");
    w.NewReportClick();
    const int id = db.ScalarValue("select itemid from rbitem").toInt();
    ASSERT_TRUE(w.SelectReport(id));

    // Preview from the catalogue.
    w.findChild<QPushButton*>("btnPreview")->click();
    ASSERT_EQ(previews.size(), 1u) << messages.Texts().join("\n").toStdString();
    const std::shared_ptr<rep::Document> fromCatalogue = previews[0];
    const QString text = fromCatalogue->AllText();
    // Covers each band of the design: title, page header, detail rows, both group sums, the grand
    // total and the page footer. "Page 1 of 1" also needs the final page count, known only once
    // the whole report is laid out.
    for (const char* expected : {"Riverbend Supply", "Asset List", "A-100", "Truck", "25,000.00", "43,250.50", "1,200.25", "44,450.75", "Page 1 of 1"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    EXPECT_EQ(fromCatalogue->Print.DefaultFileDeviceType, "PDF");
    EXPECT_TRUE(fromCatalogue->Print.TextFileName.endsWith("Report.pdf"));
    EXPECT_FALSE(fromCatalogue->Print.OpenFile);
    EXPECT_TRUE(fromCatalogue->HeaderOnce);   // a spreadsheet carries the page header once, below the title

    // Save to File, then Add from File under the file's name.
    const QString file = QDir(AppProps()->ReportPath).filePath("Year End.ozrarpt");
    // The chooser takes this entry during the click; it is queued a second time below for reading
    // the file back.
    chosenFiles << file;
    w.findChild<QPushButton*>("btnSaveToFile")->click();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(chooserCalls.last(), "save|Save selected report as...|" + AppProps()->ReportPath);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds the stored template byte for byte, with nothing added around it.
    EXPECT_EQ(f.readAll(), db.ScalarValue("select template from rbitem where itemid = :i", {{"i", id}}).toByteArray());
    f.close();
    chosenFiles << file;
    w.findChild<QPushButton*>("btnAddFromFile")->click();
    // The new row is named after the file, "Year End", not after the report inside it, and lands
    // in folder 0.
    QVariantList added = itemRow(db, "Year End");
    ASSERT_FALSE(added.isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(added[1].toInt(), 0);
    ASSERT_TRUE(w.SelectReport(added[0].toInt()));
    w.PreviewClick();
    ASSERT_EQ(previews.size(), 2u);
    const std::shared_ptr<rep::Document> fromFile = previews[1];
    // The page counts must agree before the first pages are compared as images.
    ASSERT_EQ(fromFile->PageCount(), fromCatalogue->PageCount());
    EXPECT_EQ(fromFile->AllText(), fromCatalogue->AllText());
    // Both documents are drawn at the same resolution and must match exactly. The approved image
    // then catches a change in drawing that would alter both alike.
    const QImage a = fromCatalogue->Pages[0].ToImage(72);
    EXPECT_EQ(fromFile->Pages[0].ToImage(72), a);
    EXPECT_TRUE(MatchesApprovedImage(a, "report_builder_asset_list"));
    // Kept for looking at only; no check depends on this picture.
    w.grab().save(QDir(TestHome::outputDir()).filePath("report_builder.png"));
}

TEST_F(ReportBuilder, LoadFromFileAsksBeforeReplacingAndRefusesWhatIsNoTemplate)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    tdb::Database& db = w.Catalogue();
    TDesignedReport other;
    other.NewReport();
    // This name marks the template, so its text in the catalogue shows which template the row
    // holds.
    other.Report().Name = "From file";
    const QString file = QDir(AppProps()->ReportPath).filePath("Other.ozrarpt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(other.SaveTemplate());
    }
    const QString junk = QDir(AppProps()->ReportPath).filePath("Junk.ozrarpt");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no report");
    }
    TDesignedReport mine;
    mine.NewReport();
    db.Execute("insert into rbitem (folderid, itemname, itemtype, modified, template) values (0, 'Mine', 1, 46000, :t)", {{"t", mine.SaveTemplate()}});
    const int id = int(db.LastInsertRowId());
    w.FolderViewClick();
    ASSERT_TRUE(w.SelectReport(id));
    // The catalogue holds a single row here, so the queries below need no condition.
    const QByteArray before = db.ScalarValue("select template from rbitem").toByteArray();

    chosenFiles << file;
    // The answer No must leave the template as it was, and the question has to name the report
    // that would be replaced.
    messages.AnswerDlg(mrNo);
    w.LoadFromFileClick();
    EXPECT_EQ(db.ScalarValue("select template from rbitem").toByteArray(), before);
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_TRUE(messages.Shown().back().text.contains("Mine"));

    // Text that is no template must not reach the row on either road: Load keeps the old template
    // and Add inserts nothing.
    chosenFiles << junk;
    w.LoadFromFileClick();
    EXPECT_EQ(db.ScalarValue("select template from rbitem").toByteArray(), before);
    chosenFiles << junk;
    w.AddFromFileClick();
    EXPECT_EQ(db.ScalarValue("select count(*) from rbitem").toInt(), 1);

    // Selected again, so that the load has its report whatever the refused Add left selected.
    ASSERT_TRUE(w.SelectReport(id));
    chosenFiles << file;
    messages.AnswerDlg(mrYes);
    w.LoadFromFileClick();
    // Only the template is replaced. The report inside now says "From file", while the catalogue
    // row keeps the name "Mine".
    EXPECT_TRUE(db.ScalarValue("select template from rbitem").toByteArray().contains("name=\"From file\""));
    EXPECT_EQ(db.ScalarValue("select itemname from rbitem").toString(), "Mine");
}

TEST_F(ReportBuilder, TheDataPageRunsOnlyOneSelectOnTheCompanyFile)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    TfrmReportWriter::SetDesignerRunner([this](TReportDesigner& d) {
        QString why;
        // The second statement starts like an allowed query and deletes after the semicolon, so a
        // look at the first word alone would let it through.
        for (const char* sql : {"delete from tblassets", "select * from tblassets; delete from tblassets",
                                "update tblassets set COST_TAX = 0"}) {
            rep::TemplateData bad;
            bad.DataMode = rep::TemplateData::Mode::Sql;
            bad.Sql = sql;
            EXPECT_FALSE(d.ApplyDataSettings(bad, &why)) << sql;
        }
        // The same designer then accepts a query built from the dictionary, so a refusal does not
        // block later settings.
        rep::TemplateData dict;
        dict.DataMode = rep::TemplateData::Mode::Dictionary;
        dict.Tables = {{"tblassets", "Assets"}};
        dict.Fields = {{"tblassets", "ASSET_ID"}, {"tblassets", "COST_TAX"}};
        // An ASSERT inside this lambda leaves only the lambda; the checks after NewReportClick
        // still run.
        ASSERT_TRUE(d.ApplyDataSettings(dict, &why)) << why.toStdString();
        d.AddComponent(rep::ComponentKind::DBText, {rep::BandType::Detail, -1}, {0, 0}, "ASSET_ID");
        // Renders straight from the designer without saving, which runs the chosen query on the
        // company file.
        const auto doc = d.RenderDocument(&why);
        ASSERT_TRUE(doc) << why.toStdString();
        EXPECT_TRUE(doc->AllText().contains("F-100"));
    });
    w.NewReportClick();
    // Rows and costs are both checked, because the delete would change the count and the update
    // only the sum. The costs have exact binary values, so comparing doubles for equality is
    // sound.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblassets").toInt(), 3);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select sum(COST_TAX) from tblassets").toDouble(), 44450.75);
}

TEST_F(ReportBuilder, TheDataPageBuildsTheQueryFromTheDictionaryAndShowsARefusal)
{
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    TfrmReportWriter::SetDesignerRunner([this](TReportDesigner& d) {
        d.findChild<QRadioButton*>("rbDataDictionary")->setChecked(true);
        auto* tables = d.findChild<QListWidget*>("lbTables");
        ASSERT_EQ(tables->count(), 4);
        // value(0) gives null when nothing matches, hence the check before either item is used.
        QListWidgetItem* assets = tables->findItems("Assets", Qt::MatchExactly).value(0);
        QListWidgetItem* groups = tables->findItems("Groups", Qt::MatchExactly).value(0);
        ASSERT_TRUE(assets && groups);
        assets->setCheckState(Qt::Checked);
        groups->setCheckState(Qt::Checked);
        auto* fields = d.findChild<QListWidget*>("lbDictFields");
        // Fields are listed as alias and name, and can be ticked once their table is ticked.
        for (const char* f : {"Assets.ASSET_ID", "Assets.COST_TAX"}) {
            QListWidgetItem* it = fields->findItems(f, Qt::MatchExactly).value(0);
            ASSERT_NE(it, nullptr) << f;
            it->setCheckState(Qt::Checked);
        }
        const QString sql = d.findChild<QPlainTextEdit*>("mmSql")->toPlainText();
        // Tables get the aliases t1 and t2, and with no join between them the query falls back to
        // a cross join. Only the start is compared, so the text may go on.
        EXPECT_TRUE(sql.startsWith("select t1.\"ASSET_ID\", t1.\"COST_TAX\" from \"tblassets\" t1 cross join \"tblGroup\" t2"))
            << sql.toStdString();
        // Leaves one table before applying; with the cross join each asset would come once for
        // every group row.
        groups->setCheckState(Qt::Unchecked);
        d.findChild<QPushButton*>("btnApplyData")->click();
        EXPECT_EQ(d.Designed().Data().DataMode, rep::TemplateData::Mode::Dictionary);
        EXPECT_EQ(d.Designed().QueryFields(), (QStringList{"ASSET_ID", "COST_TAX"}));

        d.findChild<QRadioButton*>("rbDataSql")->setChecked(true);
        auto* edit = d.findChild<QPlainTextEdit*>("mmSql");
        EXPECT_FALSE(edit->isReadOnly());
        edit->setPlainText("delete from tblassets");
        // Only messages from the refused Apply should be counted below.
        messages.Clear();
        d.findChild<QPushButton*>("btnApplyData")->click();
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].text, "Only a SELECT statement can be run for a report.");
        EXPECT_EQ(d.findChild<QLabel*>("lblDataMessage")->text(), messages.Shown()[0].text);
        // The refused SQL mode was not taken over: the settings applied before are still the
        // report's settings.
        EXPECT_EQ(d.Designed().Data().DataMode, rep::TemplateData::Mode::Dictionary);
        d.findChild<QTabWidget*>("dsgTabs")->setCurrentIndex(1);
        d.show();
        // Gives the window time to paint before its picture is taken.
        QTest::qWait(30);
        d.grab().save(QDir(TestHome::outputDir()).filePath("designer_data_page.png"));
    });
    w.NewReportClick();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblassets").toInt(), 3);
}

namespace {

// The shipped sample: a designed asset list prints its rows in the order of its groups' break
// fields, then by service date and asset ID (the asset ID alone when a group breaks on it),
// not in the order the file keeps them.
TEST_F(ReportBuilder, ADesignedReportPrintsTheSamplesAssetsInTheOrderOfItsGroups)
{
    // The fixture's company has to be closed first, as the sample takes its place.
    ASSERT_TRUE(data->CloseCompanyDB());
    const QString sample = home.file("Sample data.ozra");
    // Works on a copy, so that the shipped file stays as it is.
    ASSERT_TRUE(QFile::copy(Shipped("Sample Data.ozra"), sample));
    // QFile::copy carries the permissions over, so a write-protected original would give a copy
    // that cannot be written.
    QFile(sample).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    OpenCompany(sample);
    // Each case pairs the groups, outermost first, with the ORDER BY that the printed rows must
    // follow.
    struct Case { QStringList groups; const char* orderBy; };
    const Case cases[] = {
        {{"LOCATION"}, "LOCATION collate nocase, SERV_DATE, ASSET_ID collate nocase"},
        {{"AGROUP", "LOCATION"}, "AGROUP collate nocase, LOCATION collate nocase, SERV_DATE, ASSET_ID collate nocase"},
        {{}, "SERV_DATE, ASSET_ID collate nocase"},
        {{"ASSET_ID"}, "ASSET_ID collate nocase"},
    };
    auto ids = [&](const QString& sql) {
        QStringList out;
        for (const QVariantList& r : data->absCompanyDB.Rows(sql))
            out << r.value(0).toString();
        return out;
    };
    const QStringList stored = ids("select ASSET_ID from tblassets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orderBy);
        // A field list of its own, because LOCATION is not in fieldOrder() and two cases group by
        // it.
        TfrmReportWriter w({"ASSET_ID", "DESCRIPT", "SERV_DATE", "AGROUP", "LOCATION", "COST_TAX"});
        ASSERT_TRUE(w.CreateOK());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // Set anew in each pass, because it captures the current case and window by reference.
        TfrmReportWriter::SetDesignerRunner([&](TReportDesigner& d) {
            using K = rep::ComponentKind;
            for (const QString& g : c.groups)
                d.AddComponent(K::DBText, {rep::BandType::GroupHeader, d.AddGroup(g)}, {0, 0.5}, g, "AssetPipeline");
            d.AddComponent(K::DBText, {rep::BandType::Detail, -1}, {5, 0.2}, "ASSET_ID", "AssetPipeline");
            d.SaveClick();
        });
        messages.AnswerInput("Ordered");
        w.NewReportClick();
        // The passes share one catalogue file and each adds another report named "Ordered", so the
        // newest is found by the highest ID.
        ASSERT_TRUE(w.SelectReport(w.Catalogue().ScalarValue("select max(itemid) from rbitem").toInt()));
        previews.clear();
        w.findChild<QPushButton*>("btnPreview")->click();
        ASSERT_EQ(previews.size(), 1u) << messages.Texts().join("\n").toStdString();
        QStringList printed;
        // Headers print text as well, so only items of the detail band are collected; with one
        // field in that band, each item is one asset ID.
        for (const rep::Page& p : previews[0]->Pages)
            for (const rep::DrawItem& it : p.Items)
                if (it.Band == rep::BandType::Detail)
                    printed << it.Text;
        const QStringList expected = ids(QStringLiteral("select ASSET_ID from tblassets order by ") + c.orderBy);
        // Joined into one string, so that a failure shows both orders in full.
        EXPECT_EQ(printed.join(u' '), expected.join(u' '));
        // If the stored order already matched, the test would pass without any sorting. The
        // ASSET_ID case is left out, since a file may well keep its assets in that order.
        if (!c.groups.contains("ASSET_ID")) {
            EXPECT_NE(printed, stored);   // the file's own order is another
        }
    }
}

// The designer's preview opens maximized even when the last preview was closed in its normal
// state; that kept state is left for the other reports.
TEST_F(ReportBuilder, TheDesignedReportsPreviewOpensMaximized)
{
    {
        TSettingsStore s;
        s.Open();
        s.WriteBool("PreviewWindow", "Maximized", false);
        s.Sync();
    }
    // The fixture's recorder opens no window, so this test puts the preview window itself in its
    // place.
    RegisterMyPreview();
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TfrmReportWriter::SetDesignerRunner([](TReportDesigner& d) {
        DesignAssetList(d);
        d.SaveClick();
    });
    messages.AnswerInput("Asset List");
    w.NewReportClick();
    ASSERT_TRUE(w.SelectReport(w.Catalogue().ScalarValue("select itemid from rbitem").toInt()));
    // Shared, because the handler is copied for each use and both copies must add to one list.
    auto states = std::make_shared<std::vector<bool>>();
    auto closePreview = [states](QWidget& m) {
        auto* p = dynamic_cast<TReportPreview*>(&m);
        ASSERT_NE(p, nullptr);
        // Read before the window is closed, so it is the state the preview opened in.
        states->push_back(p->isMaximized());
        if (states->size() == 1)
            p->grab().save(QDir(TestHome::outputDir()).filePath("report_builder_preview.png"));
        // Closing the window lets the modal call return; until then the click that opened it is
        // still waiting.
        p->reject();
    };
    // Set before the click, which does not return while the preview is open. It is set again for
    // the second preview.
    OnModal(closePreview);
    w.findChild<QPushButton*>("btnPreview")->click();
    // an ordinary report's preview still opens as the last one was left
    auto doc = std::make_shared<rep::Document>();
    // One blank page is enough, as only the window's state matters here.
    doc->Pages.emplace_back();
    doc->Pages.back().Size = QSizeF(215.9, 279.4);
    OnModal(closePreview);
    ShowReportPreview(doc, &w);
    UnregisterMyPreview();
    // The designed report opened maximized and the ordinary one did not, although it came directly
    // after.
    EXPECT_EQ(*states, (std::vector<bool>{true, false}));
    TSettingsStore s;
    s.Open();
    // The default is true, so reading false shows that the stored value is still there and the
    // maximized preview did not overwrite it.
    EXPECT_FALSE(s.ReadBool("PreviewWindow", "Maximized", true));
}

} // namespace

namespace {

// The engine's process-wide codec defaults, read on a connection of their own.
QString codecDefaults()
{
    sqlite3* raw = nullptr;
    // A fresh connection in memory needs no file or key, and still sees the cipher_default
    // settings because SQLCipher keeps them for the whole process.
    sqlite3_open(":memory:", &raw);
    QStringList out;
    for (const char* pragma : {"PRAGMA cipher_default_kdf_iter", "PRAGMA cipher_default_use_hmac",
                               "PRAGMA cipher_default_page_size", "PRAGMA cipher_default_kdf_algorithm",
                               "PRAGMA cipher_default_hmac_algorithm"}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // Finalizing a null statement is harmless, so this also covers a failed prepare.
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return out.join(' ');
}

// A file read with SQLCipher 4's own settings named one by one, as a fresh process reads it.
bool readsInTheNewFormat(const QString& path, const QByteArray& key)
{
    sqlite3* raw = nullptr;
    // Read-only, so the check can neither create nor alter the file. The key has to be given
    // before anything is read.
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
              sqlite3_key(raw, key.constData(), int(key.size())) == SQLITE_OK;
    // These apply to this connection only and must come after the key and before the first query,
    // since the key is derived when the first page is read.
    for (const char* pragma : {"PRAGMA cipher_page_size = 4096", "PRAGMA kdf_iter = 256000",
                               "PRAGMA cipher_hmac_algorithm = HMAC_SHA512", "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA512"})
        ok = ok && sqlite3_exec(raw, pragma, nullptr, nullptr, nullptr) == SQLITE_OK;
    // sqlite3_key does not check the key. A wrong key or setting shows only here, when the first
    // page cannot be read.
    ok = ok && sqlite3_exec(raw, "SELECT count(*) FROM tblAssets", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs on failure too, because SQLite can hand out a handle even when opening fails.
    sqlite3_close(raw);
    return ok;
}

} // namespace

// A report's SQL that is a codec pragma, typed into the designer or carried by a template and
// run from the catalogue, is refused before it runs: nothing of the engine changes, and a
// password set afterwards in the same run keys the company as a fresh process reads it.
TEST_F(ReportBuilder, ACodecPragmaAsAReportsQueryIsRefusedBeforeItRuns)
{
    // The state to compare with after each statement, taken before the window or the designer has
    // run anything.
    const QString before = codecDefaults();
    const QString logFile = home.file("cipher-trace.log");
    // Besides the codec defaults, the list covers a log file, a second statement after a select,
    // an attached file and a call to sqlcipher_export. That last one has the form of a plain
    // SELECT, so it must be recognised by what it calls.
    const QStringList hostile = {
        "pragma cipher_default_kdf_iter = 2",
        "pragma cipher_default_use_hmac = off",
        "pragma cipher_default_page_size = 4096",
        "pragma cipher_default_kdf_algorithm = PBKDF2_HMAC_SHA256",
        "pragma cipher_log = '" + logFile + "'",
        "select 1; pragma cipher_default_kdf_iter = 3",
        "attach '" + home.file("other.db") + "' as o",
        "select sqlcipher_export('main')",
    };
    {
    TfrmReportWriter w(fieldOrder());
    ASSERT_TRUE(w.CreateOK());
    // The designer's road.
    TfrmReportWriter::SetDesignerRunner([&](TReportDesigner& d) {
        for (const QString& sql : hostile) {
            rep::TemplateData bad;
            bad.DataMode = rep::TemplateData::Mode::Sql;
            bad.Sql = sql;
            QString why;
            EXPECT_FALSE(d.ApplyDataSettings(bad, &why)) << sql.toStdString();
            // Checked after each statement, so a failure names the one that changed the engine.
            EXPECT_EQ(codecDefaults(), before) << sql.toStdString();
        }
    });
    w.NewReportClick();
    // The catalogue's road: the template from a file, then run.
    QFile kept(QDir(TestDataFolder()).filePath("hostile/report-kdf-iter-template.xml"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray xml = kept.readAll();
    for (const QString& sql : hostile) {
        SCOPED_TRACE(sql.toStdString());
        QByteArray text = xml;
        // The searched text must stay exactly as the template file has it; without a match each
        // pass would test the same stored query. The escaping keeps quotes in a statement from
        // breaking the XML.
        text.replace("pragma cipher_default_kdf_iter = 2", sql.toHtmlEscaped().toUtf8());
        const QString file = home.file("Hostile.ozrarpt");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        // Closed here so the text is written out before the window reads the file.
        out.close();
        // Each pass uses the same file name, so the earlier row is removed to make "Hostile" mean
        // this pass's report.
        w.Catalogue().Execute("delete from rbitem");
        chosenFiles << file;
        w.findChild<QPushButton*>("btnAddFromFile")->click();
        const QVariantList added = itemRow(w.Catalogue(), "Hostile");
        // Adding such a template succeeds, for the SQL is judged when the report is run, not when
        // it is stored.
        ASSERT_FALSE(added.isEmpty()) << messages.Texts().join("\n").toStdString();
        ASSERT_TRUE(w.SelectReport(added[0].toInt()));
        messages.Clear();
        const size_t shown = previews.size();
        w.PreviewClick();
        // The count is unchanged, so no document was made, and the refusal text below shows that
        // the user was told why.
        EXPECT_EQ(previews.size(), shown);
        EXPECT_TRUE(messages.Texts().join("\n").contains("can be run for a report")) << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(codecDefaults(), before);
    }
    }
    // These two statements would leave a file behind if they ran, so the missing files show that
    // they did not.
    EXPECT_FALSE(QFileInfo::exists(logFile));
    EXPECT_FALSE(QFileInfo::exists(home.file("other.db")));
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblassets").toInt(), 3);

    // Set Password later in the same run; the file reads as a new process reads it.
    const QString company = data->absCompanyDB.FileName();
    // Comes after all the refused statements, because a changed codec default would show in how
    // this newly keyed file is written.
    ASSERT_TRUE(data->SetDBPassword("k3y")) << messages.Texts().join("\n").toStdString();
    // Closed first, so that the separate connection below reads the finished file from disk.
    ASSERT_TRUE(data->CloseCompanyDB());
    EXPECT_TRUE(readsInTheNewFormat(company, "k3y"));
}
