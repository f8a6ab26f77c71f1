#pragma once
// Engine constants: the method, tax-class and book tables, the small lookups
// and the calendar and rounding routines every calculation routine calls, and
// the engine's process-wide values.

#include "platform/data/DataTypes.h"

#include <QString>
#include <array>
#include <cmath>
#include <cstdint>

// Fixed-point money (signed 64-bit, 1/10,000 units) is the data layer's Currency, so
// values read from fields and computed here are one type. Conversions to and from
// double stay explicit: a silent conversion would change cents.
using Currency = tdb::Currency;

constexpr int MethodCount = 91;      // slots 0..90; 87 (an empty slot) means "no calculation"
constexpr int NoCalculation = 87;
constexpr int TaxClassCount = 26;    // slots 0..25
constexpr int BookCount = 6;

extern const std::array<const char*, MethodCount> MethodCodes;
extern const std::array<const char*, TaxClassCount> TaxClassCodes;
extern const std::array<const char*, BookCount> BookNames;
extern const std::array<const char*, BookCount> BookSuffixes;
// The convention codes listed in the asset editors.
extern const std::array<const char*, 6> ConventionCodes;

// Engine values shared by the calculation routines (one calculation at a time).
extern QString CurrentAssetID;
extern QString LastMethodCategory;   // starts as "MACRS"
extern int CurrentBook;              // 1..6 (Tax, Amt, Fin, Ace, St, Ot)
extern bool FiscalMonthShift;
extern bool AskManualDeduction;
extern bool FinalCalcYear;
extern double ManualDeduction;
extern std::uint8_t ManualDedMonth;  // 1..12 for a disposal month, 0 for a year
extern bool RecalculatingTotals;
extern bool ProjectionMode;

int MethodNumber(const QString& Code);
// The slot of a method code as it stands (not trimmed), case-insensitively; NoCalculation when none.
int MethodSlot(const QString& Code);
int MethodCodeIndex(const QString& Text);
int TaxClassIndex(const QString& Code);
bool IsMacrsClass(const QString& Code);
bool IsAcrsClass(const QString& Code);

int FiscalMonthOf(int FyEndMonth, int Month);
int DaysInMonth(int Month, int Year);
int DaysInMonth4000(int Month, int Year);
bool IsLeapYear4000(int Year);

// Asked for many times per book: inline.
inline Currency RoundToCents(double Amount)
{
    if (std::fabs(Amount) < 0.0001)
        return Currency{};
    const double shifted = Amount * 100.0 + (Amount > 0 ? 0.500001 : -0.500001);
    const auto cents = static_cast<std::int64_t>(shifted);  // the conversion truncates
    return Currency::FromUnits(cents * 100);
}
Currency RoundMoney(double Amount);

// Section 179 limit of sport-utility vehicles over 6,000 pounds by year placed in service.
long double SuvSection179Limit(int Year);

// Book suffix of a 1-based book number ("Tax" .. "Ot"); empty outside 1..6.
QString BookSuffix(int Book);
