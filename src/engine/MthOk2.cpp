/*
 * Splits one asset's yearly deduction in one book into the share of a single report month, and
 * hands back the year's amount, the month's amount and a month count. A working struct is filled
 * from the asset, company and disposal rows, then runs once. The run first asks whether the asset
 * was in service, then branches on disposal; in both branches an end-of-life routine chosen by
 * method code may settle the month before the plain even split applies. The routines pass results
 * through shared fields such as the year's amount, the divisor and the disposal year, and
 * overwrite them on the way, so loading must precede the run and the order of calls matters.
 */
#include "engine/MthOk2.h"

#include "app/uConstants.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uOzraConst.h"
#include "platform/data/DataSet.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QDate>
#include <QHash>
#include <cmath>

namespace {

// Amounts are held as doubles and put through money rounding at the steps, so that sums and
// comparisons work on rounded figures.
double RM(double x) { return RoundMoney(x).ToDouble(); }
tdb::Currency ToCurrency(double cents) { return tdb::Currency::FromUnits(RoundMoney(cents).units); }
int Round(double x) { return int(RoundHalfEven(x)); }
double Frac(double x) { return x - std::trunc(x); }
// Counts a started half month as a whole one: 6.5 gives 7, while 6.4 gives 6.
int HalfUp(double x) { return int(std::trunc(x)) + (Frac(x) >= 0.5 ? 1 : 0); }
// A substring test, so a convention with a leading F, such as FHY, matches HY too.
bool Has(const QString& c, const char* code) { return c.contains(QLatin1String(code)); }
bool AnyConv(const QString& c) { return Has(c, "HY") || Has(c, "MQ") || Has(c, "MM"); }

// Date value of a date field: 0 when empty or never set.
TDateValue DateOf(const tdb::Field& f)
{
    // A valid date in 1650 or earlier also counts as unset, which lets callers test the value
    // against zero.
    const QDate d = f.AsDate();
    return d.isValid() && d.year() > 1650 ? DateToValue(d) : 0;
}

// One call's working values and the inner routines over them.
struct TMonthSplit
{
    tdb::DataSet& a;
    tdb::DataSet& c;
    // Source of the amounts and the disposal date: the disposals set if the caller gave one,
    // otherwise the same object as the asset table. Fields are read as they stand, with no record
    // search here.
    tdb::DataSet& row;
    // Book number counted from 1. The caller's BookType counts from 0, which is why CalcOne is
    // later given B - 1.
    int B = 1;
    QString sfx;
    int ReportYear = 0, ReportMonth = 12;
    bool SecYear = false, ShortYr1 = false, ShortYr2 = false;
    int AReportType = -1;

    // After Read, Accum has the year's own deduction taken out when the report year is one of the
    // two calculated years, so the later tests use Accum + Y.
    double Basis = 0, Cost = 0, Accum = 0, Sec179 = 0, Prior = 0, Ded1 = 0;
    double Life = 0;
    QString Method, Conv, Conv2;
    // Decides which routine may settle the month: 1 to 43, 79 and 86 belong to nEoL, while
    // EndofLife refuses 1 to 43.
    int M = 0;
    // SY is the fiscal year of service, numbered by the calendar year in which it starts. With a
    // June year end, service in March 2020 gives 2019 and in September 2020 gives 2020, before the
    // company calendar's shift is added.
    int SD = 0, SM = 0, SYear = 0, SY = 0;
    TDateValue Serv = 0;
    int FYEm = 12, FYEd = 31;
    // Zero means the asset is not disposed, and Run branches on that.
    TDateValue DD = 0;
    int DY = 0, DM = 0, DDay = 0;
    int CY1 = 0, CY2 = 0;
    int PY = 0, PCM = 0;
    double Y = 0;
    bool InShort = true;
    // Number of months the year is spread over. Several routines replace it, so its value depends
    // on which of them have run.
    int Divi = 0;
    double MonthAmount = 0;
    // The full-year amount before it is divided. Near zero it counts as missing, and nEoL then
    // uses Y instead.
    double CalcOneResult = 0;
    double Annual = 0, Period = 0;
    int FiscalYr = 0;
    // mm and adj of the mid-month step of the last year, used again by the month rule
    double mm16 = 0, adj16 = 0;

    TDateValue SyStart1 = 0, SyEnd1 = 0, SyStart2 = 0, SyEnd2 = 0;
    bool ShortYr = false, ShortYrB = false;
    int Range = 0, Range2 = 0;

    // Held by reference, so the caller's company values must outlive this struct.
    const TMonthOkCompany& co;
    TMonthSplit(tdb::DataSet& asset, tdb::DataSet& client, tdb::DataSet& r, const TMonthOkCompany& company)
        : a(asset), c(client), row(r), co(company)
    {
    }

    QString col(const char* stem) const { return QLatin1String(stem) + sfx; }
    double rowNum(const char* stem) const { return row.FieldByName(col(stem)).AsFloat(); }
    double rowCur(const char* stem) const { return row.FieldByName(col(stem)).AsCurrency().ToDouble(); }
    bool clientFlag(const char* name) const { return c.FieldByName(QLatin1String(name)).AsBoolean(); }
    TDateValue clientDate(const char* name) const { return DateOf(c.FieldByName(QLatin1String(name))); }
    static int yearOf(TDateValue v) { return v ? ValueToDate(v).year() : 0; }
    static int monthOf(TDateValue v) { return v ? ValueToDate(v).month() : 0; }
    static int dayOf(TDateValue v) { return v ? ValueToDate(v).day() : 0; }

    // The book, report period and short-year flags must be set before this call, because the
    // column suffix, PY and the choice of deduction column depend on them.
    void Read()
    {
        sfx = BookSuffix(B).toUpper();
        Basis = rowNum("BASIS_");
        Cost = rowNum("COST_");
        Accum = rowNum("ACCUM_");
        Sec179 = rowNum("SEC179");
        Prior = rowNum("PRIOR_");
        Ded1 = rowNum("DED1_");
        Life = a.FieldByName(col("LIFE_")).AsFloat();
        Method = a.FieldByName(col("METHOD_")).AsString().trimmed().toUpper();
        Conv = a.FieldByName(col("CONVID_")).AsString().trimmed().toUpper();
        Conv2 = Conv;
        // Drops the F from FHY, FMM and FMQ, so later comparisons need just the two-letter form.
        // Conv keeps the full text, which Convention checks in both spellings.
        if (Conv.size() == 3 && Conv.startsWith(QLatin1Char('F')) &&
            (Conv.mid(1) == QLatin1String("HY") || Conv.mid(1) == QLatin1String("MM") || Conv.mid(1) == QLatin1String("MQ")))
            Conv2 = Conv.mid(1);
        M = MethodCodeIndex(Method);
        Serv = DateOf(a.FieldByName(QStringLiteral("SERV_DATE")));
        SD = dayOf(Serv);
        SM = monthOf(Serv);
        SYear = yearOf(Serv);
        FYEm = co.FYEm;
        FYEd = co.FYEd;
        // The years after a calendar-to-fiscal short year take the next number.
        SY = SYear - (FYEm != 12 && SM <= FYEm ? 1 : 0) + (Serv ? co.Cal.ShiftOn(ValueToDate(Serv)) : 0);
        DD = DateOf(row.FieldByName(QStringLiteral("DISP_DATE")));
        DY = yearOf(DD);
        DM = monthOf(DD);
        DDay = dayOf(DD);
        CY1 = co.CY1;
        CY2 = co.CY2;
        // In a short year, the fiscal months before the turn of the calendar year are counted to
        // the year before. With a June year end, months 1 to 6 get ReportYear - 1.
        PY = ReportYear - (ReportMonth <= 12 - FYEm && (ShortYr1 || ShortYr2) ? 1 : 0);
        // Turns the fiscal report month into a calendar month. With a June year end, month 1
        // becomes 7 and month 7 becomes 1; with a December year end nothing changes.
        if (ReportMonth <= 12 - FYEm)
            PCM = ReportMonth + FYEm;
        else if (FYEm < 12)
            PCM = ReportMonth + FYEm - 12;
        else
            PCM = ReportMonth;
        FiscalYr = int(std::trunc(a.FieldByName(QStringLiteral("FISCALYR")).AsFloat()));
        SyStart1 = co.SyStart1;
        SyEnd1 = co.SyEnd1;
        SyStart2 = co.SyStart2;
        SyEnd2 = co.SyEnd2;
        ShortYr = co.ShortYr;
        ShortYrB = co.ShortYrB;
        Range = co.Range;
        Range2 = co.Range2;

        // Must come before the Accum correction, which subtracts Y.
        Y = StoredYearDeduction();
        // For the second calculated year the first year's deduction comes off as well: Accum 500,
        // Ded1 120 and Y 100 leave 280. If the report year is neither of the two, Accum stays as
        // read.
        if (CY1 == ReportYear)
            Accum = RM(Accum - Y);
        else if (CY2 == ReportYear)
            Accum = RM(Accum - Ded1 - Y);
    }

    // Chooses the column that holds the year's deduction and, as a side effect, sets InShort to
    // tell whether a short-year column was used. nEoL and its straight-line rules rely on that
    // flag.
    double StoredYearDeduction()
    {
        InShort = true;
        const bool inSy1 = SyStart1 <= Serv && Serv <= SyEnd1;
        const bool beforeSy1 = SyStart1 > Serv;
        const bool inSy2 = SyStart2 <= Serv && Serv <= SyEnd2;
        // When the service date fails the test for the short year, the year's amount is 0; the
        // regular column is not used as a fallback.
        auto pick = [&](bool take, const char* stem) {
            if (take)
                return rowCur(stem);
            InShort = false;
            return 0.0;
        };
        if (SecYear && ShortYr1 && ShortYr2)
            return pick(inSy2 || beforeSy1, "SYDED2_");
        if (SecYear && ShortYr1)
            return pick(inSy1 || beforeSy1, "SYDED_");
        if (ShortYr2)
            return pick(inSy2 || beforeSy1, "SYDED2_");
        InShort = false;
        return rowCur(SecYear ? "DED2_" : "DED1_");
    }

    // Starting count for Divi. Outside the asset's first fiscal year it is 12. In the first year,
    // service in fiscal month 4 gives 13 - 4 = 9, or 8 for methods 79 to 84 after the 15th.
    // Service late in month 12 under those methods gives 0, so callers must check before dividing.
    int MonthsLeftInYear() const
    {
        if (FiscalYr != ReportYear)
            return 12;
        int n = 13;
        if (M >= 79 && M <= 84 && SD > 15)
            n = 12;
        else if (M == 85 && SD > 1)
            n = 12;
        return n - FiscalMonthOf(FYEm, SM);
    }

    // The basis that the deductions are measured against. For books 3, 5 and 6, with both company
    // flags set, an extra amount is added back during the first five years: with FiscalYr 2020
    // that covers 2020 to 2024.
    double RealBasis(int Year) const
    {
        const double R = RM(Basis);
        const double A = B == 5 ? Cost : Sec179;
        bool flags = false;
        if (B == 3)
            flags = co.SecFn && co.AppFn;
        else if (B == 5)
            flags = co.SecSt && co.AppSt;
        else if (B == 6)
            flags = co.SecOt && co.AppOt;
        const int d = Year - FiscalYr;
        if (A > 0 && flags && d >= 0 && d <= 4)
            return RM(Basis + A);
        return R;
    }

    // Packs the convention into one number: the whole part is a code and the fraction is the first
    // year's share. Mid-quarter codes run from 2 to 5 for quarters one to four, and 0.875 is 10.5
    // of 12 months. EndofLife and nEoL use the whole part to find the quarter.
    double Convention() const
    {
        const int fm = FiscalMonthOf(FYEm, SM);
        if (Conv == QLatin1String("MQ") || Conv == QLatin1String("FMQ"))
            return fm <= 3 ? 2.875 : fm <= 6 ? 3.625 : fm <= 9 ? 4.375 : 5.125;
        if (Conv == QLatin1String("HY") || Conv == QLatin1String("FHY"))
            return 1.5;
        // Fiscal month 4 gives 8.5 / 12 = 0.708333, so the result is 6.708333.
        const double r = double(Round((12 - fm + 0.5) / 12 * 1000000.0));
        return 6 + r / 1000000.0;
    }

    // Moves a short year's edge to a whole month. A start on or after the 15th counts from the
    // next month, an end before the 15th counts to the month before, and January stays put. A
    // start late in December gives 13, which no report month reaches.
    static int ConventionMonths(int Day, int Month, bool StartEdge)
    {
        if (StartEdge)
            return Day >= 15 && Month > 1 ? Month + 1 : Month;
        return Day < 15 && Month > 1 ? Month - 1 : Month;
    }

    // Works out how many months of the last year carry a deduction, counted from the service date
    // or, with StartEdge false, from the disposal date. The convention is passed by reference and
    // may be replaced here, so callers that test it afterwards see the new value.
    void CalcMMx(QString& cv, double& Months, double& Adjust, bool StartEdge, int Day, int Month) const
    {
        // In this range the method overrides the asset's convention: one group is forced to
        // mid-month, one keeps what it has, and the rest lose it.
        if (M >= 53 && M <= 85) {
            switch (M) {
            case 55: case 56: case 61: case 63: case 65: case 66: case 67: case 68: case 71: case 74: case 77:
                cv = QStringLiteral("MM");
                break;
            case 57: case 69: case 75: case 76: case 78:
                break;
            default:
                cv.clear();
            }
        }
        const int fm = FiscalMonthOf(FYEm, Month);
        if (!cv.isEmpty())
            Months = fm - 0.5;
        else
            Months = StartEdge && Day < 16 ? fm - 1 : fm;
        // The odd months of the life, for example 6 for a life of 27.5 years, push the end further
        // into the year. A mid-month disposal in the report year skips this, as the disposal
        // itself ends the deductions.
        const int lifeMonths = Round(Frac(Life) * 12);
        if (cv != QLatin1String("MM") || DY != ReportYear)
            Months += lifeMonths;
        // Keeps the count within one year and records the step in Adjust. Service in fiscal month
        // 9 with a life of 27.5 years gives 8.5 + 6 = 14.5, so Months is 2.5 and Adjust is 12.
        if (Months > 12) {
            Months -= 12;
            Adjust = 12;
        } else {
            Adjust = 0;
        }
        if (Months == 0.5) {
            Months = 1;
        } else if (cv.isEmpty() && ReportMonth == lifeMonths - Adjust + fm) {
            // Reached without a convention, in the month found by adding the odd months of the
            // life to the starting month. A count of 0 then stands for a full 12 months; otherwise
            // a start by the 15th leaves nothing for this month.
            if (Months == 0)
                Months = 12;
            else if (StartEdge && Day <= 15)
                Months = 0;
        }
    }

    // Returns true when the asset has used up its basis by the end of this year, and then sets
    // MonthAmount and usually Divi for the caller. A false result leaves both untouched.
    bool EndofLife()
    {
        if (M >= 1 && M <= 43)
            return false;
        // Absolute values make the test work for negative basis amounts too.
        if (std::fabs(RM(Accum + Y)) < std::fabs(RealBasis(ReportYear)))
            return false;
        QString cv = Conv2;
        if (M >= 51 && M <= 85) {
            switch (M) {
            case 51: case 76: cv = QStringLiteral("12"); break;
            case 52: cv.clear(); break;
            case 55: case 56: case 61: case 63: case 65: case 66: case 67: case 68: case 71: case 74: case 77:
                cv = QStringLiteral("MM");
                break;
            case 57: case 69: case 75: case 78: break;
            default: cv.clear();
            }
        }
        // Service in the first half of the first fiscal month with a life of whole years means the
        // last year is a full one. The text 12 is an internal marker for that, tested below.
        if (cv.isEmpty() && SD < 16 && FiscalMonthOf(FYEm, SM) == 1 && Frac(Life) < 0.0001)
            cv = QStringLiteral("12");
        double o = Divi;
        if (cv == QLatin1String("HY")) {
            o = ReportMonth < 7 ? 6 : Divi;
        } else if (cv == QLatin1String("MQ")) {
            // The divisors make the months add up to the year although the last one counts half.
            // In the first quarter's case, month 1 takes Y / 1.5 and month 2 takes Y / 3, which is
            // two thirds plus one third. In the second, four months at Y / 4.5 and one at Y / 9 do
            // the same.
            const int q = int(std::trunc(Convention()));
            const int rm = ReportMonth;
            if (q == 2 && rm == 1) o = 1.5;
            else if (q == 2 && rm == 2) o = 3;
            else if (q == 3 && rm <= 4) o = 4.5;
            else if (q == 3 && rm == 5) o = 9;
            else if (q == 4 && rm <= 7) o = 7.5;
            else if (q == 4 && rm == 8) o = 15;
            else if (q == 5 && rm <= 10) o = 10.5;
            else if (q == 5 && rm == 11) o = 21;
        } else if (cv == QLatin1String("12")) {
            o = 12;
        } else {
            double mm = 0, adj = 0;
            CalcMMx(cv, mm, adj, true, SD, SM);
            // The last month with a deduction; it counts half, so its divisor is doubled. With 2.5
            // months and s = 3, months 1 and 2 take Y / 2.5 and month 3 takes Y / 5, which adds up
            // to Y.
            const double s = std::trunc(Frac(Life) * 12) - adj + FiscalMonthOf(FYEm, SM);
            if (mm != 0.5 && ReportMonth == s && !cv.isEmpty())
                mm = 2 * mm;
            o = (mm <= 0 || ReportMonth > s) ? 0 : mm;
        }
        // With no months left, MonthAmount and Divi keep their values. The result is still true,
        // so Run uses MonthAmount as it is.
        if (o > 0) {
            MonthAmount = RM(Y / o);
            Divi = int(std::trunc(o)) + (Frac(o) > 0 ? 1 : 0);
        }
        return true;
    }

    // The year spread evenly over the Divi months that end the year; the last month
    // carries the rounding rest, so the months add up to the year.
    double EvenShare() const
    {
        // Divi must not be 0; Run tests that before each call. For Y 1000 over 12 months the share
        // is 83.33 and month 12 takes 1000 - 916.63 = 83.37.
        const double share = RM(Y / Divi);
        if (ReportMonth == 12 && Divi > 1)
            return RM(Y - RM(share * (Divi - 1)));
        return share;
    }

    // True when the report month lies before the Divi months that close the year: with Divi 9,
    // that is months 1 to 3. Method 79 with service by the 15th is left out.
    bool PartialFirstYear() const
    {
        return Divi <= 11 && ReportMonth <= 11 && (M != 79 || SD >= 16) && ReportMonth <= 12 - Divi;
    }

    void ShowLifeError(const QString& message) const
    {
        const QString servText = a.FieldByName(QStringLiteral("SERV_DATE")).AsString();
        ShowMessageDlg(QStringLiteral("Error - Invalid UsefulLife(") + sfx + QStringLiteral(")=") +
                           a.FieldByName(col("LIFE_")).AsString() + QStringLiteral(" or invalid date value ServiceDate=") +
                           servText + QStringLiteral(" AssetID=") + a.FieldByName(QStringLiteral("ASSET_ID")).AsString() +
                           QStringLiteral(" in module MthOk2.nEoL: ") + message,
                       TMsgDlgType::mtError, mbOK);
    }

    // Moves a date by whole months as the calendar routine does; false when the
    // date or the month count cannot be used.
    static bool MoveMonths(TDateValue from, double months, int& year, int& month)
    {
        // Checked before Round, because converting a non-finite or huge double to int is
        // undefined. On failure the output values stay as the caller set them.
        if (!std::isfinite(months) || std::fabs(months) > 120000)
            return false;
        const QDate d = ValueToDate(from).addMonths(Round(months));
        if (!d.isValid())
            return false;
        year = d.year();
        month = d.month();
        return true;
    }

    // Handles methods 1 to 43, 79 and 86. True means the month is still open and Run goes on with
    // its own split; false means Period is final and Run returns Divi. It may also change Y,
    // Annual, Divi and CalcOneResult.
    bool nEoL()
    {
        if (!((M >= 1 && M <= 43) || M == 79 || M == 86))
            return true;
        QString cv = M == 79 ? QString() : Conv2;
        bool Settled = true;
        int n = Divi;
        // The year in which the deductions end: the disposal year, otherwise the end-of-life year
        // once that is reached, otherwise 0.
        int g = DY;
        if (DY != 0 && (ShortYr1 || ShortYr2) && ReportYear == DY && FYEm < DM)
            g = 0;
        int o = FiscalMonthOf(FYEm, DM);
        int EY = 9999, EM = 0;
        {
            int y = 0, m = 0;
            if (MoveMonths(Serv, Life * 12, y, m)) {
                EY = y;
                EM = m;
            } else {
                ShowLifeError(QStringLiteral("the date cannot be moved by the life"));
            }
        }
        const double t = RealBasis(ReportYear);
        int ab = FiscalMonthOf(FYEm, SM);
        double v = 0;
        QDate start;

        // Without a life or a basis there is no monthly amount to work out, so just the end year
        // is brought into fiscal numbering.
        if (Life <= 0 || t == 0) {
            if (FYEm != 12 && SM <= FYEm && (SM != FYEm || SD <= FYEd))
                EY -= 1;
            if (g == 0 && EY <= ReportYear)
                g = EY;
        } else {
            // Without a service date the start falls in December 1899. Using the first of the
            // month lets StraightLineRules compare it directly with the first of the reported
            // month.
            start = QDate(SYear > 0 ? SYear : 1899, SM > 0 ? SM : 12, 1);
            // Under method 79, service after the 15th counts from the next month, so April 20
            // starts on May 1. The fiscal month moves along and wraps from 12 to 1.
            if (M == 79 && SD > 15) {
                start = start.addMonths(1);
                ab = ab + 1 > 12 ? 1 : ab + 1;
            }
            // Not guarded: a life that passed the first move passes this one.
            const QDate e = start.addMonths(Round(Life * 12));
            EY = e.year();
            EM = e.month();
            const bool R = (Range == 0 && Range2 == 0) || Range == 2 || Range2 == 2;
            if (FYEm != 12 && EM <= FYEm && R)
                EY -= 1;
            EY += co.Cal.ShiftOn(e);
            if (ReportYear == EY && FYEm < 12 && R)
                EM = FiscalMonthOf(FYEm, EM);
            if (g == 0 && PY >= EY)
                g = EY;
            if (M == 79) {
                const int lm = Round(Life * 12);
                // The constant monthly amount of method 79: a basis of 12,000 over 60 months gives
                // 200. For the other methods it stays 0 and the shares come from the year's
                // figure.
                v = lm != 0 ? RM(t / lm) : 0;
                StraightLineRules(Settled, g, o, ab, EY, EM, v, t, start);
                // A mid-quarter first year is not whole months of the life: its months share
                // the year's figure evenly.
                if (ReportYear == SY && FiscalYr == ReportYear && Conv2 == QLatin1String("MQ") && !InShort &&
                    !(ShortYr && Range == 1) && !(ShortYrB && Range2 == 1))
                    v = 0;
            }
        }

        // 9.
        if (std::fabs(t) > std::fabs(RM(Accum + Y)) && PY != g)
            return Settled;
        // From here on either the basis is used up or PY is the last year. A month already decided
        // by the straight-line rules is reopened in that last year, so that the limits further
        // down apply to it.
        if (!Settled)
            Settled = PY == g;
        const QString lp = a.FieldByName(QStringLiteral("LIST_PROP")).AsString().trimmed();
        if (lp.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0 || lp.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0)
            cv.clear();
        int ad = Divi;
        // In the year the life ends, ab changes meaning from the first month to the end month. If
        // the life ends before the disposal month, the disposal no longer counts.
        if (EY == ReportYear) {
            ab = EM;
            if (EM < o)
                o = 0;
            if (EY < g)
                g = EY;
        }
        if (cv.isEmpty() && SD < 16 && ab == 1 && std::fabs(Frac(Life)) < 0.0001)
            cv = QStringLiteral("12");
        // Limits the year to the month of disposal or of the end of the life, with at least one
        // month when ab is 0.
        if (g > 0) {
            if (o > 0 && Settled)
                ad = (DM == 0 && o < ab) ? ab : o;
            else
                ad = ab == 0 ? 1 : ab;
        }
        if (cv == QLatin1String("12"))
            n = 12;

        if (g > 0 && AnyConv(cv)) {
            if (FYEm == 12 && DM != 0 && !(g < EY && Has(cv, "MM")))
                ad = DM;
            if (std::fabs(CalcOneResult) < 0.0001) {
                CalcOneResult = Y;
            } else if (ReportYear == EY) {
                if (Basis == 0 || Life <= 0)
                    CalcOneResult = 0;
                Y = CalcOneResult;
            }
            // A mid-month disposal before the end of the life takes its part of the full-year
            // figure. Disposal in fiscal month 4, with a life of whole years, gives 3.5 months, so
            // 12,000 becomes 3,500.
            if (g < EY && Has(cv, "MM")) {
                CalcMMx(cv, mm16, adj16, false, DDay, DM);
                if (mm16 > 0 && DY != ReportYear)
                    Y = RM(mm16 / 12 * CalcOneResult);
            }
        } else if (!cv.isEmpty() || g < 1 || DM != 0 || v > 0) {
            // If the asset also ends in its year of service and that year is partial, the count
            // from MonthsLeftInYear stays in force.
            if (!(SY == g && n >= 1 && n <= 11)) {
                CalcOneResult = Y;
                n = ad;
            }
        } else {
            n = 0;
            double mm = 0, adj = 0;
            CalcMMx(cv, mm, adj, true, SD, SM);
            if (mm <= 0) {
                ad = 0;
            } else {
                n = std::min(HalfUp(mm), 12);
                ad = n;
            }
        }

        // 18.
        Annual = RM(Y);
        bool spreadLast = false, restOnly = false;
        double spreadShare = 0;
        int spreadMonths = 0;
        // The fixed monthly amount wins over an even split of the year, and a count of 0 gives 0
        // instead of a division by zero.
        auto share = [&](int k) { return v != 0 ? v : (k != 0 ? RM(Annual / k) : 0.0); };
        const bool lateYear = (g != 0 && ReportYear >= g) || ReportYear >= EY;
        if (!AnyConv(cv) || M == 79) {
            if (Annual != 0 && n > 0) {
                Period = share(n);
                if (SY == g && SM == ReportMonth && SD > 15)
                    Period = 0;
                // The months so far never carry more than the year: an asset in service
                // before this fiscal year counts every month from the first.
                if (Period != 0 && (Prior != 0 || SY < PY) && std::fabs(Annual) < std::fabs(ReportMonth * Period)) {
                    // Cuts back the part by which the months so far exceed the year. With Annual
                    // 1,100 and Period 200, month 6 would reach 1,200, so it gets 100; month 7
                    // would turn negative and gets 0.
                    Period = RM(Period - (ReportMonth * Period - Annual));
                    if (Period < 0)
                        Period = 0;
                }
                // The last month of the spread takes the rounding rest (below), when the
                // even shares fall short of the year by rounding only.
                const int firstMonth = ReportYear == SY ? ab : 1;
                const double even = share(n);
                if (n > 1 && ReportMonth == firstMonth + n - 1) {
                    spreadLast = restOnly = true;
                    spreadShare = even;
                    spreadMonths = n;
                }
            } else {
                Period = 0;
            }
        } else if (Has(cv, "HY") || Has(cv, "MQ")) {
            const bool hy = Has(cv, "HY");
            n = 0;
            if (ReportYear == SY) {
                if (ReportMonth >= ab)
                    n = 13 - ab;
            } else if (lateYear) {
                if (hy) {
                    // The last year under half-year covers six months. From month 7 on, n stays 0
                    // and so does the share.
                    if (ReportMonth < 7)
                        n = 6;
                } else if (ReportYear == EY) {
                    if (ReportMonth < ab)
                        n = ab - 1;
                } else if (ReportYear == g) {
                    n = ad;
                } else {
                    const int q = int(std::trunc(Convention()));
                    // The last year reaches to the middle of the quarter's second month, and that
                    // half month counts as a whole one: 1.5, 4.5, 7.5 and 10.5 months become 2, 5,
                    // 8 and 11.
                    if (q == 2 && ReportMonth < 3) n = 2;
                    else if (q == 3 && ReportMonth < 6) n = 5;
                    else if (q == 4 && ReportMonth < 9) n = 8;
                    else if (q == 5 && ReportMonth < 12) n = 11;
                }
            } else {
                n = 12;
            }
            if (ad < n)
                n = ad;
            Period = n < 1 ? 0 : share(n);
            ad = n;
            // The last month the year is spread over takes the rounding rest (below).
            const int firstMonth = ReportYear == SY ? ab : 1;
            if (n > 1 && v == 0 && ReportMonth == firstMonth + n - 1) {
                spreadLast = true;
                spreadShare = share(n);
                spreadMonths = n;
            }
        } else {
            n = 0;
            Period = 0;
            if (ReportYear == SY) {
                if (ReportMonth >= ab)
                    n = 13 - ab;
                if (n > 0)
                    Period = share(n);
                if (n > 1 && ReportMonth == 12) {
                    spreadLast = restOnly = true;
                    spreadShare = Period;
                    spreadMonths = n;
                }
            } else if (lateYear) {
                // The values left by the disposal step are reused when the disposal came before
                // the end of the life. Otherwise the count starts from the service date.
                double mm = mm16, adj = adj16;
                if (g < 1 || g >= EY)
                    CalcMMx(cv, mm, adj, true, SD, SM);
                n = std::min(HalfUp(mm), 12);
                if (g > 0 && g < EY && ad < n)
                    n = ad;
                if (n > 0 && ReportMonth <= std::trunc(Frac(Life) * 12) - adj + FiscalMonthOf(FYEm, SM))
                    Period = share(n);
            } else {
                // A year between the first and the last is a full one, and month 12 takes the
                // rounding rest.
                n = 12;
                Period = share(12);
                if (ReportMonth == 12) {
                    spreadLast = restOnly = true;
                    spreadShare = Period;
                    spreadMonths = 12;
                }
            }
            ad = n;
        }

        // 19.
        if (Settled) {
            if (Annual != 0 && (ReportYear == g || ReportYear == EY)) {
                // The total may not pass the basis. With a basis of 10,000 and 9,500 already
                // taken, a year of 800 is cut to 500, and the month is trimmed so that the months
                // so far stay within that.
                if (RM(std::fabs(t)) < RM(std::fabs(Accum + Annual))) {
                    Annual = RM(t - Accum);
                    if (Period != 0 && std::fabs(Annual) < std::fabs(ReportMonth * Period)) {
                        Period = RM(Period - (ReportMonth * Period - Annual));
                        if (Period < 0)
                            Period = 0;
                    }
                } else if (Period != 0 && ReportMonth >= ad && ReportYear == EY && Prior != 0 &&
                           RM(std::fabs(n * Period + Accum)) < std::fabs(t) && (g == 0 || (g >= EY && o >= EM))) {
                    // Where the life ends this year and the shares fall short of the basis, the
                    // final month takes what is missing, and Annual is raised to match.
                    Period = RM(Period + RM(t - RM(n * Period + Accum)));
                    if (RM(std::fabs(Accum + Annual)) < std::fabs(t))
                        Annual = RM(Annual + RM(t - RM(Accum + Annual)));
                }
            }
            // Drops shares of 0.50 or less, and months after the last counted one once the end
            // year is reached.
            if (std::fabs(Period) <= 0.5 || Period < 0 ||
                (ad < ReportMonth && ((PY >= g && DY != 0) || PY >= EY)))
                Period = 0;
            Divi = ad;
        }
        // The months of the year add up to the year to the cent: the last of them carries
        // what the even shares leave over.
        if (restOnly && std::fabs(Annual - spreadMonths * spreadShare) > 0.005 * spreadMonths + 0.000001)
            spreadLast = false;
        // Must follow the limits above, since it needs the final Annual. For 500 over 7 months the
        // share is 71.43 and the last month takes 500 - 428.58 = 71.42. A month already set to 0
        // stays 0.
        if (spreadLast && Period != 0)
            Period = RM(Annual - RM(spreadShare * (spreadMonths - 1)));
        return false;
    }

    // The straight-line rules of the last year and of short years (step 8 of nEoL).
    void StraightLineRules(bool& Settled, int& g, int o, int& ab, int EY, int EM, double v, double t, const QDate& start)
    {
        // The first matching branch below wins. Those that clear Settled have decided Period
        // themselves; the last one just corrects the month count in ab.
        const bool served = SY < PY || (SY == PY && ReportMonth >= ab);
        const QDate pcmFirst = PCM >= 1 && PCM <= 12 && PY > 0 ? QDate(PY, PCM, 1) : QDate();
        const TDateValue pcmValue = DateToValue(pcmFirst);
        const TDateValue startValue = DateToValue(start);
        auto lastYearRule = [&](TDateValue syEnd) {
            Period = 0;
            const int y = yearOf(syEnd);
            // Months up to the edge of the short year get the fixed amount. An end on September 10
            // counts as month 8, so month 9 gets nothing.
            if (PY < y || (y == PY && ConventionMonths(dayOf(syEnd), monthOf(syEnd), false) >= ReportMonth))
                Period = v;
            Settled = false;
        };
        if (ShortYr && Range == 1 && served) {
            lastYearRule(SyEnd1);
        } else if (ShortYrB && Range2 == 1 && served) {
            lastYearRule(SyEnd2);
        } else if (InShort && PY == DY) {
            // A disposal within the short year. An asset placed in service and disposed of in the
            // same year gets no monthly amount here, whichever way the month test goes.
            Period = 0;
            const int S = SyStart1 ? monthOf(SyStart1) : monthOf(SyStart2);
            if (PCM < S || PCM >= o) {
                Y = 0;
                g = 0;
                if (SY != DY && PCM == o)
                    Period = v;
            } else if (SY != DY) {
                Period = v;
            }
            Settled = false;
        } else if (InShort || PY != ReportYear) {
            Period = 0;
            if (served) {
                bool done = false;
                // The first short year is tried before the second, and the second is looked at if
                // the first gave no amount. Either way the asset must have been in service by the
                // end of that short year.
                if (ShortYr && (yearOf(SyStart1) < PY || (yearOf(SyStart1) == PY &&
                                                          ReportMonth >= ConventionMonths(dayOf(SyStart1), monthOf(SyStart1), true)))) {
                    if (pcmValue >= startValue && Serv <= SyEnd1) {
                        Period = v;
                        done = true;
                    }
                }
                if (!done && ShortYrB) {
                    const bool notYet = yearOf(SyStart2) > PY ||
                                        (yearOf(SyStart2) == PY &&
                                         ReportMonth < ConventionMonths(dayOf(SyStart2), monthOf(SyStart2), true));
                    if (!notYet && pcmValue >= startValue && Serv <= SyEnd2)
                        Period = v;
                }
            }
            Settled = false;
        } else if (FYEm < 12 && (PY < EY || (PY == EY && ReportMonth < EM)) && (Range == 2 || Range2 == 2) &&
                   !ShortYr1 && !ShortYr2) {
            Period = v;
            Settled = false;
        } else if (PY >= EY && DY == 0 && Y != 0 && std::fabs(t) >= std::fabs(RM(Y + Accum))) {
            // In the final year the months are what remains divided by the monthly amount: 600
            // left at 200 a month gives 3, capped at 12.
            if (v != 0)
                ab = Round(Y / v);
            if (ab > 12)
                ab = 12;
        }
    }

    // Returns the month count the year was split by, or -1 when the report month has no share;
    // Period is then 0, while Annual still holds a year's amount. The order of the tests matters
    // because nEoL and EndofLife change the fields they share.
    int Run()
    {
        Period = 0;
        Divi = MonthsLeftInYear();
        Annual = RM(Y);
        // Not yet in service by the end of the report year: no share and a count of 0.
        if (!OnOrBeforeFiscalYearEnd(ReportYear, Serv))
            return 0;
        const bool beforeService =
            FiscalYr > ReportYear || (FiscalYr == ReportYear && ReportMonth < FiscalMonthOf(FYEm, SM));
        if (DD == 0) {
            if (!nEoL())
                return Divi;
            if (EndofLife()) {
                Period = MonthAmount;
                return Divi;
            }
            if (beforeService)
                return -1;
            // Leaves out months before the counted ones. With Divi 9, month 3 fails because 9 <
            // 10, and month 4 passes.
            if (Divi == 0 || Divi < 13 - ReportMonth)
                return -1;
            Period = EvenShare();
            return Divi;
        }

        const bool E = InFiscalMonthOrYear(ReportYear, ReportMonth, DD);
        // EndofLife has side effects on Divi and MonthAmount, so it must not be called when E
        // holds.
        if (!E && EndofLife()) {
            Period = MonthAmount;
            // The last counted month takes the difference between the year and the rounded shares.
            // For an asset without a prior amount this happens just when the difference is below
            // 1.
            if (ReportMonth == Divi) {
                const double adj = RM(Annual - RM(Divi * MonthAmount));
                if (std::fabs(adj) > 0.009 &&
                    (std::fabs(Prior) > 0.009 || (std::fabs(adj) < 1 && std::fabs(Prior) < 0.009)))
                    Period = MonthAmount + adj;
            }
            return Divi;
        }
        if (beforeService)
            return -1;
        // From here on DY is a fiscal year number: with a June year end, a disposal in March 2021
        // becomes 2020. The EndofLife call above still works with the calendar year.
        if (FYEm != 12 && DM <= FYEm)
            DY -= 1;
        if (DY != PY) {
            // Nothing is due after the year of disposal. In years before it the asset is treated
            // much like one that was kept.
            if (ReportYear >= DY)
                return -1;
            if (PartialFirstYear()) {
                Period = 0;
                return Divi;
            }
            if (Divi == 0)
                return 0;
            if ((ShortYr1 || ShortYr2) && !nEoL())
                return Divi;
            Period = EvenShare();
            return Divi;
        }

        if (PartialFirstYear()) {
            Period = 0;
            return -1;
        }
        // This variable lives outside the struct and is not restored here after the calculation
        // below.
        CurrentBook = B;
        if (Basis == 0 || Life == 0) {
            CalcOneResult = 0;
        } else {
            // The months up to the disposal become the divisor for the recalculated amount.
            if (E && DM > 0)
                Divi = FiscalMonthOf(FYEm, DM);
            // The year's deduction recalculated as if not disposed; the month
            // shares below divide it themselves, so it is asked for undivided.
            TZelqData* data = ZelqData();
            CalcOneResult = data ? data->CalcOne(a.FieldByName(QStringLiteral("ASSET_ID")).AsString(), ReportYear,
                                                 std::uint8_t(ReportMonth), 1, Method, B - 1, AReportType)
                                 : 0;
        }
        if (!nEoL())
            return Divi;
        const int dispFm = FiscalMonthOf(FYEm, DM);
        // Months before the disposal month share the recalculated year evenly. Method NONE skips
        // the division and reports its whole amount, with Annual taken from Y.
        if (ReportMonth < dispFm || Method == QLatin1String("NONE")) {
            if (Divi == 0)
                return -1;
            Period = RM(CalcOneResult);
            if (Method != QLatin1String("NONE")) {
                Annual = RM(CalcOneResult);
                Period = RM(Period / Divi);
            } else {
                Annual = RM(Y);
            }
            return Divi;
        }
        if (ReportMonth != dispFm)
            return -1;
        if (Divi == 0)
            return -1;
        // Saved because the EndofLife call below may replace Divi, while the caller should get the
        // count from before it.
        const int D0 = Divi;
        const int first = SY == ReportYear ? FiscalMonthOf(FYEm, SM) : 1;
        const double m = EndofLife() ? MonthAmount : RM(CalcOneResult / Divi);
        double S = 0;
        if (m != 0) {
            // Adds the earlier months one by one with rounding, so the sum matches rounded monthly
            // shares. The disposal month then takes the rest of the year: three months of 100
            // against a Y of 350 leave 50. If more than Y was already spread, the result is
            // negative.
            for (int k = first; k <= ReportMonth - 1; ++k)
                S = RM(S + m);
        } else {
            Y = 0;
        }
        if (std::fabs(Y) >= 0.01 || std::fabs(Y) >= std::fabs(S))
            Period = RM(Y - S);
        return D0;
    }
};

} // namespace

// Collects the company values once, so a caller that handles many assets can pass the result to
// the second MonthOk and avoid reading the fields again.
TMonthOkCompany ReadMonthOkCompany(tdb::DataSet& c)
{
    TMonthOkCompany co;
    co.Cal = TTaxCalendar::Of(c);
    auto date = [&](const char* name) { return DateOf(c.FieldByName(QLatin1String(name))); };
    auto flag = [&](const char* name) { return c.FieldByName(QLatin1String(name)).AsBoolean(); };
    // Without a year-end date the defaults of the struct remain.
    if (const TDateValue fye = date("FYR_END")) {
        co.FYEm = ValueToDate(fye).month();
        co.FYEd = ValueToDate(fye).day();
    }
    const TDateValue cy1 = date("CALCYR1"), cy2 = date("CALCYR2");
    co.CY1 = cy1 ? ValueToDate(cy1).year() : 0;
    co.CY2 = cy2 ? ValueToDate(cy2).year() : 0;
    co.SyStart1 = date("SHORTYRST");
    co.SyEnd1 = date("SHORTYREN");
    co.SyStart2 = date("SHORTYRST2");
    co.SyEnd2 = date("SHORTYREN2");
    co.ShortYr = flag("SHORTYR");
    co.ShortYrB = flag("SHORTYR2");
    co.Range = c.FieldByName(QStringLiteral("RANGE")).AsInteger();
    co.Range2 = c.FieldByName(QStringLiteral("RANGE2")).AsInteger();
    co.SecFn = flag("SEC_FN_CHB");
    co.AppFn = flag("APP_FN_CHB");
    co.SecSt = flag("SEC_ST_CHB");
    co.AppSt = flag("APP_ST_CHB");
    co.SecOt = flag("SEC_OT_CHB");
    co.AppOt = flag("APP_OT_CHB");
    return co;
}

// Reads the company values for this one call. The temporary lives until the full return expression
// ends, so the reference kept inside the struct stays valid.
int MonthOk(tdb::DataSet& AssetTable, tdb::DataSet& ClientTable, int BookType, int ReportYear, int ReportMonth,
            tdb::Currency& Annual, tdb::Currency& Period, bool SecYear, bool ShortYr1, bool ShortYr2,
            tdb::DataSet* Disposals, int AReportType)
{
    return MonthOk(AssetTable, ClientTable, BookType, ReportYear, ReportMonth, Annual, Period, SecYear, ShortYr1,
                   ShortYr2, Disposals, AReportType, ReadMonthOkCompany(ClientTable));
}

// Does the work with company values the caller already has. They should come from the same company
// row as ClientTable, since both are used during the call.
int MonthOk(tdb::DataSet& AssetTable, tdb::DataSet& ClientTable, int BookType, int ReportYear, int ReportMonth,
            tdb::Currency& Annual, tdb::Currency& Period, bool SecYear, bool ShortYr1, bool ShortYr2,
            tdb::DataSet* Disposals, int AReportType, const TMonthOkCompany& Company)
{
    // The calendar routines of the core read the company row through the engine's
    // accessor; point it at the caller's company row for this call.
    TDataSetRowsGuard rows(nullptr, &ClientTable, true);

    TMonthSplit s(AssetTable, ClientTable, Disposals ? *Disposals : AssetTable, Company);
    // These settings must be in place before Read, which derives its columns and periods from
    // them.
    s.B = BookType + 1;
    s.ReportYear = ReportYear;
    s.ReportMonth = ReportMonth;
    s.SecYear = SecYear;
    s.ShortYr1 = ShortYr1;
    s.ShortYr2 = ShortYr2;
    s.AReportType = AReportType;
    s.Read();
    int result = 0;
    {
        result = s.Run();
    }
    // Both outputs are written for every result, including 0 and -1, so earlier contents do not
    // survive the call.
    Annual = ToCurrency(s.Annual);
    Period = ToCurrency(s.Period);
    return result;
}
