#pragma once
// The record copier: moves the rows of one dataset into a table (the import uses it to copy
// the accepted staged rows into the asset table).
#include <QString>

#include <functional>
#include <vector>

namespace tdb {
class DataSet;
class Field;
class Table;
}

// Receives the share done, 0 to 100.
using TCopyProgress = std::function<void(int percent)>;

// Copies the source's rows from its current row onward into Target, fields matched by name
// (ignoring case), and returns the number of rows processed. MaxRecords > 0 stops after that
// many. With KeyField the target row with the source's key is found (ignoring case) and edited,
// its key left as it is; a row is appended when the key is empty or not found. FieldList
// (comma-separated, any case) limits the fields written. A null source value leaves the target
// field alone unless ClearOnNull is set; text is trimmed. With IgnoreErrors a field that cannot
// be written is skipped and a row that cannot be posted is counted and passed over.
int CopyDatasetRecords(tdb::DataSet* Source, tdb::Table* Target, int MaxRecords, const QString& KeyField,
                       const QString& FieldList, bool ClearOnNull, const TCopyProgress& Progress, bool IgnoreErrors);

// The same copy with its fields matched once: a run that copies its source one row at a time
// (a savepoint per row) matches the fields once for the run, not once per row. The datasets
// stay open, with the same fields, while the copier is used.
class TRecordCopier
{
public:
    TRecordCopier(tdb::DataSet* Source, tdb::Table* Target, const QString& KeyField, const QString& FieldList);
    int Copy(int MaxRecords, bool ClearOnNull, const TCopyProgress& Progress, bool IgnoreErrors);

private:
    struct Pair
    {
        tdb::Field* from;
        tdb::Field* to;
        bool autoInc;   // written only while the target holds no rows
    };
    tdb::DataSet* m_source;
    tdb::Table* m_target;
    QString m_keyField;
    std::vector<Pair> m_map;
    bool m_anyAutoInc = false;
    tdb::Field* m_sourceKey = nullptr;
};
