// A table and the selects over it read the same row ids one after another at open: the
// ids read once serve the next reader while nothing could have changed them, and every
// reader still gives the rows SQLite gives.
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

#include <sqlite3.h>

using namespace tdb;

namespace {

// The asset list's select: every asset with its partial disposals summed per asset.
const char* const kJoined =
    "select a.* , DispCOST_TAX, coalesce(COST_TAX + DispCOST_TAX, COST_TAX) as CombCOST_TAX "
    "from tblAssets a left join (select asset_id , sum(COST_TAX) as DispCOST_TAX "
    "from tblDisposals group by asset_id) d on a.asset_id = d.asset_id";

class SharedRowIds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("company.ozra"), OpenMode::Shared, {}, true);
        db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(10) NOT NULL, DESCRIPT VARCHAR(20), COST_TAX FLOAT DEFAULT 0);"
                   "CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID COLLATE NOCASE);"
                   "CREATE TABLE tblDisposals (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10), COST_TAX FLOAT DEFAULT 0);"
                   "CREATE TABLE tblSpare (ASSET_ID VARCHAR(10) NOT NULL, DESCRIPT VARCHAR(20), COST_TAX FLOAT DEFAULT 0)");
        // Row ids with gaps and ids out of row order, so an index walk and a table walk differ.
        const char* ids[] = {"M1", "b2", "Z3", "a4", "K5", "c6"};
        for (const char* id : ids)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT, COST_TAX) VALUES (?, ?, 100)",
                       Params::Positional({QString::fromLatin1(id), QStringLiteral("Asset ") + id}));
        db.Execute("DELETE FROM tblAssets WHERE ASSET_ID = 'b2'");
        db.Execute("INSERT INTO tblSpare VALUES ('S1', 'Spare', 1), ('S2', 'Spare', 2)");
        sqlite3_trace_v2(db.Handle(), SQLITE_TRACE_STMT, &SharedRowIds::traced, this);
    }
    void TearDown() override { sqlite3_trace_v2(db.Handle(), 0, nullptr, nullptr); }

    // Counts the statements that walk the asset table for its row ids.
    static int traced(unsigned, void* self, void* stmt, void*)
    {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).simplified();
        if (sql.startsWith(QLatin1String("SELECT rowid FROM \"tblAssets\""), Qt::CaseInsensitive) ||
            sql.startsWith(QLatin1String("SELECT \"a\".rowid FROM"), Qt::CaseInsensitive))
            ++static_cast<SharedRowIds*>(self)->walks;
        return 0;
    }

    std::vector<qint64> sqliteIds(const QString& sql)
    {
        std::vector<qint64> out;
        for (const auto& r : db.Rows(sql))
            out.push_back(r.value(0).toLongLong());
        return out;
    }
    static std::vector<qint64> idsOf(DataSet& ds, const char* column)
    {
        std::vector<qint64> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out.push_back(ds.FieldByName(column).AsInteger());
        return out;
    }
    static QStringList assetIds(DataSet& ds)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName("ASSET_ID").AsString();
        return out;
    }
    QStringList sqliteAssetIds(const QString& sql)
    {
        QStringList out;
        for (const auto& r : db.Rows(sql))
            out << r.value(0).toString();
        return out;
    }

public:
    TestHome home;
    Database db;
    int walks = 0;
};

} // namespace

TEST_F(SharedRowIds, TheJoinedSelectTakesTheIdsTheTableJustRead)
{
    Table t(&db, "tblAssets");
    t.Open();
    Query q(&db, kJoined);
    q.Open();
    // One walk for both: the select is joined to no disposals.
    EXPECT_EQ(walks, 1);
    EXPECT_EQ(assetIds(t), sqliteAssetIds("select ASSET_ID from tblAssets order by rowid"));
    EXPECT_EQ(assetIds(q), sqliteAssetIds("select ASSET_ID from tblAssets order by rowid"));
    std::vector<qint64> keys;
    ASSERT_TRUE(q.KeysOfWholeTable(keys));
    EXPECT_EQ(keys, sqliteIds("select rowid from tblAssets order by rowid"));

    // A change to another table leaves the ids standing; a disposal makes them the
    // join's no longer, and the join is walked as before.
    db.Execute("UPDATE tblSpare SET COST_TAX = 3");
    EXPECT_TRUE(q.KeysOfWholeTable(keys));
    db.Execute("INSERT INTO tblDisposals (ASSET_ID, COST_TAX) VALUES ('Z3', -10)");
    EXPECT_FALSE(q.KeysOfWholeTable(keys));
    walks = 0;
    q.Refresh();
    EXPECT_EQ(walks, 1);
    EXPECT_FALSE(q.KeysOfWholeTable(keys));
    EXPECT_EQ(assetIds(q), sqliteAssetIds("select ASSET_ID from tblAssets order by rowid"));
    ASSERT_TRUE(q.Locate("ASSET_ID", "Z3"));
    EXPECT_DOUBLE_EQ(q.FieldByName("DispCOST_TAX").AsFloat(), -10);
}

// Whatever may have changed the row ids since they were read, the next reader reads them
// again and gets what the file holds.
TEST_F(SharedRowIds, IdsThatMayHaveChangedAreReadAgain)
{
    struct Case
    {
        const char* name;
        std::function<void(SharedRowIds&)> change;
    };
    const Case cases[] = {
        {"a row added here", [](SharedRowIds& s) { s.db.Execute("INSERT INTO tblAssets (ASSET_ID) VALUES ('N7')"); }},
        {"a row deleted here", [](SharedRowIds& s) { s.db.Execute("DELETE FROM tblAssets WHERE ASSET_ID = 'M1'"); }},
        {"every row deleted", [](SharedRowIds& s) { s.db.Execute("DELETE FROM tblAssets"); }},
        {"a row added by another connection",
         [](SharedRowIds& s) {
             Database other;
             other.Open(s.home.file("company.ozra"), OpenMode::Shared);
             other.Execute("INSERT INTO tblAssets (ASSET_ID) VALUES ('X8')");
             other.Close();
         }},
        {"the table replaced by another of its name",
         [](SharedRowIds& s) {
             s.db.Execute("ALTER TABLE tblAssets RENAME TO tblOld; ALTER TABLE tblSpare RENAME TO tblAssets");
         }},
        {"a row added and rolled back after the ids were read in its transaction", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        db.Close();
        QFile::remove(home.file("company.ozra"));
        walks = 0;
        SetUp();
        {
            Table t(&db, "tblAssets");
            Query q(&db, kJoined);
            if (c.change) {
                t.Open();
                c.change(*this);
            } else {
                Transaction tx(db);
                db.Execute("INSERT INTO tblAssets (ASSET_ID) VALUES ('R9')");
                t.Open();
                EXPECT_EQ(t.RecordCount(), 6);
            }
            q.Open();
            const QStringList want = sqliteAssetIds("select ASSET_ID from tblAssets order by rowid");
            EXPECT_EQ(assetIds(q), want);
            t.Refresh();
            EXPECT_EQ(assetIds(t), want);
            std::vector<qint64> keys;
            if (q.KeysOfWholeTable(keys)) {
                EXPECT_EQ(keys, sqliteIds("select rowid from tblAssets order by rowid"));
            }
            // A change after the select read its ids: they are not given out as current.
            db.Execute("INSERT INTO tblAssets (ASSET_ID) VALUES ('L10')");
            EXPECT_FALSE(q.KeysOfWholeTable(keys));
        }
    }
}

// The ids of one table are never given for another, nor for a table that only narrows its rows.
TEST_F(SharedRowIds, OnlyTheWholeTableInRowIdOrderIsShared)
{
    Table spare(&db, "tblSpare");
    spare.Open();
    Table ordered(&db, "tblAssets");
    ordered.SetIndexFieldNames("ASSET_ID");
    ordered.Open();
    EXPECT_EQ(assetIds(ordered), sqliteAssetIds("select ASSET_ID from tblAssets order by ASSET_ID COLLATE NOCASE, rowid"));
    Table filtered(&db, "tblAssets");
    filtered.Filter = "ASSET_ID <> 'Z3'";
    filtered.SetFiltered(true);
    filtered.Open();
    EXPECT_EQ(assetIds(filtered), sqliteAssetIds("select ASSET_ID from tblAssets where ASSET_ID <> 'Z3' order by rowid"));
    Query q(&db, kJoined);
    q.Open();
    EXPECT_EQ(assetIds(q), sqliteAssetIds("select ASSET_ID from tblAssets order by rowid"));
    EXPECT_EQ(spare.RecordCount(), 2);
}
