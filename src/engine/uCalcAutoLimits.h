#pragma once
// Depreciation limits of passenger automobiles (listed property "A"): the limit
// table, the cap a method calculator's deduction gets, and the Section 179 entry check.

#include "engine/uCalcCore.h"

constexpr int AutoLimitFirstYear = 1984;
constexpr int AutoLimitLastYear = 2026;
constexpr int TruckLimitFirstYear = 2003;  // earlier trucks and vans take the auto limits
constexpr int TruckLimitLastYear = 2026;

// Whole dollars by year of use (1..7) and year placed in service.
int AutoLimit(int YearOfUse, int Year);
int TruckLimit(int YearOfUse, int Year);

// TypeText must contain "AUTO" or "TRUCK"; 0 otherwise and for years the tables do not hold.
int VehicleLimit(int YearOfUse, int Year, const QString& TypeText, TDateValue ServiceDate);

// The part of a listed vehicle's special allowance that its first-year limit leaves room for
// (the allowance is taken before the regular deduction): the allowance, at most the business
// share of the first-year limit with the allowance's extra amount (year placed in service by the
// calendar), less the Section 179 part. A book the limits do not bind takes the whole allowance.
// The part of the allowance the limit leaves out is still taken off the basis the regular
// deduction is figured on, and is recovered after the recovery period.
double VehicleAllowanceTaken(double Allowance, double ExtraAmount, double Sec179Part, bool Truck, const QString& Book,
                             TDateValue ServiceDate);
// The calendar year a vehicle's limits are looked up by: the year it was placed in service.
int VehicleLimitYear(TDateValue ServiceDate);

// FactorFollows: the calculator multiplies its result by the short-year factor `_SYRate` after the
// cap, so the cap is the full year's (the limit is cut for the short year once, by that factor).
void ApplyAutoLimit(double& Deduction, const QString& MethodCode, bool FactorFollows = false);
bool CheckAutoSection179Limit(double Sec179, long double BusPct, long double InvPct);

// Shared by the auto and truck routines.
enum class LimitKind { Auto, Truck };
void ApplyVehicleLimit(double& Deduction, const QString& MethodCode, LimitKind kind, bool FactorFollows = false);
bool CheckVehicleSection179Limit(double Sec179, long double BusPct, long double InvPct, LimitKind kind);
// Text of an amount in the pattern "#,##00" (grouped, at least two digits, no decimals).
