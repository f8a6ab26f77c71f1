// The company-file version check, backup and upgrade: old-layout files of every kind are
// brought to the layout of version 23 without losing a row; a run cut short leaves its
// marker and a verified backup; a failing command stops its version and is recorded;
// the last program version is recorded and compared part by part.
#include "support/UpgradeFixtures.h"
#include "platform/shell/uFolders.h"
#include "store/uCheckedFiles.h"
#include "store/uSchema.h"
#include "store/uUpdateCommands.h"
#include "store/uUpdateDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records what the checker tells the program.
class RecordingHost : public TUpdateHost
{
public:
    // The overrides below append to these in call order. The tests read them after the run, traces
    // mostly through traced(), and need messages to be empty or to hold exactly the expected text.
    std::vector<std::string> traces, messages, statuses;
    int progressShown = 0, progressClosed = 0;
    std::string contact = "support@quorvane.example";
    int killAfter = 0;  // the power goes once this version has been committed
    int killInside = 0; // ... or in this version, between its first and its second command
    // -1 as long as the version to be cut has not begun. Trace sets it to 0 when that version is
    // announced, and from then on ProcessEvents counts its own calls.
    int commandsRunInKillVersion = -1;
    bool killInBackup = false; // ... or while the backup is being copied
    bool copying = false;

    void Trace(const std::string& s) override
    {
        // The line is stored before the kill switch is looked at, and the announcement must come
        // before the version's first ProcessEvents, or the count would start too late.
        traces.push_back(s);
        if (killInside && s.find("update to version " + std::to_string(killInside)) != std::string::npos)
            commandsRunInKillVersion = 0;
    }
    // Called before and after every command of a version, inside its transaction.
    void ProcessEvents() override
    {
        // Call 1 comes before the first command and call 2 after it, so the process dies with one
        // command done and the transaction still open. That is the half-finished version a later
        // opening must find rolled back.
        if (commandsRunInKillVersion >= 0 && ++commandsRunInKillVersion == 2)
            std::raise(SIGKILL);
        // Needs both flags: the switch alone would also kill in the ProcessEvents calls outside
        // the copy.
        if (killInBackup && copying)
            std::raise(SIGKILL);
    }
    void DisplayStatus(const std::string& s) override
    {
        // The backup is known only by its status text. The flag holds until the next status is
        // shown, so if that text changes in the program the kill in the backup never happens, and
        // the child test fails instead of being cut short.
        statuses.push_back(s);
        copying = s == "Run backup Database...";
    }
    void ShowMessage(const std::string& s, TUpdateMsgIcon) override { messages.push_back(s); }
    void ShowProgress() override { ++progressShown; }
    void CloseProgress() override { ++progressClosed; }
    std::string MakerContactText() override { return contact; }
    void VersionCommitted(int v) override
    {
        // SIGKILL cannot be caught, so no destructor, rollback or closing of the database runs.
        // The version just committed stays in the file and the marker is not taken away.
        if (killAfter && v == killAfter)
            std::raise(SIGKILL); // the power goes: nothing after this version runs
    }
    // Finds a part anywhere in a trace line, so callers can leave out the changing rest, such as
    // an error text. It also serves to show that something was not traced.
    bool traced(const std::string& part) const
    {
        for (const auto& t : traces)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// The tests' own connection to a company file, apart from the checker's. It owns its handle and
// closes it at the end of its scope, which is why several tests open it in a block of its own
// before the checker or a raw write touches the file.
class Db
{
public:
    explicit Db(const std::string& path, const std::string& key = {})
    {
        // Without the create flag a missing file is not made by looking into it. The result is not
        // checked here; a failed opening shows in the first statement.
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // The key has to be set before the first statement reads a page. Setting it does not test
        // it: a wrong or absent key comes out as an SqlError of the first query.
        if (!key.empty())
            sqlite3_key(m_db, key.data(), static_cast<int>(key.size()));
    }
    ~Db() { sqlite3_close(m_db); }
    sqlite3* get() const { return m_db; }
    // A query that gives no value yields the text <null>, so a comparison with an expected value
    // fails with a readable message instead of throwing.
    std::string one(const std::string& sql) { return upd::Scalar(m_db, sql).value_or("<null>"); }
    std::vector<upd::Row> rows(const std::string& sql) { return upd::Query(m_db, sql); }
    void exec(const std::string& sql) { upd::Exec(m_db, sql); }

private:
    sqlite3* m_db = nullptr;
};

// One line for each difference from the company layout. The tests compare with an empty string
// rather than count, so a failure prints what differs.
std::string Findings(const std::string& path, const std::string& key = {})
{
    Db db(path, key);
    std::string out;
    for (const auto& f : schema::CheckSchema(db.get(), schema::SchemaFile::Company))
        out += f.text() + "\n";
    return out;
}

// What the open road asks of the checker, in its order.
void OpenRoad(TUpdateDatabase& u, const std::string& path)
{
    u.SetDataBasePath(path);
    // A fatal assertion leaves only this helper, not the test that called it; the test goes on and
    // its own checks fail as well.
    ASSERT_FALSE(u.CheckCorrectLastUpdateDB());
    // Zero or less means that the file has no usable version, so step 1 has to repair the old
    // layout before the numbered versions can run on it.
    if (u.GetVersionDatabase() <= 0) {
        ASSERT_TRUE(u.UpdateCompanyDB(path, false));
    }
    // This makes a backup of its own when there is something to upgrade, so for a file that went
    // through step 1 GetLastBackupName afterwards gives the step-2 backup, not the repair's.
    // ValidateTables comes last, to judge the finished layout.
    u.CheckUpdateDatabase(false);
    u.ValidateTables();
}

// The row counts that an upgrade must not change. The defaulted comparison goes member by member,
// so one row lost in one table is enough to fail.
struct Kept
{
    long long assets, disposals, notes, invoices;
    bool operator==(const Kept&) const = default;
};
Kept CountKept(const std::string& path, const std::string& key = {})
{
    return {fixtures::CountRows(path, "tblAssets", key), fixtures::CountRows(path, "tblDisposals", key),
            fixtures::CountRows(path, "tblNotes", key), fixtures::CountRows(path, "tblInvoices", key)};
}

// GoogleTest makes a new fixture object for each test, so each has an empty folder of its own,
// which is deleted with the object. Databases must be closed by then.
class UpgradeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Only builds the path; the file itself comes from BuildCompany or from the test.
    std::string file(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
};

// ---- every old layout reaches version 23 ------------------------------------------------------

struct FixtureCase
{
    // 0 stands for a file from before the version table, which takes the road through step 1; the
    // other numbers start directly with the numbered versions.
    int version;
    // Empty for a file without encryption. It must not be null, as it is turned into a std::string
    // and its first character is read.
    const char* password;
};

class UpgradeFixture : public UpgradeTest, public ::testing::WithParamInterface<FixtureCase>
{
};

TEST_P(UpgradeFixture, ReachesTheCurrentLayoutAndKeepsEveryRow)
{
    const FixtureCase c = GetParam();
    const std::string path = file("Company.ozra");
    fixtures::BuildCompany(path, c.version, {c.password, {}});
    const Kept before = CountKept(path, c.password);
    // Checks the fixture first. Without this, a file whose tables could not be counted would give
    // equal values before and after, and the later comparison would pass for nothing.
    ASSERT_EQ(before, (Kept{3, 2, 2, 2}));

    RecordingHost host;
    TUpdateDatabase u(&host);
    // Has to be set before OpenRoad, whose first call already reads the file.
    u.SetDataBasePassword(c.password);
    OpenRoad(u, path);

    EXPECT_EQ(Findings(path, c.password), "");
    EXPECT_EQ(CountKept(path, c.password), before);
    EXPECT_EQ(u.GetVersionDatabase(), 23);
    EXPECT_FALSE(u.CheckCorrectLastUpdateDB()) << "the marker is gone after the last command";

    Db db(path, c.password);
    // The upgrade records each version with a row, failed ones with IsError set. Together with the
    // next check this means 23 rows, all successful: a file that starts at 13 gets ten more, and
    // one at 22 a single one.
    EXPECT_EQ(db.one("SELECT count(*) FROM tblUpdateVersion WHERE IsError <> 0"), "0");
    EXPECT_EQ(db.one("SELECT count(*) FROM tblUpdateVersion"), std::to_string(c.version == 0 ? 23 : 23));
    // The upgrade's verified backup keeps the file as it was.
    ASSERT_FALSE(u.GetLastBackupName().empty());
    // A second checker, so that the version is read from the backup itself and not from what the
    // first checker knows.
    TUpdateDatabase b;
    b.SetDataBasePath(u.GetLastBackupName());
    b.SetDataBasePassword(c.password);
    // The step-2 backup of a step-1 file is taken after the repair, before the version table.
    EXPECT_EQ(b.GetVersionDatabase(), c.version == 0 ? -1 : c.version);
    // Opened without a key on purpose. The header of an encrypted file is not a readable SQLite
    // header, so the first query must throw; if it answered, the backup would have been written in
    // plain form.
    if (*c.password) {
        Db plain(u.GetLastBackupName());
        EXPECT_THROW(plain.one("SELECT count(*) FROM sqlite_master"), upd::SqlError)
            << "the backup of an encrypted file is encrypted";
    }
    EXPECT_EQ(CountKept(u.GetLastBackupName(), c.password), before);
    if (c.version >= 1) { // the memo is never cut to 120 characters on the way
        // The note of A1 is 300 characters long, so a conversion through a 120-character column
        // would show here as 120.
        EXPECT_EQ(db.one("SELECT length(Notes) FROM tblAssets WHERE ASSET_ID = 'A1'"), "300");
    }
    if (c.version >= 14) {
        EXPECT_EQ(db.one("SELECT NOTES_SHORT FROM tblAssets WHERE ASSET_ID = 'A1'"), "short note");
    }
    // Number and cost are joined into one text, so a column that lost its value or took its
    // neighbour's while a table was rebuilt shows at once. A null on either side would make the
    // whole result null.
    EXPECT_EQ(db.one("SELECT InvoiceNo || ':' || Cost FROM tblInvoices ORDER BY AID LIMIT 1"), "INV1:10.5");
    EXPECT_EQ(db.one("SELECT DESCRIPT FROM tblAssets WHERE ASSET_ID = 'A2'"), "Truck");
    // Each progress window that was opened is closed again, also when step 1 and step 2 both ran.
    EXPECT_EQ(host.progressShown, host.progressClosed);
}

// Two cases are encrypted: 0 goes through the repair and the upgrade with a password, 13 through
// the upgrade alone.
INSTANTIATE_TEST_SUITE_P(Versions, UpgradeFixture,
                         ::testing::Values(FixtureCase{0, ""}, FixtureCase{1, ""}, FixtureCase{2, ""},
                                           FixtureCase{3, ""}, FixtureCase{8, ""}, FixtureCase{9, ""},
                                           FixtureCase{12, ""}, FixtureCase{13, ""}, FixtureCase{14, ""},
                                           FixtureCase{15, ""}, FixtureCase{16, ""}, FixtureCase{18, ""},
                                           FixtureCase{19, ""}, FixtureCase{22, ""}, FixtureCase{0, "s3cret"},
                                           FixtureCase{13, "s3cret"}),
                         [](const auto& info) {
                             // Test names must be unique and may not hold other signs than letters
                             // and digits, so the password itself stays out: version 13 gives V13
                             // and V13Encrypted.
                             return "V" + std::to_string(info.param.version) +
                                    (*info.param.password ? "Encrypted" : "");
                         });

TEST_F(UpgradeTest, CurrentFileIsLeftAlone)
{
    const std::string path = file("Current.ozra");
    fixtures::BuildCompany(path, 23);
    TUpdateDatabase u;
    OpenRoad(u, path);
    EXPECT_TRUE(u.GetLastBackupName().empty()) << "nothing to do, nothing backed up";
    EXPECT_EQ(Findings(path), "");
    // Still one row for each version; a version run a second time would have added to them.
    EXPECT_EQ(fixtures::CountRows(path, "tblUpdateVersion"), 23);
}

TEST_F(UpgradeTest, FileOfANewerProgramIsNotTouched)
{
    const std::string path = file("Newer.ozra");
    // The layout of 23 with one more version row, for 24. The layout is fine by itself, so only
    // the recorded number can hold the checker back.
    fixtures::BuildCompany(path, 23, {{}, {}, 24});
    TUpdateDatabase u;
    u.SetDataBasePath(path);
    EXPECT_EQ(u.GetVersionDatabase(), 24);
    // Returns without an error: a newer file is no failure here, there is just nothing this
    // program may do to it. The unchanged 24 rows and the absent backup show that it stopped
    // before writing.
    u.CheckUpdateDatabase();
    EXPECT_TRUE(u.GetLastBackupName().empty());
    EXPECT_EQ(fixtures::CountRows(path, "tblUpdateVersion"), 24);
}

TEST_F(UpgradeTest, FileHeldByAnotherProcessIsNotUpgraded)
{
    const std::string path = file("Shared.ozra");
    fixtures::BuildCompany(path, 13);
    TUpdateDatabase u;
    // The callback stands for the check for other users of the file; no second process is started.
    // Version 13 would be due for an upgrade otherwise, so the refusal can only come from this
    // answer.
    u.SetOthersPresent([] { return true; });
    u.SetDataBasePath(path);
    u.CheckUpdateDatabase();
    EXPECT_EQ(u.GetVersionDatabase(), 13);
    EXPECT_TRUE(u.GetLastBackupName().empty());
}

TEST_F(UpgradeTest, VersionRecordedAsFailedRunsAgain)
{
    // A failed version was rolled back: the file has the layout of the version before
    // and a row with the error. The next opening runs that version again, then the rest;
    // this holds for the last version too, whose failed row would otherwise end the road.
    for (int failed : {19, 23}) {
        const std::string path = file("Failed" + std::to_string(failed) + ".ozra");
        // For 19 this builds the layout of 18 and adds a row for version 19 that is marked as
        // failed.
        fixtures::BuildCompany(path, failed - 1, {{}, {}, failed, true});
        TUpdateDatabase u;
        OpenRoad(u, path);
        EXPECT_EQ(Findings(path), "") << failed;
        Db db(path);
        // Exactly one successful row for the version that had failed. Counting only IsError = 0
        // leaves open what becomes of the old error row.
        EXPECT_EQ(db.one("SELECT count(*) FROM tblUpdateVersion WHERE Version = " + std::to_string(failed) +
                         " AND IsError = 0"),
                  "1");
        EXPECT_EQ(u.GetVersionDatabase(), 23);
    }
}

TEST_F(UpgradeTest, MissingTablesOfTheUpgradeListAreCreatedAgain)
{
    const std::string path = file("Missing.ozra");
    // The file is at version 23, so no numbered version is due and only ValidateTables can bring
    // the three tables back.
    fixtures::BuildCompany(path, 23, {{}, {"tblAssetsTemplates", "tblTasks", "tblAdjustmentsCalc"}});
    RecordingHost host;
    TUpdateDatabase u(&host);
    u.SetDataBasePath(path);
    EXPECT_FALSE(u.CheckCorrectLastUpdateDB()); // gives the file its marker table
    u.ValidateTables();
    EXPECT_EQ(Findings(path), "") << "tblAssetsTemplates gets its EXPENSED column of version 23 as well";
    EXPECT_TRUE(host.traced("TUpdateDatabase.ValidateTables found missing table : tblAssetsTemplates"));
    EXPECT_FALSE(host.traced("TUpdateDatabase.ValidateTables layout : ")) << "nothing else differs";
    EXPECT_EQ(fixtures::CountRows(path, "tblAssets"), 3);

    // What the upgrade list cannot mend is told to the trace log.
    Db(path).exec("CREATE TABLE Stray (x)");
    // The temporary connection above is already closed when this runs. The same checker is used
    // again, so the layout line looked for next, absent from the traces until now, must come from
    // this call.
    u.ValidateTables();
    EXPECT_TRUE(host.traced("TUpdateDatabase.ValidateTables layout : ")) << "a table not in the layout";
}

TEST_F(UpgradeTest, VersionTableWithoutRowsRunsEveryVersion)
{
    // Empty, or of the first layout (no IsError) with its one row: the file counts as
    // having no version, and every version runs on it without harm.
    for (bool firstLayout : {false, true}) {
        const std::string path = file(firstLayout ? "FirstLayout.ozra" : "Empty.ozra");
        // Starts from the complete layout, so every command meets tables and columns that are
        // already there. This is what shows that the commands can be repeated.
        fixtures::BuildCompany(path, 23);
        {
            // The block closes this connection before the checker opens the file.
            Db db(path);
            db.exec("DELETE FROM tblUpdateVersion");
            if (firstLayout) {
                db.exec("DROP TABLE tblUpdateVersion");
                db.exec("CREATE TABLE tblUpdateVersion (ID INTEGER PRIMARY KEY, Version INTEGER, date_update "
                        "DATETIME, ErrorStrings BLOB)");
                // The old row claims version 23, but without the IsError column it must not count.
                // If it did, no version would run.
                db.exec("INSERT INTO tblUpdateVersion (Version, date_update) VALUES (23, '2020-01-01 10:00:00')");
            }
        }
        TUpdateDatabase u;
        u.SetDataBasePath(path);
        EXPECT_FALSE(u.CheckCorrectLastUpdateDB());
        u.CheckUpdateDatabase();
        u.ValidateTables();
        // 23 and not 24 in the second round: the row of the first layout does not survive next to
        // the new ones.
        EXPECT_EQ(fixtures::CountRows(path, "tblUpdateVersion"), 23) << firstLayout;
        EXPECT_EQ(u.GetVersionDatabase(), 23);
        EXPECT_EQ(Findings(path), "") << firstLayout;
        // Running all versions over a current file must not empty or double the rows of the
        // rebuilt tables.
        EXPECT_EQ(CountKept(path), (Kept{3, 2, 2, 2}));
    }
}

// ---- a failing command ---------------------------------------------------------------------------

TEST_F(UpgradeTest, FailingCommandStopsItsVersionAndIsRecorded)
{
    const std::string path = file("NoTransForm.ozra");
    // Version 15 changes rows of tblTransForm, so without that table the first version due after
    // 14 fails.
    fixtures::BuildCompany(path, 14, {{}, {"tblTransForm"}});
    RecordingHost host;
    TUpdateDatabase u(&host);
    u.SetDataBasePath(path);
    try {
        u.CheckUpdateDatabase();
        // Reached only if nothing was thrown. FAIL records the failure and returns, so the handler
        // below does not see it.
        FAIL() << "a failed version must not pass for success";
    } catch (const TUpdateError& e) {
        const std::string m = e.what();
        // rfind with start 0 tests for a prefix: it gives 0 only if the text begins with the
        // searched part.
        EXPECT_EQ(m.rfind("Error in TUpdateDatabase.CheckUpdateDatabase: ", 0), 0u) << m;
        EXPECT_NE(m.find("version 15"), std::string::npos) << m;
    }
    Db db(path);
    // The highest rowid is the row written last, here the one of the failed version. It can be in
    // the file only because it is written outside the transaction that was rolled back.
    const auto newest = db.rows("SELECT Version, IsError, ErrorStrings FROM tblUpdateVersion ORDER BY rowid DESC LIMIT 1");
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0][0].value_or(""), "15");
    EXPECT_EQ(newest[0][1].value_or(""), "1");
    const std::string err = newest[0][2].value_or("");
    // The error text gives the command first and then the engine's message, of which only the
    // beginning is compared, so the wording of SQLite stays free.
    EXPECT_EQ(err.rfind("Text SQL: update tblTransForm set FieldLength=120 where ColumnName=\"Notes1\"\r\n Error: ", 0),
              0u)
        << err;
    // Nothing of version 15 stayed, nothing after it ran, and the marker is gone.
    EXPECT_EQ(db.one("SELECT count(*) FROM GridColDataGroups WHERE FieldName = 'Notes1'"), "0");
    EXPECT_EQ(db.one("SELECT count(*) FROM tblUpdateVersion WHERE Version > 15"), "0");
    // A handled failure clears its marker, unlike a run that was killed. The next opening
    // therefore does not take this file for one cut short, but finds the error row and repeats
    // version 15.
    EXPECT_EQ(db.one("SELECT count(*) FROM tblUpdateCheck"), "0");
    EXPECT_TRUE(host.traced("TUpdateDatabase - RunUpdates ERROR UPDATE : Text SQL: "));

    // Once the cause is mended the next opening runs 15 again and finishes.
    db.exec(upd::CreateTableSql("tblTransForm"));
    TUpdateDatabase again;
    OpenRoad(again, path);
    EXPECT_EQ(Findings(path), "");
    EXPECT_EQ(again.GetVersionDatabase(), 23);
}

// ---- a damaged file ------------------------------------------------------------------------------------

namespace {

// Zeroes the root page of a table, as a failing disk leaves it.
void ZeroRootPage(const std::string& path, const std::string& table)
{
    // Finds the table's root page through SQLite, then writes over it in the plain file, past the
    // engine, so that no check or journal takes part.
    long long root = 0, pageSize = 0;
    {
        Db db(path);
        // A table that does not exist gives <null>, which stoll refuses with an exception, so a
        // misspelt name cannot go unnoticed.
        root = std::stoll(db.one("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'"));
        pageSize = std::stoll(db.one("PRAGMA page_size"));
    }
    // Page 1 holds the file header and the schema. Zeroing it would make the whole file unreadable
    // as a database, not just one table.
    ASSERT_GT(root, 1);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Pages are numbered from 1: root page 5 of a file with 4096-byte pages begins at 4 * 4096 =
    // 16384. Exactly one page is overwritten, so the file keeps its length.
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    ASSERT_EQ(f.write(QByteArray(int(pageSize), '\0')), pageSize);
}

// Gives an empty array if the file cannot be opened.
QByteArray BytesOf(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Damages a table once the upgrade's first command of a version is about to run.
class DamagingHost : public RecordingHost
{
public:
    // Both must be set before the upgrade starts; they are used only once the host is armed.
    std::string path, table;
    bool armed = false, done = false;
    void Trace(const std::string& s) override
    {
        RecordingHost::Trace(s);
        // Stays set once a version has been announced. By then the backup has been made and
        // checked, so the damage cannot be met there.
        armed = armed || s.find("RunUpdates 4, update to version") != std::string::npos;
    }
    // Strikes at the first call after the announcement, which comes before the version's first
    // command. The done flag keeps it to one strike, and the kill switches of the base class play
    // no part here.
    void ProcessEvents() override
    {
        if (armed && !done) {
            done = true;
            ZeroRootPage(path, table);
        }
    }
};

} // namespace

// Damage the checker meets, in an upgrade command, in the check of its backup or in the
// last-open record, comes out as an error that carries the engine's code, which the program
// tells as damage. The file gets no error row and keeps no marker.
TEST_F(UpgradeTest, DamageTheCheckerMeetsCarriesTheEnginesCode)
{
    const auto upgrade = [](TUpdateDatabase& u, const std::string&) { u.CheckUpdateDatabase(); };
    struct Case
    {
        const char* name;
        int version;
        const char* table;  // whose root page is zeroed
        bool duringUpgrade; // by the host as the upgrade's first command is run, else before
        std::function<void(TUpdateDatabase&, const std::string&)> run;
    };
    // The table decides where the damage is met. Zeroed beforehand, it is found when the copy is
    // checked, before any version runs; zeroed by the host, it gets past that check and is met by
    // version 23. The last two cases use a current file and damage only the table of the last-open
    // record.
    const Case cases[] = {
        {"an upgrade command", 22, "GridColDataDefaults", true, upgrade},
        {"the check of the upgrade's backup", 22, "GridColDataDefaults", false, upgrade},
        {"the check of the repair's backup", 0, "tblAssets", false,
         [](TUpdateDatabase& u, const std::string& path) { u.UpdateCompanyDB(path, false); }},
        {"the last-open record read", 23, "tblLastOpenVersion", false,
         [](TUpdateDatabase& u, const std::string&) {
             std::string question;
             u.CheckLastOpenVersion(question);
         }},
        {"the last-open record written", 23, "tblLastOpenVersion", false,
         [](TUpdateDatabase& u, const std::string&) { u.SaveLastOpenVersion(); }},
    };
    // Numbers the files, so each case has a file and backups of its own.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("Damaged" + std::to_string(++n) + ".ozra");
        fixtures::BuildCompany(path, c.version);
        // Counted before the damage, as the value to compare with afterwards.
        const long long versionRows = fixtures::CountRows(path, "tblUpdateVersion");
        DamagingHost host;
        if (c.duringUpgrade) {
            host.path = path;
            host.table = c.table;
        } else {
            ZeroRootPage(path, c.table);
        }
        // Taken after the page was zeroed, so the later comparison asks whether the checker wrote
        // anything into the damaged file.
        const QByteArray bytes = BytesOf(path);
        TUpdateDatabase u(&host);
        u.SetDataBasePath(path);
        try {
            c.run(u, path);
            ADD_FAILURE() << "damage must not pass for success";
        } catch (const TUpdateError& e) {
            // The engine's code must survive the wrapping into TUpdateError. IsDamage and
            // DamageText depend on it to give the plain damage message instead of the SQL error.
            EXPECT_EQ(e.SqliteCode(), SQLITE_CORRUPT) << e.what();
            EXPECT_TRUE(checked::IsDamage(e)) << e.what();
            EXPECT_EQ(checked::DamageText("Co.ozra", e), checked::DamagedFileText("Co.ozra"));
        }
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
        // Shows that the host did strike in the first case; otherwise that case would test an
        // undamaged file.
        EXPECT_EQ(c.duringUpgrade, host.done);
        EXPECT_EQ(fixtures::CountRows(path, "tblUpdateVersion"), versionRows) << "no error row";
        // At most 0 instead of exactly 0, since the marker table need not exist in a file that was
        // not asked for its marker.
        EXPECT_LE(fixtures::CountRows(path, "tblUpdateCheck"), 0) << "no marker";
        // Left out for damage done during the upgrade, as the host itself changes the file after
        // the bytes were read.
        if (!c.duringUpgrade)
            EXPECT_TRUE(BytesOf(path) == bytes) << "written into";
    }
}

// ---- an interrupted upgrade ---------------------------------------------------------------------------

// Runs in a child process started by InterruptedUpgradeLeavesMarkerAndBackup.
TEST(UpgradeChild, RunsUntilKilled)
{
    const char* path = std::getenv("TESVARIN_UPGRADE_CHILD_FILE");
    const char* after = std::getenv("TESVARIN_UPGRADE_KILL_AFTER");
    const char* inside = std::getenv("TESVARIN_UPGRADE_KILL_INSIDE");
    const char* inBackup = std::getenv("TESVARIN_UPGRADE_KILL_IN_BACKUP");
    // In a normal run of the whole program these variables are not set, and the test steps aside.
    // The file and at least one kind of kill are needed.
    if (!path || (!after && !inside && !inBackup))
        GTEST_SKIP() << "only run as the child of the interrupted-upgrade test";
    RecordingHost host;
    host.killInBackup = inBackup != nullptr;
    // 0 switches a kill off, as no version has that number.
    host.killAfter = after ? std::atoi(after) : 0;
    host.killInside = inside ? std::atoi(inside) : 0;
    TUpdateDatabase u(&host);
    u.SetDataBasePath(path);
    u.CheckUpdateDatabase();
    // If no kill came, the child ends normally and the parent's check for a crash exit fails.
    FAIL() << "the upgrade should have been cut short";
}

TEST_F(UpgradeTest, InterruptedUpgradeLeavesMarkerAndBackup)
{
    // The power goes after version 10 has been committed, or in the middle of version 11.
    struct Case { const char* name; const char* variable; };
    // Both ways must leave the file at version 10: one kill comes right after 10 is committed, the
    // other within 11, whose open transaction is lost.
    for (const Case& c : {Case{"between", "TESVARIN_UPGRADE_KILL_AFTER"}, Case{"inside", "TESVARIN_UPGRADE_KILL_INSIDE"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string("Interrupted-") + c.name + ".ozra");
        fixtures::BuildCompany(path, 5);

        QProcess child;
        // The child gets the parent's whole environment plus its own variables, so it finds
        // libraries and settings as the parent does.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESVARIN_UPGRADE_CHILD_FILE", QString::fromStdString(path));
        env.insert(c.variable, std::string(c.name) == "between" ? "10" : "11");
        child.setProcessEnvironment(env);
        // Starts this same test program again with a filter that lets only the child test run. The
        // kill has to hit a separate process, as it would end the test run too.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpgradeChild.RunsUntilKilled"});
        ASSERT_TRUE(child.waitForFinished(120000));
        // Qt reports an end by a signal as a crash. A normal exit would mean that the upgrade ran
        // through or the child skipped.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

        TUpdateDatabase u;
        u.SetDataBasePath(path);
        ASSERT_TRUE(u.CheckCorrectLastUpdateDB()) << "the marker tells the next opening";
        // This checker has made no backup itself, so the name can only come from what the killed
        // run wrote down.
        const std::string backup = u.GetLastUpdateBackupName();
        ASSERT_FALSE(backup.empty());
        ASSERT_TRUE(QFile::exists(QString::fromStdString(backup)));
        {
            Db b(backup);
            // The backup was finished before the first version ran, so the kill cannot have left
            // it half written.
            EXPECT_EQ(b.one("PRAGMA integrity_check"), "ok");
        }
        TUpdateDatabase onBackup;
        onBackup.SetDataBasePath(backup);
        EXPECT_EQ(onBackup.GetVersionDatabase(), 5) << "the backup is the file from before the upgrade";
        EXPECT_EQ(CountKept(backup), (Kept{3, 2, 2, 2}));
        // Every version up to the cut was committed whole, the cut one not at all; the file is sound.
        EXPECT_EQ(u.GetVersionDatabase(), 10);
        {
            Db db(path);
            EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok");
        }
        EXPECT_EQ(CountKept(path), (Kept{3, 2, 2, 2}));

        // Going on with the file finishes the upgrade.
        u.CheckUpdateDatabase();
        // The marker that was found above must be gone once the remaining versions, 11 to 23, have
        // run.
        EXPECT_FALSE(u.CheckCorrectLastUpdateDB());
        EXPECT_EQ(Findings(path), "");
    }
}

// ---- step 1 -------------------------------------------------------------------------------------

TEST_F(UpgradeTest, StepOneRepairsOldFile)
{
    const std::string path = file("Old.ozra");
    fixtures::BuildCompany(path, 0);
    TUpdateDatabase u;
    u.SetDataBasePath(path);
    EXPECT_LE(u.GetVersionDatabase(), 0);
    ASSERT_TRUE(u.UpdateCompanyDB(path, false));
    const std::string oldBackup = u.GetLastBackupName();
    EXPECT_NE(oldBackup.find("_autobackup"), std::string::npos);
    // The repair's backup ends in _old before the extension; the nine characters compared are
    // _old.ozra.
    EXPECT_EQ(oldBackup.substr(oldBackup.size() - 9), "_old.ozra");
    {
        Db b(oldBackup);
        // The backup still has the column User_Text, while the repaired file holds the same value
        // R12 under USERDEFTEXT.
        EXPECT_EQ(b.one("SELECT User_Text FROM tblAssets WHERE ASSET_ID = 'A1'"), "R12") << "the file as it was";
    }
    Db db(path);
    EXPECT_EQ(db.one("SELECT USERDEFTEXT FROM tblAssets WHERE ASSET_ID = 'A1'"), "R12");
    EXPECT_EQ(db.one("SELECT USERDEFTEXT_LABEL FROM tblClient"), "Room");
    // A1 ends with a full description, while the XX9 of A2 is kept as it is: a value the repair
    // does not translate must not be emptied.
    EXPECT_EQ(db.one("SELECT PERSONAL_P FROM tblAssets WHERE ASSET_ID = 'A1'"), "Machinery & Equipment");
    EXPECT_EQ(db.one("SELECT PERSONAL_P FROM tblAssets WHERE ASSET_ID = 'A2'"), "XX9");
    EXPECT_EQ(db.one("SELECT count(*) FROM tblPERSONAL_P"), "7");
    // The column for the old codes serves only the repair and must not stay in the finished table.
    EXPECT_FALSE(upd::ColumnExists(db.get(), "tblPERSONAL_P", "OldCode"));
    // The inner query sorts before the names are joined, because group_concat alone promises no
    // order.
    EXPECT_EQ(db.one("SELECT group_concat(AGROUP) FROM (SELECT AGROUP FROM tblGroup ORDER BY AGROUP)"), "Autos,Tools");
    EXPECT_EQ(db.one("SELECT LIST_PROP FROM tblAssets WHERE ASSET_ID = 'A3'"), "N");
    EXPECT_EQ(db.one("SELECT count(*) FROM tblDisposals"), "2");
    EXPECT_EQ(db.one("SELECT count(*) FROM GridColDataDefaults"), "250");
    // The column title follows the label stored in tblClient, checked above as Room, instead of a
    // general title from the catalogue.
    EXPECT_EQ(db.one("SELECT Title FROM GridColDataDefaults WHERE FieldName = 'USERDEFTEXT'"), "Room");
    EXPECT_EQ(upd::ColumnWidth(db.get(), "tblGLAsset", "ACNUM"), 20);
}

TEST_F(UpgradeTest, StepOneOnACurrentFileChangesNothing)
{
    const std::string path = file("Current.ozra");
    fixtures::BuildCompany(path, 23);
    TUpdateDatabase u;
    u.SetDataBasePath(path);
    EXPECT_FALSE(u.CheckCorrectLastUpdateDB());
    // Success also when there is nothing to repair: OpenRoad takes false for a failure.
    ASSERT_TRUE(u.UpdateCompanyDB(path, false));
    EXPECT_EQ(Findings(path), "");
    EXPECT_EQ(CountKept(path), (Kept{3, 2, 2, 2}));
    EXPECT_EQ(fixtures::CountRows(path, "GridColDataDefaults"), 250) << "a current catalogue is kept";
}

TEST_F(UpgradeTest, StepOneRefusesFileWithoutAssets)
{
    const std::string path = file("Foreign.ozra");
    {
        Db db(path);
    }
    // Opened with sqlite3_open, which creates the file if it is not there, unlike the Db class.
    // The file is a sound database, only without any company tables.
    sqlite3* h = nullptr;
    sqlite3_open(path.c_str(), &h);
    upd::Exec(h, "CREATE TABLE Something (x)");
    sqlite3_close(h);
    RecordingHost host;
    TUpdateDatabase u(&host);
    EXPECT_FALSE(u.UpdateCompanyDB(path, false));
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Invalid database.");
    // The file is refused before a backup of it is made, so no copy is left beside a foreign file.
    EXPECT_TRUE(u.GetLastBackupName().empty());
}

TEST_F(UpgradeTest, UpgradedCatalogueMatchesTheMasterFile)
{
    const std::string master = BuiltDataFolder().toStdString() + "/master.ozram";
    // The master file is made by the build, not by this test, so without it there is nothing to
    // compare with and the test is skipped.
    if (!QFile::exists(QString::fromStdString(master)))
        GTEST_SKIP() << "master.ozram not generated";
    const std::string path = file("Old.ozra");
    fixtures::BuildCompany(path, 0);
    TUpdateDatabase u;
    OpenRoad(u, path);
    Db a(path), m(master);
    // Compares the catalogue an upgraded file ends with to that of new files. For the groups AID
    // gives only the order and is not compared itself, so the entries must stand in the same
    // sequence but may have other keys.
    for (const char* sql : {"SELECT GridColDefaults, FieldName, Title, DefaultWidth, DefaultAlignment, "
                            "DefaultTitleAlignment, DefaultView FROM GridColDataDefaults ORDER BY GridColDefaults",
                            "SELECT GroupName, FieldName FROM GridColDataGroups ORDER BY AID"})
        EXPECT_EQ(a.rows(sql), m.rows(sql)) << sql;
}

// ---- backups ---------------------------------------------------------------------------------------

TEST_F(UpgradeTest, BackupsNeverReplaceEachOther)
{
    const std::string path = file("Client.OZRA");
    fixtures::BuildCompany(path, 23);
    TUpdateDatabase u;
    ASSERT_TRUE(u.CreateBackupDB(path, ""));
    const std::string first = u.GetLastBackupName();
    // Made right after the first, quite possibly within the same second, so a name built from the
    // time alone would not be enough.
    ASSERT_TRUE(u.CreateBackupDB(path, ""));
    const std::string second = u.GetLastBackupName();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(first)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(second)));
    // The extension is matched with its case, so an upper-case one stays in the name.
    EXPECT_EQ(first.rfind(path + "_autobackup", 0), 0u) << first;
    // The backup has the usual extension all the same, giving a name of the form
    // Client.OZRA_autobackup and so on up to .ozra.
    EXPECT_EQ(first.substr(first.size() - 5), ".ozra");
    EXPECT_EQ(CountKept(second), (Kept{3, 2, 2, 2}));
}

TEST_F(UpgradeTest, BackupCutShortLeavesNoBackupAndIsClearedNextTime)
{
    const std::string path = file("Cut.ozra");
    fixtures::BuildCompany(path, 5);
    {
        // Enough pages that the copy takes several steps.
        Db db(path);
        // The 400 rows of 2000 random bytes added here come to about 800,000 bytes.
        db.exec("CREATE TABLE tblBulk (x BLOB)");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                "INSERT INTO tblBulk SELECT randomblob(2000) FROM n");
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESVARIN_UPGRADE_CHILD_FILE", QString::fromStdString(path));
    env.insert("TESVARIN_UPGRADE_KILL_IN_BACKUP", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpgradeChild.RunsUntilKilled"});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    // Reads the folder anew at each call, since it is asked both before and after the next backup.
    auto backups = [&] { return QDir(dir.path()).entryList({"Cut_autobackup*"}, QDir::Files, QDir::Name); };
    // The copy was cut short: nothing carries a backup's name, and the file is untouched.
    const QStringList left = backups();
    // Without a leftover the kill would have come before the copy, and the checks after it would
    // prove nothing.
    ASSERT_FALSE(left.isEmpty()) << "the copy had begun";
    for (const QString& n : left)
        EXPECT_FALSE(n.endsWith(".ozra", Qt::CaseInsensitive)) << n.toStdString();
    EXPECT_EQ(CountKept(path), (Kept{3, 2, 2, 2}));
    TUpdateDatabase before;
    before.SetDataBasePath(path);
    EXPECT_EQ(before.GetVersionDatabase(), 5);

    // A copy another running process is writing is left alone.
    const QString running = dir.filePath(QString("Cut_autobackup1-%1.partial").arg(::getppid()));
    // Makes an empty file and closes it at once. The number in its name is the process id of this
    // test's parent, which is still running, whereas the id in the leftover belongs to the killed
    // child.
    QFile(running).open(QIODevice::WriteOnly);

    // The next backup removes what the cut one left and is itself whole.
    TUpdateDatabase u;
    ASSERT_TRUE(u.CreateBackupDB(path, ""));
    const QString made = QFileInfo(QString::fromStdString(u.GetLastBackupName())).fileName();
    const QStringList now = backups();
    // Compared as sets, so order does not matter: the finished backup and the file of the running
    // process remain, and the child's leftover is gone.
    EXPECT_EQ(QSet<QString>(now.begin(), now.end()), (QSet<QString>{made, QFileInfo(running).fileName()}));
    Db b(u.GetLastBackupName());
    EXPECT_EQ(b.one("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(b.one("SELECT count(*) FROM tblBulk"), "400");
}

TEST_F(UpgradeTest, BackupOfMissingFileFails)
{
    TUpdateDatabase u;
    // Gives false instead of throwing, and the name of the last backup stays empty, so no caller
    // is sent to a copy that does not exist.
    EXPECT_FALSE(u.CreateBackupDB(file("Nowhere.ozra"), ""));
    EXPECT_TRUE(u.GetLastBackupName().empty());
}

TEST(UpgradeTexts, TimeStampDeletesSeparators)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2 is March. With tm_isdst at -1 mktime
    // works out summer time itself.
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    // 3/5/2024 2:07:09 PM without its slashes, colons and spaces: 3, 5, 2024, 2, 07, 09, PM.
    // Month, day and hour have no leading zero; minutes and seconds do.
    EXPECT_EQ(TUpdateDatabase::TimeStampText(std::mktime(&tm)), "35202420709PM");
}

// ---- the last program version ------------------------------------------------------------------------

TEST(UpgradeTexts, VersionsComparePartByPart)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // Parts are compared as numbers, so 2.10 is above 2.9 although it sorts below it as text.
    // Absent parts count as 0, which makes 1.0 equal to 1.0.0.0.
    for (const Case& c : {Case{"2.10", "2.9", 1}, Case{"2.1", "2.0.5", 1}, Case{"1.0", "1.0.0.0", 0},
                          Case{"9.9.9", "10.0", -1}, Case{"3.0.0.12", "3.0.0.2", 1}}) {
        const int r = TUpdateDatabase::CompareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is agreed on.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F(UpgradeTest, NewerProgramVersionAsksBeforeOpening)
{
    const std::string path = file("Company.ozra");
    fixtures::BuildCompany(path, 23);
    struct Case
    {
        const char* stored;
        const char* own;
        bool asks;
    };
    for (const Case& c : {Case{"2.1", "2.0.5", true}, Case{"2.10", "2.9", true}, Case{"2.9", "2.10", false},
                          Case{"2.1.0.0", "2.1", false}}) {
        {
            Db db(path);
            // Leaves the row inserted next as the only one, so an earlier case cannot influence
            // the answer.
            db.exec("DELETE FROM tblLastOpenVersion");
            upd::ExecBound(db.get(), "INSERT INTO tblLastOpenVersion (AppVersion, date_open) VALUES (?, '2024-01-01 10:00:00')",
                           {std::string(c.stored)});
        }
        RecordingHost host;
        TUpdateDatabase u(&host);
        u.SetDataBasePath(path);
        u.SetAppVersion(c.own);
        // The question comes back in this string, and empty means that the file may be opened
        // without asking. The address in the expected text is the one the host supplies.
        std::string q;
        u.CheckLastOpenVersion(q);
        if (c.asks)
            EXPECT_EQ(q, "This database was last opened with Tesvarin version " + std::string(c.stored) +
                             ". Your version " + c.own +
                             " is older. Use the Help > Check for Updates menu to download the latest version of "
                             "Tesvarin or contact Quorvane at support@quorvane.example.\r\nContinue to open the "
                             "database?");
        else
            EXPECT_EQ(q, "") << c.stored << " / " << c.own;
    }
}

TEST_F(UpgradeTest, LastOpenVersionIsRecordedAndKeptShort)
{
    const std::string path = file("Company.ozra");
    fixtures::BuildCompany(path, 23);
    // The two sides of the limit: with 100 rows the new one is added, which makes 101; with 101
    // the old rows are cleared first and only the new one remains.
    for (int rows : {100, 101}) {
        {
            Db db(path);
            db.exec("DELETE FROM tblLastOpenVersion");
            for (int i = 0; i < rows; ++i)
                db.exec("INSERT INTO tblLastOpenVersion (AppVersion, date_open) VALUES ('1.0', '2024-01-01 10:00:00')");
        }
        TUpdateDatabase u;
        u.SetDataBasePath(path);
        u.SetAppVersion("1.2.3.4");
        u.SaveLastOpenVersion();
        EXPECT_EQ(fixtures::CountRows(path, "tblLastOpenVersion"), rows == 101 ? 1 : 101);
        Db db(path);
        // The filler rows are dated 2024-01-01, so the record just written is the newest by date.
        // It holds the program's version, the file's version and the version the program works
        // with.
        EXPECT_EQ(db.one("SELECT AppVersion || '|' || VersionDatabase || '|' || AppWorkWithVersionDatabase FROM "
                         "tblLastOpenVersion ORDER BY date_open DESC LIMIT 1"),
                  "1.2.3.4|23|23");
    }
    // Nothing is recorded while another process has the file, or when told not to.
    TUpdateDatabase shared;
    // The last round above left one row, so a count of one at the end shows that neither of these
    // two checkers added anything.
    shared.SetDataBasePath(path);
    shared.SetOthersPresent([] { return true; });
    shared.SaveLastOpenVersion();
    TUpdateDatabase told;
    told.SetDataBasePath(path);
    told.SetNotSaveLastOpenVersion(true);
    told.SaveLastOpenVersion();
    EXPECT_EQ(fixtures::CountRows(path, "tblLastOpenVersion"), 1);
}

TEST_F(UpgradeTest, WrongPasswordUpgradesNothing)
{
    const std::string path = file("Locked.ozra");
    fixtures::BuildCompany(path, 13, {"right", {}});
    RecordingHost host;
    TUpdateDatabase u(&host);
    u.SetDataBasePath(path);
    u.SetDataBasePassword("wrong");
    // A file that cannot be read counts as having no version, the same answer as for a file
    // without a version table.
    EXPECT_EQ(u.GetVersionDatabase(), -1);
    // Must not take that -1 for an old file in need of every version. It stops with a trace line
    // and throws nothing.
    u.CheckUpdateDatabase();
    EXPECT_TRUE(host.traced("ERROR 44 : Database password is invalid."));
    // Looks for the password that was tried in all the lines, including those that tell of the
    // failed opening.
    for (const auto& t : host.traces)
        EXPECT_EQ(t.find("wrong"), std::string::npos) << "no password in the trace";
    // The same checker works once the password is right, and 13 shows that the failed attempt
    // changed nothing in the file.
    u.SetDataBasePassword("right");
    EXPECT_EQ(u.GetVersionDatabase(), 13);
}

TEST(UpgradeCommands, EveryVersionEndsWithItsRow)
{
    const upd::DictUpdates d = upd::CreateDictUpdates();
    ASSERT_EQ(d.size(), 23u);
    for (const auto& [v, cmds] : d) {
        // Fatal, as back() on an empty list is undefined.
        ASSERT_FALSE(cmds.empty());
        // The version row comes last within its transaction, so a version is recorded only after
        // all its other commands went through.
        EXPECT_EQ(cmds.back().SqlCmd, upd::VersionRowSql(v));
        // A table made with CREATE TABLE AS SELECT loses its primary key, defaults and constraints
        // in SQLite, so rebuilt tables must be created with their full definition and then filled.
        for (const auto& c : cmds)
            EXPECT_EQ(c.SqlCmd.find(" AS SELECT"), std::string::npos) << c.SqlCmd;
    }
}

} // namespace
