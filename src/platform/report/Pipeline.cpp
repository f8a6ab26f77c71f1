/*
 * Walks rows one record at a time, skipping those that do not match the master pipeline's current
 * record. The base class keeps the positions of the current and previous matching rows and uses
 * them to step back; the raw calls underneath do the moving. DataSetPipeline moves a live data set
 * between Open and Close, while TablePipeline reads rows appended in memory. First must come
 * before Next, and a step back lasts until Resume.
 */
#include "Pipeline.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

#include <algorithm>
#include <iterator>

namespace rep {

Pipeline::~Pipeline() = default;

// Fields pair up by position and compare as text, so the number 5 matches the string "5" and null
// matches an empty string. Names left over on the longer side are ignored.
bool Pipeline::matchesMaster() const
{
    if (!MasterPipeline || MasterFields.isEmpty())
        return true;
    const QStringList mf = MasterFields.split(u';', Qt::SkipEmptyParts);
    const QStringList df = DetailFields.isEmpty() ? mf : DetailFields.split(u';', Qt::SkipEmptyParts);
    for (int i = 0; i < mf.size() && i < df.size(); ++i) {
        const QVariant a = MasterPipeline->Value(mf[i].trimmed());
        const QVariant b = Value(df[i].trimmed());
        if (a.toString() != b.toString())
            return false;
    }
    return true;
}

void Pipeline::skipToMatch()
{
    while (!rawEof() && !matchesMaster())
        rawNext();
    // At the end m_curPos stays on the last matching row, which BackToPrevious relies on.
    m_eof = rawEof();
    if (!m_eof) {
        m_prevPos = m_curPos;
        m_curPos = rawPos();
        ++m_recNo;
    }
}

void Pipeline::First()
{
    m_recNo = 0;
    m_curPos = m_prevPos = -1;
    m_back = false;
    rawFirst();
    skipToMatch();
}

void Pipeline::Next()
{
    if (m_eof)
        return;
    rawNext();
    skipToMatch();
}

void Pipeline::BackToPrevious()
{
    if (m_back)
        return;
    // With matching rows 2 and 5: on 5 this goes back to 2, and after the end to 5. On the first
    // match the target is -1 and nothing happens. m_curPos and m_prevPos stay untouched, so Resume
    // only restores the raw position and m_eof.
    const int target = m_eof ? m_curPos : m_prevPos;
    if (target < 0)
        return;
    m_resumePos = rawPos();
    m_resumeEof = m_eof;
    m_back = true;
    rawGoto(target);
    m_eof = false;
}

void Pipeline::Resume()
{
    if (!m_back)
        return;
    m_back = false;
    rawGoto(m_resumePos);
    m_eof = m_resumeEof;
}

void Pipeline::PeekNext(const std::function<void()>& look)
{
    if (m_eof || m_back) {
        look();
        return;
    }
    const int pos = rawPos(), cur = m_curPos, prev = m_prevPos, recNo = m_recNo;
    // Next changes the end flag, both positions and the record number, so all are put back after
    // look, even when Next ran into the end.
    Next();
    look();
    rawGoto(pos);
    m_eof = false;
    m_curPos = cur;
    m_prevPos = prev;
    m_recNo = recNo;
}

// ---- DataSetPipeline

DataSetPipeline::DataSetPipeline(tdb::DataSet* dataSet) : m_ds(dataSet) {}

void DataSetPipeline::Open()
{
    if (!m_ds)
        return;
    if (!m_ds->Active())
        m_ds->Open();
    m_savedRecNo = m_ds->RecNo();
    if (!m_disabled) {
        m_ds->DisableControls();
        m_disabled = true;
    }
}

void DataSetPipeline::Close()
{
    if (!m_ds)
        return;
    // The record is put back before the controls are switched on, so they do not follow the move.
    if (m_ds->Active() && m_savedRecNo > 0)
        m_ds->SetRecNo(int(m_savedRecNo));
    if (m_disabled) {
        m_ds->EnableControls();
        m_disabled = false;
    }
}

void DataSetPipeline::rawFirst()
{
    m_pos = 0;
    if (m_ds && m_ds->Active() && m_ds->RecordCount() > 0)
        m_ds->SetRecNo(1);
}

void DataSetPipeline::rawNext()
{
    // m_pos counts from 0, record numbers from 1. Past the last row only m_pos moves: with 3
    // records it becomes 3, rawEof turns true and the data set stays on record 3.
    ++m_pos;
    if (m_ds && m_pos < m_ds->RecordCount())
        m_ds->SetRecNo(m_pos + 1);
}

void DataSetPipeline::rawGoto(int pos)
{
    m_pos = pos;
    if (m_ds && pos >= 0 && pos < m_ds->RecordCount())
        m_ds->SetRecNo(pos + 1);
}

bool DataSetPipeline::rawEof() const
{
    return !m_ds || !m_ds->Active() || m_pos >= m_ds->RecordCount();
}

bool DataSetPipeline::HasField(const QString& field) const
{
    return m_ds && m_ds->FindField(field);
}

QVariant DataSetPipeline::Value(const QString& field) const
{
    if (!m_ds || !m_ds->Active() || m_ds->IsEmpty())
        return {};
    tdb::Field* f = m_ds->FindField(field);
    if (!f || f->IsNull())
        return {};
    switch (f->DataType()) {
    case tdb::FieldType::Date: return f->AsDate();
    case tdb::FieldType::DateTime: {
        const char* data = nullptr;
        qsizetype size = 0;
        if (!f->StoredBytes(data, size))
            return f->AsDateTime();
        // Bytes met before skip the conversion. fromRawData borrows the field's bytes for the
        // lookup only; the stored key is a copy, so it does not depend on that buffer.
        const QByteArray text = QByteArray::fromRawData(data, size);
        if (const auto hit = m_dateTimes.constFind(text); hit != m_dateTimes.constEnd())
            return *hit;
        if (m_dateTimes.size() > 10000)
            m_dateTimes.clear();
        const QDateTime dt = f->AsDateTime();
        m_dateTimes.insert(QByteArray(data, size), dt);
        return dt;
    }
    case tdb::FieldType::Currency: return f->AsCurrency().ToDouble();
    case tdb::FieldType::Boolean: return f->AsBoolean();
    default: break;
    }
    if (tdb::IsIntegerType(f->DataType()))
        return f->AsLargeInt();
    if (tdb::IsNumericType(f->DataType()))
        return f->AsFloat();
    return f->Value();
}

ValueKind DataSetPipeline::Kind(const QString& field) const
{
    tdb::Field* f = m_ds ? m_ds->FindField(field) : nullptr;
    if (!f)
        return ValueKind::Text;
    switch (f->DataType()) {
    case tdb::FieldType::Date: return ValueKind::Date;
    case tdb::FieldType::DateTime: return ValueKind::DateTime;
    case tdb::FieldType::Boolean: return ValueKind::Boolean;
    default: break;
    }
    return tdb::IsNumericType(f->DataType()) ? ValueKind::Number : ValueKind::Text;
}

// ---- TablePipeline

void TablePipeline::AddField(const QString& name, ValueKind kind)
{
    // A cached -1 for this name would otherwise hide the new field.
    m_recent.clear();
    m_names << name;
    m_kinds.push_back(kind);
    if (!m_byName.contains(name))
        m_byName.insert(name, indexOf(name));
}

void TablePipeline::widen(qsizetype width)
{
    if (width <= m_width)
        return;
    // Rows move to wider chunks, so cell pointers given out earlier by HeldValue end here; the
    // added cells are null.
    std::vector<std::unique_ptr<QVariant[]>> chunks;
    for (int r = 0; r < m_count; ++r) {
        if (r % kChunkRows == 0)
            chunks.push_back(std::make_unique<QVariant[]>(size_t(kChunkRows) * size_t(width)));
        QVariant* from = row(r);
        QVariant* to = chunks.back().get() + size_t(r % kChunkRows) * size_t(width);
        std::move(from, from + m_width, to);
    }
    m_chunks = std::move(chunks);
    m_width = width;
}

QVariant* TablePipeline::newRow(qsizetype width)
{
    // A row shorter than the field list keeps null cells at its end; a longer one widens every
    // row.
    widen(std::max<qsizetype>(width, m_names.size()));
    if (m_count % kChunkRows == 0)
        m_chunks.push_back(std::make_unique<QVariant[]>(size_t(kChunkRows) * size_t(m_width)));
    return row(m_count++);
}

void TablePipeline::AppendRow(const QVariantList& values)
{
    std::copy(values.begin(), values.end(), newRow(values.size()));
}

void TablePipeline::AppendRow(QVariantList&& values)
{
    // Calling begin on a shared list would copy it whole before the move, so its values are copied
    // straight into the row.
    if (values.isDetached())
        std::move(values.begin(), values.end(), newRow(values.size()));
    else
        AppendRow(static_cast<const QVariantList&>(values));
}

// Recent texts are compared by address, not by letters. The cached QString shares the text's data,
// so that address cannot come to hold another name. Misses are cached as -1 as well.
int TablePipeline::indexOf(const QString& field) const
{
    // Every row asks by the same few names, mostly the very texts of the components' fields.
    for (const auto& [name, index] : m_recent)
        if (name.constData() == field.constData() && name.size() == field.size())
            return index;
    const int found = [&] {
        // Bands ask by the names the fields were added with: those are found by hash.
        if (const auto hit = m_byName.constFind(field); hit != m_byName.constEnd())
            return *hit;
        for (int i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }();
    constexpr size_t kRecent = 32;
    if (m_recent.size() < kRecent)
        m_recent.emplace_back(field, found);
    else
        m_recent[m_recentNext++ % kRecent] = {field, found};
    return found;
}

const QVariant* TablePipeline::cell(int field) const
{
    // A field added after the last row has no cell until the next append widens the table, so it
    // reads as null.
    if (field < 0 || field >= m_width || m_pos < 0 || m_pos >= m_count)
        return nullptr;
    return row(m_pos) + field;
}

QVariant TablePipeline::Value(const QString& field) const
{
    const QVariant* v = cell(indexOf(field));
    return v ? *v : QVariant();
}

const QVariant* TablePipeline::HeldValue(const QString& field, ValueKind* kind) const
{
    const int i = indexOf(field);
    const QVariant* v = cell(i);
    // kind is written only when a cell is found; otherwise the caller's value stays.
    if (v && kind)
        *kind = m_kinds[size_t(i)];
    return v;
}

ValueKind TablePipeline::Kind(const QString& field) const
{
    const int i = indexOf(field);
    return i < 0 ? ValueKind::Text : m_kinds[i];
}

} // namespace rep
