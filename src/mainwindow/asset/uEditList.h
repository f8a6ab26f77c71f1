#pragma once
// "Edit List": one pick list in a grid; adds entries, renames them in place, and on
// OK puts the chosen entry into the asset (or the template) being edited.
#include "mainwindow/asset/uPickLists.h"
#include "platform/data/DataSource.h"

#include <QDialog>
#include <QTimer>

#include <memory>

class QListWidget;
class TZelqData;
class QPushButton;
class QTableView;
namespace tdb {
class DataSetModel;
class Table;
}

class TfrmEditList : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEditList(QWidget* parent = nullptr);
    ~TfrmEditList() override;

    // List types: 1 location, 2 group, 3 G/L expense, 4 G/L asset, 5 G/L accumulated,
    // 6 department, 7 personal-property type, 8 and above any other list.
    int EditListType = 0;
    QString fCaption, fKeyField, fAssetTblField;
    unsigned char fTypeDlg = 0;  // 0 asset, 1 template

    // Prepares the dialog for one list; after creation, caption and list type are set.
    void LoadList(tdb::DataSet& Dataset, const QString& KeyField1, const QString& AssetTblField1 = QString(),
                  const QString& KeyField2 = QString());
    // Prepares the dialog for the pick list of types 1 to 7 (EditListType set first) and
    // returns that list's table.
    tdb::Table& LoadListOfType(TZelqData& data);
    // The caption of the entry editor for the list type.
    QString EntryCaption() const;

    tdb::DataSource ListSource;
    QTableView* dbgList;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QListWidget* lbHidden;
    QTimer Upd;

protected:
    void done(int result) override;

private:
    void NewEntry();
    void ShowCurrentRow();
    void Release();

    tdb::DataSet* m_list = nullptr;
    std::unique_ptr<tdb::DataSetModel> m_model;
    std::unique_ptr<TListPostCheck> m_check;
    QString m_keyField2;
    QString m_label1, m_label2;
};

class TPickListCombo;

// The list editor opened from a pick-list combo: after OK the combo of a G/L list (types 3
// to 5) shows the chosen account's description, and the combo is filled again either way.
// An error is traced as "<where> ERROR : <message>" and shown. typeDlg: 0 asset, 1 template.
void EditComboList(QWidget* parent, TZelqData& d, int listType, const QString& caption, TPickListCombo* combo,
                   const QString& where, unsigned char typeDlg, bool withAssetID);
