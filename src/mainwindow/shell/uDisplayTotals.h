#pragma once
// "Display Totals": the company's totals of its two calculation years and one asset's
// deductions and accumulated depreciation per book; the next asset ID can be changed.
#include <QDialog>
#include <QHash>
#include <QLineEdit>

class QLabel;
class QPrinter;
class QPushButton;
class QToolButton;

// The next-ID edit: while it is empty, only a letter or a digit may start it.
class TNextIDEdit : public QLineEdit
{
public:
    explicit TNextIDEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TDisplayTotals : public QDialog
{
public:
    // Opens the reports database when needed and shows the current asset; errors of the
    // queries propagate to the caller.
    explicit TDisplayTotals(QWidget* parent = nullptr);
    ~TDisplayTotals() override;

    static constexpr int HelpContext = 4004;

    // Fills tblTotals and the labels for the asset.
    void GetTotals(const QString& assetID);
    // Puts the asset table on the asset the lookup chose and shows it.
    void ChooseAsset(const QString& assetID);
    // Paints the window as shown on the screen onto the printer's first page.
    void PrintTo(QPrinter& printer);
    // The next ID as OK stores it: trimmed, trailing and then leading characters that are
    // not letters or digits removed (one character is always kept).
    static QString CleanNextID(const QString& text);

    // A value label by the column it shows ("Sec179Tot1", "DedTax2", "AccumFin" ...).
    QLabel* Value(const QString& column) const { return m_values.value(column.toUpper()); }

    QLabel* RzLabel17;
    QLabel* RzLabel18;
    QLabel* RzLabel19;
    QLabel* RzLabel20;
    QLabel* RzLabel21;
    QLabel* DedLab1;
    QLabel* DedLab2;
    QLabel* lblYear1;
    QLabel* lblRecordLocked;
    QLineEdit* edAssetID;
    QToolButton* btnAssetLookup;
    TNextIDEdit* edNextID;
    QPushButton* btnPrint;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ShowCompanyValues();
    void AssetLookup();
    void btnPrintClick();
    void btnOKClick();
    QLabel* AddValue(const QString& column);

    QHash<QString, QLabel*> m_values;
    bool m_closed = false;
};

// Creates the window owned by `owner`, shows it modally and releases it.
int ShowDisplayTotals(QWidget* owner);
