/*
 * Applies the truck limits by passing LimitKind::Truck to the shared vehicle-limit routines, and
 * checks an SUV's Section 179 amounts against the limit for the calendar year it was placed in
 * service.
 */
#include "engine/uCalcTruckLimits.h"

void ApplyTruckLimit(double& Deduction, const QString& MethodCode, bool FactorFollows)
{
    ApplyVehicleLimit(Deduction, MethodCode, LimitKind::Truck, FactorFollows);
}

bool CheckTruckSection179Limit(double Sec179, long double BusPct, long double InvPct)
{
    return CheckVehicleSection179Limit(Sec179, BusPct, InvPct, LimitKind::Truck);
}

void CheckSuvSection179Limit(bool SuvFlag, long double TaxSec179, long double AmtSec179, QString& Book,
                             QString& Message)
{
    Book.clear();
    Message.clear();
    if (!SuvFlag)
        return;
    const long double limit = SuvSection179Limit(ValueToDate(AssetDate(QStringLiteral("SERV_DATE"))).year());
    // Tax is tested first, so when both amounts are too high only TAX is reported. An amount equal
    // to the limit passes.
    if (TaxSec179 > limit)
        Book = QStringLiteral("TAX");
    else if (AmtSec179 > limit)
        Book = QStringLiteral("AMT");
    else
        return;
    Message = QStringLiteral("Section 179 expensing is limited to $") +
              QString::number(static_cast<double>(limit), 'f', 0) +
              QStringLiteral(" for SUVs with a gross vehicle weight over 6000lbs.");
}
