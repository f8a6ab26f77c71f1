#pragma once
// The runners of the report options dialog for the report modules of their own units:
// each reads the dialog's options, creates its module, calls its Generate operation and
// frees it, inside the dialog's run.
class TfrmReportSetup;

// Runs report |number| when it is one of these modules; false when it is not.
bool RunModuleReport(TfrmReportSetup& dlg, int number);

void GenMinTaxReport(TfrmReportSetup& dlg);
void GenAceReport(TfrmReportSetup& dlg);
void GenPersonalPropertyTax(TfrmReportSetup& dlg);
void GenFixedAssetCardReport(TfrmReportSetup& dlg);
void GenProjection(TfrmReportSetup& dlg);
void GenLifetimeDep(TfrmReportSetup& dlg);
void GenCIPReport(TfrmReportSetup& dlg);
void GenAnnualAdjustmentsReport(TfrmReportSetup& dlg);
