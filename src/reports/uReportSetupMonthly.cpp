// The runners of the month reports (monthly, 12-month, its journal entry, expensed
// assets), the quarterly report and the disposals report with its journal entry: each
// reads the dialog's options, runs its module and frees it.
#include "reports/uReportSetup.h"

#include "reports/modules/uAssetDispositionsReport.h"
#include "reports/modules/uMonthTotalsReport.h"
#include "reports/modules/uQuarerlyReport.h"
#include "reports/uReportControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdlib>

void TfrmReportSetup::GenMonthTotalsReport()
{
    TdmMonthlyTotals m;
    m.ReportNumber = ReportNumber;
    m.ShowPartials = ShowPartials();
    m.IncludeCIP = IncludeCIP();
    m.ExcludeFullyDeprAssets = ExcludeFullyDepreciated();
    m.PrintOnlySubtotals = ckPrintOnlySubtotals->isChecked();
    m.PreparerName = cboPreparer->currentText();
    m.Memo = Memo->toPlainText();
    const int year = GetReportYear();
    QString caption, where;
    BuildWhereClause(caption, QString::number(year), true, false, where);
    m.FilterParams = FilterParams();
    bool s1 = false, s2 = false;
    GetShortYearFlags(s1, s2);
    m.GenerateMonthTotalsReport(year, ReportMonthValue(), std::max(0, rgBook->ItemIndex()),
                                std::max(0, rgSort->ItemIndex()), rgTaxYear->ItemIndex() == 1, s1, s2, QString(),
                                GetDateHeader(std::abs(ReportNumber) == 11), MonthsOf(cboReportMonth), caption, where,
                                GetDateHeader(true), rgReportPeriod->ItemIndex() == 1);
}

void TfrmReportSetup::GenExpensedAssetsReport()
{
    TdmMonthlyTotals m;
    m.ReportNumber = ReportNumber;
    m.PrintOnlySubtotals = ckPrintOnlySubtotals->isChecked();
    m.PreparerName = cboPreparer->currentText();
    const int year = GetReportYear();
    QString caption, where;
    BuildWhereClause(caption, QString::number(year), false, true, where);
    m.FilterParams = FilterParams();
    bool s1 = false, s2 = false;
    GetShortYearFlags(s1, s2);
    m.GenerateExpensedAssetsReport(year, DateRangeFrom, DateRangeTo, std::max(0, rgBook->ItemIndex()),
                                   std::max(0, rgSort->ItemIndex()), rgTaxYear->ItemIndex() == 1, s1, s2, QString(),
                                   QDate::currentDate().toString(QStringLiteral("M/d/yyyy")), caption, where);
}

void TfrmReportSetup::GenQuarterlyDepreciationExpenseReport()
{
    TdmQuarerlyTotals m;
    m.ReportNumber = ReportNumber;
    m.ShowPartials = ShowPartials();
    m.IncludeCIP = IncludeCIP();
    m.ExcludeFullyDeprAssets = ExcludeFullyDepreciated();
    m.PrintOnlySubtotals = ckPrintOnlySubtotals->isChecked();
    m.PreparerName = cboPreparer->currentText();
    const int year = GetReportYear();
    QString caption, where;
    BuildWhereClause(caption, QString::number(year), true, false, where);
    m.FilterParams = FilterParams();
    bool s1 = false, s2 = false;
    GetShortYearFlags(s1, s2);
    m.GenerateQuarterlyDepreciationExpenseReport(year, ReportMonthValue(), std::max(0, rgBook->ItemIndex()),
                                                 std::max(0, rgSort->ItemIndex()), rgTaxYear->ItemIndex() == 1, s1, s2,
                                                 QString(), GetDateHeader(true), MonthsOf(cboReportMonth), caption,
                                                 where);
}

void TfrmReportSetup::GenAssetDispositions()
{
    TdmAssetDispositions m;
    m.ReportNumber = ReportNumber;
    m.ShowPartials = ShowPartials();
    m.IncludeCIP = IncludeCIP();
    m.PrintOnlySubtotals = ckPrintOnlySubtotals->isChecked();
    m.PreparerName = cboPreparer->currentText();
    m.Memo = Memo->toPlainText();
    const int year = GetReportYear();
    QString caption, where;
    BuildWhereClause(caption, QString::number(year), true, false, where);
    m.FilterParams = FilterParams();
    bool s1 = false, s2 = false;
    GetShortYearFlags(s1, s2);
    m.GenerateAssetDispositionReport(year, ReportMonthValue(), std::max(0, rgBook->ItemIndex()),
                                     std::max(0, rgSort->ItemIndex()), rgTaxYear->ItemIndex() == 1, s1, s2, QString(),
                                     GetDateHeader(true), caption, where, GetDateHeader(false),
                                     rgReportPeriod->ItemIndex() == 1);
}
