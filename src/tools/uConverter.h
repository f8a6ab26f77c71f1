#pragma once
// TfrmNewUpgrader ("Upgrade Old Database"): the three-page wizard that converts a data
// folder of the program's old dBase-based versions into a company file, and the main
// window's Upgrade Old Database command around it.
#include "tools/uConverterImport.h"

#include <QWizard>
#include <QWizardPage>

#include <memory>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeView;
class TNewMain;
class TZelqData;

class TfrmNewUpgrader;

// A page whose Next waits for the wizard's word.
class TUpgraderPage : public QWizardPage
{
    Q_OBJECT
public:
    TUpgraderPage(TfrmNewUpgrader& wizard, int number);
    bool isComplete() const override;
    bool validatePage() override;
    void initializePage() override;
    void cleanupPage() override;

private:
    TfrmNewUpgrader& m_wizard;
    int m_number;
};

class TfrmNewUpgrader : public QWizard
{
    Q_OBJECT
public:
    // data: the program's data module (the open company file and its password flag).
    explicit TfrmNewUpgrader(TZelqData* data, QWidget* parent = nullptr);
    ~TfrmNewUpgrader() override;

    TConverterImport& Import() { return *m_import; }
    const QString& DatabaseFileName() const { return m_import->DatabaseFileName; }
    const QString& ImportDirectory() const { return m_import->ImportDirectory; }

    // The handlers, public so the pages and tests reach them.
    void RzShellList1FolderChanged(const QString& folder);
    void SelectFolder(const QString& folder);   // as a click in the folder tree
    void btBrowseImportDestinationDBClick();
    void KWizardWelcomePage1EnterPage();
    bool KWizardInteriorPage2NextButtonClick();
    void KWizardInteriorPage3EnterPage();
    void Button1Click();   // "Import Now"

    bool FolderComplete() const { return !m_import->ImportDirectory.isEmpty(); }
    bool ImportDone() const { return m_done; }
    bool Importing() const { return m_running; }

private:
    void FormCreate();
    QWizardPage* BuildFolderPage();
    QWizardPage* BuildTargetPage();
    QWizardPage* BuildImportPage();
    void ShowPreview(const TCompanyPreview& p);
    // Opens the folder tree down to folder and scrolls it into view.
    void ShowStartFolder(const QString& folder);

    TZelqData* m_data;
    std::unique_ptr<TConverterImport> m_import;
    bool m_done = false;
    bool m_running = false;
    bool m_startShown = false;

    QFileSystemModel* m_folders = nullptr;
    QTreeView* RzShellTree1 = nullptr;
    QListWidget* RzShellList1 = nullptr;
    QLabel* lblCoName = nullptr;
    QLabel* lblCoAdd1 = nullptr;
    QLabel* lblCoAdd2 = nullptr;
    QLabel* lblCityLine = nullptr;
    QLabel* lblFolderProblem = nullptr;
    QLineEdit* edImportDestinationDB = nullptr;
    QPushButton* btBrowseImportDestinationDB = nullptr;
    QPushButton* Button1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    TUpgraderPage* m_pages[3] = {};

    friend class TUpgraderPage;
};

// UpgradeOldDatabase1Click: shows the wizard; when the file it names exists, closes the
// open company, waits 750 ms with the window alive, opens the file through the open road
// (which brings it up to date) and, once it is open, takes its first year of use and
// clears its new-first-year flag.
void UpgradeOldDatabase1Click(TNewMain& main);
