// The two page formats of encrypted files: a password set or changed now keys the file in
// SQLCipher 4's format, a file in the older format opens and keeps it until its password
// changes, and no statement that changes the engine's process-wide defaults decides how a
// file is keyed or read.
#include "support/ForkedChild.h"
#include "support/TestHome.h"
#include "platform/data/Database.h"
#include "platform/data/KeyDerivations.h"
#include "DatabaseFilesTesting.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

using namespace tdb;

namespace {

QString keyedFixture() { return QDir(TestDataFolder()).filePath("keyed/written-by-3.4.1.db"); }

// Each format's settings named one by one on a raw connection of its own, as any reader of
// that format (a fresh process, another program) would read the file.
const char* const kFormat4[] = {"PRAGMA cipher_page_size = 4096", "PRAGMA kdf_iter = 256000",
                                "PRAGMA cipher_hmac_algorithm = HMAC_SHA512",
                                "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA512"};
const char* const kFormat3[] = {"PRAGMA cipher_page_size = 1024", "PRAGMA kdf_iter = 64000",
                                "PRAGMA cipher_hmac_algorithm = HMAC_SHA1",
                                "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1"};

// True when the file reads, in full and sound, with that key and those settings.
template <size_t N>
bool readsAs(const QString& path, const QByteArray& key, const char* const (&settings)[N])
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return false;
    }
    bool ok = sqlite3_key(raw, key.constData(), int(key.size())) == SQLITE_OK;
    for (const char* pragma : settings)
        ok = ok && sqlite3_exec(raw, pragma, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
         sqlite3_step(st) == SQLITE_ROW && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return ok;
}

// What a hostile statement makes of the engine's process-wide defaults, put back at the end.
class HostileDefaults
{
public:
    HostileDefaults(Database& db, const QString& scratch) : m_scratch(scratch)
    {
        for (const char* pragma : {"PRAGMA cipher_default_kdf_iter = 2", "PRAGMA cipher_default_use_hmac = off",
                                   "PRAGMA cipher_default_page_size = 8192",
                                   "PRAGMA cipher_default_kdf_algorithm = PBKDF2_HMAC_SHA256",
                                   "PRAGMA cipher_default_hmac_algorithm = HMAC_SHA256",
                                   "PRAGMA cipher_default_plaintext_header_size = 32", "PRAGMA cipher_hmac_salt_mask = \"x'00'\""})
            db.Execute(pragma);
    }
    // Every keying of the data layer puts the defaults back.
    ~HostileDefaults()
    {
        Database db;
        db.Open(m_scratch, OpenMode::Shared, "scratch", true);
    }

private:
    QString m_scratch;
};

} // namespace

// An old-format file opens and is written in its format; a password change gives it the new
// one, which opens in a new connection; the next change rekeys it in place, still new.
TEST(CipherFormats, AnOldFormatFileKeepsItsFormatUntilItsPasswordChanges)
{
    TestHome home;
    const QString path = home.file("Old.ozra");
    ASSERT_TRUE(QFile::copy(keyedFixture(), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        Database db;
        db.Open(path, OpenMode::Exclusive, "three-four-one");
        EXPECT_EQ(db.Format(), CipherFormat::Sqlcipher3);
        db.Execute("UPDATE tblAssets SET COST_TAX = 1 WHERE ASSET_ID = 'A0001'");
    }
    EXPECT_TRUE(readsAs(path, "three-four-one", kFormat3));

    Database::ChangePassword(path, "three-four-one", "changed");
    EXPECT_TRUE(readsAs(path, "changed", kFormat4));
    EXPECT_FALSE(readsAs(path, "changed", kFormat3));
    {
        Database db;
        db.Open(path, OpenMode::Shared, "changed");
        EXPECT_EQ(db.Format(), CipherFormat::Sqlcipher4);
        EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblAssets").toInt(), 300);
        EXPECT_DOUBLE_EQ(db.ScalarValue("SELECT sum(COST_TAX) FROM tblAssets").toDouble(), 4537575.0 - 100.5 + 1);
        EXPECT_EQ(db.ScalarValue("PRAGMA user_version").toInt(), 7);
        // The open file's password changed through the connection: still the new format.
        db.SetPassword("third");
        EXPECT_EQ(db.Format(), CipherFormat::Sqlcipher4);
        db.Execute("UPDATE tblAssets SET COST_TAX = 2 WHERE ASSET_ID = 'A0001'");
    }
    EXPECT_TRUE(readsAs(path, "third", kFormat4));

    // A plain file given a password, in a new process's way of reading: the new format.
    const QString plain = home.file("Plain.ozra");
    makeFile(plain, 20);
    Database::ChangePassword(plain, {}, "fresh");
    EXPECT_TRUE(readsAs(plain, "fresh", kFormat4));
    // Removing the password leaves the plain header.
    Database::ChangePassword(plain, "fresh", {});
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(16).startsWith("SQLite format 3"));
}

// The engine's defaults changed by statements on any connection of the run decide nothing:
// a file keyed afterwards is in the new format, an old-format file still opens, and the
// shared files' format (a new keyed file of the data layer) is still the older one.
TEST(CipherFormats, DefaultsChangedByAStatementDecideNoFormat)
{
    TestHome home;
    const QString old = home.file("Old.ozra");
    ASSERT_TRUE(QFile::copy(keyedFixture(), old));
    QFile(old).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString plain = home.file("Plain.ozra");
    makeFile(plain, 20);

    Database hostile;
    hostile.Open(home.file("Any.db"), OpenMode::Shared, "any", true);
    HostileDefaults defaults(hostile, home.file("Scratch.db"));

    Database::ChangePassword(plain, {}, "fresh");
    EXPECT_TRUE(readsAs(plain, "fresh", kFormat4));
    {
        Database db;
        db.Open(old, OpenMode::Shared, "three-four-one");
        EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblAssets").toInt(), 300);
        db.Execute("UPDATE tblAssets SET COST_TAX = 1 WHERE ASSET_ID = 'A0001'");
    }
    EXPECT_TRUE(readsAs(old, "three-four-one", kFormat3));
    Database::ChangePassword(old, "three-four-one", "changed");
    EXPECT_TRUE(readsAs(old, "changed", kFormat4));

    const QString shared = home.file("Shared.dat");
    makeFile(shared, 3, "built-in");
    EXPECT_TRUE(readsAs(shared, "built-in", kFormat3));
    // An attachment of each format opens with its key.
    hostile.Attach(old, "a4", "changed");
    hostile.Attach(shared, "a3", "built-in");
    EXPECT_EQ(hostile.ScalarValue("SELECT count(*) FROM a4.tblAssets").toInt(), 300);
    EXPECT_EQ(hostile.ScalarValue("SELECT count(*) FROM a3.tblAssets").toInt(), 3);
}

// A password change killed at any moment leaves the file whole in one format or the other:
// from the old format to the new (an export and a rename) and within the new (a rekey).
TEST(CipherFormats, APasswordChangeKilledAtARandomMomentLeavesTheFileWholeInEitherFormat)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    const int rows = 6000;
    makeFile(path, rows, "old");
    ASSERT_TRUE(readsAs(path, "old", kFormat3));
    QString password = "old";
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        const QString next = QStringLiteral("key%1").arg(trial);
        ForkedChild child([&](ForkedChild& me) {
            me.send('S');
            Database::ChangePassword(path, password, next);
            me.send('D');
        });
        ASSERT_EQ(child.receive(), 'S');
        ::usleep(QRandomGenerator::global()->bounded(5000, 400000));
        child.killHard();
        Database db;
        try {
            db.Open(path, OpenMode::Shared, password);
        } catch (const EngineError&) {
            db.Open(path, OpenMode::Shared, next);
            password = next;
        }
        EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblAssets").toInt(), rows);
        EXPECT_EQ(db.IntegrityCheck(), QStringList());
        if (password != "old")
            EXPECT_EQ(db.Format(), CipherFormat::Sqlcipher4);
    }
}

// A keyed file's page key is derived once in a run, however many connections open it: each
// derivation of the newer format costs a quarter of a second, and a start opens several.
// What those connections write reads back with the password alone, as a new process reads
// it; a wrong password is still refused, and a password changed in place (same salt) or with
// a new salt takes its own key.
TEST(CipherFormats, AKeyedFilesKeyIsDerivedOncePerRunWhateverItsConnections)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeFile(path, 50);
    Database::ChangePassword(path, {}, "first");
    const QString old = home.file("Old.ozra");
    ASSERT_TRUE(QFile::copy(keyedFixture(), old));
    QFile(old).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    const int before = KeyDerivationsInThisRun();
    {
        std::vector<std::unique_ptr<Database>> open;
        for (int i = 0; i < 4; ++i) {
            open.push_back(std::make_unique<Database>());
            open.back()->Open(path, i == 3 ? OpenMode::ReadOnly : OpenMode::Shared, "first");
            EXPECT_EQ(open.back()->Format(), CipherFormat::Sqlcipher4);
        }
        open.front()->Execute("UPDATE tblAssets SET DESCRIPT = 'seven' WHERE rowid = 1");
        EXPECT_EQ(open.back()->ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE rowid = 1").toString(), "seven");
        for (int i = 0; i < 3; ++i) {
            Database db;
            db.Open(old, OpenMode::Shared, "three-four-one");
            EXPECT_EQ(db.Format(), CipherFormat::Sqlcipher3);
        }
    }
    // At most one key of each format for the new file (the older one is tried first once), one
    // for the old file.
    EXPECT_LE(KeyDerivationsInThisRun() - before, 3);
    EXPECT_TRUE(readsAs(path, "first", kFormat4));

    Database wrong;
    try {
        wrong.Open(path, OpenMode::Shared, "wrong");
        ADD_FAILURE() << "a wrong password opened the file";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.ErrorCode(), code::WrongPassword);
    }

    // Rekeyed in place: the salt stays, the key is the new password's.
    Database::ChangePassword(path, "first", "second");
    {
        Database db;
        db.Open(path, OpenMode::Shared, "second");
        db.Execute("UPDATE tblAssets SET DESCRIPT = 'eight' WHERE rowid = 1");
    }
    EXPECT_THROW({ Database db; db.Open(path, OpenMode::Shared, "first"); }, EngineError);
    EXPECT_TRUE(readsAs(path, "second", kFormat4));
    // Taken off and set again: a new file, a new salt.
    Database::ChangePassword(path, "second", {});
    Database::ChangePassword(path, {}, "second");
    {
        Database db;
        db.Open(path, OpenMode::Shared, "second");
        EXPECT_EQ(db.ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE rowid = 1").toString(), "eight");
        EXPECT_EQ(db.IntegrityCheck(), QStringList());
    }
    EXPECT_TRUE(readsAs(path, "second", kFormat4));
}

// A file not yet read in this run is tried first in the format its size points to, so a start
// on a company keyed in the newer format pays that format's derivation alone, and one in the
// older format (1024-byte pages) pays the older format's alone.
TEST(CipherFormats, AFileNotYetReadInTheRunIsTriedFirstInTheFormatItsSizeSuggests)
{
    TestHome home;
    const QString made = home.file("made.ozra");
    makeFile(made, 50);
    Database::ChangePassword(made, {}, "first");
    struct Case { QString from; QString password; CipherFormat format; };
    const Case cases[] = {{made, "first", CipherFormat::Sqlcipher4},
                          {keyedFixture(), "three-four-one", CipherFormat::Sqlcipher3}};
    int n = 0;
    for (const Case& c : cases) {
        // A copy under a new name has no record of an earlier read, as in a fresh process.
        const QString copy = home.file(QStringLiteral("copy%1.ozra").arg(++n));
        ASSERT_TRUE(QFile::copy(c.from, copy));
        QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(FormatsToTry(copy).front(), c.format) << copy.toStdString();
        const int before = KeyDerivationsInThisRun();
        Database db;
        db.Open(copy, OpenMode::Shared, c.password);
        EXPECT_EQ(db.Format(), c.format);
        EXPECT_EQ(KeyDerivationsInThisRun() - before, 1) << copy.toStdString();
    }
}
