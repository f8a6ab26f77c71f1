/*
 * Builds a SQLite file under a temporary name, so the target path changes only when the work is
 * complete. The constructor opens a transaction that exec and insert write into. commit ends it,
 * closes the handle and renames the file, while the destructor discards whatever was not
 * committed.
 */
#include "GenDb.h"

#include <cstdio>
#include <fstream>

namespace gendb {

static void check(sqlite3* db, int rc, const std::string& what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

File::File(const std::string& path, const std::string& key)
    : m_path(path), m_tmp(path + ".tmp")
{
    std::remove(m_tmp.c_str());
    check(nullptr, sqlite3_open_v2(m_tmp.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK ? SQLITE_OK : SQLITE_CANTOPEN,
          "open " + m_tmp);
    // The key has to be set before the first statement reads or writes the file, so this precedes
    // BEGIN.
    if (!key.empty())
        check(m_db, sqlite3_key(m_db, key.data(), static_cast<int>(key.size())), "key " + m_tmp);
    exec("BEGIN");
}

File::~File()
{
    // A handle still set here means commit never closed it; closing rolls back the open
    // transaction.
    if (m_db) {
        sqlite3_close(m_db);
        std::remove(m_tmp.c_str());
    }
}

void File::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(msg + " in: " + sql.substr(0, 200));
    }
}

void File::insert(const std::string& sql, const std::vector<Value>& values)
{
    sqlite3_stmt* st = nullptr;
    check(m_db, sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr), "prepare " + sql.substr(0, 200));
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers its parameters from 1, so values[0] binds to the first mark.
        const int n = static_cast<int>(i + 1);
        const Value& v = values[i];
        if (std::holds_alternative<std::nullptr_t>(v))
            sqlite3_bind_null(st, n);
        else if (auto p = std::get_if<long long>(&v))
            sqlite3_bind_int64(st, n, *p);
        else if (auto d = std::get_if<double>(&v))
            sqlite3_bind_double(st, n, *d);
        else {
            const auto& s = std::get<std::string>(v);
            sqlite3_bind_text(st, n, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
    }
    const int rc = sqlite3_step(st);
    // Finalized before the throw, because sqlite3_close refuses to close while a statement is
    // outstanding.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(m_db) + " in: " + sql.substr(0, 200));
}

void File::commit()
{
    exec("COMMIT");
    check(m_db, sqlite3_close(m_db), "close " + m_tmp);
    // Cleared so the destructor neither closes the handle again nor deletes the file.
    m_db = nullptr;
    if (std::rename(m_tmp.c_str(), m_path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + m_tmp + " to " + m_path);
}

std::string ReadKeyFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string key;
    if (!in || !std::getline(in, key) || key.empty())
        throw std::runtime_error("no key in " + path);
    return key;
}

} // namespace gendb
