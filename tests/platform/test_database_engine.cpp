// The SQLite engine the program is built with: a current one, and encrypted files in the
// page format the program has always written, so files written by earlier versions open
// and files written now open in them.
#include "support/TestHome.h"
#include "platform/data/Database.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>

using namespace tdb;

namespace {

QString keyedFixture() { return QDir(TestDataFolder()).filePath("keyed/written-by-3.4.1.db"); }

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(DatabaseEngine, IsACurrentSQLiteWithPageEncryption)
{
    EXPECT_GE(sqlite3_libversion_number(), 3051000) << sqlite3_libversion();
    EXPECT_EQ(sqlite3_libversion_number(), SQLITE_VERSION_NUMBER) << "header and library are one build";
    TestHome home;
    Database db;
    db.Open(home.file("Engine.db"), OpenMode::Shared, QStringLiteral("s3cret"), true);
    EXPECT_TRUE(db.ScalarValue("PRAGMA cipher_version").toString().startsWith("4.")) << "built with SQLCipher";
    EXPECT_TRUE(db.ScalarValue("PRAGMA cipher_provider").toString().contains("openssl", Qt::CaseInsensitive));
}

// The engine is compiled into the program: no shared SQLite or SQLCipher library is
// loaded beside it, whose symbols could take the place of its own.
TEST(DatabaseEngine, NoSharedSQLiteLibraryIsLoaded)
{
    TestHome home;
    Database db;
    db.Open(home.file("Loaded.db"), OpenMode::Shared, QStringLiteral("s3cret"), true);
    db.Execute("CREATE TABLE t (v TEXT)");
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libsqlite3")) << mapped.constData();
    EXPECT_FALSE(mapped.contains("libsqlcipher")) << mapped.constData();
}

// A file an earlier version of the program keyed opens and is read, written and re-keyed.
TEST(DatabaseEngine, AFileKeyedByTheEarlierLibraryOpensAndStaysInItsFormat)
{
    TestHome home;
    const QString path = home.file("Old.db");
    ASSERT_TRUE(QFile::copy(keyedFixture(), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        Database db;
        db.Open(path, OpenMode::Exclusive, QStringLiteral("three-four-one"));
        EXPECT_TRUE(db.IsEncrypted());
        EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblAssets").toInt(), 300);
        EXPECT_EQ(db.ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A0042'").toString(),
                  "Asset number 42 written by SQLCipher 3");
        EXPECT_EQ(db.ScalarValue("PRAGMA user_version").toInt(), 7);
        EXPECT_EQ(db.ScalarValue("PRAGMA integrity_check").toString(), "ok");
        db.Execute("UPDATE tblAssets SET COST_TAX = 1 WHERE ASSET_ID = 'A0001'");
        // The page format stays the one the file was written in.
        EXPECT_EQ(db.ScalarValue("PRAGMA cipher_page_size").toInt(), 1024);
        EXPECT_EQ(db.ScalarValue("PRAGMA kdf_iter").toInt(), 64000);
        EXPECT_EQ(db.ScalarValue("PRAGMA cipher_hmac_algorithm").toString(), "HMAC_SHA1");
        EXPECT_EQ(db.ScalarValue("PRAGMA cipher_kdf_algorithm").toString(), "PBKDF2_HMAC_SHA1");
    }
    Database::ChangePassword(path, QStringLiteral("three-four-one"), QStringLiteral("changed"));
    Database db;
    db.Open(path, OpenMode::Shared, QStringLiteral("changed"));
    EXPECT_DOUBLE_EQ(db.ScalarValue("SELECT sum(COST_TAX) FROM tblAssets").toDouble(), 4537575.0 - 100.5 + 1);
    EXPECT_EQ(QFile(path).size() % 1024, 0);
}

// A file keyed now is written in that same format: an earlier version reads it.
TEST(DatabaseEngine, AFileKeyedNowIsWrittenInTheEarlierFormat)
{
    TestHome home;
    const QString path = home.file("New.db");
    {
        Database db;
        db.Open(path, OpenMode::Shared, QStringLiteral("s3cret"), true);
        db.Execute("CREATE TABLE t (v TEXT)");
        db.Execute("INSERT INTO t VALUES ('kept')");
    }
    EXPECT_EQ(QFile(path).size() % 1024, 0);
    // Read with the earlier format's settings named one by one, on a connection of its own.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(raw, "s3cret", 6), SQLITE_OK);
    for (const char* pragma : {"PRAGMA cipher_page_size = 1024", "PRAGMA kdf_iter = 64000",
                               "PRAGMA cipher_hmac_algorithm = HMAC_SHA1", "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1"})
        EXPECT_EQ(sqlite3_exec(raw, pragma, nullptr, nullptr, nullptr), SQLITE_OK) << pragma;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT v FROM t", -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(raw);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "kept");
    sqlite3_finalize(st);
    sqlite3_close(raw);
    // The first 16 bytes are the salt, not the plain header.
    EXPECT_FALSE(bytesOf(path).startsWith("SQLite format 3"));
}

// More pages than the engine's reserved page stretch holds, in two connections at once, plain
// and keyed: every page reads back as written, when the stretch runs out (the rest come from
// the heap), and again after one connection is closed and its pages are used by another.
TEST(DatabaseEngine, PagesBeyondTheReservedStretchReadBackAsWritten)
{
    TestHome home;
    for (const QString& key : {QString(), QStringLiteral("s3cret")}) {
        SCOPED_TRACE(key.toStdString());
        const QString path = home.file(key.isEmpty() ? "Pages.db" : "PagesKeyed.db");
        const auto sums = [](Database& db) {
            return db.ScalarValue("SELECT sum(length(b)) || '/' || sum(n) || '/' || count(DISTINCT hex(substr(b, 1, 8))) "
                                  "FROM t")
                .toString();
        };
        QString written;
        {
            Database db;
            db.Open(path, OpenMode::Shared, key, true);
            db.Execute("PRAGMA cache_size = -65536");
            db.Execute("CREATE TABLE t (n INTEGER, b BLOB)");
            Transaction tx(db);
            // 6,000 rows of 3,000 bytes: about 4,500 pages, each row's bytes of its own.
            db.Execute("WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 6000) "
                       "INSERT INTO t SELECT n, randomblob(3000) FROM i");
            tx.Commit();
            written = sums(db);
            Database other;
            other.Open(path, OpenMode::Shared, key);
            other.Execute("PRAGMA cache_size = -65536");
            EXPECT_EQ(sums(other), written);
            EXPECT_EQ(sums(db), written);
        }
        EXPECT_EQ(written.section('/', 0, 0), "18000000");
        EXPECT_EQ(written.section('/', 1, 1), "18003000");
        EXPECT_EQ(written.section('/', 2, 2), "6000");
        Database again;
        again.Open(path, OpenMode::Shared, key);
        EXPECT_EQ(sums(again), written);
        EXPECT_EQ(again.ScalarValue("PRAGMA integrity_check").toString(), "ok");
    }
}

// The page caches together hold no more than the engine's reserved page stretch, whatever
// cache size each connection asks for: two connections reading two companies each far larger
// than the stretch, whole and at once, leave the heap where it was (their pages are the
// stretch's, the oldest reused), and the process takes no more memory than the stretch holds.
TEST(DatabaseEngine, LongReadsInSeveralConnectionsStayWithinThePageStretch)
{
    TestHome home;
    const QStringList paths = {home.file("Long1.db"), home.file("Long2.db")};
    for (const QString& path : paths) {
        Database db;
        db.Open(path, OpenMode::Shared, QString(), true);
        db.Execute("CREATE TABLE t (n INTEGER, b BLOB)");
        Transaction tx(db);
        // 8,000 rows of 3,000 bytes, a page each: 32 MB, more than three times the stretch.
        db.Execute("WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < 8000) "
                   "INSERT INTO t SELECT n, randomblob(3000) FROM i");
        tx.Commit();
    }
    const auto heapInUse = [] { return qint64(mallinfo2().uordblks); };
    const auto residentKb = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return qint64(-1);
    };
    Database one, two;
    one.Open(paths[0], OpenMode::Shared, QString());
    two.Open(paths[1], OpenMode::Shared, QString());
    for (Database* db : {&one, &two})
        db->Execute("PRAGMA cache_size = -65536");
    const qint64 heapBefore = heapInUse();
    const qint64 residentBefore = residentKb();
    ASSERT_GT(residentBefore, 0);
    const QString sum = "SELECT sum(length(b)) FROM t";
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(one.ScalarValue(sum).toLongLong(), 24000000);
        EXPECT_EQ(two.ScalarValue(sum).toLongLong(), 24000000);
    }
    // Caches that grew to their cache size would hold 64 MB between them.
    EXPECT_LT(heapInUse() - heapBefore, qint64(4) << 20);
    EXPECT_LT(residentKb() - residentBefore, 16 * 1024);
    EXPECT_EQ(one.ScalarValue("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(two.ScalarValue("PRAGMA integrity_check").toString(), "ok");
}
