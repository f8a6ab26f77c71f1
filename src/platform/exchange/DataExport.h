#pragma once
// The data export run: rows of a source written to the format a specification names.
//
//   exchange::DataSetExportSource source(table, order);   // columns in the given order first
//   exchange::ExportSpec spec = exchange::DefaultSpec(source);
//   spec.format = exchange::ExportFormat::Text; spec.fileName = folder + "/Export.txt";
//   exchange::ExportResult r = exchange::RunExport(spec, source, progress);
//   if (!r.ok) show(r.kind == exchange::ExportErrorKind::InUse ? inUseText : r.message);
#include "ExportSettingsFile.h"
#include "TableIO.h"
#include "platform/data/DataTypes.h"

#include <QStringList>

#include <functional>

namespace tdb {
class DataSet;
}

namespace exchange {

struct ExportColumn
{
    QString name;
    ValueType type = ValueType::Text;
    int width = 0;         // characters of a text column (its declared size)
    int decimals = -1;
    QString sqlType;       // the type name a CREATE TABLE statement gives the column
};

class ExportSource
{
public:
    virtual ~ExportSource() = default;
    virtual QList<ExportColumn> Columns() const = 0;
    virtual qint64 RowCount() const = 0;
    // Starts again at the first row.
    virtual void Rewind() = 0;
    // The next row's values, one per column; false at the end.
    virtual bool Next(QVariantList& row) = 0;
};

// Rows given in code (tests, small lists).
class ListExportSource : public ExportSource
{
public:
    ListExportSource(QList<ExportColumn> columns, QList<QVariantList> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows))
    {
    }
    QList<ExportColumn> Columns() const override { return m_columns; }
    qint64 RowCount() const override { return m_rows.size(); }
    void Rewind() override { m_at = 0; }
    bool Next(QVariantList& row) override
    {
        if (m_at >= m_rows.size())
            return false;
        row = m_rows[m_at++];
        return true;
    }

private:
    QList<ExportColumn> m_columns;
    QList<QVariantList> m_rows;
    int m_at = 0;
};

// An open dataset's rows in its current order; columns named in `order` come first in that
// order, the dataset's other columns follow in their own order.
class DataSetExportSource : public ExportSource
{
public:
    explicit DataSetExportSource(tdb::DataSet& dataSet, const QStringList& order = {});
    QList<ExportColumn> Columns() const override { return m_columns; }
    qint64 RowCount() const override;
    void Rewind() override;
    bool Next(QVariantList& row) override;

private:
    tdb::DataSet& m_dataSet;
    QList<int> m_fieldIndexes;
    QList<ExportColumn> m_columns;
    bool m_started = false;
};

// The SQL type name of a column as the export script writes it: "CHAR(%d)" for text,
// "INTEGER" for whole numbers and Booleans, "DECIMAL" for numbers, "MONEY" for currency,
// "DATETIME" for dates and times, "IDENTITY" for counters, "BLOB" for memos and blobs.
QString SqlTypeName(tdb::FieldType type, int size);

// A specification listing every column of the source, all exported, titled by their names.
ExportSpec DefaultSpec(const ExportSource& source);
// The specification's fields brought in line with the source: columns the source lacks are
// dropped, columns the specification lacks are added (exported) at the end.
void FitSpecToSource(ExportSpec& spec, const ExportSource& source);

enum class ExportErrorKind { None, InUse, Failed, Cancelled };

struct ExportResult
{
    bool ok = false;
    ExportErrorKind kind = ExportErrorKind::None;
    QString message;
    qint64 rows = 0;
};

// Whether the target is held: a lock another program left beside it, or a file or folder
// this user may not write. The reason goes to *why.
bool TargetInUse(const QString& path, QString* why = nullptr);

// Writes the rows. progress(done, total) is called as rows go (total -1 when not known);
// returning false cancels (nothing replaces the target then).
ExportResult RunExport(const ExportSpec& spec, ExportSource& source,
                       const std::function<bool(qint64, qint64)>& progress = {});

} // namespace exchange
