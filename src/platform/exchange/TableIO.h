#pragma once
// The exchange layer's two interfaces: a table read from a file, a table written to one.
//
//   auto reader = exchange::OpenTableReader(path, {}, &error);   // chosen by extension
//   if (!reader) { show(error); return; }
//   QStringList names = reader->ColumnNames();
//   QVariantList row;
//   while (reader->Next(row)) { ... row[i] ... }
//   if (reader->HasError()) show(reader->ErrorString());
//
//   exchange::CsvWriter w;                     // or XlsxWriter, DbfWriter, HtmlWriter
//   if (!w.Open(path) || !w.WriteHeader(columns)) ...
//   w.WriteRow({QString("A-1"), 12.5, QDate(2024, 1, 31)});
//   if (!w.Finish()) show(w.ErrorString());    // nothing replaces the target until Finish succeeds
//
// Readers never trust a file: every size and count is checked before it is used, and a
// damaged file ends with HasError() and a message naming what is wrong, never a crash.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace exchange {

// The type a writer gives a column; readers report what they found in each value's QVariant.
enum class ValueType { Text, Number, Integer, Date, DateTime, Boolean, Memo };

struct ColumnSpec
{
    ColumnSpec() = default;
    ColumnSpec(const QString& name_, ValueType type_ = ValueType::Text, int width_ = 0, int decimals_ = -1,
               const QString& numberFormat_ = QString())
        : name(name_), type(type_), width(width_), decimals(decimals_), numberFormat(numberFormat_)
    {
    }

    QString name;
    ValueType type = ValueType::Text;
    // Width in characters: the column width of a sheet, the field length of a dBase file
    // (0 = a default for the type).
    int width = 0;
    int decimals = -1;       // digits after the point; -1 = as the value comes (dBase: 2)
    QString numberFormat;    // sheet number or date format, e.g. "#,##0.00" or "mm/dd/yyyy"
};

// The kind of a row a grid export writes: plain data, a group's heading, or a footer.
enum class RowKind { Data, Group, Footer };

class TableReader
{
public:
    virtual ~TableReader() = default;

    const QStringList& ColumnNames() const { return m_names; }
    // Rows the file says it holds (after the header row), -1 when it cannot tell without reading.
    virtual qint64 RowCount() const { return -1; }
    // The next row: at least ColumnNames().size() values (missing cells are null QVariants;
    // a row with more cells keeps them). Text formats give QString values; sheets and dBase
    // files give double, bool, QDate, QDateTime and QString. False at the end or on an error.
    virtual bool Next(QVariantList& row) = 0;
    // Where the last row came from: the line, sheet row or record number (1-based).
    qint64 SourceRow() const { return m_sourceRow; }

    bool HasError() const { return !m_error.isEmpty(); }
    const QString& ErrorString() const { return m_error; }

protected:
    bool fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    QStringList m_names;
    qint64 m_sourceRow = 0;
    QString m_error;
};

class TableWriter
{
public:
    virtual ~TableWriter() = default;

    virtual bool Open(const QString& path) = 0;
    // The columns; writes the titles when the format and its options have them.
    virtual bool WriteHeader(const QList<ColumnSpec>& columns) = 0;
    // One row's values in column order (null = empty; QString for text, numbers, QDate,
    // QDateTime, bool). Shorter rows are padded with empty values.
    virtual bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) = 0;
    // One row of texts, written as WriteRow writes them as text values.
    virtual bool WriteTexts(const QStringList& texts, RowKind kind = RowKind::Data)
    {
        QVariantList values;
        values.reserve(texts.size());
        for (const QString& t : texts)
            values << t;
        return WriteRow(values, kind);
    }
    // Completes the file and puts it in place of the target; false with ErrorString() when
    // the file could not be written (the target is then left as it was).
    virtual bool Finish() = 0;

    bool HasError() const { return !m_error.isEmpty(); }
    const QString& ErrorString() const { return m_error; }

protected:
    bool fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    QList<ColumnSpec> m_columns;
    QString m_error;
};

// Options the reader factory passes on; each reader uses the ones that apply to it.
struct ReaderOptions
{
    bool firstRowHasNames = true;   // text and sheets: the first row holds the column names
    QChar delimiter;                // text: null = ',' (tab for .tsv and .tab files)
    QChar qualifier = u'"';         // text: null = values are never quoted
    QList<int> fixedWidths;         // text: when given, the file is fixed-width text cut at these widths
    QString sheetName;              // sheets: empty = the first sheet
};

// A reader for the file by its extension (.csv .txt .tsv .tab .xlsx .xls .dbf), opened;
// null with *error set when the file cannot be read.
std::unique_ptr<TableReader> OpenTableReader(const QString& path, const ReaderOptions& options = {},
                                             QString* error = nullptr);

// Names for columns a file does not name: "Column1", "Column2", ...
QString DefaultColumnName(int index);

} // namespace exchange
