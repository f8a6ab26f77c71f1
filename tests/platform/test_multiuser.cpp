// Several users of one company file: row locks, exclusive tables, rows changed or
// deleted by another connection, presence, and processes that die while holding
// locks or in the middle of a transaction. Other processes are forked children that
// signal the parent through pipes.
#include "support/ForkedChild.h"
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace tdb;

namespace {

void makeCompany(const QString& path)
{
    Database db;
    db.Open(path, OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(10), DESCRIPT VARCHAR(600));");
    Transaction tx(db);
    for (int i = 0; i < 2000; ++i)
        db.Execute("INSERT INTO tblAssets VALUES (?, ?)", Params::Positional({QStringLiteral("A%1").arg(i), "original"}));
    tx.Commit();
}

int codeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

using Child = ForkedChild;

} // namespace

TEST(MultiUser, RowLockSeenAsLockedThenChangedRowAsModified)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeCompany(path);
    Child child(
        [&](Child& me) {
            Database db;
            db.Open(path);
            Table t(&db, "tblAssets");
            t.Open();
            t.Locate("ASSET_ID", "A1");
            t.Edit();
            t.FieldByName("DESCRIPT").SetAsString("from the child");
            me.send('L');
            if (me.receive() != 'P')
                _exit(4);
            t.Post();
            me.send('D');
            me.receive();
        },
        ForkedChild::CloseDescriptors);
    ASSERT_EQ(child.receive(), 'L');
    Database db;
    db.Open(path);
    Table t(&db, "tblAssets");
    t.Name = "absTblAssets";
    t.Open();
    ASSERT_TRUE(t.Locate("ASSET_ID", "A1"));
    EXPECT_EQ(codeOf([&] { t.Edit(); }), code::RowLocked);
    EXPECT_EQ(t.State(), DataSetState::Browse);
    EXPECT_EQ(codeOf([&] { t.Delete(); }), code::RowLocked);
    child.send('P');
    ASSERT_EQ(child.receive(), 'D');
    // Our copy of the row is now stale: the edit is told, and a refresh-and-retry handler mends it.
    EXPECT_EQ(codeOf([&] { t.Edit(); }), code::EditRowModified);
    int asked = 0;
    t.OnEditError = [&](DataSet& ds, const std::exception& e, DataAction& a) {
        ++asked;
        auto* ee = dynamic_cast<const EngineError*>(&e);
        ASSERT_TRUE(ee);
        EXPECT_EQ(ee->ErrorCode(), code::EditRowModified);
        ds.Refresh();
        a = DataAction::Retry;
    };
    t.Edit();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), "from the child");
    t.FieldByName("DESCRIPT").SetAsString("from the parent");
    t.Post();
    child.send('Q');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(db.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID='A1'").toString(), "from the parent");
}

TEST(MultiUser, KilledProcessReleasesItsLockAndPresence)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeCompany(path);
    Child child(
        [&](Child& me) {
            Database db;
            db.Open(path);
            Table t(&db, "tblAssets");
            t.Open();
            t.Locate("ASSET_ID", "A7");
            t.Edit();
            me.send('L');
            for (;;)
                pause();
        },
        ForkedChild::CloseDescriptors);
    ASSERT_EQ(child.receive(), 'L');
    Database db;
    db.Open(path);
    EXPECT_TRUE(db.OthersPresent());
    Table t(&db, "tblAssets");
    t.Open();
    ASSERT_TRUE(t.Locate("ASSET_ID", "A7"));
    EXPECT_EQ(codeOf([&] { t.Edit(); }), code::RowLocked);
    child.killHard();
    EXPECT_FALSE(db.OthersPresent());
    t.Edit();
    t.FieldByName("DESCRIPT").SetAsString("free again");
    t.Post();
    // An exclusive open is possible again once nobody else is there.
    db.Close();
    Database excl;
    EXPECT_NO_THROW(excl.Open(path, OpenMode::Exclusive));
}

TEST(MultiUser, ProcessKilledMidTransactionLeavesTheFileAsBefore)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeCompany(path);
    Child child(
        [&](Child& me) {
            Database db;
            db.Open(path);
            db.Execute("PRAGMA cache_size = 5");  // force the changes out to the file before commit
            Transaction tx(db);
            db.Execute("UPDATE tblAssets SET DESCRIPT = ?", Params::Positional({QString(500, QLatin1Char('x'))}));
            me.send('W');
            for (;;)
                pause();
        },
        ForkedChild::CloseDescriptors);
    ASSERT_EQ(child.receive(), 'W');
    EXPECT_TRUE(QFile::exists(path + "-journal"));  // the file really is half-written now
    child.killHard();
    Database db;
    db.Open(path);
    EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets where DESCRIPT = 'original'").toInt(), 2000);
    EXPECT_TRUE(db.IntegrityCheck().isEmpty());
}

TEST(MultiUser, ChangesByAnotherConnectionGiveTheirCodes)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeCompany(path);
    struct Case { const char* name; bool otherDeletes; bool weDelete; int expected; };
    const Case cases[] = {
        {"edit a changed row", false, false, code::EditRowModified},
        {"edit a deleted row", true, false, code::EditRowDeleted},
        {"delete a changed row", false, true, code::DeleteRowModified},
        {"delete a deleted row", true, true, code::DeleteRowDeleted},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("A%1").arg(100 + n++);
        Database mine, theirs;   // two connections exclude each other like two processes
        mine.Open(path);
        theirs.Open(path);
        Table t(&mine, "tblAssets");
        t.Open();
        ASSERT_TRUE(t.Locate("ASSET_ID", id));
        if (c.otherDeletes)
            theirs.Execute("DELETE FROM tblAssets WHERE ASSET_ID = ?", Params::Positional({id}));
        else
            theirs.Execute("UPDATE tblAssets SET DESCRIPT = 'changed' WHERE ASSET_ID = ?", Params::Positional({id}));
        EXPECT_EQ(codeOf([&] { c.weDelete ? t.Delete() : t.Edit(); }), c.expected) << c.name;
        EXPECT_EQ(t.State(), DataSetState::Browse) << c.name;
    }
}

// Inside our own write transaction no one else can commit, so rows read there are known
// fresh without asking the file; once the transaction ends, by commit or by rollback,
// another connection's change is seen again.
TEST(MultiUser, ChangesAfterOurTransactionEndsAreSeen)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeCompany(path);
    for (const bool commit : {true, false}) {
        const QString id = commit ? QStringLiteral("A7") : QStringLiteral("A8");
        Database mine, theirs;
        mine.Open(path);
        theirs.Open(path);
        Table t(&mine, "tblAssets");
        t.Open();
        {
            Transaction tx(mine);
            ASSERT_TRUE(t.Locate("ASSET_ID", id));
            t.Edit();
            t.FieldByName("DESCRIPT").SetAsString("ours");
            t.Post();
            t.Edit();   // the row just written is what the file holds
            t.Cancel();
            if (commit)
                tx.Commit();
            else
                tx.Rollback();
        }
        theirs.Execute("UPDATE tblAssets SET DESCRIPT = 'theirs' WHERE ASSET_ID = ?", Params::Positional({id}));
        EXPECT_EQ(codeOf([&] { t.Edit(); }), code::EditRowModified) << (commit ? "after commit" : "after rollback");
        t.Refresh();
        ASSERT_TRUE(t.Locate("ASSET_ID", id));
        EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), "theirs");
    }
}

TEST(MultiUser, ExclusiveTableIsLockedForOthers)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeCompany(path);
    Database a, b;
    a.Open(path);
    b.Open(path);
    Table excl(&a, "tblAssets");
    excl.Exclusive = true;
    excl.Open();
    Table other(&b, "tblAssets");
    EXPECT_EQ(codeOf([&] { other.Open(); }), code::TableLocked);
    Table second(&a, "tblAssets");  // the same connection shares its own lock
    EXPECT_NO_THROW(second.Open());
    second.Close();
    excl.Close();
    EXPECT_NO_THROW(other.Open());
    Table excl2(&a, "tblAssets");
    excl2.Exclusive = true;
    EXPECT_EQ(codeOf([&] { excl2.Open(); }), code::TableLocked);  // others have it open
}
