// The grid layer on its own, over a small table in a real company-style file: groups
// and sums against SQL, filter conditions, expansion and focus across a reload, the
// frozen state and the columns fetched.
#include "platform/data/Database.h"
#include "platform/widgets/grid/GridView.h"
#include "support/TestHome.h"

#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

using namespace tgrid;

namespace {

// The fixture builds a 120-row table and a grid over it anew for each test, so a test may insert,
// update, filter or regroup without affecting the next. Expected values mostly come from SQL on
// the same database, so the grid and the engine have to agree.
class GridLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("grid.ozra"), tdb::OpenMode::Shared, {}, true);
        db.Execute("create table t (id integer primary key, code varchar(10), name varchar(40), grp varchar(20), "
                   "sub varchar(20), amount float, d date, flag logical)");
        const char* groups[] = {"Vehicles", "Office", "école", "Plant"};
        const char* subs[] = {"North", "South", nullptr};
        tdb::Transaction tx(db);
        // The divisors 4 and 3 share no factor, so the 120 rows fall into 12 pairs of grp and sub
        // with 10 rows each, and each grp holds 30. The id is left to the engine, which numbers
        // from 1, so C042 gets key 43.
        for (int i = 0; i < 120; ++i) {
            // Row 3 as an example: code C003, grp Plant, sub North, amount 3 * 37 % 101 + 0.25 =
            // 10.25, date 2019-12-01 plus 15 days = 2019-12-16, flag 1. Every fifth row, from row
            // 0 on, has a null flag.
            tdb::Params p = tdb::Params::Positional(
                {QString("C%1").arg(i, 3, 10, QChar('0')), QString("Item %1").arg(i), QString(groups[i % 4]),
                 subs[i % 3] ? QVariant(QString(subs[i % 3])) : QVariant(), (i * 37 % 101) + 0.25,
                 QDate(2019, 12, 1).addDays(i * 5).toString(Qt::ISODate), i % 5 == 0 ? QVariant() : QVariant(i % 2)});
            db.Execute("insert into t (code, name, grp, sub, amount, d, flag) values (?, ?, ?, ?, ?, ?, ?)", p);
        }
        tx.Commit();
        GridSource src;
        src.db = &db;
        // The rowid comes along under the alias k because keyName tells the grid to identify rows
        // by it; keyOf gets the same number from SQL.
        src.selectSql = "select rowid as k, * from t";
        src.keyName = "k";
        src.columns = {{"code", ColumnType::Text, {}, {}},   {"name", ColumnType::Text, {}, {}},
                       {"grp", ColumnType::Text, {}, {}},    {"sub", ColumnType::Text, {}, {}},
                       {"amount", ColumnType::Float, "#,##0.00", {}}, {"d", ColumnType::Date, {}, {}},
                       {"flag", ColumnType::Boolean, {}, {}}};
        grid.Model()->SetSource(src);
        for (const char* c : {"code", "name", "grp", "sub", "amount", "d", "flag"})
            grid.SetColumnCaption(c, c);
        // This is the one summary, so index 0 in the SummaryValue and SummaryText calls means the
        // sum of amount.
        grid.Model()->SetSummaries({{"amount", SummaryKind::Sum, "#,##0.00"}});
        grid.resize(700, 500);
    }
    int sqlCount(const QString& where) { return db.ScalarValue("select count(*) from t where " + where).toInt(); }
    qint64 keyOf(const QString& code) { return db.ScalarValue("select rowid from t where code = ?", tdb::Params::Positional({code})).toLongLong(); }

    // Members are destroyed in reverse order: the grid, whose source points at db, goes first,
    // then the database, then the home that holds its file.
    TestHome home;
    tdb::Database db;
    GridView grid;
};

} // namespace

// Walks the groups of both levels and asks SQL for the count and sum of the same rows. A group of
// level 1 is identified only together with its parent, so its condition names both values.
TEST_F(GridLayer, GroupsCutTheOrderedRowsIntoTheGroupsAndSumsOfSql)
{
    grid.SetGrouping({"grp", "sub"});
    GridModel* m = grid.Model();
    ASSERT_EQ(grid.GroupingLevels(), 2);
    EXPECT_EQ(m->RecordCount(), 120);
    int groups = 0;
    for (int g = 0; g < m->GroupCount(); ++g) {
        const int p = m->GroupParent(g);
        const QVariant grp = m->GroupLevel(g) == 0 ? m->GroupValue(g) : m->GroupValue(p);
        QString where = "grp = '" + grp.toString() + "'";
        // A missing sub needs "is null", because in SQL a comparison with = never matches a null.
        if (m->GroupLevel(g) == 1)
            where += m->GroupValue(g).isNull() ? " and sub is null" : " and sub = '" + m->GroupValue(g).toString() + "'";
        EXPECT_EQ(m->GroupRecordCount(g), sqlCount(where)) << where.toStdString();
        EXPECT_NEAR(m->SummaryValue(g, 0).toDouble(), db.ScalarValue("select total(amount) from t where " + where).toDouble(), 1e-6);
        // Every row of the group's range holds the group's value.
        for (int pos = m->GroupFirst(g); pos < m->GroupFirst(g) + m->GroupRecordCount(g); ++pos)
            EXPECT_EQ(m->Value(pos, m->ColumnIndex("grp")).toString(), grp.toString());
        ++groups;
    }
    EXPECT_EQ(groups, 4 + 12);
    EXPECT_NEAR(m->SummaryValue(-1, 0).toDouble(), db.ScalarValue("select total(amount) from t").toDouble(), 1e-6);
    // The tree: group rows, then their children, then a footer.
    const QModelIndex top = m->index(0, 0);
    EXPECT_EQ(m->KindOf(top), RowKind::Group);
    EXPECT_EQ(m->rowCount(top), 3 + 1);
    EXPECT_EQ(m->KindOf(m->index(3, 0, top)), RowKind::Footer);
    grid.ExpandAll();
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    EXPECT_TRUE(grid.grab().save(QDir(TestHome::outputDir()).filePath("gridlayer-grouped.png")));
}

// Each case states a condition twice, as filter items and as SQL, and compares the counts. ÉCOLE
// has to find école, which goes beyond SQLite's built-in nocase, as that folds ASCII letters only.
TEST_F(GridLayer, FilterConditionsJoinWithAndFoldCaseAndCompareDatesAsDates)
{
    struct Case
    {
        const char* name;
        std::vector<FilterItem> filter;
        const char* where;
    };
    using K = FilterItem::Kind;
    // Worked out by hand: the dates keep rows 7 (2020-01-05) to 79 (2020-12-30), 73 rows; the list
    // keeps two groups of 30; the empty sub 40; not true 24 null and 48 zero flags; the last case
    // only C011, C015 and C019, since both items must hold.
    const Case cases[] = {
        {"date range", {{K::Range, "d", QDate(2020, 1, 1), QDate(2020, 12, 31), {}, {}}}, "d between '2020-01-01' and '2020-12-31'"},
        {"folded list", {{K::InList, "grp", {}, {}, {"ÉCOLE", "office"}, {}}}, "grp in ('école', 'Office')"},
        {"empty", {{K::IsEmpty, "sub", {}, {}, {}, {}}}, "sub is null"},
        {"not true", {{K::NotTrue, "flag", {}, {}, {}, {}}}, "flag is null or flag = 0"},
        {"text range and list",
         {{K::Range, "code", "c010", "C019", {}, {}}, {K::InList, "grp", {}, {}, {"plant"}, {}}},
         "code between 'C010' and 'C019' and grp = 'Plant'"},
    };
    for (const Case& c : cases) {
        grid.SetFilter(c.filter);
        EXPECT_EQ(grid.RecordCount(), sqlCount(c.where)) << c.name;
        // Without this, a filter and a condition that both match nothing would pass as equal.
        EXPECT_GT(grid.RecordCount(), 0) << c.name;
    }
    grid.SetFilter({}, false);
    EXPECT_EQ(grid.RecordCount(), 120);
}

// Focus and expansion are set first, then a row is added whose group sorts ahead of the others.
// What survives the reload must therefore be found again by key and by group value, not by index.
TEST_F(GridLayer, ExpansionAndFocusSurviveAReloadAndAFrozenGridReloadsOnce)
{
    grid.SetGrouping({"grp"});
    grid.show();
    const qint64 key = keyOf("C042");
    // Locating a row inside a collapsed group expands the group.
    ASSERT_TRUE(grid.FocusKey(key));
    EXPECT_EQ(grid.FocusedKey(), key);
    // C042 is row 42 and 42 % 4 = 2, so this is the école group at level 0.
    const int g = grid.Model()->GroupOf(grid.Model()->PositionOfKey(key), 0);
    EXPECT_TRUE(grid.Tree()->isExpanded(grid.Model()->IndexOfGroup(g)));
    // The value is kept because the index g no longer stands for this group after the reload.
    const QVariant value = grid.Model()->GroupValue(g);

    // Until EndUpdate the Refresh has no visible effect: the count stays at 120, and only then
    // does the new row appear.
    grid.BeginUpdate();
    db.Execute("insert into t (code, name, grp) values ('C999', 'Added', 'Aardvark')");
    grid.Refresh();
    EXPECT_EQ(grid.RecordCount(), 120);   // held
    grid.EndUpdate();
    EXPECT_EQ(grid.RecordCount(), 121);
    EXPECT_EQ(grid.FocusedKey(), key);
    const int again = grid.FindGroup({value});
    ASSERT_GE(again, 0);
    EXPECT_NE(again, g);                  // the new group came first
    EXPECT_TRUE(grid.Tree()->isExpanded(grid.Model()->IndexOfGroup(again)));
    // A row that the filter hides is not found.
    grid.SetFilter({{FilterItem::Kind::InList, "grp", {}, {}, {"Aardvark"}, {}}});
    EXPECT_FALSE(grid.FocusKey(key));
}

// A hidden column drops out of the fetch at the next refresh: its value reads as null although the
// row has one in the table.
TEST_F(GridLayer, OnlyTheShownColumnsAreFetchedAndFormatted)
{
    grid.HideAllColumns();
    grid.SetColumnVisible("code", true);
    grid.SetColumnVisible("amount", true);
    grid.SetColumnVisible("d", true);
    grid.Refresh(false);
    GridModel* m = grid.Model();
    const int pos = m->PositionOfKey(keyOf("C003"));
    EXPECT_EQ(m->CellText(pos, m->ColumnIndex("code")), "C003");
    EXPECT_EQ(m->CellText(pos, m->ColumnIndex("amount")), "10.25");
    EXPECT_EQ(m->CellText(pos, m->ColumnIndex("d")), "12/16/2019");
    EXPECT_TRUE(m->Value(pos, m->ColumnIndex("name")).isNull());
    grid.SetColumnPosition("d", 0);
    EXPECT_EQ(grid.ShownColumns(), QStringList({"d", "code", "amount"}));
}

// Without groups: the rows in the key's order even where the engine would hand them over
// in an index's order, in a sort's order, and the footer sums exactly the rows shown.
TEST_F(GridLayer, WithoutGroupsRowsKeepTheirOrderAndTheFooterSumsTheShownRows)
{
    db.Execute("create index t_name on t (name)");
    db.Execute("update t set amount = amount * 3 where id % 7 = 0");
    GridModel* m = grid.Model();
    const auto sqlKeys = [&](const QString& where, const QString& order) {
        std::vector<qint64> keys;
        for (const auto& r : db.Rows("select rowid from t" + (where.isEmpty() ? QString() : " where " + where) + " order by " + order))
            keys.push_back(r.value(0).toLongLong());
        return keys;
    };
    const auto shownKeys = [&] {
        std::vector<qint64> keys;
        for (int pos = 0; pos < m->RecordCount(); ++pos)
            keys.push_back(m->KeyAt(pos));
        return keys;
    };
    using K = FilterItem::Kind;
    struct Case
    {
        const char* name;
        std::vector<FilterItem> filter;
        std::vector<SortItem> sort;
        const char* where;
        const char* order;
    };
    // The rowid settles ties. Rows 0 and 101 both have the amount 0.25, as 101 * 37 is divisible
    // by 101, and their keys 1 and 102 must stay ascending even under the descending sort.
    const Case cases[] = {
        {"all, key order", {}, {}, "", "rowid"},
        {"filtered, key order", {{K::InList, "grp", {}, {}, {"plant", "OFFICE"}, {}}}, {}, "grp in ('Plant', 'Office')", "rowid"},
        {"sorted", {}, {{"amount", true}}, "", "amount desc, rowid"},
        {"filtered and sorted", {{K::Range, "code", "C010", "C059", {}, {}}}, {{"name", false}}, "code between 'C010' and 'C059'",
         "name collate nocase, rowid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetSort(c.sort);
        grid.SetFilter(c.filter, !c.filter.empty());
        EXPECT_EQ(shownKeys(), sqlKeys(c.where, c.order));
        // Every shown row is found by its key, and a row not shown is not.
        for (int pos = 0; pos < m->RecordCount(); ++pos)
            ASSERT_EQ(m->PositionOfKey(m->KeyAt(pos)), pos);
        EXPECT_EQ(m->PositionOfKey(100000), -1);
        // C002 is in the école group and C005 lies before C010, so each is a row its case filters
        // out. Comparing with a QString compares the texts, not the pointers.
        if (!c.filter.empty())
            EXPECT_EQ(m->PositionOfKey(keyOf(c.where == QString("grp in ('Plant', 'Office')") ? "C002" : "C005")), -1);
        const QString where = *c.where ? QString(" where ") + c.where : QString();
        // The amounts are multiples of 0.25, even after the tripling, which a double holds
        // exactly, so the tight tolerance holds whatever the order of adding.
        EXPECT_NEAR(m->SummaryValue(-1, 0).toDouble(), db.ScalarValue("select total(amount) from t" + where).toDouble(), 1e-9);
    }
}

// The best fit gives each shown column the width of its widest text among the first rows,
// the caption's and the footer sum's: texts repeated down a column (groups, flags) count once
// as often as they stand.
TEST_F(GridLayer, BestFitWidensEachColumnToItsWidestTextCaptionOrSum)
{
    grid.SetFilter({}, false);
    ASSERT_EQ(grid.Model()->RecordCount(), 120);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.BestFit();
    GridModel* m = grid.Model();
    const QHeaderView* h = grid.Tree()->header();
    const QFontMetrics fm(grid.Tree()->font()), hfm(h->font());
    int shown = 0;
    for (int l = 0; l < h->count(); ++l) {
        if (h->isSectionHidden(l))
            continue;
        ++shown;
        // A caption gets 20 pixels on top of its text, a cell or sum text 12, and the result stops
        // at 600. Only the first 200 rows count, which here covers all 120.
        int w = hfm.horizontalAdvance(m->Caption(l)) + 20;
        for (int r = 0; r < std::min(200, m->RecordCount()); ++r)
            w = std::max(w, fm.horizontalAdvance(m->CellText(r, l)) + 12);
        if (m->Column(l).name == "amount")
            w = std::max(w, fm.horizontalAdvance(m->SummaryText(-1, 0)) + 12);
        EXPECT_EQ(h->sectionSize(l), std::min(w, 600)) << m->Column(l).name.toStdString();
    }
    EXPECT_EQ(shown, 7);
    // A column of few distinct texts is as wide as its widest one.
    const int grp = m->ColumnIndex("grp");
    int widest = 0;
    for (const char* g : {"Vehicles", "Office", "école", "Plant"})
        widest = std::max(widest, fm.horizontalAdvance(QString::fromUtf8(g)) + 12);
    EXPECT_EQ(h->sectionSize(grp), std::max(widest, hfm.horizontalAdvance("grp") + 20));
}
