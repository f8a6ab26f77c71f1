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

enum SidePage { kTasks = 0, kGeneral = 2, kFileCab = 5, kNotes = 6, kCIP = 7 };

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
    w.ListTasksTitle().clear();
    w.ListTasksDescription().clear();
    tdb::Database* db = SidePageDatabase();
    if (!db || !db->TableExists(QStringLiteral("tblTasks")))
        return;
    for (const QVariantList& r : db->Rows(QStringLiteral("select TITLE, DESCRIPT from tblTasks order by DESCRIPT, AID"))) {
        w.ListTasksTitle() << r.value(0).toString().trimmed();
        w.ListTasksDescription() << r.value(1).toString().trimmed();
    }
}

} // namespace

void TNewMain::InstallSidePages()
{
    m_tasksPage = new TTasksPage(m_pcMain->widget(kTasks));
    Sheet(m_pcMain, kTasks, m_tasksPage);
    m_fileCabinet = new TFileCabinet(m_pcMain->widget(kFileCab));
    Sheet(m_pcMain, kFileCab, m_fileCabinet);
    m_notesPage = new TNotesPage(m_pcMain->widget(kNotes));
    Sheet(m_pcMain, kNotes, m_notesPage);
    m_cipPage = new TCIPPage(m_pcMain->widget(kCIP));
    Sheet(m_pcMain, kCIP, m_cipPage);

    auto current = [this] { return SelectedAssetID(); };
    m_notesPage->CurrentAssetID = current;
    m_notesPage->CopyAllNotesToAssets = [this](const QString& id) {
        CopyAllNotesToAssets(id);
        if (m_assetGrid && m_assetGrid->cxGrid()->Model()->HasSource())
            m_assetGrid->cxGrid()->Refresh(true);
    };
    m_fileCabinet->CurrentAssetID = current;
    m_fileCabinet->StatusText = [this](const QString& text) { DisplayStatus(text); };
    m_fileCabinet->ActivatePage = [this] { SetActivePageIndex(kFileCab); };
    m_fileCabinet->InstallDropTarget(this);

    // The one task window of the run, made when first needed.
    auto form = std::make_shared<QPointer<TFormTask>>();
    auto taskForm = [this, form]() -> TFormTask& {
        if (!*form) {
            *form = new TFormTask(*ZelqData(), this);
            (*form)->setObjectName(QStringLiteral("FormTask"));
            // The strips and markers follow a save at once, not only when the window closes.
            (*form)->OnTasksChanged = [this] { m_tasksPage->TasksSaved(); };
            (*form)->OnGoToAsset = [this](const QString& id) {
                SetSelectedAssetID(id);
                if (m_pcMain->isTabEnabled(kGeneral))
                    SetActivePageIndex(kGeneral);
            };
            (*form)->OnGoToCIP = [this](int aid) {
                SetActivePageIndex(kCIP);
                m_cipPage->Refresh();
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
    m_tasksPage->GoToCIP = [this](int aid) {
        SetActivePageIndex(kCIP);
        m_cipPage->Refresh();
        if (m_cipPage->FocusProject(aid))
            m_cipPage->btnNewCIPClick(false);
    };
    m_tasksPage->ActivatePage = [this] { SetActivePageIndex(kTasks); };
    btnRefreshTasksClick = [this] { m_tasksPage->btnRefreshTasksClick(); };
    LoadTasksForItemGridCIPs = [this] {
        if (auto* recent = m_sToolBar1->findChild<QToolButton*>(QStringLiteral("mtbRecentTasks")))
            m_tasksPage->LoadRecentTasks(recent->menu());
        m_cipPage->TaskStrip()->LoadForCIP(m_cipPage->FocusedAid() > 0 ? m_cipPage->FocusedAid() : 0);
        LoadTasksForList(*this);
    };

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

    // The strips of these pages open the task window; the list, the strips, the markers
    // and the recent-tasks menu follow every change.
    for (TTaskStrip* strip : {m_notesPage->TaskStrip(), m_fileCabinet->TaskStrip(), m_cipPage->TaskStrip()})
        ConnectTaskStrip(strip);
    connect(m_tasksPage, &TTasksPage::tasksChanged, this, [this] {
        for (TTaskStrip* strip : findChildren<TTaskStrip*>()) {
            if (strip->CipAid() > 0)
                strip->LoadForCIP(strip->CipAid());
            else if (!strip->AssetID().isEmpty())
                strip->LoadForAsset(strip->AssetID());
        }
        if (auto* recent = m_sToolBar1->findChild<QToolButton*>(QStringLiteral("mtbRecentTasks")))
            m_tasksPage->LoadRecentTasks(recent->menu());
        if (m_assetGrid)
            m_assetGrid->cxGrid()->Tree()->viewport()->update();
        LoadTasksForList(*this);
    });
    connect(m_cipPage, &TCIPPage::projectsChanged, this, [this] {
        if (m_pcMain->currentIndex() == kTasks)
            m_tasksPage->btnRefreshTasksClick();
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
            int left = at.x() + 1;
            if (left + popup->width() > right)
                left = at.x() - popup->width() - 1;
            popup->ShowNotes(title, notes, QPoint(left, at.y() + 151));
        };
    }

    // The switch of the task-marker column on the grid's toolbar.
    if (m_assetGrid) {
        QWidget* bar = m_assetGrid->findChild<QWidget*>(QStringLiteral("tbrGrid"));
        if (auto* row = bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr) {
            auto* slider = new QToolButton(bar);
            slider->setObjectName(QStringLiteral("SliderTasks"));
            slider->setCheckable(true);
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
                if (!grid->HasColumn(QStringLiteral("ImageTask")))
                    return;
                if (on)
                    grid->SetColumnPosition(QStringLiteral("ImageTask"), 0);
                grid->SetColumnVisible(QStringLiteral("ImageTask"), on);
            });
        }
    }

    connect(m_pcMain, &QTabWidget::currentChanged, this, [this](int index) { SidePageChanged(index); });
    connect(m_layers, &QStackedWidget::currentChanged, this, [this] { EnableSidePages(); });
    m_sidePrevPage = m_pcMain->currentIndex();
    EnableSidePages();
}

void TNewMain::ConnectTaskStrip(TTaskStrip* strip)
{
    connect(strip, &TTaskStrip::openTask, this, [this](int aid) { m_tasksPage->btnOpenTaskClick(aid); });
    connect(strip, &TTaskStrip::newTask, this, [this, strip] {
        if (strip->CipAid() > 0)
            m_tasksPage->btnNewTaskClick(QString(), int(strip->CipAid()));
        else
            m_tasksPage->btnNewTaskClick(strip->AssetID().isEmpty() ? SelectedAssetID() : strip->AssetID());
    });
}

void TNewMain::EnableSidePages()
{
    TZelqData* d = ZelqData();
    const bool open = d && d->absCompanyDB.IsOpen() && FrontLayer() == m_MainPanel;
    for (int index : {int(kTasks), int(kFileCab), int(kNotes), int(kCIP)})
        m_pcMain->setTabEnabled(index, open);
    auto* recent = m_sToolBar1->findChild<QToolButton*>(QStringLiteral("mtbRecentTasks"));
    if (recent)
        recent->setEnabled(open);
    m_tasksPage->Reset();
    m_cipPage->Reset();
    if (!open) {
        m_ListTasksTitle.clear();
        m_ListTasksDescription.clear();
        return;
    }
    if (recent)
        m_tasksPage->LoadRecentTasks(recent->menu());
    LoadTasksForList(*this);
    SidePageChanged(m_pcMain->currentIndex());
}

void TNewMain::SidePageChanged(int index)
{
    const int previous = m_sidePrevPage;
    m_sidePrevPage = index;
    if (previous == kTasks && index != kTasks)
        m_tasksPage->ClearAssetFilter();
    if (previous == kNotes && index != kNotes)
        m_notesPage->SavePendingNotes();
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return;
    if (QWidget* page = m_pcMain->widget(index))
        m_pcMain->setProperty("helpContext", page->property("helpContext"));
    switch (index) {
    case kTasks: m_tasksPage->btnRefreshTasksClick(); break;
    case kFileCab: m_fileCabinet->FileCabShow(); break;
    case kNotes: m_notesPage->LoadForAsset(); break;
    case kCIP: m_cipPage->Refresh(); break;
    default: break;
    }
}

void TNewMain::AddNotesPage(const QString& title, const QString& text)
{
    if (m_notesPage->AssetID().compare(SelectedAssetID(), Qt::CaseInsensitive) != 0)
        m_notesPage->LoadForAsset();
    m_notesPage->AddNotesPage(title, text);
}

void TNewMain::SavePendingNotes()
{
    m_notesPage->SavePendingNotes();
}

void TNewMain::AddLinks(const QStringList& files)
{
    m_fileCabinet->AddLinks(files);
}

void TNewMain::FileCabShow()
{
    m_fileCabinet->FileCabShow();
}
