/*
 * Lets the user record, change and delete partial disposals of an asset, each taking part of its
 * cost in up to six books. The form builds on TAmountRowsForm, which Setup configures with tables,
 * captions and editor names; this class adds the sales price, the cost totals, the checks and the
 * changes to the asset. The asset's cost columns hold what remains, while a row in
 * tblDispAssetVals keeps the values from before the disposals. OpenPartialDisposals chooses
 * between editing and viewing, and ViewPartialDisposals only views.
 */
#include "mainwindow/sidepages/uPartialDisposal.h"

#include "app/uConstants.h"
#include "engine/uOzraConst.h"
#include "mainwindow/sidepages/uAmountWindows.h"
#include "platform/data/Database.h"
#include "platform/data/StoredDate.h"
#include "reports/modules/uPartialDisposalsReport.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tdb;

namespace {
// Turns a book index from 0 to 5 into its column suffix. Code here that reads query results by
// index lists the costs as TAX, AMT, FIN, ACE, ST, OT, so that order has to match the suffix
// table.
QString Sfx(int b) { return QString::fromLatin1(kAmountBookSuffix[b]); }

// The per-book columns the pre-change row keeps, in their order.
const char* const kPreChangeStems[19] = {"Cost_",   "Accum_",  "Ded1_",  "Ded2_",     "Basis_",    "Sec179", "Prior_",
                                         "Rate1_",  "Rate2_",  "SYBasis", "SYRate_",  "SYRat2_",   "SYDed_", "SYDed2_",
                                         "AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};
// Columns that exist once per asset and not per book, so they are copied without a suffix.
const char* const kPlainColumns[6] = {"Disp_Date", "Sale_Price", "ITC_Taken", "Land_Val", "Salv_Val", "LockRecord"};

// The settings that make the shared amounts form a partial disposals window. The editor names and
// the cost titles follow the book order, so reordering one list alone would put captions on the
// wrong book.
TAmountRowsSetup Setup()
{
    TAmountRowsSetup s;
    s.Table = QStringLiteral("tblDisposals");
    s.ValsTable = QStringLiteral("tblDispAssetVals");
    s.DateField = QStringLiteral("Disp_Date");
    s.AmountPrefix = QStringLiteral("Cost_");
    s.Caption = QStringLiteral("Partial Disposals");
    s.CreateErrorText = QStringLiteral("Error creating Partial Disposal window: ");
    s.DateEditName = QStringLiteral("dbdtDisposalDate");
    s.DateLabel = QStringLiteral("Disposal Date ");
    s.AmountEditNames = {"dbnumedtTaxCost", "dbnumedtAmtCost", "dbnumedtFinCost", "dbnumedtAceCost", "dbnumedtStateCost",
                         "dbnumedtOtherCost"};
    s.AmountsCaption = QStringLiteral("Enter Disposed Cost");
    s.GridName = QStringLiteral("dbgPartials");
    s.GridTitles = {"Disposal Date", "Sales Price", "Cost Tax", "Cost Alt Min Tax", "Cost Financial", "Cost ACE",
                    "Cost State", "Cost Other", "Memo"};
    s.SecondGridField = QStringLiteral("Sale_Price");
    s.NoteText = QStringLiteral("You can only edit or delete the latest partial disposal.");
    s.ChangesQuestion = QStringLiteral("You have made changes to this partial disposal.");
    s.NoticeSubject = QStringLiteral("a partial disposal");
    s.NoticeSubjectClosed = QStringLiteral("a partial disposal");
    s.DeletedSubject = QStringLiteral("You deleted a partial disposal that is effective in ");
    return s;
}
} // namespace

TfrmPartialDisposal::TfrmPartialDisposal(TZelqData& d, QWidget* parent) : TAmountRowsForm(d, Setup(), parent)
{
    setObjectName("TfrmPartialDisposal");
    // Runs in this constructor's body, where virtual calls reach this class's overrides; from the
    // base constructor they would not.
    BuildForm();
    // Index 0 is the tax book; leaving its editor calls CarryTaxAmount.
    amountEdits[0]->OnExit = [this] { dbnumedtTaxCostExit(); };
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
}

void TfrmPartialDisposal::BuildExtraEditors(QGridLayout* layout, int& row)
{
    layout->addWidget(new QLabel(QStringLiteral("Sales Price")), row, 0);
    SalesPriceEdit = new TFieldEdit(&dsRows, QStringLiteral("Sale_Price"), true);
    SalesPriceEdit->setObjectName("SalesPriceEdit");
    layout->addWidget(SalesPriceEdit, row, 1, 1, 2);
    // row is the caller's counter, so it must be left on the next free row or later editors would
    // overlap this one.
    ++row;
}

// Builds a small grid: captions in column 0, book b in column b + 1, headings in row 0, then total
// and remaining cost. The value labels stay empty until RefreshTotals fills them.
void TfrmPartialDisposal::BuildExtraInfo(QVBoxLayout* layout)
{
    auto* totals = new QWidget;
    totals->setObjectName("pnlTotals");
    auto* box = new QGridLayout(totals);
    box->setContentsMargins(0, 0, 0, 0);
    static const char* const heads[6] = {"Tax", "Alt. Min. Tax", "Financial", "ACE", "State", "Other"};
    box->addWidget(new QLabel(QStringLiteral("Total Cost")), 1, 0);
    box->addWidget(new QLabel(QStringLiteral("Remaining Cost")), 2, 0);
    for (int b = 0; b < 6; ++b) {
        auto* head = new QLabel(QString::fromLatin1(heads[b]));
        head->setAlignment(Qt::AlignRight);
        box->addWidget(head, 0, b + 1);
        lblTotalCost[b] = new QLabel;
        lblTotalCost[b]->setObjectName("lblTotalCost" + Sfx(b));
        lblTotalCost[b]->setAlignment(Qt::AlignRight);
        lblRemainingCost[b] = new QLabel;
        lblRemainingCost[b]->setObjectName("lblRemainingCost" + Sfx(b));
        lblRemainingCost[b]->setAlignment(Qt::AlignRight);
        box->addWidget(lblTotalCost[b], 1, b + 1);
        box->addWidget(lblRemainingCost[b], 2, b + 1);
    }
    layout->addWidget(totals);
}

// Fills the two cost lines from the database. An asset that cost 10,000 with 2,500 disposed shows
// a total of 10,000.00 and 7,500.00 remaining. Books that are not kept are hidden, and an asset
// that is not found leaves the texts empty.
void TfrmPartialDisposal::RefreshTotals()
{
    QStringList cols;
    // The saved cost from before the disposals wins; without a saved row the left join yields
    // nulls and the asset's own cost is used, so total and remaining agree.
    for (int b = 0; b < 6; ++b)
        cols << QStringLiteral("COALESCE(d.Cost_%1, a.Cost_%1)").arg(Sfx(b));
    const auto rows = data.absCompanyDB.Rows(
        QStringLiteral("SELECT %1 FROM tblAssets a LEFT JOIN tblDispAssetVals d ON d.Asset_ID = a.ASSET_ID COLLATE NOCASE "
                       "WHERE a.ASSET_ID = :id COLLATE NOCASE LIMIT 1")
            .arg(cols.join(", ")),
        {{"id", AssetID}});
    const auto remaining = data.absCompanyDB.Rows(
        QStringLiteral("SELECT Cost_TAX, Cost_AMT, Cost_FIN, Cost_ACE, Cost_ST, Cost_OT FROM tblAssets "
                       "WHERE ASSET_ID = :id COLLATE NOCASE LIMIT 1"),
        {{"id", AssetID}});
    const std::array<bool, 6> kept = KeptBooks(data);
    for (int b = 0; b < 6; ++b) {
        lblTotalCost[b]->setVisible(kept[b]);
        lblRemainingCost[b]->setVisible(kept[b]);
        lblTotalCost[b]->setText(rows.empty() ? QString() : FormatFloat("#,#0.00", rows.front()[b].toDouble()));
        lblRemainingCost[b]->setText(remaining.empty() ? QString() : FormatFloat("#,#0.00", remaining.front()[b].toDouble()));
    }
}

void TfrmPartialDisposal::dbnumedtTaxCostExit() { CarryTaxAmount(); }

double TfrmPartialDisposal::RemainingCost(int book) const
{
    return data.absCompanyDB
        .ScalarValue(QStringLiteral("SELECT Cost_%1 FROM tblAssets WHERE ASSET_ID = :id COLLATE NOCASE").arg(Sfx(book)),
                     {{"id", AssetID}})
        .toDouble();
}

// The most this disposal may take. In edit mode the asset's cost is already reduced by the row's
// old amount, so that amount is added back: 7,500 remaining plus an old 2,500 allows up to 10,000.
double TfrmPartialDisposal::CostLimit(int book) const
{
    return RemainingCost(book) + (isEditMode ? OldAmountsOfEdit()[book] : 0.0);
}

// Refuses a date earlier than the service date. The same day passes, and so does any date when the
// asset has no service date.
bool TfrmPartialDisposal::CheckDate(const QDate& date)
{
    // Nothing can leave service before it entered it.
    const QDate set = SetDateOrNone(data.absCompanyDB.ScalarValue(
        QStringLiteral("SELECT SERV_DATE FROM tblAssets WHERE ASSET_ID = :id COLLATE NOCASE"), {{"id", AssetID}}));
    if (set.isValid() && date < set) {
        ShowMessageDlg(QStringLiteral("The Disposal Date (") + date.toString(ShortDateFormat()) +
                           QStringLiteral(") is before the Service Date (") + set.toString(ShortDateFormat()) +
                           QStringLiteral(").  Please correct."),
                       TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

// Stops at the first kept book that fails, with a message. Each kept book needs an amount of at
// least 0.01, so zero and negative amounts are refused; books not kept are skipped, since
// otherwise they could block saving.
bool TfrmPartialDisposal::CheckAmounts()
{
    const std::array<bool, 6> kept = KeptBooks(data);
    for (int b = 0; b < 6; ++b) {
        if (!kept[b])
            continue;
        const double cost = tblRows.FieldByName("Cost_" + Sfx(b)).AsFloat();
        if (cost < 0.01) {
            ShowMessageDlg(QStringLiteral("Please enter a value for Cost ") + QString::fromLatin1(kAmountBookName[b]) +
                               QStringLiteral("."),
                           TMsgDlgType::mtError, mbOK);
            return false;
        }
        // Compared in Currency units (1/10000), so 1000.009 against 1000 is within 0.009.
        const Currency limit = Currency::FromDouble(CostLimit(b));
        // The allowance absorbs fractions below a cent: against a limit of 1000, a cost of 1000.01
        // exceeds it by 0.01 and is refused.
        if (Currency::FromDouble(cost) - limit > Currency::FromDouble(0.009)) {
            // The message names the asset's remaining cost, the figure the window shows.
            const Currency remaining = Currency::FromDouble(RemainingCost(b));
            MessageService().MessageBox(QStringLiteral("Disposed Cost for ") + QString::fromLatin1(kAmountBookName[b]) +
                                            QStringLiteral(" book") + QStringLiteral(" cannot exceed Remaining Cost of ") +
                                            remaining.ToString() + QStringLiteral(". Please correct."),
                                        QStringLiteral("Disposal Exceeds Remaining Cost"), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

// Copies the asset's present values into tblDispAssetVals. It must run before the disposal changes
// the asset, because RefreshTotals and DeleteRow treat this copy as the original state.
void TfrmPartialDisposal::WritePreChangeRow()
{
    QStringList cols;
    for (const char* c : kPlainColumns)
        cols << QString::fromLatin1(c);
    // Six books times 19 stems plus the six plain columns make 120 names.
    for (int b = 0; b < 6; ++b)
        for (const char* stem : kPreChangeStems)
            cols << QString::fromLatin1(stem) + Sfx(b);
    const QString list = cols.join(", ");
    // The same list fills both the insert and the select, so source and target columns cannot
    // drift apart. If the asset is not found, the select is empty and nothing is inserted.
    data.absCompanyDB.Execute(QStringLiteral("INSERT INTO tblDispAssetVals (Asset_ID, %1) SELECT :id, %1 FROM tblAssets "
                                             "WHERE ASSET_ID = :id COLLATE NOCASE LIMIT 1")
                                  .arg(list),
                              {{"id", tblRows.FieldByName("Asset_ID").AsString()}});
}

// Gives back the row's old amount and takes the new one. With 7,500 on the asset, an old amount of
// 2,500 and a new one of 3,000, the cost becomes 7,000; with an old amount of zero it is a plain
// subtraction. The method neither starts an edit nor posts it, leaving both to the caller.
void TfrmPartialDisposal::ChangeAssetForSavedRow(const std::array<double, 6>& oldAmounts)
{
    const std::array<bool, 6> kept = KeptBooks(data);
    Table& a = data.absTblAssets;
    for (int b = 0; b < 6; ++b) {
        if (!kept[b])
            continue;
        Field& cost = a.FieldByName("Cost_" + Sfx(b));
        cost.SetAsFloat(RoundToCents(cost.AsFloat() + oldAmounts[b] - tblRows.FieldByName("Cost_" + Sfx(b)).AsFloat())
                            .ToDouble());
    }
}

// Returns the disposal's amounts to the asset, deletes the row and, when it was the last one,
// restores the saved costs. The amounts come from the current row of tblRows, so that must be the
// row that aid names, and absTblAssets must be on the same asset.
void TfrmPartialDisposal::DeleteRow(qint64 aid)
{
    const std::array<bool, 6> kept = KeptBooks(data);
    Table& a = data.absTblAssets;
    // The table may already be in edit state; a new edit is started only when it is not.
    if (a.State() != DataSetState::Edit)
        a.Edit();
    // What the disposal took goes back to the asset.
    for (int b = 0; b < 6; ++b) {
        if (!kept[b])
            continue;
        for (const char* stem : {"Cost_", "Accum_", "DED1_", "DED2_"}) {
            const QString col = QString::fromLatin1(stem) + Sfx(b);
            Field& f = a.FieldByName(col);
            // With 7,500 left and 2,500 disposed, the cost returns to 10,000. Rounding to cents
            // keeps binary fractions from building up over repeated changes.
            f.SetAsFloat(RoundToCents(f.AsFloat() + tblRows.FieldByName(col).AsFloat()).ToDouble());
        }
    }
    a.Post();
    data.absCompanyDB.Execute(QStringLiteral("DELETE FROM tblDisposals WHERE AID = :aid"), {{"aid", aid}});
    if (data.qDisposals.Active())
        data.qDisposals.Refresh();
    // Counted after the delete, so zero means the asset has no partial disposals any more.
    const int left = data.absCompanyDB
                         .ScalarValue(QStringLiteral("SELECT count(*) FROM tblDisposals WHERE Asset_ID = :id COLLATE NOCASE"),
                                      {{"id", AssetID}})
                         .toInt();
    // With no disposals left, the costs are set to the saved figures instead of relying on the
    // sums above, for the six books whether kept or not. pre.front() relies on HasPreChangeRow
    // having found the row.
    if (left == 0 && HasPreChangeRow()) {
        const auto pre = data.absCompanyDB.Rows(
            QStringLiteral("SELECT Cost_TAX, Cost_AMT, Cost_FIN, Cost_ACE, Cost_ST, Cost_OT FROM tblDispAssetVals "
                           "WHERE Asset_ID = :id COLLATE NOCASE LIMIT 1"),
            {{"id", AssetID}});
        // The earlier Post ended the edit, so a new one is needed.
        a.Edit();
        for (int b = 0; b < 6; ++b)
            a.FieldByName("Cost_" + Sfx(b)).SetAsFloat(pre.front()[b].toDouble());
        a.Post();
        // Once the saved row is gone, RefreshTotals takes the total from the asset itself, and a
        // later first disposal can save a fresh copy.
        data.absCompanyDB.Execute(QStringLiteral("DELETE FROM tblDispAssetVals WHERE Asset_ID = :id COLLATE NOCASE"),
                                  {{"id", AssetID}});
    }
}

QString TfrmPartialDisposal::DeleteQuestion(const QDate& date) const
{
    return DeleteQuestionOf(QStringLiteral("partial disposal"), date);
}

void TfrmPartialDisposal::btnPrintClick()
{
    // The partial disposals report of this asset.
    try {
        TdmPartialsReport report;
        report.GeneratePartialsReport(AssetID);
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------- openers

int OpenPartialDisposals(TZelqData& data, const QString& assetID, QWidget* parent)
{
    WriteLog(QStringLiteral("TNewMain.btnPartialClick BEGIN"));
    int result = QDialog::Rejected;
    try {
        if (!LocateAmountAsset(data, assetID))
            return result;
        Table& a = data.absTblAssets;
        const int count = data.absCompanyDB
                              .ScalarValue(QStringLiteral("SELECT count(*) FROM tblDisposals WHERE Asset_ID = :id COLLATE NOCASE"),
                                           {{"id", assetID}})
                              .toInt();
        // A disposal date on the asset decides the mode. Without partial disposals a disposed
        // asset is refused; with some, say two rows, it opens for viewing only; an asset not
        // disposed opens for editing, even with no rows yet.
        const bool disposed = IsDateSet(a.FieldByName("DISP_DATE"));
        if (count == 0 && disposed) {
            ShowMessageDlg(QStringLiteral("Asset is already disposed. Clear the Disposal Date to make a partial disposal."),
                           TMsgDlgType::mtError, mbOK);
            return result;
        }
        {
            TfrmPartialDisposal w(data, parent);
            // The asset and the mode are set before exec, which does not return until the window
            // closes.
            w.AssetID = assetID;
            w.SetViewer(disposed);
            result = w.exec();
        }
        // The inner block has already destroyed the window here, so the follow-up runs without it,
        // and only when the result was not Rejected.
        if (result != QDialog::Rejected)
            AfterAmountWindow(data);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
    }
    SetBusyCursor(crBusyReset);
    WriteLog(QStringLiteral("TNewMain.btnPartialClick END"));
    return result;
}

// Opens the same window for viewing only, whatever the asset's state, and without the follow-up
// step. Unlike OpenPartialDisposals it does not catch exceptions, so they reach the caller.
int ViewPartialDisposals(TZelqData& data, const QString& assetID, QWidget* parent)
{
    if (!data.absCompanyDB.IsOpen())
        return QDialog::Rejected;
    TfrmPartialDisposal w(data, parent);
    w.AssetID = assetID;
    w.SetViewer(true);
    return w.exec();
}
