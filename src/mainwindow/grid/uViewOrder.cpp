/*
 * Lets the user change the order of the saved grid views by dragging or with the Up and Down
 * buttons, and stores it in ViewOrder. The list itself is the working copy: LoadViews fills it
 * with names that carry their ViewID, moves only rearrange its items, and the database is
 * untouched until OKBtnClick writes each item's row number. Each kind of move ends in
 * UpdateReorderButtons. btnReorderClick opens the dialog and reloads the grid after a save.
 */
#include "mainwindow/grid/uViewOrder.h"
#include "app/uErrorText.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TViewOrderList::TViewOrderList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
}

// Moves the current entry so that it ends at the given row; a row outside the list means the end.
// In A B C D E, moving B to row 3 takes it out (A C D E) and inserts it at 3, giving A C D B E, so
// the target needs no correction for the removed row.
void TViewOrderList::MoveCurrentTo(int row)
{
    const int from = currentRow();
    if (from < 0)
        return;
    int to = row < 0 || row >= count() ? count() - 1 : row;
    if (to == from)
        return;
    // takeItem hands the item over to the caller and insertItem gives it back to the list, so its
    // ViewID goes along. Taking it out shifts the current row, which is therefore set again before
    // moved() is emitted.
    QListWidgetItem* item = takeItem(from);
    insertItem(to, item);
    setCurrentRow(to);
    emit moved();
}

void TViewOrderList::dropEvent(QDropEvent* event)
{
    // Only drags that began in this list are accepted, as entries from elsewhere would carry no
    // ViewID.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // A drop on no entry, such as below the last one, gives an invalid index and moves the entry
    // to the end.
    const QModelIndex at = indexAt(event->position().toPoint());
    MoveCurrentTo(at.isValid() ? at.row() : -1);
    // Moved here already: nothing for the drag itself to remove.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

TfmReorderViews::TfmReorderViews(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmReorderViews"));
    setWindowTitle(QStringLiteral("Re-order Views"));
    ApplyDialogFont(this);

    auto* group = new QGroupBox(QStringLiteral("Re-order Views"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    vList = new TViewOrderList(group);
    vList->setObjectName(QStringLiteral("vList"));
    sbtnUp = new QToolButton(group);
    sbtnUp->setObjectName(QStringLiteral("sbtnUp"));
    sbtnUp->setText(QStringLiteral("Up"));
    sbtnDown = new QToolButton(group);
    sbtnDown->setObjectName(QStringLiteral("sbtnDown"));
    sbtnDown->setText(QStringLiteral("Down"));
    sbtnDown->setEnabled(false);
    for (QToolButton* b : {sbtnUp, sbtnDown})
        b->setMinimumWidth(48);
    auto* inner = new QHBoxLayout(group);
    inner->addWidget(vList, 1);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(sbtnUp);
    arrows->addWidget(sbtnDown);
    arrows->addStretch();
    inner->addLayout(arrows);

    OKBtn = new QPushButton(QStringLiteral("Save"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(320, 300);

    // Connected before LoadViews. A drop reaches the buttons through moved(), which comes once the
    // item has its final row.
    connect(vList, &QListWidget::itemSelectionChanged, this, [this] { UpdateReorderButtons(); });
    connect(vList, &QListWidget::itemClicked, this, [this] { UpdateReorderButtons(); });
    connect(vList, &TViewOrderList::moved, this, [this] { UpdateReorderButtons(); });
    connect(sbtnUp, &QToolButton::clicked, this, [this] { sbtnUpClick(); });
    connect(sbtnDown, &QToolButton::clicked, this, [this] { sbtnDownClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { reject(); });

    // 1.
    LoadViews();
    UpdateReorderButtons();
}

void TfmReorderViews::LoadViews()
{
    // Without an open company file the list stays empty, and UpdateReorderButtons then disables
    // Save.
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    try {
        for (const QVariantList& r : d->absCompanyDB.Rows(
                 QStringLiteral("select ViewName, ViewID from GridColViews order by ViewOrder, ViewID"))) {
            // Constructing the item with vList as its parent also appends it, so the list order is
            // the order of the query.
            auto* item = new QListWidgetItem(r.value(0).toString(), vList);
            item->setData(Qt::UserRole, r.value(1));
        }
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TfmReorderViews.FormCreate ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
}

// 2.
void TfmReorderViews::UpdateReorderButtons()
{
    // With three entries row 0 allows only Down, row 1 both and row 2 only Up; with no current row
    // (-1) neither is enabled. Save needs at least two entries, not an actual change.
    const int n = vList->count();
    const int row = vList->currentRow();
    const bool several = n > 1;
    sbtnDown->setEnabled(several && row >= 0 && row < n - 1);
    sbtnUp->setEnabled(several && row > 0);
    OKBtn->setEnabled(several);
}

// Taking an item out and inserting it at the other row swaps the two only when they are
// neighbours, which is how both buttons call it. A row outside the list is ignored.
void TfmReorderViews::exchange(int row, int with)
{
    if (row < 0 || with < 0 || row >= vList->count() || with >= vList->count())
        return;
    QListWidgetItem* item = vList->takeItem(row);
    vList->insertItem(with, item);
    vList->setCurrentRow(with);
    UpdateReorderButtons();
}

void TfmReorderViews::sbtnUpClick()
{
    // On the first row, or with none current, the target is negative and exchange does nothing.
    exchange(vList->currentRow(), vList->currentRow() - 1);
}

void TfmReorderViews::sbtnDownClick()
{
    const int row = vList->currentRow();
    if (row >= 0)
        exchange(row, row + 1);
}

// 4. Each entry is its view by ID (two views may share a name in another letter case),
// all in one transaction.
void TfmReorderViews::OKBtnClick()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    const bool done = RunTracedStep(
        QStringLiteral("TfmReorderViews.OKBtnClick"),
        [&] {
            tdb::Database& db = d->absCompanyDB;
            tdb::Transaction tx(db);
            // Renumbers all listed views from 0 without gaps, whatever the old values were: orders
            // 2, 5, 9 become 0, 1, 2 in list order. A failed update keeps Commit from being
            // reached.
            for (int i = 0; i < vList->count(); ++i)
                db.Execute(QStringLiteral("update GridColViews set ViewOrder = ? where ViewID = ?"),
                           tdb::Params::Positional({i, vList->item(i)->data(Qt::UserRole)}));
            tx.Commit();
            return true;
        },
        true);
    if (done)
        accept();
}

// ---- the grid page's "Re-order" button

void TAssetGrid::btnReorderClick()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    TraceLog(QStringLiteral("TNewMain.btnReorderClick BEGIN"));
    // "Add New", the standard view and fewer than two saved views.
    if (m_cbView->count() < 4) {
        // The combo's two fixed entries and one saved view make 3, which ends here; a second saved
        // view makes 4 and opens the dialog.
        ShowAppMessage(QStringLiteral("Add more views to enable re-ordering"), MB_ICONINFORMATION);
    } else {
        try {
            // The grid is loaded again only after a save; a cancelled dialog has written nothing.
            TfmReorderViews dialog(&m_main);
            if (dialog.exec() == QDialog::Accepted)
                loadGridOnLastView();
        } catch (const std::exception& e) {
            const QString text = ErrorText(e);
            TraceLog(QStringLiteral("TNewMain.btnReorderClick ERROR : ") + text);
            ShowAppMessage(text, MB_ICONERROR, true);
        }
    }
    TraceLog(QStringLiteral("TNewMain.btnReorderClick END"));
}
