// The record of company files closed sound, and the check at their close.
#include "store/uCheckedFiles.h"

#include "platform/data/Database.h"
#include "platform/shell/uFolders.h"
#include "store/uTraceLog.h"
#include "store/uUpdateCommands.h"
#include "store/uUpdateDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace checked {

namespace {

const char* const kHeader = "tesvarin checked files 1";

struct Session
{
    bool open = false;
    FileState state;
    std::function<void()> notSound;
};

Session& opened()
{
    static Session s;
    return s;
}

// A close whose check waits for the last hold: the path, key and digest of the file then.
struct Pending
{
    bool due = false;
    QString path;
    QString key;
    QByteArray digest;
    std::function<void()> notSound;
};

Pending& pending()
{
    static Pending p;
    return p;
}

int& holds()
{
    static int n = 0;
    return n;
}

QByteArray lineOf(const FileState& s)
{
    return s.digest.toHex() + '\t' + QByteArray::number(s.dev) + '\t' + QByteArray::number(s.ino) + '\t' +
           QByteArray::number(s.size) + '\t' + QUrl::toPercentEncoding(s.path);
}

bool parseLine(const QByteArray& line, FileState& out)
{
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() != 5)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    out.digest = QByteArray::fromHex(parts[0]);
    out.dev = parts[1].toULongLong(&ok1);
    out.ino = parts[2].toULongLong(&ok2);
    out.size = parts[3].toLongLong(&ok3);
    out.path = QUrl::fromPercentEncoding(parts[4]);
    return ok1 && ok2 && ok3 && out.digest.size() == 32 && parts[0].size() == 64 && !out.path.isEmpty();
}

// Every readable record, most recent first; a damaged or foreign record file counts as empty.
std::vector<FileState> readRecords()
{
    std::vector<FileState> out;
    QFile f(RecordFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.read(1 << 20).split('\n');
    if (lines.isEmpty() || lines[0] != kHeader)
        return out;
    for (qsizetype i = 1; i < lines.size() && int(out.size()) < kMaxRecords; ++i) {
        FileState s;
        if (parseLine(lines[i], s))
            out.push_back(std::move(s));
    }
    return out;
}

// Written whole beside the record file and renamed over it; the owner's alone from the start.
bool writeRecords(const std::vector<FileState>& records)
{
    const QString path = RecordFilePath();
    if (!EnsureFolderExists(QFileInfo(path).absolutePath()))
        return false;
    QByteArray text = QByteArray(kHeader) + '\n';
    for (size_t i = 0; i < records.size() && int(i) < kMaxRecords; ++i)
        text += lineOf(records[i]) + '\n';
    QByteArray work = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(work.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(work.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(work.constData());
    return ok;
}

// What the full check finds: {"ok"} for a sound file. A page the engine cannot even decode
// ends the check with an error of its own, which is a finding too.
QStringList findingsOf(tdb::Database& db)
{
    QStringList findings;
    try {
        for (const auto& r : db.Rows("PRAGMA main.integrity_check(5)"))
            findings << r.value(0).toString();
    } catch (const tdb::EngineError& e) {
        if (e.ErrorCode() != tdb::code::Corrupt && e.ErrorCode() != tdb::code::NotADatabase)
            throw;
        findings << e.ErrorMessage();
    }
    return findings;
}

} // namespace

QStringList IntegrityFindings(tdb::Database& db) { return findingsOf(db); }

bool IsDamage(const std::exception& e)
{
    if (const auto* engine = dynamic_cast<const tdb::EngineError*>(&e))
        return (engine->ErrorCode() == tdb::code::Corrupt || engine->ErrorCode() == tdb::code::NotADatabase) &&
               engine->SqliteCode() != 0;
    if (const auto* sql = dynamic_cast<const upd::SqlError*>(&e))
        return sql->primaryCode() == SQLITE_CORRUPT || sql->primaryCode() == SQLITE_NOTADB ||
               sql->primaryCode() == SQLITE_FORMAT;
    if (const auto* update = dynamic_cast<const TUpdateError*>(&e))
        return TUpdateError::IsDamageCode(update->SqliteCode());
    return false;
}

QString UnreadableFileText(const QString& path)
{
    return path + " is not a database or is damaged. "
                  "It was not opened and nothing in it was changed; open one of its backups instead.";
}

QString DamageText(const QString& path, const std::exception& e)
{
    const auto* engine = dynamic_cast<const tdb::EngineError*>(&e);
    const auto* sql = dynamic_cast<const upd::SqlError*>(&e);
    const auto* update = dynamic_cast<const TUpdateError*>(&e);
    const bool unreadable = (engine && engine->ErrorCode() == tdb::code::NotADatabase) ||
                            (sql && sql->primaryCode() == SQLITE_NOTADB) ||
                            (update && update->SqliteCode() == SQLITE_NOTADB);
    return unreadable ? UnreadableFileText(path) : DamagedFileText(path);
}

QString DamagedFileText(const QString& path)
{
    return path + " is damaged: some of its records cannot be read back as they were written. "
                  "It was not opened and nothing in it was changed; open one of its backups instead.";
}

bool StateOf(const QString& path, FileState& out)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(canonical).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.path = canonical;
    out.dev = quint64(st.st_dev);
    out.ino = quint64(st.st_ino);
    out.size = qint64(st.st_size);
    out.digest.clear();
    return true;
}

namespace {

// SHA-256 of what is left to read of fd; empty on any error, or when stop is set meanwhile.
QByteArray digestOfOpenFile(int fd, const std::atomic<bool>* stop = nullptr)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    // A buffer that stays in the processor's cache between the read and the hash (and too
    // small for the C library to map fresh memory for it at every call).
    std::vector<unsigned char> buf(1 << 16);
    while (ok) {
        if (stop && stop->load(std::memory_order_relaxed))
            return {};
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = EVP_DigestUpdate(ctx.get(), buf.data(), size_t(n)) == 1;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1 || len != 32)
        return {};
    return QByteArray(reinterpret_cast<const char*>(md), int(len));
}

qint64 nsOf(const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The same file, not written to nor touched in between: every write and every change of
// its times sets the change time to the clock's time, which no program can set back.
bool sameState(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           nsOf(a.st_mtim) == nsOf(b.st_mtim) && nsOf(a.st_ctim) == nsOf(b.st_ctim);
}

// Whether a later change of the file must show in its times: a change within one step of
// the file system's clock from the last one could leave them as they were, so the file
// must have been last changed more than such a step before the digest began. Times in
// whole seconds tell of a file system that keeps no finer ones (two seconds, on some).
bool changedWellBefore(const struct stat& st, const struct timespec& begun)
{
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const qint64 margin = wholeSeconds ? qint64(3000000000) : qint64(100000000);
    return std::max(nsOf(st.st_mtim), nsOf(st.st_ctim)) + margin < nsOf(begun);
}

// The digest taken ahead of the open: its file, and, once its thread ended, the file's
// state and digest (both empty unless the digest may stand for the file in that state).
struct AheadJob
{
    QString path;  // canonical
    std::atomic<bool> stop{false};
    struct stat st {};
    QByteArray digest;
};

void takeAhead(AheadJob* job)
{
    struct timespec begun {};
    ::clock_gettime(CLOCK_REALTIME, &begun);
    // Not held up by a named pipe or a device named in place of a file: only a regular
    // file is read.
    const int fd = ::open(QFile::encodeName(job->path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat before {}, after {};
    if (::fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && changedWellBefore(before, begun)) {
        const QByteArray digest = digestOfOpenFile(fd, &job->stop);
        if (!digest.isEmpty() && ::fstat(fd, &after) == 0 && sameState(before, after)) {
            job->st = before;
            job->digest = digest;
        }
    }
    ::close(fd);
}

class Ahead
{
public:
    ~Ahead() { drop(); }
    void start(const QString& canonical)
    {
        drop();
        m_job = std::make_unique<AheadJob>();
        m_job->path = canonical;
        m_pid = ::getpid();
        try {
            m_thread = std::make_unique<std::thread>(takeAhead, m_job.get());
        } catch (const std::system_error&) {
            m_job.reset();
        }
    }
    void drop()
    {
        if (m_pid != ::getpid()) {
            // A forked copy of the process: the thread is not in it, and is not waited for.
            (void)m_thread.release();
            (void)m_job.release();
        } else if (m_thread) {
            m_job->stop = true;
            m_thread->join();
        }
        m_thread.reset();
        m_job.reset();
    }
    // The digest taken ahead of this file (waited for), and the file's state then.
    bool take(const QString& canonical, QByteArray& digest, struct stat& st)
    {
        if (!m_job || m_pid != ::getpid() || m_job->path != canonical)
            return false;
        if (m_thread) {
            m_thread->join();
            m_thread.reset();
        }
        digest = m_job->digest;
        st = m_job->st;
        return !digest.isEmpty();
    }

private:
    pid_t m_pid = 0;
    std::unique_ptr<AheadJob> m_job;
    std::unique_ptr<std::thread> m_thread;
};

Ahead& ahead()
{
    // The crypto library's own clean-up at exit comes after this object's end, which
    // stops the thread that hashes: so the library is set up before it.
    OPENSSL_init_crypto(0, nullptr);
    static Ahead a;
    return a;
}

} // namespace

QByteArray DigestOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const QByteArray digest = digestOfOpenFile(fd);
    ::close(fd);
    return digest;
}

void DigestAhead(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return;
    ahead().start(canonical);
}

QByteArray CurrentDigest(const QString& canonicalPath)
{
    QByteArray digest;
    struct stat was {}, now {};
    if (ahead().take(canonicalPath, digest, was) &&
        ::stat(QFile::encodeName(canonicalPath).constData(), &now) == 0 && sameState(was, now))
        return digest;
    return DigestOf(canonicalPath);
}

void DropDigestAhead() { ahead().drop(); }

bool SameFileState(const struct stat& a, const struct stat& b) { return sameState(a, b); }

bool HasSideFiles(const QString& path)
{
    for (const char* suffix : {"-wal", "-journal"}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path + QLatin1String(suffix)).constData(), &st) == 0 || errno != ENOENT)
            return true;
    }
    return false;
}

QString RecordFilePath() { return QDir(GetUserDataFolder()).filePath(QStringLiteral("CheckedFiles.txt")); }

QByteArray RecordedDigest(const FileState& state)
{
    for (const FileState& r : readRecords())
        if (r.path == state.path && r.dev == state.dev && r.ino == state.ino && r.size == state.size)
            return r.digest;
    return {};
}

bool Record(const FileState& state)
{
    if (state.digest.size() != 32 || state.path.isEmpty())
        return false;
    std::vector<FileState> records{state};
    for (FileState& r : readRecords())
        if (r.path != state.path)
            records.push_back(std::move(r));
    return writeRecords(records);
}

void Forget(const QString& canonicalPath)
{
    std::vector<FileState> records = readRecords();
    const auto before = records.size();
    std::erase_if(records, [&](const FileState& r) { return r.path == canonicalPath; });
    if (records.size() != before)
        writeRecords(records);
}

void NoteOpenedSound(const FileState& state, std::function<void()> notSound)
{
    opened() = Session{true, state, std::move(notSound)};
}

void ForgetOpened() { opened() = Session{}; }

void NoteClosed(const QString& key)
{
    Session s = std::move(opened());
    opened() = Session{};
    if (!s.open)
        return;
    pending() = Pending{true, s.state.path, key, s.state.digest, std::move(s.notSound)};
    if (holds() > 0)
        return;
    Pending p = std::move(pending());
    pending() = Pending{};
    if (!CheckAndRecord(p.path, p.key, p.digest) && p.notSound)
        p.notSound();
}

bool CheckAndRecord(const QString& path, const QString& key, const QByteArray& digestAtOpen)
{
    FileState now;
    QString why;
    bool sound = false;
    try {
        if (!StateOf(path, now))
            throw tdb::EngineError(tdb::code::FileNotFound, path + " cannot be reached");
        // A connection of its own: the company's page cache could hide bytes changed under it.
        tdb::Database db;
        db.Open(now.path, tdb::OpenMode::ReadOnly, key);
        // The read transaction keeps every other user from committing until the file is
        // checked and hashed, so the digest is of the file the check passed.
        HeldRead read(db);
        {
            FileState held;
            if (!StateOf(now.path, held) || held.dev != now.dev || held.ino != now.ino)
                throw tdb::EngineError(tdb::code::FileNotFound, path + " was replaced");
            now = held;
            // With a journal or log beside it the file's digest is not of all it holds.
            if (HasSideFiles(now.path))
                throw tdb::EngineError(tdb::code::General, path + " has a journal or write-ahead log beside it");
            now.digest = DigestOf(now.path);
            if (now.digest.isEmpty())
                throw tdb::EngineError(tdb::code::CannotRead, path + " could not be hashed");
            if (!digestAtOpen.isEmpty() && now.digest == digestAtOpen) {
                sound = true;
            } else {
                const QStringList findings = findingsOf(db);
                sound = findings.size() == 1 && findings[0] == QLatin1String("ok");
                if (!sound)
                    why = findings.join("; ");
            }
        }
        read.End();
        db.Close();
    } catch (const tdb::EngineError& e) {
        why = e.ErrorMessage();
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    if (sound && Record(now)) {
        TraceLog("TZelqData.CloseCompanyDB recorded sound file " + path);
        return true;
    }
    if (!now.path.isEmpty())
        Forget(now.path);
    TraceLog("TZelqData.CloseCompanyDB not recorded " + path + " : " + (why.isEmpty() ? QStringLiteral("the record could not be written") : why));
    return false;
}

HeldRead::HeldRead(tdb::Database& db) : m_db(db)
{
    m_db.Execute("BEGIN");
    m_open = true;
    try {
        m_db.ScalarValue("SELECT count(*) FROM main.sqlite_master");
    } catch (...) {
        End(false);
        throw;
    }
}

HeldRead::~HeldRead()
{
    if (m_open)
        End(false);
}

void HeldRead::End(bool commit)
{
    if (!m_open)
        return;
    m_open = false;
    if (commit) {
        m_db.Execute("COMMIT");
        return;
    }
    try {
        m_db.Execute("ROLLBACK");
    } catch (...) {
    }
}

CloseHold::CloseHold() { ++holds(); }

CloseHold::~CloseHold()
{
    if (--holds() > 0 || !pending().due)
        return;
    Pending p = std::move(pending());
    pending() = Pending{};
    if (!CheckAndRecord(p.path, p.key, p.digest) && p.notSound)
        p.notSound();
}

} // namespace checked
