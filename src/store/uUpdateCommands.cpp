/*
 * Builds the numbered lists of SQL and callback commands that bring a company database up to
 * schema version 23, and supplies the SQLite helpers those commands run on. CreateDictUpdates
 * fills a map through Builder without touching a database; the work happens later, when
 * TUpdateCmd::Run is called on a connection. Column and table commands take their layout from the
 * schema definitions and check the file first, while catalogue rows are plain inserts, deletes and
 * updates whose order within a version matters. Changes that ALTER TABLE cannot make go through
 * RebuildTable, which copies the table. Nothing here opens a transaction, so the caller must hold
 * one if a failed step is to leave no trace; SQLite failures surface as SqlError.
 */
#include "uUpdateCommands.h"

#include "uSchema.h"

#include <algorithm>
#include <cctype>

namespace upd {

namespace {

std::string Upper(std::string s)
{
    // toupper is undefined for negative values, so each char passes through unsigned char; bytes
    // above 127 would otherwise arrive negative where char is signed.
    for (char& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

bool Same(const std::string& a, const std::string& b) { return schema::SameName(a, b); }

// Reads the error from the connection, so it must run before another call on the same connection
// replaces that error. Without a connection, or when the connection reports 0, rc is used. The
// statement is cut to 300 characters to keep the message short.
[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& sql)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqlError(code ? code : rc, msg + " (" + sql.substr(0, 300) + ")");
}

// Owns a prepared statement, so the exceptions thrown by Fail still release it. Finalizing a null
// handle does nothing, which covers a failed prepare.
struct Stmt
{
    sqlite3_stmt* st = nullptr;
    ~Stmt() { sqlite3_finalize(st); }
};

// Fills a Stmt owned by the caller, who steps it afterwards. Only the first statement in the text
// is compiled; use Exec for several.
void Prepare(sqlite3* db, const std::string& sql, const std::vector<Value>& params, Stmt& s)
{
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s.st, nullptr);
    if (rc != SQLITE_OK)
        Fail(db, rc, sql);
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so params[0] is bound to the first question mark.
        const int n = static_cast<int>(i + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the params vector need not outlive the
        // binding.
        if (params[i])
            sqlite3_bind_text(s.st, n, params[i]->data(), static_cast<int>(params[i]->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(s.st, n);
    }
}

// An unknown table is a mistake in the program, not in the user's file, hence logic_error instead
// of SqlError.
const schema::TableDef& Def(const std::string& table)
{
    const schema::TableDef* t = schema::FindTable(schema::SchemaFile::Company, table);
    if (!t)
        throw std::logic_error("no company table " + table);
    return *t;
}

// Gives the column definition used after ADD COLUMN. SQLite refuses to add a NOT NULL column to a
// table with rows unless it has a non-null default, so a schema column added this way needs both
// or neither.
std::string ColumnClause(const schema::ColumnDef& c)
{
    std::string s = schema::QuoteName(c.name) + " " + schema::DeclaredType(c);
    if (c.notNull && c.type != schema::ColType::AutoInc)
        s += " NOT NULL";
    if (!c.defaultSql.empty())
        s += " DEFAULT " + c.defaultSql;
    return s;
}

} // namespace

// ---- SQL helpers -------------------------------------------------------------------

void Exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    // Statements run in order up to the first failure; those before it keep their effect unless
    // the caller rolls back.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message is copied before sqlite3_free releases SQLite's buffer.
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqlError(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : rc,
                       msg + " (" + sql.substr(0, 300) + ")");
    }
}

void ExecBound(sqlite3* db, const std::string& sql, const std::vector<Value>& params)
{
    Stmt s;
    Prepare(db, sql, params, s);
    int rc;
    // Result rows are stepped over and dropped; the statement is complete only at SQLITE_DONE.
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        Fail(db, rc, sql);
}

std::vector<Row> Query(sqlite3* db, const std::string& sql, const std::vector<Value>& params)
{
    Stmt s;
    Prepare(db, sql, params, s);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        Row r;
        const int n = sqlite3_column_count(s.st);
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(s.st, i) == SQLITE_NULL)
                r.emplace_back(std::nullopt);
            else {
                // The text is fetched before its byte count, because fetching may convert the
                // value and the count must describe the converted form. Using the count keeps text
                // with embedded zero bytes whole.
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.st, i));
                r.emplace_back(std::string(p, static_cast<size_t>(sqlite3_column_bytes(s.st, i))));
            }
        }
        rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE)
        Fail(db, rc, sql);
    return rows;
}

// Runs the whole query and keeps one cell, so a query that can return many rows should carry its
// own limit.
std::optional<std::string> Scalar(sqlite3* db, const std::string& sql, const std::vector<Value>& params)
{
    const auto rows = Query(db, sql, params);
    if (rows.empty() || rows[0].empty())
        return std::nullopt;
    return rows[0][0];
}

bool TableExists(sqlite3* db, const std::string& table)
{
    // Views and indexes also live in sqlite_master, so the type test keeps a view of that name
    // from counting as a table.
    return Scalar(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {table})
        .has_value();
}

namespace {
std::vector<Row> TableInfo(sqlite3* db, const std::string& table)
{
    return Query(db, "PRAGMA table_info(" + schema::QuoteName(table) + ")");
}
// Turns both NULL and a cell beyond the end of the row into an empty string, so callers can
// compare without checking.
std::string Cell(const Row& r, size_t i)
{
    return i < r.size() && r[i] ? *r[i] : std::string();
}
} // namespace

bool ColumnExists(sqlite3* db, const std::string& table, const std::string& column)
{
    for (const Row& r : TableInfo(db, table))
        if (Same(Cell(r, 1), column))
            return true;
    return false;
}

// An empty result also comes back for a column declared without a type, so use ColumnExists to
// test for presence.
std::string ColumnType(sqlite3* db, const std::string& table, const std::string& column)
{
    for (const Row& r : TableInfo(db, table))
        if (Same(Cell(r, 1), column))
            return Cell(r, 2);
    return {};
}

int ColumnWidth(sqlite3* db, const std::string& table, const std::string& column)
{
    const std::string t = ColumnType(db, table, column);
    const auto open = t.find('(');
    const auto close = t.find(')');
    // For "VARCHAR(20)" open is 7 and close is 10, so the two characters from position 8 give 20.
    // "TEXT" has no parentheses and "CHAR()" nothing between them; both give 0.
    if (open == std::string::npos || close == std::string::npos || close <= open + 1)
        return 0;
    try {
        // stoi stops at the first non-digit, so "DECIMAL(10,2)" gives 10; text that is no number,
        // or too large for int, throws and ends as 0.
        return std::stoi(t.substr(open + 1, close - open - 1));
    } catch (const std::exception&) {
        return 0;
    }
}

// ---- table rebuild -------------------------------------------------------------------

void RebuildTable(sqlite3* db, const std::string& table, const std::vector<ColumnChange>& changes)
{
    // One column of the new layout. The from field keeps the stored name while name may change, so
    // the copy can still read the old column after a rename.
    struct Col
    {
        std::string from; // source expression's column; empty: rowid (new key)
        std::string name;
        std::string type;
        bool notNull = false;
        std::string dflt;
        bool key = false;
    };
    std::vector<Col> cols;
    for (const Row& r : TableInfo(db, table))
        cols.push_back({Cell(r, 1), Cell(r, 1), Cell(r, 2), Cell(r, 3) == "1", r.size() > 4 && r[4] ? *r[4] : "",
                        Cell(r, 5) == "1"});
    if (cols.empty())
        throw SqlError(SQLITE_ERROR, "no such table: " + table);

    std::map<std::string, std::string> renamed; // upper old name -> new name
    std::vector<std::string> dropped;
    bool changed = false;
    // Changes apply in order to the working list, and the lookup uses the current name, so a
    // change that follows a rename must use the new name.
    for (const ColumnChange& ch : changes) {
        auto it = std::find_if(cols.begin(), cols.end(), [&](const Col& c) { return Same(c.name, ch.column); });
        switch (ch.kind) {
        case ColumnChange::Kind::Drop:
            if (it != cols.end()) {
                dropped.push_back(Upper(it->from));
                cols.erase(it);
                changed = true;
            }
            break;
        case ColumnChange::Kind::Rename:
        case ColumnChange::Kind::Retype:
            // A missing column is skipped, which makes a repeated rename harmless: the old name is
            // no longer found.
            if (it == cols.end())
                break;
            // Names are compared exactly, so a rename that only alters letter case still rebuilds
            // the table. Types are compared without case below, so char(100) against CHAR(100)
            // does not.
            if (ch.kind == ColumnChange::Kind::Rename && !ch.newName.empty() && it->name != ch.newName) {
                renamed[Upper(it->from)] = ch.newName;
                it->name = ch.newName;
                changed = true;
            }
            if (!ch.newType.empty() && !Same(it->type, ch.newType)) {
                it->type = ch.newType;
                changed = true;
            }
            break;
        case ColumnChange::Kind::AddKey:
            if (it == cols.end()) {
                // The empty from marks a key that has no source column. The table must not have a
                // key yet, because SQLite rejects two PRIMARY KEY columns.
                cols.push_back({"", ch.column, "INTEGER", false, "", true});
                changed = true;
            }
            break;
        }
    }
    if (!changed)
        return;

    // Indexes made by CREATE INDEX, with their key columns and collations.
    struct Index
    {
        std::string name;
        bool unique;
        std::vector<std::pair<std::string, std::string>> keys; // column, collation
        std::vector<bool> desc;
    };
    std::vector<Index> indexes;
    for (const Row& r : Query(db, "PRAGMA index_list(" + schema::QuoteName(table) + ")")) {
        // Origin "c" means the index came from CREATE INDEX. Automatic indexes belong to
        // constraints, and SQLite does not accept their reserved names in CREATE INDEX.
        if (Cell(r, 3) != "c")
            continue;
        Index ix{Cell(r, 1), Cell(r, 2) == "1", {}, {}};
        bool keep = true;
        for (const Row& k : Query(db, "PRAGMA index_xinfo(" + schema::QuoteName(ix.name) + ")")) {
            // index_xinfo also lists the rowid or key that SQLite appends to an index entry; only
            // rows with the key flag set are columns of the index definition.
            if (Cell(k, 5) != "1")
                continue;
            std::string col = Cell(k, 2);
            // An index that uses a dropped column is left out entirely, even when its other
            // columns remain, since a shorter index would mean something else, above all a unique
            // one.
            if (std::find(dropped.begin(), dropped.end(), Upper(col)) != dropped.end())
                keep = false;
            auto rn = renamed.find(Upper(col));
            if (rn != renamed.end())
                col = rn->second;
            ix.keys.emplace_back(col, Cell(k, 4));
            ix.desc.push_back(Cell(k, 3) == "1");
        }
        if (keep)
            indexes.push_back(std::move(ix));
    }

    // The new table is built under a temporary name because the old one must stay readable until
    // its rows are copied.
    const std::string tmp = table + "_rebuild";
    std::string create = "CREATE TABLE " + schema::QuoteName(tmp) + " (";
    std::string into, select;
    for (size_t i = 0; i < cols.size(); ++i) {
        const Col& c = cols[i];
        const std::string sep = i ? ", " : "";
        // INTEGER PRIMARY KEY makes the column an alias of the rowid, so it needs no NOT NULL of
        // its own.
        create += sep + schema::QuoteName(c.name) + " " + (c.key ? std::string("INTEGER PRIMARY KEY") : c.type);
        if (c.notNull && !c.key)
            create += " NOT NULL";
        if (!c.dflt.empty())
            create += " DEFAULT (" + c.dflt + ")";
        // The target and source lists grow in the same pass, so positions match. For the version
        // 16 rename, into gets NOTES_SHORT while select gets NOTES1. A new key reads rowid, which
        // is unique and keeps the old row order.
        into += sep + schema::QuoteName(c.name);
        select += sep + (c.from.empty() ? std::string("rowid") : schema::QuoteName(c.from));
    }
    create += ")";
    // Clears a table left by an earlier attempt, which would make the CREATE fail.
    Exec(db, "DROP TABLE IF EXISTS " + schema::QuoteName(tmp));
    Exec(db, create);
    Exec(db, "INSERT INTO " + schema::QuoteName(tmp) + " (" + into + ") SELECT " + select + " FROM " +
                 schema::QuoteName(table));
    // Dropping the old table also drops its indexes. That frees both the table name for the RENAME
    // and the index names for the loop below, so this must come after the copy and before either.
    Exec(db, "DROP TABLE " + schema::QuoteName(table));
    Exec(db, "ALTER TABLE " + schema::QuoteName(tmp) + " RENAME TO " + schema::QuoteName(table));
    for (const Index& ix : indexes) {
        std::string sql = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                          schema::QuoteName(ix.name) + " ON " + schema::QuoteName(table) + " (";
        for (size_t k = 0; k < ix.keys.size(); ++k) {
            sql += (k ? ", " : "") + schema::QuoteName(ix.keys[k].first);
            // BINARY is SQLite's default collation, so it is not spelled out; others must be, or
            // comparisons and uniqueness would change.
            if (!ix.keys[k].second.empty() && !Same(ix.keys[k].second, "BINARY"))
                sql += " COLLATE " + ix.keys[k].second;
            if (ix.desc[k])
                sql += " DESC";
        }
        Exec(db, sql + ")");
    }
}

// ---- schema-driven statements ------------------------------------------------------------

std::string AddColumnSql(const std::string& table, const std::string& column)
{
    const schema::ColumnDef* c = Def(table).column(column);
    if (!c)
        throw std::logic_error("no column " + column + " in " + table);
    return "ALTER TABLE " + schema::QuoteName(Def(table).name) + " ADD COLUMN " + ColumnClause(*c);
}

// Checks the file first, so a repeated upgrade does not fail on a duplicate column. When the
// column is there, the function returns without looking at the indexes.
void AddColumnIfMissing(sqlite3* db, const std::string& table, const std::string& column)
{
    if (ColumnExists(db, table, column))
        return;
    Exec(db, AddColumnSql(table, column));
    // The table's indexes on the new column come with it.
    const schema::TableDef& t = Def(table);
    for (const schema::IndexDef& ix : t.indexes) {
        const bool onColumn = std::any_of(ix.columns.begin(), ix.columns.end(),
                                          [&](const std::string& k) { return Same(k, column); });
        // An index over several columns waits for the last of them. If it covers A and B and they
        // are added in that order, the call for A finds B missing and skips it; the call for B
        // creates it.
        const bool covered = std::all_of(ix.columns.begin(), ix.columns.end(),
                                         [&](const std::string& k) { return ColumnExists(db, table, k); });
        if (!onColumn || !covered)
            continue;
        // A table definition holding just this index makes CreateIndexSql return the one statement
        // wanted.
        schema::TableDef one{t.name, {}, {ix}};
        std::string sql = schema::CreateIndexSql(one).front();
        // Replaces the six characters of "INDEX ", which works for CREATE UNIQUE INDEX as well. An
        // index that already has the name is then left as it is.
        sql.replace(sql.find("INDEX "), 6, "INDEX IF NOT EXISTS ");
        Exec(db, sql);
    }
}

std::string CreateTableSql(const std::string& table, const std::vector<std::string>& withoutColumns)
{
    // Works on a copy, so leaving columns out does not alter the shared schema definition.
    schema::TableDef t = Def(table);
    t.columns.erase(std::remove_if(t.columns.begin(), t.columns.end(),
                                   [&](const schema::ColumnDef& c) {
                                       return std::any_of(withoutColumns.begin(), withoutColumns.end(),
                                                          [&](const std::string& w) { return Same(w, c.name); });
                                   }),
                    t.columns.end());
    return schema::CreateTableWithIndexesSql(t);
}

void KeepCIPKeysUnique(sqlite3* db)
{
    if (!TableExists(db, "tblCIP"))
        return;
    const std::string stored =
        Upper(Scalar(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'tblCIP' COLLATE NOCASE")
                  .value_or(std::string()));
    if (stored.find("AUTOINCREMENT") != std::string::npos)
        return;
    // Index names are global in a file: the old table's go before the new one makes its own.
    for (const Row& r : Query(db, "PRAGMA index_list(\"tblCIP\")"))
        if (Cell(r, 3) == "c")
            Exec(db, "DROP INDEX " + schema::QuoteName(Cell(r, 1)));
    // The old table steps aside under another name so that the schema's CREATE can use tblCIP; its
    // rows are then copied back and it is dropped.
    Exec(db, "ALTER TABLE tblCIP RENAME TO tblCIP_rekey");
    Exec(db, CreateTableSql("tblCIP"));
    // Lists the schema columns the old table also has. Columns new in the schema take their
    // defaults, and columns outside the schema are not carried over.
    std::string cols;
    for (const schema::ColumnDef& c : Def("tblCIP").columns)
        if (ColumnExists(db, "tblCIP_rekey", c.name))
            cols += (cols.empty() ? "" : ", ") + schema::QuoteName(c.name);
    Exec(db, "INSERT INTO tblCIP (" + cols + ") SELECT " + cols + " FROM tblCIP_rekey");
    Exec(db, "DROP TABLE tblCIP_rekey");
    // The highest project id found so far. It starts at 0, so with no ids anywhere the next
    // project gets 1.
    long long floor = 0;
    // Raises floor to the column's maximum. Missing tables or columns are passed over, max over no
    // values is NULL and changes nothing, and text that is no number is ignored.
    auto raise = [&](const char* table, const char* column) {
        if (!TableExists(db, table) || !ColumnExists(db, table, column))
            return;
        const auto v = Scalar(db, std::string("SELECT max(") + column + ") FROM " + table);
        if (v) {
            try {
                floor = std::max(floor, std::stoll(*v));
            } catch (const std::exception&) {
            }
        }
    };
    raise("tblCIP", "AID");
    // References count as well as stored projects: with projects up to 7 and an asset still
    // pointing at 12, floor becomes 12 and the next project gets 13, not the 8 that the asset's
    // old project may have had.
    raise("tblAssets", "CIP");
    raise("tblInvoices", "CIP");
    raise("tblTasks", "CIP_AID");
    // Copying the rows may already have made SQLite write a counter for tblCIP, and
    // sqlite_sequence does not prevent a second row of that name. Delete and insert therefore
    // leave exactly one, and must follow the copy.
    ExecBound(db, "DELETE FROM sqlite_sequence WHERE name = 'tblCIP'", {});
    ExecBound(db, "INSERT INTO sqlite_sequence (name, seq) VALUES ('tblCIP', ?)", {std::to_string(floor)});
}

// When an action is set, SqlCmd is not executed, only carried as text. Exceptions pass through to
// the caller.
void TUpdateCmd::Run(sqlite3* db) const
{
    if (Action)
        Action(db);
    else
        Exec(db, SqlCmd);
}

// The time is worked out by SQLite when the row is inserted, not when the command list is built.
std::string VersionRowSql(int version)
{
    return "insert into tblUpdateVersion (Version, IsError, date_update, ErrorStrings) values (" +
           std::to_string(version) + ", 0, datetime('now','localtime'), 'Not any errors')";
}

// ---- the upgrade commands -------------------------------------------------------------------

namespace {

// Appends commands to the map it refers to, which must outlive it. Commands keep the order of the
// calls within a version, so versionRow has to be the last call for its number.
class Builder
{
public:
    explicit Builder(DictUpdates& d) : m_d(d) {}

    // The statement runs as it stands, with no check of the file, so a rerun repeats it. Inserts
    // that must not double up need a delete before them.
    void sql(int v, const std::string& table, const std::string& text, bool creation = false)
    {
        m_d[v].emplace_back(text, table, creation);
    }
    void action(int v, const std::string& table, const std::string& text, std::function<void(sqlite3*)> a,
                bool creation = false)
    {
        m_d[v].emplace_back(text, table, creation, std::move(a));
    }
    // Adds a column with its schema-23 layout; a rerun of the version finds it there.
    void add(int v, const std::string& table, const std::string& column)
    {
        // AddColumnSql runs while the list is built, so a table or column the schema lacks throws
        // there, before an upgrade has begun. The lambda holds its own copies of the names.
        action(v, table, AddColumnSql(table, column),
               [table, column](sqlite3* db) { AddColumnIfMissing(db, table, column); });
    }
    // Creates a table with its schema-23 layout (indexes included).
    void create(int v, const std::string& table, const std::vector<std::string>& without = {})
    {
        const std::string text = CreateTableSql(table, without);
        action(
            v, table, text,
            [table, text](sqlite3* db) {
                // The check is made when the command runs. An existing table is left as it is,
                // whatever its columns, so later columns need their own add.
                if (!TableExists(db, table))
                    Exec(db, text);
            },
            true);
    }
    void rebuild(int v, const std::string& table, const std::string& text, std::vector<ColumnChange> changes)
    {
        // The text only describes the change; what is carried out is the captured list of changes.
        action(v, table, text, [table, changes](sqlite3* db) { RebuildTable(db, table, changes); });
    }
    void versionRow(int v) { m_d[v].emplace_back(VersionRowSql(v), "tblUpdateVersion", false); }

private:
    DictUpdates& m_d;
};

// Makes a SQL string literal by doubling single quotes: O'Neil becomes 'O''Neil'.
std::string Q(const std::string& s)
{
    std::string out = "'";
    for (char ch : s) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    return out + "'";
}

const char* const kGridData = "GridColData";
const char* const kViewData = "GridColViewData";
const char* const kDefaults = "GridColDataDefaults";
const char* const kGroups = "GridColDataGroups";
const char* const kTransForm = "tblTransForm";

// The two fixed ones are TitleAlignment and visible. Order is a SQL keyword, so the column name
// must stay in double quotes.
std::string ViewDataRow(const std::string& field, const std::string& title, int width, int align, int order,
                        int view)
{
    return "insert into GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\", "
           "ViewID) values (" +
           Q(field) + ", " + Q(title) + ", " + std::to_string(width) + ", " + std::to_string(align) + ", 1, 1, " +
           std::to_string(order) + ", " + std::to_string(view) + ")";
}
// With key 0 the key column is left out of the insert. Any other key is written as given, and
// callers first make room for it with ShiftKeys.
std::string DefaultsRow(const std::string& field, const std::string& title, int width, int align, int view,
                        int key = 0)
{
    if (key)
        return "insert into GridColDataDefaults (GridColDefaults, FieldName, Title, DefaultWidth, DefaultAlignment, "
               "DefaultTitleAlignment, DefaultView) values (" +
               std::to_string(key) + ", " + Q(field) + ", " + Q(title) + ", " + std::to_string(width) + ", " +
               std::to_string(align) + ", 1, " + std::to_string(view) + ")";
    return "insert into GridColDataDefaults (FieldName, Title, DefaultWidth, DefaultAlignment, "
           "DefaultTitleAlignment, DefaultView) values (" +
           Q(field) + ", " + Q(title) + ", " + std::to_string(width) + ", " + std::to_string(align) + ", 1, " +
           std::to_string(view) + ")";
}
std::string GroupRow(const std::string& group, const std::string& field)
{
    return "insert into GridColDataGroups (GroupName, FieldName) values (" + Q(group) + ", " + Q(field) + ")";
}
std::string TransFormRow(const std::string& column, const std::string& friendly, long long length)
{
    return "insert into tblTransForm (ColumnName, FriendlyName, FieldType, FieldLength) values (" + Q(column) +
           ", " + Q(friendly) + ", 1, " + std::to_string(length) + ")";
}
// Moves the keys above a limit by a signed distance. To open a gap, rows go far up, the new row is
// inserted, and they come back one place higher: with (800, 29) key 30 becomes 830, and with
// (-799, 800) it returns as 31. A direct shift by one could run into the neighbour not yet moved,
// as SQLite checks uniqueness row by row.
std::string ShiftKeys(int by, int above)
{
    return "update GridColDataDefaults set GridColDefaults = GridColDefaults " +
           std::string(by < 0 ? "- " : "+ ") + std::to_string(by < 0 ? -by : by) + " where GridColDefaults > " +
           std::to_string(above);
}

const char* const kWarrantyParts[] = {"StartDate", "ExpDate", "Limit", "LimitUnits",
                                      "Actual",    "Provider", "Tel",  "Details"};

// Two prefixes times eight parts give 16 names, from War1StartDate to War2Details. Version 17 adds
// the columns and version 18 numbers their grid rows in this same order.
std::vector<std::string> WarrantyColumns()
{
    std::vector<std::string> out;
    for (const char* w : {"War1", "War2"})
        for (const char* p : kWarrantyParts)
            out.push_back(std::string(w) + p);
    return out;
}

// USERDEFTEXT2..5, USERDEFDATE2..5, USERDEFVALUE2..5 (the later user fields).
std::vector<std::string> LaterUserFields()
{
    std::vector<std::string> out;
    for (const char* k : {"USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE"})
        for (int i = 2; i <= 5; ++i)
            out.push_back(k + std::to_string(i));
    return out;
}

} // namespace

// Builds the list afresh on each call and runs none of it. Later versions assume the tables and
// rows left by earlier ones, so they must be applied in ascending order, which is how the map
// iterates.
DictUpdates CreateDictUpdates()
{
    DictUpdates d;
    Builder b(d);

    b.add(1, "tblAssets", "SECT179LIMITSUV");
    b.versionRow(1);

    // Version 2 changes nothing but still records its row, so the numbering has no gap.
    b.versionRow(2);

    // Version 9 drops this column again, so its definition is written out here instead of being
    // taken from the final schema.
    b.action(3, "tblAssets", "ALTER TABLE tblAssets ADD COLUMN BUTTONLOCK LOGICAL", [](sqlite3* db) {
        if (!ColumnExists(db, "tblAssets", "BUTTONLOCK"))
            Exec(db, "ALTER TABLE tblAssets ADD COLUMN BUTTONLOCK LOGICAL");
    });
    // Rows whose LOCKRECORD is neither 0 nor 1, NULL included, match neither update and keep a
    // NULL BUTTONLOCK.
    b.sql(3, "tblAssets", "update tblAssets set BUTTONLOCK=0 where LOCKRECORD=0");
    b.sql(3, "tblAssets", "update tblAssets set BUTTONLOCK=1 where LOCKRECORD=1");
    b.create(3, "tblReportFilter");
    b.create(3, "tblReportFilterMultiHistory");
    b.versionRow(3);

    // The two columns left out are added by version 6, so the table first appears as it stood at
    // version 4. Versions 5 and 20 do the same with columns that versions 7, 8 and 23 add.
    b.create(4, "tblLastOpenVersion", {"VersionDatabase", "AppWorkWithVersionDatabase"});
    b.versionRow(4);

    b.create(5, "tblProjection", {"SHOW_CAPTION", "PROJECTION_YEAR"});
    b.versionRow(5);

    b.add(6, "tblLastOpenVersion", "VersionDatabase");
    b.add(6, "tblLastOpenVersion", "AppWorkWithVersionDatabase");
    b.versionRow(6);

    b.add(7, "tblProjection", "SHOW_CAPTION");
    b.versionRow(7);

    b.add(8, "tblProjection", "PROJECTION_YEAR");
    b.versionRow(8);

    b.rebuild(9, "tblAssets", "ALTER TABLE tblAssets drop column BUTTONLOCK (table rebuild)",
              {{ColumnChange::Kind::Drop, "BUTTONLOCK", {}, {}}});
    b.versionRow(9);

    // SQLite does not enforce the declared length, so descriptions longer than 100 characters are
    // copied whole.
    b.rebuild(10, "tblAssets", "ALTER TABLE tblAssets MODIFY (DESCRIPT char(100)) (table rebuild)",
              {{ColumnChange::Kind::Retype, "DESCRIPT", {}, "CHAR(100)"}});
    b.versionRow(10);

    b.create(11, "tblOptionsDB");
    b.versionRow(11);

    b.create(12, "tblAdjustments");
    b.create(12, "tblAdjAssetVals");
    b.versionRow(12);

    // The drop comes first because create skips an existing table; without it an older layout
    // would stay. The rows of the old table go with it.
    b.sql(13, "tblAdjustmentsCalc", "DROP TABLE IF EXISTS tblAdjustmentsCalc");
    b.create(13, "tblAdjustmentsCalc");
    b.versionRow(13);

    // The notes memo is not narrowed to 120 characters here: its text would be cut, and
    // it becomes a memo again two versions on. The short notes get their own column.
    b.action(14, "tblAssets", "ALTER TABLE tblAssets ADD COLUMN NOTES1 TEXT", [](sqlite3* db) {
        // NOTES_SHORT is tested too because version 16 renames NOTES1 to it; a rerun of this
        // version would otherwise bring NOTES1 back beside it.
        if (!ColumnExists(db, "tblAssets", "NOTES1") && !ColumnExists(db, "tblAssets", "NOTES_SHORT"))
            Exec(db, "ALTER TABLE tblAssets ADD COLUMN NOTES1 TEXT");
    });
    // Existing notes take their rowid as NOTES_ID.
    b.rebuild(14, "tblNotes", "ALTER TABLE tblNotes add (NOTES_ID AUTOINC) (table rebuild)",
              {{ColumnChange::Kind::AddKey, "NOTES_ID", {}, {}}});
    b.sql(14, kGridData,
          "insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
          "values ('Notes', 'Notes', 100, 0, 1, 1, 20)");
    b.sql(14, kViewData, ViewDataRow("Notes", "Notes", 100, 0, 20, 2));
    b.sql(14, kDefaults, DefaultsRow("Notes", "Notes", 100, 0, 2));
    b.versionRow(14);

    // Must precede the insert below, which adds another Notes1 row: run afterwards, the update
    // would cut that row's length from 2147483647 to 120.
    b.sql(15, kTransForm, "update tblTransForm set FieldLength=120 where ColumnName='Notes1'");
    b.sql(15, kTransForm, TransFormRow("Notes1", "Notes_All", 2147483647LL));
    b.sql(15, kViewData, ViewDataRow("Notes1", "Notes_All", 1, 0, 21, 2));
    b.sql(15, kDefaults, DefaultsRow("Notes1", "Notes_All", 1, 0, 2));
    b.sql(15, kGroups, GroupRow("Identification Info", "Notes1"));
    b.versionRow(15);

    b.rebuild(16, "tblAssets", "ALTER TABLE tblAssets MODIFY (Notes MEMO) (table rebuild)",
              {{ColumnChange::Kind::Retype, "Notes", {}, "TEXT"}});
    // Renames and retypes in one rebuild. A file without NOTES1 skips both, as the change is
    // looked up by the old name.
    b.rebuild(16, "tblAssets",
              "ALTER TABLE tblAssets RENAME COLUMN NOTES1 TO Notes_Short; MODIFY (NOTES_SHORT varchar(120)) "
              "(table rebuild)",
              {{ColumnChange::Kind::Rename, "NOTES1", "NOTES_SHORT", "VARCHAR(120)"}});
    // LIKE without a percent sign matches the whole name, ignoring ASCII case, so this removes
    // Notes but not Notes1 or Notes_Short.
    b.sql(16, kTransForm, "delete from tblTransForm where ColumnName like 'Notes'");
    b.sql(16, kTransForm, TransFormRow("Notes", "Notes", 2147483647LL));
    b.sql(16, kTransForm, "delete from tblTransForm where ColumnName like 'Notes1'");
    b.sql(16, kTransForm, TransFormRow("Notes_Short", "Notes_Short", 120));
    // The title must match as well, so a Notes column that was given another title keeps its row.
    for (const char* t : {kGridData, kViewData})
        b.sql(16, t, std::string("delete from ") + t + " where FieldName like 'Notes' and Title like 'Notes'");
    b.sql(16, kDefaults, "delete from GridColDataDefaults where FieldName like 'Notes' and Title like 'Notes'");
    for (const char* t : {kGridData, kViewData})
        b.sql(16, t, std::string("delete from ") + t + " where FieldName like 'Notes1' and Title like 'Notes_All'");
    b.sql(16, kDefaults, "delete from GridColDataDefaults where FieldName like 'Notes1' and Title like 'Notes_All'");
    b.sql(16, kGroups, "delete from GridColDataGroups where FieldName like 'Notes1'");
    b.sql(16, kViewData, ViewDataRow("Notes_Short", "Notes_Short", 100, 0, 21, 3));
    b.sql(16, kDefaults, DefaultsRow("Notes_Short", "Notes_Short", 100, 0, 3));
    b.sql(16, kGroups, GroupRow("Identification Info", "Notes_Short"));
    b.versionRow(16);

    for (const std::string& c : WarrantyColumns())
        b.add(17, "tblAssets", c);
    b.versionRow(17);

    // Removes the Notes_Short rows that version 16 added, so they can be inserted again after the
    // warranty columns.
    for (const char* t : {kViewData, kDefaults, kGroups})
        b.sql(18, t, std::string("delete from ") + t + " where lower(FieldName) like 'notes_short'");
    {
        // The 16 warranty columns take orders 21 to 36, which is why Notes_Short follows with 37.
        int order = 21;
        for (const std::string& c : WarrantyColumns()) {
            b.sql(18, kViewData, ViewDataRow(c, c, 64, 0, order++, 2));
            b.sql(18, kDefaults, DefaultsRow(c, c, 64, 0, 2));
            b.sql(18, kGroups, GroupRow("Identification Info", c));
        }
    }
    b.sql(18, kViewData, ViewDataRow("Notes_Short", "Notes_Short", 100, 0, 37, 3));
    b.sql(18, kDefaults, DefaultsRow("Notes_Short", "Notes_Short", 100, 0, 3));
    b.sql(18, kGroups, GroupRow("Identification Info", "Notes_Short"));
    b.versionRow(18);

    for (const char* stem : {"USERDEFTEXT_LABEL", "USERDEFDATE_LABEL", "USERDEFVALUE_LABEL"})
        for (int i = 2; i <= 5; ++i)
            b.add(19, "tblClient", stem + std::to_string(i));
    for (const std::string& c : LaterUserFields())
        b.add(19, "tblAssets", c);
    // The import staging table is a work table the import re-creates; a file that never
    // imported gets it here in its current layout.
    b.create(19, "tblImportAssets");
    // A staging table created just above already has these columns and the adds do nothing; one
    // left by an earlier import gains them here.
    for (const std::string& c : LaterUserFields())
        b.add(19, "tblImportAssets", c);
    for (const char* c : {"SaleExpense", "TaxPropertyType", "TaxDisposalType"})
        b.add(19, "tblAssets", c);
    // Only the unnumbered names match, as the pattern has no wildcard. Their rows return in the
    // loop further down, together with fields 2 to 5.
    for (const char* f : {"USERDEFTEXT", "USERDEFDATE", "USERDEFVALUE"})
        for (const char* t : {kViewData, kDefaults, kGroups})
            b.sql(19, t, std::string("delete from ") + t + " where FieldName like '" + f + "'");
    // Opens key 30 for SaleExpense: old key 30 waits at 830 and comes back as 31.
    b.sql(19, kDefaults, ShiftKeys(800, 29));
    b.sql(19, kDefaults, DefaultsRow("SaleExpense", "Sale Expense", 64, 2, 3, 30));
    b.sql(19, kGroups, GroupRow("Accounting", "SaleExpense"));
    b.sql(19, kDefaults, ShiftKeys(-799, 800));
    // Opens keys 32 and 33 for the two tax columns: old key 32 goes to 832 and returns as 34,
    // while 31 stays in place.
    b.sql(19, kDefaults, ShiftKeys(800, 31));
    b.sql(19, kDefaults, DefaultsRow("TaxPropertyType", "Tax Property Type", 64, 0, 3, 32));
    b.sql(19, kDefaults, DefaultsRow("TaxDisposalType", "Tax Disposal Type", 64, 0, 3, 33));
    b.sql(19, kGroups, GroupRow("Tax", "TaxPropertyType"));
    b.sql(19, kGroups, GroupRow("Tax", "TaxDisposalType"));
    b.sql(19, kDefaults, ShiftKeys(-798, 800));
    // Clears the keys from 15 upwards for the loop below. It does not move 12, 13 and 14, so those
    // must be free by now.
    b.sql(19, kDefaults, ShiftKeys(800, 14));
    {
        // Three kinds times five fields take keys 12 to 26.
        int key = 12;
        for (const char* kind : {"Text", "Date", "Value"})
            for (int i = 1; i <= 5; ++i) {
                // The first field of a kind has no number in its name but has one in its title:
                // USERDEFTEXT is shown as "User-Defined Text 1", USERDEFTEXT2 as "User-Defined
                // Text 2".
                const std::string field =
                    "USERDEF" + Upper(kind) + (i == 1 ? std::string() : std::to_string(i));
                b.sql(19, kDefaults,
                      DefaultsRow(field, "User-Defined " + std::string(kind) + " " + std::to_string(i), 64, 2, 3,
                                  key++));
                b.sql(19, kGroups, GroupRow("Identification Info", field));
            }
    }
    // Old key 15, parked at 815, lands on 35, clear of 26, the last key the loop used.
    b.sql(19, kDefaults, ShiftKeys(-780, 800));
    b.versionRow(19);

    b.create(20, "tblAssetsTemplates", {"EXPENSED"});
    b.versionRow(20);

    b.create(21, "tblMassEditDisposalsHistory");
    b.versionRow(21);

    b.create(22, "tblTasks");
    b.create(22, "tblTasksHistoryOpen");
    b.versionRow(22);

    b.add(23, "tblAssets", "EXPENSED");
    b.add(23, "tblAssetsTemplates", "EXPENSED");
    // LIKE ignores case, so this also finds the "Expensed" rows inserted below, and a rerun
    // replaces them instead of adding a second set.
    for (const char* t : {kViewData, kDefaults, kGroups})
        b.sql(23, t, std::string("delete from ") + t + " where FieldName like 'EXPENSED'");
    b.sql(23, kDefaults, DefaultsRow("Expensed", "Expensed", 64, 1, 0, 300));
    b.sql(23, kGroups, GroupRow("Accounting", "Expensed"));
    b.versionRow(23);

    return d;
}

} // namespace upd
