#include "TableIO.h"

#include "Dbf.h"
#include "TextTable.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace exchange {

QString DefaultColumnName(int index)
{
    return QStringLiteral("Column%1").arg(index + 1);
}

namespace {
template <class R>
std::unique_ptr<TableReader> opened(std::unique_ptr<R> reader, const QString& path, QString* error)
{
    if (!reader->Open(path) || reader->HasError()) {
        if (error)
            *error = reader->ErrorString();
        return nullptr;
    }
    return reader;
}
bool startsWithZip(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("PK\x03\x04", 4);
}
} // namespace

std::unique_ptr<TableReader> OpenTableReader(const QString& path, const ReaderOptions& options, QString* error)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (!options.fixedWidths.isEmpty()) {
        FixedWidthReader::Options o;
        o.widths = options.fixedWidths;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<FixedWidthReader>(o), path, error);
    }
    if (ext == u"csv" || ext == u"txt" || ext == u"tsv" || ext == u"tab" || ext == u"asc" || ext.isEmpty()) {
        CsvReader::Options o;
        o.delimiter = !options.delimiter.isNull()           ? options.delimiter
            : (ext == u"tsv" || ext == u"tab")              ? QChar(u'\t')
                                                            : QChar(u',');
        o.qualifier = options.qualifier;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<CsvReader>(o), path, error);
    }
    if (ext == u"xlsx" || ext == u"xlsm") {
        XlsxReader::Options o;
        o.sheetName = options.sheetName;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<XlsxReader>(o), path, error);
    }
    if (ext == u"xls" && startsWithZip(path)) {
        // Saved by a newer program under the old extension: read it as what it is.
        XlsxReader::Options o;
        o.sheetName = options.sheetName;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<XlsxReader>(o), path, error);
    }
    if (ext == u"xls") {
        XlsReader::Options o;
        o.sheetName = options.sheetName;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<XlsReader>(o), path, error);
    }
    if (ext == u"dbf")
        return opened(std::make_unique<DbfReader>(), path, error);
    if (error)
        *error = QStringLiteral("Files of the type \".%1\" cannot be read.").arg(ext);
    return nullptr;
}

} // namespace exchange
