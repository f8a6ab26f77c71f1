#pragma once
// The upgrade checker's private connection to a company file and its transaction guard.
// Only the checker's units include this.
#include "uUpdateCommands.h"

#include "platform/data/Database.h"
#include "store/uCheckedFiles.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

namespace upd {

// One use of the file: opened read-write (never created), keyed when the file is
// encrypted, closed when it goes out of scope. The rest of the unit sees only sqlite3*,
// so moving to the data layer's connection later stays local to this class.
class Connection
{
public:
    // A new file is written in newFormat; an existing keyed one is read in whichever of the
    // two formats its key fits.
    Connection(const std::string& path, const std::string& password, bool create = false,
               tdb::CipherFormat newFormat = tdb::CipherFormat::Sqlcipher3)
    {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        // A new file is keyed whenever a password is given; an existing one only when it
        // is not a plain file.
        m_encrypted = !password.empty() && (create || !IsPlainFile(path));
        std::vector<tdb::CipherFormat> formats{tdb::CipherFormat::Plain};
        if (m_encrypted && create)
            formats = {newFormat};
        else if (m_encrypted)
            formats = tdb::FormatsToTry(QString::fromStdString(path));
        const QByteArray key = QByteArray::fromStdString(password);
        for (size_t attempt = 0;; ++attempt) {
            int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
            if (rc != SQLITE_OK)
                fail(rc, "Could not open " + path);
            if (m_encrypted) {
                rc = tdb::KeyConnection(m_db, "main", key, formats[attempt]);
                if (rc != SQLITE_OK)
                    fail(rc, "Could not key " + path);
            }
            sqlite3_busy_timeout(m_db, 5000);
            // The first read tells a wrong key or a foreign file (SQLITE_NOTADB).
            if (attempt + 1 < formats.size() &&
                sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_NOTADB) {
                sqlite3_close(m_db);
                m_db = nullptr;
                continue;
            }
            // That read reads the schema: an error there (a schema that does not parse, a file
            // format the engine does not know) is the file's, as the data layer reads it too.
            rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                const int primary = rc & 0xFF;
                fail(primary == SQLITE_ERROR ? SQLITE_NOTADB : rc, "Could not read " + path, primary != SQLITE_ERROR);
            }
            m_format = formats[attempt];
            tdb::NoteFormat(QString::fromStdString(path), m_format);
            break;
        }
    }
    ~Connection()
    {
        if (m_db)
            sqlite3_close(m_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return m_db; }
    bool encrypted() const { return m_encrypted; }
    tdb::CipherFormat format() const { return m_format; }

    // A plain file starts with the SQLite header; anything else is taken as encrypted.
    static bool IsPlainFile(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        char head[16] = {};
        if (!f.read(head, 16))
            return true; // empty or short: a new plain file
        return std::memcmp(head, "SQLite format 3\0", 16) == 0;
    }

private:
    // engineCode: the code is the connection's own last one; otherwise rc as given.
    [[noreturn]] void fail(int rc, const std::string& what, bool engineCode = true)
    {
        const int code = m_db && engineCode ? sqlite3_extended_errcode(m_db) : rc;
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        if (m_db) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        throw SqlError(code ? code : rc, what + ": " + msg);
    }

    sqlite3* m_db = nullptr;
    bool m_encrypted = false;
    tdb::CipherFormat m_format = tdb::CipherFormat::Plain;
};


// One connection kept from one of the checker's steps to the next, reused only while it is
// certainly on the very file it was opened on, as that file was then: the same path, the
// same device and inode, size, modification and change times, no journal or write-ahead
// log beside it, and no other connection's commit since. Anything else (the file restored
// from a backup, repaired into a new file, changed in place, rekeyed; the checker's own
// writes too) closes it and opens a new one, which reads the file's schema afresh as every
// step's connection did. The key is the checker's: it drops this when the key changes.
// Between steps it holds no transaction and no lock.
class SharedConnection
{
public:
    // The connection for a step on path: the kept one when it may stand, else a new one.
    // An open failure is thrown as Connection throws it.
    Connection& get(const std::string& path, const std::string& password)
    {
        if (m_conn && !stillValid(path))
            release();
        if (!m_conn) {
            struct stat before {};
            const bool known = stateOf(path, before);
            auto conn = std::make_unique<Connection>(path, password);
            struct stat after {};
            // Kept only when the file did not change while it was being opened.
            m_keep = known && stateOf(path, after) && checked::SameFileState(before, after);
            m_state = after;
            m_path = path;
            m_dataVersion = m_keep ? dataVersion(conn->db()) : -1;
            m_keep = m_keep && m_dataVersion >= 0;
            m_conn = std::move(conn);
        }
        return *m_conn;
    }
    // Called as a step ends: a step that failed, or that left a transaction open, drops it.
    void stepEnded(bool failed)
    {
        if (m_conn && (failed || !m_keep || !sqlite3_get_autocommit(m_conn->db())))
            release();
    }
    void release()
    {
        m_conn.reset();
        m_keep = false;
        m_path.clear();
    }
    bool held() const { return m_conn != nullptr; }

private:
    // The file's state, when it is a regular file without a journal or log beside it.
    static bool stateOf(const std::string& path, struct stat& st)
    {
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               !checked::HasSideFiles(QString::fromStdString(path));
    }
    // Changes when another connection, of this process or another, commits to the file.
    static long long dataVersion(sqlite3* db)
    {
        const auto rows = upd::Query(db, "PRAGMA data_version");
        return rows.empty() || !rows[0][0] ? -1 : std::atoll(rows[0][0]->c_str());
    }
    bool stillValid(const std::string& path) const
    {
        struct stat now {};
        if (!m_keep || path != m_path || !stateOf(path, now) || !checked::SameFileState(m_state, now) ||
            !sqlite3_get_autocommit(m_conn->db()))
            return false;
        try {
            return dataVersion(m_conn->db()) == m_dataVersion;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::unique_ptr<Connection> m_conn;
    std::string m_path;
    struct stat m_state {};
    long long m_dataVersion = -1;
    bool m_keep = false;
};


// Ends a step's use of the kept connection: a step left by an error, or inside a
// transaction, closes it.
class StepEnd
{
public:
    explicit StepEnd(std::unique_ptr<SharedConnection>& shared) : m_shared(shared) {}
    ~StepEnd()
    {
        if (m_shared)
            m_shared->stepEnded(std::uncaught_exceptions() > m_uncaught);
    }
    StepEnd(const StepEnd&) = delete;
    StepEnd& operator=(const StepEnd&) = delete;

private:
    std::unique_ptr<SharedConnection>& m_shared;
    int m_uncaught = std::uncaught_exceptions();
};


// A transaction that rolls back unless committed.
class Tx
{
public:
    explicit Tx(sqlite3* db) : m_db(db) { upd::Exec(db, "BEGIN IMMEDIATE"); }
    ~Tx()
    {
        if (m_db)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        upd::Exec(m_db, "COMMIT");
        m_db = nullptr;
    }

private:
    sqlite3* m_db;
};

} // namespace upd
