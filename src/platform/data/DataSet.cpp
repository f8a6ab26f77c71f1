#include "DataSet.h"

#include "DataSource.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace tdb {

namespace {
constexpr int BlockSize = 64;
constexpr size_t CacheLimit = 1024;
// A walk that reads rows in part (a calculation) visits each row once and never goes
// back: it reads short blocks and keeps two about its row, so it reads into a few dozen
// buffers again and again instead of taking hundreds of fresh ones (a full-width buffer
// is a few kilobytes, and a new process pays for each fresh page of them in a page fault).
constexpr int NarrowBlockSize = 16;
constexpr size_t NarrowCacheLimit = 2 * NarrowBlockSize;

[[noreturn]] void notActive(const DataSet& ds)
{
    throw EngineError(code::NotActive, QStringLiteral("Cannot perform this operation on a closed dataset%1")
                                           .arg(ds.Name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(ds.Name)));
}
} // namespace

DataSet::DataSet() = default;

DataSet::~DataSet()
{
    for (DataSource* s : std::vector<DataSource*>(m_sources))
        s->SetDataSet(nullptr);
    if (m_masterSource)
        m_masterSource->RemoveDetail(this);
}

// ---------------------------------------------------------------- fields

Field& DataSet::CreateField(const QString& fieldName, FieldType type, int size, FieldKind kind)
{
    return AttachField(std::make_unique<Field>(fieldName, type, size, kind));
}

Field& DataSet::AttachField(std::unique_ptr<Field> field)
{
    if (Active())
        throw EngineError(code::General, QStringLiteral("Cannot add field '%1' to an open dataset").arg(field->FieldName()));
    for (auto& f : m_owned)
        if (f->m_persistent && f->FieldName().compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            throw EngineError(code::General, QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    field->m_dataSet = this;
    field->m_persistent = true;
    m_owned.push_back(std::move(field));
    return *m_owned.back();
}

void DataSet::bindFields()
{
    ++m_fieldsVersion;
    m_fields.clear();
    m_byName.clear();
    for (auto& f : m_owned) {
        f->m_col = -1;
        f->m_calc = -1;
        f->m_index = -1;
    }
    // The field a column takes, by its name in any case: the first persistent field of that
    // name, else the last default one (a wide select would otherwise walk every field for
    // every column).
    struct Owned
    {
        Field* persistent = nullptr;
        Field* lastDefault = nullptr;
    };
    QHash<QString, Owned> owned;
    owned.reserve(qsizetype(m_owned.size()));
    const auto note = [&owned](Field* f) {
        Owned& o = owned[f->FieldName().toCaseFolded()];
        if (!f->m_persistent)
            o.lastDefault = f;
        else if (!o.persistent)
            o.persistent = f;
    };
    for (auto& f : m_owned)
        note(f.get());
    auto findOwned = [&owned](const QString& name) -> Field* {
        const auto it = owned.constFind(name.toCaseFolded());
        if (it == owned.constEnd())
            return nullptr;
        return it->persistent ? it->persistent : it->lastDefault;
    };
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const ColumnInfo& ci = m_columns[c];
        Field* f = findOwned(ci.name);
        if (f && f->Calculated())
            f = nullptr;
        if (!f) {
            m_owned.push_back(std::make_unique<Field>(ci.name, ci.type, ci.size));
            f = m_owned.back().get();
            f->m_dataSet = this;
            note(f);
        } else if (!f->m_persistent) {
            // A default field reused across opens keeps its object (cached references stay valid).
            f->m_type = ci.type;
            f->m_size = ci.size;
        } else if (f->m_type == FieldType::Unknown) {
            f->m_type = ci.type;
            f->m_size = ci.size;
        }
        f->m_col = c;
        f->m_index = int(m_fields.size());
        m_fields.push_back(f);
    }
    m_calcCount = 0;
    for (auto& f : m_owned) {
        if (!f->m_persistent || f->m_col >= 0)
            continue;
        if (f->Calculated()) {
            f->m_calc = m_calcCount++;
            f->m_index = int(m_fields.size());
            m_fields.push_back(f.get());
        } else {
            throw EngineError(code::FieldNotFound, QStringLiteral("Field '%1' not found").arg(f->FieldName()));
        }
    }
    for (Field* f : m_fields)
        m_byName.insert(f);
    m_calc.assign(m_calcCount, QVariant());
}

namespace {
// Case-folded hash of a name: ASCII letters folded directly, the rest as Unicode folds them.
inline size_t foldedChar(char16_t u)
{
    if (u < 128)
        return u >= 'A' && u <= 'Z' ? u + 32 : u;
    return QChar::toCaseFolded(char32_t(u));
}
size_t foldedHash(QStringView s)
{
    size_t h = 1469598103934665603ull;
    for (QChar c : s)
        h = (h ^ foldedChar(c.unicode())) * 1099511628211ull;
    return h;
}
size_t foldedHash(QLatin1String s)
{
    size_t h = 1469598103934665603ull;
    for (char c : s)
        h = (h ^ foldedChar(char16_t(uchar(c)))) * 1099511628211ull;
    return h;
}
// Names compared as SQLite's names are, ignoring case. Mostly asked with the name as declared,
// or one differing in the case of ASCII letters: both settled without the general fold.
template <class S> bool sameName(const QString& a, S b)
{
    if (a.size() != b.size())
        return false;
    const QChar* x = a.constData();
    bool ascii = true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t u = x[i].unicode();
        const char16_t v = char16_t(b[i].unicode());
        if (u == v) {
            ascii = ascii && u < 128;
            continue;
        }
        if (u >= 128 || v >= 128) {
            ascii = false;
            break;
        }
        if (foldedChar(u) != foldedChar(v))
            return false;
    }
    return ascii || QStringView(a).compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

void DataSet::FieldIndex::insert(Field* f)
{
    if ((m_count + 1) * 2 > m_slots.size()) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(std::max<size_t>(16, old.size() * 2), Slot());
        m_count = 0;
        for (const Slot& s : old)
            if (s.field)
                insert(s.field);
    }
    const size_t h = foldedHash(QStringView(f->FieldName()));
    const size_t mask = m_slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& s = m_slots[i];
        if (!s.field) {
            s.hash = h;
            s.field = f;
            ++m_count;
            return;
        }
        if (s.hash == h && sameName(s.field->FieldName(), QStringView(f->FieldName()))) {
            s.field = f;  // the later of two same names wins
            return;
        }
    }
}

template <class S> Field* DataSet::FieldIndex::find(S name) const
{
    if (m_slots.empty())
        return nullptr;
    const size_t h = foldedHash(name);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (!s.field)
            return nullptr;
        if (s.hash == h && sameName(s.field->FieldName(), name))
            return s.field;
    }
}

Field* DataSet::FindField(const QString& name) const
{
    if (Field* f = m_byName.find(QStringView(name)))
        return f;
    if (!Active())
        for (auto& f : m_owned)
            if (f->m_persistent && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
                return f.get();
    return nullptr;
}

Field* DataSet::FindField(QLatin1String name) const
{
    if (Field* f = m_byName.find(name))
        return f;
    if (!Active())
        for (auto& f : m_owned)
            if (f->m_persistent && QStringView(f->FieldName()).compare(name, Qt::CaseInsensitive) == 0)
                return f.get();
    return nullptr;
}

Field& DataSet::FieldByName(const QString& name) const
{
    Field* f = FindField(name);
    if (!f)
        throw EngineError(code::FieldNotFound, QStringLiteral("%1: Field '%2' not found").arg(Name.isEmpty() ? QStringLiteral("Dataset") : Name, name));
    return *f;
}

Field& DataSet::FieldByName(QLatin1String name) const
{
    if (Field* f = FindField(name))
        return *f;
    return FieldByName(QString(name));
}

QStringList DataSet::FieldNames() const
{
    QStringList out;
    for (Field* f : m_fields)
        out << f->FieldName();
    return out;
}

std::vector<Field*> DataSet::fieldList(const QString& names) const
{
    std::vector<Field*> out;
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out.push_back(&FieldByName(n.trimmed()));
    return out;
}

QVariant DataSet::FieldValues(const QString& names) const
{
    const auto fl = fieldList(names);
    if (fl.size() == 1)
        return fl[0]->Value();
    QVariantList l;
    for (Field* f : fl)
        l << f->Value();
    return l;
}

void DataSet::completeRow(RowBuffer& row, qint64 key)
{
    if (!row.partial)
        return;
    RowBuffer full;
    if (!reloadRow(key, full))
        full.Reset(0);
    row.FillAbsent(full);
}

void DataSet::BeginNarrowReads()
{
    if (m_narrow == 0)
        m_walkWritten.clear();
    if (m_narrow++ == 0 && m_narrowWant.size() != m_columns.size()) {
        m_narrowWant.assign(m_columns.size(), 0);
        m_narrowDirty = true;
    }
}

void DataSet::EndNarrowReads()
{
    if (m_narrow <= 0 || --m_narrow > 0)
        return;
    // Nothing read in part outlives the walk.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->second.partial) {
            RecycleRowBuffer(std::move(it->second));
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
    if (m_cur.partial) {
        if (m_curValid && m_pos >= 0 && m_pos < int(m_keys.size()))
            completeRow(m_cur, m_keys[m_pos]);
        else
            m_cur.FillAbsent(RowBuffer());
    }
}

const std::vector<int>& DataSet::narrowColumns()
{
    // The columns that order the rows are always read: a post compares them to place the row.
    for (const OrderKey& k : currentOrder())
        noteNarrowColumn(k.col);
    if (m_narrowDirty) {
        m_narrowCols.clear();
        for (int c = 0; c < int(m_narrowWant.size()); ++c)
            if (m_narrowWant[c])
                m_narrowCols.push_back(c);
        m_narrowDirty = false;
    }
    return m_narrowCols;
}

// The edit buffer keeps its storage from row to row: only the values set are let go.
void DataSet::resetEdits()
{
    if (m_edit.size() != m_columns.size() || m_changed.size() != m_columns.size()) {
        m_edit.assign(m_columns.size(), QVariant());
        m_changed.assign(m_columns.size(), 0);
        m_changedCols.clear();
        return;
    }
    for (const int c : m_changedCols) {
        // A figure holds nothing to let go: it stays until overwritten (only a set
        // m_changed makes an edit value count).
        if (m_edit[c].data_ptr().typeInterface() != QMetaType::fromType<double>().iface())
            m_edit[c] = QVariant();
        m_changed[c] = 0;
    }
    m_changedCols.clear();
}

void DataSet::markChanged(int col)
{
    if (!m_changed[col]) {
        m_changed[col] = 1;
        m_changedCols.push_back(col);
    }
}

void DataSet::writeValue(Field& f, const QVariant& v)
{
    if (f.m_calc >= 0) {
        if (!m_inCalc && m_state != DataSetState::Edit && m_state != DataSetState::Insert)
            throw EngineError(code::NotActive, QStringLiteral("Dataset not in edit or insert mode"));
        m_calc[f.m_calc] = v;
        ++m_changeCount;
        return;
    }
    checkWritable(f);
    const int col = f.m_col;
    if (!f.OnValidate) {
        m_edit[col] = v;
        markChanged(col);
    } else {
        // A refused value leaves the edit as it was.
        const QVariant old = m_edit[col];
        const bool oldChanged = m_changed[col];
        m_edit[col] = v;
        markChanged(col);
        try {
            f.OnValidate(f);
        } catch (...) {
            m_edit[col] = old;
            if (!oldChanged) {
                m_changed[col] = 0;
                const auto at = std::find(m_changedCols.rbegin(), m_changedCols.rend(), col);
                if (at != m_changedCols.rend())
                    m_changedCols.erase(std::next(at).base());
            }
            throw;
        }
    }
    wroteValue(f);
}

bool DataSet::writable(const Field& f) const
{
    return f.m_col >= 0 && (m_state == DataSetState::Edit || m_state == DataSetState::Insert) && !f.ReadOnly
        && !m_columns[f.m_col].readOnly;
}

void DataSet::checkWritable(const Field& f) const
{
    if (writable(f))
        return;
    if (f.m_col < 0)
        throw EngineError(code::FieldNotFound, QStringLiteral("Field '%1' is not bound").arg(f.FieldName()));
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw EngineError(code::NotActive, QStringLiteral("Dataset not in edit or insert mode"));
    if (f.ReadOnly || m_columns[f.m_col].readOnly)
        throw EngineError(code::ReadOnly, QStringLiteral("Field '%1' cannot be modified").arg(f.FieldName()));
}

void DataSet::wroteValue(Field& f)
{
    m_modified = true;
    ++m_changeCount;
    if (m_calcCount > 0)
        calcCurrent();
    if (f.OnChange)
        f.OnChange(f);
    notify(DataEvent::FieldChanged, &f);
}

void DataSet::writeFigure(Field& f, double v)
{
    // A calculated field, or one whose validation may refuse the value, takes the general way.
    if (f.m_calc >= 0 || f.OnValidate) {
        writeValue(f, QVariant(v));
        return;
    }
    if (!writable(f))
        checkWritable(f);  // says what is wrong
    const int col = f.m_col;
    // A figure over a figure already in the edit buffer is stored into the variant's own
    // space and its null bit cleared: no variant made, assigned and destroyed per write.
    QVariant& e = m_edit[col];
    QVariant::Private& p = e.data_ptr();
    if (!p.is_shared && p.typeInterface() == QMetaType::fromType<double>().iface()) {
        p.set<double>(v);  // a double always lies in the variant's own space
        p.is_null = false;
    } else {
        e = QVariant(v);
    }
    if (!m_changed[col]) {
        m_changed[col] = 1;
        m_changedCols.push_back(col);
    }
    wroteValue(f);
}

// ---------------------------------------------------------------- rows

const RowBuffer* DataSet::rowAt(int pos)
{
    if (pos < 0 || pos >= int(m_keys.size()))
        return nullptr;
    const qint64 key = m_keys[pos];
    const int prev = m_lastFetchPos;
    m_lastFetchPos = pos;
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return &it->second;
    if (m_cache.size() > (m_narrow > 0 ? NarrowCacheLimit : CacheLimit))
        trimCache(pos);
    // Rows read under another stamp may no longer be what the store holds: start again.
    StoreStamp now;
    if (storeStamp(now)) {
        if (!m_stampValid || !(now == m_stamp)) {
            dropCache();
            m_stamp = now;
            m_stampValid = true;
            ++m_epoch;
        }
    } else {
        m_stampValid = false;
    }
    const int block = m_narrow > 0 ? NarrowBlockSize : BlockSize;
    std::vector<qint64> want;
    want.reserve(block);
    // Read ahead only when walking row by row; a jump (locate, bookmark) reads one row.
    const int step = pos - prev;
    const bool backward = prev >= 0 && step < 0;
    if (prev >= 0 && step != 1 && step != -1 && prev != int(m_keys.size())) {
        want.push_back(key);
    } else if (backward) {
        for (int p = pos; p >= 0 && int(want.size()) < block; --p)
            if (!m_cache.count(m_keys[p]))
                want.push_back(m_keys[p]);
    } else {
        for (int p = pos; p < int(m_keys.size()) && int(want.size()) < block; ++p)
            if (!m_cache.count(m_keys[p]))
                want.push_back(m_keys[p]);
    }
    std::vector<std::pair<qint64, RowBuffer>> got;
    got.reserve(want.size());
    if (m_narrow > 0 && m_narrowWant.size() == m_columns.size())
        fetchSomeColumns(want.data(), int(want.size()), narrowColumns(), got);
    else
        fetchRows(want.data(), int(want.size()), got);
    for (auto& g : got)
        m_cache[g.first] = std::move(g.second);
    it = m_cache.find(key);
    return it == m_cache.end() ? nullptr : &it->second;
}

void DataSet::eraseCached(qint64 key)
{
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return;
    RecycleRowBuffer(std::move(it->second));
    m_cache.erase(it);
}

void DataSet::dropCache()
{
    for (auto& entry : m_cache)
        RecycleRowBuffer(std::move(entry.second));
    m_cache.clear();
}

void DataSet::trimCache(int pos)
{
    // The rows far from the one asked for go (a walk leaves the rows behind it); their
    // buffers take the next rows read.
    const size_t limit = m_narrow > 0 ? NarrowCacheLimit : CacheLimit;
    const int keep = int(limit / 2);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const int p = positionOfKey(it->first);
        if (p < 0 || std::abs(p - pos) > keep) {
            RecycleRowBuffer(std::move(it->second));
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
    if (m_cache.size() > limit)
        dropCache();
}

bool DataSet::reloadRow(qint64 key, RowBuffer& out)
{
    std::vector<std::pair<qint64, RowBuffer>> got;
    fetchRows(&key, 1, got);
    if (got.empty())
        return false;
    out = std::move(got[0].second);
    return true;
}

bool DataSet::stampCurrent(StoreStamp& now)
{
    return m_stampValid && m_curEpoch == m_epoch && storeStamp(now) && now == m_stamp;
}

void DataSet::loadCurrent()
{
    ++m_changeCount;
    const RowBuffer* r = rowAt(m_pos);
    if (r) {
        m_cur = *r;
        m_curValid = true;
        m_curEpoch = m_stampValid ? m_epoch : ~quint64(0);
    } else {
        m_cur.Reset(int(m_columns.size()));
        m_curValid = false;
        m_curEpoch = ~quint64(0);
    }
    calcCurrent();
}

void DataSet::calcCurrent()
{
    if (m_calcCount == 0)
        return;
    m_calc.assign(m_calcCount, QVariant());
    if (!OnCalcFields || !Active())
        return;
    if (m_pos < 0 && m_state == DataSetState::Browse)
        return;
    const bool was = m_inCalc;
    m_inCalc = true;
    try {
        OnCalcFields(*this);
    } catch (...) {
        m_inCalc = was;
        throw;
    }
    m_inCalc = was;
}

int DataSet::positionOfKey(qint64 key) const
{
    // ---- tables2: keys that are their own positions (an in-memory table's slots in their
    // order) are found without building the index of every key.
    if (key >= 0 && key < qint64(m_keys.size()) && m_keys[size_t(key)] == key)
        return int(key);
    // ---- end tables2
    auto it = m_posIndex.find(key);
    if (it != m_posIndex.end() && it->second < m_posValid)
        return it->second;
    if (m_posValid >= int(m_keys.size()))
        return -1;
    // Entries from the first one that may be stale on are set again.
    if (m_posIndex.empty())
        m_posIndex.reserve(m_keys.size());
    for (int i = m_posValid; i < int(m_keys.size()); ++i)
        m_posIndex.insert_or_assign(m_keys[i], i);
    m_posValid = int(m_keys.size());
    it = m_posIndex.find(key);
    return it == m_posIndex.end() ? -1 : it->second;
}

void DataSet::insertKeyAt(int at, qint64 key)
{
    const int n = int(m_keys.size());
    at = std::clamp(at, 0, n);
    m_keys.insert(m_keys.begin() + at, key);
    if (at == n && m_posValid == n) {
        // Put at the end of a list whose every entry is right: the index stays whole.
        m_posIndex.insert_or_assign(key, at);
        m_posValid = n + 1;
    } else if (at < m_posValid) {
        m_posValid = at;
    }
}

void DataSet::eraseKeyAt(int at)
{
    m_posIndex.erase(m_keys[at]);
    m_keys.erase(m_keys.begin() + at);
    if (at < m_posValid)
        m_posValid = at;
}

bool DataSet::filterAccepts(const RowBuffer& row)
{
    if (!(m_filtered && OnFilterRecord))
        return true;
    // The handler judges the row as the current one, as when the keys are read.
    const RowBuffer saved = m_cur;
    const RowBuffer* savedOverride = m_override;
    bool accept = true;
    try {
        m_cur = row;
        m_override = &m_cur;
        calcCurrent();
        OnFilterRecord(*this, accept);
    } catch (...) {
        m_override = savedOverride;
        m_cur = saved;
        calcCurrent();
        throw;
    }
    m_override = savedOverride;
    m_cur = saved;
    return accept;
}

void DataSet::rereadKeys()
{
    // Taken before the read: a change between the two makes the stamp older than the keys,
    // which only costs another read.
    m_keysStampValid = storeStamp(m_keysStamp);
    m_outsiders = 0;
    std::vector<qint64> keys = readKeys();
    if (m_filtered && OnFilterRecord) {
        // Judge each row by the handler with that row as the current one.
        std::vector<qint64> kept;
        const RowBuffer saved = m_cur;
        // Each row is judged by its own values, not by those of a row being edited or inserted.
        struct Restore
        {
            const RowBuffer*& at;
            const RowBuffer* was;
            ~Restore() { at = was; }
        } restore{m_override, m_override};
        m_override = &m_cur;
        for (size_t i = 0; i < keys.size(); i += BlockSize) {
            const int n = int(std::min<size_t>(BlockSize, keys.size() - i));
            std::vector<std::pair<qint64, RowBuffer>> got;
            fetchRows(keys.data() + i, n, got);
            // The store may give the block in another order: the rows kept keep the keys' order.
            std::unordered_map<qint64, bool> accepted;
            for (auto& g : got) {
                m_cur = g.second;
                calcCurrent();
                bool accept = true;
                OnFilterRecord(*this, accept);
                accepted[g.first] = accept;
            }
            for (int k = 0; k < n; ++k) {
                const auto a = accepted.find(keys[i + k]);
                if (a != accepted.end() && a->second)
                    kept.push_back(keys[i + k]);
            }
        }
        m_override = restore.was;
        m_cur = saved;
        keys.swap(kept);
    }
    m_keys.swap(keys);
    invalidateCache();
}

void DataSet::resync(qint64 preferKey, int fallbackPos)
{
    int p = positionOfKey(preferKey);
    if (p < 0)
        p = std::min(fallbackPos, int(m_keys.size()) - 1);
    if (m_keys.empty())
        p = -1;
    else if (p < 0)
        p = 0;
    m_pos = p;
    m_eof = m_bof = m_keys.empty();
    loadCurrent();
}

std::vector<QVariant> DataSet::masterValues() const
{
    std::vector<QVariant> out;
    if (!m_masterSource || !m_masterSource->GetDataSet())
        return out;
    DataSet* m = m_masterSource->GetDataSet();
    for (const QString& n : MasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!m->Active() || m->IsEmpty())
            out.push_back(QVariant());
        else
            out.push_back(m->FieldByName(n.trimmed()).Value());
    }
    return out;
}

// ---------------------------------------------------------------- open / close

void DataSet::Open()
{
    if (Active())
        return;
    fire(BeforeOpen);
    std::vector<ColumnInfo> cols;
    internalOpen(cols);
    try {
        m_columns = std::move(cols);
        if (m_narrow > 0) {
            m_narrowWant.assign(m_columns.size(), 0);
            m_narrowDirty = true;
        }
        bindFields();
        m_state = DataSetState::Browse;
        m_lastMaster = masterValues();
        rereadKeys();
        m_pos = m_keys.empty() ? -1 : 0;
        m_eof = m_keys.empty();
        m_bof = true;
        m_lastFetchPos = -1;
        loadCurrent();
    } catch (...) {
        m_state = DataSetState::Inactive;
        m_keys.clear();
        invalidateCache();
        internalClose();
        throw;
    }
    ++m_changeCount;
    fire(AfterOpen);
    notify(DataEvent::ActiveChanged);
    fire(AfterScroll);
}

void DataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    if (m_hasLock) {
        unlockRow(m_lockedKey);
        m_hasLock = false;
    }
    internalClose();
    m_state = DataSetState::Inactive;
    m_keys.clear();
    invalidateCache();
    m_cur.Reset(0);
    resetEdits();
    m_modified = false;
    m_pos = -1;
    m_eof = m_bof = true;
    for (auto& f : m_owned) {
        f->m_col = -1;
        f->m_calc = -1;
    }
    m_fields.clear();
    ++m_fieldsVersion;
    m_byName.clear();
    m_narrowWant.clear();
    m_narrowCols.clear();
    m_narrowDirty = true;
    m_stampValid = false;
    m_curEpoch = ~quint64(0);
    ++m_changeCount;
    fire(AfterClose);
    notify(DataEvent::ActiveChanged);
}

void DataSet::Refresh()
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    fire(BeforeRefresh);
    const qint64 key = m_pos >= 0 ? m_keys[m_pos] : 0;
    const int pos = m_pos;
    rereadKeys();
    resync(key, pos);
    fire(AfterRefresh);
    notify(DataEvent::DataSetChanged);
}

void DataSet::SetFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (Active()) {
        CheckBrowseMode();
        rereadKeys();
        resync(0, 0);
        notify(DataEvent::DataSetChanged);
    }
}

// ---------------------------------------------------------------- navigation

void DataSet::doMove(int newPos)
{
    m_pos = newPos;
    loadCurrent();
    notify(DataEvent::Scrolled);
}

void DataSet::First()
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    fire(BeforeScroll);
    m_lastFetchPos = -1;
    doMove(m_keys.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_keys.empty();
    fire(AfterScroll);
}

void DataSet::Last()
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    fire(BeforeScroll);
    m_lastFetchPos = int(m_keys.size());
    doMove(int(m_keys.size()) - 1);
    m_eof = true;
    m_bof = m_keys.empty();
    fire(AfterScroll);
}

int DataSet::MoveBy(int distance)
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    if (distance == 0)
        return 0;
    fire(BeforeScroll);
    const int n = int(m_keys.size());
    int target = m_pos + distance;
    int moved = 0;
    m_eof = m_bof = false;
    if (n == 0) {
        m_eof = m_bof = true;
    } else if (target >= n) {
        target = n - 1;
        m_eof = true;
    } else if (target < 0) {
        target = 0;
        m_bof = true;
    }
    if (n > 0 && target != m_pos) {
        moved = target - m_pos;
        doMove(target);
    }
    fire(AfterScroll);
    return moved;
}

int DataSet::RecNo() const
{
    if (m_state == DataSetState::Insert)
        return m_insertPos + 1;
    return m_pos + 1;
}

void DataSet::SetRecNo(int recNo)
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    if (m_keys.empty())
        return;
    const int target = std::clamp(recNo - 1, 0, int(m_keys.size()) - 1);
    if (target == m_pos)
        return;
    fire(BeforeScroll);
    doMove(target);
    m_eof = m_bof = false;
    fire(AfterScroll);
}

Bookmark DataSet::GetBookmark() const
{
    Bookmark b;
    if (Active() && m_pos >= 0 && m_pos < int(m_keys.size())) {
        b.key = m_keys[m_pos];
        b.valid = true;
    }
    return b;
}

bool DataSet::BookmarkValid(const Bookmark& bm) const
{
    return bm.valid && Active() && positionOfKey(bm.key) >= 0;
}

void DataSet::GotoBookmark(const Bookmark& bm)
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    const int p = bm.valid ? positionOfKey(bm.key) : -1;
    if (p < 0)
        throw EngineError(code::RecordNotFound, QStringLiteral("Record not found"));
    fire(BeforeScroll);
    doMove(p);
    m_eof = m_bof = false;
    fire(AfterScroll);
}

bool DataSet::rowMatches(const RowBuffer& row, const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o) const
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field* f = fields[i];
        const int col = f->m_col;
        const QVariant want = f->Canonical(values.value(int(i)));
        const Cell* c = col >= 0 && col < int(row.cells.size()) ? &row.cells[col] : nullptr;
        const bool isNull = !c || c->kind == Cell::Null;
        if (!want.isValid()) {
            if (!isNull)
                return false;
            continue;
        }
        if (isNull)
            return false;
        const int id = want.metaType().id();
        if (id == QMetaType::QString) {
            const QString have = row.Text(col);
            const QString w = want.toString();
            const Qt::CaseSensitivity cs = o.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (o.partialKey ? !have.startsWith(w, cs) : have.compare(w, cs) != 0)
                return false;
        } else if (id == QMetaType::Bool) {
            const bool have = c->kind == Cell::Int ? c->i != 0 : (c->kind == Cell::Real ? c->d != 0 : false);
            if (have != want.toBool())
                return false;
        } else if (id == QMetaType::QByteArray) {
            if (row.Variant(col).toByteArray() != want.toByteArray())
                return false;
        } else {
            const double have = c->kind == Cell::Int ? double(c->i) : (c->kind == Cell::Real ? c->d : row.Text(col).toDouble());
            if (have != want.toDouble())
                return false;
        }
    }
    return true;
}

int DataSet::findPosition(const std::vector<Field*>& fields, const QVariantList& values, const LocateOptions& o)
{
    for (Field* f : fields)
        if (f->Calculated())
            throw EngineError(code::General, QStringLiteral("Cannot search on calculated field '%1'").arg(f->FieldName()));
    const int saved = m_lastFetchPos;
    m_lastFetchPos = -1;
    for (int p = 0; p < int(m_keys.size()); ++p) {
        const RowBuffer* r = rowAt(p);
        if (r && rowMatches(*r, fields, values, o)) {
            m_lastFetchPos = saved;
            return p;
        }
    }
    m_lastFetchPos = saved;
    return -1;
}

bool DataSet::Locate(const QString& fieldNames, const QVariantList& values, LocateOptions options)
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    const auto fl = fieldList(fieldNames);
    fire(BeforeScroll);
    const int p = findPosition(fl, values, options);
    if (p < 0)
        return false;
    doMove(p);
    m_eof = m_bof = false;
    fire(AfterScroll);
    return true;
}

QVariant DataSet::Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultFields, LocateOptions options)
{
    if (!Active())
        notActive(*this);
    const auto fl = fieldList(keyFields);
    const int p = findPosition(fl, keyValues, options);
    if (p < 0)
        return QVariant();
    const auto rl = fieldList(resultFields);
    if (rl.size() == 1)
        return RowValue(p, *rl[0]);
    QVariantList out;
    for (Field* f : rl)
        out << RowValue(p, *f);
    return out;
}

QVariant DataSet::RowValue(int row, const Field& field)
{
    if (!Active() || row < 0 || row >= int(m_keys.size()))
        return QVariant();
    if (row == m_pos && m_state == DataSetState::Browse)
        return field.Value();
    const RowBuffer* r = rowAt(row);
    if (!r)
        return QVariant();
    RowBuffer copy = *r;  // the cache may be refilled by a calc handler
    completeRow(copy, m_keys[row]);
    std::vector<QVariant> savedCalc = m_calc;
    const RowBuffer* savedOverride = m_override;
    m_override = &copy;
    QVariant v;
    try {
        if (field.Calculated()) {
            const RowBuffer savedCur = m_cur;
            m_cur = copy;
            calcCurrent();
            m_cur = savedCur;
        }
        v = field.Value();
    } catch (...) {
        m_override = savedOverride;
        m_calc = savedCalc;
        throw;
    }
    m_override = savedOverride;
    m_calc = savedCalc;
    return v;
}

void DataSet::RowValues(int row, const std::vector<Field*>& fields, std::vector<QVariant>& out)
{
    out.assign(fields.size(), QVariant());
    if (!Active() || row < 0 || row >= int(m_keys.size()))
        return;
    bool calculated = false;
    for (const Field* f : fields)
        calculated = calculated || (f && f->Calculated());
    if (calculated || (row == m_pos && m_state == DataSetState::Browse)) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i])
                out[i] = RowValue(row, *fields[i]);
        return;
    }
    // Plain fields: the row is read once for all of them.
    const RowBuffer* r = rowAt(row);
    if (!r)
        return;
    RowBuffer copy = *r;
    completeRow(copy, m_keys[row]);
    const RowBuffer* savedOverride = m_override;
    m_override = &copy;
    try {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i])
                out[i] = fields[i]->Value();
    } catch (...) {
        m_override = savedOverride;
        throw;
    }
    m_override = savedOverride;
}

QString DataSet::RowDisplayText(int row, const Field& field)
{
    if (!Active() || row < 0 || row >= int(m_keys.size()))
        return QString();
    if (row == m_pos && m_state == DataSetState::Browse)
        return field.DisplayText();
    const RowBuffer* r = rowAt(row);
    if (!r)
        return QString();
    RowBuffer copy = *r;
    completeRow(copy, m_keys[row]);
    std::vector<QVariant> savedCalc = m_calc;
    const RowBuffer* savedOverride = m_override;
    m_override = &copy;
    QString t;
    try {
        if (field.Calculated()) {
            const RowBuffer savedCur = m_cur;
            m_cur = copy;
            calcCurrent();
            m_cur = savedCur;
        }
        t = field.DisplayText();
    } catch (...) {
        m_override = savedOverride;
        m_calc = savedCalc;
        throw;
    }
    m_override = savedOverride;
    m_calc = savedCalc;
    return t;
}

// ---------------------------------------------------------------- editing

bool DataSet::CanModify() const { return Active() && canModify(); }

void DataSet::CheckBrowseMode()
{
    if (!Active())
        notActive(*this);
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        notify(DataEvent::UpdateData);
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void DataSet::runOperation(const std::function<void()>& op, DataSetErrorEvent& handler)
{
    for (;;) {
        try {
            op();
            return;
        } catch (const AbortError&) {
            throw;
        } catch (const std::exception& e) {
            DataAction action = DataAction::Fail;
            if (handler)
                handler(*this, e, action);
            if (action == DataAction::Retry)
                continue;
            if (action == DataAction::Abort)
                throw AbortError();
            throw;
        }
    }
}

void DataSet::setState(DataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    notify(DataEvent::StateChanged);
}

void DataSet::Edit()
{
    if (!Active())
        notActive(*this);
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_keys.empty()) {
        Insert();
        return;
    }
    if (!canModify())
        throw EngineError(code::ReadOnly, QStringLiteral("Cannot modify a read-only dataset"));
    fire(BeforeEdit);
    runOperation([this] {
        const qint64 key = m_keys[m_pos];
        lockRow(key);
        // Nothing changed the store since the row was read: it is what the store holds.
        StoreStamp now;
        if (stampCurrent(now)) {
            m_lockedKey = key;
            m_hasLock = true;
            return;
        }
        RowBuffer fresh;
        bool exists = false;
        try {
            exists = reloadRow(key, fresh);
        } catch (...) {
            unlockRow(key);
            throw;
        }
        if (!exists) {
            unlockRow(key);
            throw EngineError(code::EditRowDeleted, QStringLiteral("Record has been deleted by another user"));
        }
        if (!(fresh == m_cur)) {
            unlockRow(key);
            throw EngineError(code::EditRowModified, QStringLiteral("Record has been changed by another user"));
        }
        m_lockedKey = key;
        m_hasLock = true;
    }, OnEditError);
    resetEdits();
    m_modified = false;
    setState(DataSetState::Edit);
    notify(DataEvent::RecordChanged);
    fire(AfterEdit);
}

bool DataSet::RereadEditedRow()
{
    if (!Active() || m_state != DataSetState::Edit || m_pos < 0 || m_pos >= int(m_keys.size()))
        return false;
    StoreStamp now;
    if (stampCurrent(now))
        return false;
    const qint64 key = m_keys[m_pos];
    RowBuffer fresh;
    if (!reloadRow(key, fresh))
        throw EngineError(code::EditRowDeleted, QStringLiteral("Record has been deleted by another user"));
    if (fresh == m_cur)
        return false;
    eraseCached(key);
    m_cur = std::move(fresh);
    m_curValid = true;
    m_curEpoch = ~quint64(0);  // not a row of the cached epoch: the post writes its changes only
    calcCurrent();
    ++m_changeCount;
    notify(DataEvent::RecordChanged);
    return true;
}

void DataSet::beginInsert(bool append)
{
    if (!Active())
        notActive(*this);
    CheckBrowseMode();
    if (!canModify())
        throw EngineError(code::ReadOnly, QStringLiteral("Cannot modify a read-only dataset"));
    fire(BeforeInsert);
    fire(BeforeScroll);
    m_insertPos = append || m_pos < 0 ? int(m_keys.size()) : m_pos;
    m_cur.Reset(int(m_columns.size()));
    m_curEpoch = ~quint64(0);
    resetEdits();
    if (m_newRow.fieldsVersion != m_fieldsVersion)
        prepareNewRow();
    m_cur = m_newRow.shown;
    m_modified = false;
    m_state = DataSetState::Insert;
    // A detail row starts with its master's key, so it belongs to the master row shown.
    if (m_masterSource && !MasterFields.isEmpty()) {
        const std::vector<QVariant> mv = masterValues();
        const QStringList detail = detailFieldList();
        for (int i = 0; i < int(mv.size()) && i < detail.size(); ++i)
            if (Field* f = FindField(detail[i].trimmed()); f && !f->Calculated() && mv[i].isValid()) {
                m_edit[f->m_col] = f->Canonical(mv[i]);
                markChanged(f->m_col);
            }
    }
    calcCurrent();
    try {
        if (OnNewRecord)
            OnNewRecord(*this);
    } catch (...) {
        m_state = DataSetState::Browse;
        loadCurrent();
        throw;
    }
    m_modified = false;
    notify(DataEvent::StateChanged);
    notify(DataEvent::DataSetChanged);
    fire(AfterInsert);
    fire(AfterScroll);
}

void DataSet::prepareNewRow()
{
    NewRow& n = m_newRow;
    n.fieldsVersion = ~quint64(0);
    const int count = int(m_columns.size());
    n.shown.Reset(count);
    n.defaultCols.clear();
    n.defaultVals.clear();
    n.stored.Reset(count);
    n.storedKnown = true;
    n.rowIdCol = -1;
    // A text default of a figure field that only the user's locale reads is read again for
    // every new row, as the locale may change meanwhile.
    bool lasting = true;
    for (int c = 0; c < count; ++c) {
        const ColumnInfo& ci = m_columns[c];
        if (ci.defaultValue.isValid()) {
            Field* f = nullptr;
            for (Field* x : m_fields)
                if (x->m_col == c) { f = x; break; }
            if (f && (f->DataType() == FieldType::Float || f->DataType() == FieldType::Currency)
                && ci.defaultValue.typeId() == QMetaType::QString) {
                bool ok = false;
                ci.defaultValue.toString().trimmed().toDouble(&ok);
                lasting = lasting && ok;
            }
            n.shown.SetVariant(c, f ? f->Canonical(ci.defaultValue) : ci.defaultValue);
            n.defaultCols.push_back(c);
            n.defaultVals.push_back(n.shown.Variant(c));
        }
        switch (ci.newValue) {
        case ColumnInfo::NewValue::Written:
            if (ci.defaultValue.isValid())
                n.storedKnown = n.storedKnown && SetStoredCell(n.stored, c, n.defaultVals.back(), ci.affinity);
            break;
        case ColumnInfo::NewValue::RowId:
            n.rowIdCol = c;   // the post puts in the row id
            break;
        default:
            n.storedKnown = false;
        }
    }
    if (lasting)
        n.fieldsVersion = m_fieldsVersion;
}

void DataSet::Insert() { beginInsert(false); }
void DataSet::Append() { beginInsert(true); }

void DataSet::Post()
{
    if (!Active())
        notActive(*this);
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    notify(DataEvent::UpdateData);
    fire(BeforePost);
    const bool inserting = m_state == DataSetState::Insert;
    std::vector<int> cols;
    std::vector<QVariant> vals;
    qint64 key = inserting ? 0 : m_keys[m_pos];
    // The row as the store will give it back, when that is known without reading it.
    RowBuffer posted = TakeRowBuffer(int(m_cur.cells.size()));
    bool havePosted = false;
    // The store's stamp before the write, and whether the selection's keys were read under it.
    StoreStamp keysBefore;
    bool keysFresh = false;
    const bool selecting = hasSelection();
    const auto write = [&] {
        havePosted = false;
        keysFresh = selecting && m_keysStampValid && storeStamp(keysBefore) && keysBefore == m_keysStamp;
        // A missing required value is a constraint failure like the file's own, so the
        // post-error handler sees it (and may mend the row and retry).
        if (m_requiredFor != m_fieldsVersion || m_requiredChanges != RequiredFlag::Changes()) {
            m_required.clear();
            for (Field* f : m_fields)
                if (f->Required)
                    m_required.push_back(f);
            m_requiredFor = m_fieldsVersion;
            m_requiredChanges = RequiredFlag::Changes();
        }
        for (Field* f : m_required)
            if (!f->Calculated() && f->IsNull())
                throw EngineError(code::ConstraintViolated,
                                  QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
        // Collected on every try: a retrying handler may have mended the values.
        cols.assign(m_changedCols.begin(), m_changedCols.end());
        std::sort(cols.begin(), cols.end());
        vals.clear();
        vals.reserve(inserting ? cols.size() + m_newRow.defaultCols.size() : cols.size());
        for (const int c : cols) {
            vals.push_back(m_edit[c]);
            if (m_narrow > 0)
                noteNarrowColumn(c);
        }
        if (inserting) {
            // Defaults shown in the new row are written too, so the row is what the user saw.
            if (m_newRow.fieldsVersion != m_fieldsVersion)
                prepareNewRow();
            const size_t given = cols.size();
            for (size_t i = 0; i < m_newRow.defaultCols.size(); ++i)
                if (const int c = m_newRow.defaultCols[i]; !m_changed[c]) {
                    cols.push_back(c);
                    vals.push_back(m_newRow.defaultVals[i]);
                }
            // The row the store will keep, when every value's stored form is plain: taken as
            // written when the insert turns out to be the one change of the store meanwhile
            // (no rule of the file changed the row after it).
            StoreStamp before;
            bool known = m_newRow.storedKnown && storeStamp(before);
            if (known) {
                posted = m_newRow.stored;
                for (size_t i = 0; known && i < given; ++i)
                    if (m_columns[cols[i]].newValue == ColumnInfo::NewValue::Written)
                        known = SetStoredCell(posted, cols[i], vals[i], m_columns[cols[i]].affinity);
            }
            key = internalInsert(cols, vals);
            StoreStamp after;
            if (!known || !storeStamp(after) || after.dataVersion != before.dataVersion || after.rollbacks != before.rollbacks
                || after.uncounted != before.uncounted || after.changes != before.changes + 1)
                return;
            if (const int c = m_newRow.rowIdCol; c >= 0) {
                posted.cells[c] = Cell();
                posted.cells[c].kind = Cell::Int;
                posted.cells[c].i = key;
            }
            havePosted = true;
            return;
        }
        StoreStamp before;
        const bool fresh = stampCurrent(before);
        // The current row is what the store holds and every value's stored form is plain:
        // the new row is known before writing, and (when asked) values that would store
        // what is there already are left out (a recalculation mostly gives the figures it
        // gave before).
        bool plain = fresh;
        if (plain) {
            posted = m_cur;
            for (size_t i = 0; plain && i < cols.size(); ++i)
                plain = SetStoredCell(posted, cols[i], vals[i], m_columns[cols[i]].affinity);
        }
        if (plain && m_changedOnly > 0) {
            // The walk's columns grow with what its posts write (mostly the same columns for
            // every row): their union, so that an unchanged value stays in the set.
            const bool walk = m_narrow > 0;
            if (walk && !std::includes(m_walkWritten.begin(), m_walkWritten.end(), cols.begin(), cols.end())) {
                std::vector<int> all;
                all.reserve(m_walkWritten.size() + cols.size());
                std::set_union(m_walkWritten.begin(), m_walkWritten.end(), cols.begin(), cols.end(), std::back_inserter(all));
                m_walkWritten = std::move(all);
            }
            size_t kept = 0;
            for (size_t i = 0; i < cols.size(); ++i)
                if (!SameStoredCell(posted, m_cur, cols[i])) {
                    if (kept != i) {
                        cols[kept] = cols[i];
                        vals[kept] = std::move(vals[i]);
                    }
                    ++kept;
                }
            cols.resize(kept);
            vals.resize(kept);
            // A row that changes is written with all of the walk's columns, those unchanged
            // with what they store already (read with the row): the same stored row, one
            // statement for the walk instead of one per set of changed columns. Not when one
            // of them was not read with this row.
            if (walk && kept > 0 && kept < m_walkWritten.size()
                && std::all_of(m_walkWritten.begin(), m_walkWritten.end(), [&](int c) {
                       return size_t(c) < posted.cells.size() && posted.cells[c].kind != Cell::Absent;
                   })) {
                cols = m_walkWritten;
                vals.clear();
                for (const int c : cols)
                    vals.push_back(posted.Variant(c));
            }
        }
        if (!cols.empty())
            internalUpdate(key, cols, vals);
        // One row changed, by us, or none: the cached rows stay true and the new row is the
        // current one with the values written.
        StoreStamp after;
        if (!plain || !storeStamp(after) || after.dataVersion != before.dataVersion || after.rollbacks != before.rollbacks
            || after.uncounted != before.uncounted || after.changes != before.changes + (cols.empty() ? 0 : 1))
            return;
        havePosted = true;
        m_stamp = after;
    };
    // Passed by reference: the lambda holds too many references for std::function to keep
    // it without allocating.
    runOperation(std::ref(write), OnPostError);
    if (m_hasLock) {
        unlockRow(m_lockedKey);
        m_hasLock = false;
    }
    const bool selection = hasSelection();
    // Put the row where the current order wants it.
    const std::vector<OrderKey> order = currentOrder();
    bool orderTouched = inserting;
    for (const OrderKey& k : order)
        for (int c : cols)
            orderTouched = orderTouched || c == k.col;
    // The row keeps its place and is known as written: it takes the place of the row cached
    // before the edit (nothing below moves it), and stays the current row.
    const bool inPlace = !inserting && havePosted && !selection && !orderTouched && m_pos >= 0
        && m_pos < int(m_keys.size()) && m_keys[m_pos] == key;
    if (inPlace) {
        const auto it = m_cache.find(key);
        if (it != m_cache.end()) {
            std::swap(it->second, posted);
            RecycleRowBuffer(std::move(posted));
        } else {
            m_cache.emplace(key, std::move(posted));
        }
    } else {
        eraseCached(key);
    }
    // Where the row is now, when the post put it there (-1: found by its key).
    int placed = -1;
    // The position of the row in the current order, among the other rows.
    const auto orderedPosition = [&]() -> int {
        if (order.empty()) {
            if (keyOrdered())
                return int(std::lower_bound(m_keys.begin(), m_keys.end(), key) - m_keys.begin());
            return inserting ? std::min<int>(m_insertPos, int(m_keys.size())) : std::min<int>(m_pos, int(m_keys.size()));
        }
        RowBuffer row;
        if (havePosted)
            row = posted;
        else
            reloadRow(key, row);
        int lo = 0, hi = int(m_keys.size());
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const RowBuffer* r = rowAt(mid);
            if (r && r->partial) {
                RowBuffer& cached = m_cache[m_keys[mid]];
                completeRow(cached, m_keys[mid]);
                r = &cached;
            }
            int cmp = 0;
            if (r)
                for (const OrderKey& k : order) {
                    cmp = CompareCells(*r, k.col, row, k.col, k.noCase);
                    if (k.descending) cmp = -cmp;
                    if (cmp) break;
                }
            if (cmp == 0)
                cmp = m_keys[mid] < key ? -1 : (m_keys[mid] > key ? 1 : 0);
            if (cmp < 0) lo = mid + 1; else hi = mid;
        }
        m_cache[key] = std::move(row);
        return lo;
    };
    // The position the row had before the post (-1: none).
    const auto formerPosition = [&]() -> int {
        if (inserting)
            return -1;
        if (m_pos >= 0 && m_pos < int(m_keys.size()) && m_keys[m_pos] == key)
            return m_pos;
        return positionOfKey(key);
    };
    // Nothing written and nothing changed beside: the row keeps its place in the selection.
    const bool untouched = !inserting && cols.empty() && havePosted;
    if (selection) {
        // When nothing but this post changed the store since the keys were read, the row's
        // own membership decides where it goes; otherwise the keys are read again.
        int member = -1;
        StoreStamp after;
        if (!untouched && keysFresh && m_outsiders == 0 && storeStamp(after) && after.dataVersion == keysBefore.dataVersion
            && after.rollbacks == keysBefore.rollbacks && after.uncounted == keysBefore.uncounted
            && after.changes == keysBefore.changes + 1) {
            member = storeSelects(key);
            if (member > 0 && m_filtered && OnFilterRecord) {
                RowBuffer row;
                if (havePosted)
                    row = posted;
                else if (!reloadRow(key, row))
                    member = -1;
                if (member > 0)
                    member = filterAccepts(row) ? 1 : 0;
            }
        }
        if (member < 0) {
            if (!untouched)
                rereadKeys();
            if (positionOfKey(key) < 0 && inserting) {
                // A new row outside the selection stays visible until the next refresh.
                insertKeyAt(m_insertPos, key);
                ++m_outsiders;
            }
        } else {
            m_keysStamp = after;
            const int was = formerPosition();
            if (member == 0) {
                if (inserting) {
                    placed = std::clamp(m_insertPos, 0, int(m_keys.size()));
                    insertKeyAt(placed, key);
                    ++m_outsiders;
                } else if (was >= 0) {
                    eraseKeyAt(was);
                }
            } else if (was < 0 || orderTouched) {
                if (was >= 0)
                    eraseKeyAt(was);
                placed = orderedPosition();
                insertKeyAt(placed, key);
            } else {
                placed = was;
            }
        }
    } else if (orderTouched) {
        const int was = formerPosition();
        if (was >= 0)
            eraseKeyAt(was);
        placed = orderedPosition();
        insertKeyAt(placed, key);
    }
    resetEdits();
    m_modified = false;
    m_state = DataSetState::Browse;
    ++m_changeCount;
    if (!m_cache.count(key)) {
        if (havePosted) {
            m_cache[key] = std::move(posted);
        } else {
            RowBuffer row;
            if (reloadRow(key, row))
                m_cache[key] = std::move(row);
        }
    }
    // A run of appends keeps the rows near the new one only, as a walk does: the rows it
    // wrote stay in the store, not all of them in memory too.
    if (inserting && m_cache.size() > (m_narrow > 0 ? NarrowCacheLimit : CacheLimit)) {
        const int at = placed >= 0 ? placed : positionOfKey(key);
        if (at >= 0)
            trimCache(at);
    }
    if (inPlace) {
        m_eof = m_bof = false;  // where resync would find it, without looking
        loadCurrent();
    } else if (placed >= 0) {
        m_pos = placed;  // where resync would find it
        m_eof = m_bof = false;
        loadCurrent();
    } else {
        resync(key, m_pos);
    }
    notify(DataEvent::StateChanged);
    fire(AfterPost);
    notify(DataEvent::DataSetChanged);
}

void DataSet::Cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    fire(BeforeCancel);
    if (m_hasLock) {
        unlockRow(m_lockedKey);
        m_hasLock = false;
    }
    resetEdits();
    m_modified = false;
    m_state = DataSetState::Browse;
    loadCurrent();
    notify(DataEvent::StateChanged);
    fire(AfterCancel);
    notify(DataEvent::DataSetChanged);
}

void DataSet::Delete()
{
    if (!Active())
        notActive(*this);
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_keys.empty())
        throw EngineError(code::General, QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!canModify())
        throw EngineError(code::ReadOnly, QStringLiteral("Cannot modify a read-only dataset"));
    if (m_state == DataSetState::Edit) {
        // The row goes; its pending changes with it.
        if (m_hasLock) {
            unlockRow(m_lockedKey);
            m_hasLock = false;
        }
        resetEdits();
        m_modified = false;
        m_state = DataSetState::Browse;
        loadCurrent();
    }
    fire(BeforeDelete);
    fire(BeforeScroll);
    runOperation([this] {
        const qint64 key = m_keys[m_pos];
        lockRow(key);
        try {
            RowBuffer fresh;
            if (!reloadRow(key, fresh))
                throw EngineError(code::DeleteRowDeleted, QStringLiteral("Record has been deleted by another user"));
            if (!(fresh == m_cur))
                throw EngineError(code::DeleteRowModified, QStringLiteral("Record has been changed by another user"));
            internalDelete(key);
        } catch (...) {
            unlockRow(key);
            throw;
        }
        unlockRow(key);
    }, OnDeleteError);
    const qint64 key = m_keys[m_pos];
    eraseKeyAt(m_pos);
    m_cache.erase(key);
    ++m_changeCount;
    if (m_pos >= int(m_keys.size()))
        m_pos = int(m_keys.size()) - 1;
    m_eof = m_bof = m_keys.empty();
    loadCurrent();
    fire(AfterDelete);
    fire(AfterScroll);
    notify(DataEvent::DataSetChanged);
}

// ---------------------------------------------------------------- controls and sources

void DataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        m_pendingNotify = false;
        if (Active())
            notify(DataEvent::DataSetChanged);
    }
}

void DataSet::notify(DataEvent e, Field* f)
{
    if (m_disableCount > 0) {
        m_pendingNotify = true;
        return;
    }
    if (m_sources.empty())
        return;
    for (DataSource* s : std::vector<DataSource*>(m_sources))
        s->Notify(e, f);
}

void DataSet::addSource(DataSource* s)
{
    if (std::find(m_sources.begin(), m_sources.end(), s) == m_sources.end())
        m_sources.push_back(s);
}

void DataSet::removeSource(DataSource* s)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), s), m_sources.end());
}

void DataSet::SetMasterSource(DataSource* src)
{
    if (m_masterSource == src)
        return;
    if (m_masterSource)
        m_masterSource->RemoveDetail(this);
    m_masterSource = src;
    if (src)
        src->AddDetail(this);
    if (Active())
        masterChanged();
}

QStringList DataSet::detailFieldList() const
{
    const QStringList d = DetailFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return d.isEmpty() ? MasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts) : d;
}

void DataSet::masterChanged()
{
    if (!Active())
        return;
    std::vector<QVariant> now = masterValues();
    if (now == m_lastMaster)
        return;
    m_lastMaster = std::move(now);
    CheckBrowseMode();
    rereadKeys();
    m_pos = -1;
    m_lastFetchPos = -1;
    fire(BeforeScroll);
    doMove(m_keys.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_keys.empty();
    fire(AfterScroll);
    notify(DataEvent::DataSetChanged);
}

} // namespace tdb
