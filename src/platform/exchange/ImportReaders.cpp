#include "ImportReaders.h"

#include "Dbf.h"
#include "MarkupTables.h"
#include "ParadoxReader.h"
#include "TextTable.h"
#include "XlsReader.h"
#include "XlsxReader.h"

#include <QFile>

namespace exchange {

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

bool ImportFormatAvailable(ImportFormat format)
{
    switch (format) {
    case ImportFormat::Xls:
    case ImportFormat::Xlsx:
    case ImportFormat::Text:
    case ImportFormat::FixedText:
    case ImportFormat::DBase:
    case ImportFormat::Paradox:
    case ImportFormat::Xml:
    case ImportFormat::Html:
    case ImportFormat::Word:
        return true;
    }
    return false;
}

std::unique_ptr<TableReader> OpenImportReader(ImportFormat format, const QString& path, const ReaderOptions& options,
                                              QString* error)
{
    if (!QFile::exists(path)) {
        if (error)
            *error = QStringLiteral("The file %1 does not exist.").arg(path);
        return nullptr;
    }
    switch (format) {
    case ImportFormat::Xls:
    case ImportFormat::Xlsx: {
        if (format == ImportFormat::Xlsx || startsWithZip(path)) {
            XlsxReader::Options o;
            o.sheetName = options.sheetName;
            o.firstRowHasNames = options.firstRowHasNames;
            return opened(std::make_unique<XlsxReader>(o), path, error);
        }
        XlsReader::Options o;
        o.sheetName = options.sheetName;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<XlsReader>(o), path, error);
    }
    case ImportFormat::Text: {
        CsvReader::Options o;
        o.delimiter = options.delimiter.isNull() ? QChar(u',') : options.delimiter;
        o.qualifier = options.qualifier;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<CsvReader>(o), path, error);
    }
    case ImportFormat::FixedText: {
        if (options.fixedWidths.isEmpty()) {
            if (error)
                *error = QStringLiteral("Give the widths of the columns of the fixed-width text.");
            return nullptr;
        }
        FixedWidthReader::Options o;
        o.widths = options.fixedWidths;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<FixedWidthReader>(o), path, error);
    }
    case ImportFormat::DBase:
        return opened(std::make_unique<DbfReader>(), path, error);
    case ImportFormat::Paradox:
        return opened(std::make_unique<ParadoxReader>(), path, error);
    case ImportFormat::Xml:
        return opened(std::make_unique<XmlTableReader>(), path, error);
    case ImportFormat::Html: {
        HtmlTableReader::Options o;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<HtmlTableReader>(o), path, error);
    }
    case ImportFormat::Word: {
        DocxTableReader::Options o;
        o.firstRowHasNames = options.firstRowHasNames;
        return opened(std::make_unique<DocxTableReader>(o), path, error);
    }
    }
    if (error)
        *error = QStringLiteral("This program does not read that file format.");
    return nullptr;
}

} // namespace exchange
