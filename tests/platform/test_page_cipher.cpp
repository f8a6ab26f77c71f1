// The pages of keyed files: written exactly in their format (each page's HMAC and AES-256-CBC
// checked and decrypted here with OpenSSL alone, from the password, the way any reader of the
// format does it), a file written by the earlier build reads, companies keyed with different
// passwords read side by side and through a password change, and a keyed company's pages are
// decrypted once while its connection stays open, however often they are read.
#include "support/TestHome.h"
#include "platform/data/Database.h"
#include "platform/data/KeyDerivations.h"
#include "DatabaseFilesTesting.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>

#include <cstring>

using namespace tdb;

namespace {

struct PageFormat
{
    const char* name;
    int pageSize;
    int reserve;  // IV and HMAC, rounded up to the cipher's block
    int kdfIter;
    const EVP_MD* (*digest)();
};

const PageFormat kFormat4{"4", 4096, 80, 256000, EVP_sha512};
const PageFormat kFormat3{"3", 1024, 48, 64000, EVP_sha1};

// Every page of a keyed file checked and decrypted with OpenSSL alone; the plain pages
// written as a database of their own at plainPath (the reserve kept at each page's end, as
// the file's header says). False, with the reason, at the first page that does not check.
testing::AssertionResult decryptWhole(const QString& path, const QByteArray& password, const PageFormat& f,
                                      const QString& plainPath)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return testing::AssertionFailure() << "cannot read " << path.toStdString();
    const QByteArray file = in.readAll();
    if (file.size() == 0 || file.size() % f.pageSize != 0)
        return testing::AssertionFailure() << "file size " << file.size() << " is not whole pages of " << f.pageSize;
    const auto* salt = reinterpret_cast<const unsigned char*>(file.constData());
    unsigned char key[32], hmacSalt[16], hmacKey[32];
    PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), salt, 16, f.kdfIter, f.digest(), 32, key);
    for (int i = 0; i < 16; ++i)
        hmacSalt[i] = salt[i] ^ 0x3a;
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(key), 32, hmacSalt, 16, 2, f.digest(), 32, hmacKey);
    const int ivSize = 16, macSize = EVP_MD_get_size(f.digest());
    QByteArray plain(file.size(), '\0');
    for (int p = 0; p * f.pageSize < file.size(); ++p) {
        const int offset = p == 0 ? 16 : 0;  // the salt stands for the first 16 bytes of page 1
        const auto* page = reinterpret_cast<const unsigned char*>(file.constData()) + qint64(p) * f.pageSize;
        const int size = f.pageSize - f.reserve - offset;
        const unsigned char* data = page + offset;
        const unsigned char* iv = data + size;
        const unsigned char* mac = iv + ivSize;
        unsigned char pgno[4] = {static_cast<unsigned char>((p + 1) & 0xff), static_cast<unsigned char>(((p + 1) >> 8) & 0xff),
                                 static_cast<unsigned char>(((p + 1) >> 16) & 0xff), static_cast<unsigned char>(((p + 1) >> 24) & 0xff)};
        HMAC_CTX* h = HMAC_CTX_new();
        unsigned char expect[EVP_MAX_MD_SIZE];
        unsigned int expectSize = 0;
        HMAC_Init_ex(h, hmacKey, 32, f.digest(), nullptr);
        HMAC_Update(h, data, size + ivSize);
        HMAC_Update(h, pgno, 4);
        HMAC_Final(h, expect, &expectSize);
        HMAC_CTX_free(h);
        if (int(expectSize) != macSize || std::memcmp(expect, mac, macSize) != 0)
            return testing::AssertionFailure() << "the HMAC of page " << p + 1 << " does not check";
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        unsigned char* out = reinterpret_cast<unsigned char*>(plain.data()) + qint64(p) * f.pageSize + offset;
        int n = 0, last = 0;
        EVP_DecryptInit_ex(c, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(c, 0);
        const bool ok = EVP_DecryptUpdate(c, out, &n, data, size) && EVP_DecryptFinal_ex(c, out + n, &last) && n + last == size;
        EVP_CIPHER_CTX_free(c);
        if (!ok)
            return testing::AssertionFailure() << "page " << p + 1 << " does not decrypt";
    }
    std::memcpy(plain.data(), "SQLite format 3", 16);
    // The header of page 1, decrypted: the page size and the reserve of the format.
    const int pageSize = (static_cast<unsigned char>(plain[16]) << 8) | static_cast<unsigned char>(plain[17]);
    if (pageSize != f.pageSize || static_cast<unsigned char>(plain[20]) != f.reserve)
        return testing::AssertionFailure() << "page 1 gives page size " << pageSize << " and reserve "
                                           << int(static_cast<unsigned char>(plain[20]));
    QFile out(plainPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(plain) != plain.size())
        return testing::AssertionFailure() << "cannot write " << plainPath.toStdString();
    return testing::AssertionSuccess();
}

// The rows of tblAssets in a plain file, read by the engine with no key: count and checksum.
QString plainRows(const QString& path)
{
    Database db;
    db.Open(path, OpenMode::ReadOnly);
    return db.ScalarValue("SELECT count(*) || ' ' || total(length(DESCRIPT)) || ' ' || max(ASSET_ID) FROM tblAssets").toString();
}

QString rowsOf(Database& db)
{
    return db.ScalarValue("SELECT count(*) || ' ' || total(length(DESCRIPT)) || ' ' || max(ASSET_ID) FROM tblAssets").toString();
}

} // namespace

// A company keyed now, written row by row and changed in place, and a file in the older format
// changed in place: every page of each checks and decrypts with OpenSSL alone, and the decrypted
// pages are the rows as written.
TEST(PageCipher, PagesWrittenHereCheckAndDecryptWithOpenSslAlone)
{
    TestHome home;
    const QString path = home.file("company.ozra");
    makeFile(path, 400);
    Database::ChangePassword(path, {}, "new-key");
    {
        Database db;
        db.Open(path, OpenMode::Shared, "new-key");
        ASSERT_EQ(db.Format(), CipherFormat::Sqlcipher4);
        Transaction tx(db);
        for (int i = 0; i < 200; ++i)
            db.Execute("INSERT INTO tblAssets VALUES (?, ?)",
                       Params::Positional({QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')), QString(900, QLatin1Char('y'))}));
        db.Execute("UPDATE tblAssets SET DESCRIPT = DESCRIPT || 'z' WHERE rowid % 3 = 0");
        tx.Commit();
    }
    Database check;
    check.Open(path, OpenMode::ReadOnly, "new-key");
    const QString written = rowsOf(check);
    check.Close();
    ASSERT_TRUE(decryptWhole(path, "new-key", kFormat4, home.file("plain4.db")));
    EXPECT_EQ(plainRows(home.file("plain4.db")), written);

    const QString old = home.file("old.ozra");
    ASSERT_TRUE(QFile::copy(QDir(TestDataFolder()).filePath("keyed/written-by-3.4.1.db"), old));
    QFile(old).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        Database db;
        db.Open(old, OpenMode::Shared, "three-four-one");
        ASSERT_EQ(db.Format(), CipherFormat::Sqlcipher3);
        db.Execute("UPDATE tblAssets SET DESCRIPT = 'changed here ' || DESCRIPT WHERE rowid % 2 = 0");
        db.Execute("INSERT INTO tblAssets VALUES ('A0301', 'added here', 1)");
    }
    ASSERT_TRUE(decryptWhole(old, "three-four-one", kFormat3, home.file("plain3.db")));
    Database plain;
    plain.Open(home.file("plain3.db"), OpenMode::ReadOnly);
    EXPECT_EQ(plain.ScalarValue("SELECT count(*) FROM tblAssets").toInt(), 301);
    EXPECT_EQ(plain.ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A0002'").toString(),
              "changed here Asset number 2 written by SQLCipher 3");
}

// A file the earlier build wrote in the newer format (keyed with "four-fourteen", user_version
// 7): it opens and reads whole, and a wrong password is refused as before.
TEST(PageCipher, AFileTheEarlierBuildWroteReads)
{
    TestHome home;
    const QString path = home.file("earlier.db");
    ASSERT_TRUE(QFile::copy(QDir(TestDataFolder()).filePath("keyed/written-by-4.14.0.db"), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        Database db;
        db.Open(path, OpenMode::Shared, "four-fourteen");
        EXPECT_EQ(db.Format(), CipherFormat::Sqlcipher4);
        EXPECT_EQ(db.ScalarValue("PRAGMA user_version").toInt(), 7);
        EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblAssets").toInt(), 300);
        EXPECT_EQ(db.ScalarValue("SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A0300'").toString(),
                  "Asset number 300 written by SQLCipher 4");
        EXPECT_EQ(db.ScalarValue("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(db.ScalarValue("PRAGMA cipher_integrity_check").toString(), "");
    }
    Database wrong;
    try {
        wrong.Open(path, OpenMode::Shared, "four-fifteen");
        ADD_FAILURE() << "a wrong password opened the file";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.ErrorCode(), code::WrongPassword);
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("The password for %1 is not correct").arg(path));
    }
}

// Two companies keyed with different passwords, open at once and read in turns, each read with
// its own key; one's password changed in place while the other stays open; each then opens
// with its own password only.
TEST(PageCipher, CompaniesKeyedApartReadSideBySideAndThroughAPasswordChange)
{
    TestHome home;
    const QString a = home.file("a.ozra"), b = home.file("b.ozra");
    makeFile(a, 300);
    makeFile(b, 500);
    Database::ChangePassword(a, {}, "alpha");
    Database::ChangePassword(b, {}, "bravo");
    QString rowsA, rowsB;
    {
        Database da, db;
        da.Open(a, OpenMode::Shared, "alpha");
        db.Open(b, OpenMode::Shared, "bravo");
        for (int i = 0; i < 3; ++i) {
            da.Execute("UPDATE tblAssets SET DESCRIPT = 'a' || DESCRIPT WHERE rowid % 7 = ?", Params::Positional({i}));
            db.Execute("UPDATE tblAssets SET DESCRIPT = 'b' || DESCRIPT WHERE rowid % 5 = ?", Params::Positional({i}));
            rowsA = rowsOf(da);
            rowsB = rowsOf(db);
        }
        EXPECT_TRUE(rowsA.startsWith("300 "));
        EXPECT_TRUE(rowsB.startsWith("500 "));
        da.Close();
        Database::ChangePassword(a, "alpha", "charlie");
        EXPECT_EQ(rowsOf(db), rowsB);
    }
    for (const auto& [path, password, rows] : {std::tuple{a, "charlie", rowsA}, std::tuple{b, "bravo", rowsB}}) {
        Database db;
        db.Open(path, OpenMode::ReadOnly, password);
        EXPECT_EQ(rowsOf(db), rows);
        EXPECT_EQ(db.ScalarValue("PRAGMA cipher_integrity_check").toString(), "");
    }
    for (const auto& [path, password] : {std::pair{a, "alpha"}, std::pair{a, "bravo"}, std::pair{b, "charlie"}}) {
        Database db;
        EXPECT_THROW(db.Open(path, OpenMode::ReadOnly, password), EngineError) << path.toStdString() << " " << password;
    }
    ASSERT_TRUE(decryptWhole(a, "charlie", kFormat4, home.file("plainA.db")));
    EXPECT_EQ(plainRows(home.file("plainA.db")), rowsA);
}

// A keyed company larger than the pages all connections once shared (3,000 pages of 4 KiB):
// read whole twice on one connection, its pages are decrypted for the first read only.
TEST(PageCipher, AKeyedCompanysPagesAreDecryptedOncePerConnection)
{
    TestHome home;
    const QString path = home.file("large.ozra");
    {
        Database db;
        db.Open(path, OpenMode::Shared, "large-key", true, CipherFormat::Sqlcipher4);
        db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(10), DESCRIPT VARCHAR(3000))");
        Transaction tx(db);
        for (int i = 0; i < 3000; ++i)
            db.Execute("INSERT INTO tblAssets VALUES (?, ?)",
                       Params::Positional({QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')), QString(3000, QLatin1Char('x'))}));
        tx.Commit();
    }
    Database db;
    db.Open(path, OpenMode::Shared, "large-key");
    const long long pages = db.ScalarValue("PRAGMA page_count").toLongLong();
    ASSERT_GT(pages, 3000);
    const long long before = PagesDecryptedInThisRun();
    const QString first = rowsOf(db);
    const long long firstRead = PagesDecryptedInThisRun() - before;
    EXPECT_GE(firstRead, pages - 10);
    const QString second = rowsOf(db);
    const long long secondRead = PagesDecryptedInThisRun() - before - firstRead;
    EXPECT_EQ(second, first);
    EXPECT_EQ(first, "3000 9000000.0 A02999");
    EXPECT_LE(secondRead, 5) << "of " << pages << " pages";
}
