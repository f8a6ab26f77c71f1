#pragma once
// "Asset Quick Add": new assets entered one after another in one compact window over
// the same asset table as the main window (dsAssets), the field rows shown as the
// quick-add configuration says, the six books side by side.
#include <QDialog>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
class TDBEditDateTimePicker;
class TDBNumericEdit;
class TMultiBookPage;
class TPickListCombo;
class TZelqData;

class TFormAssetQuick : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAssetQuick(TZelqData& data, QWidget* parent = nullptr);
    ~TFormAssetQuick() override;

    // What the main window calls before showing the window.
    void UpdateButtons();
    void LoadUserLabels();
    void UpdateInputFields();

    // The Quick Add command: a new asset row, the window brought up to date, shown modally.
    void ShowForNewAsset();

    void btnAddClick();
    void btnSaveClick();
    void btnCancelClick();
    void btnConfigClick();
    void btnCloseCancelClick();
    // Missing Asset ID or Description: told and false.
    bool ValidateAsset();
    void RefreshAssetEditors();
    void ITCOptionFill();
    void DisplayBooks();

    // The configuration ID of every managed control, and the controls of each ID.
    QList<int> lstConfigTags;
    QMap<int, QList<QWidget*>> dctConfigTagControls;
    int ITC_Opt = 0;

    // components
    QScrollArea* ScrollBox1;
    QWidget* pnlFields;
    TDBEdit* dbedtAssetID;
    TDBEdit* dbedtDescription;
    TDBEditDateTimePicker* dbDTStart;
    TDBEditDateTimePicker* dbdtAcquired;
    TPickListCombo* dbcbGroup;
    TPickListCombo* dbcbLoc;
    TPickListCombo* dbcbDept;
    TPickListCombo* dbcbGLExp;
    TPickListCombo* dbcbGLAsset;
    TPickListCombo* dbcbGLAccum;
    TPickListCombo* dbcbPP;
    QPushButton* btnGroup;
    QPushButton* btnLoc;
    QPushButton* btnDept;
    QPushButton* btnPP;
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn2;
    QPushButton* RzBitBtn3;
    QLabel* lblGLExpDesc;
    QLabel* lblGLAssetDesc;
    QLabel* lblGLAccumDesc;
    TDBNumericEdit* SalvageValueEdit;
    TDBNumericEdit* LandValueEdit;
    TDBEdit* VendorEdit;
    TDBEdit* SerNumEdit;
    TDBEdit* edInvoice;
    TDBEditDateTimePicker* edDisposeDate;
    TDBNumericEdit* SalesPriceEdit;
    TDBNumericEdit* SaleExpenseEdit;
    TDBCheckBox* DBCheckBox1;
    TDBEdit* btnEditTaxClass;
    TDBComboBox* dbcboTaxPropertyType;
    TDBComboBox* dbcboTaxDisposalType;
    TDBComboBox* dbcboListedProp;
    TDBCheckBox* RzDBCBSect179LimSUV;
    TDBCheckBox* dbcbTaxTables;
    TDBCheckBox* dbcbNewCondition;
    TDBComboBox* dbcboAmtType;
    TDBComboBox* dbcboAceType;
    TDBComboBox* dbcboITCOption;
    TDBNumericEdit* ITCTakenEdit;
    TDBNumericEdit* ITCAdjBasisEdit;
    std::array<QLabel*, 15> lblUserFields{};
    TMultiBookPage* Books;
    QPushButton* btnAdd;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnConfig;
    QPushButton* btnCloseCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void BuildPanel();
    void AddRow(int id, const QString& caption, QList<QWidget*> editors);
    void OpenPickList(int listType, const QString& caption, TPickListCombo* combo);
    void btnEditTaxClassButtonClick();
    void btnEditTaxClassExit();
    void ITCOptionChanged(bool exiting);
    // True when the window may close (the pending asset saved or dropped as the user chose).
    bool FormCloseQuery();
    void FormClose();

    // The new row's values as the window offered it, so that closing asks about a save only
    // when something was entered.
    void RememberOfferedRow();
    bool RowAsOffered() const;

    TZelqData& m_data;
    int m_nextRow = 0;
    bool m_closing = false;
    QVariantList m_offeredRow;
};

// The one quick-add window of the run (null before the main window creates it).
TFormAssetQuick* FormAssetQuick();   // made by the maker when there is none yet
void SetFormAssetQuick(TFormAssetQuick* form);
// Makes the window (and installs it with SetFormAssetQuick) at its first use.
void SetFormAssetQuickMaker(std::function<void()> maker);
