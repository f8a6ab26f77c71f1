// The per-table change counts of a connection, as rows of several tables are written in
// turn, and the row ids of a table read again as its order and range change.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace tdb;

TEST(TableChanges, EachTableWrittenInTurnIsCountedOnItsOwn)
{
    TestHome home;
    Database db;
    db.Open(home.file("counts.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(20), COST_TAX FLOAT);"
               "CREATE TABLE tblDisposals (ASSET_ID VARCHAR(20), COST_TAX FLOAT);"
               "CREATE TABLE MEMORY.tblScratch (ASSET_ID VARCHAR(20));"
               "INSERT INTO tblAssets VALUES ('A1', 1), ('A2', 2);"
               "INSERT INTO tblDisposals VALUES ('A1', 1)");
    const quint64* assets = db.TableChangeCounter("TBLASSETS");
    const quint64* disposals = db.TableChangeCounter("tbldisposals");
    ASSERT_NE(assets, disposals);
    const quint64 assetsBefore = *assets, disposalsBefore = *disposals;
    const qint64 uncountedBefore = db.UncountedChanges();

    // Rows of one table, then of the other, then of the first again, under any spelling.
    db.Execute("UPDATE tblAssets SET COST_TAX = 3 WHERE ASSET_ID = 'A1'");
    db.Execute("update TBLASSETS set COST_TAX = 4");
    EXPECT_EQ(*assets, assetsBefore + 3);
    EXPECT_EQ(*disposals, disposalsBefore);
    db.Execute("UPDATE tblDisposals SET COST_TAX = 5");
    EXPECT_EQ(*disposals, disposalsBefore + 1);
    db.Execute("INSERT INTO MEMORY.tblScratch VALUES ('x')");
    db.Execute("UPDATE tblAssets SET COST_TAX = 6 WHERE ASSET_ID = 'A2'");
    EXPECT_EQ(*assets, assetsBefore + 4);
    EXPECT_EQ(*disposals, disposalsBefore + 1);
    // The counters stay where they were first handed out.
    EXPECT_EQ(db.TableChangeCounter("tblAssets"), assets);
    EXPECT_EQ(db.TableChangeCounter("tblDisposals"), disposals);
    EXPECT_EQ(db.UncountedChanges(), uncountedBefore);
}

TEST(TableChanges, RowIdsFollowTheOrderAndRangeSetWhileOpen)
{
    TestHome home;
    Database db;
    db.Open(home.file("order.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(20), DESCRIPT VARCHAR(40));"
               "INSERT INTO tblAssets VALUES ('A3', 'b');"
               "INSERT INTO tblAssets VALUES ('A1', 'c');"
               "INSERT INTO tblAssets VALUES ('A2', 'a')");
    Table t(&db, "tblAssets");
    t.Open();
    auto ids = [&] {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName("ASSET_ID").AsString();
        return out;
    };
    EXPECT_EQ(ids(), QStringList({"A3", "A1", "A2"}));
    t.SetIndexFieldNames("ASSET_ID");
    EXPECT_EQ(ids(), QStringList({"A1", "A2", "A3"}));
    t.SetRange({QVariant("A2")}, {QVariant("A3")});
    EXPECT_EQ(ids(), QStringList({"A2", "A3"}));
    t.SetRange({QVariant("A1")}, {QVariant("A1")});
    EXPECT_EQ(ids(), QStringList({"A1"}));
    t.CancelRange();
    t.SetIndexFieldNames("DESCRIPT");
    EXPECT_EQ(ids(), QStringList({"A2", "A3", "A1"}));
    t.SetIndexFieldNames("");
    EXPECT_EQ(ids(), QStringList({"A3", "A1", "A2"}));
    t.Close();
    t.SetIndexFieldNames("DESCRIPT");
    t.Open();
    EXPECT_EQ(ids(), QStringList({"A2", "A3", "A1"}));
}

// The row ids a watch lists: each change of its own table by this connection, in order,
// none of another table; lost (and empty) once more than its limit piled up, and when the
// file is closed.
TEST(TableChanges, AWatchListsTheChangedRowIdsOfItsTable)
{
    TestHome home;
    Database db;
    const QString file = home.file("watch.ozra");
    db.Open(file, OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(20));"
               "CREATE TABLE tblDisposals (ASSET_ID VARCHAR(20));"
               "INSERT INTO tblAssets VALUES ('A1'), ('A2'), ('A3')");
    Database::RowWatch* w = db.WatchRows("TBLASSETS");
    ASSERT_EQ(db.WatchRows("tblAssets"), w);
    EXPECT_TRUE(w->lost);  // nothing taken yet: a cache reads the table first
    w->lost = false;
    db.Execute("UPDATE tblAssets SET ASSET_ID = 'B2' WHERE rowid = 2");
    db.Execute("INSERT INTO tblDisposals VALUES ('A1')");
    db.Execute("DELETE FROM tblAssets WHERE rowid = 1");
    db.Execute("INSERT INTO tblAssets VALUES ('A4')");
    EXPECT_EQ(w->rowids, (std::vector<qint64>{2, 1, 4}));
    w->rowids.clear();

    {
        Transaction t(db);
        Statement st(db, "INSERT INTO tblAssets VALUES (?)");
        for (size_t i = 0; i <= Database::RowWatch::Limit; ++i) {
            st.Reset();
            st.Bind(1, QStringLiteral("N%1").arg(i));
            st.Step();
        }
        t.Commit();
    }
    EXPECT_TRUE(w->lost);
    EXPECT_TRUE(w->rowids.empty());

    w->lost = false;
    db.Execute("UPDATE tblAssets SET ASSET_ID = 'C3' WHERE rowid = 3");
    EXPECT_EQ(w->rowids, (std::vector<qint64>{3}));
    db.Close();
    EXPECT_TRUE(w->lost);
    EXPECT_TRUE(w->rowids.empty());
}
