#pragma once
// "Company Setup": the one company row of the open company file.
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBoundControls;
class TDBEditDateTimePicker;

class TfrmClientInfo : public QDialog
{
public:
    explicit TfrmClientInfo(QWidget* parent = nullptr);
    ~TfrmClientInfo() override;

    static constexpr int HelpContext = 2003;

    // Remembers the six book boxes as they are before editing.
    void SaveStateBooksFlags();

    bool bCreateOK = false;
    bool bNewDataBase = false;
    bool fOptTaxCHB = false, fOptAmtCHB = false, fOptFinCHB = false, fOptAceCHB = false, fOptStCHB = false,
         fOptOtCHB = false;

    QLineEdit* ClientNameEB;
    QLineEdit* ClientAdd1EB;
    QLineEdit* ClientAdd2EB;
    QLineEdit* ClientCityEB;
    QLineEdit* ClientStateEB;
    QLineEdit* ClientZipEB;
    TDBEditDateTimePicker* DBEditDateTimePicker1;
    TDBEditDateTimePicker* DBEditDateTimePicker2;
    QDateEdit* dbDTStart;
    QDateEdit* dbDTEnd;
    QLabel* Label15;
    QLabel* dblblTaxYear;
    QCheckBox* OptTaxCHB;
    QCheckBox* OptAmtCHB;
    QCheckBox* OptFinCHB;
    QCheckBox* OptAceCHB;
    QCheckBox* OptStCHB;
    QCheckBox* OptOtCHB;
    QDoubleSpinBox* DefLifeEdit;
    QDoubleSpinBox* DLifeFinEdit;
    QDoubleSpinBox* DLifeStEdit;
    QDoubleSpinBox* DLifeOtEdit;
    QCheckBox* SecFnCHB;
    QCheckBox* SecStCHB;
    QCheckBox* SecOtCHB;
    QCheckBox* AppFnCHB;
    QCheckBox* AppStCHB;
    QCheckBox* AppOtCHB;
    QCheckBox* AutStCHB;
    QCheckBox* AutOtCHB;
    QComboBox* RzDBComboBox1;
    QCheckBox* cbShowProjections;
    QPushButton* btnOk;
    QPushButton* btnFinished;

    tdb::DataSource dsProjection;

    // The fiscal-year rules run when a date editor is left (endEditor: the end date's)
    // or the start changes.
    void FiscalYearEdited(bool endEditor);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void NewCompanyRow();
    void ShowTaxYear();
    void ShowBooks();
    void OptTaxCHBClick();
    void OptAmtCHBClick();
    void StateChange();
    void btnOkClick();
    bool btnFinishedClick();
    void ShowError(const std::exception_ptr& error);

    TBoundControls* m_client = nullptr;
    TBoundControls* m_projection = nullptr;
    bool m_shown = false;
    bool m_closed = false;
    bool m_inFiscalYear = false;
    bool m_ruleInstalled = false;
    bool m_inBooks = false;
    tdb::DataSetEvent m_keptBeforePost;
};

// Company Setup as the command runs it: the dialog owned by `owner`, in new-company mode
// when `newCompany`, the book boxes remembered, shown modally and released.
int ShowCompanySetup(QWidget* owner, bool newCompany);
