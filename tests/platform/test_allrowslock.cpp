// A run that edits every row of a table takes all their row locks at once: other
// connections cannot edit a row meanwhile, the lock is refused while another connection
// holds a row, and rows still held by this connection keep their locks when it ends.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tdb;

namespace {

void makeTable(const QString& path)
{
    Database db;
    db.Open(path, OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(10), DESCRIPT VARCHAR(60));");
    Transaction tx(db);
    for (int i = 0; i < 20; ++i)
        db.Execute("INSERT INTO tblAssets VALUES (?, ?)", Params::Positional({QStringLiteral("A%1").arg(i), "original"}));
    tx.Commit();
}

int editCode(Table& t, const QString& id)
{
    if (!t.Locate("ASSET_ID", id))
        return -1;
    try {
        t.Edit();
    } catch (const EngineError& e) {
        return e.ErrorCode();
    }
    t.Cancel();
    return 0;
}

struct Users
{
    TestHome home;
    Database db1, db2;
    Table mine{&db1, "tblAssets"}, theirs{&db2, "tblAssets"};
    Users()
    {
        const QString path = home.file("company.ozra");
        makeTable(path);
        db1.Open(path);
        db2.Open(path);
        mine.Open();
        theirs.Open();
    }
};

} // namespace

TEST(AllRowsLock, OthersCannotEditWhileHeldAndCanAfter)
{
    Users u;
    ASSERT_TRUE(u.mine.LockAllRows());
    EXPECT_EQ(editCode(u.theirs, "A5"), code::RowLocked);
    EXPECT_EQ(editCode(u.theirs, "A19"), code::RowLocked);
    // Editing and posting under it leaves no hole in it.
    ASSERT_TRUE(u.mine.Locate("ASSET_ID", "A5"));
    u.mine.Edit();
    u.mine.FieldByName("DESCRIPT").SetAsString("calculated");
    u.mine.Post();
    EXPECT_EQ(editCode(u.theirs, "A5"), code::RowLocked);
    u.mine.UnlockAllRows();
    u.theirs.Refresh();  // their copy of A5 is older than the posted row
    for (const char* id : {"A0", "A5", "A19"})
        EXPECT_EQ(editCode(u.theirs, id), 0) << id;
}

TEST(AllRowsLock, RefusedWhileAnotherUserHoldsARow)
{
    Users u;
    ASSERT_TRUE(u.theirs.Locate("ASSET_ID", "A7"));
    u.theirs.Edit();
    EXPECT_FALSE(u.mine.LockAllRows());
    // Rows one by one as usual: the held one is refused, the others are not.
    EXPECT_EQ(editCode(u.mine, "A7"), code::RowLocked);
    EXPECT_EQ(editCode(u.mine, "A3"), 0);
    u.theirs.Cancel();
    EXPECT_TRUE(u.mine.LockAllRows());
    u.mine.UnlockAllRows();
}

TEST(AllRowsLock, RowsStillEditedKeepTheirLocksWhenReleased)
{
    Users u;
    Table other(&u.db1, "tblAssets");
    other.Open();
    ASSERT_TRUE(other.Locate("ASSET_ID", "A2"));
    other.Edit();   // held before the run
    ASSERT_TRUE(u.mine.LockAllRows());
    ASSERT_TRUE(u.mine.Locate("ASSET_ID", "A9"));
    u.mine.Edit();  // still in edit when the run lets go
    u.mine.UnlockAllRows();
    EXPECT_EQ(editCode(u.theirs, "A2"), code::RowLocked);
    EXPECT_EQ(editCode(u.theirs, "A9"), code::RowLocked);
    EXPECT_EQ(editCode(u.theirs, "A1"), 0);
    EXPECT_EQ(editCode(u.theirs, "A10"), 0);
    other.Cancel();
    u.mine.Cancel();
    EXPECT_EQ(editCode(u.theirs, "A2"), 0);
    EXPECT_EQ(editCode(u.theirs, "A9"), 0);
}
