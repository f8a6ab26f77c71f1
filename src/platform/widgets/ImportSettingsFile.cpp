/*
 * Turns the import settings into INI-style text and back, and moves that text between memory and
 * disk. Save runs ToText and then WriteSpecificationText; Load runs ReadSpecificationText and then
 * FromText, which passes the whole text on to SpecificationPairs for the mappings. Parsing is
 * tolerant: a line it cannot use is skipped and a missing key keeps its default, so Load fails
 * only when the file cannot be opened or is too big. A new setting has to be added to both ToText
 * and FromText to survive a round trip.
 */
#include "ImportSettingsFile.h"

#include "platform/exchange/TextCodec.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

namespace {

// Specifications are small; anything bigger is not one.
constexpr qint64 kMaxSpecificationSize = 4 * 1024 * 1024;

QString boolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// "Key=Value" -> key and value (split at the first '=').
bool splitLine(const QString& line, QString& key, QString& value)
{
    const qsizetype eq = line.indexOf(u'=');
    // Rejects a line without "=" and one that starts with it, so an empty line, a section header
    // or "=x" yields no pair.
    if (eq <= 0)
        return false;
    key = line.left(eq).trimmed();
    // The value stays untrimmed because a delimiter may itself be a blank; callers trim where
    // blanks carry no meaning.
    value = line.mid(eq + 1);
    return true;
}

QStringList linesOf(const QString& text)
{
    QString t = text;
    // CR LF has to go first: replacing single CRs before it would turn each line end into two and
    // put an empty line after every real one.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

} // namespace

QString ImportFormatCaption(TImportFormat format)
{
    switch (format) {
    case TImportFormat::Xls: return QStringLiteral("Excel 97-2003 (*.xls)");
    case TImportFormat::Xlsx: return QStringLiteral("Excel 2007 and later (*.xlsx)");
    case TImportFormat::Text: return QStringLiteral("Delimited text (*.csv, *.txt)");
    case TImportFormat::FixedText: return QStringLiteral("Fixed-width text (*.txt)");
    case TImportFormat::DBase: return QStringLiteral("dBase (*.dbf)");
    case TImportFormat::Paradox: return QStringLiteral("Paradox (*.db)");
    case TImportFormat::Xml: return QStringLiteral("XML (*.xml)");
    case TImportFormat::Html: return QStringLiteral("HTML table (*.htm, *.html)");
    case TImportFormat::Word: return QStringLiteral("Word table (*.docx)");
    }
    return QString();
}

QString ImportFormatFilter(TImportFormat format)
{
    QString f;
    switch (format) {
    case TImportFormat::Xls: f = QStringLiteral("Excel files (*.xls)"); break;
    case TImportFormat::Xlsx: f = QStringLiteral("Excel files (*.xlsx *.xlsm)"); break;
    case TImportFormat::Text: f = QStringLiteral("Text files (*.csv *.txt *.tab *.tsv *.asc)"); break;
    case TImportFormat::FixedText: f = QStringLiteral("Text files (*.txt *.asc *.prn)"); break;
    case TImportFormat::DBase: f = QStringLiteral("dBase files (*.dbf)"); break;
    case TImportFormat::Paradox: f = QStringLiteral("Paradox files (*.db)"); break;
    case TImportFormat::Xml: f = QStringLiteral("XML files (*.xml)"); break;
    case TImportFormat::Html: f = QStringLiteral("HTML files (*.htm *.html)"); break;
    case TImportFormat::Word: f = QStringLiteral("Word documents (*.docx)"); break;
    }
    // Qt separates the filters of a file dialog with ";;", so the format's own filter comes first
    // and "All files" is the second choice.
    return f + QStringLiteral(";;All files (*.*)");
}

bool ReadSpecificationText(const QString& path, QString& text, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The specification %1 cannot be read: %2").arg(path, f.errorString());
        return false;
    }
    // The size is tested before readAll, so an oversized file picked by mistake is never loaded
    // into memory. On either failure the caller's text is left as it was.
    if (f.size() > kMaxSpecificationSize) {
        if (error)
            *error = QStringLiteral("The file %1 is too large to be an import specification.").arg(path);
        return false;
    }
    text = exchange::DecodeText(f.readAll());
    return true;
}

bool WriteSpecificationText(const QString& path, const QString& text, QString* error)
{
    QString t = text;
    // Line ends are first reduced to LF and then widened, because ToText already writes CR LF and
    // widening that directly would give CR CR LF.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\n', QStringLiteral("\r\n"));
    QSaveFile f(path);
    const QByteArray bytes = t.toUtf8();
    // QSaveFile replaces the target only in commit(), so a failed open, a short write or a failed
    // commit leaves an earlier specification of that name intact.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("The specification %1 cannot be written: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Takes the first "Count" line wherever it stands, without looking at sections. A value that is
// not a number counts as 0, and a negative one is raised to 0.
int SpecificationCount(const QString& text)
{
    QString key, value;
    for (const QString& line : linesOf(text))
        if (splitLine(line, key, value) && key.compare(QLatin1String("Count"), Qt::CaseInsensitive) == 0)
            return qMax(0, value.trimmed().toInt());
    return 0;
}

// Collects the pairs by their number first, so the result follows the numbering and not the order
// of lines. With Count=3 and the lines Map3, Map1 and Map7, it returns Map1 and Map3: the gap at 2
// is skipped and 7 lies beyond the count. When a number occurs twice, the later line wins.
QList<TImportMapping> SpecificationPairs(const QString& text)
{
    const int count = SpecificationCount(text);
    QHash<int, TImportMapping> byNumber;
    QString key, value;
    for (const QString& line : linesOf(text)) {
        if (!splitLine(line, key, value) || !key.startsWith(QLatin1String("Map"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = key.mid(3).toInt(&ok);
        if (!ok || n < 1 || n > count)
            continue;
        QString target, source;
        // The value is split a second time: "Map2=DESCRIPT=Description" gave the value
        // "DESCRIPT=Description", which now gives the target DESCRIPT and the source Description.
        // Without a second "=" the whole value is the target and the source stays empty.
        if (splitLine(value, target, source))
            byNumber.insert(n, {target, source.trimmed()});
        else
            byNumber.insert(n, {value.trimmed(), QString()});
    }
    QList<TImportMapping> pairs;
    for (int n = 1; n <= count; ++n)
        if (byNumber.contains(n))
            pairs << byNumber.value(n);
    return pairs;
}

QString TImportSpecification::ToText() const
{
    QStringList out;
    QStringList widths;
    for (int w : FixedWidths)
        widths << QString::number(w);
    out << QStringLiteral("[Common]") << QStringLiteral("Specification=") + Specification
        << QStringLiteral("TableType=") + QString::number(int(TableType))
        << QStringLiteral("SourceFileName=") + SourceFileName
        << QStringLiteral("FirstRowHasNames=") + boolText(FirstRowHasNames)
        << QStringLiteral("SheetName=") + SheetName << QString();
    out << QStringLiteral("[Mappings]") << QStringLiteral("Count=") + QString::number(Mappings.size());
    // The target and source go into one arg() call, which fills both places at once; chained calls
    // would treat a "%3" inside a target name as a place to fill.
    for (int i = 0; i < Mappings.size(); ++i)
        out << QStringLiteral("Map%1=%2=%3").arg(i + 1).arg(Mappings[i].target, Mappings[i].source);
    out << QString();
    out << QStringLiteral("[DataFormat]") << QStringLiteral("DateOrder=YMD") << QStringLiteral("DateSeparator=/")
        << QStringLiteral("TimeSeparator=:") << QStringLiteral("FourDigitYear=1")
        << QStringLiteral("LeadingZerosInDate=0") << QStringLiteral("ThousandSeparator=,")
        << QStringLiteral("DecimalSeparator=.") << QStringLiteral("CurrencyString=$")
        << QStringLiteral("BooleanTrue=True") << QStringLiteral("BooleanFalse=False")
        << QStringLiteral("UseRegionalSettings=0") << QString();
    out << QStringLiteral("[Text]") << QStringLiteral("Delimiter=") + Delimiter
        << QStringLiteral("Qualifier=") + Qualifier << QStringLiteral("FixedWidths=") + widths.join(u',')
        << QStringLiteral("RecordSeparator=CRLF") << QString();
    out << QStringLiteral("[Condition]") << QStringLiteral("AbortOnProblem=1") << QStringLiteral("SkipEmptyRows=1");
    return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Starts from a default object, so nothing of the former settings survives and keys the text lacks
// get their defaults. Sections and keys are compared in lower case.
void TImportSpecification::FromText(const QString& text)
{
    *this = TImportSpecification();
    QString section, key, value;
    for (const QString& raw : linesOf(text)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).toLower();
            continue;
        }
        // Splits the raw line, not the trimmed one, so that a delimiter of a blank or a tab
        // survives.
        if (!splitLine(raw, key, value))
            continue;
        const QString k = key.toLower();
        if (section == u"common") {
            if (k == u"specification")
                Specification = value.trimmed();
            else if (k == u"tabletype") {
                bool ok = false;
                const int t = value.trimmed().toInt(&ok);
                // A number outside the known formats is ignored and the default, Xls, stays; the
                // cast therefore never yields a value without a format.
                if (ok && t >= 0 && t < kImportFormatCount)
                    TableType = TImportFormat(t);
            } else if (k == u"sourcefilename")
                SourceFileName = value.trimmed();
            else if (k == u"firstrowhasnames")
                FirstRowHasNames = value.trimmed() != u"0";
            else if (k == u"sheetname")
                SheetName = value.trimmed();
        } else if (section == u"text") {
            if (k == u"delimiter")
                Delimiter = value;
            else if (k == u"qualifier")
                Qualifier = value;
            else if (k == u"fixedwidths") {
                FixedWidths.clear();
                // Entries that are not numbers from 1 to 99999 are left out: "10,,abc,30" gives 10
                // and 30.
                for (const QString& w : value.split(u',', Qt::SkipEmptyParts)) {
                    const int n = w.trimmed().toInt();
                    if (n > 0 && n < 100000)
                        FixedWidths << n;
                }
            }
        }
    }
    Mappings = SpecificationPairs(text);
}

// FromText runs only after a successful read, so a failed load leaves the object unchanged.
bool TImportSpecification::Load(const QString& path, QString* error)
{
    QString text;
    if (!ReadSpecificationText(path, text, error))
        return false;
    FromText(text);
    return true;
}

bool TImportSpecification::Save(const QString& path, QString* error) const
{
    return WriteSpecificationText(path, ToText(), error);
}

// The first pair with this target decides. An empty answer can mean either that there is no pair
// or that the pair maps no column.
QString TImportSpecification::SourceFor(const QString& target) const
{
    for (const TImportMapping& m : Mappings)
        if (m.target.compare(target, Qt::CaseInsensitive) == 0)
            return m.source;
    return QString();
}
