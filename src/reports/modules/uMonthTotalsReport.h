#pragma once
// The month reports: monthly depreciation expense, 12-month depreciation expense, the
// depreciation journal entry and the expensed-assets report. Each annual deduction is
// spread over the months of the report year; one instance serves one run.
#include "platform/data/Database.h"
#include "platform/report/Pipeline.h"
#include "reports/modules/uBookReport.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace rep {
class Report;
}
namespace prl {
struct Spec;
class GroupTexts;
}
class TAssetCalc;
class TTotalsCalculator;
namespace tdb {
class Query;
}

class TdmMonthlyTotals
{
public:
    TdmMonthlyTotals();
    virtual ~TdmMonthlyTotals();
    TdmMonthlyTotals(const TdmMonthlyTotals&) = delete;
    TdmMonthlyTotals& operator=(const TdmMonthlyTotals&) = delete;

    // Options the dialog gives (read from it by the runner).
    int ReportNumber = 9;   // 11: the 12-month report, negative: the journal entry
    bool ShowPartials = true;
    bool IncludeCIP = true;
    bool ExcludeFullyDeprAssets = false;
    bool PrintOnlySubtotals = false;
    QString PreparerName;
    QString Memo;
    tdb::Params FilterParams;   // the values the filter condition compares

    bool GenerateMonthTotalsReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                   bool ShortYr1, bool ShortYr2, const QString& Where, const QString& RptDate,
                                   const TReportMonths& cboReportMonth, const QString& FilterStr,
                                   const QString& FilterSql, const QString& RptYearDate,
                                   bool SelectedReportPeriodAnnual);
    bool GenerateExpensedAssetsReport(int ReportYear, const QString& ReportStart, const QString& ReportFin,
                                      int BookType, int SortID, bool SecYear, bool ShortYr1, bool ShortYr2,
                                      const QString& Where, const QString& RptDate, const QString& FilterStr,
                                      const QString& FilterSqlStr);

    // The filling passes (the Generate operations call them; tests may too).
    enum class Fill { Monthly, TwelveMonth };
    void FillMonthTotalsTable(Fill mode, int SortID);
    void FillExpensedAssetsTable();

    // ---- the work tables
    rep::TablePipeline tblMonthTot;      // monthly report and journal entry
    rep::TablePipeline tblExpAssets;     // expensed assets
    rep::TablePipeline Details12Month;   // 12-month report
    QStringList Header12Month;           // the 12 month headings

    QString GL_label;
    int fSortID = 0;
    rep::Report* Layout() const { return fReport.get(); }

protected:
    struct Run
    {
        int ReportYear = 0, ReportMonth = 12, BookType = 0;
        bool ShortYr1 = false, ShortYr2 = false;
        TReportMonths Months;
        QString FilterSql;
        QString GLColumn = QStringLiteral("GL_EXPENSE");
        bool Fiscal = false;
        int FsMonth = 1, FeMonth = 12;
        QDate S, E;
        QDate ShortSt, ShortEn, ShortSt2, ShortEn2;
        QString Company;
        QSet<QString> Adjusted;
        // expensed assets
        QDate ReportStart;
    };
    void Setup(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1, bool ShortYr2,
               const QString& FilterSql, bool monthReports);
    void ReadCompany();
    QString AssetStatement(bool expensed) const;
    bool IsInReportPeriod(const QDate& d);
    bool IsInFiscalMonth(int calMonth, const QDate& d);
    void PrintMonthLayout(const QString& RptDate, const QString& FilterStr);
    void Print12MonthLayout(const QString& RptDate, const QString& FilterStr);
    void PrintExpensedLayout(const QString& ReportStart, const QString& ReportFin, const QString& FilterStr);
    void MakeJournalEntry(const QString& RptDate, const QString& RptYearDate, bool annual);
    // The GL column and GL_label of a sort option.
    void SortLabels(int SortID);
    // The assets of the run in the sort's order (the expensed ones, or the others); an
    // engine error is shown and passed on.
    std::vector<QVariantList> AssetRows(bool expensed, const tdb::Params& p);
    // The start of a filling pass: the sort and its labels set, then the assets of the
    // report year in the sort's order.
    std::vector<QVariantList> SortedAssets(int SortID);
    // Which assets have stored adjustments in the report year and book.
    void ReadAdjusted();
    // The passes over the current asset: 0 is the asset itself, then come its partial
    // disposals unless the run combines them; false when there is no further pass.
    bool NextPass(int pass, int partials);
    // The location and group texts of the current asset; the department sorts show the
    // department in place of one of them.
    void LocationAndGroup(int SortID, QString& location, QString& group) const;
    // The header texts of a month report's layout.
    prl::Spec HeaderSpec(const QString& name, const QString& exportFile, const QString& title,
                         const QString& dateLine, const QString& FilterStr) const;
    // The fields of a per-period table: the asset's texts, a number column a period, then
    // Annual, Year and Partial.
    static void MakePeriodFields(rep::TablePipeline& t, const QStringList& periods);

    std::unique_ptr<Run> fRun;
    std::unique_ptr<rep::Report> fReport;
    std::unique_ptr<TAssetCalc> AssetCalc;
    std::unique_ptr<TTotalsCalculator> Totals;
};

// Shared with the quarterly report: the stored adjustment row of an asset for a year,
// month and book (the first by date), or none.
struct TAdjustmentRow
{
    bool Found = false;
    tdb::Currency Cost, Basis, Annual, Monthly;
};
TAdjustmentRow ReadAdjustmentRow(tdb::Database& db, const QString& assetID, int year, int month, int book);

// Small rules the month and quarter reports share.
namespace mrep {
// The prior-depreciation column of a book (PRIOR_TAX ...).
QString PriorColumn(int book);
tdb::Currency Cents(tdb::Currency c);
// A date for a row: null when never set.
QVariant DateValue(const QDate& d);
bool IsEmptyDate(const QDate& d);
// Whether a method is straight line.
bool IsSL(const QString& method);
// The group levels of a sort option with the month reports' texts; pathInner: the inner
// footer shows the whole path; twoLevels: the middle level, where there is one, takes the
// outer one's place (the quarterly report prints two levels).
void ConfigureLevels(prl::Spec& s, const prl::GroupTexts& g, const rep::Pipeline* p, bool pathInner,
                     bool twoLevels = false);
} // namespace mrep
