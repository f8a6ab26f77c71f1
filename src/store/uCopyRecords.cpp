#include "store/uCopyRecords.h"

#include "platform/data/Data.h"

#include <QSet>

#include <vector>

using namespace tdb;

namespace {

bool IsText(const Field& f) { return f.DataType() == FieldType::String || f.DataType() == FieldType::Memo; }

void CopyField(const Field& from, Field& to, bool clearOnNull)
{
    if (from.IsNull()) {
        if (clearOnNull)
            to.Clear();
        return;
    }
    if (IsText(from) || IsText(to))
        to.SetAsString(from.AsString().trimmed());
    else if (from.DataType() == to.DataType())
        to.SetValue(from.Value());
    else
        to.SetAsString(from.AsString());
}

} // namespace

int CopyDatasetRecords(DataSet* Source, Table* Target, int MaxRecords, const QString& KeyField,
                       const QString& FieldList, bool ClearOnNull, const TCopyProgress& Progress, bool IgnoreErrors)
{
    if (!Source || !Target || static_cast<DataSet*>(Target) == Source)
        return 0;

    QSet<QString> allowed;
    for (const QString& name : FieldList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            allowed.insert(name.trimmed().toLower());

    struct Pair
    {
        Field* from;
        Field* to;
    };
    std::vector<Pair> map;
    Field* sourceKey = nullptr;
    const bool targetHasRows = !Target->IsEmpty();
    for (Field* to : Target->Fields()) {
        if (to->Calculated() || (to->DataType() == FieldType::AutoInc && targetHasRows))
            continue;
        Field* from = Source->FindField(to->FieldName());
        if (!from || (!allowed.isEmpty() && !allowed.contains(from->FieldName().toLower())))
            continue;
        map.push_back({from, to});
    }
    if (!KeyField.isEmpty())
        sourceKey = Source->FindField(KeyField);

    const int total = Source->RecordCount();
    if (Progress) {
        Progress(0);
        if (total < 1)
            Progress(50);
    }

    int processed = 0, counted = 0;
    while (!Source->Eof()) {
        ++counted;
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
            for (const Pair& p : map) {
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
                Target->Cancel();
            }
        } catch (...) {
            Target->Cancel();
            throw;
        }
        ++processed;
        if (MaxRecords > 0 && processed >= MaxRecords)
            break;
        Source->Next();
    }

    if (Progress)
        Progress(100);
    return processed;
}
