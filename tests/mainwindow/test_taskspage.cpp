// The tasks page in the real window on the sample company: the list filtered by
// category and status and searched (apostrophes and percent signs taken literally),
// the Related cell, the asset grid's task marker, the task strips, "Recent Tasks" and
// the export of the list read back.
#include "SidePagesTesting.h"

#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/sidepages/uCIPPage.h"
#include "mainwindow/sidepages/uTaskStrip.h"
#include "mainwindow/sidepages/uTasksPage.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/grid/GridView.h"
#include "tools/uTasks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

class TasksPage : public SidePagesTest
{
protected:
    // Six tasks: AIDs 1..6 in this order.
    void AddTasks(const QString& asset, qint64 cip)
    {
        Prepare({"delete from tblTasks", "delete from tblTasksHistoryOpen"});
        tdb::Database db;
        db.Open(path);
        const struct { const char* title; const char* descript; const char* category; const char* status; int related; } rows[] = {
            {"Check O'Brien's invoice", "Supplier asked twice", "Accounting", "Not Started", 0},
            {"Pay 50% deposit", "Half now, half on delivery", "Accounting", "In-Progress", 1},
            {"Oil the press", "Every 500 hours", "Maintenance", "Completed", 1},
            {"Count the chairs", "Year-end count", "Inventory", "Not Started", 2},
            {"Ask about the 50 percent", "Discount offered", "Other", "In-Progress", 0},
            {"Label everything", "Tags for every item", "None", "Completed", 0}};
        int aid = 1;
        for (const auto& r : rows) {
            const QString related = r.related == 1 ? "Specific Asset" : r.related == 2 ? "CIP Project" : "No Related Item";
            db.Execute("insert into tblTasks (AID, Asset_ID, CIP_AID, RELATED, TITLE, DESCRIPT, CATEGORY, STATUS, "
                       "CREATED_DATE, DUE_DATE) values (?, ?, ?, ?, ?, ?, ?, ?, '2024-03-01', '2024-06-30')",
                       tdb::Params::Positional({aid++, r.related == 1 ? QVariant(asset) : QVariant(),
                                                r.related == 2 ? QVariant(cip) : QVariant(), related, r.title,
                                                r.descript, r.category, r.status}));
        }
        db.Execute("insert into tblTasksHistoryOpen (TASK_AID, TASK_OPENED) values (3, '2024-05-01 10:00:00'), "
                   "(1, '2024-05-02 10:00:00'), (99, '2024-05-03 10:00:00')");
    }
    static QList<int> Listed(TNewMain& w) { return w.TasksPage()->ListedAids(); }
    static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2)); }
};

} // namespace

TEST_F(TasksPage, FilteredByCategoryAndStatusAndSearchedLiterally)
{
    Prepare({"insert into tblCIP (AID, ProjectName, Started) values (40, 'New warehouse', '2024-01-10')"});
    const QString asset = [&] {
        tdb::Database db;
        db.Open(path);
        return db.ScalarValue("select ASSET_ID from tblAssets order by ASSET_ID limit 1").toString();
    }();
    AddTasks(asset, 40);
    TZelqData data;
    TNewMain w;
    Open(w);
    ShowPage(w, 0);
    TTasksPage& t = *w.TasksPage();
    // Ordered by title.
    EXPECT_EQ(Listed(w), (QList<int>{5, 1, 4, 6, 3, 2}));
    tgrid::GridModel* m = t.TasksGrid->Model();
    const QString desc = Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {asset}).toString();
    const int related = m->ColumnIndex("DescriptionRelated");
    EXPECT_EQ(m->CellText(m->PositionOfKey(2), related), asset + " - " + desc);
    EXPECT_EQ(m->CellText(m->PositionOfKey(4), related), "CIP - New warehouse");
    EXPECT_EQ(m->CellText(m->PositionOfKey(1), related), "");
    EXPECT_EQ(t.TasksGrid->ColumnCaption("DescriptionRelated"), "Related to (click to open)");
    Shot(w, "taskspage");

    // Categories and statuses (a table of check-box states and the tasks they list).
    const struct { bool cats[5]; bool stats[3]; QList<int> expected; } cases[] = {
        {{true, false, true, true, true}, {true, true, true}, {5, 1, 4, 6, 2}},
        {{true, true, true, true, true}, {false, true, false}, {5, 2}},
        {{true, true, false, false, false}, {true, false, true}, {1, 3}},
        {{true, true, true, true, true}, {false, false, false}, {5, 1, 4, 6, 3, 2}},  // no status: every status
        {{false, false, false, false, false}, {true, true, true}, {}},                // no category: nothing
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 5; ++i)
            if (t.cbTaskCategoty[i]->isChecked() != c.cats[i])
                Click(t.cbTaskCategoty[i]);
        for (int i = 0; i < 3; ++i)
            if (t.cbTaskStatus[i]->isChecked() != c.stats[i])
                Click(t.cbTaskStatus[i]);
        EXPECT_EQ(Listed(w), c.expected);
    }
    for (QCheckBox* b : t.cbTaskCategoty)
        if (!b->isChecked())
            Click(b);
    for (QCheckBox* b : t.cbTaskStatus)
        if (!b->isChecked())
            Click(b);

    // The search takes apostrophes and percent signs as they are, in titles and descriptions.
    const struct { const char* text; QList<int> expected; } searches[] = {
        {"O'Brien", {1}}, {"50%", {2}}, {"%", {2}}, {"'", {1}}, {"500 HOURS", {3}}, {"_", {}},
        {"x' or '1'='1", {}}, {"50", {5, 3, 2}}};
    for (const auto& s : searches) {
        t.ed_findtasks->setText(QString::fromUtf8(s.text));
        QTest::keyClick(t.ed_findtasks, Qt::Key_Return);
        EXPECT_EQ(Listed(w), s.expected) << s.text;
    }
    EXPECT_EQ(Sql("select count(*) from tblTasks").toInt(), 6);
    t.ed_findtasks->clear();
    t.btnRefreshTasksClick();

    // Export of the list, read back.
    const QString csv = home.file("tasks.csv");
    t.SaveFileDialog = [&](const QString&, const QString&) { return csv; };
    ASSERT_TRUE(t.mtbTasksExportClick(1));
    EXPECT_EQ(t.mtbTasksExport->text(), "Export to: CSV");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("Date Created,TaskTitle,Description,Category,Status,Due Date,Related to (click to open)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Check O'Brien's invoice")) << text.toStdString();
    EXPECT_TRUE(text.contains("CIP - New warehouse")) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 7);
}

TEST_F(TasksPage, MarkerRelatedCellStripsAndRecentTasksOpenTheRightTask)
{
    Prepare({"insert into tblCIP (AID, ProjectName, Started) values (40, 'New warehouse', '2024-01-10')"});
    QString asset;
    {
        tdb::Database db;
        db.Open(path);
        asset = db.ScalarValue("select ASSET_ID from tblAssets order by ASSET_ID limit 1").toString();
    }
    AddTasks(asset, 40);
    TZelqData data;
    TNewMain w;
    Open(w);
    TTasksPage& t = *w.TasksPage();
    QList<int> opened;
    QList<QPair<QString, int>> created;
    t.OpenTaskWindow = [&](int aid) { opened << aid; };
    t.NewTaskWindow = [&](const QString& a, int cip) { created << qMakePair(a, cip); };

    // "Recent Tasks": newest first, a task that is gone is left out.
    auto* recent = w.ToolBar()->findChild<QToolButton*>("mtbRecentTasks");
    ASSERT_TRUE(recent);
    EXPECT_TRUE(recent->isEnabled());
    ASSERT_EQ(recent->menu()->actions().size(), 2);
    EXPECT_EQ(recent->menu()->actions()[0]->text(), "Check O'Brien's invoice");
    EXPECT_EQ(recent->menu()->actions()[1]->text(), "Oil the press");
    recent->menu()->actions()[1]->trigger();
    EXPECT_EQ(opened, QList<int>{3});

    // The task marker: an asset with two tasks lists them on the Tasks page; one without
    // tasks starts a new one for it.
    EXPECT_TRUE(w.AssetGrid()->AssetHasTasks(asset));
    const QString other = Sql("select ASSET_ID from tblAssets where ASSET_ID <> ? order by ASSET_ID limit 1", {asset}).toString();
    EXPECT_FALSE(w.AssetGrid()->AssetHasTasks(other));
    w.AssetGrid()->TaskMarkerClicked(asset);
    EXPECT_EQ(w.pcMain()->currentIndex(), 0);
    EXPECT_EQ(Listed(w), (QList<int>{3, 2}));
    EXPECT_FALSE(t.pnlFilters->isVisible());
    ShowPage(w, 1);
    EXPECT_EQ(t.e_TaskAssetID->property("Tag").toInt(), 0);
    w.AssetGrid()->TaskMarkerClicked(other);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].first, other);

    // The switch of the marker column.
    auto* slider = w.AssetGrid()->findChild<QToolButton*>("SliderTasks");
    ASSERT_TRUE(slider);
    EXPECT_TRUE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
    slider->click();
    EXPECT_EQ(slider->text(), "OFF Tasks");
    EXPECT_FALSE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
    slider->click();
    EXPECT_TRUE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
    EXPECT_EQ(w.AssetGrid()->cxGrid()->ColumnPosition("ImageTask"), 0);

    // The Related cell of a project task shows the CIP page with that project.
    ShowPage(w, 0);
    EXPECT_TRUE(t.pnlFilters->isVisible());
    int cipOpened = 0;
    w.CIPPage()->ProjectWindow = [&](int aid) { cipOpened = aid; };
    t.RelatedCellClick(t.TasksGrid->Model()->PositionOfKey(4));
    EXPECT_EQ(w.pcMain()->currentIndex(), 7);
    EXPECT_EQ(w.CIPPage()->FocusedAid(), 40);
    EXPECT_EQ(cipOpened, 40);
    // The CIP page's strip holds the project's task; its buttons open and add tasks for it.
    TTaskStrip* strip = w.CIPPage()->TaskStrip();
    ASSERT_EQ(strip->Combo()->count(), 1);
    EXPECT_EQ(strip->Combo()->currentText(), "Count the chairs");
    EXPECT_EQ(strip->Combo()->toolTip(), "Year-end count");
    strip->OpenButton()->click();
    EXPECT_EQ(opened.last(), 4);
    strip->NewButton()->click();
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[1].second, 40);

    // The Related cell of an asset task selects that asset in the grid.
    ShowPage(w, 0);
    w.SetSelectedAssetID(other);
    t.RelatedCellClick(t.TasksGrid->Model()->PositionOfKey(2));
    EXPECT_EQ(w.SelectedAssetID(), asset);
}

namespace {

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A click on a tab of the main window's page control.
void ClickTab(TNewMain& w, int index)
{
    QTabBar* bar = w.pcMain()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    Pump();
}

// A click on the Related cell of a task in the tasks list.
void ClickRelatedCell(TTasksPage& t, qint64 taskAid)
{
    tgrid::GridView* grid = t.TasksGrid;
    const QModelIndex row = grid->RowOfKey(taskAid, grid->GroupingLevels());
    ASSERT_TRUE(row.isValid());
    const QModelIndex cell = row.sibling(row.row(), grid->Model()->ColumnIndex("DescriptionRelated"));
    grid->Tree()->scrollTo(cell);
    const QRect rect = grid->Tree()->visualRect(cell);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(grid->Tree()->viewport(), Qt::LeftButton, {}, rect.center());
    Pump();
}

} // namespace

TEST_F(TasksPage, TheRelatedCellAndTheTaskWindowShowAndEditTheAssetTheGridShows)
{
    QString first, target, third;
    {
        tdb::Database db;
        db.Open(path);
        first = db.ScalarValue("select ASSET_ID from tblAssets order by ASSET_ID limit 1").toString();
        target = db.ScalarValue("select ASSET_ID from tblAssets order by ASSET_ID limit 1 offset 4").toString();
        third = db.ScalarValue("select ASSET_ID from tblAssets order by ASSET_ID limit 1 offset 7").toString();
    }
    AddTasks(target, 0);   // tasks 2 and 3 are about the fifth asset
    {
        tdb::Database db;
        db.Open(path);
        db.Execute("update tblTasks set Asset_ID = ? where AID = 3", tdb::Params::Positional({third}));
    }
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString firstDescription = Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {first}).toString();
    TGeneralPage& general = *w.GeneralPage();
    ClickTab(w, 2);
    ASSERT_EQ(general.dbedtAssetID->text(), first);

    // The Related cell: the grid, the asset table and the General page's editors on the task's asset.
    ClickTab(w, 0);
    ASSERT_EQ(w.pcMain()->currentIndex(), 0);
    ClickRelatedCell(*w.TasksPage(), 2);
    EXPECT_EQ(w.pcMain()->currentIndex(), 2);
    EXPECT_EQ(w.SelectedAssetID(), target);
    EXPECT_EQ(ZelqData()->absTblAssets.FieldByName("ASSET_ID").AsString(), target);
    EXPECT_EQ(general.dbedtAssetID->text(), target);
    Shot(w, "taskspage-related-general");

    // What is typed there is saved into that asset and no other.
    general.dbedtDescription->setFocus();
    QTest::keyClick(general.dbedtDescription, Qt::Key_End);
    QTest::keyClicks(general.dbedtDescription, " (task)");
    ASSERT_EQ(ZelqData()->absTblAssets.State(), tdb::DataSetState::Edit) << general.dbedtDescription->text().toStdString();
    EXPECT_EQ(ZelqData()->absTblAssets.FieldByName("ASSET_ID").AsString(), target);
    w.Command("Save1")->trigger();
    Settle();
    EXPECT_TRUE(Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {target}).toString().endsWith(" (task)"))
        << Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {target}).toString().toStdString() << "\n"
        << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Sql("select DESCRIPT from tblAssets where ASSET_ID = ?", {first}).toString(), firstDescription);

    // The task window's go-to link takes the same road, also while the General page is up.
    QTimer::singleShot(0, [&] {
        auto* form = w.findChild<TFormTask*>("FormTask");
        ASSERT_TRUE(form);
        auto* link = form->findChild<QLabel*>("wLabelGOTO");
        ASSERT_TRUE(link && !link->text().isEmpty());
        emit link->linkActivated(link->text());
        // Never left hanging should the window stay up.
        QTimer::singleShot(3000, form, [form] {
            if (form->isVisible()) {
                ADD_FAILURE() << "the task window stayed open";
                form->done(QDialog::Rejected);
            }
        });
    });
    w.TasksPage()->btnOpenTaskClick(3);
    Settle();
    EXPECT_EQ(w.pcMain()->currentIndex(), 2);
    EXPECT_EQ(w.SelectedAssetID(), third);
    EXPECT_EQ(ZelqData()->absTblAssets.FieldByName("ASSET_ID").AsString(), third);
    EXPECT_EQ(general.dbedtAssetID->text(), third);
}

TEST_F(TasksPage, ATaskSavedInTheTaskWindowIsOnTheStripsAndMarkersAtOnce)
{
    Prepare({"delete from tblTasks", "delete from tblTasksHistoryOpen"});
    TZelqData data;
    TNewMain w;
    Open(w);
    const QString asset = FirstAsset();
    ClickTab(w, 2);
    ASSERT_EQ(w.SelectedAssetID(), asset);
    TTaskStrip* strip = w.pcMain()->widget(2)->findChild<TTaskStrip*>();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->Combo()->count(), 0);
    EXPECT_FALSE(w.AssetGrid()->AssetHasTasks(asset));

    // "New" on the General page's strip, a title typed, "Save && Close": what the main
    // window shows is checked while the window is still closing.
    int onStrip = -1;
    bool marked = false;
    QString stripText;
    QTimer::singleShot(0, [&] {
        auto* form = w.findChild<TFormTask*>("FormTask");
        ASSERT_TRUE(form && form->isVisible());
        QTimer::singleShot(3000, form, [form] {
            if (form->isVisible()) {
                ADD_FAILURE() << "the task window stayed open";
                form->done(QDialog::Rejected);
            }
        });
        auto* title = form->findChild<QLineEdit*>("DBETitle");
        ASSERT_TRUE(title);
        title->setFocus();
        QTest::keyClicks(title, "Renew the lease");
        Shot(*form, "taskspage-new-task-from-strip");
        form->findChild<QPushButton*>("btnSave")->click();
        onStrip = strip->Combo()->count();
        stripText = strip->Combo()->currentText();
        marked = w.AssetGrid()->AssetHasTasks(asset);
    });
    strip->NewButton()->click();
    Settle();
    EXPECT_EQ(onStrip, 1);
    EXPECT_EQ(stripText, "Renew the lease");
    EXPECT_TRUE(marked);
    EXPECT_EQ(Sql("select count(*) from tblTasks where Asset_ID = ? and TITLE = 'Renew the lease'", {asset}).toInt(), 1);
    // And after the window has closed.
    EXPECT_EQ(strip->Combo()->count(), 1);
    EXPECT_TRUE(w.AssetGrid()->AssetHasTasks(asset));
    Shot(w, "taskspage-strip-after-save");
}
