// Company files the data module refuses to open: foreign, empty, damaged or from a newer
// program. Each gets one message naming the file, and the file is left as it was.
#include "AppDataFixture.h"

#include "app/uConstants.h"
#include "store/Logs.h"
#include "store/uUpdateDatabase.h"
#include "support/DamagedCompany.h"

#include <QFileInfo>

using tdb::Database;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct RefusalCase
{
    const char* name;
    // Makes the file at path; master is the shipped master copy.
    std::function<void(const QString& path, const QString& master)> make;
    const char* says;
};

class RefusedFileTest : public AppDataTest, public ::testing::WithParamInterface<RefusalCase>
{
};

void withFile(const QString& path, const std::function<void(Database&)>& change)
{
    Database db;
    db.Open(path, tdb::OpenMode::Exclusive);
    change(db);
}

// Overwrites the header of the asset table's root page: the file opens, its pages do not hold.
void damageAssetPages(const QString& path)
{
    qint64 root = 0, pageSize = 0;
    damaged::FillAssetPages(path, root, pageSize);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((root - 1) * pageSize + 1));
    f.write(QByteArray(6, char(0xFF)));
}

struct DamageCase
{
    const char* name;
    const char* password;  // empty: a plain file
    std::function<void(const QString& path, const QString& password)> damage;
};

class DamagedRecordsTest : public AppDataTest, public ::testing::WithParamInterface<DamageCase>
{
};

} // namespace

// Damage inside the records, where every page still reads: the file is refused in words
// the user can act on, the engine's findings go to the trace log, and not a byte changes.
TEST_P(DamagedRecordsTest, IsRefusedNamedAndLeftAsItWas)
{
    InitLogFolder();
    data->vEnableLog = true;
    const QString password = QString::fromUtf8(GetParam().password);
    const QString path = NewCompany("Damaged.ozra");
    if (!password.isEmpty())
        Database::ChangePassword(path, QString(), password);
    GetParam().damage(path, password);
    const QByteArray before = bytesOf(path);
    QFile::remove(LogFileName());

    if (!password.isEmpty())
        messages.AnswerInput(password);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    const auto shown = messages.Shown();
    ASSERT_EQ(shown.size(), password.isEmpty() ? 1u : 2u) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(shown.back().text, path + " is damaged: some of its records cannot be read back as they were written. "
                                        "It was not opened and nothing in it was changed; open one of its backups instead.");
    EXPECT_EQ(shown.back().flags & 0xF0, MB_ICONERROR);
    EXPECT_FALSE(data->absCompanyDB.IsOpen());
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + ".lck"));
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));

    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("TZelqData.OpenCompanyDB damaged file " + path + " : ")) << logged.toStdString();
    data->vEnableLog = false;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedRecordsTest,
    ::testing::Values(DamageCase{"RecordsOverwritten", "", [](const QString& path, const QString&) { damaged::OverwriteAssetRecords(path); }},
                      DamageCase{"IndexOutOfStep", "", damaged::PutIndexOutOfStep},
                      DamageCase{"IndexOutOfStepEncrypted", "s3cret", damaged::PutIndexOutOfStep}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RefusedFileTest, OneMessageNamesTheFileAndNothingIsWritten)
{
    const QString path = home.file("Refused.ozra");
    GetParam().make(path, Shipped("master.ozram"));
    const QByteArray before = bytesOf(path);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
    const QString text = messages.Shown()[0].text;
    EXPECT_TRUE(text.startsWith(path)) << "no asset before it: " << text.toStdString();
    EXPECT_TRUE(text.contains(GetParam().says)) << text.toStdString();
    EXPECT_EQ(messages.Shown()[0].flags & 0xF0, MB_ICONERROR);
    EXPECT_FALSE(data->absCompanyDB.IsOpen());
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + ".lck"));
    EXPECT_FALSE(QFileInfo::exists(path + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedFileTest,
    ::testing::Values(
        RefusalCase{"Empty",
                    [](const QString& path, const QString&) {
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    },
                    " is empty: it is not a company file."},
        RefusalCase{"ForeignDatabase",
                    [](const QString& path, const QString&) {
                        Database db;
                        db.Open(path, tdb::OpenMode::Shared, {}, true);
                        db.Execute("CREATE TABLE recipes (name TEXT, minutes INTEGER)");
                        db.Execute("INSERT INTO recipes VALUES ('bread', 180)");
                    },
                    " is not a company file."},
        RefusalCase{"NewerVersion",
                    [](const QString& path, const QString& master) {
                        ASSERT_TRUE(QFile::copy(master, path));
                        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                        withFile(path, [](Database& db) {
                            db.Execute("INSERT INTO tblUpdateVersion (Version, IsError) VALUES (?, 0)",
                                       tdb::Params::Positional({TUpdateDatabase::kCurrentVersion + 4}));
                        });
                    },
                    "its database version is 27, and this version works with database version 23"},
        RefusalCase{"DamagedPages",
                    [](const QString& path, const QString& master) {
                        ASSERT_TRUE(QFile::copy(master, path));
                        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                        damageAssetPages(path);
                    },
                    " is damaged: some of its records cannot be read back as they were written."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDataTest, ASoundFileStillOpensAfterItsCheckAndAgainWhenUnchanged)
{
    const QString path = NewCompany();
    OpenCompany(path);
    AddAsset("100", "Forklift");
    ASSERT_TRUE(data->CloseCompanyDB());
    OpenCompany(path);
    ASSERT_TRUE(data->CloseCompanyDB());
    // Damaged after it was found sound: the changed file is checked again.
    damageAssetPages(path);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.contains(" is damaged: ")) << messages.Shown()[0].text.toStdString();
}

// A file its owner keeps to himself stays so through every rewrite: the compacted file,
// a backup and the file after a password is set or removed take the original's mode.
TEST_F(AppDataTest, RewritesKeepTheFilesPermissions)
{
    const QString path = NewCompany();
    const auto mode = [](const QString& p) { return QFile(p).permissions(); };
    const QFile::Permissions before = mode(path);
    ASSERT_FALSE(before & QFile::ReadOther) << "the master copy is made the owner's alone";
    OpenCompany(path);
    AddAsset("100", "Forklift");
    data->LastDatabaseName = path;
    ASSERT_TRUE(data->CompactDB());
    EXPECT_EQ(mode(path), before) << "compaction";
    ASSERT_TRUE(data->SetDBPassword("secret"));
    EXPECT_EQ(mode(path), before) << "password set";
    ASSERT_TRUE(data->SetDBPassword(""));
    EXPECT_EQ(mode(path), before) << "password removed";
    ASSERT_TRUE(data->CloseCompanyDB());
    TUpdateDatabase backup;
    ASSERT_TRUE(backup.CreateBackupDB(path.toStdString(), "_kept"));
    const QString copy = QString::fromStdString(backup.GetLastBackupName());
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(mode(copy), before) << "backup";
}
