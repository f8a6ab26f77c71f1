/*
 * Keeps an export specification as INI text and holds the rules that turn values into export text.
 * SaveSpecification writes the sections of an ExportSpec in a fixed order; LoadSpecification reads
 * them back through IniText and changes only the settings the file provides, so the caller's spec
 * supplies the defaults. The table of formats links the enum with the names stored in such files,
 * and DataFormat builds the date, time and number texts. Single characters pass through charText
 * and textChar, which have to stay inverse to each other.
 */
#include "ExportSettingsFile.h"

#include "TextCodec.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <cmath>

namespace exchange {

namespace {

struct FormatInfo
{
    ExportFormat format;
    const char* name;
    const char* caption;
    const char* extension;
};

// The order here is the order ExportFormats() returns, and the first entry is the fallback of
// info(). The second column is written into specifications as TableType, so a changed name would
// no longer be recognised in files already saved. Extensions are not unique: two formats share
// "xlsx", so a format cannot be found from its extension alone.
const FormatInfo kFormats[] = {
    {ExportFormat::Excel, "Excel", "Excel 2007 (XLSX)", "xlsx"},
    {ExportFormat::XLS, "XLS", "XLS (Excel workbook, written as .xlsx)", "xlsx"},
    {ExportFormat::Text, "Text", "Text file", "txt"},
    {ExportFormat::HTML, "HTML", "HTML document", "html"},
    {ExportFormat::XML, "XML", "XML document", "xml"},
    {ExportFormat::SQL, "SQL", "SQL script", "sql"},
    {ExportFormat::DBase, "dBase", "dBase table", "dbf"},
    {ExportFormat::Paradox, "Paradox", "Paradox table", "db"},
    {ExportFormat::SYLK, "SYLK", "SYLK (symbolic link)", "slk"},
    {ExportFormat::WKS, "WKS", "Lotus 1-2-3 worksheet (WKS)", "wks"},
    {ExportFormat::Word, "Word", "Word document (DOCX)", "docx"},
    {ExportFormat::RTF, "RTF", "Rich text (RTF)", "rtf"},
    {ExportFormat::PDF, "PDF", "Adobe Acrobat (PDF)", "pdf"},
    {ExportFormat::Clipboard, "Clipboard", "Clipboard", ""},
};

// Returns an entry for any input, the first one if the format is not in the table, so the callers
// can use the pointer without a test.
const FormatInfo* info(ExportFormat f)
{
    for (const FormatInfo& i : kFormats)
        if (i.format == f)
            return &i;
    return &kFormats[0];
}

QString boolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// A character kept in a one-line INI value: the tab is written as "\t" so it survives.
QString charText(QChar c)
{
    // No character at all is written as an empty value, which textChar turns back into a null
    // QChar.
    if (c.isNull())
        return QString();
    if (c == u'\t')
        return QStringLiteral("\\t");
    return QString(c);
}
QChar textChar(const QString& s)
{
    if (s == u"\\t")
        return u'\t';
    // Only the first character counts. The value is not trimmed, so a single space works as a
    // separator.
    return s.isEmpty() ? QChar() : s.at(0);
}
// A line break inside a value would end it, and the rest would be read as a line of its own,
// possibly as another key or section.
QString oneLine(QString s)
{
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

// Sections and keys of an INI text, both compared without case; the first of a key wins.
class IniText
{
public:
    explicit IniText(const QString& text)
    {
        QString section;
        for (QString line : text.split(u'\n')) {
            // The text is split at the line feed, so files with Windows line ends still carry a
            // carriage return here.
            if (line.endsWith(u'\r'))
                line.chop(1);
            const QString t = line.trimmed();
            if (t.startsWith(u'[') && t.endsWith(u']')) {
                section = t.mid(1, t.size() - 2).trimmed().toLower();
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            // Lines without "=" or with nothing before it are skipped. Only the first "=" divides,
            // so a value may contain more of them.
            if (eq <= 0)
                continue;
            // Section and key are joined into one lower-case key such as "common/titles"; k() must
            // build the same form for lookups. Keys before the first section header get an empty
            // section.
            const QString key = section + u'/' + line.left(eq).trimmed().toLower();
            // The value keeps its spaces, as they may be meant, for instance in a separator.
            // Callers that do not want them trim for themselves.
            if (!m_values.contains(key))
                m_values.insert(key, line.mid(eq + 1));
        }
    }
    bool has(const QString& section, const QString& key) const { return m_values.contains(k(section, key)); }
    QString value(const QString& section, const QString& key, const QString& def = QString()) const
    {
        return m_values.value(k(section, key), def);
    }
    // The default applies only if the key is missing. A key that is present with any text other
    // than 1, true or yes means false.
    bool flag(const QString& section, const QString& key, bool def) const
    {
        if (!has(section, key))
            return def;
        const QString v = value(section, key).trimmed().toLower();
        return v == u"1" || v == u"true" || v == u"yes";
    }
    // A missing key gives an empty text, which does not convert, so it ends in the default just
    // like a value that is no number.
    int number(const QString& section, const QString& key, int def) const
    {
        bool ok = false;
        const int n = value(section, key).trimmed().toInt(&ok);
        return ok ? n : def;
    }

private:
    static QString k(const QString& section, const QString& key) { return section.toLower() + u'/' + key.toLower(); }
    QHash<QString, QString> m_values;
};

// error may be null, as in SpecificationName; *text is set only on success.
bool readText(const QString& path, QString* text, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The specification \"%1\" cannot be read: %2").arg(path, f.errorString());
        return false;
    }
    // A specification is a few kilobytes; a huge file is not one of ours.
    if (f.size() > 4 * 1024 * 1024) {
        if (error)
            *error = QStringLiteral("The file \"%1\" is not an export specification.").arg(path);
        return false;
    }
    *text = DecodeText(f.readAll());
    return true;
}

} // namespace

QList<ExportFormat> ExportFormats()
{
    QList<ExportFormat> out;
    for (const FormatInfo& i : kFormats)
        out << i.format;
    return out;
}

QString ExportFormatName(ExportFormat f) { return QString::fromLatin1(info(f)->name); }
QString ExportFormatCaption(ExportFormat f) { return QString::fromLatin1(info(f)->caption); }
QString ExportFormatExtension(ExportFormat f) { return QString::fromLatin1(info(f)->extension); }

// Compares without regard to case or outer spaces. *f is left untouched when no name matches, so
// it may be used only after a true result.
bool ExportFormatFromName(const QString& name, ExportFormat* f)
{
    for (const FormatInfo& i : kFormats)
        if (name.trimmed().compare(QLatin1String(i.name), Qt::CaseInsensitive) == 0) {
            *f = i.format;
            return true;
        }
    return false;
}

bool ExportFormatIsText(ExportFormat f)
{
    // Only the formats listed are treated as not being text; one added to the enum counts as text
    // until it is named here.
    switch (f) {
    case ExportFormat::Excel:
    case ExportFormat::XLS:
    case ExportFormat::DBase:
    case ExportFormat::Paradox:
        return false;
    default:
        return true;
    }
}

// ---- data formats

QString DataFormat::DatePattern() const
{
    // For day, month, year with leading zeros, a four-digit year and a dot, the result is
    // dd'.'MM'.'yyyy, and 5 March 2024 reads 05.03.2024. Without leading zeros and with a short
    // year it reads 5.3.24.
    const QString d = leadingZeros ? QStringLiteral("dd") : QStringLiteral("d");
    const QString m = leadingZeros ? QStringLiteral("MM") : QStringLiteral("M");
    const QString y = fourDigitYear ? QStringLiteral("yyyy") : QStringLiteral("yy");
    const QString s = dateSeparator.isNull() ? QString() : QString(dateSeparator);
    // Separators are quoted so a letter chosen as one is not read as a pattern.
    const QString q = s.isEmpty() ? QString() : u'\'' + (s == u"'" ? QStringLiteral("''") : s) + u'\'';
    switch (dateOrder) {
    case DateOrder::MDY: return m + q + d + q + y;
    case DateOrder::YMD: return y + q + m + q + d;
    case DateOrder::DMY: break;
    }
    return d + q + m + q + y;
}

QString DataFormat::TimePattern() const
{
    const QString s = timeSeparator.isNull() ? QString() : u'\'' + QString(timeSeparator) + u'\'';
    // leadingZeros affects the hour only; minutes and seconds keep two digits, as in 9:05:07. With
    // no AM/PM mark in the pattern, Qt uses the 24-hour clock.
    return (leadingZeros ? QStringLiteral("hh") : QStringLiteral("h")) + s + QStringLiteral("mm") + s + QStringLiteral("ss");
}

// The stored type of the value decides first, and the column type settles the cases that leave a
// choice. A null becomes an empty text here, so an export that needs another mark for null has to
// test for it before calling.
QString DataFormat::Text(const QVariant& value, ValueType type, int decimals) const
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? booleanTrue : booleanFalse;
    case QMetaType::QDate:
        return value.toDate().toString(DatePattern());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight in a column not declared as DateTime is taken as a plain date, so no 00:00:00
        // is added. In a DateTime column the time is written even then.
        if (dt.time() == QTime(0, 0) && type != ValueType::DateTime)
            return dt.date().toString(DatePattern());
        return dt.date().toString(DatePattern()) + u' ' + dt.time().toString(TimePattern());
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        QString s = ValueToText(value, decimals, QString());
        // ValueToText gives the number with a point, which is exchanged here for the chosen
        // separator.
        if (decimalSeparator != u'.')
            s.replace(u'.', decimalSeparator);
        return s;
    }
    default:
        break;
    }
    // Some sources deliver logical columns as whole numbers; any value but 0 then counts as true.
    if (type == ValueType::Boolean && (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong))
        return value.toLongLong() != 0 ? booleanTrue : booleanFalse;
    return value.toString();
}

// ---- the specification

QList<ExportField> ExportSpec::ExportedFields() const
{
    QList<ExportField> out;
    for (const ExportField& f : fields)
        if (f.exported)
            out << f;
    return out;
}

// Builds the whole text in memory and writes it through QSaveFile, so an existing specification
// survives a failed write. LoadSpecification looks up the same section and key names, so a change
// has to be made in both.
bool SaveSpecification(const ExportSpec& spec, const QString& path, QString* error)
{
    QString t;
    auto line = [&t](const QString& key, const QString& value) { t += key + u'=' + value + QStringLiteral("\r\n"); };
    t += QStringLiteral("[Common]\r\n");
    line(QStringLiteral("Specification"), oneLine(spec.specification));
    line(QStringLiteral("TableType"), ExportFormatName(spec.format));
    line(QStringLiteral("FileName"), oneLine(spec.fileName));
    line(QStringLiteral("Titles"), boolText(spec.titles));
    line(QStringLiteral("OpenAfter"), boolText(spec.openAfter));
    line(QStringLiteral("Generator"), oneLine(spec.generator));
    t += QStringLiteral("[Fields]\r\n");
    line(QStringLiteral("Count"), QString::number(spec.fields.size()));
    for (int i = 0; i < spec.fields.size(); ++i) {
        const ExportField& f = spec.fields[i];
        // Entries are numbered from 1 and look like "Field1=1;PRICE;12;Unit price". The title
        // comes last because it may contain semicolons, which the loader joins together again.
        line(QStringLiteral("Field%1").arg(i + 1),
             boolText(f.exported) + u';' + oneLine(f.name) + u';' + QString::number(f.width) + u';' + oneLine(f.title));
    }
    t += QStringLiteral("[Text]\r\n");
    line(QStringLiteral("Separator"), charText(spec.separator));
    line(QStringLiteral("Qualifier"), charText(spec.qualifier));
    t += QStringLiteral("[DataFormat]\r\n");
    const DataFormat& d = spec.data;
    line(QStringLiteral("DateOrder"), d.dateOrder == DataFormat::DateOrder::MDY   ? QStringLiteral("MDY")
                                      : d.dateOrder == DataFormat::DateOrder::YMD ? QStringLiteral("YMD")
                                                                                  : QStringLiteral("DMY"));
    line(QStringLiteral("DateSeparator"), charText(d.dateSeparator));
    line(QStringLiteral("TimeSeparator"), charText(d.timeSeparator));
    line(QStringLiteral("FourDigitYear"), boolText(d.fourDigitYear));
    line(QStringLiteral("LeadingZeros"), boolText(d.leadingZeros));
    line(QStringLiteral("DecimalSeparator"), charText(d.decimalSeparator));
    line(QStringLiteral("BooleanTrue"), oneLine(d.booleanTrue));
    line(QStringLiteral("BooleanFalse"), oneLine(d.booleanFalse));
    t += QStringLiteral("[SQL]\r\n");
    line(QStringLiteral("TableName"), oneLine(spec.sqlTableName));
    line(QStringLiteral("CreateTable"), boolText(spec.sqlCreateTable));
    line(QStringLiteral("Commit"), oneLine(spec.sqlCommit));
    line(QStringLiteral("Quote"), charText(spec.sqlQuote));
    line(QStringLiteral("Terminator"), oneLine(spec.sqlTerminator));
    line(QStringLiteral("Null"), oneLine(spec.sqlNull));

    QSaveFile f(path);
    // The steps run from left to right and stop at the first failure, so a commit is tried only
    // after a successful write.
    if (!f.open(QIODevice::WriteOnly) || f.write(t.toUtf8()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("The specification \"%1\" cannot be written: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Keys missing from the file leave the matching members of *spec as they were, so the caller fills
// in the defaults first. If the file cannot be read, *spec is not changed.
bool LoadSpecification(const QString& path, ExportSpec* spec, QString* error)
{
    QString text;
    if (!readText(path, &text, error))
        return false;
    const IniText ini(text);
    ExportSpec& s = *spec;
    s.specification = ini.value(QStringLiteral("Common"), QStringLiteral("Specification"), s.specification);
    ExportFormat f;
    // An unknown or missing name keeps the present format.
    if (ExportFormatFromName(ini.value(QStringLiteral("Common"), QStringLiteral("TableType")), &f))
        s.format = f;
    s.fileName = ini.value(QStringLiteral("Common"), QStringLiteral("FileName"), s.fileName);
    s.titles = ini.flag(QStringLiteral("Common"), QStringLiteral("Titles"), s.titles);
    s.openAfter = ini.flag(QStringLiteral("Common"), QStringLiteral("OpenAfter"), s.openAfter);

    // The limit keeps a wrong count in a damaged file from driving the loop through billions of
    // lookups.
    const int count = std::clamp(ini.number(QStringLiteral("Fields"), QStringLiteral("Count"), 0), 0, 100000);
    QList<ExportField> fields;
    for (int i = 1; i <= count; ++i) {
        const QString v = ini.value(QStringLiteral("Fields"), QStringLiteral("Field%1").arg(i));
        const QStringList parts = v.split(u';');
        // Gaps in the numbering and entries without a field name are skipped; the fields after
        // them are still read.
        if (parts.size() < 2 || parts[1].trimmed().isEmpty())
            continue;
        ExportField field;
        field.exported = parts[0].trimmed() != u"0";
        field.name = parts[1].trimmed();
        // A width that is missing, negative or not a number becomes 0.
        field.width = parts.size() > 2 ? std::max(0, parts[2].trimmed().toInt()) : 0;
        // "1;PRICE;12;Net; no tax" splits into five parts, and joining those from the fourth on
        // restores the title "Net; no tax".
        field.title = parts.size() > 3 ? parts.mid(3).join(u';') : QString();
        fields << field;
    }
    // A file without usable field entries leaves the caller's field list in place.
    if (!fields.isEmpty())
        s.fields = fields;

    // The test for the key separates two cases: an empty value means no separator at all, while a
    // missing key keeps the present one.
    if (ini.has(QStringLiteral("Text"), QStringLiteral("Separator")))
        s.separator = textChar(ini.value(QStringLiteral("Text"), QStringLiteral("Separator")));
    if (ini.has(QStringLiteral("Text"), QStringLiteral("Qualifier")))
        s.qualifier = textChar(ini.value(QStringLiteral("Text"), QStringLiteral("Qualifier")));

    DataFormat& d = s.data;
    const QString order = ini.value(QStringLiteral("DataFormat"), QStringLiteral("DateOrder")).trimmed().toUpper();
    if (order == u"MDY")
        d.dateOrder = DataFormat::DateOrder::MDY;
    else if (order == u"YMD")
        d.dateOrder = DataFormat::DateOrder::YMD;
    else if (order == u"DMY")
        d.dateOrder = DataFormat::DateOrder::DMY;
    if (ini.has(QStringLiteral("DataFormat"), QStringLiteral("DateSeparator")))
        d.dateSeparator = textChar(ini.value(QStringLiteral("DataFormat"), QStringLiteral("DateSeparator")));
    if (ini.has(QStringLiteral("DataFormat"), QStringLiteral("TimeSeparator")))
        d.timeSeparator = textChar(ini.value(QStringLiteral("DataFormat"), QStringLiteral("TimeSeparator")));
    d.fourDigitYear = ini.flag(QStringLiteral("DataFormat"), QStringLiteral("FourDigitYear"), d.fourDigitYear);
    d.leadingZeros = ini.flag(QStringLiteral("DataFormat"), QStringLiteral("LeadingZeros"), d.leadingZeros);
    const QChar dec = textChar(ini.value(QStringLiteral("DataFormat"), QStringLiteral("DecimalSeparator")));
    // Unlike the separators above, an empty decimal separator is not accepted, because numbers
    // would run together; the present one stays.
    if (!dec.isNull())
        d.decimalSeparator = dec;
    d.booleanTrue = ini.value(QStringLiteral("DataFormat"), QStringLiteral("BooleanTrue"), d.booleanTrue);
    d.booleanFalse = ini.value(QStringLiteral("DataFormat"), QStringLiteral("BooleanFalse"), d.booleanFalse);

    const QString table = ini.value(QStringLiteral("SQL"), QStringLiteral("TableName")).trimmed();
    if (!table.isEmpty())
        s.sqlTableName = table;
    s.sqlCreateTable = ini.flag(QStringLiteral("SQL"), QStringLiteral("CreateTable"), s.sqlCreateTable);
    s.sqlCommit = ini.value(QStringLiteral("SQL"), QStringLiteral("Commit"), s.sqlCommit);
    if (ini.has(QStringLiteral("SQL"), QStringLiteral("Quote")))
        s.sqlQuote = textChar(ini.value(QStringLiteral("SQL"), QStringLiteral("Quote")));
    s.sqlTerminator = ini.value(QStringLiteral("SQL"), QStringLiteral("Terminator"), s.sqlTerminator);
    s.sqlNull = ini.value(QStringLiteral("SQL"), QStringLiteral("Null"), s.sqlNull);
    return true;
}

// Reports the count the text states, without checking that the entries exist. Negative or
// unreadable counts give 0.
int SpecificationCount(const QString& text)
{
    return std::max(0, IniText(text).number(QStringLiteral("Fields"), QStringLiteral("Count"), 0));
}

QString SpecificationName(const QString& path)
{
    QString text;
    if (!readText(path, &text, nullptr))
        return QString();
    // An empty result covers both an unreadable file and one that has no name in it.
    return IniText(text).value(QStringLiteral("Common"), QStringLiteral("Specification")).trimmed();
}

// Makes a file name from a specification's name by replacing characters that Windows does not
// allow: "Sales: north/south" becomes "Sales_ north_south.sme". Different names can therefore lead
// to the same file.
QString SpecificationFileName(const QString& name)
{
    QString out;
    for (QChar c : name.trimmed()) {
        const bool bad = c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
                         || c == u'>' || c == u'|' || c.unicode() < 32;
        out += bad ? QChar(u'_') : c;
    }
    // A leading dot would make the file hidden on Unix systems; ".daily" becomes "_daily.sme".
    while (out.startsWith(u'.'))
        out[0] = u'_';
    // A blank name gives an empty result and not a bare ".sme", so the caller can tell that there
    // is no usable name.
    if (out.isEmpty())
        return QString();
    return out + QStringLiteral(".sme");
}

} // namespace exchange
