#include "platform/data/uFormatFloat.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// One section of a picture, taken apart once: the texts around the number and what the
// number's placeholders ask for.
struct ParsedSection {
    bool empty = true;      // the section's text was empty (it then falls back to the first)
    bool hasDigits = false; // without placeholders the section is copied as it stands
    QString prefix;
    QString suffix;         // or the whole copied text when there are no placeholders
    int maxDecimals = 0;
    int minDecimals = 0;
    int minIntDigits = 0;
    bool grouping = false;
    double scale = 1.0;
};

struct ParsedPicture {
    int sectionCount = 0;
    ParsedSection sections[3];
};

QStringList splitSections(const QString& picture)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : picture) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

bool isPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

ParsedSection parseSection(const QString& section)
{
    // Split the section into text before the first placeholder, the number picture and
    // the text after the last placeholder; quoted texts are copied without quotes.
    ParsedSection parsed;
    parsed.empty = section.isEmpty();
    QString number;
    bool seenDigit = false;
    QString pendingLiteral;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                pendingLiteral += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (isPlaceholder(c) || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (isPlaceholder(c) || seenDigit) {
                if (!seenDigit)
                    parsed.prefix += pendingLiteral;
                pendingLiteral.clear();
            }
            if (isPlaceholder(c))
                seenDigit = true;
            number += c;
            continue;
        }
        pendingLiteral += c;
    }
    parsed.hasDigits = seenDigit;
    if (!seenDigit) {
        parsed.suffix = parsed.prefix + pendingLiteral; // copied as it stands
        parsed.prefix.clear();
        return parsed;
    }
    parsed.suffix = pendingLiteral;

    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? number : number.left(point);
    const QString fracPart = point < 0 ? QString() : number.mid(point + 1);
    parsed.grouping = number.contains(QLatin1Char(','));

    for (qsizetype i = 0; i < fracPart.size(); ++i) {
        if (isPlaceholder(fracPart[i])) {
            ++parsed.maxDecimals;
            if (fracPart[i] == QLatin1Char('0'))
                parsed.minDecimals = parsed.maxDecimals;
        }
    }
    const qsizetype firstZero = intPart.indexOf(QLatin1Char('0'));
    if (firstZero >= 0)
        for (qsizetype i = firstZero; i < intPart.size(); ++i)
            if (isPlaceholder(intPart[i]))
                ++parsed.minIntDigits;
    parsed.scale = std::pow(10.0, parsed.maxDecimals);
    return parsed;
}

ParsedPicture parsePicture(const QString& picture)
{
    ParsedPicture parsed;
    const QStringList sections = splitSections(picture);
    // Only the first three sections are ever used.
    parsed.sectionCount = int(sections.size());
    for (int i = 0; i < 3 && i < sections.size(); ++i)
        parsed.sections[i] = parseSection(sections[i]);
    return parsed;
}

// A grid formats every cell of a column with the same picture, so each picture is taken
// apart once. Pictures come from the program and the user's column settings, a handful at
// a time; the bound only keeps an odd caller from growing the table without end. The
// program formats on the interface thread; a table per thread keeps any other caller safe
// without a lock.
const ParsedPicture& cachedPicture(const QString& picture)
{
    // A column asks with one picture cell after cell: the last one is kept beside the table.
    struct Last
    {
        QString picture;
        ParsedPicture parsed;
    };
    thread_local Last last;
    if (!last.picture.isNull() && last.picture == picture)
        return last.parsed;
    thread_local QHash<QString, ParsedPicture> cache;
    constexpr qsizetype kMaxPictures = 256;
    auto it = cache.constFind(picture);
    if (it == cache.constEnd()) {
        if (cache.size() >= kMaxPictures)
            cache.clear();
        it = cache.insert(picture, parsePicture(picture));
    }
    last.picture = picture;
    last.parsed = *it;
    return last.parsed;
}

QString formatSection(const ParsedSection& section, double value)
{
    if (!section.hasDigits)
        return section.suffix;

    const double units = std::floor(std::fabs(value) * section.scale + 0.5 + 1e-9);
    const double rounded = units / section.scale;
    // The rounded value's digits. Below 2^50 units of its last place the value sits well
    // inside one step of its decimals, so its digits are those of the whole number of units
    // (the digits Qt's conversion gives, without a string made for them); larger values
    // go through Qt.
    char fast[40];
    QByteArray slow;
    std::string_view digits;
    if (section.maxDecimals <= 15 && units < 0x1p50) {
        quint64 n = quint64(units);
        char* end = fast + sizeof fast;
        char* p = end;
        for (int i = 0; i < section.maxDecimals; ++i, n /= 10)
            *--p = char('0' + n % 10);
        if (section.maxDecimals > 0)
            *--p = '.';
        do {
            *--p = char('0' + n % 10);
            n /= 10;
        } while (n);
        digits = std::string_view(p, size_t(end - p));
    } else {
        slow = QString::number(rounded, 'f', section.maxDecimals).toLatin1();
        digits = std::string_view(slow.constData(), size_t(slow.size()));
    }
    const size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view frac = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    while (qsizetype(frac.size()) > section.minDecimals && frac.back() == '0')
        frac.remove_suffix(1);
    if (whole == "0" && section.minIntDigits == 0)
        whole = std::string_view();
    const qsizetype padding = std::max<qsizetype>(0, section.minIntDigits - qsizetype(whole.size()));
    const qsizetype intLength = padding + qsizetype(whole.size());

    // Built in place: the leading zeros, the digits with a comma before each group of three
    // from the right, then the decimals.
    const qsizetype commas = section.grouping && intLength > 0 ? (intLength - 1) / 3 : 0;
    const qsizetype numberLength = intLength + commas + (frac.empty() ? 0 : 1 + qsizetype(frac.size()));
    QString result(section.prefix.size() + numberLength + section.suffix.size(), Qt::Uninitialized);
    QChar* out = result.data();
    out = std::copy(section.prefix.constBegin(), section.prefix.constEnd(), out);
    qsizetype toComma = intLength % 3 == 0 ? 3 : intLength % 3;   // digits before the next comma
    for (qsizetype i = 0; i < intLength; ++i) {
        if (toComma == 0) {
            if (section.grouping)
                *out++ = u',';
            toComma = 3;
        }
        --toComma;
        *out++ = QLatin1Char(i < padding ? '0' : whole[size_t(i - padding)]);
    }
    if (!frac.empty()) {
        *out++ = u'.';
        for (char c : frac)
            *out++ = QLatin1Char(c);
    }
    std::copy(section.suffix.constBegin(), section.suffix.constEnd(), out);
    return result;
}

bool hasNonZeroDigit(const QString& text)
{
    for (QChar c : text)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

} // namespace

QString FormatFloat(const QString& picture, double value)
{
    if (picture.isEmpty())
        return QString::number(value, 'g', 15);
    const ParsedPicture& parsed = cachedPicture(picture);
    if (value == 0.0 && parsed.sectionCount >= 3 && !parsed.sections[2].empty)
        return formatSection(parsed.sections[2], 0.0);
    if (value < 0 && parsed.sectionCount >= 2 && !parsed.sections[1].empty)
        return formatSection(parsed.sections[1], value);
    QString text = formatSection(parsed.sections[0], value);
    // A negative number shown through the first section keeps its sign, unless it
    // rounds to nothing.
    if (value < 0 && hasNonZeroDigit(text))
        text.prepend(QLatin1Char('-'));
    return text;
}
