#pragma once
// "Pick List Setup": maintains any of the company's ten pick lists.
#include "mainwindow/asset/uPickLists.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTableView;
class QToolButton;
class TRadioGroup;
namespace tdb {
class DataSetModel;
}

class TfrmPickEdit : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 2004;
    explicit TfrmPickEdit(QWidget* parent = nullptr);
    ~TfrmPickEdit() override;

    bool bCreateOK = false;
    int WhichRB = 0;   // the checked button's tab order 0..9

    // Shows the list of a button (tab order 0..9), as a click on it does.
    void SelectList(int tabOrder);
    tdb::DataSet* CurrentList() const { return m_list; }
    // The entry editor's caption for the shown list.
    QString EntryCaption(bool add) const;

    TRadioGroup* rgPickList;
    QTableView* dbGrid;
    tdb::DataSource GridDataSource;
    QToolButton* btnEdit;
    QToolButton* btnAdd;
    QToolButton* btnDelete;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void done(int result) override;

private:
    void OpenEntry(bool add);
    void DeleteEntry();
    void UpdateButtons();
    QString KeyColumn() const;

    tdb::DataSet* m_list = nullptr;
    tdb::Query m_query;
    std::unique_ptr<tdb::DataSetModel> m_model;
    std::unique_ptr<TListPostCheck> m_check;
};
