#include "platform/data/uFormatFloat.h"

#include <QHash>
#include <algorithm>
#include <cmath>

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
    thread_local QHash<QString, ParsedPicture> cache;
    constexpr qsizetype kMaxPictures = 256;
    auto it = cache.constFind(picture);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() >= kMaxPictures)
        cache.clear();
    return *cache.insert(picture, parsePicture(picture));
}

QString formatSection(const ParsedSection& section, double value)
{
    if (!section.hasDigits)
        return section.suffix;

    const double rounded = std::floor(std::fabs(value) * section.scale + 0.5 + 1e-9) / section.scale;
    const QString digits = QString::number(rounded, 'f', section.maxDecimals);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QStringView whole = QStringView(digits).left(point < 0 ? digits.size() : point);
    QStringView frac = point < 0 ? QStringView() : QStringView(digits).mid(point + 1);
    while (frac.size() > section.minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (whole == u"0" && section.minIntDigits == 0)
        whole = QStringView();
    const qsizetype padding = std::max<qsizetype>(0, section.minIntDigits - whole.size());
    const qsizetype intLength = padding + whole.size();

    // Built in one string: the leading zeros, the digits with a comma before each group
    // of three from the right, then the decimals.
    QString result;
    result.reserve(section.prefix.size() + intLength + intLength / 3 + 1 + frac.size() + section.suffix.size());
    result += section.prefix;
    for (qsizetype i = 0; i < intLength; ++i) {
        if (section.grouping && i > 0 && (intLength - i) % 3 == 0)
            result += QLatin1Char(',');
        result += i < padding ? QChar(QLatin1Char('0')) : whole[i - padding];
    }
    if (!frac.isEmpty()) {
        result += QLatin1Char('.');
        result += frac;
    }
    result += section.suffix;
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
