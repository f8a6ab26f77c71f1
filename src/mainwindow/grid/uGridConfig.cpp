/*
 * Lets the user edit how the asset grid looks (columns, two sub-totals, filters, title) and keeps
 * the result in the company database. The caller sets the view's id, name and choice lists before
 * the dialog opens, because the first show reads them and then loads the stored layout. Buttons
 * and drags move titles between an available and a selected list, and the order of the selected
 * list becomes the column order. Saving rewrites the current layout tables in one transaction and
 * records the view in GridColLastView. The grid page's commands at the end open the dialog, read
 * that row to learn which view to store the layout in, and reload the grid.
 */
#include "mainwindow/grid/uGridConfig.h"
#include "app/uErrorText.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "store/HTMLHelpViewer.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kFieldRole = Qt::UserRole;       // the field a title stands for
constexpr int kNumberRole = Qt::UserRole + 1;  // its layout row (GridCol) or catalogue row

// The filter choices of the grid's toolbar; the caller hands the live ones (with the
// company's user-date captions).
QList<QPair<QString, QString>> standardRangeItems()
{
    // The positions carry meaning: 0 is no filter, 1 is the text range on the asset ID, and
    // everything above 1 is treated as a date. setRangeEditors, LoadConfiguration and OKBtnClick
    // all test for a position above 1, so a new text field cannot simply be added further down.
    return {{QStringLiteral("None"), QStringLiteral("None")},
            {QStringLiteral("Asset ID"), QStringLiteral("Asset_ID")},
            {QStringLiteral("Service Date"), QStringLiteral("SERV_DATE")},
            {QStringLiteral("Acquired Date"), QStringLiteral("Acquired")},
            {QStringLiteral("Disposal Date"), QStringLiteral("DISP_DATE")},
            {QStringLiteral("User-Defined Date 1"), QStringLiteral("USERDEFDATE_LABEL")},
            {QStringLiteral("User-Defined Date 2"), QStringLiteral("USERDEFDATE_LABEL2")},
            {QStringLiteral("User-Defined Date 3"), QStringLiteral("USERDEFDATE_LABEL3")},
            {QStringLiteral("User-Defined Date 4"), QStringLiteral("USERDEFDATE_LABEL4")},
            {QStringLiteral("User-Defined Date 5"), QStringLiteral("USERDEFDATE_LABEL5")}};
}

QList<QPair<QString, QString>> standardMultiItems()
{
    // "None" has to stay at position 0, because the code takes any position above 0 as a chosen
    // field. The second part of each pair is looked up by multiField among the columns of
    // tblAssets, so it must be a column name, though letter case does not matter.
    return {{QStringLiteral("None"), QStringLiteral("None")},
            {QStringLiteral("Group"), QStringLiteral("AGroup")},
            {QStringLiteral("Location"), QStringLiteral("Location")},
            {QStringLiteral("Department"), QStringLiteral("Department")},
            {QStringLiteral("GL Asset"), QStringLiteral("GL_Asset")},
            {QStringLiteral("GL Accum"), QStringLiteral("GL_Accum")},
            {QStringLiteral("GL Expense"), QStringLiteral("GL_EXPENSE")},
            {QStringLiteral("Custodian"), QStringLiteral("Custodian")},
            {QStringLiteral("Physical Location"), QStringLiteral("PhysicalLocation")},
            {QStringLiteral("Condition"), QStringLiteral("Condition")}};
}

// A bound as the date editors show it ("M/d/yyyy"), or ISO text.
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("M/d/yyyy"));
    // The ISO attempt looks at the first ten characters, so "2024-03-07 00:00:00" is read as March
    // 7, 2024. Text that fits neither form gives an invalid date, which LoadConfiguration replaces
    // with today.
    if (!d.isValid())
        d = QDate::fromString(t.left(10), Qt::ISODate);
    return d;
}

// Compares without regard to letter case, since stored field names may be spelled differently from
// the item data. Callers pass 1 for from to skip the "None" entry, so a result above 0 means a
// real field was found, and -1 means there is none.
int findData(const QComboBox* combo, const QString& value, int from = 0)
{
    for (int i = from; i < combo->count(); ++i)
        if (combo->itemData(i).toString().compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// One column definition from GridColDataDefaults. It supplies the width and alignments that
// OKBtnClick writes for a column, because the list items carry just a title, a field and a number.
struct CatalogueRow
{
    qint64 number = 0;
    QString field, title;
    int width = 0, alignment = 0, titleAlignment = 0;
};

// The rows come in the order of their number, so a search that stops at the first match picks the
// lowest-numbered one.
std::vector<CatalogueRow> readCatalogue(tdb::Database& db)
{
    std::vector<CatalogueRow> rows;
    for (const QVariantList& r : db.Rows(QStringLiteral(
             "select GridColDefaults, FieldName, Title, DefaultWidth, DefaultAlignment, DefaultTitleAlignment "
             "from GridColDataDefaults order by GridColDefaults")))
        rows.push_back({r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(), r.value(3).toInt(),
                        r.value(4).toInt(), r.value(5).toInt()});
    return rows;
}

// A catalogue row by its field (letter case aside), else by its title.
const CatalogueRow* findInCatalogue(const std::vector<CatalogueRow>& rows, const QString& field, const QString& title)
{
    // A field that is given but not found still falls through to the title comparison below. The
    // returned pointer points into the caller's vector, so it is valid only as long as that vector
    // lives unchanged.
    if (!field.isEmpty())
        for (const CatalogueRow& r : rows)
            if (r.field.compare(field, Qt::CaseInsensitive) == 0)
                return &r;
    for (const CatalogueRow& r : rows)
        if (r.title.trimmed().compare(title.trimmed(), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// The item is created without a list. The list it is added to takes ownership, so a caller must
// add it.
QListWidgetItem* titleItem(const QString& title, const QString& field, qint64 number)
{
    auto* item = new QListWidgetItem(title);
    item->setData(kFieldRole, field);
    item->setData(kNumberRole, number);
    return item;
}

} // namespace

// ---- the lists' drags

TConfGridList::TConfGridList(TdlgConfGrid& owner, QWidget* parent) : QListWidget(parent), m_owner(owner)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// The source is null when the drag comes from another application, and such a drag is refused. So
// is a drag within the available fields, whose order has no meaning for the layout.
void TConfGridList::dragEnterEvent(QDragEnterEvent* event)
{
    auto* source = qobject_cast<QListWidget*>(event->source());
    // Titles go from the available fields to the selected ones and back, and move
    // within the selected fields.
    const bool ok = source && ((this == m_owner.DstList && (source == m_owner.SrcList || source == m_owner.DstList)) ||
                               (this == m_owner.SrcList && source == m_owner.DstList));
    if (ok)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TConfGridList::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class runs first for its scrolling and drop indicator, but it also decides by its
    // own rules whether the position is allowed. Accepting afterwards overrides that, so dropping
    // on an item or on empty space both work for a drag that comes from a list.
    QListWidget::dragMoveEvent(event);
    if (qobject_cast<QListWidget*>(event->source()))
        event->accept();
}

// Does not call the base class, which would insert the dragged data itself, next to the items that
// ListDragDrop moves.
void TConfGridList::dropEvent(QDropEvent* event)
{
    auto* source = qobject_cast<QListWidget*>(event->source());
    if (!source) {
        event->ignore();
        return;
    }
    // The row of the title under the pointer, or -1 over empty space, which ListDragDrop takes as
    // the end of the list.
    const QModelIndex at = indexAt(event->position().toPoint());
    m_owner.ListDragDrop(this, source, at.isValid() ? at.row() : -1);
    // The dialog has moved the titles itself: the list the drag came from must not
    // remove them again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// ---- the dialog

TdlgConfGrid::TdlgConfGrid(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgConfGrid"));
    setWindowTitle(QStringLiteral("Grid View Configuration"));
    setProperty("helpContext", HelpContext);
    ApplyDialogFont(this);

    // Returns the plain widget so that it can be used inside an addWidget call. Where the label
    // itself is needed, as for setBuddy, the caller casts it back.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto speed = [this, named](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        named(b, name);
        b->setText(text);
        b->setMinimumWidth(36);
        return b;
    };

    // the three lists with the move buttons
    auto* label2 = static_cast<QLabel*>(named(new QLabel(QStringLiteral("Data Groups"), this), "Label2"));
    GrpList = new QListWidget(this);
    named(GrpList, "GrpList");
    GrpList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* srcLabel = static_cast<QLabel*>(
        named(new QLabel(QStringLiteral("Available Fields from Data Group"), this), "SrcLabel"));
    SrcList = new TConfGridList(*this, this);
    named(SrcList, "SrcList");
    auto* dstLabel = static_cast<QLabel*>(named(new QLabel(QStringLiteral("Selected Fields"), this), "DstLabel"));
    DstList = new TConfGridList(*this, this);
    named(DstList, "DstList");
    label2->setBuddy(GrpList);
    srcLabel->setBuddy(SrcList);
    dstLabel->setBuddy(DstList);
    IncludeBtn = speed("IncludeBtn", QStringLiteral(">"));
    IncAllBtn = speed("IncAllBtn", QStringLiteral(">>"));
    ExcludeBtn = speed("ExcludeBtn", QStringLiteral("<"));
    ExAllBtn = speed("ExAllBtn", QStringLiteral("<<"));
    ExcludeBtn->setEnabled(false);
    ExAllBtn->setEnabled(false);
    sbtnUp = speed("sbtnUp", QStringLiteral("Up"));
    sbtnDown = speed("sbtnDown", QStringLiteral("Down"));
    sbtnDown->setEnabled(false);

    auto* lists = new QGridLayout;
    lists->addWidget(label2, 0, 0);
    lists->addWidget(GrpList, 1, 0);
    lists->addWidget(srcLabel, 0, 1);
    lists->addWidget(SrcList, 1, 1);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QToolButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        moves->addWidget(b);
    moves->addStretch();
    lists->addLayout(moves, 1, 2);
    lists->addWidget(dstLabel, 0, 3);
    lists->addWidget(DstList, 1, 3);
    auto* order = new QVBoxLayout;
    order->addStretch();
    order->addWidget(sbtnUp);
    order->addWidget(sbtnDown);
    order->addStretch();
    lists->addLayout(order, 1, 4);
    lists->setColumnStretch(0, 2);
    lists->setColumnStretch(1, 3);
    lists->setColumnStretch(3, 3);

    // title and sub-totals
    edTitle = new QLineEdit(this);
    named(edTitle, "edTitle");
    edTitle->setMaxLength(60);
    cbGroup1 = new QComboBox(this);
    named(cbGroup1, "cbGroup1");
    cbGroup1->setProperty("helpContext", 520);
    cbGroup2 = new QComboBox(this);
    named(cbGroup2, "cbGroup2");
    cbGroup2->setProperty("helpContext", 520);
    // The second sub-total stays locked until a first one is chosen; cbGroupSelEndOk and
    // LoadConfiguration unlock it.
    cbGroup2->setEnabled(false);
    for (QComboBox* c : {cbGroup1, cbGroup2}) {
        c->addItem(QStringLiteral("None"), QStringLiteral("None"));
        c->setMinimumWidth(150);
    }
    auto* settings = new QGridLayout;
    settings->addWidget(named(new QLabel(QStringLiteral("Title"), this), "Label1"), 0, 0);
    settings->addWidget(edTitle, 0, 1, 1, 4);
    settings->addWidget(named(new QLabel(QStringLiteral("Sub-Total By:"), this), "lblGrp1"), 1, 0);
    settings->addWidget(cbGroup1, 1, 1, 1, 2);
    settings->addWidget(cbGroup2, 1, 3, 1, 2);

    // the filters
    cbRange = new QComboBox(this);
    named(cbRange, "cbRange");
    edRFrom = new QLineEdit(this);
    named(edRFrom, "edRFrom");
    edRTo = new QLineEdit(this);
    named(edRTo, "edRTo");
    edtRFrom = new QDateEdit(this);
    named(edtRFrom, "edtRFrom");
    edtRTo = new QDateEdit(this);
    named(edtRTo, "edtRTo");
    // Each date editor shares a layout cell with a text editor, and one of the two is hidden at a
    // time. They start hidden because no filter is chosen yet; setRangeEditors swaps them, and the
    // common fixed width below keeps the row from shifting when it does.
    for (QDateEdit* e : {edtRFrom, edtRTo}) {
        e->setDisplayFormat(QStringLiteral("M/d/yyyy"));
        e->setCalendarPopup(true);
        e->setDate(QDate::currentDate());
        e->hide();
    }
    for (QWidget* e : std::initializer_list<QWidget*>{edRFrom, edRTo, edtRFrom, edtRTo}) {
        e->setEnabled(false);
        e->setFixedWidth(153);
    }
    cbRangeMulti = new QComboBox(this);
    named(cbRangeMulti, "cbRangeMulti");
    cbMultiSel = new TCheckCombo(this);
    named(cbMultiSel, "cbMultiSel");
    cbMultiSel->setEnabled(false);
    cbIncDisp = new QCheckBox(QStringLiteral("Include Disposals"), this);
    named(cbIncDisp, "cbIncDisp");
    cbIncExpensed = new QCheckBox(QStringLiteral("Include Expensed"), this);
    named(cbIncExpensed, "cbIncExpensed");
    // Both switches on means no restriction. OKBtnClick writes a filter row just for a switch that
    // is off, so an empty GridFilter table matches this starting state.
    cbIncDisp->setChecked(true);
    cbIncExpensed->setChecked(true);

    auto* filters = new QGroupBox(this);
    auto* fl = new QGridLayout(filters);
    fl->addWidget(named(new QLabel(QStringLiteral("Filter 1:"), filters), "Label21"), 0, 0);
    fl->addWidget(cbRange, 0, 1);
    fl->addWidget(new QLabel(QStringLiteral("From"), filters), 0, 2);
    auto* fromBox = new QHBoxLayout;
    fromBox->addWidget(edRFrom);
    fromBox->addWidget(edtRFrom);
    fl->addLayout(fromBox, 0, 3);
    fl->addWidget(new QLabel(QStringLiteral("To"), filters), 0, 4);
    auto* toBox = new QHBoxLayout;
    toBox->addWidget(edRTo);
    toBox->addWidget(edtRTo);
    fl->addLayout(toBox, 0, 5);
    fl->addWidget(named(new QLabel(QStringLiteral("Filter 2:"), filters), "Label3"), 1, 0);
    fl->addWidget(cbRangeMulti, 1, 1);
    fl->addWidget(cbMultiSel, 1, 3, 1, 3);
    auto* switches = new QHBoxLayout;
    switches->addWidget(cbIncDisp);
    switches->addWidget(cbIncExpensed);
    switches->addStretch();
    fl->addLayout(switches, 2, 1, 1, 5);
    fl->setColumnStretch(6, 1);

    // the buttons
    OKBtn = new QPushButton(QStringLiteral("Save and Run"), this);
    named(OKBtn, "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Exit Without Saving"), this);
    named(CancelBtn, "CancelBtn");
    btnDelete = new QPushButton(QStringLiteral("Delete View"), this);
    named(btnDelete, "btnDelete");
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    named(HelpBtn, "HelpBtn");
    HelpBtn->setProperty("helpContext", HelpContext);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addStretch();
    buttons->addWidget(btnDelete);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(settings);
    layout->addWidget(filters);
    layout->addLayout(buttons);
    resize(692, 564);

    // 1. Create.
    OkCap.clear();

    // Choosing another data group refills the available fields and leaves the selected ones alone.
    // Before the first show there is nothing loaded to refresh, so the signal is ignored until
    // then.
    connect(GrpList, &QListWidget::currentRowChanged, this, [this] {
        if (!m_shown)
            return;
        LoadConfiguration(false);
        SetButtons();
    });
    connect(IncludeBtn, &QToolButton::clicked, this, [this] { IncludeBtnClick(); });
    connect(IncAllBtn, &QToolButton::clicked, this, [this] { IncAllBtnClick(); });
    connect(ExcludeBtn, &QToolButton::clicked, this, [this] { ExcludeBtnClick(); });
    connect(ExAllBtn, &QToolButton::clicked, this, [this] { ExAllBtnClick(); });
    connect(sbtnUp, &QToolButton::clicked, this, [this] { sbtnUpClick(); });
    connect(sbtnDown, &QToolButton::clicked, this, [this] { sbtnDownClick(); });
    for (QListWidget* l : {SrcList, DstList})
        connect(l, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    connect(edTitle, &QLineEdit::textChanged, this, [this] { SetButtons(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // loading code can set these combos without running the handlers. The combo passed along tells
    // a handler that the user made the change; LoadConfiguration passes null instead.
    connect(cbGroup1, &QComboBox::activated, this, [this] { cbGroupSelEndOk(cbGroup1); });
    connect(cbGroup2, &QComboBox::activated, this, [this] { cbGroupSelEndOk(cbGroup2); });
    connect(cbRange, &QComboBox::activated, this, [this] { cbRangeSelEndOk(cbRange); });
    connect(cbRangeMulti, &QComboBox::activated, this, [this] { cbRangeMultiSelEndOk(cbRangeMulti); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ApplicationHelpContext(HelpContext); });
}

TdlgConfGrid::~TdlgConfGrid() = default;

// A null item gives an empty string, so callers need no check of their own.
QString TdlgConfGrid::FieldOf(const QListWidgetItem* item)
{
    return item ? item->data(kFieldRole).toString() : QString();
}

void TdlgConfGrid::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can get several show events, for instance after it was hidden, but loading again
    // would throw away the user's changes. The flag is set before FormShow so that the group
    // list's handler is already live once loading is done.
    if (!m_shown) {
        m_shown = true;
        FormShow();
        // Queued with a zero timer so that the message box in FormActivate opens from the event
        // loop once the dialog is shown, and not from inside the show event.
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

// 2. Show (once).
void TdlgConfGrid::FormShow()
{
    // The caller's lists win, as they carry the captions in use on the toolbar. The standard ones
    // stand in when nothing was handed over.
    const auto rangeItems = RangeItems.isEmpty() ? standardRangeItems() : RangeItems;
    const auto multiItems = RangeMultiItems.isEmpty() ? standardMultiItems() : RangeMultiItems;
    {
        const QSignalBlocker b1(cbRange), b2(cbRangeMulti);
        cbRange->clear();
        for (const auto& [caption, value] : rangeItems)
            cbRange->addItem(caption, value);
        cbRangeMulti->clear();
        for (const auto& [caption, value] : multiItems)
            cbRangeMulti->addItem(caption, value);
        cbRange->setCurrentIndex(0);
        cbRangeMulti->setCurrentIndex(0);
    }
    // A view without a name gets the suggestion "Custom View", except the Standard View (id "0"),
    // whose title stays blank so that the user has to enter one.
    edTitle->setText(ViewName.isEmpty() && ViewID != QLatin1String("0") ? QStringLiteral("Custom View") : ViewName);
    // Keeps the name as it was handed in, not the suggested title, so that OKBtnClick can tell
    // whether the title was changed.
    OldViewName = ViewName;
    // Names and fields are parallel lists separated by line feeds, and entry i of one belongs to
    // entry i of the other; surplus entries are dropped. The first entry has to be the "no
    // sub-total" choice, because position 0 is read that way everywhere. If either list is empty,
    // the combos keep the single "None" from the constructor.
    if (!GroupNames.isEmpty() && !GroupFields.isEmpty()) {
        const QStringList names = GroupNames.split(QLatin1Char('\n'));
        const QStringList fields = GroupFields.split(QLatin1Char('\n'));
        for (QComboBox* c : {cbGroup1, cbGroup2}) {
            const QSignalBlocker block(c);
            c->clear();
            for (int i = 0; i < names.size() && i < fields.size(); ++i)
                c->addItem(names[i], fields[i]);
            c->setCurrentIndex(0);
        }
    }
    // Has to come last, since loading looks up the stored fields in the combos filled above.
    LoadConfiguration(true);
}

// 3. Activate (once).
void TdlgConfGrid::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    if (!OkCap.isEmpty())
        OKBtn->setText(OkCap);
    // The Standard View can serve as a starting point, but it is saved as a new view. The cleared
    // title disables the save button until the user types a name; SetButtons is called directly
    // because clearing an already empty title sends no signal.
    if (ViewID == QLatin1String("0")) {
        edTitle->clear();
        SetButtons();
        ShowAppMessage(QStringLiteral("The Standard View cannot be modified.\r\rTo save your changes, enter a Title then "
                                      "click the \"Save and Run\" button."),
                       MB_ICONINFORMATION);
    }
}

// ---- loading

void TdlgConfGrid::LoadConfiguration(bool full)
{
    // With full set, rebuilds the whole dialog from the database. Without it, only the available
    // fields of the chosen data group are read again, so the selected columns, sub-totals and
    // filters the user has already changed stay as they are. With no open company database the
    // lists are left untouched.
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    tdb::Database& db = d->absCompanyDB;
    try {
        // 1.
        if (full) {
            // A failure here is logged and loading goes on, because each table used further down
            // is checked for existence first.
            try {
                d->CreateDefaults(false);
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TdlgConfGrid.LoadConfiguration ERROR : ") + ErrorText(e));
            }
            DstList->clear();
            const QSignalBlocker block(GrpList);
            GrpList->clear();
        }
        SrcList->clear();
        const bool hasCatalogue = db.TableExists(QStringLiteral("GridColDataDefaults"));

        if (full) {
            // 2. The view count and the filter controls.
            nViews = db.TableExists(QStringLiteral("GridColViews"))
                ? db.ScalarValue(QStringLiteral("select count(ViewID) as cnt from GridColViews")).toInt()
                : 0;
            {
                const QSignalBlocker b1(cbRange), b2(cbRangeMulti);
                cbRange->setCurrentIndex(0);
                cbRangeMulti->setCurrentIndex(0);
                // -1 matches no position, so the cbRangeSelEndOk call after the loop sees the
                // loaded choice as new and sets up the matching editors.
                m_lastRange = -1;
                m_lastRangeMulti = -1;
                emptyRangeEditors();
                cbMultiSel->Clear();
                cbMultiSel->setEnabled(false);
                cbIncDisp->setChecked(true);
                cbIncExpensed->setChecked(true);
                if (db.TableExists(QStringLiteral("GridFilter"))) {
                    for (const QVariantList& r :
                         db.Rows(QStringLiteral("select FieldName, RFrom, RTo, FieldType from GridFilter"))) {
                        const QString field = r.value(0).toString();
                        const int type = r.value(3).toInt();
                        // The row types are those OKBtnClick writes: 0 a text range, 1 a date
                        // range, 2 one ticked value, 3 disposals excluded, 4 expensed excluded.
                        // Types 3 and 4 must be handled before the field is looked up: a type 3
                        // row carries DISP_DATE, which is also a range choice, and would otherwise
                        // select the Disposal Date filter.
                        if (type == 3) {
                            cbIncDisp->setChecked(false);
                            continue;
                        }
                        if (type == 4) {
                            cbIncExpensed->setChecked(false);
                            continue;
                        }
                        const int pos = findData(cbRange, field, 1);
                        // Type 2 is kept out because its rows hold one ticked value each and
                        // belong to the second filter, even when the range combo offers the same
                        // field.
                        if (pos > 0 && type != 2) {
                            cbRange->setCurrentIndex(pos);
                            if (pos > 1) {
                                const QDate from = parseDate(r.value(1).toString()), to = parseDate(r.value(2).toString());
                                // The date editors cannot be empty, so a bound that cannot be read
                                // shows today's date.
                                edtRFrom->setDate(from.isValid() ? from : QDate::currentDate());
                                edtRTo->setDate(to.isValid() ? to : QDate::currentDate());
                            } else {
                                edRFrom->setText(r.value(1).toString());
                                edRTo->setText(r.value(2).toString());
                            }
                            continue;
                        }
                        const int multi = findData(cbRangeMulti, field, 1);
                        if (multi <= 0)
                            continue;   // a field neither filter offers
                        // The first row of this filter chooses the field and loads its values, and
                        // the rows after it only tick more of them. The combo must be set before
                        // fillMultiValues, which reads the current position. History is left out
                        // so that the ticks come from the stored filter alone, and
                        // m_lastRangeMulti is set so that a later change of field can save these
                        // ticks.
                        if (cbRangeMulti->currentIndex() <= 0) {
                            cbRangeMulti->setCurrentIndex(multi);
                            m_lastRangeMulti = multi;
                            fillMultiValues(false);
                            cbMultiSel->setEnabled(true);
                        }
                        // A ticked value is stored in RTo, with RFrom left empty.
                        const QString value = r.value(2).toString();
                        for (int i = 0; i < cbMultiSel->Count(); ++i)
                            if (cbMultiSel->ItemText(i).compare(value, Qt::CaseInsensitive) == 0)
                                cbMultiSel->SetChecked(i, true);
                    }
                }
            }
            // Called with null, it shows and enables the editors that fit the chosen field but
            // keeps the bounds just loaded. With no field chosen it empties and disables them.
            cbRangeSelEndOk(nullptr);

            // 3. The layout's columns and sub-totals.
            if (db.TableExists(QStringLiteral("GridColData"))) {
                for (QComboBox* c : {cbGroup1, cbGroup2}) {
                    const QSignalBlocker block(c);
                    c->setCurrentIndex(0);
                }
                const std::vector<CatalogueRow> catalogue = hasCatalogue ? readCatalogue(db) : std::vector<CatalogueRow>();
                // A table without the visible column is read as if each row held 1, so all its
                // rows are plain columns with no sub-totals. A null in an existing column is
                // treated the same way.
                const bool hasCode = db.ColumnNames(QStringLiteral("GridColData")).contains(QStringLiteral("visible"),
                                                                                             Qt::CaseInsensitive);
                const QString sql = hasCode
                    ? QStringLiteral("select GridCol, FieldName, Title, visible from GridColData order by \"Order\"")
                    : QStringLiteral("select GridCol, FieldName, Title, 1 from GridColData order by \"Order\"");
                for (const QVariantList& r : db.Rows(sql)) {
                    const QString field = r.value(1).toString();
                    const QString title = r.value(2).toString();
                    const int code = r.value(3).isNull() ? 1 : r.value(3).toInt();
                    // The code tells both whether the column is shown and whether it is a
                    // sub-total: 1 is a plain column, 4 and 5 are shown columns that are also the
                    // first and second sub-total, 2 and 3 are the first and second sub-total
                    // without a shown column. A shown Location used as second sub-total thus has
                    // code 5: it goes into the list here and into cbGroup2 below.
                    if (code == 1 || code == 4 || code == 5) {
                        const CatalogueRow* found = nullptr;
                        for (const CatalogueRow& c : catalogue)
                            if (c.field.compare(field, Qt::CaseInsensitive) == 0) {
                                found = &c;
                                break;
                            }
                        // A full match on the field keeps the title stored in the layout. Failing
                        // that, the first catalogue field that begins with the stored one is
                        // taken, along with the catalogue's title: a stored "Loc" would find
                        // "Location". If that fails too, the user is told and the column is left
                        // out of the list.
                        if (found) {
                            DstList->addItem(titleItem(title, found->field, r.value(0).toLongLong()));
                        } else {
                            const CatalogueRow* prefix = nullptr;
                            for (const CatalogueRow& c : catalogue)
                                if (!field.isEmpty() && c.field.startsWith(field, Qt::CaseInsensitive)) {
                                    prefix = &c;
                                    break;
                                }
                            if (prefix)
                                DstList->addItem(titleItem(prefix->title, prefix->field, r.value(0).toLongLong()));
                            else
                                ShowAppMessage(QStringLiteral("Unable to find default column specification for: ") + title,
                                               MB_ICONINFORMATION);
                        }
                    }
                    if (code == 2 || code == 4) {
                        const int at = findData(cbGroup1, field, 1);
                        if (at > 0) {
                            const QSignalBlocker b1(cbGroup1), b2(cbGroup2);
                            cbGroup1->setCurrentIndex(at);
                            // The row of the second sub-total can come before that of the first,
                            // since a first sub-total without a shown column is stored after the
                            // shown ones. Its choice is therefore read before the combo is rebuilt
                            // and handed back as the one to keep, unless both rows name the same
                            // field.
                            const QString second = cbGroup2->currentData().toString();
                            fillGroupCombo(cbGroup2, field,
                                           second.compare(field, Qt::CaseInsensitive) == 0 ? QString() : second);
                            cbGroup2->setEnabled(true);
                        }
                    }
                    if (code == 3 || code == 5) {
                        // This works even when no first sub-total was read yet, because FormShow
                        // filled the second combo with the full list.
                        const int at = findData(cbGroup2, field, 1);
                        if (at > 0) {
                            const QSignalBlocker block(cbGroup2);
                            cbGroup2->setCurrentIndex(at);
                        }
                    }
                }
            }

            // 4. The data groups.
            if (db.TableExists(QStringLiteral("GridColDataGroups"))) {
                // Blocked so that adding groups and choosing the first one does not start a nested
                // LoadConfiguration(false); step 5 below fills the available fields for that group
                // anyway. Groups appear in the order of their lowest AID.
                const QSignalBlocker block(GrpList);
                for (const QVariantList& r :
                     db.Rows(QStringLiteral("select GroupName from GridColDataGroups group by GroupName order by min(AID)")))
                    if (GrpList->findItems(r.value(0).toString(), Qt::MatchExactly).isEmpty())
                        GrpList->addItem(r.value(0).toString());
                if (GrpList->count() > 0)
                    GrpList->setCurrentRow(0);
            }
        }

        // 5. The chosen group's fields not selected yet.
        if (hasCatalogue && db.TableExists(QStringLiteral("GridColDataGroups")) && GrpList->currentItem()) {
            const auto rows = db.Rows(QStringLiteral("select d.GridColDefaults, d.Title, d.FieldName from GridColDataDefaults d "
                                                     "where exists (select 1 from GridColDataGroups g where g.GroupName = ? "
                                                     "and lower(g.FieldName) = lower(d.FieldName)) order by d.GridColDefaults"),
                                      tdb::Params::Positional({GrpList->currentItem()->text()}));
            for (const QVariantList& r : rows) {
                const QString title = r.value(1).toString().trimmed();
                const QString field = r.value(2).toString();
                bool selected = false;
                // A field counts as selected if either its title or its field name is in the
                // selected list, so a column whose stored title differs from the catalogue's is
                // not offered a second time.
                for (int i = 0; i < DstList->count() && !selected; ++i)
                    selected = DstList->item(i)->text().trimmed() == title ||
                               FieldOf(DstList->item(i)).compare(field, Qt::CaseInsensitive) == 0;
                if (!selected)
                    SrcList->addItem(titleItem(r.value(1).toString(), field, r.value(0).toLongLong()));
            }
        }
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TdlgConfGrid.LoadConfiguration ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
    // 6.
    SetButtons();
}

// ---- the lists

int TdlgConfGrid::titleRow(const QListWidget* list, const QString& title) const
{
    // The comparison is exact, including letter case and spaces, and -1 means the title is not in
    // the list.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == title)
            return i;
    return -1;
}

// Moves the selected titles from one list to the other, where from and to must be different lists.
// The items themselves change hands, so their field and number go with them.
void TdlgConfGrid::MoveSelected(QListWidget* from, QListWidget* to, int before)
{
    ItemsMoved = 0;
    QList<int> rows;
    for (int i = 0; i < from->count(); ++i)
        if (from->item(i)->isSelected())
            rows << i;
    // Taken from the last to the first, so that the rows still to take keep their numbers;
    // they go into the target in their own order.
    QList<QListWidgetItem*> moving;
    for (int k = int(rows.size()) - 1; k >= 0; --k) {
        QListWidgetItem* item = from->item(rows[k]);
        // A title the target already has is not added twice. Going back to the available fields,
        // the selected copy is deleted, since takeItem hands its ownership to this code and the
        // other list already offers the title. In the other direction the title stays where it is.
        if (titleRow(to, item->text()) < 0) {
            moving.prepend(from->takeItem(rows[k]));
            ++ItemsMoved;
        } else if (from == DstList) {
            delete from->takeItem(rows[k]);
        }
    }
    // A negative or too large position means the end of the list. With rows 1 and 3 selected and
    // before at 2, the loop inserts the old row 1 at 2 and the old row 3 at 3, keeping their
    // order.
    int at = before < 0 || before > to->count() ? to->count() : before;
    for (QListWidgetItem* item : moving) {
        to->insertItem(at++, item);
        // New arrivals are deselected so that the next move in the other direction does not take
        // them back along with what the user picks.
        item->setSelected(false);
    }
}

void TdlgConfGrid::MoveAcross(QListWidget* from, QListWidget* to, bool all)
{
    if (all)
        from->selectAll();
    // Remembers the topmost selected row so that the selection stays near that place after the
    // move. With rows 1 and 2 of five taken, row 1 of the remaining three becomes current; with
    // just the last row 4 taken, the position is cut back to 3. With nothing selected no title
    // moves and the last row becomes current.
    int first = all ? 0 : from->count();
    for (QListWidgetItem* i : from->selectedItems())
        first = std::min(first, from->row(i));
    MoveSelected(from, to);
    if (from->count() > 0)
        from->setCurrentRow(std::min(first, from->count() - 1));
    SetButtons();
}

void TdlgConfGrid::IncludeBtnClick() { MoveAcross(SrcList, DstList, false); }
// An excluded title joins the available fields even if it belongs to another data group. It stays
// there until the next choice of a group rebuilds that list.
void TdlgConfGrid::ExcludeBtnClick() { MoveAcross(DstList, SrcList, false); }
void TdlgConfGrid::IncAllBtnClick() { MoveAcross(SrcList, DstList, true); }
void TdlgConfGrid::ExAllBtnClick() { MoveAcross(DstList, SrcList, true); }

// Puts the title exactly at row to, in either direction: moving row 0 to 2 in A, B, C, D first
// leaves B, C, D and then gives B, C, A, D. A position outside the list, or no change of position,
// does nothing.
void TdlgConfGrid::moveTitle(int from, int to)
{
    if (from < 0 || from >= DstList->count() || to < 0 || to >= DstList->count() || from == to)
        return;
    QListWidgetItem* item = DstList->takeItem(from);
    DstList->insertItem(to, item);
    // The moved title becomes the single selected and current one, so repeated clicks on Up or
    // Down keep moving the same title.
    DstList->clearSelection();
    DstList->setCurrentRow(to);
}

void TdlgConfGrid::sbtnUpClick()
{
    // Works on the current row alone, even if several titles are selected. The check on the row is
    // needed as well as the button state, because -1 means there is no current title.
    const int row = DstList->currentRow();
    if (row > 0)
        moveTitle(row, row - 1);
    SetButtons();
}

void TdlgConfGrid::sbtnDownClick()
{
    const int row = DstList->currentRow();
    if (row >= 0 && row < DstList->count() - 1)
        moveTitle(row, row + 1);
    SetButtons();
}

// Carries out a drop on behalf of the lists. A drag between the two lists moves all the selected
// titles, while a drag within the selected fields moves only the current one.
void TdlgConfGrid::ListDragDrop(QListWidget* target, QListWidget* source, int row)
{
    if (target == DstList && source == SrcList) {
        MoveSelected(SrcList, DstList, row);
    } else if (target == DstList && source == DstList) {
        const int from = DstList->currentRow();
        // A drop on empty space moves the title to the end. A drop on a title gives the dragged
        // one that title's row.
        moveTitle(from, row < 0 ? DstList->count() - 1 : row);
    } else if (target == SrcList && source == DstList) {
        // The drop position is ignored here and the titles go to the end, since the order of the
        // available fields is not saved.
        MoveSelected(DstList, SrcList);
    }
    SetButtons();
}

// Works out each button's state from the lists, the title and the view. It depends on nothing but
// the present state, so it can be called after any change, and is.
void TdlgConfGrid::SetButtons()
{
    IncludeBtn->setEnabled(SrcList->count() > 0);
    IncAllBtn->setEnabled(SrcList->count() > 0);
    ExcludeBtn->setEnabled(DstList->count() > 0);
    ExAllBtn->setEnabled(DstList->count() > 0);
    // A view needs at least one column and a title that is more than blanks. OKBtnClick does not
    // check this again, so the rule rests on the button being disabled.
    OKBtn->setEnabled(DstList->count() > 0 && !edTitle->text().trimmed().isEmpty());
    // The current item can be one that is not selected, for example after a deselecting click. Up
    // and Down are then disabled, so that they do not move a title the user does not see marked.
    const int row = DstList->currentItem() && DstList->currentItem()->isSelected() ? DstList->currentRow() : -1;
    sbtnDown->setEnabled(row >= 0 && row < DstList->count() - 1);
    sbtnUp->setEnabled(row > 0);
    // The Standard View and a view not yet stored have no rows of their own to delete.
    btnDelete->setEnabled(!ViewID.isEmpty() && ViewID != QLatin1String("0") && nViews > 0);
}

// ---- sub-totals

void TdlgConfGrid::fillGroupCombo(QComboBox* combo, const QString& without, const QString& keep)
{
    const QStringList names = GroupNames.split(QLatin1Char('\n'));
    const QStringList fields = GroupFields.split(QLatin1Char('\n'));
    // Fills the combo with the sub-total fields except the one in without, then selects keep again
    // if it is still there. With the entries None, Location and Department, without as Location
    // and keep as Department, the combo holds None and Department and ends at position 1.
    const QSignalBlocker block(combo);
    combo->clear();
    if (GroupNames.isEmpty() || GroupFields.isEmpty()) {
        combo->addItem(QStringLiteral("None"), QStringLiteral("None"));
    } else {
        for (int i = 0; i < names.size() && i < fields.size(); ++i) {
            // The first entry is kept whatever its value is, because position 0 must remain the
            // "no sub-total" choice.
            if (i > 0 && !without.isEmpty() && fields[i].compare(without, Qt::CaseInsensitive) == 0)
                continue;
            combo->addItem(names[i], fields[i]);
        }
    }
    // An empty or missing field falls back to position 0. The search starts at 1, so the first
    // entry is not taken for a field.
    const int at = keep.isEmpty() ? -1 : findData(combo, keep, 1);
    combo->setCurrentIndex(at > 0 ? at : 0);
}

void TdlgConfGrid::cbGroupSelEndOk(QComboBox* sender)
{
    const QSignalBlocker b1(cbGroup1), b2(cbGroup2);
    // Without a first sub-total there can be no second one, so it is reset and locked. Its entries
    // stay as they were, since the next choice of a first field rebuilds them.
    if (cbGroup1->currentIndex() <= 0) {
        cbGroup2->setEnabled(false);
        cbGroup2->setCurrentIndex(0);
        return;
    }
    const QString first = cbGroup1->currentData().toString();
    if (sender == cbGroup1) {
        // The new first field disappears from the second combo. The present second choice is read
        // before the combo is cleared and survives if it is a different field.
        fillGroupCombo(cbGroup2, first, cbGroup2->currentData().toString());
        cbGroup2->setEnabled(true);
    }
    // The two sub-totals must not be the same field, so an equal second choice goes back to none.
    if (cbGroup2->currentIndex() < 0 || cbGroup2->currentData().toString().compare(first, Qt::CaseInsensitive) == 0)
        cbGroup2->setCurrentIndex(0);
}

// ---- filters (written only by "Save and Run")

void TdlgConfGrid::emptyRangeEditors()
{
    edRFrom->clear();
    edRTo->clear();
    // A date editor has no empty state, so today's date stands for a cleared bound.
    edtRFrom->setDate(QDate::currentDate());
    edtRTo->setDate(QDate::currentDate());
}

void TdlgConfGrid::setRangeEditors(int pos)
{
    // Position 0 shows the text editors disabled, position 1 shows them enabled, and higher
    // positions show the date editors instead.
    const bool dates = pos > 1;
    for (QWidget* e : std::initializer_list<QWidget*>{edRFrom, edRTo, edtRFrom, edtRTo})
        e->setEnabled(pos > 0);
    edRFrom->setVisible(!dates);
    edRTo->setVisible(!dates);
    edtRFrom->setVisible(dates);
    edtRTo->setVisible(dates);
}

void TdlgConfGrid::cbRangeSelEndOk(QObject* sender)
{
    const int pos = cbRange->currentIndex();
    // Choosing the same entry again also sends the activated signal; comparing with the last
    // position keeps the bounds already entered. A new field chosen by the user empties them, as
    // they belonged to the previous field, while a null sender keeps them because they were just
    // loaded.
    if (pos > 0 && pos != m_lastRange) {
        setRangeEditors(pos);
        if (sender)
            emptyRangeEditors();
    }
    m_lastRange = pos;
    if (pos <= 0) {
        emptyRangeEditors();
        setRangeEditors(0);
    }
}

QString TdlgConfGrid::multiField(int pos) const
{
    // The field comes from the fixed list and must be a column of the asset table.
    TZelqData* d = ZelqData();
    if (pos <= 0 || !d || !d->absCompanyDB.IsOpen())
        return QString();
    // The name ends up as an identifier in the SQL text, which cannot be bound as a parameter. So
    // the spelling returned is the one in the table's own column list, and a name not found there
    // gives an empty string, as do "None" and a closed database.
    const QString name = cbRangeMulti->itemData(pos).toString();
    for (const QString& c : d->absCompanyDB.ColumnNames(QStringLiteral("tblAssets")))
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return QString();
}

void TdlgConfGrid::fillMultiValues(bool withHistory)
{
    cbMultiSel->Clear();
    const int pos = cbRangeMulti->currentIndex();
    const QString column = multiField(pos);
    // An empty column leaves the list cleared. Past this point the database is known to be open,
    // because multiField returns a name only in that case.
    if (column.isEmpty())
        return;
    tdb::Database& db = ZelqData()->absCompanyDB;
    const QString field = tdb::QuoteIdent(column);
    cbMultiSel->BeginUpdate();
    for (const QVariantList& r : db.Rows(QStringLiteral("select distinct ") + field + QStringLiteral(" from tblassets where ") +
                                         field + QStringLiteral(" is not null"))) {
        const QString v = r.value(0).toString();
        // The full value is kept for matching and saving, with a short form for display:
        // "Warehouse" is shortened to "Wareho...", while a value of six characters stays whole.
        cbMultiSel->AddItem(v, v.size() > 6 ? v.left(6) + QStringLiteral("...") : v);
    }
    // Ticks again what the user had ticked for this field before, as stored by saveMultiHistory.
    // Remembered values that no longer occur in the asset table match nothing and are skipped.
    if (withHistory && db.TableExists(QStringLiteral("GridFilterMultiHistory"))) {
        for (const QVariantList& r : db.Rows(QStringLiteral("select RTo from GridFilterMultiHistory where fieldname = ?"),
                                             tdb::Params::Positional({cbRangeMulti->itemData(pos).toString()})))
            for (int i = 0; i < cbMultiSel->Count(); ++i)
                if (cbMultiSel->ItemText(i).compare(r.value(0).toString(), Qt::CaseInsensitive) == 0)
                    cbMultiSel->SetChecked(i, true);
    }
    cbMultiSel->EndUpdate();
}

void TdlgConfGrid::saveMultiHistory()
{
    // Must run before the value list is refilled, because it reads the ticks of the field being
    // left.
    const QStringList checked = cbMultiSel->CheckedTexts();
    TZelqData* d = ZelqData();
    if (m_lastRangeMulti <= 0 || checked.isEmpty() || !d || !d->absCompanyDB.IsOpen())
        return;
    tdb::Database& db = d->absCompanyDB;
    // Uses the previous position, not the current one: by the time this is called the combo
    // already shows the new choice, while the list still holds the old field's values. With
    // nothing ticked the method has returned above, so an earlier history for the field is kept.
    const QString field = cbRangeMulti->itemData(m_lastRangeMulti).toString();
    // Replaces the field's history in its own transaction, apart from saving the view. What was
    // ticked is therefore remembered even if the user then leaves the dialog without saving.
    tdb::Transaction tx(db);
    db.Execute(QStringLiteral("delete from GridFilterMultiHistory where FieldName = ?"), tdb::Params::Positional({field}));
    for (const QString& v : checked)
        db.Execute(QStringLiteral("insert into GridFilterMultiHistory (FieldName, RTo) values (?, ?)"),
                   tdb::Params::Positional({field, v}));
    tx.Commit();
}

void TdlgConfGrid::cbRangeMultiSelEndOk(QObject* sender)
{
    const int pos = cbRangeMulti->currentIndex();
    cbMultiSel->setEnabled(pos > 0);
    if (pos > 0 && pos != m_lastRangeMulti) {
        try {
            // The order matters: fillMultiValues clears the list, so the ticks for the previous
            // field have to be saved first.
            if (sender && m_lastRangeMulti > 0)
                saveMultiHistory();
            fillMultiValues(sender != nullptr);
        } catch (const std::exception& e) {
            // A failure to save or read is only logged, and the dialog stays usable.
            TraceLog(QStringLiteral("TdlgConfGrid.cbRangeMultiSelEndOk ERROR : ") + ErrorText(e));
        }
    }
    if (pos <= 0) {
        // Going back to "None" also remembers the ticks of the field being left, before the list
        // is emptied.
        if (sender && m_lastRangeMulti > 0) {
            try {
                saveMultiHistory();
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TdlgConfGrid.cbRangeMultiSelEndOk ERROR : ") + ErrorText(e));
            }
        }
        cbMultiSel->Clear();
    }
    // Updated last, since saveMultiHistory needs the old position to know which field the ticks
    // belong to.
    m_lastRangeMulti = pos;
}

// ---- saving and deleting

void TdlgConfGrid::OKBtnClick()
{
    TraceLog(QStringLiteral("TdlgConfGrid.OKBtnClick BEGIN"));
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    tdb::Database& db = d->absCompanyDB;
    const QString name = edTitle->text().trimmed();
    // With an empty id or "0" there is no stored view to overwrite. The target then stays empty,
    // unless a view of the same name is replaced, and an empty target leads to a new row in step
    // 4.
    const bool isNew = ViewID.isEmpty() || ViewID == QLatin1String("0");
    QString target = isNew ? QString() : ViewID;
    try {
        // 1. Another view of that name (letter case aside); the view itself does not count.
        for (const QVariantList& r : db.Rows(QStringLiteral("select ViewID, ViewName from GridColViews order by ViewOrder"))) {
            const QString id = r.value(0).toString();
            // Without this, saving a view under its own name would ask whether to replace it.
            if (!isNew && id == ViewID)
                continue;
            if (r.value(1).toString().trimmed().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // On yes, the layout goes into the view that already has the name, and the view that
            // was opened keeps its stored rows. On no, nothing has been written yet and the user
            // can change the title.
            if (ShowAppMessage(QStringLiteral("View ") + name + QStringLiteral(" already exists.  Replace the existing view?"),
                               MB_YESNO | MB_ICONQUESTION) != IDYES) {
                edTitle->setFocus();
                return;
            }
            target = id;
            break;
        }

        // 2. - 5. in one transaction: a failure leaves the layout and the views as they were.
        tdb::Transaction tx(db);
        // 2. The filter.
        db.Execute(QStringLiteral("delete from GridFilter"));
        const QString insertFilter =
            QStringLiteral("insert into GridFilter (FieldName, RFrom, RTo, FieldType) values (?, ?, ?, ?)");
        const int rangePos = cbRange->currentIndex();
        if (rangePos > 0) {
            const QString from = (rangePos > 1 ? edtRFrom->text() : edRFrom->text()).trimmed();
            const QString to = (rangePos > 1 ? edtRTo->text() : edRTo->text()).trimmed();
            // The range is saved only if both bounds are filled in; a single bound is dropped.
            // Dates are stored as the editor shows them, such as 3/7/2024, which parseDate can
            // read back.
            if (!from.isEmpty() && !to.isEmpty())
                db.Execute(insertFilter, tdb::Params::Positional({cbRange->itemData(rangePos).toString().trimmed(), from, to,
                                                                  rangePos > 1 ? 1 : 0}));
        }
        const int multiPos = cbRangeMulti->currentIndex();
        // Each ticked value becomes a row of its own, so a field chosen with nothing ticked leaves
        // no filter behind.
        if (multiPos > 0)
            for (const QString& v : cbMultiSel->CheckedTexts())
                db.Execute(insertFilter,
                           tdb::Params::Positional({cbRangeMulti->itemData(multiPos).toString(), QString(), v, 2}));
        // These rows just mark that a switch is off. LoadConfiguration reads them by type, and
        // their bounds stay empty.
        if (!cbIncDisp->isChecked())
            db.Execute(insertFilter, tdb::Params::Positional({QStringLiteral("DISP_DATE"), QString(), QString(), 3}));
        if (!cbIncExpensed->isChecked())
            db.Execute(insertFilter, tdb::Params::Positional({QStringLiteral("EXPENSED"), QString(), QString(), 4}));

        // 3. The columns, the sub-total fields marked; a sub-total field not among them is kept hidden.
        db.Execute(QStringLiteral("delete from GridColData"));
        // Width and alignments are taken from here and not from the rows just deleted, so saving
        // sets each column back to its catalogue width.
        const std::vector<CatalogueRow> catalogue = readCatalogue(db);
        const QString group1 = cbGroup1->currentIndex() > 0 ? cbGroup1->currentData().toString() : QString();
        // A locked second sub-total does not count, so a second one cannot be saved without a
        // first.
        const QString group2 = cbGroup2->currentIndex() > 0 && cbGroup2->isEnabled() ? cbGroup2->currentData().toString()
                                                                                      : QString();
        // An unused sub-total counts as placed from the start, which keeps an empty field name out
        // of the comparisons and searches below.
        bool placed1 = group1.isEmpty(), placed2 = group2.isEmpty();
        int rows = 0;
        const QString insertColumn = QStringLiteral(
            "insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
            "values (?, ?, ?, ?, ?, ?, ?)");
        // Numbers the rows from 1 as they are written, so the sequence of calls decides the column
        // order. A title skipped for lack of a catalogue row uses up no number.
        auto append = [&](const CatalogueRow& c, const QString& title, int code) {
            db.Execute(insertColumn, tdb::Params::Positional({c.field, title, c.width, c.alignment, c.titleAlignment, code,
                                                              ++rows}));
        };
        for (int i = 0; i < DstList->count(); ++i) {
            const QListWidgetItem* item = DstList->item(i);
            const CatalogueRow* c = findInCatalogue(catalogue, FieldOf(item), item->text());
            if (!c)
                continue;
            // Example: with Description and Location selected, Department as first sub-total and
            // Location as second, Description gets code 1, Location gets 5, and Department is then
            // added hidden with code 2 as third row. The placed flags make sure that each
            // sub-total is marked once.
            int code = 1;
            if (!placed1 && c->field.compare(group1, Qt::CaseInsensitive) == 0) {
                code = 4;
                placed1 = true;
            } else if (!placed2 && c->field.compare(group2, Qt::CaseInsensitive) == 0) {
                code = 5;
                placed2 = true;
            }
            append(*c, item->text(), code);
        }
        if (!placed1)
            if (const CatalogueRow* c = findInCatalogue(catalogue, group1, QString()))
                append(*c, c->title, 2);
        if (!placed2)
            if (const CatalogueRow* c = findInCatalogue(catalogue, group2, QString()))
                append(*c, c->title, 3);

        // 4. / 5. The view row and the last view.
        if (target.isEmpty()) {
            // A new view goes to the end of the view list.
            db.Execute(QStringLiteral("insert into GridColViews (ViewName, ViewOrder) values (?, "
                                      "(select coalesce(max(ViewOrder), -1) + 1 from GridColViews))"),
                       tdb::Params::Positional({name}));
            target = QString::number(db.LastInsertRowId());
        } else if (!name.isEmpty() && name != OldViewName) {
            db.Execute(QStringLiteral("update GridColViews set ViewName = ? where ViewID = ?"),
                       tdb::Params::Positional({name, target.toLongLong()}));
        }
        // The layout tables hold one current layout and carry no view id. This single row is how
        // btnConfViewClick learns which view to store that layout in.
        db.Execute(QStringLiteral("delete from GridColLastView"));
        db.Execute(QStringLiteral("insert into GridColLastView (ViewID) values (?)"),
                   tdb::Params::Positional({target.toLongLong()}));
        tx.Commit();
    } catch (const std::exception& e) {
        // The dialog stays open with what the user set.
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TdlgConfGrid.OKBtnClick ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        return;
    }
    // Set only after the commit, so a failed save leaves the id as it was and a second try behaves
    // like the first. The caller reads the id once the dialog has closed.
    ViewID = target;
    ViewName = name;
    TraceLog(QStringLiteral("TdlgConfGrid.OKBtnClick END"));
    // 6.
    accept();
}

void TdlgConfGrid::btnDeleteClick()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen() || ViewID.isEmpty() || ViewID == QLatin1String("0"))
        return;
    if (ShowAppMessage(QStringLiteral("Delete View ") + edTitle->text() + QStringLiteral("?\r\r") +
                           QStringLiteral("Are you sure?"),
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    TraceLog(QStringLiteral("TdlgConfGrid.btnDeleteClick BEGIN"));
    tdb::Database& db = d->absCompanyDB;
    try {
        tdb::Transaction tx(db);
        const tdb::Params id = tdb::Params::Positional({ViewID.toLongLong()});
        // First go the rows that belong to this view, then the whole current layout, which the
        // next view's copy replaces.
        for (const char* table : {"GridColViewData", "GridColViews", "GridViewStates", "GridViewFilters"})
            db.Execute(QStringLiteral("delete from ") + QString::fromLatin1(table) + QStringLiteral(" where ViewID = ?"), id);
        for (const char* table : {"GridFilter", "GridState", "GridColData", "GridColLastView"})
            db.Execute(QStringLiteral("delete from ") + QString::fromLatin1(table));
        // The first remaining view in the list's order becomes the current layout, whole: its
        // filter and group state too, so that saving it back keeps them. With no view left
        // the layout stays empty.
        const QVariant first = db.ScalarValue(QStringLiteral("select ViewID from GridColViews order by ViewOrder, ViewID limit 1"));
        if (!first.isNull()) {
            const tdb::Params p = tdb::Params::Positional({first});
            db.Execute(QStringLiteral(
                           "insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\") "
                           "select FieldName, Title, Width, Alignment, TitleAlignment, visible, \"Order\" from GridColViewData "
                           "where ViewID = ? order by \"Order\""),
                       p);
            db.Execute(QStringLiteral("insert into GridFilter (FieldName, RFrom, RTo, FieldType) "
                                      "select FieldName, RFrom, RTo, FieldType from GridViewFilters where ViewID = ?"),
                       p);
            db.Execute(QStringLiteral("insert into GridState (FieldValue, GroupLevel, Expanded, Selected) "
                                      "select FieldValue, GroupLevel, Expanded, Selected from GridViewStates where ViewID = ?"),
                       p);
            db.Execute(QStringLiteral("insert into GridColLastView (ViewID) values (?)"), p);
        }
        tx.Commit();
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TdlgConfGrid.btnDeleteClick ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
        return;
    }
    TraceLog(QStringLiteral("TdlgConfGrid.btnDeleteClick END"));
    // A deletion ends the dialog with the same result as a save, so btnConfViewClick handles both
    // alike: it stores the layout in the view now named in GridColLastView and reloads the grid.
    // With no view left it finds no row and stores nothing.
    accept();
}

// ---- the grid page's view commands

void TAssetGrid::loadGridOnLastView()
{
    TZelqData& d = *ZelqData();
    try {
        const QVariant last = d.absCompanyDB.ScalarValue(QStringLiteral("select ViewID from GridColLastView limit 1"));
        if (!last.isNull()) {
            // The combo is refilled before the search, because the dialog may have added, renamed
            // or deleted a view and the positions may have shifted.
            refillViewCombo();
            const int pos = m_cbView->findData(last.toString());
            if (pos >= 1) {
                AppProps()->SelectedView = pos;
                d.SetSelectedViewGrid(pos);
            }
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.LoadGrid ERROR : ") + ErrorText(e));
    }
    // Runs whether or not a last view was found, and also after an error above, so the grid is
    // loaded in either case.
    LoadGrid(false);
}

bool TAssetGrid::btnConfViewClick(QObject* sender)
{
    if (!companyOpen() || !Bound())
        return false;
    TraceLog(QStringLiteral("TNewMain.btnConfViewClick BEGIN"));
    bool ok = false;
    try {
        // 1.
        Save1Column();
        // 2.
        TdlgConfGrid dialog(&m_main);
        dialog.GroupNames = m_main.m_GroupItems;
        dialog.GroupFields = m_main.m_GroupValues;
        // Handing over the toolbar's entries in their own order keeps the positions equal in both
        // places, which matters because position 1 means text and higher ones mean dates.
        for (int i = 0; i < m_cbRange->count(); ++i)
            dialog.RangeItems << qMakePair(m_cbRange->itemText(i), m_cbRange->itemData(i).toString());
        for (int i = 0; i < m_cbRangeMulti->count(); ++i)
            dialog.RangeMultiItems << qMakePair(m_cbRangeMulti->itemText(i), m_cbRangeMulti->itemData(i).toString());
        const int pos = m_cbView->currentIndex();
        // Positions above 1 are the user's own views, and position 1 is the Standard View, passed
        // as "0". At position 0 the id stays empty, so the dialog starts a new view titled "Custom
        // View". A null sender also passes "0" and no name, whatever is selected.
        if (pos > 1 && sender) {
            dialog.ViewID = m_cbView->itemData(pos).toString();
            dialog.ViewName = m_cbView->itemText(pos);
        }
        if (!sender || pos == 1)
            dialog.ViewID = QStringLiteral("0");
        ok = dialog.exec() == QDialog::Accepted;
        if (ok) {
            // 3. The layout the dialog wrote becomes the view's.
            try {
                // The dialog wrote only the current layout, so it is copied into the view here. A
                // failure is logged and does not stop the reload below.
                const QVariant last = ZelqData()->absCompanyDB.ScalarValue(
                    QStringLiteral("select ViewID from GridColLastView limit 1"));
                if (!last.isNull())
                    SaveView(last.toString(), false);
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TNewMain.btnConfViewClick ERROR : ") + ErrorText(e));
            }
            // The reload is left out for a null sender, and when the view has calculated columns
            // and CheckForReCalc answers no. Both callbacks may be unset; the check for each comes
            // before its call, and a missing one lets the reload go ahead.
            if (sender && !(HasCalculatedColumns && HasCalculatedColumns(dialog.ViewID) && CheckForReCalc &&
                            !CheckForReCalc()))
                loadGridOnLastView();
        }
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.btnConfViewClick ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
    TraceLog(QStringLiteral("TNewMain.btnConfViewClick END"));
    return ok;
}

void TAssetGrid::saveChangedLayout(int before, int pos)
{
    // Here before is the position in the view list being left and pos the one chosen. Nothing is
    // asked if the grid was not modified or no real view was chosen.
    if (!m_main.m_fGridModified || pos <= 0 || !companyOpen())
        return;
    try {
        // Leaving one of the user's own views: changes can go straight back into it. The upper
        // limit guards against a position that the combo no longer has.
        if (before > 1 && before < m_cbView->count()) {
            if (ShowAppMessage(QStringLiteral("Save changes to your custom view: ") + m_cbView->itemText(before) +
                                   QStringLiteral(" ?"),
                               MB_YESNO | MB_ICONQUESTION) == IDYES)
                SaveView(m_cbView->itemData(before).toString(), true);
        } else if (before == 1 && pos > 1) {
            // Leaving the Standard View, which cannot be changed: its modified layout can only be
            // kept as a new view, so the dialog opens to ask for a title. The null sender makes it
            // start from "0" and leaves the reload out.
            if (ShowAppMessage(QStringLiteral("Save your custom view settings?"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
                const QString target = m_cbView->itemData(pos).toString();
                m_targetView = target.toInt();
                btnConfViewClick(nullptr);
                tdb::Database& db = ZelqData()->absCompanyDB;
                tdb::Transaction tx(db);
                // The dialog may have pointed GridColLastView at the view it just saved, but the
                // user is on the way to another one. The row is set to that view whether the
                // dialog was saved or cancelled.
                db.Execute(QStringLiteral("delete from GridColLastView"));
                db.Execute(QStringLiteral("insert into GridColLastView (ViewID) values (?)"),
                           tdb::Params::Positional({target.toLongLong()}));
                tx.Commit();
            }
        }
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(QStringLiteral("TNewMain.ViewSelectTimer ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, true);
    }
}
