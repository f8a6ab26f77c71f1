#pragma once
// The quarterly depreciation expense report: per asset (and partial disposal) the
// depreciation of each quarter of the report's fiscal year and of the whole year, built
// on the month reports' rules. One instance serves one run.
#include "reports/modules/uMonthTotalsReport.h"

#include <QStringList>

class TdmQuarerlyTotals : public TdmMonthlyTotals
{
public:
    bool GenerateQuarterlyDepreciationExpenseReport(int ReportYear, int ReportMonth, int BookType, int SortID,
                                                    bool SecYear, bool ShortYr1, bool ShortYr2, const QString& Where,
                                                    const QString& RptDate, const TReportMonths& cboReportMonth,
                                                    const QString& FilterStr, const QString& FilterSql);
    void FillQuarterTotalsTable(int SortID);

    rep::TablePipeline DetailsQuarterMonth;
    QStringList HeaderQuarterMonth;

    // 1..4 by fiscal month 1..12; 1 for anything else.
    static int QuarterOfFiscalMonth(int m);

private:
    void PrintQuarterLayout(const QString& RptDate, const QString& FilterStr);
};
