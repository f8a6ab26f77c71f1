// Opening company files that are not what they seem or are busy, and the password change's
// rewrite of a file: what a user or a crash leaves on disk.
#include "support/ForkedChild.h"
#include "support/TestHome.h"
#include "platform/data/Database.h"
#include "DatabaseFilesTesting.h"
#include "platform/data/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace tdb;

namespace {

// Gives the engine's error code, or 0 when the file opened. The count matters because SQLite may
// report a wrong password or a damaged file only when it first reads a page, so Open alone could
// look like success. The Database is local, so the file is closed again before the caller goes on.
int codeOfOpen(const QString& path, OpenMode mode, const QString& password = {})
{
    try {
        Database db;
        db.Open(path, mode, password);
        db.ScalarValue("SELECT count(*) FROM tblAssets");
    } catch (const EngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// The mask drops the file-type bits and keeps the permission bits with setuid, setgid and sticky.
// The struct starts zeroed, so a path that cannot be examined reads as mode 0 and fails a
// comparison with 0600.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Matches on the file's own name plus ".tmp-", so leftovers of other companies in the folder do
// not count. Hidden files are asked for because QDir leaves them out otherwise.
QStringList leftoversOf(const QString& path)
{
    const QFileInfo fi(path);
    return QDir(fi.absolutePath()).entryList({fi.fileName() + ".tmp-*"}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(DatabaseFiles, OpenWaitsForACommitOfAnotherProcess)
{
    TestHome home;
    const QString path = home.file("busy.ozra");
    makeFile(path, 10);
    // The child opens its own Database after the fork, since an SQLite connection must not be
    // carried across one.
    ForkedChild child([&](ForkedChild& me) {
        Database db;
        db.Open(path, OpenMode::Shared);
        // An exclusive transaction takes its lock at once and, with a rollback journal, keeps
        // readers out as well, so even the count in codeOfOpen has to wait.
        db.Execute("BEGIN EXCLUSIVE");
        db.Execute("UPDATE tblAssets SET DESCRIPT = 'changed'");
        me.send('H');
        // The commit of a large run: the other process must wait, not give up.
        ::usleep(400 * 1000);
        db.Execute("COMMIT");
        // Stays alive until the parent's open has returned, so that open succeeds because of the
        // COMMIT and not because the child's exit dropped the lock.
        me.receive();
    });
    ASSERT_EQ(child.receive(), 'H');
    EXPECT_EQ(codeOfOpen(path, OpenMode::Shared), 0);
    child.send('Q');
    EXPECT_EQ(child.wait(), 0);
}

TEST(DatabaseFiles, PipeDeviceAndLinksToThemAreRefusedAtOnce)
{
    TestHome home;
    const QString fifo = home.file("pipe.ozra");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = home.file("link.ozra");
    ASSERT_TRUE(QFile::link(fifo, link));
    const QString devLink = home.file("device.ozra");
    ASSERT_TRUE(QFile::link("/dev/zero", devLink));
    // A pipe and a device are each tried directly and through a symbolic link, so a check of the
    // link itself is not enough: the target's type decides.
    for (const QString& path : {fifo, link, QString("/dev/null"), devLink}) {
        SCOPED_TRACE(path.toStdString());
        for (OpenMode mode : {OpenMode::Shared, OpenMode::ReadOnly}) {
            // In a child: an open that waits for a pipe's writer would hang the test.
            ForkedChild child([&](ForkedChild& me) {
                // The outcome is folded into one character for the channel; a successful open
                // counts as 'X' just like a wrong error code.
                me.send(codeOfOpen(path, mode) == code::CannotRead ? 'R' : 'X');
            });
            EXPECT_EQ(child.receive(), 'R');
        }
    }
}

TEST(DatabaseFiles, FileOrFolderWithoutWritePermissionIsRefusedForWriting)
{
    TestHome home;
    // Root may write anything: the refusal is seen through an ordinary user.
    const uid_t user = ::getuid() == 0 ? 65534 : ::getuid();
    const gid_t group = ::getuid() == 0 ? 65534 : ::getgid();
    ::chmod(QFile::encodeName(home.path()).constData(), 0755);
    // Either missing permission is enough to refuse writing. In the second case the file itself is
    // writable, but SQLite has to create its journal beside it, which a 0555 folder forbids.
    struct Case
    {
        const char* name;
        mode_t fileMode, folderMode;
    } cases[] = {{"readonly-file", 0444, 0755}, {"readonly-folder", 0644, 0555}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = home.file(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/company.ozra";
        makeFile(path, 3);
        // Taken before the opens, to be compared byte for byte afterwards: a refused open must not
        // have touched the file.
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        ::chown(QFile::encodeName(path).constData(), user, group);
        ::chown(QFile::encodeName(folder).constData(), user, group);
        ::chmod(QFile::encodeName(path).constData(), c.fileMode);
        ::chmod(QFile::encodeName(folder).constData(), c.folderMode);
        ForkedChild child([&](ForkedChild& me) {
            // The group goes first, because a process that has given up root may no longer change
            // its group. The identity is dropped in the child since it cannot be taken back, and
            // the parent still has to restore the folder's mode.
            if (::getuid() == 0 && (::setgid(group) != 0 || ::setuid(user) != 0))
                _exit(9);
            me.send(codeOfOpen(path, OpenMode::Shared) == code::ReadOnly ? 'W' : 'X');
            me.send(codeOfOpen(path, OpenMode::Exclusive) == code::ReadOnly ? 'W' : 'X');
            // Reading needs neither write bit, so this succeeds in both cases.
            me.send(codeOfOpen(path, OpenMode::ReadOnly) == 0 ? 'R' : 'X');
        });
        EXPECT_EQ(child.receive(), 'W');
        EXPECT_EQ(child.receive(), 'W');
        EXPECT_EQ(child.receive(), 'R');
        EXPECT_EQ(child.wait(), 0);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "nothing beside the file";
    }
}

TEST(DatabaseFiles, PasswordChangeKeepsTheFilesPermissionBits)
{
    TestHome home;
    // An empty from or to stands for no password. The 0640 case tells a copied mode from one that
    // is simply fixed at 0600.
    struct Case
    {
        const char* name;
        mode_t mode;
        QString from, to;
    } cases[] = {
        {"set", 0600, {}, "secret"},
        {"remove", 0600, "secret", {}},
        {"set-group-readable", 0640, {}, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file(QString(c.name) + ".ozra");
        makeFile(path, 5, c.from);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        Database::ChangePassword(path, c.from, c.to);
        EXPECT_EQ(modeOf(path), c.mode);
        EXPECT_EQ(codeOfOpen(path, OpenMode::Shared, c.to), 0);
        EXPECT_TRUE(leftoversOf(path).isEmpty());
    }
}

TEST(DatabaseFiles, LeftoverOfAnInterruptedPasswordChangeIsRemovedAtTheNextOpen)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeFile(path, 5);
    // These two names are what a change leaves: the file's name, ".tmp-" and eight hex digits,
    // with or without "-journal".
    for (const char* name : {"company.ozra.tmp-0123abcd", "company.ozra.tmp-0123abcd-journal"}) {
        QFile f(home.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a plain copy of every asset");
    }
    // Names that are not the change's own are someone else's.
    for (const char* name : {"company.ozra.tmp-mine", "other.ozra.tmp-0123abcd", "company.ozra.tmp-0123abcde"}) {
        // Each name misses the pattern in one way: no hex digits, another company's name, nine
        // digits instead of eight.
        QFile f(home.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The read-only open has to come first, as the shared one after it deletes the leftovers.
    EXPECT_EQ(codeOfOpen(path, OpenMode::ReadOnly), 0);
    EXPECT_TRUE(QFileInfo::exists(home.file("company.ozra.tmp-0123abcd"))) << "a read-only open removes nothing";
    EXPECT_EQ(codeOfOpen(path, OpenMode::Shared), 0);
    EXPECT_FALSE(QFileInfo::exists(home.file("company.ozra.tmp-0123abcd")));
    EXPECT_FALSE(QFileInfo::exists(home.file("company.ozra.tmp-0123abcd-journal")));
    for (const char* name : {"company.ozra.tmp-mine", "other.ozra.tmp-0123abcd", "company.ozra.tmp-0123abcde"})
        EXPECT_TRUE(QFileInfo::exists(home.file(name))) << name;
}

TEST(DatabaseFiles, PasswordChangeKilledAtARandomMomentLeavesTheFileWholeAndNoCopy)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    const int rows = 6000;
    makeFile(path, rows);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    QString password;  // what the file had when the child started
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        // Trials alternate between setting and removing the password, starting from whatever state
        // the previous kill left.
        const QString next = password.isEmpty() ? QString("secret") : QString();
        ForkedChild child([&](ForkedChild& me) {
            me.send('S');
            Database::ChangePassword(path, password, next);
            me.send('D');
        });
        ASSERT_EQ(child.receive(), 'S');
        ::usleep(QRandomGenerator::global()->bounded(5000, 250000));
        // The sleep lasts from 5 to just under 250 ms, so the kill may land before, during or
        // after the change; an unread 'D' does no harm.
        child.killHard();
        // Whole, and either as before or as after; whatever it has, the next open leaves
        // no copy of the company beside it.
        const bool before = codeOfOpen(path, OpenMode::Shared, password) == 0;
        const bool after = !before && codeOfOpen(path, OpenMode::Shared, next) == 0;
        ASSERT_TRUE(before || after);
        // The next trial must start from the password the file really has now, not from the one
        // the change was aiming for.
        if (after)
            password = next;
        Database db;
        db.Open(path, OpenMode::Shared, password);
        EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblAssets").toInt(), rows);
        EXPECT_EQ(db.IntegrityCheck(), QStringList());
        db.Close();
        EXPECT_TRUE(leftoversOf(path).isEmpty()) << leftoversOf(path).join(", ").toStdString();
        EXPECT_EQ(modeOf(path), mode_t(0600));
    }
}

TEST(DatabaseFiles, ADeclaredSizeCutsBetweenCharactersNeverInsideOne)
{
    TestHome home;
    const QString path = home.file("ids.ozra");
    makeFile(path, 0);
    Database db;
    db.Open(path, OpenMode::Shared);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    // Sizes count UTF-16 units and ASSET_ID holds 10. Nine letters plus the two-unit smile make
    // 11, and cutting at 10 would split the pair, so the whole smile goes. Eight letters plus the
    // smile fit exactly and only the X is lost.
    const struct
    {
        QString entered, stored;
    } cases[] = {
        {"ABCDEFGHI" + smile, "ABCDEFGHI"},
        {"ABCDEFGH" + smile + "X", "ABCDEFGH" + smile},
        {"ABCDEFGHIJK", "ABCDEFGHIJ"},
    };
    Table t(&db, "tblAssets");
    t.Open();
    for (const auto& c : cases) {
        t.Append();
        t.FieldByName("ASSET_ID").SetAsString(c.entered);
        t.Post();
        // Read by SQL and not through the table, so it shows what was stored. A new row gets the
        // highest row id, hence the descending order.
        EXPECT_EQ(db.ScalarValue("SELECT ASSET_ID FROM tblAssets ORDER BY rowid DESC LIMIT 1").toString(), c.stored);
    }
}
