// The asset record on the main window: its pages, the navigation panel, and the roads
// that add, copy, save, cancel, delete and page through assets.
#include "mainwindow/uNewMain.h"
#include "platform/widgets/WidgetNames.h"
#include "app/uErrorText.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "engine/uTaxYear.h"
#include "engine/uVerifyAssetDataEntry.h"
#include "mainwindow/adpMRU.h"
#include "mainwindow/asset/uAssetControlPage.h"
#include "mainwindow/asset/uEditList.h"
#include "mainwindow/asset/uGeneralPage.h"
#include "mainwindow/asset/uHowManyAssetCopies.h"
#include "mainwindow/asset/uMultiBookPage.h"
#include "mainwindow/asset/uVerifyData.h"
#include "mainwindow/asset/uPickListCombo.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/grid/uUserFields.h"
#include "mainwindow/shell/uFileCommands.h"
#include "mainwindow/sidepages/uAmountWindows.h"
#include "mainwindow/sidepages/uPartialDisposal.h"
#include "mainwindow/sidepages/uTaskStrip.h"
#include "tools/uAdjustmentsAsset.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/LockFile.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/grid/GridModel.h"
#include "store/uTraceLog.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMRU_QIV.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {
// What the last run of Verify Data over every asset did, for the menu command to tell.
QString& lastVerifySummary()
{
    // Built at the first call and kept until the program ends. The reference lets VerifyAllData
    // clear and refill the text and the VerifyData1 command read it after its refresh. Empty means
    // that the last run stopped on an error, or that none has run yet.
    static QString text;
    return text;
}
// Set while the menu command runs Verify Data: its messages are shown as they come, and the
// command tells what the run did once the window is brought up to date.
bool& verifyFromMenu()
{
    // A flag at file level because VerifyAllData takes no argument that could carry it. The small
    // FromMenu struct in ConnectAssetRecordCommands sets it and takes it back.
    static bool fromMenu = false;
    return fromMenu;
}
} // namespace

namespace {

// The three name tables, the flags in kept() and every loop variable b from 0 to 5 share one book
// order. Book 4, for instance, is "State" in editor names such as dbnumedtStateCost, "ST" in
// column names such as LIFE_ST and "st" in adj_st. Reordering one table without the others would
// pair an editor with another book's column.
const char* const kBookNames[6] = {"Tax", "Amt", "Fin", "Ace", "State", "Other"};
const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const char* const kAdjSfx[6] = {"tax", "amt", "fin", "ace", "st", "ot"};

// These are the tab indexes of m_pcMain, so they must follow the order of its tabs. The order
// counts as well as the values: pcMainPageChange loads tasks for the whole range from pgGeneral to
// pgNotes.
enum { pgTasks = 0, pgListing = 1, pgGeneral = 2, pgMultiBook = 3, pgAssetControl = 4, pgFileCab = 5, pgNotes = 6,
       pgCIP = 7 };
// Navigate uses these values as indexes into its table of handler names, so the two must stay in
// the same order.
enum { navFirst, navPrior, navNext, navLast };

QString messageOf(const std::exception& e) { return ErrorText(e); }

// Insert counts as editing too: a new row has to be posted or cancelled just as a changed one has.
// The save and cancel roads and the enabling of New, Save and Cancel all rest on this test.
bool editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

// The array repeats the order of kSfx, so that b means the same book here as in the column names.
// There is no range check: b must be 0 to 5.
bool kept(const TBookFlags& f, int b)
{
    const bool flags[6] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
    return flags[b];
}

// The asset-ID editor takes no apostrophe, so IDs never hold a single quote.
class TNoApostrophe : public QObject
{
public:
    using QObject::QObject;
    // Returning true ends the key press here, so the editor gets no sight of it. Whatever else
    // arrives goes to the base class, which lets it through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared by the text the key yields and not by its key code, so the layout of the
        // keyboard makes no difference.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QLatin1String("'"))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// ---------------------------------------------------------------- creation

void TNewMain::CreateAssetRecord()
{
    // Sets up what can exist without the pages: the navigation panel, the replaceable functions
    // and the signals of the asset table. The pages follow at their first use through
    // EnsureAssetRecord, or at the end of this method when BuildPagesWithWindow is set. ZelqData()
    // is used without a test, so the data must be there before this runs.
    TZelqData& d = *ZelqData();
    TGeneralPage::DefineKeyRules();
    CreateNavPanel();
    // The per-book editors' service works on the page once it is built.
    EnableBookEditors = [this] {
        // Two tests, because InstallBookEditors sets m_enableBookEditors while the pages are still
        // being built and m_assetRecordBuilt turns true just after. A call that comes before then
        // does nothing.
        if (m_assetRecordBuilt && m_enableBookEditors)
            m_enableBookEditors();
    };
    InstallVerifyData();

    // The signal tells the new index and not the old one; PageSwitched keeps the page being left
    // in m_shownPage.
    connect(m_pcMain, &QTabWidget::currentChanged, this, [this](int index) { PageSwitched(index); });
    connect(&d.dsAssets, &tdb::DataSource::stateChanged, this, [this] { dsAssetsStateChange(); });
    for (auto signal : {&tdb::DataSource::dataSetChanged, &tdb::DataSource::scrolled})
        connect(&d.dsAssets, signal, this, [this] { dsAssetsDataChange(); });
    // A change of one field concerns the labels only when it is an account.
    connect(&d.dsAssets, &tdb::DataSource::recordChanged, this, [this](tdb::Field* f) {
        // A null field does not say what changed, so the labels are brought up to date to be sure.
        // A change of GL_ASSET passes the test and one of COST_TAX does not, which spares up to
        // three queries at each ordinary field change.
        if (!f || f->FieldName().startsWith(QLatin1String("GL_"), Qt::CaseInsensitive))
            dsAssetsDataChange();
    });

    // Held as a function so that the way of choosing the file can be replaced. An empty answer is
    // what the dialog gives on Cancel, and Delete1Click ends there.
    DeleteFileDialog = [this] {
        const QString folder = CompanyFilesFolder();
        return QFileDialog::getOpenFileName(this, QStringLiteral("Delete an existing database"), folder,
                                            QStringLiteral("Company files (*.ozra)"));
    };
    WarrantyFilesDialog = [this] {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Add file links..."), QString(),
                                             QStringLiteral("All Files (*)"));
    };
    if (BuildPagesWithWindow)
        EnsureAssetRecord();
}

void TNewMain::CreateNavPanel()
{
    // The object names given here are what the other methods go by: UpdateButtons, IsSaveEnabled
    // and Navigate find the buttons through them. A renamed button must be renamed in those lists
    // as well, or its enabling no longer reaches it.
    m_pnlNav = new QWidget(m_MainPanel);
    m_pnlNav->setObjectName(QStringLiteral("pnlNav"));
    auto* row = new QHBoxLayout(m_pnlNav);
    row->setContentsMargins(4, 2, 4, 2);
    // Makes a button and connects it when a handler is given. A null handler leaves the connecting
    // to the caller: New acts through its menu, and Copy needs an argument that this pointer type
    // can't carry.
    auto add = [this, row](const char* name, const char* caption, void (TNewMain::*handler)()) {
        auto* b = new QToolButton(m_pnlNav);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromLatin1(caption));
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->addWidget(b);
        if (handler)
            connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    QToolButton* btnAdd = add("btnAdd", "New", nullptr);
    auto* pmAdd = new QMenu(btnAdd);
    pmAdd->setObjectName(QStringLiteral("pmAddAsset"));
    QAction* blank = pmAdd->addAction(QStringLiteral("New blank asset"));
    blank->setObjectName(QStringLiteral("NewBlankAsset1"));
    connect(blank, &QAction::triggered, this, [this] { btnAdd_AssetClick(); });
    // With InstantPopup a click opens the menu and does nothing else, so it is the menu entry that
    // starts the new asset.
    btnAdd->setMenu(pmAdd);
    btnAdd->setPopupMode(QToolButton::InstantPopup);
    add("btnCopy", "Copy", nullptr);
    // The true stands for withSender: the checks of the new copies then run with the window as
    // their sender and no warnings are collected.
    connect(m_pnlNav->findChild<QToolButton*>(QStringLiteral("btnCopy")), &QToolButton::clicked, this,
            [this] { btnCopyClick(true); });
    add("btnDelete", "Delete", &TNewMain::btnDeleteClick);
    row->addSpacing(12);
    add("btnFirst", "First", &TNewMain::btnFirstClick);
    add("btnPrior", "Prior", &TNewMain::btnPriorClick);
    add("btnNext", "Next", &TNewMain::btnNextClick);
    add("btnLast", "Last", &TNewMain::btnLastClick);
    row->addSpacing(12);
    add("btnSave", "Save", &TNewMain::btnSaveClick);
    add("btnCancel", "Cancel", &TNewMain::btnCancelClick);
    // Hidden buttons take no room in the row but can still be found by name and keep their
    // handlers.
    add("btnAdd_Asset", "New_Asset", &TNewMain::btnAdd_AssetClick)->hide();
    add("sBitBtn1", "Edit", &TNewMain::btnEditClick)->hide();
    row->addStretch(1);
    // UpdateButtons returns early until a company is open, so these start disabled and stay so
    // until it first gets through. New is not among them.
    for (const char* name : {"btnCopy", "btnDelete", "btnFirst", "btnPrior", "btnNext", "btnLast", "btnSave", "btnCancel"})
        m_pnlNav->findChild<QToolButton*>(QString::fromLatin1(name))->setEnabled(false);
    // Inserting at the index of m_pcMain pushes the tabs down by one, which puts the panel
    // directly above them.
    if (auto* box = qobject_cast<QVBoxLayout*>(m_MainPanel->layout()))
        box->insertWidget(box->indexOf(m_pcMain), m_pnlNav);
}

TGeneralPage* TNewMain::GeneralPage() const
{
    // A const getter that may build the pages at the first call, hence the cast. While a build is
    // running, or without data, EnsureAssetRecord returns at once and the pointer comes back as it
    // stands, which can be null.
    const_cast<TNewMain*>(this)->EnsureAssetRecord();
    return m_generalPage;
}

TAssetControlPage* TNewMain::AssetControlPage() const
{
    const_cast<TNewMain*>(this)->EnsureAssetRecord();
    return m_assetControlPage;
}

void TNewMain::EnsureAssetRecord()
{
    // The second test stops re-entry: a handler that runs during the build and asks for a page or
    // an editor's text comes back here, and without the test it would start a second build inside
    // the first.
    if (m_assetRecordBuilt || m_buildingAssetRecord || !ZelqData())
        return;
    m_buildingAssetRecord = true;
    try {
        BuildAssetRecord();
    } catch (...) {
        // Taken back before the exception goes on. Left set, it would make each later call return
        // at the test above.
        m_buildingAssetRecord = false;
        throw;
    }
    m_buildingAssetRecord = false;
}

void TNewMain::BuildAssetRecord()
{
    // The order matters. fill gives each sheet the layout that CreateBookTotalsRow and
    // InstallBookEditors add to; the two Wire methods and InstallBookEditors need the pages
    // already made; and CatchUpAssetRecord comes last because it works on finished pages.
    TZelqData& d = *ZelqData();
    // Gives the sheet a layout without margins and puts the content in it. The sheet becomes the
    // content's parent and so owns it. With null content the sheet gets just the layout, which is
    // how the Multi-Book sheet waits for its totals row and its page.
    auto fill = [this](int index, QWidget* content) {
        QWidget* sheet = m_pcMain->widget(index);
        auto* box = new QVBoxLayout(sheet);
        box->setContentsMargins(0, 0, 0, 0);
        if (content) {
            content->setParent(sheet);
            box->addWidget(content);
        }
    };
    m_generalPage = new TGeneralPage(d);
    fill(pgGeneral, m_generalPage);
    fill(pgMultiBook, nullptr);
    CreateBookTotalsRow();
    m_assetControlPage = new TAssetControlPage(d);
    fill(pgAssetControl, m_assetControlPage);
    WireGeneralPage();
    WireAssetControlPage();
    InstallBookEditors();
    // Set before CatchUpAssetRecord, because CheckSection179Field, SetSwitchYearEditor and
    // EnableBookEditors do nothing while it is false.
    m_assetRecordBuilt = true;
    // Emptied before KeepButtonWidgets, which takes a widget from m_editors first and from its own
    // walk second; names looked up before the build are thus looked up afresh.
    m_editors.clear();
    KeepButtonWidgets();
    CatchUpAssetRecord();
}

void TNewMain::CatchUpAssetRecord()
{
    // Brings pages built late to the state the rest of the window is already in. The order
    // matters: least sizes before the lists are filled, lists and captions before the enabling,
    // and the showing last, when the sheets hold all they should.
    TZelqData& d = *ZelqData();
    const int sheets[] = {pgGeneral, pgMultiBook, pgAssetControl};
    // 1. The fonts, as the start fitted the window's.
    if (m_windowCreated)
        for (int index : sheets)
            SetPartFonts(m_pcMain->widget(index));
    if (!m_windowCreated)
        return;   // the start's own steps follow
    // The combo boxes keep the least size they first work out (the window's first layout
    // found them empty): worked out now, before the lists below fill them.
    for (int index : sheets)
        for (QComboBox* c : m_pcMain->widget(index)->findChildren<QComboBox*>())
            c->minimumSizeHint();
    // 2. The user fields' switches and, with a company open, their captions.
    {
        TAppStateGuard quiet(asSwitchingPages);   // the settings are as they were: nothing to save
        UserFieldsOf(*this).CheckUserFieldBoxes();
    }
    const bool open = d.absCompanyDB.IsOpen();
    if (open) {
        try {
            if (!d.absTblClient.Active())
                d.absTblClient.Open();
            for (const userfields::UserField& f : userfields::Fields()) {
                const tdb::Field* column = d.absTblClient.FindField(f.labelColumn);
                if (auto* label = qobject_cast<QLabel*>(Editor(f.labelName))) {
                    // Plain text, so that a caption with characters such as "<b>" in it is shown
                    // as typed and not read as markup. A label column missing from the client
                    // table gives CaptionOf an empty string.
                    label->setTextFormat(Qt::PlainText);
                    label->setText(userfields::CaptionOf(f, column ? column->AsString() : QString()));
                }
            }
        } catch (const std::exception& e) {
            TraceLog(QStringLiteral("TNewMain.LoadUserLabels ERROR : ") + messageOf(e));
        }
        // 3. The pick lists and the account descriptions.
        for (const char* field : {"AGROUP", "LOCATION", "Department", "PERSONAL_P", "GL_EXPENSE", "GL_ASSET", "GL_ACCUM"})
            dbcbFill(QString::fromLatin1(field));
        // The same two conditions as in dsAssetsDataChange: with the table closed or its controls
        // disabled, the account labels are left alone.
        if (d.absTblAssets.Active() && !d.absTblAssets.ControlsDisabled()) {
            try {
                ShowGLDescriptions();
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TNewMain.dsAssetsDataChange ERROR : ") + messageOf(e));
            }
        }
    }
    // 4. The investment credit choices of the asset shown.
    ITCOptionFill();
    // 5. The enabling.
    if (open)
        EnableBookEditors();
    // EXTLIFE plus the book's suffix holds the mode that SetSwitchYearEditor goes by. A closed
    // table or a missing column counts as 0, which hides the editor.
    for (int b = 0; b < 6; ++b) {
        const tdb::Table& a = d.absTblAssets;
        tdb::Field* f = a.Active() ? a.FindField(QStringLiteral("EXTLIFE") + QLatin1String(kSfx[b])) : nullptr;
        SetSwitchYearEditor(b, f ? int(std::lround(f->AsFloat())) : 0);
    }
    CheckSection179Field();
    // The enabling of the pages built, as the last run of UpdateButtons left it; the pages
    // built before keep theirs.
    for (int index : sheets)
        m_catchUpSheets << m_pcMain->widget(index);
    // With m_catchUpSheets filled, CatchingUp lets through just the widgets on these three sheets,
    // so btnSave on the navigation panel, for one, keeps its state. The list is emptied right
    // after; left filled, it would keep every later run from reaching the rest of the window.
    UpdateButtons();
    m_catchUpSheets.clear();
    if (m_lastLockCleared)
        CheckLock(true);
    // 6. A sheet already shown shows what was put on it, now that it holds what a page built
    // with the window held when first shown (the combo boxes size themselves to their lists then).
    for (int index : sheets) {
        // Qt shows children together with their parent, so a sheet not yet visible needs nothing
        // here. Children added to a sheet already on screen stay hidden until they are told to
        // show.
        QWidget* sheet = m_pcMain->widget(index);
        if (!sheet->isVisible())
            continue;
        // A child that is hidden because hide() was called on it carries the ExplicitShowHide mark
        // and stays hidden; the others are shown.
        for (QWidget* w : sheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                w->show();
    }
}

// The adjustment totals and the lock button of the Multi-Book page, under the per-book
// editors; a per-book page that brings its own takes their place.
void TNewMain::CreateBookTotalsRow()
{
    // The row starts with its lock button alone visible. ShowAdjustmentRow brings out the label
    // and the totals when an asset has something to total, and InstallMultiBookPage deletes
    // whatever the page brings itself.
    TZelqData& d = *ZelqData();
    QWidget* sheet = m_pcMain->widget(pgMultiBook);
    auto* row = new QWidget(sheet);
    row->setObjectName(QStringLiteral("pnlBookTotals"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(QStringLiteral("Total Adjustments"), row);
    label->setObjectName(QStringLiteral("LabelAdj"));
    box->addWidget(label);
    // Owned by the window and not by the row, so it outlives the editors when InstallMultiBookPage
    // deletes them.
    auto* source = new tdb::DataSource(&d.qAdjustmentsTotal, this);
    source->setObjectName(QStringLiteral("dsAdjTotal"));
    for (const char* x : kAdjSfx) {
        auto* e = new TDBNumericEdit(row);
        e->setObjectName(QStringLiteral("dbnumed_sum_adj_") + QLatin1String(x));
        e->SetDataSource(source);
        // The spelling differs on purpose from the editor's name: the column is sum_adi_tax, the
        // alias ShowAdjustmentRow gives in its query, while the editor is dbnumed_sum_adj_tax.
        // Both spellings are also used in ShowAdjustmentRow and must change together.
        e->SetDataField(QStringLiteral("sum_adi_") + QLatin1String(x));
        e->SetDisplayFormat(QStringLiteral("#,##0.00"));
        // These are sums over the rows of tblAdjustments, so there is no single stored value that
        // typing here could change.
        e->SetReadOnly(true);
        box->addWidget(e, 1);
    }
    auto* lock = new QPushButton(QStringLiteral("Unlock"), row);
    lock->setObjectName(QStringLiteral("btnLock"));
    lock->setToolTip(QStringLiteral("Unlock"));
    // CheckLock enables it when the record shown is locked.
    lock->setEnabled(false);
    connect(lock, &QPushButton::clicked, this, [this] { btnLockClick(); });
    box->addWidget(lock);
    sheet->layout()->addWidget(row);
    for (QWidget* w : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != lock)
            w->hide();
}

void TNewMain::InstallMultiBookPage(QWidget* page)
{
    if (!page)
        return;
    // The sheet must already have the box layout that fill gave it, since the cast below takes it
    // for one. Position 0 puts the page above the totals row, and the stretch of 1 gives it the
    // spare height.
    QWidget* sheet = m_pcMain->widget(pgMultiBook);
    page->setParent(sheet);
    static_cast<QVBoxLayout*>(sheet->layout())->insertWidget(0, page, 1);
    m_multiBookPage = page;
    // The page's own adjustment row and lock button, when it has them, are the ones used.
    if (QWidget* row = sheet->findChild<QWidget*>(QStringLiteral("pnlBookTotals"), Qt::FindDirectChildrenOnly)) {
        // Two widgets with one name would leave it to the search order which of them Editor finds,
        // so the row's label and totals go when the page has its own. The lock button is tested
        // separately below, as a page may bring the one without the other.
        if (page->findChild<QWidget*>(QStringLiteral("LabelAdj"))) {
            for (QWidget* w : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->objectName() != QLatin1String("btnLock"))
                    delete w;
        }
        if (page->findChild<QWidget*>(QStringLiteral("btnLock")))
            delete row->findChild<QWidget*>(QStringLiteral("btnLock"));
    }
    if (auto* lock = page->findChild<QAbstractButton*>(QStringLiteral("btnLock"))) {
        lock->setText(QStringLiteral("Unlock"));
        lock->setToolTip(QStringLiteral("Unlock"));
        connect(lock, &QAbstractButton::clicked, this, [this] { btnLockClick(); });
    }
    CheckLock(false);
}

// ---------------------------------------------------------------- small services

bool TNewMain::Editing() const
{
    const TZelqData* d = ZelqData();
    return d && d->absTblAssets.Active() && editing(d->absTblAssets);
}

QWidget* TNewMain::Editor(const QString& name) const
{
    // Without this test a null name would make findChild return the first widget it meets,
    // whatever that is called.
    if (name.isEmpty())
        return nullptr;
    // A lookup walks every widget of the window: the answer is kept while its widget lives
    // and until pages are built (which may bring the name).
    if (QWidget* kept = m_editors.value(name))
        return kept;
    QWidget* w = findChild<QWidget*>(name);
    // A miss is not kept, so asking again walks the window again and can find a widget made in the
    // meantime. ButtonWidget is the one that remembers misses.
    if (w)
        m_editors.insert(name, w);
    return w;
}

QWidget* TNewMain::ButtonWidget(const QString& name)
{
    // Three cases: a name not asked for before is looked up and kept, found or not; one found
    // earlier whose widget is gone is looked up again; one not found earlier gives null without
    // another walk over the window.
    auto it = m_buttonWidgets.find(name);
    if (it == m_buttonWidgets.end()) {
        QWidget* w = Editor(name);
        m_buttonWidgets.insert(name, TKeptWidget{w, w != nullptr});
        return w;
    }
    // One kept that is gone is looked up again; a name not found stays so until pages are built.
    if (!it->widget && it->found) {
        it->widget = Editor(name);
        it->found = it->widget != nullptr;
    }
    return it->widget;
}

// The names UpdateButtons enables, each looked up in the whole window once (and again when
// pages are built): a lookup walks every widget of the window, and UpdateButtons runs at
// every move and edit.
void TNewMain::KeepButtonWidgets()
{
    m_buttonWidgets.clear();
    // Built at the first call and reused. It should hold the names UpdateButtons enables: one left
    // out still works through ButtonWidget, but at the price of a walk of its own.
    static const QStringList names = [] {
        QStringList list;
        for (const char* name :
             {"btnDelete", "btnFirst", "btnPrior", "btnNext", "btnLast", "btnCopy", "btnSave", "btnCancel", "btnAdd",
              "btnEditSelectedPage", "btnDeleteSelectedPage", "btnCIP", "btnNewCIP", "btnEditCIP", "btnServiceCIP",
              "btnDeleteCIP", "btnExpandCIP", "btnShowCIP", "btnExportCIP", "btnFirstCIP", "btnPriorCIP", "btnNextCIP",
              "btnLastCIP", "dbdtAcquired", "edInvoice", "edDisposeDate", "SalesPriceEdit", "btnViewDis2", "btnViewDisp",
              "btnPartial", "btnAdjustments"})
            list << QString::fromLatin1(name);
        for (int b = 0; b < 6; ++b) {
            list << QStringLiteral("dbnumedt%1Cost").arg(QLatin1String(kBookNames[b]));
            list << QStringLiteral("dbnumed_sum_adj_%1").arg(QLatin1String(kAdjSfx[b]));
        }
        return list;
    }();
    // All looked up in one walk over the window, as Editor would find each.
    const QHash<QString, QWidget*> found = FindWidgetsNamed(this, QSet<QString>(names.cbegin(), names.cend()));
    for (const QString& name : names) {
        // A widget Editor has already found is taken over as it is, so that both maps answer with
        // the same widget. Names found nowhere are stored as well, marked as not found, which is
        // what spares ButtonWidget the walk for buttons no page has brought.
        QWidget* w = m_editors.value(name);
        if (!w) {
            w = found.value(name);
            if (w)
                m_editors.insert(name, w);
        }
        m_buttonWidgets.insert(name, TKeptWidget{w, w != nullptr});
    }
}

QString TNewMain::AssetIDText() const
{
    // The ID of the row the asset table stands on, which can differ from the asset chosen in the
    // grid until PositionAssetOnGrid has run. Empty when there is no data, no open table or no
    // such column.
    const TZelqData* d = ZelqData();
    if (!d || !d->absTblAssets.Active())
        return QString();
    tdb::Field* f = d->absTblAssets.FindField(QStringLiteral("ASSET_ID"));
    return f ? f->AsString() : QString();
}

bool TNewMain::IsSaveEnabled() const
{
    // Reads the button and so tells what UpdateButtons last found, not the state of the table at
    // this moment; Editing() asks the table itself. The search is limited to the navigation panel.
    const auto* b = m_pnlNav ? m_pnlNav->findChild<QToolButton*>(QStringLiteral("btnSave")) : nullptr;
    return b && b->isEnabled();
}

void TNewMain::PressSave()
{
    btnSaveClick();
}

void TNewMain::PressCancel()
{
    btnCancelClick();
}

void TNewMain::FixGLText()
{
    // Uses the member and not GeneralPage(), so that a call made before the pages exist does not
    // build them.
    if (!m_generalPage)
        return;
    for (TPickListCombo* c : {m_generalPage->dbcbGLAccum, m_generalPage->dbcbGLAsset, m_generalPage->dbcbGLExp})
        c->FixGLText();
}

void TNewMain::dbcbFill(const QString& dataField)
{
    // Refills the combos bound to this column on the pages that exist, and builds none. Pages made
    // later get their lists in CatchUpAssetRecord. The column name is compared without regard to
    // case, and more than one combo may match.
    QList<TPickListCombo*> combos;
    if (m_generalPage)
        combos << m_generalPage->PickListCombos();
    if (m_assetControlPage)
        combos << m_assetControlPage->PickListCombos();
    for (TPickListCombo* c : combos)
        if (c->DataField().compare(dataField, Qt::CaseInsensitive) == 0)
            c->dbcbFill();
}

QString TNewMain::EditorText(const QString& editorName) const
{
    // Builds the pages if need be, so that a caller can ask for an editor before its page was ever
    // shown. A date picker is not a line edit itself; its text is in the editor inside it. An
    // unknown name, or a widget of another kind, gives an empty string.
    const_cast<TNewMain*>(this)->EnsureAssetRecord();
    QWidget* w = Editor(editorName);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* picker = qobject_cast<TDBEditDateTimePicker*>(w))
        return picker->DBEdit()->text();
    return QString();
}

bool TNewMain::EditorChecked(const QString& editorName) const
{
    const_cast<TNewMain*>(this)->EnsureAssetRecord();
    auto* box = qobject_cast<QAbstractButton*>(Editor(editorName));
    return box && box->isChecked();
}

void TNewMain::FocusEditor(const QString& editorName)
{
    EnsureAssetRecord();
    QWidget* w = Editor(editorName);
    if (!w)
        return;
    // A date picker is given the focus through its own SetFocus. Other widgets are passed over
    // when disabled, as Qt gives the focus to no disabled widget.
    if (auto* picker = qobject_cast<TDBEditDateTimePicker*>(w))
        picker->SetFocus();
    else if (w->isEnabled())
        w->setFocus();
}

// ---------------------------------------------------------------- enabling

void TNewMain::UpdateButtons()
{
    // Sets each button from the present state of the tables and keeps no state of its own, so it
    // can be called at any time and as often as needed. When it returns here, for instance because
    // another layer is in front, the buttons stay as the last full run left them.
    TZelqData* d = ZelqData();
    if (AppState == asClosingProgram || FrontLayer() != m_MainPanel || !d || !d->absCompanyDB.IsOpen() || !m_pnlNav)
        return;
    auto enable = [this](const char* name, bool on) {
        // A name whose page has not been built gives null and is passed over, so the list below
        // may name buttons that do not exist yet.
        if (QWidget* w = ButtonWidget(QString::fromLatin1(name)); w && CatchingUp(w))
            w->setEnabled(on);
    };
    tdb::Table& a = d->absTblAssets;
    // 1.
    const bool rows = d->qAssetsRO.Active() && !d->qAssetsRO.IsEmpty();
    enable("btnDelete", rows);
    bool back = false, forward = false;
    if (rows && m_assetGrid) {
        const int pos = m_assetGrid->cxGrid()->FocusedPosition();
        const int n = m_assetGrid->cxGrid()->RecordCount();
        // With 5 records, position 0 allows Next and Last, position 4 allows First and Prior, and
        // position -1, where no row has the focus, allows none of the four.
        back = pos > 0;
        forward = pos >= 0 && pos < n - 1;
    }
    enable("btnFirst", back);
    enable("btnPrior", back);
    enable("btnNext", forward);
    enable("btnLast", forward);
    enable("btnCopy", rows);
    // 2.
    const bool pending = a.Active() && editing(a);
    enable("btnSave", pending);
    enable("btnCancel", pending);
    // New is off while an asset is being edited or inserted: that one has to be saved or cancelled
    // first.
    enable("btnAdd", !pending);
    // 3. (the notes page's buttons, where that page is built)
    const bool notes = d->ABSNotes.Active() && !d->ABSNotes.IsEmpty();
    enable("btnEditSelectedPage", notes);
    enable("btnDeleteSelectedPage", notes);
    // 4. (the construction-in-progress page's buttons, where that page is built)
    enable("btnCIP", true);
    enable("btnNewCIP", true);
    const bool projects = d->qCIP.Active() && !d->qCIP.IsEmpty();
    for (const char* name : {"btnEditCIP", "btnServiceCIP", "btnDeleteCIP", "btnExpandCIP", "btnShowCIP", "btnExportCIP"})
        enable(name, projects);
    // RecNo counts from 1, unlike the grid's position above. On record 1 of 3 the two buttons back
    // are off and the two forward are on; without projects it is 0 and all four are off.
    const int recNo = projects ? d->qCIP.RecNo() : 0;
    enable("btnFirstCIP", projects && recNo > 1);
    enable("btnPriorCIP", projects && recNo > 1);
    enable("btnNextCIP", projects && recNo < d->qCIP.RecordCount());
    enable("btnLastCIP", projects && recNo < d->qCIP.RecordCount());
    // 5.
    tdb::Field* cip = a.Active() ? a.FindField(QStringLiteral("CIP")) : nullptr;
    // Project numbers start at 1; 0 is what files keep for "none".
    const bool fromProject = cip && !cip->IsNull() && cip->AsInteger() != 0;
    // A project number of 0 or null leaves the acquired date and the invoice open to editing; with
    // a number such as 7 they are disabled.
    enable("dbdtAcquired", a.Active() && !fromProject);
    enable("edInvoice", a.Active() && !fromProject);
    // 6.
    const bool partial = d->qDisposals.Active() && !d->qDisposals.IsEmpty();
    enable("edDisposeDate", !partial);
    enable("SalesPriceEdit", !partial);
    enable("btnViewDis2", partial);
    enable("btnViewDisp", partial);
    for (int b = 0; b < 6; ++b) {
        const bool on = !partial && kept(d->BookFlags, b);
        if (QWidget* w = ButtonWidget(QStringLiteral("dbnumedt%1Cost").arg(QLatin1String(kBookNames[b]))); w && CatchingUp(w))
            w->setEnabled(on);
        if (QWidget* w = ButtonWidget(QStringLiteral("dbnumed_sum_adj_%1").arg(QLatin1String(kAdjSfx[b]))); w && CatchingUp(w))
            w->setEnabled(on);
    }
    // An error in here is traced and goes no further. The Partial and Adjustments buttons then
    // keep the state they had, and the lock is still checked below.
    try {
        // 7.
        if (!d->absTblClient.Active())
            d->absTblClient.Open();
        // 8. Partial disposals and adjustments need a cost to share out.
        bool costs = false;
        if (d->qDisposals.Active() && a.Active() && rows && !a.IsEmpty()) {
            QStringList cols;
            for (const char* x : kSfx) {
                const QString s = QString::fromLatin1(x);
                // Three columns for each book. Where the asset has no row in tbldispassetvals, the
                // left join leaves v null: the first column then falls back on the asset's own
                // cost and the second on 0.
                cols << QStringLiteral("coalesce(v.Cost_%1, a.Cost_%1)").arg(s)
                     << QStringLiteral("coalesce(v.Cost_%1, 0)").arg(s) << QStringLiteral("coalesce(a.Cost_%1, 0)").arg(s);
            }
            const auto found = d->absCompanyDB.Rows(
                QStringLiteral("select ") + cols.join(QStringLiteral(", ")) +
                    QStringLiteral(" from tblassets a left join tbldispassetvals v on v.asset_id = a.asset_id collate nocase "
                                   "where a.asset_id = :id collate nocase limit 1"),
                {{QStringLiteral("id"), AssetIDText()}});
            if (!found.empty()) {
                const QVariantList& r = found.front();
                for (int b = 0; b < 6; ++b) {
                    if (!d->absTblClient.FieldByName(QStringLiteral("OPT_BK_") + QLatin1String(kSfx[b])).AsBoolean())
                        continue;
                    // Book b starts at column b * 3, so FIN, book 2, reads columns 6, 7 and 8. The
                    // order must match that of cols above.
                    const double cost = r.value(b * 3).toDouble(), dispCost = r.value(b * 3 + 1).toDouble();
                    // Amounts up to 0.009 count as nothing, so a remainder of less than a cent is
                    // no cost to share out, while 0.01 is.
                    if (r.value(b * 3 + 2).toDouble() > 0.009 || cost == dispCost)
                        costs = true;
                }
            }
        }
        enable("btnPartial", costs);
        enable("btnAdjustments", costs);
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.UpdateButtons ERROR : ") + messageOf(e));
    }
    // 9.
    if (m_catchUpSheets.isEmpty() || m_catchUpSheets.contains(m_pcMain->widget(pgMultiBook)))
        CheckLock(false);
}

bool TNewMain::CatchingUp(QWidget* w) const
{
    // An empty list is the normal case and lets every widget through. It is filled just for the
    // one UpdateButtons call in CatchUpAssetRecord.
    if (m_catchUpSheets.isEmpty())
        return true;
    for (QWidget* sheet : m_catchUpSheets)
        if (sheet->isAncestorOf(w))
            return true;
    return false;
}

void TNewMain::CheckLock(bool isCleared)
{
    // Closes or opens the prior deduction, convention and switch-year editors. They are locked
    // when the record's LOCKRECORD says so, or when the caller passes true whatever the record
    // says.
    if (AppState == asClosingDB || AppState == asClosingProgram)
        return;
    TZelqData* d = ZelqData();
    if (!d)
        return;
    m_lastLockCleared = isCleared;
    if (!m_assetRecordBuilt)
        return;   // the page takes the lock when it is built
    const tdb::Table& a = d->absTblAssets;
    tdb::Field* lock = a.Active() ? a.FindField(QStringLiteral("LOCKRECORD")) : nullptr;
    const bool locked = isCleared || (lock && lock->AsBoolean());
    // A null widget fits neither cast, so an editor that does not exist is passed over.
    auto setReadOnly = [](QWidget* w, bool on) {
        if (auto* n = qobject_cast<TDBNumericEdit*>(w))
            n->SetReadOnly(on);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(on);
    };
    for (int b = 0; b < 6; ++b) {
        const QString book = QString::fromLatin1(kBookNames[b]);
        QWidget* prior = Editor(QStringLiteral("dbnumedt") + book + QStringLiteral("Prior"));
        QWidget* conv = Editor(QStringLiteral("dbcbo") + book + QStringLiteral("Conv"));
        QWidget* swyr = Editor(QStringLiteral("dbnumedt") + book + QStringLiteral("SwYr"));
        const bool k = kept(d->BookFlags, b);
        if (locked) {
            for (QWidget* w : {prior, conv})
                if (w)
                    w->setEnabled(false);
            // Read-only and not disabled: whether a switch-year editor is enabled is for
            // SetSwitchYearEditor to say, and this must not overrule it.
            setReadOnly(swyr, true);
            continue;
        }
        // Without the lock, a kept book's editors open. Those of the first two books close when
        // the book is not kept; for the other four books this method leaves them as they are.
        for (QWidget* w : {prior, conv}) {
            if (!w)
                continue;
            if (k)
                w->setEnabled(true);
            else if (b < 2)
                w->setEnabled(false);
        }
        if (b < 2)
            setReadOnly(swyr, !k);
        else if (b == 3 || b == 4 || k)
            setReadOnly(swyr, false);
    }
    if (QWidget* btn = Editor(QStringLiteral("btnLock"))) {
        // The button undoes the lock, so it can be pressed exactly when the record is locked.
        btn->setEnabled(locked);
        btn->setProperty("ImageIndex", locked ? 1 : 0);
    }
}

void TNewMain::CheckSection179Field()
{
    // One Tax editor serves two columns, chosen by the service date, and the other books' editors
    // close for the older dates. The caption lblSec179_1 changes along with the Tax column.
    if (AppState == asClosingDB || AppState == asClosingProgram)
        return;
    TZelqData* d = ZelqData();
    if (!d || !m_assetRecordBuilt)
        return;
    const tdb::Table& a = d->absTblAssets;
    tdb::Field* serv = a.Active() ? a.FindField(QStringLiteral("SERV_DATE")) : nullptr;
    const QDate date = serv && !serv->IsNull() ? serv->AsDate() : QDate();
    // No date counts as recent. 1980-12-31 binds the Tax editor to FirstYrAdd under the caption
    // "1st Yr Ad", and 1981-01-01 binds it to Sec179Tax under "Section 179".
    const bool recent = !date.isValid() || date >= QDate(1981, 1, 1);
    auto editor = [this](int b) {
        // Object names are compared with regard to case, and the sixth book's editor is spelled in
        // its own way, so it can't be made from kBookNames.
        return Editor(b == 5 ? QStringLiteral("dbnumedtothersec179")
                             : QStringLiteral("dbnumedt%1Sec179").arg(QLatin1String(kBookNames[b])));
    };
    if (auto* tax = dynamic_cast<TDBFieldEditor*>(editor(0))) {
        const QString field = recent ? QStringLiteral("Sec179Tax") : QStringLiteral("FirstYrAdd");
        // Bound anew only when the column really changes, as this runs at each page change and
        // each enabling.
        if (tax->DataField().compare(field, Qt::CaseInsensitive) != 0)
            tax->SetDataField(field);
    }
    // For an old date with the Tax book kept nothing is set here: the editor then shows FirstYrAdd
    // and keeps the state it had. The AMT editor has no such second column and is simply closed
    // for old dates.
    if (QWidget* tax = editor(0)) {
        if (recent)
            tax->setEnabled(d->BookFlags.Tax);
        else if (!d->BookFlags.Tax)
            tax->setEnabled(false);
    }
    if (QWidget* amt = editor(1))
        amt->setEnabled(recent && d->BookFlags.Amt);
    for (int b = 2; b < 6; ++b)
        if (QWidget* w = editor(b); w && kept(d->BookFlags, b))
            w->setEnabled(recent);
    if (auto* caption = qobject_cast<QLabel*>(Editor(QStringLiteral("lblSec179_1"))))
        caption->setText(recent ? QStringLiteral("Section 179") : QStringLiteral("1st Yr Ad"));
}

void TNewMain::SetSwitchYearEditor(int book, int mode)
{
    // Mode 22 shows the editor open for typing, mode 99 shows it disabled under the caption
    // "Remaining Life", and any other mode, 0 included, hides it.
    if (!m_assetRecordBuilt)
        return;
    QWidget* w = Editor(QStringLiteral("dbnumedt%1SwYr").arg(QLatin1String(kBookNames[book])));
    // One book in this mode changes the caption, which the method does not set back; pcMainChange
    // writes "Switch Year" again before it goes through the books.
    if (mode == 99) {
        if (auto* caption = qobject_cast<QLabel*>(Editor(QStringLiteral("lblSwYr_1"))))
            caption->setText(QStringLiteral("Remaining Life"));
    }
    if (!w)
        return;
    w->setVisible(mode == 99 || mode == 22);
    w->setEnabled(mode == 22);
}

// ---------------------------------------------------------------- data-source events

void TNewMain::dsAssetsStateChange()
{
    // Runs when the asset table goes in or out of edit. In other program states, such as
    // asSavingAsset or asSwitchingPages, it does nothing, so the methods that set those states
    // bring the buttons up to date themselves.
    TZelqData* d = ZelqData();
    if (!d || (AppState != asReady && AppState != asAddingAsset))
        return;
    tdb::Table& a = d->absTblAssets;
    if (!a.Active() || a.ControlsDisabled())
        return;
    try {
        if (a.State() == tdb::DataSetState::Edit) {
            // Marked and written at once: the company row is never held across an asset's edit.
            tdb::Table& c = d->absTblClient;
            if (!c.Active())
                c.Open();
            // If the client row is already being edited, the flag joins that edit and is written
            // when its owner posts. Otherwise the edit is begun here and posted at once.
            const bool wasEditing = editing(c);
            if (!wasEditing)
                c.Edit();
            c.FieldByName(QStringLiteral("RECALC")).SetAsBoolean(true);
            if (!wasEditing)
                c.Post();
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.dsAssetsStateChange ERROR : ") + messageOf(e));
        // The client row must not stay in edit after a failure, or the next pass would take it for
        // someone's open edit and leave the flag unposted.
        if (d->absTblClient.Active() && editing(d->absTblClient))
            d->absTblClient.Cancel();
    }
    UpdateButtons();
}

void TNewMain::dsAssetsDataChange()
{
    TZelqData* d = ZelqData();
    if (!d || (AppState != asReady && AppState != asAddingAsset))
        return;
    if (!d->absTblAssets.Active() || d->absTblAssets.ControlsDisabled())
        return;
    try {
        ShowGLDescriptions();
        // A note still being edited is written when the asset's data changes or the table moves to
        // another row, so that its text does not stay pending.
        if (d->ABSNotes.Active() && editing(d->ABSNotes))
            d->ABSNotes.Post();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.dsAssetsDataChange ERROR : ") + messageOf(e));
    }
}

void TNewMain::ShowGLDescriptions()
{
    TZelqData& d = *ZelqData();
    if (!m_generalPage)
        return;
    struct Kind
    {
        const char* column;
        const char* table;
        QLabel* label;
    };
    // Each account column goes with the table that holds its descriptions and the label that shows
    // them.
    const Kind kinds[] = {{"GL_EXPENSE", "tblGLExpense", m_generalPage->lblGLExpDesc},
                          {"GL_ASSET", "tblGLAsset", m_generalPage->lblGLAssetDesc},
                          {"GL_ACCUM", "tblGLAccum", m_generalPage->lblGLAccumDesc}};
    for (const Kind& k : kinds) {
        // Cleared before the tests, so an asset without an account shows an empty label and not
        // the description of the asset shown before.
        k.label->clear();
        tdb::Field* f = d.absTblAssets.FindField(QString::fromLatin1(k.column));
        if (!f || f->AsString().isEmpty() || !d.absCompanyDB.TableExists(QString::fromLatin1(k.table)))
            continue;
        // DESC is an SQL keyword and needs the quotes. The table name comes from the fixed list
        // above and can go into the text; the account number is data and goes in as a parameter.
        // No match gives an empty label.
        const QVariant desc = d.absCompanyDB.ScalarValue(
            QStringLiteral("select \"DESC\" from %1 where ACNUM = :v limit 1").arg(QLatin1String(k.table)),
            {{QStringLiteral("v"), f->AsString()}});
        k.label->setText(desc.toString());
    }
}

// ---------------------------------------------------------------- add

namespace {

// A new asset as the add road leaves it, before anyone types into it. Its defaults are written
// after the row begins, so the table counts it as modified and would store it as it stands
// when the next row begins; compared with these values it is known to hold nothing entered.
const char* const kUntouchedNewAsset = "untouchedNewAsset";

// Calculated fields are left out, since they change without anyone typing into them. The names are
// put in upper case because FilledInByItself tests their endings against "AMT", "ST" and the like.
QVariantMap PendingAssetValues(const tdb::Table& a)
{
    QVariantMap values;
    for (const tdb::Field* f : a.Fields())
        if (!f->Calculated())
            values.insert(f->FieldName().toUpper(), f->Value());
    return values;
}

// Keeps the values as a property of the window. When no new row is pending, an invalid QVariant
// takes their place, and NewAssetUntouched then answers false.
void RememberUntouchedNewAsset(QObject& window)
{
    tdb::Table& a = ZelqData()->absTblAssets;
    window.setProperty(kUntouchedNewAsset,
                       a.Active() && a.State() == tdb::DataSetState::Insert ? QVariant(PendingAssetValues(a)) : QVariant());
}

// What the books' editors fill in by themselves as the focus passes through them on a new
// asset is nothing entered: an empty amount made 0, or another book given the Tax book's
// value while that value is still the one the asset began with.
bool FilledInByItself(const QString& name, const QVariant& was, const QVariant& now, const QVariantMap& began,
                      const QVariantMap& values)
{
    bool isNumber = false;
    if (was.isNull() && now.typeId() != QMetaType::QString && now.toDouble(&isNumber) == 0 && isNumber)
        return true;
    for (const char* book : {"AMT", "FIN", "ACE", "ST", "OT"})
        if (name.endsWith(QLatin1String(book))) {
            // LIFE_AMT loses its last 3 letters and becomes LIFE_TAX. If that still holds the 5 it
            // began with and LIFE_AMT is now 5, the value was carried over. If the user has made
            // LIFE_TAX 7, a 7 in LIFE_AMT counts as entered. A column that merely ends in the same
            // letters has no Tax partner and counts as entered too.
            const QString tax = name.left(name.size() - int(qstrlen(book))) + QStringLiteral("TAX");
            return values.contains(tax) && values.value(tax) == began.value(tax) && now == values.value(tax);
        }
    return false;
}

// The new asset still holds nothing the user entered.
bool NewAssetUntouched(const QObject& window)
{
    tdb::Table& a = ZelqData()->absTblAssets;
    const QVariant remembered = window.property(kUntouchedNewAsset);
    if (!a.Active() || a.State() != tdb::DataSetState::Insert || !remembered.isValid())
        return false;
    a.notify(tdb::DataEvent::UpdateData);   // what an editor holds typed counts as entered
    // Taken after the editors have handed over their text; read earlier, the values would miss
    // what is still being typed.
    const QVariantMap began = remembered.toMap(), values = PendingAssetValues(a);
    // One value that differs and was not filled in by itself is enough to make the asset the
    // user's own.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant was = began.value(it.key());
        if (!(it.value() == was) && !FilledInByItself(it.key(), was, it.value(), began, values))
            return false;
    }
    return true;
}

}  // namespace

void TNewMain::btnAdd_AssetClick()
{
    // AppState stays asAddingAsset until the lists are filled. During that time pcMainPageChange
    // does not start another first asset for an empty company, which it would otherwise do when
    // this method turns to the General page.
    TraceLog(QStringLiteral("TNewMain.btnAdd_AssetClick BEGIN"));
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    // 1.
    AppState = asAddingAsset;
    SavePendingNotes();
    d.LastInserting = true;
    a.Tag = 0;
    try {
        // 2.
        TraceLog(QStringLiteral("TNewMain.btnAdd_AssetClick 2"));
        if (a.Active()) {
            // A new asset nobody has entered anything into is replaced, not stored.
            if (NewAssetUntouched(*this))
                a.Cancel();
            a.Append();
            tdb::Table& c = d.absTblClient;
            if (c.Active()) {
                // The same pattern as in dsAssetsStateChange: an edit already open on the client
                // row is left for its owner to post.
                const bool wasEditing = editing(c);
                if (!wasEditing)
                    c.Edit();
                c.FieldByName(QStringLiteral("RECALC")).SetAsBoolean(true);
                if (!wasEditing)
                    c.Post();
            }
        }
        // 3.
        TraceLog(QStringLiteral("TNewMain.btnAdd_AssetClick 3"));
        SetActivePageIndex(pgGeneral);
        if (GeneralPage()->dbedtAssetID->isEnabled())
            m_generalPage->dbedtAssetID->setFocus();
    } catch (const std::exception& e) {
        // 4.
        const QString text = messageOf(e);
        TraceLog(QStringLiteral("TNewMain.btnAdd_AssetClick 10 - ERROR: ") + text);
        // An AbortError ends the work without a message of its own, as the rule that raised it has
        // already told the user. The same test stands in the other handlers.
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(text, MB_ICONERROR);
        AppState = asReady;
        btnCancelClick();
    }
    // 5.
    for (TPickListCombo* c : GeneralPage()->PickListCombos())
        c->dbcbFill();
    AppState = asReady;
    ITCOptionFill();
    UpdateButtons();
    // Comes last, so that whatever the steps above wrote into the new row counts as what it began
    // with. After a failed or cancelled add no new row is pending, and the remembered values are
    // dropped.
    RememberUntouchedNewAsset(*this);
    TraceLog(QStringLiteral("TNewMain.btnAdd_AssetClick END"));
}

// ---------------------------------------------------------------- copy

void TNewMain::btnCopyClick(bool withSender)
{
    // Saves what is pending, asks for the number of copies, makes them and checks each one.
    // withSender is true for the button; without it the warnings of the checks are collected and
    // not shown one by one.
    TraceLog(QStringLiteral("TNewMain.btnCopyClick BEGIN"));
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    if (!a.Active() || a.IsEmpty())
        return;
    try {
        // 1.
        pcMainPageChange();
        if (editing(a))
            btnSaveClick();
        if (editing(a))
            return;   // the save was refused; its message has been shown
        SavePendingNotes();
        d.LastInserting = true;
        CheckLock(false);
        // 2.
        TfmHowManyAssetCopies dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        QStringList ids;
        // The return value is not needed: ids holds just the copies that were stored. After a
        // copying that stopped halfway these are still refreshed and checked below.
        MakeAssetCopies(dialog.FCopyCount, ids);
        // 3.
        TBusyCursor busy;
        std::optional<TCollectWarnings> collect;
        if (!withSender)
            collect.emplace();
        // The copies went in through SQL: the asset table reads them before they are checked.
        if (!ids.isEmpty())
            a.Refresh();
        for (const QString& id : ids)
            if (VerifyData)
                VerifyData(withSender, id);
        // Ends the collecting with the last check, before the grid is read again.
        collect.reset();
        d.RefreshGrid();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.btnCopyClick ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
    UpdateButtons();
    TraceLog(QStringLiteral("TNewMain.btnCopyClick END"));
}

int TNewMain::MakeAssetCopies(int Count, QStringList& IDList)
{
    TZelqData& d = *ZelqData();
    TBusyCursor busy;
    IDList.clear();
    // Read once, before the loop, so that each copy is made from the same asset.
    const QString source = AssetIDText();
    int made = 0;
    try {
        // Each pass has a transaction of its own, so a failure on the third copy of five leaves
        // two stored and made at 2, which the message then tells.
        while (made < Count) {
            CopyAssetOnce(IDList, source);
            ++made;
        }
    } catch (const std::exception& e) {
        // The copies made stay; the user learns why the rest were not.
        TraceLog(QStringLiteral("TNewMain.MakeAssetCopies ERROR : ") + messageOf(e));
        ShowAppMessage(QStringLiteral("Copying asset ") + source + QStringLiteral(" stopped: ") + messageOf(e) +
                           QStringLiteral("\r") + QString::number(made) +
                           (made == 1 ? QStringLiteral(" copy") : QStringLiteral(" copies")) + QStringLiteral(" made."),
                       MB_ICONERROR);
        d.RefreshGrid();
        return made;
    }
    ShowAppMessage(made == 1 ? QStringLiteral("1 copy of asset ") + source + QStringLiteral(" made.")
                             : QString::number(made) + QStringLiteral(" copies of asset ") + source + QStringLiteral(" made."),
                   MB_OK);
    return made;
}

bool TNewMain::CopyAssetOnce(QStringList& IDList, const QString& sourceID)
{
    // Copies the row inside the database with one INSERT ... SELECT, so it takes the asset as
    // stored and nothing of an unsaved edit. That is why btnCopyClick saves first.
    TZelqData& d = *ZelqData();
    tdb::Database& db = d.absCompanyDB;
    // 1. A fresh ID, stored as taken before the row goes in.
    if (!d.PostNextID(true))
        throw EAppError(QStringLiteral("No new asset ID could be taken."));
    const QString newID = d.NextAssetID();
    // 2. The computed values start again; the copy belongs to no project.
    QStringList reset;
    // Each stem is joined with each book's suffix, giving Prior_TAX or SYBasisTAX; the report
    // stems also get a prefix, giving RemAccumBeg_TAX. A name the table does not have does no
    // harm, since the loop below goes through the table's real columns and just looks them up
    // here.
    static const char* const stems[] = {"Prior_", "Accum_", "AccumBeg_", "AccumEnd_", "NetBV_", "Basis_",
                                        "Bonus_", "Ded1_", "Ded2_", "SYDed_", "SYDed2_", "Gain_",
                                        "Rate1_", "Rate2_", "SYRate_", "SYRat2_", "SYEAR_", "SYBasis"};
    static const char* const reportStems[] = {"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};
    for (const char* x : kSfx) {
        for (const char* s : stems)
            reset << QLatin1String(s) + QLatin1String(x);
        for (const char* prefix : {"Rem", "Comb", "Disp"})
            for (const char* s : reportStems)
                reset << QLatin1String(prefix) + QLatin1String(s) + QLatin1String(x);
    }
    reset << QStringLiteral("Disp_Date") << QStringLiteral("Sale_Price") << QStringLiteral("CIP");
    // Read from the database and not listed here, so a column added to tblAssets is copied without
    // a change to this method. A new computed column has to be added to the stems above, or its
    // value goes along with the copy.
    const QStringList columns = db.ColumnNames(QStringLiteral("tblAssets"));
    QStringList names, values;
    // names and values grow in step: at each place stands a column and what goes into it, which is
    // the new ID, NULL or the source's own value.
    for (const QString& c : columns) {
        names << tdb::QuoteIdent(c);
        if (c.compare(QLatin1String("ASSET_ID"), Qt::CaseInsensitive) == 0)
            values << QStringLiteral(":new_id");
        else if (reset.contains(c, Qt::CaseInsensitive))
            values << QStringLiteral("NULL");
        else
            values << tdb::QuoteIdent(c);
    }
    const tdb::Params ids{{QStringLiteral("new_id"), newID}, {QStringLiteral("src"), sourceID}};
    // 3. - 4. The row with its notes pages and file links, all or nothing.
    tdb::Transaction tx(db);
    const int rows = db.Execute(QStringLiteral("INSERT INTO tblAssets (") + names.join(QStringLiteral(", ")) +
                                    QStringLiteral(") SELECT ") + values.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM tblAssets WHERE ASSET_ID = :src COLLATE NOCASE LIMIT 1"),
                                ids);
    // The match ignores case and takes one row at most, so anything but 1 means that the source is
    // not there. The exception leaves before Commit and nothing of the copy is kept.
    if (rows != 1)
        throw EAppError(QStringLiteral("Asset ") + sourceID + QStringLiteral(" was not found."));
    if (db.TableExists(QStringLiteral("tblNotes")))
        db.Execute(QStringLiteral("INSERT INTO tblNotes (ASSET_ID, TITLE, NOTES) SELECT :new_id, TITLE, NOTES FROM tblNotes "
                                  "WHERE ASSET_ID = :src COLLATE NOCASE"),
                   ids);
    if (db.TableExists(QStringLiteral("tblLinks")))
        db.Execute(QStringLiteral("INSERT INTO tblLinks (ASSET_ID, Links) SELECT :new_id, Links FROM tblLinks "
                                  "WHERE ASSET_ID = :src COLLATE NOCASE"),
                   ids);
    tx.Commit();
    // Added after the commit, so the list never names a copy that was not stored.
    IDList << newID;
    return true;
}

// ---------------------------------------------------------------- save and cancel

void TNewMain::btnSaveClick()
{
    // Runs the checks in turn and posts if none refuses. It returns nothing: a caller that must
    // know whether the save went through tests afterwards whether the table is still being edited,
    // as btnCopyClick does.
    TraceLog(QStringLiteral("TNewMain.btnSaveClick BEGIN"));
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    if (!a.Active())
        return;
    const int page = m_pcMain->currentIndex();
    // Every way out after AppState is set must pass through here, or the program would stay in
    // asSavingAsset and the asset table's events would go unheeded. The grid is not read again
    // while the listing page is shown.
    auto stop = [&] {
        AppState = asReady;
        UpdateButtons();
        if (page != pgListing)
            d.RefreshGrid();
    };
    // 1.
    AppState = asSavingAsset;
    try {
        // The editor being typed in hands its text to the record first, so that what
        // the checks see, and what a refused save leaves on the page, is what was typed.
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        // The focus then goes to a fixed editor of the page. On the Multi-Book page it is the
        // first cost editor that is enabled, since the books not kept have theirs disabled.
        if (page == pgGeneral) {
            m_generalPage->dbedtDescription->setFocus();
        } else if (page == pgMultiBook) {
            for (const char* book : kBookNames)
                if (QWidget* cost = Editor(QStringLiteral("dbnumedt%1Cost").arg(QLatin1String(book)));
                    cost && cost->isEnabled()) {
                    cost->setFocus();
                    break;
                }
        }
        // Nothing may have written the fiscal year of the date shown yet.
        if (editing(a))
            ServiceDateExit();
        // An asset needs its ID before anything else is worth asking for.
        if (editing(a) && a.FieldByName(QStringLiteral("ASSET_ID")).AsString().trimmed().isEmpty()) {
            // The ID is trimmed before the test, so one made of blanks gets here too. The focus
            // goes to the ID editor when its page is the one shown.
            ShowAppMessage(QStringLiteral("Please enter an Asset ID."), MB_ICONINFORMATION);
            stop();
            if (page == pgGeneral)
                m_generalPage->dbedtAssetID->setFocus();
            return;
        }
        // 2.
        if (!d.ValidateTblAssetEntries(0, -1)) {
            stop();
            return;
        }
        // 3.
        const bool expensed = a.FieldByName(QStringLiteral("EXPENSED")).AsBoolean();
        // This check informs and does not stop the save. A LIFE_ST of 0.5 in a kept State book
        // brings the message unless the method is a manual one. Expensed assets are not asked for
        // a life.
        if (!expensed && d.absTblClient.Active()) {
            for (const char* x : kSfx) {
                const QString s = QString::fromLatin1(x);
                if (d.absTblClient.FieldByName(QStringLiteral("OPT_BK_") + s).AsBoolean() &&
                    a.FieldByName(QStringLiteral("LIFE_") + s).AsFloat() < 1 &&
                    !entry::IsManualMethod(a.FieldByName(QStringLiteral("METHOD_") + s).AsString()))
                    ShowInfoMessage(QStringLiteral("Useful Life in ") + s +
                                        QStringLiteral(" Book needs to be 1 year or greater. Please correct."),
                                    true);
            }
        }
        // 4.
        a.Tag = 0;
        // 5.
        if (AppState == asSavingAsset && d.BookFlags.Tax && !expensed &&
            !entry::IsManualMethod(a.FieldByName(QStringLiteral("METHOD_TAX")).AsString()) &&
            GeneralPage()->btnEditTaxClass->text().trimmed().isEmpty()) {
            // Unlike the life check, this one ends the save and leaves the asset in edit. It
            // concerns the Tax book alone, and neither expensed assets nor manual methods need a
            // class.
            ShowAppMessage(QStringLiteral("The Tax Class you entered is empty. Please select a valid class or cancel the edit."),
                           MB_ICONERROR, true);
            stop();
            return;
        }
        // 6.
        if (editing(a)) {
            // The flag is up for the length of the Post and no longer. As the destructor lowers
            // it, it also comes down when Post throws.
            struct Shown
            {
                TZelqData& d;
                explicit Shown(TZelqData& d) : d(d) { d.EntryWarningsShown = true; }
                ~Shown() { d.EntryWarningsShown = false; }
            } shown(d);
            a.Post();
        }
        if (d.absTblClient.Active() && editing(d.absTblClient))
            d.absTblClient.Post();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.btnSaveClick ERROR : ") + messageOf(e));
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR, true);
        stop();
        return;
    }
    stop();
    TraceLog(QStringLiteral("TNewMain.btnSaveClick END"));
}

void TNewMain::btnCancelClick()
{
    // Drops the changes without asking; callers that want a question, such as Navigate, put it
    // first. An edit open on the client row is dropped too.
    TraceLog(QStringLiteral("TNewMain.btnCancelClick BEGIN"));
    TZelqData& d = *ZelqData();
    try {
        if (d.absTblAssets.Active() && editing(d.absTblAssets))
            d.absTblAssets.Cancel();
        if (d.absTblClient.Active() && editing(d.absTblClient))
            d.absTblClient.Cancel();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.btnCancelClick ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
    UpdateButtons();
    TraceLog(QStringLiteral("TNewMain.btnCancelClick END"));
}

// ---------------------------------------------------------------- delete

void TNewMain::btnDeleteClick()
{
    TraceLog(QStringLiteral("TNewMain.btnDeleteClick BEGIN"));
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    if (!a.Active() || a.IsEmpty())
        return;
    // 1.
    pcMainPageChange();
    // Read after pcMainPageChange, which brings the asset table to the grid's asset when no save
    // is pending. The ID is kept as text because it is needed again after the cancel below.
    const QString id = AssetIDText();
    if (ShowMessageDlg(QStringLiteral("Delete Asset ") + id + QStringLiteral("\r\rAre you sure? (This can not be undone)"),
                       TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
        return;
    // 2.
    if (editing(a))
        a.Cancel();
    DisplayStatus(QStringLiteral("Deleting..."));
    TBusyCursor busy;
    int disabledAssets = 0;
    bool disabledGrid = false;
    // Controls are disabled here just where they were not already, and what was done is noted, so
    // that the way out gives back no more than was taken.
    if (!a.ControlsDisabled()) {
        a.DisableControls();
        ++disabledAssets;
    }
    if (!d.qAssetsRO.ControlsDisabled()) {
        d.qAssetsRO.DisableControls();
        disabledGrid = true;
    }
    // 5. on every way out
    struct Restore
    {
        TNewMain& w;
        TZelqData& d;
        int& assets;
        bool grid;
        // Runs on the normal way out and on an exception alike. The controls come back before the
        // grid is read again. Errors are caught inside, because an exception that leaves a
        // destructor ends the program.
        ~Restore()
        {
            try {
                while (assets-- > 0)
                    d.absTblAssets.EnableControls();
                if (grid)
                    d.qAssetsRO.EnableControls();
                d.RefreshGrid();
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TNewMain.btnDeleteClick ERROR : ") + messageOf(e));
            }
            w.DisplayStatus(QString());
            MessageService().SetCursor(TCursorShape::crDefault);
        }
    } restore{*this, d, disabledAssets, disabledGrid};
    try {
        // 3. - 4. The asset's adjustments, disposals, notes and links go with the row, in the
        // record rule's one transaction.
        a.Tag = 0;
        // The cancel of a new row can leave the table on another asset, so the row is looked up
        // again by the ID the user confirmed. If it is not found, nothing is deleted.
        if (a.Locate(QStringLiteral("ASSET_ID"), id, {.caseInsensitive = true}))
            a.Delete();
    } catch (const tdb::AbortError&) {
        // told by the record rules
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.btnDeleteClick ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
    TraceLog(QStringLiteral("TNewMain.btnDeleteClick END"));
}

// ---------------------------------------------------------------- navigation

void TNewMain::MoveGridFocus(int where)
{
    // Moves the focus of the grid, not the asset table; the table follows through
    // PositionAssetOnGrid. Without a grid or without rows nothing happens.
    if (!m_assetGrid)
        return;
    tgrid::GridView* g = m_assetGrid->cxGrid();
    const int n = g->RecordCount();
    if (n <= 0)
        return;
    const int pos = g->FocusedPosition();
    int target = 0;
    // With 5 rows, Next on position 4 stays on 4 and Prior on position 0 stays on 0. With no row
    // focused, position -1, both go to the first row.
    switch (where) {
    case navFirst: target = 0; break;
    case navPrior: target = pos > 0 ? pos - 1 : 0; break;
    case navNext: target = pos < 0 ? 0 : std::min(pos + 1, n - 1); break;
    default: target = n - 1; break;
    }
    g->FocusKey(g->Model()->KeyAt(target));
}

void TNewMain::Navigate(int where)
{
    // where is one of the nav constants and is used as an index here without a check.
    static const char* const names[] = {"btnFirstClick", "btnPriorClick", "btnNextClick", "btnLastClick"};
    const QString handler = QStringLiteral("TNewMain.") + QLatin1String(names[where]);
    TraceLog(handler + QStringLiteral(" BEGIN"));
    try {
        // 1.
        SavePendingNotes();
        // Settled before the focus moves, while AssetIDText still names the asset that was
        // changed. Any answer but Yes drops the changes.
        if (IsSaveEnabled()) {
            if (ShowAppMessage(QStringLiteral("Do you want to save changes to asset #") + AssetIDText() + QStringLiteral("?"),
                               MB_YESNO | MB_ICONQUESTION) == IDYES)
                btnSaveClick();
            else
                btnCancelClick();
        }
        // 2.
        MoveGridFocus(where);
        // 3.
        if (m_pcMain->currentIndex() == pgListing) {
            // On the listing the four buttons are switched on together, whatever row was reached.
            // On the other pages pcMainPageChange brings the asset table to the new row, and
            // UpdateButtons sets the buttons by position.
            for (const char* name : {"btnFirst", "btnPrior", "btnNext", "btnLast"})
                Editor(QString::fromLatin1(name))->setEnabled(true);
        } else {
            pcMainPageChange();
            UpdateButtons();
        }
    } catch (const std::exception& e) {
        TraceLog(handler + QStringLiteral(" ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
    TraceLog(handler + QStringLiteral(" END"));
}

void TNewMain::btnFirstClick() { Navigate(navFirst); }
void TNewMain::btnPriorClick() { Navigate(navPrior); }
void TNewMain::btnNextClick() { Navigate(navNext); }
void TNewMain::btnLastClick() { Navigate(navLast); }

void TNewMain::btnEditClick()
{
    SavePendingNotes();
    // GeneralPage() builds the pages if they are not there yet, which is why the next line can use
    // m_generalPage directly.
    GeneralPage()->dbedtAssetID->setEnabled(true);
    m_generalPage->dbedtDescription->setEnabled(true);
    CheckLock(false);
}

// ---------------------------------------------------------------- the lock

void TNewMain::btnLockClick()
{
    TraceLog(QStringLiteral("TNewMain.btnLockClick BEGIN"));
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    // Nothing to do unless the record itself carries the lock; the button can also be enabled by
    // CheckLock(true).
    if (!a.Active() || a.IsEmpty() || !a.FieldByName(QStringLiteral("LOCKRECORD")).AsBoolean())
        return;
    if (ShowAppMessage(QStringLiteral("    ***** WARNING *****\rUnlocking Prior Deduction and Convention may result in "
                                      "incorrect calculations!\r\rAre you sure you want to continue?"),
                       MB_YESNO | MB_ICONQUESTION, true) != IDYES)
        return;
    ShowAppMessage(QStringLiteral("To insure correct calculations make your changes then run the \"CLEAR\" routine from "
                                  "the Calculate screen."),
                   MB_ICONINFORMATION, true);
    try {
        // The prior deduction leaves the accumulated amounts again and the flag is cleared;
        // the asset stays in edit for the changes the user wants to make.
        if (!editing(a))
            a.Edit();
        d.RecordLocked(1, true, false);
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.btnLockClick ERROR : ") + messageOf(e));
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(messageOf(e), MB_ICONERROR, true);
    }
    // Reads LOCKRECORD from the record again, so if the unlocking failed before it cleared the
    // flag the editors stay closed.
    CheckLock(false);
    UpdateButtons();
    TraceLog(QStringLiteral("TNewMain.btnLockClick END"));
}

// ---------------------------------------------------------------- page switching

void TNewMain::PageSwitched(int index)
{
    // m_shownPage is brought up to date even during a quiet switch, so that the next ordinary one
    // knows which page it leaves. The quiet mark is a count, so quiet stretches can lie inside one
    // another.
    const int leaving = m_shownPage;
    m_shownPage = index;
    if (m_quietPageSwitch > 0)
        return;
    pcMainChanging(leaving);
    pcMainChange(index);
    pcMainPageChange();
}

void TNewMain::pcMainChanging(int leaving)
{
    // Called when the switch has already happened: currentIndex() is the new page by now, and the
    // page left is known from the argument alone.
    TZelqData* d = ZelqData();
    if (!d || AppState == asClosingDB || AppState == asClosingProgram)
        return;
    try {
        if (leaving == pgTasks) {
            if (auto* filter = qobject_cast<QLineEdit*>(Editor(QStringLiteral("e_TaskAssetID")))) {
                filter->clear();
                filter->setProperty("Tag", 0);
            }
        } else if (leaving == pgNotes) {
            // The notes are written before the grid is read again, so that the grid's data is read
            // with them in place.
            SavePendingNotes();
            if (d->qAssetsRO.Active()) {
                d->RefreshGrid();
                if (auto* expand = qobject_cast<QAbstractButton*>(Editor(QStringLiteral("mtbExpandAll"))))
                    expand->click();
            }
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.pcMainChanging ERROR : ") + messageOf(e));
    }
}

void TNewMain::pcMainChange(int index)
{
    TZelqData* d = ZelqData();
    if (!d || AppState == asClosingDB || AppState == asClosingProgram)
        return;
    TraceLog(QStringLiteral("TNewMain.pcMainChange BEGIN"));
    try {
        // 1.
        if (index != pgAssetControl)
            m_pcMain->setProperty("helpContext", m_pcMain->widget(index)->property("helpContext"));
        // Set before the loop, since SetSwitchYearEditor can change the caption to "Remaining
        // Life" but not back.
        if (auto* caption = qobject_cast<QLabel*>(Editor(QStringLiteral("lblSwYr_1"))))
            caption->setText(QStringLiteral("Switch Year"));
        // 2.
        const tdb::Table& a = d->absTblAssets;
        for (int b = 0; b < 6; ++b) {
            tdb::Field* f = a.Active() ? a.FindField(QStringLiteral("EXTLIFE") + QLatin1String(kSfx[b])) : nullptr;
            SetSwitchYearEditor(b, f ? int(std::lround(f->AsFloat())) : 0);
        }
        // 3.
        m_pnlNav->show();
        // The two tables are opened at the first visit to this page and found open at later ones.
        if (index == pgCIP) {
            DisplayStatus(QStringLiteral("Loading CIP data..."));
            if (!d->absTblCIP.Active())
                d->absTblCIP.Open();
            if (!d->absTblInvoices.Active())
                d->absTblInvoices.Open();
            if (LoadTasksForItemGridCIPs)
                LoadTasksForItemGridCIPs();
            DisplayStatus(QString());
            SetBusyCursor(crBusyReset);
        }
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.pcMainChange ERROR : ") + messageOf(e));
        // An error while loading would otherwise leave "Loading CIP data..." standing in the
        // status line.
        DisplayStatus(QString());
    }
    TraceLog(QStringLiteral("btnSave.Enabled = ") + (IsSaveEnabled() ? QStringLiteral("True") : QStringLiteral("False")));
    TraceLog(QStringLiteral("TNewMain.pcMainChange END"));
}

void TNewMain::PositionAssetOnGrid()
{
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    const QString id = SelectedAssetID();
    // Moving off a row in edit would touch its pending changes, so the table stays where it is
    // until they are saved or cancelled.
    if (id.isEmpty() || !a.Active() || editing(a))
        return;
    // The IDs are compared first, which spares the move, and the events that come with it, when
    // the table is already there.
    if (AssetIDText().compare(id, Qt::CaseInsensitive) != 0)
        a.Locate(QStringLiteral("ASSET_ID"), id, {.caseInsensitive = true});
}

void TNewMain::ShowAdjustmentRow()
{
    // Sums the asset's adjustments book by book and shows the totals row if one of the sums is not
    // 0.
    TZelqData& d = *ZelqData();
    tdb::Query& q = d.qAdjustmentsTotal;
    QStringList sums;
    // A sum over no rows is null in SQL; coalesce makes it 0, so an asset without adjustments
    // gives a row of zeros. The alias is the column the total editors are bound to.
    for (const char* x : kAdjSfx)
        sums << QStringLiteral("coalesce(sum(adj_%1), 0) as sum_adi_%1").arg(QLatin1String(x));
    if (q.Active())
        q.Close();
    q.SetSQL(QStringLiteral("select ") + sums.join(QStringLiteral(", ")) +
             QStringLiteral(" from tblAdjustments where asset_id = :asset_id collate nocase"));
    q.SetParam(QStringLiteral("asset_id"), AssetIDText());
    q.Open();
    // One book is enough to bring out the whole row: sums of 0, 0, 250, 0, 0, 0 show all six
    // editors and the label.
    bool any = false;
    for (const char* x : kAdjSfx)
        any = any || q.FieldByName(QStringLiteral("sum_adi_") + QLatin1String(x)).AsFloat() != 0;
    // The rows below close up over a hidden row by themselves (the page is laid out).
    QList<QWidget*> row;
    if (QWidget* l = Editor(QStringLiteral("LabelAdj")))
        row << l;
    for (const char* x : kAdjSfx)
        if (QWidget* e = Editor(QStringLiteral("dbnumed_sum_adj_") + QLatin1String(x)))
            row << e;
    for (QWidget* w : row)
        w->setVisible(any);
}

void TNewMain::pcMainPageChange()
{
    // Brings the page shown up to date with the asset chosen. It follows each switch, but Copy,
    // Delete and Navigate call it too without a switch, so its steps must bear being repeated.
    // Setting the Tag property of m_pcMain to 1 turns it off.
    TZelqData* dp = ZelqData();
    if (!dp || AppState == asClosingProgram || AppState == asClosingDB || m_pcMain->property("Tag").toInt() == 1)
        return;
    TZelqData& d = *dp;
    tdb::Table& a = d.absTblAssets;
    TraceLog(QStringLiteral("TNewMain.pcMainPageChange BEGIN"));
    TBusyCursor busy;
    // Declared outside the try so that the catch can end the state before a message is shown.
    std::optional<TAppStateGuard> multiBookState;
    try {
        const int page = m_pcMain->currentIndex();
        // 1. An empty company starts its first asset on any page but the listing.
        if (page != pgListing && d.qAssetsRO.Active() && d.qAssetsRO.IsEmpty() && AppState != asAddingAsset &&
            !Editing())
            btnAdd_AssetClick();
        // Read again, because btnAdd_AssetClick turns to the General page. The steps below must go
        // by the page now shown and not by the one first asked for.
        const int shown = m_pcMain->currentIndex();
        // 2.
        if (shown == pgGeneral)
            for (TPickListCombo* c : {m_generalPage->dbcbGLExp, m_generalPage->dbcbGLAsset, m_generalPage->dbcbGLAccum})
                if (c->lineEdit())
                    c->lineEdit()->deselect();
        // 3.
        if (!IsSaveEnabled())
            PositionAssetOnGrid();
        // 4.
        if (shown == pgTasks && btnRefreshTasksClick)
            btnRefreshTasksClick();
        // 5.
        if (shown == pgListing && d.qTasksForAssets.Active()) {
            // Closed and opened again so that the query reads its rows afresh.
            d.qTasksForAssets.Close();
            d.qTasksForAssets.Open();
        }
        // 6.
        if (shown >= pgGeneral && shown <= pgNotes && LoadTasksForAsset)
            LoadTasksForAsset();
        // 7.
        if (shown == pgMultiBook && d.qAssetsRO.Active() && a.Active())
            ShowAdjustmentRow();
        // 8.
        CheckLock(false);
        CheckSection179Field();
        // 9. The six bases of an asset being edited brought up to date. Showing a saved
        // asset writes nothing: its bases are those its last save derived.
        if (shown == pgMultiBook && a.Active() && (editing(a) || !a.IsEmpty())) {
            if (ChangeLifeXXXTaxDisplayFormat)
                ChangeLifeXXXTaxDisplayFormat(EditorText(QStringLiteral("btnEditTaxMethod")));
            // While the state is asSwitchingPages, dsAssetsStateChange and dsAssetsDataChange
            // return at once, so the bases written below set off none of their work. It lasts
            // until step 15 or the catch.
            multiBookState.emplace(asSwitchingPages);
            if (editing(a))
                UpDateAllBasisOf(d);
        }
        // 10.
        if (QWidget* lock = Editor(QStringLiteral("btnLock")))
            lock->setProperty("ImageIndex", lock->isEnabled() ? 1 : 0);
        // 11.
        // The file cabinet loads itself when its page is shown (the side pages' switch).
        // 12.
        if (EnableBookEditors)
            EnableBookEditors();
        // 13. A first asset left untouched is dropped on the way back to the listing.
        if (shown == pgListing && a.Active() && a.RecordCount() == 0 && a.State() == tdb::DataSetState::Insert) {
            // These six columns decide. If all are blank, the new row is dropped; if a description
            // has been typed, the row stays pending and step 16 asks whether to save it.
            bool untouched = true;
            for (const char* c : {"DESCRIPT", "AGROUP", "LOCATION", "SERV_DATE", "ACQUIRED", "TAX_CLASS"})
                untouched = untouched && IsFieldBlank(a.FindField(QString::fromLatin1(c)));
            if (untouched) {
                btnCancelClick();
                tdb::Table& c = d.absTblClient;
                if (!c.Active())
                    c.Open();
                const bool wasEditing = editing(c);
                if (!wasEditing)
                    c.Edit();
                c.FieldByName(QStringLiteral("RECALC")).SetAsBoolean(true);
                if (!wasEditing)
                    c.Post();
                UpdateButtons();
            }
        }
        // 14.
        if (shown == pgGeneral)
            ITCOptionFill();
        // 15.
        if (shown == pgMultiBook) {
            multiBookState.reset();
            UpdateButtons();
        }
        // 16.
        if ((shown == pgListing || shown == pgCIP) && a.Active() && (IsSaveEnabled() || editing(a))) {
            // Yes saves. Any other answer leaves the asset in edit with its changes, unlike
            // Navigate, where it cancels them.
            if (ShowAppMessage(QStringLiteral("Do you want to save changes to asset #") + AssetIDText() + QStringLiteral("?"),
                               MB_YESNO | MB_ICONQUESTION) == IDYES)
                btnSaveClick();
        }
    } catch (const std::exception& e) {
        multiBookState.reset();
        const QString text = messageOf(e);
        TraceLog(QStringLiteral("TNewMain.pcMainPageChange ERROR : ") + text);
        if (!dynamic_cast<const tdb::AbortError*>(&e))
            ShowAppMessage(text, MB_ICONERROR, true);
        SetBusyCursor(crBusyReset);
    }
    TraceLog(QStringLiteral("btnSave.Enabled = ") + (IsSaveEnabled() ? QStringLiteral("True") : QStringLiteral("False")));
    TraceLog(QStringLiteral("TNewMain.pcMainPageChange END"));
}

// ---------------------------------------------------------------- File, Delete

void TNewMain::Delete1Click()
{
    // Asks for a file, closes it if it is the company now open, and deletes it. Each refusal along
    // the way ends the method with the file still there.
    TraceLog(QStringLiteral("TNewMain.Delete1Click BEGIN"));
    const QString path = DeleteFileDialog ? DeleteFileDialog() : QString();
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).absoluteFilePath();
    if (ShowMessageDlg(QStringLiteral("Are you sure you want to delete ") + name, TMsgDlgType::mtWarning,
                       mbYes | mbNo | mbCancel) != mrYes)
        return;
    try {
        TZelqData& d = *ZelqData();
        // Both paths are made absolute and compared without regard to case, so two spellings of
        // one path count as the same file. The open company leaves the recent-file lists and is
        // closed before the lock is tried and the file removed.
        if (d.absCompanyDB.IsOpen() &&
            QFileInfo(d.CompanyDBFileName()).absoluteFilePath().compare(name, Qt::CaseInsensitive) == 0) {
            if (m_adpMRU1)
                m_adpMRU1->RemoveItem(name);
            if (m_adpMRU_NEW)
                m_adpMRU_NEW->RemoveItem(name);
            if (m_MRU_QIV)
                m_MRU_QIV->DeleteFile(name);
            Close1Click();
        }
        // Another copy of the program working in the file keeps it.
        std::unique_ptr<tdb::LockFile> locks = tdb::LockFile::Open(name, false);
        if (locks && !locks->AcquirePresence(true)) {
            ShowAppMessage(QFileInfo(name).fileName() +
                               QStringLiteral(" is open in another copy of the program and cannot be deleted."),
                           MB_ICONERROR);
            return;
        }
        if (!QFile::remove(name)) {
            ShowAppMessage(QStringLiteral("Could not delete ") + name + QStringLiteral("."), MB_ICONERROR);
            return;
        }
        // Comes after the company file is gone: had its removal failed, the method would have
        // ended above with the lock still in place.
        if (locks)
            locks->RemoveIfAlone(name);
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.Delete1Click ERROR : ") + messageOf(e));
        ShowAppMessage(messageOf(e), MB_ICONERROR);
    }
    TraceLog(QStringLiteral("TNewMain.Delete1Click END"));
}

// ---------------------------------------------------------------- the service date

void TNewMain::ServiceDateExit()
{
    // Derives the fiscal year from the service date and, while the asset is being edited, the
    // bases and investment credit choices that depend on it. Without a valid date nothing is
    // touched.
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    if (!a.Active() || !d.absTblClient.Active())
        return;
    const QDate serv = a.FieldByName(QStringLiteral("SERV_DATE")).AsDate();
    if (!serv.isValid())
        return;
    const int fy = TaxYearOf(d.absTblClient, serv);
    tdb::Field& f = a.FieldByName(QStringLiteral("FISCALYR"));
    // Written just when it differs. An asset that already holds the right year is not put into
    // edit by this, and so is not marked as changed.
    if (f.IsNull() || f.AsFloat() != fy) {
        if (!editing(a))
            a.Edit();
        f.SetAsFloat(fy);
    }
    // Done even when the year stayed the same: a date moved from March to June of one fiscal year
    // leaves FISCALYR alone, but the bases and the credit choices are still worked out anew.
    if (editing(a)) {
        UpDateAllBasisOf(d);
        ITCOptionFill();
    }
}

// ---------------------------------------------------------------- the pages' handlers

void TNewMain::WireGeneralPage()
{
    TGeneralPage& g = *m_generalPage;
    // The filter is a child of the editor it watches and goes with it.
    g.dbedtAssetID->installEventFilter(new TNoApostrophe(g.dbedtAssetID));
    // Leaving the service date: its fiscal year and what follows it, once the date is written.
    connect(g.dbDTStart->DBEdit(), &QLineEdit::editingFinished, this, [this] {
        // Put off until the event loop turns again, by which time the editor has written the date
        // to the record. The state is tested then and not now, as a save or cancel may have come
        // in between.
        QTimer::singleShot(0, this, [this] {
            if (AppState == asReady && Editing())
                ServiceDateExit();
        });
    });
    for (TDBNumericEdit* e : {g.SalvageValueEdit, g.LandValueEdit})
        e->Events.OnExit = [this](QWidget&) {
            // The exit handlers here test Editing() first, so that merely passing through an
            // editor of a saved asset writes nothing.
            if (Editing())
                UpDateAllBasisOf(*ZelqData());
        };
    connect(g.btnLoc, &QPushButton::clicked, this, [this] { OpenPickList(1, QStringLiteral("Edit Location List"), m_generalPage->dbcbLoc); });
    connect(g.btnGroup, &QPushButton::clicked, this, [this] { OpenPickList(2, QStringLiteral("Edit Group List"), m_generalPage->dbcbGroup); });
    connect(g.RzBitBtn1, &QPushButton::clicked, this, [this] { OpenPickList(3, QStringLiteral("Edit G/L Expense"), m_generalPage->dbcbGLExp); });
    connect(g.RzBitBtn2, &QPushButton::clicked, this, [this] { OpenPickList(4, QStringLiteral("Edit G/L Asset"), m_generalPage->dbcbGLAsset); });
    connect(g.RzBitBtn3, &QPushButton::clicked, this, [this] { OpenPickList(5, QStringLiteral("Edit G/L Accumulated"), m_generalPage->dbcbGLAccum); });
    g.btnEditTaxClass->OnButtonClick = [this](TDBEdit&) { btnEditTaxClassButtonClick(); };
    g.btnEditTaxClass->Events.OnExit = [this](QWidget&) { btnEditTaxClassExit(); };
    g.dbcboITCOption->Events.OnEnter = [this](QWidget&) {
        if (AppState == asReady)
            ITCOptionFill();
    };
    // Every change of the option shown, the user's pick included.
    connect(g.dbcboITCOption, &QComboBox::currentIndexChanged, this, [this] { ITCOptionChanged(false); });
    g.dbcboITCOption->Events.OnExit = [this](QWidget&) { ITCOptionChanged(true); };
    // The classification exits work on the record (as Verify Data runs them).
    g.dbcboListedProp->Events.OnExit = [this](QWidget&) {
        if (Editing())
            TBookExits(*ZelqData()).ListedPropertyExit();
    };
    // The two editors are listed as plain widgets and then cast to TDBFieldEditor, which is where
    // their Events are.
    for (QWidget* w : std::initializer_list<QWidget*>{g.ITCTakenEdit, g.ITCAdjBasisEdit}) {
        auto* e = dynamic_cast<TDBFieldEditor*>(w);
        e->Events.OnExit = [this](QWidget&) {
            if (Editing())
                UpDateAllBasisOf(*ZelqData());
        };
    }
    for (TDBComboBox* c : {g.dbcboAmtType, g.dbcboTaxPropertyType})
        c->Events.OnExit = [this](QWidget&) {
            if (!Editing())
                return;
            // An error is told here and goes no further, because an exception must not pass out
            // through Qt's event handling.
            try {
                TBookExits(*ZelqData()).AmtTypeExit();
            } catch (const std::exception& e) {
                if (!dynamic_cast<const tdb::AbortError*>(&e))
                    ShowAppMessage(messageOf(e), MB_ICONERROR, true);
            }
        };
}

void TNewMain::OpenPickList(int listType, const QString& caption, TPickListCombo* combo)
{
    EditComboList(this, *ZelqData(), listType, caption, combo, QStringLiteral("TNewMain.OpenPickList"), 0, true);
}

void TNewMain::WireAssetControlPage()
{
    // Both buttons share one handler that is not told which was pressed: the files go to the
    // asset's links in either case.
    for (QPushButton* b : {m_assetControlPage->btnWarranty1, m_assetControlPage->btnWarranty2})
        connect(b, &QPushButton::clicked, this, [this] { WarrantyClick(); });
}

void TNewMain::WarrantyClick()
{
    TraceLog(QStringLiteral("TNewMain.btnWarranty1Click BEGIN"));
    const QStringList chosen = WarrantyFilesDialog ? WarrantyFilesDialog() : QStringList();
    QStringList files;
    // Files that are not there are left out, and when none remains AddLinks is not called.
    for (const QString& f : chosen)
        if (QFileInfo::exists(f))
            files << f;
    if (!files.isEmpty())
        AddLinks(files);
    TraceLog(QStringLiteral("TNewMain.btnWarranty1Click END"));
}

void TNewMain::UpDateBookBasis(int book)
{
    TZelqData& d = *ZelqData();
    tdb::Table& a = d.absTblAssets;
    // Books count from 1 here, unlike the loops elsewhere in the code: book 5 takes kSfx[4], "ST",
    // and reads METHOD_ST, COST_ST and SEC179ST, the last without an underscore. Outside an edit
    // nothing is done, as the result is meant for the open record.
    if (!a.Active() || !editing(a) || book < 1 || book > 6)
        return;
    const QString x = QString::fromLatin1(kSfx[book - 1]);
    auto num = [&](const QString& c) { return a.FieldByName(c).AsFloat(); };
    d.UpDateBasis(a.FieldByName(QStringLiteral("METHOD_") + x).AsString(), book, true, num(QStringLiteral("BUS_") + x),
                  num(QStringLiteral("INV_") + x), num(QStringLiteral("COST_") + x), num(QStringLiteral("SEC179") + x),
                  false);
}

// ---------------------------------------------------------------- the per-book page and its neighbours

void TNewMain::InstallBookEditors()
{
    // Needs the General page made and the sheets' layouts in place, as it connects buttons on the
    // one and adds to the others.
    TZelqData& d = *ZelqData();
    auto* page = new TMultiBookPage(d);
    // The Multi-Book sheet owns the page from here on. The functions below keep a plain pointer to
    // it, so they must not be called once the sheet is gone.
    InstallMultiBookPage(page);
    // The switch-year and Section 179 editors follow the asset in the page change itself.
    m_enableBookEditors = [this, page] {
        page->EnableBookEditors();
        // Enabling by kept books must not undo what the asset itself decides.
        const tdb::Table& a = ZelqData()->absTblAssets;
        for (int b = 0; b < 6; ++b) {
            tdb::Field* f = a.Active() ? a.FindField(QStringLiteral("EXTLIFE") + QLatin1String(kSfx[b])) : nullptr;
            SetSwitchYearEditor(b, f ? int(std::lround(f->AsFloat())) : 0);
        }
        CheckSection179Field();
    };
    // The argument is not used: each book goes by the text of its own method editor.
    ChangeLifeXXXTaxDisplayFormat = [page](const QString&) {
        // Each book's life picture follows that book's own method.
        for (int book = 0; book < TMultiBookPage::BookCount; ++book)
            if (page->Method[book] && page->Life[book])
                ::ChangeLifeXXXTaxDisplayFormat(page->Method[book]->text(), page->Life[book]->Field(), page->Life[book]);
    };
    page->Exits.ITCOptionFill = [this] { ITCOptionFill(); };
    connect(page->btnAdjustments, &QPushButton::clicked, this, [this] {
        TZelqData& z = *ZelqData();
        // The window works on the grid's asset and not on the asset table's row. Adjusting or
        // disposing can change what the buttons depend on, so UpdateButtons follows; the two
        // handlers that just view disposals leave it out.
        if (AmountWindowsReady(z))
            OpenAdjustmentsAsset(z, SelectedAssetID(), this);
        UpdateButtons();
    });
    connect(page->btnViewDis2, &QPushButton::clicked, this, [this] {
        TZelqData& z = *ZelqData();
        if (AmountWindowsReady(z))
            ViewPartialDisposals(z, SelectedAssetID(), this);
    });
    connect(m_generalPage->btnPartial, &QPushButton::clicked, this, [this] {
        TZelqData& z = *ZelqData();
        if (AmountWindowsReady(z))
            OpenPartialDisposals(z, SelectedAssetID(), this);
        UpdateButtons();
    });
    connect(m_generalPage->btnViewDisp, &QPushButton::clicked, this, [this] {
        TZelqData& z = *ZelqData();
        if (AmountWindowsReady(z))
            ViewPartialDisposals(z, SelectedAssetID(), this);
    });

    // The task strips of the three asset pages; they load with the page shown.
    auto strips = std::make_shared<QList<TTaskStrip*>>();
    const int stripPages[] = {pgGeneral, pgMultiBook, pgAssetControl};
    // The strips are numbered from 1: General, Multi-Book, Asset Control. Each is added at the
    // bottom of its sheet's layout, on the Multi-Book sheet therefore below the totals row.
    for (int i = 0; i < 3; ++i) {
        QWidget* sheet = m_pcMain->widget(stripPages[i]);
        auto* strip = new TTaskStrip(i + 1, sheet);
        static_cast<QVBoxLayout*>(sheet->layout())->addWidget(strip);
        ConnectTaskStrip(strip);
        strips->append(strip);
    }
    // The function holds a share of the list and so keeps it alive after this method returns; the
    // strips themselves belong to their sheets. All three load at each call, so a switch between
    // these pages finds them on the same asset.
    LoadTasksForAsset = [this, strips] {
        const QString id = SelectedAssetID();
        for (TTaskStrip* strip : *strips)
            strip->LoadForAsset(id);
    };
}

void TNewMain::InstallVerifyData()
{
    // Verify Data: after a copy (one asset) and from the Tools menu (every asset).
    auto makeVerifier = [this]() {
        // A new verifier for each run, so that StoppedOnError and Summary speak of that run alone.
        auto v = std::make_unique<TVerifyData>(*ZelqData());
        v->EnableMainWindow = [this](bool enabled) { setEnabled(enabled); };
        return v;
    };
    VerifyData = [this, makeVerifier](bool withSender, const QString& assetID) {
        auto v = makeVerifier();
        v->VerifyData(withSender ? this : nullptr, assetID);
    };
    VerifyAllData = [this, makeVerifier] {
        // The flag is up just while the VerifyData1 command calls this; after an import or a mass
        // edit it is down.
        const bool fromMenu = verifyFromMenu();
        auto v = makeVerifier();
        // From the menu each message is shown; after an import or a mass edit they are
        // collected into the warnings file.
        v->VerifyData1Click(fromMenu ? this : nullptr);
        // A run that stopped has said so.
        lastVerifySummary().clear();
        if (v->StoppedOnError())
            return;
        TZelqData& d = *ZelqData();
        // The count goes into the summary; without an open company it is 0 and no query is made.
        const qlonglong assets = d.absCompanyDB.IsOpen()
                                     ? d.absCompanyDB.ScalarValue(QStringLiteral("select count(*) from tblAssets")).toLongLong()
                                     : 0;
        lastVerifySummary() = v->Summary(assets);
        // From the menu the text waits in lastVerifySummary until the window has been brought up
        // to date; any other caller has it shown here.
        if (!fromMenu)
            ShowAppMessage(lastVerifySummary(), MB_ICONINFORMATION);
    };
}

void TNewMain::ConnectAssetRecordCommands()
{
    // File, Save: the asset Save button, pressed by the menu.
    if (QAction* a = Command(QStringLiteral("Save1"))) {
        connect(a, &QAction::triggered, this, [this] {
            TraceLog(QStringLiteral("TNewMain.Save1Click BEGIN"));
            // A shortcut leaves the focus in the editor: it hands its text to the record
            // (its exit), as a click on the Save button would, before the save.
            if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
                focused->clearFocus();
            btnSaveClick();
            TraceLog(QStringLiteral("TNewMain.Save1Click END"));
        });
        SetCommandBuilt(QStringLiteral("Save1"));
    }
    if (QAction* a = Command(QStringLiteral("VerifyData1"))) {
        connect(a, &QAction::triggered, this, [this] {
            TraceLog(QStringLiteral("TNewMain.VerifyData1Click BEGIN"));
            if (VerifyAllData) {
                // The destructor lowers the flag even when the run throws. Left up, it would make
                // a later import show its messages one by one.
                struct FromMenu
                {
                    FromMenu() { verifyFromMenu() = true; }
                    ~FromMenu() { verifyFromMenu() = false; }
                } fromMenu;
                VerifyAllData();
            }
            RefreshAfterModalCommand();
            UpdateButtons();
            // Empty after a run that stopped on an error, which has already told the user so.
            if (!lastVerifySummary().isEmpty())
                ShowAppMessage(lastVerifySummary(), MB_ICONINFORMATION);
            TraceLog(QStringLiteral("TNewMain.VerifyData1Click END"));
        });
        SetCommandBuilt(QStringLiteral("VerifyData1"));
    }
}
