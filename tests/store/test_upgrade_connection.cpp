// The upgrade checker's connection kept from one step to the next: a plain reopen of the
// sample opens the file once, and whatever happens to the file between two steps (a backup
// restored over it, a change in place, a new password, damage) is read afresh, as a new
// connection reads it. Between steps the kept connection holds no lock.
#include "platform/data/Database.h"
#include "store/uCheckedFiles.h"
#include "store/uUpdateCommands.h"
#include "store/uUpdateDatabase.h"
#include "support/OpenCounter.h"
#include "support/SampleCompany.h"
#include "support/TestHome.h"
#include "support/UpgradeFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace {

struct RawDb
{
    explicit RawDb(const std::string& path, const std::string& key = {})
    {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (!key.empty())
            sqlite3_key(db, key.data(), int(key.size()));
    }
    ~RawDb() { sqlite3_close(db); }
    void exec(const std::string& sql) { upd::Exec(db, sql); }
    std::string one(const std::string& sql) { return upd::Scalar(db, sql).value_or("<null>"); }
    sqlite3* db = nullptr;
};

struct stat StatOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// The steps the open road takes on a file that needs neither repair nor upgrade, in its order.
void PlainReopenSteps(TUpdateDatabase& u, const std::string& path)
{
    u.SetDataBasePath(path);
    ASSERT_FALSE(u.CheckCorrectLastUpdateDB());
    u.SetDataBasePath(path);
    const int version = u.GetVersionDatabase();
    ASSERT_EQ(version, TUpdateDatabase::kCurrentVersion);
    ASSERT_GE(u.GetVersionDatabase(), 16);
    u.CheckUpdateDatabase(false);
    u.ValidateTables();
    std::string question;
    u.CheckLastOpenVersion(question);
    EXPECT_TRUE(question.empty()) << question;
    EXPECT_TRUE(u.CreateNotesTable());
}

class CheckerConnection : public ::testing::Test
{
protected:
    std::string file(const char* name) const { return home.file(name).toStdString(); }
    TestHome home;
};

} // namespace

// A plain reopen of the shipped sample opens it once, not once per step, and changes
// nothing in it; the connection is gone once released.
TEST_F(CheckerConnection, APlainReopenOfTheSampleOpensTheFileOnce)
{
    const QString copy = CopyShippedSample(home, "Sample.ozra");
    ASSERT_FALSE(copy.isEmpty());
    const std::string path = copy.toStdString();
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    OpenCounter opens(copy);
    TUpdateDatabase u;
    PlainReopenSteps(u, path);
    EXPECT_GE(opens.all(), 1);
    EXPECT_LE(opens.all(), 2);
    EXPECT_TRUE(u.HoldsConnection());
    u.ReleaseConnection();
    EXPECT_FALSE(u.HoldsConnection());

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == before) << "a plain reopen writes nothing";
}

// Whatever replaces or changes the file between two steps makes the next step read the
// file anew: it sees the file as it is now, through a new connection.
TEST_F(CheckerConnection, AFileReplacedOrChangedBetweenStepsIsReadAfresh)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path, const std::string& dir)> change;
        int versionAfter;
        bool sameInode;
    };
    const Case cases[] = {
        {"a backup restored over it",
         [](const std::string& path, const std::string& dir) {
             const std::string backup = dir + "/backup.ozra";
             fixtures::BuildCompany(backup, 22);
             ASSERT_EQ(std::rename(backup.c_str(), path.c_str()), 0);
         },
         22, false},
        {"a repair that builds a new file of the same size",
         [](const std::string& path, const std::string& dir) {
             const std::string rebuilt = dir + "/rebuilt.ozra";
             ASSERT_TRUE(QFile::copy(QString::fromStdString(path), QString::fromStdString(rebuilt)));
             {
                 RawDb db(rebuilt);
                 db.exec("UPDATE tblUpdateVersion SET Version = Version - 2");
             }
             ASSERT_EQ(StatOf(rebuilt).st_size, StatOf(path).st_size);
             ASSERT_EQ(std::rename(rebuilt.c_str(), path.c_str()), 0);
         },
         21, false},
        {"a change in place that keeps its size",
         [](const std::string& path, const std::string&) {
             const auto size = StatOf(path).st_size;
             {
                 RawDb db(path);
                 db.exec("UPDATE tblUpdateVersion SET Version = Version - 3");
             }
             ASSERT_EQ(StatOf(path).st_size, size);
         },
         20, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(("Co" + std::to_string(++n) + ".ozra").c_str());
        fixtures::BuildCompany(path, 23);
        const ino_t inode = StatOf(path).st_ino;
        OpenCounter opens(QString::fromStdString(path));
        TUpdateDatabase u;
        u.SetDataBasePath(path);
        ASSERT_FALSE(u.CheckCorrectLastUpdateDB());
        ASSERT_EQ(u.GetVersionDatabase(), 23);
        // Unchanged, the file is read through the connection kept.
        opens.reset();
        ASSERT_EQ(u.GetVersionDatabase(), 23);
        ASSERT_EQ(opens.all(), 0);
        c.change(path, home.path().toStdString());
        EXPECT_EQ(StatOf(path).st_ino == inode, c.sameInode);
        opens.reset();
        EXPECT_EQ(u.GetVersionDatabase(), c.versionAfter);
        EXPECT_EQ(opens.all(), 1) << "read through a new connection";
    }
}

// A schema made unreadable in place between two steps (same size, same inode) is met by the
// next step as damage, in the engine's code, as a new connection meets it.
TEST_F(CheckerConnection, DamageDoneBetweenStepsIsMetByTheNextStep)
{
    const std::string path = file("Damaged.ozra");
    fixtures::BuildCompany(path, 23);
    TUpdateDatabase u;
    u.SetDataBasePath(path);
    ASSERT_FALSE(u.CheckCorrectLastUpdateDB());
    ASSERT_EQ(u.GetVersionDatabase(), 23);
    const struct stat was = StatOf(path);
    {
        RawDb db(path);
        db.exec("PRAGMA writable_schema = ON");
        db.exec("UPDATE sqlite_master SET sql = substr('CREATE TABLE tblLastOpenVersion(', 1, length(sql)) "
                "WHERE name = 'tblLastOpenVersion'");
    }
    ASSERT_EQ(StatOf(path).st_size, was.st_size);
    ASSERT_EQ(StatOf(path).st_ino, was.st_ino);
    // What the step meets, and what a checker that opens the file anew meets.
    const auto met = [&path](TUpdateDatabase& checker) -> std::pair<int, QString> {
        std::string question;
        try {
            checker.CheckLastOpenVersion(question);
        } catch (const TUpdateError& e) {
            EXPECT_TRUE(checked::IsDamage(e)) << e.what();
            return {e.SqliteCode(), checked::DamageText("Co.ozra", e)};
        }
        ADD_FAILURE() << "damage must not pass for success";
        return {0, QString()};
    };
    const auto kept = met(u);
    EXPECT_FALSE(u.HoldsConnection()) << "a step that failed keeps nothing";
    TUpdateDatabase fresh;
    fresh.SetDataBasePath(path);
    const auto anew = met(fresh);
    EXPECT_TRUE(TUpdateError::IsDamageCode(kept.first));
    EXPECT_EQ(kept, anew);
}

// A connection keyed with one password never serves a step after the password changed:
// the file rekeyed to the new one is read with it, and a wrong one reads nothing. A
// password change made between steps is not refused for the kept connection.
TEST_F(CheckerConnection, APasswordChangedBetweenStepsIsTheOneUsed)
{
    struct Case
    {
        const char* name;
        bool rekeyFile;
        std::string checkerPassword;
        int version;
    };
    const Case cases[] = {
        {"file rekeyed, checker told", true, "n3w-key", 23},
        {"file rekeyed, checker not told", true, "s3cret", -1},
        {"checker given a wrong one", false, "wrong", -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(("Keyed" + std::to_string(++n) + ".ozra").c_str());
        fixtures::BuildCompany(path, 23, fixtures::Options{"s3cret"});
        TUpdateDatabase u;
        u.SetDataBasePath(path);
        u.SetDataBasePassword("s3cret");
        ASSERT_FALSE(u.CheckCorrectLastUpdateDB());
        ASSERT_EQ(u.GetVersionDatabase(), 23);
        ASSERT_TRUE(u.HoldsConnection());
        if (c.rekeyFile)
            ASSERT_NO_THROW(tdb::Database::ChangePassword(QString::fromStdString(path), "s3cret", "n3w-key"));
        u.SetDataBasePassword(c.checkerPassword);
        EXPECT_EQ(u.GetVersionDatabase(), c.version);
    }
}

// Between steps the kept connection holds no transaction and no lock: another connection
// may take the file for itself.
TEST_F(CheckerConnection, TheKeptConnectionLocksNothingBetweenSteps)
{
    const std::string path = file("Free.ozra");
    fixtures::BuildCompany(path, 23);
    TUpdateDatabase u;
    u.SetDataBasePath(path);
    ASSERT_FALSE(u.CheckCorrectLastUpdateDB());
    u.ValidateTables();
    ASSERT_TRUE(u.HoldsConnection());
    RawDb other(path);
    sqlite3_busy_timeout(other.db, 0);
    EXPECT_EQ(sqlite3_exec(other.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other.db);
    sqlite3_exec(other.db, "ROLLBACK", nullptr, nullptr, nullptr);
}
