/*
 * Reads and writes the rows of one SQLite table by row id, through statements that are compiled on
 * first use and kept until the table is closed. Open must succeed first: it works out the column
 * list, and the statements are later built from the names it stored. Both kinds of fetch end in
 * fetchWith, which cuts the keys into batches and appends a buffer per row found, while inserts
 * and updates look up their statement by the set of columns written. Stamp gathers version and
 * change counts, for tables of the main file only.
 */
#include "SqlRows.h"

#include "Database.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace tdb {

namespace {
// Also the fixed number of parameters in the IN list of a block read, so one compiled statement
// serves batches of different lengths.
constexpr int Block = 64;
}

// An invalid result stands both for NULL and for a default that is not a plain literal;
// isNullDefault tells the two apart. For example, 'it''s' gives the text it's, and TRUE gives the
// integer 1.
QVariant ParseDefaultLiteral(const QString& d)
{
    QString s = d.trimmed();
    // Nested brackets come off one pair a turn: ((5)) becomes (5), then 5.
    while (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')')))
        s = s.mid(1, s.size() - 2).trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\'')))
        return QVariant(s.mid(1, s.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
    if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) return QVariant(qlonglong(1));
    if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) return QVariant(qlonglong(0));
    bool ok = false;
    // Whole numbers are tried first so that 10 stays an integer; 1e3 fails here and becomes the
    // double 1000 below.
    const qlonglong i = s.toLongLong(&ok);
    if (ok) return QVariant(i);
    const double f = s.toDouble(&ok);
    if (ok) return QVariant(f);
    return QVariant();  // expressions such as CURRENT_DATE are left to SQLite
}

namespace {
// DEFAULT NULL, however written: a new row stores NULL where nothing is written.
bool isNullDefault(const QString& d)
{
    QString s = d.trimmed();
    while (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')')))
        s = s.mid(1, s.size() - 2).trimmed();
    return s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0;
}
} // namespace

SqlRows::~SqlRows() { Close(); }

// May be called repeatedly, and on an object never opened: finalizing a null statement does
// nothing, and the pointers are cleared after use.
void SqlRows::Close()
{
    finalizeReads(m_all);
    finalizeReads(m_some);
    sqlite3_finalize(m_delete);
    sqlite3_finalize(m_dataVersion);
    m_delete = m_dataVersion = nullptr;
    m_someColumns.clear();
    m_changes = nullptr;
    for (auto& u : m_updates)
        sqlite3_finalize(u.second);
    m_updates.clear();
    // Clearing the map invalidates iterators to its entries, and cached() looks through this one
    // unless it equals end().
    m_lastUpdate = m_updates.end();
    for (auto& u : m_inserts)
        sqlite3_finalize(u.second);
    m_inserts.clear();
    m_lastInsert = m_inserts.end();
    m_db = nullptr;
}

// Closes the previous table first, so a failure in either of the two checks below leaves the
// object closed, with the caller's columns untouched.
void SqlRows::Open(Database* db, const QString& table, std::vector<ColumnInfo>& columns)
{
    Close();
    if (!db || !db->IsOpen())
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    QString schema = QStringLiteral("main"), name = table;
    const int dot = table.indexOf(QLatin1Char('.'));
    // "aux.Orders" splits into aux and Orders; a name without a dot belongs to main.
    if (dot > 0) {
        schema = table.left(dot);
        name = table.mid(dot + 1);
    }
    m_memory = schema.compare(QLatin1String("MEMORY"), Qt::CaseInsensitive) == 0;
    m_main = schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0;
    // The main file's layout is read once while it stands (LayoutRows); the others' each time.
    const auto layoutRows = [db, &schema](const QString& sql, const QVariantList& values = {}) {
        return schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ? db->LayoutRows(sql, values) : db->Rows(sql, Params::Positional(values));
    };
    const auto info = layoutRows(QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteIdent(schema), QuoteIdent(name)));
    // SQLite answers table_info for an unknown table with no rows rather than an error.
    if (info.empty())
        throw EngineError(code::General, QStringLiteral("Table '%1' does not exist").arg(table));
    m_db = db;
    m_table = table;
    m_quoted = QuoteIdent(table);
    m_names.clear();
    columns.clear();
    // Whether a new row stores what its insert writes (by the columns' affinities): not when
    // the table's own rules may store something else (a conflict resolved by replacing, a
    // strict table's ANY columns), nor in an in-memory table (no stamp tells its changes).
    bool plainRules = false;
    int keyColumns = 0;
    // Set when index_list gives an index the origin "pk", that is, one made for the primary key.
    bool keyIndexed = false;
    if (!m_memory) {
        const QString master = schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("sqlite_temp_master")
            : QuoteIdent(schema) + QStringLiteral(".sqlite_master");
        const auto def = layoutRows(QStringLiteral("SELECT sql FROM %1 WHERE type = 'table' AND name = ? COLLATE NOCASE").arg(master),
                                    {name});
        if (def.size() == 1) {
            const QString sql = def[0].value(0).toString();
            static const QRegularExpression replacing(QStringLiteral("\\bCONFLICT\\s+REPLACE\\b"),
                                                      QRegularExpression::CaseInsensitiveOption);
            // Table options stand after the last closing bracket, so a column that happens to be
            // called strict does not count. "CREATE TABLE t(a ANY) STRICT" leaves " STRICT".
            const QString tail = sql.mid(sql.lastIndexOf(QLatin1Char(')')) + 1);
            plainRules = !sql.isEmpty() && !replacing.match(sql).hasMatch()
                && !tail.contains(QLatin1String("STRICT"), Qt::CaseInsensitive)
                && !tail.contains(QLatin1String("ROWID"), Qt::CaseInsensitive);
        }
        // A key of more than one column, or one declared descending, is not the row id's
        // alias: the table keeps an index for it.
        for (const auto& r : layoutRows(QStringLiteral("PRAGMA %1.index_list(%2)").arg(QuoteIdent(schema), QuoteIdent(name))))
            keyIndexed = keyIndexed || r.value(3).toString() == QLatin1String("pk");
        // Field 5 of table_info is the column's place in the primary key, counted from 1, and 0
        // outside it. A key on (a, b) gives 1 and 2, so two columns are counted.
        for (const auto& r : info)
            keyColumns += r.value(5).toInt() > 0 ? 1 : 0;
    }
    QString list;
    for (const auto& r : info) {
        ColumnInfo c;
        c.name = r.value(1).toString();
        const QString decl = r.value(2).toString();
        c.type = FieldTypeFromDecl(decl, &c.size);
        // Only the exact type INTEGER can make a key the row id's alias; INT does not. An INTEGER
        // column of a composite key passes this test too, and the key counts gathered above then
        // keep it from being marked RowId.
        if (r.value(5).toInt() > 0 && decl.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            c.type = FieldType::AutoInc;
        if (c.type == FieldType::Unknown)
            c.type = FieldType::String;
        // The row id's alias refuses what is not an integer: its stored form is left to the file.
        c.affinity = c.type == FieldType::AutoInc ? AffinityUnknown : AffinityOfDecl(decl);
        c.defaultValue = ParseDefaultLiteral(r.value(4).toString());
        // A default such as CURRENT_DATE matches neither branch, so newValue keeps its initial
        // state.
        if (plainRules) {
            const QVariant given = r.value(4);
            if (c.type == FieldType::AutoInc)
                c.newValue = keyColumns == 1 && !keyIndexed ? ColumnInfo::NewValue::RowId : ColumnInfo::NewValue::Unknown;
            else if (given.isNull() || c.defaultValue.isValid() || isNullDefault(given.toString()))
                c.newValue = ColumnInfo::NewValue::Written;   // no default, or one the dataset writes
        }
        columns.push_back(c);
        m_names << c.name;
        // The leading comma lets the list follow "SELECT rowid" directly. The row id is then
        // result column 0, and the table's column n is result column n + 1.
        list += QStringLiteral(", ") + QuoteIdent(c.name);
    }
    m_all = prepareReads(list);
}

// Compiles nothing; it only records the list. readStatement compiles each form when a fetch first
// needs it.
SqlRows::Reads SqlRows::prepareReads(const QString& list)
{
    Reads r;
    r.list = list;
    r.set = true;
    return r;
}

// The member pointer picks one of three slots in r. st refers to that slot, so assigning to it is
// what keeps the statement for the next call.
sqlite3_stmt* SqlRows::readStatement(Reads& r, sqlite3_stmt* Reads::*which)
{
    sqlite3_stmt*& st = r.*which;
    if (st)
        return st;
    if (which == &Reads::block) {
        QString in;
        for (int i = 0; i < Block; ++i)
            in += i ? QStringLiteral(",?") : QStringLiteral("?");
        st = prepare(QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid IN (%3)").arg(r.list, m_quoted, in));
    } else if (which == &Reads::one) {
        st = prepare(QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid = ?").arg(r.list, m_quoted));
    } else {
        st = prepare(QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid BETWEEN ? AND ?").arg(r.list, m_quoted));
    }
    return st;
}

// The final assignment also drops the set flag, which makes FetchColumns build its list anew.
void SqlRows::finalizeReads(Reads& r)
{
    sqlite3_finalize(r.block);
    sqlite3_finalize(r.one);
    sqlite3_finalize(r.run);
    r = Reads();
}

bool SqlRows::Stamp(StoreStamp& out)
{
    if (!m_db || !m_main || !m_db->IsOpen())
        return false;
    if (!m_db->KeptDataVersion(out.dataVersion)) {
        if (!m_dataVersion)
            m_dataVersion = prepare(QStringLiteral("PRAGMA main.data_version"));
        const int rc = sqlite3_step(m_dataVersion);
        out.dataVersion = rc == SQLITE_ROW ? sqlite3_column_int64(m_dataVersion, 0) : -1;
        sqlite3_reset(m_dataVersion);
        if (rc != SQLITE_ROW)
            return false;
        m_db->KeepDataVersion(out.dataVersion);
    }
    // The counter is found once and then read through the pointer until Close. Without a dot,
    // indexOf gives -1 and mid(0) keeps the whole name.
    if (!m_changes)
        m_changes = m_db->TableChangeCounter(m_table.mid(m_table.indexOf(QLatin1Char('.')) + 1));
    out.changes = *m_changes;
    out.uncounted = m_db->UncountedChanges();
    out.rollbacks = m_db->RollbackCount();
    return true;
}

sqlite3_stmt* SqlRows::prepare(const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray b = sql.toUtf8();
    // The length includes the closing zero byte, which spares SQLite a copy of the text.
    const int rc = sqlite3_prepare_v2(m_db->Handle(), b.constData(), b.size() + 1, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        m_db->Throw(rc);
    }
    return st;
}

void SqlRows::Fetch(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out)
{
    fetchWith(m_all, keys, count, nullptr, out);
}

void SqlRows::FetchColumns(const qint64* keys, int count, const std::vector<int>& columns,
                           std::vector<std::pair<qint64, RowBuffer>>& out)
{
    // Only the latest column set keeps its statements. The set flag is needed because an empty
    // list on the first call would equal the empty m_someColumns.
    if (!m_some.set || columns != m_someColumns) {
        finalizeReads(m_some);
        m_someColumns.clear();
        QString list;
        for (const int c : columns)
            list += QStringLiteral(", ") + QuoteIdent(m_names.at(c));
        m_some = prepareReads(list);
        m_someColumns = columns;
    }
    fetchWith(m_some, keys, count, &columns, out);
}

// Appends to out without clearing it. Keys with no row are skipped, a key repeated within an IN
// batch yields one row, and the order need not follow keys, so callers must match rows by the row
// id in each pair.
void SqlRows::fetchWith(Reads& reads, const qint64* keys, int count, const std::vector<int>* columns,
                        std::vector<std::pair<qint64, RowBuffer>>& out)
{
    const int ncol = int(m_names.size());
    int done = 0;
    while (done < count) {
        const int n = count - done;
        // 129 keys are read as 64, 64 and 1, the last by the single-row statement.
        const int take = n == 1 ? 1 : std::min(n, Block);
        bool run = take > 1;
        // Keys 5, 6, 7 form a run and are read as one range; 5, 7, 8 do not, since a range would
        // also return row 6.
        for (int i = 1; run && i < take; ++i)
            run = keys[done + i] == keys[done + i - 1] + 1;
        sqlite3_stmt* st;
        if (take == 1) {
            st = readStatement(reads, &Reads::one);
            sqlite3_bind_int64(st, 1, keys[done]);
        } else if (run) {
            st = readStatement(reads, &Reads::run);
            sqlite3_bind_int64(st, 1, keys[done]);
            sqlite3_bind_int64(st, 2, keys[done + take - 1]);
        } else {
            st = readStatement(reads, &Reads::block);
            // Bindings survive a reset, so every parameter is set again. For keys 10, 12, 15 the
            // places from the third to the last all hold 15; otherwise keys of an earlier batch
            // would bring in unrelated rows.
            for (int i = 0; i < Block; ++i)
                sqlite3_bind_int64(st, i + 1, keys[done + std::min(i, take - 1)]);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // The buffer may hold an earlier row; both read methods resize the cells and clear the
            // bytes before filling them.
            out.emplace_back(sqlite3_column_int64(st, 0), TakeRowBuffer(ncol));
            if (columns)
                out.back().second.ReadStatementColumns(st, 1, *columns, ncol);
            else
                out.back().second.ReadStatement(st, 1, ncol);
        }
        // Reset comes before the error check so that a failed statement is not left active; rc
        // already holds the result.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            m_db->Throw(rc);
        done += take;
    }
}

// Returns the slot itself, by reference. A null slot tells the caller to prepare the statement and
// store it there.
sqlite3_stmt*& SqlRows::cached(std::map<std::vector<int>, sqlite3_stmt*>& cache,
                               std::map<std::vector<int>, sqlite3_stmt*>::iterator& last, const std::vector<int>& cols)
{
    // Repeating the previous column set skips the map search. Adding entries to a std::map leaves
    // this iterator valid.
    if (last == cache.end() || last->first != cols)
        last = cache.try_emplace(cols, nullptr).first;
    sqlite3_stmt*& st = last->second;
    if (!st && cache.size() > 32) {
        // Many different column sets: keep the cache small.
        for (auto& u : cache)
            if (&u.second != &st) {
                // Reached from the 33rd distinct set on. Statements are released but entries stay,
                // so the iterator and the reference to be returned remain good, and a set used
                // again is simply prepared anew.
                sqlite3_finalize(u.second);
                u.second = nullptr;
            }
    }
    return st;
}

// values[i] belongs to cols[i] and both must have the same length: a shorter list of values would
// leave the previous row's bindings in the remaining places.
qint64 SqlRows::Insert(const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    // A run of new rows posts the same columns row after row: the statement is prepared once.
    sqlite3_stmt*& st = cached(m_inserts, m_lastInsert, cols);
    if (!st) {
        // SQL has no form with an empty column list, so a row with nothing written needs its own
        // statement.
        if (cols.empty()) {
            st = prepare(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_quoted));
        } else {
            QString names, marks;
            for (size_t i = 0; i < cols.size(); ++i) {
                names += (i ? QStringLiteral(", ") : QString()) + QuoteIdent(m_names[cols[i]]);
                marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
            }
            st = prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_quoted, names, marks));
        }
    }
    for (size_t i = 0; i < values.size(); ++i)
        BindValue(st, int(i + 1), values[i]);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        m_db->Throw(rc);
    return m_db->LastInsertRowId();
}

// Needs at least one column, as an empty SET clause does not compile.
void SqlRows::Update(qint64 rowid, const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    sqlite3_stmt*& st = cached(m_updates, m_lastUpdate, cols);
    if (!st) {
        QString set;
        for (size_t i = 0; i < cols.size(); ++i)
            set += (i ? QStringLiteral(", ") : QString()) + QuoteIdent(m_names[cols[i]]) + QStringLiteral(" = ?");
        st = prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(m_quoted, set));
    }
    for (size_t i = 0; i < values.size(); ++i)
        BindValue(st, int(i + 1), values[i]);
    // The row id takes the place after the values: with three columns it is parameter 4.
    sqlite3_bind_int64(st, int(values.size() + 1), rowid);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        m_db->Throw(rc);
    // SQLite counts a matched row even if its new values equal the old ones, so zero means no row
    // had this id.
    if (m_db->Changes() == 0)
        throw EngineError(code::EditRowDeleted, QStringLiteral("Record has been deleted by another user"));
}

// Unlike Update, deleting a row id that no longer exists raises no error.
void SqlRows::Delete(qint64 rowid)
{
    if (!m_delete)
        m_delete = prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(m_quoted));
    sqlite3_bind_int64(m_delete, 1, rowid);
    const int rc = sqlite3_step(m_delete);
    sqlite3_reset(m_delete);
    if (rc != SQLITE_DONE)
        m_db->Throw(rc);
}

} // namespace tdb
