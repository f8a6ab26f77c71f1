#pragma once
// What a data export writes: the format, the target, the columns with their titles, the
// text and SQL options and the data formats; and the specification files (".sme") that
// keep those choices under a name.
//
// A specification file is INI-style text:
//   [Common]      Specification=<name>, TableType=<format>, FileName=, Titles=, OpenAfter=, Generator=
//   [Fields]      Count=<n>, Field1..Fieldn = <exported 0/1>;<name>;<width>;<title>
//   [Text]        Separator=, Qualifier= (records end in CR LF)
//   [DataFormat]  DateOrder=, DateSeparator=, TimeSeparator=, FourDigitYear=, LeadingZeros=,
//                 DecimalSeparator=, BooleanTrue=, BooleanFalse=
//   [SQL]         TableName=, CreateTable=, Commit=, Quote=, Terminator=, Null=
// Every column of the source is listed with its exported flag, so Count is the source's
// column count and a choice of some columns survives.
#include "TableIO.h"

#include <QChar>
#include <QList>
#include <QString>

namespace exchange {

enum class ExportFormat { Paradox, DBase, Text, XLS, Excel, Word, SYLK, WKS, SQL, XML, Clipboard, RTF, PDF, HTML };

// Formats in the order the export wizard offers them.
QList<ExportFormat> ExportFormats();
// The name a specification stores ("Excel", "Text" ...) and the wizard shows.
QString ExportFormatName(ExportFormat f);
QString ExportFormatCaption(ExportFormat f);
bool ExportFormatFromName(const QString& name, ExportFormat* f);
// The file extension written ("xlsx", "txt" ...); empty for the clipboard.
QString ExportFormatExtension(ExportFormat f);
// Whether values go out as text shaped by the data formats (false: typed cells and fields).
bool ExportFormatIsText(ExportFormat f);

// How dates, numbers and Booleans are written as text.
struct DataFormat
{
    enum class DateOrder { DMY, MDY, YMD };
    DateOrder dateOrder = DateOrder::DMY;
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    bool fourDigitYear = true;
    bool leadingZeros = false;
    QChar decimalSeparator = u'.';
    QString booleanTrue = QStringLiteral("True");
    QString booleanFalse = QStringLiteral("False");

    // A QDate format: "d/M/yyyy" for the defaults.
    QString DatePattern() const;
    QString TimePattern() const;
    // One value as text: null -> empty.
    QString Text(const QVariant& value, ValueType type, int decimals = -1) const;
};

struct ExportField
{
    QString name;        // the source column
    QString title;       // the heading written (the name when empty)
    bool exported = true;
    int width = 0;       // characters; 0 = the column's own
    QString Title() const { return title.isEmpty() ? name : title; }
};

struct ExportSpec
{
    QString specification;                  // the name of a saved specification
    ExportFormat format = ExportFormat::Excel;
    QString fileName;
    QList<ExportField> fields;
    bool titles = true;                     // the column titles in the first row
    bool openAfter = true;                  // open the written file when done
    QString generator = QStringLiteral("Tesvarin");

    // Text
    QChar separator = u'\t';
    QChar qualifier;                        // null: values are never quoted

    DataFormat data;

    // SQL
    QString sqlTableName = QStringLiteral("tblAssets");
    bool sqlCreateTable = false;
    QString sqlCommit = QStringLiteral("COMMIT;");
    QChar sqlQuote = u'"';
    QString sqlTerminator = QStringLiteral(";");
    QString sqlNull = QStringLiteral("NULL");

    QList<ExportField> ExportedFields() const;
};

// Writes the specification; false with *error when the file cannot be written.
bool SaveSpecification(const ExportSpec& spec, const QString& path, QString* error = nullptr);
// Reads a specification over the defaults in *spec; false with *error when it cannot be read.
bool LoadSpecification(const QString& path, ExportSpec* spec, QString* error = nullptr);
// The Count value of a specification's text (0 when it has none).
int SpecificationCount(const QString& text);
// [Common] Specification of a file; empty when it cannot be read or has none.
QString SpecificationName(const QString& path);
// A file name for a specification the user names: characters a file name cannot hold become
// "_", so the file always lands in the specification folder. Empty for an empty name.
QString SpecificationFileName(const QString& name);

} // namespace exchange
