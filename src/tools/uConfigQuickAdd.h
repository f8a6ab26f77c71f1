#pragma once
// "Configure Asset Quick Add": which field rows the quick-add window shows, kept per
// company file in tblConfigAssetQuickAdd (one row per configurable entry), and the
// class-level reads the quick-add window lays its panel out by.
#include <QDialog>
#include <QList>
#include <QString>

#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
namespace tdb {
class Database;
}
class TZelqData;

class TfrmConfigAssetQuickAdd : public QDialog
{
    Q_OBJECT
public:
    struct TEntry
    {
        int id;
        const char* name;
    };
    // The 42 built-in entries in dialog order (ID = group * 100 + position from 1).
    static const std::vector<TEntry>& BuiltInEntries();
    static bool IsBuiltInID(int id);
    static QString BuiltInName(int id);

    // Creates the dialog, shows it modally and returns its result (QDialog::Accepted = OK).
    static int GetShowModalResult(QWidget* owner);
    // The table exists and holds only built-in IDs; with the Tax book kept, Tax Class is visible.
    static void CheckTableExist(TZelqData& data);
    // The visible IDs in ascending order (the table checked first). True.
    static bool GetVisibleItems(QList<int>& list, TZelqData& data);
    static int GetGroupNumById(int id) { return id / 100; }

    TfrmConfigAssetQuickAdd(TZelqData& data, QWidget* parent = nullptr);

    // The three check groups in group order: "Asset Info", "Tax Info", "Custom Fields".
    QList<QGroupBox*> CheckGroups;
    // The items of each group, in entry order.
    QList<QList<QCheckBox*>> GroupItems;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnOkClick();
    void btnHideAllClick(int group);

private:
    void FormCreate();
    void ApplyTaxClassLock();

    TZelqData& m_data;
};
