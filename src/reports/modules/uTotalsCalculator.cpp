#include "reports/modules/uTotalsCalculator.h"

#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "engine/uOzraConst.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QDate MonthStart(int year, int month)
{
    while (month > 12) {
        month -= 12;
        ++year;
    }
    return QDate(year, month, 1);
}

QDate MonthEnd(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

// Months from a to b as the spreading counts them: within one calendar year the
// difference of the months, across a year end 12 - month(a) + month(b).
int MonthSpan(const QDate& a, const QDate& b)
{
    if (a.year() == b.year())
        return b.month() - a.month();
    return 12 - a.month() + b.month();
}

// A Currency amount rounded to whole cents (units of 1/10000), halves away from zero.
tdb::Currency RoundToCentUnits(tdb::Currency c)
{
    const std::int64_t u = c.units;
    const std::int64_t a = std::llabs(u);
    std::int64_t q = a / 100, r = a % 100;
    if (r >= 50)
        ++q;
    return tdb::Currency::FromUnits((u < 0 ? -q : q) * 100);
}

const char* const LifeColumns[] = {"LIFE_TAX", "LIFE_AMT", "LIFE_FIN", "LIFE_ACE", "LIFE_ST", "LIFE_OT"};

} // namespace

TTotalsCalculator::TTotalsCalculator(TAssetCalc* AAssetCalc) : FAssetCalc(AAssetCalc) {}

void TTotalsCalculator::SetFiscal(bool AFiscal, int AFiscalMonthStart, int AFiscalMonthEnd)
{
    FIsFiscalCalculation = AFiscal;
    if (AFiscal) {
        FFiscalMonthStart = AFiscalMonthStart;
        FFiscalMonthEnd = AFiscalMonthEnd;
    }
}

void TTotalsCalculator::NewAsset()
{
    if (FAssetCalc)
        FAssetID = FAssetCalc->AssetID();
}

void TTotalsCalculator::NewYear()
{
    if (!FAssetCalc)
        return;
    FCurrentYear = FAssetCalc->ReportYear();
    // The calendar year the report year begins in: the year before its number for the years
    // numbered by the calendar year they end in.
    if (FAssetCalc->OpenReportTables())
        FCurrentYear -= TTaxCalendar::Of(*FAssetCalc->ClientTable()).ShiftOfYear(FCurrentYear);
}

void TTotalsCalculator::SetAssetValues(const QDate& ServiceStart, const QDate& Disposal, double LifeYears)
{
    FServiceStartDate = ServiceStart;
    FDisposalDate = Disposal;
    FPeriod = LifeYears;
    ComputeLifeEnd();
}

void TTotalsCalculator::ReadAsset()
{
    if (!FAssetCalc || !FAssetCalc->AssetTable())
        return;
    tdb::Table& a = *FAssetCalc->AssetTable();
    const int book = std::clamp(FAssetCalc->BookType(), 0, 5);
    SetAssetValues(a.FieldByName(QStringLiteral("SERV_DATE")).AsDate(), a.FieldByName(QStringLiteral("DISP_DATE")).AsDate(),
                   a.FieldByName(QLatin1String(LifeColumns[book])).AsFloat());
}

void TTotalsCalculator::ComputeLifeEnd()
{
    if (!FServiceStartDate.isValid()) {
        FlifeEndDate = QDate();
        return;
    }
    // The life in whole months, ties to even as the original rounding does.
    const int months = int(std::nearbyint(FPeriod * 12.0));
    const QDate end = FServiceStartDate.addMonths(months);
    FlifeEndDate = end.day() <= 15 ? MonthEnd(end.addMonths(-1)) : MonthEnd(end);
    if (FDisposalDate.isValid() && FDisposalDate > QDate(1899, 12, 30) && FDisposalDate < FlifeEndDate)
        FlifeEndDate = FDisposalDate;
}

void TTotalsCalculator::YearDeduction(Currency ADeduction)
{
    ReadAsset();
    FAnnualDeduction = ADeduction;
}

QDate TTotalsCalculator::GetLifeEndDate()
{
    ReadAsset();
    return FlifeEndDate;
}

int TTotalsCalculator::GetFirstMonthAfterLifeEnd()
{
    const QDate end = GetLifeEndDate();
    if (!end.isValid())
        return 1;
    return end.month() == 12 ? 1 : end.month() + 1;
}

tdb::Currency TTotalsCalculator::Divide(int Divisor) const
{
    // A divisor below one only comes from dates outside the year; nothing falls on the month then.
    if (Divisor <= 0)
        return Currency();
    const std::int64_t u = FAnnualDeduction.units;
    std::int64_t q = u / Divisor;
    const std::int64_t r = u % Divisor;
    // Ties to even, as a Currency quotient is rounded.
    const std::int64_t twice = 2 * std::llabs(r);
    if (twice > Divisor || (twice == Divisor && (q % 2) != 0))
        q += (u < 0) ? -1 : 1;
    return Currency::FromUnits(q);
}

tdb::Currency TTotalsCalculator::MonthShare(int AMonth, const QString& AMethod) const
{
    return FIsFiscalCalculation ? FiscalAmount(AMonth) : CalendarAmount(AMonth, AMethod);
}

tdb::Currency TTotalsCalculator::GetMonthAmount(int AMonth, const QString& AMethod)
{
    if (!FServiceStartDate.isValid() || !FlifeEndDate.isValid())
        return Currency();
    // Each month is its share in cents, and the last month of the spread carries what the
    // shares leave over, so the months add up to the year to the cent in every report.
    const Currency share = RoundToCentUnits(MonthShare(AMonth, AMethod));
    if (share == Currency() || AMonth < 0 || AMonth > 11)
        return share;
    std::int64_t sum = 0;
    int count = 0, last = -1;
    for (int k = 0; k < 12; ++k) {
        const Currency s = k == AMonth ? share : RoundToCentUnits(MonthShare(k, AMethod));
        if (s == Currency())
            continue;
        sum += s.units;
        ++count;
        last = k;
    }
    const std::int64_t rest = FAnnualDeduction.units - sum;
    // Only a rounding rest (half a cent a month at most) moves; the months of a spread that
    // does not cover the year stay as they are.
    if (AMonth != last || std::llabs(rest) > 50LL * count)
        return share;
    return Currency::FromUnits(share.units + rest);
}

tdb::Currency TTotalsCalculator::CalendarAmount(int AMonth, const QString& AMethod) const
{
    const int m = AMonth + 1;
    const int Ly = FlifeEndDate.year(), Lm = FlifeEndDate.month();
    int Sy = FServiceStartDate.year(), Sm = FServiceStartDate.month();
    const int Sd = FServiceStartDate.day();
    // Straight line placed after the 15th starts in the following month.
    if (Sd >= 16 && MethodCodeIndex(AMethod) == 79) {
        if (++Sm > 12) {
            Sm = 1;
            ++Sy;
        }
    }
    const int y = FCurrentYear;
    if (y > Ly || y < Sy || (y == Sy && m < Sm) || (y == Ly && m > Lm))
        return Currency();
    int divisor = 12;
    if (y == Sy && y != Ly)
        divisor = 13 - Sm;
    else if (y == Ly && y != Sy)
        divisor = Lm;
    else if (y == Sy && y == Ly)
        divisor = Lm - Sm + 1;
    return Divide(divisor);
}

tdb::Currency TTotalsCalculator::FiscalAmount(int AMonth) const
{
    const int Ly = FlifeEndDate.year(), Lm = FlifeEndDate.month();
    int Sy = FServiceStartDate.year(), Sm = FServiceStartDate.month();
    if (FServiceStartDate.day() >= 16) {
        if (++Sm > 12) {
            Sm = 1;
            ++Sy;
        }
    }
    const QDate start(Sy, Sm, 1);
    const QDate lifeEnd = FlifeEndDate;
    const QDate lifeEndMonth(Ly, Lm, 1);

    int m = FFiscalMonthStart + AMonth;
    int year = FCurrentYear;
    bool wrapped = false;
    if (m > 12) {
        m -= 12;
        year = FCurrentYear + 1;
        wrapped = true;
    }
    const QDate reportMonth(year, m, 1);

    int d;
    if (FFiscalMonthStart > Lm)
        d = 13 - FFiscalMonthStart;
    else
        d = wrapped ? 0 : -FFiscalMonthEnd;

    const QDate fyStart = MonthStart(FCurrentYear, FFiscalMonthEnd + 1);
    const QDate fyEnd = MonthStart(FCurrentYear + 1, FFiscalMonthEnd + 1);

    if (lifeEndMonth < reportMonth || reportMonth < start)
        return Currency();

    int divisor;
    if (start >= fyStart && start <= fyEnd)
        divisor = std::min(MonthSpan(start, lifeEnd) + 1, MonthSpan(start, fyEnd));
    else if (lifeEndMonth >= fyEnd)
        divisor = 12;
    else if (Ly == FCurrentYear + 1 && !wrapped && FFiscalMonthEnd > Lm)
        divisor = Lm + d;
    else if (Ly == reportMonth.year() && m <= Lm)
        divisor = Lm + d;
    else
        divisor = 12;
    return Divide(divisor);
}
