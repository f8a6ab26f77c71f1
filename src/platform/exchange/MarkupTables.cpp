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

// The file opened for reading, if it is within MaxMarkupSize; null with the error told.
std::unique_ptr<QIODevice> openMarkupFile(const QString& path, QString& error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The file %1 cannot be opened: %2").arg(path, file->errorString());
        return nullptr;
    }
    if (file->size() > MaxMarkupSize) {
        error = QStringLiteral("The file %1 is too large to import (more than %2 MB).").arg(path).arg(MaxMarkupSize >> 20);
        return nullptr;
    }
    return file;
}

// The bytes as a device read from the start.
std::unique_ptr<QIODevice> bufferOf(const QByteArray& bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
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

// ---------------------------------------------------------------- XML

// One walk through the file: the next record's fields, read without recursion, with the
// nesting of every element bounded.
struct XmlTableReader::Pass
{
    explicit Pass(QIODevice* device) : xml(device) {}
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

// The most attributes one start tag of the file carries, counted by their '=' outside quoted
// values; comments, CDATA, processing instructions and declarations are passed over. The XML
// parser checks every attribute of a tag against all the tag's others, so a tag with a huge
// number of them is refused before it is parsed. The bytes are fed in pieces.
class AttributeCount
{
public:
    void Feed(const char* p, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i) {
            const char c = p[i];
            switch (m_state) {
            case State::Text:
                if (c == '<')
                    m_state = State::Open;
                break;
            case State::Open:
                if (c == '!') {
                    m_head = "!";
                    m_state = State::Bang;
                } else if (c == '?') {
                    skipTo("?>");
                } else if (c == '/') {
                    m_state = State::Text;
                } else {
                    m_state = State::Tag;
                    m_quote = 0;
                    m_count = 0;
                    tag(c);
                }
                break;
            case State::Bang:
                m_head += c;
                if (m_head == "!--") {
                    skipTo("-->");
                } else if (m_head == "![CDATA[") {
                    skipTo("]]>");
                } else if (!QByteArray("!--").startsWith(m_head) && !QByteArray("![CDATA[").startsWith(m_head)) {
                    // A declaration: it ends at its '>', which may be this one.
                    if (c == '>')
                        m_state = State::Text;
                    else
                        skipTo(">");
                }
                break;
            case State::Skip:
                if (c == m_end[m_matched]) {
                    if (++m_matched == m_end.size())
                        m_state = State::Text;
                } else if (!(m_matched == 2 && m_end.size() == 3 && c == m_end[0] && m_end[0] == m_end[1])) {
                    m_matched = c == m_end[0] ? 1 : 0;
                }
                break;
            case State::Tag:
                tag(c);
                break;
            }
        }
    }
    qsizetype Most() const { return m_state == State::Tag ? std::max(m_most, m_count) : m_most; }

private:
    enum class State { Text, Open, Bang, Skip, Tag };
    void skipTo(const char* end)
    {
        m_state = State::Skip;
        m_end = end;
        m_matched = 0;
    }
    void tag(char c)
    {
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '=') {
            ++m_count;
        } else if (c == '>') {
            m_most = std::max(m_most, m_count);
            m_state = State::Text;
        }
    }
    State m_state = State::Text;
    QByteArray m_head, m_end;
    qsizetype m_matched = 0;
    char m_quote = 0;
    qsizetype m_count = 0, m_most = 0;
};

// The same over a whole device, read from its start; -1 when it cannot be read.
qsizetype mostAttributesOfATag(QIODevice* device)
{
    if (!device->seek(0))
        return -1;
    AttributeCount count;
    for (;;) {
        const QByteArray piece = device->read(256 * 1024);
        if (piece.isEmpty())
            break;
        count.Feed(piece.constData(), piece.size());
    }
    return device->seek(0) ? count.Most() : -1;
}

} // namespace

XmlTableReader::XmlTableReader() = default;
XmlTableReader::~XmlTableReader() = default;

bool XmlTableReader::Open(const QString& path)
{
    QString error;
    auto file = openMarkupFile(path, error);
    return file ? start(std::move(file)) : fail(error);
}

bool XmlTableReader::OpenData(const QByteArray& bytes)
{
    return start(bufferOf(bytes));
}

bool XmlTableReader::start(std::unique_ptr<QIODevice> device)
{
    m_device = std::move(device);
    m_names.clear();
    m_index.clear();
    m_count = 0;
    m_pass.reset();
    // A record's attributes are its fields: a tag with more of them than a table may have
    // is refused before the parser spends its time on them.
    const qsizetype most = mostAttributesOfATag(m_device.get());
    if (most < 0)
        return fail(QStringLiteral("The XML file could not be read."));
    if (most > MaxMarkupColumns)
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
    Pass first(m_device.get());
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
    if (!m_device->seek(0))
        return fail(QStringLiteral("The XML file could not be read."));
    m_pass = std::make_unique<Pass>(m_device.get());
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

// ---------------------------------------------------------------- HTML and DOCX tables

namespace {

bool isBlankRow(const QStringList& raw)
{
    for (const QString& v : raw)
        if (!v.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

template <class Scan> GridTableReader::Shape GridTableReader::measure(Scan& scan, bool firstRowHasNames)
{
    Shape shape;
    QStringList raw;
    qint64 index = 0;
    while (scan.next(raw)) {
        if (index++ == 0 && firstRowHasNames) {
            shape.head = raw;
            shape.haveHead = true;
            continue;
        }
        shape.width = qMax(shape.width, int(raw.size()));
        if (!isBlankRow(raw))
            ++m_count;
    }
    return shape;
}

void GridTableReader::nameColumns(const Shape& shape)
{
    if (shape.haveHead)
        for (int c = 0; c < shape.head.size(); ++c) {
            QString n = shape.head[c].simplified();
            if (n.isEmpty() || m_names.contains(n, Qt::CaseInsensitive))
                n = DefaultColumnName(c);
            m_names << n;
        }
    for (int c = int(m_names.size()); c < shape.width; ++c)
        m_names << DefaultColumnName(c);
}

template <class Scan>
bool GridTableReader::nextRow(std::unique_ptr<Scan>& scan, bool firstRowHasNames, QVariantList& row)
{
    if (!scan)
        return false;
    QStringList raw;
    for (;;) {
        if (!scan->next(raw)) {
            if (!scan->error.isEmpty())
                fail(scan->error);
            scan.reset();
            return false;
        }
        const qint64 index = m_rawRow++;
        if (index == 0 && firstRowHasNames)
            continue;
        if (isBlankRow(raw))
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
    QString error;
    auto file = openMarkupFile(path, error);
    return file ? start(std::move(file)) : fail(error);
}

bool HtmlTableReader::OpenData(const QByteArray& bytes)
{
    return start(bufferOf(bytes));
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
    const Shape shape = measure(*first, m_options.firstRowHasNames);
    if (!first->error.isEmpty())
        return fail(first->error);
    if (!first->sawTable)
        return fail(QStringLiteral("The HTML file holds no table."));
    nameColumns(shape);
    first.reset();
    m_scan = std::make_unique<Scan>();
    if (!m_scan->text.Open(m_device.get()))
        return fail(QStringLiteral("The HTML file could not be read."));
    return true;
}

bool HtmlTableReader::Next(QVariantList& row)
{
    return nextRow(m_scan, m_options.firstRowHasNames, row);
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

namespace {

// One member of a zip archive as a device that decompresses it as it is read (at most maxSize
// bytes); a damaged member ends the reading with an error, its check sum included.
class ZipMemberDevice : public QIODevice
{
public:
    ~ZipMemberDevice() override { release(); }
    bool Open(const QString& path, const QString& member, qint64 maxSize, QString* error)
    {
        auto failed = [error](const QString& text) {
            if (error)
                *error = text;
            return false;
        };
        m_path = path;
        m_member = member;
        m_max = maxSize;
        m_zip = unzOpen64(QFile::encodeName(path).constData());
        if (!m_zip)
            return failed(QStringLiteral("The file %1 is not a valid document (not a zip package).").arg(path));
        if (unzLocateFile(m_zip, member.toUtf8().constData(), 2) != UNZ_OK)
            return failed(QStringLiteral("The file %1 has no part %2.").arg(path, member));
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return failed(QStringLiteral("The part %1 of %2 cannot be read.").arg(member, path));
        if (qint64(info.uncompressed_size) > maxSize || info.uncompressed_size > quint64(maxSize))
            return failed(QStringLiteral("The part %1 of %2 is too large.").arg(member, path));
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return failed(QStringLiteral("The part %1 of %2 cannot be opened.").arg(member, path));
        m_current = true;
        return QIODevice::open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    // Until the member's end, more can always be read (the parser asks before it reads).
    bool atEnd() const override { return !m_current && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + (m_current ? 64 * 1024 : 0); }
    const QString& Problem() const { return m_problem; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_current)
            return m_problem.isEmpty() ? 0 : -1;
        if (maxSize <= 0)
            return 0;   // asked for nothing: not the end
        const int r = unzReadCurrentFile(m_zip, data, unsigned(qMin<qint64>(maxSize, 1 << 20)));
        if (r < 0)
            return stop(QStringLiteral("The part %1 of %2 is damaged.").arg(m_member, m_path));
        m_read += r;
        if (m_read > m_max)
            return stop(QStringLiteral("The part %1 of %2 is too large.").arg(m_member, m_path));
        if (r == 0) {
            m_current = false;
            if (unzCloseCurrentFile(m_zip) != UNZ_OK)
                return stop(QStringLiteral("The part %1 of %2 is damaged (its check sum is wrong).").arg(m_member, m_path));
        }
        return r;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 stop(const QString& why)
    {
        m_problem = why;
        setErrorString(why);
        if (m_current)
            unzCloseCurrentFile(m_zip);
        m_current = false;
        return -1;
    }
    void release()
    {
        if (m_current)
            unzCloseCurrentFile(m_zip);
        if (m_zip)
            unzClose(m_zip);
        m_zip = nullptr;
        m_current = false;
    }
    unzFile m_zip = nullptr;
    bool m_current = false;
    QString m_path, m_member, m_problem;
    qint64 m_max = 0, m_read = 0;
};

} // namespace

// One walk through the document part: the rows of its first table, one at a time.
struct DocxTableReader::Scan
{
    explicit Scan(QIODevice* device) : xml(device), device(device) {}
    QXmlStreamReader xml;
    QIODevice* device;
    QStringList row;
    QString cell;
    int depth = 0;
    int span = 1;
    bool inCell = false, sawTable = false, done = false;
    bool firstParagraph = true;
    QString error;

    bool next(QStringList& out)
    {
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
                    if (row.size() >= MaxMarkupColumns) {
                        error = QStringLiteral("The Word table has more than %1 columns.").arg(MaxMarkupColumns);
                        return false;
                    }
                } else if (depth == 1 && n == u"tr") {
                    out = std::move(row);
                    row.clear();
                    return true;
                }
            }
        }
        if (xml.hasError() && !done && error.isEmpty()) {
            const auto* zip = dynamic_cast<const ZipMemberDevice*>(device);
            error = zip && !zip->Problem().isEmpty()
                        ? zip->Problem()
                        : QStringLiteral("The Word document is damaged at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        }
        return false;
    }
};

DocxTableReader::DocxTableReader() = default;
DocxTableReader::DocxTableReader(const Options& options) : m_options(options) {}
DocxTableReader::~DocxTableReader() = default;

bool DocxTableReader::Open(const QString& path)
{
    m_source = [path](QString* error) -> std::unique_ptr<QIODevice> {
        auto member = std::make_unique<ZipMemberDevice>();
        if (!member->Open(path, QStringLiteral("word/document.xml"), MaxMarkupSize, error))
            return nullptr;
        return member;
    };
    return start();
}

bool DocxTableReader::OpenDocumentXml(const QByteArray& bytes)
{
    m_source = [bytes](QString*) { return bufferOf(bytes); };
    return start();
}

bool DocxTableReader::start()
{
    m_names.clear();
    m_count = 0;
    m_rawRow = 0;
    m_scan.reset();
    QString error;
    m_device = m_source(&error);
    if (!m_device)
        return fail(error);
    // The first pass: the names, the widest row and the rows that are not empty.
    Scan first(m_device.get());
    const Shape shape = measure(first, m_options.firstRowHasNames);
    if (!first.error.isEmpty())
        return fail(first.error);
    // The rest of the part is read too: its check sum comes at its end.
    {
        QByteArray rest(64 * 1024, Qt::Uninitialized);
        qint64 r = 0;
        while ((r = m_device->read(rest.data(), rest.size())) > 0) {
        }
        const auto* zip = dynamic_cast<const ZipMemberDevice*>(m_device.get());
        if (r < 0 && zip && !zip->Problem().isEmpty())
            return fail(zip->Problem());
    }
    if (!first.sawTable)
        return fail(QStringLiteral("The Word document holds no table."));
    nameColumns(shape);
    m_device = m_source(&error);
    if (!m_device)
        return fail(error);
    m_scan = std::make_unique<Scan>(m_device.get());
    return true;
}

bool DocxTableReader::Next(QVariantList& row)
{
    return nextRow(m_scan, m_options.firstRowHasNames, row);
}

} // namespace exchange
