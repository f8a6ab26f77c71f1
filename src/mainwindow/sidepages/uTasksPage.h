#pragma once
// The "Tasks" page: the company's tasks as a list filtered by category, status and a
// search text (or by one asset, from the asset grid's task marker), the commands that
// open the task window, the recent-tasks menu and the export of the list.
#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace tgrid {
class GridView;
}

class TTasksPage : public QWidget
{
    Q_OBJECT
public:
    explicit TTasksPage(QWidget* parent = nullptr);

    // ---- what the main window supplies
    // The task window: a new task related to an asset or a project (neither: nothing),
    // and an existing task. Both show the one task window of the run modally.
    std::function<void(const QString& assetID, int cipAid)> NewTaskWindow;
    std::function<void(int aid)> OpenTaskWindow;
    // The Related cell: locate the asset and show "&General Asset Data"; show "&CIP" with
    // the project focused and open it.
    std::function<void(const QString& assetID)> GoToAsset;
    std::function<void(int cipAid)> GoToCIP;
    // Makes the Tasks page the active page.
    std::function<void()> ActivatePage;
    // The export file dialog (filter, suggested name); empty: cancelled.
    std::function<QString(const QString& filter, const QString& name)> SaveFileDialog;

    // ---- commands
    // Rebuilds the list from the filters (also after the task window closes).
    void btnRefreshTasksClick();
    // A new task related to the asset or project given, then the list refreshed.
    void btnNewTaskClick(const QString& assetID = QString(), int cipAid = 0);
    // Opens a task (the list's current one when aid is 0), then refreshes the list.
    void btnOpenTaskClick(int aid = 0);
    // A click on the "Related to" cell of a row.
    void RelatedCellClick(int pos);
    // Export of the list: 0 XLSX, 1 CSV (2, PDF, is not offered). With run false only the
    // button's format is chosen.
    bool mtbTasksExportClick(int tag, bool run = true);
    // Rebuilds the recent-tasks menu (newest first).
    void LoadRecentTasks(QMenu* menu);
    // The asset grid's task marker: whether an asset has tasks, and a click on it.
    bool AssetHasTasks(const QString& assetID);
    void TaskMarkerClicked(const QString& assetID);
    // The asset filter set by the task marker; cleared when the page is left.
    void SetAssetFilter(const QString& assetID);
    void ClearAssetFilter();
    // Forgets what it read of the company file (a file closed or opened).
    void Reset();
    // The task window saved, cancelled or deleted a task: the markers are read again,
    // the list rebuilt and the strips told.
    void TasksSaved();

    // The list's AIDs in shown order.
    QList<int> ListedAids() const;

    tgrid::GridView* TasksGrid = nullptr;
    QCheckBox* cbTaskCategoty[5] = {};
    QCheckBox* cbTaskStatus[3] = {};
    QLineEdit* ed_findtasks = nullptr;
    QPushButton* btnNewTask = nullptr;
    QToolButton* mtbTasksExport = nullptr;
    QPushButton* btnOpenTask = nullptr;
    QPushButton* btnRefreshTasks = nullptr;
    QLineEdit* e_TaskAssetID = nullptr;
    QWidget* pnlFilters = nullptr;

signals:
    // A task was added, changed or deleted (the strips and markers reload).
    void tasksChanged();

private:
    void ensureSource();
    void loadMarkers();
    int currentAid() const;

    bool m_sourceSet = false;
    bool m_markersLoaded = false;
    QSet<QString> m_assetsWithTasks;  // folded asset IDs
    int m_exportTag = 0;
};
