#include "engine/uCalcAutoLimits.h"

#include "engine/uCalcBonus.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QLocale>
#include <cmath>
#include <iterator>

namespace {

struct LimitRow { int y1, y2, y3, y4; };

// Passenger automobiles, placed in service 1984 onward: years of use 1, 2, 3, 4 and later.
const LimitRow AutoLimitTable[] = {
    {4000, 6000, 6000, 6000},     {4100, 6200, 6200, 6200},     {3200, 4800, 4800, 4800},     // 1984-1986
    {2560, 4100, 2450, 1475},     {2560, 4100, 2450, 1475},     {2660, 4200, 2550, 1475},     // 1987-1989
    {2660, 4200, 2550, 1475},     {2660, 4300, 2550, 1575},     {2760, 4400, 2650, 1575},     // 1990-1992
    {2860, 4600, 2750, 1675},     {2960, 4700, 2850, 1675},     {3060, 4900, 2950, 1775},     // 1993-1995
    {3060, 4900, 2950, 1775},     {3160, 5000, 3050, 1775},     {3160, 5000, 2950, 1775},     // 1996-1998
    {3060, 5000, 2950, 1775},                                                                 // 1999
    {3060, 4900, 2950, 1775},     // 2000: Pub 946 (2000), passenger automobiles placed in service in 2000
    {3060, 4900, 2950, 1775},                                                                 // 2001
    {3060, 4900, 2950, 1775},     {3060, 4900, 2950, 1775},     {2960, 4800, 2850, 1675},     // 2002-2004
    {2960, 4700, 2850, 1675},     {2960, 4800, 2850, 1775},     {3060, 4900, 2850, 1775},     // 2005-2007
    {2960, 4800, 2850, 1775},     {2960, 4800, 2850, 1775},     {3060, 4900, 2950, 1775},     // 2008-2010
    {3060, 4900, 2950, 1775},     {3160, 5100, 3050, 1875},     {3160, 5100, 3050, 1875},     // 2011-2013
    {3160, 5100, 3050, 1875},     {3160, 5100, 3050, 1875},     {3160, 5100, 3050, 1875},     // 2014-2016
    {3160, 5100, 3050, 1875},     {10000, 16000, 9600, 5760},   {10100, 16100, 9700, 5760},   // 2017-2019
    {10100, 16100, 9700, 5760},   {10200, 16400, 9800, 5860},                                 // 2020-2021
    {11200, 18000, 10800, 6460},  // 2022: Rev. Proc. 2022-17, table 2 (no special allowance)
    {12200, 19500, 11700, 6960},                                                             // 2023
    {12400, 19800, 11900, 7160},  // 2024: Rev. Proc. 2024-13, table 2 (no special allowance)
    {12200, 19600, 11800, 7060},  // 2025: Rev. Proc. 2025-16, table 2 (no special allowance)
    {12300, 19800, 11900, 7160},  // 2026: Rev. Proc. 2026-15 (no special allowance; 20,300 with it)
};

// Trucks and vans, placed in service 2003 onward: the separate truck and van limits begin
// with vehicles placed in service after 2002 (Rev. Proc. 2003-75); before that trucks and
// vans take the passenger-automobile limits. From 2018 the published tables treat trucks
// and vans as passenger automobiles, so the figures are the same.
const LimitRow TruckLimitTable[] = {
    {3360, 5400, 3250, 1975},     // 2003: Rev. Proc. 2003-75, trucks and vans
    {3260, 5300, 3150, 1875},                                                                 // 2004
    {3260, 5200, 3150, 1875},     {3260, 5200, 3150, 1875},     {3260, 5200, 3050, 1875},     // 2005-2007
    {3160, 5100, 3050, 1875},     {3060, 4900, 2950, 1775},     {3160, 5100, 3050, 1875},     // 2008-2010
    {3260, 5200, 3150, 1875},     {3360, 5300, 3150, 1875},     {3360, 5400, 3250, 1975},     // 2011-2013
    {3460, 5500, 3350, 1975},     {3460, 5600, 3350, 1975},     {3560, 5700, 3350, 2075},     // 2014-2016
    {3560, 5700, 3450, 2075},     {10000, 16000, 9600, 5760},   {10100, 16100, 9700, 5760},   // 2017-2019
    {10100, 16100, 9700, 5760},   {10200, 16400, 9800, 5860},                                 // 2020-2021
    {11200, 18000, 10800, 6460},  // 2022: Rev. Proc. 2022-17 (trucks and vans share the auto limits)
    {12200, 19500, 11700, 6960},  // 2023: Rev. Proc. 2023-14 (trucks and vans share the auto limits)
    {12400, 19800, 11900, 7160},  // 2024: Rev. Proc. 2024-13
    {12200, 19600, 11800, 7060},  // 2025: Rev. Proc. 2025-16
    {12300, 19800, 11900, 7160},  // 2026: Rev. Proc. 2026-15
};

static_assert(std::size(AutoLimitTable) == AutoLimitLastYear - AutoLimitFirstYear + 1);
static_assert(std::size(TruckLimitTable) == TruckLimitLastYear - TruckLimitFirstYear + 1);

int Pick(const LimitRow& r, int yearOfUse)
{
    switch (yearOfUse) {
    case 1: return r.y1;
    case 2: return r.y2;
    case 3: return r.y3;
    default: return r.y4;
    }
}

TDateValue D(int y, int m, int d) { return DateToValue(QDate(y, m, d)); }

// The limit periods behind the 1984, 1985 and 1986 columns (open ranges).
struct Period { TDateValue after, before; };
const Period LimitPeriodRanges[] = {
    {D(1984, 6, 18), D(1985, 1, 1)}, {D(1984, 12, 31), D(1985, 4, 3)}, {D(1985, 4, 2), D(1987, 1, 1)},
    {D(1986, 12, 31), D(1989, 1, 1)}, {D(1988, 12, 31), D(1991, 1, 1)}, {D(1990, 12, 31), D(1992, 1, 1)},
    {D(1991, 12, 31), D(1993, 1, 1)}, {D(1992, 12, 31), D(1994, 1, 1)},
};
const Period TruckCheckFirstRange = {D(2002, 12, 31), D(2003, 5, 6)};

bool InPeriod(const Period& p, TDateValue d) { return p.after < d && d < p.before; }

bool InFamily(const char* list, const QString& code)
{
    return QString::fromLatin1(list).contains(QLatin1Char(',') + code + QLatin1Char(','));
}

// Add-on of the limit routines, by family, for the current row's service date.
double LimitAddOn(int family, TDateValue sd, LimitKind kind)
{
    switch (family) {
    case 30: return sd > D(2003, 5, 5) ? 7650 : 4600;
    // 8,000 for service after 2007 (section 168(k)(2)(F)(i)); 2024 and 2025 included
    // (Rev. Proc. 2024-13 and Rev. Proc. 2025-16).
    case 40:
    case 50: return sd > D(2007, 12, 31) ? 8000 : 7650;
    case 80:
        if (sd > D(2022, 12, 31) && sd < D(2024, 1, 1)) return 8000;
        return kind == LimitKind::Auto ? 7650 : 0;
    case 60: return (sd > D(2023, 12, 31) && sd < D(2025, 1, 1)) ? 8000 : 0;
    case 20: return (sd > D(2025, 12, 31) && sd < D(2027, 1, 1)) ? 8000 : 0;
    case 1: return 7650;  // Gulf zone
    default: return 0;
    }
}

double CheckAddOn(int family, TDateValue sd, LimitKind kind)
{
    switch (family) {
    case 30: return 4600;
    case 40:
    case 50:
        // 8,000 for service after 2007, 2024 and 2025 included (Rev. Proc. 2024-13 and
        // Rev. Proc. 2025-16).
        if (sd > D(2007, 12, 31)) return 8000;
        if (kind == LimitKind::Truck && sd >= D(2005, 1, 1) && sd <= D(2007, 12, 31)) return 0;
        return 7650;
    case 80: return (sd > D(2022, 12, 31) && sd < D(2024, 1, 1)) ? 8000 : 0;
    case 60: return (sd > D(2023, 12, 31) && sd < D(2025, 1, 1)) ? 8000 : 0;
    case 20: return (sd > D(2025, 12, 31) && sd < D(2027, 1, 1)) ? 8000 : 0;
    default: return 0;
    }
}

using BonusFn = double (*)(bool, bool, const QString&, const QString&, std::uint8_t, TDateValue, TDateValue, int,
                           double, const QString&, double);
struct Family { int id; const char* list; BonusFn bonus; };
const Family LimitFamilies[] = {
    {30, ",30SDA,30S15,30SSL,30LZ,30ASD,30ALZ,", Bonus30},
    {40, ",40SDA,40S15,40SSL,40ASD,", Bonus40},
    {50, ",50SDA,100SD,50S15,50SSL,50LZ,50ASD,50ALZ,", Bonus50},
    {80, ",80SDA,80S15,80SSL,", Bonus80},
    {60, ",60SDA,60S15,60SSL,", Bonus60},
    {20, ",20SDA,20S15,20SSL,", Bonus20},
    {1, ",50GO,", BonusGOZone},
};
const Family CheckFamilies[] = {
    {30, ",30SDA,30S15,30SSL,30LZ,", nullptr},
    {40, ",40SDA,40S15,40SSL,", nullptr},
    {50, ",50SDA,100SD,50S15,50SSL,50LZ,", nullptr},
    {80, ",80SDA,80S15,80SSL,", nullptr},
    {60, ",60SDA,60S15,60SSL,", nullptr},
    {20, ",20SDA,20S15,20SSL,", nullptr},
    {1, ",50GO,", nullptr},
};

} // namespace

int AutoLimit(int YearOfUse, int Year)
{
    if (Year < AutoLimitFirstYear || Year > AutoLimitLastYear || YearOfUse < 1 || YearOfUse > 7)
        return 0;
    return Pick(AutoLimitTable[Year - AutoLimitFirstYear], YearOfUse);
}

int TruckLimit(int YearOfUse, int Year)
{
    if (Year < TruckLimitFirstYear || Year > TruckLimitLastYear || YearOfUse < 1 || YearOfUse > 7)
        return 0;
    return Pick(TruckLimitTable[Year - TruckLimitFirstYear], YearOfUse);
}

int VehicleLimit(int YearOfUse, int Year, const QString& TypeText, TDateValue ServiceDate)
{
    const QString type = TypeText.toUpper();
    const bool isAuto = type.contains(QLatin1String("AUTO"));
    if (!isAuto && !type.contains(QLatin1String("TRUCK")))
        return 0;
    // Later years take the last published figures.
    if (ServiceDate > D(2017, 9, 27) && Year > AutoLimitLastYear)
        Year = AutoLimitLastYear;
    return isAuto || Year < TruckLimitFirstYear ? AutoLimit(YearOfUse, Year) : TruckLimit(YearOfUse, Year);
}

int VehicleLimitYear(TDateValue ServiceDate)
{
    return ServiceDate > 0 ? ValueToDate(ServiceDate).year() : 0;
}

namespace {
// The part of a full year's limit a short year allows: a short year of `range` (1 ending,
// 2 calendar to fiscal: its own length `len` in 360-day days; otherwise a full 360) that
// begins on `start`, the fiscal year in force ending in month `fyEndMonth`.
long double ShortYearLimitFactor(int range, long double len, const QDate& start, int fyEndMonth)
{
    const long double a = (range == 1 || range == 2) ? len : 360;
    const long double Y = a - 30.0L * FiscalMonthOf(fyEndMonth, start.month());
    return start.day() < 15 ? (Y + 30) / 360.0L : (Y + 15) / 360.0L;
}

// A vehicle placed in service in a short tax year of the company has that short year as its
// first year: the factor of that year's limit; 1 for any other service date.
long double FirstShortYearFactor(TDateValue ServiceDate)
{
    if (ServiceDate <= 0)
        return 1;
    static const char* const names[2][5] = {{"SHORTYR", "RANGE", "SHORTYRST", "SHORTYREN", "SYLEN"},
                                            {"SHORTYR2", "RANGE2", "SHORTYRST2", "SHORTYREN2", "SYLEN2"}};
    for (const auto& n : names) {
        const TDateValue st = ClientDate(QLatin1String(n[2])), en = ClientDate(QLatin1String(n[3]));
        if (!ClientFlag(QLatin1String(n[0])) || st <= 0 || en <= 0 || ServiceDate < st || ServiceDate > en)
            continue;
        const int range = static_cast<int>(ClientNumber(QLatin1String(n[1])));
        const QDate start = ValueToDate(st), end = ValueToDate(en);
        long double len = static_cast<int>(ClientNumber(QLatin1String(n[4])));
        if (len <= 0)
            len = start.day() == 1 && end.day() == end.daysInMonth()
                      ? ((end.year() - start.year()) * 12 + end.month() - start.month() + 1) * 30
                      : start.daysTo(end) + 1;
        // Within a short year that changes the fiscal year, the old fiscal year is in force.
        int fyEndMonth = 12;
        if (range == 2 || range == 3)
            fyEndMonth = start.addDays(-1).month();
        else if (const TDateValue fe = ClientDate(QStringLiteral("FYR_END")); fe > 0)
            fyEndMonth = ValueToDate(fe).month();
        return ShortYearLimitFactor(range, len, start, fyEndMonth);
    }
    return 1;
}
} // namespace

double VehicleAllowanceTaken(double Allowance, double ExtraAmount, double Sec179Part, bool Truck, const QString& Book,
                             TDateValue ServiceDate)
{
    const QString book = Book.trimmed().toUpper();
    // The Financial book is never limited; the State and Other books only when the company says so.
    if (book == QLatin1String("FIN") || (book == QLatin1String("ST") && !ClientFlag(QStringLiteral("AUT_ST_CHB"))) ||
        (book == QLatin1String("OT") && !ClientFlag(QStringLiteral("AUT_OT_CHB"))))
        return Allowance;
    const QString suffix = book.isEmpty() ? QStringLiteral("TAX") : book;
    const long double use =
        std::min((AssetNumber(QStringLiteral("BUS_") + suffix) + AssetNumber(QStringLiteral("INV_") + suffix)) / 100.0L,
                 1.0L);
    const int limit = VehicleLimit(1, VehicleLimitYear(ServiceDate), Truck ? QStringLiteral("TRUCK") : QStringLiteral("AUTO"),
                                   ServiceDate);
    if (limit <= 0)
        return Allowance;
    // A first year that is a short year allows the share of the limit that year's is cut to.
    const double room = Cents(use * (limit + ExtraAmount) * FirstShortYearFactor(ServiceDate)) - Sec179Part;
    return std::max(0.0, std::min(Allowance, Cents(room)));
}

void ApplyVehicleLimit(double& Deduction, const QString& MethodCode, LimitKind kind, bool FactorFollows)
{
    const TCalcContext& c = CalcContext;
    const TDateValue sd = AssetDate(QStringLiteral("SERV_DATE"));
    // Trucks and vans placed in service before 2003 are limited as passenger automobiles.
    if (kind == LimitKind::Truck && sd < D(2003, 1, 1))
        kind = LimitKind::Auto;
    if (kind == LimitKind::Auto && sd < D(1984, 6, 19))
        return;
    if (CurrentBook == 3 || (CurrentBook == 5 && !ClientFlag(QStringLiteral("AUT_ST_CHB"))) ||
        (CurrentBook == 6 && !ClientFlag(QStringLiteral("AUT_OT_CHB"))))
        return;
    const QString code = MethodCode.trimmed().toUpper();

    int year = ValueToDate(sd).year();
    if (kind == LimitKind::Auto && year < 1987) {
        // Before 1987 the column is that of the limit period the date falls in.
        year = InPeriod(LimitPeriodRanges[0], sd) ? 1984 : InPeriod(LimitPeriodRanges[1], sd) ? 1985 : 1986;
    }
    const int yearOfUse = c.RecoveryYear > 6 ? 7 : std::max<int>(1, c.RecoveryYear);

    double sec179Part = 0;
    if (c.Sec179FiveYear)
        sec179Part = Cents(c.Sec179 / 5.0);
    else if (c.FirstYear)
        sec179Part = c.Sec179;
    double allowances = 0, addOns = 0;
    if (c.FirstYear) {
        const TDateValue disp = AssetDate(QStringLiteral("DISP_DATE"));
        const int fiscalYear = static_cast<int>(AssetNumber(QStringLiteral("FISCALYR")));
        for (const Family& f : LimitFamilies) {
            if (!InFamily(f.list, code))
                continue;
            allowances += f.bonus(c.FirstYear, c.Sec179FiveYear, code, BookSuffix(CurrentBook), 1, disp, sd,
                                  fiscalYear, c.Sec179, AssetText(QStringLiteral("LIST_PROP")), c.DepreciableLimit);
            addOns += LimitAddOn(f.id, sd, kind);
        }
    }

    long double X = 1;
    // A deduction that the calculator cuts to the short year afterwards is a full year's, and so
    // is the cap it is held to; cutting the cap here as well would cut the limit twice.
    const bool cutLater = FactorFollows && c._SYRate < 1;
    if (CalcRunFlags._ShortYr && !cutLater) {
        const bool g0 = c._ShortYrGroup == 0;
        const int range = static_cast<int>(ClientNumber(g0 ? QStringLiteral("RANGE") : QStringLiteral("RANGE2")));
        const int len = g0 ? c._SyLen : c._SYLen2;
        const QDate start = ValueToDate(ClientDate(g0 ? QStringLiteral("SHORTYRST") : QStringLiteral("SHORTYRST2")));
        X = ShortYearLimitFactor(range, len, start, c.FyEndMonth);
    }
    const long double cap =
        UseRatio() *
        (VehicleLimit(yearOfUse, year, kind == LimitKind::Auto ? QStringLiteral("AUTO") : QStringLiteral("TRUCK"), sd) +
         addOns) * X;
    if (std::fabs(Deduction + sec179Part + allowances) > std::fabs(Cents(cap)))
        Deduction = Cents(cap - (sec179Part + allowances));
}

void ApplyAutoLimit(double& Deduction, const QString& MethodCode, bool FactorFollows)
{
    ApplyVehicleLimit(Deduction, MethodCode, LimitKind::Auto, FactorFollows);
}

bool CheckVehicleSection179Limit(double Sec179, long double BusPct, long double InvPct, LimitKind kind)
{
    const TDateValue sd = AssetDate(QStringLiteral("SERV_DATE"));
    const QString taxMethod = AssetText(QStringLiteral("METHOD_TAX"));
    const int number = MethodCodeIndex(taxMethod);
    const QString code = number > 0 && number < MethodCount ? QString::fromLatin1(MethodCodes[number]) : QString();
    double f = 0;
    for (const Family& fam : CheckFamilies) {
        if (!code.isEmpty() && InFamily(fam.list, code)) {
            f = CheckAddOn(fam.id, sd, kind);
            break;
        }
    }
    const long double g = std::min((BusPct + InvPct) / 100.0L, 1.0L);
    const double fiscalYr = AssetNumber(QStringLiteral("FISCALYR"));
    int year;
    // The limits are those of the calendar year the vehicle is placed in service, whatever the
    // company's fiscal year.
    if (VehicleLimitYear(sd) >= 1987)
        year = VehicleLimitYear(sd);
    else if (fiscalYr >= 1987)
        year = static_cast<int>(std::lround(fiscalYr));
    else if (kind == LimitKind::Truck && InPeriod(TruckCheckFirstRange, sd))
        year = TruckLimitFirstYear;  // a 2003 service date under an earlier fiscal year
    else
        year = InPeriod(LimitPeriodRanges[0], sd) ? 1984 : 1985;
    // Before 2003 trucks and vans shared the auto limits.
    const int limit = VehicleLimit(1, year, kind == LimitKind::Auto ? QStringLiteral("AUTO") : QStringLiteral("TRUCK"), sd);
    const double L = Cents(g * (f + limit));
    if (L < Sec179) {
        ShowInfoMessage(QStringLiteral("Your Section 179 can not exceed $") + FormatFloat(QStringLiteral("#,##00"), L) +
                        QStringLiteral("\r (1st year auto limit for Date Placed in Service times "
                                       "Business Use percent)\r\rPlease Adjust Amount."),
                        true);
        return false;
    }
    return true;
}

bool CheckAutoSection179Limit(double Sec179, long double BusPct, long double InvPct)
{
    return CheckVehicleSection179Limit(Sec179, BusPct, InvPct, LimitKind::Auto);
}
