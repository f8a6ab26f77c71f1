// The checked-files record cannot stand for a file it did not see whole: a company damaged in
// place after a sound close in this run is checked again, a company with a write-ahead log or
// a journal beside it is checked in full, and a refused one keeps every byte of the file and
// its log. Damage found on any step of the open is told in the program's own words.
#include "CheckedFilesFixture.h"

#include "support/DamagedCompany.h"
#include "support/ForkedChild.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " : " << sql;
}

// Puts the description index out of step with its table in one transaction that stays in the
// file's write-ahead log (the connection closes without putting the log into the file).
void damageIntoTheLog(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    exec(db, "PRAGMA wal_autocheckpoint = 0");
    exec(db, "BEGIN IMMEDIATE");
    exec(db, "PRAGMA writable_schema = ON");
    exec(db, "UPDATE sqlite_master SET sql = 'CREATE INDEX tblAssets_DESCRIPT ON tblAssets (LOCATION)' "
             "WHERE name = 'tblAssets_DESCRIPT'");
    exec(db, "COMMIT");
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    exec(db, "PRAGMA wal_autocheckpoint = 0");
    exec(db, "UPDATE tblAssets SET DESCRIPT = 'New ' || ASSET_ID WHERE ASSET_ID LIKE 'X%'");
    exec(db, "PRAGMA writable_schema = ON");
    exec(db, "UPDATE sqlite_master SET sql = 'CREATE INDEX tblAssets_DESCRIPT ON tblAssets (DESCRIPT)' "
             "WHERE name = 'tblAssets_DESCRIPT'");
    exec(db, "PRAGMA writable_schema = OFF");
    sqlite3_close(db);
}

class CheckedSideFiles : public CheckedFilesFixture
{
protected:
    void expectRefusedAsDamaged(const QString& path)
    {
        ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
        const QString text = messages.Shown()[0].text;
        EXPECT_TRUE(text == checked::DamagedFileText(path) || text == checked::UnreadableFileText(path)) << text.toStdString();
    }
};

} // namespace

// Closed sound in this run, then damaged in place with its size, inode and time kept: the
// data module's next open in the same run does not take the file for the one it checked.
TEST_F(CheckedSideFiles, ACompanyDamagedInPlaceAfterItsCloseInThisRunIsCheckedAgain)
{
    const QString path = NewCompany();
    qint64 root = 0, pageSize = 0;
    damaged::FillAssetPages(path, root, pageSize);
    OpenCompany(path);
    ASSERT_TRUE(data->CloseCompanyDB());
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    const auto mtime = mtimeOf(path);
    damaged::OverwriteFilledRecords(path, root, pageSize);
    putBackTime(path, mtime);
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);

    messages.Clear();
    const QByteArray bytes = Bytes(path);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    expectRefusedAsDamaged(path);
    EXPECT_EQ(Bytes(path), bytes);
}

// A company in WAL mode, closed sound and recorded, then damaged by a transaction that stays in
// its log: the main file still has the recorded digest, but it is not all the engine reads, so
// the file is checked in full and refused, the file and its log left byte for byte.
TEST_F(CheckedSideFiles, DamageInTheWriteAheadLogIsFoundAndTheLogIsKept)
{
    const QString path = NewCompany();
    {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Exclusive);
        db.Execute("PRAGMA journal_mode = WAL");
        tdb::Transaction tx(db);
        for (int i = 0; i < 50; ++i)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT) VALUES (?, ?)",
                       tdb::Params::Positional({QString("X%1").arg(i), QString("Old %1").arg(i)}));
        tx.Commit();
    }
    OpenCompany(path);
    ASSERT_TRUE(data->CloseCompanyDB());

    damageIntoTheLog(path);
    ASSERT_TRUE(QFileInfo::exists(path + "-wal"));
    const QByteArray file = Bytes(path);
    const QByteArray log = Bytes(path + "-wal");

    messages.Clear();
    QFile::remove(LogFileName());
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    expectRefusedAsDamaged(path);
    EXPECT_FALSE(logText().contains("not checked again: " + path)) << logText().toStdString();
    EXPECT_EQ(Bytes(path), file);
    EXPECT_EQ(Bytes(path + "-wal"), log);
}

// A sound company whose last writer was cut short (a journal to roll back beside it) is
// checked on a copy, then opens with the journal rolled back, as the engine would.
TEST_F(CheckedSideFiles, ASoundCompanyWithAJournalToRollBackOpens)
{
    const QString path = NewCompany();
    qint64 root = 0, pageSize = 0;
    damaged::FillAssetPages(path, root, pageSize);
    ForkedChild writer([&](ForkedChild& me) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN IMMEDIATE; UPDATE tblAssets SET DESCRIPT = 'half written'",
                     nullptr, nullptr, nullptr);
        me.send('W');
        me.receive();
    });
    ASSERT_EQ(writer.receive(), 'W');
    writer.killHard();
    ASSERT_TRUE(QFileInfo::exists(path + "-journal"));

    messages.Clear();
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAssets where DESCRIPT = 'half written'").toInt(), 0);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAssets").toInt(), 400);
    EXPECT_EQ(data->absCompanyDB.IntegrityCheck(), QStringList());
}

// Damage the engine finds on opening the file, reading its schema or checking it: the user
// reads the program's own message naming the file; the engine's words are in the trace log.
TEST_F(CheckedSideFiles, DamageFoundOnAnyStepIsToldInTheProgramsOwnWords)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString&)> damage;
        const char* engineSays;
    };
    const Case cases[] = {
        {"schema format 9",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_TRUE(QFile::copy(QDir(TestDataFolder()).filePath("hostile/company-schema-format-9.ozra"), path));
             QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
         },
         "unsupported file format"},
        {"a page zeroed",
         [](const QString& path) {
             qint64 root = 0, pageSize = 0;
             damaged::FillAssetPages(path, root, pageSize);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek((root - 1) * pageSize));
             f.write(QByteArray(int(pageSize), '\0'));
         },
         "Tree "},
        {"a table's declaration that does not parse",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray all = f.readAll();
             const qsizetype at = all.indexOf("CREATE TABLE");
             ASSERT_GE(at, 0);
             all.replace(at, 12, "CREATE TABLx");
             f.seek(0);
             f.write(all);
         },
         "malformed database schema"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NewCompany(QString(c.name).replace(' ', '_') + ".ozra");
        c.damage(path);
        const QByteArray bytes = Bytes(path);
        messages.Clear();
        QFile::remove(LogFileName());
        EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
        expectRefusedAsDamaged(path);
        EXPECT_FALSE(messages.Texts().join("\n").contains(c.engineSays));
        EXPECT_TRUE(logText().contains(c.engineSays)) << logText().toStdString();
        EXPECT_EQ(Bytes(path), bytes);
    }
}
