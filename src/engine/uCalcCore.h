#pragma once
// Calculation core: the one current-asset context, the row and company
// accessors the core reads through, fiscal dates, first-year conventions,
// the quarter split of a short year, the use ratio and months in service.

#include "engine/uOzraConst.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

// The columns the per-book calculation reads and writes all the time, by number, so a row
// over fields resolves each one once and then answers it without looking its name up.
// Asset-level columns come first, then the book columns, BookCount to a prefix.
enum class TAssetCol : int {
    ASSET_ID, SERV_DATE, DISP_DATE, TAX_CLASS, LIST_PROP, AMT_TYPE, ACE_TYPE, FISCALYR, TABLES, LOCKRECORD,
    SALV_VAL, Count
};
enum class TBookCol : int {
    BASIS_, LIFE_, ACCUM_, BUS_, INV_, METHOD_, SEC179, CONVID_, PRIOR_, DED1_, DED2_, RATE1_, RATE2_, SYDED_,
    SYDED2_, SYRATE_, SYRAT2_, EXTLIFE, SYEAR_, SYBASIS, Count
};
// The company columns every book reads.
enum class TClientCol : int {
    FYR_END, FYR_START, RANGE, RANGE2, SHORTYR, SHORTYR2, SHORTYRST, SHORTYRST2, SHORTYREN, SHORTYREN2, CALCYR1,
    CALCYR2, SHORTYEAR, SHORTYEAR2, Count
};
constexpr int CalcClientColumnsFrom = int(TAssetCol::Count) + int(TBookCol::Count) * BookCount;
constexpr int CalcColumnCount = CalcClientColumnsFrom + int(TClientCol::Count);
constexpr int CalcColumnOf(TClientCol c) { return CalcClientColumnsFrom + int(c); }
constexpr int CalcColumnOf(TAssetCol c) { return int(c); }
// The column of a prefix in book 1..BookCount; -1 outside that range.
constexpr int CalcColumnOf(TBookCol p, int book)
{
    return book >= 1 && book <= BookCount ? int(TAssetCol::Count) + int(p) * BookCount + book - 1 : -1;
}
// The (upper-case) name of column number `column` ("SERV_DATE", "BASIS_TAX").
const QString& CalcColumnName(int column);

// One row as the engine sees it: the asset (or partial-disposal) row behind the
// cached field references, or the company row. Column names are matched without
// regard to case. The data module implements this over its datasets.
class ICalcRow
{
public:
    virtual ~ICalcRow() = default;
    virtual QVariant Get(const QString& column) const = 0;
    virtual void Set(const QString& column, const QVariant& value) = 0;
    // Typed reads, the same as converting Get's value; a row over fields may answer them
    // without building the QVariant.
    virtual double GetNumber(const QString& column) const { return Get(column).toDouble(); }
    virtual QString GetText(const QString& column) const { return Get(column).toString(); }
    // A date as a day number (0 when empty or the "never set" 1650 date).
    virtual double GetDateValue(const QString& column) const;
    // A flag: a stored text counts when it reads "1", "true" or "T".
    virtual bool GetFlag(const QString& column) const;
    // Puts the row's dataset into edit mode unless it is editing or inserting
    // already; rows that are plain values need nothing.
    virtual void Edit() {}
    // The same reads and a number's write by column number (CalcColumnOf): by name here; a
    // row over fields answers them without the name lookup.
    virtual double GetNumberAt(int column) const { return GetNumber(CalcColumnName(column)); }
    virtual QString GetTextAt(int column) const { return GetText(CalcColumnName(column)); }
    virtual double GetDateValueAt(int column) const { return GetDateValue(CalcColumnName(column)); }
    virtual bool GetFlagAt(int column) const { return GetFlag(CalcColumnName(column)); }
    virtual void SetNumberAt(int column, double value) { Set(CalcColumnName(column), value); }
    // A number that stays the same while this row shows the same values and differs from every
    // other row's; 0 when the row cannot tell (what is worked out from it is then worked out again).
    virtual quint64 ValuesStamp() const { return 0; }
};

// Rate lookup in the tax tables: TableNo, Recovery, NYear -> rate in percent.
// The driver implements it over the in-memory copy of the tax-tables file.
class IRateLookup
{
public:
    virtual ~IRateLookup() = default;
    virtual bool FindRate(int TableNo, int Recovery, int NYear, double& RatePercent) const = 0;
};

// An error the engine raises itself (the life check of the straight-line method).
class EEngineError : public std::runtime_error
{
public:
    explicit EEngineError(const QString& message)
        : std::runtime_error(message.toStdString()), Message(message) {}
    QString Message;
};

// Dates travel as day numbers with a fraction (day 0 = 30 December 1899), as the
// database keeps them; 0 means "not set".
using TDateValue = double;
TDateValue DateToValue(const QDate& d);
QDate ValueToDate(TDateValue v);

struct TCalcContext
{
    TDateValue _ShortYrSt = 0, _ShortYrEn = 0;
    TDateValue _ShortYrSt2 = 0, _ShortYrEn2 = 0;
    int _SyLen = 360, _SYLen2 = 360;
    int _ShortYrGroup = 0;
    long double _SYRate = 1;
    double TRate = 0;
    std::array<TDateValue, 7> SYQuarterBounds{};  // slots 1..6 used
    std::uint16_t CalcYear = 0;
    std::uint16_t ServYear = 0, ServMonth = 0, ServDay = 0;
    std::uint16_t FyEndYear = 0, FyEndMonth = 12, FyEndDay = 31;
    std::uint16_t DispYear = 0, DispMonth = 0, DispDay = 0;
    // The fiscal-year end month the disposal is counted in when it is not FyEndMonth (an
    // asset placed before the company changed its fiscal year, disposed of after); 0 if none.
    std::uint16_t DispFyEndMonth = 0;
    bool FirstYear = false;
    bool DisposedThisYear = false;
    double Sec179 = 0;
    bool Sec179FiveYear = false;
    long double Sec179Earlier = 0;
    double DepreciableLimit = 0;
    long double Life = 0;
    long double BusUse = 0;
    double Basis = 0;
    double Accum = 0;
    double Prior = 0;
    double Deduction = 0;
    long double Rate = 0;
    std::uint16_t RecoveryYear = 1;
    QString MethodCode;
    QString ConvCode;
    bool IsMacrs = false;
    // Which stored field a manual ("NONE") deduction is proposed from: the
    // short-year slot (1 or 2) in a short-year run, else the year column (1 or 2).
    int ShortYearSlot = 1;
    int YearColumn = 1;
};

// The data module's run flags the core reads (kept by the driver).
struct TCalcRunFlags
{
    bool _ShortYr = false;          // a short year is being calculated
    int Cy = 0;                     // the calculation year
    bool IsLastCalculatedYear = true;  // as the data module starts
    bool CalcShortYear = false;
};

extern TCalcContext CalcContext;
extern TCalcRunFlags CalcRunFlags;
// The row the cached field references point to, and the company row.
extern ICalcRow* CalcAssetRow;
extern ICalcRow* CalcClientRow;

// Typed reads of the current rows; a missing row or column reads as empty/0.
QString AssetText(const QString& column);
double AssetNumber(const QString& column);
TDateValue AssetDate(const QString& column);
QString ClientText(const QString& column);
double ClientNumber(const QString& column);
bool ClientFlag(const QString& column);
TDateValue ClientDate(const QString& column);
// Column of the current book: prefix + book suffix ("BUS_" -> "BUS_TAX").
QString BookColumn(const QString& prefix);
QString BookColumn(const char* prefix);  // a literal prefix
// The same reads by column number; the book's forms take the current book's column.
QString AssetText(TAssetCol column);
double AssetNumber(TAssetCol column);
TDateValue AssetDate(TAssetCol column);
double BookNumber(TBookCol prefix);
QString BookText(TBookCol prefix);
void SetBookNumber(TBookCol prefix, double value);
double ClientNumber(TClientCol column);
bool ClientFlag(TClientCol column);
TDateValue ClientDate(TClientCol column);
// Year, month and day of a day number (as ValueToDate gives them), without QDate.
void SplitDateValue(TDateValue v, int& y, int& m, int& d);
// The day number of a valid date (as DateToValue gives it), without QDate.
TDateValue DateValueOf(int y, int m, int d);
// text.trimmed().toUpper(), handing a text that is so already back as it is.
QString TidyCode(const QString& text);
// text.trimmed().isEmpty(), without the copy.
bool IsBlank(const QString& text);
// text == QLatin1String(code) for a short ASCII literal, compared in place.
inline bool SameCode(const QString& text, const char* code)
{
    const QChar* t = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; code[i]; ++i)
        if (i >= n || t[i].unicode() != char16_t(static_cast<unsigned char>(code[i])))
            return false;
    return i == n;
}
// True when list (",A,B,C,") holds ",code," - without building either text.
bool InCommaList(const char* list, const QString& code);

// std::trunc without the library call, to the same value and the same sign of a zero. A long
// double below 2^63 is rounded to a whole number by adding and taking away 2^63 (a 64-bit
// mantissa leaves no fraction there; the rounding mode is the default one throughout), then
// moved back towards zero when the rounding went past it: an integer conversion would switch
// the x87 rounding mode twice, which costs more than the call.
inline long double Trunc(long double x)
{
    constexpr long double big = 9223372036854775808.0L;  // 2^63
    if (x > 0 && x < big) {
        long double t = (x + big) - big;
        if (t > x)
            t -= 1;
        return t;
    }
    if (x < 0 && x > -big) {
        long double t = (x - big) + big;
        if (t < x)
            t += 1;
        return t == 0 ? -0.0L : t;
    }
    return std::trunc(x);   // zeros, NaN, infinities and whole numbers this large
}
inline double Trunc(double x)
{
    if (x > -4.6e18 && x < 4.6e18) {
        const double t = static_cast<double>(static_cast<long long>(x));
        return t != 0 ? t : std::copysign(0.0, x);
    }
    return std::trunc(x);
}

// Rates: half away from zero at six decimals, as Int(x * 1e6 + 0.5) / 1e6.
long double RoundRate6(long double x);
// Round to a whole number with an exact half going to the even neighbour.
long double RoundHalfEven(long double x);
// Cents rounding carried in double (explicitly converted from Currency).
inline double Cents(long double x) { return RoundToCents(static_cast<double>(x)).ToDouble(); }

void FiscalYearDates(int Year, TDateValue& Start, TDateValue& End);
// 1 when fiscal year Year of the company's present fiscal calendar begins in calendar year
// Year - 1 (the years after a calendar-to-fiscal short year, numbered by their end); 0 in a
// short year's run and otherwise.
int TaxYearShiftOfYear(int Year);
// In a short year's run: whether the full year of the same number, numbered by the calendar
// year it ends in, ended before the short year began (a change back to the calendar year
// after a change to a fiscal year), so that the short year follows it instead of taking its place.
bool ShortYearFollowsFullYear(int Year);
bool OnOrBeforeFiscalYearEnd(int Year, TDateValue Date);
bool InFiscalYear(int Year, TDateValue Date);
int FiscalMonthToMonth(int N);
bool InFiscalMonthOrYear(int Year, int N, TDateValue Date);
long double FirstYearConvention();
long double ShortYearQuarters(int Group);
long double UseRatio();
void ServiceMonths(long double& Amount, int Month, bool SecondShortYear);

// Short-year windows of the month counts: 1 or 2 when the date lies in that
// window (window 1 needs ProjectionMode off), else 0.
int ShortYearWindow(TDateValue date);

// The steps that fill the per-book part of the context, in the order the
// per-book calculation runs them (it puts its own steps in between).
void ResetBookContext(bool AProjectionReport);  // flags, year of recovery 1, no disposal
void ReadBookValues();                          // the current book's columns
void ReadAssetIdentity(int Year);               // MACRS class, asset ID, calculation year
void ReadServiceAndFiscalEnd(int Year);         // service date and fiscal-year end
void OpenDepreciableLimit();                    // method code tidied, limit := basis
void AddPriorDepreciation();                    // unless locked; resets Sec179Earlier
bool BookFinished();                            // nothing left, or no life
void DecideFirstYear(int Year);                 // first year or year of recovery
// Disposal dates of the row: sets DisposedThisYear; 87 when disposed in an
// earlier year, else M unchanged.
int DisposalMethod(int Year, int M);
// 87 for a book with no basis, no method or nothing left, else M.
int NoCalculationMethod(int M, bool Finished);

// All the steps above at once, with the accumulated amount read as stored
// (the per-book calculation first takes the year's own deduction out).
// Returns the method number, 87 when the book is not to be calculated.
int FillCalcContext(int Year, bool AProjectionReport);
