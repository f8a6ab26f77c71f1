// The construction-in-progress page in the real window on the sample company: projects
// with their total and remaining cost and the footer, the Show filter, navigation, a
// deletion (assets keep their project id), a deleted project's id never given again
// (also after reopening, and in a file made before that rule), and the export read back.
#include "SidePagesTesting.h"

#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/io/uExportData.h"
#include "mainwindow/sidepages/uCIPPage.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/grid/GridView.h"
#include "tools/uCIP.h"
#include "tools/uCIPService.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Fixture that seeds three known projects and reads the project grid back as text. A test must
// call AddProjects before it opens the window, because the rows are written straight into the
// company file.
class CIPPage : public SidePagesTest
{
protected:
    // Three projects: 1 active with two invoices and an asset placed from it, 2 in
    // service, 3 completed.
    void AddProjects()
    {
        // The order matters: old rows and links go first, then the key counter of tblCIP in
        // sqlite_sequence, so that the explicit ids 1 to 3 leave the counter at 3. The later
        // expectations of 4 and 5 rest on that. The invoices give the total costs: 6,000 +
        // 4,000.50 = 10,000.50 for project 1, 2,500 for project 2 and 900 for project 3.
        Prepare({"delete from tblInvoices", "delete from tblCIP", "update tblAssets set CIP = null",
                 "delete from sqlite_sequence where name = 'tblCIP'",
                 "insert into tblCIP (AID, ProjectName, Started, Serviced, Completed, Notes) values "
                 "(1, 'Warehouse', '2024-01-10', null, null, 'North side')",
                 "insert into tblCIP (AID, ProjectName, Started, Serviced, Completed) values "
                 "(2, 'Paint line', '2023-05-01', '2024-02-01', null)",
                 "insert into tblCIP (AID, ProjectName, Started, Serviced, Completed) values "
                 "(3, 'Roof', '2022-03-01', '2022-09-01', '2022-10-01')",
                 "insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Created, Cost) values "
                 "(1, 'A-100', '2024-02-01', '2024-02-01', 6000), (1, 'A-101', '2024-03-01', '2024-03-01', 4000.5), "
                 "(2, 'B-1', '2023-06-01', '2023-06-01', 2500), (3, 'C-1', '2022-04-01', '2022-04-01', 900)"});
        tdb::Database db;
        db.Open(path);
        // Ordering by id makes the choice of asset repeatable from run to run.
        asset = db.ScalarValue("select ASSET_ID from tblAssets order by ASSET_ID limit 1").toString();
        // The book costs differ on purpose, so that the remaining cost of project 3 shows which
        // one was used: 800 leaves 100.00, while the Tax cost of 700 would leave 200.00 and the
        // Fin cost of 650 would leave 250.00.
        db.Execute("update tblAssets set CIP = 3, COST_TAX = 700, COST_AMT = 800, COST_FIN = 650, COST_ACE = 0, "
                   "COST_ST = 0, COST_OT = 0 where ASSET_ID = ?",
                   tdb::Params::Positional({asset}));
        // Tax, Amt and Fin are the kept books; the placement test checks the derived values of
        // these same three.
        db.Execute("update tblClient set OPT_BK_TAX = 1, OPT_BK_AMT = 1, OPT_BK_FIN = 1, OPT_BK_ACE = 0, OPT_BK_ST = 0, "
                   "OPT_BK_OT = 0");
    }
    // Project names in the grid's own record order, so that one comparison checks both the filter
    // and the order.
    static QStringList Names(TCIPPage& p)
    {
        QStringList out;
        tgrid::GridModel* m = p.tvProjects->Model();
        for (int i = 0; i < m->RecordCount(); ++i)
            out << m->Value(i, m->ColumnIndex("ProjectName")).toString();
        return out;
    }
    // The displayed text of one project's cell, found by the project's key and not by its row. The
    // position is used unchecked, so ask only for a project that the current filter lists.
    static QString Cell(TCIPPage& p, int aid, const QString& column)
    {
        tgrid::GridModel* m = p.tvProjects->Model();
        return m->CellText(m->PositionOfKey(aid), m->ColumnIndex(column));
    }
    // Id of the asset linked to project 3, set by AddProjects. The deletion test uses it to see
    // that the link outlives the project.
    QString asset;
};

} // namespace

// Runs as one sequence on one window: the filter loop ends on "All" so that the exports after it
// hold all three projects, and each export replaces the file dialog hook before it is triggered.
TEST_F(CIPPage, ProjectsListedFilteredNavigatedAndExported)
{
    AddProjects();
    // Declared before the window, so it is destroyed after it.
    TZelqData data;
    TNewMain w;
    Open(w);
    ShowPage(w, 7);
    TCIPPage& p = *w.CIPPage();
    EXPECT_EQ(Names(p), (QStringList{"Warehouse", "Paint line", "Roof"}));
    EXPECT_EQ(Cell(p, 1, "TotalCost"), "10,000.50");
    EXPECT_EQ(Cell(p, 1, "RemCost"), "10,000.50");  // nothing placed from it
    EXPECT_EQ(Cell(p, 3, "RemCost"), "100.00");     // 900 less the largest book total, 800
    EXPECT_EQ(Cell(p, 2, "Serviced"), "2/1/2024");
    // Footer sums over the three projects: total cost 10,000.50 + 2,500 + 900 = 13,400.50, and
    // remaining cost 10,000.50 + 2,500 + 100 = 12,600.50.
    EXPECT_EQ(p.tvProjects->Model()->SummaryText(-1, 0), "13,400.50");
    EXPECT_EQ(p.tvProjects->Model()->SummaryText(-1, 1), "12,600.50");
    EXPECT_EQ(p.tvProjects->FooterCaptionText(-1), "Grand Total Cost");
    EXPECT_EQ(p.FocusedAid(), 1);
    // The invoice grid follows the focused project: two rows for project 1 here, one after the
    // move to project 3.
    EXPECT_EQ(p.tvInvoices->RecordCount(), 2);
    for (QWidget* b : {static_cast<QWidget*>(p.btnNewCIP), static_cast<QWidget*>(p.btnEditCIP),
                       static_cast<QWidget*>(p.btnDeleteCIP), static_cast<QWidget*>(p.btnServiceCIP),
                       static_cast<QWidget*>(p.btnNextCIP), static_cast<QWidget*>(p.btnLastCIP)})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // The first project has the focus, so there is nothing to go back to; at the last project
    // btnNextCIP is disabled in the same way.
    EXPECT_FALSE(p.btnFirstCIP->isEnabled());
    EXPECT_FALSE(p.btnPriorCIP->isEnabled());
    Shot(w, "cippage");

    p.btnLastCIP->click();
    EXPECT_EQ(p.FocusedAid(), 3);
    EXPECT_FALSE(p.btnNextCIP->isEnabled());
    EXPECT_EQ(p.tvInvoices->RecordCount(), 1);
    p.btnPriorCIP->click();
    EXPECT_EQ(p.FocusedAid(), 2);

    // The tag is the index of the menu action. Paint line is in service but not completed, so it
    // counts as active as well. Roof also has a service date, but its completion date leaves it
    // under Completed alone.
    const struct { int tag; const char* caption; QStringList names; } shows[] = {
        {1, "Show: Active", {"Warehouse", "Paint line"}},
        {2, "Show: In Service", {"Paint line"}},
        {3, "Show: Completed", {"Roof"}},
        {0, "Show: All", {"Warehouse", "Paint line", "Roof"}}};
    for (const auto& s : shows) {
        p.pmShowCIP->actions()[s.tag]->trigger();
        EXPECT_EQ(p.btnShowCIP->text(), s.caption);
        EXPECT_EQ(Names(p), s.names) << s.caption;
    }

    // The edit button opens the focused project; "Export to:" repeats HTML at first.
    int edited = 0;
    // Stands in for the project window and records the id it is asked to open: the focused
    // project's id for an edit, -1 for a new project.
    p.ProjectWindow = [&](int aid) { edited = aid; };
    // The filter changes may have moved the focus, so it is put back on project 1 before the edit.
    p.btnFirstCIP->click();
    p.btnEditCIP->click();
    EXPECT_EQ(edited, 1);
    p.btnNewCIP->click();
    EXPECT_EQ(edited, -1);
    const QString htm = home.file("cip.htm");
    // The dialog starts in the export folder.
    p.SaveFileDialog = [&](const QString&, const QString& name) {
        EXPECT_EQ(name, exportdata::ExportFolder() + "CIP.htm");
        return htm;
    };
    p.btnExportCIP->click();
    EXPECT_EQ(p.btnExportCIP->text(), "Export to: HTM - HTML Document");
    QFile f(htm);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (const char* want : {"Project Name", "Remaining Cost", "Warehouse", "North side", "Grand Total Cost"})
        EXPECT_TRUE(html.contains(QLatin1String(want))) << want;
    const QString tsv = home.file("cip.txt");
    p.SaveFileDialog = [&](const QString&, const QString&) { return tsv; };
    // Picking a format from the menu exports at once and also becomes the button's caption.
    p.pmExportCIP->actions()[2]->trigger();
    EXPECT_EQ(p.btnExportCIP->text(), "Export to: TSV - Tab delimited text");
    QFile t(tsv);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    // Splitting on CRLF leaves an empty piece after a final line end; SkipEmptyParts drops it, and
    // would hide blank lines between rows too.
    const QStringList lines = QString::fromUtf8(t.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Captions of both levels, each project followed by its invoices, the totals last.
    const QStringList want = {
        "Project Name\tStarted\tCompleted\tPlaced in Service\tTotal Cost\tRemaining Cost\tMemo",
        "Invoice Number\tInvoice Date\tCreated\tCost\tMemo",
        "Warehouse\t1/10/2024\t\t\t10000.50\t10000.50\tNorth side",
        "A-100\t2/1/2024\t2/1/2024\t6000.00\t",
        "A-101\t3/1/2024\t3/1/2024\t4000.50\t",
        "Paint line\t5/1/2023\t\t2/1/2024\t2500.00\t2500.00\t",
        "B-1\t6/1/2023\t6/1/2023\t2500.00\t",
        "Roof\t3/1/2022\t10/1/2022\t9/1/2022\t900.00\t100.00\t",
        "C-1\t4/1/2022\t4/1/2022\t900.00\t",
        "Grand Total Cost\t\t\t\t13400.50\t12600.50\t"};
    // The whole text is compared, so it also fixes the column order, amounts without thousands
    // separators, and the tab kept before an empty memo.
    EXPECT_EQ(lines, want);

    // Comma text: every value quoted; a name typed with its extension is kept as typed.
    const QString csv = home.file("grid_c.csv");
    p.SaveFileDialog = [&](const QString&, const QString&) { return csv; };
    p.pmExportCIP->actions()[1]->trigger();
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    const QStringList clines = QString::fromUtf8(c.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Two caption lines, three projects, four invoices and one total make 10, so index 3 is the
    // first Warehouse invoice and index 9 the totals.
    ASSERT_EQ(clines.size(), 10);
    EXPECT_EQ(clines[3], "\"A-100\",\"2/1/2024\",\"2/1/2024\",\"6000.00\",\"\"");
    EXPECT_TRUE(clines[9].startsWith("\"Grand Total Cost\",")) << clines[9].toStdString();
}

// Deletes the highest project, then a second one, and checks after each that the next id moves on,
// the second time across a close and reopen.
TEST_F(CIPPage, ADeletedProjectsIdIsNeverGivenToTheNextProject)
{
    AddProjects();
    {
        // The inner block ends the first window and its data before the second pair is made, so
        // the reopened window has only the file to learn the counter from.
        TZelqData data;
        TNewMain w;
        Open(w);
        ShowPage(w, 7);
        TCIPPage& p = *w.CIPPage();
        p.btnLastCIPClick();
        ASSERT_EQ(p.FocusedAid(), 3);
        // The answer is set before the click because the question is asked while the click is
        // being handled. Answering No must leave all three projects.
        messages.Answer(IDNO);
        p.btnDeleteCIP->click();
        EXPECT_EQ(Sql("select count(*) from tblCIP").toInt(), 3);
        EXPECT_EQ(messages.Shown().back().text, "Delete project Roof\r\n\r\nAre you sure? (this can not be undone)");
        messages.Answer(IDYES);
        p.btnDeleteCIP->click();
        EXPECT_EQ(Sql("select count(*) from tblCIP where AID = 3").toInt(), 0);
        EXPECT_EQ(Sql("select count(*) from tblInvoices where CIP = 3").toInt(), 0);
        EXPECT_EQ(Sql("select CIP from tblAssets where ASSET_ID = ?", {asset}).toInt(), 3);  // the asset keeps it
        EXPECT_EQ(Names(p), (QStringList{"Warehouse", "Paint line"}));
        // Neither the project window's id nor the table's own key gives 3 again.
        EXPECT_EQ(NewCIPAid(ZelqData()->absCompanyDB), 4);
        // With the asset's link cleared, no row names project 3 any more, so the 4 expected next
        // must come from the kept counter. Asking for the id does not use it up: the insert below
        // still gets 4.
        ZelqData()->absCompanyDB.Execute("update tblAssets set CIP = null");
        EXPECT_EQ(NewCIPAid(ZelqData()->absCompanyDB), 4);
        ZelqData()->absCompanyDB.Execute("insert into tblCIP (ProjectName, Started) values ('Fence', '2024-07-01')");
        EXPECT_EQ(ZelqData()->absCompanyDB.LastInsertRowId(), 4);
        // Leaves 2 as the highest project in the file, so a next id taken from the rows would be 3
        // and not 5.
        ZelqData()->absCompanyDB.Execute("delete from tblCIP where AID = 4");
        w.Close1Click();
    }
    // Reopened: the counter is kept in the file.
    TZelqData data;
    TNewMain w;
    Open(w);
    EXPECT_EQ(NewCIPAid(ZelqData()->absCompanyDB), 5);
    ZelqData()->absCompanyDB.Execute("insert into tblCIP (ProjectName, Started) values ('Gate', '2024-08-01')");
    EXPECT_EQ(ZelqData()->absCompanyDB.LastInsertRowId(), 5);
}

// Rebuilds tblCIP with a plain key, then checks that opening the file converts the table, keeps
// its two rows and restores its index.
TEST_F(CIPPage, AFileMadeBeforeTheRuleGetsItWhenOpened)
{
    AddProjects();
    // The old layout: a plain key, which SQLite gives again after the highest row goes.
    Prepare({"drop index if exists tblCIP_AID",
             "alter table tblCIP rename to tblCIP_old",
             "create table tblCIP (AID INTEGER PRIMARY KEY, ProjectName VARCHAR(50) NOT NULL, Started DATE NOT NULL, "
             "Completed DATE, Serviced DATE, Notes VARCHAR(100))",
             "insert into tblCIP select AID, ProjectName, Started, Completed, Serviced, Notes from tblCIP_old",
             "drop table tblCIP_old",
             "delete from tblCIP where AID = 3",
             "delete from tblInvoices where CIP = 3"});
    TZelqData data;
    TNewMain w;
    Open(w);
    // SQLite keeps each table's create statement in sqlite_master, so the text shows whether the
    // key was converted.
    const QString sql = Sql("select sql from sqlite_master where name = 'tblCIP'").toString();
    EXPECT_TRUE(sql.contains("AUTOINCREMENT")) << sql.toStdString();
    EXPECT_EQ(Sql("select count(*) from tblCIP").toInt(), 2);
    EXPECT_EQ(Sql("select count(*) from sqlite_master where name = 'tblCIP_AID'").toInt(), 1);
    // The asset still points at the deleted project 3: the next project is 4.
    ZelqData()->absCompanyDB.Execute("insert into tblCIP (ProjectName, Started) values ('Fence', '2024-07-01')");
    // The highest remaining project is 2, so counting from the projects alone would give 3, which
    // the asset still holds.
    EXPECT_EQ(ZelqData()->absCompanyDB.LastInsertRowId(), 4);
    ShowPage(w, 7);
    EXPECT_EQ(Names(*w.CIPPage()), (QStringList{"Warehouse", "Paint line", "Fence"}));
}

// Places an asset from project 1 through the real placement window, then checks the stored asset,
// the project and the page the user lands on.
TEST_F(CIPPage, APlacedAssetGetsItsDefaultsBasisAndYearAndIsOpenedForCompletion)
{
    AddProjects();
    TZelqData data;
    TNewMain w;
    Open(w);
    QTabBar* tabs = w.pcMain()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(7).center());
    Settle();
    TCIPPage& p = *w.CIPPage();
    ASSERT_EQ(p.FocusedAid(), 1);

    // The placement window: one asset for the whole of the Warehouse, placed 3/15/2024.
    bool planned = false;
    // Queued before the button is clicked, because the modal window holds up the click until it
    // closes; the timer fires inside that window's own event loop. An ASSERT in the lambda leaves
    // only the lambda, so the planned flag tells the test whether the steps were reached.
    QTimer::singleShot(0, [&] {
        auto* place = qobject_cast<TfrmCIPService*>(QApplication::activeModalWidget());
        ASSERT_TRUE(place);
        place->findChild<QLineEdit*>("edDesc")->setText("Warehouse building");
        place->findChild<QLineEdit*>("edServ")->setText("3/15/2024");
        place->findChild<QLineEdit*>("dbnumedtTaxCost")->setText("10000.50");
        // Setting the text from code moves no focus, so the exit handler is called by hand.
        place->dbnumedtTaxCostExit();
        place->findChild<QPushButton*>("btnPost")->click();
        // Counted before btnService is clicked, while the window still holds its planned rows.
        planned = place->Rows().size() == 1;
        Shot(*place, "cippage-place-into-service");
        place->findChild<QPushButton*>("btnService")->click();
    });
    p.btnServiceCIP->click();
    Settle();
    ASSERT_TRUE(planned);

    // AddProjects cleared the assets' links and set only one, to project 3, so an asset with CIP 1
    // is the one just placed.
    const QString id = Sql("select ASSET_ID from tblAssets where CIP = 1").toString();
    ASSERT_FALSE(id.isEmpty());
    // What the save would derive: business use, fiscal year and basis of every kept book.
    for (const char* x : {"TAX", "AMT", "FIN"}) {
        EXPECT_DOUBLE_EQ(Sql(QStringLiteral("select BUS_%1 from tblAssets where ASSET_ID = ?").arg(x), {id}).toDouble(), 100) << x;
        EXPECT_DOUBLE_EQ(Sql(QStringLiteral("select BASIS_%1 from tblAssets where ASSET_ID = ?").arg(x), {id}).toDouble(),
                         10000.5)
            << x;
    }
    EXPECT_EQ(Sql("select FISCALYR from tblAssets where ASSET_ID = ?", {id}).toInt(), 2024);
    EXPECT_EQ(Sql("select AMT_TYPE from tblAssets where ASSET_ID = ?", {id}).toString(), "NA");
    // The project went into service with its asset.
    EXPECT_EQ(Sql("select Serviced from tblCIP where AID = 1").toString().left(10), "2024-03-15");
    EXPECT_EQ(Sql("select RECALC from tblClient").toInt(), 1);

    // The asset is opened on the General page, and the user is told what is left to enter.
    EXPECT_EQ(w.pcMain()->currentIndex(), 2);
    EXPECT_EQ(w.SelectedAssetID(), id);
    EXPECT_EQ(w.GeneralPage()->dbedtAssetID->text(), id);
    bool told = false;
    // Other messages may have been shown too, so all are searched, but the asset's id and the word
    // Class must stand in the same one.
    for (const QString& t : messages.Texts())
        told = told || (t.contains(id + " was placed in service.") && t.contains("Class"));
    EXPECT_TRUE(told) << messages.Texts().join("\n").toStdString();
    Shot(w, "cippage-placed-asset-general");
}
