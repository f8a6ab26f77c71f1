// The main window's side pages: notes, file cabinet, tasks and construction in
// progress, put into the page control and tied to the asset grid, the toolbar's
// "Recent Tasks" and the task and project windows.
#include "mainwindow/uNewMain.h"

#include "uCIPPage.h"
#include "uFileCabinet.h"
#include "uNotesPage.h"
#include "uTaskStrip.h"
#include "uTasksPage.h"

#include "app/uAppProps.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uNotesForm.h"
#include "platform/data/Database.h"
#include "platform/widgets/grid/GridView.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "tools/uCIP.h"
#include "tools/uCIPService.h"
#include "tools/uTasks.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The values are positions in the page control, used with widget(), setTabEnabled() and
// currentIndex(), so they must follow the order of its tabs.
enum SidePage { kTasks = 0, kGeneral = 2, kFileCab = 5, kNotes = 6, kCIP = 7 };

// The tab at this index must already exist. A widget takes only one layout, so this runs once per
// sheet; the null checks in EnsureSidePage see to that.
QWidget* Sheet(QTabWidget* pc, int index, QWidget* page)
{
    QWidget* sheet = pc->widget(index);
    auto* box = new QVBoxLayout(sheet);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    return sheet;
}

// Every task's title and description, in description order (the main window's two
// parallel lists).
void LoadTasksForList(TNewMain& w)
{
    // Clearing comes before the checks, so a closed company or a missing task table leaves both
    // lists empty instead of showing old tasks.
    w.ListTasksTitle().clear();
    w.ListTasksDescription().clear();
    tdb::Database* db = SidePageDatabase();
    if (!db || !db->TableExists(QStringLiteral("tblTasks")))
        return;
    // Each row adds one entry to both lists, so the same index means the same task in both. AID
    // settles the order of equal descriptions.
    for (const QVariantList& r : db->Rows(QStringLiteral("select TITLE, DESCRIPT from tblTasks order by DESCRIPT, AID"))) {
        w.ListTasksTitle() << r.value(0).toString().trimmed();
        w.ListTasksDescription() << r.value(1).toString().trimmed();
    }
}

} // namespace

namespace {
// Files dropped on the window go to the file cabinet, which is built for them when not yet.
class TCabinetDropTarget : public QObject
{
public:
    // The window is the QObject parent and deletes this object, which is why the caller keeps no
    // pointer to it.
    TCabinetDropTarget(QWidget* window, std::function<QObject*()> cabinet)
        : QObject(window), m_cabinet(std::move(cabinet))
    {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        // The cabinet is asked for only on drag and drop events, because asking builds the page.
        // Testing it for other events would build it at the window's first event. When there is no
        // cabinet, the event takes its normal way.
        if (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop)
            if (QObject* cabinet = m_cabinet())
                return cabinet->eventFilter(watched, event);
        return false;
    }

private:
    std::function<QObject*()> m_cabinet;
};
} // namespace

// Building on demand changes members, hence the const_cast. Once the page exists the call only
// returns it. The result is null when the page could not be built for lack of the data object, and
// the other two accessors below behave the same way.
TNotesPage* TNewMain::NotesPage() const
{
    const_cast<TNewMain*>(this)->EnsureSidePage(kNotes);
    return m_notesPage;
}

TFileCabinet* TNewMain::FileCabinet() const
{
    const_cast<TNewMain*>(this)->EnsureSidePage(kFileCab);
    return m_fileCabinet;
}

TCIPPage* TNewMain::CIPPage() const
{
    const_cast<TNewMain*>(this)->EnsureSidePage(kCIP);
    return m_cipPage;
}

// The notes, file cabinet and CIP pages are built when first shown or first needed.
void TNewMain::EnsureSidePage(int index)
{
    TZelqData* d = ZelqData();
    if (!d)
        return;
    QWidget* sheet = m_pcMain->widget(index);
    switch (index) {
    case kFileCab: {
        // A page that exists returns here and so also skips the fitting and button update at the
        // end, which are meant for a new page only.
        if (m_fileCabinet)
            return;
        m_fileCabinet = new TFileCabinet(sheet);
        Sheet(m_pcMain, kFileCab, m_fileCabinet);
        // The callbacks ask the main window at the moment of the call, so the page follows the
        // current selection without being told of each change.
        m_fileCabinet->CurrentAssetID = [this] { return SelectedAssetID(); };
        m_fileCabinet->StatusText = [this](const QString& text) { DisplayStatus(text); };
        m_fileCabinet->ActivatePage = [this] { SetActivePageIndex(kFileCab); };
        ConnectTaskStrip(m_fileCabinet->TaskStrip());
        break;
    }
    case kNotes: {
        if (m_notesPage)
            return;
        m_notesPage = new TNotesPage(sheet);
        Sheet(m_pcMain, kNotes, m_notesPage);
        m_notesPage->CurrentAssetID = [this] { return SelectedAssetID(); };
        m_notesPage->CopyAllNotesToAssets = [this](const QString& id) {
            CopyAllNotesToAssets(id);
            // The grid is refreshed only when its model has a source; without one there is nothing
            // to read again.
            if (m_assetGrid && m_assetGrid->cxGrid()->Model()->HasSource())
                m_assetGrid->cxGrid()->Refresh(true);
        };
        ConnectTaskStrip(m_notesPage->TaskStrip());
        break;
    }
    case kCIP: {
        if (m_cipPage)
            return;
        m_cipPage = new TCIPPage(sheet);
        Sheet(m_pcMain, kCIP, m_cipPage);
        // The project window lives on the stack for the length of exec(). Its two callbacks hold
        // it by reference and must not be kept beyond that. Each one reads the window's task list
        // again as soon as the task command returns.
        m_cipPage->ProjectWindow = [this](int aid) {
            TfrmCIP project(*ZelqData(), this);
            project.iCIP = aid;
            // The window's own task strip goes to the same task commands.
            project.OnNewTask = [this, &project](int cipAid) {
                m_tasksPage->btnNewTaskClick(QString(), cipAid);
                project.LoadTasksForCIPItem();
            };
            project.OnOpenTask = [this, &project](int taskAid) {
                m_tasksPage->btnOpenTaskClick(taskAid);
                project.LoadTasksForCIPItem();
            };
            project.exec();
        };
        m_cipPage->ServiceWindow = [this](int aid) { return ShowCIPService(*ZelqData(), aid, this); };
        m_cipPage->AfterPlacement = [this] {
            if (m_assetGrid && m_assetGrid->cxGrid()->Model()->HasSource())
                m_assetGrid->cxGrid()->Refresh(true);
        };
        ConnectTaskStrip(m_cipPage->TaskStrip());
        // The task list is refreshed here only while it is in front. When it is hidden,
        // SidePageChanged refreshes it the next time it is shown.
        connect(m_cipPage, &TCIPPage::projectsChanged, this, [this] {
            if (m_pcMain->currentIndex() == kTasks)
                m_tasksPage->btnRefreshTasksClick();
        });
        // As the last change of the working layer left the page.
        m_cipPage->Reset();
        break;
    }
    // Tasks and the asset pages are not built here, so they must not reach the steps below.
    default:
        return;
    }
    if (m_windowCreated) {
        // The start's fitting, and a sheet already shown shows what was put on it.
        SetPartFonts(sheet);
        // Qt does not show a child added to a parent that is already visible, so the sheet's
        // direct children are shown by hand, and deeper ones follow their parents. A child that is
        // hidden with the explicit flag set was hidden on purpose and stays so; a new child is
        // hidden without that flag.
        if (sheet->isVisible())
            for (QWidget* w : sheet->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (!(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
                    w->show();
    }
    m_editors.clear();
    KeepButtonWidgets();
    if (m_windowCreated) {
        // The enabling UpdateButtons gives the page's buttons; the other pages keep theirs.
        m_catchUpSheets = {sheet};
        // The sheet list is filled for this one call and emptied straight after, so that later
        // calls of UpdateButtons do not run with it.
        UpdateButtons();
        m_catchUpSheets.clear();
    }
}

void TNewMain::InstallSidePages()
{
    // The tasks page is built at once and must come first: the strips, EnableSidePages and
    // SidePageChanged use m_tasksPage without a null check.
    m_tasksPage = new TTasksPage(m_pcMain->widget(kTasks));
    Sheet(m_pcMain, kTasks, m_tasksPage);
    new TCabinetDropTarget(this, [this]() -> QObject* { return FileCabinet(); });
    // With the flag set, all three pages are built now; otherwise each waits for its accessor or
    // EnsureSidePage.
    if (BuildPagesWithWindow)
        for (int index : {int(kFileCab), int(kNotes), int(kCIP)})
            EnsureSidePage(index);

    // The one task window of the run, made when first needed.
    auto form = std::make_shared<QPointer<TFormTask>>();
    // The lambda is copied into both window callbacks, and the shared pointer makes the copies use
    // one holder, so a new task and an opened task appear in the same window. The QPointer inside
    // turns null if the window is destroyed, and the next call then makes a new one.
    auto taskForm = [this, form]() -> TFormTask& {
        if (!*form) {
            *form = new TFormTask(*ZelqData(), this);
            (*form)->setObjectName(QStringLiteral("FormTask"));
            // The strips and markers follow a save at once, not only when the window closes.
            (*form)->OnTasksChanged = [this] { m_tasksPage->TasksSaved(); };
            (*form)->OnGoToAsset = [this](const QString& id) {
                // The asset is selected in any case; the page changes only if the general tab is
                // enabled.
                SetSelectedAssetID(id);
                if (m_pcMain->isTabEnabled(kGeneral))
                    SetActivePageIndex(kGeneral);
            };
            (*form)->OnGoToCIP = [this](int aid) {
                // The order matters: the page is brought to front, then its list is read again,
                // and only then is the project looked up, so that a recently added one can be
                // found. CIPPage() also builds the page, which lets the next lines use m_cipPage
                // directly.
                SetActivePageIndex(kCIP);
                CIPPage()->Refresh();
                if (m_cipPage->FocusProject(aid))
                    m_cipPage->btnNewCIPClick(false);
            };
        }
        return **form;
    };
    m_tasksPage->NewTaskWindow = [taskForm](const QString& assetID, int cipAid) {
        taskForm().OpenNewTask(assetID, cipAid);
    };
    m_tasksPage->OpenTaskWindow = [taskForm](int aid) { taskForm().OpenTask(aid); };
    m_tasksPage->GoToAsset = [this](const QString& id) {
        SetSelectedAssetID(id);
        if (m_pcMain->isTabEnabled(kGeneral))
            SetActivePageIndex(kGeneral);
    };
    // These are the same steps as the task window's OnGoToCIP above, here started from the tasks
    // page; a change to one belongs in the other too.
    m_tasksPage->GoToCIP = [this](int aid) {
        SetActivePageIndex(kCIP);
        CIPPage()->Refresh();
        if (m_cipPage->FocusProject(aid))
            m_cipPage->btnNewCIPClick(false);
    };
    m_tasksPage->ActivatePage = [this] { SetActivePageIndex(kTasks); };
    btnRefreshTasksClick = [this] { m_tasksPage->btnRefreshTasksClick(); };
    LoadTasksForItemGridCIPs = [this] {
        if (auto* recent = m_sToolBar1->findChild<QToolButton*>(QStringLiteral("mtbRecentTasks")))
            m_tasksPage->LoadRecentTasks(recent->menu());
        // Without a focused project the strip is loaded for 0. It then has neither a project nor
        // an asset, and the change handler below passes it over.
        CIPPage()->TaskStrip()->LoadForCIP(m_cipPage->FocusedAid() > 0 ? m_cipPage->FocusedAid() : 0);
        LoadTasksForList(*this);
    };

    // The strips of the notes, file cabinet and CIP pages open the task window (they are
    // tied when their pages are built); the list, the strips, the markers and the
    // recent-tasks menu follow every change.
    connect(m_tasksPage, &TTasksPage::tasksChanged, this, [this] {
        // Each strip is reloaded by its own key. Loading for an asset clears the project and the
        // other way round, so at most one key is set, and a strip with none is left alone.
        for (TTaskStrip* strip : findChildren<TTaskStrip*>()) {
            if (strip->CipAid() > 0)
                strip->LoadForCIP(strip->CipAid());
            else if (!strip->AssetID().isEmpty())
                strip->LoadForAsset(strip->AssetID());
        }
        if (auto* recent = m_sToolBar1->findChild<QToolButton*>(QStringLiteral("mtbRecentTasks")))
            m_tasksPage->LoadRecentTasks(recent->menu());
        // Only a repaint is asked for, so that the task markers are drawn anew; the grid's rows
        // are not read again.
        if (m_assetGrid)
            m_assetGrid->cxGrid()->Tree()->viewport()->update();
        LoadTasksForList(*this);
    });
    if (auto* recent = m_sToolBar1->findChild<QToolButton*>(QStringLiteral("mtbRecentTasks"))) {
        recent->setToolTip(QStringLiteral("Recent Tasks"));
        // Pressing the button itself drops the list down.
        connect(recent, &QToolButton::clicked, recent, &QToolButton::showMenu);
    }

    // The asset grid's task marker and notes pop-up.
    if (m_assetGrid) {
        m_assetGrid->AssetHasTasks = [this](const QString& id) { return m_tasksPage->AssetHasTasks(id); };
        m_assetGrid->TaskMarkerClicked = [this](const QString& id) { m_tasksPage->TaskMarkerClicked(id); };
        m_assetGrid->ShowNotesPopup = [this](const QString& title, const QString& notes, bool show) {
            TNotesForm* popup = NotesForm();
            if (!popup)
                return;
            if (!show) {
                popup->hide();
                return;
            }
            // Beside the pointer, kept inside the grid's right edge, and below it.
            const QPoint at = QCursor::pos();
            const int right = m_assetGrid->mapToGlobal(QPoint(m_assetGrid->width(), 0)).x();
            // With the grid's right edge at 1000 and a pop-up 300 wide, a pointer at 600 gives
            // left 601, which ends at 901 and fits. A pointer at 800 would end at 1101, so the
            // pop-up flips to the other side, at 499.
            int left = at.x() + 1;
            if (left + popup->width() > right)
                left = at.x() - popup->width() - 1;
            popup->ShowNotes(title, notes, QPoint(left, at.y() + 151));
        };
    }

    // The switch of the task-marker column on the grid's toolbar.
    if (m_assetGrid) {
        // The bar is found by object name and must have a horizontal layout; otherwise the switch
        // is left out and the rest works without it.
        QWidget* bar = m_assetGrid->findChild<QWidget*>(QStringLiteral("tbrGrid"));
        if (auto* row = bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr) {
            auto* slider = new QToolButton(bar);
            slider->setObjectName(QStringLiteral("SliderTasks"));
            slider->setCheckable(true);
            // Checked before the toggled signal is connected, so setting the start state writes no
            // log line and changes neither the stored setting nor the column.
            slider->setChecked(true);
            slider->setText(QStringLiteral("Tasks"));
            slider->setToolTip(QStringLiteral("Tasks column on/off"));
            row->addWidget(slider);
            connect(slider, &QToolButton::toggled, this, [this, slider](bool on) {
                WriteLog(QStringLiteral("TNewMain.SliderTasksChanging"));
                if (TAppProps* props = AppProps())
                    props->SliderTasks = on;
                slider->setText(on ? QStringLiteral("Tasks") : QStringLiteral("OFF Tasks"));
                tgrid::GridView* grid = m_assetGrid->cxGrid();
                // The setting and the button's text have changed by now, so they hold even when
                // the grid has no such column at the moment.
                if (!grid->HasColumn(QStringLiteral("ImageTask")))
                    return;
                // Switching on puts the column at position 0 again, wherever it stood before it
                // was hidden.
                if (on)
                    grid->SetColumnPosition(QStringLiteral("ImageTask"), 0);
                grid->SetColumnVisible(QStringLiteral("ImageTask"), on);
            });
        }
    }

    connect(m_pcMain, &QTabWidget::currentChanged, this, [this](int index) { SidePageChanged(index); });
    connect(m_layers, &QStackedWidget::currentChanged, this, [this] { EnableSidePages(); });
    // The previous page must be known before EnableSidePages runs, because that can end in
    // SidePageChanged, which compares against it. The direct call is needed since the signals
    // connected above report later changes only, not the present state.
    m_sidePrevPage = m_pcMain->currentIndex();
    EnableSidePages();
}

void TNewMain::ConnectTaskStrip(TTaskStrip* strip)
{
    connect(strip, &TTaskStrip::openTask, this, [this](int aid) { m_tasksPage->btnOpenTaskClick(aid); });
    connect(strip, &TTaskStrip::newTask, this, [this, strip] {
        // A strip showing a project passes its AID and no asset. Otherwise its own asset is used,
        // and the selected asset only when the strip has none.
        if (strip->CipAid() > 0)
            m_tasksPage->btnNewTaskClick(QString(), int(strip->CipAid()));
        else
            m_tasksPage->btnNewTaskClick(strip->AssetID().isEmpty() ? SelectedAssetID() : strip->AssetID());
    });
}

void TNewMain::EnableSidePages()
{
    TZelqData* d = ZelqData();
    // The pages are usable only with a company open and the main panel as the front layer, so a
    // change of layer alone can disable them.
    const bool open = d && d->absCompanyDB.IsOpen() && FrontLayer() == m_MainPanel;
    for (int index : {int(kTasks), int(kFileCab), int(kNotes), int(kCIP)})
        m_pcMain->setTabEnabled(index, open);
    auto* recent = m_sToolBar1->findChild<QToolButton*>(QStringLiteral("mtbRecentTasks"));
    if (recent)
        recent->setEnabled(open);
    m_tasksPage->Reset();
    // The member is tested instead of calling CIPPage(), which would build the page just to reset
    // it.
    if (m_cipPage)
        m_cipPage->Reset();
    if (!open) {
        m_ListTasksTitle.clear();
        m_ListTasksDescription.clear();
        return;
    }
    if (recent)
        m_tasksPage->LoadRecentTasks(recent->menu());
    LoadTasksForList(*this);
    // Resetting and enabling load no page by themselves. Running the page change for the current
    // index fills the page in front; when it is also the previous one, the steps for leaving a
    // page are skipped.
    SidePageChanged(m_pcMain->currentIndex());
}

void TNewMain::SidePageChanged(int index)
{
    // The old index is read before it is overwritten, and both happen ahead of the company check
    // so that the tracking stays right without a company. Going from tasks to notes, previous is 0
    // and index is 6: the asset filter is cleared, then the notes are loaded.
    const int previous = m_sidePrevPage;
    m_sidePrevPage = index;
    if (previous == kTasks && index != kTasks)
        m_tasksPage->ClearAssetFilter();
    if (previous == kNotes && index != kNotes && m_notesPage)
        m_notesPage->SavePendingNotes();
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    // The page control takes over the help context of the sheet in front, so help asked for at the
    // control fits the visible page.
    if (QWidget* page = m_pcMain->widget(index))
        m_pcMain->setProperty("helpContext", page->property("helpContext"));
    switch (index) {
    // The accessors build a page the first time it is shown, so the members must not be used here
    // in their place.
    case kTasks: m_tasksPage->btnRefreshTasksClick(); break;
    case kFileCab: FileCabinet()->FileCabShow(); break;
    case kNotes: NotesPage()->LoadForAsset(); break;
    case kCIP: CIPPage()->Refresh(); break;
    default: break;
    }
}

void TNewMain::AddNotesPage(const QString& title, const QString& text)
{
    // The notes page may still hold another asset, and the new page would then be added there. It
    // is loaded again only if the IDs differ; "a100" and "A100" count as the same asset.
    if (NotesPage()->AssetID().compare(SelectedAssetID(), Qt::CaseInsensitive) != 0)
        m_notesPage->LoadForAsset();
    m_notesPage->AddNotesPage(title, text);
}

void TNewMain::SavePendingNotes()
{
    // A notes page not built yet holds nothing pending.
    if (m_notesPage)
        m_notesPage->SavePendingNotes();
}

void TNewMain::AddLinks(const QStringList& files)
{
    // Going through the accessor lets links be added before the cabinet has ever been shown.
    FileCabinet()->AddLinks(files);
}

void TNewMain::FileCabShow()
{
    FileCabinet()->FileCabShow();
}
