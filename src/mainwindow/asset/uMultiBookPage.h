#pragma once
// The "&Multi-Book Asset Entry" page: one column per book, one row per per-book value of
// the current asset, every editor bound to the asset table through dsAssets. The exits
// of the editors are TBookExits'; this widget wires them and shows what they decide
// (life display format, switch-year editor, Section 179 or first-year additional).
#include "mainwindow/asset/uBookExits.h"
#include "platform/data/DataSource.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QPushButton;
class TDBComboBox;
class TDBEdit;
class TDBNumericEdit;
class TZelqData;
namespace tdb {
class Field;
}

// Sets the display format of a life field and of its editor by the book's method.
void ChangeLifeXXXTaxDisplayFormat(const QString& AMethod, tdb::Field* AField, TDBNumericEdit* ADisplayField);

class TMultiBookPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 3004;
    static constexpr int BookCount = 6;
    // Key rules of the convention combos: every key (Tax, Amt, Fin), only F, H and Y (the others).
    static constexpr int ConvTagAllKeys = 20;
    static constexpr int ConvTagFHY = 21;

    explicit TMultiBookPage(TZelqData& data, QWidget* parent = nullptr);
    ~TMultiBookPage() override;

    // Each book's editors enabled by the books the company keeps; then the host's CheckLock.
    void EnableBookEditors();
    // The Tax Section 179 editor bound to Section 179 or, before 1981, the first-year additional.
    void CheckSection179Field();
    // -1/0 hidden and disabled, 22 shown and enabled, 99 shown disabled as "Remaining Life".
    void SetSwitchYearEditor(int book, int mode);
    // Every book's switch-year editor from the asset's stored switch modes.
    void ShowSwitchModes();
    // Shows or hides the adjustment-totals row.
    void SetAdjustmentRowVisible(bool visible);
    void UpDateAllBasis() { Exits.UpDateAllBasis(); }

    TBookExits Exits;
    // The adjustment totals (the data module's qAdjustmentsTotal).
    tdb::DataSource dsAdjTotal;

    // Editors, per book in order Tax, Amt, Fin, Ace, State, Other.
    std::array<TDBNumericEdit*, BookCount> Cost{};
    std::array<TDBEdit*, BookCount> Method{};
    std::array<TDBNumericEdit*, BookCount> Life{};
    std::array<TDBNumericEdit*, BookCount> Bus{};
    std::array<TDBNumericEdit*, BookCount> Inv{};
    std::array<TDBNumericEdit*, BookCount> Prior{};
    std::array<TDBNumericEdit*, BookCount> Sec179{};
    std::array<TDBNumericEdit*, BookCount> Basis{};
    std::array<TDBComboBox*, BookCount> Conv{};
    std::array<TDBNumericEdit*, BookCount> SwYr{};
    std::array<TDBNumericEdit*, BookCount> SumAdj{};
    QLabel* lblSec179_1 = nullptr;
    QLabel* lblSwYr_1 = nullptr;
    QLabel* LabelAdj = nullptr;
    QPushButton* btnAdjustments = nullptr;
    QPushButton* btnViewDis2 = nullptr;
    QPushButton* btnLock = nullptr;

    // Component names of a book's editors: "Tax", "Amt", "Fin", "Ace", "State", "Other".
    static QString BookName(int book);

private:
    void BuildEditors();
    void Wire(int book);
    bool BookKept(int book) const;

    TZelqData& m_data;
    std::array<bool, BookCount> m_methodTyped{};
};
