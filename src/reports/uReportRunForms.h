#pragma once
// The runners of the options dialog for the tax-form reports (Form 4562, Form 4797) and
// the annual book reports (rollforward, UBIA): each reads the dialog's options, creates
// its report module, calls its Generate operation and frees the module.
#include <QString>

class TfrmReportSetup;

// What every runner reads from the dialog: the report year and month, the book and sort,
// the second-year and short-year switches and the preparer.
struct TReportRunValues
{
    int Year = 0, Month = 0, Book = 0, Sort = 0;
    bool SecYear = false, ShortYr1 = false, ShortYr2 = false;
    QString Preparer;
};
TReportRunValues ReadRunValues(TfrmReportSetup& dlg);
// The annual reports run for the fiscal year's last month, and the dialog shows it.
void ChooseLastMonth(TfrmReportSetup& dlg);

void Gen4562(TfrmReportSetup& dlg);
void Gen4797(TfrmReportSetup& dlg);
void GenRollforwardReport(TfrmReportSetup& dlg);
void GenAnnualUBIAReport(TfrmReportSetup& dlg);
