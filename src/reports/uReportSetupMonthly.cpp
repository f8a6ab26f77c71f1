// The runners of the month reports (monthly, 12-month, its journal entry, expensed
// assets), the quarterly report and the disposals report with its journal entry: each
// reads the dialog's options, runs its module and frees it.
#include "reports/uReportSetup.h"

#include "reports/modules/uAssetDispositionsReport.h"
#include "reports/modules/uMonthTotalsReport.h"
#include "reports/modules/uQuarerlyReport.h"
#include "reports/uReportControls.h"
#include "reports/uReportRunForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>

namespace {

// The switches the month, quarter and disposal modules share, set from the dialog.
template <class Module>
void SetListOptions(TfrmReportSetup& dlg, Module& m)
{
    m.ReportNumber = dlg.ReportNumber;
    m.PrintOnlySubtotals = dlg.ckPrintOnlySubtotals->isChecked();
    m.PreparerName = dlg.cboPreparer->currentText();
}

} // namespace

void TfrmReportSetup::GenMonthTotalsReport()
{
    TdmMonthlyTotals m;
    SetListOptions(*this, m);
    m.ShowPartials = ShowPartials();
    m.IncludeCIP = IncludeCIP();
    m.ExcludeFullyDeprAssets = ExcludeFullyDepreciated();
    m.Memo = Memo->toPlainText();
    const TReportRunValues v = ReadRunValues(*this);
    QString caption, where;
    BuildWhereClause(caption, QString::number(v.Year), true, false, where);
    m.FilterParams = FilterParams();
    m.GenerateMonthTotalsReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2, QString(),
                                GetDateHeader(std::abs(ReportNumber) == 11), MonthsOf(cboReportMonth), caption, where,
                                GetDateHeader(true), rgReportPeriod->ItemIndex() == 1);
}

void TfrmReportSetup::GenExpensedAssetsReport()
{
    TdmMonthlyTotals m;
    SetListOptions(*this, m);
    const TReportRunValues v = ReadRunValues(*this);
    QString caption, where;
    BuildWhereClause(caption, QString::number(v.Year), false, true, where);
    m.FilterParams = FilterParams();
    m.GenerateExpensedAssetsReport(v.Year, DateRangeFrom, DateRangeTo, v.Book, v.Sort, v.SecYear, v.ShortYr1,
                                   v.ShortYr2, QString(), QDate::currentDate().toString(QStringLiteral("M/d/yyyy")),
                                   caption, where);
}

void TfrmReportSetup::GenQuarterlyDepreciationExpenseReport()
{
    TdmQuarerlyTotals m;
    SetListOptions(*this, m);
    m.ShowPartials = ShowPartials();
    m.IncludeCIP = IncludeCIP();
    m.ExcludeFullyDeprAssets = ExcludeFullyDepreciated();
    const TReportRunValues v = ReadRunValues(*this);
    QString caption, where;
    BuildWhereClause(caption, QString::number(v.Year), true, false, where);
    m.FilterParams = FilterParams();
    m.GenerateQuarterlyDepreciationExpenseReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2,
                                                 QString(), GetDateHeader(true), MonthsOf(cboReportMonth), caption,
                                                 where);
}

void TfrmReportSetup::GenAssetDispositions()
{
    TdmAssetDispositions m;
    SetListOptions(*this, m);
    m.ShowPartials = ShowPartials();
    m.IncludeCIP = IncludeCIP();
    m.Memo = Memo->toPlainText();
    const TReportRunValues v = ReadRunValues(*this);
    QString caption, where;
    BuildWhereClause(caption, QString::number(v.Year), true, false, where);
    m.FilterParams = FilterParams();
    m.GenerateAssetDispositionReport(v.Year, v.Month, v.Book, v.Sort, v.SecYear, v.ShortYr1, v.ShortYr2, QString(),
                                     GetDateHeader(true), caption, where, GetDateHeader(false),
                                     rgReportPeriod->ItemIndex() == 1);
}
