#include "MemTable.h"

#include <algorithm>

namespace tdb {

MemTable::MemTable() = default;

MemTable::~MemTable()
{
    try { Close(); } catch (...) {}
}

void MemTable::AddFieldDef(const QString& name, FieldType type, int size)
{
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
    Close();
    m_rows.clear();
    m_live.clear();
    Open();
}

void MemTable::EmptyTable()
{
    m_rows.clear();
    m_live.clear();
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
    m_order.clear();
}

void MemTable::internalClose()
{
    m_order.clear();
}

void MemTable::resolveOrder()
{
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

void MemTable::resort()
{
    if (!Active())
        return;
    CheckBrowseMode();
    resolveOrder();
    const Bookmark bm = GetBookmark();
    rereadKeys();
    resync(bm.key, 0);
    notify(DataEvent::DataSetChanged);
}

void MemTable::SortOn(const QString& sortFields)
{
    m_sortFields = sortFields;
    m_indexName.clear();
    resort();
}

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
    if (name.isEmpty())
        m_sortFields.clear();
    resort();
}

std::vector<qint64> MemTable::readKeys()
{
    if (m_order.empty() && (!m_sortFields.isEmpty() || !m_indexName.isEmpty()))
        resolveOrder();
    std::vector<qint64> keys;
    keys.reserve(m_rows.size());
    for (qint64 i = 0; i < qint64(m_rows.size()); ++i)
        if (m_live[i])
            keys.push_back(i);
    if (!m_order.empty()) {
        auto before = [this](qint64 a, qint64 b) {
            for (const OrderKey& k : m_order) {
                int c = CompareCells(m_rows[a], k.col, m_rows[b], k.col, k.noCase);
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
    for (int i = 0; i < count; ++i)
        if (keys[i] >= 0 && keys[i] < qint64(m_rows.size()) && m_live[keys[i]])
            out.emplace_back(keys[i], m_rows[keys[i]]);
}

qint64 MemTable::internalInsert(const std::vector<int>& cols, const std::vector<QVariant>& values)
{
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
            for (size_t s = 0; s < m_rows.size(); ++s) {
                if (!m_live[s]) continue;
                bool same = true;
                for (int c : kc)
                    same = same && CompareCells(m_rows[s], c, r, c, d.caseInsensitive) == 0;
                if (same)
                    throw EngineError(code::ConstraintViolated, QStringLiteral("Key violation in index %1").arg(d.name));
            }
        }
    m_rows.push_back(std::move(r));
    m_live.push_back(1);
    return qint64(m_rows.size()) - 1;
}

void MemTable::internalUpdate(qint64 key, const std::vector<int>& cols, const std::vector<QVariant>& values)
{
    const RowBuffer& old = m_rows[key];
    RowBuffer r;
    r.cells.resize(Columns().size());
    for (int c = 0; c < int(Columns().size()); ++c)
        r.SetVariant(c, old.Variant(c));
    for (size_t i = 0; i < cols.size(); ++i)
        r.SetVariant(cols[i], values[i]);
    m_rows[key] = std::move(r);
}

void MemTable::internalDelete(qint64 key)
{
    m_live[key] = 0;
    m_rows[key] = RowBuffer();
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
    RowBuffer probe;
    probe.cells.resize(Columns().size());
    for (size_t i = 0; i < fields.size(); ++i)
        probe.SetVariant(m_order[i].col, fields[i]->Canonical(values.value(int(i))));
    const std::vector<qint64>& ks = keys();
    auto cmp = [&](qint64 slot) {
        for (size_t i = 0; i < fields.size(); ++i) {
            int c = CompareCells(m_rows[slot], m_order[i].col, probe, m_order[i].col, m_order[i].noCase);
            if (m_order[i].descending) c = -c;
            if (c) return c;
        }
        return 0;
    };
    int lo = 0, hi = int(ks.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cmp(ks[mid]) < 0) lo = mid + 1; else hi = mid;
    }
    for (int p = lo; p < int(ks.size()) && cmp(ks[p]) == 0; ++p)
        if (rowMatches(m_rows[ks[p]], fields, values, o))
            return p;
    return -1;
}

void MemTable::LoadFromDataSet(DataSet& src, bool copyStructure)
{
    if (!src.Active())
        src.Open();
    if (copyStructure) {
        Close();
        m_defs.clear();
        for (Field* f : src.Fields())
            if (!f->Calculated())
                m_defs.push_back({f->FieldName(), f->DataType(), f->Size()});
        m_rows.clear();
        m_live.clear();
        Open();
    } else if (!Active()) {
        Open();
    }
    CheckBrowseMode();
    // Map our columns to the source's fields by name.
    std::vector<Field*> from(Columns().size(), nullptr);
    for (int c = 0; c < int(Columns().size()); ++c)
        from[c] = src.FindField(Columns()[c].name);
    for (Field*& f : from)
        if (f && f->Calculated())
            f = nullptr;
    if (Table* table = dynamic_cast<Table*>(&src); table && loadTableRows(*table, from)) {
        rereadKeys();
        resync(0, 0);
        notify(DataEvent::DataSetChanged);
        return;
    }
    const Bookmark bm = src.GetBookmark();
    src.DisableControls();
    try {
        const int rows = src.RecordCount();
        m_rows.reserve(m_rows.size() + size_t(rows));
        m_live.reserve(m_live.size() + size_t(rows));
        std::vector<QVariant> values;
        for (int row = 0; row < rows; ++row) {
            RowBuffer r;
            r.cells.resize(Columns().size());
            src.RowValues(row, from, values);
            for (int c = 0; c < int(Columns().size()); ++c)
                if (from[c]) {
                    QVariant v = std::move(values[c]);
                    // Stored forms: dates as ISO text, booleans as 0/1.
                    if (v.metaType().id() == QMetaType::QDate) v = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
                    else if (v.metaType().id() == QMetaType::QDateTime) v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    r.SetVariant(c, v);
                }
            m_rows.push_back(std::move(r));
            m_live.push_back(1);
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
    for (int c = 0; c < columns; ++c) {
        if (from[c] && !wanted(from[c]->DataType(), Cell::Int) && !wanted(from[c]->DataType(), Cell::Real))
            return false;
        list += (c ? QStringLiteral(", ") : QString()) + (from[c] ? QuoteIdent(from[c]->FieldName()) : QStringLiteral("NULL"));
    }
    // The table's rows in its natural order, as its keys were read.
    Statement st(*db, QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + QuoteIdent(src.TableName) +
                          QStringLiteral(" ORDER BY rowid"));
    const size_t first = m_rows.size();
    const int expected = src.RecordCount();
    m_rows.reserve(first + size_t(expected));
    bool same = true;
    try {
        while (same && st.Step()) {
            RowBuffer r;
            r.ReadStatement(st.Handle(), 0, columns);
            for (int c = 0; same && c < columns; ++c)
                same = from[c] ? wanted(from[c]->DataType(), r.cells[c].kind) : r.cells[c].kind == Cell::Null;
            m_rows.push_back(std::move(r));
        }
    } catch (...) {
        m_rows.resize(first);
        throw;
    }
    st.Reset();
    // Rows as the table holds them, and as many as its keys: otherwise the field way decides.
    if (!same || int(m_rows.size() - first) != expected) {
        m_rows.resize(first);
        return false;
    }
    m_live.resize(m_rows.size(), 1);
    return true;
}

} // namespace tdb
