#pragma once
// The number of the tax year a date lies in, as every part of the program gives it: the
// stored FISCALYR of an asset, the entry of a service date, the calculation, Verify Data,
// the checks that compare assets of one tax year and the year labels of the dialogs.
//
// A tax year is numbered by the calendar year in which it begins (fiscal year Y begins on
// the month and day of FYR_START in calendar year Y). A short year has the number stored
// with it (SHORTYEAR, SHORTYEAR2). Where a short year and the year after it would begin in
// the same calendar year (a change from the calendar year to a fiscal year: 1/1-6/30/2025,
// then 7/1/2025-6/30/2026), the year after it and the later years of that fiscal year take
// the next number, the calendar year in which they end, so that a short year and the year
// after it never share a number and the years keep counting one by one.
#include <QDate>

namespace tdb {
class DataSet;
}
class TZelqData;

struct TTaxCalendar
{
    QDate fyEnd;  // FYR_END
    struct Short
    {
        bool on = false;
        int range = 0;  // 0 beginning, 1 ending, 2 calendar to fiscal, 3 fiscal to calendar
        QDate start, end;
        int year = 0;  // the stored number of the short year
    } sy[2];

    // The company row's values (tblClient).
    static TTaxCalendar Of(const tdb::DataSet& client);
    static TTaxCalendar Of(TZelqData& d);

    // The fiscal-year end month and day in force on a date: those of FYR_END, or for a date
    // before the end of a short year that changes the fiscal year, those of the day before
    // that short year began.
    void FiscalEndOn(const QDate& date, int& FM, int& FD) const;
    // 1 when the number of the tax year a date lies in is one more than the calendar year it
    // begins in (the years after a calendar-to-fiscal short year), else 0.
    int ShiftOn(const QDate& date) const;
    // The same for a year's number: 1 when fiscal year Year begins in calendar year Year - 1.
    // A short year itself begins where its dates say.
    int ShiftOfYear(int Year) const;
    // The number of the tax year a date lies in; 0 for a date not set.
    int TaxYearOf(const QDate& date) const;
    // The first day of the tax year numbered Year, FYR_START being the first day of the
    // fiscal year in force.
    QDate StartOf(int Year, const QDate& fyStart) const;
    // The last day of the tax year numbered Year: the day before the next year begins.
    QDate EndOf(int Year, const QDate& fyStart) const;
    // Whether the short year of group g (0, 1) is followed by a year that begins in the
    // calendar year the short year is numbered by.
    bool ShiftsAfter(int g) const;
};

// The number of the tax year a date lies in for the company of the data module.
int TaxYearOf(TZelqData& d, const QDate& date);
// The same for the company row given.
int TaxYearOf(const tdb::DataSet& client, const QDate& date);
// The first and last days of the tax year numbered Year for the company row given.
void TaxYearDates(const tdb::DataSet& client, int Year, QDate& start, QDate& end);
