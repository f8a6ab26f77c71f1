#pragma once
// The book-value report module: the net book value report of one book for one report
// month, grouped and subtotalled by the sort order, with its "Disposed Assets" section
// and a grand total. One instance serves one run.
#include "platform/data/Database.h"
#include "platform/report/Pipeline.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace rep {
class Report;
}
class TAssetCalc;
class TTotalsCalculator;

// The report options dialog's month list: the month names of the fiscal year from its
// first month, their fiscal month numbers ("1".."12") and the chosen item.
struct TReportMonths
{
    QStringList Names;
    QStringList Values;
    int Index = 11;
};

class TdmBookReport
{
public:
    TdmBookReport();
    ~TdmBookReport();
    TdmBookReport(const TdmBookReport&) = delete;
    TdmBookReport& operator=(const TdmBookReport&) = delete;

    // Options the dialog gives (read from it by the runner).
    bool ShowPartials = true;
    bool IncludeCIP = true;
    bool PrintOnlySubtotals = false;
    tdb::Params FilterParams;   // the values the filter condition compares
    QString FilterSqlText;      // the filter condition (" where ..." or empty)

    // Fills the three tables (the walk of the main and the disposed assets).
    void FillBookReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                        bool ShortYr2, const QString& Preparer, const TReportMonths& cboReportMonth,
                        const QString& aRptDate, const QString& FilterStr, const QString& FilterSql);

    // Fills the tables, lays the report out and prints it (preview first). Always true.
    bool GenerateBookReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                            bool ShortYr2, const QString& Preparer, const TReportMonths& cboReportMonth,
                            const QString& aRptDate, const QString& FilterStr, const QString& FilterSql);
    // The layout over the filled tables (built by GenerateBookReport, or on its own).
    rep::Report& BuildLayout();
    rep::Report* ppBookValueReport4() const { return fReport.get(); }

    // ---- the tables (17 fields each), in memory, walked by the layout as its pipelines
    rep::TablePipeline kbmMemTable4;                 // assets in service
    rep::TablePipeline kbmMemTableSubNBV;            // "Disposed Assets"
    rep::TablePipeline kbmMemTableSUBNBVGrandTotal;  // both again, for the grand total

    // ---- what the layout shows
    QString PreparerName, RptDate, GL_label, FilterText, BookSortText, CompanyName;
    int fSortID = 0;
    bool AnnualCase = true;     // the twelfth fiscal month (or none) is chosen
    bool ShortYearRun = false;
    QString AsOfText() const;   // "As of " + the date
    QString CurrentHeading() const;
    QString NetHeading() const;
    // The grouping of the sort order: outer and inner break fields (empty: none).
    void GroupFields(QString& outer, QString& inner) const;
    bool OuterFooterShown() const;
    // The texts of one row's group key as the group labels print it.
    QString KeyText(const QString& field, const QString& value) const;
    QString InnerHeader(const QString& outerValue, const QString& innerValue) const;

    // The 2/29 rule of the header date.
    static QString FixLeapDay(const QString& aRptDate);

private:
    struct Walk;
    void CreateTables();
    void SelectAssets(Walk& w);
    void WalkAssets(Walk& w, bool disposedSection);
    void PostRow(rep::TablePipeline& table, const struct BookRow& r, bool grandTotalFull);

    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
    std::unique_ptr<TTotalsCalculator> Totals;
};
