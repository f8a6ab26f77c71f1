// The run of the report options dialog: options saved, devices narrowed, the report
// rendered inside a company transaction that is always rolled back, warnings written,
// and only then the preview.
#include "reports/uReportSetup.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "engine/uOzraConst.h"
#include "platform/report/Devices.h"
#include "platform/report/Report.h"
#include "platform/widgets/report/ReportPreview.h"
#include "reports/modules/uBookReport.h"
#include "reports/uReportControls.h"
#include "reports/uReportNames.h"
#include "reports/uReportRunForms.h"
#include "reports/uReportSetupModules.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>

namespace {

void Trace(const QString& step) { WriteLog(QStringLiteral("TfrmReportSetup.OkButtonClick ") + step); }

// The device classes a run no longer offers in the print dialog.
const QStringList WithdrawnDevices = {
    "TppPDFADevice", "TppPDFA2Device", "TppPDFA3Device", "TppPDFA3ZFDevice", "TppPNGDevice", "TppGIFDevice",
    "TppMetafileDevice", "TppBMPDevice", "TppJPGDevice", "TppTextFileDevice", "TppReportTextFileDevice",
    "TppHTMLDevice", "TppDocFormDevice", "TppXLSDataDevice", "TppXlsxDataDevice", "TgtRBExcelXport",
    "TgtRBTextXport", "TgtRBPDFXport",
    // the same devices by their type names here
    "PNG", "JPG", "BMP", "TextFile", "ReportTextFile"};

} // namespace

TReportMonths MonthsOf(const QComboBox* combo)
{
    TReportMonths m;
    for (int i = 0; i < combo->count(); ++i) {
        m.Names << combo->itemText(i);
        m.Values << combo->itemData(i).toString();
    }
    m.Index = combo->currentIndex();
    return m;
}

void TfrmReportSetup::OkButtonClick()
{
    TZelqData& d = *ZelqData();
    Trace(QStringLiteral("BEGIN"));
    // 1.
    SaveFileName.clear();
    // 2.
    rep::DeviceRegistry::Instance().Withdraw(WithdrawnDevices);
    Trace(QStringLiteral("2"));
    std::vector<std::shared_ptr<rep::Document>> documents;
    bool failed = false;
    QString error;
    {
        // 3.
        TCollectWarnings collect;
        AskManualDeduction = false;
        // 4.
        if (d.SaveReportOptions) {
            d.LastReportName = ReportCaption->text();
            TSettingsStore& reg = d.RzRegIniFile1;
            const QString last = QStringLiteral("Last");
            reg.WriteString(last, QStringLiteral("ReportName"), d.LastReportName);
            reg.WriteInteger(last, QStringLiteral("Report"), ReportNumber);
            reg.WriteInteger(last, QStringLiteral("SortID"), rgSort->ItemIndex());
            reg.WriteInteger(last, QStringLiteral("Book"), rgBook->ItemIndex());
            reg.WriteInteger(last, QStringLiteral("Year"), rgTaxYear->ItemIndex());
            reg.WriteInteger(last, QStringLiteral("Preparer"), cboPreparer->currentIndex());
            reg.WriteInteger(last, QStringLiteral("AssetID"), cboAssetIDs->currentIndex());
            reg.WriteBool(last, QStringLiteral("CIP"), ckCIP->isChecked());
            reg.Sync();
        }
        Trace(QStringLiteral("4"));
        // 5.
        tdb::Database& db = d.absCompanyDB;
        std::unique_ptr<tdb::Transaction> tx;
        try {
            tx = std::make_unique<tdb::Transaction>(db);
        } catch (const std::exception& e) {
            failed = true;
            error = QString::fromUtf8(e.what());
        }
        SetBusyCursor(crBusyPush);
        // 6. The whole document is rendered here, inside the transaction.
        if (!failed) {
            rep::DocumentCollector collector;
            try {
                const TReportInfo* info = FindReportInfo(ReportNumber);
                Trace(QStringLiteral("6 ") + (info ? QLatin1String(info->Runner) : QStringLiteral("none")));
                switch (std::abs(ReportNumber)) {
                case 0: GenSummaryReport(); break;
                case 1: GenAnualActivityReport(); break;
                case 5: GenBookReport(); break;
                // --- month, quarterly and disposal reports
                case 9: case 11: GenMonthTotalsReport(); break;
                case 10: GenAssetDispositions(); break;
                case 17: GenQuarterlyDepreciationExpenseReport(); break;
                case 19: GenExpensedAssetsReport(); break;
                // ---
                // tax forms and annual book reports
                case 2: Gen4562(*this); break;
                case 14: GenRollforwardReport(*this); break;
                case 16: GenAnnualUBIAReport(*this); break;
                case 18: Gen4797(*this); break;
                // -- report modules of their own units
                case 3: case 4: case 6: case 7: case 8: case 12: case 13: case 15:
                    RunModuleReport(*this, std::abs(ReportNumber));
                    break;
                // --
                default:
                    if (std::abs(ReportNumber) <= 19)
                        ShowAppMessage(QStringLiteral("The report \"%1\" is not available in this version.")
                                           .arg(ReportCaption->text()),
                                       MB_OK | MB_ICONINFORMATION);
                    break;
                }
            } catch (const std::exception& e) {
                failed = true;
                error = QString::fromUtf8(e.what());
            }
            documents = collector.Take();
        }
        // 7. Whatever happened the run changes nothing in the company file.
        d.AssignFields(nullptr);
        if (tx) {
            try {
                tx->Rollback();
            } catch (const std::exception& e) {
                WriteLog(QStringLiteral("TfrmReportSetup.OkButtonClick ERROR : ") + QString::fromUtf8(e.what()));
            }
            tx.reset();
        }
        SetBusyCursor(crBusyReset);
    }
    Trace(QStringLiteral("7"));
    if (failed) {
        WriteLog(QStringLiteral("TfrmReportSetup.OkButtonClick ERROR : ") + error);
        ShowAppMessage(error, MB_OK | MB_ICONERROR);
    } else {
        // 8.
        try {
            if (d.absTblAssets.Active())
                d.absTblAssets.First();
            if (!d.absTblClient.Active())
                d.absTblClient.Open();
            d.absTblClient.First();
            SaveCalcWarnings(d.LastDatabaseName);
        } catch (const std::exception& e) {
            ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        }
    }
    LastDocuments = documents;
    // The preview comes only now: no lock of the company file is held while it is open.
    for (const std::shared_ptr<rep::Document>& doc : documents) {
        if (PreviewHook)
            PreviewHook(doc);
        else
            ShowReportPreview(doc, this);
    }
    Trace(QStringLiteral("END"));
}

void TfrmReportSetup::GenBookReport()
{
    TdmBookReport m;
    m.ShowPartials = ShowPartials();
    m.IncludeCIP = IncludeCIP();
    m.PrintOnlySubtotals = ckPrintOnlySubtotals->isChecked();
    const int year = GetReportYear();
    QString caption, where;
    BuildWhereClause(caption, QString::number(year), true, false, where);
    m.FilterParams = FilterParams();
    bool s1 = false, s2 = false;
    GetShortYearFlags(s1, s2);
    m.GenerateBookReport(year, ReportMonthValue(), std::max(0, rgBook->ItemIndex()), std::max(0, rgSort->ItemIndex()),
                         rgTaxYear->ItemIndex() == 1, s1, s2, cboPreparer->currentText(), MonthsOf(cboReportMonth),
                         GetDateHeader(false), caption, where);
}
