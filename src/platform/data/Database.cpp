#include "Database.h"

#include "DataSet.h"
#include "KeyDerivations.h"
#include "LockFile.h"

#include <algorithm>

#include <sqlite3.h>

#include <cstring>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tdb {

// ---------------------------------------------------------------- helpers

extern "C" void tesvarin_sqlcipher_defaults(int compatibility);

namespace {
// The codec's process-wide starting point set to one format for the span of one keying, and
// put back to the older format after it.
struct CodecDefaults
{
    explicit CodecDefaults(CipherFormat format) { tesvarin_sqlcipher_defaults(format == CipherFormat::Sqlcipher4 ? 4 : 3); }
    ~CodecDefaults() { tesvarin_sqlcipher_defaults(3); }
    CodecDefaults(const CodecDefaults&) = delete;
    CodecDefaults& operator=(const CodecDefaults&) = delete;
};
} // namespace

namespace {
std::mutex& formatHintsMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_map<QString, CipherFormat>& formatHints()
{
    static std::unordered_map<QString, CipherFormat> hints;
    return hints;
}
} // namespace

std::vector<CipherFormat> FormatsToTry(const QString& path)
{
    const QString abs = QFileInfo(path).absoluteFilePath();
    std::lock_guard<std::mutex> lock(formatHintsMutex());
    const auto it = formatHints().find(abs);
    if (it != formatHints().end())
        return it->second == CipherFormat::Sqlcipher4
                   ? std::vector<CipherFormat>{CipherFormat::Sqlcipher4, CipherFormat::Sqlcipher3}
                   : std::vector<CipherFormat>{CipherFormat::Sqlcipher3, CipherFormat::Sqlcipher4};
    // Not read yet in this run. The newer format's pages are 4096 bytes, so a file whose size
    // is no multiple of that cannot be in it; one that is most likely is (files are keyed in it
    // now). The guess only orders the tries: a wrong one costs a derivation, never a refusal.
    const qint64 size = QFileInfo(abs).size();
    if (size > 0 && size % 4096 == 0)
        return {CipherFormat::Sqlcipher4, CipherFormat::Sqlcipher3};
    return {CipherFormat::Sqlcipher3, CipherFormat::Sqlcipher4};
}

void NoteFormat(const QString& path, CipherFormat format)
{
    if (format == CipherFormat::Plain)
        return;
    const QString abs = QFileInfo(path).absoluteFilePath();
    std::lock_guard<std::mutex> lock(formatHintsMutex());
    if (formatHints().size() > 1024)
        formatHints().clear();
    formatHints()[abs] = format;
}

namespace {
// Keys derived in this run, by format, file salt and password. Every connection to a keyed
// file otherwise pays the whole key derivation again (a quarter of a second for the newer
// format), and one start opens several.
struct DerivedKeys
{
    std::mutex mutex;
    std::unordered_map<QByteArray, QByteArray> byInput;
    int derivations = 0;
};
DerivedKeys& derivedKeys()
{
    static DerivedKeys keys;
    return keys;
}

// The salt an existing keyed file was written with: its first 16 bytes. Empty for a file
// that is not there yet, is plain, or is too short to be a keyed database.
QByteArray FileSalt(sqlite3* db, const char* schema)
{
    const char* name = sqlite3_db_filename(db, schema ? schema : "main");
    if (!name || !*name)
        return {};
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[16];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    ::close(fd);
    if (n != ssize_t(sizeof buf) || std::memcmp(buf, "SQLite format 3", 16) == 0)
        return {};
    return QByteArray(buf, sizeof buf);
}

// The codec's own derivation of the page key from a password: PBKDF2 over the file's salt.
QByteArray DeriveKey(const QByteArray& password, const QByteArray& salt, CipherFormat format)
{
    const bool v4 = format == CipherFormat::Sqlcipher4;
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          v4 ? 256000 : 64000, v4 ? EVP_sha512() : EVP_sha1(), int(sizeof out), out) != 1)
        return {};
    QByteArray key(reinterpret_cast<const char*>(out), int(sizeof out));
    OPENSSL_cleanse(out, sizeof out);
    return key;
}

// The key to give the codec: the page key itself, as "x'…'", when the file's salt is known
// (derived once per run), else the password for the codec to derive from.
QByteArray CodecKey(sqlite3* db, const char* schema, const QByteArray& password, CipherFormat format)
{
    DerivedKeys& keys = derivedKeys();
    auto codecDerives = [&] {
        std::lock_guard<std::mutex> lock(keys.mutex);
        ++keys.derivations;
        return password;
    };
    const QByteArray salt = FileSalt(db, schema);
    if (salt.isEmpty())
        return codecDerives();
    QCryptographicHash input(QCryptographicHash::Sha256);
    input.addData(QByteArrayView(format == CipherFormat::Sqlcipher4 ? "4" : "3", 1));
    input.addData(salt);
    input.addData(password);
    const QByteArray id = input.result();
    QByteArray raw;
    {
        std::lock_guard<std::mutex> lock(keys.mutex);
        const auto it = keys.byInput.find(id);
        if (it != keys.byInput.end())
            raw = it->second;
    }
    if (raw.isEmpty()) {
        raw = DeriveKey(password, salt, format);
        if (raw.isEmpty())
            return codecDerives();
        std::lock_guard<std::mutex> lock(keys.mutex);
        ++keys.derivations;
        if (keys.byInput.size() >= 64) {
            for (auto& [input, key] : keys.byInput)
                OPENSSL_cleanse(key.data(), size_t(key.size()));
            keys.byInput.clear();
        }
        keys.byInput[id] = raw;
    }
    // The key's text written in place, so that no copy of it is left behind in freed memory.
    static const char hex[] = "0123456789abcdef";
    QByteArray text(2 * raw.size() + 3, Qt::Uninitialized);
    text[0] = 'x';
    text[1] = '\'';
    for (int i = 0; i < raw.size(); ++i) {
        text[2 + 2 * i] = hex[(static_cast<unsigned char>(raw[i]) >> 4) & 0xf];
        text[3 + 2 * i] = hex[static_cast<unsigned char>(raw[i]) & 0xf];
    }
    text[text.size() - 1] = '\'';
    return text;
}
} // namespace

int KeyDerivationsInThisRun()
{
    DerivedKeys& keys = derivedKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    return keys.derivations;
}

extern "C" sqlite3_int64 tesvarin_pages_decrypted(void);
long long PagesDecryptedInThisRun() { return tesvarin_pages_decrypted(); }

int KeyConnection(sqlite3* db, const char* schema, const QByteArray& password, CipherFormat format)
{
    if (format == CipherFormat::Plain || password.isEmpty())
        return SQLITE_OK;
    CodecDefaults defaults(format);
    QByteArray key = CodecKey(db, schema, password, format);
    int rc = sqlite3_key_v2(db, schema, key.constData(), int(key.size()));
    key.fill('\0');
    if (rc != SQLITE_OK)
        return rc;
    // The whole format on this connection's codec: page size, KDF and its iterations, HMAC
    // and its use, and no plain header. The process-wide defaults play no part, whatever a
    // statement may have made of them.
    QByteArray quoted(schema ? schema : "main");
    quoted.replace('"', "\"\"");
    const QByteArray sql = "PRAGMA \"" + quoted + "\".cipher_compatibility = " +
                           (format == CipherFormat::Sqlcipher4 ? "4" : "3") + "; PRAGMA \"" + quoted +
                           "\".cipher_plaintext_header_size = 0;";
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

QString QuoteIdent(const QString& name)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    auto q = [](const QString& s) { return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    if (dot > 0 && (name.left(dot).compare(QLatin1String("MEMORY"), Qt::CaseInsensitive) == 0
                    || name.left(dot).compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0))
        return q(name.left(dot)) + QLatin1Char('.') + q(name.mid(dot + 1));
    return q(name);
}

void BindValue(sqlite3_stmt* st, int i, const QVariant& v)
{
    // Most values bound are figures: no conversion needed (a double is null only by its
    // variant's null bit).
    if (v.metaType() == QMetaType::fromType<double>() && !v.data_ptr().is_null) {
        sqlite3_bind_double(st, i, *static_cast<const double*>(v.constData()));
        return;
    }
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong:
        sqlite3_bind_int64(st, i, v.toLongLong());
        return;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_bind_double(st, i, v.toDouble());
        return;
    case QMetaType::QDate: {
        const QByteArray b = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray b = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        sqlite3_bind_double(st, i, v.value<Currency>().ToDouble());
        return;
    }
    const QByteArray b = v.toString().toUtf8();
    sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
}

static QVariant columnValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default: return QVariant();
    }
}

// ---------------------------------------------------------------- Params

Params::Params(std::initializer_list<std::pair<QString, QVariant>> named)
{
    for (const auto& p : named)
        Set(p.first, p.second);
}

Params Params::Positional(const QVariantList& values)
{
    Params p;
    p.m_positional = values;
    return p;
}

static QString bareName(const QString& n)
{
    if (!n.isEmpty() && (n[0] == QLatin1Char(':') || n[0] == QLatin1Char('@') || n[0] == QLatin1Char('$')))
        return n.mid(1);
    return n;
}

Params& Params::Set(const QString& name, const QVariant& value)
{
    const QString b = bareName(name);
    for (auto& p : m_named)
        if (p.first.compare(b, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return *this;
        }
    m_named.emplace_back(b, value);
    return *this;
}

Params& Params::Add(const QVariant& value)
{
    m_positional.append(value);
    return *this;
}

const QVariant* Params::Find(const QString& name) const
{
    const QString b = bareName(name);
    for (const auto& p : m_named)
        if (p.first.compare(b, Qt::CaseInsensitive) == 0)
            return &p.second;
    return nullptr;
}

// ---------------------------------------------------------------- Statement

namespace {
// Prepares the text's first statement on the connection or throws the engine's error.
sqlite3_stmt* prepareOrThrow(Database& db, const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray b = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.Handle(), b.constData(), b.size() + 1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        db.Throw(rc);
    }
    if (!stmt)
        throw EngineError(code::General, QStringLiteral("Empty SQL statement"));
    return stmt;
}
} // namespace

Statement::Statement(Database& db, const QString& sql) : m_db(db)
{
    if (!db.IsOpen())
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    m_stmt = prepareOrThrow(db, sql);
}

Statement::Statement(Database& db, const QString& sql, KeepTag) : m_db(db)
{
    if (!db.IsOpen())
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    const bool keep = db.keptSchemaStamp(m_mainVersion, m_tempVersion);
    if (keep)
        m_stmt = db.takeKeptStatement(sql, m_mainVersion, m_tempVersion);
    if (!m_stmt)
        m_stmt = prepareOrThrow(db, sql);
    if (keep) {
        m_keptSql = sql;
        m_handleNumber = db.m_handleNumber;
    }
}

Statement::Statement(Database& db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

Statement::~Statement()
{
    if (!m_keptSql.isEmpty()) {
        m_db.giveBackStatement(m_keptSql, m_stmt, m_handleNumber, m_mainVersion, m_tempVersion);
        return;
    }
    sqlite3_finalize(m_stmt);
}

void Statement::Bind(const Params& params)
{
    const int n = sqlite3_bind_parameter_count(m_stmt);
    int positional = 0;
    for (int i = 1; i <= n; ++i) {
        const char* name = sqlite3_bind_parameter_name(m_stmt, i);
        if (name && name[0] != '?') {
            const QVariant* v = params.Find(QString::fromUtf8(name));
            if (!v)
                throw EngineError(code::General, QStringLiteral("Parameter '%1' not found").arg(QString::fromUtf8(name + 1)));
            BindValue(m_stmt, i, *v);
        } else {
            const auto& pos = params.PositionalValues();
            BindValue(m_stmt, i, positional < pos.size() ? pos[positional] : QVariant());
            ++positional;
        }
    }
}

void Statement::Bind(int index, const QVariant& value) { BindValue(m_stmt, index, value); }

bool Statement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    m_db.Throw(rc);
}

void Statement::Reset() { sqlite3_reset(m_stmt); }
int Statement::ColumnCount() const { return sqlite3_column_count(m_stmt); }
QString Statement::ColumnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }
QVariant Statement::Value(int i) const { return columnValue(m_stmt, i); }
qint64 Statement::Int64(int i) const { return sqlite3_column_int64(m_stmt, i); }

// ---------------------------------------------------------------- SQL functions

// TODATE(text, format): text in the given date format ("m/d/yyyy") as ISO text, NULL when invalid.
static void toDateFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    QString fmt;
    if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL)
        fmt = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
    const QString iso = DateTextToIso(text, fmt);
    if (iso.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = iso.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------- memory database

QString Database::MemoryDatabaseUri() { return QStringLiteral("file:tesvarin-memory?mode=memory&cache=shared"); }

// The pages SQLite caches come from one reserved stretch of memory, in lines of one page
// each: freed lines are used again by the next connection, and once the stretch is nearly
// used up the caches reuse their oldest pages rather than grow, which keeps the program's
// memory bounded whatever the cache size asked for; they take the heap only while every page
// they hold is in use. The system gives the memory of a line only when a page is first put
// in it, in small pages (a large page can make the process wait while the system gathers
// one), so a start pays for the few pages it reads. Only possible before SQLite starts.
// The cache of a keyed file's connection is the exception: it takes its pages from the heap,
// up to its own size (see openHandle).
extern "C" int tesvarin_page_lines(void* start, int size, int count);
extern "C" int tesvarin_cache_off_pool(sqlite3* db, const char* schema);

static void configurePageCache()
{
    constexpr int Lines = 2048;
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK || header <= 0)
        return;
    const size_t line = (size_t(4096 + header) + 15) & ~size_t(15);
    const size_t bytes = line * Lines;
    void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return;
    if (tesvarin_page_lines(mem, int(line), Lines) != SQLITE_OK)
        munmap(mem, bytes);
    // Otherwise kept for the whole process: SQLite holds it until it shuts down.
}

// One connection to the shared memory database lives for the whole process, so the
// MEMORY tables survive every other connection being closed.
static void ensureMemoryKeeper()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Nothing here asks SQLite how much memory it holds (no heap limit, no status
        // reads), and counting it costs a global mutex around every allocation and free
        // SQLite makes. Only possible before SQLite starts: if something else started it
        // first, the call is refused and the counting stays on.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        configurePageCache();
        sqlite3* keeper = nullptr;
        const QByteArray uri = Database::MemoryDatabaseUri().toUtf8();
        if (sqlite3_open_v2(uri.constData(), &keeper, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
            sqlite3_close(keeper);
            return;
        }
        // Deliberately never closed: it must outlive every Database.
        (void)keeper;
    });
}

// ---------------------------------------------------------------- Database

Database::Database() = default;

Database::~Database()
{
    Close();
    for (DataSet* ds : std::vector<DataSet*>(m_dataSets))
        ds->DatabaseDestroyed();
}

Database::FileKind Database::SniffFile(const QString& path, QString* reason)
{
    // A file that is there but cannot be read is told apart from a foreign one, with the
    // system's reason (no permission, a folder, an unreadable device).
    auto unreadable = [&](int err) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(err));
        return FileKind::Unreadable;
    };
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : unreadable(errno);
    if (S_ISDIR(st.st_mode))
        return unreadable(EISDIR);
    // A pipe or a device is never a database, and opening a pipe would wait for a writer
    // that never comes.
    if (!S_ISREG(st.st_mode)) {
        if (reason)
            *reason = QStringLiteral("it is a pipe or a device, not a file");
        return FileKind::Unreadable;
    }
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(errno);
    char head[16] = {};
    ssize_t got;
    do {
        got = ::read(fd, head, sizeof head);
    } while (got < 0 && errno == EINTR);
    const int readError = errno;
    struct stat opened {};
    const bool sized = ::fstat(fd, &opened) == 0;
    ::close(fd);
    if (got < 0)
        return unreadable(readError);
    const qint64 size = sized ? qint64(opened.st_size) : qint64(st.st_size);
    if (size == 0)
        return FileKind::Empty;
    if (got == 16 && std::memcmp(head, "SQLite format 3\0", 16) == 0)
        return FileKind::Plain;
    // An encrypted file is whole pages of random-looking bytes; anything else is no database.
    if (size < 512 || size % 512 != 0)
        return FileKind::NotADatabase;
    return FileKind::Encrypted;
}

[[noreturn]] void Database::ThrowCode(sqlite3* db, int rc, const QString& context)
{
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    int c = code::General;
    switch (rc & 0xFF) {
    case SQLITE_BUSY: case SQLITE_LOCKED: c = code::TableLocked; break;
    case SQLITE_CONSTRAINT: c = code::ConstraintViolated; break;
    case SQLITE_NOTADB: c = code::NotADatabase; break;
    case SQLITE_CORRUPT: c = code::Corrupt; break;
    case SQLITE_READONLY: c = code::ReadOnly; break;
    case SQLITE_CANTOPEN: c = code::FileNotFound; break;
    default: break;
    }
    throw EngineError(c, msg, ext ? ext : rc);
}

[[noreturn]] void Database::Throw(int rc, const QString& context) const { ThrowCode(m_db, rc, context); }

void Database::Open(const QString& pathIn, OpenMode mode, const QString& password, bool create, CipherFormat newFormat)
{
    Close();
    // Absolute path: URI filenames are on, and only a "file:" prefix would be read as a URI.
    const QString path = QFileInfo(pathIn).absoluteFilePath();
    QString reason;
    FileKind kind = SniffFile(path, &reason);
    if (kind == FileKind::Missing && !(create && mode != OpenMode::ReadOnly))
        throw EngineError(code::FileNotFound, QStringLiteral("%1 does not exist").arg(path));
    if (kind == FileKind::Unreadable)
        throw EngineError(code::CannotRead, QStringLiteral("%1 cannot be read (%2)").arg(path, reason));
    if (kind == FileKind::NotADatabase)
        throw EngineError(code::NotADatabase, QStringLiteral("%1 is not a database or is damaged").arg(path));

    // A file opened for writing that cannot be written would open and fail at the first
    // change; the user hears it now, before anything is written. The journal is made
    // beside the file, so its folder must take new files too.
    if (mode != OpenMode::ReadOnly && kind != FileKind::Missing) {
        const QByteArray p = QFile::encodeName(path);
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        if (::access(p.constData(), W_OK) != 0)
            throw EngineError(code::ReadOnly, QStringLiteral("%1 cannot be written (%2)")
                                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (::access(dir.constData(), W_OK | X_OK) != 0)
            throw EngineError(code::ReadOnly, QStringLiteral("%1 cannot be written: its folder does not allow new files (%2)")
                                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }

    QString key = password.trimmed().isEmpty() ? QString() : password;
    if (kind == FileKind::Plain)
        key.clear();  // never put a key on a plain file

    // Presence first: an exclusive holder elsewhere must stop us before SQLite is involved.
    // A file without a lock file has no holder; its lock file is made only once SQLite has
    // accepted the file, so a file that fails to open leaves nothing beside it.
    // The last connection to close removes the lock file again.
    const bool writable = mode != OpenMode::ReadOnly;
    auto takePresence = [&](std::unique_ptr<LockFile> locks) {
        if (!locks)
            return;
        if (!locks->AcquirePresence(mode == OpenMode::Exclusive))
            throw EngineError(code::FileInUse, QStringLiteral("%1 is being used by another user or program").arg(path));
        if (locks->IsLinkedAt(path))
            m_locks = std::move(locks);
    };
    std::unique_ptr<LockFile> locks = LockFile::Open(path, false);
    if (!locks && writable && QFileInfo::exists(LockFile::PathFor(path)))
        throw EngineError(code::FileNotFound, QStringLiteral("Cannot create the lock file of %1").arg(path));
    takePresence(std::move(locks));

    m_path = path;
    m_mode = mode;
    try {
        for (;;) {
            if (kind == FileKind::Encrypted && key.isEmpty()) {
                QString entered;
                if (OnPassword && OnPassword(*this, entered) && !entered.trimmed().isEmpty()) {
                    key = entered;
                    continue;
                }
                throw EngineError(code::PasswordRequired, QStringLiteral("%1 is password protected").arg(path));
            }
            try {
                openHandle(key, kind == FileKind::Missing || kind == FileKind::Empty, newFormat);
                break;
            } catch (const EngineError& e) {
                if (e.ErrorCode() != code::WrongPassword)
                    throw;
                QString entered;
                if (OnPassword && OnPassword(*this, entered) && !entered.trimmed().isEmpty()) {
                    key = entered;
                    continue;
                }
                throw;
            }
        }
        for (int attempt = 0; !m_locks && writable; ++attempt) {
            locks = attempt < 20 ? LockFile::Open(path, true) : nullptr;
            if (!locks)
                throw EngineError(code::FileNotFound, QStringLiteral("Cannot create the lock file of %1").arg(path));
            takePresence(std::move(locks));
        }
    } catch (...) {
        closeHandle();
        m_locks.reset();
        m_path.clear();
        throw;
    }
    // A password change cut short left its export beside the file (plain text after a
    // removal). Nobody can be changing the password now: that needs the file alone, and
    // we are present.
    if (writable)
        RemovePasswordChangeLeftovers(path);
    m_password = key;
    m_encrypted = !key.isEmpty();
}

void Database::openHandle(const QString& key, bool isNew, CipherFormat newFormat)
{
    ensureMemoryKeeper();
    // One thread uses a connection: no per-call mutex.
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | (m_mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    const QByteArray p = m_path.toUtf8();
    // A keyed file is read in the older format first (most files are in it, and its key is
    // the cheaper to derive), then in the newer one; a new file is written in the one asked for.
    std::vector<CipherFormat> formats;
    if (key.isEmpty())
        formats = {CipherFormat::Plain};
    else if (isNew)
        formats = {newFormat == CipherFormat::Plain ? CipherFormat::Sqlcipher4 : newFormat};
    else
        formats = FormatsToTry(m_path);
    for (size_t attempt = 0;; ++attempt) {
        const CipherFormat format = formats[attempt];
        int rc = sqlite3_open_v2(p.constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3* db = m_db;
            m_db = nullptr;
            try { ThrowCode(db, rc, m_path); } catch (...) { sqlite3_close(db); throw; }
        }
        sqlite3_extended_result_codes(m_db, 1);
        // Before the first read: another process committing holds the file for a moment, and
        // that read must wait for it rather than report the file in use.
        sqlite3_busy_timeout(m_db, m_busyTimeout);
        if (!key.isEmpty()) {
            rc = KeyConnection(m_db, "main", key.toUtf8(), format);
            if (rc != SQLITE_OK)
                Throw(rc, m_path);
        }
        // The first read tells whether the key fits (or whether the file is readable at all).
        rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            m_format = format;
            NoteFormat(m_path, format);
            break;
        }
        const int primary = rc & 0xFF;
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        closeHandle();
        if (primary == SQLITE_NOTADB && attempt + 1 < formats.size())
            continue;
        if (primary == SQLITE_NOTADB && !key.isEmpty() && !isNew)
            throw EngineError(code::WrongPassword, QStringLiteral("The password for %1 is not correct").arg(m_path), rc);
        // The first read reads the schema: an error there (a schema that does not parse, a
        // file format the engine does not know) is the file's, not the statement's.
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR || primary == SQLITE_FORMAT)
            throw EngineError(code::NotADatabase, QStringLiteral("%1 is not a database or is damaged (%2)").arg(m_path, msg), rc);
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw EngineError(code::TableLocked, msg, rc);
        throw EngineError(code::General, msg, rc);
    }
    // A larger page cache keeps wide tables from re-reading (and re-decrypting) their pages:
    // a walk in an index's order visits each page once per row it holds. 64 MiB holds a
    // 100,000-asset company file whole; pages are only taken as they are read.
    sqlite3_exec(m_db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // A plain file's pages come from the reserved stretch all caches share, its oldest page
    // reused once the stretch runs short: a page read again from the system's cache costs
    // little. A keyed file's page read again is decrypted and its HMAC checked again, many
    // times the cost of the read: its cache takes its pages from the heap, up to its size.
    if (m_format != CipherFormat::Plain)
        tesvarin_cache_off_pool(m_db, "main");
    sqlite3_create_function_v2(m_db, "TODATE", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, toDateFunc, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "TODATE", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, toDateFunc, nullptr, nullptr, nullptr);
    if (isNew && !key.isEmpty()) {
        // Write the first page now so the new file is a keyed database from the start.
        sqlite3_exec(m_db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr);
    }
    // The shared memory database, as a plain attachment (KEY '' stops it inheriting our key).
    Statement att(*this, QStringLiteral("ATTACH DATABASE ? AS MEMORY KEY ''"));
    att.Bind(1, MemoryDatabaseUri());
    att.Step();
}

void Database::closeHandle()
{
    if (!m_db)
        return;
    sqlite3_stmt* st = nullptr;
    while ((st = sqlite3_next_stmt(m_db, nullptr)) != nullptr)
        sqlite3_finalize(st);
    m_dataVersionStmt = m_schemaVersionStmt = m_tempSchemaVersionStmt = nullptr;
    m_keptStmts.clear();  // finalized above
    ++m_handleNumber;
    m_keptIds.clear();
    m_layoutRows.clear();
    m_layoutVersion = -1;
    sqlite3_close(m_db);
    m_db = nullptr;
    m_hooked = nullptr;
    endWriteHold();
    // What the watches hold may be of another file from now on.
    for (auto& [name, watch] : m_rowWatches) {
        watch.rowids.clear();
        watch.lost = true;
    }
}

void Database::RegisterDataSet(DataSet* ds)
{
    if (std::find(m_dataSets.begin(), m_dataSets.end(), ds) == m_dataSets.end())
        m_dataSets.push_back(ds);
}

void Database::UnregisterDataSet(DataSet* ds)
{
    m_dataSets.erase(std::remove(m_dataSets.begin(), m_dataSets.end(), ds), m_dataSets.end());
}

void Database::CloseDataSets()
{
    for (DataSet* ds : std::vector<DataSet*>(m_dataSets)) {
        try { ds->Close(); } catch (...) {}
    }
}

bool Database::IsOpenAs(const QString& path, OpenMode mode, const QString& password) const
{
    if (!m_db || mode != m_mode || InTransaction())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || canonical != QFileInfo(m_path).canonicalFilePath())
        return false;
    // A key is only ever put on an encrypted file: a plain one opens alike whatever is given
    // (and cannot be keyed in place while this connection has it).
    const QString key = password.trimmed().isEmpty() ? QString() : password;
    if (m_encrypted && key != m_password)
        return false;
    int moved = 1;
    return sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && !moved;
}

void Database::Close()
{
    CloseDataSets();
    closeHandle();
    if (m_locks)
        m_locks->RemoveIfAlone(m_path);
    m_locks.reset();
    m_path.clear();
    m_password.clear();
    m_encrypted = false;
    m_format = CipherFormat::Plain;
}

void Database::KeepLogOnClose()
{
    if (m_db)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

bool Database::OthersPresent() const { return m_locks && m_locks->OthersPresent(); }

int Database::Execute(const QString& sql, const Params& params)
{
    if (!m_db)
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    const QByteArray b = sql.toUtf8();
    const char* tail = b.constData();
    const char* end = b.constData() + b.size();
    int changes = 0;
    while (tail && tail < end) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, tail, int(end - tail), &raw, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            Throw(rc);
        }
        if (!raw)
            continue;  // blank or comment between statements
        Statement st(*this, raw);
        st.Bind(params);
        while (st.Step()) {
        }
        changes = sqlite3_changes(m_db);
    }
    return changes;
}

QVariant Database::ScalarValue(const QString& sql, const Params& params)
{
    Statement st(*this, sql);
    st.Bind(params);
    if (!st.Step())
        return QVariant();
    QVariant v = st.Value(0);
    st.Reset();
    return v;
}

std::vector<QVariantList> Database::Rows(const QString& sql, const Params& params)
{
    Statement st(*this, sql);
    st.Bind(params);
    std::vector<QVariantList> out;
    const int n = st.ColumnCount();
    while (st.Step()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(st.Value(i));
        out.push_back(std::move(row));
    }
    return out;
}

qint64 Database::LastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
int Database::Changes() const { return m_db ? sqlite3_changes(m_db) : 0; }
bool Database::InTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }
qint64 Database::TotalChanges() const { return m_db ? sqlite3_total_changes(m_db) : 0; }

void Database::installHooks()
{
    // Set once per handle (asked before every stamp of a post); a handle opened again after a
    // password change gets them anew. The rollback hook counts the rollbacks SQLite does on
    // its own (an aborted transaction).
    if (!m_db || m_hooked == m_db)
        return;
    m_hooked = m_db;
    sqlite3_rollback_hook(
        m_db,
        [](void* self) {
            static_cast<Database*>(self)->NoteRollback();
            static_cast<Database*>(self)->endWriteHold();
        },
        this);
    sqlite3_commit_hook(
        m_db,
        [](void* self) {
            static_cast<Database*>(self)->endWriteHold();
            return 0;
        },
        this);
    sqlite3_update_hook(
        m_db,
        [](void* arg, int, const char* schema, const char* table, sqlite3_int64 rowid) {
            Database* self = static_cast<Database*>(arg);
            ++self->m_countedChanges;
            if (std::strcmp(schema, "main") != 0)
                return;
            // A run writes one table row after row: the counter of the table written last is
            // kept with its name as SQLite gives it, and looked up again only for another one.
            if (!self->m_hookedCounter || self->m_hookedTable != table) {
                std::string key(table);
                for (char& ch : key)
                    if (ch >= 'A' && ch <= 'Z')
                        ch = char(ch + 32);
                self->m_hookedCounter = &self->m_tableChanges[key];
                const auto w = self->m_rowWatches.find(key);
                self->m_hookedWatch = w == self->m_rowWatches.end() ? nullptr : &w->second;
                self->m_hookedTable = table;
            }
            ++*self->m_hookedCounter;
            if (RowWatch* w = self->m_hookedWatch; w && !w->lost) {
                if (w->rowids.size() < RowWatch::Limit) {
                    w->rowids.push_back(rowid);
                } else {
                    w->rowids.clear();
                    w->lost = true;
                }
            }
        },
        this);
}

void Database::NoteWriteLockHeld()
{
    installHooks();
    m_writeHeld = m_db && !sqlite3_get_autocommit(m_db);
    m_keptDataVersion = -1;
}

const quint64* Database::TableChangeCounter(const QString& table)
{
    installHooks();
    return &m_tableChanges[table.toLower().toStdString()];
}

Database::RowWatch* Database::WatchRows(const QString& table)
{
    installHooks();
    RowWatch* w = &m_rowWatches[table.toLower().toStdString()];
    // The hook finds the new watch at the next change.
    m_hookedCounter = nullptr;
    m_hookedWatch = nullptr;
    return w;
}

namespace {
// The key of a kept table's ids: the bare name of a table of the main file, lower case;
// empty for a table of another database.
std::string keptIdsKey(const QString& table)
{
    QString name = table;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        if (name.left(dot).compare(QLatin1String("main"), Qt::CaseInsensitive) != 0)
            return {};
        name = name.mid(dot + 1);
    }
    return name.toLower().toStdString();
}

// One value of a prepared pragma statement, prepared at its first use.
bool pragmaValue(sqlite3* db, sqlite3_stmt*& st, const char* sql, qint64& out)
{
    if (!st && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
        return false;
    }
    const int rc = sqlite3_step(st);
    out = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_reset(st);
    return rc == SQLITE_ROW;
}
} // namespace

bool Database::rowIdStamp(const std::string& table, RowIdStamp& out)
{
    if (!m_db)
        return false;
    installHooks();
    // The table's own row changes (those of triggers and cascades included) and the changes
    // no hook saw, wherever they were.
    out.changes = qint64(m_tableChanges[table]) + UncountedChanges();
    out.rollbacks = m_rollbacks;
    return pragmaValue(m_db, m_dataVersionStmt, "PRAGMA main.data_version", out.dataVersion) &&
           pragmaValue(m_db, m_schemaVersionStmt, "PRAGMA main.schema_version", out.schemaVersion);
}

quint64 Database::KeepRowIds(const QString& table, const std::vector<qint64>& ids)
{
    const std::string key = keptIdsKey(table);
    if (key.empty())
        return 0;
    m_keptIds.erase(key);
    // The tables a start opens are few; a run over many keeps none for long.
    if (m_keptIds.size() >= 16)
        m_keptIds.clear();
    KeptIds kept;
    if (!rowIdStamp(key, kept.stamp))
        return 0;
    kept.ids = ids;
    kept.keeping = ++m_keeping;
    m_keptIds.emplace(key, std::move(kept));
    return m_keeping;
}

bool Database::KeptRowIds(const QString& table, std::vector<qint64>& ids, quint64* keeping)
{
    if (m_keptIds.empty())
        return false;
    const auto it = m_keptIds.find(keptIdsKey(table));
    if (it == m_keptIds.end())
        return false;
    RowIdStamp now;
    if (!rowIdStamp(it->first, now) || !(now == it->second.stamp)) {
        m_keptIds.erase(it);
        return false;
    }
    ids = it->second.ids;
    if (keeping)
        *keeping = it->second.keeping;
    return true;
}

qint64 Database::UncountedChanges()
{
    installHooks();
    return TotalChanges() - qint64(m_countedChanges);
}

quint64 Database::RollbackCount()
{
    installHooks();
    return m_rollbacks;
}

void Database::SetBusyTimeout(int ms)
{
    m_busyTimeout = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

static void splitSchema(const QString& table, QString& schema, QString& name)
{
    const int dot = table.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        schema = table.left(dot);
        name = table.mid(dot + 1);
    } else {
        schema = QStringLiteral("main");
        name = table;
    }
}

bool Database::TableExists(const QString& table)
{
    QString schema, name;
    splitSchema(table, schema, name);
    if (schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0) {
        const auto rows = LayoutRows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
                                     {name});
        return !rows.empty() && rows[0].value(0).toInt() > 0;
    }
    const QString master = QuoteIdent(schema) + QStringLiteral(".sqlite_master");
    return ScalarValue(QStringLiteral("SELECT count(*) FROM %1 WHERE type IN ('table','view') AND name = ? COLLATE NOCASE").arg(master),
                       Params::Positional({name})).toInt() > 0;
}

QStringList Database::ColumnNames(const QString& table)
{
    QString schema, name;
    splitSchema(table, schema, name);
    const QString sql = QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteIdent(schema), QuoteIdent(name));
    QStringList out;
    for (const auto& r : schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ? LayoutRows(sql) : Rows(sql))
        out << r.value(1).toString();
    return out;
}

std::vector<QVariantList> Database::LayoutRows(const QString& sql, const QVariantList& values)
{
    if (!m_db)
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    // Inside a transaction the layout can go back (a rollback to a savepoint takes the
    // schema version back with it): read afresh there, and keep nothing.
    qint64 version = -1;
    const Params params = Params::Positional(values);
    if (!sqlite3_get_autocommit(m_db) || !pragmaValue(m_db, m_schemaVersionStmt, "PRAGMA main.schema_version", version))
        return Rows(sql, params);
    if (version != m_layoutVersion) {
        m_layoutRows.clear();
        m_layoutVersion = version;
    }
    std::string key = sql.toStdString();
    for (const QVariant& v : values)
        key += '\x1f' + v.toString().toStdString();
    const auto it = m_layoutRows.find(key);
    if (it != m_layoutRows.end())
        return it->second;
    std::vector<QVariantList> rows = Rows(sql, params);
    // A start reads the layout of a few dozen tables; a run over many keeps what it can.
    if (m_layoutRows.size() >= 512)
        m_layoutRows.clear();
    m_layoutRows.emplace(std::move(key), rows);
    return rows;
}

bool Database::keptSchemaStamp(qint64& mainVersion, qint64& tempVersion)
{
    return sqlite3_get_autocommit(m_db) && pragmaValue(m_db, m_schemaVersionStmt, "PRAGMA main.schema_version", mainVersion) &&
           pragmaValue(m_db, m_tempSchemaVersionStmt, "PRAGMA temp.schema_version", tempVersion);
}

void Database::dropKeptStatements()
{
    for (auto& [sql, st] : m_keptStmts)
        sqlite3_finalize(st);
    m_keptStmts.clear();
}

sqlite3_stmt* Database::takeKeptStatement(const QString& sql, qint64 mainVersion, qint64 tempVersion)
{
    if (m_keptStmts.empty())
        return nullptr;
    if (mainVersion != m_keptMainVersion || tempVersion != m_keptTempVersion) {
        dropKeptStatements();
        return nullptr;
    }
    const auto it = m_keptStmts.find(sql.toStdString());
    if (it == m_keptStmts.end())
        return nullptr;
    sqlite3_stmt* st = it->second;
    m_keptStmts.erase(it);
    return st;
}

void Database::giveBackStatement(const QString& sql, sqlite3_stmt* st, quint64 handleNumber, qint64 mainVersion,
                                 qint64 tempVersion)
{
    if (!st || handleNumber != m_handleNumber || !m_db)
        return;  // finalized with the handle it was prepared on
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // Its counters start again, as a new statement's would (a trace that adds them up).
    for (const int counter : {SQLITE_STMTSTATUS_FULLSCAN_STEP, SQLITE_STMTSTATUS_SORT, SQLITE_STMTSTATUS_AUTOINDEX,
                              SQLITE_STMTSTATUS_VM_STEP, SQLITE_STMTSTATUS_REPREPARE, SQLITE_STMTSTATUS_RUN,
                              SQLITE_STMTSTATUS_FILTER_MISS, SQLITE_STMTSTATUS_FILTER_HIT})
        sqlite3_stmt_status(st, counter, 1);
    // Kept only when the schemas are still those it was taken at (it may have been prepared
    // for a layout changed while it was out).
    qint64 nowMain = -1, nowTemp = -1;
    if (!keptSchemaStamp(nowMain, nowTemp) || nowMain != mainVersion || nowTemp != tempVersion) {
        sqlite3_finalize(st);
        return;
    }
    if (mainVersion != m_keptMainVersion || tempVersion != m_keptTempVersion) {
        dropKeptStatements();
        m_keptMainVersion = mainVersion;
        m_keptTempVersion = tempVersion;
    }
    // A few texts run again and again; a run over many keeps only the latest.
    if (m_keptStmts.size() >= 16)
        dropKeptStatements();
    if (!m_keptStmts.emplace(sql.toStdString(), st).second)
        sqlite3_finalize(st);  // one of the same text is kept already
}

QStringList Database::IntegrityCheck()
{
    QStringList out;
    for (const auto& r : Rows(QStringLiteral("PRAGMA main.integrity_check")))
        out << r.value(0).toString();
    if (out.size() == 1 && out[0] == QLatin1String("ok"))
        out.clear();
    return out;
}

void Database::Vacuum() { Execute(QStringLiteral("VACUUM")); }

static void checkAlias(const QString& alias)
{
    static const QString ok = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789");
    bool good = !alias.isEmpty() && !alias[0].isDigit();
    for (QChar c : alias)
        good = good && ok.contains(c);
    if (!good)
        throw EngineError(code::General, QStringLiteral("Invalid database alias"));
}

void Database::Attach(const QString& path, const QString& alias, const QString& password)
{
    checkAlias(alias);
    dropKeptStatements();
    const QString abs = QFileInfo(path).absoluteFilePath();
    QString reason;
    const FileKind kind = SniffFile(abs, &reason);
    if (kind == FileKind::Unreadable)
        throw EngineError(code::CannotRead, QStringLiteral("%1 cannot be read (%2)").arg(abs, reason));
    if (kind == FileKind::NotADatabase)
        throw EngineError(code::NotADatabase, QStringLiteral("%1 is not a database or is damaged").arg(abs));
    const bool plain = kind == FileKind::Plain || password.trimmed().isEmpty();
    // A keyed file is tried in each format, as the main file is.
    const std::vector<CipherFormat> formats = plain ? std::vector<CipherFormat>{CipherFormat::Plain}
                                                    : FormatsToTry(abs);
    for (size_t attempt = 0;; ++attempt) {
        // ATTACH reads the file's schema at once, with a codec made from the defaults: they
        // are set to the format tried for that one statement.
        Statement st(*this, QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(QuoteIdent(alias)));
        st.Bind(1, abs);
        st.Bind(2, plain ? QString(QLatin1String("")) : password);
        // Prove the key by reading.
        try {
            {
                CodecDefaults defaults(formats[attempt]);
                st.Step();
            }
            ScalarValue(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(QuoteIdent(alias)));
            NoteFormat(abs, formats[attempt]);
            return;
        } catch (const EngineError& e) {
            try { Detach(alias); } catch (...) {}  // may not be attached at all
            if (e.ErrorCode() == code::NotADatabase && !plain && attempt + 1 < formats.size())
                continue;
            if (e.ErrorCode() == code::NotADatabase && !plain)
                throw EngineError(code::WrongPassword, QStringLiteral("The password for %1 is not correct").arg(abs), e.SqliteCode());
            throw;
        }
    }
}

void Database::Detach(const QString& alias)
{
    checkAlias(alias);
    dropKeptStatements();
    Execute(QStringLiteral("DETACH DATABASE %1").arg(QuoteIdent(alias)));
}

void Database::SetPassword(const QString& newPassword)
{
    if (!IsOpen())
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    const QString path = m_path;
    const QString old = m_password;
    const OpenMode mode = m_mode;
    auto onPassword = OnPassword;
    Close();
    try {
        ChangePassword(path, old, newPassword);
    } catch (...) {
        Open(path, mode, old);  // reopened with the password it had
        throw;
    }
    Open(path, mode, newPassword);
}

static void fsyncPath(const QString& path, bool directory)
{
    const QByteArray p = path.toLocal8Bit();
    int fd = ::open(p.constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

static const QLatin1String kPasswordTmpMark(".tmp-");

bool Database::IsPasswordChangeLeftover(const QString& path, const QString& candidate)
{
    const QString base = QFileInfo(path).fileName() + kPasswordTmpMark;
    const QString name = QFileInfo(candidate).fileName();
    QString rest = name.startsWith(base) ? name.mid(base.size()) : QString();
    if (rest.endsWith(QLatin1String("-journal")))
        rest.chop(8);
    if (rest.size() != 8)
        return false;
    for (QChar c : rest)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

void Database::RemovePasswordChangeLeftovers(const QString& path)
{
    const QFileInfo fi(path);
    QDir dir(fi.absolutePath());
    const QStringList names = dir.entryList({fi.fileName() + kPasswordTmpMark + QLatin1Char('*')},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names)
        if (IsPasswordChangeLeftover(path, n))
            QFile::remove(dir.filePath(n));
}

bool Database::CopyFileMode(const QString& from, const QString& to)
{
    struct stat st {};
    if (::stat(QFile::encodeName(from).constData(), &st) != 0)
        return false;
    return ::chmod(QFile::encodeName(to).constData(), st.st_mode & 07777) == 0;
}

void Database::ChangePassword(const QString& pathIn, const QString& oldPassword, const QString& newPassword)
{
    const QString path = QFileInfo(pathIn).absoluteFilePath();
    const bool wantKey = !newPassword.trimmed().isEmpty();
    Database db;
    db.Open(path, OpenMode::Exclusive, oldPassword);  // FileInUse when anyone else has it open
    if (db.IsEncrypted() && wantKey && db.Format() == CipherFormat::Sqlcipher4) {
        const QByteArray k = newPassword.toUtf8();
        const int rc = sqlite3_rekey(db.Handle(), k.constData(), k.size());
        if (rc != SQLITE_OK)
            db.Throw(rc, QStringLiteral("Changing the password"));
        NoteFormat(path, CipherFormat::Sqlcipher4);
        return;
    }
    if (!db.IsEncrypted() && !wantKey)
        return;  // plain stays plain
    // Adding or removing encryption, or a new key for a file in the older format (a rekey
    // keeps a file's page format): export everything into a fresh file, then swap it in.
    // The export of a removal is the whole company in the clear: it is made readable by
    // its owner only, and it never outlives a failure.
    QString tmp;
    for (int attempt = 0; attempt < 20 && tmp.isEmpty(); ++attempt) {
        const QString candidate = path + kPasswordTmpMark + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            tmp = candidate;
        } else if (errno != EEXIST) {
            throw EngineError(code::General, QStringLiteral("Cannot create a work file beside %1 (%2)")
                                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    if (tmp.isEmpty())
        throw EngineError(code::General, QStringLiteral("Cannot create a work file beside %1").arg(path));
    auto removeTmp = [&] {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
    };
    try {
        db.Detach(QStringLiteral("MEMORY"));
        Statement att(db, QStringLiteral("ATTACH DATABASE ? AS newdb KEY ''"));
        att.Bind(1, tmp);
        att.Step();
        if (wantKey) {
            const int rc = KeyConnection(db.Handle(), "newdb", newPassword.toUtf8(), CipherFormat::Sqlcipher4);
            if (rc != SQLITE_OK)
                db.Throw(rc, QStringLiteral("Changing the password"));
        }
        const int uv = db.ScalarValue(QStringLiteral("PRAGMA main.user_version")).toInt();
        db.Execute(QStringLiteral("SELECT sqlcipher_export('newdb')"));
        db.Execute(QStringLiteral("PRAGMA newdb.user_version = %1").arg(uv));
        db.Execute(QStringLiteral("DETACH DATABASE newdb"));
    } catch (...) {
        removeTmp();
        throw;
    }
    // Keep the lock file (and with it our exclusive presence) until the swap is done.
    std::unique_ptr<LockFile> keep = std::move(db.m_locks);
    db.closeHandle();
    fsyncPath(tmp, false);
    if (!CopyFileMode(path, tmp) || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        removeTmp();
        throw EngineError(code::General, QStringLiteral("Cannot replace %1 (%2)").arg(path, why));
    }
    fsyncPath(QFileInfo(path).absolutePath(), true);
    if (wantKey)
        NoteFormat(path, CipherFormat::Sqlcipher4);
    db.m_path.clear();
}

// ---------------------------------------------------------------- Transaction

static int g_savepointSeq = 0;

Transaction::Transaction(Database& db) : m_db(db)
{
    if (db.InTransaction()) {
        m_savepoint = QStringLiteral("tdb_sp_%1").arg(++g_savepointSeq);
        db.Execute(QStringLiteral("SAVEPOINT %1").arg(m_savepoint));
    } else {
        // Another connection writing the file holds it past the busy timeout: its handler
        // may ask whether to try again.
        for (;;) {
            try {
                db.Execute(db.IsReadOnly() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
                if (!db.IsReadOnly())
                    db.NoteWriteLockHeld();
                return;
            } catch (const EngineError& e) {
                if (e.ErrorCode() != code::TableLocked || !db.OnLockError)
                    throw;
                DataAction action = DataAction::Fail;
                db.OnLockError(db, e, action);
                if (action == DataAction::Retry)
                    continue;
                if (action == DataAction::Abort)
                    throw AbortError();
                throw;
            }
        }
    }
}

Transaction::~Transaction()
{
    if (!m_done) {
        try { Rollback(); } catch (...) {}
    }
}

void Transaction::Commit()
{
    if (m_done)
        return;
    if (m_savepoint.isEmpty())
        m_db.Execute(QStringLiteral("COMMIT"));
    else
        m_db.Execute(QStringLiteral("RELEASE %1").arg(m_savepoint));
    m_done = true;
}

void Transaction::Rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_db.IsOpen())
        return;
    m_db.NoteRollback();
    if (m_savepoint.isEmpty()) {
        if (m_db.InTransaction())
            m_db.Execute(QStringLiteral("ROLLBACK"));
    } else {
        m_db.Execute(QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(m_savepoint));
    }
}

Savepoint::Savepoint(Database& db, const QString& name) : m_db(db), m_name(QuoteIdent(name))
{
    db.Execute(QStringLiteral("SAVEPOINT %1").arg(m_name));
}

Savepoint::~Savepoint()
{
    if (!m_done) {
        try { Rollback(); } catch (...) {}
    }
}

void Savepoint::Release()
{
    if (m_done)
        return;
    m_db.Execute(QStringLiteral("RELEASE %1").arg(m_name));
    m_done = true;
}

void Savepoint::Rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (m_db.IsOpen()) {
        m_db.NoteRollback();
        m_db.Execute(QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(m_name));
    }
}

} // namespace tdb
