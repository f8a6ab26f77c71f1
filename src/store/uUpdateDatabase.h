#pragma once
// TUpdateDatabase: reads which schema version a company file has reached, backs the file
// up (a verified copy, never over an earlier one), runs the pending upgrade versions to
// version 23 with a marker row while they run, re-creates missing tables of the upgrade
// list, repairs files older than the version table (step 1), and records which program
// version last opened the file.
//
// It works through a private SQLite/SQLCipher connection of its own, kept from one step to
// the next while the file is certainly unchanged and closed by ReleaseConnection.
// What it needs from the rest of the program (trace log, status line, messages, the
// progress window, the data module's own connection) goes through TUpdateHost; the null
// host does nothing, so the checker runs headless.
#include "uUpdateCommands.h"

#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace upd {
class SharedConnection;
class Connection;
}

enum class TUpdateMsgIcon { Information, Warning, Error };

class TUpdateHost
{
public:
    virtual ~TUpdateHost() = default;
    // Trace log line (never carries a password).
    virtual void Trace(const std::string& /*line*/) {}
    // Main window's status line.
    virtual void DisplayStatus(const std::string& /*text*/) {}
    // The message routine, with the asset-ID prefix requested.
    virtual void ShowMessage(const std::string& /*text*/, TUpdateMsgIcon /*icon*/) {}
    // The upgrade progress window (from the dialog registry), shown without blocking.
    virtual void ShowProgress() {}
    virtual void CloseProgress() {}
    // Pending window messages, handled between upgrade commands.
    virtual void ProcessEvents() {}
    virtual void SetBusyCursor(bool /*busy*/) {}
    // The data module's company connection and its dataset detaching.
    virtual bool CloseCompanyDB() { return true; }
    virtual bool OpenCompanyDB(const std::string& /*path*/) { return true; }
    virtual void CompactDB() {}
    virtual void DisableCons() {}
    virtual void EnableCons() {}
    // Setting MakerContactText, shown in the newer-version question.
    virtual std::string MakerContactText() { return {}; }
    // Called after each upgrade version has been committed.
    virtual void VersionCommitted(int /*version*/) {}
};

// Raised by CheckUpdateDatabase, CheckLastOpenVersion and SaveLastOpenVersion with the
// texts the open road shows.
class TUpdateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    // sqliteCode: the engine's primary result code when the engine's error caused it, else 0.
    TUpdateError(const std::string& what, int sqliteCode) : std::runtime_error(what), m_sqliteCode(sqliteCode) {}
    int SqliteCode() const { return m_sqliteCode; }

    // The engine's primary result code e carries (an upd::SqlError or a TUpdateError), else 0.
    static int CodeOf(const std::exception& e);
    // True for the codes by which the engine says the file is damaged or no database at all.
    static bool IsDamageCode(int sqliteCode);

private:
    int m_sqliteCode = 0;
};

class TUpdateDatabase
{
public:
    static constexpr int kCurrentVersion = 23;
    static constexpr const char* NameUPdateTable = "tblUpdateVersion";

    explicit TUpdateDatabase(TUpdateHost* host = nullptr);
    ~TUpdateDatabase();
    TUpdateDatabase(const TUpdateDatabase&) = delete;
    TUpdateDatabase& operator=(const TUpdateDatabase&) = delete;

    void SetDataBasePath(const std::string& PathDatabase); // also clears CreatedBackup
    void SetDataBasePassword(const std::string& PasswordDatabase);
    // Closes the connection kept between steps (the next step opens a new one).
    void ReleaseConnection();
    bool HoldsConnection() const;
    const std::string& DataBasePath() const { return m_path; }
    // True while another process has the file open (the data layer's presence locks);
    // then nothing is upgraded and nothing recorded. Unset: nobody else.
    void SetOthersPresent(std::function<bool()> othersPresent) { m_othersPresent = std::move(othersPresent); }
    // This program's version "major.minor.release.build"; defaults to the build's version.
    void SetAppVersion(const std::string& version) { m_appVersion = version; }
    void GetVersionThisApplication(std::string& text) const { text = m_appVersion; }

    // True when the file's tblUpdateCheck holds a row: an upgrade was interrupted. The
    // table is created when missing. A file that cannot be opened throws upd::SqlError.
    bool CheckCorrectLastUpdateDB();
    std::string GetLastUpdateBackupName() const { return m_lastUpdateBackupName; }
    // The name of the last backup this checker made.
    std::string GetLastBackupName() const { return m_lastBackupName; }

    // The file's schema version: 0 when the version table has no usable row, -1 when the
    // file or the table cannot be read. Never throws.
    int GetVersionDatabase();
    // Backs up and upgrades the file when due. Throws TUpdateError on failure, a failed
    // upgrade command included (its version is rolled back and recorded as an error; on a
    // damaged file nothing more is written to it and the error carries the engine's code).
    void CheckUpdateDatabase(bool RecursiveCall = false);
    // Re-creates missing tables of the upgrade list. Never throws.
    void ValidateTables();
    // Empty, or the question to ask when a newer program version opened the file last.
    void CheckLastOpenVersion(std::string& Question);
    // Records this program's version as the last to open the file.
    void SaveLastOpenVersion();

    // Verified copy "<file without .ozra>_autobackup<stamp><suffix>.ozra" (a free name
    // is found when that one exists). True on success; the name is GetLastBackupName().
    bool CreateBackupDB(const std::string& file, const std::string& suffix);

    // Step-1 repair of a file without version rows; makes its own verified "_old"
    // backup first unless this checker already backed the file up. False on failure, the
    // reason told; a damaged file throws TUpdateError with the engine's code, untold.
    bool UpdateCompanyDB(const std::string& DBNameFile, bool IsNew);
    // Gives the file its notes table when it has none.
    bool CreateNotesTable();

    void CreateListUpdates(int FromVersion);
    void ClearListUpdates() { m_listUpdates.clear(); }
    // Command texts of one version, in order.
    std::vector<std::string> GetUpdateStringByIndex(int Version) const;
    const std::vector<int>& ListUpdates() const { return m_listUpdates; }
    const upd::DictUpdates& DictUpdates() const { return m_dict; }

    bool NotSaveLastOpenVersion() const { return m_doNotSaveVersionApp; }
    void SetNotSaveLastOpenVersion(bool v) { m_doNotSaveVersionApp = v; }
    bool CreatedBackup() const { return m_createdBackup; }
    bool DidBackup() const { return m_didBackup; }

    // The date and time text of a moment with ":", "/", "\", blanks, "_" and "*" deleted
    // (3/5/2024 2:07:09 PM gives "35202420709PM").
    static std::string TimeStampText(std::time_t when);
    // Program versions compared part by part as numbers: <0, 0, >0.
    static int CompareVersions(const std::string& a, const std::string& b);
    static std::string NewerVersionQuestion(const std::string& stored, const std::string& own,
                                            const std::string& makerContact);

private:
    void trace(const std::string& s) const;
    void status(const std::string& s) const;
    bool othersPresent() const { return m_othersPresent && m_othersPresent(); }
    std::string backupName(const std::string& file, const std::string& suffix) const;
    void runUpdates(bool fixVersionTable);
    void repairStep1(sqlite3* db);
    void createDefaults(sqlite3* db, bool force);
    // The connection for one step, kept for the next when the step ends well.
    upd::Connection& stepConnection();

    TUpdateHost m_nullHost;
    TUpdateHost* m_host;
    upd::DictUpdates m_dict;
    std::vector<int> m_listUpdates;
    std::string m_path;
    std::string m_password;
    std::string m_appVersion;
    std::string m_lastBackupName;
    std::string m_lastUpdateBackupName;
    std::function<bool()> m_othersPresent;
    bool m_doNotSaveVersionApp = false;
    bool m_createdBackup = false;
    int m_backupFailureCode = 0; // the engine's primary code of the last failed backup, else 0
    bool m_didBackup = false;
    std::unique_ptr<upd::SharedConnection> m_shared;
};
