#pragma once
// "Import View": copies the column list of a saved grid view of another company file
// into the current layout and files it as a view of the open company file.
#include "platform/data/Database.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class QTableWidget;

class TfmImportView : public QDialog
{
    Q_OBJECT
public:
    explicit TfmImportView(QWidget* parent = nullptr);
    ~TfmImportView() override;

    static constexpr int OpenHelpContext = 2002;

    // "Open Database": chooses the other company file and opens it read-only (its
    // password asked when it has one); the open company file itself is refused.
    void RzBitBtnOpenClick();
    // "Close Database" and closing the dialog.
    void CloseImportDatabase();
    // A view of the other file chosen in the upper grid.
    void SelectView(int row);
    // "Import": the chosen view's columns into the current layout, filed as a view, in one
    // transaction; closes with OK.
    void OKBtnClick();

    // The open dialog; returns the chosen path or empty. Replaceable for tests.
    std::function<QString()> OpenImportDialog;

    QString vOpenImportDatabasePath;
    QString importViewId;
    QString oldImportViewName;

    tdb::Database absCompanyImportDB;
    QTableWidget* RzDBGrid1 = nullptr;   // the other file's views
    QTableWidget* RzDBGrid2 = nullptr;   // the chosen view's columns
    QPushButton* RzBitBtnOpen = nullptr;
    QPushButton* RzBitBtnClose = nullptr;
    QLineEdit* edViewName = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* bCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void loadViews();
    void loadColumns();
    QString chooseFile();
};
