/*
 * Turns rows of a source into a written table and maps database field types to the export's value
 * types and SQL type names. A run pairs the specification's fields with source columns by name,
 * picks a writer for the format, then pulls rows one at a time and hands each on in the chosen
 * order. Checks on columns, file name and target come before the writer is made, so a failure
 * there writes no output. The dataset source walks the dataset's own cursor, so a run moves the
 * dataset's current row.
 */
#include "DataExport.h"

#include "Dbf.h"
#include "ExportWriters.h"
#include "HtmlWriter.h"
#include "ParadoxWriter.h"
#include "TextTable.h"
#include "XlsxWriter.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/StoredDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace exchange {

// ---- sources

namespace {

// Currency and Float both become Number, so a writer can tell them apart only through the column's
// SQL type name. Time has no case of its own and falls to Text with String.
ValueType valueTypeOf(tdb::FieldType t)
{
    using tdb::FieldType;
    switch (t) {
    case FieldType::Memo: return ValueType::Memo;
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::Word:
    case FieldType::Byte:
    case FieldType::LargeInt:
    case FieldType::AutoInc: return ValueType::Integer;
    case FieldType::Boolean: return ValueType::Boolean;
    case FieldType::Float:
    case FieldType::Currency: return ValueType::Number;
    case FieldType::Date: return ValueType::Date;
    case FieldType::DateTime: return ValueType::DateTime;
    default: return ValueType::Text;
    }
}

} // namespace

// Text without a declared size gets 255: a String of size 0 gives CHAR(255), one of size 40 gives
// CHAR(40). Unknown leaves the switch and ends in the same text form.
QString SqlTypeName(tdb::FieldType type, int size)
{
    using tdb::FieldType;
    switch (type) {
    case FieldType::String: return QStringLiteral("CHAR(%1)").arg(size > 0 ? size : 255);
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::Byte:
    case FieldType::Boolean:
    case FieldType::LargeInt: return QStringLiteral("INTEGER");
    case FieldType::Float: return QStringLiteral("DECIMAL");
    case FieldType::Currency: return QStringLiteral("MONEY");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return QStringLiteral("DATETIME");
    case FieldType::AutoInc: return QStringLiteral("IDENTITY");
    case FieldType::Memo:
    case FieldType::Blob: return QStringLiteral("BLOB");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("CHAR(%1)").arg(size > 0 ? size : 255);
}

// Keeps a reference to the dataset, which must outlive this source. The columns are fixed here:
// m_columns and m_fieldIndexes are filled side by side, so entry n of both describes the same
// field, and Next relies on that to give its values in column order.
DataSetExportSource::DataSetExportSource(tdb::DataSet& dataSet, const QStringList& order) : m_dataSet(dataSet)
{
    QList<int> indexes;
    QSet<int> taken;
    // Names the dataset lacks and repeated names are passed over. With fields A, B, C and the
    // order "C;X;C" given as three names, this loop leaves index 2 and the next one adds 0 and 1,
    // giving C, A, B.
    for (const QString& name : order) {
        const tdb::Field* f = dataSet.FindField(name);
        if (f && f->Index() >= 0 && !taken.contains(f->Index())) {
            indexes << f->Index();
            taken.insert(f->Index());
        }
    }
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (!taken.contains(i))
            indexes << i;
    for (int i : indexes) {
        const tdb::Field& f = dataSet.FieldAt(i);
        // Blobs carry no value a table of text and numbers can show.
        if (f.DataType() == tdb::FieldType::Blob)
            continue;
        ExportColumn c;
        c.name = f.FieldName();
        c.type = valueTypeOf(f.DataType());
        // Only String fields carry a width; for the others 0 means none is declared, and RunExport
        // then uses a width only if the specification gives one.
        c.width = f.DataType() == tdb::FieldType::String ? f.Size() : 0;
        c.sqlType = SqlTypeName(f.DataType(), f.Size());
        m_columns << c;
        m_fieldIndexes << i;
    }
}

qint64 DataSetExportSource::RowCount() const
{
    return m_dataSet.RecordCount();
}

// Only clears the flag; the dataset itself moves at the following Next, which goes to the first
// row.
void DataSetExportSource::Rewind()
{
    m_started = false;
}

bool DataSetExportSource::Next(QVariantList& row)
{
    // The first call after a rewind must go to the first row rather than step forward, or that row
    // would be lost. The end test comes after the move, so an empty dataset gives false at once
    // and row is left untouched.
    if (!m_started) {
        m_dataSet.First();
        m_started = true;
    } else {
        m_dataSet.Next();
    }
    if (m_dataSet.Eof() || m_dataSet.IsEmpty())
        return false;
    row.clear();
    row.reserve(m_fieldIndexes.size());
    for (int i : m_fieldIndexes) {
        const tdb::Field& f = m_dataSet.FieldAt(i);
        // A date never set goes out as no value: an empty cell, NULL in SQL.
        const bool date = f.DataType() == tdb::FieldType::Date || f.DataType() == tdb::FieldType::DateTime;
        row << (date && !tdb::IsDateSet(f) ? QVariant() : f.Value());
    }
    return true;
}

// ---- specifications against a source

ExportSpec DefaultSpec(const ExportSource& source)
{
    ExportSpec spec;
    for (const ExportColumn& c : source.Columns()) {
        ExportField f;
        f.name = c.name;
        spec.fields << f;
    }
    return spec;
}

// Names are compared without regard to case, and the first of several equal names wins. For source
// columns A, B, C and fields c, X, C the result is c, A, B: the kept field retains its own
// settings and spelling, the added ones start with the defaults.
void FitSpecToSource(ExportSpec& spec, const ExportSource& source)
{
    const QList<ExportColumn> columns = source.Columns();
    QSet<QString> have;
    for (const ExportColumn& c : columns)
        have.insert(c.name.toUpper());
    QList<ExportField> kept;
    QSet<QString> listed;
    for (const ExportField& f : spec.fields)
        if (have.contains(f.name.toUpper()) && !listed.contains(f.name.toUpper())) {
            kept << f;
            listed.insert(f.name.toUpper());
        }
    for (const ExportColumn& c : columns)
        if (!listed.contains(c.name.toUpper())) {
            ExportField f;
            f.name = c.name;
            kept << f;
        }
    spec.fields = kept;
}

// ---- the run

bool TargetInUse(const QString& path, QString* why)
{
    const QFileInfo fi(path);
    const QString folder = fi.absolutePath();
    // Office programs on this platform mark a file they have open with a lock file beside it.
    const QString marker = folder + QStringLiteral("/.~lock.") + fi.fileName() + u'#';
    // Tested before the target itself, so a marker counts even when the target does not exist. For
    // /tmp/Export.txt the marker is /tmp/.~lock.Export.txt#.
    if (QFileInfo::exists(marker)) {
        if (why)
            *why = QStringLiteral("another program holds \"%1\" open (%2)").arg(path, marker);
        return true;
    }
    // Opening for reading and writing tries the real access rights without truncating the file,
    // and the handle closes when f goes out of scope. A folder is caught first and never opened,
    // which is why its reason is worded here instead of taken from f.
    if (fi.exists()) {
        QFile f(path);
        if (fi.isDir() || !f.open(QIODevice::ReadWrite)) {
            if (why)
                *why = fi.isDir() ? QStringLiteral("\"%1\" is a folder").arg(path) : f.errorString();
            return fi.isDir() || f.error() == QFileDevice::PermissionsError || f.error() == QFileDevice::OpenError;
        }
        return false;
    }
    // For a new file the folder's rights decide. A folder that does not exist gives false;
    // RunExport creates it before asking.
    const QFileInfo dir(folder);
    if (dir.isDir() && !dir.isWritable()) {
        if (why)
            *why = QStringLiteral("the folder \"%1\" cannot be written").arg(folder);
        return true;
    }
    return false;
}

namespace {

// Expects the chosen columns in output order, not all of the source's, because the SQL writer's
// type names are matched to them by position.
std::unique_ptr<TableWriter> makeWriter(const ExportSpec& spec, const QList<ExportColumn>& columns)
{
    const DataFormat& data = spec.data;
    switch (spec.format) {
    case ExportFormat::Excel:
    case ExportFormat::XLS: {
        XlsxWriter::Options o;
        o.writeTitles = spec.titles;
        // Quotes around literal parts are dropped and months become lower case: dd'/'MM'/'yyyy
        // turns into dd/mm/yyyy.
        QString dates = data.DatePattern();
        // The sheet's own date picture: d, m and yyyy in the chosen order.
        dates.replace(QLatin1String("'"), QString());
        dates.replace(u'M', u'm');
        o.dateFormat = dates;
        return std::make_unique<XlsxWriter>(o);
    }
    case ExportFormat::Text: {
        CsvWriter::Options o = spec.separator == u'\t' && spec.qualifier.isNull() ? CsvWriter::Tab() : CsvWriter::Csv();
        // A null separator stands for a tab. tabText is therefore decided from the delimiter after
        // this fallback, and any qualifier turns it off.
        o.delimiter = spec.separator.isNull() ? QChar(u'\t') : spec.separator;
        o.qualifier = spec.qualifier;
        o.tabText = o.delimiter == u'\t' && spec.qualifier.isNull();
        o.writeTitles = spec.titles;
        return std::make_unique<CsvWriter>(o);
    }
    case ExportFormat::HTML: {
        HtmlWriter::Options o;
        o.writeTitles = spec.titles;
        return std::make_unique<HtmlWriter>(o);
    }
    case ExportFormat::DBase: return std::make_unique<DbfWriter>();
    case ExportFormat::Paradox: return std::make_unique<ParadoxWriter>();
    case ExportFormat::SQL: {
        SqlWriter::Options o;
        o.tableName = spec.sqlTableName.isEmpty() ? QStringLiteral("tblAssets") : spec.sqlTableName;
        o.createTable = spec.sqlCreateTable;
        o.commit = spec.sqlCommit;
        o.quote = spec.sqlQuote;
        o.terminator = spec.sqlTerminator;
        o.nullText = spec.sqlNull;
        o.format = data;
        for (const ExportColumn& c : columns)
            o.typeNames << c.sqlType;
        return std::make_unique<SqlWriter>(o);
    }
    case ExportFormat::XML: {
        XmlTableWriter::Options o;
        o.format = data;
        return std::make_unique<XmlTableWriter>(o);
    }
    case ExportFormat::SYLK: {
        SylkWriter::Options o;
        o.generator = spec.generator;
        o.writeTitles = spec.titles;
        o.format = data;
        return std::make_unique<SylkWriter>(o);
    }
    case ExportFormat::WKS: {
        WksWriter::Options o;
        o.writeTitles = spec.titles;
        o.format = data;
        return std::make_unique<WksWriter>(o);
    }
    case ExportFormat::Clipboard: {
        ClipboardWriter::Options o;
        o.writeTitles = spec.titles;
        o.format = data;
        return std::make_unique<ClipboardWriter>(o);
    }
    case ExportFormat::RTF:
    case ExportFormat::Word:
    case ExportFormat::PDF: {
        DocumentTableOptions o;
        o.writeTitles = spec.titles;
        o.format = data;
        if (spec.format == ExportFormat::RTF)
            return std::make_unique<RtfTableWriter>(o);
        if (spec.format == ExportFormat::Word)
            return std::make_unique<DocxTableWriter>(o);
        return std::make_unique<PdfTableWriter>(o);
    }
    }
    // Reached for a format value without a case above; RunExport reports it as a failure.
    return nullptr;
}

// Text and HTML take their values as the data formats write them.
bool preformats(ExportFormat f)
{
    return f == ExportFormat::Text || f == ExportFormat::HTML;
}

} // namespace

ExportResult RunExport(const ExportSpec& spec, ExportSource& source, const std::function<bool(qint64, qint64)>& progress)
{
    ExportResult result;
    // Works on the shared result, so a failure or cancellation in the middle of the rows still
    // returns the number of rows written up to then.
    auto failed = [&result](ExportErrorKind kind, const QString& message) {
        result.ok = false;
        result.kind = kind;
        result.message = message;
        return result;
    };

    // The chosen columns, by name, in the specification's order.
    const QList<ExportColumn> all = source.Columns();
    QHash<QString, int> byName;
    for (int i = 0; i < all.size(); ++i)
        byName.insert(all[i].name.toUpper(), i);
    // The three lists grow together: entry i of picks is the source position, of columns the
    // source's own description, and of specs what the writer is told. A field listed twice is
    // written twice.
    QList<int> picks;
    QList<ExportColumn> columns;
    QList<ColumnSpec> specs;
    for (const ExportField& f : spec.fields) {
        if (!f.exported)
            continue;
        const auto it = byName.constFind(f.name.toUpper());
        if (it == byName.constEnd())
            return failed(ExportErrorKind::Failed, QStringLiteral("The column \"%1\" is not in the table.").arg(f.name));
        picks << *it;
        ExportColumn c = all[*it];
        columns << c;
        ColumnSpec s(f.Title(), c.type, f.width > 0 ? f.width : c.width, c.decimals);
        // These values reach the writer as finished strings, so their declared type must be Text.
        // Only the writer's specification changes; columns keeps the real type, which the row loop
        // needs to format the value.
        if (preformats(spec.format) && (c.type == ValueType::Date || c.type == ValueType::DateTime
                                        || c.type == ValueType::Boolean))
            s.type = ValueType::Text;
        specs << s;
    }
    if (picks.isEmpty())
        return failed(ExportErrorKind::Failed, QStringLiteral("No columns are chosen for the export."));

    const bool toFile = spec.format != ExportFormat::Clipboard;
    const QString path = toFile ? QFileInfo(spec.fileName.trimmed()).absoluteFilePath() : QString();
    if (toFile) {
        if (spec.fileName.trimmed().isEmpty())
            return failed(ExportErrorKind::Failed, QStringLiteral("No file name is given for the export."));
        // The folder has to exist before the target is tested, since that test looks at the
        // folder's rights when the file is new. mkpath also creates missing parents.
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            return failed(ExportErrorKind::Failed, QStringLiteral("The folder \"%1\" cannot be created.").arg(folder));
        QString why;
        if (TargetInUse(path, &why))
            return failed(ExportErrorKind::InUse, why);
    }

    std::unique_ptr<TableWriter> writer = makeWriter(spec, columns);
    if (!writer)
        return failed(ExportErrorKind::Failed, QStringLiteral("The format cannot be written."));
    if (!writer->Open(path) || !writer->WriteHeader(specs)) {
        writer->Finish();
        return failed(ExportErrorKind::Failed, writer->ErrorString());
    }

    const qint64 total = source.RowCount();
    source.Rewind();
    QVariantList row;
    QVariantList out;
    // With no rows the loop is skipped and progress is never called; the run still succeeds with
    // just what the header step and Finish produce.
    while (source.Next(row)) {
        out.clear();
        for (int i = 0; i < picks.size(); ++i) {
            // A row shorter than the column list gives empty values for the missing places instead
            // of reading past its end.
            QVariant v = picks[i] < row.size() ? row[picks[i]] : QVariant();
            if (preformats(spec.format))
                v = v.isNull() || !v.isValid() ? QVariant() : QVariant(spec.data.Text(v, columns[i].type));
            out << v;
        }
        if (!writer->WriteRow(out)) {
            writer->Finish();
            return failed(ExportErrorKind::Failed, writer->ErrorString());
        }
        ++result.rows;
        // Called after the row is written and counted, so the first call reports 1 and a cancelled
        // run includes the row just written.
        if (progress && !progress(result.rows, total)) {
            // Finishing with an error left behind cancels the writer; the target stays as it was.
            writer.reset();
            return failed(ExportErrorKind::Cancelled, QStringLiteral("The export was cancelled."));
        }
    }
    // The run counts as successful only once Finish succeeds; a failure here is reported even
    // though each row was accepted.
    if (!writer->Finish())
        return failed(ExportErrorKind::Failed, writer->ErrorString());
    result.ok = true;
    return result;
}

} // namespace exchange
