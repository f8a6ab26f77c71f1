/*
 * Stateless helpers for naming the system and doing calendar arithmetic.
 */
#include "app/uAppUtils.h"

#include "uVersion.h"

#include <QSysInfo>
#include <cmath>

QString GetWindowsVersionName()
{
    return QSysInfo::prettyProductName();
}

QString WindowsVersionNameFor(int major, int minor)
{
    struct Entry { int major, minor; const char* name; };
    static const Entry table[] = {
        {5, 0, "Windows 2000"}, {5, 1, "Windows XP"}, {6, 0, "Windows Vista"}, {6, 1, "Windows 7"},
        {6, 2, "Windows 8"},    {6, 3, "Windows 8.1"}, {10, 0, "Windows 10"},
    };
    for (const Entry& e : table)
        if (e.major == major && e.minor == minor)
            return QString::fromLatin1(e.name);
    return QStringLiteral("Unknown (Windows %1.%2)").arg(major).arg(minor);
}

QString ProgramVersion()
{
    return QStringLiteral(TESVARIN_VERSION);
}

bool IsLeapYear(quint16 year)
{
    // Century years are leap only when 400 divides them: 2000 is, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

QDateTime AddDays(const QDateTime& value, double days)
{
    // Rounded to whole milliseconds, so 1.5 days adds 129600000 and a negative count moves back in
    // time.
    return value.addMSecs(qint64(std::llround(days * 86400000.0)));
}
