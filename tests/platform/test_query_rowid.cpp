// Read-only queries over one table, with computed columns or left-joined to a grouped
// subquery, are served by the table's row ids: they give the rows, the order and the
// values SQLite gives for the same select, follow edits at a refresh, and fall back to
// a kept copy where a row would be joined twice.
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

using namespace tdb;

namespace {

// The asset list's select: every asset with its partial disposals summed per asset.
const char* const kJoined =
    "select a.* , DispCOST_TAX, coalesce(COST_TAX + DispCOST_TAX, COST_TAX) as CombCOST_TAX, "
    "DispBASIS, coalesce(BASIS + DispBASIS, BASIS) as CombBASIS "
    "from tblAssets a left join (select asset_id , sum(COST_TAX) as DispCOST_TAX, sum(BASIS) as DispBASIS "
    "from tblDisposals group by asset_id) d on a.asset_id = d.asset_id";

class QueryRowIdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("company.ozra"), OpenMode::Shared, {}, true);
        db.Execute(
            "CREATE TABLE tblAssets (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10) NOT NULL, DESCRIPT VARCHAR(20),"
            " SERV_DATE DATE, COST_TAX FLOAT DEFAULT 0, BASIS FLOAT DEFAULT 0, TABLES LOGICAL DEFAULT 0);"
            "CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID COLLATE NOCASE);"
            "CREATE TABLE tblDisposals (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10), DISP_DATE DATE,"
            " COST_TAX FLOAT DEFAULT 0, BASIS FLOAT DEFAULT 0);"
            "CREATE INDEX tblDisposals_ASSET_ID ON tblDisposals (ASSET_ID);"
            "CREATE TABLE tblNotes (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10), NOTE VARCHAR(40))");
        // Ids not in row order, so an index walk and a table walk differ.
        const char* rows[][5] = {{"M1", "Desk", "2020-01-15", "100", "90"},     {"b2", "Chair", "2021-06-30", "20.5", "20.5"},
                                 {"Z3", "Truck", "2019-03-01", "30000", "0"},   {"a4", "Laptop", "2022-11-11", "1500", "1500"},
                                 {"K5", "Press", "2018-05-05", "7250.25", "7000"}};
        for (auto& r : rows)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, BASIS) VALUES (?,?,?,?,?)",
                       Params::Positional({r[0], r[1], r[2], QString(r[3]).toDouble(), QString(r[4]).toDouble()}));
        db.Execute("UPDATE tblAssets SET TABLES = 1 WHERE ASSET_ID = 'Z3'");
        db.Execute("INSERT INTO tblDisposals (ASSET_ID, DISP_DATE, COST_TAX, BASIS) VALUES "
                   "('Z3', '2023-01-31', -1000, -10), ('Z3', '2023-06-30', -500.5, 0), ('K5', '2024-02-29', -250.25, -7000)");
        db.Execute("INSERT INTO tblNotes (ASSET_ID, NOTE) VALUES ('M1', 'one'), ('M1', 'two'), ('a4', 'three')");
    }

    int copies()
    {
        return db.ScalarValue("select count(*) from sqlite_temp_master where type = 'table' and name like 'tdb_query%'").toInt();
    }

    TestHome home;
    Database db;
};

QString norm(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("<null>");
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        break;
    }
    bool isNumber = false;
    const double d = v.toString().toDouble(&isNumber);
    if (isNumber && v.metaType().id() != QMetaType::QString)
        return QString::number(d, 'g', 17);
    return v.toString();
}

// Every row and column of the open query beside what SQLite gives for the select: in its
// order, or (a one-table select, which keeps the order of its row-id query) as a set.
void expectSameAsSqlite(Database& db, Query& q, const QString& sql, bool ordered)
{
    const auto want = db.Rows(sql);
    ASSERT_EQ(q.RecordCount(), int(want.size())) << sql.toStdString();
    QStringList got, wanted;
    int r = 0;
    for (q.First(); !q.Eof(); q.Next(), ++r) {
        ASSERT_EQ(int(q.Fields().size()), int(want[r].size()));
        QStringList g, w;
        for (int c = 0; c < int(want[r].size()); ++c) {
            g << norm(q.Fields()[c]->Value());
            w << norm(want[r][c]);
        }
        got << g.join(QLatin1Char('|'));
        wanted << w.join(QLatin1Char('|'));
    }
    if (!ordered) {
        got.sort();
        wanted.sort();
    }
    EXPECT_EQ(got, wanted) << sql.toStdString();
}

TEST_F(QueryRowIdTest, GiveTheRowsOrderAndValuesOfTheSelect)
{
    struct Case
    {
        const char* sql;
        bool servedByRowId;
        bool ordered = true;
    };
    const Case cases[] = {
        {"select a.*, Asset_id as asset_task, '   ' as ImageTask from tblassets a", true, false},
        {"select * from tblAssets", true, false},
        {kJoined, true},
        {"select a.*, upper(DESCRIPT) as BIG, round(COST_TAX / 3, 2) as THIRD from tblAssets a", true, false},
        {"select a.*, d.DispCOST_TAX from tblAssets as a left outer join (select asset_id, sum(COST_TAX) as DispCOST_TAX "
         "from tblDisposals where DISP_DATE >= '2023-06-01' group by asset_id) as d on a.asset_id = d.asset_id",
         true},
        // A table joined to a table, or an asset with two notes: not one row per asset, or
        // not known to be; SQLite's rows all the same.
        {"select a.*, n.NOTE from tblAssets a left join tblNotes n on a.ASSET_ID = n.ASSET_ID", false},
        {"select a.*, n.NOTE from tblAssets a left join (select * from tblNotes) n on a.ASSET_ID = n.ASSET_ID", false},
        {"select a.*, d.s from tblAssets a left join (select asset_id, sum(COST_TAX) as s from tblDisposals group by asset_id) d "
         "on d.asset_id = a.asset_id",
         false},
        {"select a.*, count(*) as n from tblAssets a", false},
        {"select a.*, (select count(*) from tblNotes n where n.ASSET_ID = a.ASSET_ID) as n from tblAssets a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Query q(&db, QString::fromLatin1(c.sql));
        q.Open();
        expectSameAsSqlite(db, q, QString::fromLatin1(c.sql), c.ordered);
        if (c.servedByRowId) {
            EXPECT_EQ(copies(), 0);
        }
        EXPECT_FALSE(q.CanModify());
        q.Close();
        EXPECT_EQ(copies(), 0);
        EXPECT_EQ(db.ScalarValue("select count(*) from sqlite_temp_master").toInt(), 0);
    }
}

TEST_F(QueryRowIdTest, JoinedQueryFollowsEditsAtRefreshKeepingTheCurrentRow)
{
    Query q(&db, kJoined);
    q.Open();
    ASSERT_TRUE(q.Locate("ASSET_ID", "K5"));
    EXPECT_DOUBLE_EQ(q.FieldByName("DispCOST_TAX").AsFloat(), -250.25);
    EXPECT_DOUBLE_EQ(q.FieldByName("CombCOST_TAX").AsFloat(), 7000);

    // A new disposal, a changed cost, a new asset and a deleted one.
    db.Execute("INSERT INTO tblDisposals (ASSET_ID, DISP_DATE, COST_TAX) VALUES ('K5', '2024-03-31', -1000), ('M1', '2024-01-01', -10)");
    db.Execute("UPDATE tblAssets SET COST_TAX = 8000 WHERE ASSET_ID = 'K5'");
    db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT, COST_TAX) VALUES ('N6', 'Lathe', 500)");
    db.Execute("DELETE FROM tblAssets WHERE ASSET_ID = 'b2'");
    q.Refresh();
    EXPECT_EQ(q.FieldByName("ASSET_ID").AsString(), "K5");
    EXPECT_DOUBLE_EQ(q.FieldByName("DispCOST_TAX").AsFloat(), -1250.25);
    EXPECT_DOUBLE_EQ(q.FieldByName("CombCOST_TAX").AsFloat(), 6749.75);
    expectSameAsSqlite(db, q, kJoined, true);
    EXPECT_EQ(copies(), 0);

    // An asset id written twice in the disposals, differently cased: still one row per asset.
    db.Execute("INSERT INTO tblDisposals (ASSET_ID, COST_TAX) VALUES ('n6', -1)");
    q.Refresh();
    expectSameAsSqlite(db, q, kJoined, true);
}

TEST_F(QueryRowIdTest, JoinedQueryMeetingARowTwiceIsKeptWhole)
{
    // Ids compared without case (the left column decides) to groups formed with case:
    // once 'z3' is there beside 'Z3', item Z3 meets two groups.
    db.Execute("CREATE TABLE tblItems (ASSET_ID VARCHAR(10) COLLATE NOCASE, NAME VARCHAR(10))");
    db.Execute("INSERT INTO tblItems VALUES ('Z3', 'truck'), ('M1', 'desk'), ('Q9', 'none')");
    db.Execute("CREATE TABLE tblParts (ASSET_ID VARCHAR(10), QTY INTEGER)");
    db.Execute("INSERT INTO tblParts VALUES ('Z3', 1), ('M1', 2), ('M1', 3)");
    const QString sql = "select i.*, p.n from tblItems i left join (select ASSET_ID, sum(QTY) as n from tblParts "
                        "group by ASSET_ID) p on i.ASSET_ID = p.ASSET_ID";
    Query q(&db, sql);
    q.Open();
    expectSameAsSqlite(db, q, sql, true);
    EXPECT_EQ(copies(), 0);
    db.Execute("INSERT INTO tblParts VALUES ('z3', 5)");
    q.Refresh();
    EXPECT_EQ(q.RecordCount(), 4);
    expectSameAsSqlite(db, q, sql, true);
    EXPECT_EQ(copies(), 1);
    q.Close();
    q.Open();
    expectSameAsSqlite(db, q, sql, true);
}

TEST_F(QueryRowIdTest, DetailQueryWithComputedColumnsFollowsItsParameter)
{
    const QString sql = "select a.*, ASSET_ID as asset_task from tblAssets a where COST_TAX >= :least";
    Query q(&db, sql);
    q.SetParam("least", 1000);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(copies(), 0);
    q.SetParam("least", 50);
    q.Refresh();
    EXPECT_EQ(q.RecordCount(), 4);
}

} // namespace
