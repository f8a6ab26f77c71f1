#pragma once
// The individual asset projection report: the chosen asset's tax data and, year by year
// over its remaining life, the projected deductions of the Tax, State, Amt and Financial
// books with their totals. One instance serves one run.
#include "platform/data/Database.h"
#include "platform/data/DataTypes.h"
#include "platform/report/Pipeline.h"

#include <QDate>
#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmAssetReport
{
public:
    TdmAssetReport();
    ~TdmAssetReport();
    TdmAssetReport(const TdmAssetReport&) = delete;
    TdmAssetReport& operator=(const TdmAssetReport&) = delete;

    // The values the condition compares (the chosen asset ID travels as a parameter).
    tdb::Params WhereParams;
    // The preparer chosen in the dialog.
    QString PreparerName;

    // Reads the asset and projects it. False when nothing is to be printed: the projection
    // failed or gave no years (a message has then been shown, by the driver or here).
    bool FillAssetReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                         bool ShortYr2, const QString& Where);
    // Fills the table and prints (preview first). False when nothing was printed.
    bool GenerateAssetReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                             bool ShortYr2, const QString& Where);
    rep::Report& BuildLayout();
    rep::Report* ppIndividualAssetReport() const { return fReport.get(); }

    // ---- what the layout shows
    rep::TablePipeline kbmMemTable5;   // the projected years
    bool AssetFound = false;
    QString Asset_ID, Descript, Method_TAX;
    QDate Serv_Date;
    double Life_Tax = 0, Cost_Tax = 0, Basis_Tax = 0;
    tdb::Currency TotalTaxDeduction, TotalStraightLine, TotalAmtDeduction, TotalFinDeduction;
    QString CompanyName;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
