#pragma once
// Build-time helper for the data generators: creates a fresh SQLite/SQLCipher
// file, runs SQL and inserts rows with bound parameters. Any failure throws, so
// a generator never leaves a half-written file behind (the file is written to a
// temporary name and renamed into place by commit()).
#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace gendb {

using Value = std::variant<std::nullptr_t, long long, double, std::string>;

class File
{
public:
    // key empty: a plain file; otherwise the file is encrypted with that key.
    File(const std::string& path, const std::string& key = {});
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void exec(const std::string& sql);
    void insert(const std::string& sql, const std::vector<Value>& values);
    // Commits the open transaction, closes the file and renames it into place.
    void commit();

    sqlite3* handle() const { return m_db; }

private:
    std::string m_path;
    std::string m_tmp;
    sqlite3* m_db = nullptr;
};

// First line of a key file written by the build (throws when missing or empty).
std::string ReadKeyFile(const std::string& path);

} // namespace gendb
