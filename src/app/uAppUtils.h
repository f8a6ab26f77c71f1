#pragma once
#include <QDateTime>
#include <QString>

// The running system's name for the trace log's start banner.
QString GetWindowsVersionName();
// The name a system version number pair was known by ("Windows 10" for 10.0,
// "Unknown (Windows 6.4)" for one not in the table).
QString WindowsVersionNameFor(int major, int minor);

// The version constant of the program ("1.0.0.0").
QString ProgramVersion();

// Gregorian leap year.
bool IsLeapYear(quint16 year);
// The date-time plus a number of days (fractions are parts of a day).
QDateTime AddDays(const QDateTime& value, double days);
