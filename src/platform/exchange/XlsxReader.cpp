#include "XlsxReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <minizip/unzip.h>

namespace exchange {

namespace {

// Workbook text keeps characters XML cannot carry (a carriage return, control characters) as
// "_xHHHH_"; "_x005F_" stands for an underscore that begins such a text literally.
QString DecodeEscapedText(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

constexpr int kChunk = 64 * 1024;

// "A" -> 0, "AB" -> 27; -1 when the reference has no letters or too many.
int columnOfReference(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        if (++letters > 3)
            return -1;
        col = col * 26 + (u - u'A' + 1);
    }
    return letters == 0 ? -1 : col - 1;
}

QString attribute(const QXmlStreamAttributes& attrs, QStringView localName)
{
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name() == localName)
            return a.value().toString();
    return QString();
}

QString resolveTarget(const QString& base, const QString& target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString folder = base.contains(u'/') ? base.left(base.lastIndexOf(u'/') + 1) : QString();
    QString t = target;
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        folder.chop(1);
        folder = folder.contains(u'/') ? folder.left(folder.lastIndexOf(u'/') + 1) : QString();
    }
    return folder + t;
}

int builtinDateKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return 1;
    if (id == 22)
        return 2;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47) || id == 32 || id == 33)
        return 3;
    return 0;
}

} // namespace

bool IsDateFormatCode(const QString& code, bool* hasDate, bool* hasTime)
{
    bool y = false, m = false, d = false, h = false, s = false;
    // Only the first section decides (positive numbers).
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u';')
            break;
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            if (!inside.isEmpty() && inside.count(u'h') + inside.count(u'm') + inside.count(u's') == inside.size())
                h = true;   // elapsed time: [h]:mm
            i = end;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'y': y = true; break;
        case u'm': m = true; break;
        case u'd': d = true; break;
        case u'h': h = true; break;
        case u's': s = true; break;
        case u'a':
            if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0
                || code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0)
                h = true;
            break;
        default: break;
        }
    }
    const bool date = y || d || (m && !h && !s);
    const bool time = h || s;
    if (hasDate)
        *hasDate = date;
    if (hasTime)
        *hasTime = time;
    return date || time;
}

QVariant SerialToDate(double serial, bool date1904, int kind)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return serial;
    double whole = std::floor(serial);
    qint64 ms = qint64(std::llround((serial - whole) * 86400000.0));
    if (ms >= 86400000) {
        whole += 1;
        ms -= 86400000;
    }
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    if (kind == 3 && whole == 0)
        return time;
    QDate date;
    const qint64 days = qint64(whole);
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 60)
        date = QDate(1899, 12, 31).addDays(days);
    else if (days == 60)
        date = QDate(1900, 2, 28);   // the 1900 system's day that never was
    else
        date = QDate(1899, 12, 30).addDays(days);
    if (kind == 1 && ms == 0)
        return date;
    return QDateTime(date, time);
}

XlsxReader::~XlsxReader()
{
    close();
}

void XlsxReader::close()
{
    if (m_zip) {
        if (m_entryOpen)
            unzCloseCurrentFile(m_zip);
        unzClose(m_zip);
        m_zip = nullptr;
    }
    m_entryOpen = false;
}

bool XlsxReader::readPart(const QString& name, QByteArray& out, bool required)
{
    out.clear();
    const QByteArray n = name.toUtf8();
    if (unzLocateFile(m_zip, n.constData(), 2) != UNZ_OK) {
        if (required)
            return fail(QStringLiteral("The workbook \"%1\" is damaged: its part \"%2\" is missing.").arg(m_fileName, name));
        return true;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its part \"%2\" cannot be read.").arg(m_fileName, name));
    if (info.uncompressed_size > quint64(MaxPartSize))
        return fail(QStringLiteral("The workbook \"%1\" cannot be read: its part \"%2\" is larger than %3 MB.")
                        .arg(m_fileName, name)
                        .arg(MaxPartSize / (1024 * 1024)));
    if (unzOpenCurrentFile(m_zip) != UNZ_OK)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its part \"%2\" cannot be opened.").arg(m_fileName, name));
    const qint64 declared = qint64(info.uncompressed_size);
    out.resize(declared);
    qint64 got = 0;
    for (;;) {
        char probe[1];
        char* dst = got < declared ? out.data() + got : probe;
        const unsigned want = got < declared ? unsigned(qMin<qint64>(declared - got, kChunk)) : 1u;
        const int r = unzReadCurrentFile(m_zip, dst, want);
        if (r < 0) {
            unzCloseCurrentFile(m_zip);
            return fail(QStringLiteral("The workbook \"%1\" is damaged: its part \"%2\" cannot be unpacked.").arg(m_fileName, name));
        }
        if (r == 0)
            break;
        if (got >= declared) {
            unzCloseCurrentFile(m_zip);
            return fail(QStringLiteral("The workbook \"%1\" is damaged: its part \"%2\" is longer than it says.").arg(m_fileName, name));
        }
        got += r;
    }
    const int closed = unzCloseCurrentFile(m_zip);
    if (got != declared || closed != UNZ_OK)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its part \"%2\" fails its check.").arg(m_fileName, name));
    return true;
}

bool XlsxReader::Open(const QString& path)
{
    close();
    m_fileName = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The file \"%1\" cannot be opened: it does not exist.").arg(m_fileName));
    m_zip = unzOpen64(QFile::encodeName(path).constData());
    if (!m_zip)
        return fail(QStringLiteral("The file \"%1\" is not an Excel workbook (.xlsx) or it is damaged.").arg(m_fileName));

    // The package's start part names the workbook.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QByteArray bytes;
    if (!readPart(QStringLiteral("_rels/.rels"), bytes, false))
        return false;
    if (!bytes.isEmpty()) {
        QXmlStreamReader x(bytes);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"Relationship"
                && attribute(x.attributes(), u"Type").endsWith(QLatin1String("/officeDocument")))
                workbookPart = resolveTarget(QString(), attribute(x.attributes(), u"Target"));
        }
    }

    if (!readPart(workbookPart, bytes, true))
        return false;
    struct Sheet { QString name, rel; };
    QList<Sheet> sheets;
    {
        QXmlStreamReader x(bytes);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == u"workbookPr") {
                const QString v = attribute(x.attributes(), u"date1904");
                m_date1904 = v == u"1" || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (x.name() == u"sheet") {
                sheets.append({attribute(x.attributes(), u"name"), attribute(x.attributes(), u"id")});
            }
        }
        if (x.hasError())
            return fail(QStringLiteral("The workbook \"%1\" is damaged: %2").arg(m_fileName, x.errorString()));
    }
    if (sheets.isEmpty())
        return fail(QStringLiteral("The workbook \"%1\" has no sheets.").arg(m_fileName));
    for (const Sheet& s : sheets)
        m_sheetNames << s.name;

    const QString relsPart = resolveTarget(workbookPart, QStringLiteral("_rels/") + workbookPart.mid(workbookPart.lastIndexOf(u'/') + 1) + QStringLiteral(".rels"));
    if (!readPart(relsPart, bytes, true))
        return false;
    QHash<QString, QString> targets;
    QString sharedPart, stylesPart;
    {
        QXmlStreamReader x(bytes);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != u"Relationship")
                continue;
            const QString type = attribute(x.attributes(), u"Type");
            const QString target = resolveTarget(workbookPart, attribute(x.attributes(), u"Target"));
            targets.insert(attribute(x.attributes(), u"Id"), target);
            if (type.endsWith(QLatin1String("/sharedStrings")))
                sharedPart = target;
            else if (type.endsWith(QLatin1String("/styles")))
                stylesPart = target;
        }
        if (x.hasError())
            return fail(QStringLiteral("The workbook \"%1\" is damaged: %2").arg(m_fileName, x.errorString()));
    }

    int chosen = 0;
    if (!m_options.sheetName.isEmpty()) {
        chosen = -1;
        for (int i = 0; i < sheets.size(); ++i)
            if (sheets[i].name.compare(m_options.sheetName, Qt::CaseInsensitive) == 0)
                chosen = i;
        if (chosen < 0)
            return fail(QStringLiteral("The workbook \"%1\" has no sheet \"%2\".").arg(m_fileName, m_options.sheetName));
    }
    const QString sheetPart = targets.value(sheets[chosen].rel);
    if (sheetPart.isEmpty())
        return fail(QStringLiteral("The workbook \"%1\" is damaged: the sheet \"%2\" has no part.").arg(m_fileName, sheets[chosen].name));

    if (!sharedPart.isEmpty()) {
        if (!readPart(sharedPart, bytes, true))
            return false;
        QXmlStreamReader x(bytes);
        QString current;
        bool inItem = false;
        int phonetic = 0;
        bool inText = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == u"si") {
                    inItem = true;
                    current.clear();
                } else if (x.name() == u"rPh") {
                    ++phonetic;
                } else if (x.name() == u"t") {
                    inText = inItem && phonetic == 0;
                }
            } else if (x.isEndElement()) {
                if (x.name() == u"si") {
                    m_sharedStrings << DecodeEscapedText(current);
                    inItem = false;
                } else if (x.name() == u"rPh") {
                    --phonetic;
                } else if (x.name() == u"t") {
                    inText = false;
                }
            } else if (x.isCharacters() && inText) {
                current += x.text();
            }
        }
        if (x.hasError())
            return fail(QStringLiteral("The workbook \"%1\" is damaged: %2").arg(m_fileName, x.errorString()));
    }

    if (!stylesPart.isEmpty()) {
        if (!readPart(stylesPart, bytes, false))
            return false;
        QHash<int, int> customKinds;
        QXmlStreamReader x(bytes);
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == u"numFmt") {
                    bool hasDate = false, hasTime = false;
                    if (IsDateFormatCode(attribute(x.attributes(), u"formatCode"), &hasDate, &hasTime))
                        customKinds.insert(attribute(x.attributes(), u"numFmtId").toInt(),
                                           hasDate && hasTime ? 2 : hasDate ? 1 : 3);
                } else if (x.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (x.name() == u"xf" && inCellXfs) {
                    const int id = attribute(x.attributes(), u"numFmtId").toInt();
                    m_styleKind << (customKinds.contains(id) ? customKinds.value(id) : builtinDateKind(id));
                }
            } else if (x.isEndElement() && x.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (x.hasError())
            return fail(QStringLiteral("The workbook \"%1\" is damaged: %2").arg(m_fileName, x.errorString()));
    }

    if (!openSheetStream(sheetPart))
        return false;

    // The first row that holds anything names the columns (or only counts them).
    QVariantList first;
    qint64 number = 0;
    for (;;) {
        if (!readRawRow(first, number)) {
            if (HasError())
                return false;
            m_done = true;
            return true;   // an empty sheet
        }
        bool any = false;
        for (const QVariant& v : first)
            any = any || (v.isValid() && !v.toString().isEmpty());
        if (any)
            break;
    }
    for (int i = 0; i < first.size(); ++i) {
        const QString name = m_options.firstRowHasNames ? first[i].toString().trimmed() : QString();
        m_names << (name.isEmpty() ? DefaultColumnName(i) : name);
    }
    if (!m_options.firstRowHasNames) {
        m_pending = true;
        m_pendingRow = first;
        m_pendingNumber = number;
    }
    if (m_rowCount >= 0) {
        m_rowCount = qMax<qint64>(0, m_rowCount - number + (m_options.firstRowHasNames ? 0 : 1));
    }
    return true;
}

bool XlsxReader::openSheetStream(const QString& name)
{
    const QByteArray n = name.toUtf8();
    if (unzLocateFile(m_zip, n.constData(), 2) != UNZ_OK)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet \"%2\" is missing.").arg(m_fileName, name));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK || unzOpenCurrentFile(m_zip) != UNZ_OK)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet cannot be opened.").arg(m_fileName));
    m_entryOpen = true;
    if (info.uncompressed_size > quint64(MaxSheetSize))
        return fail(QStringLiteral("The workbook \"%1\" cannot be read: its sheet is larger than %2 MB.")
                        .arg(m_fileName)
                        .arg(MaxSheetSize / (1024 * 1024)));
    m_entryLeft = qint64(info.uncompressed_size);
    m_entryRead = 0;
    m_tokenBytes = 0;
    m_xml.clear();
    return true;
}

bool XlsxReader::feed()
{
    if (!m_entryOpen)
        return false;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    const int r = unzReadCurrentFile(m_zip, chunk.data(), kChunk);
    if (r < 0)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet cannot be unpacked.").arg(m_fileName));
    if (r == 0) {
        const int closed = unzCloseCurrentFile(m_zip);
        m_entryOpen = false;
        if (closed != UNZ_OK || m_entryRead != m_entryLeft)
            return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet fails its check.").arg(m_fileName));
        return false;
    }
    m_entryRead += r;
    if (m_entryRead > m_entryLeft)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet is longer than it says.").arg(m_fileName));
    chunk.truncate(r);
    // The parser keeps a text or a tag whole until it ends (twice its bytes as characters):
    // one longer than any cell can hold is refused before it fills the memory.
    const char* p = chunk.constData();
    const char* const end = p + chunk.size();
    while (p < end) {
        const char* mark = p;
        while (mark < end && *mark != '<' && *mark != '>')
            ++mark;
        m_tokenBytes += mark - p;
        if (m_tokenBytes > MaxTokenBytes)
            return fail(QStringLiteral("The workbook \"%1\" cannot be read: its sheet holds a text or tag longer than "
                                       "%2 KB, and a cell holds at most 32,767 characters.")
                            .arg(m_fileName)
                            .arg(MaxTokenBytes / 1024));
        if (mark < end) {
            m_tokenBytes = 0;
            ++mark;
        }
        p = mark;
    }
    m_xml.addData(chunk);
    return true;
}

QVariant XlsxReader::cellValue(const QString& type, int style, const QString& raw, const QString& inlineText)
{
    if (type == u"s") {
        bool ok = false;
        const qint64 index = raw.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index >= m_sharedStrings.size()) {
            fail(QStringLiteral("The workbook \"%1\" is damaged: a cell refers to shared text %2, which does not exist.")
                     .arg(m_fileName, raw.left(20)));
            return QVariant();
        }
        return m_sharedStrings[int(index)];
    }
    if (type == u"inlineStr")
        return inlineText;
    if (type == u"str" || type == u"e")
        return raw;
    if (type == u"b")
        return raw.trimmed() == u"1" || raw.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (type == u"d") {
        const QDateTime dt = QDateTime::fromString(raw.trimmed(), Qt::ISODate);
        if (!dt.isValid())
            return raw;
        return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
    }
    if (raw.isEmpty())
        return QVariant();
    bool ok = false;
    const double d = raw.trimmed().toDouble(&ok);
    if (!ok)
        return raw;
    const int kind = style >= 0 && style < m_styleKind.size() ? m_styleKind[style] : 0;
    return kind ? SerialToDate(d, m_date1904, kind) : QVariant(d);
}

bool XlsxReader::readRawRow(QVariantList& cells, qint64& rowNumber)
{
    cells.clear();
    bool inRow = false;
    int column = -1;
    QString cellType, raw, inlineText;
    int cellStyle = 0;
    bool inCell = false, inValue = false, inInline = false;
    int phonetic = 0;
    for (;;) {
        const QXmlStreamReader::TokenType tok = m_xml.readNext();
        if (tok == QXmlStreamReader::Invalid) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                if (feed())
                    continue;
                if (HasError())
                    return false;
                if (m_done)
                    return false;
                return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet ends too early.").arg(m_fileName));
            }
            return fail(QStringLiteral("The workbook \"%1\" is damaged: %2 (line %3 of its sheet)")
                            .arg(m_fileName, m_xml.errorString())
                            .arg(m_xml.lineNumber()));
        }
        if (tok == QXmlStreamReader::EndDocument) {
            m_done = true;
            return false;
        }
        if (tok == QXmlStreamReader::StartElement) {
            const QStringView name = m_xml.name();
            if (name == u"dimension" && m_rowCount < 0) {
                const QString ref = attribute(m_xml.attributes(), u"ref");
                const qsizetype colon = ref.indexOf(u':');
                if (colon > 0) {
                    QString last = ref.mid(colon + 1);
                    while (!last.isEmpty() && last[0].isLetter())
                        last.remove(0, 1);
                    bool ok = false;
                    const qint64 rows = last.toLongLong(&ok);
                    if (ok && rows > 0 && rows <= MaxRows)
                        m_rowCount = rows;
                }
            } else if (name == u"row") {
                inRow = true;
                bool ok = false;
                const qint64 r = attribute(m_xml.attributes(), u"r").toLongLong(&ok);
                rowNumber = ok && r > 0 ? r : m_lastRow + 1;
                if (rowNumber > MaxRows)
                    return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet has a row %2.").arg(m_fileName).arg(rowNumber));
                m_lastRow = rowNumber;
            } else if (name == u"c" && inRow) {
                inCell = true;
                const QXmlStreamAttributes a = m_xml.attributes();
                const QString ref = attribute(a, u"r");
                const int c = ref.isEmpty() ? column + 1 : columnOfReference(ref);
                if (c < 0 || c >= MaxColumns)
                    return fail(QStringLiteral("The workbook \"%1\" is damaged: a cell has the reference \"%2\".")
                                    .arg(m_fileName, ref.left(20)));
                column = c;
                cellType = attribute(a, u"t");
                cellStyle = attribute(a, u"s").toInt();
                raw.clear();
                inlineText.clear();
            } else if (inCell && name == u"v") {
                inValue = true;
            } else if (inCell && name == u"rPh") {
                ++phonetic;
            } else if (inCell && name == u"t" && phonetic == 0) {
                inInline = true;
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            const QStringView name = m_xml.name();
            if (name == u"v") {
                inValue = false;
            } else if (name == u"t") {
                inInline = false;
            } else if (name == u"rPh") {
                --phonetic;
            } else if (name == u"c" && inCell) {
                inCell = false;
                const QVariant v = cellValue(cellType, cellStyle, raw, DecodeEscapedText(inlineText));
                if (HasError())
                    return false;
                while (cells.size() < column)
                    cells << QVariant();
                if (cells.size() == column)
                    cells << v;
                else
                    cells[column] = v;
            } else if (name == u"row" && inRow) {
                while (cells.size() < m_names.size())
                    cells << QVariant();
                return true;
            } else if (name == u"sheetData") {
                m_done = true;
                return false;
            }
        } else if (tok == QXmlStreamReader::Characters) {
            if (inValue)
                raw += m_xml.text();
            else if (inInline)
                inlineText += m_xml.text();
        }
    }
}

bool XlsxReader::Next(QVariantList& row)
{
    row.clear();
    if (HasError())
        return false;
    if (m_pending) {
        m_pending = false;
        row = m_pendingRow;
        while (row.size() < m_names.size())
            row << QVariant();
        m_sourceRow = m_pendingNumber;
        return true;
    }
    if (m_done)
        return false;
    qint64 number = 0;
    for (;;) {
        if (!readRawRow(row, number))
            return false;
        bool any = false;
        for (const QVariant& v : row)
            any = any || (v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty()));
        if (any)
            break;
    }
    m_sourceRow = number;
    return true;
}

} // namespace exchange
