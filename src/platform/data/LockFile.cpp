/*
 * Locks single bytes or byte ranges of a side file so that connections exclude one another. Table
 * and row names are turned into fixed offsets, and setLockRange and testConflict are where the
 * kernel is asked. Tables, rows and whole-table row ranges are counted in maps, so the kernel lock
 * changes just when a count calls for it. Row locks and the range lock cover the same bytes, so
 * each checks the other before it unlocks anything.
 */
#include "LockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tdb {

namespace {
// The three areas cannot overlap: tables use 2^40 to 2^40 + 16383, and rows start at 2^48 and end
// below 2^49, which still fits a signed 64-bit offset.
constexpr qint64 PresenceByte = 0;
constexpr qint64 TableBase = qint64(1) << 40;
constexpr qint64 RowBase = qint64(1) << 48;

// Every connection must compute the same value for a table, or their locks would fall on different
// bytes and exclude nobody. Lower-casing first makes "Client" and "CLIENT" one table.
quint32 hashOf(const QString& table)
{
    const QByteArray b = table.toLower().toUtf8();
    quint32 h = 2166136261u;
    for (char c : b) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    // Folds the upper bits onto the low 14, giving 0 to 16383.
    return (h ^ (h >> 14) ^ (h >> 28)) & 0x3FFF;
}

} // namespace

std::unique_ptr<LockFile> LockFile::Open(const QString& databasePath, bool create)
{
    // Close-on-exec matters here: a child program that inherited the descriptor would keep the
    // description, and so its locks, alive.
    const QByteArray p = PathFor(databasePath).toLocal8Bit();
    int fd = ::open(p.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<LockFile>(new LockFile(fd));
}

LockFile::~LockFile()
{
    if (m_fd >= 0)
        ::close(m_fd);  // drops every lock of this description
}

bool LockFile::setLock(qint64 offset, short type) { return setLockRange(offset, 1, type); }

bool LockFile::setLockRange(qint64 offset, qint64 length, short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;  // must be 0 for OFD locks
    int rc;
    // A signal may interrupt the call, so it is repeated; any other failure, a conflict included,
    // gives false at once without waiting.
    do {
        rc = ::fcntl(m_fd, F_OFD_SETLK, &fl);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

// The kernel overwrites fl with a lock that stands in the way, or sets F_UNLCK when there is none.
// Locks of this same description do not count as conflicts.
bool LockFile::testConflict(qint64 offset, short type) const
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = 1;
    fl.l_pid = 0;
    if (::fcntl(m_fd, F_OFD_GETLK, &fl) < 0)
        return false;
    return fl.l_type != F_UNLCK;
}

quint32 LockFile::hash14(const QString& table) const
{
    // A run locks and unlocks the rows of one table over and over: its hash is kept. The
    // caller mostly passes the very string it passed before, which is equal at once.
    if (!m_lastTable.isNull() && ((table.constData() == m_lastTable.constData() && table.size() == m_lastTable.size())
                                  || table == m_lastTable))
        return m_lastHash;
    m_lastHash = hashOf(table);
    // Keeping the string shares its buffer, so that address cannot be reused for another name
    // while hash14 compares pointers.
    m_lastTable = table;
    return m_lastHash;
}

qint64 LockFile::tableOffset(const QString& table) const { return TableBase + hash14(table); }

qint64 LockFile::rowOffset(const QString& table, qint64 rowid) const
{
    // Each table gets a span of 2^34 bytes: hash 3 and rowid 5 give RowBase + 3 * 2^34 + 5. Rowids
    // that differ by a multiple of 2^34 share a byte.
    return RowBase + (qint64(hash14(table)) << 34) + (rowid & ((qint64(1) << 34) - 1));
}

bool LockFile::AcquirePresence(bool exclusive)
{
    const short type = exclusive ? F_WRLCK : F_RDLCK;
    if (!setLock(PresenceByte, type))
        return false;
    m_hasPresence = true;
    m_exclusivePresence = exclusive;
    return true;
}

void LockFile::ReleasePresence()
{
    if (m_hasPresence) {
        setLock(PresenceByte, F_UNLCK);
        m_hasPresence = false;
        m_exclusivePresence = false;
    }
}

bool LockFile::OthersPresent() const
{
    // A write lock is tested because it conflicts with shared holders too.
    return testConflict(PresenceByte, F_WRLCK);
}

// Brings the kernel lock in line with the counts. With two shared and one exclusive user the write
// lock is held; when the exclusive one leaves, it is lowered to a read lock.
bool LockFile::applyTable(qint64 off)
{
    TableCount& t = m_tables[off];
    const int want = t.exclusive > 0 ? 2 : (t.shared > 0 ? 1 : 0);
    if (want == t.held)
        return true;
    if (!setLock(off, want == 2 ? F_WRLCK : want == 1 ? F_RDLCK : F_UNLCK))
        return false;
    t.held = want;
    return true;
}

bool LockFile::LockTable(const QString& table, bool exclusive)
{
    const qint64 off = tableOffset(table);
    TableCount& t = m_tables[off];
    (exclusive ? t.exclusive : t.shared)++;
    // The count goes up first because applyTable works from it; on refusal it is taken back, and
    // the lock held before stays.
    if (!applyTable(off)) {
        (exclusive ? m_tables[off].exclusive : m_tables[off].shared)--;
        return false;
    }
    return true;
}

void LockFile::UnlockTable(const QString& table, bool exclusive)
{
    const qint64 off = tableOffset(table);
    auto it = m_tables.find(off);
    if (it == m_tables.end())
        return;
    int& n = exclusive ? it->second.exclusive : it->second.shared;
    if (n > 0)
        --n;
    applyTable(off);  // lowering a lock never conflicts
}

namespace {
constexpr qint64 RowSpan = qint64(1) << 34;
}

bool LockFile::allRowsHeld(qint64 rowOff) const
{
    // RowBase is a multiple of RowSpan, so clearing the low 34 bits gives the table's first row
    // offset, the key of m_allRows.
    return !m_allRows.empty() && m_allRows.count(rowOff & ~(RowSpan - 1));
}

bool LockFile::LockRow(const QString& table, qint64 rowid)
{
    const qint64 off = rowOffset(table, rowid);
    // One search finds the count or the place a new one goes.
    auto it = m_rows.lower_bound(off);
    if (it != m_rows.end() && it->first == off) {
        ++it->second;
        return true;
    }
    if (!allRowsHeld(off) && !setLock(off, F_WRLCK))
        return false;
    m_rows.emplace_hint(it, off, 1);
    return true;
}

void LockFile::UnlockRow(const QString& table, qint64 rowid)
{
    const qint64 off = rowOffset(table, rowid);
    auto it = m_rows.find(off);
    if (it == m_rows.end())
        return;
    if (--it->second <= 0) {
        // Unlocking one byte inside the all-rows lock would open a hole in it.
        if (!allRowsHeld(off))
            setLock(off, F_UNLCK);
        m_rows.erase(it);
    }
}

bool LockFile::LockAllRows(const QString& table)
{
    const qint64 base = rowOffset(table, 0);
    auto it = m_allRows.find(base);
    if (it != m_allRows.end()) {
        ++it->second;
        return true;
    }
    // Rows this connection holds already are inside the range: the lock merges with them.
    if (!setLockRange(base, RowSpan, F_WRLCK))
        return false;
    m_allRows[base] = 1;
    return true;
}

void LockFile::UnlockAllRows(const QString& table)
{
    // With rows at base + 5 and base + 9 still counted, the loop frees base to base + 4, then base
    // + 6 to base + 8, and the last call frees the rest.
    const qint64 base = rowOffset(table, 0);
    auto it = m_allRows.find(base);
    if (it == m_allRows.end() || --it->second > 0)
        return;
    m_allRows.erase(it);
    // Released around the rows still counted, which keep their single-byte locks.
    qint64 from = base;
    for (auto r = m_rows.lower_bound(base); r != m_rows.end() && r->first < base + RowSpan; ++r) {
        if (r->first > from)
            setLockRange(from, r->first - from, F_UNLCK);
        from = r->first + 1;
    }
    if (from < base + RowSpan)
        setLockRange(from, base + RowSpan - from, F_UNLCK);
}

bool LockFile::RowLockedByOther(const QString& table, qint64 rowid) const
{
    // The table byte is tested with a read lock, so another connection's shared open does not make
    // the row look locked.
    return testConflict(rowOffset(table, rowid), F_WRLCK) || testConflict(tableOffset(table), F_RDLCK);
}

bool LockFile::IsLinkedAt(const QString& databasePath) const
{
    // Device and inode identify the file itself: one deleted and made again under the same name
    // differs from the one held open.
    struct stat held {}, named {};
    const QByteArray p = PathFor(databasePath).toLocal8Bit();
    return ::fstat(m_fd, &held) == 0 && ::stat(p.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool LockFile::RemoveIfAlone(const QString& databasePath)
{
    // The lock comes before the link check, which keeps this from deleting a newer file that
    // others already use under the same name.
    if (!setLock(PresenceByte, F_WRLCK) || !IsLinkedAt(databasePath))
        return false;
    m_hasPresence = true;
    const QByteArray p = PathFor(databasePath).toLocal8Bit();
    return ::unlink(p.constData()) == 0;
}

} // namespace tdb
