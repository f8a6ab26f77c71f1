/*
 * Runs four reports from the state of the options dialog: the chosen values are copied into a
 * plain struct, and a module on the runner's stack generates from them. The two tax forms re-sum
 * the company totals first. The two annual reports first move the dialog to its last month and
 * also pass on a filter condition. The values are read only after these steps.
 */
#include "reports/uReportRunForms.h"

#include "reports/modules/u4562Report.h"
#include "reports/modules/u4797Report.h"
#include "reports/modules/uRollforwardReport.h"
#include "reports/modules/uUbiaReport.h"
#include "reports/uReportControls.h"
#include "reports/uReportSetup.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

// The form figures stand on the company's totals: re-summed first, inside the run's
// transaction, with the warnings of the re-summing written out even when it fails.
void ResumTotals()
{
    TZelqData& d = *ZelqData();
    try {
        // The collector lives only inside the try block, so it is gone before either call of
        // SaveCalcWarnings.
        TCollectWarnings collect;
        d.RecalcTotals();
    } catch (...) {
        SaveCalcWarnings(d.LastDatabaseName);
        throw;
    }
    SaveCalcWarnings(d.LastDatabaseName);
}

} // namespace

TReportRunValues ReadRunValues(TfrmReportSetup& dlg)
{
    TReportRunValues c;
    c.Year = dlg.GetReportYear();
    c.Month = dlg.ReportMonthValue();
    // An index below 0, with nothing chosen, becomes 0, the first entry.
    c.Book = std::max(0, dlg.rgBook->ItemIndex());
    c.Sort = std::max(0, dlg.rgSort->ItemIndex());
    c.SecYear = dlg.rgTaxYear->ItemIndex() == 1;
    dlg.GetShortYearFlags(c.ShortYr1, c.ShortYr2);
    c.Preparer = dlg.cboPreparer->currentText();
    return c;
}

// Must run before ReadRunValues, which takes the month from this list. The items are in fiscal
// order, so a year starting in July ends on June.
void ChooseLastMonth(TfrmReportSetup& dlg)
{
    if (dlg.cboReportMonth->count() > 0)
        dlg.cboReportMonth->setCurrentIndex(dlg.cboReportMonth->count() - 1);
}

void Gen4562(TfrmReportSetup& dlg)
{
    ResumTotals();
    const TReportRunValues c = ReadRunValues(dlg);
    Tdm4562 m;
    m.ChosenPreparer = c.Preparer;
    m.Generate4562(c.Year, c.Month, c.Book, c.Sort, c.SecYear, c.ShortYr1, c.ShortYr2);
}

void Gen4797(TfrmReportSetup& dlg)
{
    ResumTotals();
    const TReportRunValues c = ReadRunValues(dlg);
    Tdm4797 m;
    m.Generate4797(c.Year, c.Month, c.Book, c.Sort, c.Preparer, c.SecYear, c.ShortYr1, c.ShortYr2);
}

void GenRollforwardReport(TfrmReportSetup& dlg)
{
    ChooseLastMonth(dlg);
    const TReportRunValues c = ReadRunValues(dlg);
    TdmRollforward m;
    m.ShowPartials = dlg.ShowPartials();
    m.IncludeCIP = dlg.IncludeCIP();
    m.PrintOnlySubtotals = dlg.ckPrintOnlySubtotals->isChecked();
    QString caption, where;
    // Besides the text this fills the dialog's filter parameters, so they can be copied to the
    // module only afterwards; the placeholders in the condition need them.
    dlg.BuildWhereClause(caption, QString::number(c.Year), true, false, where);
    m.FilterParams = dlg.FilterParams();
    m.GenerateRollforwardReport(c.Year, c.Month, c.Book, c.Sort, c.SecYear, c.ShortYr1, c.ShortYr2, c.Preparer,
                                MonthsOf(dlg.cboReportMonth), dlg.GetDateHeader(true), caption, where);
}

void GenAnnualUBIAReport(TfrmReportSetup& dlg)
{
    ChooseLastMonth(dlg);
    const TReportRunValues c = ReadRunValues(dlg);
    TdmAnnualUBIA m;
    m.PrintOnlySubtotals = dlg.ckPrintOnlySubtotals->isChecked();
    QString caption, where;
    dlg.BuildWhereClause(caption, QString::number(c.Year), true, false, where);
    m.GenerateAnnualUBIAReport(c.Year, c.Month, c.Book, c.Sort, c.SecYear, c.ShortYr1, c.ShortYr2, c.Preparer,
                               MonthsOf(dlg.cboReportMonth), dlg.GetDateHeader(true), caption, where);
}
