#pragma once
// A connection to one SQLCipher database file (plain or password-protected).
//
//   tdb::Database db;
//   db.Open(path, tdb::OpenMode::Shared, password);   // password empty/blank: none
//   db.Execute("update tblAssets set DESCRIPT = :d where ASSET_ID = :id", {{"d", text}, {"id", id}});
//   { tdb::Transaction tx(db); ...; tx.Commit(); }      // rolls back unless committed
//
// Whether a file is encrypted is read from its header, so a key is never applied to
// a plain file; a wrong key (code::WrongPassword) is told apart from a file that is
// no database (code::NotADatabase). Every connection gets the process-wide shared
// memory database attached as MEMORY, the SQL function TODATE(text, format), a busy
// timeout and a lock file for the multi-user locks (LockFile.h).
#include "DataTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tdb {

class LockFile;
class Database;

// Statement parameters: named (":asset_id", matched without the prefix and
// case-insensitively) and/or positional ("?", in order).
class Params
{
public:
    Params() = default;
    Params(std::initializer_list<std::pair<QString, QVariant>> named);
    static Params Positional(const QVariantList& values);
    Params& Set(const QString& name, const QVariant& value);
    Params& Add(const QVariant& value);
    const QVariant* Find(const QString& name) const;
    const QVariantList& PositionalValues() const { return m_positional; }
    bool IsEmpty() const { return m_named.empty() && m_positional.isEmpty(); }

private:
    std::vector<std::pair<QString, QVariant>> m_named;
    QVariantList m_positional;
};

// One prepared statement. Short-lived by design: nothing keeps a statement
// stepping between calls, so no reader holds the file against another's commit.
class Statement
{
public:
    Statement(Database& db, const QString& sql);
    // The same, for a text run again and again on one connection (a grid's block read): the
    // statement is taken from what the connection kept of the same text, or prepared, and
    // given back to it, reset and with its bindings cleared, when this object ends.
    enum KeepTag { Kept };
    Statement(Database& db, const QString& sql, KeepTag);
    Statement(Database& db, sqlite3_stmt* stmt);  // takes ownership
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(const Params& params);
    void Bind(int index, const QVariant& value);  // 1-based
    bool Step();      // true: a row is available
    void Reset();     // ends the read; bindings stay
    int ColumnCount() const;
    QString ColumnName(int i) const;
    QVariant Value(int i) const;
    qint64 Int64(int i) const;
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    QString m_keptSql;           // set when the statement goes back to the connection
    quint64 m_handleNumber = 0;  // the connection's handle it was prepared on
    qint64 m_mainVersion = -1, m_tempVersion = -1;  // the schemas it was taken at
};

enum class OpenMode { Shared, ReadOnly, Exclusive };

// The page formats of encrypted files. Sqlcipher3: 1,024-byte pages, HMAC-SHA1, the key
// derived by PBKDF2-HMAC-SHA1 with 64,000 iterations (every file keyed before, and the shared
// files). Sqlcipher4: 4,096-byte pages, HMAC-SHA512, PBKDF2-HMAC-SHA512 with 256,000
// iterations (what a password set or changed now gets).
enum class CipherFormat { Plain, Sqlcipher3, Sqlcipher4 };

// Keys one schema ("main" or an attachment's alias) of a raw connection and sets every
// setting of the format on it, so that no process-wide default decides how a file is read
// or written. Call it before the schema's first read. Returns an SQLite result code.
int KeyConnection(sqlite3* db, const char* schema, const QByteArray& key, CipherFormat format);

// The two formats in the order to try them for an existing keyed file (each try costs a key
// derivation): the one it was last read in during this run, else the one its size suggests.
// NoteFormat records what a file was read or written in.
std::vector<CipherFormat> FormatsToTry(const QString& path);
void NoteFormat(const QString& path, CipherFormat format);

class Database
{
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens path; creates a new file when create is set and it does not exist (encrypted
    // when a password is given). Throws EngineError: FileNotFound, NotADatabase,
    // PasswordRequired, WrongPassword, FileInUse (message contains "being used").
    // When the file needs a password that is missing or does not fit, OnPassword is asked
    // for another (return false to give up).
    // An existing encrypted file is read in whichever of the two formats its key fits; a new
    // one is written in newFormat.
    void Open(const QString& path, OpenMode mode = OpenMode::Shared, const QString& password = {}, bool create = false,
              CipherFormat newFormat = CipherFormat::Sqlcipher3);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // True while this connection is what Open(path, mode, password) would make now: the
    // same file (not replaced, moved or deleted since), mode and key, outside a transaction.
    bool IsOpenAs(const QString& path, OpenMode mode, const QString& password) const;
    // Closes the datasets on this connection (as Close does first) and keeps it open.
    void CloseDataSets();
    const QString& FileName() const { return m_path; }
    OpenMode Mode() const { return m_mode; }
    bool IsEncrypted() const { return m_encrypted; }
    // The page format of the open file (Plain when it has no key).
    CipherFormat Format() const { return m_format; }
    std::function<bool(Database&, QString& password)> OnPassword;
    // A transaction that cannot begin because another connection is writing the file
    // (TableLocked after the busy timeout): Retry begins again, Abort ends silently,
    // Fail (the default) passes the error on.
    std::function<void(Database&, const EngineError& error, DataAction& action)> OnLockError;

    // Runs one or several ";"-separated statements with the same parameters; returns
    // the rows changed by the last one.
    int Execute(const QString& sql, const Params& params = {});
    // First column of the first row (null when no row).
    QVariant ScalarValue(const QString& sql, const Params& params = {});
    // All rows of a query as value lists (for small results).
    std::vector<QVariantList> Rows(const QString& sql, const Params& params = {});
    qint64 LastInsertRowId() const;
    int Changes() const;

    bool InTransaction() const;
    // Rows changed by this connection since it opened (triggers' changes included).
    qint64 TotalChanges() const;
    // What tells a dataset whether its cached rows of a table of the main file can still be
    // what the file holds: a count of this connection's row changes to that table (lower-case
    // name; the counter stays at its address for the life of this object), the changes no
    // such count saw (a whole-table delete), and this connection's rollbacks.
    const quint64* TableChangeCounter(const QString& table);
    qint64 UncountedChanges();
    quint64 RollbackCount();
    // The row ids of a table of the main file this connection changed (inserted, updated or
    // deleted, once per change), for a cache that follows the table instead of reading it
    // again: the cache takes the ids and clears the list. Lost is set, and the list emptied,
    // when more than Limit ids piled up untaken or the file was closed; the cache then reads
    // the table again. Changes no update hook sees (UncountedChanges), other connections'
    // commits and rollbacks are not listed: the cache checks those itself. The watch stays at
    // its address for the life of this object.
    struct RowWatch
    {
        static constexpr size_t Limit = 65536;
        std::vector<qint64> rowids;
        bool lost = true;
    };
    RowWatch* WatchRows(const QString& table);
    // The row ids of a whole table of the main file (ascending), kept for the next reader of
    // the same ids: a table and the selects over it read them one after another. They are
    // given back only while nothing could have changed them since they were kept: no row
    // change of the table and no rollback of this connection, no change of the file's
    // schema, no commit of another connection. Each keeping has a number of its own (0: none
    // kept), which the reader gets with the ids.
    quint64 KeepRowIds(const QString& table, const std::vector<qint64>& ids);
    bool KeptRowIds(const QString& table, std::vector<qint64>& ids, quint64* keeping = nullptr);
    void NoteRollback() { ++m_rollbacks; }
    // While this connection holds the file's write lock (from its BEGIN IMMEDIATE until the
    // transaction ends) no other connection can commit, so the file's data version stands:
    // it is read once and kept until the commit or rollback.
    void NoteWriteLockHeld();
    bool KeptDataVersion(qint64& version) const
    {
        if (!m_writeHeld || m_keptDataVersion < 0)
            return false;
        version = m_keptDataVersion;
        return true;
    }
    void KeepDataVersion(qint64 version)
    {
        if (m_writeHeld)
            m_keptDataVersion = version;
    }
    void SetBusyTimeout(int milliseconds);
    int BusyTimeout() const { return m_busyTimeout; }

    bool TableExists(const QString& table);  // table may be "MEMORY.name"
    QStringList ColumnNames(const QString& table);
    // The rows of a statement that reads the main file's layout (PRAGMA table_info,
    // index_list or index_xinfo of a main table, a select on main's sqlite_master), as
    // Rows gives them. Outside a transaction they are kept for the next ask of the same
    // statement and parameters while the file's schema version is the one they were read
    // at: a change of the layout, by this connection or another one's commit, moves it.
    std::vector<QVariantList> LayoutRows(const QString& sql, const QVariantList& values = {});  // values bound to "?"
    // "ok" problems list: empty when PRAGMA integrity_check reports ok.
    QStringList IntegrityCheck();
    void Vacuum();

    // Attaches another file under alias (a fixed identifier), with its own key; an empty
    // password attaches it as a plain file (KEY '').
    void Attach(const QString& path, const QString& alias, const QString& password = {});
    void Detach(const QString& alias);

    // Password of the open file: closes it, sets/changes/removes the password
    // (blank after trimming removes it) and opens it again with the new one.
    void SetPassword(const QString& newPassword);
    // The same on a closed file. A new key is always written in the Sqlcipher4 format: a
    // file already in it is rekeyed in place (one transaction); adding or removing
    // encryption, or a file in the older format, is exported into a new file that atomically
    // replaces the old one. Refused (FileInUse) while another connection has the file open.
    static void ChangePassword(const QString& path, const QString& oldPassword, const QString& newPassword);
    // The export file of a password change beside path ("<file>.tmp-" and eight hex
    // digits); one left by a run that was cut short is removed at the next writable open.
    static bool IsPasswordChangeLeftover(const QString& path, const QString& candidate);
    static void RemovePasswordChangeLeftovers(const QString& path);
    // A file that replaces another takes its permission bits (a rewrite must not open up
    // a file its owner had closed). False when either cannot be reached.
    static bool CopyFileMode(const QString& from, const QString& to);

    // What a path holds, judged from its first bytes; reason gets the system's words when
    // the file is there but cannot be read.
    enum class FileKind { Missing, Empty, Plain, Encrypted, NotADatabase, Unreadable };
    static FileKind SniffFile(const QString& path, QString* reason = nullptr);

    // Process-wide name of the shared memory database attached as MEMORY.
    static QString MemoryDatabaseUri();

    sqlite3* Handle() const { return m_db; }
    // Datasets on this connection; Close() closes them first.
    void RegisterDataSet(class DataSet* ds);
    void UnregisterDataSet(class DataSet* ds);
    LockFile* Locks() const { return m_locks.get(); }
    bool IsReadOnly() const { return m_mode == OpenMode::ReadOnly; }
    // The close of this connection leaves a write-ahead log as it is (no checkpoint into the
    // file): for a file refused unchanged.
    void KeepLogOnClose();
    // True when another connection (another process or Database object) has the file open.
    bool OthersPresent() const;

    // Turns an SQLite result code into an EngineError (mapped by result code).
    [[noreturn]] void Throw(int rc, const QString& context = {}) const;
    [[noreturn]] static void ThrowCode(sqlite3* db, int rc, const QString& context = {});

private:
    friend class Statement;
    void openHandle(const QString& key, bool create, CipherFormat newFormat);
    void closeHandle();
    // The statements kept for Statement(..., Kept): one free statement per text, given out
    // while the schemas (main and temp) are as they were when it was kept, outside a
    // transaction (a rollback takes a schema version back), on the handle it was prepared on.
    sqlite3_stmt* takeKeptStatement(const QString& sql, qint64 mainVersion, qint64 tempVersion);
    void giveBackStatement(const QString& sql, sqlite3_stmt* st, quint64 handleNumber, qint64 mainVersion, qint64 tempVersion);
    void dropKeptStatements();
    bool keptSchemaStamp(qint64& mainVersion, qint64& tempVersion);
    std::unordered_map<std::string, sqlite3_stmt*> m_keptStmts;
    qint64 m_keptMainVersion = -1, m_keptTempVersion = -1;
    sqlite3_stmt* m_tempSchemaVersionStmt = nullptr;
    quint64 m_handleNumber = 0;  // counts the handles this object opened

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_password;  // kept to reopen after a password change; never logged
    OpenMode m_mode = OpenMode::Shared;
    bool m_encrypted = false;
    CipherFormat m_format = CipherFormat::Plain;
    int m_busyTimeout = 5000;
    std::unique_ptr<LockFile> m_locks;
    std::vector<class DataSet*> m_dataSets;
    void installHooks();
    sqlite3* m_hooked = nullptr;   // the handle the hooks are set on
    void endWriteHold() { m_writeHeld = false; m_keptDataVersion = -1; }
    quint64 m_rollbacks = 0;
    bool m_writeHeld = false;
    qint64 m_keptDataVersion = -1;
    quint64 m_countedChanges = 0;
    std::unordered_map<std::string, quint64> m_tableChanges;
    std::string m_hookedTable;              // the table the update hook counted last
    quint64* m_hookedCounter = nullptr;     // its counter in m_tableChanges
    std::unordered_map<std::string, RowWatch> m_rowWatches;
    // The kept row ids and what the file was when they were kept.
    struct RowIdStamp
    {
        qint64 dataVersion = -1, schemaVersion = -1, changes = -1;
        quint64 rollbacks = 0;
        bool operator==(const RowIdStamp&) const = default;
    };
    bool rowIdStamp(const std::string& table, RowIdStamp& out);
    struct KeptIds
    {
        RowIdStamp stamp;
        std::vector<qint64> ids;
        quint64 keeping = 0;
    };
    std::unordered_map<std::string, KeptIds> m_keptIds;   // by lower-case table name
    quint64 m_keeping = 0;
    sqlite3_stmt* m_dataVersionStmt = nullptr;
    sqlite3_stmt* m_schemaVersionStmt = nullptr;
    // What LayoutRows keeps, by statement and parameters, and the schema version it is of.
    std::unordered_map<std::string, std::vector<QVariantList>> m_layoutRows;
    qint64 m_layoutVersion = -1;
    RowWatch* m_hookedWatch = nullptr;      // the watch of that table, if any
};

// A transaction as a guard: BEGIN IMMEDIATE at the outermost level, a savepoint when
// a transaction is already open (SQLite cannot nest BEGIN). Rolled back unless committed.
class Transaction
{
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    void Rollback();
    bool IsSavepoint() const { return !m_savepoint.isEmpty(); }

private:
    Database& m_db;
    QString m_savepoint;
    bool m_done = false;
};

// An explicit named savepoint guard (released on Release(), rolled back otherwise).
class Savepoint
{
public:
    Savepoint(Database& db, const QString& name);
    ~Savepoint();
    void Release();
    void Rollback();  // back to the savepoint and release it

private:
    Database& m_db;
    QString m_name;
    bool m_done = false;
};

// Quotes an identifier for SQL ("a""b"); "MEMORY.x" becomes "MEMORY"."x".
QString QuoteIdent(const QString& name);
// Binds a QVariant to a statement parameter (dates as ISO text, bools as 0/1, Currency as REAL).
void BindValue(sqlite3_stmt* stmt, int index, const QVariant& value);

} // namespace tdb
