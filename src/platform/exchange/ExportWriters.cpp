/*
 * Writes a table handed over row by row as a SQL script, XML, SYLK, a Lotus worksheet, RTF, Word,
 * PDF or clipboard content. The calls run Open, WriteHeader, WriteRow for the rows, then Finish;
 * the header fills m_columns, from which the row methods take types, formats and the number of
 * cells. SQL, XML and SYLK write to the save file as rows arrive. RTF opens its file at once but
 * holds its tables in memory, and the other formats gather everything in memory and deliver it in
 * Finish. Finish checks for an earlier error before it delivers anything.
 */
#include "ExportWriters.h"

#include "SaveFile.h"
#include "TextCodec.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace exchange {

namespace {

QString notOpen() { return QStringLiteral("The file is not open."); }

// Text XML 1.0 can carry: control characters other than tab and line breaks are dropped.
QString xmlText(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        // These two code units are not characters in XML 1.0, and a parser would reject the whole
        // document because of one of them.
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        switch (u) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // A parser turns a raw carriage return into a line feed, or merges it with one that
        // follows; as a character reference it survives reading.
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

QString oneLine(QString s)
{
    // The pair goes first so that a Windows line end becomes one blank; replaced singly, CR and LF
    // would leave two.
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    s.replace(u'\t', u' ');
    return s;
}

// Character widths of a column: its own, else one for its type, at least its title's.
int columnChars(const ColumnSpec& c, bool titles)
{
    // A width of 0 or less means the column has none of its own. An Integer column without a width
    // starts at 8; the title "Inventory number" raises it to 16, while "Id" leaves it at 8.
    int w = c.width;
    if (w <= 0) {
        switch (c.type) {
        case ValueType::Date: w = 10; break;
        case ValueType::DateTime: w = 19; break;
        case ValueType::Boolean: w = 5; break;
        case ValueType::Integer: w = 8; break;
        case ValueType::Number: w = 12; break;
        case ValueType::Memo: w = 40; break;
        case ValueType::Text: w = 15; break;
        }
    }
    if (titles)
        w = std::max<int>(w, int(c.name.size()));
    // Holds for a column's own width too: 100 becomes 60 and 2 becomes 4, so one column can
    // neither take over the page nor vanish.
    return std::clamp(w, 4, 60);
}

// Letter landscape with half-inch margins, in twips.
constexpr int kDocumentTextWidth = 15840 - 2 * 720;

// The columns of each table of a document: those that fit across the page, the tables after
// the first starting with the key columns again (unless they would take half the page).
QList<QList<int>> documentBands(const QList<int>& widths, int pageWidth, int keyColumns)
{
    // Each band lists source column numbers, not positions. With six columns of 3000 twips, a page
    // of 14400 and one key column, the first band takes columns 0 to 3 (12000, a fifth would make
    // 15000) and the second is 0, 4, 5. No columns give no bands.
    const int keys = std::clamp(keyColumns, 0, int(widths.size()));
    int keyWidth = 0;
    for (int c = 0; c < keys; ++c)
        keyWidth += widths[c];
    // Because repeated keys take at most half the page, they all fit in the first band, so a later
    // band never starts in the middle of the keys.
    const bool repeat = keys > 0 && keyWidth * 2 <= pageWidth;
    QList<QList<int>> bands;
    for (int c = 0; c < widths.size();) {
        QList<int> band;
        int used = 0;
        if (c > 0 && repeat) {
            for (int k = 0; k < keys; ++k)
                band << k;
            used = keyWidth;
        }
        // The count of repeated keys. While the band holds no more than these, the next column is
        // taken even if it is too wide; without that the outer loop would never move past such a
        // column.
        const qsizetype own = band.size();
        while (c < widths.size() && (band.size() == own || used + widths[c] <= pageWidth)) {
            used += widths[c];
            band << c++;
        }
        bands << band;
    }
    return bands;
}

// Column widths of a document table in twips: about 110 a character at eight points, with
// the cell's margins, never wider than the page.
QList<int> documentWidths(const QList<ColumnSpec>& columns, bool titles, double fontPoints)
{
    QList<int> widths;
    // Twips per character grow with the font: at 8 points 14 * 8 = 112, so a column of 15
    // characters is 15 * 112 + 120 = 1800 twips wide and eight of them fill the 14400 of the page.
    const double perChar = 14.0 * fontPoints;
    for (const ColumnSpec& c : columns)
        widths << std::min(int(std::lround(columnChars(c, titles) * perChar)) + 120, kDocumentTextWidth);
    return widths;
}

// Puts a file written beside the target in its place; the part file goes when that fails.
bool putInPlace(const QString& part, const QString& target, bool ok)
{
    // The rename comes last, once the part file is complete. When ok is already false it is
    // skipped, so an existing target keeps its old content.
    if (ok)
        ok = std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok)
        QFile::remove(part);
    return ok;
}

} // namespace

// ---- FormattedWriter

bool FormattedWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    // Enough for a writer that has nothing to output before the rows; writers that override this
    // must set m_columns themselves, as text, texts and titles read it.
    m_columns = columns;
    return !HasError();
}

QString FormattedWriter::text(const QVariant& value, int column) const
{
    // A column past the known ones is formatted as plain text with decimals -1, the default of
    // DataFormat::Text, instead of reading beyond the list.
    const ColumnSpec* c = column < m_columns.size() ? &m_columns[column] : nullptr;
    return m_format.Text(value, c ? c->type : ValueType::Text, c ? c->decimals : -1);
}

QStringList FormattedWriter::texts(const QVariantList& values) const
{
    // The result has one text per column whatever the length of the row: missing values at the end
    // become the text of an invalid variant and surplus values are dropped. The PDF writer indexes
    // its stored rows by column and relies on this.
    QStringList out;
    for (int i = 0; i < m_columns.size(); ++i)
        out << text(i < values.size() ? values[i] : QVariant(), i);
    return out;
}

QStringList FormattedWriter::titles() const
{
    QStringList names;
    for (const ColumnSpec& c : m_columns)
        names << c.name;
    return names;
}

bool FormattedWriter::ready(bool open)
{
    // The error check comes first so that a later call does not replace the first error with the
    // less useful "not open" message.
    if (HasError())
        return false;
    return open || fail(notOpen());
}

bool FormattedWriter::endRun(bool& open)
{
    // For the writers that track their run with a flag instead of m_file. The flag is cleared
    // before the error check, so the run is over even when it failed, and a second Finish reports
    // that nothing is open.
    if (!open)
        return fail(notOpen());
    open = false;
    return !HasError();
}

bool FormattedWriter::probeFolder(const QString& path)
{
    // Writers that create their file in Finish call this in Open, so that a missing or read-only
    // folder is reported before the rows are gathered. A relative path is resolved against the
    // current directory.
    QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.isDir() || !dir.isWritable())
        return fail(QStringLiteral("The file \"%1\" cannot be created: the folder cannot be written.").arg(path));
    return true;
}

// ---- SavedFileWriter

bool SavedFileWriter::openFile(const QString& path)
{
    return OpenSaveFile(m_file, path, &m_error) || fail(m_error);
}

bool SavedFileWriter::write(const QString& text)
{
    return writeBytes(text.toUtf8());
}

bool SavedFileWriter::writeBytes(const QByteArray& bytes)
{
    // The text of a failure arrives in m_error and is passed on to fail, as in openFile and
    // finishFile, so callers need to test just the returned value.
    return WriteSaveFile(m_file.get(), bytes, &m_error) || fail(m_error);
}

bool SavedFileWriter::finishFile(bool ok)
{
    // Called with ok false as well, so that the save file is ended after a failed run too; callers
    // should pass the state on rather than return early.
    if (!m_file)
        return fail(notOpen());
    return CommitSaveFile(m_file, ok, &m_error) || fail(m_error);
}

// ---- SQL

namespace {
// Dates as the database keeps them: ISO text that sorts and compares, a time only where
// the column keeps one. A value that is no date goes as its text.
QString sqlDate(const QVariant& v, ValueType t)
{
    // The user's data formats play no part here, so a script reads the same whatever date order
    // was chosen. A text "2024-03-05T14:30:00" gives "2024-03-05" in a Date column and "2024-03-05
    // 14:30:00" in a DateTime column.
    QDateTime dt;
    if (v.typeId() == QMetaType::QDate)
        dt = QDateTime(v.toDate(), QTime(0, 0));
    else if (v.typeId() == QMetaType::QDateTime)
        dt = v.toDateTime();
    else {
        const QString s = v.toString().trimmed();
        dt = QDateTime::fromString(s, Qt::ISODate);
        // Second try for text whose first ten characters are an ISO date but whose rest cannot be
        // read: the date is kept with the time set to midnight.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
        if (!dt.isValid())
            return v.toString();
    }
    if (!dt.isValid())
        return v.toString();
    return t == ValueType::Date ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
} // namespace

QString SqlWriter::Identifier(const QString& name) const
{
    // A null quote means names go out bare, so they must then be valid identifiers as they stand.
    // Otherwise a quote inside the name is doubled: with the double quote, a"b becomes "a""b".
    if (m_options.quote.isNull())
        return name;
    QString inner = name;
    inner.replace(m_options.quote, QString(m_options.quote) + m_options.quote);
    return m_options.quote + inner + m_options.quote;
}

QString SqlWriter::Literal(const QString& text)
{
    // Doubling the apostrophe keeps it from ending the literal early: O'Brien becomes 'O''Brien'.
    QString inner = text;
    inner.replace(u'\'', QLatin1String("''"));
    return u'\'' + inner + u'\'';
}

bool SqlWriter::Open(const QString& path)
{
    return openFile(path);
}

bool SqlWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!ready(bool(m_file)))
        return false;
    m_columns = columns;
    // The quoted names serve both CREATE TABLE and INSERT, so the two statements cannot disagree
    // about a column's spelling.
    QStringList names;
    for (const ColumnSpec& c : columns)
        names << Identifier(c.name);
    const QString table = Identifier(m_options.tableName);
    // The rows go in as one unit: the script's commit closes the transaction opened here.
    if (!m_options.commit.isEmpty() && !write(QStringLiteral("BEGIN TRANSACTION%1\r\n").arg(m_options.terminator)))
        return false;
    if (m_options.createTable) {
        QStringList defs;
        for (int i = 0; i < columns.size(); ++i) {
            // Type names are matched to the columns by position; a column past the end of that
            // list gets the general text type.
            const QString type = i < m_options.typeNames.size() ? m_options.typeNames[i] : QStringLiteral("CHAR(255)");
            defs << names[i] + u' ' + type;
        }
        if (!write(QStringLiteral("CREATE TABLE %1 (%2)%3\r\n").arg(table, defs.join(QLatin1String(", ")),
                                                                    m_options.terminator)))
            return false;
    }
    // The part shared by the INSERT statements, built once; WriteRow adds the values, the closing
    // bracket and the terminator. Both places are filled by one arg call, so a "%2" inside a table
    // name is not taken for a place to fill. WriteHeader therefore has to run before the first
    // row.
    m_prefix = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, names.join(QLatin1String(", ")));
    return true;
}

bool SqlWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!ready(bool(m_file)))
        return false;
    QStringList out;
    const int count = int(m_columns.size());
    for (int i = 0; i < count; ++i) {
        // A short row is filled up with nulls, so the number of values matches the column list in
        // the prefix.
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (!v.isValid() || v.isNull()) {
            out << m_options.nullText;
            continue;
        }
        // The column's type picks the form, and for numbers the variant must hold a number as
        // well. The number 12 goes out bare, but a text "12" in a number column becomes a quoted
        // literal. Booleans are 1 or 0, not the words from the data formats.
        const ValueType t = typeOf(i);
        if (t == ValueType::Boolean) {
            out << (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (isNumber(t) && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int
                                   || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Float)) {
            const double d = v.toDouble();
            // A number the script cannot carry is written as null rather than as a word.
            out << (std::isfinite(d) ? ValueToText(v, -1, QString()) : m_options.nullText);
        } else if (t == ValueType::Date || t == ValueType::DateTime) {
            out << Literal(sqlDate(v, t));
        } else {
            out << Literal(text(v, i));
        }
    }
    return write(m_prefix + out.join(QLatin1String(", ")) + u')' + m_options.terminator + QLatin1String("\r\n"));
}

bool SqlWriter::Finish()
{
    if (!m_file)
        return fail(notOpen());
    // The commit depends on the same option as the BEGIN in WriteHeader, so a script has both or
    // neither. After an error it is left out and finishFile is told of the failure.
    bool ok = !HasError();
    if (ok && !m_options.commit.isEmpty())
        ok = write(m_options.commit + QLatin1String("\r\n"));
    return finishFile(ok);
}

// ---- XML

QString XmlTableWriter::ElementName(const QString& title)
{
    // Characters outside letters, digits, "_", "-" and "." become "_", so "Serial No" gives
    // "Serial_No". The result is never empty: a blank title gives "_".
    QString out;
    for (QChar c : title.trimmed()) {
        const bool ok = c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
        out += ok ? c : QChar(u'_');
    }
    // A name must start with a letter or underscore, so "2nd owner" ends as "_2nd_owner".
    if (out.isEmpty() || !(out[0].isLetter() || out[0] == u'_'))
        out.prepend(u'_');
    // Names beginning with "xml" are reserved.
    if (out.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        out.prepend(u'_');
    return out;
}

bool XmlTableWriter::Open(const QString& path)
{
    // The root element stays open until Finish, which derives the closing name from the same
    // option; changing documentTag in between would leave the document malformed.
    return openFile(path) && write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<%1>\r\n")
                                      .arg(ElementName(m_options.documentTag)));
}

bool XmlTableWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!ready(bool(m_file)))
        return false;
    m_columns = columns;
    m_tags.clear();
    for (const ColumnSpec& c : columns) {
        // m_tags runs parallel to m_columns, one tag per column, and WriteRow loops over it; it is
        // rebuilt for each header.
        QString tag = ElementName(c.name);
        // Two titles that become one name get numbers, so every value keeps its own element.
        const QString base = tag;
        // "Room A" and "Room/A" both give "Room_A", so the second becomes "Room_A_2". Counting
        // always starts from the base, so a third is "Room_A_3" and not "Room_A_2_3". The
        // comparison respects case, as XML names do.
        for (int n = 2; m_tags.contains(tag, Qt::CaseSensitive); ++n)
            tag = base + u'_' + QString::number(n);
        m_tags << tag;
    }
    return true;
}

bool XmlTableWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!ready(bool(m_file)))
        return false;
    const QString record = ElementName(m_options.recordTag);
    QString out = QStringLiteral("  <%1>\r\n").arg(record);
    for (int i = 0; i < m_tags.size(); ++i) {
        // A null becomes an empty element, so each record has all its elements. Otherwise tag and
        // value are filled in by one arg call, which leaves a "%1" inside the value as it is.
        const QVariant v = i < values.size() ? values[i] : QVariant();
        if (!v.isValid() || v.isNull())
            out += QStringLiteral("    <%1/>\r\n").arg(m_tags[i]);
        else
            out += QStringLiteral("    <%1>%2</%1>\r\n").arg(m_tags[i], xmlText(text(v, i)));
    }
    out += QStringLiteral("  </%1>\r\n").arg(record);
    return write(out);
}

bool XmlTableWriter::Finish()
{
    if (!m_file)
        return fail(notOpen());
    return finishFile(!HasError() && write(QStringLiteral("</%1>\r\n").arg(ElementName(m_options.documentTag))));
}

// ---- SYLK

bool SylkWriter::Open(const QString& path)
{
    // The ID record has to be the first of a SYLK file. A semicolon separates fields there, so one
    // inside the generator's name is doubled.
    return openFile(path)
           && write(QStringLiteral("ID;P%1\r\n").arg(oneLine(m_options.generator).replace(u';', QLatin1String(";;"))));
}

bool SylkWriter::cell(int column, const QString& value, bool number)
{
    // An empty value needs no record, since each record states its own position; the cell simply
    // stays blank.
    if (value.isEmpty())
        return true;
    QString v = value;
    // Text must stay on one line, because a line end closes the record. The text a;b in the first
    // cell of row 2 is written as C;Y2;X1;K"a;;b", while a number goes in without quotes.
    if (!number) {
        v = oneLine(v);
        v.replace(u';', QLatin1String(";;"));
        v.replace(u'"', QLatin1String("\"\""));
        v = u'"' + v + u'"';
    }
    // SYLK counts columns from 1, hence the added one. The value is filled in last, so percent
    // signs in it are not expanded by another arg.
    return write(QStringLiteral("C;Y%1;X%2;K%3\r\n").arg(m_row).arg(column + 1).arg(v));
}

bool SylkWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!ready(bool(m_file)))
        return false;
    m_columns = columns;
    if (!m_options.writeTitles)
        return true;
    // The row is counted up before its cells are written, here and in WriteRow. Without titles
    // nothing is counted, so the data begins in the row the titles would have had.
    ++m_row;
    for (int i = 0; i < columns.size(); ++i)
        if (!cell(i, columns[i].name, false))
            return false;
    return true;
}

bool SylkWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!ready(bool(m_file)))
        return false;
    ++m_row;
    for (int i = 0; i < m_columns.size(); ++i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        // A cell is numeric when both the column and the value are. A string in a number column
        // stays quoted text, and infinity or NaN, which SYLK has no number for, goes as text too.
        const bool number = isNumber(typeOf(i)) && v.canConvert<double>() && v.typeId() != QMetaType::QString
                            && std::isfinite(v.toDouble());
        if (!cell(i, number ? ValueToText(v, -1, QString()) : text(v, i), number))
            return false;
    }
    return true;
}

bool SylkWriter::Finish()
{
    if (!m_file)
        return fail(notOpen());
    // The E record marks the end of the file; it is skipped after an error, when finishFile gets
    // false.
    return finishFile(!HasError() && write(QStringLiteral("E\r\n")));
}

// ---- Lotus worksheet

namespace {
void putWord(QByteArray& b, quint16 v)
{
    // Low byte first, as the worksheet format wants it on any machine: 0x1234 is stored as 34 12.
    b += char(v & 0xFF);
    b += char(v >> 8);
}
// Cell format bytes: unprotected, "special" type with the general or day-month-year layout.
constexpr quint8 kWksGeneral = 0x71;
constexpr quint8 kWksDate = 0x72;
} // namespace

bool WksWriter::Open(const QString& path)
{
    m_path = path;
    m_open = true;
    m_cells.clear();
    // Worksheet rows count from 0 and m_row is raised before a row is written, so -1 puts the
    // first row, titles or data, at 0.
    m_row = -1;
    return probeFolder(path);
}

bool WksWriter::record(quint16 type, const QByteArray& body)
{
    // Each record is its type, the length of its body and the body. The length field has 16 bits,
    // so a body must stay below 65536 bytes; label checks its text for size before it comes here.
    putWord(m_cells, type);
    putWord(m_cells, quint16(body.size()));
    m_cells += body;
    return true;
}

bool WksWriter::number(int column, double value, quint8 format)
{
    // The body is always 13 bytes: one for the format, two for the column, two for the row and
    // eight for the value.
    QByteArray b;
    b += char(format);
    putWord(b, quint16(column));
    putWord(b, quint16(m_row));
    char raw[8];
    static_assert(sizeof(double) == 8);
    std::memcpy(raw, &value, 8);   // IEEE 754, little-endian on the platforms we build for
    b.append(raw, 8);
    return record(0x0E, b);
}

bool WksWriter::label(int column, const QString& text)
{
    if (text.isEmpty())
        return true;
    // Worksheet readers take label bytes in the DOS code page of the format's era, not in a
    // Windows one: written in 850 an accent reads back as itself, and a character 850 lacks
    // becomes '?' rather than another letter.
    bool lossless = true;
    const QByteArray bytes = Encode(oneLine(text), CodePage::Dos850, &lossless);
    // The limit is checked on the encoded bytes, since those are what the record holds. In the
    // message, row counts data rows from 1: the third data row has m_row 3 with titles and 2
    // without, where one is added. A title that is too long is reported as row 0.
    if (bytes.size() > MaxLabel)
        return fail(QStringLiteral("Row %1, column \"%2\": the text is %3 characters long; a worksheet label holds at "
                                   "most %4.")
                        .arg(m_row + (m_titles ? 0 : 1))
                        .arg(column < m_columns.size() ? m_columns[column].name : QString())
                        .arg(bytes.size())
                        .arg(MaxLabel));
    QByteArray b;
    b += char(kWksGeneral);
    putWord(b, quint16(column));
    putWord(b, quint16(m_row));
    // The apostrophe is the worksheet's own prefix for a left-aligned label and not part of the
    // text; the zero byte after the text ends it.
    b += '\'';
    b += bytes;
    b += '\0';
    return record(0x0F, b);
}

bool WksWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!ready(m_open))
        return false;
    // Checked before the columns are stored or any cell is made, so nothing is gathered for a
    // table that cannot fit.
    if (columns.size() > MaxColumns)
        return fail(QStringLiteral("A worksheet holds at most %1 columns; %2 were chosen.").arg(MaxColumns).arg(columns.size()));
    m_columns = columns;
    if (!m_titles)
        return true;
    ++m_row;
    for (int i = 0; i < columns.size(); ++i)
        if (!label(i, columns[i].name))
            return false;
    return true;
}

bool WksWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!ready(m_open))
        return false;
    // m_row is the index from 0, so MaxRows itself is already one too many. The title row counts
    // as well: with titles, one data row fewer fits.
    if (++m_row >= MaxRows)
        return fail(QStringLiteral("A worksheet holds at most %1 rows.").arg(MaxRows));
    for (int i = 0; i < m_columns.size(); ++i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        // Cells carry their own position, so a null is just left out and reads as blank.
        if (!v.isValid() || v.isNull())
            continue;
        const ValueType t = typeOf(i);
        bool ok = true;
        // Real dates in Date columns become serial numbers; a DateTime column is written as a
        // label, so its time stays readable.
        if (t == ValueType::Date && (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)) {
            const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
            // Day 1 is 1 January 1900, and the sheet counts a 29 February 1900.
            qint64 serial = d.toJulianDay() - QDate(1899, 12, 31).toJulianDay();
            // From 1 March 1900 on, the numbers are one higher because of the day that never was:
            // 28 February is 59 and 1 March, the 60th real day, becomes 61. The step must stay for
            // later dates to come out right: 1 January 2000 is 36526.
            if (serial >= 60)
                ++serial;
            // Dates before 1900 have no serial number and an invalid date gives none above 0, so
            // both go in as text.
            ok = serial > 0 ? number(i, double(serial), kWksDate) : label(i, text(v, i));
        } else if (isNumber(t) && v.typeId() != QMetaType::QString && std::isfinite(v.toDouble())) {
            ok = number(i, v.toDouble(), kWksGeneral);
        } else {
            ok = label(i, text(v, i));
        }
        if (!ok)
            return false;
    }
    return true;
}

bool WksWriter::Finish()
{
    if (!endRun(m_open))
        return false;
    // The range record stands before the cells but needs the last row, so the cells are collected
    // in m_cells and the file is put together here.
    QByteArray out;
    putWord(out, 0x00);   // BOF: a 1-2-3 worksheet
    putWord(out, 2);
    putWord(out, 0x0404);
    QByteArray range;     // the cells written: first column and row, last column and row
    putWord(range, 0);
    putWord(range, 0);
    putWord(range, quint16(std::max<qsizetype>(0, m_columns.size() - 1)));
    // Without any row m_row is still -1; the lower limit of 0 keeps it from turning into 65535 in
    // an unsigned word. The column above has the same limit for a table without columns.
    putWord(range, quint16(std::max(0, m_row)));
    putWord(out, 0x06);
    putWord(out, quint16(range.size()));
    out += range;
    out += m_cells;
    putWord(out, 0x01);   // EOF
    putWord(out, 0);
    m_cells.clear();
    std::unique_ptr<QSaveFile> file;
    if (!OpenSaveFile(file, m_path, &m_error))
        return fail(m_error);
    // The commit gets the result of the write and runs either way, so the save file is ended after
    // a failed write too.
    const bool ok = WriteSaveFile(file.get(), out, &m_error);
    return CommitSaveFile(file, ok, &m_error) || fail(m_error);
}

// ---- RTF

QByteArray RtfTableWriter::Escape(const QString& text)
{
    QByteArray out;
    QString s = text;
    // Done first so that a Windows line end gives one line break and not two.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar ch : s) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            // Backslash and braces are RTF syntax; without the backslash in front, a brace in a
            // value would open or close a group and break the rest of the document.
            out += '\\';
            out += char(u);
        } else if (u == '\n' || u == '\r') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 128) {
            out += char(u);
        } else {
            // RTF wants the code unit as a signed 16-bit decimal, so U+00E9 is 233 but U+FFFD is
            // -3. A character beyond 16 bits goes out as its two surrogates, U+1F600 as -10179 and
            // -8704. The question mark is what a reader without Unicode support shows instead.
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

bool RtfTableWriter::Open(const QString& path)
{
    if (!openFile(path))
        return false;
    // RTF gives font sizes in half points: 8 points are 16. The title's extra 8 make it four
    // points larger, and its group ends the bold and the size so they do not reach the tables.
    const int half = int(std::lround(m_options.fontPoints * 2));
    // Letter landscape with half-inch margins.
    QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
                      "\\paperw15840\\paperh12240\\landscape\\margl720\\margr720\\margt720\\margb720\r\n";
    head += "\\f0\\fs" + QByteArray::number(half) + "\r\n";
    if (!m_options.title.isEmpty())
        head += "{\\pard\\b\\fs" + QByteArray::number(half + 8) + ' ' + Escape(m_options.title) + "\\par}\r\n";
    return writeBytes(head);
}

QByteArray RtfTableWriter::rowStart(bool heading, int band) const
{
    // RTF has no table object: each row states its own layout, so this is called for every row.
    // The heading mark makes the row repeat at the top of each page the table runs on to.
    QByteArray out = "\\trowd\\trgaph60\\trleft0";
    if (heading)
        out += "\\trhdr";
    int edge = 0;
    for (int c : m_bands[band]) {
        // A cell is given by its right edge from the left of the table, not by its width: widths
        // 1800 and 1000 give edges 1800 and 2800.
        edge += m_widths[c];
        out += "\\clbrdrt\\brdrs\\brdrw5\\clbrdrl\\brdrs\\brdrw5\\clbrdrb\\brdrs\\brdrw5\\clbrdrr\\brdrs\\brdrw5\\cellx"
               + QByteArray::number(edge);
    }
    return out + "\r\n";
}

bool RtfTableWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!ready(bool(m_file)))
        return false;
    m_columns = columns;
    m_widths = documentWidths(columns, m_titles, m_options.fontPoints);
    // Columns that do not fit across the page go on in further tables, each with its heading.
    m_bands = documentBands(m_widths, kDocumentTextWidth, m_options.keyColumns);
    // One buffer for each band. A row comes in with all its columns at once, but the tables stand
    // one after another in the file, so each has to be gathered until Finish.
    m_tables.assign(size_t(m_bands.size()), QByteArray());
    if (!m_titles)
        return true;
    // The heading is built per band, so a further table names its own columns, repeated key
    // columns included.
    for (int b = 0; b < m_bands.size(); ++b) {
        QByteArray& out = m_tables[size_t(b)];
        out += rowStart(true, b);
        for (int c : m_bands[b])
            out += "\\pard\\intbl\\b " + Escape(columns[c].name) + "\\b0\\cell\r\n";
        out += "\\row\r\n";
    }
    return true;
}

bool RtfTableWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!ready(bool(m_file)))
        return false;
    // Each band takes its part of the row, which keeps the tables at the same number of rows. The
    // band holds source column numbers, so i indexes the values and types directly.
    for (int b = 0; b < m_bands.size(); ++b) {
        QByteArray& out = m_tables[size_t(b)];
        out += rowStart(false, b);
        for (int i : m_bands[b]) {
            const QVariant v = i < values.size() ? values[i] : QVariant();
            out += isNumber(typeOf(i)) ? "\\pard\\intbl\\qr " : "\\pard\\intbl ";
            out += Escape(text(v, i)) + "\\cell\r\n";
        }
        out += "\\row\r\n";
    }
    return true;
}

bool RtfTableWriter::Finish()
{
    if (!m_file)
        return fail(notOpen());
    // The tables go out in band order, each on a new page after the first, and each buffer is
    // released once written. The last text also closes the group opened in Open; after an error it
    // is left out, but finishFile still runs.
    bool ok = !HasError();
    for (size_t b = 0; ok && b < m_tables.size(); ++b) {
        if (b > 0)
            ok = writeBytes("\\pard\\par\\page\r\n");
        ok = ok && writeBytes(m_tables[b]);
        m_tables[b].clear();
    }
    m_tables.clear();
    ok = ok && writeBytes("\\pard\\par\r\n}\r\n");
    return finishFile(ok);
}

// ---- Word

bool DocxTableWriter::Open(const QString& path)
{
    m_path = path;
    m_open = true;
    m_body.clear();
    m_tables.clear();
    m_bands.clear();
    // With titles off, Finish needs this to tell whether the tables have any row at all.
    m_rowsWritten = false;
    if (!probeFolder(path))
        return false;
    if (!m_options.title.isEmpty())
        m_body += "<w:p><w:r><w:rPr><w:b/><w:sz w:val=\"" + QByteArray::number(int(m_options.fontPoints * 2 + 8))
                  + "\"/></w:rPr><w:t xml:space=\"preserve\">" + xmlText(m_options.title).toUtf8() + "</w:t></w:r></w:p>\n";
    return true;
}

QByteArray DocxTableWriter::row(const QStringList& texts, bool heading, const QList<int>& columns) const
{
    // Lean cells: the widths are the table grid's, the size the document default, so a
    // table of many columns and rows stays small enough for word processors to lay out.
    QByteArray out = "<w:tr>";
    // Marks the row as a heading that Word repeats on each page of the table.
    if (heading)
        out += "<w:trPr><w:tblHeader/></w:trPr>";
    for (int i : columns) {
        out += "<w:tc><w:p>";
        if (!heading && isNumber(typeOf(i)))
            out += "<w:pPr><w:jc w:val=\"right\"/></w:pPr>";
        QString t = i < texts.size() ? texts[i] : QString();
        // Word requires a paragraph in every cell, so an empty cell keeps its bare paragraph and
        // skips just the run.
        if (t.isEmpty()) {
            out += "</w:p></w:tc>";
            continue;
        }
        out += heading ? "<w:r><w:rPr><w:b/></w:rPr>" : "<w:r>";
        // All kinds of line ends become a line feed before the split, since a line end inside the
        // text would show as a blank in Word; a break element is put between the lines instead.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(u'\r', u'\n');
        const QStringList lines = t.split(u'\n');
        for (int l = 0; l < lines.size(); ++l) {
            if (l > 0)
                out += "<w:br/>";
            out += "<w:t xml:space=\"preserve\">" + xmlText(lines[l]).toUtf8() + "</w:t>";
        }
        out += "</w:r></w:p></w:tc>";
    }
    return out + "</w:tr>\n";
}

bool DocxTableWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!ready(m_open))
        return false;
    m_columns = columns;
    m_widths = documentWidths(columns, m_titles, m_options.fontPoints);
    // Columns that do not fit across the page go on in further tables, each with its heading.
    m_bands = documentBands(m_widths, kDocumentTextWidth, m_options.keyColumns);
    m_tables.assign(size_t(m_bands.size()), QByteArray());
    const QStringList names = titles();
    for (int b = 0; b < m_bands.size(); ++b) {
        // The table is opened here with its borders and grid and stays open while WriteRow appends
        // rows; Finish adds the end tag. The fixed layout makes Word keep to the grid widths, on
        // which the split into bands is based.
        QByteArray& t = m_tables[size_t(b)];
        t += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/>"
             "<w:tblLayout w:type=\"fixed\"/><w:tblBorders>"
             "<w:top w:val=\"single\" w:sz=\"4\"/><w:left w:val=\"single\" w:sz=\"4\"/>"
             "<w:bottom w:val=\"single\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/>"
             "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/>"
             "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (int c : m_bands[b])
            t += "<w:gridCol w:w=\"" + QByteArray::number(m_widths[c]) + "\"/>";
        t += "</w:tblGrid>\n";
        if (m_titles)
            t += row(names, true, m_bands[b]);
    }
    return true;
}

bool DocxTableWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!ready(m_open))
        return false;
    // The texts are formatted once per row and shared by the bands, as key columns can appear in
    // several of them.
    const QStringList texts = this->texts(values);
    for (int b = 0; b < m_bands.size(); ++b)
        m_tables[size_t(b)] += row(texts, false, m_bands[b]);
    m_rowsWritten = true;
    return true;
}

bool DocxTableWriter::Finish()
{
    if (!endRun(m_open))
        return false;
    // A table needs a row to be valid Word; an empty export keeps its grid and one empty row.
    for (int b = 0; b < m_bands.size(); ++b) {
        QByteArray& t = m_tables[size_t(b)];
        // With titles the heading already is a row, so the empty one is needed just when there are
        // neither titles nor data.
        if (!m_titles && !m_rowsWritten)
            t += row(QStringList(), false, m_bands[b]);
        if (b > 0)
            m_body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n";
        m_body += t + "</w:tbl>\n";
        t.clear();
    }
    m_tables.clear();
    // Page width and margins here must agree with kDocumentTextWidth: 15840 less twice 720 is
    // 14400 twips. If one changes without the other, the bands no longer fit the page. The empty
    // paragraph before the section settings separates them from the last table.
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n"
        + m_body
        + "<w:p/><w:sectPr><w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/>"
          "<w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\" w:header=\"360\" w:footer=\"360\" w:gutter=\"0\"/>"
          "</w:sectPr></w:body></w:document>\n";
    // Each part of the package needs a content type, by extension or by name; a part added below
    // must be covered here too or Word will not open the file.
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "</Types>\n";
    // The font size and the paragraph spacing every cell takes, said once.
    const QByteArray size = QByteArray::number(int(std::lround(m_options.fontPoints * 2)));
    const QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults>"
        "<w:rPrDefault><w:rPr><w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"
        "</w:pPrDefault></w:docDefaults></w:styles>\n";
    // Relationship targets are relative to the part they belong to: this one, for the document in
    // the word folder, names just styles.xml, while the package's own below names
    // word/document.xml.
    const QByteArray documentRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>\n";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>\n";

    // The part file lies beside the target, so the final rename stays within one folder. One left
    // over from an earlier run is removed first.
    const QString tmp = m_path + QStringLiteral(".part");
    QFile::remove(tmp);
    zipFile z = zipOpen64(QFile::encodeName(tmp).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return fail(QStringLiteral("The file \"%1\" cannot be created.").arg(m_path));
    bool ok = true;
    // Every entry carries the time of writing; an empty stamp reads as day 0 of January 1980.
    const QDateTime now = QDateTime::currentDateTime();
    zip_fileinfo stamp{};
    stamp.tmz_date.tm_sec = uInt(now.time().second());
    stamp.tmz_date.tm_min = uInt(now.time().minute());
    stamp.tmz_date.tm_hour = uInt(now.time().hour());
    stamp.tmz_date.tm_mday = uInt(now.date().day());
    // The zip library counts months from 0, Qt from 1.
    stamp.tmz_date.tm_mon = uInt(now.date().month() - 1);
    // Zip entries store the year as an offset from 1980, so a clock set earlier must not go below
    // that.
    stamp.tmz_date.tm_year = uInt(std::max(1980, now.date().year()));
    // Adds one entry and records failure in ok, which the lambda shares with the code around it.
    // After a first failure the opening and writing are skipped for all later entries. Entries
    // above 2 GB are opened with 64-bit sizes.
    auto add = [&](const char* name, const QByteArray& data) {
        zip_fileinfo zi = stamp;
        ok = ok
             && zipOpenNewFileInZip64(z, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                      data.size() > 0x7fffffff ? 1 : 0)
                    == ZIP_OK;
        // Written in pieces: one call takes at most 4 GB less one.
        for (qsizetype at = 0; ok && at < data.size(); at += 1 << 30) {
            // Pieces of 1 GB at most: 2.5 GB go out as two full pieces and one of half a GB.
            const qsizetype n = std::min<qsizetype>(data.size() - at, 1 << 30);
            ok = zipWriteInFileInZip(z, data.constData() + at, unsigned(n)) == ZIP_OK;
        }
        // The close stands before ok in the condition so that it runs even after a failure, and ok
        // can never turn from false back to true.
        ok = zipCloseFileInZip(z) == ZIP_OK && ok;
    };
    add("[Content_Types].xml", types);
    add("_rels/.rels", rels);
    add("word/document.xml", document);
    add("word/_rels/document.xml.rels", documentRels);
    add("word/styles.xml", styles);
    // The archive is closed in every case: this writes its directory and releases the file, which
    // has to happen before the rename.
    ok = zipClose(z, nullptr) == ZIP_OK && ok;
    m_body.clear();
    if (!putInPlace(tmp, m_path, ok))
        return fail(QStringLiteral("The file \"%1\" cannot be written.").arg(m_path));
    return true;
}

// ---- PDF

bool PdfTableWriter::Open(const QString& path)
{
    m_path = path;
    m_open = true;
    m_rows.clear();
    return probeFolder(path);
}

bool PdfTableWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!ready(m_open))
        return false;
    m_columns = columns;
    return true;
}

bool PdfTableWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!ready(m_open))
        return false;
    const QStringList texts = this->texts(values);
    // Rows are kept as text until Finish, because column widths depend on every row and nothing
    // can be placed on a page before they are known.
    m_rows.push_back(texts);
    return true;
}

bool PdfTableWriter::Finish()
{
    if (!endRun(m_open))
        return false;
    const QString tmp = m_path + QStringLiteral(".part");
    bool ok = true;
    {
        // The surrounding block ends the PDF writer's life, and with it the writing of the part
        // file, before that file is renamed.
        QPdfWriter pdf(tmp);
        pdf.setCreator(QStringLiteral("Tesvarin"));
        pdf.setTitle(m_options.title);
        // Resolution and page layout are set before the painter starts and before anything is
        // measured; all lengths below are in units of 1/300 inch. A4 landscape with 10 mm margins
        // leaves 277 mm, about 3270 units.
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        QPainter p;
        if (!p.begin(&pdf)) {
            QFile::remove(tmp);
            return fail(QStringLiteral("The file \"%1\" cannot be created.").arg(m_path));
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(m_options.fontPoints);
        QFont bold = font;
        bold.setBold(true);
        const QRectF page = QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
        p.setFont(font);
        // Measured against the PDF device, not the screen, so that widths and line heights match
        // what is drawn at 300 dots per inch.
        const QFontMetricsF fm(font, &pdf);
        const QFontMetricsF fmb(bold, &pdf);
        const double pad = fm.averageCharWidth() * 0.6;
        const double lineH = fm.lineSpacing();
        const double maxCol = page.width() / 3;

        // Widths from the texts, a column never wider than a third of the page.
        const int n = int(m_columns.size());
        std::vector<double> widths(size_t(n), 0);
        for (int c = 0; c < n; ++c) {
            // The starting width is the heading in bold, as it will be drawn, or room for four
            // characters without titles. Texts with line breaks are measured line by line, so the
            // longest line counts and not the whole text.
            double w = m_titles ? fmb.horizontalAdvance(m_columns[c].name) : fm.averageCharWidth() * 4;
            for (const QStringList& r : m_rows)
                for (const QString& line : r[c].split(u'\n'))
                    w = std::max(w, fm.horizontalAdvance(line));
            widths[size_t(c)] = std::min(w + 2 * pad, maxCol);
        }
        // Bands of columns that fit across the page.
        std::vector<std::pair<int, int>> bands;
        // Each band is a range that leaves out its end. With a page of 3270 and widths 1000, 1000,
        // 1000 and 500, the bands are 0 to 3 and 3 to 4. Unlike the RTF and Word tables, later
        // bands do not repeat key columns.
        for (int c = 0; c < n;) {
            double used = 0;
            int end = c;
            while (end < n && (end == c || used + widths[size_t(end)] <= page.width()))
                used += widths[size_t(end++)];
            bands.push_back({c, end});
            c = end;
        }
        // A table without columns still gets one empty band, so the document has a page with its
        // title and number.
        if (bands.empty())
            bands.push_back({0, 0});

        const double footerH = lineH * 1.5;
        const double titleH = m_options.title.isEmpty() ? 0 : fmb.lineSpacing() * 2;
        // Rows must end above this line; the space below belongs to the page number, which newPage
        // draws there.
        const double bottom = page.height() - footerH;
        m_pages = 0;
        // Lets the text wrap within the cell's inner width on a practically endless height and
        // takes the height it needs: at least one line, at most half the usable page, so that one
        // long text cannot claim a whole page.
        auto cellHeight = [&](const QString& t, double w, const QFontMetricsF& m) {
            const QRectF r = m.boundingRect(QRectF(0, 0, w - 2 * pad, 1e9), Qt::TextWordWrap | Qt::AlignLeft, t);
            return std::min(std::max(r.height(), lineH) + pad, bottom / 2);
        };
        auto newPage = [&](double& y) {
            // The painter already starts on a first page, so a new one is asked for just from the
            // second on. The caller's y is set to where the table may begin: the top, or below the
            // title.
            if (m_pages > 0)
                ok = pdf.newPage() && ok;
            ++m_pages;
            y = 0;
            p.setFont(font);
            p.drawText(QRectF(0, bottom + lineH * 0.3, page.width(), lineH), Qt::AlignRight,
                       QStringLiteral("Page %1").arg(m_pages));
            if (titleH > 0) {
                p.setFont(bold);
                p.drawText(QRectF(0, 0, page.width(), titleH), Qt::AlignLeft | Qt::AlignTop, m_options.title);
                y = titleH;
            }
        };
        // Draws columns from up to but not including to, at the given height, so cells of a row
        // line up whatever their text. It does not move y; the caller adds the height.
        auto drawRow = [&](const QStringList& texts, int from, int to, double y, double h, bool heading) {
            double x = 0;
            p.setFont(heading ? bold : font);
            for (int c = from; c < to; ++c) {
                const double w = widths[size_t(c)];
                const QRectF cell(x, y, w, h);
                if (heading)
                    p.fillRect(cell, QColor(232, 232, 232));
                p.drawRect(cell);
                const int align = (!heading && isNumber(typeOf(c)) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop
                                  | Qt::TextWordWrap;
                p.drawText(cell.adjusted(pad, pad / 2, -pad, 0), align, c < texts.size() ? texts[c] : QString());
                x += w;
            }
        };
        const QStringList titles = this->titles();
        // Each band prints all rows on pages of its own before the next band starts, while page
        // numbers run on. The heading height is worked out once per band, as the same heading
        // returns on each of its pages.
        for (const auto& [from, to] : bands) {
            double headH = 0;
            if (m_titles)
                for (int c = from; c < to; ++c)
                    headH = std::max(headH, cellHeight(titles[c], widths[size_t(c)], fmb));
            double y = 0;
            newPage(y);
            if (m_titles) {
                drawRow(titles, from, to, y, headH, true);
                y += headH;
            }
            for (const QStringList& r : m_rows) {
                // One line is the starting height. The costly layout in cellHeight runs just for
                // texts that have a line break or whose length, estimated by the average character
                // width, exceeds the inner width of the cell.
                double h = lineH + pad;
                for (int c = from; c < to; ++c)
                    if (r[c].size() * fm.averageCharWidth() > widths[size_t(c)] - 2 * pad || r[c].contains(u'\n'))
                        h = std::max(h, cellHeight(r[c], widths[size_t(c)], fm));
                // A row is never split: if it does not fit above the footer it moves whole to a
                // new page, under a repeated heading.
                if (y + h > bottom) {
                    newPage(y);
                    if (m_titles) {
                        drawRow(titles, from, to, y, headH, true);
                        y += headH;
                    }
                }
                drawRow(r, from, to, y, h, false);
                y += h;
            }
        }
        // Painting ends while the PDF writer still exists, and a failure at this point also
        // counts, so a broken file does not replace the target.
        ok = p.end() && ok;
    }
    m_rows.clear();
    if (!putInPlace(tmp, m_path, ok))
        return fail(QStringLiteral("The file \"%1\" cannot be written.").arg(m_path));
    return true;
}

// ---- clipboard

bool ClipboardWriter::Open(const QString&)
{
    // The clipboard belongs to the GUI application object; a console program has just a core
    // application and gets an error here. The path is not used.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("The clipboard cannot be used here."));
    m_open = true;
    m_text.clear();
    m_html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>\n");
    return true;
}

void ClipboardWriter::add(const QStringList& texts, bool heading)
{
    // Builds the row in two forms. In plain text, tabs separate cells and line ends separate rows,
    // so those inside a value become blanks; the HTML form keeps line breaks within the cell.
    QStringList line;
    QString html = QStringLiteral("<tr>");
    for (const QString& t : texts) {
        line << oneLine(t);
        // Escaping comes before the line breaks are replaced; the other way round, the break tags
        // would be escaped too and show up as text.
        QString cell = t.toHtmlEscaped();
        cell.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        cell.replace(u'\n', QLatin1String("<br>"));
        html += (heading ? QStringLiteral("<th>%1</th>") : QStringLiteral("<td>%1</td>")).arg(cell);
    }
    m_text += line.join(u'\t') + QLatin1String("\r\n");
    m_html += html + QLatin1String("</tr>\n");
}

bool ClipboardWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (!m_open)
        return fail(notOpen());
    m_columns = columns;
    if (m_titles)
        add(titles(), true);
    return true;
}

bool ClipboardWriter::WriteRow(const QVariantList& values, RowKind)
{
    if (!m_open)
        return fail(notOpen());
    const QStringList texts = this->texts(values);
    add(texts, false);
    return true;
}

bool ClipboardWriter::Finish()
{
    if (!endRun(m_open))
        return false;
    // Nothing reaches the clipboard before this point, so a failed run leaves its content alone.
    // Both forms are offered and the program that pastes picks one. The clipboard takes ownership
    // of the object, so it must not be deleted here.
    auto* mime = new QMimeData;
    mime->setText(m_text);
    mime->setHtml(m_html + QStringLiteral("</table></body></html>\n"));
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

} // namespace exchange
