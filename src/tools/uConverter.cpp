#include "uConverter.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uFileCommands.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/shell/uFolders.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kPageTitle = QStringLiteral("Upgrade Old Database");

QString WithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// ---- pages

TUpgraderPage::TUpgraderPage(TfrmNewUpgrader& wizard, int number) : m_wizard(wizard), m_number(number)
{
    setTitle(kPageTitle);
}

bool TUpgraderPage::isComplete() const
{
    switch (m_number) {
    case 0: return m_wizard.FolderComplete();
    case 1: return true;
    default: return m_wizard.ImportDone();
    }
}

bool TUpgraderPage::validatePage()
{
    return m_number != 1 || m_wizard.KWizardInteriorPage2NextButtonClick();
}

void TUpgraderPage::initializePage()
{
    if (m_number == 0)
        m_wizard.KWizardWelcomePage1EnterPage();
    else if (m_number == 2)
        m_wizard.KWizardInteriorPage3EnterPage();
}

void TUpgraderPage::cleanupPage()
{
    // Going back keeps what was typed.
}

// ---- the wizard

TfrmNewUpgrader::TfrmNewUpgrader(TZelqData* data, QWidget* parent)
    : QWizard(parent), m_data(data),
      m_import(std::make_unique<TConverterImport>(data, AppProps() ? AppProps()->ImportPath : QString()))
{
    setObjectName(QStringLiteral("frmNewUpgrader"));
    setWindowTitle(QStringLiteral("Tesvarin"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, false);
    setOption(QWizard::HaveFinishButtonOnEarlyPages, false);
    resize(760, 520);
    addPage(BuildFolderPage());
    addPage(BuildTargetPage());
    addPage(BuildImportPage());
    FormCreate();
}

TfrmNewUpgrader::~TfrmNewUpgrader() = default;

QWizardPage* TfrmNewUpgrader::BuildFolderPage()
{
    auto* page = new TUpgraderPage(*this, 0);
    m_pages[0] = page;
    page->setObjectName(QStringLiteral("KWizardWelcomePage1"));
    page->setSubTitle(QStringLiteral("Choose the folder that holds the data of the old version."));
    auto* layout = new QVBoxLayout(page);
    auto* split = new QSplitter(Qt::Horizontal, page);
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QDir::rootPath());
    RzShellTree1 = new QTreeView(split);
    RzShellTree1->setObjectName(QStringLiteral("RzShellTree1"));
    RzShellTree1->setModel(m_folders);
    for (int c = 1; c < m_folders->columnCount(); ++c)
        RzShellTree1->hideColumn(c);
    RzShellTree1->header()->hide();
    RzShellList1 = new QListWidget(split);
    RzShellList1->setObjectName(QStringLiteral("RzShellList1"));
    split->setSizes({300, 200});
    layout->addWidget(split, 1);
    // Why Next stays disabled: the folder's first missing file.
    lblFolderProblem = new QLabel(page);
    lblFolderProblem->setObjectName(QStringLiteral("lblFolderProblem"));
    lblFolderProblem->setWordWrap(true);
    layout->addWidget(lblFolderProblem);
    connect(RzShellTree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    RzShellList1FolderChanged(m_folders->filePath(current));
            });

    auto* box = new QGroupBox(QStringLiteral("Company Name"), page);
    box->setObjectName(QStringLiteral("pnlCompany"));
    auto* boxLayout = new QVBoxLayout(box);
    for (QLabel** l : {&lblCoName, &lblCoAdd1, &lblCoAdd2, &lblCityLine}) {
        *l = new QLabel(box);
        boxLayout->addWidget(*l);
    }
    lblCoName->setObjectName(QStringLiteral("lblCoName"));
    lblCoAdd1->setObjectName(QStringLiteral("lblCoAdd1"));
    lblCoAdd2->setObjectName(QStringLiteral("lblCoAdd2"));
    lblCityLine->setObjectName(QStringLiteral("lblCityLine"));
    layout->addWidget(box);
    return page;
}

QWizardPage* TfrmNewUpgrader::BuildTargetPage()
{
    auto* page = new TUpgraderPage(*this, 1);
    m_pages[1] = page;
    page->setObjectName(QStringLiteral("KWizardInteriorPage2"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Select new or existing database file to import to:"), page));
    auto* row = new QHBoxLayout;
    edImportDestinationDB = new QLineEdit(page);
    edImportDestinationDB->setObjectName(QStringLiteral("edImportDestinationDB"));
    btBrowseImportDestinationDB = new QPushButton(QStringLiteral("&Browse"), page);
    btBrowseImportDestinationDB->setObjectName(QStringLiteral("btBrowseImportDestinationDB"));
    row->addWidget(edImportDestinationDB, 1);
    row->addWidget(btBrowseImportDestinationDB);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(btBrowseImportDestinationDB, &QPushButton::clicked, this, [this] { btBrowseImportDestinationDBClick(); });
    return page;
}

QWizardPage* TfrmNewUpgrader::BuildImportPage()
{
    auto* page = new TUpgraderPage(*this, 2);
    m_pages[2] = page;
    page->setObjectName(QStringLiteral("KWizardInteriorPage3"));
    page->setFinalPage(true);
    auto* layout = new QVBoxLayout(page);
    Button1 = new QPushButton(QStringLiteral("Import Now"), page);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* row = new QHBoxLayout;
    row->addWidget(Button1);
    row->addStretch(1);
    layout->addLayout(row);
    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, TConverterImport::StepCount());
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    lblStatus = new QLabel(page);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);
    layout->addStretch(1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    return page;
}

void TfrmNewUpgrader::FormCreate()
{
    TraceLog(QStringLiteral("TfrmNewUpgrader.FormCreate BEGIN"));
    const TAppProps* p = AppProps();
    const QString docPath = p ? p->DocPath : GetDocumentsFolder();
    m_import->DocPath = docPath;
    ProgressBar1->setValue(0);
    // The old versions kept their data under the user's documents; the tree starts there.
    // A fresh home may have no documents folder yet: the program makes it where it keeps its
    // own files below it anyway; else the tree starts at the nearest folder that exists, and
    // never above the home folder.
    QString start = GetDocumentsFolder();
    if (!QFileInfo(start).isDir() && !docPath.isEmpty() &&
        QDir::cleanPath(docPath).startsWith(WithSeparator(QDir::cleanPath(start))))
        QDir().mkpath(start);
    if (!QFileInfo(start).isDir()) {
        const QString home = TesvarinHome().isEmpty() ? QDir::homePath() : TesvarinHome();
        QString up = QDir::cleanPath(start);
        while (!QFileInfo(up).isDir() && up.startsWith(WithSeparator(QDir::cleanPath(home))))
            up = QFileInfo(up).absolutePath();
        start = QFileInfo(up).isDir() && up.startsWith(QDir::cleanPath(home)) ? up : home;
    }
    if (QFileInfo(start).isDir()) {
        const QModelIndex at = m_folders->index(start);
        RzShellTree1->setCurrentIndex(at);
        ShowStartFolder(start);
        // The model reads folders in the background: each folder on the way to the start
        // gets its rows later, and the tree is opened down to the start folder again then.
        connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this, start](const QString& loaded) {
            if (m_startShown || !(start == loaded || start.startsWith(WithSeparator(loaded)) || loaded == QDir::rootPath()))
                return;
            ShowStartFolder(start);
        });
    }
    edImportDestinationDB->setText(WithSeparator(QDir::toNativeSeparators(docPath)) + m_import->DefaultCompany);
    TraceLog(QStringLiteral("TfrmNewUpgrader.FormCreate END"));
}

void TfrmNewUpgrader::ShowStartFolder(const QString& folder)
{
    const QModelIndex at = m_folders->index(folder);
    // Once the user picked another folder the tree is theirs.
    if (!at.isValid() || RzShellTree1->currentIndex() != at) {
        m_startShown = true;
        return;
    }
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
        RzShellTree1->expand(up);
    RzShellTree1->scrollTo(at, QAbstractItemView::PositionAtCenter);
}

void TfrmNewUpgrader::SelectFolder(const QString& folder)
{
    const QModelIndex at = m_folders->index(folder);
    if (at.isValid() && RzShellTree1->currentIndex() != at)
        RzShellTree1->setCurrentIndex(at);
    else
        RzShellList1FolderChanged(folder);
}

void TfrmNewUpgrader::RzShellList1FolderChanged(const QString& folder)
{
    RzShellList1->clear();
    RzShellList1->addItems(TConverterImport::DbfFiles(folder));
    const bool complete = m_import->FolderChanged(folder);
    lblFolderProblem->setText(m_import->FolderProblem);
    ShowPreview({});
    if (complete) {
        TCompanyPreview preview;
        QString error;
        if (m_import->ReadPreview(preview, &error))
            ShowPreview(preview);
        else
            lblCoName->setText(error);
    }
    emit m_pages[0]->completeChanged();
}

void TfrmNewUpgrader::ShowPreview(const TCompanyPreview& p)
{
    lblCoName->setText(p.CO_NAME);
    lblCoAdd1->setText(p.CO_ADD1);
    lblCoAdd2->setText(p.CO_ADD2);
    lblCityLine->setText(p.CO_NAME.isEmpty() && p.CO_ZIP.isEmpty() && p.CO_ST.isEmpty() ? QString() : p.CityLine());
}

void TfrmNewUpgrader::btBrowseImportDestinationDBClick()
{
    // The company folder, so that the new file goes beside the companies kept there.
    const QString start = CompanyFilesFolder();
    QFileDialog dlg(this, QString(), start, QStringLiteral("Tesvarin (*.OZRA *.ozra);;All Files (*)"));
    dlg.setObjectName(QStringLiteral("OpenDialog1"));
    dlg.setDefaultSuffix(QStringLiteral("ozra"));
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        edImportDestinationDB->setText(QDir::toNativeSeparators(dlg.selectedFiles().first()));
}

void TfrmNewUpgrader::KWizardWelcomePage1EnterPage()
{
    // Next waits for a complete folder (isComplete).
    emit m_pages[0]->completeChanged();
}

bool TfrmNewUpgrader::KWizardInteriorPage2NextButtonClick()
{
    const QString target = TConverterImport::TargetFileName(QDir::fromNativeSeparators(edImportDestinationDB->text()));
    const QFileInfo fi(target);
    if (target.isEmpty() || !fi.absoluteDir().exists()) {
        ShowAppMessage(QStringLiteral("Directory does not exist"), MB_OK | MB_ICONERROR);
        return false;
    }
    if (m_import->IsOpenCompanyFile(target)) {
        ShowAppMessage(QStringLiteral("\"%1\" is the company file that is open. Choose another file, or close "
                                      "this one first.").arg(target),
                       MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void TfrmNewUpgrader::KWizardInteriorPage3EnterPage()
{
    lblStatus->clear();
    m_pages[2]->setSubTitle(QStringLiteral("Click on the Import Now button to begin the import process.  Click on "
                                           "the Finish button after the import is complete."));
    Button1->setEnabled(!m_done);
    emit m_pages[2]->completeChanged();
}

void TfrmNewUpgrader::Button1Click()
{
    if (m_running || m_done)
        return;
    Button1->setEnabled(false);
    m_running = true;
    // Nothing leaves the page while the import runs.
    for (WizardButton b : {BackButton, CancelButton, FinishButton})
        if (QAbstractButton* w = button(b))
            w->setEnabled(false);
    const QString target = QDir::fromNativeSeparators(edImportDestinationDB->text());
    m_import->Execute(target, [this](int step) {
        ProgressBar1->setValue(step);
        QApplication::processEvents();
    });
    m_running = false;
    m_done = true;
    lblStatus->setText(m_import->FinalStatus());
    // Only Finish is left.
    setButtonLayout({QWizard::Stretch, QWizard::FinishButton});
    emit m_pages[2]->completeChanged();
    if (QAbstractButton* w = button(FinishButton))
        w->setEnabled(true);
}

// ---- the command

void UpgradeOldDatabase1Click(TNewMain& main)
{
    TraceLog(QStringLiteral("TNewMain.UpgradeOldDatabase1Click BEGIN"));
    TZelqData* d = ZelqData();
    QString file;
    {
        TfrmNewUpgrader wizard(d, &main);
        wizard.exec();
        file = wizard.DatabaseFileName();
    }
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        TraceLog(QStringLiteral("TNewMain.UpgradeOldDatabase1Click END"));
        return;
    }
    main.Close1Click();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 750)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    main.OpenDatabase(QFileInfo(file).absoluteFilePath(), false);
    if (d && d->absCompanyDB.IsOpen()) {
        tdb::Table& c = d->absTblClient;
        if (!c.Active())
            c.Open();
        c.First();
        if (!c.IsEmpty()) {
            d->ClientInfo_YearUsed = c.FieldByName(QStringLiteral("Year_Used")).AsDate();
            c.Edit();
            c.FieldByName(QStringLiteral("NEW_1ST_YR")).SetAsBoolean(false);
            c.Post();
        }
        // The old versions kept no grid layout: the company gets the standard view a new
        // company starts with, or its grid would show no column at all.
        tdb::Database& db = d->absCompanyDB;
        if (main.AssetGrid() && db.TableExists(QStringLiteral("GridColData")) &&
            db.TableExists(QStringLiteral("GridColDataDefaults")) &&
            db.ScalarValue(QStringLiteral("SELECT count(*) FROM GridColData")).toInt() == 0) {
            try {
                main.AssetGrid()->ApplyView(QStringLiteral("0"), true);
            } catch (const std::exception& e) {
                TraceLog(QStringLiteral("TNewMain.UpgradeOldDatabase1Click ERROR : ") + QString::fromUtf8(e.what()));
            }
        }
    }
    TraceLog(QStringLiteral("TNewMain.UpgradeOldDatabase1Click END"));
}
