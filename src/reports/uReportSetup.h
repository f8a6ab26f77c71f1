#pragma once
// "Report Options": the one dialog through which every report is chosen and run. While
// it exists it is the global ReportSetup, and the report modules read their options
// back from it.
#include "platform/data/Database.h"
#include "platform/data/MemTable.h"
#include "platform/report/Pipeline.h"
#include "platform/data/Query.h"

#include <QDate>

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TCheckComboBox;
class TRadioGroup;
struct TReportMonths;
namespace rep { class Document; }

class TfrmReportSetup : public QDialog
{
public:
    explicit TfrmReportSetup(QWidget* parent = nullptr);
    ~TfrmReportSetup() override;

    static constexpr int HelpContext = 5001;

    // ---- state
    int ReportNumber = 0;
    QString SaveFileName;
    int DefaultBookIdx = 0;
    int fYear1 = 0, fYear2 = 0;
    bool bCreateOK = true;
    QString DateRangeFrom, DateRangeTo;

    // ---- components (named as the layout names them)
    QLabel* ReportCaption;
    QComboBox* cboPreparer;
    QGroupBox* gbCIP;
    TRadioGroup* rgShowCIP;
    QDateEdit *dtedStartedFrom, *dtedStartedTo, *dtedServiceFrom, *dtedServiceTo, *dtedCompleteFrom, *dtedCompleteTo;
    QCheckBox* ckInvoices;
    QCheckBox* ckAssets;
    QWidget* pnlRptOpts;
    TRadioGroup* rgBook;
    TRadioGroup* rgTaxYear;
    TRadioGroup* rgSort;
    QGroupBox* gbMemo;
    QPlainTextEdit* Memo;
    TRadioGroup* rgReportPeriod;
    QComboBox* cboReportMonth;
    QLabel* lblYTDM;
    QGroupBox* gbReportFilters;
    QComboBox* cbRangeMulti;
    int cbRangeMultiTag = -1;
    TCheckComboBox* cbMultiSel;
    QCheckBox* ckPrintOnlySubtotals;
    QCheckBox* ckInclFullyDepr;
    QGroupBox* gbAsset;
    TRadioGroup* rgAsset;
    QComboBox* cboGroup;
    QComboBox* cboAssetIDs;
    QLabel* lblAsset;
    QCheckBox* ckPartials;
    QCheckBox* ckCIP;
    QGroupBox* gbIncExpAssets;
    QDateEdit* dtEditFrom;
    QDateEdit* dtEditTo;
    QPushButton* OkButton;
    QPushButton* btnFinished;
    QTimer RptOptStart;
    QTimer TimerBringToFront;

    // ---- interface
    void SetReportName(int passReportNumber, const QString& ReportName);
    int GetReportYear(bool SecYear = false, bool Y1 = false, bool Y2 = false);
    QString GetDateHeader(bool ForYear);
    QString GetForMonthsHeader();
    void GetShortYearFlags(bool& ShortYr1, bool& ShortYr2);
    // The value filter (and the year window or the expensed date range) as a condition;
    // the values it compares travel as the parameters FilterParams gives.
    void BuildWhereClause(QString& Caption, const QString& YearText, bool UseYearWindow, bool UseDateRange,
                          QString& Where);
    const tdb::Params& FilterParams() const { return fFilterParams; }
    bool ShowPartials() const;
    bool IncludeCIP() const;
    bool ExcludeFullyDepreciated() const;
    int ReportMonthValue() const;     // the chosen month item's value (fiscal month 1..12), 0 when none

    // ---- rules and handlers
    void cboReportSelEndOk();
    void LoadTaxYears();
    void rgBookClick();
    void rgAssetClick();
    void rgReportPeriodClick();
    void cboReportMonthSelect(int index);
    void cbRangeMultiSelEndOk(bool ByUser);
    void SaveFilterHistory(const QString& FieldName);
    void SaveReportFilter();
    void LocateChosenAsset();

    // ---- the run ("&Generate Report")
    void OkButtonClick();
    void GenSummaryReport();
    void GenAnualActivityReport();
    void GenBookReport();
    // --- month, quarterly and disposal reports (uReportSetupMonthly.cpp)
    void GenMonthTotalsReport();
    void GenExpensedAssetsReport();
    void GenQuarterlyDepreciationExpenseReport();
    void GenAssetDispositions();
    // ---
    void CalcSummary(int SortID, const QString& YearText, const QString& Where, const QString& Preparer,
                     const QString& BookSuffix, const QString& BookCaption, bool ShortYr2, bool ShortYr1, bool SecYear);
    // The filter condition comes in Where (" Where (...)" or empty).
    void CalcActivity(int SortID, const QString& YearText, const QString& DateHeader, const QString& BookSuffix,
                      const QString& BookCaption, bool ShortYr2, bool ShortYr1, bool SecYear, const QString& Where);
    void FillAcquisitionJournal(const QDate& from, const QDate& to);
    // The journal-entry table of the MEMORY database, emptied.
    static void RecreateJEReport();

    // The summary's work table and texts.
    rep::TablePipeline Summary;
    QString SummaryTitle, SummaryColumn;
    tdb::Query ActivityInsert;

    // Shows a document the run rendered, after the run's rollback; unset: the engine's
    // preview opener.
    std::function<void(std::shared_ptr<rep::Document>)> PreviewHook;
    // The documents of the last run.
    std::vector<std::shared_ptr<rep::Document>> LastDocuments;

    // Closing stores the filter and closes the shared report files.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void RptOptStartTimer();
    void FillMonths();
    void FillAssetChoices();
    void RestoreFilter();
    QString FieldValue(int index) const;

    tdb::Params fFilterParams;
    bool fClosed = false;
    bool fShown = false;
};

// The month list of the month combo, as the modules take it.
TReportMonths MonthsOf(const QComboBox* combo);

// The dialog while it exists, else null.
extern TfrmReportSetup* ReportSetup;

// The main window's binding of a report menu item: remembers the report, creates the
// dialog without an owner into ReportSetup, shows it modally and releases it.
void ShowReportSetup(int ReportNumber, const QString& ReportName);
