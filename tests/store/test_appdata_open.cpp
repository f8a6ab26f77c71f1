// Opening, closing, compacting and protecting company files, and the shared files.
#include "AppDataFixture.h"
#include "support/ForkedChild.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "store/uSchema.h"
#include "uBuiltInDBPassword.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

using tdb::Database;

namespace {
// Keeps only the icon bits of the message box flags and drops the button bits below them. For
// example, MB_OKCANCEL with MB_ICONERROR is 0x11 and gives 0x10, which equals MB_ICONERROR.
int iconOf(const ScriptedMessages::Message& m) { return m.flags & 0xF0; }
} // namespace

TEST_F(AppDataTest, CreatedFromTheMasterCopyOpensPostsClosesAndReopens)
{
    const QString path = NewCompany();
    OpenCompany(path);
    EXPECT_EQ(AppProps()->DBPath, path);
    // CheckSchema returns what differs from the expected company schema, so an empty result means
    // the new file matches it.
    EXPECT_TRUE(schema::CheckSchema(data->absCompanyDB.Handle(), schema::SchemaFile::Company).empty());
    EXPECT_TRUE(data->qAssetsRO.Active());
    EXPECT_TRUE(data->qDisposals.Active());
    EXPECT_TRUE(data->absTblDisposals.Active());
    EXPECT_TRUE(data->qAdjustments.Active());
    EXPECT_TRUE(data->absTblAdjustments.Active());

    AddAsset("100", "Forklift");
    AddAsset("101", "Lathe");
    EXPECT_TRUE(data->CloseCompanyDB());
    EXPECT_FALSE(data->absCompanyDB.IsOpen());
    EXPECT_FALSE(data->absTblAssets.Active());

    // Opening the same path again reads the assets back from the file, which shows that the posted
    // rows outlived the close.
    OpenCompany(path);
    ASSERT_EQ(data->absTblAssets.RecordCount(), 2);
    ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "101"));
    EXPECT_EQ(data->absTblAssets.FieldByName("DESCRIPT").AsString(), "Lathe");
    EXPECT_EQ(data->absTblAssets.FieldByName("SERV_DATE").AsDate(), QDate(2024, 3, 1));
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
}

// The path is checked before the current company is closed, so a wrong file name costs the user
// nothing: the old database and its asset table must both still be open afterwards.
TEST_F(AppDataTest, AMissingPathIsReportedBeforeTheOpenFileIsClosed)
{
    const QString path = NewCompany();
    OpenCompany(path);
    const QString missing = home.file("Nowhere.ozra");
    EXPECT_FALSE(data->OpenCompanyDB(missing, false, true));
    ASSERT_EQ(messages.Shown().size(), 1u);
    // The open asset table has no asset yet, so there is no asset ID before the text.
    EXPECT_EQ(messages.Shown()[0].text, missing + " does not exist");
    EXPECT_EQ(iconOf(messages.Shown()[0]), MB_ICONINFORMATION);
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_TRUE(data->absTblAssets.Active());
}

TEST_F(AppDataTest, AFileInAFolderThatCannotBeEnteredIsNotCalledMissing)
{
    const QString open = NewCompany();
    OpenCompany(open);
    const QString folder = home.file("Locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/Company.ozra";
    // The copy is a complete company file, so only the folder can stop the open. The home folder
    // is then opened to 0755 so that another user can get as far as the locked one.
    ASSERT_TRUE(QFile::copy(open, path));
    ::chmod(QFile::encodeName(home.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0000);
    const QString expected = path + " cannot be read (Permission denied)";
    // The system user enters every folder: the refusal is seen through an ordinary user.
    ForkedChild child([&](ForkedChild& me) {
        // Root ignores folder permissions, so the child gives up its rights before trying the
        // open. If that fails it leaves with code 9 through _exit, which skips the exit handlers
        // and buffers inherited from the parent.
        if (::getuid() == 0 && ::setuid(65534) != 0)
            _exit(9);
        // The child starts with a copy of the parent's recorded messages. Clearing them makes the
        // count of one below refer to this open alone.
        messages.Clear();
        const bool opened = data->OpenCompanyDB(path, false, true);
        const auto& shown = messages.Shown();
        if (opened || shown.size() != 1)
            me.send('O');
        else if (shown[0].text == expected && iconOf(shown[0]) == MB_ICONERROR)
            me.send('R');
        else if (shown[0].text.contains("does not exist"))
            me.send('M');
        else
            me.send('X');
        // The file that was open before stays open.
        me.send(data->absCompanyDB.IsOpen() && data->absTblAssets.Active() ? 'K' : 'C');
    });
    // The bytes are read in the order the child sent them, first the outcome and then K or C for
    // the file that was open before. These are EXPECTs, so a failure still reaches the chmod that
    // unlocks the folder.
    EXPECT_EQ(child.receive(), 'R') << "M: called missing, X: another text, O: opened or not one message";
    EXPECT_EQ(child.receive(), 'K');
    child.wait();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

// One kind of unusable file for the parameterised test: how to make it, whether the open asks for
// a password, and which text the final error must contain.
struct DamagedCase
{
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must differ between the cases.
    const char* name;
    std::function<void(const QString& path, const QString& master)> make;
    // Random bytes cannot be told from an encrypted file: the password is asked for first.
    bool asksPassword = false;
    const char* message = "not a database or is damaged";
};

class DamagedFileTest : public AppDataTest, public ::testing::WithParamInterface<DamagedCase>
{
};

// Runs once per damaged file. The open must end in exactly one error message, keep the database
// closed, leave the bytes as they were and remove its lock file.
TEST_P(DamagedFileTest, GivesTheEngineMessageAndLeavesTheFileUntouched)
{
    const QString path = home.file("Damaged.ozra");
    GetParam().make(path, Shipped("master.ozram"));
    const QByteArray before = Bytes(path);
    // Queues a wrong guess followed by a cancel. Only the random bytes case uses them up; the
    // other cases must fail without asking.
    messages.AnswerInput("guess");
    messages.AnswerInput(QString(), false);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    // Random bytes give two prompts and one error, so three messages are expected. The other kinds
    // give the error alone, so one is expected.
    const size_t prompts = GetParam().asksPassword ? 2 : 0;
    ASSERT_EQ(messages.Shown().size(), prompts + 1) << messages.Texts().join("\n").toStdString();
    const auto& shown = messages.Shown().back();
    EXPECT_EQ(iconOf(shown), MB_ICONERROR);
    EXPECT_TRUE(shown.text.contains(GetParam().message)) << shown.text.toStdString();
    EXPECT_FALSE(data->absCompanyDB.IsOpen());
    EXPECT_EQ(Bytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + ".lck")) << "nothing is left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedFileTest,
    ::testing::Values(
        DamagedCase{"Truncated",
                    [](const QString& path, const QString& master) {
                        QFile m(master);
                        ASSERT_TRUE(m.open(QIODevice::ReadOnly));
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        f.write(m.read(1500));  // the header page cut short
                    }},
        DamagedCase{"RandomBytes",
                    [](const QString& path, const QString&) {
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        QByteArray junk(8192, '\0');
                        // The fixed seed gives the same 8192 bytes on each run, so the case cannot
                        // change its outcome by chance.
                        QRandomGenerator gen(42);
                        for (char& c : junk)
                            c = char(gen.bounded(256));
                        f.write(junk);
                    },
                    true, "password"},
        DamagedCase{"TextFileRenamed",
                    [](const QString& path, const QString&) {
                        QFile f(path);
                        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                        f.write("Asset list\r\n100,Forklift,2024-03-01\r\n101,Lathe,2024-04-01\r\n");
                    }},
        DamagedCase{"AFolder", [](const QString& path, const QString&) { ASSERT_TRUE(QDir().mkpath(path)); }, false,
                    "Damaged.ozra cannot be read (Is a directory)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDataTest, AFileHeldExclusivelyElsewhereIsInUseByAnotherUser)
{
    const QString path = NewCompany();
    Database other;
    // The exclusive connection stays open during the attempt below, which is what makes the file
    // count as in use.
    other.Open(path, tdb::OpenMode::Exclusive);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, path + " is in use by another user.");
    EXPECT_EQ(iconOf(messages.Shown()[0]), MB_ICONERROR);
    EXPECT_FALSE(data->absCompanyDB.IsOpen());
}

// Takes one file through the whole life of a password: set, asked for, changed, cancelled and
// removed. Each step relies on the password left by the one before, so the order matters.
TEST_F(AppDataTest, PasswordSetAskedForChangedAndRemoved)
{
    const QString path = NewCompany();
    OpenCompany(path);
    AddAsset("100", "Forklift");

    ASSERT_TRUE(data->SetDBPassword("s3cret"));
    // The kind is read from the file itself, so this shows that the data on disk was encrypted and
    // not just that the password was remembered.
    EXPECT_EQ(Database::SniffFile(path), Database::FileKind::Encrypted);
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_EQ(data->CompanyDBPassword(), "s3cret");
    ASSERT_TRUE(data->CloseCompanyDB());

    // Asked for: a wrong password, then the right one. The box names the file, and the
    // second question says the first entry was wrong.
    messages.AnswerInput("wrong");
    messages.AnswerInput("s3cret");
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
    const QString file = QFileInfo(path).fileName();
    EXPECT_EQ(messages.Texts(), QStringList({"Please enter password:", "The password entered for " + file +
                                                                            " is not correct.\n\nPlease enter password:"}));
    for (const auto& m : messages.Shown())
        EXPECT_EQ(m.caption, "Database Password - " + file);
    data->absTblAssets.Open();
    EXPECT_EQ(data->absTblAssets.RecordCount(), 1);

    // Changes the key from one password to another while the company is open. The database must be
    // open again when the call returns.
    ASSERT_TRUE(data->SetDBPassword("other"));
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    ASSERT_TRUE(data->CloseCompanyDB());
    messages.Clear();

    // Cancelled: the open fails with the engine's message, shown as an error.
    messages.AnswerInput(QString(), false);
    EXPECT_FALSE(data->OpenCompanyDB(path, false, true));
    // The cancelled prompt is the first recorded message and the error is the second.
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(iconOf(messages.Shown()[1]), MB_ICONERROR);
    EXPECT_TRUE(messages.Shown()[1].text.contains("password")) << messages.Shown()[1].text.toStdString();
    // The error text must not reveal the file's real password, which is "other" at this point.
    EXPECT_FALSE(messages.Shown()[1].text.contains("other"));
    EXPECT_FALSE(data->absCompanyDB.IsOpen());

    // Blanks only remove the encryption and stay the password property.
    messages.AnswerInput("other");
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true));
    // The cancelled attempt before must leave no trace: the first question of a new open does not
    // say that an earlier entry was wrong.
    EXPECT_EQ(messages.Texts().last(), "Please enter password:") << "a new open starts afresh";
    ASSERT_TRUE(data->SetDBPassword("   "));
    EXPECT_EQ(Database::SniffFile(path), Database::FileKind::Plain);
    EXPECT_EQ(data->CompanyDBPassword(), "   ");
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
}

TEST_F(AppDataTest, AFailedPasswordChangeReopensWithTheOldPassword)
{
    const QString path = NewCompany();
    OpenCompany(path);
    ASSERT_TRUE(data->SetDBPassword("first"));
    Database other;  // another instance keeps the file open, so it cannot be re-keyed
    // The file is already keyed, so the second connection has to give the current password to get
    // in.
    other.Open(path, tdb::OpenMode::Shared, "first");
    messages.Clear();

    EXPECT_FALSE(data->SetDBPassword("second"));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(iconOf(messages.Shown()[0]), MB_ICONERROR);
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_EQ(data->CompanyDBPassword(), "first");
    // The other connection and the company are both closed first, so the last open reads the key
    // from the file and proves that "first" still fits.
    other.Close();
    ASSERT_TRUE(data->CloseCompanyDB());
    Database check;
    EXPECT_NO_THROW(check.Open(path, tdb::OpenMode::Shared, "first"));
}

TEST_F(AppDataTest, WithUsePasswordAFileKeyedWithTheBuiltInPasswordOpensWithoutAsking)
{
    const QString path = NewCompany();
    // Encrypts the plain file on disk before the company is opened. The empty first password
    // stands for a file that has no key yet.
    Database::ChangePassword(path, QString(), QString::fromUtf8(kBuiltInDBPasswordDefault));
    data->Password = true;
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_TRUE(data->absCompanyDB.IsEncrypted());
}

TEST_F(AppDataTest, CompactionKeepsEveryRowWritesNoErrorLogAndReopens)
{
    const QString path = NewCompany();
    data->LastDatabaseName = path;
    OpenCompany(path);
    for (int i = 0; i < 200; ++i)
        AddAsset(QString::number(1000 + i), QStringLiteral("Asset %1").arg(i));
    // Deleted rows leave free pages for the compaction to give back.
    data->absCompanyDB.Execute("delete from tblAssets where cast(ASSET_ID as integer) >= 1100");
    const qint64 sizeBefore = QFileInfo(path).size();

    EXPECT_TRUE(data->CompactDB());
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(path + "_error.log"));
    // The compaction must not leave its working file beside the database, whether it succeeds or
    // fails.
    EXPECT_FALSE(QFileInfo::exists(path + ".compact"));
    EXPECT_LT(QFileInfo(path).size(), sizeBefore);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAssets").toInt(), 100);
    EXPECT_TRUE(schema::CheckSchema(data->absCompanyDB.Handle(), schema::SchemaFile::Company).empty());
    EXPECT_TRUE(host.Statuses.contains("Compacting company database, please wait..."));
    EXPECT_FALSE(host.ProgressVisible);
}

TEST_F(AppDataTest, CompactionOfAKeyedFileKeepsItsKey)
{
    const QString path = NewCompany();
    OpenCompany(path);
    AddAsset("1", "Desk");
    // The key is set before compacting, so a rewritten file that lost its encryption would show up
    // as Plain in the check below.
    ASSERT_TRUE(data->SetDBPassword("k3y"));
    EXPECT_TRUE(data->CompactDB());
    EXPECT_EQ(Database::SniffFile(path), Database::FileKind::Encrypted);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAssets").toInt(), 1);
}

TEST_F(AppDataTest, IntegrityFindingsAreLoggedRaisedAndTheOriginalIsKept)
{
    const QString path = NewCompany();
    data->LastDatabaseName = path;
    OpenCompany(path);
    for (int i = 0; i < 50; ++i)
        AddAsset(QString::number(i + 1), QStringLiteral("Asset %1").arg(i));
    {
        // Damaged while open (a file damaged before is refused by the open): an index whose
        // stored order no longer matches its definition, which this connection reads anew.
        Database& db = data->absCompanyDB;
        // The engine compares this number with the one it remembers to decide whether to read the
        // schema again. Raising it by one makes the open connection take up the altered index
        // definition.
        const int version = db.ScalarValue("PRAGMA schema_version").toInt();
        // The engine refuses direct changes to sqlite_master unless this switch is on. It is
        // turned off again once the definition and the version are written.
        db.Execute("PRAGMA writable_schema = ON");
        db.Execute("update sqlite_master set sql = 'CREATE INDEX \"tblAssets_DESCRIPT\" ON \"tblAssets\" (\"DESCRIPT\" DESC)' "
                   "where name = 'tblAssets_DESCRIPT'");
        db.Execute(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1));
        db.Execute("PRAGMA writable_schema = OFF");
    }
    // Makes sure the damage is really detected. Otherwise a compaction that overlooked it could
    // not be told from one that had nothing to find.
    ASSERT_FALSE(data->absCompanyDB.IntegrityCheck().isEmpty());
    // Taken after the damage was done, because the file has to come through the refused compaction
    // exactly in this state.
    const QByteArray before = Bytes(path);

    try {
        data->CompactDB();
        // FAIL leaves the test at once, so the checks below run only when the expected exception
        // was caught.
        FAIL() << "compaction of a damaged file succeeded";
    } catch (const EAppError& e) {
        EXPECT_TRUE(e.Message().startsWith("Error(s) occured while compacting the database!\n")) << e.Message().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(path + "_error.log"));
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(path + ".compact"));
}

TEST_F(AppDataTest, CompactionIsRefusedWhileAnotherInstanceHasTheFile)
{
    const QString path = NewCompany();
    OpenCompany(path);
    Database other;
    // A shared connection is enough to block the compaction, which needs the file to itself. The
    // refusal arrives as an exception, and the company must be open again afterwards.
    other.Open(path, tdb::OpenMode::Shared);
    const QByteArray before = Bytes(path);
    EXPECT_THROW(data->CompactDB(), EAppError);
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
}

TEST_F(AppDataTest, SharedFilesOpenWithTheirSettingsAndCloseWithTheCompanyFile)
{
    const QString path = NewCompany();
    OpenCompany(path);
    ASSERT_TRUE(data->OpenTablesDB()) << messages.Texts().join("\n").toStdString();
    ASSERT_TRUE(data->OpenPreparerDB());
    ASSERT_TRUE(data->OpenReportsDB());
    // The three shared files differ in how they are opened: the tables file is read-only and
    // encrypted, the reports file exclusive and encrypted, and the preparer file is not encrypted.
    EXPECT_TRUE(data->absTablesDB.IsReadOnly());
    EXPECT_TRUE(data->absTablesDB.IsEncrypted());
    EXPECT_EQ(data->absReports.Mode(), tdb::OpenMode::Exclusive);
    EXPECT_TRUE(data->absReports.IsEncrypted());
    EXPECT_FALSE(data->absPreparerDB.IsEncrypted());
    data->absTblPreparer.Open();
    EXPECT_TRUE(data->absTblPreparer.Active());

    // Only the company is closed here, yet the three shared databases must be closed with it.
    EXPECT_TRUE(data->CloseCompanyDB());
    EXPECT_FALSE(data->absTablesDB.IsOpen());
    EXPECT_FALSE(data->absPreparerDB.IsOpen());
    EXPECT_FALSE(data->absReports.IsOpen());
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(AppDataTest, AMissingSharedFileIsReported)
{
    AppProps()->TablesDBPath = home.file("missing.dat");
    EXPECT_FALSE(data->OpenTablesDB());
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, home.file("missing.dat") + " does not exist");
    // A missing shared file is shown as an error, while a missing company file is only reported
    // with the information icon.
    EXPECT_EQ(iconOf(messages.Shown()[0]), MB_ICONERROR);
}

TEST_F(AppDataTest, MissingTablesAreCreatedWithTheirIndexes)
{
    const QString path = NewCompany();
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true));
    data->absCompanyDB.Execute("drop table tblLinks; drop table GridColViews");
    // ValidateTables returns the names of the tables it had to create, so the second call below
    // must return an empty list.
    EXPECT_EQ(data->ValidateTables(), QStringList({"tblLinks", "GridColViews"}));
    EXPECT_TRUE(schema::CheckSchema(data->absCompanyDB.Handle(), schema::SchemaFile::Company).empty());
    EXPECT_TRUE(data->ValidateTables().isEmpty());
}

TEST_F(AppDataTest, TheBuiltInPasswordIsASettingNeverWrittenBack)
{
    EXPECT_EQ(data->BuiltInDBPassword, QString::fromUtf8(kBuiltInDBPasswordDefault));
    data->RzRegIniFile1.Open();
    data->RzRegIniFile1.WriteString("Options", "BuiltInDBPassword", "changed");
    data->RzRegIniFile1.Sync();
    LoadApplicationSettings();
    EXPECT_EQ(data->BuiltInDBPassword, "changed");
    // The changed value is still held in memory when the key is deleted. If saving wrote this
    // setting, the key would therefore reappear.
    data->RzRegIniFile1.DeleteKey("Options", "BuiltInDBPassword");
    SaveApplicationSettings();
    EXPECT_FALSE(data->RzRegIniFile1.ValueExists("Options", "BuiltInDBPassword"));
}

TEST_F(AppDataTest, WithoutMultiUserTheCompanyFileIsOpenedExclusively)
{
    const QString path = NewCompany();
    // Both modes run on the same file, so each pass must close it completely before the next one
    // opens it in the other mode.
    for (bool multiUser : {true, false}) {
        data->MultiUser = multiUser;
        ASSERT_TRUE(data->OpenCompanyDB(path, false, true));
        Database other;
        if (multiUser) {
            EXPECT_NO_THROW(other.Open(path, tdb::OpenMode::Shared));
        } else {
            try {
                other.Open(path, tdb::OpenMode::Shared);
                ADD_FAILURE() << "a second connection got in";
            } catch (const tdb::EngineError& e) {
                EXPECT_EQ(e.ErrorCode(), tdb::code::FileInUse);
            }
        }
        other.Close();
        ASSERT_TRUE(data->CloseCompanyDB());
    }
}

TEST_F(AppDataTest, TheReportsActivityTableIsInMemoryForEveryConnection)
{
    OpenCompany(NewCompany());
    data->absTblActivity.Open();
    data->absTblActivity.Append();
    // The apostrophe would end an SQL literal early, so it tests both the posting here and the
    // parameter used in the query below.
    data->absTblActivity.FieldByName("ASSET_ID").SetAsString("O'NEIL");
    data->absTblActivity.FieldByName("COST").SetAsFloat(1250.5);
    data->absTblActivity.Post();
    EXPECT_EQ(data->absTblActivity.RecordCount(), 1);
    data->absTblActivity.Close();

    // Another company opened in the same run sees the same table; nothing went into the files.
    tdb::Database other;
    // This is a different file on its own connection, so finding the row through it shows that
    // MEMORY is shared by the connections of the process.
    other.Open(NewCompany("Other.ozra"));
    tdb::Query q(&other);
    q.SetSQL("select COST from MEMORY.Activity where ASSET_ID = :id");
    q.SetParam("id", "O'NEIL");
    q.Open();
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_DOUBLE_EQ(q.FieldByName("COST").AsFloat(), 1250.5);
    EXPECT_FALSE(other.TableExists("Activity"));
    tdb::Query idx(&other);
    idx.SetSQL("select count(*) from MEMORY.sqlite_master where type = 'index' and tbl_name = 'Activity'");
    idx.Open();
    // The in-memory table must come with its nine indexes, which are listed in the catalogue of
    // the MEMORY schema and not in that of the file.
    EXPECT_EQ(idx.Fields()[0]->AsInteger(), 9);
    // The rows outlive the connection that wrote them, so they are removed here to keep them from
    // showing up in a later test of the same run.
    other.Execute("delete from MEMORY.Activity");
}
