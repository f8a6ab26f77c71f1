/*
 * Works out the deduction of one asset for one book and year. CalcByMethod asks MethodTableNumber
 * whether a rate table applies and runs CalcTable, or else the formula for the method number. The
 * calculators share CalcContext: basis, life, accumulated amount and the first-year and disposal
 * flags must be filled in beforehand, and SetTableRate must run before CalcTable. A formula
 * typically takes a full year's rate, cuts it to the part of the year in service, then applies
 * allowances, vehicle limits and the cap. Some change Life, TRate or _SYRate on the way, so the
 * order of calls matters.
 */
#include "engine/uCalcMethods.h"

#include "engine/uCalcAutoLimits.h"
#include "engine/uCalcBonus.h"
#include "engine/uCalcTruckLimits.h"

#include <algorithm>
#include <cmath>

namespace {

TCalcContext& C() { return CalcContext; }

TDateValue D(int y, int m, int d) { return DateValueOf(y, m, d); }

bool Eq(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

QString ListProp() { return TidyCode(AssetText(TAssetCol::LIST_PROP)); }
QString TaxClass() { return TidyCode(AssetText(TAssetCol::TAX_CLASS)); }
QString AmtType() { return TidyCode(AssetText(TAssetCol::AMT_TYPE)); }
int FiscalYr() { return static_cast<int>(Trunc(AssetNumber(TAssetCol::FISCALYR))); }

// The month of service counts in full up to day 15. In a calendar year, service on March 10 gives
// 13 - 3 = 10 months and on March 20 gives 12 - 3 = 9.
int S13() { return C().ServDay < 16 ? 13 : 12; }
int FmS() { return FiscalMonthOf(C().FyEndMonth, C().ServMonth); }
// The year the asset is disposed of may end in another month than the year in hand; DispFyEndMonth
// is used for it when it is set, otherwise the usual year end.
int FmD() { return FiscalMonthOf(C().DispFyEndMonth ? C().DispFyEndMonth : C().FyEndMonth, C().DispMonth); }
// Answers true for book 2 alone; for the other books the asset's AMT type has no effect.
bool AmtBookTyped(std::initializer_list<const char*> types)
{
    if (CurrentBook != 2)
        return false;
    const QString t = AmtType();
    for (const char* x : types)
        if (t == QLatin1String(x))
            return true;
    return false;
}

// Rate of the year: Int(d / Basis * 1e6 + 0.5) / 1e6.
long double RateOf(double d)
{
    return Trunc(d / C().Basis * 1000000.0L + 0.5L) / 1000000.0L;
}

using BonusFn = double (*)(bool, bool, const QString&, const QString&, std::uint8_t, TDateValue, TDateValue, int,
                           double, const QString&, double);
// A family of method codes, the routine that works out its allowance, and a mode handed to that
// routine unchanged. ListsHolding remembers an array by its address and gives each entry one bit
// of 32, so such arrays must be static and hold at most 32 entries.
struct BonusList { const char* list; BonusFn fn; std::uint8_t mode; };

// Which of a calculator's fixed family lists hold a method code, one bit a list: worked out once
// for each of the last few codes a calculator saw (the same few methods come back for every asset).
quint32 ListsHolding(const BonusList* lists, int count, const QString& code)
{
    struct Slot
    {
        const BonusList* lists = nullptr;
        QString codes[4];
        quint32 masks[4] = {};
        int used = 0, next = 0;
    };
    // One set for each thread, so no lock is needed.
    thread_local Slot kept[16];
    // Two arrays may land in the same slot. The address kept in it tells them apart, and the slot
    // is emptied when the other array comes along: slower, but never a wrong answer.
    Slot& s = kept[(reinterpret_cast<quintptr>(lists) >> 4) % 16];
    if (s.lists != lists) {
        s.lists = lists;
        s.used = s.next = 0;
    }
    // Strings that share one buffer are equal without comparing their text, which is the usual
    // case when the same method code comes back.
    for (int k = 0; k < s.used; ++k)
        if (s.codes[k].size() == code.size() && (s.codes[k].constData() == code.constData() || s.codes[k] == code))
            return s.masks[k];
    // A code found in the first and third lists gives 1 + 4 = 5.
    quint32 mask = 0;
    for (int i = 0; i < count; ++i)
        if (InCommaList(lists[i].list, code))
            mask |= quint32(1) << i;
    // The four places are refilled in turn, so a fifth code replaces the oldest.
    const int k = s.next;
    s.next = (s.next + 1) % 4;
    s.used = std::max(s.used, k + 1);
    s.codes[k] = code;
    s.masks[k] = mask;
    return mask;
}

// Sum of the special allowances of every family whose list holds the method.
double SumBonus(const BonusList* lists, int count, double amount)
{
    double b = 0;
    const quint32 holding = ListsHolding(lists, count, C().MethodCode);
    for (int i = 0; i < count; ++i) {
        if (!(holding & (quint32(1) << i)))
            continue;
        // The amount is the caller's choice: CalcTable hands in the basis, the formula calculators
        // the depreciable limit.
        b += lists[i].fn(C().FirstYear, C().Sec179FiveYear, C().MethodCode, BookSuffix(CurrentBook), lists[i].mode,
                         AssetDate(TAssetCol::DISP_DATE), AssetDate(TAssetCol::SERV_DATE), FiscalYr(),
                         C().Sec179, AssetText(TAssetCol::LIST_PROP), amount);
    }
    return b;
}

// Changes d in place for listed types A and T and leaves it alone for others. factorFollows tells
// the limit routines that the caller still multiplies by the short-year factor afterwards.
void ApplyListedLimits(double& d, bool factorFollows = false)
{
    const QString lp = ListProp();
    if (SameCode(lp, "A"))
        ApplyAutoLimit(d, C().MethodCode, factorFollows);
    else if (SameCode(lp, "T"))
        ApplyTruckLimit(d, C().MethodCode, factorFollows);
}

// Steps after the raw deduction: limits, allowance back in, cap, allowance out
// with the short-year factor, rate.
double CommonEnding(double d, double b, bool shortYearFactor)
{
    // The allowance joins the deduction for the cap only and is not part of the result. With a
    // limit of 10,000, 4,500 accumulated, an allowance of 5,000 and a deduction of 1,000, the
    // total of 6,000 is cut to 5,500, which leaves 500.
    ApplyListedLimits(d, shortYearFactor);
    d = Cents(d + b);
    // Absolute values let the cap work for negative amounts as well as positive ones.
    if (std::fabs(C().DepreciableLimit) < std::fabs(C().Accum + d))
        d = Cents(C().DepreciableLimit - C().Accum);
    long double e = d - b;
    if (shortYearFactor)
        e *= C()._SYRate;
    d = Cents(e);
    C().Deduction = d;
    C().Rate = RateOf(d);
    return d;
}

// The cap without an allowance or a short-year factor. With 9,500 of 10,000 already taken, a
// deduction of 800 becomes 500. The result and its rate go into the context.
double CapAndRate(double d)
{
    if (std::fabs(C().DepreciableLimit) < std::fabs(C().Accum + d))
        d = Cents(C().DepreciableLimit - C().Accum);
    C().Deduction = d;
    C().Rate = RateOf(d);
    return d;
}

// FirstYearConvention returns two things in one number: the whole part goes into the table number
// (see MethodTableNumber), the fraction is the share of the first year. A value of 4.375 would
// give 0.375 here.
long double ConvFraction()
{
    const long double v = FirstYearConvention();
    return v - Trunc(v);
}

// Looks for the text anywhere in the code, so "MQ" is also found in "FMQ".
bool ConvHas(const char* text) { return C().ConvCode.contains(QLatin1String(text)); }
bool ConvExactMQ() { return SameCode(C().ConvCode, "MQ") || SameCode(C().ConvCode, "FMQ"); }

// Mid-quarter first-year disposal: the factor the rate is multiplied by
// (table form) or the rate's replacement (formula form).
long double MidQuarterFirstYearDisposal(long double r, bool isMQ, bool tableForm, long double h)
{
    if (!isMQ)
        return 0;
    // Only fiscal years up to 1989, and a 1990 year that ends in December, give a deduction here;
    // later ones give 0.
    const int fy = FiscalYr();
    if (fy == 1990 && C().FyEndMonth < 12)
        return 0;
    if (fy > 1990)
        return 0;
    const int fmD = FmD();
    long double x;
    // A disposal in the first quarter must have been placed in service in that same quarter, so
    // nothing is left to deduct.
    if (fmD <= 3) return 0;
    // x is the part of the year after the middle of the disposal quarter, so h - x is the time
    // held. With h 0.875 and a disposal in fiscal month 8, that is 0.875 - 0.375 = 0.5 of the
    // year.
    if (fmD <= 6) x = 0.625L;
    else if (fmD <= 9) x = 0.375L;
    else x = 0.125L;
    return tableForm ? r * (h - x) : (h - x) * (h * r);
}

// The part of the year up to the middle of the quarter of disposal: fiscal month 5 lies in the
// second quarter, whose middle is 4.5 of 12 months, or 0.375.
long double QuarterOfDisposalFactor()
{
    const int fmD = FmD();
    if (fmD <= 3) return 0.125L;
    if (fmD <= 6) return 0.375L;
    if (fmD <= 9) return 0.625L;
    return 0.875L;
}

// Year-of-disposal factor of the MACRS formula calculators.
long double FormulaDisposalYear(long double r, bool isMQ)
{
    const TDateValue disp = AssetDate(TAssetCol::DISP_DATE);
    if (!isMQ) {
        // Mid-month property is held to the middle of its month: a disposal in fiscal month 4
        // gives 3.5 / 12 of the year's rate.
        if (ConvHas("MM"))
            return (FmD() - 0.5L) / 12.0L * r;
        // When a full year's rate would already use up the limit, the rate is not halved; the cap
        // then leaves just the rest.
        if (ReachesLimitOnDisposal(true, static_cast<double>(r)))
            return r;
        const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
        // Dividing by 720 is half of a 360-day year: a short year of 180 days gives a quarter of
        // the full rate.
        if (ClientFlag(TClientCol::SHORTYR) && !ProjectionMode && C()._ShortYrSt <= serv &&
            serv <= C()._ShortYrEn)
            return C()._SyLen / 720.0L * r;
        if (ClientFlag(TClientCol::SHORTYR2) && !ProjectionMode && C()._ShortYrSt2 <= disp &&
            disp <= C()._ShortYrEn2)
            return C()._SyLen / 720.0L * r;
        return r * 0.5L;
    }
    // Window 0 means the disposal lies in no short year. In one, the quarters of that short year
    // take the place of the fixed quarter factors.
    const int w = ShortYearWindow(disp);
    if (w == 1)
        return ShortYearQuarters(0) * r;
    if (w == 2)
        return ShortYearQuarters(1) * r;
    return r * QuarterOfDisposalFactor();
}

} // namespace

// Hands back the deduction already stored in the book, from the short-year column or the column of
// the year in hand. A column number other than 1 or 2 gives 0. The context's Deduction and Rate
// are left as they are.
double CalcNone()
{
    if (CalcRunFlags._ShortYr) {
        if (C().ShortYearSlot == 1) return BookNumber(TBookCol::SYDED_);
        if (C().ShortYearSlot == 2) return BookNumber(TBookCol::SYDED2_);
        return 0;
    }
    if (C().YearColumn == 1) return BookNumber(TBookCol::DED1_);
    if (C().YearColumn == 2) return BookNumber(TBookCol::DED2_);
    return 0;
}

// Tells whether a full year's rate R would use up the depreciable limit. With 9,000 of 10,000
// taken and R 0.5, the remaining balance leads to 9,500 and false, the full basis to 14,000 and
// true.
bool ReachesLimitOnDisposal(bool OnRemaining, double R)
{
    // For vehicles of types A and T the yearly limit decides what is taken, so the rate alone
    // cannot tell that the asset is finished.
    const QString lp = ListProp();
    if (SameCode(lp, "A") || SameCode(lp, "T"))
        return false;
    if (AssetDate(TAssetCol::DISP_DATE) == 0)
        return false;
    const long double amount = OnRemaining ? C().Accum + R * (C().Basis - C().Accum) : C().Accum + R * C().Basis;
    return Cents(std::fabs(amount)) >= std::fabs(C().DepreciableLimit);
}

void ServiceMonthCount(int& Months, int Month, bool SecondShortYear)
{
    // Service up to day 15 counts the month in full; for the method AMORT only service on day 1
    // does.
    const int startDay = SameCode(C().MethodCode, "AMORT") ? 1 : 15;
    const int endMonth =
        ValueToDate(ClientDate(SecondShortYear ? QStringLiteral("SHORTYREN2") : QStringLiteral("SHORTYREN"))).month();
    // In a calendar year with a short year ending in September, service on March 10 gives 9 + 1 -
    // 3 = 7 months, March to September. The other branch counts up to the month of disposal, less
    // one month when the service day is early enough.
    if (C().FirstYear)
        Months = FiscalMonthOf(C().FyEndMonth, endMonth) + (C().ServDay <= startDay ? 1 : 0) -
                 FiscalMonthOf(C().FyEndMonth, Month);
    else
        Months = FiscalMonthOf(C().FyEndMonth, Month) - (C().ServDay <= startDay ? 1 : 0);
    // The months already allow for the short year. If the factor stayed below 1, CalcSL would
    // replace them further down with the months of the whole short year.
    C()._SYRate = 1;
}

// Straight line counted in months: finds the month the life ends, then the months that fall in
// this year, and takes that share of the limit. The later cases replace the months of the earlier
// ones, so their order decides which rule wins.
double CalcSL()
{
    TCalcContext& c = C();
    if (c.Life > 100)
        throw EEngineError(QStringLiteral("Period for Asset ") + AssetText(TAssetCol::ASSET_ID) +
                           QStringLiteral(" is ") + QString::number(static_cast<double>(c.Life)) +
                           QStringLiteral(". Please correct."));
    long double n = RoundHalfEven(c.Life * 12);
    int months = 12;
    long double mqMonths = -1;
    const int s = S13(), fmS = FmS();

    // The first month of depreciation and the month after the last, counted in months (the
    // first of a month is never moved by adding months); QDate counts where a year before 1
    // would come in, as it has no year 0.
    int sM = 0, eY = 0, eM = 0;
    // Months since year 0. Service on 2020-03-20 gives 24243, so depreciation starts in April
    // 2020; with a five-year life the month after the last is April 2025.
    const qint64 firstMonth = qint64(c.ServYear) * 12 + (c.ServMonth - 1) + (c.ServDay > 15 ? 1 : 0);
    const qint64 endMonth = firstMonth + static_cast<int>(n);
    if (c.ServYear >= 1 && c.ServMonth >= 1 && c.ServMonth <= 12 && firstMonth >= 12 && endMonth >= 12) {
        sM = int(firstMonth % 12) + 1;
        eY = int(endMonth / 12);
        eM = int(endMonth % 12) + 1;
    } else {
        QDate start(c.ServYear, c.ServMonth, 1);
        if (c.ServDay > 15)
            start = start.addMonths(1);
        const QDate end = start.addMonths(static_cast<int>(n));
        sM = start.month();
        eY = end.year();
        eM = end.month();
    }
    int fM = 12;
    // Without a fiscal year end in the company row, fM stays 12, the calendar year.
    if (const TDateValue fyEnd = ClientDate(TClientCol::FYR_END)) {
        int y = 0, d = 0;
        SplitDateValue(fyEnd, y, fM, d);
    }
    const int range = static_cast<int>(ClientNumber(TClientCol::RANGE));
    const int range2 = static_cast<int>(ClientNumber(TClientCol::RANGE2));
    const bool rangeCond = (range == 0 && range2 == 0) || range == 2 || range2 == 2;
    // The calendar year the calculation year begins in, the years of the end being counted so.
    const int calcYear = fM != 12 ? c.CalcYear - TaxYearShiftOfYear(c.CalcYear) : c.CalcYear;
    if (c.Life > 0 && c.DepreciableLimit > 0) {
        // In a year ending in June, a life ending in April 2025 belongs to the fiscal year begun
        // in 2024, so the end year goes back by one. The line after next then turns April into
        // fiscal month 10.
        if (fM != 12 && eM <= fM && rangeCond)
            --eY;
        if (calcYear == eY && fM < 12 && rangeCond)
            eM = FiscalMonthOf(fM, eM);
    } else if (c.FyEndMonth != 12 && c.ServMonth <= c.FyEndMonth &&
               (c.ServMonth != c.FyEndMonth || c.ServDay <= c.FyEndDay)) {
        --eY;
    }

    if (calcYear == eY) {
        if (c.FyEndMonth < 12 && range == 0 && range2 == 0) {
            months = 12 - sM + eM;
        } else {
            // eM is the month after the last, so this can be one month too many. CapAndRate cuts
            // the amount to what is left: in the April 2025 example three months remain, though
            // four are counted.
            months = eM;
            int startMonth = -1;
            // A short year whose range is 2 moves the start of the count to its own last month;
            // when both qualify, the second one counts.
            if (range == 2 && ClientFlag(TClientCol::SHORTYR))
                startMonth = ValueToDate(ClientDate(TClientCol::SHORTYREN)).month();
            if (range2 == 2 && ClientFlag(TClientCol::SHORTYR2))
                startMonth = ValueToDate(ClientDate(TClientCol::SHORTYREN2)).month();
            if (startMonth > 0)
                months = eM - startMonth + 12;
            // The life ended before the disposal, so the disposal must not set the months again
            // below. This changes the context, and code that reads the flag later sees it too.
            if (c.DisposedThisYear && eM < c.DispMonth)
                c.DisposedThisYear = false;
        }
    } else if (calcYear > eY) {
        // Past the end of the life no month is left. An amount not yet taken can still come
        // through the branch for prior depreciation below.
        months = 0;
    }

    if (c.FirstYear && c.DisposedThisYear) {
        // Both the month of service and the month of disposal count: March 10 to August of a
        // calendar year is 8 + 13 - 3 - 12 = 6 months.
        months = FmD() + s - fmS - 12;
    } else if (c.FirstYear) {
        const int w = ShortYearWindow(AssetDate(TAssetCol::SERV_DATE));
        if (w)
            ServiceMonthCount(months, c.ServMonth, w == 2);
        else if (AmtBookTyped({"NL"})) {
            // The total months and the months in service are both halved, in whole months: 9
            // months become 4.
            n = Trunc(n / 2);
            months = (s - fmS) / 2;
        } else if (ConvExactMQ()) {
            // A book set to the mid-quarter convention takes the months from the middle of
            // the quarter of service: 10.5, 7.5, 4.5 or 1.5.
            mqMonths = 12.0L * ConvFraction();
        } else
            months = s - fmS;
    } else if (c.DisposedThisYear) {
        if (AmtBookTyped({"NR", "NL"})) {
            // With no months to divide by, the block that works out d is skipped and the deduction
            // stays 0.
            n = 0;
        } else if (const int w = ShortYearWindow(AssetDate(TAssetCol::DISP_DATE))) {
            ServiceMonthCount(months, c.DispMonth, w == 2);
        } else {
            months = FmD();
            const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
            const TDateValue en = ClientDate(TClientCol::SHORTYREN);
            const TDateValue en2 = ClientDate(TClientCol::SHORTYREN2);
            if ((ClientFlag(TClientCol::SHORTYR) && (range == 2 || range == 3) && serv <= en) ||
                (ClientFlag(TClientCol::SHORTYR2) && (range2 == 2 || range2 == 3) && en < serv && serv <= en2))
                months = FiscalMonthOf(fM, c.DispMonth);
        }
    }
    if (c._SYRate < 1) {
        // In a short year its length decides: a factor of 0.5 gives 6 months whatever was counted
        // above. After ServiceMonthCount the factor is 1 and the count stands.
        months = static_cast<int>(RoundHalfEven(c._SYRate * 12));
        mqMonths = -1;
    }

    double d = 0;
    if (n > 0) {
        const double monthly = Cents(c.DepreciableLimit / n);
        // With prior depreciation and no disposal, the months come from the amount left instead of
        // the dates. At 200 a month and 600 left that is 3 months, and never more than 12.
        if (c.Prior > 0 && c.DispYear == 0 && monthly > 0 && c.Accum < c.DepreciableLimit) {
            months = static_cast<int>(std::min<long double>(RoundHalfEven((c.DepreciableLimit - c.Accum) / monthly), 12));
            mqMonths = -1;
        }
        // The year's share of the amount, rounded once: twelve rounded months would drift
        // by up to six cents a year (62,000 over five years is 12,400.00, not 12 x 1,033.33).
        d = Cents(c.DepreciableLimit * (mqMonths >= 0 ? mqMonths : static_cast<long double>(months)) / n);
    }
    if (std::fabs(d) < 0.0001)
        d = 0;
    ApplyListedLimits(d);
    return CapAndRate(d);
}

// Straight line on the life in whole months. Raw returns before the vehicle limits, the allowance
// and the cap; CalcDB uses it that way, after putting the remaining amount and life into the
// context.
double CalcSFW(bool Raw)
{
    TCalcContext& c = C();
    long double r = 1.0L / c.Life;
    const int s = S13(), fmS = FmS();
    if (c.FirstYear && c.DisposedThisYear) {
        r = (FmD() + s - fmS - 12) / 12.0L * r;
    } else if (c.FirstYear) {
        if (const int w = ShortYearWindow(AssetDate(TAssetCol::SERV_DATE)))
            ServiceMonths(r, c.ServMonth, w == 2);
        else if (AmtBookTyped({"NL"}))
            r = r * 0.5L;
        else
            r = (s - fmS) / 12.0L * r;
    } else if (c.DisposedThisYear) {
        if (AmtBookTyped({"NR", "NL"}))
            r = 0;
        else if (const int w = ShortYearWindow(AssetDate(TAssetCol::DISP_DATE)))
            ServiceMonths(r, c.DispMonth, w == 2);
        else
            r = FmD() / 12.0L * r;
    }
    static const BonusList lists[] = {
        {",30SFW,30LZS,", Bonus30, 0}, {",50SFW,50LZS,", Bonus50, 0}, {",40SFW,", Bonus40, 0},
        {",50GOS,", BonusGOZone, 0},
    };
    // The special allowance comes off before the rate is applied, so the same amount is not
    // depreciated twice. CommonEnding needs b again for the cap.
    const double b = SumBonus(lists, 4, c.DepreciableLimit);
    const double d = Cents((c.DepreciableLimit - b) * r);
    c.Deduction = d;
    if (Raw)
        return d;
    return CommonEnding(d, b, true);
}

// Works from the basis and has no allowance, vehicle limit or _SYRate factor of its own. A month
// of service counts only when it begins on day 1, and the month of disposal does not count.
double CalcAmort()
{
    TCalcContext& c = C();
    long double r = 1.0L / c.Life;
    const int m = c.ServDay == 1 ? 13 : 12;
    const int fmS = FmS();
    if (c.FirstYear && c.DisposedThisYear) {
        r = (c.ServDay == 1 ? FmD() - fmS : FmD() - fmS - 1) / (c.Life * 12);
    } else if (c.FirstYear) {
        if (const int w = ShortYearWindow(AssetDate(TAssetCol::SERV_DATE)))
            ServiceMonths(r, c.ServMonth, w == 2);
        else
            r = (m - fmS) / (c.Life * 12);
    } else if (c.DisposedThisYear) {
        if (const int w = ShortYearWindow(AssetDate(TAssetCol::DISP_DATE)))
            ServiceMonths(r, c.DispMonth, w == 2);
        else
            r = (FmD() - 1) / (c.Life * 12);
    }
    return CapAndRate(Cents(c.Basis * r));
}

// Declining balance on what is left, with a change to straight line steered by the book's EXTLIFE.
// The change is written into the book, so later years depend on earlier ones having been
// calculated in order.
double CalcDB(double Factor)
{
    TCalcContext& c = C();
    const long double u = UseRatio();
    const long double salvage = AssetNumber(TAssetCol::SALV_VAL) * u;
    long double r = Factor / c.Life;
    const int s = S13(), fmS = FmS();
    if (c.FirstYear && c.DisposedThisYear) {
        r = (FmD() + s - fmS - 12) / 12.0L * r;
    } else if (c.FirstYear) {
        if (const int w = ShortYearWindow(AssetDate(TAssetCol::SERV_DATE)))
            ServiceMonths(r, c.ServMonth, w == 2);
        else
            r = (s - fmS) / 12.0L * r;
    } else if (c.DisposedThisYear) {
        if (const int w = ShortYearWindow(AssetDate(TAssetCol::DISP_DATE)))
            ServiceMonths(r, c.DispMonth, w == 2);
        else
            r = FmD() / 12.0L * r;
    }

    const long double L0 = Trunc(c.Life);
    const long double f = c.Life - L0;
    // Past the whole years of the life only the months the first year did not use remain. A
    // five-year asset placed in service on April 10 has (4 - 13 + 12) / 12, three months, in its
    // sixth year.
    if (L0 < c.RecoveryYear) {
        if (c.RecoveryYear == L0 + 1) {
            // A first year that began in the year's first month leaves this year only the life's
            // fraction (none for a whole-year life: the life ended with the year before).
            const bool partial = fmS == 1 || (fmS >= 2 && fmS <= 6) || (fmS >= 7 && f == 0);
            if (partial)
                r = (fmS - s + 12 + 12 * f) / 12.0L * r;
        } else if (c.RecoveryYear == L0 + 2) {
            // A life of 5.5 years begun on September 10 reaches into a seventh year for (9 - 13 +
            // 6) / 12, two months. Otherwise nothing is left by then.
            r = (f == 0.5L && fmS > 6) ? (fmS - s + 6) / 12.0L * r : 0;
        } else {
            r = 0;
        }
    }
    const double DB = Cents((c.DepreciableLimit - c.Accum) * r);

    // Zero or less means no change to straight line. A fraction means it was made already, and
    // holds the years left then divided by 1000: 99.0045 stands for 4.5 years. Of the whole
    // numbers, only 22 and 99 can start the change.
    long double q = BookNumber(TBookCol::EXTLIFE);
    double d;
    // CalcSFW takes its amount and life from the context. Both are replaced for the call and put
    // back afterwards, because the cap below needs the asset's own values.
    const double savedLimit = c.DepreciableLimit;
    const long double savedLife = c.Life;
    if (q <= 0) {
        d = DB;
    } else if (q != Trunc(q)) {
        // Already switched: straight line of the amount left at the switch over the life left then.
        c.DepreciableLimit = BookNumber(TBookCol::SYBASIS);
        c.Life = (q - Trunc(q)) * 1000;
        d = CalcSFW(true);
        c.DepreciableLimit = savedLimit;
        c.Life = savedLife;
    } else {
        const long double syear = BookNumber(TBookCol::SYEAR_);
        // At least 1 for the amount, and likewise for the life below, so the straight line is
        // never worked out on a zero or negative remainder.
        const long double R = std::max<long double>(c.DepreciableLimit - c.Accum - salvage, 1);
        // Life 5 in recovery year 3 leaves 3 years, plus the months the first year lacked: service
        // on July 10 adds 6 / 12, so 3.5.
        long double RL = c.Life - (c.RecoveryYear - 1);
        if (AmtBookTyped({"NL"}))
            RL += 0.5L;
        else if (!(fmS == 1 && s == 13))
            RL += (fmS - s + 12) / 12.0L;
        RL = std::max<long double>(RL, 1);
        c.DepreciableLimit = static_cast<double>(R);
        c.Life = RL;
        if (q == 22) {
            // With 22 the change comes in the recovery year named by SYEAR_, whichever deduction
            // is larger; before that the declining balance is kept.
            if (std::llround(static_cast<double>(syear)) == c.RecoveryYear) {
                d = CalcSFW(true);
                SetBookNumber(TBookCol::SYBASIS, static_cast<double>(R));
                SetBookNumber(TBookCol::EXTLIFE, static_cast<double>(22 + RL / 1000));
            } else {
                d = DB;
            }
        } else if (q == 99) {
            const double S = CalcSFW(true);
            // With 99 the change comes in the first year in which the straight line is at least as
            // large. Only then are the amount and years left stored, so while the declining
            // balance leads the book is not touched.
            if (DB > S) {
                d = DB;
            } else {
                d = S;
                SetBookNumber(TBookCol::SYBASIS, static_cast<double>(R));
                SetBookNumber(TBookCol::SYEAR_, static_cast<double>(RL));
                SetBookNumber(TBookCol::EXTLIFE, static_cast<double>(99 + RL / 1000));
            }
        } else {
            d = DB;
        }
        c.DepreciableLimit = savedLimit;
        c.Life = savedLife;
    }

    ApplyListedLimits(d);
    // Salvage is held back here, so the accumulated amount stops at the limit less salvage.
    if (Cents(std::fabs(c.Accum + d)) > Cents(std::fabs(c.DepreciableLimit - salvage)))
        d = Cents(c.DepreciableLimit - salvage - c.Accum);
    c.Deduction = d;
    c.Rate = RateOf(d);
    return d;
}

// The life's years do not match tax years unless service began with the year, so each later year
// takes the end of one digit's share and the start of the next.
double CalcSYD()
{
    TCalcContext& c = C();
    const int s = S13(), fmS = FmS();
    const long double k = c.RecoveryYear - 1;
    const long double n = c.Life - k;
    // The sum of the digits: 15 for a life of 5, so the first full year is 5 / 15.
    const long double S = (c.Life * c.Life + c.Life) * 0.5L;
    const long double share = (s - fmS) / 12.0L;
    double d = 0, A = 0, P = 0;
    if (n <= 0) {
        // After the life has run out, whatever is left is taken at once.
        d = c.Accum >= c.DepreciableLimit ? 0 : Cents(c.DepreciableLimit - c.Accum);
    } else {
        long double f = n / S;
        const long double g = (n + 1) / S;
        if (c.FirstYear)
            f = share * f;
        A = Cents(c.Basis * f);
        f = RoundRate6(f);
        if (c.FirstYear) {
            d = A;
            if (c.DisposedThisYear) {
                // Months of the year applied to the year's full fraction.
                const long double months = s + FmD() - fmS - 12;
                // Service on July 10 and a disposal in October of the same calendar year is 13 +
                // 10 - 7 - 12 = 4 months of the first digit's share.
                const long double fraction = RoundRate6(months / 12.0L * (n / S));
                d = Cents(fraction * c.Basis);
            }
        } else {
            P = Cents(c.Basis * g);
            // A basis of 15,000 over 5 years from July 10: the first year is half of 5,000, the
            // second is 2,500 of that share and half of the next 4,000, together 4,500.
            d = (P - Cents(share * P)) + Cents(share * A);
        }
    }
    if (c.DisposedThisYear && !c.FirstYear) {
        const int fmD = FmD();
        // Before the month of service comes round, the old share P is still running. After it, the
        // rest of P is taken whole, plus the months of the new share A: for July service and a
        // September disposal, three.
        if (fmD < fmS)
            d = Cents(fmD / 12.0L * P);
        else
            d = P - Cents(share * P) + Cents((s + fmD - fmS - 12) / 12.0L * A);
    }
    d = Cents(d);
    ApplyListedLimits(d);
    return CapAndRate(d);
}

// Starts from the rate SetTableRate left in TRate and cuts it for a disposal. At the end TRate is
// overwritten with the rate actually achieved, so the table rate must be set again before each
// call.
double CalcTable()
{
    TCalcContext& c = C();
    const QString cls = TaxClass();
    const long double h = ConvFraction();
    const int fmS = FmS();
    long double t = c.TRate;
    const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
    static const TDateValue june23_1984 = D(1984, 6, 23);
    if (c.FirstYear && c.DisposedThisYear) {
        if ((SameCode(cls, "15A") && AmtType() != QLatin1String("LP")) || SameCode(cls, "18A") ||
            SameCode(cls, "19A"))
            t = (FmD() - fmS) / 12.0L * t;
        else if (c.IsMacrs && ConvHas("MQ"))
            t = MidQuarterFirstYearDisposal(t, true, true, h);
        else if (c.IsMacrs && ConvHas("MM") && c.Life > 0)
            // Mid-month to mid-month of the straight-line year: the first year's table rate
            // already holds only the months after service.
            t = (FmD() - fmS) / (12.0L * c.Life);
        else if (ConvHas("MM"))
            t = (FmD() - fmS) / 12.0L * t;
        else
            t = 0;
    } else if (c.DisposedThisYear) {
        if (c.IsMacrs) {
            // A mid-quarter asset that reaches its limit falls through all three tests and keeps
            // the full rate; CommonEnding then trims the amount to what is left.
            if (ConvHas("MQ") && !ReachesLimitOnDisposal(false, static_cast<double>(t)))
                t = t * QuarterOfDisposalFactor();
            else if (ConvHas("MM"))
                t = (FmD() - 0.5L) / 12.0L * t;
            else if (!ReachesLimitOnDisposal(false, static_cast<double>(t)) && !ConvHas("MQ"))
                t = t * 0.5L;  // the half-year conventions are halved too (see the report)
        } else if (IsAcrsClass(cls)) {
            // These classes count full months before the month of disposal: June gives 5 / 12. The
            // 18A and 19A property from June 23, 1984 on counts half of that month too, 5.5 / 12.
            // Other ACRS classes get nothing in the year of disposal.
            if ((SameCode(cls, "15A") && AmtType() != QLatin1String("LP")) ||
                (SameCode(cls, "18A") && serv < june23_1984))
                t = (FmD() - 1) / 12.0L * t;
            else if (SameCode(cls, "18A") || (SameCode(cls, "19A") && serv >= june23_1984))
                t = (FmD() - 0.5L) / 12.0L * t;
            else
                t = 0;
        } else {
            t = 0;
        }
    }
    c.TRate = static_cast<double>(t);
    // The allowance the table's rate is applied after (the basis is reduced by the whole
    // allowance), and the allowance as taken, which for a listed vehicle is what its first-year
    // limit leaves room for.
    static const BonusList basisLists[] = {
        {",30SDA,30S15,30SSL,30LIP,30LZ,30LZN,30LZR,30ASD,30ALZ,", Bonus30, 0},
        {",40SDA,40S15,40SSL,40LIP,40LZ,40LZN,40LZR,40ASD,40ALZ,", Bonus40, 2},
        {",50SDA,100SD,50S15,50SSL,50LIP,50LZ,50LZN,50LZR,50ASD,50ALZ,", Bonus50, 2},
        {",80SDA,80S15,80SSL,", Bonus80, 2},
        {",60SDA,60S15,60SSL,", Bonus60, 2},
        {",GOLIP,50GO,50GON,50GOR,", BonusGOZone, 0},
        {",20SDA,20S15,20SSL,", Bonus20, 2},
    };
    static const BonusList takenLists[] = {
        {",30SDA,30S15,30SSL,30LIP,30LZ,30LZN,30LZR,30ASD,30ALZ,", Bonus30, 0},
        {",40SDA,40S15,40SSL,40LIP,40LZ,40LZN,40LZR,40ASD,40ALZ,", Bonus40, 1},
        {",50SDA,100SD,50S15,50SSL,50LIP,50LZ,50LZN,50LZR,50ASD,50ALZ,", Bonus50, 1},
        {",80SDA,80S15,80SSL,", Bonus80, 1},
        {",60SDA,60S15,60SSL,", Bonus60, 1},
        {",GOLIP,50GO,50GON,50GOR,", BonusGOZone, 0},
        {",20SDA,20S15,20SSL,", Bonus20, 1},
    };
    // Both arrays must keep the same families; they differ in the mode handed to the allowance
    // routines. The 7 is their length and must follow when a row is added.
    const double bBasis = SumBonus(basisLists, 7, c.Basis);
    const double b = SumBonus(takenLists, 7, c.Basis);
    double d0 = Cents((c.Basis - bBasis) * t);
    // A listed vehicle the limits held back recovers what is left after its recovery period,
    // as much each year as that year's limit allows.
    const QString lp = ListProp();
    // A rate of 0 alone is not enough, since a missing table entry gives 0 too. With a life of 5
    // this begins in recovery year 7, and ApplyListedLimits then holds the amount to that year's
    // limit.
    if ((SameCode(lp, "A") || SameCode(lp, "T")) && c.IsMacrs && !c.FirstYear && !c.DisposedThisYear && t == 0 &&
        c.RecoveryYear > c.Life + 1)
        d0 = Cents(c.DepreciableLimit - c.Accum - b);
    const double d = CommonEnding(d0, b, true);
    c.TRate = static_cast<double>(RateOf(d));
    c.Rate = c.TRate;
    return d;
}

namespace {
// Months from one day number to a later one: whole months, and the days beyond them as a part
// of a 30-day month.
long double MonthsBetween(TDateValue from, TDateValue to)
{
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    SplitDateValue(from, y1, m1, d1);
    SplitDateValue(to, y2, m2, d2);
    // The parts may be negative and still add up: March 16, 2020 to January 1, 2021 is 12 - 2 -
    // 0.5 = 9.5 months.
    return (y2 - y1) * 12.0L + (m2 - m1) + (d2 - d1) / 30.0L;
}

// The recovery period still open at the start of the year, in years. Counted in recovery
// years it is 1 - h + life - (recovery year - 1); but a short tax year the asset was in service
// through is only the part of a year its months make, not a recovery year, so once one lies
// behind the year the period is measured by the calendar: the life less h and the time from the
// end of the asset's first year to the start of this one.
long double RecoveryPeriodLeft(long double h)
{
    const TCalcContext& c = C();
    // With h 0.5 and a life of 5, the second year has 0.5 + 4 = 4.5 years left.
    const long double counted = 1 - h + (c.Life - (c.RecoveryYear - 1));
    if (c.FirstYear)
        return counted;
    // The start of the year being calculated: a short year's own start, else the company's
    // fiscal year named by the year it begins in.
    TDateValue yearStart = 0;
    if (CalcRunFlags._ShortYr) {
        yearStart = ClientDate(c._ShortYrGroup == 1 ? TClientCol::SHORTYRST2 : TClientCol::SHORTYRST);
    } else {
        int y = 0, m = 12, d = 31;
        if (const TDateValue fyEnd = ClientDate(TClientCol::FYR_END))
            SplitDateValue(fyEnd, y, m, d);
        const int y0 = m == 12 ? c.CalcYear : c.CalcYear - TaxYearShiftOfYear(c.CalcYear);
        if (m == 12)
            yearStart = DateValueOf(y0, 1, 1);
        else
            yearStart = DateValueOf(y0, m, std::min(d, DaysInMonth4000(m, y0))) + 1;
    }
    const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
    bool shortYearBehind = false;
    for (int k = 0; k < 2; ++k) {
        if (!ClientFlag(k == 0 ? TClientCol::SHORTYR : TClientCol::SHORTYR2))
            continue;
        const TDateValue st = ClientDate(k == 0 ? TClientCol::SHORTYRST : TClientCol::SHORTYRST2);
        const TDateValue en = ClientDate(k == 0 ? TClientCol::SHORTYREN : TClientCol::SHORTYREN2);
        // Only a short year that began after the asset was in service and ended before this year
        // counts; one the asset was placed in service during is its first year.
        if (st && en && serv < st && en < yearStart)
            shortYearBehind = true;
    }
    if (!shortYearBehind || !yearStart)
        return counted;
    // The end of the asset's first year, by the fiscal year it was placed in service in.
    TDateValue firstEnd = DateValueOf(c.ServYear, c.FyEndMonth, std::min<int>(c.FyEndDay, DaysInMonth4000(c.FyEndMonth, c.ServYear)));
    // Service after the fiscal year end belongs to the year that closes one year later.
    if (firstEnd < serv)
        firstEnd = DateValueOf(c.ServYear + 1, c.FyEndMonth,
                               std::min<int>(c.FyEndDay, DaysInMonth4000(c.FyEndMonth, c.ServYear + 1)));
    const long double behind = MonthsBetween(firstEnd + 1, yearStart) / 12.0L;
    // Life 5, h 0.5 and nine months between the first year's end and this year's start leave 5 -
    // 0.5 - 0.75 = 3.75 years. The result may fall below 1; MacrsSL takes care of that.
    return c.Life - h - behind;
}

// The MACRS straight line with the convention's fraction h of the first year already known.
double MacrsSL(bool Raw, long double h)
{
    TCalcContext& c = C();
    // At least 1, so the rate never passes 100 percent and the last year takes all that is left.
    const long double m = std::max<long double>(1, RecoveryPeriodLeft(h));
    long double r = 1.0L / m;
    if (c.FirstYear && c.DisposedThisYear) {
        if (ShortYearWindow(AssetDate(TAssetCol::SERV_DATE)))
            r = 0;
        else
            r = MidQuarterFirstYearDisposal(r, ConvHas("MQ"), false, h);
    } else if (c.FirstYear) {
        // The first year takes h of one life year. At 10,000, h 0.5 and life 5 that is 1,000; the
        // second year takes 9,000 / 4.5 = 2,000, so the full years stay level.
        r = h / c.Life;
    } else if (c.DisposedThisYear) {
        r = FormulaDisposalYear(r, ConvHas("MQ"));
    }
    static const BonusList lists[] = {
        {",30LIP,30LZN,30LZR,30ASD,30ALZ,30SDA,30S15,30SSL,30LZ,", Bonus30, 1},
        {",40LIP,40ASD,40SDA,40S15,40SSL,", Bonus40, 1},
        {",50LIP,50LZN,50LZR,50ASD,50ALZ,50SDA,100SD,50S15,50SSL,50LZ,", Bonus50, 1},
        {",80SDA,80S15,80SSL,", Bonus80, 1},
        {",60SDA,60S15,60SSL,", Bonus60, 1},
        {",50GON,50GOR,50GO,", BonusGOZone, 0},
        {",20SDA,20S15,20SSL,", Bonus20, 1},
    };
    static const BonusList basisLists[] = {
        {",30LIP,30LZN,30LZR,30ASD,30ALZ,30SDA,30S15,30SSL,30LZ,", Bonus30, 1},
        {",40LIP,40ASD,40SDA,40S15,40SSL,", Bonus40, 2},
        {",50LIP,50LZN,50LZR,50ASD,50ALZ,50SDA,100SD,50S15,50SSL,50LZ,", Bonus50, 2},
        {",80SDA,80S15,80SSL,", Bonus80, 2},
        {",60SDA,60S15,60SSL,", Bonus60, 2},
        {",50GON,50GOR,50GO,", BonusGOZone, 0},
        {",20SDA,20S15,20SSL,", Bonus20, 2},
    };
    const double b = SumBonus(lists, 7, c.DepreciableLimit);
    double d = Cents((c.DepreciableLimit - c.Accum - b) * r);
    // A listed vehicle whose first-year limit held its allowance back: the straight line of the
    // basis less the whole allowance, as if no limit had cut an earlier year (see CalcMacrsDB).
    if (!Raw && !c.FirstYear && !c.DisposedThisYear && !CalcRunFlags._ShortYr && !ClientFlag(TClientCol::SHORTYR) &&
        !ClientFlag(TClientCol::SHORTYR2) && c.RecoveryYear <= c.Life + 1 &&
        (SameCode(ListProp(), "A") || SameCode(ListProp(), "T"))) {
        const double bBasis = SumBonus(basisLists, 7, c.DepreciableLimit);
        // Equal amounts mean no limit cut the allowance, and the figure already worked out stands.
        if (bBasis != b) {
            long double balance = c.DepreciableLimit - bBasis;
            // Replays the earlier years from the reduced basis with the same divisors as
            // RecoveryPeriodLeft, each rounded to cents. The accumulated amount cannot be used
            // here because it holds deductions the limits have cut.
            for (int k = 1; k < c.RecoveryYear; ++k)
                balance -= Cents(balance * (k == 1 ? h / c.Life : 1.0L / std::max<long double>(1, 1 - h + c.Life - (k - 1))));
            d = Cents(balance * r);
        }
    }
    c.Deduction = d;
    // CalcMacrsDB needs only the bare figure to compare with; it applies the limits, the allowance
    // and the cap itself.
    if (Raw)
        return d;
    return CommonEnding(d, b, true);
}

} // namespace

double CalcMacrsSL(bool Raw) { return MacrsSL(Raw, ConvFraction()); }

// Declining balance, or the straight line of what is left once that is larger. Listed property not
// used more than 50 percent for business gets the straight line from the start.
double CalcMacrsDB(double Factor)
{
    TCalcContext& c = C();
    const QString lp = ListProp();
    if (!(SameCode(lp, "N") || c.BusUse > 50))
        return CalcMacrsSL(false);
    const long double h = ConvFraction();
    long double r = Factor / c.Life;
    // Counted from the asset's fiscal year, 1 for the first; the replay and the fixed rates below
    // use it instead of RecoveryYear.
    const int y = c.CalcYear - FiscalYr() + 1;
    if (c.FirstYear && c.DisposedThisYear) {
        if (ShortYearWindow(AssetDate(TAssetCol::SERV_DATE)))
            r = 0;
        else
            r = MidQuarterFirstYearDisposal(r, ConvExactMQ(), false, h);
    } else if (c.FirstYear) {
        r = h * r;
    } else if (c.DisposedThisYear) {
        r = FormulaDisposalYear(r, ConvExactMQ());
    }
    static const BonusList lists[] = {
        {",30SDA,30S15,30LZ,", Bonus30, 1}, {",40SDA,40S15,", Bonus40, 1}, {",50SDA,100SD,50S15,50LZ,", Bonus50, 1},
        {",80SDA,80S15,", Bonus80, 1},      {",60SDA,60S15,", Bonus60, 1}, {",50GO,", BonusGOZone, 0},
        {",20SDA,20S15,", Bonus20, 1},
    };
    static const BonusList basisLists[] = {
        {",30SDA,30S15,30LZ,", Bonus30, 1}, {",40SDA,40S15,", Bonus40, 2}, {",50SDA,100SD,50S15,50LZ,", Bonus50, 2},
        {",80SDA,80S15,", Bonus80, 2},      {",60SDA,60S15,", Bonus60, 2}, {",50GO,", BonusGOZone, 0},
        {",20SDA,20S15,", Bonus20, 2},
    };
    const double b = SumBonus(lists, 7, c.DepreciableLimit);
    double DB = Cents((c.DepreciableLimit - c.Accum - b) * r);
    // The straight-line comparison has the same convention: its fraction is not worked out again.
    double S = MacrsSL(true, h);
    // A listed vehicle whose first-year limit held its allowance back: the regular deduction is
    // the one otherwise allowable, figured on the basis less the whole allowance as if no limit had
    // cut an earlier year; what the limits held back comes after the recovery period.
    const double bBasis = (SameCode(lp, "A") || SameCode(lp, "T")) ? SumBonus(basisLists, 7, c.DepreciableLimit) : b;
    if (bBasis != b && !c.FirstYear && !c.DisposedThisYear && !CalcRunFlags._ShortYr && !ClientFlag(TClientCol::SHORTYR) &&
        !ClientFlag(TClientCol::SHORTYR2) && y <= c.Life + 1) {
        long double balance = c.DepreciableLimit - bBasis;
        // Each earlier year takes the larger of the two methods, as the asset would have. With
        // 10,000, life 5, h 0.5 and factor 2, the years take 2,000 and 3,200, so the third starts
        // from 4,800.
        for (int k = 1; k < y; ++k) {
            const long double db = balance * (k == 1 ? h * Factor / c.Life : Factor / c.Life);
            const long double sl =
                balance * (k == 1 ? h / c.Life : 1.0L / std::max<long double>(1, 1 - h + c.Life - (k - 1)));
            balance -= Cents(std::max(db, sl));
        }
        DB = Cents(balance * r);
        // The straight line is worked out again on the same balance; comparing it with one based
        // on the real accumulated amount could pick the wrong method.
        S = Cents(balance / std::max<long double>(1, 1 - h + c.Life - (y - 1)));
    }
    // Compared by size without sign, so negative amounts choose their method the same way.
    double d = std::fabs(S) < std::fabs(DB) ? DB : S;

    if (SameCode(c.MethodCode, "100SD") && (SameCode(lp, "A") || SameCode(lp, "T"))) {
        if (c.FirstYear) {
            d = Bonus50(c.FirstYear, c.Sec179FiveYear, c.MethodCode, BookSuffix(CurrentBook), 1,
                        AssetDate(TAssetCol::DISP_DATE), AssetDate(TAssetCol::SERV_DATE), FiscalYr(),
                        c.Sec179, AssetText(TAssetCol::LIST_PROP), c.DepreciableLimit);
        } else {
            static const long double later[] = {0.32L, 0.192L, 0.1152L, 0.1152L, 0.0576L};
            // Years 2 to 6 take fixed rates on half the basis: 40,000 in year 3 gives 20,000 x
            // 0.192 = 3,840. Other years keep the amount worked out above.
            if (y >= 2 && y <= 6)
                d = Cents(c.Basis / 2.0L * later[y - 2]);
        }
    }

    ApplyListedLimits(d, true);
    d = Cents(d + b);
    // Books 1 and 2 depreciate down to the full limit without regard to salvage; the others stop
    // at the limit less salvage.
    if (CurrentBook == 1 || CurrentBook == 2) {
        if (std::fabs(c.DepreciableLimit) < std::fabs(c.Accum + d))
            d = Cents(c.DepreciableLimit - c.Accum);
    } else {
        const double salvage = AssetNumber(TAssetCol::SALV_VAL);
        if (Cents(std::fabs(c.Accum + d + salvage)) > std::fabs(c.DepreciableLimit))
            d = Cents(c.DepreciableLimit - c.Accum - salvage);
    }
    // The allowance leaves again before the short-year factor, so the factor reduces only the
    // regular deduction.
    d = Cents((d - b) * c._SYRate);
    c.Deduction = d;
    c.Rate = RateOf(d);
    return d;
}

// Straight line on the basis at rates of fixed rounding. The life is looked up by its whole years;
// one not listed gets 1 / life to six decimals.
double CalcASL()
{
    TCalcContext& c = C();
    const QString cls = TaxClass();
    long double r;
    switch (static_cast<int>(Trunc(c.Life))) {
    case 3: r = 0.33333L; break;
    case 5: r = 0.2L; break;
    case 10: r = 0.1L; break;
    case 12: r = 0.08333L; break;
    case 15: r = 0.06667L; break;
    case 25: r = 0.04L; break;
    case 35: r = 0.02857L; break;
    case 40: r = 0.025L; break;
    case 45: r = 0.0222L; break;
    default: r = RoundRate6(1.0L / c.Life); break;
    }
    const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
    static const TDateValue june23_1984 = D(1984, 6, 23);
    // Decides how a disposal counts: full months up to the month before it, or up to the middle of
    // its month. Property in neither group gets nothing in the year of disposal.
    const bool fullMonth = (SameCode(cls, "15A") && AmtType() != QLatin1String("LP")) ||
                           (SameCode(cls, "18A") && serv < june23_1984);
    const bool midMonth = (SameCode(cls, "18A") || SameCode(cls, "19A")) && serv >= june23_1984;
    const int fmS = FmS();
    if (c.FirstYear && c.DisposedThisYear) {
        if (fullMonth) r = (FmD() - fmS - 1) / 12.0L * r;
        else if (midMonth) r = (FmD() - fmS - 0.5L) / 12.0L * r;
        else r = 0;
    } else if (c.FirstYear) {
        // These classes take half a year at the start whatever the month; the others take the
        // months from service on, 9 / 12 for fiscal month 4.
        if (SameCode(cls, "03A") || SameCode(cls, "05A") || SameCode(cls, "10A") ||
            (SameCode(cls, "15A") && SameCode(AmtType(), "LP")))
            r = r * 0.5L;
        else
            r = (13 - fmS) / 12.0L * r;
    } else if (c.DisposedThisYear) {
        if (fullMonth) r = (FmD() - 1) / 12.0L * r;
        else if (midMonth) r = (FmD() - 0.5L) / 12.0L * r;
        else r = 0;
    }
    double d = Cents(c.Basis * r);
    ApplyListedLimits(d);
    return CapAndRate(d);
}

double CalcPRE()
{
    TCalcContext& c = C();
    const QString cls = TaxClass();
    static const long double rates[3][8] = {
        {0.25L, 0.38L, 0.37L, 0.37L, 0.37L, 0.37L, 0.37L, 0.37L},
        {0.15L, 0.22L, 0.21L, 0.21L, 0.21L, 0, 0, 0},
        {0.08L, 0.14L, 0.12L, 0.10L, 0.10L, 0.10L, 0.09L, 0},
    };
    int group = 0;
    if (SameCode(cls, "03A")) group = 1;
    else if (SameCode(cls, "05A")) group = 2;
    else if (SameCode(cls, "10A")) group = 3;
    long double rate = 0;
    if (group > 0) {
        const int ry = c.RecoveryYear;
        int col;
        // Years 1 to 6 have a column each, 7 to 10 share one, and 11 and later take the last. For
        // class 10A that is 0.09 in year 8 and 0 in year 11. The max below keeps a recovery year
        // of 0 inside the table.
        if (ry <= 6) col = ry - 1;
        else if (ry <= 10) col = 6;
        else col = 7;
        rate = rates[group - 1][std::max(0, col)];
    }
    // The year of disposal gets no deduction under these rates, whichever month it falls in.
    if (c.DisposedThisYear)
        rate = 0;
    double d = Cents(c.Basis * rate);
    ApplyListedLimits(d);
    if (std::fabs(c.DepreciableLimit) < std::fabs(c.Accum + d))
        d = Cents(c.DepreciableLimit - c.Accum);
    if (ClientFlag(TClientCol::SHORTYR) || ClientFlag(TClientCol::SHORTYR2)) {
        const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
        if ((c._ShortYrSt <= serv && serv <= c._ShortYrEn) || (c._ShortYrSt2 <= serv && serv <= c._ShortYrEn2)) {
            // Service inside a short year counts that year's months: 180 days give 6 + 0.5, which
            // rounds half to even to 6, so half of the year's amount.
            const long double months = RoundHalfEven(c._SyLen / 30.0L + 0.5L);
            d = Cents(months * d / 12.0L);
        } else {
            d = Cents(c._SYRate * d);
        }
    }
    c.Deduction = d;
    c.Rate = RoundRate6(d / c.Basis);
    return d;
}

// Returns the rate table a method uses, or 0 for the formulas. CalcByMethod branches on it.
int MethodTableNumber(int M)
{
    const TCalcContext& c = CalcContext;
    // Both reads are plain reads of the row: each is made only where the method's case needs it.
    const auto tables = [] { return AssetNumber(TAssetCol::TABLES) != 0 || Eq(AssetText(TAssetCol::TABLES), "T"); };
    const bool taxOrAmt = CurrentBook == 1 || CurrentBook == 2;
    // The whole part of the convention picks a table within a family and the offset picks the
    // family: a whole part of 2 gives table 2, 15 or 9 in the three groups below.
    const auto W = [] { return static_cast<int>(Trunc(FirstYearConvention())); };
    switch (M) {
    case 1: case 9: case 14: case 21: case 27: case 28: case 33: case 40: case 44: case 47: case 88:
        return taxOrAmt && tables() ? W() : 0;
    case 2: case 7: case 10: case 22: case 29: case 45: case 48: case 89:
        return taxOrAmt && tables() ? W() + 13 : 0;
    case 3: case 8: case 11: case 18: case 19: case 20: case 23: case 26: case 30: case 37: case 38: case 39:
    case 46: case 49: case 90:
        return taxOrAmt && tables() ? W() + 7 : 0;
    // Unlike the three groups above, this one and the next use their tables in any book, as long
    // as TABLES is on.
    case 4: case 17: case 36: case 43:
        return tables() ? 6 : 0;
    case 5: case 13: case 16: case 25: case 32: case 35: case 42: {
        if (!tables())
            return 0;
        const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
        static const TDateValue may12_1993 = D(1993, 5, 12), jan1_1994 = D(1994, 1, 1);
        if (serv > may12_1993)
            return (serv < jan1_1994 && c.Life == 31.5L) ? 7 : 36;
        return 7;
    }
    // From here on the method alone names the table; neither the book nor TABLES is asked.
    case 53: return 19;
    case 54: return 23;
    case 55: return 22;
    case 56: return 24;
    case 58: return 29;
    case 59: return 33;
    case 60: return 26;
    case 61: return 25;
    case 62: return 29;
    case 63: return 28;
    case 64: return 33;
    case 65: return 32;
    case 66: return 27;
    case 67: return 31;
    case 68: return 32;
    case 70: return 20;
    case 71: return 21;
    case 72: return 29;
    case 73: return 33;
    case 74: return 30;
    case 76: return 34;
    case 77: return 35;
    default: return 0;
    }
}

// Tables come first: a method that has both is worked out by formula only when MethodTableNumber
// returns 0. The number handed to the declining-balance formulas is their factor, 2.0 for double.
double CalcByMethod(int M)
{
    TCalcContext& c = CalcContext;
    if (MethodTableNumber(M) > 0)
        return CalcTable();
    switch (M) {
    case 1: case 9: case 14: case 21: case 27: case 28: case 33: case 40: case 44: case 47: case 88:
        return CalcMacrsDB(2.0);
    case 2: case 7: case 10: case 22: case 29: case 45: case 48: case 89:
        return CalcMacrsDB(1.5);
    case 3: case 8: case 11: case 18: case 19: case 20: case 23: case 26: case 30: case 37: case 38: case 39:
    case 46: case 49: case 90: case 4: case 17: case 36: case 43: case 5: case 13: case 16: case 25: case 32: case 35:
    case 42: case 6:
        // Number 6 has no table above, so it comes here whatever TABLES says.
        return CalcMacrsSL(false);
    case 12: case 15: case 24: case 31: case 34: case 41:
        return CalcSFW(false);
    case 51: return CalcPRE();
    case 52: return CalcASL();
    case 79: return CalcSL();
    case 80: return CalcDB(1.25);
    case 81: return CalcDB(1.5);
    case 82: return CalcDB(1.75);
    case 83: return CalcDB(2.0);
    case 84: return CalcSYD();
    case 85: return CalcAmort();
    default:
        // An unknown method clears both fields, so the result of the asset before is not taken for
        // this one's.
        c.Deduction = 0;
        c.Rate = 0;
        return 0;
    }
}

// Stores the rate for CalcTable as a fraction: 20 percent becomes 0.2. A rate that is not found
// stores 0 rather than leaving the previous one in place, and the return value tells it apart from
// a real 0.
bool SetTableRate(const IRateLookup& lookup, int TableNo, int Recovery, int NYear)
{
    double percent = 0;
    const bool found = lookup.FindRate(TableNo, Recovery, NYear, percent);
    CalcContext.TRate = found ? percent / 100.0 : 0.0;
    return found;
}
