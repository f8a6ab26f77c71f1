/*
 * Lists a company's tasks in a grid, narrows them by check boxes and a search text or by a single
 * asset, and opens, creates and exports them. A refresh turns the filter controls into a
 * condition, stores the matching AIDs in a memory table, and lets the grid's fixed select read the
 * rows through that table. Creating or opening a task ends in TasksSaved, which drops the cached
 * asset markers, refreshes the list and emits tasksChanged. The task windows, page switches and
 * jumps to an asset or project are callbacks that the owner has to set; an empty one is skipped.
 * Reset has to run when the company file changes, because the grid source and the markers are kept
 * between calls.
 */
#include "uTasksPage.h"

#include "uSidePageExport.h"
#include "uTaskStrip.h"

#include "app/uConstants.h"
#include "platform/data/Database.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/grid/GridView.h"
#include "store/Logs.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Serve both as check box captions and as the values compared with CATEGORY, in box order. The
// refresh puts them straight into a quoted like pattern, so an entry must hold no apostrophe,
// percent sign or underscore.
const char* const kCategories[5] = {"Accounting", "Maintenance", "Inventory", "Other", "None"};
const char* const kStatuses[3] = {"Not Started", "In-Progress", "Completed"};

// The rows the list shows, chosen by the refresh with bound values; the list's select
// reads them from here, so no typed text ever becomes part of a statement.
const char* const kListKeys = "MEMORY.TaskListKeys";

// DescriptionRelated is composed here: asset A-100 described as Lathe gives "A-100 - Lathe", and a
// project gives "CIP - " and its name. The coalesce calls matter because joining a null would make
// the whole text null; an asset that is not found still shows as "A-100 - ". The limit 1 keeps the
// subquery to one row when IDs differ only in case. Result names must match the columns declared
// in ensureSource.
const char* const kListSql =
    "select t.AID, t.CREATED_DATE, t.TITLE, t.DESCRIPT, t.CATEGORY, t.STATUS, t.DUE_DATE, t.RELATED, t.Asset_ID, "
    "t.CIP_AID, case when t.RELATED = 'Specific Asset' then coalesce(t.Asset_ID, '') || ' - ' || "
    "coalesce((select a.DESCRIPT from tblAssets a where a.ASSET_ID = t.Asset_ID collate nocase limit 1), '') "
    "when t.RELATED = 'CIP Project' then 'CIP - ' || coalesce((select c.ProjectName from tblCIP c where c.AID = "
    "t.CIP_AID), '') else '' end as DescriptionRelated from tblTasks t where t.AID in (select AID from "
    "MEMORY.TaskListKeys)";

// Makes the key of the marker set. It has to be applied both when an ID is stored and when it is
// looked up, so that " ab-1 " and "AB-1" meet on the same entry.
QString Fold(const QString& s)
{
    return tgrid::FoldCase(s.trimmed());
}

} // namespace

TTasksPage::TTasksPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TasksPage"));
    auto* box = new QVBoxLayout(this);
    pnlFilters = new QWidget(this);
    pnlFilters->setObjectName(QStringLiteral("pnlTaskFilters"));
    auto* filters = new QHBoxLayout(pnlFilters);
    filters->setContentsMargins(0, 0, 0, 0);
    auto* cat = new QGroupBox(QStringLiteral("Show Category:"), pnlFilters);
    auto* catRow = new QHBoxLayout(cat);
    for (int i = 0; i < 5; ++i) {
        cbTaskCategoty[i] = new QCheckBox(QString::fromLatin1(kCategories[i]), cat);
        cbTaskCategoty[i]->setObjectName(QStringLiteral("cbTaskCategoty%1").arg(i + 1));
        cbTaskCategoty[i]->setChecked(true);
        catRow->addWidget(cbTaskCategoty[i]);
        // The clicked signal comes from the user's click and not from setChecked, so code that
        // sets these boxes has to call the refresh itself.
        connect(cbTaskCategoty[i], &QCheckBox::clicked, this, [this] { btnRefreshTasksClick(); });
    }
    filters->addWidget(cat);
    auto* st = new QGroupBox(QStringLiteral("Show Status:"), pnlFilters);
    auto* stRow = new QHBoxLayout(st);
    for (int i = 0; i < 3; ++i) {
        cbTaskStatus[i] = new QCheckBox(QString::fromLatin1(kStatuses[i]), st);
        cbTaskStatus[i]->setObjectName(QStringLiteral("cbTaskStatus%1").arg(i + 1));
        cbTaskStatus[i]->setChecked(true);
        stRow->addWidget(cbTaskStatus[i]);
        connect(cbTaskStatus[i], &QCheckBox::clicked, this, [this] { btnRefreshTasksClick(); });
    }
    filters->addWidget(st);
    filters->addWidget(new QLabel(QStringLiteral("Search"), pnlFilters));
    // Typing alone does not rebuild the list; the search text is read when Enter or the icon in
    // the field triggers a refresh, or when another filter does.
    ed_findtasks = new QLineEdit(pnlFilters);
    ed_findtasks->setObjectName(QStringLiteral("ed_findtasks"));
    QAction* find = ed_findtasks->addAction(EditButtonIcon(style()),
                                            QLineEdit::TrailingPosition);
    connect(find, &QAction::triggered, this, [this] { btnRefreshTasksClick(); });
    connect(ed_findtasks, &QLineEdit::returnPressed, this, [this] { btnRefreshTasksClick(); });
    filters->addWidget(ed_findtasks, 1);
    box->addWidget(pnlFilters);

    auto* commands = new QHBoxLayout;
    btnNewTask = new QPushButton(QStringLiteral("New Task"), this);
    btnNewTask->setObjectName(QStringLiteral("btnNewTask"));
    commands->addWidget(btnNewTask);
    mtbTasksExport = new QToolButton(this);
    mtbTasksExport->setObjectName(QStringLiteral("mtbTasksExport"));
    mtbTasksExport->setText(QStringLiteral("Export to: XLS"));
    // The button has two parts: the arrow opens the format menu, while the button itself exports
    // again in the format last chosen, held in m_exportTag.
    mtbTasksExport->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(mtbTasksExport);
    const struct { const char* caption; int tag; bool shown; } items[] = {
        {"XLS - Excel", 0, true}, {"CSV - Excel text", 1, true}, {"PDF - Adobe Acrobat", 2, false}};
    for (const auto& it : items) {
        QAction* a = menu->addAction(QString::fromLatin1(it.caption));
        a->setProperty("Tag", it.tag);
        a->setVisible(it.shown);
        // Copied so that the lambda holds its own value; the items array and the loop's reference
        // are gone once the constructor returns.
        const int tag = it.tag;
        connect(a, &QAction::triggered, this, [this, tag] { mtbTasksExportClick(tag); });
    }
    mtbTasksExport->setMenu(menu);
    connect(mtbTasksExport, &QToolButton::clicked, this, [this] { mtbTasksExportClick(m_exportTag); });
    commands->addWidget(mtbTasksExport);
    btnOpenTask = new QPushButton(QStringLiteral("Open Task"), this);
    btnOpenTask->setObjectName(QStringLiteral("btnOpenTask"));
    btnOpenTask->hide();
    btnRefreshTasks = new QPushButton(QStringLiteral("Refresh"), this);
    btnRefreshTasks->setObjectName(QStringLiteral("btnRefreshTasks"));
    btnRefreshTasks->hide();
    // Never shown: it holds the state of the asset filter. Its Tag property is 1 while the list is
    // limited to the asset ID in its text, and 0 while the filter panel applies.
    e_TaskAssetID = new QLineEdit(this);
    e_TaskAssetID->setObjectName(QStringLiteral("e_TaskAssetID"));
    e_TaskAssetID->setProperty("Tag", 0);
    e_TaskAssetID->hide();
    commands->addWidget(btnOpenTask);
    commands->addWidget(btnRefreshTasks);
    commands->addWidget(e_TaskAssetID);
    commands->addStretch();
    box->addLayout(commands);

    TasksGrid = new tgrid::GridView(this);
    TasksGrid->setObjectName(QStringLiteral("TasksGrid"));
    TasksGrid->FooterBar()->hide();  // the list has no sums
    box->addWidget(TasksGrid, 1);
    TasksGrid->OnCustomDrawCell = [this](QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
        const tgrid::GridModel* m = TasksGrid->Model();
        if (m->Column(index.column()).name != QLatin1String("DescriptionRelated"))
            return false;
        // The Related cell reads as a link.
        painter->save();
        // This cell is painted entirely here, so the selection background has to be drawn too, or
        // the cell would stand out unselected in a selected row.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.highlight());
        painter->setPen(QColor(0, 0, 255));
        painter->drawText(option.rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          m->CellText(m->PositionOfIndex(index), index.column()));
        painter->restore();
        return true;
    };

    connect(btnNewTask, &QPushButton::clicked, this, [this] { btnNewTaskClick(); });
    connect(btnOpenTask, &QPushButton::clicked, this, [this] { btnOpenTaskClick(); });
    connect(btnRefreshTasks, &QPushButton::clicked, this, [this] { btnRefreshTasksClick(); });
    connect(TasksGrid, &tgrid::GridView::cellDoubleClicked, this, [this] { btnOpenTaskClick(); });
    connect(TasksGrid, &tgrid::GridView::cellClicked, this, [this](const QModelIndex& i) {
        const tgrid::GridModel* m = TasksGrid->Model();
        const int pos = m->PositionOfIndex(i);
        // A negative position belongs to no record, so it is ruled out before the click is treated
        // as a link.
        if (pos >= 0 && m->Column(i.column()).name == QLatin1String("DescriptionRelated"))
            RelatedCellClick(pos);
    });

    // The default asks the user with Qt's dialog, which returns an empty string on cancel. The
    // member is public, so an owner can replace it without touching the export.
    SaveFileDialog = [this](const QString& filter, const QString& name) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Export"), name, filter);
    };
}

// Clearing m_sourceSet is what forces the grid to be bound again: ensureSource otherwise compares
// only the connection's address, which a newly opened file could share with the old one.
void TTasksPage::Reset()
{
    m_sourceSet = false;
    m_markersLoaded = false;
    m_assetsWithTasks.clear();
    TasksGrid->Model()->Clear();
    ClearAssetFilter();
}

// Prepares what the list's select depends on: the key table on the current connection, and the
// grid bound to that connection. Later calls on the same connection leave the user's column layout
// and sort as they are.
void TTasksPage::ensureSource()
{
    tdb::Database* db = SidePageDatabase();
    if (!db)
        return;
    // Runs before the early return below, so the key table is there on each refresh, even when the
    // grid is already bound.
    db->Execute(QStringLiteral("create table if not exists ") + QLatin1String(kListKeys) +
                QStringLiteral(" (AID INTEGER PRIMARY KEY)"));
    if (m_sourceSet && TasksGrid->Model()->Source().db == db)
        return;
    tgrid::GridSource src;
    src.db = db;
    src.selectSql = QString::fromLatin1(kListSql);
    src.keyName = QStringLiteral("AID");
    using T = tgrid::ColumnType;
    src.columns = {{QStringLiteral("AID"), T::Integer, {}, {}},          {QStringLiteral("CREATED_DATE"), T::Date, {}, {}},
                   {QStringLiteral("TITLE"), T::Text, {}, {}},           {QStringLiteral("DESCRIPT"), T::Text, {}, {}},
                   {QStringLiteral("CATEGORY"), T::Text, {}, {}},        {QStringLiteral("STATUS"), T::Text, {}, {}},
                   {QStringLiteral("DUE_DATE"), T::Date, {}, {}},        {QStringLiteral("RELATED"), T::Text, {}, {}},
                   {QStringLiteral("Asset_ID"), T::Text, {}, {}},        {QStringLiteral("CIP_AID"), T::Integer, {}, {}},
                   {QStringLiteral("DescriptionRelated"), T::Text, {}, {}}};
    TasksGrid->Model()->SetSource(std::move(src));
    // All columns are hidden first and the chosen ones shown again in array order, so AID,
    // RELATED, Asset_ID and CIP_AID stay available to the source without appearing in the list.
    TasksGrid->HideAllColumns();
    const struct { const char* name; const char* caption; int width; } shown[] = {
        {"CREATED_DATE", "Date Created", 90}, {"TITLE", "TaskTitle", 200},   {"DESCRIPT", "Description", 260},
        {"CATEGORY", "Category", 100},        {"STATUS", "Status", 100},     {"DUE_DATE", "Due Date", 90},
        {"DescriptionRelated", "Related to (click to open)", 220}};
    int p = 0;
    for (const auto& c : shown) {
        const QString name = QString::fromLatin1(c.name);
        TasksGrid->SetColumnVisible(name, true);
        TasksGrid->SetColumnCaption(name, QString::fromLatin1(c.caption));
        TasksGrid->SetColumnWidth(name, c.width);
        TasksGrid->SetColumnPosition(name, p++);
    }
    TasksGrid->SetSort({{QStringLiteral("TITLE"), false}});
    // Set last, so that an exception in the steps above makes the next refresh do the whole setup
    // again.
    m_sourceSet = true;
}

// Turns the grid's focused key into a task AID; 0 means that no task is focused, which callers
// test for before opening or focusing.
int TTasksPage::currentAid() const
{
    const qint64 key = TasksGrid->FocusedKey();
    return key > 0 ? int(key) : 0;
}

QList<int> TTasksPage::ListedAids() const
{
    QList<int> out;
    const tgrid::GridModel* m = TasksGrid->Model();
    for (int i = 0; i < m->RecordCount(); ++i)
        out << int(m->KeyAt(i));
    return out;
}

void TTasksPage::btnRefreshTasksClick()
{
    WriteLog(QStringLiteral("TNewMain.btnRefreshTasksClick BEGIN"));
    tdb::Database* db = SidePageDatabase();
    // Without a company file or its task table the list is emptied rather than left showing rows
    // of an earlier state.
    if (!db || !db->TableExists(QStringLiteral("tblTasks"))) {
        TasksGrid->Model()->Clear();
        return;
    }
    try {
        ensureSource();
        // Taken before the key table is rewritten, so the same task can get the focus back after
        // the rows are reloaded.
        const int remembered = currentAid();
        QString where;
        tdb::Params params;
        // The asset filter replaces the category, status and search conditions altogether; they
        // are hidden while it is on, and combining them would drop tasks with no visible reason.
        if (e_TaskAssetID->property("Tag").toInt() == 1) {
            where = QStringLiteral("Asset_ID = :asset collate nocase");
            params.Set(QStringLiteral("asset"), e_TaskAssetID->text());
        } else {
            QStringList cats, stats;
            for (int i = 0; i < 5; ++i)
                if (cbTaskCategoty[i]->isChecked())
                    cats << QStringLiteral("(CATEGORY like '%1')").arg(QLatin1String(kCategories[i]));
            for (int i = 0; i < 3; ++i)
                if (cbTaskStatus[i]->isChecked())
                    stats << QStringLiteral("(STATUS like '%1')").arg(QLatin1String(kStatuses[i]));
            if (cats.isEmpty()) {
                // No category chosen: nothing is listed, whatever the status and search.
                where = QStringLiteral("0");
            } else {
                // Choices within a group are joined by "or" and the groups by "and". With only
                // Completed and Maintenance ticked and no search, the condition becomes ((STATUS
                // like 'Completed')) and ((CATEGORY like 'Maintenance')).
                QStringList parts;
                // Unlike the categories, no ticked status means no status condition at all, so
                // tasks of any status pass.
                if (!stats.isEmpty())
                    parts << QStringLiteral("(") + stats.join(QStringLiteral(" or ")) + QStringLiteral(")");
                parts << QStringLiteral("(") + cats.join(QStringLiteral(" or ")) + QStringLiteral(")");
                const QString search = ed_findtasks->text();
                if (!search.isEmpty()) {
                    // Taken literally: apostrophes, percent signs and underscores match themselves.
                    parts << QStringLiteral("(instr(lower(coalesce(TITLE, '')), lower(:search)) > 0 or "
                                            "instr(lower(coalesce(DESCRIPT, '')), lower(:search)) > 0)");
                    params.Set(QStringLiteral("search"), search);
                }
                where = parts.join(QStringLiteral(" and "));
            }
        }
        // The delete and the insert belong together: if the insert throws, Commit is not reached,
        // and the grid is not refreshed from a half-built key table.
        tdb::Transaction tx(*db);
        db->Execute(QStringLiteral("delete from ") + QLatin1String(kListKeys));
        // The parentheses around the built condition keep its "or" parts from loosening the
        // RELATED test. That test holds for the asset filter as well, and a condition of 0 selects
        // no row.
        db->Execute(QStringLiteral("insert into ") + QLatin1String(kListKeys) +
                        QStringLiteral(" (AID) select AID from tblTasks where RELATED in ('Specific Asset', "
                                       "'CIP Project', 'No Related Item') and (") +
                        where + QLatin1Char(')'),
                    params);
        tx.Commit();
        TasksGrid->Refresh(false);
        if (remembered > 0)
            TasksGrid->FocusKey(remembered);
        // When the remembered task has left the list and nothing holds the focus, the first row
        // takes it, so that opening the current task still has a target.
        if (TasksGrid->FocusedKey() < 0 && TasksGrid->RecordCount() > 0)
            TasksGrid->FocusKey(TasksGrid->Model()->KeyAt(0));
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.btnRefreshTasksClick ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR, true);
    }
    WriteLog(QStringLiteral("TNewMain.btnRefreshTasksClick END"));
}

// With the default arguments the new task is related to nothing. The call relies on NewTaskWindow
// being modal: TasksSaved runs as soon as it returns, whether or not a task was saved.
void TTasksPage::btnNewTaskClick(const QString& assetID, int cipAid)
{
    WriteLog(QStringLiteral("TNewMain.btnNewTaskClick BEGIN"));
    try {
        if (!SidePageDatabase() || !NewTaskWindow)
            return;
        NewTaskWindow(assetID, cipAid);
        TasksSaved();
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        WriteLog(QStringLiteral("TNewMain.btnNewTaskClick ERROR : ") + message);
        ShowAppMessage(message, MB_ICONERROR);
    }
    WriteLog(QStringLiteral("TNewMain.btnNewTaskClick END"));
}

void TTasksPage::btnOpenTaskClick(int aid)
{
    WriteLog(QStringLiteral("TNewMain.btnOpenTaskClick BEGIN"));
    // The hidden Open button and a double click pass no AID and mean the focused row; the
    // recent-tasks menu and the asset marker pass their own.
    if (aid <= 0)
        aid = currentAid();
    if (aid > 0 && OpenTaskWindow && SidePageDatabase()) {
        try {
            OpenTaskWindow(aid);
        } catch (const std::exception& e) {
            const QString message = QString::fromStdString(e.what());
            WriteLog(QStringLiteral("TNewMain.btnOpenTaskClick ERROR : ") + message);
            ShowAppMessage(message, MB_ICONERROR);
        }
        // Stands after the try block, so the list, markers and strips are brought up to date even
        // when the task window threw.
        TasksSaved();
    }
    WriteLog(QStringLiteral("TNewMain.btnOpenTaskClick END"));
}

void TTasksPage::RelatedCellClick(int pos)
{
    tdb::Database* db = SidePageDatabase();
    const tgrid::GridModel* m = TasksGrid->Model();
    if (!db || pos < 0 || pos >= m->RecordCount())
        return;
    // What the row relates to, read from the task itself (the list fetches only shown columns).
    const std::vector<QVariantList> rows =
        db->Rows(QStringLiteral("select RELATED, Asset_ID, CIP_AID from tblTasks where AID = ?"),
                 tdb::Params::Positional({m->KeyAt(pos)}));
    // The task may have been deleted since the list was filled; the click then does nothing.
    if (rows.empty())
        return;
    const QString related = rows[0].value(0).toString().trimmed();
    // The stored RELATED text decides the target. A task with 'No Related Item' matches neither
    // branch, so its click has no effect.
    if (related == QLatin1String("Specific Asset")) {
        if (GoToAsset)
            GoToAsset(rows[0].value(1).toString().trimmed());
    } else if (related == QLatin1String("CIP Project")) {
        if (GoToCIP)
            GoToCIP(rows[0].value(2).toInt());
    }
}

// Returns true only once the file has been written. Choosing a format with run false, cancelling
// the dialog and a failed export all give false.
bool TTasksPage::mtbTasksExportClick(int tag, bool run)
{
    if (!SidePageDatabase())
        return false;
    // Stored before the file dialog opens, so a cancelled export still changes the format that the
    // button's next plain click uses.
    m_exportTag = tag;
    mtbTasksExport->setText(tag == 1 ? QStringLiteral("Export to: CSV")
                                     : tag == 2 ? QStringLiteral("Export to: PDF") : QStringLiteral("Export to: XLS"));
    if (!run)
        return false;
    const QString path = AskSidePageExportPath(tag, QStringLiteral("Tasks"), SaveFileDialog);
    if (path.isEmpty())
        return false;
    const tgrid::GridModel* m = TasksGrid->Model();
    const QStringList shown = TasksGrid->ShownColumns();
    QList<exchange::ColumnSpec> cols;
    std::vector<int> idx;
    for (const QString& name : shown) {
        const int c = m->ColumnIndex(name);
        const bool date = m->Column(c).type == tgrid::ColumnType::Date;
        cols << exchange::ColumnSpec(TasksGrid->ColumnCaption(name), date ? exchange::ValueType::Date
                                                                          : exchange::ValueType::Text,
                                     date ? 12 : 30, -1, date ? QStringLiteral("mm/dd/yyyy") : QString());
        // Kept in step with cols: entry k of both describes the same shown column, which the row
        // loop below relies on.
        idx.push_back(c);
    }
    std::vector<TSidePageExportRow> rows;
    for (int pos = 0; pos < m->RecordCount(); ++pos) {
        TSidePageExportRow r;
        for (size_t k = 0; k < idx.size(); ++k) {
            const QVariant v = m->Value(pos, idx[k]);
            if (cols[int(k)].type == exchange::ValueType::Date) {
                // Only the first ten characters are parsed, so "2024-03-05 08:30:00" yields 5
                // March 2024. An empty or unreadable date becomes a null value instead of a wrong
                // day.
                const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
                r.values << (d.isValid() ? QVariant(d) : QVariant());
            } else {
                // Other columns export the text the grid displays, not the raw value.
                r.values << m->CellText(pos, idx[k]);
            }
        }
        rows.push_back(std::move(r));
    }
    QString error;
    if (!SidePageExport(tag, path, cols, rows, QStringLiteral("Tasks"), &error)) {
        ShowAppMessage(error, MB_ICONERROR);
        return false;
    }
    return true;
}

void TTasksPage::LoadRecentTasks(QMenu* menu)
{
    // Comes before the checks, so the entries of a closed company file do not linger in the menu.
    menu->clear();
    tdb::Database* db = SidePageDatabase();
    if (!db || !db->TableExists(QStringLiteral("tblTasksHistoryOpen")) || !db->TableExists(QStringLiteral("tblTasks")))
        return;
    try {
        // The inner join leaves out history rows whose task no longer exists, so the menu offers
        // no entry for a deleted task.
        for (const QVariantList& r : db->Rows(QStringLiteral(
                 "select t.AID, t.TITLE from tblTasksHistoryOpen h join tblTasks t on t.AID = h.TASK_AID "
                 "order by h.TASK_OPENED desc"))) {
            const QString title = r.value(1).toString().trimmed();
            if (title.isEmpty())
                continue;
            QAction* a = menu->addAction(title);
            a->setProperty("Tag", r.value(0));
            const int aid = r.value(0).toInt();
            connect(a, &QAction::triggered, this, [this, aid] { btnOpenTaskClick(aid); });
        }
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TNewMain.LoadRecentTasks ERROR : ") + QString::fromStdString(e.what()));
    }
}

void TTasksPage::TasksSaved()
{
    // Dropped before the signal goes out, so that a listener asking AssetHasTasks reads the
    // markers afresh instead of getting the old answer.
    m_markersLoaded = false;
    btnRefreshTasksClick();
    emit tasksChanged();
}

void TTasksPage::loadMarkers()
{
    m_assetsWithTasks.clear();
    // Set before the query on purpose of the retry rule: if the query throws, the set stays empty
    // and later lookups do not repeat the failing read until TasksSaved or Reset clears the flag.
    m_markersLoaded = true;
    tdb::Database* db = SidePageDatabase();
    if (!db || !db->TableExists(QStringLiteral("tblTasks")))
        return;
    for (const QVariantList& r : db->Rows(QStringLiteral(
             "select distinct Asset_ID from tblTasks where RELATED = 'Specific Asset' and Asset_ID is not null")))
        m_assetsWithTasks.insert(Fold(r.value(0).toString()));
}

// Loads the markers at the first question and answers from memory afterwards. A failed load is
// only logged, and the asset then counts as having no tasks.
bool TTasksPage::AssetHasTasks(const QString& assetID)
{
    if (!m_markersLoaded) {
        try {
            loadMarkers();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TNewMain.qTasksForAssets ERROR : ") + QString::fromStdString(e.what()));
        }
    }
    return m_assetsWithTasks.contains(Fold(assetID));
}

// The number of tasks decides: none starts a new task for the asset, one opens it directly, and
// several switch to the Tasks page with the list limited to that asset.
void TTasksPage::TaskMarkerClicked(const QString& assetID)
{
    tdb::Database* db = SidePageDatabase();
    if (!db)
        return;
    if (!AssetHasTasks(assetID)) {
        // An earlier asset filter is removed first, because creating the task refreshes the list,
        // which would otherwise still be limited to the previous asset.
        ClearAssetFilter();
        btnNewTaskClick(assetID);
        return;
    }
    const std::vector<QVariantList> rows = db->Rows(
        QStringLiteral("select AID from tblTasks where Asset_ID = ? collate nocase order by AID"),
        tdb::Params::Positional({assetID}));
    // The markers are cached, so the database can hold no task for an asset that is still marked;
    // nothing is opened then.
    if (rows.empty()) {
        ClearAssetFilter();
    } else if (rows.size() == 1) {
        ClearAssetFilter();
        btnOpenTaskClick(rows.front().value(0).toInt());
    } else {
        // Must precede the refresh, which reads the filter's Tag and text to choose its condition.
        SetAssetFilter(assetID);
        if (ActivatePage)
            ActivatePage();
        btnRefreshTasksClick();
    }
}

// Changes only the filter state and the controls; the caller has to refresh the list. The panel is
// hidden because its choices have no effect while Tag is 1.
void TTasksPage::SetAssetFilter(const QString& assetID)
{
    e_TaskAssetID->setText(assetID);
    e_TaskAssetID->setProperty("Tag", 1);
    pnlFilters->setVisible(false);
    mtbTasksExport->setVisible(false);
}

// Undoes SetAssetFilter but leaves the listed rows alone, so they stay limited to the asset until
// the next refresh. The category, status and search choices were never changed and apply again
// from then on.
void TTasksPage::ClearAssetFilter()
{
    e_TaskAssetID->clear();
    e_TaskAssetID->setProperty("Tag", 0);
    pnlFilters->setVisible(true);
    mtbTasksExport->setVisible(true);
}
