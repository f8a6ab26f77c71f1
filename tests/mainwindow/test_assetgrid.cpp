// The asset grid in the real window on a copy of the sample company: its rows and
// display texts, search, sort, two-level sub-totals against SQL sums, the filters and
// switches, the selected asset, and the layout kept in the company file.
#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives every test a private home folder and its own copy of the sample company, so edits in one
// test don't reach the next. The usual path is: change the closed file with prepare() or
// addColumns(), build TZelqData and TNewMain, call open(), then drive the grid's controls and
// compare what it shows with SQL on the same data. File changes that the layout or filters depend
// on have to come before open(), which loads them.
class AssetGrid : public ::testing::Test
{
protected:
    // The application state, properties and message routine are globals shared by the whole test
    // process, so they are set here before any window exists. An empty path means the sample could
    // not be copied, and the fatal assertion then keeps the test body from running.
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        path = CopyShippedSample(home, "Grid.ozra");
        ASSERT_FALSE(path.isEmpty());
    }
    // Runs even after a failed assertion in the test body, so the globals set in SetUp() are put
    // back for the next test.
    void TearDown() override
    {
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // Runs statements on the company file while it is closed.
    void prepare(const QStringList& statements)
    {
        // The connection is local to this function and ends with it, before the window opens the
        // same file.
        tdb::Database db;
        db.Open(path);
        for (const QString& s : statements)
            db.Execute(s);
    }
    // Puts columns into the current layout (after the standard view's).
    void addColumns(const QStringList& fields)
    {
        QStringList sql;
        // Order numbers start at 100 and count up, so the added columns keep the order of the
        // list: the first field gets 100, the second 101. The field name doubles as the title, and
        // the visible value 1 means shown and not grouped.
        int order = 100;
        for (const QString& f : fields)
            sql << QString("insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
                           "values ('%1', '%1', 80, 2, 1, 1, %2)").arg(f).arg(order++);
        prepare(sql);
    }
    // Opens the company through the real menu command, with the file name supplied beforehand in
    // place of a file dialog. The main panel being in front is taken as the sign of success; if it
    // isn't, the messages shown so far are printed with the failure.
    void open(TNewMain& w)
    {
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
    }
    static TAssetGrid& grid(TNewMain& w) { return *w.AssetGrid(); }
    // Goes from the asset ID to its record key, then to its present row position, so the result
    // doesn't depend on sort order. A negative position returns a marker text, which keeps a
    // filtered-out row apart from a cell that is merely empty.
    static QString cell(TNewMain& w, const QString& id, const QString& column)
    {
        tgrid::GridModel* m = grid(w).cxGrid()->Model();
        const int pos = m->PositionOfKey(m->FindKey("ASSET_ID", id));
        return pos < 0 ? QString("<hidden>") : m->CellText(pos, m->ColumnIndex(column));
    }
    // Queries through the data module's own connection, so the result reflects what the grid has
    // just written to its layout and filter tables.
    static QVariant sql(TZelqData& d, const QString& s) { return d.absCompanyDB.ScalarValue(s); }
    // Picks an entry the way a user does. Qt emits activated() for user input but not for
    // setCurrentIndex(), so the signal is sent by hand to reach handlers connected to it.
    static void choose(QComboBox* combo, const QString& caption)
    {
        // findText() gives -1 for a missing caption; the check stops before that value would clear
        // the combo's selection.
        const int i = combo->findText(caption);
        ASSERT_GE(i, 0) << caption.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }
    // Replaces the whole search text and presses Return, which starts the search. Pressing Return
    // again without changing the text continues to the next match, so tests do that directly.
    static void search(TNewMain& w, const QString& text)
    {
        grid(w).btnedtFind()->setText(text);
        QTest::keyClick(grid(w).btnedtFind(), Qt::Key_Return);
    }
    static void shot(QWidget& w, const QString& name)
    {
        EXPECT_TRUE(w.grab().save(QDir(TestHome::outputDir()).filePath(name)));
    }

    TestHome home;
    ScriptedMessages messages;
    QString path;
};

} // namespace

// Checks how stored values become cell text. A few rows are first changed to hold NULLs and a
// bonus, then one table of cases compares the formatted text, and the footer is compared with a
// sum made by SQL.
TEST_F(AssetGrid, ListsEveryAssetWithTheDisplayTextsOfItsColumns)
{
    prepare({"update tblAssets set NEW_USED = 0 where ASSET_ID = '00003'",
             "update tblAssets set NEW_USED = null, LIFE_TAX = null where ASSET_ID = '00004'",
             "update tblAssets set BASIS_TAX = 10000, Bonus_TAX = 4000, RATE1_TAX = 0.0375 where ASSET_ID = '00005'",
             "update tblAssets set BASIS_TAX = 10000, Bonus_TAX = null, RATE1_TAX = null where ASSET_ID = '00006'",
             "update tblAssets set METHOD_TAX = null where ASSET_ID = '00007'"});
    addColumns({"LIFE_TAX", "METHOD_TAX", "NEW_USED", "TABLES", "BASIS_TAX", "RATE1_TAX", "COST_TAX"});
    // The data module is declared before the window, so C++ destroys the window first and the data
    // it works on is still there. The other tests keep the same order.
    TZelqData data;
    TNewMain w;
    w.resize(1200, 700);
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    EXPECT_EQ(w.pcMain()->count(), 8);
    EXPECT_EQ(w.pcMain()->currentIndex(), 1);
    EXPECT_EQ(w.pcMain()->tabText(1), "&Asset Listing");
    // The asset listing and the side pages (tasks, file cabinet, notes, CIP).
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(w.pcMain()->isTabEnabled(i)) << i;  // the listing, the asset pages and the side pages
    // Compares the grid with the file's own count; the label check after it pins the sample's size
    // at 32 assets.
    EXPECT_EQ(g.cxGrid()->RecordCount(), sql(data, "select count(*) from tblAssets").toInt());
    EXPECT_EQ(g.lblTotRecs()->text(), " Total Records: 32");
    // The layout's columns, the task marker first.
    const QStringList shown = g.cxGrid()->ShownColumns();
    // Checked fatally because first() below needs a list that isn't empty.
    ASSERT_GE(shown.size(), 8);
    EXPECT_EQ(shown.first(), "ImageTask");
    EXPECT_EQ(shown.mid(1, 2), QStringList({"ASSET_ID", "DESCRIPT"}));
    EXPECT_EQ(g.cxGrid()->ColumnCaption("DESCRIPT"), "Description");

    struct Case { const char* id; const char* column; const char* text; };
    // The edge values come from the updates above. For 00005 the basis is 10,000 less a bonus of
    // 4,000, shown as 6,000.00, and the rate 0.0375 is shown as 3.75%. For 00006 a NULL bonus
    // takes nothing off the basis, while a NULL rate gives an empty cell and not 0%. A NULL in
    // NEW_USED reads as Used, the same as 0.
    const Case cases[] = {
        // One picture for the life column, whatever the row's method.
        {"00001", "LIFE_TAX", "39.0"},
        {"00021", "LIFE_TAX", "20.0"},       // straight line
        {"00023", "LIFE_TAX", "15.0"},       // amortised
        {"00007", "LIFE_TAX", "5.0"},        // no method
        {"00004", "LIFE_TAX", "0.0"},        // an empty life counts as 0
        {"00001", "NEW_USED", "New"},
        {"00003", "NEW_USED", "Used"},
        {"00004", "NEW_USED", "Used"},
        {"00003", "TABLES", "Yes"},
        {"00001", "TABLES", "No"},
        {"00005", "BASIS_TAX", "6,000.00"},  // basis less bonus
        {"00006", "BASIS_TAX", "10,000.00"},
        {"00005", "RATE1_TAX", "3.75%"},
        {"00006", "RATE1_TAX", ""},
        {"00001", "COST_TAX", "850,000.00"}, // the asset table's money picture
        {"00001", "DESCRIPT", "Office building - 1200 Industrial Pkwy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell(w, c.id, c.column), c.text) << c.id << " " << c.column;
    // The whole view's footer sums the money column in SQL.
    const auto& items = g.cxGrid()->Model()->Summaries();
    // SummaryValue() takes the index of a summary, not a column name, so the one on COST_TAX is
    // looked up first. It stays -1 when the column has no summary.
    int cost = -1;
    for (int i = 0; i < int(items.size()); ++i)
        if (items[i].column == "COST_TAX")
            cost = i;
    ASSERT_GE(cost, 0);
    // Group -1 stands for the whole view. SQLite's total() returns a floating-point number, 0.0
    // when there is nothing to add, so the two are compared within half a cent.
    EXPECT_NEAR(g.cxGrid()->Model()->SummaryValue(-1, cost).toDouble(),
                sql(data, "select total(COST_TAX) from tblAssets").toDouble(), 0.005);
    EXPECT_EQ(g.cxGrid()->FooterCaptionText(-1), "Grand Total");
    shot(w, "assetgrid-list.png");
    w.close();
}

// Checks that search text is matched as plain characters: apostrophes and percent signs have no
// special meaning, and letter case is ignored even for accented letters. It also covers repeated
// presses, no match and blank input.
TEST_F(AssetGrid, SearchFindsTermsLiterallyInAnyCaseAndPastEmptyColumns)
{
    prepare({"update tblAssets set SERIAL_NUM = null where ASSET_ID = '00004'",
             "update tblAssets set DESCRIPT = 'Éclairage atelier' where ASSET_ID = '00009'",
             "update tblAssets set DESCRIPT = 'Discount 50% off' where ASSET_ID = '00012'"});
    // Puts the serial number column into the layout, so the search for "forklift" has to cope with
    // the NULL set on row 00004.
    addColumns({"SERIAL_NUM", "SEC_VENDOR"});
    TZelqData data;
    TNewMain w;
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    struct Case { const char* text; const char* found; };
    const Case cases[] = {
        {"BOB'S", "00028"},          // an apostrophe is searched as it stands
        {"forklift", "00004"},       // a NULL serial number leaves the row searchable
        {"ÉCLAIRAGE", "00009"},      // case folds beyond ASCII
        {"\"50% off\"", "00012"},    // quotes stripped, percent literal
    };
    for (const Case& c : cases) {
        // Moves the focus back to the first row, so the ID found can't be left over from the case
        // before.
        g.cxGrid()->FocusKey(g.cxGrid()->Model()->KeyAt(0));
        messages.Clear();
        search(w, c.text);
        EXPECT_EQ(w.SelectedAssetID(), c.found) << c.text;
        EXPECT_TRUE(messages.Shown().empty()) << c.text;
    }
    // A percent sign is no wildcard: "5%" does not occur anywhere.
    messages.Clear();
    // Row 00012 holds "50% off", where the percent sign follows a 0. As a wildcard, "5%" would
    // match it; taken literally it doesn't, so one message is expected.
    search(w, "5%");
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown().front().text.contains("No matches found.")) << messages.Texts().join("|").toStdString();
    // Two terms: each press moves to the next match and after the last one to the first.
    messages.Clear();
    // The semicolon separates alternative terms. Return is pressed three times in all: the first
    // lands on 00004, the second on 00011, and the third wraps round to 00004 again.
    search(w, "forklift; drill press");
    const QString first = w.SelectedAssetID();
    QTest::keyClick(g.btnedtFind(), Qt::Key_Return);
    const QString second = w.SelectedAssetID();
    QTest::keyClick(g.btnedtFind(), Qt::Key_Return);
    EXPECT_EQ(QStringList({first, second}).join(","), "00004,00011");
    EXPECT_EQ(w.SelectedAssetID(), first);
    // Blanks only: nothing happens.
    messages.Clear();
    search(w, "   ");
    EXPECT_TRUE(messages.Shown().empty());
    w.close();
}

// Clicks the real header and checks the two ends of the list against an order made by SQL, first
// ascending and then descending.
TEST_F(AssetGrid, AHeaderClickSortsByItsColumnAndAgainTheOtherWay)
{
    TZelqData data;
    TNewMain w;
    w.show();
    open(w);
    tgrid::GridView* v = grid(w).cxGrid();
    const int col = v->Model()->ColumnIndex("DESCRIPT");
    QHeaderView* header = v->Tree()->header();
    // SQLite's nocase collation ignores case for ASCII letters, which gives the order the grid is
    // expected to follow. The IDs at either end are the ones compared.
    const QStringList expected = [&] {
        QStringList out;
        for (const QVariantList& r : data.absCompanyDB.Rows("select ASSET_ID from tblAssets order by DESCRIPT collate nocase"))
            out << r[0].toString();
        return out;
    }();
    // The click is aimed a few pixels inside the section, in viewport coordinates. The position is
    // worked out again for the second click, as it depends on the header's current layout and
    // scrolling.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(col) + 5, 5));
    EXPECT_EQ(cell(w, expected.first(), "ASSET_ID"), expected.first());
    EXPECT_EQ(v->Model()->PositionOfKey(v->Model()->FindKey("ASSET_ID", expected.first())), 0);
    // With 32 rows counted from 0, position 31 is the last; after the second click the same asset
    // must be at position 0.
    EXPECT_EQ(v->Model()->PositionOfKey(v->Model()->FindKey("ASSET_ID", expected.last())), 31);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(col) + 5, 5));
    EXPECT_EQ(v->Model()->PositionOfKey(v->Model()->FindKey("ASSET_ID", expected.last())), 0);
    EXPECT_EQ(TAssetGrid::IndexSelEndOk(4), "AGROUP");
    // An index that has no field gives an empty name.
    EXPECT_EQ(TAssetGrid::IndexSelEndOk(9), "");
    w.close();
}

// Groups by two fields through the combo boxes, then checks the recorded layout, the count and sum
// of every group, the footer caption, and that clearing the first level removes both.
TEST_F(AssetGrid, TwoLevelSubTotalsMatchTheSqlSumsAndTravelWithTheLayout)
{
    addColumns({"COST_TAX"});
    TZelqData data;
    TNewMain w;
    w.resize(1200, 800);
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    choose(g.cbGroup1(), "Group");
    // Regrouping may finish after the choice returns, so the test runs the event loop until the
    // level count changes, for at most three seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.cxGrid()->GroupingLevels() == 1; }, 3000));
    EXPECT_TRUE(g.cbGroup2()->isEnabled());
    // A field used by the first level is withdrawn from the second, so the same field can't be
    // grouped twice.
    EXPECT_EQ(g.cbGroup2()->findText("Group"), -1);
    choose(g.cbGroup2(), "Location");
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.cxGrid()->GroupingLevels() == 2; }, 3000));
    EXPECT_EQ(g.cxGrid()->Grouping(), QStringList({"AGROUP", "LOCATION"}));
    // The layout table records both levels (shown columns: 4 and 5).
    EXPECT_EQ(sql(data, "select visible from GridColData where lower(FieldName) = 'agroup'").toInt(), 4);
    EXPECT_EQ(sql(data, "select visible from GridColData where lower(FieldName) = 'location'").toInt(), 5);

    tgrid::GridModel* m = g.cxGrid()->Model();
    int cost = -1;
    for (int i = 0; i < int(m->Summaries().size()); ++i)
        if (m->Summaries()[i].column == "COST_TAX")
            cost = i;
    ASSERT_GE(cost, 0);
    // Holds the record count and cost total for both levels in one map. Inner groups use the key
    // "outer|inner", such as "Vehicles|Warehouse"; outer groups use their value alone.
    std::map<QString, std::pair<int, double>> expected;
    for (const QVariantList& r : data.absCompanyDB.Rows(
             "select AGROUP, LOCATION, count(*), total(COST_TAX) from tblAssets group by AGROUP, LOCATION"))
        expected[r[0].toString() + "|" + r[1].toString()] = {r[2].toInt(), r[3].toDouble()};
    for (const QVariantList& r : data.absCompanyDB.Rows("select AGROUP, count(*), total(COST_TAX) from tblAssets group by AGROUP"))
        expected[r[0].toString()] = {r[1].toInt(), r[2].toDouble()};
    int checked = 0;
    for (int gi = 0; gi < m->GroupCount(); ++gi) {
        QString key = m->GroupValue(gi).toString();
        // Levels count from 0, so level 1 is the inner one. A location can occur under several
        // asset groups, and the parent's value is needed to tell those apart.
        if (m->GroupLevel(gi) == 1)
            key = m->GroupValue(m->GroupParent(gi)).toString() + "|" + key;
        ASSERT_TRUE(expected.count(key)) << key.toStdString();
        EXPECT_EQ(m->GroupRecordCount(gi), expected[key].first) << key.toStdString();
        EXPECT_NEAR(m->SummaryValue(gi, cost).toDouble(), expected[key].second, 0.005) << key.toStdString();
        ++checked;
    }
    // The loop shows that each group in the grid is expected; this count shows that no expected
    // group is absent from the grid.
    EXPECT_EQ(checked, int(expected.size()));
    EXPECT_NEAR(m->SummaryValue(-1, cost).toDouble(), sql(data, "select total(COST_TAX) from tblAssets").toDouble(), 0.005);
    // Footer captions: outer value, inner value, " Total".
    int vehiclesWarehouse = -1;
    for (int gi = 0; gi < m->GroupCount(); ++gi)
        if (m->GroupLevel(gi) == 1 && m->GroupValue(gi) == "Warehouse" && m->GroupValue(m->GroupParent(gi)) == "Vehicles")
            vehiclesWarehouse = gi;
    ASSERT_GE(vehiclesWarehouse, 0);
    EXPECT_EQ(g.cxGrid()->FooterCaptionText(vehiclesWarehouse), "Vehicles : Warehouse Total");
    // Locating an asset inside a collapsed group expands it.
    g.cxGrid()->CollapseAll();
    // All groups are closed at this point, so the row has to be brought into view before it can
    // become the selected one.
    w.SetSelectedAssetID("00018");
    EXPECT_EQ(w.SelectedAssetID(), "00018");
    g.cxGrid()->ExpandAll();
    QTest::qWait(50);
    shot(w, "assetgrid-grouped.png");

    // Clearing the first level is recorded too.
    choose(g.cbGroup1(), "None");
    // Only the first level was set to None, yet the second must go with it: an inner level can't
    // stand without an outer one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.cxGrid()->GroupingLevels() == 0; }, 3000));
    EXPECT_FALSE(g.cbGroup2()->isEnabled());
    // Grouped columns are stored with a visible value above 1: 4 and 5 for the two levels here,
    // and 2 for a hidden grouped column. No such row may remain.
    EXPECT_EQ(sql(data, "select count(*) from GridColData where visible > 1").toInt(), 0);
    w.close();
}

// Filters by service date, then combines that with the switch for disposed assets, and finally
// selects an asset that the filter hides.
TEST_F(AssetGrid, ADateRangeComparesAsDatesAcrossTheYearBoundary)
{
    // One date lies a day before the range and the other on its last day. Compared as text in the
    // stored m/d/yyyy form, 12/31/2021 would fall between 1/1/2022 and 12/31/2022 and be let in;
    // compared as dates it is left out.
    prepare({"update tblAssets set SERV_DATE = '2021-12-31' where ASSET_ID = '00006'",
             "update tblAssets set SERV_DATE = '2022-12-31' where ASSET_ID = '00007'"});
    TZelqData data;
    TNewMain w;
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    choose(g.cbRange(), "Service Date");
    auto* from = w.findChild<QDateEdit*>("edtRFrom");
    auto* to = w.findChild<QDateEdit*>("edtRTo");
    ASSERT_TRUE(from && to);
    EXPECT_TRUE(from->isVisible());
    from->setDate(QDate(2022, 1, 1));
    to->setDate(QDate(2022, 12, 31));
    // Setting the dates from code is followed by a direct call to the exit handler, which applies
    // the range as leaving the field would.
    g.edToExit(to);
    const int inYear = sql(data, "select count(*) from tblAssets where SERV_DATE between '2022-01-01' and '2022-12-31'").toInt();
    EXPECT_EQ(g.cxGrid()->RecordCount(), inYear);
    EXPECT_EQ(cell(w, "00006", "ASSET_ID"), "<hidden>");
    EXPECT_EQ(cell(w, "00007", "ASSET_ID"), "00007");
    // The range is one GridFilter row with dates written without leading zeros. FieldType tells
    // the conditions apart: 1 is a range, 2 a checked value, 3 hides disposals and 4 hides
    // expensed assets.
    EXPECT_EQ(sql(data, "select RFrom || '-' || RTo || '-' || FieldType from GridFilter").toString(), "1/1/2022-12/31/2022-1");
    EXPECT_EQ(g.lblTotRecs()->text(), " Total Records: " + QString::number(inYear));

    // Hiding disposals keeps the range: two rows, and the disposed asset goes.
    g.cbIncDisp()->click();
    EXPECT_EQ(sql(data, "select count(*) from GridFilter").toInt(), 2);
    EXPECT_EQ(sql(data, "select count(*) from GridFilter where FieldType = 3").toInt(), 1);
    g.cbIncDisp()->click();
    choose(g.cbRange(), "None");
    // With no range and disposals included again, all 32 rows are back. The next click then shows
    // the disposal switch by itself, which removes one asset, 00017.
    EXPECT_EQ(g.cxGrid()->RecordCount(), 32);
    g.cbIncDisp()->click();
    EXPECT_EQ(g.cxGrid()->RecordCount(), 31);
    EXPECT_EQ(cell(w, "00017", "ASSET_ID"), "<hidden>");

    // An ID the filter hides leaves the focus and the count as they were.
    w.SetSelectedAssetID("00010");
    ASSERT_EQ(w.SelectedAssetID(), "00010");
    // A marker text that any update of the count would overwrite, so finding it unchanged shows
    // that the label was not touched.
    g.lblTotRecs()->setText("unchanged");
    w.SetSelectedAssetID("00017");
    EXPECT_EQ(w.SelectedAssetID(), "00010");
    EXPECT_EQ(g.lblTotRecs()->text(), "unchanged");
    w.close();
}

// Sets up filters and a column in one session, closes it, and opens the same file again to see
// them restored. The inner block ends the first window and data module before the second pair is
// created.
TEST_F(AssetGrid, ExpensedAssetsStayHiddenOnceAndTheFilterComesBackWithTheFile)
{
    {
        TZelqData data;
        TNewMain w;
        w.show();
        open(w);
        TAssetGrid& g = grid(w);
        EXPECT_EQ(g.cbIncExpAssets()->text(), "Include Expensed Assets");
        g.cbIncExpAssets()->click();
        EXPECT_EQ(cell(w, "00027", "ASSET_ID"), "<hidden>");
        EXPECT_EQ(cell(w, "00001", "ASSET_ID"), "00001");
        // Unchecked again through a reload: still one exclusion row.
        g.LoadGrid(false);
        EXPECT_FALSE(g.cbIncExpAssets()->isChecked());
        // Calls the handler while the box is already unchecked. Adding the exclusion without
        // regard to the one already stored would leave two rows of type 4.
        g.cbIncExpAssetsClick(g.cbIncExpAssets());
        EXPECT_EQ(sql(data, "select count(*) from GridFilter where FieldType = 4").toInt(), 1);
        // A Filter 1 change keeps them hidden.
        choose(g.cbRange(), "Asset ID");
        w.findChild<QLineEdit*>("edRFrom")->setText("00020");
        w.findChild<QLineEdit*>("edRTo")->setText("00030");
        g.edToExit(w.findChild<QLineEdit*>("edRTo"));
        // The range covers eleven IDs, 00020 to 00030; taking out the expensed 00027 leaves 10.
        EXPECT_EQ(g.cxGrid()->RecordCount(), 10);   // 00020..00030 without 00027
        // Three locations checked: three rows, one in-list condition.
        choose(g.cbRangeMulti(), "Location");
        TCheckCombo* values = g.cbMultiSel();
        ASSERT_TRUE(values->isEnabled());
        // Checks every location but Elm St Rental. The record count staying at 10 below means that
        // no asset in the ID range is at that location.
        for (int i = 0; i < values->Count(); ++i)
            values->SetChecked(i, values->ItemText(i) != "Elm St Rental");
        g.edToExit(values);
        EXPECT_EQ(sql(data, "select count(*) from GridFilter where FieldType = 2").toInt(), 3);
        EXPECT_EQ(g.cxGrid()->RecordCount(), 10);
        // Another Filter 2 field remembers the checked locations; coming back checks them.
        choose(g.cbRangeMulti(), "Group");
        EXPECT_EQ(sql(data, "select count(*) from GridFilterMultiHistory where FieldName = 'Location'").toInt(), 3);
        // The list now belongs to Group, so nothing is checked; the three locations wait in the
        // history table until Location is chosen again.
        EXPECT_TRUE(values->CheckedTexts().isEmpty());
        choose(g.cbRangeMulti(), "Location");
        EXPECT_EQ(values->CheckedTexts().size(), 3);
        g.edToExit(values);
        EXPECT_EQ(g.cxGrid()->RecordCount(), 10);
        // A layout column, and the selected asset.
        g.cxGrid()->SetColumnVisible("SEC_VENDOR", true);
        g.cxGrid()->SetColumnCaption("SEC_VENDOR", "Vendor");
        // Writes the changed column visibility and caption to the layout, where the second session
        // reads them.
        g.Save1Column();
        w.SetSelectedAssetID("00025");
        w.Close1Click();
    }
    TZelqData data;
    TNewMain w;
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    // From here on nothing is set by the test: the switches, range, checked locations, row count
    // and column caption all come from the file.
    EXPECT_FALSE(g.cbIncExpAssets()->isChecked());
    EXPECT_TRUE(g.cbIncDisp()->isChecked());
    EXPECT_EQ(g.cbRange()->currentText(), "Asset ID");
    EXPECT_EQ(w.findChild<QLineEdit*>("edRFrom")->text(), "00020");
    EXPECT_EQ(g.cbRangeMulti()->currentText(), "Location");
    EXPECT_EQ(g.cbMultiSel()->CheckedTexts().size(), 3);
    EXPECT_EQ(g.cxGrid()->RecordCount(), 10);
    EXPECT_TRUE(g.cxGrid()->ColumnVisible("SEC_VENDOR"));
    EXPECT_EQ(g.cxGrid()->ColumnCaption("SEC_VENDOR"), "Vendor");
    w.close();
}

// Filter 2's list of values, clicked as a user clicks it: each check is applied at once and
// the list stays open for the next; the grid and its count show what the list shows.
TEST_F(AssetGrid, EachCheckInTheFilterTwoListAppliesAtOnce)
{
    TZelqData data;
    TNewMain w;
    w.resize(1200, 700);
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    choose(g.cbRangeMulti(), "Location");
    TCheckCombo* values = g.cbMultiSel();
    ASSERT_TRUE(values->isEnabled());
    auto* button = values->findChild<QToolButton*>("cbMultiSelButton");
    ASSERT_TRUE(button);
    QMenu* menu = values->Menu();
    const int hq = sql(data, "select count(*) from tblAssets where LOCATION = 'Headquarters'").toInt();
    const int both = sql(data, "select count(*) from tblAssets where LOCATION in ('Headquarters', 'Elm St Rental')").toInt();
    // Needs at least one asset in Elm St Rental; otherwise the counts for one and for two checks
    // would be equal and prove nothing.
    ASSERT_GT(both, hq);
    // What the filter table, grid, menu, label and button showed right after a click. The values
    // are collected while the menu is open and checked once it has closed.
    struct Step { int rows, records; bool open; QString label, shown; };
    std::vector<Step> steps;
    // Clicks the menu entry with the given text at its centre, lets pending events run, and
    // records the state. A step is added even if no entry matches, so a wrong text shows up as
    // wrong values.
    auto click = [&](const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        QApplication::processEvents();
        steps.push_back({sql(data, "select count(*) from GridFilter where FieldType = 2").toInt(),
                         g.cxGrid()->RecordCount(), menu->isVisible(), g.lblTotRecs()->text(), button->text()});
    };
    // Opening a tool button's menu blocks until the menu closes, so the clicks must be queued
    // before the button is pressed. They run inside the menu's own event loop, and closing the
    // menu at the end lets the press return.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        click("Headquarters");
        click("Elm St Rental");
        shot(w, "grid-filter2-two-checks.png");
        click("Headquarters");
        menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(steps.size(), 3u);
    // Checking Headquarters stores one row, adding Elm St Rental makes two, and unchecking
    // Headquarters leaves one, with the records of Elm St Rental alone: both - hq.
    const int expected[3][2] = {{1, hq}, {2, both}, {1, both - hq}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].rows, expected[i][0]);
        EXPECT_EQ(steps[i].records, expected[i][1]);
        EXPECT_TRUE(steps[i].open);
        EXPECT_EQ(steps[i].label, " Total Records: " + QString::number(expected[i][1]));
    }
    // The button has room for a short caption, so "Headquarters" is cut to six letters and three
    // dots.
    EXPECT_EQ(steps[0].shown, "Headqu...");
    EXPECT_EQ(values->CheckedTexts(), QStringList{"Elm St Rental"});
    EXPECT_EQ(g.cxGrid()->RecordCount(), both - hq);
    w.close();
}

// Checks that the selection follows the asset and not the row number when the data changes, and
// that a focus request made during a frozen update is carried out afterwards.
TEST_F(AssetGrid, TheSelectedAssetIsKeptAcrossARefresh)
{
    TZelqData data;
    TNewMain w;
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    w.SetSelectedAssetID("00010");
    ASSERT_EQ(w.SelectedAssetID(), "00010");
    // The grid's focused row is the asset query's current row.
    EXPECT_EQ(data.qAssetsRO.FieldByName("ASSET_ID").AsString(), "00010");
    // Inserted behind the grid's back, with an ID that sorts before the rest. Every other row
    // moves down by one, so keeping the old row number would select the wrong asset.
    data.absCompanyDB.Execute("insert into tblAssets (ASSET_ID, DESCRIPT) values ('00000', 'A new first asset')");
    g.cxGrid()->Refresh(true);
    EXPECT_EQ(g.cxGrid()->RecordCount(), 33);
    EXPECT_EQ(w.SelectedAssetID(), "00010");
    // A deferred focus waits while the grid is frozen.
    g.cxGrid()->BeginUpdate();
    g.SetSeekAsset("00003");
    // The request is held by a timer, which is already running although the grid can't move its
    // focus yet. After EndUpdate() the selection changes and the pending ID is cleared.
    EXPECT_TRUE(g.cxRecordFocus()->isActive());
    g.cxGrid()->EndUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SelectedAssetID() == "00003"; }, 2000));
    EXPECT_TRUE(g.SeekAsset().isEmpty());
    w.close();
}

// Follows a saved view through its life: applied to the grid, saved again from the screen, left
// for the standard view, and applied once more with the saved changes.
TEST_F(AssetGrid, ApplyingAndSavingViewsCopiesTheLayoutTables)
{
    // View 7 shows two columns, groups by AGROUP without showing it (visible 2), and carries a
    // type 3 filter row that hides disposals.
    prepare({"insert into GridColViews (ViewID, ViewName, ViewOrder) values (7, 'Costs', 0)",
             "insert into GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\", ViewID) "
             "values ('ASSET_ID', 'ID', 60, 0, 0, 1, 1, 7), ('COST_TAX', 'Tax Cost', 90, 2, 2, 1, 2, 7), "
             "('AGROUP', 'Group', 60, 0, 0, 2, 3, 7)",
             "insert into GridViewFilters (ViewID, FieldName, RFrom, RTo, FieldType) values (7, 'DISP_DATE', '', '', 3)"});
    TZelqData data;
    TNewMain w;
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    ASSERT_EQ(g.cbView()->count(), 3);
    EXPECT_EQ(g.cbView()->itemText(2), "Costs");
    choose(g.cbView(), "Costs");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.LastViewIdx() == 2; }, 3000));
    EXPECT_EQ(g.cxGrid()->ShownColumns(), QStringList({"ImageTask", "ASSET_ID", "COST_TAX"}));
    EXPECT_EQ(g.cxGrid()->Grouping(), QStringList({"AGROUP"}));   // grouped but hidden
    EXPECT_EQ(g.cbGroup1()->currentText(), "Group");
    EXPECT_FALSE(g.cbIncDisp()->isChecked());
    EXPECT_EQ(g.cxGrid()->RecordCount(), 31);
    EXPECT_EQ(sql(data, "select ViewID from GridColLastView").toInt(), 7);
    // Two tables remember the view differently: GridColLastView holds its ID, 7, while the options
    // hold its place in the combo box, 2.
    EXPECT_EQ(sql(data, "select SelectedViewGrid from tblOptionsDB").toInt(), 2);
    // Saving from the screen writes the view's tables from the grid.
    g.cxGrid()->SetColumnVisible("DESCRIPT", true);
    w.SetSelectedAssetID("00018");
    g.SaveView("7", true);
    EXPECT_EQ(sql(data, "select FieldValue from GridViewStates where ViewID = 7 and Selected = 1").toString(), "00018");
    // The three columns the view began with, plus DESCRIPT, which was made visible just before
    // saving.
    EXPECT_EQ(sql(data, "select count(*) from GridColViewData where ViewID = 7").toInt(), 4);
    EXPECT_EQ(sql(data, "select visible from GridColViewData where ViewID = 7 and FieldName = 'AGROUP'").toInt(), 2);
    EXPECT_FALSE(w.GridModified());
    // The standard view.
    choose(g.cbView(), "Standard View");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.LastViewIdx() == 1; }, 3000));
    // The standard view replaces the filter as well as the columns, so the disposed asset returns
    // and the count goes from 31 to 32.
    EXPECT_EQ(sql(data, "select count(*) from GridFilter").toInt(), 0);
    EXPECT_EQ(g.cxGrid()->RecordCount(), 32);
    EXPECT_EQ(g.cxGrid()->GroupingLevels(), 0);
    EXPECT_EQ(sql(data, "select count(*) from GridColData").toInt(),
              sql(data, "select count(*) from GridColDataDefaults where DefaultView = 1").toInt());
    // Back to the saved view: its columns and its selected row.
    choose(g.cbView(), "Costs");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.LastViewIdx() == 2; }, 3000));
    EXPECT_TRUE(g.cxGrid()->ColumnVisible("DESCRIPT"));
    // The selection saved with the view may be restored after the view itself, so it is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SelectedAssetID() == "00018"; }, 2000)) << w.SelectedAssetID().toStdString();
    w.close();
}

// Makes applying and saving a view fail by dropping a table both need, then checks that layout,
// filter and last view are as they were before.
TEST_F(AssetGrid, AViewThatCannotBeAppliedLeavesTheCurrentLayoutWhole)
{
    prepare({"insert into GridColViews (ViewID, ViewName, ViewOrder) values (7, 'Broken', 0)",
             "insert into GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\", ViewID) "
             "values ('ASSET_ID', 'ID', 60, 0, 0, 1, 1, 7)",
             "drop table GridViewStates"});
    TZelqData data;
    TNewMain w;
    w.show();
    open(w);
    TAssetGrid& g = grid(w);
    // Leaves a filter row in place that must survive the failed change of view.
    g.cbIncDisp()->click();
    const int columns = sql(data, "select count(*) from GridColData").toInt();
    // View 7 has a single column, so the current layout needs more than one for a partly applied
    // view to show in the count.
    ASSERT_GT(columns, 1);
    EXPECT_ANY_THROW(g.ApplyView("7", true));
    EXPECT_EQ(sql(data, "select count(*) from GridColData").toInt(), columns);
    EXPECT_EQ(sql(data, "select count(*) from GridFilter where FieldType = 3").toInt(), 1);
    EXPECT_EQ(sql(data, "select ViewID from GridColLastView").toInt(), 0);
    // Saving a view is one transaction too.
    EXPECT_ANY_THROW(g.SaveView("7", false));
    // The stored view has one column and the screen has more, so a count still at 1 shows that the
    // failed save left no part of the new columns behind.
    EXPECT_EQ(sql(data, "select count(*) from GridColViewData where ViewID = 7").toInt(), 1);
    w.close();
}
