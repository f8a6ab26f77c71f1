#pragma once
// The disposals of the report period (whole assets and partial disposals) with their
// cost, allowances, accumulation, sales price and gain or loss: the report grouped by the
// sort order, and its journal entry by general-ledger account. One instance, one run.
#include "platform/data/Database.h"
#include "platform/report/Pipeline.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

namespace rep {
class Report;
}
class TAssetCalc;

struct TDisposalRow
{
    QString Asset_ID, Descript, Location, Agroup, Tax_Class, AMT_TYPE;
    QDate Serv_Date, Disp_Date;
    tdb::Currency Cost, Sec179, ITC, Accumulated, Sale_Price, Gain;
    int Year = 0;
    int Partial = 0;
    bool GainComputed = false;   // a disposal date (or a partial disposal) gave the row its gain
};

class TdmAssetDispositions
{
public:
    TdmAssetDispositions();
    ~TdmAssetDispositions();
    TdmAssetDispositions(const TdmAssetDispositions&) = delete;
    TdmAssetDispositions& operator=(const TdmAssetDispositions&) = delete;

    // Options the dialog gives (read from it by the runner).
    int ReportNumber = 10;   // negative: the journal entry
    bool ShowPartials = true;
    bool IncludeCIP = true;
    bool PrintOnlySubtotals = false;
    QString PreparerName;
    QString Memo;
    tdb::Params FilterParams;

    bool GenerateAssetDispositionReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                        bool ShortYr1, bool ShortYr2, const QString& Where, const QString& RptDate,
                                        const QString& FilterStr, const QString& FilterSql,
                                        const QString& RptMonthDate, bool SelectedReportPeriodAnnual);

    // One collection of the period's disposals with a sort code (tests may call it after
    // Prepare).
    void Prepare(int ReportYear, int ReportMonth, int BookType, bool SecYear, bool ShortYr1, bool ShortYr2,
                 const QString& FilterSql, const QString& RptMonthDate, bool annual);
    void Collect(int sortCode);
    const std::vector<TDisposalRow>& tblDisp() const { return fRows; }
    bool ITCFlag() const { return fITC; }

    QString GL_label;
    int fSortID = 0;
    rep::Report* Layout() const { return fReport.get(); }

private:
    struct Run;
    void PrintReport(const QString& RptDate, const QString& RptMonthDate, const QString& FilterStr);
    void MakeJournalEntry(const QString& RptDate, const QString& RptMonthDate);

    std::unique_ptr<Run> fRun;
    std::vector<TDisposalRow> fRows;
    bool fITC = false;
    std::unique_ptr<TAssetCalc> AssetCalc;
    rep::TablePipeline fPipe;
    std::unique_ptr<rep::Report> fReport;
};
