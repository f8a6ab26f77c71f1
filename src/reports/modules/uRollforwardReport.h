#pragma once
// The annual rollforward of one book: each asset's cost and accumulated depreciation
// rolled from the start of the fiscal year to its end (beginning cost, increase or
// decrease by acquisition or disposal, ending cost, beginning accumulation, the year's
// depreciation, the accumulation taken off by a disposal, ending accumulation and net book
// value), with group subtotals and a grand total. One instance serves one run.
#include "platform/data/Database.h"
#include "platform/report/Pipeline.h"
#include "reports/modules/uAnnualGroups.h"
#include "reports/modules/uBookReport.h"

#include <QDate>
#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmRollforward
{
public:
    TdmRollforward();
    ~TdmRollforward();
    TdmRollforward(const TdmRollforward&) = delete;
    TdmRollforward& operator=(const TdmRollforward&) = delete;

    // Options the dialog gives (read from it by the runner).
    bool ShowPartials = true;
    bool IncludeCIP = true;
    bool PrintOnlySubtotals = false;
    tdb::Params FilterParams;   // the values the filter condition compares

    // Fills kbmMemTableRf.
    void FillRollforward(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                         bool ShortYr2, const QString& Preparer, const TReportMonths& cboReportMonth,
                         const QString& aRptDate, const QString& FilterStr, const QString& FilterSql);
    // Fills the table, lays the report out and prints it (preview first). Always true.
    bool GenerateRollforwardReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                   bool ShortYr1, bool ShortYr2, const QString& Preparer,
                                   const TReportMonths& cboReportMonth, const QString& aRptDate,
                                   const QString& FilterStr, const QString& FilterSql);
    rep::Report& BuildLayout();
    rep::Report* ppRollforwardReport() const { return fReport.get(); }

    rep::TablePipeline kbmMemTableRf;

    // ---- what the layout shows
    QString PreparerName, RptDate, FilterText, BookSortText, CompanyName;
    TAnnualGroups Groups;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
