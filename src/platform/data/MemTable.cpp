/*
 * Keeps a dataset's rows in process memory, as flat arrays of cell kinds and values with one
 * shared byte store for texts and blobs. A row's key is its slot number, which stays the same
 * through sorting, updates and deletes of other rows. Opening turns the field definitions into
 * columns, readKeys lists the live slots in the wanted order, and fetchRows copies slots out for
 * the dataset. Edits write new bytes at the end of the store and count the old ones as dead until
 * compactBytes rewrites it. Loading from another dataset appends rows, straight from SQLite when
 * the source allows it and otherwise field by field.
 */
#include "MemTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace tdb {

MemTable::MemTable() = default;

MemTable::~MemTable()
{
    // An exception that left a destructor would end the program, so a failing Close is swallowed.
    try { Close(); } catch (...) {}
}

void MemTable::AddFieldDef(const QString& name, FieldType type, int size)
{
    // The columns and the cell layout are made from the definitions in internalOpen, so a change
    // while open would leave the two out of step.
    if (Active())
        throw EngineError(code::General, QStringLiteral("Cannot change the fields of an open table"));
    m_defs.push_back({name, type, size});
}

void MemTable::ClearFieldDefs()
{
    if (Active())
        throw EngineError(code::General, QStringLiteral("Cannot change the fields of an open table"));
    m_defs.clear();
}

void MemTable::CreateTable()
{
    // Clearing between Close and Open means that internalOpen finds no rows to carry over to the
    // new width.
    Close();
    clearRows();
    Open();
}

void MemTable::EmptyTable()
{
    // Field definitions and sort order stay. For an open table the key list must be read again,
    // since its keys name slots that are gone.
    clearRows();
    if (Active()) {
        Cancel();
        rereadKeys();
        resync(0, 0);
        notify(DataEvent::DataSetChanged);
    }
}

void MemTable::internalOpen(std::vector<ColumnInfo>& columns)
{
    columns.clear();
    if (!m_defs.empty()) {
        for (const FieldDef& d : m_defs) {
            ColumnInfo c;
            c.name = d.name;
            c.type = d.type;
            c.size = d.size;
            columns.push_back(c);
        }
    }
    if (columns.empty())
        throw EngineError(code::General, QStringLiteral("The in-memory table has no field definitions"));
    // Rows survive a close, so those still in the store are reshaped here to the present number of
    // columns.
    setWidth(int(columns.size()));
    // The order holds column numbers, which may mean other columns after a change of definitions;
    // readKeys resolves it again from the names.
    m_order.clear();
}

void MemTable::internalClose()
{
    m_order.clear();
}

void MemTable::resolveOrder()
{
    // Turns the chosen index, or else the sort text, into column numbers with flags.
    // "Name:C;Born:D" sorts by Name ignoring case, then by Born descending. An index name takes
    // precedence over the sort text, and its own flags apply to all of its fields. An unknown
    // index or field throws.
    m_order.clear();
    QString sortFields = m_sortFields;
    bool allNoCase = false, allDesc = false;
    if (!m_indexName.isEmpty()) {
        bool found = false;
        for (const IndexDef& d : m_indexes)
            if (d.name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
                sortFields = d.fields.join(QLatin1Char(';'));
                allNoCase = d.caseInsensitive;
                allDesc = d.descending;
                found = true;
            }
        if (!found)
            throw EngineError(code::General, QStringLiteral("Index '%1' not found").arg(m_indexName));
    }
    for (const QString& part : sortFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList nm = part.split(QLatin1Char(':'));
        const QString name = nm[0].trimmed();
        // A part without a colon gives an empty flag text here, which means ascending and
        // case-sensitive unless the index says otherwise.
        const QString flags = nm.value(1).trimmed().toUpper();
        OrderKey k;
        for (int c = 0; c < int(Columns().size()); ++c)
            if (Columns()[c].name.compare(name, Qt::CaseInsensitive) == 0)
                k.col = c;
        if (k.col < 0)
            throw EngineError(code::FieldNotFound, QStringLiteral("Field '%1' not found").arg(name));
        k.descending = allDesc || flags.contains(QLatin1Char('D'));
        k.noCase = allNoCase || flags.contains(QLatin1Char('C'));
        m_order.push_back(k);
    }
}

// A closed table has nothing to sort yet: the names are kept, and readKeys resolves them after the
// next open.
void MemTable::resort()
{
    if (!Active())
        return;
    CheckBrowseMode();
    resolveOrder();
    // Taken before the keys are read again, because a slot number outlives the sort while a
    // position in the list does not.
    const Bookmark bm = GetBookmark();
    rereadKeys();
    resync(bm.key, 0);
    notify(DataEvent::DataSetChanged);
}

void MemTable::SortOn(const QString& sortFields)
{
    m_sortFields = sortFields;
    // resolveOrder prefers an index name, so a leftover one would hide the new sort fields.
    m_indexName.clear();
    resort();
}

// Stores a description and builds no search structure: resolveOrder reads it when the index is
// chosen, and internalInsert scans the rows for the unique ones. A name already present, in any
// letter case, has its definition replaced.
void MemTable::AddIndex(const QString& name, const QString& fields, IndexOptions o)
{
    IndexDef d;
    d.name = name;
    d.sqlName = name;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        d.fields << f.trimmed();
    d.unique = o.unique;
    d.caseInsensitive = o.caseInsensitive;
    d.descending = o.descending;
    for (IndexDef& x : m_indexes)
        if (x.name.compare(name, Qt::CaseInsensitive) == 0) {
            x = d;
            return;
        }
    m_indexes.push_back(d);
}

void MemTable::SetIndexName(const QString& name)
{
    m_indexName = name;
    // An empty name drops the sort fields as well, which returns the table to slot order, the
    // order in which rows were added.
    if (name.isEmpty())
        m_sortFields.clear();
    resort();
}

std::vector<qint64> MemTable::readKeys()
{
    if (m_order.empty() && (!m_sortFields.isEmpty() || !m_indexName.isEmpty()))
        resolveOrder();
    // Slots are gathered in ascending order, so together with the stable sort below, rows with
    // equal keys stay in the order they were added.
    std::vector<qint64> keys;
    keys.reserve(slotCount());
    for (qint64 i = 0; i < qint64(slotCount()); ++i)
        if (m_live[i])
            keys.push_back(i);
    if (!m_order.empty()) {
        // The first key that differs decides. Rows equal in all keys must give false both ways, as
        // the standard sort functions require.
        auto before = [this](qint64 a, qint64 b) {
            for (const OrderKey& k : m_order) {
                int c = compareSlots(size_t(a), size_t(b), k.col, k.noCase);
                if (k.descending) c = -c;
                if (c) return c < 0;
            }
            return false;
        };
        // Rows often arrive in the order asked for (a table read in its key order): one pass
        // tells, and a stable sort would leave them as they are.
        if (!std::is_sorted(keys.begin(), keys.end(), before))
            std::stable_sort(keys.begin(), keys.end(), before);
    }
    return keys;
}

void MemTable::fetchRows(const qint64* keys, int count, std::vector<std::pair<qint64, RowBuffer>>& out)
{
    // Keys out of range or of deleted slots are passed over, so out may gain fewer rows than
    // count; each row is paired with its key for that reason.
    for (int i = 0; i < count; ++i)
        if (keys[i] >= 0 && keys[i] < qint64(slotCount()) && m_live[keys[i]]) {
            out.emplace_back(keys[i], TakeRowBuffer(m_width));
            readRow(size_t(keys[i]), out.back().second);
        }
}

qint64 MemTable::internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    // Columns that are not in cols end up null in the store.
    RowBuffer r;
    r.cells.resize(Columns().size());
    for (size_t i = 0; i < cols.size(); ++i)
        r.SetVariant(cols[i], values[i]);
    for (const IndexDef& d : m_indexes)
        if (d.unique) {
            // A unique index refuses a second row with the same key.
            std::vector<int> kc;
            for (const QString& f : d.fields)
                for (int c = 0; c < int(Columns().size()); ++c)
                    if (Columns()[c].name.compare(f, Qt::CaseInsensitive) == 0)
                        kc.push_back(c);
            // The scan visits each live row for each unique index, so an insert costs time in
            // proportion to the table's size. It runs before appendRow, so a refused row leaves
            // the store untouched.
            for (size_t s = 0; s < slotCount(); ++s) {
                if (!m_live[s]) continue;
                bool same = true;
                for (int c : kc)
                    same = same && compareToRow(s, r, c, d.caseInsensitive) == 0;
                if (same)
                    throw EngineError(code::ConstraintViolated, QStringLiteral("Key violation in index %1").arg(d.name));
            }
        }
    appendRow(r);
    // The new row is in the last slot. Deleted slots are not filled again, so the key cannot be
    // that of an earlier row until clearRows starts over.
    return qint64(slotCount()) - 1;
}

void MemTable::internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    // The old row is copied out first, so columns not in cols keep their values and storeRow takes
    // no text from the store it is appending to.
    RowBuffer old;
    readRow(size_t(key), old);
    RowBuffer r;
    r.cells.resize(Columns().size());
    for (int c = 0; c < int(Columns().size()); ++c)
        r.SetVariant(c, old.Variant(c));
    for (size_t i = 0; i < cols.size(); ++i)
        r.SetVariant(cols[i], values[i]);
    // Must come before storeRow, which overwrites the lengths that are counted here.
    releaseBytes(size_t(key));
    storeRow(size_t(key), r);
    compactBytes();
}

void MemTable::internalDelete(qint64 key)
{
    releaseBytes(size_t(key));
    m_live[key] = 0;
    // The slot remains, so other rows keep their keys. Its cells become null, so compactBytes does
    // not carry the texts along and they cannot be counted as dead a second time.
    storeRow(size_t(key), RowBuffer());
    compactBytes();
}

int MemTable::findPosition(const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o)
{
    // Binary search when the fields lead the current order and compare exactly.
    bool leading = !o.partialKey && fields.size() <= m_order.size();
    for (size_t i = 0; leading && i < fields.size(); ++i)
        leading = !fields[i]->Calculated() && fields[i]->Index() >= 0 && Columns()[m_order[i].col].name.compare(fields[i]->FieldName(), Qt::CaseInsensitive) == 0
            && (m_order[i].noCase || !o.caseInsensitive);
    if (!leading)
        return DataSet::findPosition(fields, values, o);
    // The sought values are put in stored form at the order's own columns, so they compare just as
    // the rows did when sorted.
    RowBuffer probe;
    probe.cells.resize(Columns().size());
    for (size_t i = 0; i < fields.size(); ++i)
        probe.SetVariant(m_order[i].col, fields[i]->Canonical(values.value(int(i))));
    const std::vector<qint64>& ks = keys();
    auto cmp = [&](qint64 slot) {
        for (size_t i = 0; i < fields.size(); ++i) {
            int c = compareToRow(size_t(slot), probe, m_order[i].col, m_order[i].noCase);
            if (m_order[i].descending) c = -c;
            if (c) return c;
        }
        return 0;
    };
    // Finds the first row not before the probe. For keys 3, 5, 5, 8 and a sought 5, mid is 2, then
    // 1, then 0, and lo ends at 1, the first 5.
    int lo = 0, hi = int(ks.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cmp(ks[mid]) < 0) lo = mid + 1; else hi = mid;
    }
    // Walks the run of equal keys until one row passes the full match, so the first in the current
    // order wins; -1 when none does.
    for (int p = lo; p < int(ks.size()) && cmp(ks[p]) == 0; ++p) {
        readRow(size_t(ks[p]), m_scratch);
        if (rowMatches(m_scratch, fields, values, o))
            return p;
    }
    return -1;
}

void MemTable::LoadFromDataSet(DataSet& src, bool copyStructure)
{
    // A source that was closed is opened and stays open afterwards. Without copyStructure the rows
    // are added to those already here.
    if (!src.Active())
        src.Open();
    if (copyStructure) {
        Close();
        m_defs.clear();
        // Calculated fields are left out of the structure, as the loading below takes nothing from
        // them either.
        for (Field* f : src.Fields())
            if (!f->Calculated())
                m_defs.push_back({f->FieldName(), f->DataType(), f->Size()});
        clearRows();
        Open();
    } else if (!Active()) {
        Open();
    }
    CheckBrowseMode();
    // Map our columns to the source's fields by name.
    std::vector<Field*> from(Columns().size(), nullptr);
    for (int c = 0; c < int(Columns().size()); ++c)
        from[c] = src.FindField(Columns()[c].name);
    // A column whose source field is missing or calculated has a null entry and stays null in each
    // loaded row.
    for (Field*& f : from)
        if (f && f->Calculated())
            f = nullptr;
    // A false result means that the store is as it was before the attempt, so the field way below
    // can start from the same point.
    if (Table* table = dynamic_cast<Table*>(&src); table && loadTableRows(*table, from)) {
        rereadKeys();
        resync(0, 0);
        notify(DataEvent::DataSetChanged);
        return;
    }
    const Bookmark bm = src.GetBookmark();
    // Paired with EnableControls on both ways out, so a failing read does not leave the source's
    // controls disabled.
    src.DisableControls();
    try {
        const int rows = src.RecordCount();
        reserveRows(slotCount() + size_t(rows));
        std::vector<QVariant> values;
        RowBuffer r;
        for (int row = 0; row < rows; ++row) {
            r.Reset(int(Columns().size()));
            src.RowValues(row, from, values);
            for (int c = 0; c < int(Columns().size()); ++c)
                if (from[c]) {
                    QVariant v = std::move(values[c]);
                    // Stored forms: dates as ISO text, booleans as 0/1.
                    if (v.metaType().id() == QMetaType::QDate) v = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
                    else if (v.metaType().id() == QMetaType::QDateTime) v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    r.SetVariant(c, v);
                }
            appendRow(r);
        }
    } catch (...) {
        src.EnableControls();
        throw;
    }
    src.EnableControls();  // RowValue read without moving: the source's position is as it was
    (void)bm;
    rereadKeys();
    resync(0, 0);
    notify(DataEvent::DataSetChanged);
}

bool MemTable::loadTableRows(Table& src, const std::vector<Field*>& from)
{
    // The source must show the whole table in its natural order, since the query below knows
    // nothing of filters, ranges, masters or indexes.
    Database* db = src.GetDatabase();
    if (!db || !db->IsOpen() || src.State() != DataSetState::Browse || src.Filtered() || src.HasRange() ||
        src.MasterSource() || !src.IndexName().isEmpty() || !src.IndexFieldNames().isEmpty())
        return false;
    // Whole numbers and floats only: their stored cells are what the fields give (texts,
    // dates and booleans are converted on the way, so they go the field way).
    auto wanted = [](FieldType t, std::uint8_t kind) {
        if (kind == Cell::Null)
            return true;
        switch (t) {
        case FieldType::Integer: case FieldType::SmallInt: case FieldType::Word: case FieldType::Byte:
        case FieldType::LargeInt: case FieldType::AutoInc:
            return kind == Cell::Int;
        case FieldType::Float: case FieldType::Currency:
            return kind == Cell::Real;
        default:
            return false;
        }
    };
    const int columns = int(Columns().size());
    QString list;
    // One unsuitable field type sends the whole load the field way before any query runs. Columns
    // without a source are selected as NULL, so result column c is always our column c.
    for (int c = 0; c < columns; ++c) {
        if (from[c] && !wanted(from[c]->DataType(), Cell::Int) && !wanted(from[c]->DataType(), Cell::Real))
            return false;
        list += (c ? QStringLiteral(", ") : QString()) + (from[c] ? QuoteIdent(from[c]->FieldName()) : QStringLiteral("NULL"));
    }
    // The table's rows in its natural order, as its keys were read, straight into the store.
    Statement st(*db, QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + QuoteIdent(src.TableName) +
                          QStringLiteral(" ORDER BY rowid"));
    const size_t first = slotCount();
    // Compared with the rows read at the end: if 100 keys are expected and the query gives 101
    // rows, the added rows are dropped.
    const int expected = src.RecordCount();
    reserveRows(first + size_t(std::max(expected, 0)));
    // A numeric field accepts one kind: Integer gives Int and Float gives Real. A whole number
    // stored in a Float column therefore stops the fast way.
    std::vector<std::uint8_t> want(size_t(columns), 0);   // the kinds each column may hold
    for (int c = 0; c < columns; ++c)
        for (std::uint8_t kind : {Cell::Int, Cell::Real})
            if (from[c] && wanted(from[c]->DataType(), kind))
                want[size_t(c)] = kind;
    // Cuts the arrays back to the slots present at the start. The byte store needs no such step,
    // because this way of loading adds numbers and nulls alone.
    auto dropAdded = [&] {
        m_kinds.resize(first * size_t(m_width));
        m_values.resize(first * size_t(m_width));
        m_live.resize(first);
    };
    bool same = true;
    try {
        sqlite3_stmt* h = st.Handle();
        while (same && st.Step()) {
            const size_t base = m_kinds.size();
            // The cells start as null, so a NULL from the query needs no write.
            m_kinds.resize(base + size_t(m_width), Cell::Null);
            m_values.resize(base + size_t(m_width), Value{0});
            for (int c = 0; same && c < columns; ++c) {
                sqlite3_value* v = sqlite3_column_value(h, c);
                switch (sqlite3_value_type(v)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                    same = want[size_t(c)] == Cell::Int;
                    m_kinds[base + size_t(c)] = Cell::Int;
                    m_values[base + size_t(c)].i = sqlite3_value_int64(v);
                    break;
                case SQLITE_FLOAT:
                    same = want[size_t(c)] == Cell::Real;
                    m_kinds[base + size_t(c)] = Cell::Real;
                    m_values[base + size_t(c)].d = sqlite3_value_double(v);
                    break;
                default:
                    same = false;  // a text or blob: the field way converts it
                }
            }
            m_live.push_back(1);
        }
    } catch (...) {
        dropAdded();
        throw;
    }
    st.Reset();
    // Rows as the table holds them, and as many as its keys: otherwise the field way decides.
    if (!same || int(slotCount() - first) != expected) {
        dropAdded();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the row store

Cell MemTable::cellOf(size_t slot, int col) const
{
    // A column outside the row gives a default cell. The offset of a text or blob points into
    // m_bytes, so the cell can be read just together with that store, and until it is next
    // compacted.
    Cell c;
    if (col < 0 || col >= m_width)
        return c;
    const size_t at = slot * size_t(m_width) + size_t(col);
    c.kind = m_kinds[at];
    const Value& v = m_values[at];
    if (c.kind == Cell::Text || c.kind == Cell::Blob) {
        c.off = v.t.off;
        c.len = v.t.len;
    } else {
        c.i = v.i;  // the union's bits: an integer or a double alike
    }
    return c;
}

void MemTable::clearRows()
{
    // The width stays, but slots count from 0 again, so keys taken earlier must not be used
    // afterwards.
    m_kinds.clear();
    m_values.clear();
    m_bytes.clear();
    m_deadBytes = 0;
    m_live.clear();
}

// rows is the total wanted, not the number to add; callers include the slots already there.
void MemTable::reserveRows(size_t rows)
{
    m_kinds.reserve(rows * size_t(m_width));
    m_values.reserve(rows * size_t(m_width));
    m_live.reserve(rows);
}

void MemTable::appendRow(const RowBuffer& row)
{
    // The three arrays must grow together: a slot has m_width kinds, m_width values and one live
    // flag.
    m_kinds.resize(m_kinds.size() + size_t(m_width), Cell::Null);
    m_values.resize(m_values.size() + size_t(m_width), Value{0});
    m_live.push_back(1);
    storeRow(slotCount() - 1, row);
}

void MemTable::storeRow(size_t slot, const RowBuffer& row)
{
    // Overwrites the slot without counting the bytes it held, so a caller that reuses a slot calls
    // releaseBytes first. Cells that are absent or beyond the end of row are stored as null.
    const size_t base = slot * size_t(m_width);
    for (int c = 0; c < m_width; ++c) {
        std::uint8_t kind = Cell::Null;
        Value v{0};
        if (c < int(row.cells.size())) {
            const Cell& cell = row.cells[size_t(c)];
            kind = cell.kind == Cell::Absent ? std::uint8_t(Cell::Null) : cell.kind;
            if (kind == Cell::Text || kind == Cell::Blob) {
                // Offsets are 32 bits wide, so the store is limited to 4294967295 bytes, dead ones
                // included.
                if (m_bytes.size() + cell.len > 0xFFFFFFFFu)
                    throw EngineError(code::General, QStringLiteral("The in-memory table is too large"));
                v.t.off = std::uint32_t(m_bytes.size());
                v.t.len = cell.len;
                m_bytes.append(row.bytes.data() + cell.off, cell.len);
            } else if (kind != Cell::Null) {
                v.i = cell.i;
            }
        }
        m_kinds[base + size_t(c)] = kind;
        m_values[base + size_t(c)] = v;
    }
}

void MemTable::readRow(size_t slot, RowBuffer& out) const
{
    // Copies the row with its texts, so out stays valid when the store moves or is compacted.
    // Offsets are counted anew: "ab" at 100 and "cde" at 250 become 0 and 2 in "abcde".
    out.cells.resize(size_t(m_width));
    out.bytes.clear();
    out.partial = false;
    for (int c = 0; c < m_width; ++c) {
        Cell cell = cellOf(slot, c);
        if (cell.kind == Cell::Text || cell.kind == Cell::Blob) {
            const std::uint32_t off = cell.off;
            cell.off = std::uint32_t(out.bytes.size());
            out.bytes.append(m_bytes.data() + off, cell.len);
        }
        out.cells[size_t(c)] = cell;
    }
}

void MemTable::releaseBytes(size_t slot)
{
    // Just counts; the bytes stay until compactBytes. It reads the cells as they are, so it must
    // run once, before they are overwritten.
    const size_t base = slot * size_t(m_width);
    for (int c = 0; c < m_width; ++c) {
        const std::uint8_t kind = m_kinds[base + size_t(c)];
        if (kind == Cell::Text || kind == Cell::Blob)
            m_deadBytes += m_values[base + size_t(c)].t.len;
    }
}

void MemTable::compactBytes()
{
    // Rewritten rows leave their old texts behind: once they outweigh the live ones, the
    // live texts are copied into a fresh store.
    if (m_deadBytes < 65536 || m_deadBytes < m_bytes.size() / 2)
        return;
    // Reached with at least 65536 dead bytes that make up half the store: 70000 dead of 200000
    // wait, 100000 dead of 200000 are removed.
    std::string bytes;
    bytes.reserve(m_bytes.size() - m_deadBytes);
    for (size_t at = 0; at < m_kinds.size(); ++at)
        if (m_kinds[at] == Cell::Text || m_kinds[at] == Cell::Blob) {
            Value& v = m_values[at];
            // Each cell gets its new offset as its text is copied, so an offset taken before this
            // call no longer fits the store.
            const std::uint32_t off = std::uint32_t(bytes.size());
            bytes.append(m_bytes.data() + v.t.off, v.t.len);
            v.t.off = off;
        }
    m_bytes.swap(bytes);
    m_deadBytes = 0;
}

// Cells are carried over by position, not by field name. Going from 3 columns to 2, the cell of
// slot 4, column 1 moves from index 13 to index 9.
void MemTable::setWidth(int columns)
{
    if (columns == m_width)
        return;
    // Rows kept from before the fields changed keep their leading cells; new ones are empty.
    const size_t n = slotCount();
    std::vector<std::uint8_t> kinds(n * size_t(columns), Cell::Null);
    std::vector<Value> values(n * size_t(columns), Value{0});
    const int keep = std::min(columns, m_width);
    for (size_t s = 0; s < n; ++s)
        for (int c = 0; c < keep; ++c) {
            kinds[s * size_t(columns) + size_t(c)] = m_kinds[s * size_t(m_width) + size_t(c)];
            values[s * size_t(columns) + size_t(c)] = m_values[s * size_t(m_width) + size_t(c)];
        }
    // Texts of dropped columns become dead bytes. This needs the old arrays and the old width, so
    // it comes before the swap.
    for (size_t s = 0; s < n; ++s)
        for (int c = keep; c < m_width; ++c) {
            const size_t at = s * size_t(m_width) + size_t(c);
            if (m_kinds[at] == Cell::Text || m_kinds[at] == Cell::Blob)
                m_deadBytes += m_values[at].t.len;
        }
    m_kinds.swap(kinds);
    m_values.swap(values);
    m_width = columns;
    // Last, because it walks m_kinds and m_values, which must be the new arrays by then.
    compactBytes();
}

int MemTable::compareSlots(size_t a, size_t b, int col, bool noCase) const
{
    return CompareCellValues(cellOf(a, col), m_bytes.data(), cellOf(b, col), m_bytes.data(), noCase);
}

int MemTable::compareToRow(size_t slot, const RowBuffer& row, int col, bool noCase) const
{
    // A column the row does not reach compares as a null cell. Each side is read with its own byte
    // store, since their offsets are unrelated.
    static const Cell nullCell;
    const Cell& other = col < int(row.cells.size()) ? row.cells[size_t(col)] : nullCell;
    return CompareCellValues(cellOf(slot, col), m_bytes.data(), other, row.bytes.data(), noCase);
}

} // namespace tdb
