// "Grid View Configuration" from the grid's "Customize View" button in the real window:
// a saved view edited column by column with every filter of the toolbar kept, the
// standard view filed as a new view, the name check, deleting views down to the last,
// the lists' moves and the sub-total choices, and the "Add New" road.
#include "GridViewsTesting.h"

#include "mainwindow/grid/uGridConfig.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using Config = TdlgConfGrid;

QListWidgetItem* itemOf(QListWidget* list, const QString& title)
{
    const auto found = list->findItems(title, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void selectOnly(QListWidget* list, const QStringList& titles)
{
    list->clearSelection();
    for (const QString& t : titles) {
        QListWidgetItem* item = itemOf(list, t);
        ASSERT_TRUE(item) << t.toStdString();
        item->setSelected(true);
    }
}

class GridConfig : public GridViewsTest
{
protected:
    static void customize(TNewMain& w, std::function<void(Config&)> answer)
    {
        OnModal<Config>(std::move(answer));
        QTest::mouseClick(w.AssetGrid()->btnConfView(), Qt::LeftButton);
        Settle();
    }
};

} // namespace

TEST_F(GridConfig, EditsASavedViewColumnByColumnAndKeepsEveryFilterOfTheToolbar)
{
    QStringList sql = View(1, "Plain", 0, {"ASSET_ID", "DESCRIPT", "Serv_Date"},
                           {"Acquired|1/1/2019|12/31/2021|1", "Department||Sales|2", "DISP_DATE|||3"});
    sql << Current(1, 2);
    Prepare(sql);
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    ASSERT_EQ(g.cbView()->currentText(), "Plain");
    EXPECT_TRUE(g.btnConfView()->isEnabled());

    bool ran = false;
    customize(w, [&](Config& d) {
        ran = true;
        EXPECT_EQ(d.windowTitle(), "Grid View Configuration");
        EXPECT_EQ(d.edTitle->text(), "Plain");
        EXPECT_EQ(Texts(d.DstList), QStringList({"Asset ID", "Description", "Service Date"}));
        // The toolbar's filter fields, read back whatever letter case the layout wrote.
        EXPECT_EQ(d.cbRange->currentText(), "Acquired Date");
        EXPECT_EQ(d.edtRFrom->date(), QDate(2019, 1, 1));
        EXPECT_EQ(d.edtRTo->date(), QDate(2021, 12, 31));
        EXPECT_TRUE(d.edtRFrom->isVisibleTo(&d));
        EXPECT_EQ(d.cbRangeMulti->currentText(), "Department");
        EXPECT_EQ(d.cbMultiSel->CheckedTexts(), QStringList({"Sales"}));
        EXPECT_FALSE(d.cbIncDisp->isChecked());
        EXPECT_TRUE(d.cbIncExpensed->isChecked());
        EXPECT_TRUE(d.btnDelete->isEnabled());
        // The first data group offers its fields less the selected ones.
        ASSERT_GT(d.GrpList->count(), 1);
        EXPECT_EQ(d.GrpList->currentItem()->text(), "Identification Info");
        EXPECT_FALSE(itemOf(d.SrcList, "Asset ID"));
        ASSERT_TRUE(itemOf(d.SrcList, "Location"));

        selectOnly(d.SrcList, {"Location"});
        QTest::mouseClick(d.IncludeBtn, Qt::LeftButton);
        EXPECT_EQ(Texts(d.DstList).last(), "Location");
        EXPECT_FALSE(itemOf(d.SrcList, "Location"));
        // A sub-total field that is not among the selected titles.
        Choose(d.cbGroup1, "Group");
        EXPECT_TRUE(d.cbGroup2->isEnabled());
        EXPECT_LT(d.cbGroup2->findText("Group"), 0);
        Screenshot(d, "gridconfig-dialog");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(ran);
    // The layout: the selected titles in order, the sub-total field hidden on the first level.
    const QStringList layout{"ASSET_ID|1|1", "DESCRIPT|1|2", "Serv_Date|1|3", "Location|1|4", "AGroup|2|5"};
    EXPECT_EQ(Rows("select FieldName, visible, \"Order\" from GridColData order by \"Order\""), layout);
    EXPECT_EQ(Rows("select FieldName, visible, \"Order\" from GridColViewData where ViewID = 1 order by \"Order\""), layout);
    // No filter dropped.
    const QStringList filter{"Acquired|1/1/2019|12/31/2021|1", "DISP_DATE|||3", "Department||Sales|2"};
    EXPECT_EQ(Rows("select FieldName, RFrom, RTo, FieldType from GridFilter order by FieldName"), filter);
    EXPECT_EQ(Rows("select FieldName, RFrom, RTo, FieldType from GridViewFilters where ViewID = 1 order by FieldName"),
              filter);
    EXPECT_EQ(Rows("select ViewID from GridColLastView"), QStringList({"1"}));
    // The grid runs it: grouped by the hidden column, the filter on.
    EXPECT_EQ(g.cbView()->currentText(), "Plain");
    ASSERT_EQ(g.cxGrid()->Grouping().size(), 1);
    EXPECT_EQ(g.cxGrid()->Grouping().first().toUpper(), "AGROUP");
    EXPECT_FALSE(g.cxGrid()->ColumnVisible(g.cxGrid()->Grouping().first()));
    EXPECT_EQ(g.cbGroup1()->currentText(), "Group");
    EXPECT_TRUE(g.cxGrid()->FilterActive());
    EXPECT_EQ(g.cbRange()->currentText(), "Acquired Date");
    Screenshot(w, "gridconfig-after-save");
    w.close();
}

TEST_F(GridConfig, TheStandardViewIsFiledAsANewViewAtTheEndOfTheList)
{
    Prepare(View(1, "Plain", 0, {"ASSET_ID", "DESCRIPT"}));
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    ASSERT_EQ(g.cbView()->currentText(), "Standard View");
    const QStringList standard = Rows("select FieldName from GridColDataDefaults where DefaultView = 1 order by 1");

    customize(w, [&](Config& d) {
        EXPECT_TRUE(messages.Texts().contains("The Standard View cannot be modified.\r\rTo save your changes, enter a "
                                              "Title then click the \"Save and Run\" button."))
            << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(d.edTitle->text(), "");
        EXPECT_FALSE(d.OKBtn->isEnabled());
        EXPECT_FALSE(d.btnDelete->isEnabled());
        QTest::keyClicks(d.edTitle, "Mine");
        EXPECT_TRUE(d.OKBtn->isEnabled());
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(Rows("select ViewID, ViewName, ViewOrder from GridColViews order by ViewID"),
              QStringList({"1|Plain|0", "2|Mine|1"}));
    EXPECT_EQ(g.cbView()->count(), 4);
    EXPECT_EQ(g.cbView()->currentText(), "Mine");
    EXPECT_EQ(w.LastViewIdx(), 3);
    EXPECT_EQ(AppProps()->SelectedView, 3);
    EXPECT_EQ(Rows("select SelectedViewGrid from tblOptionsDB"), QStringList({"3"}));
    // The standard view itself is the catalogue's and stays as it was.
    EXPECT_EQ(Rows("select FieldName from GridColDataDefaults where DefaultView = 1 order by 1"), standard);
    EXPECT_EQ(Rows("select count(*) from GridColViewData where ViewID = 2"), QStringList({QString::number(standard.size())}));
    w.close();
}

TEST_F(GridConfig, TheNameCheckLeavesTheViewItselfOutAndAsksBeforeReplacingAnother)
{
    QStringList sql = View(1, "Alpha", 0, {"ASSET_ID", "DESCRIPT"});
    sql << View(2, "Beta", 1, {"ASSET_ID", "Location"}) << Current(1, 2);
    Prepare(sql);
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    ASSERT_EQ(g.cbView()->currentText(), "Alpha");
    const QString question = "View beta already exists.  Replace the existing view?";

    // Its own name in other letters: no question, the view renamed.
    messages.Clear();
    customize(w, [&](Config& d) {
        d.edTitle->setText("ALPHA");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_FALSE(messages.Texts().contains("View ALPHA already exists.  Replace the existing view?"));
    EXPECT_EQ(Rows("select ViewName from GridColViews order by ViewID"), QStringList({"ALPHA", "Beta"}));

    // Another view's name, No: the dialog stays open with the title.
    messages.Clear();
    messages.Answer(IDNO);
    bool stayed = false;
    customize(w, [&](Config& d) {
        d.edTitle->setText("beta");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        stayed = d.isVisible() && d.edTitle->text() == "beta";
        d.reject();
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(messages.Texts().contains(question)) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Rows("select ViewName from GridColViews order by ViewID"), QStringList({"ALPHA", "Beta"}));

    // Yes: the other view's entry takes the layout; the view's own rows stay under its ID.
    messages.Clear();
    messages.Answer(IDYES);
    customize(w, [&](Config& d) {
        d.edTitle->setText("beta");
        selectOnly(d.SrcList, {"Department"});
        QTest::mouseClick(d.IncludeBtn, Qt::LeftButton);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(messages.Texts().contains(question));
    EXPECT_EQ(Rows("select ViewName from GridColViews order by ViewID"), QStringList({"ALPHA", "beta"}));
    EXPECT_EQ(Rows("select FieldName from GridColViewData where ViewID = 2 order by \"Order\""),
              QStringList({"ASSET_ID", "DESCRIPT", "Department"}));
    EXPECT_EQ(Rows("select FieldName from GridColViewData where ViewID = 1 order by \"Order\""),
              QStringList({"ASSET_ID", "DESCRIPT"}));
    EXPECT_EQ(Rows("select ViewID from GridColLastView"), QStringList({"2"}));
    EXPECT_EQ(g.cbView()->currentText(), "beta");
    w.close();
}

TEST_F(GridConfig, DeletingViewsFallsBackOnTheFirstInTheListUntilNoneIsLeft)
{
    QStringList sql = View(1, "Alpha", 1, {"ASSET_ID", "DESCRIPT"});
    sql << View(2, "Beta", 0, {"ASSET_ID", "Location"}, {"Location||Warehouse|2"})
        << View(3, "Gamma", 2, {"ASSET_ID", "AGroup"}) << Current(3, 4);
    Prepare(sql);
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    ASSERT_EQ(g.cbView()->currentText(), "Gamma");

    auto remove = [&] {
        messages.Answer(IDYES);
        QString title;
        customize(w, [&](Config& d) {
            title = d.edTitle->text();
            EXPECT_TRUE(d.btnDelete->isEnabled());
            QTest::mouseClick(d.btnDelete, Qt::LeftButton);
        });
        EXPECT_TRUE(messages.Texts().contains("Delete View " + title + "?\r\rAre you sure?"))
            << messages.Texts().join("\n").toStdString();
    };

    // The first view in the list's order is Beta (not the lowest ID), with its filter.
    remove();
    EXPECT_EQ(Rows("select ViewID from GridColViews order by ViewID"), QStringList({"1", "2"}));
    EXPECT_EQ(Rows("select count(*) from GridColViewData where ViewID = 3"), QStringList({"0"}));
    EXPECT_EQ(Rows("select FieldName from GridColData order by \"Order\""), QStringList({"ASSET_ID", "Location"}));
    EXPECT_EQ(Rows("select ViewID from GridColLastView"), QStringList({"2"}));
    EXPECT_EQ(Rows("select RTo from GridViewFilters where ViewID = 2"), QStringList({"Warehouse"}));
    EXPECT_EQ(g.cbView()->currentText(), "Beta");
    EXPECT_EQ(g.cxGrid()->RecordCount(),
              data.absCompanyDB.ScalarValue("select count(*) from tblAssets where Location = 'Warehouse'").toInt());

    remove();
    EXPECT_EQ(g.cbView()->currentText(), "Alpha");
    EXPECT_EQ(Rows("select FieldName from GridColData order by \"Order\""), QStringList({"ASSET_ID", "DESCRIPT"}));

    // The last one: an empty layout and no view chosen until the user picks one.
    remove();
    EXPECT_EQ(Rows("select count(*) from GridColViews"), QStringList({"0"}));
    EXPECT_EQ(Rows("select count(*) from GridColData"), QStringList({"0"}));
    EXPECT_EQ(Rows("select count(*) from GridColLastView"), QStringList({"0"}));
    EXPECT_EQ(g.cbView()->count(), 2);
    EXPECT_EQ(g.cbView()->currentIndex(), -1);
    EXPECT_LE(g.cxGrid()->ShownColumns().size(), 1);   // the task marker at most
    w.close();
}

TEST_F(GridConfig, TheListsMoveTitlesAndTheSubTotalsNeverRepeatAField)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    g.Save1Column();
    Config d(&w);
    // The sub-total lists as the main window hands them.
    QStringList names, fields;
    for (int i = 0; i < g.cbGroup1()->count(); ++i) {
        names << g.cbGroup1()->itemText(i);
        fields << g.cbGroup1()->itemData(i).toString();
    }
    d.GroupNames = names.join('\n');
    d.GroupFields = fields.join('\n');
    ShowActive(d);
    EXPECT_EQ(d.edTitle->text(), "Custom View");
    EXPECT_FALSE(d.btnDelete->isEnabled());
    const QStringList start = Texts(d.DstList);
    ASSERT_GE(start.size(), 3);
    EXPECT_FALSE(d.sbtnDown->isEnabled());

    // Three titles dragged onto the second selected title go in front of it, in their order.
    selectOnly(d.SrcList, {"GL Asset Account", "Department", "Serial Number"});
    d.ListDragDrop(d.DstList, d.SrcList, 1);
    EXPECT_EQ(d.ItemsMoved, 3);
    EXPECT_EQ(Texts(d.DstList).mid(0, 5),
              QStringList({start[0], "Department", "Serial Number", "GL Asset Account", start[1]}));
    // Up and Down exchange the selected title with its neighbour.
    d.DstList->clearSelection();
    d.DstList->setCurrentRow(1);
    EXPECT_TRUE(d.sbtnUp->isEnabled());
    QTest::mouseClick(d.sbtnUp, Qt::LeftButton);
    EXPECT_EQ(Texts(d.DstList).mid(0, 2), QStringList({"Department", start[0]}));
    QTest::mouseClick(d.sbtnDown, Qt::LeftButton);
    EXPECT_EQ(Texts(d.DstList).mid(0, 2), QStringList({start[0], "Department"}));
    // Dragging a title within the list moves it; dragging it onto the left list removes it.
    d.DstList->setCurrentRow(0);
    d.ListDragDrop(d.DstList, d.DstList, 2);
    EXPECT_EQ(Texts(d.DstList).at(2), start[0]);
    selectOnly(d.DstList, {"GL Asset Account"});
    d.ListDragDrop(d.SrcList, d.DstList, 0);
    EXPECT_FALSE(itemOf(d.DstList, "GL Asset Account"));
    EXPECT_TRUE(itemOf(d.SrcList, "GL Asset Account"));
    // "<<" empties the selection and disables saving; ">>" takes the whole group.
    QTest::mouseClick(d.ExAllBtn, Qt::LeftButton);
    EXPECT_EQ(d.DstList->count(), 0);
    EXPECT_FALSE(d.OKBtn->isEnabled());
    EXPECT_FALSE(d.ExcludeBtn->isEnabled());
    QTest::mouseClick(d.IncAllBtn, Qt::LeftButton);
    EXPECT_EQ(d.SrcList->count(), 0);
    EXPECT_FALSE(d.IncludeBtn->isEnabled());
    EXPECT_TRUE(d.OKBtn->isEnabled());
    // Another group offers only what is not selected yet.
    d.GrpList->setCurrentRow(1);
    EXPECT_GT(d.SrcList->count(), 0);
    for (const QString& t : Texts(d.SrcList))
        EXPECT_FALSE(itemOf(d.DstList, t)) << t.toStdString();

    // The same field in both sub-total combos leaves the second on "None".
    Choose(d.cbGroup1, "Location");
    Choose(d.cbGroup2, "Group");
    EXPECT_EQ(d.cbGroup2->currentText(), "Group");
    Choose(d.cbGroup1, "Group");
    EXPECT_EQ(d.cbGroup2->currentText(), "None");
    EXPECT_LT(d.cbGroup2->findText("Group"), 0);
    Choose(d.cbGroup1, "None");
    EXPECT_FALSE(d.cbGroup2->isEnabled());
    // Filter 1: dates take the date editors, the asset ID the text editors, "None" neither.
    Choose(d.cbRange, "Service Date");
    EXPECT_TRUE(d.edtRFrom->isVisibleTo(&d) && d.edtRFrom->isEnabled());
    EXPECT_FALSE(d.edRFrom->isVisibleTo(&d));
    Choose(d.cbRange, "Asset ID");
    EXPECT_TRUE(d.edRFrom->isVisibleTo(&d) && d.edRFrom->isEnabled());
    Choose(d.cbRange, "None");
    EXPECT_FALSE(d.edRFrom->isEnabled());
    Screenshot(d, "gridconfig-moves");
    d.reject();
    w.close();
}

TEST_F(GridConfig, AddNewWithoutImportFilesANewViewThroughTheDialog)
{
    Prepare(View(1, "Plain", 0, {"ASSET_ID", "DESCRIPT"}));
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    messages.Answer(IDNO);   // no import
    OnModal<Config>([&](Config& d) {
        EXPECT_EQ(d.edTitle->text(), "Custom View");
        d.edTitle->setText("Fresh");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    g.cbView()->setCurrentIndex(0);
    g.ViewSelectTimer();
    Settle();
    bool asked = false;
    for (const auto& m : messages.Shown())
        if (m.text == "Do you want to import a custom view from a different database?")
            asked = m.caption == "Add New Custom View";
    EXPECT_TRUE(asked) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Rows("select ViewName, ViewOrder from GridColViews order by ViewID"), QStringList({"Plain|0", "Fresh|1"}));
    EXPECT_EQ(g.cbView()->currentText(), "Fresh");

    // Cancelled: back on the view shown before, which is also what the next open selects.
    messages.Answer(IDNO);
    OnModal<Config>([](Config& d) { d.reject(); });
    g.cbView()->setCurrentIndex(0);
    g.ViewSelectTimer();
    Settle();
    EXPECT_EQ(g.cbView()->currentText(), "Fresh");
    EXPECT_EQ(AppProps()->SelectedView, g.cbView()->currentIndex());
    EXPECT_EQ(Rows("select count(*) from GridColViews"), QStringList({"2"}));
    w.close();
}

TEST_F(GridConfig, AChangedLayoutIsSavedBeforeSwitchingViewsWhenTheUserSaysSo)
{
    QStringList sql = View(1, "Plain", 0, {"ASSET_ID", "DESCRIPT", "Location"});
    sql << View(2, "Other", 1, {"ASSET_ID", "AGroup"}) << Current(1, 2);
    Prepare(sql);
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    ASSERT_EQ(g.cbView()->currentText(), "Plain");

    // From a changed saved view: Yes saves it from the screen before the other is applied.
    Choose(g.cbGroup1(), "Location");
    g.GroupSelectTimer();
    ASSERT_TRUE(w.GridModified());
    messages.Answer(IDYES);
    g.cbView()->setCurrentIndex(3);
    g.ViewSelectTimer();
    EXPECT_TRUE(messages.Texts().contains("Save changes to your custom view: Plain ?"))
        << messages.Texts().join("\n").toStdString();
    // (Saved from the screen, the names are the grid's columns'.)
    EXPECT_EQ(Rows("select upper(FieldName), visible from GridColViewData where ViewID = 1 order by \"Order\""),
              QStringList({"ASSET_ID|1", "DESCRIPT|1", "LOCATION|4"}));
    EXPECT_EQ(g.cbView()->currentText(), "Other");
    EXPECT_EQ(Rows("select FieldName from GridColData order by \"Order\""), QStringList({"ASSET_ID", "AGroup"}));

    // From the changed standard view to a saved one: Yes files the layout as a new view first.
    g.cbView()->setCurrentIndex(1);
    g.ViewSelectTimer();
    ASSERT_EQ(g.cbView()->currentText(), "Standard View");
    Choose(g.cbGroup1(), "Group");
    g.GroupSelectTimer();
    ASSERT_TRUE(w.GridModified());
    messages.Clear();
    messages.Answer(IDYES);
    bool asked = false;
    OnModal<Config>([&](Config& d) {
        asked = true;
        EXPECT_EQ(d.ViewID, "0");
        EXPECT_EQ(d.cbGroup1->currentText(), "Group");
        d.edTitle->setText("Kept");
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    g.cbView()->setCurrentIndex(2);
    g.ViewSelectTimer();
    Settle();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(messages.Texts().contains("Save your custom view settings?"));
    EXPECT_EQ(Rows("select ViewID, ViewName, ViewOrder from GridColViews where ViewName = 'Kept'"),
              QStringList({"3|Kept|2"}));
    EXPECT_TRUE(Rows("select upper(FieldName), visible from GridColViewData where ViewID = 3").contains("AGROUP|4"));
    // The target view is the one applied.
    EXPECT_EQ(g.cbView()->currentText(), "Plain");
    EXPECT_EQ(Rows("select ViewID from GridColLastView"), QStringList({"1"}));
    EXPECT_EQ(Rows("select upper(FieldName) from GridColData order by \"Order\""),
              QStringList({"ASSET_ID", "DESCRIPT", "LOCATION"}));
    w.close();
}

TEST_F(GridConfig, LayoutFieldsMatchTheCatalogueInAnyCaseAndUnknownOnesAreReportedAndDropped)
{
    QStringList sql = View(1, "Odd", 0, {"ASSET_ID"});
    sql << Current(1, 2);
    Prepare(sql);
    TZelqData data;
    TNewMain w;
    Open(w);
    // A layout written by another version: a field in other letters, one the catalogue lacks.
    data.absCompanyDB.Execute(
        "insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") values "
        "('SERV_DATE', 'In Service', 80, 2, 1, 1, 2), ('NOSUCH', 'Ghost', 80, 0, 0, 1, 3)");
    Config d(&w);
    d.ViewID = "1";
    d.ViewName = "Odd";
    ShowActive(d);
    EXPECT_TRUE(messages.Texts().contains("Unable to find default column specification for: Ghost"))
        << messages.Texts().join("\n").toStdString();
    // The layout's own title for the field the catalogue spells otherwise.
    EXPECT_EQ(Texts(d.DstList), QStringList({"Asset ID", "In Service"}));
    EXPECT_FALSE(itemOf(d.SrcList, "Service Date"));
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Rows("select FieldName, Title from GridColData order by \"Order\""),
              QStringList({"ASSET_ID|Asset ID", "Serv_Date|In Service"}));
    w.close();
}

// The sub-total lists hold, group by group, the catalogue's titles whose field name matches
// the group's name or stem in any letter case ("_" standing for one character, as the
// engine's like reads it), each group in the catalogue's order.
TEST_F(GridConfig, TheSubTotalListsHoldTheCatalogueTitlesOfEachGroupInOrder)
{
    // Names that only a careless match would take or leave.
    Prepare({"insert into GridColDataDefaults (GridColDefaults, FieldName, Title, DefaultWidth, DefaultAlignment, "
             "DefaultTitleAlignment, DefaultView) values (9001, 'Gl_Zed', 'Zed Account', 50, 0, 0, 0), "
             "(9002, 'GLX', 'Not a GL', 50, 0, 0, 0), (9003, 'TAXxCLASS', 'Class Too', 50, 0, 0, 0), "
             "(9004, 'AMT_TYPES', 'Not a Type', 50, 0, 0, 0), (9000, 'LIFE_', 'Bare Life', 50, 0, 0, 0)"});
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    QStringList expected{"None"};
    for (const char* pattern : {"agroup", "location", "department", "gl\\_%", "custodian", "physicallocation",
                                "condition", "method\\_%", "life\\_%", "convid\\_%", "tax_class", "personal_p",
                                "list_prop", "amt_type", "ace_type"})
        for (const QVariantList& r : ZelqData()->absCompanyDB.Rows(
                 "select Title from GridColDataDefaults where lower(FieldName) like ? escape '\\' "
                 "order by GridColDefaults",
                 tdb::Params::Positional({QString::fromLatin1(pattern)})))
            expected << r.value(0).toString();
    QStringList titles;
    for (int i = 0; i < g.cbGroup1()->count(); ++i)
        titles << g.cbGroup1()->itemText(i);
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE(titles.contains("Zed Account"));
    EXPECT_TRUE(titles.contains("Class Too"));
    EXPECT_TRUE(titles.contains("Bare Life"));
    EXPECT_FALSE(titles.contains("Not a GL"));
    EXPECT_FALSE(titles.contains("Not a Type"));
    EXPECT_GT(titles.size(), 20);
}
