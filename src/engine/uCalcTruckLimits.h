#pragma once
// Depreciation limits of trucks and vans (listed property "T") and the Section 179
// limit of sport-utility vehicles over 6,000 pounds.

#include "engine/uCalcAutoLimits.h"

void ApplyTruckLimit(double& Deduction, const QString& MethodCode, bool FactorFollows = false);
bool CheckTruckSection179Limit(double Sec179, long double BusPct, long double InvPct);
void CheckSuvSection179Limit(bool SuvFlag, long double TaxSec179, long double AmtSec179, QString& Book,
                             QString& Message);
