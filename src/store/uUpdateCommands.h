#pragma once
// The numbered upgrade commands that bring a company file to schema version 23, and the
// small SQLite helpers they are written with (table rebuild, add-column from the schema).
//
// Plain C++ and SQLite only: the build-time generator of the master file replays the
// grid-catalogue commands from here, so both end with the same rows.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace upd {

// A failed SQLite call: the engine's result code and message. Failures are told apart by
// the code, never by the words.
class SqlError : public std::runtime_error
{
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }
    int primaryCode() const { return m_code & 0xff; }

private:
    int m_code;
};

using Value = std::optional<std::string>; // bound as text; nullopt binds NULL
using Row = std::vector<std::optional<std::string>>;

// Runs one or more statements without parameters. Throws SqlError.
void Exec(sqlite3* db, const std::string& sql);
// One statement with text parameters bound in order. Throws SqlError.
void ExecBound(sqlite3* db, const std::string& sql, const std::vector<Value>& params);
// Rows of one statement. Throws SqlError.
std::vector<Row> Query(sqlite3* db, const std::string& sql, const std::vector<Value>& params = {});
// First column of the first row; nullopt when there is no row or it is NULL.
std::optional<std::string> Scalar(sqlite3* db, const std::string& sql, const std::vector<Value>& params = {});

bool TableExists(sqlite3* db, const std::string& table);                        // case-insensitive
bool ColumnExists(sqlite3* db, const std::string& table, const std::string& column); // case-insensitive
// Declared type of a column as stored ("VARCHAR(20)"); empty when the column is missing.
std::string ColumnType(sqlite3* db, const std::string& table, const std::string& column);
// Declared size of a VARCHAR(n)/CHAR(n) column; 0 when it has none.
int ColumnWidth(sqlite3* db, const std::string& table, const std::string& column);

// One change of a table rebuild (SQLite 3.15 can neither drop, rename nor retype a column).
struct ColumnChange
{
    enum class Kind { Drop, Rename, Retype, AddKey };
    Kind kind;
    std::string column;  // column concerned (AddKey: the new INTEGER PRIMARY KEY column)
    std::string newName; // Rename: the new name
    std::string newType; // Retype (and optionally Rename): the new declared type
};

// Rebuilds a table with its columns changed: CREATE TABLE with the full new layout
// (types, NOT NULL and defaults kept), INSERT ... SELECT of every row, DROP of the old
// table, RENAME of the new one and the indexes re-created under their names. Changes
// naming columns that do not exist are skipped; when nothing is left to change the table
// is not touched. Must run inside the caller's transaction.
void RebuildTable(sqlite3* db, const std::string& table, const std::vector<ColumnChange>& changes);

// "ALTER TABLE t ADD COLUMN ..." with the column's layout of schema version 23.
std::string AddColumnSql(const std::string& table, const std::string& column);
// Adds the column with its schema-23 layout unless the table already has it.
void AddColumnIfMissing(sqlite3* db, const std::string& table, const std::string& column);
// CREATE TABLE (with its indexes) of a schema-23 table, optionally without some columns.
std::string CreateTableSql(const std::string& table, const std::vector<std::string>& withoutColumns = {});

// Gives a file's tblCIP the key that is never reused (AUTOINCREMENT) when it still has
// the plain one, and starts its counter above every project id stored or pointed at by
// an asset, an invoice or a task, so a new project never inherits a deleted one's rows.
// Does nothing when the table already has it. Must run inside the caller's transaction.
void KeepCIPKeysUnique(sqlite3* db);

// One upgrade command: one SQL statement, the table it works on, whether it creates that
// table. A command that SQL alone cannot carry on SQLite (a rebuild, a conditional add)
// has an action; its text then says what it does, for the trace and the error record.
struct TUpdateCmd
{
    TUpdateCmd(std::string sql, std::string table, bool isCreation,
               std::function<void(sqlite3*)> action = {})
        : SqlCmd(std::move(sql)), TableName(std::move(table)), IsCreation(isCreation), Action(std::move(action))
    {
    }
    std::string SqlCmd;
    std::string TableName;
    bool IsCreation = false;
    std::function<void(sqlite3*)> Action;

    void Run(sqlite3* db) const; // the action when there is one, else the statement
};

// Version row written as each version's last command.
std::string VersionRowSql(int version);

// Every version's commands, versions 1 to 23, each ending with its version row.
using DictUpdates = std::map<int, std::vector<TUpdateCmd>>;
DictUpdates CreateDictUpdates();

} // namespace upd
