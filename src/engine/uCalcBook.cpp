#include "engine/uCalcBook.h"

#include "engine/uCalcMethods.h"
#include "engine/uManualDedHost.h"

#include <cmath>

namespace {


int YearOfClient(TClientCol column)
{
    const TDateValue v = ClientDate(column);
    if (!v)
        return 0;
    // The same two or three company dates come back for every book: their years are kept.
    struct Known { TDateValue value = 0; int year = 0; };
    static Known known[4];
    Known& k = known[int(column) % 4];
    if (k.value != v) {
        int m = 0, d = 0;
        SplitDateValue(v, k.year, m, d);
        k.value = v;
    }
    return k.year;
}

// Old Ace property (placed in service before 1990) follows the Amt or Tax book
// until 1989 and straight line over the alternative life left from 1990 on.
void ApplyAceRule(int Year)
{
    TCalcContext& c = CalcContext;
    if (CurrentBook != 4)
        return;
    const QString type = AssetText(TAssetCol::ACE_TYPE).trimmed();
    const bool b3 = type.compare(QLatin1String("2b(3)"), Qt::CaseInsensitive) == 0;
    const bool b4 = type.compare(QLatin1String("2b(4)"), Qt::CaseInsensitive) == 0;
    const double fiscalYr = AssetNumber(TAssetCol::FISCALYR);
    if (!(b3 || b4) || !(fiscalYr < 1990))
        return;
    if (Year <= 1989) {
        if (b3) {
            c.MethodCode = AssetText(QStringLiteral("METHOD_AMT")).trimmed().toUpper();
        } else {
            c.MethodCode = AssetText(QStringLiteral("METHOD_TAX")).trimmed().toUpper();
            c.Life = AssetNumber(QStringLiteral("LIFE_TAX"));
            CalcAssetRow->Set(QStringLiteral("LIFE_ACE"), static_cast<double>(c.Life));
        }
        CalcAssetRow->Set(QStringLiteral("METHOD_ACE"), c.MethodCode);
        return;
    }
    c.ServYear = 1990;
    if (b4) {
        c.Life = AssetNumber(QStringLiteral("LIFE_AMT"));
        CalcAssetRow->Set(QStringLiteral("LIFE_ACE"), static_cast<double>(c.Life));
    }
    c.Life = c.Life - (1990 - fiscalYr);
    if (Year == 1990) {
        c.MethodCode = QStringLiteral("ADSSL");
        CalcAssetRow->Set(QStringLiteral("METHOD_ACE"), c.MethodCode);
    }
}

bool FiveYearSpreadBook()
{
    switch (CurrentBook) {
    case 3: return ClientFlag(QStringLiteral("SEC_FN_CHB")) && ClientFlag(QStringLiteral("APP_FN_CHB"));
    case 5: return ClientFlag(QStringLiteral("SEC_ST_CHB")) && ClientFlag(QStringLiteral("APP_ST_CHB"));
    case 6: return ClientFlag(QStringLiteral("SEC_OT_CHB")) && ClientFlag(QStringLiteral("APP_OT_CHB"));
    default: return false;
    }
}

// What is left of the book's limit to depreciate: never less than nothing. A basis lowered below
// the depreciation already taken (a credit's basis reduction typed later, say) stops the book;
// it does not take the depreciation back.
double LeftToRecover()
{
    const TCalcContext& c = CalcContext;
    const double left = Cents(c.DepreciableLimit - c.Accum);
    return (c.DepreciableLimit < 0 ? left > 0 : left < 0) ? 0.0 : left;
}

// The deduction of a "NONE" book: the stored amount of the year's field,
// or what the user enters in the manual-deduction dialog.
void ManualBookDeduction(int Year, int Y1, int Y2)
{
    TCalcContext& c = CalcContext;
    c.Deduction = CalcNone();
    const bool firstCalculation = Y1 == Y2 && Year > Y2;
    const bool N = FinalCalcYear && firstCalculation;
    bool asked = false;
    // An expensed asset was written off when it was bought: there is no yearly amount to ask for.
    const bool expensed = CalcAssetRow && CalcAssetRow->GetFlag(QStringLiteral("EXPENSED"));
    if (AskManualDeduction && FinalCalcYear && !expensed) {
        if (firstCalculation) {
            ManualDeduction = 0;
            c.Deduction = 0;
        } else {
            ManualDeduction = c.Deduction;
        }
        ShowManualDeductionDialog();
        asked = true;
    }
    // Without a question in this call the exchanged value may belong to another
    // asset; in the company's first calculation the proposal is then nothing.
    if (N && !asked)
        ManualDeduction = 0;
    if ((AskManualDeduction || N) && !expensed)
        c.Deduction = ManualDeduction;
    if (std::fabs(Cents(c.Accum + c.Deduction)) > std::fabs(c.DepreciableLimit))
        c.Deduction = LeftToRecover();
    c.Rate = Trunc(c.Deduction / c.Basis * 1000000.0L + 0.5L) / 1000000.0L;
}

// While the second short year is calculated: the year the books' latest full-year column
// (DED1_) was calculated for, as the company row held it before the short year's preparation
// moved the calculation years on; 0 when it is not known.
int LatestColumnYear = 0;

} // namespace

void SetShortYearLatestColumnYear(int Year) { LatestColumnYear = Year; }

void OpenShortYearAccum(bool AProjectionReport, double& S, int& Slot)
{
    TCalcContext& c = CalcContext;
    if (AProjectionReport)
        return;
    if (!CalcRunFlags._ShortYr) {
        S = 0;
        return;
    }
    const int A = YearOfClient(TClientCol::SHORTYEAR);
    const int B = YearOfClient(TClientCol::SHORTYEAR2);
    const int Cy = CalcRunFlags.Cy;
    const bool group0 = c._ShortYrGroup == 0;
    const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
    if ((Cy == A && group0 && c._ShortYrSt <= serv && serv <= c._ShortYrEn) ||
        (Cy == B && group0 && c._ShortYrSt2 <= serv && serv <= c._ShortYrEn2)) {
        c.Accum = Cents(c.Accum - BookNumber(TBookCol::DED1_) - BookNumber(TBookCol::DED2_));
        SetBookNumber(TBookCol::DED1_, 0);
        SetBookNumber(TBookCol::DED2_, 0);
    } else {
        // The short year takes the place of the year in the latest column. When that column
        // holds a year before the second short year (the short year follows the last year
        // calculated), its deduction is a year of its own and stays in the accumulated amount;
        // the column itself is cleared all the same, as the calculation years move past it.
        // So is a fiscal year of the short year's number that ended before it began.
        const bool earlierYear = !group0 && Cy == B && LatestColumnYear > 0 &&
                                 (LatestColumnYear < Cy || (LatestColumnYear == Cy && ShortYearFollowsFullYear(Cy)));
        if (!earlierYear)
            c.Accum = Cents(c.Accum - BookNumber(TBookCol::DED1_));
        SetBookNumber(TBookCol::DED1_, 0);
    }
    if (Cy == A && group0 && serv <= c._ShortYrEn) {
        S = BookNumber(TBookCol::SYDED_);
    } else if (Cy == B && serv <= c._ShortYrEn2) {
        S = BookNumber(TBookCol::SYDED2_);
        Slot = 2;
    }
}

void CalcBook(int Year, bool AProjectionReport)
{
    TCalcContext& c = CalcContext;
    CalcAssetRow->Edit();

    // 1. Reset.
    ResetBookContext(AProjectionReport);
    double S = 0;
    int slot = 1;
    const int Y1 = YearOfClient(TClientCol::CALCYR1);
    const int Y2 = YearOfClient(TClientCol::CALCYR2);

    // 2, 3. The book as stored, and the short-year opening.
    ReadBookValues();
    OpenShortYearAccum(AProjectionReport, S, slot);
    c.ShortYearSlot = slot;

    // 4, 5. Identity; the accumulated amount before the year.
    ReadAssetIdentity(Year);
    if (Year == Y1)
        c.Accum = Cents(c.Accum - S - BookNumber(TBookCol::DED1_));
    else if (Year == Y2 && !CalcRunFlags._ShortYr)
        c.Accum = Cents(c.Accum - S - BookNumber(TBookCol::DED1_) - BookNumber(TBookCol::DED2_));
    else if (CalcRunFlags._ShortYr)
        c.Accum = Cents(c.Accum - S);

    // 6 to 9. Dates, old Ace property, the limit, prior depreciation.
    ReadServiceAndFiscalEnd(Year);
    ApplyAceRule(Year);
    OpenDepreciableLimit();
    AddPriorDepreciation();

    // 10. Section 179 spread over five years: the part taken in earlier years
    // stays out of the accumulated amount the method works on.
    const double fiscalYr = AssetNumber(TAssetCol::FISCALYR);
    double F = 0;
    if (c.Sec179 != 0 && !AProjectionReport && FiveYearSpreadBook()) {
        F = Cents(c.Sec179 / 5);
        const auto E = [&](int k) { return Cents(c.Sec179 - (4 - k) * F); };
        const int d = Year - static_cast<int>(Trunc(fiscalYr));
        if (d >= 1 && d <= 4)
            c.Sec179Earlier = E(d - 1);
        else if (d >= 5)
            c.Sec179Earlier = c.Sec179;
        c.Accum = Cents(c.Accum - c.Sec179Earlier);
        c.Sec179FiveYear = true;
    }

    // 11 to 15. Finished, the year's column, first year, method, disposal.
    const bool finished = BookFinished();
    const bool limitReached = c.Accum == c.DepreciableLimit;
    const int column = (Y1 != Y2 && Year == Y2) ? 2 : 1;
    c.YearColumn = column;
    DecideFirstYear(Year);
    int M = MethodNumber(c.MethodCode);
    M = DisposalMethod(Year, M);
    M = NoCalculationMethod(M, finished);

    // 16, 17. The method's calculator, or the manual deduction ("NONE").
    constexpr int ManualMethod = 86;
    if (M == ManualMethod)
        ManualBookDeduction(Year, Y1, Y2);
    else
        CalcByMethod(M);

    // 18. A remainder below one dollar is taken in this year. The declining-balance methods stop
    // at the salvage value, so theirs is what is left above it.
    const bool toSalvage = M >= 80 && M <= 83;
    const double salvage = toSalvage ? static_cast<double>(AssetNumber(TAssetCol::SALV_VAL) * UseRatio()) : 0.0;
    const double R = Cents(c.DepreciableLimit - salvage - (c.Accum + c.Deduction));
    if (std::fabs(R) > 0.009 && std::fabs(R) < 1)
        c.Deduction = Cents(c.Deduction + R);

    // A calculated year never runs against the basis: where the depreciation already taken is
    // more than the basis now allows, the year takes nothing rather than a negative amount.
    // (A negative basis, as an adjustment's, depreciates the other way.)
    if (M != ManualMethod && (c.DepreciableLimit < 0 ? c.Deduction > 0 : c.Deduction < 0)) {
        c.Deduction = 0;
        c.Rate = 0;
    }

    // 19. A new year moves the last year's figures to the second column.
    if (Year > Y1 && CalcRunFlags.IsLastCalculatedYear) {
        SetBookNumber(TBookCol::DED2_, BookNumber(TBookCol::DED1_));
        SetBookNumber(TBookCol::RATE2_, BookNumber(TBookCol::RATE1_));
    }

    // 20. This year's fifth of the Section 179 amount. A book whose own
    // depreciation is complete still takes its fifths, as a book without basis does.
    if (c.Sec179FiveYear) {
        const bool inSpread = Year < fiscalYr + 5;
        const bool calculated = M < NoCalculation && !c.DisposedThisYear;
        const bool nothingElse = M == NoCalculation && (c.Basis == 0 || limitReached) && !c.DisposedThisYear;
        if (inSpread && (calculated || nothingElse))
            c.Deduction = Cents(F + c.Deduction);
        c.Accum = Cents(c.Accum + c.Sec179Earlier);
    }

    // 21. Write-back.
    const double rate = static_cast<double>(c.Rate);
    if (CalcRunFlags._ShortYr) {
        if (slot == 1) {
            SetBookNumber(TBookCol::SYDED_, c.Deduction);
            SetBookNumber(TBookCol::SYRATE_, rate);
        } else {
            SetBookNumber(TBookCol::SYDED2_, c.Deduction);
            SetBookNumber(TBookCol::SYRAT2_, rate);
        }
    } else if (column == 1) {
        SetBookNumber(TBookCol::DED1_, c.Deduction);
        SetBookNumber(TBookCol::RATE1_, rate);
    } else {
        SetBookNumber(TBookCol::DED2_, c.Deduction);
        SetBookNumber(TBookCol::RATE2_, rate);
        c.Accum = Cents(BookNumber(TBookCol::DED1_) + c.Accum);
    }
    c.Accum = Cents(c.Accum + c.Deduction);
    const bool locked = AssetNumber(TAssetCol::LOCKRECORD) != 0;
    SetBookNumber(TBookCol::ACCUM_, (c.DisposedThisYear || locked) ? c.Accum : Cents(c.Accum - BookNumber(TBookCol::PRIOR_)));
}
