/*
 * Formats dates and times from one shared, changeable settings object, read anew at each call.
 */
#include "app/uConstants.h"

#include <QDateTime>
#include <QLocale>

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

namespace {
QString withSeparator(QString format)
{
    const QChar sep = FormatSettings().DateSeparator;
    // Another separator replaces every slash: with '-', M/d/yyyy becomes M-d-yyyy.
    if (sep != QLatin1Char('/'))
        format.replace(QLatin1Char('/'), sep);
    return format;
}
} // namespace

QString DateToStr(const QDate& value)
{
    return QLocale::c().toString(value, withSeparator(FormatSettings().ShortDateFormat));
}

QString DateTimeToStr(const QDateTime& value)
{
    return DateToStr(value.date()) + QLatin1Char(' ') +
           QLocale::c().toString(value.time(), FormatSettings().LongTimeFormat);
}
