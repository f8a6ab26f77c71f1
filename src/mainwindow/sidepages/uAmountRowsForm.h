#pragma once
// What the two windows that change an asset's amounts row by row share (partial
// disposals and adjustments): a table of rows of one asset with a date, six per-book
// amounts and a memo; a new row always pending; only the latest row (by date, then
// id) edited or deleted; the asset's values before its first row kept in a pre-change
// row; every save and delete written in one transaction.
#include "platform/data/DataSource.h"
#include "platform/data/Table.h"

#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class TDBEditDateTimePicker;
class TZelqData;

namespace tdb {
class DataSet;
class Field;
}

// Book suffixes and the names messages give the books, in book order (Tax .. Other).
extern const std::array<const char*, 6> kAmountBookSuffix;
extern const std::array<const char*, 6> kAmountBookName;
// Which books the company keeps, from its OPT_BK_<book> columns (the one source of
// kept books of both windows).
std::array<bool, 6> KeptBooks(TZelqData& data);

// A line edit bound to one field of a data source's dataset: numbers show the picture
// "#,##0.00;(#,##0.00);" and are written back when the edit is left or before a post.
class TFieldEdit : public QLineEdit
{
    Q_OBJECT
public:
    TFieldEdit(tdb::DataSource* source, const QString& field, bool numeric, QWidget* parent = nullptr);

    const QString& FieldName() const { return m_field; }
    // Shows the field's value of the current row.
    void Reload();
    // Writes a changed text into the field (putting the dataset into edit).
    void Flush();
    // The value shown, as a number (0 when empty).
    double Value() const;
    // Run after the edit was left and its value written.
    std::function<void()> OnExit;

    static double ParseNumber(const QString& text);

private:
    tdb::Field* Field() const;
    tdb::DataSource* m_source;
    QString m_field;
    bool m_numeric;
    bool m_dirty = false;
    bool m_loading = false;
};

// Guard: the calculation fields point at a side table for its lifetime and back at the
// asset table on every exit.
class TAssignFieldsGuard
{
public:
    TAssignFieldsGuard(TZelqData& data, tdb::DataSet& rows);
    ~TAssignFieldsGuard();
    TAssignFieldsGuard(const TAssignFieldsGuard&) = delete;
    TAssignFieldsGuard& operator=(const TAssignFieldsGuard&) = delete;

private:
    TZelqData& m_data;
};

struct TAmountRowsSetup
{
    QString Table;          // "tblDisposals"
    QString ValsTable;      // "tblDispAssetVals"
    QString DateField;      // "Disp_Date"
    QString AmountPrefix;   // "Cost_"
    QString Caption;
    QString CreateErrorText;     // "Error creating Partial Disposal window: "
    QString DateEditName;        // "dbdtDisposalDate"
    QString DateLabel;
    QStringList AmountEditNames; // six, in book order
    QString AmountsCaption;      // "Enter Disposed Cost"
    QString GridName;            // "dbgPartials"
    QStringList GridTitles;      // date, [second column], six amounts, memo
    QString SecondGridField;     // "Sale_Price" or "Adj_Type"
    QString NoteText;
    QString ChangesQuestion;     // "You have made changes to this partial disposal."
    QString NoticeSubject;       // "a partial disposal"
    QString NoticeSubjectClosed; // as above, for the closed-year notice
    QString DeletedSubject;      // "You deleted a partial disposal that is effective in "
};

// The asset page's way into either window: false unless the tables the windows need are
// open and there is an asset; the asset table is moved to assetID when it is elsewhere.
bool LocateAmountAsset(TZelqData& data, const QString& assetID);

class TAmountRowsForm : public QDialog
{
public:
    TAmountRowsForm(TZelqData& data, const TAmountRowsSetup& setup, QWidget* parent);
    ~TAmountRowsForm() override;

    // ---- window fields
    QString AssetID;
    bool bCreateOK = true;
    bool isEditMode = false;
    bool isSaveClicked = false;

    // ---- the window's datasets: the rows table (its Tag: 1 after a save, 2 after a delete)
    tdb::Table tblRows;
    tdb::DataSource dsRows{&tblRows};

    // ---- components
    TDBEditDateTimePicker* dateEdit = nullptr;
    std::array<TFieldEdit*, 6> amountEdits{};
    TFieldEdit* dbMemo = nullptr;
    QLabel* lblAsset = nullptr;
    QLabel* lblDescrip = nullptr;
    QTableWidget* grid = nullptr;
    QPushButton* btnPost = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;
    QTimer Start;

    // ---- operations
    void StartTimer();
    void btnPostClick();
    void btnCancelClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnCloseClick() { close(); }
    void reject() override;
    // Buttons and totals for the grid's current row.
    void GridAfterScroll();
    // The AID of the asset's latest row (by date, then id); 0 when it has none.
    qint64 LatestAID() const;
    bool HasPreChangeRow() const;
    // The AID of the grid's current row (0 when none).
    qint64 CurrentGridAID() const;
    // Selects the grid row of an AID.
    bool SelectGridRow(qint64 aid);

protected:
    // ---- what the two windows do differently
    virtual void BuildExtraEditors(class QGridLayout* layout, int& row) = 0;
    virtual void BuildExtraInfo(class QVBoxLayout* layout) {}
    // Checks of the entered date before the year notices; false stops the save.
    virtual bool CheckDate(const QDate& date) { return true; }
    // Checks of the books' amounts before a save (the date and year notices are checked
    // before); false stops the save.
    virtual bool CheckAmounts() { return true; }
    // Writes the pre-change row of the asset (none exists yet).
    virtual void WritePreChangeRow() = 0;
    // The asset's own amounts after the saved row (in edit); oldAmounts are the row's
    // amounts before an edit (zeros for a new row).
    virtual void ChangeAssetForSavedRow(const std::array<double, 6>& oldAmounts) {}
    // The delete road inside its transaction; the row is located in tblRows.
    virtual void DeleteRow(qint64 aid) = 0;
    // After a delete was written (outside its transaction).
    virtual void AfterDeleted() {}
    virtual QString DeleteQuestion(const QDate& date) const = 0;
    virtual QString BasisErrorText() const = 0;
    virtual QString UnableAfterSaveText() const = 0;
    virtual QString UnableAfterDeleteText() const = 0;
    // Refreshes what the window shows besides the grid (totals).
    virtual void RefreshTotals() {}

    void BuildForm();
    void FormShow();
    // After the Tax amount was left: every other kept book whose amount is below 0.01
    // takes the Tax amount.
    void CarryTaxAmount();
    // "Delete <what> dated: <date>" with the can-not-be-undone question.
    static QString DeleteQuestionOf(const QString& what, const QDate& date);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

    // Asks the discard question for a pending row; true when the cancel may go on.
    bool ConfirmDiscard();
    void AppendNew();
    void FillGrid();
    // The year notice of a saved or deleted row dated `date` (begin: the text before the year).
    void YearNotice(const QDate& date, const QString& begin, const QString& closedBegin);
    // Runs body in one transaction; on failure everything is rolled back, the window's and
    // the data module's datasets read again, and false returned (the error told unless silent).
    bool RunInTransaction(const std::function<void()>& body);
    void ReloadAfterRollback();
    void RecomputeRowBasis(const std::array<bool, 6>& kept);
    double AssetValue(const QString& column) const;
    void FlushEditors();
    void ReloadEditors();
    std::array<double, 6> OldAmountsOfEdit() const;
    QString MemoryOldValsTable() const;

    TZelqData& data;
    TAmountRowsSetup S;
    bool m_viewer = false;
    bool m_closing = false;
    bool m_finished = false;
    bool m_lastPostSaved = false;   // the last btnPostClick saved its row
};
