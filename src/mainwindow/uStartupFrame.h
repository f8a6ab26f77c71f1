#pragma once
#include <QColor>
#include <QFrame>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class TNewMain;

// The start page: recent company files, the buttons to create, open or reopen one,
// the installed version with the update check, and the resources the program ships.
// It fills the main window's splash layer whenever no company file is shown.
//
// The page's controls are built when the page first comes on screen (a company opened at
// the start never shows it), or when code first asks for one of them; until then the page
// keeps what RefreshLables found and gives it to the controls as they are built.
class TStartupFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TStartupFrame(TNewMain* mainWindow, QWidget* parent = nullptr);
    // Set, a page builds its controls with itself (to compare a page built late with one
    // built at once).
    static inline bool BuildWithPage = false;

    // Whether the controls are built.
    bool Built() const { return m_built; }
    // Builds the controls now when not built yet.
    void EnsureBuilt();
    // Run after controls built late, before they are shown (the window fits their fonts).
    std::function<void(TStartupFrame&)> OnBuiltLate;

    static constexpr int kListRows = 10;
    // The design size of the work panel the page's controls sit on.
    static constexpr int kWorkWidth = 1000;
    static constexpr int kWorkHeight = 600;

    QWidget* WorkPanel() const;
    // Places the work panel in the middle of the page (a little above it).
    void CentreWorkPanel();

    // Refreshes the version, the recent-files list and the File, ReOpen menu, and the
    // buttons' states.
    void RefreshLables();

    // The recent company files (most recent first) with their date texts. The data
    // module's recent-files list supplies them once it exists; until then the page
    // lists nothing.
    std::function<QStringList()> RecentFiles;
    std::function<QStringList()> RecentFileDates;

    QString LastOpenFile() const { return m_LastOpenFile; }
    QTreeWidget* FilesListView() const;
    QPushButton* Button(const QString& name) const;

    // Colours of the list rows: odd rows are shaded, the others take the window colour.
    void SetWindowColor(const QColor& color);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    // The controls take what the last RefreshLables found.
    void ShowLables();
    void FilesListViewDblClick();
    void btnLastFileClick();
    void btnOpenFileClick();
    void btnNewFileClick();
    void sButtonCheckUpdateClick();
    void OpenShippedDocument(const QString& fileName);
    void OpenPath(const QString& path);
    QPushButton* AddButton(const QString& name, const QString& caption);
    // The list's two columns under their header panels.
    void FitListColumns();

    TNewMain* m_main;
    QString m_LastOpenFile;
    QStringList m_paths;
    QColor m_windowColor;
    // What RefreshLables found, for the controls.
    QString m_versionText = QStringLiteral(" Installed version 21.0.0.0");
    QStringList m_dates;
    bool m_refreshed = false;
    bool m_canOpen = false;
    bool m_canNew = false;
    bool m_docs[4] = {};
    QLabel* m_sPanelVersion = nullptr;
    QWidget* m_sPanel14 = nullptr;
    QWidget* m_sPanel12 = nullptr;
    QTreeWidget* m_FilesListView = nullptr;
    QList<QPushButton*> m_buttons;
    QWidget* m_work = nullptr;
    bool m_built = false;
    QPushButton* button(const QString& name) const;
};
