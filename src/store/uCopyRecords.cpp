/*
 * Copies rows from a dataset into a table through one matching of their fields. The constructor
 * pairs the fields and finds the source's key field; Copy() then walks the source from its current
 * row, makes each row an append or an edit, hands each pair to CopyField() and posts. Both test
 * for a null dataset and for a copy onto itself, so such a copier has no pairs and copies nothing.
 */
#include "store/uCopyRecords.h"

#include "platform/data/Data.h"

#include <QSet>

#include <vector>

using namespace tdb;

namespace {

bool IsText(const Field& f) { return f.DataType() == FieldType::String || f.DataType() == FieldType::Memo; }

// Text on either side goes across as trimmed text, so " 12 " from a text field reaches a number
// field as "12".
void CopyField(const Field& from, Field& to, bool clearOnNull)
{
    if (from.IsNull()) {
        if (clearOnNull)
            to.Clear();
        return;
    }
    if (IsText(from) || IsText(to))
        to.SetAsString(from.AsString().trimmed());
    else if (from.DataType() == FieldType::Float && to.DataType() == FieldType::Float)
        to.SetAsFloat(from.AsFloat());   // the figure the value reads as, written without a variant
    else if (from.DataType() == to.DataType())
        to.SetValue(from.Value());
    else
        to.SetAsString(from.AsString());
}

} // namespace

TRecordCopier::TRecordCopier(DataSet* Source, Table* Target, const QString& KeyField, const QString& FieldList)
    : m_source(Source), m_target(Target), m_keyField(KeyField)
{
    if (!Source || !Target || static_cast<DataSet*>(Target) == Source)
        return;

    // An empty set means no limit, so a list such as " , " limits nothing, just as an empty one.
    QSet<QString> allowed;
    for (const QString& name : FieldList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            allowed.insert(name.trimmed().toLower());

    for (Field* to : Target->Fields()) {
        if (to->Calculated())
            continue;
        Field* from = Source->FindField(to->FieldName());
        if (!from || (!allowed.isEmpty() && !allowed.contains(from->FieldName().toLower())))
            continue;
        const bool autoInc = to->DataType() == FieldType::AutoInc;
        m_anyAutoInc = m_anyAutoInc || autoInc;
        m_map.push_back({from, to, autoInc});
    }
    // A key name the source lacks leaves this null, and Copy() then appends every row.
    if (!KeyField.isEmpty())
        m_sourceKey = Source->FindField(KeyField);
}

int TRecordCopier::Copy(int MaxRecords, bool ClearOnNull, const TCopyProgress& Progress, bool IgnoreErrors)
{
    DataSet* Source = m_source;
    Table* Target = m_target;
    if (!Source || !Target || static_cast<DataSet*>(Target) == Source)
        return 0;
    const QString& KeyField = m_keyField;
    Field* sourceKey = m_sourceKey;
    // An auto-increment column is left to the table once it holds rows.
    const bool targetHasRows = m_anyAutoInc && !Target->IsEmpty();

    const int total = Source->RecordCount();
    if (Progress) {
        Progress(0);
        if (total < 1)
            Progress(50);
    }

    int processed = 0, counted = 0;
    while (!Source->Eof()) {
        ++counted;
        // Of 400 rows the hundredth reports 25; rows that failed to post count too.
        if (Progress && counted % 100 == 0 && total > 0)
            Progress(int(qint64(counted) * 100 / total));

        bool editing = false;
        if (KeyField.isEmpty()) {
            Target->Append();
        } else {
            Target->First();
            const QString key = sourceKey && !sourceKey->IsNull() ? sourceKey->AsString().trimmed() : QString();
            if (key.isEmpty()) {
                Target->Append();
            } else if (Target->Locate(KeyField, key, LocateOptions{true, false})) {
                Target->Edit();
                editing = true;
            } else {
                Target->Append();
            }
        }

        // A row that fails is never left pending in the target.
        try {
            for (const Pair& p : m_map) {
                // The test for rows was made once, before the loop, so a call that starts on an
                // empty table writes this column for all its rows.
                if (p.autoInc && targetHasRows)
                    continue;
                if (editing && sourceKey && p.from == sourceKey)
                    continue;
                try {
                    CopyField(*p.from, *p.to, ClearOnNull);
                } catch (...) {
                    if (!IgnoreErrors)
                        throw;
                }
            }
            try {
                Target->Post();
            } catch (...) {
                if (!IgnoreErrors)
                    throw;
                // The row that could not be posted is dropped, so the next one starts from a clean
                // state.
                Target->Cancel();
            }
        } catch (...) {
            Target->Cancel();
            throw;
        }
        ++processed;
        // Stopping before Next() leaves the source on the last row copied, so a caller that copies
        // one row at a time has to move it on itself.
        if (MaxRecords > 0 && processed >= MaxRecords)
            break;
        Source->Next();
    }

    if (Progress)
        Progress(100);
    return processed;
}

int CopyDatasetRecords(DataSet* Source, Table* Target, int MaxRecords, const QString& KeyField,
                       const QString& FieldList, bool ClearOnNull, const TCopyProgress& Progress, bool IgnoreErrors)
{
    return TRecordCopier(Source, Target, KeyField, FieldList).Copy(MaxRecords, ClearOnNull, Progress, IgnoreErrors);
}
