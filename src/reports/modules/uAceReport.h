#pragma once
// The adjusted current earnings worksheet: one line per asset that carries an ACE type
// with its ACE depreciation of the report year, and the total to transfer to the ACE
// worksheet of the return. One instance serves one run.
#include "platform/data/Database.h"
#include "platform/report/Pipeline.h"

#include <QString>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;

class TdmAce
{
public:
    TdmAce();
    ~TdmAce();
    TdmAce(const TdmAce&) = delete;
    TdmAce& operator=(const TdmAce&) = delete;

    tdb::Params WhereParams;   // the values Where compares, if any

    void FillAceReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                       bool ShortYr2, const QString& Where, const QString& Preparer);
    // Fills the table and prints (preview first). Always true.
    bool GenerateAceReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                           bool ShortYr2, const QString& Where, const QString& Preparer);
    rep::Report& BuildLayout();
    rep::Report* ppAceReport() const { return fReport.get(); }

    rep::TablePipeline kbmMemTable1;
    QString PreParerName, CompanyName, TaxYearText;

private:
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
};
