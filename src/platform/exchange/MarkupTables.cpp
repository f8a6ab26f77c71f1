#include "MarkupTables.h"

#include "TextCodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

#include <minizip/unzip.h>

namespace exchange {

namespace {

bool readWhole(const QString& path, QByteArray& out, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file %1 cannot be opened: %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > MaxMarkupSize) {
        error = QStringLiteral("The file %1 is too large to import (more than %2 MB).").arg(path).arg(MaxMarkupSize >> 20);
        return false;
    }
    out = f.readAll();
    return true;
}

QString decodeEntity(const QString& name)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xa0))},
        {QStringLiteral("euro"), QString(QChar(0x20ac))}, {QStringLiteral("copy"), QString(QChar(0xa9))},
        {QStringLiteral("reg"), QString(QChar(0xae))},  {QStringLiteral("eacute"), QString(QChar(0xe9))},
    };
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                   : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return QString(QChar(0xfffd));
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return named.value(name.toLower(), QString());
}

// Line breaks of the markup (<br>, the end of a paragraph), held as U+2028 while the cell is read.
constexpr char16_t kBreak = 0x2028;

// Whitespace runs (line ends of the source among them) become one blank; the markup's line
// breaks become '\n'.
QString tidyCell(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    bool blank = false;
    for (QChar c : raw) {
        if (c == QChar(kBreak)) {
            c = u'\n';
            while (out.endsWith(u' '))
                out.chop(1);
            out += c;
            blank = false;
            continue;
        }
        if (c.isSpace() && c != QChar(0xa0)) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty() && !out.endsWith(u'\n'))
            out += u' ';
        blank = false;
        out += c == QChar(0xa0) ? QChar(u' ') : c;
    }
    return out.trimmed();
}

QString attribute(const QString& tag, const QString& name)
{
    // tag is the inside of <...>; a plain scan for name="value", name='value' or name=value.
    const QString lower = tag.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf(name, at)) >= 0) {
        const bool startOk = at > 0 && lower[at - 1].isSpace();
        qsizetype p = at + name.size();
        while (p < lower.size() && lower[p].isSpace())
            ++p;
        if (!startOk || p >= lower.size() || lower[p] != u'=') {
            at = p;
            continue;
        }
        ++p;
        while (p < lower.size() && lower[p].isSpace())
            ++p;
        if (p >= tag.size())
            return QString();
        const QChar q = tag[p];
        if (q == u'"' || q == u'\'') {
            const qsizetype end = tag.indexOf(q, p + 1);
            return end < 0 ? QString() : tag.mid(p + 1, end - p - 1);
        }
        qsizetype end = p;
        while (end < tag.size() && !tag[end].isSpace() && tag[end] != u'>')
            ++end;
        return tag.mid(p, end - p);
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------- buffered rows

bool BufferedTableReader::Next(QVariantList& row)
{
    if (m_next >= m_rows.size())
        return false;
    row = m_rows[m_next];
    m_sourceRow = m_sourceRows.value(m_next, m_next + 1);
    ++m_next;
    return true;
}

void BufferedTableReader::finishRows(QList<QStringList> rows, bool firstRowHasNames)
{
    m_names.clear();
    m_rows.clear();
    m_sourceRows.clear();
    int first = 1;
    if (firstRowHasNames && !rows.isEmpty()) {
        const QStringList head = rows.takeFirst();
        for (int i = 0; i < head.size(); ++i) {
            QString n = head[i].simplified();
            if (n.isEmpty() || m_names.contains(n, Qt::CaseInsensitive))
                n = DefaultColumnName(i);
            m_names << n;
        }
        first = 2;
    }
    int width = int(m_names.size());
    for (const QStringList& r : rows)
        width = qMax(width, int(r.size()));
    for (int i = int(m_names.size()); i < width; ++i)
        m_names << DefaultColumnName(i);
    for (int i = 0; i < rows.size(); ++i) {
        QVariantList values;
        for (int c = 0; c < width; ++c)
            values << (c < rows[i].size() ? QVariant(rows[i][c]) : QVariant());
        bool empty = true;
        for (const QVariant& v : values)
            empty = empty && v.toString().trimmed().isEmpty();
        if (empty)
            continue;
        m_rows << values;
        m_sourceRows << i + first;
    }
}

// ---------------------------------------------------------------- XML

// One walk through the file: the next record's fields, read without recursion, with the
// nesting of every element bounded.
struct XmlTableReader::Pass
{
    explicit Pass(const QByteArray& bytes) : xml(bytes) {}
    QXmlStreamReader xml;
    int depth = 0;
    bool sawElement = false;
    QString error;

    bool enter()
    {
        sawElement = true;
        if (++depth <= MaxXmlDepth)
            return true;
        error = QStringLiteral("The XML file is damaged at line %1: its elements are nested more than %2 deep.")
                    .arg(xml.lineNumber())
                    .arg(MaxXmlDepth);
        return false;
    }
    bool broken()
    {
        if (!xml.hasError())
            return false;
        error = QStringLiteral("The XML file is damaged at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return true;
    }
    // The next <RECORD> or <ROW>: its attributes and child elements by name (column gives
    // the column of a name, -1 to end with an error). False at the end or on an error.
    template <class Column>
    bool record(QHash<int, QString>& values, qint64& line, Column column)
    {
        values.clear();
        for (;;) {
            const auto t = xml.readNext();
            if (broken() || t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument)
                return false;
            if (t == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (!enter())
                return false;
            const QStringView tag = xml.name();
            if (tag.compare(QLatin1String("RECORD"), Qt::CaseInsensitive) == 0 ||
                tag.compare(QLatin1String("ROW"), Qt::CaseInsensitive) == 0)
                break;
        }
        line = xml.lineNumber();
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            const int c = column(a.name().toString());
            if (c < 0)
                return false;
            values.insert(c, a.value().toString());
        }
        for (;;) {
            auto t = xml.readNext();
            if (broken() || t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument)
                return false;
            if (t == QXmlStreamReader::EndElement) {
                --depth;
                return true;   // the record's own end
            }
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (!enter())
                return false;
            const int c = column(xml.name().toString());
            if (c < 0)
                return false;
            // The field's text, that of the elements inside it included.
            QString text;
            for (int inner = 1; inner > 0;) {
                t = xml.readNext();
                if (broken() || t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument)
                    return false;
                if (t == QXmlStreamReader::StartElement) {
                    if (!enter())
                        return false;
                    ++inner;
                } else if (t == QXmlStreamReader::EndElement) {
                    --depth;
                    --inner;
                } else if (t == QXmlStreamReader::Characters || t == QXmlStreamReader::EntityReference) {
                    text += xml.text();
                }
            }
            values.insert(c, text);
        }
    }
};

namespace {

// The most attributes one start tag of the bytes carries, counted by their '=' outside
// quoted values; comments, CDATA, processing instructions and declarations are passed
// over. The XML parser checks every attribute of a tag against all the tag's others, so a
// tag with a huge number of them is refused before it is parsed.
qsizetype mostAttributesOfATag(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype most = 0;
    auto skipTo = [&](qsizetype from, const char* end) {
        const qsizetype at = bytes.indexOf(end, from);
        return at < 0 ? n : at + qsizetype(std::strlen(end));
    };
    for (qsizetype i = 0; i < n;) {
        const char* lt = static_cast<const char*>(std::memchr(p + i, '<', size_t(n - i)));
        if (!lt)
            break;
        i = lt - p + 1;
        if (i >= n)
            break;
        if (p[i] == '!') {
            if (bytes.mid(i, 3) == "!--")
                i = skipTo(i + 3, "-->");
            else if (bytes.mid(i, 8) == "![CDATA[")
                i = skipTo(i + 8, "]]>");
            else
                i = skipTo(i, ">");
            continue;
        }
        if (p[i] == '?') {
            i = skipTo(i, "?>");
            continue;
        }
        if (p[i] == '/')
            continue;
        qsizetype count = 0;
        char quote = 0;
        for (; i < n; ++i) {
            const char c = p[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++count;
            } else if (c == '>') {
                break;
            }
        }
        most = std::max(most, count);
    }
    return most;
}

} // namespace

XmlTableReader::XmlTableReader() = default;
XmlTableReader::~XmlTableReader() = default;

bool XmlTableReader::Open(const QString& path)
{
    QByteArray bytes;
    QString error;
    if (!readWhole(path, bytes, error))
        return fail(error);
    return OpenData(bytes);
}

bool XmlTableReader::OpenData(const QByteArray& bytes)
{
    m_bytes = bytes;
    m_names.clear();
    m_index.clear();
    m_count = 0;
    m_pass.reset();
    // A record's attributes are its fields: a tag with more of them than a table may have
    // is refused before the parser spends its time on them.
    if (mostAttributesOfATag(m_bytes) > MaxMarkupColumns)
        return fail(QStringLiteral("The XML file has more than %1 fields.").arg(MaxMarkupColumns));
    bool tooMany = false;
    auto column = [&](const QString& name) {
        const QString key = name.toUpper();
        auto it = m_index.find(key);
        if (it != m_index.end())
            return it.value();
        if (m_names.size() >= MaxMarkupColumns) {
            tooMany = true;
            return -1;
        }
        m_names << name;
        m_index.insert(key, int(m_names.size() - 1));
        return int(m_names.size() - 1);
    };
    Pass first(m_bytes);
    QHash<int, QString> values;
    qint64 line = 0;
    while (first.record(values, line, column))
        ++m_count;
    if (tooMany)
        return fail(QStringLiteral("The XML file has more than %1 fields.").arg(MaxMarkupColumns));
    if (!first.error.isEmpty())
        return fail(first.error);
    if (!first.sawElement)
        return fail(QStringLiteral("The file holds no XML elements."));
    if (m_count == 0 && m_names.isEmpty())
        return fail(QStringLiteral("The XML file has no <RECORD> or <ROW> elements."));
    m_pass = std::make_unique<Pass>(m_bytes);
    return true;
}

bool XmlTableReader::Next(QVariantList& row)
{
    if (!m_pass)
        return false;
    QHash<int, QString> values;
    qint64 line = 0;
    // The first pass knew every name: each one is found again.
    const bool got = m_pass->record(values, line, [this](const QString& name) {
        return m_index.value(name.toUpper(), -1);
    });
    if (!got) {
        if (!m_pass->error.isEmpty())
            fail(m_pass->error);
        m_pass.reset();
        return false;
    }
    row.clear();
    row.reserve(m_names.size());
    for (int c = 0; c < m_names.size(); ++c)
        row << (values.contains(c) ? QVariant(values.value(c)) : QVariant());
    m_sourceRow = line;
    return true;
}

// ---------------------------------------------------------------- HTML

// One walk through the text of the file: the rows of its first table, one at a time. The text
// comes in pieces; what was walked past is let go, so a long file is never held whole.
struct HtmlTableReader::Scan
{
    // A tag this long without its '>' ends the walk (as a tag without one ever did).
    static constexpr qsizetype MaxTag = 1 << 20;

    TextPieces text;
    QString buf;
    qsizetype i = 0;
    bool eof = false;
    QStringList row, ready;
    bool hasReady = false;
    QString cell;
    int span = 1;
    bool inRow = false, inCell = false, sawTable = false, done = false, finished = false;
    int depth = 0;   // table nesting; rows of the outermost table only
    QString error;

    bool fill()
    {
        if (eof)
            return false;
        const QString more = text.Read();
        if (more.isEmpty()) {
            eof = true;
            return false;
        }
        buf += more;
        return true;
    }
    // The characters before i are done with.
    void compact()
    {
        if (i > (qsizetype(1) << 18)) {
            buf.remove(0, i);
            i = 0;
        }
    }
    bool have(qsizetype n)
    {
        while (buf.size() < n)
            if (!fill())
                return false;
        return true;
    }
    // The first c at or after from, within limit characters of it; -1 when none.
    qsizetype find(QChar c, qsizetype from, qsizetype limit)
    {
        qsizetype scanned = from;
        for (;;) {
            const qsizetype at = buf.indexOf(c, scanned);
            if (at >= 0)
                return at - from < limit ? at : -1;
            scanned = buf.size();
            if (scanned - from >= limit || !fill())
                return -1;
        }
    }
    // Moves i to the first needle at or after from (past it when past is set), letting go of
    // what lies before; to the end of the text when there is none.
    void skipTo(const QString& needle, qsizetype from, bool past)
    {
        i = from;
        for (;;) {
            const qsizetype at = buf.indexOf(needle, i, Qt::CaseInsensitive);
            if (at >= 0) {
                i = past ? at + needle.size() : at;
                return;
            }
            i = qMax(i, buf.size() - needle.size() + 1);
            compact();
            if (!fill()) {
                i = buf.size();
                return;
            }
        }
    }
    void closeCell()
    {
        if (!inCell)
            return;
        row << tidyCell(cell);
        for (int k = 1; k < span && row.size() < MaxMarkupColumns; ++k)
            row << QString();
        cell.clear();
        inCell = false;
    }
    void closeRow()
    {
        closeCell();
        if (inRow) {
            ready = std::move(row);
            hasReady = true;
        }
        row.clear();
        inRow = false;
    }
    // One character run, entity or tag; false when the walk ends.
    bool step()
    {
        if (done || !error.isEmpty())
            return false;
        compact();
        if (!have(i + 1))
            return false;
        const QChar c = buf[i];
        if (c == u'&') {
            have(i + 12);
            qsizetype semi = -1;
            for (qsizetype k = i + 1; k < buf.size() && k - i <= 10; ++k)
                if (buf[k] == u';') {
                    semi = k;
                    break;
                }
            if (semi > i) {
                const QString decoded = decodeEntity(buf.mid(i + 1, semi - i - 1));
                if (!decoded.isNull()) {
                    if (inCell)
                        cell += decoded;
                    i = semi + 1;
                    return true;
                }
            }
            if (inCell)
                cell += c;
            ++i;
            return true;
        }
        if (c != u'<') {
            qsizetype k = i;
            while (k < buf.size() && buf[k] != u'<' && buf[k] != u'&')
                ++k;
            if (inCell)
                cell += QStringView(buf).mid(i, k - i);
            i = k;
            return true;
        }
        have(i + 4);
        if (QStringView(buf).mid(i, 4) == u"<!--") {
            skipTo(QStringLiteral("-->"), i + 4, true);
            return true;
        }
        const qsizetype close = find(u'>', i + 1, MaxTag);
        if (close < 0)
            return false;
        const QString inside = buf.mid(i + 1, close - i - 1);
        i = close + 1;
        const bool ending = inside.startsWith(u'/');
        QString name = (ending ? inside.mid(1) : inside).trimmed();
        // The tag's name ends at a blank or a '/' (a pattern compiled per tag would cost more
        // than the rest of the reading).
        for (qsizetype k = 0; k < name.size(); ++k)
            if (name[k].isSpace() || name[k] == u'/') {
                name.truncate(k);
                break;
            }
        name = name.toLower();
        if (!ending && (name == u"script" || name == u"style")) {
            skipTo(QStringLiteral("</") + name, i, false);
            return true;
        }
        if (name == u"table") {
            if (!ending) {
                sawTable = true;
                ++depth;
            } else if (depth > 0 && --depth == 0) {
                closeRow();
                done = true;
            }
            return true;
        }
        if (depth != 1) {
            if (depth > 1 && inCell && (name == u"br" || name == u"p" || name == u"tr"))
                cell += QChar(kBreak);
            return true;
        }
        if (name == u"tr") {
            closeRow();
            if (!ending)
                inRow = true;
        } else if (name == u"td" || name == u"th") {
            closeCell();
            if (!ending) {
                if (!inRow)
                    inRow = true;
                inCell = true;
                bool ok = false;
                span = qBound(1, attribute(inside, QStringLiteral("colspan")).toInt(&ok), 1000);
                if (!ok)
                    span = 1;
            }
        } else if (inCell && (name == u"br" || (ending && (name == u"p" || name == u"div" || name == u"li")))) {
            cell += QChar(kBreak);
        }
        if (row.size() >= MaxMarkupColumns) {
            error = QStringLiteral("The HTML table has more than %1 columns.").arg(MaxMarkupColumns);
            return false;
        }
        return true;
    }
    // The next row of the table; false at its end or on an error.
    bool next(QStringList& out)
    {
        for (;;) {
            if (hasReady) {
                out = std::move(ready);
                ready.clear();
                hasReady = false;
                return true;
            }
            if (finished)
                return false;
            if (!step()) {
                finished = true;
                if (error.isEmpty() && text.Failed())
                    error = QStringLiteral("The HTML file could not be read to its end.");
                if (error.isEmpty())
                    closeRow();
            }
        }
    }
};

HtmlTableReader::HtmlTableReader() = default;
HtmlTableReader::HtmlTableReader(const Options& options) : m_options(options) {}
HtmlTableReader::~HtmlTableReader() = default;

bool HtmlTableReader::Open(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The file %1 cannot be opened: %2").arg(path, file->errorString()));
    if (file->size() > MaxMarkupSize)
        return fail(QStringLiteral("The file %1 is too large to import (more than %2 MB).").arg(path).arg(MaxMarkupSize >> 20));
    return start(std::move(file));
}

bool HtmlTableReader::OpenData(const QByteArray& bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return start(std::move(buffer));
}

bool HtmlTableReader::start(std::unique_ptr<QIODevice> device)
{
    m_device = std::move(device);
    m_names.clear();
    m_count = 0;
    m_rawRow = 0;
    m_scan.reset();
    // The first pass: the names (from the first row, or Column1..n), the widest row and the
    // rows that are not empty.
    auto first = std::make_unique<Scan>();
    if (!first->text.Open(m_device.get()))
        return fail(QStringLiteral("The HTML file could not be read."));
    QStringList raw, head;
    bool haveHead = false;
    int width = 0;
    qint64 index = 0;
    while (first->next(raw)) {
        if (index++ == 0 && m_options.firstRowHasNames) {
            head = raw;
            haveHead = true;
            continue;
        }
        width = qMax(width, int(raw.size()));
        bool empty = true;
        for (const QString& v : raw)
            empty = empty && v.trimmed().isEmpty();
        if (!empty)
            ++m_count;
    }
    if (!first->error.isEmpty())
        return fail(first->error);
    if (!first->sawTable)
        return fail(QStringLiteral("The HTML file holds no table."));
    if (haveHead)
        for (int c = 0; c < head.size(); ++c) {
            QString n = head[c].simplified();
            if (n.isEmpty() || m_names.contains(n, Qt::CaseInsensitive))
                n = DefaultColumnName(c);
            m_names << n;
        }
    for (int c = int(m_names.size()); c < width; ++c)
        m_names << DefaultColumnName(c);
    first.reset();
    m_scan = std::make_unique<Scan>();
    if (!m_scan->text.Open(m_device.get()))
        return fail(QStringLiteral("The HTML file could not be read."));
    return true;
}

bool HtmlTableReader::Next(QVariantList& row)
{
    if (!m_scan)
        return false;
    QStringList raw;
    for (;;) {
        if (!m_scan->next(raw)) {
            if (!m_scan->error.isEmpty())
                fail(m_scan->error);
            m_scan.reset();
            return false;
        }
        const qint64 index = m_rawRow++;
        if (index == 0 && m_options.firstRowHasNames)
            continue;
        bool empty = true;
        for (const QString& v : raw)
            empty = empty && v.trimmed().isEmpty();
        if (empty)
            continue;
        row.clear();
        const int width = qMax(int(m_names.size()), int(raw.size()));
        row.reserve(width);
        for (int c = 0; c < width; ++c)
            row << (c < raw.size() ? QVariant(raw[c]) : QVariant());
        m_sourceRow = index + 1;   // the table's rows counted from 1, the header row included
        return true;
    }
}

// ---------------------------------------------------------------- DOCX

bool ReadZipMember(const QString& path, const QString& member, qint64 maxSize, QByteArray& out, QString* error)
{
    auto failed = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return failed(QStringLiteral("The file %1 is not a valid document (not a zip package).").arg(path));
    struct Closer
    {
        unzFile z;
        ~Closer() { unzClose(z); }
    } closer{zip};
    if (unzLocateFile(zip, member.toUtf8().constData(), 2) != UNZ_OK)
        return failed(QStringLiteral("The file %1 has no part %2.").arg(path, member));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return failed(QStringLiteral("The part %1 of %2 cannot be read.").arg(member, path));
    if (qint64(info.uncompressed_size) > maxSize || info.uncompressed_size > quint64(maxSize))
        return failed(QStringLiteral("The part %1 of %2 is too large.").arg(member, path));
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return failed(QStringLiteral("The part %1 of %2 cannot be opened.").arg(member, path));
    out.clear();
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const int r = unzReadCurrentFile(zip, chunk.data(), unsigned(chunk.size()));
        if (r < 0) {
            unzCloseCurrentFile(zip);
            return failed(QStringLiteral("The part %1 of %2 is damaged.").arg(member, path));
        }
        if (r == 0)
            break;
        if (out.size() + r > maxSize) {
            unzCloseCurrentFile(zip);
            return failed(QStringLiteral("The part %1 of %2 is too large.").arg(member, path));
        }
        out.append(chunk.constData(), r);
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        return failed(QStringLiteral("The part %1 of %2 is damaged (its check sum is wrong).").arg(member, path));
    return true;
}

bool DocxTableReader::Open(const QString& path)
{
    QByteArray xml;
    QString error;
    if (!ReadZipMember(path, QStringLiteral("word/document.xml"), MaxMarkupSize, xml, &error))
        return fail(error);
    return OpenDocumentXml(xml);
}

bool DocxTableReader::OpenDocumentXml(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    int depth = 0;
    int span = 1;
    bool inCell = false, sawTable = false, done = false, firstParagraph = true;
    while (!xml.atEnd() && !done) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView n = xml.name();
            if (n == u"tbl") {
                sawTable = true;
                ++depth;
            } else if (depth == 1 && n == u"tr") {
                row.clear();
            } else if (depth == 1 && n == u"tc") {
                inCell = true;
                cell.clear();
                span = 1;
                firstParagraph = true;
            } else if (depth == 1 && inCell && n == u"gridSpan") {
                bool ok = false;
                const int v = xml.attributes().value(QStringLiteral("http://schemas.openxmlformats.org/"
                                                                    "wordprocessingml/2006/main"),
                                                     QStringLiteral("val"))
                                  .toInt(&ok);
                span = ok ? qBound(1, v, 1000) : 1;
            } else if (inCell && n == u"p") {
                if (!firstParagraph)
                    cell += u'\n';
                firstParagraph = false;
            } else if (inCell && n == u"t") {
                cell += xml.readElementText();
            } else if (inCell && n == u"tab") {
                cell += u'\t';
            } else if (inCell && (n == u"br" || n == u"cr")) {
                cell += u'\n';
            }
        } else if (xml.isEndElement()) {
            const QStringView n = xml.name();
            if (n == u"tbl") {
                if (--depth == 0)
                    done = true;
            } else if (depth == 1 && n == u"tc") {
                row << cell;
                for (int i = 1; i < span && row.size() < MaxMarkupColumns; ++i)
                    row << QString();
                inCell = false;
                if (row.size() >= MaxMarkupColumns)
                    return fail(QStringLiteral("The Word table has more than %1 columns.").arg(MaxMarkupColumns));
            } else if (depth == 1 && n == u"tr") {
                rows << row;
                row.clear();
            }
        }
    }
    if (xml.hasError() && !done)
        return fail(QStringLiteral("The Word document is damaged at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    if (!sawTable)
        return fail(QStringLiteral("The Word document holds no table."));
    finishRows(rows, m_options.firstRowHasNames);
    return true;
}

} // namespace exchange
