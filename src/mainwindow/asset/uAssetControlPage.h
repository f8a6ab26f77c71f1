#pragma once
// The page "Asset C&ontrol": the asset's control numbers, custodian, physical location,
// condition and barcode, and its two warranties, bound to the asset table through
// dsAssets. The main window gives the warranty buttons their handler.
#include <QWidget>

class QPushButton;
class TDBEdit;
class TDBEditDateTimePicker;
class TDBMemo;
class TDBNumericEdit;
class TPickListCombo;
class TZelqData;

class TAssetControlPage : public QWidget
{
    Q_OBJECT
public:
    TAssetControlPage(TZelqData& data, QWidget* parent = nullptr);

    static constexpr int HelpContext = 3007;
    QList<TPickListCombo*> PickListCombos() const { return {RzDBComboBox1, RzDBComboBox2, RzDBComboBox3}; }

    // header (read-only)
    TDBEdit* dbedtConAssetID;
    TDBEdit* dbedtConDescription;

    TDBEdit* dbedtConSerialNum;
    TDBEdit* dbedtTagNumber;
    TDBEdit* dbedtInventoryNumber;
    TDBEdit* dbedtControlNumber;
    TPickListCombo* RzDBComboBox2;   // Custodian
    TPickListCombo* RzDBComboBox1;   // PhysicalLocation
    TPickListCombo* RzDBComboBox3;   // Condition
    // ---- user fields: list buttons (tags 9, 8, 10, as their combos')
    QPushButton* RzBitBtn4;   // PhysicalLocation
    QPushButton* RzBitBtn5;   // Custodian
    QPushButton* RzBitBtn6;   // Condition
    // ---- end user fields
    TDBEdit* dbedtBarcode;
    TDBEditDateTimePicker* dbdtLastUpdated;

    // the two warranties: index 0 is "Warranty 1"
    struct TWarranty
    {
        TDBEdit* Provider;
        TDBEditDateTimePicker* StartDate;
        TDBEditDateTimePicker* ExpDate;
        TDBNumericEdit* Limit;
        TDBEdit* LimitUnits;
        TDBNumericEdit* Actual;
        TDBEdit* Tel;
        TDBMemo* Details;
        QPushButton* Button;
    };
    TWarranty Warranty[2];
    QPushButton* btnWarranty1;
    QPushButton* btnWarranty2;
};
