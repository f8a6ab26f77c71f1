/*
 * Shows and edits an asset's dated adjustments per book in a modal window built on
 * TAmountRowsForm. Setup() gives the base form its tables, field names and texts, and the
 * overrides add the type field, the totals row, the amount check and the work around the first and
 * last adjustment. WritePreChangeRow copies the asset's figures into tblAdjAssetVals, and
 * DeleteRow reads the costs back once no adjustment is left. DeleteRow leaves book names in
 * m_keptCostBooks for AfterDeleted to report. OpenAdjustmentsAsset is the entry point and must
 * locate the asset before the window is built.
 */
#include "tools/uAdjustmentsAsset.h"

#include "app/uConstants.h"
#include "engine/AssetCalc.h"
#include "mainwindow/sidepages/uAmountWindows.h"
#include "platform/data/Database.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "reports/modules/uAdjustmentsReport.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace tdb;

namespace {
// The index is not checked, so b must stay within 0 to 5, the range the book loops here use.
QString Sfx(int b) { return QString::fromLatin1(kAmountBookSuffix[b]); }

// The asset's per-book columns the pre-change row keeps under the same names (the cost
// goes into Adj_<book>).
const char* const kKeptStems[18] = {"Accum_",  "Ded1_",   "Ded2_",  "Basis_",    "Sec179",    "Prior_",
                                    "Rate1_",  "Rate2_",  "SYBasis", "SYRate_",  "SYRat2_",   "SYDed_",
                                    "SYDed2_", "AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};

TAmountRowsSetup Setup()
{
    TAmountRowsSetup s;
    s.Table = QStringLiteral("tblAdjustments");
    s.ValsTable = QStringLiteral("tblAdjAssetVals");
    s.DateField = QStringLiteral("Adj_Date");
    s.AmountPrefix = QStringLiteral("Adj_");
    s.Caption = QStringLiteral("Asset Adjustments");
    s.CreateErrorText = QStringLiteral("Error creating Adjustments Asset window: ");
    s.DateEditName = QStringLiteral("dbdtAdjustmentsDate");
    s.DateLabel = QStringLiteral("Adjustment Date ");
    // Book order matters: the constructor takes amountEdits[0] as the Tax amount.
    s.AmountEditNames = {"dbnumedtTaxADJ", "dbnumedtAmtADJ", "dbnumedtFinADJ", "dbnumedtAceADJ", "dbnumedtStateADJ",
                         "dbnumedtOtherADJ"};
    s.AmountsCaption = QStringLiteral("Enter Adjustment to Carrying Amount (+/-)");
    s.GridName = QStringLiteral("dbgAdjustments");
    // Nine titles: date, type, six books, memo. The totals table has the same nine columns in the
    // same order, so a column added here must be added there and in CalcAdjustmentsTotals too.
    s.GridTitles = {"Adjustments Date", "Type", "Adj Tax", "Adj Alt Min Tax", "Adj Financial", "Adj ACE", "Adj State",
                    "Adj Other", "Memo"};
    s.SecondGridField = QStringLiteral("Adj_Type");
    s.NoteText = QStringLiteral("You can only edit or delete the latest adjustment. ");
    s.ChangesQuestion = QStringLiteral("You have made changes to this adjustments asset.");
    s.NoticeSubject = QStringLiteral("a adjustments asset");
    s.NoticeSubjectClosed = QStringLiteral("a adjustment asset");
    s.DeletedSubject = QStringLiteral("You deleted a adjustments asset that is effective in ");
    return s;
}
} // namespace

TfrmAdjustmentsAsset::TfrmAdjustmentsAsset(TZelqData& d, QWidget* parent) : TAmountRowsForm(d, Setup(), parent)
{
    setObjectName("TfrmAdjustmentsAsset");
    // BuildForm is called from this constructor's body because virtual calls made in the base
    // constructor would not reach the overrides of this class. The lines below need the grid, the
    // amount editors and the print button, so they come after it.
    BuildForm();
    // The totals row lies below the grid of adjustments.
    if (auto* top = qobject_cast<QVBoxLayout*>(layout()))
        top->insertWidget(top->indexOf(grid) + 1, dbgAdjustmentsTotals);
    amountEdits[0]->OnExit = [this] { dbnumedtTaxADJExit(); };
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
}

void TfrmAdjustmentsAsset::btnPrintClick()
{
    // The catch turns a report failure into a message; an exception must not leave a Qt slot.
    try {
        TdmAdjustmentsReport report;
        report.GenerateAdjustmentsReport(AssetID);
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
}

// row comes in as the next free grid row and is handed back one further, so what the caller adds
// next does not land on the type field.
void TfrmAdjustmentsAsset::BuildExtraEditors(QGridLayout* layout, int& row)
{
    layout->addWidget(new QLabel(QStringLiteral("Type of Adjustment")), row, 0);
    dbedAdjustmentType = new TFieldEdit(&dsRows, QStringLiteral("Adj_Type"), false);
    dbedAdjustmentType->setObjectName("dbedAdjustmentType");
    dbedAdjustmentType->setMaxLength(30);
    layout->addWidget(dbedAdjustmentType, row, 1, 1, 3);
    ++row;
}

void TfrmAdjustmentsAsset::BuildExtraInfo(QVBoxLayout* layout)
{
    // The table gets no place in the layout passed in; the constructor inserts it right under the
    // grid.
    dbgAdjustmentsTotals = new QTableWidget(1, 9);
    dbgAdjustmentsTotals->setObjectName("dbgAdjustmentsTotals");
    dbgAdjustmentsTotals->setEnabled(false);
    dbgAdjustmentsTotals->horizontalHeader()->hide();
    dbgAdjustmentsTotals->verticalHeader()->hide();
    // Column 8 lines up with the memo, which has no total.
    dbgAdjustmentsTotals->setColumnHidden(8, true);
    dbgAdjustmentsTotals->setWordWrap(false);
    dbgAdjustmentsTotals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbgAdjustmentsTotals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbgAdjustmentsTotals->setFixedHeight(dbgAdjustmentsTotals->verticalHeader()->defaultSectionSize() + 4);
}

void TfrmAdjustmentsAsset::CalcAdjustmentsTotals()
{
    // A refresh that comes before BuildExtraInfo has made the table does nothing.
    if (!dbgAdjustmentsTotals)
        return;
    QString sql = QStringLiteral("select asset_id, 'Total Adjustments' as adj_type");
    // Adds one sum per book under the column's own name. With asset_id and adj_type in front, the
    // sum of book b is result column 2 + b, so the sixth book is column 7.
    for (int b = 0; b < 6; ++b)
        sql += QStringLiteral(", sum(%1%2) as %1%2").arg(QStringLiteral("Adj_"), Sfx(b));
    sql += QStringLiteral(" from tblAdjustments where Asset_ID = :id COLLATE NOCASE group by Asset_ID");
    // Because of the GROUP BY, an asset without adjustments gives no row at all, not a row of
    // nulls; the rows.empty() test below then shows 0.00 in each book.
    const auto rows = data.absCompanyDB.Rows(sql, {{"id", AssetID}});
    const std::array<bool, 6> kept = KeptBooks(data);
    auto put = [&](int col, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(col >= 2 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        // setItem takes ownership and deletes the item it replaces, so repeated refreshes do not
        // pile up items.
        dbgAdjustmentsTotals->setItem(0, col, item);
    };
    put(0, QString());
    put(1, QStringLiteral("Total Adjustments"));
    for (int b = 0; b < 6; ++b) {
        put(2 + b, FormatFloat("#,#0.00", rows.empty() ? 0.0 : rows.front()[2 + b].toDouble()));
        dbgAdjustmentsTotals->setColumnHidden(2 + b, !kept[b]);
    }
    // Widths follow the grid, but column 1 gets at least 120 pixels. With a grid column of 80 the
    // total's column becomes 120, and the line after the loop widens the grid's column to 120 as
    // well, which keeps the two aligned.
    for (int c = 0; c < 9; ++c)
        dbgAdjustmentsTotals->setColumnWidth(c, std::max(grid->columnWidth(c), c == 1 ? 120 : 0));
    grid->setColumnWidth(1, dbgAdjustmentsTotals->columnWidth(1));
}

void TfrmAdjustmentsAsset::dbnumedtTaxADJExit() { CarryTaxAmount(); }

// Collects one line per affected book and shows them in a single warning. The result is true on
// every path, so the check informs and does not stop a save.
bool TfrmAdjustmentsAsset::CheckAmounts()
{
    const std::array<bool, 6> kept = KeptBooks(data);
    tdb::Table& asset = data.absTblAssets;
    QStringList lines;
    for (int b = 0; b < 6; ++b) {
        // Amounts under half a cent count as no adjustment, whatever their sign: 0.004 is skipped,
        // -0.01 is checked.
        if (!kept[b] || std::abs(tblRows.FieldByName(QStringLiteral("Adj_") + Sfx(b)).AsFloat()) < 0.005)
            continue;
        const QString method = asset.FieldByName(QStringLiteral("METHOD_") + Sfx(b)).AsString();
        if (TAssetCalc::AdjustmentScheduleMethod(method))
            continue;
        lines << QStringLiteral("%1 book: its method is %2.")
                     .arg(QString::fromLatin1(kAmountBookName[b]),
                          method.trimmed().isEmpty() ? QStringLiteral("empty") : QStringLiteral("\"") + method + QStringLiteral("\""));
    }
    // The missing service date is looked at only when no method was objected to, so one message
    // gives either method reasons or date reasons, not both.
    if (!asset.FieldByName(QStringLiteral("SERV_DATE")).AsDate().isValid() && lines.isEmpty())
        for (int b = 0; b < 6; ++b)
            if (kept[b] && std::abs(tblRows.FieldByName(QStringLiteral("Adj_") + Sfx(b)).AsFloat()) >= 0.005)
                lines << QStringLiteral("%1 book: the asset has no service date.").arg(QString::fromLatin1(kAmountBookName[b]));
    if (!lines.isEmpty())
        ShowMessageDlg(QStringLiteral("This adjustment is saved, but these books do not carry it into their depreciation "
                                      "and reports:\r\r") +
                           lines.join(QStringLiteral("\r")) +
                           QStringLiteral("\r\rAn adjustment is carried by a book that depreciates by straight line "
                                          "(\"SL\") or 200% declining balance (\"200DB\") from a service date."),
                       TMsgDlgType::mtWarning, mbOK);
    return true;
}

void TfrmAdjustmentsAsset::WritePreChangeRow()
{
    QStringList target = {"Sale_Price", "ITC_Taken", "Land_Val", "Salv_Val", "LockRecord"};
    // The two lists are matched by position in the INSERT ... SELECT, so each name added to one
    // needs its partner added to the other at the same step. They end with 5 + 6 * 19 = 119 names
    // each.
    QStringList source = target;
    for (int b = 0; b < 6; ++b) {
        // The one pair whose names differ: the asset's cost is kept in the Adj_ column, where
        // DeleteRow looks for it.
        target << "Adj_" + Sfx(b);
        source << "Cost_" + Sfx(b);
        for (const char* stem : kKeptStems) {
            target << QString::fromLatin1(stem) + Sfx(b);
            source << QString::fromLatin1(stem) + Sfx(b);
        }
    }
    // The date is the one in the adjustment-date editor.
    data.absCompanyDB.Execute(QStringLiteral("INSERT INTO tblAdjAssetVals (Asset_ID, Adj_Date, %1) SELECT :id, :adj_date, %2 "
                                             "FROM tblAssets WHERE ASSET_ID = :id COLLATE NOCASE LIMIT 1")
                                  .arg(target.join(", "), source.join(", ")),
                              {{"id", tblRows.FieldByName("Asset_ID").AsString()},
                               {"adj_date", tblRows.FieldByName("Adj_Date").AsDate()}});
}

void TfrmAdjustmentsAsset::DeleteRow(qint64 aid)
{
    // Cleared first so that AfterDeleted cannot report books from an earlier delete.
    m_keptCostBooks.clear();
    data.absCompanyDB.Execute(QStringLiteral("DELETE FROM tblAdjustments WHERE AID = :aid"), {{"aid", aid}});
    if (data.qAdjustments.Active())
        data.qAdjustments.Refresh();
    const int left = data.absCompanyDB
                         .ScalarValue(QStringLiteral("SELECT count(*) FROM tblAdjustments WHERE Asset_ID = :id COLLATE NOCASE"),
                                      {{"id", AssetID}})
                         .toInt();
    // While other adjustments remain, the pre-change row must stay: it is the only source for the
    // costs when the last one goes.
    if (left != 0)
        return;
    // The columns are listed in book order, because the loop below reads them by position as
    // pre.front()[b].
    const auto pre = data.absCompanyDB.Rows(
        QStringLiteral("SELECT Adj_TAX, Adj_AMT, Adj_FIN, Adj_ACE, Adj_ST, Adj_OT FROM tblAdjAssetVals "
                       "WHERE Asset_ID = :id COLLATE NOCASE LIMIT 1"),
        {{"id", AssetID}});
    if (pre.empty())
        return;
    // Adjustments leave the asset's costs as they were, so a cost that differs from the
    // kept one was edited since the first adjustment: that edit stays.
    Table& a = data.absTblAssets;
    bool changed = false;
    for (int b = 0; b < 6; ++b) {
        Field& cost = a.FieldByName("Cost_" + Sfx(b));
        const double kept = pre.front()[b].toDouble();
        // The comparison is made as Currency, so a difference below its precision is not taken for
        // an edit. In that case the exact kept value is written back.
        if (Currency::FromDouble(cost.AsFloat()) == Currency::FromDouble(kept)) {
            if (cost.AsFloat() != kept) {
                // Edit mode is entered at the first cost that needs writing and not again for
                // later books.
                if (a.State() != DataSetState::Edit)
                    a.Edit();
                cost.SetAsFloat(kept);
                changed = true;
            }
        } else {
            m_keptCostBooks << QString::fromLatin1(kAmountBookName[b]);
        }
    }
    if (changed)
        a.Post();
    // The kept figures go last; if Post throws, they are still there.
    data.absCompanyDB.Execute(QStringLiteral("DELETE FROM tblAdjAssetVals WHERE Asset_ID = :id COLLATE NOCASE"),
                              {{"id", AssetID}});
}

void TfrmAdjustmentsAsset::AfterDeleted()
{
    if (m_keptCostBooks.isEmpty())
        return;
    ShowAppMessage(QStringLiteral("The cost of the ") + m_keptCostBooks.join(", ") +
                       (m_keptCostBooks.size() == 1 ? QStringLiteral(" book was") : QStringLiteral(" books were")) +
                       QStringLiteral(" changed after the first adjustment. The changed cost is kept."),
                   MB_ICONINFORMATION, true);
    // Emptied after the message so that it is shown once per delete.
    m_keptCostBooks.clear();
}

QString TfrmAdjustmentsAsset::DeleteQuestion(const QDate& date) const
{
    return DeleteQuestionOf(QStringLiteral("adjustments Asset"), date);
}

// ---------------------------------------------------------------- opener

namespace {
// DisableCons for the window's lifetime; EnableCons (back to the remembered page) on every exit.
class TConsDisabled
{
public:
    explicit TConsDisabled(TZelqData& data) : m_data(data) { data.DisableCons(false); }
    // EnableCons may throw, and an exception leaving a destructor would end the program, so it is
    // swallowed here.
    ~TConsDisabled()
    {
        try {
            m_data.EnableCons(true);
        } catch (...) {
        }
    }
    // A copy would call EnableCons a second time for one DisableCons.
    TConsDisabled(const TConsDisabled&) = delete;
    TConsDisabled& operator=(const TConsDisabled&) = delete;

private:
    TZelqData& m_data;
};
} // namespace

int OpenAdjustmentsAsset(TZelqData& data, const QString& assetID, QWidget* parent)
{
    WriteLog(QStringLiteral("TNewMain.btnAdjustmentsClick BEGIN"));
    int result = QDialog::Rejected;
    try {
        // An asset that cannot be located ends the call with Rejected, before the controls are
        // disabled or a window exists.
        if (!LocateAmountAsset(data, assetID))
            return result;
        TConsDisabled cons(data);
        {
            // The inner block destroys the window before AfterAmountWindow runs. The controls are
            // still disabled at that point, because cons lives until the end of the try block.
            TfrmAdjustmentsAsset w(data, parent);
            w.AssetID = assetID;
            result = w.exec();
        }
        if (result == QDialog::Accepted)
            AfterAmountWindow(data);
    } catch (const std::exception& e) {
        // The destructor of cons has already run EnableCons when this handler starts. If
        // AfterAmountWindow threw, result is still Accepted.
        WriteLog(QStringLiteral("ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
    }
    SetBusyCursor(crBusyReset);
    WriteLog(QStringLiteral("TNewMain.btnAdjustmentsClick END"));
    return result;
}
