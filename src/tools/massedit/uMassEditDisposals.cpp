/*
 * Spreads the sale price and sale expense of a mass disposal over the picked assets, and lists
 * past disposals in a separate dialog. On entry the page copies the picked rows into
 * tblTempDispAssets, and the grid then edits that table through a live query. Each post first
 * fills in the partner column (amount or percent), then sums the table again and puts the
 * unallocated rest in the wizard object, which also supplies the totals, the date and the book.
 * ApplyChange reads the same table and hands its rows to ApplyMassDisposal, so
 * ApplyFirstTimeThruWizard must have built the table before that.
 */
#include "tools/massedit/uMassEditDisposals.h"
#include "app/uErrorText.h"
#include "tools/massedit/uMassEditRun.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/data/Database.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Field.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Indexed by Wizard.FBookGroupIndex, so the order matters: index 2 picks COST_FIN. The names stay
// in upper case because ShowAllocationColumns compares them with upper-cased field names.
const char* const kCost[6] = {"COST_TAX", "COST_AMT", "COST_FIN", "COST_ACE", "COST_ST", "COST_OT"};

QString messageOf(const std::exception& e) { return ErrorText(e); }

// Thousands separators and two fixed decimals: 1234.5 becomes 1,234.50.
QString Money(double v)
{
    return FormatFloat(QStringLiteral("#,##0.00"), v);
}

// Null means nothing was entered yet, while a typed 0 counts as filled and is carried over to the
// partner column.
bool Filled(const tdb::Field& f)
{
    return !f.IsNull();
}

// The allocation grid: Tab and Enter go down to the next asset in the same column (the
// edited row is posted as the cell is left); there is no row after the last. A post
// reloads the rows, so the cell being edited is remembered from the editor's start.
class TAllocationGrid : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    // At either end of the grid the result is the starting cell itself: with 5 rows, row 4 and
    // step 1 give row 5, which does not exist, so row 4 comes back. The index is invalid only when
    // the starting cell is negative or its row is no longer there.
    QModelIndex below(int row, int column, int step) const
    {
        const int to = row + step;
        if (row < 0 || column < 0 || to < 0 || to >= model()->rowCount())
            return row >= 0 && column >= 0 && row < model()->rowCount() ? model()->index(row, column) : QModelIndex();
        return model()->index(to, column);
    }
    // Qt turns Tab and Shift+Tab into MoveNext and MovePrevious, which would normally walk along
    // the row. Both are redirected to the same column one row down or up, and other cursor actions
    // keep their usual meaning.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex at = currentIndex();
        if (at.isValid() && (action == MoveNext || action == MovePrevious))
            return below(at.row(), at.column(), action == MoveNext ? 1 : -1);
        return QTableView::moveCursor(action, modifiers);
    }
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        const bool started = QTableView::edit(index, trigger, event);
        // The position is stored only when the base class reports success, so a refused edit does
        // not overwrite the cell that closeEditor will start from.
        if (started) {
            m_row = index.row();
            m_column = index.column();
        }
        return started;
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // This covers Enter on a cell with no open editor. While an editor is open, the move is
        // made by closeEditor instead.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
            const QModelIndex next = moveCursor(MoveNext, event->modifiers());
            if (next.isValid())
                setCurrentIndex(next);
            // An accepted key event does not travel on to the parent widget, so Enter in the grid
            // cannot press a dialog's default button.
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // Qt's standard delegate sends these hints for Enter, Tab and Shift+Tab in that order.
        // With another hint, such as the one for Escape, the base class closes the editor and no
        // move is made here.
        const bool onward = hint == QAbstractItemDelegate::SubmitModelCache ||
                            hint == QAbstractItemDelegate::EditNextItem ||
                            hint == QAbstractItemDelegate::EditPreviousItem;
        if (!onward) {
            QTableView::closeEditor(editor, hint);
            return;
        }
        // NoHint makes the base class close the editor and nothing more. With the original hint it
        // would carry out its own move, along the row, before the one below.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        // Starts from the remembered cell, not from currentIndex(), which a reload may have
        // changed. Leaving row 2 with Enter or Tab leads to row 3, and with Shift+Tab to row 1, in
        // the same column.
        const QModelIndex next = below(m_row, m_column, hint == QAbstractItemDelegate::EditPreviousItem ? -1 : 1);
        if (!next.isValid())
            return;
        setCurrentIndex(next);
        // Tab keeps typing in the next asset's cell.
        if (hint != QAbstractItemDelegate::SubmitModelCache)
            edit(next, AllEditTriggers, nullptr);
    }

private:
    // Both stay at -1 until an editor has opened. below() answers that with an invalid index, and
    // closeEditor then stops without moving.
    int m_row = -1;
    int m_column = -1;
};

} // namespace

// ---------------------------------------------------------------- the allocation page

TfrmMassEditDisposalsAllocationScreen::TfrmMassEditDisposalsAllocationScreen(TfmMassEdit& wizard, TZelqData& data,
                                                                             QWidget* parent)
    : TfrmMassEditBASE(wizard, parent), absTblAssets(&data.absCompanyDB), m_data(data)
{
    setObjectName(QStringLiteral("frmMassEditDisposalsAllocationScreen"));
    absTblAssets.Name = QStringLiteral("absTblAssets");
    // The grid's edits are posted through this query, so it asks for a live result.
    absTblAssets.RequestLive = true;
    auto* box = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("Allocate the Total Sales Price and the Total Sale Expense to the individual assets being disposed.\n"
                       "Select to allocate via amount or via percent then enter allocations until the Unallocated amounts "
                       "equal zero. After entering allocations, click the Execute Edit Now button to complete the mass "
                       "disposal."),
        this);
    note->setWordWrap(true);
    box->addWidget(note);
    auto* header = new QGridLayout;
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblTotalSalePrice = label("lblTotalSalePrice");
    lblTotalSaleExpense = label("lblTotalSaleExpense");
    lblUnallocatedPrice = label("lblUnallocatedPrice");
    lblUnallocatedExpense = label("lblUnallocatedExpense");
    auto radio = [this](const char* name, const char* caption) {
        auto* r = new QRadioButton(QString::fromLatin1(caption), this);
        r->setObjectName(QString::fromLatin1(name));
        return r;
    };
    rb_AllocateAmount1 = radio("rb_AllocateAmount1", "Allocate Amount");
    rb_AllocatePercent1 = radio("rb_AllocatePercent1", "Allocate Percent");
    rb_AllocateAmount2 = radio("rb_AllocateAmount2", "Allocate Amount");
    rb_AllocatePercent2 = radio("rb_AllocatePercent2", "Allocate Percent");
    // All four radio buttons share one parent, and Qt would treat them as a single exclusive set.
    // Two groups let the price be allocated by percent while the expense is allocated by amount.
    auto* g1 = new QButtonGroup(this);
    g1->addButton(rb_AllocateAmount1);
    g1->addButton(rb_AllocatePercent1);
    auto* g2 = new QButtonGroup(this);
    g2->addButton(rb_AllocateAmount2);
    g2->addButton(rb_AllocatePercent2);
    header->addWidget(new QLabel(QStringLiteral("Total Sale Price:"), this), 0, 0);
    header->addWidget(lblTotalSalePrice, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("Unallocated:"), this), 0, 2);
    header->addWidget(lblUnallocatedPrice, 0, 3);
    header->addWidget(rb_AllocateAmount1, 0, 4);
    header->addWidget(rb_AllocatePercent1, 0, 5);
    header->addWidget(new QLabel(QStringLiteral("Total Sale Expense:"), this), 1, 0);
    header->addWidget(lblTotalSaleExpense, 1, 1);
    header->addWidget(new QLabel(QStringLiteral("Unallocated:"), this), 1, 2);
    header->addWidget(lblUnallocatedExpense, 1, 3);
    header->addWidget(rb_AllocateAmount2, 1, 4);
    header->addWidget(rb_AllocatePercent2, 1, 5);
    header->setColumnStretch(6, 1);
    box->addLayout(header);
    box->addWidget(new QLabel(QStringLiteral("Enter Allocations"), this));
    DBGrid1 = new TAllocationGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // These triggers include the change of the current cell, so an editable cell opens its editor
    // as soon as the cursor reaches it.
    DBGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    box->addWidget(DBGrid1, 1);
    lblTotals = label("lblTotals");
    box->addWidget(lblTotals);
    // Switching the mode only shows or hides columns; values already entered are not recalculated
    // here. A switch fires toggled for the button going off and the one going on, and the second
    // pass gives the same result.
    for (QRadioButton* r : {rb_AllocateAmount1, rb_AllocatePercent1, rb_AllocateAmount2, rb_AllocatePercent2})
        connect(r, &QRadioButton::toggled, this, [this] { ShowAllocationColumns(); });

    // StartUpdate is true only while ApplyFirstTimeThruWizard prepares the page. At other times
    // the exception cancels the insert, so no asset can be added from the grid.
    absTblAssets.BeforeInsert = [this](tdb::DataSet&) {
        // Rows come only from the selection.
        if (!StartUpdate)
            throw tdb::AbortError();
    };
    // The partner column is filled before the post, so both values are written together. The
    // totals follow after the post because RefreshTotals reads the table, which must hold the row
    // by then.
    absTblAssets.BeforePost = [this](tdb::DataSet& ds) { CompleteAllocationRow(ds); };
    absTblAssets.AfterPost = [this](tdb::DataSet&) { RefreshTotals(); };
    // The data runs from the query through m_model and m_view to the grid. m_model is owned by the
    // unique_ptr and m_view by this widget as its Qt parent, which is why the destructor takes the
    // chain apart by hand.
    m_model = std::make_unique<tdb::DataSetModel>(&absTblAssets);
    m_view = new TMassEditGridModel(this);
    m_view->setSourceModel(m_model.get());
    DBGrid1->setModel(m_view);
    // A reset may bring other columns, so their visibility is worked out again after each one.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] { ShowAllocationColumns(); });
}

TfrmMassEditDisposalsAllocationScreen::~TfrmMassEditDisposalsAllocationScreen()
{
    // Cut first, so that a reset during the steps below cannot call ShowAllocationColumns on a
    // half-dismantled page.
    disconnect(m_model.get(), nullptr, this, nullptr);
    DBGrid1->setModel(nullptr);
    // m_view is a child object and is deleted only by the QObject base destructor, after m_model
    // is gone, so it must let go of m_model here.
    m_view->setSourceModel(nullptr);
    m_model.reset();
    absTblAssets.Close();
}

// The radio button is the only record of the mode. Besides the visible column, it decides which of
// the two values CompleteAllocationRow takes as entered and which it computes.
bool TfrmMassEditDisposalsAllocationScreen::AllocatePercentPrice() const { return rb_AllocatePercent1->isChecked(); }
bool TfrmMassEditDisposalsAllocationScreen::AllocatePercentExpense() const { return rb_AllocatePercent2->isChecked(); }

// The cost columns have no pass of their own: one run settles them together with the amount and
// percent columns.
void TfrmMassEditDisposalsAllocationScreen::HideCostColumns()
{
    ShowAllocationColumns();
}

// Shows one cost column, one price column and one expense column, and leaves the descriptive
// columns visible. With book index 3 and the price by percent, COST_ACE and SalePricePercent are
// shown, while SalePriceAmount and the other five cost columns are hidden.
void TfrmMassEditDisposalsAllocationScreen::ShowAllocationColumns()
{
    // The radio buttons are connected before the constructor creates m_model, so a call can arrive
    // without one.
    if (!m_model)
        return;
    // An index outside 0 to 5 falls back to 0, the COST_TAX column, and keeps the access to kCost
    // within its bounds.
    const int book = Wizard.FBookGroupIndex >= 0 && Wizard.FBookGroupIndex < 6 ? Wizard.FBookGroupIndex : 0;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        tdb::Field* f = m_model->FieldAt(c);
        if (!f)
            continue;
        const QString n = f->FieldName().toUpper();
        bool show = true;
        if (n.startsWith(QLatin1String("COST_")))
            show = n == QLatin1String(kCost[book]);
        else if (n == QLatin1String("SALEPRICEAMOUNT"))
            show = !AllocatePercentPrice();
        else if (n == QLatin1String("SALEPRICEPERCENT"))
            show = AllocatePercentPrice();
        else if (n == QLatin1String("SALEEXPENSEAMOUNT"))
            show = !AllocatePercentExpense();
        else if (n == QLatin1String("SALEEXPENSEPERCENT"))
            show = AllocatePercentExpense();
        // The index c counts the columns of m_model but is used on a grid that shows m_view, so
        // both must keep the same column order. It is a logical index, so moved header sections do
        // not disturb it.
        DBGrid1->setColumnHidden(c, !show);
    }
}

// The flag is ignored: every call rebuilds the work table, returns both modes to amount and drops
// allocations entered before. Errors are logged and shown here and do not reach the caller.
void TfrmMassEditDisposalsAllocationScreen::ApplyFirstTimeThruWizard(bool)
{
    WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyFirstTimeThruWizard BEGIN"));
    tdb::Database& db = m_data.absCompanyDB;
    try {
        // 1.
        StartUpdate = true;
        vSumTotalSalePrice = vSumTotalSalePricePercent = vSumTotalSaleExpense = vSumTotalSaleExpensePercent = 0;
        {
            const QSignalBlocker b1(rb_AllocateAmount1), b2(rb_AllocateAmount2);
            rb_AllocateAmount1->setChecked(true);
            rb_AllocateAmount2->setChecked(true);
        }
        lblTotalSalePrice->setText(Money(Wizard.FDispTotalSalesPrice));
        lblTotalSaleExpense->setText(Money(Wizard.FDispTotalSaleExpense));
        WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyFirstTimeThruWizard 1"));
        // 2.
        absTblAssets.Close();
        {
            // The query over this table was closed just before, ahead of the drop. Dropping,
            // creating and filling share one transaction, and Commit is reached only after the
            // last insert has gone through.
            tdb::Transaction tx(db);
            if (db.TableExists(QStringLiteral("tblTempDispAssets")))
                db.Execute(QStringLiteral("DROP TABLE tblTempDispAssets"));
            // The four sale columns have no default and the insert below leaves them out, so they
            // start as null, which CompleteAllocationRow reads as not entered yet.
            db.Execute(QStringLiteral(
                "CREATE TABLE tblTempDispAssets (ASSET_ID VARCHAR(10), DESCRIPT CHAR(100), SERV_DATE DATE, "
                "SalePriceAmount FLOAT, SalePricePercent FLOAT, SaleExpenseAmount FLOAT, SaleExpensePercent FLOAT, "
                "COST_TAX FLOAT DEFAULT 0, COST_AMT FLOAT DEFAULT 0, COST_FIN FLOAT DEFAULT 0, COST_ACE FLOAT DEFAULT 0, "
                "COST_ST FLOAT DEFAULT 0, COST_OT FLOAT DEFAULT 0)"));
            WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyFirstTimeThruWizard 2"));
            // 3. The rows picked on the selection page, and which they were.
            TfrmMassEditSelectionGrid& page = *Wizard.FFrameMassEditSelectionGrid;
            const std::vector<int> picked = page.SelectedDisposalRows();
            tdb::Query& sel = page.absTblAssets;
            // One slot for each row of the selection query: its own row number when picked,
            // otherwise -1. With 4 rows and rows 1 and 3 picked, the array becomes -1, 1, -1, 3.
            // It is empty when the query is not active.
            Wizard.SelectedGridArray.assign(size_t(sel.Active() ? sel.RecordCount() : 0), -1);
            Wizard.SelectedDisposalIDs = page.SelectedDisposalIDs();
            if (sel.Active()) {
                std::vector<tdb::Field*> from;
                // The values are bound by position, so this order must match the column list of
                // the insert below.
                for (const char* c : {"ASSET_ID", "DESCRIPT", "SERV_DATE", "COST_TAX", "COST_AMT", "COST_FIN", "COST_ACE",
                                      "COST_ST", "COST_OT"})
                    from.push_back(&sel.FieldByName(QString::fromLatin1(c)));
                for (int row : picked) {
                    // SelectedGridArray has exactly RecordCount() slots, so a row number outside
                    // that range must not get as far as the assignment.
                    if (row < 0 || row >= sel.RecordCount())
                        continue;
                    Wizard.SelectedGridArray[size_t(row)] = row;
                    QVariantList values;
                    for (tdb::Field* f : from)
                        values << sel.RowValue(row, *f);
                    db.Execute(QStringLiteral("insert into tblTempDispAssets (ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, "
                                              "COST_AMT, COST_FIN, COST_ACE, COST_ST, COST_OT) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               tdb::Params::Positional(values));
                }
            }
            tx.Commit();
        }
        absTblAssets.SetSQL(QStringLiteral("select * from tblTempDispAssets"));
        absTblAssets.Open();
        // The list does two jobs: it gives the captions, and its order is the order in which the
        // columns appear on the page.
        static const std::pair<const char*, const char*> captions[] = {
            {"SalePriceAmount", "Sale Price Amount"},      {"SalePricePercent", "Sale Price Percent"},
            {"SaleExpenseAmount", "Sale Expense Amount"},  {"SaleExpensePercent", "Sale Expense Percent"},
            {"ASSET_ID", "ASSET ID"},                      {"DESCRIPT", "Description"},
            {"SERV_DATE", "Service Date"},                 {"COST_TAX", "COST TAX"},
            {"COST_AMT", "COST AMT"},                      {"COST_FIN", "COST FIN"},
            {"COST_ACE", "COST ACE"},                      {"COST_ST", "COST ST"},
            {"COST_OT", "COST OT"}};
        for (const auto& [name, caption] : captions) {
            tdb::Field& f = absTblAssets.FieldByName(QString::fromLatin1(name));
            f.DisplayLabel = QString::fromLatin1(caption);
            // The test is case-sensitive and matches just the four allocation columns; the asset's
            // own data stays read-only.
            const bool editable = QString::fromLatin1(name).startsWith(QLatin1String("Sale"));
            f.ReadOnly = !editable;
            // Percents show a third decimal only when there is one: 33.333 stays 33.333, and 12.5
            // reads 12.50. Text and date columns get no number format.
            if (QString::fromLatin1(name).endsWith(QLatin1String("Percent")))
                f.DisplayFormat = QStringLiteral("#,##0.00#");
            else if (f.DataType() == tdb::FieldType::Float)
                f.DisplayFormat = QStringLiteral("#,##0.00");
        }
        // The editable columns first, as the page shows them.
        QHeaderView* h = DBGrid1->horizontalHeader();
        int visual = 0;
        for (const auto& [name, caption] : captions) {
            (void)caption;
            // Each match moves from its present visual place to the next free one on the left.
            // SalePriceAmount, fourth in the table, goes to place 0 and pushes ASSET_ID to 1;
            // after all four sale columns ASSET_ID stands at 4. Hidden columns are placed too, so
            // a switch of mode shows the other column in the same spot.
            for (int c = 0; c < m_model->columnCount(); ++c)
                if (m_model->FieldAt(c) && m_model->FieldAt(c)->FieldName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    h->moveSection(h->visualIndex(c), visual++);
        }
        ShowAllocationColumns();
        DBGrid1->resizeColumnsToContents();
        WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyFirstTimeThruWizard 3"));
        // 4.
        absTblAssets.First();
        // Must come before RefreshTotals, which returns at once while the flag is set.
        StartUpdate = false;
        RefreshTotals();
        WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyFirstTimeThruWizard 4"));
    } catch (const std::exception& e) {
        // Without this, a failed load would leave the flag set: RefreshTotals would go on doing
        // nothing, and BeforeInsert would let new rows through.
        StartUpdate = false;
        WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyFirstTimeThruWizard ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyFirstTimeThruWizard END"));
}

void TfrmMassEditDisposalsAllocationScreen::CompleteAllocationRow(tdb::DataSet& ds)
{
    // Derives the hidden value from the one the user types. For a total of 2,000.00, an amount of
    // 500 gives 25 percent, and in percent mode 12.5 gives an amount of 250. A total of 0 yields 0
    // percent instead of a division by zero. A null entry is skipped, and nothing is rounded here.
    auto complete = [&](double total, bool percentMode, const char* amountName, const char* percentName) {
        tdb::Field& amount = ds.FieldByName(QString::fromLatin1(amountName));
        tdb::Field& percent = ds.FieldByName(QString::fromLatin1(percentName));
        if (!percentMode && Filled(amount))
            percent.SetAsFloat(total == 0 ? 0.0 : amount.AsFloat() / total * 100);
        else if (percentMode && Filled(percent))
            amount.SetAsFloat(percent.AsFloat() / 100 * total);
    };
    // Both pairs are handled on every post, whichever cell was edited, because the price and the
    // expense each have a mode of their own.
    complete(Wizard.FDispTotalSalesPrice, AllocatePercentPrice(), "SalePriceAmount", "SalePricePercent");
    complete(Wizard.FDispTotalSaleExpense, AllocatePercentExpense(), "SaleExpenseAmount", "SaleExpensePercent");
}

void TfrmMassEditDisposalsAllocationScreen::RefreshTotals()
{
    // While the page is loading, the table may be only partly built, so no totals are taken from
    // it.
    if (StartUpdate)
        return;
    std::vector<double> prices, expenses;
    vSumTotalSalePrice = vSumTotalSalePricePercent = vSumTotalSaleExpense = vSumTotalSaleExpensePercent = 0;
    try {
        // Reads the table with a query of its own, which leaves the grid's dataset and its current
        // row alone. Null allocations convert to 0 and so add nothing to the sums.
        for (const QVariantList& r : m_data.absCompanyDB.Rows(QStringLiteral(
                 "select SalePriceAmount, SalePricePercent, SaleExpenseAmount, SaleExpensePercent from tblTempDispAssets"))) {
            prices.push_back(r.value(0).toDouble());
            expenses.push_back(r.value(2).toDouble());
            vSumTotalSalePrice += r.value(0).toDouble();
            vSumTotalSalePricePercent += r.value(1).toDouble();
            vSumTotalSaleExpense += r.value(2).toDouble();
            vSumTotalSaleExpensePercent += r.value(3).toDouble();
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.RefreshTotals ERROR : ") + messageOf(e));
    }
    // Compared at cent precision: 33.33 + 33.33 + 33.34 of 100.00 leaves nothing unallocated.
    Wizard.FUnallocatedCentsSalePrice = UnallocatedCents(Wizard.FDispTotalSalesPrice, prices);
    Wizard.FUnallocatedCentsSaleExpense = UnallocatedCents(Wizard.FDispTotalSaleExpense, expenses);
    // The cents are turned back into currency units for the labels: 1234 cents become 12.34.
    Wizard.FUnallocatedTotalSalePrice = double(Wizard.FUnallocatedCentsSalePrice) / 100;
    Wizard.FUnallocatedTotalSaleExpense = double(Wizard.FUnallocatedCentsSaleExpense) / 100;
    lblUnallocatedPrice->setText(Money(Wizard.FUnallocatedTotalSalePrice));
    lblUnallocatedExpense->setText(Money(Wizard.FUnallocatedTotalSaleExpense));
    // These are plain sums of the stored values, rounded only for display, so three rows of 33.333
    // percent read 100.00 here. They play no part in the unallocated amounts above.
    lblTotals->setText(QStringLiteral("Totals   ") + FormatFloat(QStringLiteral("0.00"), vSumTotalSalePrice) +
                       QStringLiteral("   ") + FormatFloat(QStringLiteral("0.00"), vSumTotalSalePricePercent) +
                       QStringLiteral("   ") + FormatFloat(QStringLiteral("0.00"), vSumTotalSaleExpense) +
                       QStringLiteral("   ") + FormatFloat(QStringLiteral("0.00"), vSumTotalSaleExpensePercent));
}

int TfrmMassEditDisposalsAllocationScreen::ApplyChange(QProgressBar* progress)
{
    // A row still being edited has to reach the table first, because the select below reads the
    // table and not the grid.
    if (absTblAssets.Active())
        absTblAssets.CheckBrowseMode();
    std::vector<TMassDisposalRow> rows;
    // The percents are not needed: in either mode CompleteAllocationRow has stored the amount. The
    // amounts stay variants, so a null one is passed on as null and not as 0. Ordering by rowid
    // keeps the order in which the assets were inserted.
    for (const QVariantList& r : m_data.absCompanyDB.Rows(
             QStringLiteral("select ASSET_ID, SalePriceAmount, SaleExpenseAmount from tblTempDispAssets order by rowid")))
        rows.push_back({r.value(0).toString(), r.value(1), r.value(2)});
    // The destructor brings the grid back and hides the progress bar even when ApplyMassDisposal
    // throws, while the exception goes on to the caller. The bar is optional, hence the null
    // checks.
    struct Bar
    {
        QProgressBar* p;
        QTableView* grid;
        ~Bar()
        {
            if (p)
                p->hide();
            grid->show();
        }
    } bar{progress, DBGrid1};
    DBGrid1->hide();
    if (progress) {
        progress->setRange(0, int(rows.size()));
        progress->setValue(0);
        progress->show();
    }
    TMassEditProgress steps;
    // The second argument is not needed, as the range was already set from the number of rows.
    // Events are processed when done is a multiple of 50, which lets the window repaint during a
    // long run without paying for it at every step.
    steps.Step = [progress](int done, int) {
        if (progress)
            progress->setValue(done);
        if (done % 50 == 0)
            QApplication::processEvents();
        return true;
    };
    return ApplyMassDisposal(m_data, Wizard.FDispDate, rows, steps);
}

// ---------------------------------------------------------------- the history window

TfrmMassEditDisposalsHistory::TfrmMassEditDisposalsHistory(TZelqData& data, QWidget* parent)
    : QDialog(parent), qHistory(&data.absCompanyDB), m_data(data)
{
    setObjectName(QStringLiteral("frmMassEditDisposalsHistory"));
    setWindowTitle(QStringLiteral("History Mass Edit Disposals"));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sort By"), this));
    cboIndex = new QComboBox(this);
    cboIndex->setObjectName(QStringLiteral("cboIndex"));
    // "Book" sorts by the asset's ID: the history keeps no book.
    cboIndex->addItems({"Asset ID", "Total Sale Price", "Total Sale Expense", "Disposal Date", "Date Modification", "Book"});
    row->addWidget(cboIndex);
    row->addStretch(1);
    box->addLayout(row);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    box->addWidget(DBGrid1, 1);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    box->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the list is filled, because adding the first entry already changes the
    // current index and would start a refresh before the models exist.
    connect(cboIndex, &QComboBox::currentIndexChanged, this, [this] { cboIndexChange(); });
    m_model = std::make_unique<tdb::DataSetModel>(&qHistory);
    m_view = new TMassEditGridModel(this);
    m_view->setSourceModel(m_model.get());
    DBGrid1->setModel(m_view);
    resize(760, 480);
    // The first load waits until the whole model chain is in place. The combo box stands on its
    // first entry, so the list opens sorted by asset ID.
    RefreshGridWithFilters();
}

TfrmMassEditDisposalsHistory::~TfrmMassEditDisposalsHistory()
{
    // Taken apart from the grid inwards. m_view outlives m_model as a child of the dialog, so its
    // source is cleared before m_model is destroyed, and the query is closed last.
    DBGrid1->setModel(nullptr);
    m_view->setSourceModel(nullptr);
    m_model.reset();
    qHistory.Close();
}

void TfrmMassEditDisposalsHistory::cboIndexChange()
{
    RefreshGridWithFilters();
}

// Returns a column name for the order by clause, not a filter condition: "Disposal Date" gives
// DISP_DATE. The entries are matched by their text, so a renamed combo box entry needs the same
// change here, or it falls back to ASSET_ID, as "Book" does.
QString TfrmMassEditDisposalsHistory::GetFilter() const
{
    WriteLog(QStringLiteral("TfrmMassEditDisposalsHistory.GetFilter BEGIN"));
    const QString item = cboIndex->currentText().toUpper();
    QString column = QStringLiteral("ASSET_ID");
    if (item == QLatin1String("TOTAL SALE PRICE"))
        column = QStringLiteral("TOTAL_SALE_PRICE");
    else if (item == QLatin1String("TOTAL SALE EXPENSE"))
        column = QStringLiteral("TOTAL_SALE_EXPENSE");
    else if (item == QLatin1String("DISPOSAL DATE"))
        column = QStringLiteral("DISP_DATE");
    else if (item == QLatin1String("DATE MODIFICATION"))
        column = QStringLiteral("DATE_MODIFICATION");
    WriteLog(QStringLiteral("TfrmMassEditDisposalsHistory.GetFilter END"));
    return column;
}

// Runs the query again for each new sort order. An error is logged and shown, and the dialog stays
// open.
void TfrmMassEditDisposalsHistory::RefreshGridWithFilters()
{
    WriteLog(QStringLiteral("TfrmMassEditDisposalsHistory.RefreshGridWithFilters BEGIN"));
    try {
        qHistory.Close();
        // The column comes from the fixed list of GetFilter; rowid keeps equal keys in their order.
        qHistory.SetSQL(QStringLiteral("select ASSET_ID, TOTAL_SALE_PRICE, TOTAL_SALE_EXPENSE, DISP_DATE, DATE_MODIFICATION "
                                       "from tblMassEditDisposalsHistory order by ") +
                        GetFilter() + QStringLiteral(", rowid"));
        qHistory.Open();
        // Captions are assigned by position and must follow the order of the select list. The same
        // holds for positions 1 and 2 below, the two money columns.
        static const char* const captions[5] = {"ASSET ID", "SALE PRICE", "SALE EXPENSE", "DISPOSAL DATE",
                                                "DATE MODIFICATION"};
        for (int i = 0; i < qHistory.FieldCount() && i < 5; ++i) {
            qHistory.FieldAt(i).DisplayLabel = QString::fromLatin1(captions[i]);
            if (i == 1 || i == 2)
                qHistory.FieldAt(i).DisplayFormat = QStringLiteral("#,##0.00");
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TfrmMassEditDisposalsHistory.RefreshGridWithFilters ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    WriteLog(QStringLiteral("TfrmMassEditDisposalsHistory.RefreshGridWithFilters END"));
}
