#pragma once
// Writers of the data export beside the sheet, text, HTML and dBase writers: SQL scripts,
// XML, SYLK, RTF and Word tables, PDF tables and the clipboard. Each writes its values as
// text through the export's data formats (dates, decimal point, Boolean texts), except
// where the format has a type of its own (SQL numbers, SYLK numbers).
// Files are written beside the target and put in place by Finish, so a failed export
// leaves the target as it was.
#include "ExportSettingsFile.h"
#include "TableIO.h"

#include <QPair>
#include <QSaveFile>
#include <QStringList>

#include <memory>
#include <vector>

namespace exchange {

// The base of the writers that keep their values as text.
class FormattedWriter : public TableWriter
{
public:
    bool WriteHeader(const QList<ColumnSpec>& columns) override;

protected:
    FormattedWriter(const DataFormat& format, bool titles) : m_format(format), m_titles(titles) {}
    QString text(const QVariant& value, int column) const;
    // A row's values as text, one a column (a missing value empty).
    QStringList texts(const QVariantList& values) const;
    QStringList titles() const;
    // Whether the next part may be written: no error so far and the writer open.
    bool ready(bool open);
    // The end of the run of a writer that builds its output at the end: false when it was
    // not open or has failed; it is closed either way.
    bool endRun(bool& open);
    // For the writers that build the whole file at the end: fails now when the target's
    // folder cannot be written, before the rows are read.
    bool probeFolder(const QString& path);
    static bool isNumber(ValueType t) { return t == ValueType::Number || t == ValueType::Integer; }
    ValueType typeOf(int column) const { return column < m_columns.size() ? m_columns[column].type : ValueType::Text; }
    DataFormat m_format;
    bool m_titles = true;
};

// The base of the writers that write as they go into a file put in place by Finish.
class SavedFileWriter : public FormattedWriter
{
protected:
    using FormattedWriter::FormattedWriter;
    bool openFile(const QString& path);
    bool write(const QString& text);   // UTF-8
    bool writeBytes(const QByteArray& bytes);
    // Puts the file in place when ok, else drops it; false when the writer is not open.
    bool finishFile(bool ok);
    std::unique_ptr<QSaveFile> m_file;
};

// INSERT statements, one a line: INSERT INTO "t" ("A", "B") VALUES ('x', 1.5);
// Text and dates are quoted with single quotes (a quote inside doubled), dates as ISO text
// ('2015-03-16', '2015-03-16 08:30:00' where a time is kept), numbers are bare with a '.'
// point, Booleans 1 and 0, nulls the null text. The script opens a transaction
// (BEGIN TRANSACTION) that the commit text closes; a CREATE TABLE statement with the given
// type names comes first when asked.
class SqlWriter : public SavedFileWriter
{
public:
    struct Options
    {
        QString tableName = QStringLiteral("tblAssets");
        bool createTable = false;
        QString commit = QStringLiteral("COMMIT;");
        QChar quote = u'"';
        QString terminator = QStringLiteral(";");
        QString nullText = QStringLiteral("NULL");
        QStringList typeNames;   // by column, for CREATE TABLE ("CHAR(10)", "DECIMAL" ...)
        DataFormat format;
    };
    explicit SqlWriter(const Options& options) : SavedFileWriter(options.format, true), m_options(options) {}

    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    QString Identifier(const QString& name) const;
    static QString Literal(const QString& text);

private:
    Options m_options;
    QString m_prefix;   // INSERT INTO ... VALUES (
};

// <?xml ...?><RECORDS><RECORD><NAME>value</NAME>...</RECORD>...</RECORDS>, UTF-8. Element
// names are the column titles made into XML names; a null value is an empty element.
class XmlTableWriter : public SavedFileWriter
{
public:
    struct Options
    {
        QString documentTag = QStringLiteral("RECORDS");
        QString recordTag = QStringLiteral("RECORD");
        DataFormat format;
    };
    explicit XmlTableWriter(const Options& options) : SavedFileWriter(options.format, true), m_options(options) {}

    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    // A title as an XML element name: characters a name cannot hold become '_'.
    static QString ElementName(const QString& title);

private:
    Options m_options;
    QStringList m_tags;
};

// SYLK: "ID;P<generator>", one "C;Y<row>;X<col>;K<value>" record per non-empty cell (numbers
// bare, text quoted with ';' doubled, line breaks as blanks), "E" at the end.
class SylkWriter : public SavedFileWriter
{
public:
    struct Options
    {
        QString generator = QStringLiteral("Tesvarin");
        bool writeTitles = true;
        DataFormat format;
    };
    explicit SylkWriter(const Options& options)
        : SavedFileWriter(options.format, options.writeTitles), m_options(options)
    {
    }

    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

private:
    bool cell(int column, const QString& value, bool number);
    Options m_options;
    int m_row = 0;
};

// A Lotus 1-2-3 worksheet (.wks, the published 1984 worksheet file format): a BOF record,
// the range written, one NUMBER record for each number, date (as a day serial with the
// day-month-year format) and LABEL record for each text (DOS code page 850, at most 239
// characters; a character it lacks is written '?'), and EOF. The sheet holds 256 columns and 2048 rows; more are refused.
class WksWriter : public FormattedWriter
{
public:
    struct Options
    {
        bool writeTitles = true;
        DataFormat format;
    };
    explicit WksWriter(const Options& options) : FormattedWriter(options.format, options.writeTitles) {}
    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    static constexpr int MaxColumns = 256;
    static constexpr int MaxRows = 2048;
    static constexpr int MaxLabel = 239;

private:
    bool record(quint16 type, const QByteArray& body);
    bool number(int column, double value, quint8 format);
    bool label(int column, const QString& text);
    int m_row = -1;
    QByteArray m_cells;   // the cell records, written after the range once it is known
    QString m_path;
    bool m_open = false;
};

// Options of the document writers (RTF, Word, PDF).
struct DocumentTableOptions
{
    QString title;               // printed above the table (none when empty)
    bool writeTitles = true;     // the heading row
    DataFormat format;
    double fontPoints = 8;
    // The leading columns that name a row (the asset ID): every continuation table repeats
    // them first, so its rows can be told apart.
    int keyColumns = 1;
};

// An RTF document holding the table (letter landscape, a repeated bold heading row); columns
// that do not fit across the page go on in further tables on further pages, each starting
// with the key columns.
class RtfTableWriter : public SavedFileWriter
{
public:
    explicit RtfTableWriter(const DocumentTableOptions& options)
        : SavedFileWriter(options.format, options.writeTitles), m_options(options)
    {
    }
    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    static QByteArray Escape(const QString& text);

private:
    QByteArray rowStart(bool heading, int band) const;
    DocumentTableOptions m_options;
    QList<int> m_widths;                  // twips
    QList<QList<int>> m_bands;            // the columns of each table
    std::vector<QByteArray> m_tables;     // one table a band, written at the end
};

// A Word document (.docx: Office Open XML in a zip package) holding the table: columns that
// do not fit across the page (letter landscape) go on in further tables on further pages,
// each with the heading row and starting with the key columns.
class DocxTableWriter : public FormattedWriter
{
public:
    explicit DocxTableWriter(const DocumentTableOptions& options)
        : FormattedWriter(options.format, options.writeTitles), m_options(options)
    {
    }
    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

private:
    QByteArray row(const QStringList& texts, bool heading, const QList<int>& columns) const;
    DocumentTableOptions m_options;
    QString m_path;
    QList<int> m_widths;   // twips
    QList<QList<int>> m_bands;            // the columns of each table
    std::vector<QByteArray> m_tables;     // one table a band, filled row by row
    QByteArray m_body;
    bool m_open = false;
    bool m_rowsWritten = false;
};

// A PDF of one table: landscape A4, the columns that do not fit the page width continued on
// further pages, the heading row repeated on every page, long values wrapped in their cell.
class PdfTableWriter : public FormattedWriter
{
public:
    explicit PdfTableWriter(const DocumentTableOptions& options)
        : FormattedWriter(options.format, options.writeTitles), m_options(options)
    {
    }
    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    int PageCount() const { return m_pages; }

private:
    DocumentTableOptions m_options;
    QString m_path;
    std::vector<QStringList> m_rows;
    bool m_open = false;
    int m_pages = 0;
};

// The table on the clipboard as tab-separated text and as an HTML table.
class ClipboardWriter : public FormattedWriter
{
public:
    struct Options
    {
        bool writeTitles = true;
        DataFormat format;
    };
    explicit ClipboardWriter(const Options& options) : FormattedWriter(options.format, options.writeTitles) {}
    bool Open(const QString& path) override;   // the path is not used
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

private:
    void add(const QStringList& texts, bool heading);
    QString m_text;
    QString m_html;
    bool m_open = false;
};

} // namespace exchange
