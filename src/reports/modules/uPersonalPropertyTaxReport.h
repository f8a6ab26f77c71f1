#pragma once
// "Personal Property Tax": the assets with a personal property type still held after the
// report year, with their cost, by property type and year of acquisition (by location
// first on request). One instance serves one run.
#include "platform/data/Database.h"
#include "platform/report/Pipeline.h"

#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;
struct TReportMonths;

class TdmPersonalPropertyTax
{
public:
    TdmPersonalPropertyTax();
    ~TdmPersonalPropertyTax();
    TdmPersonalPropertyTax(const TdmPersonalPropertyTax&) = delete;
    TdmPersonalPropertyTax& operator=(const TdmPersonalPropertyTax&) = delete;

    tdb::Params WhereParams;   // the values the filter condition compares

    void FillPersonalPropertyTax(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                 bool ShortYr1, bool ShortYr2, const QString& Where, const QString& preparer);
    // Fills the table and prints (preview first). Always true.
    bool GeneratePersonalPropertyTaxBookReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                               bool ShortYr1, bool ShortYr2, const TReportMonths& cboReportMonth,
                                               const QString& Where, const QString& preparer);
    rep::Report& BuildLayout();
    rep::Report* ppPPT() const { return fReport.get(); }

    // The text a property type or a location heads its group with.
    QString TypeText(const QString& code) const;

    rep::TablePipeline kbmMemTable1;
    QString PreparerName, CompanyName, TaxYearText, BookText;
    int fSortID = 0;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
