#pragma once
// "Annual Adjustments": every adjustment of the chosen book dated in the report's fiscal
// year, one line each, with the total of the amounts. One instance serves one run.
#include "platform/report/Pipeline.h"

#include <QDate>
#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmAnnualAdjustmentsReport
{
public:
    TdmAnnualAdjustmentsReport();
    ~TdmAnnualAdjustmentsReport();
    TdmAnnualAdjustmentsReport(const TdmAnnualAdjustmentsReport&) = delete;
    TdmAnnualAdjustmentsReport& operator=(const TdmAnnualAdjustmentsReport&) = delete;

    // A short-year run takes the short year's bounds.
    bool ShortYr1 = false, ShortYr2 = false;

    void FillAnnualAdjustments(int ReportYear, int ReportMonth, int BookType, int SortID, const QString& FilterSql);
    // Fills the table and prints (preview first). True unless an error passes out.
    bool GenerateAnnualAdjustmentsReport(int ReportYear, int ReportMonth, int BookType, int SortID,
                                         const QString& FilterSql);
    rep::Report& BuildLayout();
    rep::Report* ppAnnualAdjustmentsReport() const { return fReport.get(); }

    rep::TablePipeline kbmMemTableAnnualAdj;
    int fSortID = 0;
    QDate PeriodStart, PeriodEnd;
    QString PeriodText, BookSortText;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
