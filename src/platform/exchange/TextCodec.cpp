#include "TextCodec.h"

#include <QDate>
#include <QStringEncoder>
#include <algorithm>
#include <QDateTime>
#include <QStringDecoder>
#include <QVariant>
#include <cmath>

namespace exchange {

namespace {
#include "CodePageTables.inc"

const char16_t* upperHalf(CodePage page)
{
    switch (page) {
    case CodePage::Windows1252: return k1252;
    case CodePage::Dos437: return k437;
    case CodePage::Dos850: return k850;
    case CodePage::Windows1250: return k1250;
    case CodePage::Windows1251: return k1251;
    case CodePage::Dos852: return k852;
    case CodePage::Dos866: return k866;
    case CodePage::Utf8: case CodePage::Utf16Le: case CodePage::Utf16Be: break;
    }
    return nullptr;
}

bool isUtf16(CodePage page) { return page == CodePage::Utf16Le || page == CodePage::Utf16Be; }

QString decodeUtf16(const QByteArray& bytes, CodePage page, bool* error = nullptr)
{
    QStringDecoder d(page == CodePage::Utf16Le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                     QStringDecoder::Flag::Stateless);
    QString text = d.decode(bytes);
    if (error)
        *error = d.hasError() || bytes.size() % 2 != 0;
    return text;
}

// UTF-16 without a byte-order mark: text of mostly Latin letters has a zero byte in every
// other place (the high byte first or second), which neither UTF-8 nor a code page has.
CodePage guessUtf16(const QByteArray& bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    if (n < 4)
        return CodePage::Utf8;
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        evenZeros += bytes[i] == '\0';
        oddZeros += bytes[i + 1] == '\0';
    }
    const qsizetype pairs = n / 2;
    if (oddZeros * 2 > pairs && evenZeros * 20 < pairs)
        return CodePage::Utf16Le;
    if (evenZeros * 2 > pairs && oddZeros * 20 < pairs)
        return CodePage::Utf16Be;
    return CodePage::Utf8;
}
} // namespace

QString Decode(const QByteArray& bytes, CodePage page)
{
    if (isUtf16(page))
        return decodeUtf16(bytes, page);
    const char16_t* high = upperHalf(page);
    if (!high)
        return QString::fromUtf8(bytes);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = b < 0x80 ? QChar(b) : QChar(high[b - 0x80]);
    }
    return out;
}

QByteArray Encode(const QString& text, CodePage page, bool* lossless)
{
    if (lossless)
        *lossless = true;
    if (isUtf16(page)) {
        QStringEncoder e(page == CodePage::Utf16Le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        return e.encode(text);
    }
    const char16_t* high = upperHalf(page);
    if (!high)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 128; ++i)
            if (high[i] == u) {
                found = i;
                break;
            }
        if (found < 0) {
            if (lossless)
                *lossless = false;
            out.append('?');
        } else {
            out.append(char(0x80 + found));
        }
    }
    return out;
}

QString DecodeText(const QByteArray& bytes, CodePage* found)
{
    CodePage utf16 = CodePage::Utf8;
    qsizetype skip = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        utf16 = CodePage::Utf16Le;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        utf16 = CodePage::Utf16Be;
        skip = 2;
    } else {
        utf16 = guessUtf16(bytes);
    }
    if (isUtf16(utf16)) {
        bool error = false;
        QString text = decodeUtf16(bytes.mid(skip), utf16, &error);
        // A mark is taken at its word; a guess only when the whole file decodes.
        if (skip || !error) {
            if (found)
                *found = utf16;
            return text;
        }
    }
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) {
        if (found)
            *found = CodePage::Utf8;
        return text;
    }
    if (found)
        *found = CodePage::Windows1252;
    return Decode(bytes, CodePage::Windows1252);
}

namespace {

constexpr qint64 kPieceBytes = 256 * 1024;

// How many of the bytes end on a whole character: an unfinished last character (or, in
// UTF-8, the last one begun) is left for the next piece.
qsizetype wholeCharacters(const QByteArray& b, CodePage page, bool atEnd)
{
    if (atEnd)
        return b.size();
    if (isUtf16(page)) {
        qsizetype n = b.size() & ~qsizetype(1);
        if (n >= 2) {
            const auto lo = quint8(b[n - 2]), hi = quint8(b[n - 1]);
            const unsigned unit = page == CodePage::Utf16Le ? (lo | (hi << 8)) : ((lo << 8) | hi);
            if (unit >= 0xD800 && unit <= 0xDBFF)
                n -= 2;
        }
        return n;
    }
    if (page == CodePage::Utf8) {
        const qsizetype k = b.size();
        qsizetype back = 0;
        while (back < 4 && k - back - 1 >= 0 && (quint8(b[k - back - 1]) & 0xC0) == 0x80)
            ++back;
        if (k - back - 1 >= 0 && quint8(b[k - back - 1]) >= 0xC0)
            return k - back - 1;
    }
    return b.size();
}

} // namespace

QByteArray TextPieces::readBytes()
{
    QByteArray bytes = m_carry + m_device->read(kPieceBytes);
    if (bytes.size() == m_carry.size() && !m_device->atEnd())
        m_failed = true;
    const qsizetype n = wholeCharacters(bytes, m_page, m_failed || m_device->atEnd());
    m_carry = bytes.mid(n);
    bytes.truncate(n);
    return bytes;
}

bool TextPieces::Open(QIODevice* device)
{
    m_device = device;
    m_failed = false;
    m_carry.clear();
    if (!device || !device->seek(0))
        return false;
    const QByteArray head = device->read(4096);
    qint64 start = 0;
    bool decided = false;
    // Every piece of the file decodes without an error in the page tried.
    auto wholeFileDecodes = [&](CodePage page, qint64 from) {
        m_page = page;
        m_carry.clear();
        if (!device->seek(from))
            return false;
        bool ok = true;
        qint64 total = 0;
        for (;;) {
            const QByteArray piece = readBytes();
            if (m_failed)
                return false;
            if (piece.isEmpty() && m_device->atEnd())
                break;
            total += piece.size();
            if (isUtf16(page)) {
                bool error = false;
                decodeUtf16(piece, page, &error);
                ok = ok && !error;
            } else {
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString decoded = utf8.decode(piece);   // decoded only when taken
                ok = ok && !utf8.hasError();
            }
            if (!ok)
                break;
        }
        return ok && !(isUtf16(page) && total % 2 != 0);
    };
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        m_page = head.startsWith("\xFF\xFE") ? CodePage::Utf16Le : CodePage::Utf16Be;
        start = 2;
        decided = true;
    } else if (const CodePage guess = guessUtf16(head); isUtf16(guess) && wholeFileDecodes(guess, 0)) {
        decided = true;
    }
    if (!decided && !m_failed) {
        start = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (!wholeFileDecodes(CodePage::Utf8, start)) {
            m_page = CodePage::Windows1252;
            start = 0;
        }
    }
    if (m_failed)
        return false;
    m_carry.clear();
    return device->seek(start);
}

QString TextPieces::Read()
{
    while (m_device && !m_failed) {
        const QByteArray piece = readBytes();
        if (!piece.isEmpty())
            return isUtf16(m_page) ? decodeUtf16(piece, m_page)
                   : m_page == CodePage::Utf8 ? QString::fromUtf8(piece)
                                              : Decode(piece, m_page);
        if (m_device->atEnd() && m_carry.isEmpty())
            break;
    }
    return QString();
}

QString CodePageName(CodePage page)
{
    switch (page) {
    case CodePage::Utf8: return QStringLiteral("UTF-8");
    case CodePage::Windows1252: return QStringLiteral("Windows-1252");
    case CodePage::Dos437: return QStringLiteral("DOS 437");
    case CodePage::Dos850: return QStringLiteral("DOS 850");
    case CodePage::Windows1250: return QStringLiteral("Windows-1250");
    case CodePage::Windows1251: return QStringLiteral("Windows-1251");
    case CodePage::Dos852: return QStringLiteral("DOS 852");
    case CodePage::Dos866: return QStringLiteral("DOS 866");
    case CodePage::Utf16Le: return QStringLiteral("UTF-16 LE");
    case CodePage::Utf16Be: return QStringLiteral("UTF-16 BE");
    }
    return QString();
}

QString ValueToText(const QVariant& value, int decimals, const QString& dateFormat)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return value.toDate().toString(dateFormat);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(dateFormat);
        return dt.date().toString(dateFormat) + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (!std::isfinite(v))
            return QString();
        if (decimals >= 0)
            return QString::number(v, 'f', decimals);
        QString s = QString::number(v, 'g', 15);
        if (s.contains(u'e')) {
            s = QString::number(v, 'f', 15);
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
        return s;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (decimals > 0)
            return QString::number(value.toDouble(), 'f', decimals);
        return value.toString();
    default:
        return value.toString();
    }
}

} // namespace exchange
