/*
 * Brings a company file up to the layout version this program works with, and keeps a record of
 * the program versions that opened it. CheckUpdateDatabase reads the newest row of
 * tblUpdateVersion, has CreateBackupDB make a verified copy, lists the versions to run, and lets
 * runUpdates apply each in a transaction of its own. A marker row in tblUpdateCheck brackets that
 * run, and CheckCorrectLastUpdateDB reads it on a later opening to find a run that was cut short.
 * The short reading steps share one kept connection through stepConnection, each guarded by a
 * StepEnd, while backup and update open their own after the kept one is released. The path and
 * password have to be set before any step that opens the file.
 */
#include "uUpdateDatabase.h"

#include "uSchema.h"
#include "uUpdateConnection.h"
#include "uVersion.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>

using upd::SqlError;

namespace {

using upd::Connection;
using upd::Tx;

// The outcome of ReadNewest. An empty table and a newest row whose version is null, zero or not a
// number look the same to callers: found is false and version is 0.
struct Newest
{
    bool found = false;
    int version = 0;
    bool isError = false;
};

// The newest version row: the highest version, latest of its dates. A table without
// IsError has its flag read as cleared.
Newest ReadNewest(sqlite3* db, bool withIsError)
{
    Newest n;
    // A literal 0 stands in for the missing column, so the row has two values in both layouts and
    // rows[0][1] can be read below.
    const std::string sql = std::string("SELECT Version, ") + (withIsError ? "IsError" : "0") +
                            " FROM tblUpdateVersion ORDER BY Version DESC, date_update DESC, rowid DESC LIMIT 1";
    const auto rows = upd::Query(db, sql);
    if (rows.empty())
        return n;
    const std::string v = rows[0][0].value_or("");
    n.version = v.empty() ? 0 : std::atoi(v.c_str());
    n.found = n.version != 0;
    const std::string e = rows[0][1].value_or("0");
    // Null was turned into "0" above, so null, empty and "0" mean no error; any other stored text,
    // such as "1", sets the flag.
    n.isError = !e.empty() && e != "0";
    return n;
}

// Splits a version text at its dots. Characters other than digits are dropped and an empty part
// counts as 0, so "v2.5" gives 2, 5 and "1..2" gives 1, 0, 2. The appended dot closes the last
// part.
std::vector<long> PartsOf(const std::string& v)
{
    std::vector<long> parts;
    std::string cur;
    for (char ch : v + ".") {
        if (ch == '.') {
            parts.push_back(cur.empty() ? 0 : std::strtol(cur.c_str(), nullptr, 10));
            cur.clear();
        } else if (std::isdigit(static_cast<unsigned char>(ch)))
            cur += ch;
    }
    return parts;
}

} // namespace

// ---- errors -------------------------------------------------------------------------------

int TUpdateError::CodeOf(const std::exception& e)
{
    // Both exception types carry an engine code under different names; anything else gives 0,
    // which callers read as no code known.
    if (const auto* sql = dynamic_cast<const SqlError*>(&e))
        return sql->primaryCode();
    if (const auto* update = dynamic_cast<const TUpdateError*>(&e))
        return update->SqliteCode();
    return 0;
}

// Compares with primary result codes, so an extended code has to be reduced before it is passed
// in; CodeOf takes the primary code of an SqlError.
bool TUpdateError::IsDamageCode(int sqliteCode)
{
    return sqliteCode == SQLITE_CORRUPT || sqliteCode == SQLITE_NOTADB || sqliteCode == SQLITE_FORMAT;
}

// ---- construction and settings ------------------------------------------------------------

TUpdateDatabase::TUpdateDatabase(TUpdateHost* host) : m_host(host ? host : &m_nullHost)
{
    // The host is kept as a pointer and is called from nearly every method, so it must outlive the
    // checker's use. Without a host the calls go to m_nullHost, which spares the rest of the code
    // a null check.
    trace("TUpdateDatabase.Create BEGIN");
    try {
        m_dict = upd::CreateDictUpdates();
    } catch (const std::exception& e) {
        trace(std::string("TUpdateDatabase.Create ERROR : ") + e.what());
        throw TUpdateError(std::string("Error in TUpdateDatabase.Create: ") + e.what());
    }
    m_appVersion = TESVARIN_VERSION;
}

TUpdateDatabase::~TUpdateDatabase()
{
    ReleaseConnection();
    // The password is not kept past the checker's life.
    std::fill(m_password.begin(), m_password.end(), '\0');
}

// The backup flags are cleared even when the same path is set again, so the next
// CheckUpdateDatabase that finds work makes a fresh backup.
void TUpdateDatabase::SetDataBasePath(const std::string& PathDatabase)
{
    if (PathDatabase != m_path)
        ReleaseConnection();
    m_path = PathDatabase;
    m_createdBackup = false;
    m_didBackup = false;
}

// SharedConnection compares the path and the file's state but not the password, so a changed
// password has to drop the connection here.
void TUpdateDatabase::SetDataBasePassword(const std::string& PasswordDatabase)
{
    // A connection keyed otherwise is never reused.
    if (PasswordDatabase != m_password)
        ReleaseConnection();
    m_password = PasswordDatabase;
}

void TUpdateDatabase::ReleaseConnection()
{
    if (m_shared)
        m_shared->release();
}

bool TUpdateDatabase::HoldsConnection() const
{
    return m_shared && m_shared->held();
}

// The shared holder is created on first use. The reference stays good until the connection is
// released or a later call replaces it, so a step must not hold it across either.
upd::Connection& TUpdateDatabase::stepConnection()
{
    if (!m_shared)
        m_shared = std::make_unique<upd::SharedConnection>();
    return m_shared->get(m_path, m_password);
}

void TUpdateDatabase::trace(const std::string& s) const
{
    m_host->Trace(s);
}

void TUpdateDatabase::status(const std::string& s) const
{
    m_host->DisplayStatus(s);
}

// ---- texts -------------------------------------------------------------------------------

std::string TUpdateDatabase::TimeStampText(std::time_t when)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    // Twelve-hour clock: hours 0 and 12 both show as 12, and 14 shows as 2.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900, hour12,
                  tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    // Separators are stripped so the text can be part of a file name: 14:07:09 is printed as
    // "2:07:09 PM" and leaves "20709PM".
    std::string out;
    for (const char* p = buf; *p; ++p)
        if (!std::strchr(":/\\ _*", *p))
            out += *p;
    return out;
}

// Compares part by part as numbers, not as text, and returns -1, 0 or 1. The shorter list is
// filled with zeros: "7.9" is below "7.10" because 9 < 10, and "2" equals "2.0".
int TUpdateDatabase::CompareVersions(const std::string& a, const std::string& b)
{
    std::vector<long> pa = PartsOf(a), pb = PartsOf(b);
    const size_t n = std::max(pa.size(), pb.size());
    pa.resize(n, 0);
    pb.resize(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    return 0;
}

std::string TUpdateDatabase::NewerVersionQuestion(const std::string& stored, const std::string& own,
                                                  const std::string& makerContact)
{
    return "This database was last opened with Tesvarin version " + stored + ". Your version " + own +
           " is older. Use the Help > Check for Updates menu to download the latest version of Tesvarin or "
           "contact Quorvane at " +
           makerContact + ".\r\nContinue to open the database?";
}

// ---- backups -------------------------------------------------------------------------------

std::string TUpdateDatabase::backupName(const std::string& file, const std::string& suffix) const
{
    // The result has no extension: "books.ozra" becomes "books_autobackup", the stamp and the
    // suffix. CreateBackupDB adds ".ozra", or the process id and the partial mark, because it
    // needs both names from one base.
    std::string base = file;
    const auto pos = base.rfind(".ozra");
    if (pos != std::string::npos)
        base.erase(pos, 5);
    base += "_autobackup" + TimeStampText(std::time(nullptr)) + suffix;
    return base;
}

namespace {

const char* const kPartialMark = ".partial";

// Signal 0 delivers nothing and just tests whether the process exists. Only ESRCH proves it gone;
// a refusal for lack of permission means it is there. Zero and negative numbers would address
// process groups, so they are not passed to kill.
bool processGone(long pid)
{
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

// A backup is filled under "<backup name>-<pid>.partial" and renamed once verified. A
// copy cut short (the program killed, the power gone) leaves that name and its journal;
// they are removed here the next time, unless the process that writes them still runs.
void removeStaleCopies(const std::string& base)
{
    const auto slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : base.substr(0, slash);
    // The name is cut after "_autobackup", dropping the new stamp, so copies left by earlier
    // attempts at other times match as well.
    const std::string stem = base.substr(slash == std::string::npos ? 0 : slash + 1);
    // The stamp and counter follow the "_autobackup" of the name.
    const std::string prefix = stem.substr(0, stem.rfind("_autobackup") + std::strlen("_autobackup"));
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Example: "books_autobackup20709PM-4711.partial-journal" loses "-journal", then
        // ".partial", and the digits after the last dash give process 4711. Finished backups end
        // in ".ozra", fail the mark test and are left alone.
        std::string copy = n;
        const std::string journal = "-journal";
        if (copy.size() > journal.size() && copy.compare(copy.size() - journal.size(), journal.size(), journal) == 0)
            copy.erase(copy.size() - journal.size());
        const size_t mark = std::strlen(kPartialMark);
        if (copy.size() <= mark || copy.compare(copy.size() - mark, mark, kPartialMark) != 0)
            continue;
        copy.erase(copy.size() - mark);
        const auto dash = copy.rfind('-');
        if (dash == std::string::npos)
            continue;
        char* endp = nullptr;
        const long pid = std::strtol(copy.c_str() + dash + 1, &endp, 10);
        // The text after the dash must be a number to its end. A copy under this process's own id
        // counts as stale too, because this runs before the new partial file is created; two
        // backups of one file must therefore not overlap within a process.
        if (!endp || *endp != '\0' || (pid != long(::getpid()) && !processGone(pid)))
            continue;
        stale.push_back(folder + "/" + n);
    }
    ::closedir(d);
    // Files are removed after the folder has been read through, so the listing does not change
    // under readdir.
    for (const std::string& f : stale)
        std::remove(f.c_str());
}

// Moves the verified copy to its final name without ever replacing a file there.
int renameNoReplace(const std::string& from, const std::string& to)
{
    // Returns 0 or the errno. The caller depends on EEXIST to mean that the name is taken and the
    // next one should be tried.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the flag or the call is not supported here; any other error, a taken
    // name included, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// A new name is an entry in its folder, so the folder itself has to be synced for the rename to
// outlast a power cut. Failures are ignored, as the backup is complete by then.
void syncFolderOf(const std::string& file)
{
    const auto slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// Copies the file into a partial one, verifies that, and then gives it its final name, so a name
// ending in ".ozra" appears for a verified copy alone. Errors do not leave this method: it returns
// false and keeps the engine code in m_backupFailureCode for CheckUpdateDatabase to pass on.
bool TUpdateDatabase::CreateBackupDB(const std::string& file, const std::string& suffix)
{
    trace("uUpdateDatabase - CreateBackupDB  BEGIN");
    status("Run backup Database...");
    std::string name, partial;
    m_backupFailureCode = 0;
    try {
        Connection src(file, m_password);
        const std::string base = backupName(file, suffix);
        removeStaleCopies(base);
        // The partial file lies in the same folder as the final name, since neither a rename nor a
        // hard link can cross file systems.
        partial = base + "-" + std::to_string(::getpid()) + kPartialMark;
        std::remove(partial.c_str());
        std::remove((partial + "-journal").c_str());
        // The copy holds what the file holds: readable by its owner alone while it is
        // filled, then given the file's own permissions.
        struct stat original {};
        if (::stat(file.c_str(), &original) != 0)
            throw SqlError(SQLITE_CANTOPEN, "cannot read the permissions of " + file + ": " + std::strerror(errno));
        {
            // O_EXCL refuses a file that is already there, and mode 0600 holds from the first
            // moment because SQLite then opens this empty file instead of making its own. The
            // destination is still opened with create set: without it, IsPlainFile would take the
            // empty file for a plain one and the copy would not be keyed.
            const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                throw SqlError(SQLITE_CANTOPEN, "could not create " + partial + ": " + std::strerror(errno));
            ::close(fd);
        }
        {
            // The online backup API gives a consistent copy even while the data module
            // has the file open; the window is kept alive between its steps.
            Connection dst(partial, src.encrypted() ? m_password : std::string(), true, src.format());
            sqlite3_backup* b = sqlite3_backup_init(dst.db(), "main", src.db(), "main");
            if (!b)
                throw SqlError(sqlite3_extended_errcode(dst.db()), sqlite3_errmsg(dst.db()));
            int rc;
            // Copies 64 pages at a time. SQLITE_OK means more pages remain; busy and locked are
            // retried after 20 ms with no limit on the tries. SQLITE_DONE or another error ends
            // the loop.
            while ((rc = sqlite3_backup_step(b, 64)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                m_host->ProcessEvents();
                if (rc != SQLITE_OK)
                    sqlite3_sleep(20);
            }
            // Finished on failure too: a connection with an open backup cannot be closed. The
            // result that counts is the last step's, tested next.
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE)
                throw SqlError(rc, std::string("backup failed: ") + sqlite3_errstr(rc));
        }
        {
            // Verified before anything changes: the copy opens, is sound and holds every row.
            Connection chk(partial, src.encrypted() ? m_password : std::string());
            // The destination was closed with the block above, so this check reads what actually
            // reached the file, through a new connection with the same key.
            const auto ok = upd::Scalar(chk.db(), "PRAGMA integrity_check");
            if (!ok || *ok != "ok")
                throw SqlError(SQLITE_CORRUPT, "backup integrity check failed: " + ok.value_or(""));
            for (const upd::Row& r :
                 upd::Query(src.db(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'")) {
                const std::string count = "SELECT count(*) FROM " + schema::QuoteName(r[0].value_or(""));
                // The source is counted now, not as it was during the copy. A row another
                // connection commits in between makes the counts differ and the backup fail.
                if (upd::Scalar(src.db(), count) != upd::Scalar(chk.db(), count))
                    throw SqlError(SQLITE_MISMATCH, "backup row count differs in " + r[0].value_or(""));
            }
        }
        // Done before the rename, so the final name shows up with its permissions already set. The
        // mask drops the file type bits of st_mode.
        if (::chmod(partial.c_str(), original.st_mode & 07777) != 0)
            throw SqlError(SQLITE_CANTOPEN, "could not set the permissions of " + partial + ": " + std::strerror(errno));
        // A backup never replaces an earlier one: a counter is added when a copy of the
        // same second exists.
        bool placed = false;
        // Tries base.ozra, then base_2.ozra and so on up to base_999.ozra. Only a taken name moves
        // on to the next; other errors end the backup.
        for (int i = 1; i < 1000 && !placed; ++i) {
            name = base + (i == 1 ? std::string() : "_" + std::to_string(i)) + ".ozra";
            const int err = renameNoReplace(partial, name);
            if (err == 0)
                placed = true;
            else if (err != EEXIST)
                throw SqlError(SQLITE_CANTOPEN, "could not name the backup " + name + ": " + std::strerror(err));
        }
        if (!placed)
            throw SqlError(SQLITE_CANTOPEN, "no free backup name for " + base);
        syncFolderOf(name);
    } catch (const std::exception& e) {
        // Empty when the failure came before the partial name was made, for example when the
        // source could not be opened.
        if (!partial.empty()) {
            std::remove(partial.c_str());
            std::remove((partial + "-journal").c_str());
        }
        m_backupFailureCode = TUpdateError::CodeOf(e);
        trace(std::string("uUpdateDatabase - CreateBackupDB ERROR : ") + e.what());
        status("Backup failed to do....");
        return false;
    }
    // Set on success alone; runUpdates writes this name into the marker row, so it must point to a
    // verified copy.
    m_lastBackupName = name;
    status("Done backup Database.");
    return true;
}

// ---- marker and version ------------------------------------------------------------------------

bool TUpdateDatabase::CheckCorrectLastUpdateDB()
{
    // Declared before the connection is asked for, so that it also covers a failed opening. It
    // refers to the pointer member itself, which may still be null at this point.
    upd::StepEnd end(m_shared);
    Connection& c = stepConnection(); // an open failure reaches the caller
    if (!upd::TableExists(c.db(), "tblUpdateCheck")) {
        // A file without the company row is no company of ours: it is not written to here, and the
        // first repair that follows turns it away.
        if (!upd::TableExists(c.db(), "tblClient"))
            return false;
        // A failure here is only traced. The query below then fails as well, and the answer is
        // false.
        try {
            upd::Exec(c.db(), upd::CreateTableSql("tblUpdateCheck"));
        } catch (const std::exception& e) {
            trace(std::string("TUpdateDatabase.CheckCorrectLastUpdateDB ERROR : ") + e.what());
        }
    }
    try {
        // A row means that an update run began and did not reach its end. A null name still
        // returns true, with an empty backup name.
        const auto rows = upd::Query(c.db(), "SELECT FileNameBackup FROM tblUpdateCheck LIMIT 1");
        if (!rows.empty()) {
            m_lastUpdateBackupName = rows[0][0].value_or("");
            return true;
        }
    } catch (const std::exception& e) {
        trace(std::string("TUpdateDatabase.CheckCorrectLastUpdateDB ERROR : ") + e.what());
    }
    return false;
}

// Returns 0 when there is no usable version row and -1 when the file or table cannot be read. The
// error flag is not looked at, so the version of a failed update is returned like any other.
int TUpdateDatabase::GetVersionDatabase()
{
    try {
        upd::StepEnd end(m_shared);
        return ReadNewest(stepConnection().db(), false).version;
    } catch (const std::exception&) {
        return -1;
    }
}

// The lower bound is exclusive and the upper one inclusive: with 56 given and kCurrentVersion at
// 60, versions 57 to 60 are listed. The dictionary is ordered by version, and runUpdates relies on
// that ascending order.
void TUpdateDatabase::CreateListUpdates(int FromVersion)
{
    ClearListUpdates();
    for (const auto& [version, cmds] : m_dict)
        if (version > FromVersion && version <= kCurrentVersion && !cmds.empty())
            m_listUpdates.push_back(version);
}

// The argument is the version number, not a position in the list; an unknown version gives an
// empty list.
std::vector<std::string> TUpdateDatabase::GetUpdateStringByIndex(int Version) const
{
    std::vector<std::string> out;
    auto it = m_dict.find(Version);
    if (it != m_dict.end())
        for (const auto& c : it->second)
            out.push_back(c.SqlCmd);
    return out;
}

void TUpdateDatabase::CheckUpdateDatabase(bool RecursiveCall)
{
    (void)RecursiveCall; // missing version tables are recognised from the catalogue, not by a retry
    trace("TUpdateDatabase.CheckUpdateDatabase BEGIN");
    // Reports the end on each way out, the early returns and exceptions included.
    struct End
    {
        const TUpdateDatabase* self;
        ~End()
        {
            self->status("Loading database....");
            self->trace("TUpdateDatabase.CheckUpdateDatabase END");
        }
    } end{this};

    try {
        int start = 0;
        bool fixVersionTable = false;
        {
            // This block confines the kept connection: c must be out of use before
            // ReleaseConnection below closes what it refers to.
            upd::StepEnd stepEnd(m_shared);
            Connection& c = stepConnection();
            if (othersPresent())
                return;
            Newest n;
            if (upd::TableExists(c.db(), NameUPdateTable)) {
                if (upd::ColumnExists(c.db(), NameUPdateTable, "IsError")) {
                    n = ReadNewest(c.db(), true);
                } else {
                    // A table of the first layout: its single row does not count.
                    fixVersionTable = true;
                    // A single row is passed over here and deleted later by runUpdates, so both
                    // treat such a file as version 0. With two or more rows the newest one counts.
                    const auto count = upd::Scalar(c.db(), "SELECT count(*) FROM tblUpdateVersion");
                    if (count.value_or("0") != "1")
                        n = ReadNewest(c.db(), false);
                }
            } else {
                fixVersionTable = true;
            }
            if (n.found && n.version > kCurrentVersion)
                return; // written by a newer program
            if (n.found && n.version == kCurrentVersion && !n.isError)
                return;
            // A version whose row records an error was rolled back: it runs again.
            start = !n.found ? 0 : (n.isError ? n.version - 1 : n.version);
        }

        // The file is backed up and changed from here on: on connections of their own.
        ReleaseConnection();
        // The host lets go of its own connection before the backup and gets the file back once the
        // copy exists.
        m_host->CloseCompanyDB();
        // One backup serves all checks of the same path until SetDataBasePath clears the flag.
        if (!m_createdBackup) {
            m_createdBackup = CreateBackupDB(m_path, "");
            if (!m_createdBackup) {
                trace("TUpdateDatabase.CheckUpdateDatabase ERROR 11 : Could not create backup Step 2 database (" +
                      m_path + ")");
                throw TUpdateError("Could not create backup Step 2 database (" + m_path + ")", m_backupFailureCode);
            }
            if (!m_host->OpenCompanyDB(m_path)) {
                trace("TUpdateDatabase.CheckUpdateDatabase ERROR 22 : Could not open database "
                      "(TUpdateDatabase.CheckUpdateDatabase): " +
                      m_path);
                throw TUpdateError("Could not open database (TUpdateDatabase.CheckUpdateDatabase): " + m_path);
            }
        }
        // A failed version is stored with its error flag, and start lies one below it: a failed 57
        // gives start 56, and the list begins at 57 again.
        CreateListUpdates(start);
        runUpdates(fixVersionTable);
    } catch (const SqlError& e) {
        // SQLITE_NOTADB ends the check quietly, with the file unchanged by it. Connection also
        // reports a schema that does not parse under this code.
        if (e.primaryCode() == SQLITE_NOTADB) {
            trace("TUpdateDatabase.CheckUpdateDatabase ERROR 44 : Database password is invalid.");
            return;
        }
        throw TUpdateError(std::string("Error in TUpdateDatabase.CheckUpdateDatabase: ") + e.what(), e.primaryCode());
    } catch (const TUpdateError& e) {
        // Adds the method's name to the text but carries the engine code along, so the caller can
        // still test it with IsDamageCode.
        throw TUpdateError(std::string("Error in TUpdateDatabase.CheckUpdateDatabase: ") + e.what(), e.SqliteCode());
    }
}

// Applies the listed versions in order and stops at the first that fails; those committed before
// it stay. Apart from preparing an old table, it writes to tblUpdateVersion only to record a
// failure. The exception is thrown at the very end, after the marker is removed.
void TUpdateDatabase::runUpdates(bool fixVersionTable)
{
    trace("TUpdateDatabase - RunUpdates BEGIN");
    m_host->ShowProgress();
    // Closes the progress display on exceptions too. It is declared before the connection, so the
    // connection closes first.
    struct Close
    {
        TUpdateHost* h;
        ~Close() { h->CloseProgress(); }
    } closeProgress{m_host};

    Connection c(m_path, m_password);
    sqlite3* db = c.db();
    {
        // The marker is committed before the first command: a run cut short leaves it,
        // and the next opening offers the backup it names.
        Tx tx(db);
        // The marker row and the repair of the version table share this transaction, so an
        // interruption leaves either both or neither.
        if (!upd::TableExists(db, "tblUpdateCheck"))
            upd::Exec(db, upd::CreateTableSql("tblUpdateCheck"));
        if (fixVersionTable) {
            if (!upd::TableExists(db, NameUPdateTable)) {
                upd::Exec(db, upd::CreateTableSql(NameUPdateTable));
            } else if (!upd::ColumnExists(db, NameUPdateTable, "IsError")) {
                // Old rows have no flag. A lone row is deleted because it does not count as a
                // version; otherwise all rows are marked as free of errors, matching how
                // CheckUpdateDatabase read them.
                upd::Exec(db, "ALTER TABLE tblUpdateVersion ADD COLUMN IsError LOGICAL");
                if (upd::Scalar(db, "SELECT count(*) FROM tblUpdateVersion").value_or("0") == "1")
                    upd::Exec(db, "DELETE FROM tblUpdateVersion");
                else
                    upd::Exec(db, "UPDATE tblUpdateVersion SET IsError = 0");
            }
        }
        upd::ExecBound(db,
                       "insert into tblUpdateCheck (Version, date_update, FileNameBackup) values (?, "
                       "date('now','localtime'), ?)",
                       {std::to_string(kCurrentVersion), m_lastBackupName});
        tx.commit();
    }
    status("Run update Database Step 2...");

    int failedVersion = 0;
    std::string failure;
    int failureCode = 0;
    for (int version : m_listUpdates) {
        const auto& cmds = m_dict.at(version);
        trace("TUpdateDatabase - RunUpdates 4, update to version " + std::to_string(version));
        // Remembers the command for the error text. It stays null when BEGIN itself fails, and
        // points to the last command when COMMIT does.
        const upd::TUpdateCmd* current = nullptr;
        try {
            // Declared inside the try, so its rollback has run before the handler starts. The
            // error row inserted there is therefore not undone with the version.
            Tx tx(db);
            for (const upd::TUpdateCmd& cmd : cmds) {
                current = &cmd;
                m_host->ProcessEvents();
                cmd.Run(db);
                m_host->ProcessEvents();
            }
            tx.commit();
        } catch (const std::exception& e) {
            // The version is rolled back whole and recorded as failed; later versions
            // would build on a layout that is not there, so the run stops here.
            failure = "Text SQL: " + (current ? current->SqlCmd : std::string()) + "\r\n Error: " + e.what();
            failureCode = TUpdateError::CodeOf(e);
            trace("TUpdateDatabase - RunUpdates ERROR UPDATE : " + failure);
            std::string recorded = failure;
            // Only the stored copy has its single quotes turned into double ones; the trace and
            // the exception keep the original text.
            for (char& ch : recorded)
                if (ch == '\'')
                    ch = '"';
            // A damaged file gets no error row: nothing more is written into it than this
            // run's marker, which is taken out again below. The next run starts from the
            // same version either way.
            if (!TUpdateError::IsDamageCode(failureCode)) {
                try {
                    upd::ExecBound(db,
                                   "insert into tblUpdateVersion (Version, IsError, date_update, ErrorStrings) values "
                                   "(?, 1, datetime('now','localtime'), ?)",
                                   {std::to_string(version), recorded});
                } catch (const std::exception& e2) {
                    trace(std::string("TUpdateDatabase - RunUpdates ERROR : ") + e2.what());
                }
            }
            failedVersion = version;
            break;
        }
        // Reached after the commit alone, since a failed version leaves the loop above.
        m_host->VersionCommitted(version);
    }

    status("Done update Database Step 2.");
    try {
        // Removed after a failed version as well: that version was rolled back whole, so the file
        // is consistent and needs no restoring. If the delete fails, the marker stays and the next
        // opening finds it.
        upd::Exec(db, "delete from tblUpdateCheck");
    } catch (const std::exception& e) {
        trace(std::string("TUpdateDatabase - RunUpdates 5 ") + e.what());
    }
    trace("TUpdateDatabase - RunUpdates END");
    if (failedVersion)
        throw TUpdateError("The update to version " + std::to_string(failedVersion) + " failed: " + failure,
                           failureCode);
}

// ---- missing tables ----------------------------------------------------------------------------

void TUpdateDatabase::ValidateTables()
{
    trace("TUpdateDatabase.ValidateTables BEGIN");
    try {
        upd::StepEnd end(m_shared);
        sqlite3* db = stepConnection().db();
        // Goes from the newest version down, so a table created in more than one version is
        // rebuilt from its latest creation. The older creation commands then find it present and
        // skip it.
        for (auto v = m_dict.rbegin(); v != m_dict.rend(); ++v) {
            const auto& cmds = v->second;
            for (size_t i = 0; i < cmds.size(); ++i) {
                if (!cmds[i].IsCreation || upd::TableExists(db, cmds[i].TableName))
                    continue;
                const std::string table = cmds[i].TableName;
                trace("TUpdateDatabase.ValidateTables found missing table : " + table);
                Tx tx(db);
                // Starts at the creation and takes this version's further commands for the same
                // table in their order, leaving other tables alone.
                for (size_t k = i; k < cmds.size(); ++k)
                    if (cmds[k].TableName == table)
                        cmds[k].Run(db);
                // Brings the new table up to date: if it was created in version 40 and changed in
                // 45 and 52, the commands of 45 and then 52 follow.
                for (auto later = m_dict.upper_bound(v->first); later != m_dict.end(); ++later)
                    for (const auto& cmd : later->second)
                        if (cmd.TableName == table)
                            cmd.Run(db);
                tx.commit();
            }
        }
        {
            // Project ids are never given twice, in files made before that rule too.
            Tx tx(db);
            upd::KeepCIPKeysUnique(db);
            tx.commit();
        }
        // What still differs from the current layout goes to the trace log, for support.
        for (const schema::Finding& f : schema::CheckSchema(db, schema::SchemaFile::Company))
            trace("TUpdateDatabase.ValidateTables layout : " + f.text());
    } catch (const std::exception& e) {
        trace(std::string("TUpdateDatabase.ValidateTables ERROR : ") + e.what());
    }
}

// ---- last program version ------------------------------------------------------------------------

void TUpdateDatabase::CheckLastOpenVersion(std::string& Question)
{
    // An empty Question means there is nothing to ask: no path, no record, or a record that is not
    // newer than this program.
    Question.clear();
    if (m_path.empty())
        return;
    try {
        upd::StepEnd end(m_shared);
        Connection& c = stepConnection();
        const auto rows = upd::Query(c.db(), "SELECT date_open, AppVersion FROM tblLastOpenVersion "
                                             "ORDER BY date_open DESC, rowid DESC LIMIT 1");
        if (rows.empty())
            return;
        const std::string stored = rows[0][1].value_or("");
        // An empty stored version is no evidence of a newer program. With 7.9 running and 7.10
        // stored the comparison gives -1, and the question is set.
        if (!stored.empty() && CompareVersions(m_appVersion, stored) < 0)
            Question = NewerVersionQuestion(stored, m_appVersion, m_host->MakerContactText());
    } catch (const std::exception& e) {
        trace(std::string("TUpdateDatabase.CheckLastOpenVersion ERROR : ") + e.what());
        throw TUpdateError(std::string("Error in TUpdateDatabase.CheckLastOpenVersion: ") + e.what(),
                           TUpdateError::CodeOf(e));
    }
}

void TUpdateDatabase::SaveLastOpenVersion()
{
    if (m_doNotSaveVersionApp || m_path.empty())
        return;
    // The record is written as the company closes: nothing is kept open past it.
    struct Release
    {
        TUpdateDatabase* self;
        ~Release() { self->ReleaseConnection(); }
    } release{this};
    // Read before c is taken, because this call uses the kept connection as well and may replace
    // it, which would leave c dangling. A failure gives -1, and that is what gets stored.
    const int fileVersion = GetVersionDatabase();
    Connection* c = nullptr;
    // Names the current action for the error text and also decides in the handler whether later
    // saves are given up.
    std::string stage = "select";
    try {
        upd::StepEnd end(m_shared);
        c = &stepConnection();
        if (othersPresent())
            return;
        Tx tx(c->db());
        const auto count = upd::Scalar(c->db(), "select count(date_open) as AllCount from tblLastOpenVersion");
        // The history is cleared as a whole, not trimmed: with 100 dated rows one more is added,
        // and at 101 all are deleted and the new one starts again. The shared transaction keeps
        // the old rows if the insert fails.
        if (std::atoi(count.value_or("0").c_str()) > 100) {
            stage = "delete";
            upd::Exec(c->db(), "delete from tblLastOpenVersion");
        }
        stage = "Insert to table";
        upd::ExecBound(c->db(),
                       "insert into tblLastOpenVersion (AppVersion, Date_Open, VersionDatabase, "
                       "AppWorkWithVersionDatabase) values (?, datetime('now','localtime'), ?, ?)",
                       {m_appVersion, std::to_string(fileVersion), std::to_string(kCurrentVersion)});
        tx.commit();
    } catch (const std::exception& e) {
        // The stage still has this value during the commit, so a failed commit counts too. From
        // then on this method returns at once, and closing a company does not raise the same error
        // again.
        if (stage == "Insert to table")
            m_doNotSaveVersionApp = true;
        throw TUpdateError("Error in TUpdateDatabase.SaveLastOpenVersion(" + stage + "): " + e.what(),
                           TUpdateError::CodeOf(e));
    }
}
