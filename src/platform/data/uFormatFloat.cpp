#include "platform/data/uFormatFloat.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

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

QString formatSection(const QString& section, double value)
{
    // Split the section into text before the first placeholder, the number picture and
    // the text after the last placeholder; quoted texts are copied without quotes.
    QString prefix, suffix, number;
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
                    prefix += pendingLiteral;
                pendingLiteral.clear();
            }
            if (isPlaceholder(c))
                seenDigit = true;
            number += c;
            continue;
        }
        pendingLiteral += c;
    }
    if (!seenDigit)
        return prefix + pendingLiteral; // a picture without digits is copied as it stands
    suffix = pendingLiteral;

    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? number : number.left(point);
    const QString fracPart = point < 0 ? QString() : number.mid(point + 1);
    const bool grouping = number.contains(QLatin1Char(','));

    int maxDecimals = 0, minDecimals = 0;
    for (qsizetype i = 0; i < fracPart.size(); ++i) {
        if (isPlaceholder(fracPart[i])) {
            ++maxDecimals;
            if (fracPart[i] == QLatin1Char('0'))
                minDecimals = maxDecimals;
        }
    }
    int minIntDigits = 0;
    const qsizetype firstZero = intPart.indexOf(QLatin1Char('0'));
    if (firstZero >= 0)
        for (qsizetype i = firstZero; i < intPart.size(); ++i)
            if (isPlaceholder(intPart[i]))
                ++minIntDigits;

    const double scale = std::pow(10.0, maxDecimals);
    const double rounded = std::floor(std::fabs(value) * scale + 0.5 + 1e-9) / scale;
    QString digits = QString::number(rounded, 'f', maxDecimals);
    QString whole = digits, frac;
    if (const qsizetype p = digits.indexOf(QLatin1Char('.')); p >= 0) {
        whole = digits.left(p);
        frac = digits.mid(p + 1);
    }
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (whole == QLatin1String("0") && minIntDigits == 0)
        whole.clear();
    while (whole.size() < minIntDigits)
        whole.prepend(QLatin1Char('0'));
    if (grouping)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));

    QString result = whole;
    if (!frac.isEmpty())
        result += QLatin1Char('.') + frac;
    return prefix + result + suffix;
}

} // namespace

QString FormatFloat(const QString& picture, double value)
{
    if (picture.isEmpty())
        return QString::number(value, 'g', 15);
    const QStringList sections = splitSections(picture);
    if (value == 0.0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(sections[2], 0.0);
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(sections[1], value);
    QString text = formatSection(sections[0], value);
    // A negative number shown through the first section keeps its sign, unless it
    // rounds to nothing.
    if (value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.prepend(QLatin1Char('-'));
    return text;
}
