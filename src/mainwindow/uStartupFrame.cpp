/*
 * Draws the start page with its resource buttons, installed version, recent file list and open/new
 * commands, and passes clicks on to the main window's commands. The controls can be built with the
 * page or put off until it is shown on an exposed window, painted, or asked for through a public
 * accessor. State and display are kept apart: RefreshLables gathers paths, dates and enabled flags
 * into members at any time, and ShowLables copies them into the controls once these exist.
 * EnsureBuilt joins the two for a late build, so a refresh made earlier is not lost.
 */
#include "mainwindow/uStartupFrame.h"

#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "app/uConstants.h"
#include "mainwindow/shell/uFileCommands.h"
#include "mainwindow/uNewMain.h"
#include "store/HTMLHelpViewer.h"
#include "platform/shell/uFolders.h"
#include "store/uMiscUtils.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <cmath>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Documents shipped beside the program's data, opened from the resources panel.
const char* const kManual = "Tesvarin Users Manual.pdf";
const char* const kFaq = "2024 FAQs for Tesvarin.pdf";
const char* const kImportTemplate = "Import Key for Tesvarin.XLSX";
const char* const kAssetControlTemplate = "Asset Control Data Import Template.XLSX";

// Only joins the folder and the name; whether the file exists is tested separately in
// RefreshLables.
QString shippedDocument(const QString& name)
{
    return QDir(GetSharedDataFolder()).filePath(name);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QFrame* panel(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    // Without auto fill a plain child frame would not paint its Window palette colour, and the
    // tint set below would not show.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, QColor(250, 250, 252));
    frame->setPalette(pal);
    return frame;
}
} // namespace

// The main window pointer is used unchecked by RefreshLables and the click handlers, so it must
// not be null and must outlive the page's use of it.
TStartupFrame::TStartupFrame(TNewMain* mainWindow, QWidget* parent) : QFrame(parent), m_main(mainWindow)
{
    setObjectName(QStringLiteral("StartupFrame1"));
    if (BuildWithPage)
        Build();
}

// Safe to call repeatedly: after the first build it returns at once. The late path must repeat
// what the page missed while it had no controls, namely the fitting, the stored state and the
// resize handling.
void TStartupFrame::EnsureBuilt()
{
    if (m_built)
        return;
    Build();
    // Built into a page that may be on screen already: the window's fitting first, then the
    // state the page's own steps gave it, then shown where the page is.
    if (OnBuiltLate)
        OnBuiltLate(*this);
    // Skipped when RefreshLables has not run yet, because the members would still be unset and
    // ShowLables would overwrite the built-in version text with an empty one.
    if (m_refreshed)
        ShowLables();
    CentreWorkPanel();
    FitListColumns();
    // Qt does not show a child that is added to a parent already visible, so a late-built panel
    // needs its own show. A panel built in the constructor appears together with the page.
    m_work->show();
}

// Both cases only make sure the controls exist; the event then goes on to QFrame as usual. When
// the window is not yet exposed at Show, the build waits for the first Paint.
bool TStartupFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Shown on a window already on screen: it is painted next.
        if (!m_built && window()->windowHandle() && window()->windowHandle()->isExposed())
            EnsureBuilt();
        break;
    case QEvent::Paint:
        // Painted by some other road (a picture of the window): the controls come now.
        if (!m_built) {
            EnsureBuilt();
            // The controls were created in the middle of a paint, so another one is requested to
            // draw the page with them in place.
            update();
        }
        break;
    default:
        break;
    }
    return QFrame::event(event);
}

// Const for callers, yet the first call may build every control and run OnBuiltLate. The same
// holds for FilesListView and Button.
QWidget* TStartupFrame::WorkPanel() const
{
    const_cast<TStartupFrame*>(this)->EnsureBuilt();
    return m_work;
}

QTreeWidget* TStartupFrame::FilesListView() const
{
    const_cast<TStartupFrame*>(this)->EnsureBuilt();
    return m_FilesListView;
}

void TStartupFrame::Build()
{
    // Raised before any control is made, so that an event or accessor arriving during the build,
    // or from OnBuiltLate, does not start a second one.
    m_built = true;
    // The page's work panel: its design size at most, centred by the main window.
    m_work = new QWidget(this);
    m_work->setObjectName(QStringLiteral("pnlWork"));
    m_work->resize(kWorkWidth, kWorkHeight);
    auto* outer = new QHBoxLayout(m_work);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);

    // Resources.
    QFrame* resources = panel(QStringLiteral("pnlResources"), this);
    auto* res = new QVBoxLayout(resources);
    res->addWidget(heading(QStringLiteral("RESOURCES"), resources));
    auto* support = new QLabel(QStringLiteral("Help, the manual, answers to frequent questions and the import templates."),
                               resources);
    support->setWordWrap(true);
    support->setObjectName(QStringLiteral("lblSupport"));
    res->addWidget(support);
    // The first string of each pair becomes the object name that button() searches for, so
    // renaming one here means changing the connects below and ShowLables too.
    for (const auto& [name, caption] : {std::pair{"btnOpenHelp", "OPEN HELP"}, std::pair{"btnManual", "MANUAL"},
                                        std::pair{"btnContactOnWeb", "FAQ"},
                                        std::pair{"btnEMAILTechSupport", "EMAIL TECH SUPPORT"},
                                        std::pair{"btnImportTemplate", "IMPORT TEMPLATE"},
                                        std::pair{"btnAssetControlTemplate", "ASSET CONTROL TEMPLATE"}})
        res->addWidget(AddButton(QString::fromLatin1(name), QString::fromLatin1(caption)));
    res->addStretch();
    resources->setFixedWidth(260);
    outer->addWidget(resources);

    auto* right = new QVBoxLayout;
    right->setSpacing(12);
    outer->addLayout(right, 1);

    // Installed version.
    QFrame* version = panel(QStringLiteral("pnlVersion"), this);
    auto* ver = new QHBoxLayout(version);
    m_sPanelVersion = new QLabel(QStringLiteral(" Installed version 21.0.0.0"), version);
    m_sPanelVersion->setObjectName(QStringLiteral("sPanelVersion"));
    ver->addWidget(m_sPanelVersion, 1);
    ver->addWidget(AddButton(QStringLiteral("sButtonCheckUpdate"), QStringLiteral("CHECK FOR UPDATES")));
    right->addWidget(version);

    // Recent files.
    QFrame* recent = panel(QStringLiteral("pnlRecentFiles"), this);
    auto* rec = new QVBoxLayout(recent);
    auto* title = new QHBoxLayout;
    title->addWidget(heading(QStringLiteral(" RECENT FILES"), recent));
    title->addWidget(new QLabel(QStringLiteral("(double click to open)"), recent));
    title->addStretch();
    rec->addLayout(title);
    auto* headers = new QHBoxLayout;
    headers->setSpacing(0);
    m_sPanel14 = heading(QStringLiteral(" FILE NAME"), recent);
    m_sPanel14->setObjectName(QStringLiteral("sPanel14"));
    m_sPanel12 = heading(QStringLiteral(" DATE MODIFIED"), recent);
    m_sPanel12->setObjectName(QStringLiteral("sPanel12"));
    headers->addWidget(m_sPanel14, 3);
    headers->addWidget(m_sPanel12, 2);
    // The panels get their widths when the work panel's layout runs, after the page's own
    // resize: the columns follow the panels themselves.
    m_sPanel14->installEventFilter(this);
    m_sPanel12->installEventFilter(this);
    rec->addLayout(headers);
    m_FilesListView = new QTreeWidget(recent);
    m_FilesListView->setObjectName(QStringLiteral("FilesListView"));
    m_FilesListView->setColumnCount(2);
    m_FilesListView->setHeaderLabels({QStringLiteral("FILE NAME"), QStringLiteral("DATE MODIFIED")});
    m_FilesListView->setHeaderHidden(true);  // the two header panels above stand for it
    m_FilesListView->setRootIsDecorated(false);
    m_FilesListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_FilesListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Starting widths only; FitListColumns replaces them as soon as the header panels are laid
    // out.
    m_FilesListView->setColumnWidth(0, 450);
    m_FilesListView->setColumnWidth(1, 300);
    connect(m_FilesListView, &QTreeWidget::itemDoubleClicked, this, [this] { FilesListViewDblClick(); });
    rec->addWidget(m_FilesListView, 1);
    right->addWidget(recent, 1);

    // Commands.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(AddButton(QStringLiteral("btnLastFile"), QStringLiteral("LAST FILE")));
    QPushButton* find = AddButton(QStringLiteral("btnFindFile"), QStringLiteral("FIND FILE"));
    // Hidden explicitly, so showing the panel does not bring it back. It still exists because
    // ShowLables sets its enabled state.
    find->hide();
    row->addWidget(find);
    row->addWidget(AddButton(QStringLiteral("btnOpenFile"), QStringLiteral("OPEN FILE")));
    row->addWidget(AddButton(QStringLiteral("btnNewFile"), QStringLiteral("NEW FILE")));
    right->addLayout(row);

    connect(button("btnLastFile"), &QPushButton::clicked, this, [this] { btnLastFileClick(); });
    connect(button("btnOpenFile"), &QPushButton::clicked, this, [this] { btnOpenFileClick(); });
    connect(button("btnNewFile"), &QPushButton::clicked, this, [this] { btnNewFileClick(); });
    connect(button("sButtonCheckUpdate"), &QPushButton::clicked, this, [this] { sButtonCheckUpdateClick(); });
    connect(button("btnManual"), &QPushButton::clicked, this, [this] { OpenShippedDocument(kManual); });
    // Despite its object name, this button opens the FAQ document from the shared data folder.
    connect(button("btnContactOnWeb"), &QPushButton::clicked, this, [this] { OpenShippedDocument(kFaq); });
    connect(button("btnImportTemplate"), &QPushButton::clicked, this, [this] { OpenShippedDocument(kImportTemplate); });
    connect(button("btnAssetControlTemplate"), &QPushButton::clicked, this,
            [this] { OpenShippedDocument(kAssetControlTemplate); });
    // ---- commands: the help at its contents and the maker's support mail link.
    connect(button("btnOpenHelp"), &QPushButton::clicked, this, [] { ApplicationHelpContext(1); });
    connect(button("btnEMAILTechSupport"), &QPushButton::clicked, this, [] { ShellOpenFile(SupportMailLink()); });
}

// The button starts as a child of the page, and the layout it is added to moves it to the proper
// panel. Recording it in m_buttons is what lets button() find it.
QPushButton* TStartupFrame::AddButton(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    m_buttons << b;
    return b;
}

QPushButton* TStartupFrame::Button(const QString& name) const
{
    const_cast<TStartupFrame*>(this)->EnsureBuilt();
    return button(name);
}

// Looks up without building, so it can be used inside Build and ShowLables. The match is exact and
// an unknown name gives null, which the callers here do not test for.
QPushButton* TStartupFrame::button(const QString& name) const
{
    for (QPushButton* b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// Only stores the colour; the list rows take it on at the next ShowLables.
void TStartupFrame::SetWindowColor(const QColor& color)
{
    m_windowColor = color;
}

// Works without any controls, so the reopen menu and the stored state are up to date even while
// the page is unbuilt. The controls follow at once if they exist, otherwise in EnsureBuilt.
void TStartupFrame::RefreshLables()
{
    // 1.
    m_versionText = QStringLiteral("Installed version : ") + ProgramVersion();

    // 2.
    m_paths = RecentFiles ? RecentFiles() : QStringList();
    m_dates = RecentFileDates ? RecentFileDates() : QStringList();

    // 4.
    if (QMenu* reopen = m_main->ReOpenMenu()) {
        reopen->clear();
        reopen->menuAction()->setEnabled(!m_paths.isEmpty());
        for (int i = 0; i < m_paths.size(); ++i) {
            QString caption = m_paths[i];
            // A single ampersand in a menu caption marks a shortcut key, so "A&B" is written as
            // "A&&B" to be displayed as "A&B".
            caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
            QAction* a = reopen->addAction(caption);
            a->setData(i);
            // The index is the position in m_paths at this moment. It stays matched to the list
            // because the menu is cleared and refilled on each refresh.
            connect(a, &QAction::triggered, m_main, [main = m_main, i] { main->Reopen_QIVClick(i); });
        }
    }

    // 5.
    m_LastOpenFile = m_paths.isEmpty() ? QString() : m_paths.first();

    // 6.
    m_canOpen = m_main->Command(QStringLiteral("Open1"))->isEnabled();
    // These flags are a snapshot: a command enabled or disabled later reaches the buttons only
    // through another RefreshLables.
    m_canNew = m_main->Command(QStringLiteral("New1"))->isEnabled();

    // The shipped documents: a button whose document is not installed stays disabled.
    m_docs[0] = QFileInfo::exists(shippedDocument(kManual));
    m_docs[1] = QFileInfo::exists(shippedDocument(kFaq));
    m_docs[2] = QFileInfo::exists(shippedDocument(kImportTemplate));
    m_docs[3] = QFileInfo::exists(shippedDocument(kAssetControlTemplate));
    m_refreshed = true;
    if (m_built)
        ShowLables();
}

void TStartupFrame::ShowLables()
{
    // 1.
    m_sPanelVersion->setText(m_versionText);

    // 3.
    m_FilesListView->setUpdatesEnabled(false);
    m_FilesListView->clear();
    for (int i = 0; i < m_paths.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_FilesListView,
                                         {QFileInfo(m_paths[i]).fileName(), i < m_dates.size() ? m_dates[i] : QString()});
        item->setToolTip(0, m_paths[i]);
        item->setToolTip(1, m_paths[i]);
    }
    // Pads a short list with blank rows so the striping fills the view; a longer list is not cut.
    // With 3 paths, rows 0 to 2 are files and the rows from 3 on are filler.
    while (m_FilesListView->topLevelItemCount() < kListRows)
        new QTreeWidgetItem(m_FilesListView, {QStringLiteral(" "), QStringLiteral(" ")});
    for (int i = 0; i < m_FilesListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_FilesListView->topLevelItem(i);
        // Odd rows get the fixed grey and even rows the stored window colour. If no valid colour
        // has been set, even rows keep the view's own background.
        const QColor back = (i % 2) ? QColor(241, 240, 244) : m_windowColor;
        if (back.isValid())
            for (int c = 0; c < 2; ++c)
                item->setBackground(c, back);
    }
    m_FilesListView->setUpdatesEnabled(true);

    // 5.
    button("btnLastFile")->setEnabled(!m_LastOpenFile.isEmpty());

    // 6.
    button("btnOpenFile")->setEnabled(m_canOpen);
    button("btnFindFile")->setEnabled(m_canOpen);
    button("btnNewFile")->setEnabled(m_canNew);

    button("btnManual")->setEnabled(m_docs[0]);
    button("btnContactOnWeb")->setEnabled(m_docs[1]);
    button("btnImportTemplate")->setEnabled(m_docs[2]);
    button("btnAssetControlTemplate")->setEnabled(m_docs[3]);
}

// The path is handed over before Open1 is triggered, since the command's handlers run inside
// trigger(). A file that no longer exists is not opened; the main window is asked to offer its
// removal instead.
void TStartupFrame::OpenPath(const QString& path)
{
    m_main->SetStartupOpenNameFile(path);
    if (QFileInfo::exists(path)) {
        m_main->Command(QStringLiteral("Open1"))->trigger();
        return;
    }
    m_main->OfferToRemoveRecentFile(path);
}

void TStartupFrame::FilesListViewDblClick()
{
    QTreeWidgetItem* item = m_FilesListView->currentItem();
    if (m_paths.isEmpty() || !item)
        return;
    const int row = m_FilesListView->indexOfTopLevelItem(item);
    // Filler rows lie past the end of m_paths and are ignored: with 3 paths, a double click on row
    // 3 does nothing.
    if (row < 0 || row >= m_paths.size())
        return;
    OpenPath(m_paths[row]);
}

void TStartupFrame::btnLastFileClick()
{
    if (m_LastOpenFile.isEmpty())
        return;
    OpenPath(m_LastOpenFile);
    setEnabled(true);
}

void TStartupFrame::btnOpenFileClick()
{
    m_main->Command(QStringLiteral("Open1"))->trigger();
    // Leaves the page enabled after the command returns, whatever state the command left it in.
    setEnabled(true);
}

void TStartupFrame::btnNewFileClick()
{
    m_main->Command(QStringLiteral("New1"))->trigger();
    setEnabled(true);
}

void TStartupFrame::sButtonCheckUpdateClick()
{
    // The destructor enables the page again on every way out of this method, including an
    // exception from LaunchUpdateCheck.
    struct Reenable
    {
        QWidget* w;
        ~Reenable() { w->setEnabled(true); }
    } reenable{this};
    LaunchUpdateCheck();
}

void TStartupFrame::OpenShippedDocument(const QString& fileName)
{
    // The result is not checked: a desktop that cannot open it is not an error here.
    ShellOpenFile(shippedDocument(fileName));
}

void TStartupFrame::CentreWorkPanel()
{
    if (!m_built)
        return;
    // The panel keeps its design size while the page is larger, else it takes the
    // page's; left and top put its centre a tenth of its height above the page's.
    const int w = qMin(kWorkWidth, width()), h = qMin(kWorkHeight, height());
    m_work->resize(w, h);
    const int left = w >= width() ? 0 : int(std::lround(width() / 2.0 - w / 2.0));
    // For a page 1000 high and a panel 600 high this gives 500 - 300 - 60 = 140. At a page height
    // of 650 it gives -35, which the move below raises to 0 so the panel's top stays visible.
    const int top = h >= height() ? 0 : int(std::lround(height() / 2.0 - h / 2.0 - h / 10.0));
    m_work->move(qMax(0, left), qMax(0, top));
}

void TStartupFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Before the build there is nothing to place; EnsureBuilt makes the same two calls later.
    if (!m_built)
        return;
    CentreWorkPanel();
    FitListColumns();
}

// Only watches the two header panels and passes the event on, so their own handling is unchanged.
bool TStartupFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (m_built && (watched == m_sPanel14 || watched == m_sPanel12) && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        FitListColumns();
    return QFrame::eventFilter(watched, event);
}

// Keeps the columns under their header panels, 2 pixels narrower and never negative. The second is
// also capped: a header 300 wide gives 298, one 500 wide gives 350. Needs the built controls, so
// callers check m_built or have just built.
void TStartupFrame::FitListColumns()
{
    m_FilesListView->setColumnWidth(0, qMax(0, m_sPanel14->width() - 2));
    m_FilesListView->setColumnWidth(1, qMin(350, qMax(0, m_sPanel12->width() - 2)));
}
