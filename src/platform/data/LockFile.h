#pragma once
// Multi-user locks of one database file, kept in a lock file beside it.
//
// Scheme. Every connection of every process opens "<database file>.lck" and takes
// open-file-description locks (fcntl F_OFD_SETLK, never blocking) on single bytes
// of it. OFD locks belong to the open file description, not to the process, so
//  - two connections in one process exclude each other just like two processes,
//  - closing some other descriptor of the same file (SQLite opens and closes the
//    database file on its own) never drops them, unlike classic fcntl locks,
//  - the kernel drops them when the holder dies, so a killed program leaves no
//    stale lock behind.
// Bytes used (the file itself stays empty; locks beyond its end are allowed):
//  - byte 0, presence: a read lock per open connection, a write lock for a
//    connection opened exclusively. Testing for a conflicting write lock tells
//    whether any other connection has the file open.
//  - TableBase + h(table), table lock: a read lock while a dataset has the table
//    open, a write lock while it is open exclusively; a conflict is "table locked".
//  - RowBase + h(table) * 2^34 + rowid, row lock: a write lock from Edit/Delete
//    until Post/Cancel; a conflict is "row locked".
// h() is a 14-bit hash of the lower-cased table name; two tables that share a hash
// only ever see a false conflict, never a missed one. Within one connection the
// locks are counted, so two datasets on the same table share them.
#include <QString>

#include <map>
#include <memory>

namespace tdb {

class LockFile
{
public:
    // Opens (creating when allowed) the lock file of databasePath. Null when it cannot be opened.
    static std::unique_ptr<LockFile> Open(const QString& databasePath, bool create);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    static QString PathFor(const QString& databasePath) { return databasePath + QStringLiteral(".lck"); }

    // Presence: shared for a normal open, exclusive for an exclusive open. False on conflict.
    bool AcquirePresence(bool exclusive);
    void ReleasePresence();
    // True while this connection holds the presence byte exclusively: no other connection
    // can have the file open, so row locks would exclude nobody.
    bool HoldsExclusivePresence() const { return m_hasPresence && m_exclusivePresence; }
    // True when another connection (any process) holds a presence lock on the file.
    bool OthersPresent() const;

    bool LockTable(const QString& table, bool exclusive);
    void UnlockTable(const QString& table, bool exclusive);
    bool LockRow(const QString& table, qint64 rowid);
    void UnlockRow(const QString& table, qint64 rowid);
    // Every row of the table in one lock, for a run that edits its rows one after the other:
    // false (nothing taken) when another connection holds any of them. While it is held,
    // LockRow and UnlockRow of the table's rows only count; rows still counted when it is
    // released keep their own locks.
    bool LockAllRows(const QString& table);
    void UnlockAllRows(const QString& table);
    // True when another connection holds the row (or the whole table exclusively).
    bool RowLockedByOther(const QString& table, qint64 rowid) const;

    // True while the lock file of databasePath is still the file this object holds: its
    // last user may have removed it between the open and the presence lock.
    bool IsLinkedAt(const QString& databasePath) const;
    // Removes the lock file when no other connection has the database open. The presence
    // is taken exclusively first, so an opener that got the file meanwhile sees it gone
    // (IsLinkedAt) and makes a new one.
    bool RemoveIfAlone(const QString& databasePath);

private:
    explicit LockFile(int fd) : m_fd(fd) {}
    bool setLock(qint64 offset, short type);
    bool setLockRange(qint64 offset, qint64 length, short type);
    bool allRowsHeld(qint64 rowOff) const;
    bool testConflict(qint64 offset, short type) const;
    quint32 hash14(const QString& table) const;
    qint64 tableOffset(const QString& table) const;
    qint64 rowOffset(const QString& table, qint64 rowid) const;
    bool applyTable(qint64 off);

    int m_fd;
    bool m_hasPresence = false;
    bool m_exclusivePresence = false;
    struct TableCount { int shared = 0; int exclusive = 0; int held = 0; };  // held: 0 none, 1 read, 2 write
    std::map<qint64, TableCount> m_tables;
    std::map<qint64, int> m_rows;
    std::map<qint64, int> m_allRows;  // by the first offset of a table's rows
    mutable QString m_lastTable;      // hash14's last table and its hash
    mutable quint32 m_lastHash = 0;
};

} // namespace tdb
