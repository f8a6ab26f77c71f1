// A statement kept by its connection for the next run of the same text behaves as one
// prepared afresh: its columns are those of the layout now (whoever changed it, in or out of
// a transaction, in main, temp or an attachment), its bindings and its read start over, and a
// connection opened on another file reads that file.
#include "platform/data/Database.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <sqlite3.h>

#include <functional>

using namespace tdb;

namespace {

// Reads the names without stepping, so a caller can compare what a statement reports before and
// after its first step.
QStringList names(const Statement& st)
{
    QStringList out;
    for (int i = 0; i < st.ColumnCount(); ++i)
        out << st.ColumnName(i);
    return out;
}

// The columns of a kept statement of sql, before its first step (as a statement prepared
// now gives them) and after it (the layout now).
QStringList columnsOf(Database& db, const QString& sql)
{
    // Prepared without Kept, this one serves as the yardstick for the layout as it is now. The
    // comparison uses EXPECT because gtest's ASSERT macros need a function that returns void.
    Statement fresh(db, sql);
    Statement kept(db, sql, Statement::Kept);
    EXPECT_EQ(names(kept), names(fresh)) << sql.toStdString();
    // The result is ignored because a table without rows still has columns. The step matters since
    // SQLite can recompile a statement there when the schema has changed, and the names may then
    // differ.
    kept.Step();
    return names(kept);
}

// Reads to the end and lets the statement go on return, so a later call with the same text can
// meet the one kept from this call.
QVariantList firstColumn(Database& db, const QString& sql)
{
    Statement st(db, sql, Statement::Kept);
    QVariantList out;
    while (st.Step())
        out << st.Value(0);
    return out;
}

struct LayoutChange
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // characters gtest allows there.
    const char* name;
    const char* setUp;    // run before the first read ("attach": a file with t (a) attached as x)
    const char* select;   // read before and after the change
    // Gets the very connection that keeps the statement, whichever connection then makes the
    // change.
    std::function<void(Database&)> change;
    QStringList before, after;
};

class KeptStatementLayout : public ::testing::TestWithParam<LayoutChange>
{
};

TEST_P(KeptStatementLayout, ColumnsAreThoseOfTheLayoutNow)
{
    const LayoutChange& c = GetParam();
    TestHome home;
    Database db;
    db.Open(home.file("company.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)");
    // "attach" is a marker compared here and is not run as SQL; any other text goes to Execute.
    if (QString(c.setUp) == "attach") {
        {
            Database other;
            other.Open(home.file("first.ozra"), OpenMode::Shared, {}, true);
            other.Execute("CREATE TABLE t (a INTEGER)");
        }
        db.Attach(home.file("first.ozra"), "x");
    } else {
        db.Execute(c.setUp);
    }
    // The first call leaves a statement behind for the second to take up. Both assert, since the
    // result after the change means nothing if the start is wrong.
    ASSERT_EQ(columnsOf(db, c.select), c.before);
    ASSERT_EQ(columnsOf(db, c.select), c.before);  // the kept one
    c.change(db);
    // The first call meets what was kept under the old layout, the second what the first one left
    // behind.
    EXPECT_EQ(columnsOf(db, c.select), c.after);
    EXPECT_EQ(columnsOf(db, c.select), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    All, KeptStatementLayout,
    ::testing::Values(
        LayoutChange{"ThisConnection", "", "select * from t",
                     [](Database& db) { db.Execute("ALTER TABLE t ADD COLUMN b INTEGER"); }, {"a"}, {"a", "b"}},
        LayoutChange{"AnotherConnection", "", "select * from t",
                     [](Database& db) {
                         // The change comes through a second connection to the same file, so db
                         // can learn of it only from the file.
                         Database other;
                         other.Open(db.FileName());
                         other.Execute("ALTER TABLE t ADD COLUMN c INTEGER");
                     },
                     {"a"}, {"a", "c"}},
        LayoutChange{"TempTable", "CREATE TEMP TABLE w (x INTEGER)", "select * from w",
                     [](Database& db) { db.Execute("DROP TABLE temp.w; CREATE TEMP TABLE w (x INTEGER, y INTEGER)"); },
                     {"x"}, {"x", "y"}},
        // A rollback takes the schema version back: the next change reaches the same number
        // with another layout.
        LayoutChange{"InsideTransactions", "", "select * from t",
                     [](Database& db) {
                         db.Execute("BEGIN; ALTER TABLE t ADD COLUMN b INTEGER");
                         // With the version at N, the first ALTER gives N+1 with a, b, and these
                         // reads keep a statement of that layout. The rollback returns to N and
                         // the next ALTER gives N+1 again, now with a, c, so the number alone
                         // can't tell the two apart.
                         EXPECT_EQ(columnsOf(db, "select * from t"), QStringList({"a", "b"}));
                         EXPECT_EQ(columnsOf(db, "select * from t"), QStringList({"a", "b"}));
                         db.Execute("ROLLBACK; BEGIN; ALTER TABLE t ADD COLUMN c INTEGER");
                     },
                     {"a"}, {"a", "c"}},
        LayoutChange{"Attachment", "attach", "select * from x.t",
                     [](Database& db) {
                         // SQLite refuses to detach a database that is still being read, so the
                         // kept statement must not hold its read open here.
                         db.Detach("x");
                         const QString second = QFileInfo(db.FileName()).absolutePath() + "/second.ozra";
                         {
                             Database other;
                             other.Open(second, OpenMode::Shared, {}, true);
                             other.Execute("CREATE TABLE t (p INTEGER, q INTEGER)");
                         }
                         // The alias is the same as before, so the text "select * from x.t" now
                         // names a table in another file.
                         db.Attach(second, "x");
                     },
                     {"a"}, {"p", "q"}}),
    [](const ::testing::TestParamInfo<LayoutChange>& i) { return std::string(i.param.name); });

class KeptStatements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("company.ozra"), OpenMode::Shared, {}, true);
        db.Execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    }

    // Declared before db and therefore destroyed after it, so the connection ends before its home
    // does.
    TestHome home;
    Database db;
};

TEST_F(KeptStatements, BindingsAndTheReadStartOver)
{
    {
        // Dropped after one of three rows and with 7 bound, to leave both a binding and a
        // half-done read behind.
        Statement st(db, "select ?, a from t order by a", Statement::Kept);
        st.Bind(1, 7);
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.Value(0).toInt(), 7);
        EXPECT_EQ(st.Value(1).toInt(), 1);
    }
    Statement again(db, "select ?, a from t order by a", Statement::Kept);
    ASSERT_TRUE(again.Step());
    // Nothing was bound this time, and SQLite reads an unbound parameter as null. A leftover
    // binding would give 7, and a leftover read would give 2 in the next column.
    EXPECT_TRUE(again.Value(0).isNull());
    EXPECT_EQ(again.Value(1).toInt(), 1);
}

TEST_F(KeptStatements, TwoOfTheSameTextAtOnceReadApart)
{
    Statement one(db, "select a from t order by a", Statement::Kept);
    ASSERT_TRUE(one.Step());
    {
        // The first statement is still out and stands on row 1. If both shared one read, this step
        // would give 2 instead of 1.
        Statement two(db, "select a from t order by a", Statement::Kept);
        ASSERT_TRUE(two.Step());
        EXPECT_EQ(two.Value(0).toInt(), 1);
    }
    ASSERT_TRUE(one.Step());
    EXPECT_EQ(one.Value(0).toInt(), 2);
    EXPECT_EQ(firstColumn(db, "select a from t order by a"), QVariantList({1, 2, 3}));
}

TEST_F(KeptStatements, AnotherFileOpenedOnTheConnectionIsRead)
{
    ASSERT_EQ(firstColumn(db, "select a from t order by a"), QVariantList({1, 2, 3}));
    const QString first = db.FileName();
    // An SQLite statement belongs to the connection it was prepared on, so one kept from before
    // the close can't serve the file opened next.
    db.Close();
    {
        Database other;
        other.Open(home.file("second.ozra"), OpenMode::Shared, {}, true);
        other.Execute("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (9)");
    }
    db.Open(home.file("second.ozra"));
    EXPECT_EQ(firstColumn(db, "select a from t order by a"), QVariantList({9}));
    db.Close();
    db.Open(first);
    EXPECT_EQ(firstColumn(db, "select a from t order by a"), QVariantList({1, 2, 3}));
}

TEST_F(KeptStatements, OtherConnectionsRowsAreRead)
{
    ASSERT_EQ(firstColumn(db, "select a from t order by a"), QVariantList({1, 2, 3}));
    {
        Database other;
        other.Open(db.FileName());
        // Only rows change here, not the layout: 1, 2, 3 loses 2 and gains 4. The kept statement
        // has to see this in a new read.
        other.Execute("DELETE FROM t WHERE a = 2; INSERT INTO t VALUES (4)");
    }
    EXPECT_EQ(firstColumn(db, "select a from t order by a"), QVariantList({1, 3, 4}));
}

} // namespace

namespace {

TEST_F(KeptStatements, ALayoutChangedWhileOneIsOutIsSeen)
{
    {
        // Taken before the ALTER and given back after it, so the change happens while the
        // statement is in use rather than waiting to be reused.
        Statement out(db, "select * from t", Statement::Kept);
        ASSERT_EQ(names(out), QStringList({"a"}));
        db.Execute("ALTER TABLE t ADD COLUMN b INTEGER");
    }
    EXPECT_EQ(columnsOf(db, "select * from t"), QStringList({"a", "b"}));
}

} // namespace

namespace {

TEST_F(KeptStatements, ItsCountersStartAgain)
{
    {
        Statement first(db, "select a from t order by a", Statement::Kept);
        while (first.Step()) {
        }
        // The last argument, 0, reads the counter without resetting it, so the count is still
        // there when the statement is given back.
        ASSERT_GT(sqlite3_stmt_status(first.Handle(), SQLITE_STMTSTATUS_VM_STEP, 0), 0);
    }
    Statement again(db, "select a from t order by a", Statement::Kept);
    // Checked before any step, so a count above zero could only come from the earlier run.
    EXPECT_EQ(sqlite3_stmt_status(again.Handle(), SQLITE_STMTSTATUS_VM_STEP, 0), 0);
    EXPECT_EQ(sqlite3_stmt_status(again.Handle(), SQLITE_STMTSTATUS_RUN, 0), 0);
}

} // namespace
