#pragma once
// The unadjusted basis immediately after acquisition (UBIA) of the company's qualified
// property for the Section 199A deduction limitation: each asset whose basis still counts
// in the report year, with its service or acquisition date, its life and that basis,
// grouped by the sort order with subtotals and a grand total. The figures come from the
// Tax book whatever book is chosen; the book only names the header. One instance serves
// one run.
#include "platform/report/Pipeline.h"
#include "reports/modules/uAnnualGroups.h"
#include "reports/modules/uBookReport.h"

#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmAnnualUBIA
{
public:
    TdmAnnualUBIA();
    ~TdmAnnualUBIA();
    TdmAnnualUBIA(const TdmAnnualUBIA&) = delete;
    TdmAnnualUBIA& operator=(const TdmAnnualUBIA&) = delete;

    bool PrintOnlySubtotals = false;

    // Fills kbmMemTableAnnual_UBIA. The dialog's filter is not applied to this report.
    void FillAnnualUBIA(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                        bool ShortYr2, const QString& Preparer, const QString& aRptDate);
    // Fills the table, lays the report out and prints it (preview first). Always true.
    bool GenerateAnnualUBIAReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                  bool ShortYr1, bool ShortYr2, const QString& Preparer,
                                  const TReportMonths& cboReportMonth, const QString& aRptDate,
                                  const QString& FilterStr, const QString& FilterSql);
    rep::Report& BuildLayout();
    rep::Report* ppAnnual_UBIA() const { return fReport.get(); }

    rep::TablePipeline kbmMemTableAnnual_UBIA;

    // ---- what the layout shows
    QString PreparerName, RptDate, BookSortText, CompanyName, TaxYearEndedText;
    TAnnualGroups Groups;
    // The break fields of the sort (empty: the group prints once around all rows).
    void GroupFields(QString& outer, QString& inner) const;
    bool OuterFooterShown() const;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
