#pragma once
// Spreads one asset's annual deduction in one book over the months of the report year.
// It reads the asset's dates and life from a report-side calculator that the caller has
// already positioned; it computes nothing else and writes nothing.
#include "platform/data/DataTypes.h"

#include <QDate>
#include <QString>

class TAssetCalc;

class TTotalsCalculator
{
public:
    using Currency = tdb::Currency;

    explicit TTotalsCalculator(TAssetCalc* AAssetCalc);

    void SetFiscal(bool AFiscal, int AFiscalMonthStart, int AFiscalMonthEnd);
    void NewAsset();
    void NewYear();
    void YearDeduction(Currency ADeduction);
    // AMonth: 0-based month of the fiscal year (0 = January in calendar mode).
    Currency GetMonthAmount(int AMonth, const QString& AMethod);
    QDate GetLifeEndDate();
    int GetFirstMonthAfterLifeEnd();

    // Inputs without a calculator (the life-end rule's three values), so the spreading can
    // be driven directly; YearDeduction reads them from the calculator's asset row.
    void SetAssetValues(const QDate& ServiceStart, const QDate& Disposal, double LifeYears);
    void SetCurrentYear(int Year) { FCurrentYear = Year; }

    bool IsFiscalCalculation() const { return FIsFiscalCalculation; }
    const QString& AssetID() const { return FAssetID; }

private:
    void ReadAsset();
    void ComputeLifeEnd();
    Currency Divide(int Divisor) const;
    Currency MonthShare(int AMonth, const QString& AMethod) const;
    Currency CalendarAmount(int AMonth, const QString& AMethod) const;
    Currency FiscalAmount(int AMonth) const;

    TAssetCalc* FAssetCalc = nullptr;
    bool FIsFiscalCalculation = false;
    int FFiscalMonthStart = 1;
    int FFiscalMonthEnd = 12;
    int FCurrentYear = 0;
    QString FAssetID;
    QDate FServiceStartDate;
    QDate FDisposalDate;
    double FPeriod = 0;
    QDate FlifeEndDate;
    Currency FAnnualDeduction;
};
