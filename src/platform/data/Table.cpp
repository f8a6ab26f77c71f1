/*
 * Presents one SQLite table as a data set: a list of row ids in a chosen order, with the rows
 * themselves read and written by id through m_rows. Opening resolves the order from an index name
 * or a field list into m_order; whereClause then joins range, master and filter conditions, and
 * readKeys, findPosition and storeSelects all build on it, so they agree on which rows are shown.
 * Changing the order or range while open rereads the ids, resyncs the position and notifies. Table
 * and row locks go through the database's lock object, and the prepared statements kept here are
 * dropped at close.
 */
#include "Table.h"

#include <algorithm>

#include "Database.h"
#include "LockFile.h"

#include <sqlite3.h>

namespace tdb {

namespace {
// A dot at position 0 does not count as a separator: "aux.Items" gives "aux", while "Items" and
// ".Items" both give "main". bareOf uses the same test, so the two parts of a name fit together.
QString schemaOf(const QString& t)
{
    const int dot = t.indexOf(QLatin1Char('.'));
    return dot > 0 ? t.left(dot) : QStringLiteral("main");
}
QString bareOf(const QString& t)
{
    const int dot = t.indexOf(QLatin1Char('.'));
    return dot > 0 ? t.mid(dot + 1) : t;
}
// A catalogue statement on the table's schema: the main file's layout is read once while it
// stands, another schema's each time.
std::vector<QVariantList> layoutRows(Database* db, const QString& table, const QString& sql)
{
    return schemaOf(table).compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ? db->LayoutRows(sql) : db->Rows(sql);
}
} // namespace

Table::Table(Database* db, const QString& tableName) : TableName(tableName)
{
    SetDatabase(db);
}

Table::~Table()
{
    // An exception must not leave a destructor, and a failed close must not keep the table from
    // being unregistered, or the database would hold a pointer to a destroyed object. Closing
    // happens here because this class's statements and m_rows are gone by the time the base
    // destructor runs.
    try { Close(); } catch (...) {}
    if (m_db)
        m_db->UnregisterDataSet(this);
}

void Table::SetDatabase(Database* db)
{
    if (m_db == db)
        return;
    // Close while m_db still points to the old database: internalClose needs it to release the
    // table lock, and the prepared statements belong to it.
    Close();
    if (m_db)
        m_db->UnregisterDataSet(this);
    m_db = db;
    if (m_db)
        m_db->RegisterDataSet(this);
}

bool Table::Exists() const { return m_db && m_db->IsOpen() && m_db->TableExists(TableName); }

void Table::EmptyTable()
{
    if (!m_db)
        throw EngineError(code::NotActive, QStringLiteral("No database"));
    // Deletes all rows of the table, whatever range, master or filter is in force; an open table
    // is then refreshed because its list of row ids is out of date.
    m_db->Execute(QStringLiteral("DELETE FROM %1").arg(QuoteIdent(TableName)));
    if (Active())
        Refresh();
}

std::vector<IndexDef> Table::IndexDefs() const
{
    std::vector<IndexDef> out;
    if (!m_db || !m_db->IsOpen())
        return out;
    const QString schema = QuoteIdent(schemaOf(TableName));
    const QString bare = bareOf(TableName);
    // Indexes made by AddIndex are named table_name, and the prefix is taken off for display: on
    // table Items, "Items_ByDate" is shown as "ByDate". An index without the prefix keeps its full
    // SQL name.
    const QString prefix = bare + QLatin1Char('_');
    // The values read from index_list are the name (1), the unique flag (2) and the origin (3),
    // where "pk" marks the index made for a primary key.
    for (const auto& r : layoutRows(m_db, TableName, QStringLiteral("PRAGMA %1.index_list(%2)").arg(schema, QuoteIdent(bare)))) {
        IndexDef d;
        d.sqlName = r.value(1).toString();
        d.name = d.sqlName.startsWith(prefix, Qt::CaseInsensitive) ? d.sqlName.mid(prefix.size()) : d.sqlName;
        d.unique = r.value(2).toInt() != 0;
        d.primary = r.value(3).toString() == QLatin1String("pk");
        bool allNoCase = true, anyDesc = false;
        // The values read from index_xinfo are the column name (2), descending flag (3), collation
        // (4) and key flag (5).
        for (const auto& c : layoutRows(m_db, TableName, QStringLiteral("PRAGMA %1.index_xinfo(%2)").arg(schema, QuoteIdent(d.sqlName)))) {
            if (c.value(5).toInt() == 0)
                continue;  // the rowid part
            d.fields << c.value(2).toString();
            anyDesc = anyDesc || c.value(3).toInt() != 0;
            allNoCase = allNoCase && c.value(4).toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
        }
        // The two flags sum up the columns differently: one column without NOCASE makes the index
        // case-sensitive, while one descending column is enough to mark it descending. Code that
        // needs the direction of a single column must read index_xinfo, as resolveOrder does.
        d.caseInsensitive = allNoCase && !d.fields.isEmpty();
        d.descending = anyDesc;
        out.push_back(d);
    }
    return out;
}

// Takes field names separated by semicolons, in any letter case, and replaces them by the table's
// own spelling. The names are all resolved before the statement runs, so an unknown field throws
// with nothing created. Case and direction options apply to the whole list of columns. For
// example, name "ByDate" on table "Items" creates "Items_ByDate".
void Table::AddIndex(const QString& name, const QString& fields, IndexOptions o)
{
    if (!m_db || !m_db->IsOpen())
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    const QStringList cols = m_db->ColumnNames(TableName);
    QString list;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString col;
        for (const QString& c : cols)
            if (c.compare(f.trimmed(), Qt::CaseInsensitive) == 0)
                col = c;
        if (col.isEmpty())
            throw EngineError(code::FieldNotFound, QStringLiteral("Field '%1' not found").arg(f.trimmed()));
        list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + QuoteIdent(col)
            + (o.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString()) + (o.descending ? QStringLiteral(" DESC") : QString());
    }
    if (list.isEmpty())
        throw EngineError(code::General, QStringLiteral("An index needs at least one field"));
    const QString schema = schemaOf(TableName);
    const QString sqlName = bareOf(TableName) + QLatin1Char('_') + name;
    // SQLite takes the schema on the index name and expects a bare table name after ON, so the two
    // parts of TableName are split up here.
    m_db->Execute(QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
                      .arg(o.unique ? QStringLiteral("UNIQUE ") : QString(), QuoteIdent(schema), QuoteIdent(sqlName),
                           QuoteIdent(bareOf(TableName)), list));
}

// Looks for the short name that IndexDefs reports, then drops by the SQL name, which may carry the
// table prefix. The first match is dropped and the search ends; no match throws.
void Table::DeleteIndex(const QString& name)
{
    for (const IndexDef& d : IndexDefs())
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) {
            m_db->Execute(QStringLiteral("DROP INDEX %1.%2").arg(QuoteIdent(schemaOf(TableName)), QuoteIdent(d.sqlName)));
            return;
        }
    throw EngineError(code::General, QStringLiteral("Index '%1' not found").arg(name));
}

// Turns the chosen index or field list into order columns. An index name wins over a field list,
// and may be the short or the SQL name. An empty result means row-id order, which readKeys treats
// as a special case; an unknown index or field throws rather than falling back to that order.
std::vector<Table::OrderCol> Table::resolveOrder() const
{
    std::vector<OrderCol> out;
    if (!m_indexName.isEmpty()) {
        for (const IndexDef& d : IndexDefs())
            if (d.name.compare(m_indexName, Qt::CaseInsensitive) == 0 || d.sqlName.compare(m_indexName, Qt::CaseInsensitive) == 0) {
                const QString schema = QuoteIdent(schemaOf(TableName));
                for (const auto& c : layoutRows(m_db, TableName, QStringLiteral("PRAGMA %1.index_xinfo(%2)").arg(schema, QuoteIdent(d.sqlName)))) {
                    // Entries that are not key columns, such as the rowid, are skipped; orderBy
                    // adds the rowid itself.
                    if (c.value(5).toInt() == 0)
                        continue;
                    OrderCol oc;
                    oc.name = c.value(2).toString();
                    oc.desc = c.value(3).toInt() != 0;
                    oc.noCase = c.value(4).toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
                    out.push_back(oc);
                }
                return out;
            }
        throw EngineError(code::General, QStringLiteral("Index '%1' not found").arg(m_indexName));
    }
    if (!m_indexFields.isEmpty()) {
        const QStringList cols = m_db->ColumnNames(TableName);
        for (const QString& f : m_indexFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            OrderCol oc;
            for (const QString& c : cols)
                if (c.compare(f.trimmed(), Qt::CaseInsensitive) == 0)
                    oc.name = c;
            if (oc.name.isEmpty())
                throw EngineError(code::FieldNotFound, QStringLiteral("Field '%1' not found").arg(f.trimmed()));
            // Follow a case-insensitive index on the same leading field when there is one.
            for (const IndexDef& d : IndexDefs())
                if (!d.fields.isEmpty() && d.fields[0].compare(oc.name, Qt::CaseInsensitive) == 0 && d.caseInsensitive)
                    oc.noCase = true;
            out.push_back(oc);
        }
    }
    return out;
}

QStringList Table::IndexFieldList() const
{
    QStringList out;
    // An open table answers with the order its rows are in; a closed one works it out afresh,
    // which can throw for an unknown index or field.
    for (const OrderCol& c : (Active() ? m_order : resolveOrder()))
        out << c.name;
    return out;
}

// Ends with the rowid so that rows equal in the order columns still have one definite sequence. A
// descending, case-insensitive Name gives ORDER BY Name COLLATE NOCASE DESC, rowid; an empty order
// gives ORDER BY rowid.
QString Table::orderBy(const std::vector<OrderCol>& order) const
{
    QString s;
    for (const OrderCol& c : order)
        s += QuoteIdent(c.name) + (c.noCase ? QStringLiteral(" COLLATE NOCASE") : QString()) + (c.desc ? QStringLiteral(" DESC") : QString())
            + QStringLiteral(", ");
    return QStringLiteral(" ORDER BY ") + s + QStringLiteral("rowid");
}

const QString& Table::quotedTable() const
{
    // Asked for every read of the row ids (a range moved from asset to asset): quoted once
    // for the name it was quoted from.
    if (m_quotedTable.isEmpty() || m_quotedFor != TableName) {
        m_quotedTable = QuoteIdent(TableName);
        m_quotedFor = TableName;
    }
    return m_quotedTable;
}

const QString& Table::bareTable() const
{
    // Asked at every row lock and unlock.
    if (m_bareFor != TableName || m_bareTable.isEmpty()) {
        m_bareTable = bareOf(TableName);
        m_bareFor = TableName;
    }
    return m_bareTable;
}

void Table::reorder()
{
    if (!Active())
        return;
    // Comes before the order and the row ids are replaced, so that they do not change under a row
    // still being edited.
    CheckBrowseMode();
    m_order = resolveOrder();
    m_orderSql = orderBy(m_order);
    // The column numbers cached by currentOrder belong to the old order and must be worked out
    // again.
    m_orderKeysReady = false;
    // Taken before the ids are reread, since the row's place in the list changes with the order;
    // its key still identifies it afterwards.
    const Bookmark bm = GetBookmark();
    rereadKeys();
    resync(bm.key, 0);
    notify(DataEvent::DataSetChanged);
}

void Table::SetIndexName(const QString& name)
{
    m_indexName = name;
    // The name and the field list exclude each other: each setter clears the other one, so
    // resolveOrder follows the latest choice. On a closed table the choice is just kept until it
    // opens.
    m_indexFields.clear();
    reorder();
}

void Table::SetIndexFieldNames(const QString& fields)
{
    m_indexFields = fields;
    m_indexName.clear();
    reorder();
}

// The bounds go by position with the columns of the current order: start[0] and end[0] limit the
// first order column, and so on. An invalid value leaves that side of the column open. On a closed
// table the range is kept and applies when the row ids are first read.
void Table::SetRange(const QVariantList& start, const QVariantList& end)
{
    m_hasRange = true;
    m_rangeStart = start;
    m_rangeEnd = end;
    if (Active()) {
        CheckBrowseMode();
        rereadKeys();
        // Unlike CancelRange, no bookmark is passed on: the position is not tied to the row that
        // was current before the range.
        resync(0, 0);
        notify(DataEvent::DataSetChanged);
    }
}

void Table::CancelRange()
{
    // Without a range there is nothing to undo, and rereading the ids and notifying would be
    // wasted work.
    if (!m_hasRange)
        return;
    m_hasRange = false;
    m_rangeStart.clear();
    m_rangeEnd.clear();
    if (Active()) {
        CheckBrowseMode();
        const Bookmark bm = GetBookmark();
        rereadKeys();
        resync(bm.key, 0);
        notify(DataEvent::DataSetChanged);
    }
}

// Returns " WHERE ..." or an empty string, and adds the values to params in the order of their
// question marks. A caller that appends further conditions must add its own values after this
// call, or they bind to the wrong places.
QString Table::whereClause(Params& params) const
{
    QStringList conds;
    if (m_hasRange) {
        // Each column is limited on its own, not as part of a combined key. With start (A, 5) and
        // end (C, 9), the row (B, 3) is left out although B lies between A and C, because 3 is
        // below 5. Bounds beyond the number of order columns are ignored.
        for (int i = 0; i < int(m_order.size()); ++i) {
            const QString col = QuoteIdent(m_order[i].name) + (m_order[i].noCase ? QStringLiteral(" COLLATE NOCASE") : QString());
            const Field* f = FindField(m_order[i].name);
            if (i < m_rangeStart.size() && m_rangeStart[i].isValid()) {
                conds << col + QStringLiteral(" >= ?");
                params.Add(f ? f->Canonical(m_rangeStart[i]) : m_rangeStart[i]);
            }
            if (i < m_rangeEnd.size() && m_rangeEnd[i].isValid()) {
                conds << col + QStringLiteral(" <= ?");
                params.Add(f ? f->Canonical(m_rangeEnd[i]) : m_rangeEnd[i]);
            }
        }
    }
    if (MasterSource()) {
        const std::vector<QVariant> mv = masterValues();
        const QStringList detail = detailFieldList();
        // Master values pair with detail names by position. A detail column that is part of the
        // order is compared with that order's case rule, so the condition fits the index being
        // followed.
        for (int i = 0; i < int(mv.size()); ++i) {
            const QString name = detail.value(i).trimmed();
            bool noCase = false;
            for (const OrderCol& c : m_order)
                if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                    noCase = c.noCase;
            const Field* f = FindField(name);
            if (!f)
                throw EngineError(code::FieldNotFound, QStringLiteral("Field '%1' not found").arg(name));
            conds << QuoteIdent(f->FieldName()) + (noCase ? QStringLiteral(" COLLATE NOCASE") : QString()) + QStringLiteral(" = ?");
            params.Add(f->Canonical(mv[i]));
        }
    }
    if (Filtered() && !Filter.trimmed().isEmpty())
        conds << QLatin1Char('(') + Filter + QLatin1Char(')');
    return conds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
}

void Table::internalOpen(std::vector<ColumnInfo>& columns)
{
    if (!m_db || !m_db->IsOpen())
        throw EngineError(code::NotActive, QStringLiteral("Database is not open"));
    // Comes first because a table that does not exist throws here, before any lock is taken. Later
    // failures, a refused lock included, close m_rows again so that a failed open leaves no rows
    // object open.
    m_rows.Open(m_db, TableName, columns);
    try {
        m_order = resolveOrder();
        m_orderSql = orderBy(m_order);
        m_orderKeysReady = false;
        if (!m_rows.IsMemory() && m_db->Locks() && !m_db->IsReadOnly()) {
            if (!m_db->Locks()->LockTable(bareOf(TableName), Exclusive))
                throw EngineError(code::TableLocked, QStringLiteral("Table %1 is locked by another user").arg(TableName));
            m_tableLocked = true;
            // Remembers the mode the lock was taken in, so that internalClose releases that same
            // mode even if Exclusive has been changed since.
            m_lockedExclusive = Exclusive;
        }
    } catch (...) {
        m_rows.Close();
        throw;
    }
}

void Table::internalClose()
{
    m_orderKeysReady = false;
    // Each statement is dropped together with its text; a text left behind would no longer
    // describe a prepared statement.
    m_keysStmt.reset();
    m_keysSql.clear();
    m_findStmt.reset();
    m_findSql.clear();
    m_selectsStmt.reset();
    m_selectsSql.clear();
    if (m_tableLocked && m_db && m_db->Locks())
        m_db->Locks()->UnlockTable(bareOf(TableName), m_lockedExclusive);
    m_tableLocked = false;
    m_rows.Close();
}

// Gives the ids of the shown rows in display order, trying the cheapest way first: the ids the
// database has kept for a whole main-file table, then a gapless run worked out from three numbers,
// and last a query that walks the ids.
std::vector<qint64> Table::readKeys()
{
    Params p;
    // Row-id order is put in place here: "ORDER BY rowid" walks the table itself, every page
    // of every row, where without it the engine reads the row ids from its narrowest index.
    const bool rowidOrder = m_order.empty();
    const QString where = whereClause(p);
    // Every row in row-id order: the ids the selects over the table read next are these.
    const bool wholeTable = rowidOrder && where.isEmpty() && m_rows.IsMain();
    std::vector<qint64> keys;
    if (wholeTable && m_db->KeptRowIds(TableName, keys))
        return keys;
    if (rowidOrder && where.isEmpty()) {
        // Distinct row ids as many as the numbers from the first to the last are those
        // numbers: counting them (from the narrowest index, no row read) and looking up the
        // first and the last costs a small part of walking a large table's ids one by one.
        // One statement, so all three are of the same moment of the file.
        // Anything that cannot be asked so (a view) is left to the walk below.
        bool run = false;
        qint64 count = 0, first = 0, last = 0;
        try {
            Statement span(*m_db, QStringLiteral("SELECT (SELECT count(*) FROM %1), (SELECT min(rowid) FROM %1), "
                                                 "(SELECT max(rowid) FROM %1)")
                                      .arg(quotedTable()));
            if (span.Step()) {
                count = span.Int64(0);
                first = span.Int64(1);
                last = span.Int64(2);
                // Ids 5, 6, 7, 8 give 8 - 5 + 1 = 4, equal to the count, so they are a run; ids 5,
                // 6, 9 give 5 against a count of 3 and are walked. The subtraction is unsigned
                // because a span from a very negative to a very large id would overflow a signed
                // one. An empty table has a count of 0 and is no run.
                run = count > 0 && sqlite3_column_type(span.Handle(), 1) == SQLITE_INTEGER &&
                      quint64(last) - quint64(first) + 1 == quint64(count);
            }
            span.Reset();
        } catch (const EngineError&) {
            run = false;
        }
        if (run) {
            keys.resize(size_t(count));
            for (qint64 i = 0; i < count; ++i)
                keys[size_t(i)] = first + i;
            if (wholeTable)
                m_db->KeepRowIds(TableName, keys);
            return keys;
        }
    }
    const QString sql = QStringLiteral("SELECT rowid FROM %1%2%3")
                            .arg(quotedTable(), where, rowidOrder ? QString() : m_orderSql);
    // A range moved from row to row reads the same statement with new values: keep it prepared
    // (reset after each read, so it holds nothing between reads).
    if (!m_keysStmt || sql != m_keysSql) {
        // The old statement and text go before the new one is prepared: if preparing throws, the
        // next call finds no statement and prepares again instead of reusing a stale one.
        m_keysStmt.reset();
        m_keysSql.clear();
        m_keysStmt = std::make_unique<Statement>(*m_db, sql);
        m_keysSql = sql;
    }
    Statement& st = *m_keysStmt;
    // Resetting a statement keeps its bound values, so they are cleared before the new ones go in.
    sqlite3_clear_bindings(st.Handle());
    st.Bind(p);
    try {
        while (st.Step())
            keys.push_back(st.Int64(0));
    } catch (...) {
        // A statement left in the middle of its rows would keep a read open on the database, so it
        // is reset on failure too.
        st.Reset();
        throw;
    }
    st.Reset();
    // Without ORDER BY the ids can arrive in the order of whichever index was read. Row-id order
    // is what the caller and the kept ids rely on, so they are sorted unless they already are.
    if (rowidOrder && !std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    if (wholeTable)
        m_db->KeepRowIds(TableName, keys);
    return keys;
}

void Table::fetchRows(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out)
{
    m_rows.Fetch(keys, count, out);
}

void Table::fetchSomeColumns(const qint64* keys, int count, const std::vector<int>& columns,
                             std::vector<std::pair<qint64, RowBuffer>>& out)
{
    m_rows.FetchColumns(keys, count, columns, out);
}

qint64 Table::internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    return m_rows.Insert(cols, values);
}

void Table::internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    m_rows.Update(key, cols, values);
}

void Table::internalDelete(qint64 key) { m_rows.Delete(key); }

// Does nothing where row locks do not apply: in-memory tables, a database without a lock object or
// opened read-only, and a session that holds exclusive presence. Otherwise a refused lock throws,
// so returning normally means the edit may go on.
void Table::lockRow(qint64 key)
{
    if (m_editWithoutRowLock)
        return;
    if (m_rows.IsMemory() || !m_db->Locks() || m_db->IsReadOnly() || m_db->Locks()->HoldsExclusivePresence())
        return;
    if (!m_db->Locks()->LockRow(bareTable(), key))
        throw EngineError(code::RowLocked, QStringLiteral("Record is locked by another user"));
}

void Table::unlockRow(qint64 key)
{
    if (m_editWithoutRowLock)
        return;
    // These tests must stay the same as in lockRow, so that a row whose lock was skipped is not
    // unlocked and one that was locked is.
    if (m_rows.IsMemory() || !m_db->Locks() || m_db->IsReadOnly() || m_db->Locks()->HoldsExclusivePresence())
        return;
    m_db->Locks()->UnlockRow(bareTable(), key);
}

// False also comes back where row locks do not apply, so it does not by itself mean that another
// user holds a row.
bool Table::LockAllRows()
{
    if (m_rows.IsMemory() || !m_db || !m_db->Locks() || m_db->IsReadOnly() || m_db->Locks()->HoldsExclusivePresence())
        return false;
    return m_db->Locks()->LockAllRows(bareOf(TableName));
}

bool Table::CurrentRowLockedByOther()
{
    // A read-only database is not excluded here, unlike in lockRow: asking about another user's
    // lock takes none.
    if (!Active() || m_rows.IsMemory() || !m_db || !m_db->Locks() || m_db->Locks()->HoldsExclusivePresence())
        return false;
    const qint64 key = currentKey();
    return key > 0 && m_db->Locks()->RowLockedByOther(bareOf(TableName), key);
}

void Table::UnlockAllRows()
{
    if (m_db && m_db->Locks())
        m_db->Locks()->UnlockAllRows(bareOf(TableName));
}

bool Table::storeStamp(StoreStamp& out) { return !m_rows.IsMemory() && m_rows.Stamp(out); }

bool Table::canModify() const { return !ReadOnly && m_db && !m_db->IsReadOnly(); }

std::vector<OrderKey> Table::currentOrder() const
{
    // Asked at every post: worked out once per order (the columns do not change while open).
    if (m_orderKeysReady)
        return m_orderKeys;
    // Fills the cached list in place and marks it ready at the end; reorder and internalOpen clear
    // the mark when the order changes.
    std::vector<OrderKey>& out = m_orderKeys;
    out.clear();
    for (const OrderCol& c : m_order) {
        OrderKey k;
        const Field* f = FindField(c.name);
        // The field's index is a first guess; a column of the same name in Columns() replaces it
        // with its position there. A name found in neither stays -1.
        k.col = f ? f->Index() : -1;
        for (int i = 0; i < int(Columns().size()); ++i)
            if (Columns()[i].name.compare(c.name, Qt::CaseInsensitive) == 0)
                k.col = i;
        k.descending = c.desc;
        k.noCase = c.noCase;
        out.push_back(k);
    }
    m_orderKeysReady = true;
    return out;
}

QStringList Table::detailFieldList() const
{
    // DetailFields, else the fields of the current index, else the master's names.
    QStringList detail = DetailFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const int n = int(MasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts).size());
    if (detail.isEmpty())
        for (const OrderCol& c : m_order)
            detail << c.name;
    // Too few names for the master fields replaces the list as a whole. With MasterFields "A;B"
    // and an index on one column, 1 is less than 2, so the detail names become A and B. Surplus
    // names do no harm, as whereClause goes by the master values.
    if (detail.size() < n)
        detail = MasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return detail;
}

bool Table::hasSelection() const
{
    // The last three tests match the three sources of whereClause; a new kind of condition there
    // has to be added here as well.
    return DataSet::hasSelection() || m_hasRange || MasterSource() || (Filtered() && !Filter.trimmed().isEmpty());
}

// Answers whether the row with this key belongs to the shown rows: 1 for yes, 0 for no, -1 when a
// look-up of one row cannot settle it and the ids must be read again.
int Table::storeSelects(qint64 key)
{
    // The row is asked the condition the keys are read with: one look-up by its row id.
    // A condition that reads other tables may hold for other rows now: read the keys again.
    if (Filtered() && Filter.contains(QLatin1String("select"), Qt::CaseInsensitive))
        return -1;
    Params p;
    const QString where = whereClause(p);
    if (where.isEmpty())
        return 1;
    // The extra condition can follow with AND because an empty where has already returned. Its
    // question mark is the last one, so the key is added after the values from whereClause.
    const QString sql = QStringLiteral("SELECT rowid FROM %1%2 AND rowid = ?").arg(quotedTable(), where);
    if (!m_selectsStmt || sql != m_selectsSql) {
        m_selectsStmt.reset();
        m_selectsSql.clear();
        m_selectsStmt = std::make_unique<Statement>(*m_db, sql);
        m_selectsSql = sql;
    }
    p.Add(QVariant(key));
    Statement& st = *m_selectsStmt;
    sqlite3_clear_bindings(st.Handle());
    st.Bind(p);
    bool found = false;
    try {
        found = st.Step();
    } catch (...) {
        st.Reset();
        throw;
    }
    st.Reset();
    return found ? 1 : 0;
}

int Table::findPosition(const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o)
{
    // Let SQLite find the matches in the current order; take the first one we show.
    Params p;
    QString where = whereClause(p);
    QStringList conds;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field* f = fields[i];
        // A calculated field is no column of the table, so SQL cannot search it and the base class
        // does the whole search.
        if (f->Calculated())
            return DataSet::findPosition(fields, values, o);
        const QString col = QuoteIdent(f->FieldName());
        const QVariant v = f->Canonical(values.value(int(i)));
        // A comparison with = NULL matches no row in SQL, so a missing value needs IS NULL.
        if (!v.isValid()) {
            conds << col + QStringLiteral(" IS NULL");
        } else if (v.metaType().id() == QMetaType::QString) {
            // A partial search has two question marks, one for the length and one for the
            // comparison, so the same text is added twice: here and after the branch. "Pum"
            // compares the first 3 characters of the column and finds "Pump 3".
            if (o.partialKey) {
                if (o.caseInsensitive)
                    conds << QStringLiteral("lower(substr(%1, 1, length(?))) = lower(?)").arg(col);
                else
                    conds << QStringLiteral("substr(%1, 1, length(?)) = ?").arg(col);
                p.Add(v);
            } else {
                conds << col + (o.caseInsensitive ? QStringLiteral(" = ? COLLATE NOCASE") : QStringLiteral(" = ?"));
            }
            p.Add(v);
        } else if (v.metaType().id() == QMetaType::Bool) {
            conds << col + QStringLiteral(" = ?");
            p.Add(QVariant(qlonglong(v.toBool() ? 1 : 0)));
        } else {
            conds << col + QStringLiteral(" = ?");
            p.Add(v);
        }
    }
    where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + conds.join(QStringLiteral(" AND "));
    // A locate repeated with other values (one asset after another) runs the same statement:
    // it stays prepared, reset after each search so it holds nothing between them.
    const QString sql = QStringLiteral("SELECT rowid FROM %1%2%3").arg(quotedTable(), where, m_orderSql);
    if (!m_findStmt || sql != m_findSql) {
        m_findStmt.reset();
        m_findSql.clear();
        m_findStmt = std::make_unique<Statement>(*m_db, sql);
        m_findSql = sql;
    }
    Statement& st = *m_findStmt;
    sqlite3_clear_bindings(st.Handle());
    st.Bind(p);
    int found = -1;
    try {
        // Matches come in display order, so the first one with a place in the list is the earliest
        // shown. A match not in the list, such as a row added since the ids were read, gives a
        // negative position and the search goes on; with no match left the result is -1.
        while (found < 0 && st.Step())
            found = positionOfKey(st.Int64(0));
    } catch (...) {
        st.Reset();
        throw;
    }
    st.Reset();
    return found;
}

} // namespace tdb
