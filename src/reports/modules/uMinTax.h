#pragma once
// "Adjustments For Alternative Minimum Tax": each asset that carries an Amt adjustment
// with its Amt basis, beginning accumulation, type, method and life, the year's Amt and
// Tax deductions and the adjustment between them. One instance serves one run.
#include "platform/report/Pipeline.h"

#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmMinTax
{
public:
    TdmMinTax();
    ~TdmMinTax();
    TdmMinTax(const TdmMinTax&) = delete;
    TdmMinTax& operator=(const TdmMinTax&) = delete;

    void FillMinTaxReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                          bool ShortYr2, const QString& Preparer);
    // Fills the table and prints (preview first). Always true.
    bool GenerateMinTaxReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                              bool ShortYr2, const QString& Preparer);
    rep::Report& BuildLayout();
    rep::Report* ppAltMinTax() const { return fReport.get(); }

    rep::TablePipeline kbmMemTable3;
    QString Preparername, CompanyName, TaxYearText;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
