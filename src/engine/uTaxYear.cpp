/*
 * Turns the company row's fiscal-year end and its two short-year groups into a calendar that
 * numbers the tax year of a date and finds the first and last day of a numbered year. TaxYearOf is
 * the base: a short year answers with its stored number, and other dates go through FiscalEndOn
 * for the year end in force and ShiftOn for the extra one after a short year. StartOf works
 * backwards by testing candidate days with TaxYearOf, and EndOf is the day before the next
 * StartOf. ShiftOn and ShiftOfYear state one rule, by date and by number, so a change to either
 * must be made in both.
 */
#include "engine/uTaxYear.h"

#include "platform/data/DataSet.h"
#include "platform/data/StoredDate.h"
#include "store/uAppData.h"

#include <algorithm>
#include <vector>

namespace {
QDate SetDate(const tdb::DataSet& c, const char* name)
{
    const tdb::Field* f = c.FindField(QLatin1String(name));
    return f ? tdb::SetDateOrNone(*f) : QDate();
}
bool Flag(const tdb::DataSet& c, const char* name)
{
    const tdb::Field* f = c.FindField(QLatin1String(name));
    return f && !f->IsNull() && f->AsBoolean();
}
int Int(const tdb::DataSet& c, const char* name)
{
    const tdb::Field* f = c.FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}
int MonthDay(int m, int d) { return m * 100 + d; }
} // namespace

TTaxCalendar TTaxCalendar::Of(const tdb::DataSet& c)
{
    TTaxCalendar t;
    if (!c.Active() || c.IsEmpty())
        return t;
    t.fyEnd = SetDate(c, "FYR_END");
    const char* const names[2][5] = {{"SHORTYR", "RANGE", "SHORTYRST", "SHORTYREN", "SHORTYEAR"},
                                     {"SHORTYR2", "RANGE2", "SHORTYRST2", "SHORTYREN2", "SHORTYEAR2"}};
    for (int g = 0; g < 2; ++g) {
        Short& s = t.sy[g];
        s.start = SetDate(c, names[g][2]);
        s.end = SetDate(c, names[g][3]);
        // A group with its flag set but a missing or reversed date counts as no short year, so the
        // later tests may compare its dates freely.
        s.on = Flag(c, names[g][0]) && s.start.isValid() && s.end.isValid() && s.start <= s.end;
        s.range = Int(c, names[g][1]);
        const QDate y = SetDate(c, names[g][4]);
        s.year = y.isValid() ? y.year() : 0;
    }
    return t;
}

TTaxCalendar TTaxCalendar::Of(TZelqData& d)
{
    tdb::Table& c = d.absTblClient;
    if (!c.Active())
        c.Open();
    return Of(c);
}

void TTaxCalendar::FiscalEndOn(const QDate& date, int& FM, int& FD) const
{
    FM = fyEnd.isValid() ? fyEnd.month() : 12;
    FD = fyEnd.isValid() ? fyEnd.day() : 31;
    if (!date.isValid())
        return;
    // Ranges 2 and 3 change the year end. With a short year 1/1-6/30/2025 of range 2, dates
    // through 6/30/2025 get 12/31 and later ones get FYR_END.
    auto changes = [](const Short& s) { return s.on && (s.range == 2 || s.range == 3); };
    if (changes(sy[0]) && date <= sy[0].end) {
        const QDate before = sy[0].start.addDays(-1);
        FM = before.month();
        FD = before.day();
    } else if (changes(sy[1]) && (!sy[0].on || date > sy[0].end) && date <= sy[1].end) {
        const QDate before = sy[1].start.addDays(-1);
        FM = before.month();
        FD = before.day();
    }
}

bool TTaxCalendar::ShiftsAfter(int g) const
{
    // For 1/1-6/30/2025 stored as 2025, the next day is 7/1/2025, also in 2025, so the years after
    // it must shift.
    const Short& s = sy[g];
    return s.on && s.range != 1 && s.year != 0 && s.end.addDays(1).year() == s.year;
}

int TTaxCalendar::ShiftOn(const QDate& date) const
{
    if (!date.isValid())
        return 0;
    int shift = 0;
    // A later short year begins a numbering of its own.
    const bool secondAfterFirst = sy[1].on && sy[0].on && sy[1].start > sy[0].end;
    // The first group's shift ends where a later second short year starts; from there the second
    // group alone decides.
    if (ShiftsAfter(0) && date > sy[0].end && !(secondAfterFirst && date >= sy[1].start))
        shift = 1;
    if (ShiftsAfter(1) && date > sy[1].end)
        shift += 1;
    return shift;
}

int TTaxCalendar::ShiftOfYear(int Year) const
{
    int shift = 0;
    const bool secondAfterFirst = sy[1].on && sy[0].on && sy[1].start > sy[0].end;
    if (ShiftsAfter(0) && Year > sy[0].year && !(secondAfterFirst && Year > sy[1].year))
        shift = 1;
    if (ShiftsAfter(1) && Year > sy[1].year)
        shift += 1;
    return shift;
}

int TTaxCalendar::TaxYearOf(const QDate& date) const
{
    if (!date.isValid())
        return 0;
    for (const Short& s : sy)
        if (s.on && s.year != 0 && s.start <= date && date <= s.end)
            return s.year;
    int FM = 12, FD = 31;
    FiscalEndOn(date, FM, FD);
    int y = date.year();
    // With a 6/30 year end, 3/15/2024 compares 315 with 630 and belongs to 2023. A December year
    // end leaves the calendar year as it is.
    if (FM != 12 && MonthDay(date.month(), date.day()) <= MonthDay(FM, FD))
        --y;
    return y + ShiftOn(date);
}

QDate TTaxCalendar::StartOf(int Year, const QDate& fyStart) const
{
    // The day is cut to the month's length, so 2/29 becomes 2/28 in a common year instead of an
    // invalid date.
    auto dayIn = [](int y, int m, int d) { return QDate(y, m, std::min(d, QDate(y, m, 1).daysInMonth())); };
    std::vector<QDate> candidates;
    for (const Short& s : sy)
        if (s.on && s.year == Year)
            candidates.push_back(s.start);
    // The shift is taken off again: after the short year 2025 above, year 2026 gives 7/1/2025 as a
    // candidate.
    const int y = Year - ShiftOfYear(Year);
    candidates.push_back(fyStart.isValid() ? dayIn(y, fyStart.month(), fyStart.day()) : QDate(y, 1, 1));
    // The years before a change of the fiscal year began the day after the old year end.
    for (const Short& s : sy)
        if (s.on && (s.range == 2 || s.range == 3)) {
            const QDate before = s.start.addDays(-1);
            candidates.push_back(dayIn(Year, before.month(), before.day()).addDays(1));
        }
    candidates.push_back(QDate(Year, 1, 1));
    QDate first;
    // A candidate counts when TaxYearOf gives it back as Year; the earliest such day wins, so the
    // order of the list does not matter.
    for (const QDate& c : candidates)
        if (c.isValid() && TaxYearOf(c) == Year && (!first.isValid() || c < first))
            first = c;
    // With no match the last candidate answers, which is 1/1 of Year.
    return first.isValid() ? first : candidates[candidates.size() > 1 ? candidates.size() - 1 : 0];
}

QDate TTaxCalendar::EndOf(int Year, const QDate& fyStart) const
{
    const QDate next = StartOf(Year + 1, fyStart);
    return next.isValid() ? next.addDays(-1) : QDate();
}

int TaxYearOf(TZelqData& d, const QDate& date) { return TTaxCalendar::Of(d).TaxYearOf(date); }

int TaxYearOf(const tdb::DataSet& client, const QDate& date) { return TTaxCalendar::Of(client).TaxYearOf(date); }

void TaxYearDates(const tdb::DataSet& client, int Year, QDate& start, QDate& end)
{
    const TTaxCalendar cal = TTaxCalendar::Of(client);
    const QDate fyStart = SetDate(client, "FYR_START");
    start = cal.StartOf(Year, fyStart);
    end = cal.EndOf(Year, fyStart);
}
