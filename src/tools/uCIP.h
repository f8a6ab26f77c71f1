#pragma once
// The construction-in-progress project window: creates or edits one project and records
// its supplier invoices. The project's total cost is the sum of its invoice costs.
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "tools/uCIPFormBase.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class TDBEditDateTimePicker;
class TZelqData;

namespace tdb {
class Database;
class DataSource;
}

// The id a new project gets: above every project id stored and every id an asset, invoice
// or task still points at, so that a new project never inherits a deleted one's rows.
qint64 NewCIPAid(tdb::Database& db);

class TfrmCIP : public TCIPFormBase
{
    Q_OBJECT
public:
    explicit TfrmCIP(TZelqData& data, QWidget* parent = nullptr);
    ~TfrmCIP() override;

    // The task strip's calls into the main window's task commands (optional).
    std::function<void(int cipAid)> OnNewTask;
    std::function<void(int taskAid)> OnOpenTask;

    // Handlers, callable from tests as the buttons call them.
    void StartTimer() override;
    void btnPostClick();
    void btnCancelClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnCloseClick();
    void btnNew6Click();
    void btnOpen6Click();
    void LoadTasksForCIPItem();
    void InvoicesCancelSilent();
    void UpdateInvoiceButtons();
    void RefreshInvoices();

    // The project row's id (0 while it is not stored).
    qint64 ProjectAid() const;
    tdb::Table& Projects() { return tblCIP; }
    tdb::Table& Invoices() { return tblInvoices; }

protected:
    void reject() override;

private:
    void FormShow() override;
    void tblCIPBeforePost();
    void tblCIPAfterPost();
    void tblCIPBeforeCancel();
    void tblInvoicesBeforePost();
    void tblInvoicesAfterPost();
    void tblInvoicesBeforeCancel();
    void PostError();
    void ShowProject();
    void ShowInvoice();
    void NewBlankInvoice();
    bool AskToSave(tdb::Table& t, const QStringList& skip, const QString& what);
    bool InvoiceChanged() const;
    bool FormCloseOK();
    void EnsureEdit(tdb::Table& t);

    tdb::Table tblCIP;
    tdb::Table tblInvoices;
    tdb::DataSource* dsCIP = nullptr;
    tdb::DataSource* dsInvoices = nullptr;
    bool m_loading = false;

    QLineEdit* edProjectName = nullptr;
    TDBEditDateTimePicker* edStarted = nullptr;
    TDBEditDateTimePicker* edCompleted = nullptr;
    QPlainTextEdit* dbMemo = nullptr;
    QLineEdit* edInvoiceNo = nullptr;
    TDBEditDateTimePicker* edInvoiceDate = nullptr;
    QLineEdit* edCost = nullptr;
    QPlainTextEdit* mmInvoice = nullptr;
    QTableWidget* dbgInvoices = nullptr;
    QComboBox* cb_tasks6 = nullptr;
    QPushButton* btnNew6 = nullptr;
    QPushButton* btnOpen6 = nullptr;
};

// Opens the project window for a new project (cipAid < 0) or an existing one, modally;
// true when something was stored (the page refreshes either way).
bool ShowCIPProject(TZelqData& data, int cipAid, QWidget* parent = nullptr);
