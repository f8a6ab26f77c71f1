#pragma once
// The page "&General Asset Data": the asset's identity, dates, lists, disposal, the
// investment credit, its classification for tax purposes, the G/L accounts and the
// salvage and land values, every editor bound to the asset table through dsAssets.
// The main window gives the editors their handlers.
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
class TDBEditDateTimePicker;
class TDBNumericEdit;
class TPickListCombo;
class TZelqData;

class TGeneralPage : public QWidget
{
    Q_OBJECT
public:
    TGeneralPage(TZelqData& data, QWidget* parent = nullptr);

    // The classification combos' key rules (by their Tag); run once per window.
    static void DefineKeyRules();
    // The pick-list and G/L combos of the page.
    QList<TPickListCombo*> PickListCombos() const;

    // "Asset Info"
    TDBEdit* dbedtAssetID;
    TDBEdit* dbedtDescription;
    // dates, lists, vendor, disposal
    TDBEditDateTimePicker* dbDTStart;
    TDBEditDateTimePicker* dbdtAcquired;
    TPickListCombo* dbcbGroup;
    TPickListCombo* dbcbLoc;
    TPickListCombo* dbcbDept;
    QPushButton* btnGroup;
    QPushButton* btnLoc;
    // ---- user fields: list buttons
    QPushButton* btnDept;
    QPushButton* btnPP;
    // ---- end user fields
    TDBEdit* VendorEdit;
    TDBEdit* SerNumEdit;
    TDBEdit* edInvoice;
    TDBEditDateTimePicker* edDisposeDate;
    TDBNumericEdit* SalesPriceEdit;
    TDBNumericEdit* SaleExpenseEdit;
    QPushButton* btnPartial;
    QPushButton* btnViewDisp;
    // investment credit
    TDBComboBox* dbcboITCOption;
    TDBNumericEdit* ITCTakenEdit;
    TDBNumericEdit* ITCAdjBasisEdit;
    // "Tax Info"
    TDBEdit* btnEditTaxClass;
    TDBComboBox* dbcboTaxPropertyType;
    TDBComboBox* dbcboTaxDisposalType;
    TDBComboBox* dbcboListedProp;
    TDBComboBox* dbcboAmtType;
    TDBComboBox* dbcboAceType;
    TDBComboBox* dbcboPersProp;
    TPickListCombo* dbcbPP;
    TDBCheckBox* RzDBCBSect179LimSUV;
    TDBCheckBox* dbcbTaxTables;
    TDBCheckBox* dbcbNewCondition;
    // accounts and values
    TPickListCombo* dbcbGLExp;
    TPickListCombo* dbcbGLAsset;
    TPickListCombo* dbcbGLAccum;
    QLabel* lblGLExpDesc;
    QLabel* lblGLAssetDesc;
    QLabel* lblGLAccumDesc;
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn2;
    QPushButton* RzBitBtn3;
    TDBNumericEdit* SalvageValueEdit;
    TDBNumericEdit* LandValueEdit;
    TDBCheckBox* DBCheckBox1;
    // "Custom Fields": the five user-defined texts (GroupBox1), dates (GroupBox2) and
    // values (GroupBox3), each with its caption label and its show switch. The captions
    // and the switches' states are put on them by the user fields (TUserFields).
    QGroupBox* pnlCustomFields;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QLabel* UserLabel[15];        // RzURLLabel21 .. RzURLLabel35
    QWidget* UserEditor[15];      // RzDBEdit21 .. 25, RzDBDateTimeEdit26 .. 30, RzDBNumericEdit31 .. 35
    QCheckBox* UserShow[15];      // CB_SHOW_1 .. CB_SHOW_15
};
