#pragma once
// The asset's pick-list combos (group, location, department, personal-property type,
// physical location, custodian, condition) and G/L account combos: filled from their
// lists, a value missing from its list created or renamed on leaving, and the G/L
// combos keeping only the account number in the asset.
#include "mainwindow/asset/uPickLists.h"
#include "platform/widgets/DBEditors.h"

#include <QTimer>

class QLabel;
class TZelqData;

class TPickListCombo : public TDBLookupComboBox
{
    Q_OBJECT
public:
    // Bound to the asset table's column; the list is the one that column takes its values from.
    TPickListCombo(TZelqData& data, const QString& assetColumn, QWidget* parent = nullptr);

    const TPickList* List() const { return m_list; }
    bool IsGL() const { return m_list && m_list->gl; }
    // Refills the items from the list (G/L: "number | description"); a value of the asset
    // that is not listed stays as the shown text.
    void dbcbFill();
    // A G/L combo shows the account number only.
    void FixGLText();
    // The description label of a G/L combo (may be null).
    QLabel* DescLabel = nullptr;
    // The exit rule; installed as Events.OnExit, run by hand where the controls are detached.
    void ComboExit();
    // A G/L combo's description label shows the account's description (it follows the row).
    void ShowDescription();

    QTimer GLTimer;

protected:
    void hidePopup() override;

private:
    void PickListExit();
    void GLExit();
    QString StoredValue() const { return m_stored; }

    TZelqData& m_data;
    const TPickList* m_list = nullptr;
    QString m_stored;          // the column's value as the file holds it (before the current edit)
    bool m_storedNull = true;
};
