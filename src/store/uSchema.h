#pragma once
// The layout of a company file (schema version 23) and of the shared files, kept as
// data: every table with its columns and indexes. From it come the CREATE statements
// (new files, missing tables) and the schema check that compares an open file with it.
//
// Plain C++ and SQLite only, so the build-time generator of the shipped files compiles
// this unit directly.
#include <sqlite3.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace schema {

// Schema version this program writes and expects in a company file.
inline constexpr int kSchemaVersion = 23;

// Book suffixes in book order (Tax, Amt, Fin, Ace, St, Ot).
inline constexpr std::array<const char*, 6> kBookSuffixes = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Per-book column name: stem + suffix ("COST_" + "TAX", "EXTLIFE" + "OT").
std::string BookColumn(const std::string& stem, int book);

// Whether two table, column or collation names are the same, ASCII case aside.
bool SameName(const std::string& a, const std::string& b);

// Column types as the company-file format names them.
enum class ColType {
    VarChar,  // VARCHAR(n)
    Char,     // CHAR(n)
    Float,    // FLOAT: amounts, percentages, lives, rates
    Double,   // DOUBLE (report designer catalogue)
    Integer,
    SmallInt,
    Word,     // unsigned 16-bit
    Logical,  // 0/1
    Date,     // ISO text YYYY-MM-DD
    DateTime, // ISO text YYYY-MM-DD HH:MM:SS
    Memo,     // long text
    Blob,
    AutoInc,  // INTEGER PRIMARY KEY
};

struct ColumnDef
{
    std::string name;
    ColType type = ColType::Float;
    int size = 0;            // declared characters of VarChar/Char; SQLite does not enforce it
    std::string defaultSql;  // DEFAULT clause text as emitted ("0", "1", "100", "(date('now','localtime'))"); empty: none
    bool notNull = false;
    bool noReuse = false;    // AutoInc only: AUTOINCREMENT, so a deleted row's key is never given again
};

struct IndexDef
{
    std::string name;                 // name as the code sees it ("ASSET_ID", "GROUP"); SQL prefixes the table
    std::vector<std::string> columns; // key columns in order
    bool unique = false;
    bool noCase = false;              // case-insensitive: every key column COLLATE NOCASE
    bool descending = false;          // every key column DESC
};

struct TableDef
{
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;

    const ColumnDef* column(const std::string& name) const; // case-insensitive
    const IndexDef* index(const std::string& name) const;   // case-insensitive
};

// The files whose layout is defined here. The tax-tables file has its own generator.
enum class SchemaFile {
    Company,      // ".ozra" company files and the master copy "master.ozram"
    Preparers,    // "Preparers.dat"
    Reports,      // "reports.dat"
    ReportWriter, // "ReportWriter.dat"
    Memory,       // the in-memory work tables of the run (attached as MEMORY)
};

// Every table of a file, in creation order.
const std::vector<TableDef>& Tables(SchemaFile file);
// One table of a file by name (case-insensitive); nullptr when the file has none of that name.
const TableDef* FindTable(SchemaFile file, const std::string& table);

// SQL text pieces. Names that are SQL keywords or not plain identifiers are double-quoted.
bool IsSqlKeyword(const std::string& word);
std::string QuoteName(const std::string& name);
// The declared type written into CREATE TABLE ("VARCHAR(10)", "FLOAT", "TEXT" for memo,
// "INTEGER PRIMARY KEY" for AutoInc).
std::string DeclaredType(const ColumnDef& column);
// Index name in SQL: table + "_" + index name (index names are global in an SQLite file).
std::string IndexSqlName(const std::string& table, const std::string& index);

std::string CreateTableSql(const TableDef& table);             // one CREATE TABLE statement, no ';'
std::vector<std::string> CreateIndexSql(const TableDef& table); // one CREATE [UNIQUE] INDEX per index
// CREATE TABLE followed by its CREATE INDEX statements, each ended with ";\n".
std::string CreateTableWithIndexesSql(const TableDef& table);
// The in-memory work tables with their indexes, created under MEMORY when missing (they
// live for the program's run, shared by every connection).
std::string CreateMemoryTablesSql();
// The whole file's layout as one script.
std::string CreateSchemaSql(SchemaFile file);

// ---- schema check -------------------------------------------------------------

struct Finding
{
    enum class Kind {
        MissingTable,
        ExtraTable,
        MissingColumn,
        ExtraColumn,
        ColumnDiffers, // type, NOT NULL, default or primary key
        MissingIndex,
        ExtraIndex,
        IndexDiffers,  // uniqueness, key columns or collation
        CheckFailed,   // a catalogue query failed
    };
    Kind kind;
    std::string table;
    std::string item;   // column or index name; empty for a table finding
    std::string detail; // what differs: "expected ..., found ..."

    std::string text() const; // one readable line, e.g. "tblAssets: missing column COST_TAX"
};

// Runs one catalogue statement (PRAGMA or SELECT on sqlite_master) and returns its rows;
// a cell is std::nullopt for NULL. Throws std::runtime_error when the statement fails.
using Row = std::vector<std::optional<std::string>>;
using QueryRows = std::function<std::vector<Row>(const std::string& sql)>;

// Compares the open file with the definition: missing and extra tables, columns and
// indexes, and columns or indexes that differ. Empty result: the file matches.
std::vector<Finding> CheckSchema(const QueryRows& query, SchemaFile file);
std::vector<Finding> CheckSchema(sqlite3* db, SchemaFile file);
// Only the tables named (the rest of the file is not looked at).
std::vector<Finding> CheckTables(const QueryRows& query, SchemaFile file, const std::vector<std::string>& tables);

// A QueryRows over a plain sqlite3 handle.
QueryRows SqliteQuery(sqlite3* db);

} // namespace schema
