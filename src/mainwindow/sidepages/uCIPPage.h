#pragma once
// The "&CIP" page: every construction-in-progress project with its total and remaining
// cost, the invoices of the focused project under it, and the commands that create,
// edit, delete, filter, export and place projects into service.
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QPushButton;
class QToolButton;
class TTaskStrip;

namespace tgrid {
class GridView;
}

class TCIPPage : public QWidget
{
    Q_OBJECT
public:
    explicit TCIPPage(QWidget* parent = nullptr);

    // ---- what the main window supplies
    // The project window (cipAid < 0: a new project); the placement window.
    std::function<void(int cipAid)> ProjectWindow;
    std::function<bool(int cipAid)> ServiceWindow;
    // After assets were placed (the main window moves to the last asset).
    std::function<void()> AfterPlacement;
    // The export file dialog (filter, suggested name); empty: cancelled.
    std::function<QString(const QString& filter, const QString& name)> SaveFileDialog;

    // Reloads the projects (keeping the focused one) and the invoices of the focused one.
    void Refresh();
    void Reset();
    void UpdateButtons();

    // ---- commands
    void btnNewCIPClick(bool isNew);
    void btnDeleteCIPClick();
    void btnServiceCIPClick();
    void btnExpandCIPClick(bool collapse);
    void btnShowCIPClick(int tag);
    bool btnExportCIPClick(int tag, bool run = true);
    void btnFirstCIPClick();
    void btnPriorCIPClick();
    void btnNextCIPClick();
    void btnLastCIPClick();
    // Focuses a project (the task window's go-to link); false when it is not listed.
    bool FocusProject(int cipAid);

    int FocusedAid() const;
    int ShowTag() const { return m_showTag; }
    int ExportTag() const { return m_exportTag; }

    tgrid::GridView* tvProjects = nullptr;
    tgrid::GridView* tvInvoices = nullptr;
    QPushButton* btnNewCIP = nullptr;
    QPushButton* btnEditCIP = nullptr;
    QPushButton* btnDeleteCIP = nullptr;
    QPushButton* btnServiceCIP = nullptr;
    QToolButton* btnExpandCIP = nullptr;
    QToolButton* btnShowCIP = nullptr;
    QToolButton* btnExportCIP = nullptr;
    QPushButton* btnFirstCIP = nullptr;
    QPushButton* btnPriorCIP = nullptr;
    QPushButton* btnNextCIP = nullptr;
    QPushButton* btnLastCIP = nullptr;
    QMenu* pmShowCIP = nullptr;
    QMenu* pmExportCIP = nullptr;
    TTaskStrip* TaskStrip() const { return m_strip; }

signals:
    // Projects were added, changed, deleted or placed.
    void projectsChanged();

private:
    void setSources();
    void loadInvoices();
    void move(int to);
    // The comma (tag 1) or tab (tag 4) text of the projects, each followed by its invoices.
    bool exportText(int tag, const QString& path, QString* error);

    int m_showTag = 0;
    int m_exportTag = 3;
    bool m_expanded = true;
    TTaskStrip* m_strip = nullptr;
};
