#pragma once
// The runners of the options dialog for the tax-form reports (Form 4562, Form 4797) and
// the annual book reports (rollforward, UBIA): each reads the dialog's options, creates
// its report module, calls its Generate operation and frees the module.
class TfrmReportSetup;

void Gen4562(TfrmReportSetup& dlg);
void Gen4797(TfrmReportSetup& dlg);
void GenRollforwardReport(TfrmReportSetup& dlg);
void GenAnnualUBIAReport(TfrmReportSetup& dlg);
