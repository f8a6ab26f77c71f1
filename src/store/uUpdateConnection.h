#pragma once
// The upgrade checker's private connection to a company file and its transaction guard.
// Only the checker's units include this.
#include "uUpdateCommands.h"

#include "platform/data/Database.h"

#include <cstring>
#include <fstream>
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
