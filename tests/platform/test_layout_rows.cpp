// The layout of the main file is read once while it stands: the fields of a table opened
// again, its indexes and whether a table exists are what the file holds now, whoever
// changed the layout (this connection, inside or outside a transaction, or another one),
// and a connection opened on another file never sees the first file's layout.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace tdb;

namespace {

QStringList fieldNames(Database& db, const QString& table)
{
    Table t(&db, table);
    t.Open();
    const QStringList out = t.FieldNames();
    t.Close();
    return out;
}

QStringList indexNames(Database& db, const QString& table)
{
    Table t(&db, table);
    QStringList out;
    for (const IndexDef& d : t.IndexDefs())
        out << d.name + (d.caseInsensitive ? QStringLiteral(" nocase") : QString());
    return out;
}

class LayoutRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("company.ozra"), OpenMode::Shared, {}, true);
        db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(10), DESCRIPT VARCHAR(20));"
                   "CREATE INDEX tblAssets_DESCRIPT ON tblAssets (DESCRIPT)");
        // Read once, so that what follows is asked of a connection that has it.
        ASSERT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT"}));
        ASSERT_EQ(indexNames(db, "tblAssets"), QStringList({"DESCRIPT"}));
        ASSERT_FALSE(db.TableExists("tblSpare"));
    }

    TestHome home;
    Database db;
};

TEST_F(LayoutRows, AnotherConnectionsChangesAreSeen)
{
    {
        Database other;
        other.Open(db.FileName());
        other.Execute("ALTER TABLE tblAssets ADD COLUMN COST_TAX FLOAT");
        other.Execute("DROP INDEX tblAssets_DESCRIPT; CREATE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID COLLATE NOCASE)");
        other.Execute("CREATE TABLE tblSpare (x INTEGER)");
    }
    EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "COST_TAX"}));
    EXPECT_EQ(db.ColumnNames("tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "COST_TAX"}));
    EXPECT_EQ(indexNames(db, "tblAssets"), QStringList({"ASSET_ID nocase"}));
    EXPECT_TRUE(db.TableExists("tblSpare"));
}

TEST_F(LayoutRows, ThisConnectionsChangesAreSeen)
{
    db.Execute("ALTER TABLE tblAssets ADD COLUMN COST_TAX FLOAT");
    Table t(&db, "tblAssets");
    t.AddIndex("COST_TAX", "COST_TAX");
    db.Execute("CREATE TABLE tblSpare (x INTEGER)");
    EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "COST_TAX"}));
    EXPECT_EQ(indexNames(db, "tblAssets"), QStringList({"COST_TAX", "DESCRIPT"}));
    EXPECT_TRUE(db.TableExists("tblSpare"));
    db.Execute("DROP TABLE tblSpare");
    EXPECT_FALSE(db.TableExists("tblSpare"));
}

TEST_F(LayoutRows, ChangesUndoneInATransactionAreNotKept)
{
    // A savepoint rolled back takes the schema version back: a layout read inside it must
    // not be taken for the one a later change of the same version makes.
    {
        Transaction tx(db);
        {
            Savepoint sp(db, "first");
            db.Execute("ALTER TABLE tblAssets ADD COLUMN WRONG FLOAT");
            EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "WRONG"}));
            sp.Rollback();
        }
        db.Execute("ALTER TABLE tblAssets ADD COLUMN RIGHT FLOAT");
        EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "RIGHT"}));
        tx.Commit();
    }
    EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "RIGHT"}));
    {
        Transaction tx(db);
        db.Execute("ALTER TABLE tblAssets ADD COLUMN GONE FLOAT");
        EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "RIGHT", "GONE"}));
        tx.Rollback();
    }
    EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ASSET_ID", "DESCRIPT", "RIGHT"}));
}

TEST_F(LayoutRows, AnotherFileOfTheSameSchemaVersionIsReadAfresh)
{
    // The same statements make the same schema version in both files.
    {
        Database other;
        other.Open(home.file("other.ozra"), OpenMode::Shared, {}, true);
        other.Execute("CREATE TABLE tblAssets (ID VARCHAR(10), NOTE VARCHAR(20));"
                      "CREATE INDEX tblAssets_NOTE ON tblAssets (NOTE COLLATE NOCASE)");
        ASSERT_EQ(other.ScalarValue("PRAGMA schema_version"), db.ScalarValue("PRAGMA schema_version"));
    }
    db.Close();
    db.Open(home.file("other.ozra"));
    EXPECT_EQ(fieldNames(db, "tblAssets"), QStringList({"ID", "NOTE"}));
    EXPECT_EQ(indexNames(db, "tblAssets"), QStringList({"NOTE nocase"}));
}

} // namespace

// A table read in row-id order gives the row ids SQLite gives, whether they run without a
// gap or not.
struct IdsCase
{
    const char* name;
    const char* rows;  // run after the table is made
};

const IdsCase kIds[] = {
    {"Run", "INSERT INTO t (rowid, v) VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"},
    {"RunNotFromOne", "INSERT INTO t (rowid, v) VALUES (7, 'a'), (8, 'b'), (9, 'c')"},
    {"Negative", "INSERT INTO t (rowid, v) VALUES (-2, 'a'), (-1, 'b'), (0, 'c'), (1, 'd')"},
    {"Gap", "INSERT INTO t (rowid, v) VALUES (1, 'a'), (2, 'b'), (4, 'c'), (5, 'd')"},
    {"GapAtTheEnds", "INSERT INTO t (rowid, v) VALUES (1, 'a'), (3, 'b'), (4, 'c'), (6, 'd')"},
    {"Extremes", "INSERT INTO t (rowid, v) VALUES (-9223372036854775808, 'a'), (9223372036854775807, 'b')"},
    {"One", "INSERT INTO t (rowid, v) VALUES (42, 'a')"},
    {"None", "DELETE FROM t"},
};

class RowIdsInOrder : public ::testing::TestWithParam<IdsCase>
{
};

std::vector<qint64> idsOf(Table& t)
{
    std::vector<qint64> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.FieldByName("k").AsLargeInt());
    return out;
}

std::vector<qint64> sqliteIds(Database& db)
{
    std::vector<qint64> out;
    for (const auto& r : db.Rows("SELECT rowid FROM t ORDER BY rowid"))
        out.push_back(r.value(0).toLongLong());
    return out;
}

TEST_P(RowIdsInOrder, AreTheIdsSqliteGives)
{
    TestHome home;
    Database db;
    db.Open(home.file("ids.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE t (v VARCHAR(5), k INTEGER)");
    db.Execute(GetParam().rows);
    db.Execute("UPDATE t SET k = rowid");
    Table t(&db, "t");
    t.Open();
    EXPECT_EQ(idsOf(t), sqliteIds(db));
    EXPECT_EQ(t.RecordCount(), int(sqliteIds(db).size()));
    // Another connection's rows, and a row of this one taken away, are seen at the refresh.
    {
        Database other;
        other.Open(db.FileName());
        other.Execute("INSERT INTO t (v) VALUES ('new')");
        other.Execute("UPDATE t SET k = rowid");
    }
    db.Execute("DELETE FROM t WHERE rowid = (SELECT min(rowid) FROM t) AND (SELECT count(*) FROM t) > 2");
    t.Refresh();
    EXPECT_EQ(idsOf(t), sqliteIds(db));
}

INSTANTIATE_TEST_SUITE_P(All, RowIdsInOrder, ::testing::ValuesIn(kIds),
                         [](const auto& info) { return std::string(info.param.name); });
