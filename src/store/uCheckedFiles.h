#pragma once
// The company files this program closed sound, remembered across runs, so that opening
// one again does not read it through its full check when not a byte of it changed.
//
// A company opened sound is checked again as it is closed, on a connection of its own made
// after the company's own connection is gone, inside a read transaction, and hashed in the
// same transaction; only a file that passes is recorded: {canonical path, device, inode,
// size, SHA-256}. At the next open a file in the same place with the same size is hashed,
// and its full check is skipped only when the digest is the recorded one and no journal or
// write-ahead log lies beside it. Anything else (no record, another digest, a journal or
// log beside it, any error) gets the full check. The record file lies in the
// per-user data folder, mode 0600, and holds no key: paths and digests only.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <exception>
#include <functional>

namespace tdb {
class Database;
}

namespace checked {

struct FileState
{
    QString path;        // canonical
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = -1;
    QByteArray digest;   // SHA-256, raw bytes; empty when not taken
};

// The most recent records kept.
constexpr int kMaxRecords = 32;

// Canonical path, device, inode and size of a regular file; false when it cannot be reached.
bool StateOf(const QString& path, FileState& out);
// SHA-256 of the file's bytes; empty on any error.
QByteArray DigestOf(const QString& path);

// Starts the digest of a file the program is about to open on a thread of its own, so that
// the open finds it taken (the company named on the command line, or reopened at the start).
// A call for another file drops the earlier one; called from the main thread only.
void DigestAhead(const QString& path);
// The digest of the file as it is now, for the open's check, inside a read transaction on
// the file: the one taken ahead when it is of this very file, unchanged since (the same
// device, inode, size, modification and change times before the digest, after it and now,
// the file last changed well before the digest began), else one taken now. Empty on any error.
QByteArray CurrentDigest(const QString& canonicalPath);
// Stops a digest still being taken ahead and forgets it (before the program ends).
void DropDigestAhead();
// Whether a rollback journal or a write-ahead log lies beside the file: then the main file
// alone is not every byte the engine reads, and no digest of it may stand for a check.
bool HasSideFiles(const QString& path);
// Whether two stat results are of the same file, not written to nor touched in between
// (device, inode, size, modification and change times to the nanosecond).
bool SameFileState(const struct stat& a, const struct stat& b);

QString RecordFilePath();
// The digest recorded for a file in this state (same path, device, inode and size), or empty.
QByteArray RecordedDigest(const FileState& state);
// Records state (with its digest) as the most recent entry; false when it could not be written.
bool Record(const FileState& state);
// Removes every record of the canonical path.
void Forget(const QString& canonicalPath);

// A failure of the engine that says a file itself is damaged (not missing, busy, locked or
// keyed otherwise), from the data layer or the upgrade checker's own connection, or an
// error of the checker that carries such a code.
bool IsDamage(const std::exception& e);
// What the user reads of a damaged company, whichever step found the damage; the engine's
// own words go to the trace log only.
QString DamagedFileText(const QString& path);
// The same for a file the engine cannot read as a database at all (its header, its schema).
QString UnreadableFileText(const QString& path);
// The text for the damage that error says (UnreadableFileText or DamagedFileText).
QString DamageText(const QString& path, const std::exception& e);

// What the engine's full check of the main file finds: {"ok"} for a sound file.
QStringList IntegrityFindings(tdb::Database& db);

// The company just opened was found sound (by its check or its record); state carries the
// digest the file had then. notSound is called when its close finds it damaged.
void NoteOpenedSound(const FileState& state, std::function<void()> notSound = {});
// The company just opened is not to be recorded at its close (refused, or its check not run).
void ForgetOpened();
// The company's own connection was just closed: a company opened sound is checked and
// recorded now, or when the last CloseHold ends. key is the company's key (empty: plain).
void NoteClosed(const QString& key);
// The close check of the file named, now; true when it was recorded.
bool CheckAndRecord(const QString& path, const QString& key, const QByteArray& digestAtOpen);

// A read transaction on db for the guard's life, its first read made, so no other user
// commits to the file until it ends: what is read and hashed meanwhile is of one file.
// End() commits; leaving it otherwise rolls back.
class HeldRead
{
public:
    explicit HeldRead(tdb::Database& db);
    ~HeldRead();
    void End(bool commit = true);
    HeldRead(const HeldRead&) = delete;
    HeldRead& operator=(const HeldRead&) = delete;

private:
    tdb::Database& m_db;
    bool m_open = false;
};

// Held while a close still writes to the file on connections of its own (the last-open
// record): the close check waits for the last hold to end, so it sees the file as left.
class CloseHold
{
public:
    CloseHold();
    ~CloseHold();
    CloseHold(const CloseHold&) = delete;
    CloseHold& operator=(const CloseHold&) = delete;
};

} // namespace checked
