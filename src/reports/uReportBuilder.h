#pragma once
// The "Report Builder" window: the user's own reports, kept in the catalogue
// "ReportWriter.dat" in folders with a recycle bin, designed in the report designer, previewed,
// printed and exchanged as ".ozrarpt" template files.
//
// Catalogue: rbfolder (folders by parentid; 0 is "All Folders", -2 the "Recycle bin"),
// rbitem (one row per report: folderid, itemname, itemtype 1, modified/deleted as day
// numbers counted from 1899-12-30 with the time as fraction, template = the designer's XML),
// and the data dictionary rbtable/rbfield/rbjoin the designer's data page offers.
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/report/Pipeline.h"
#include "platform/widgets/report/DesignerData.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TNewMain;
class TReportDesigner;
namespace rep {
class Document;
}

// Day numbers of the catalogue's time columns.
double ToCatalogueTime(const QDateTime& t);
QDateTime FromCatalogueTime(double days);

class TfrmReportWriter : public QDialog
{
public:
    // fieldOrder: the main window's asset field order (mFieldOrder), one name a line.
    explicit TfrmReportWriter(const QStringList& fieldOrder, QWidget* parent = nullptr);
    ~TfrmReportWriter() override;

    bool CreateOK() const { return m_createOK; }
    tdb::Database& Catalogue() { return absReportWriterDB; }
    TDesignedReport& ppReport() { return *m_report; }
    const TDataDictionary& ppDataDictionary() const { return m_dictionary; }

    // Folder ids: 0 "All Folders", -2 "Recycle bin", else rbfolder.folderid; -1: none selected.
    int SelectedFolderID() const;
    int SelectedItemID() const;   // -1: no report selected
    bool SelectFolder(int folderID);
    bool SelectReport(int itemID);
    QTreeWidget* FolderView() const { return m_folderView; }
    QTreeWidget* ReportView() const { return m_reportView; }

    // ---- commands
    void NewFolderClick();
    void RenameFolderClick();
    void NewReportClick();
    void OpenClick();
    void PrintClick();
    void PreviewClick();
    void DeleteReportClick();
    void SaveToFileClick();
    void LoadFromFileClick();
    void AddFromFileClick();
    void SetDetailsView(bool details);
    // A report dropped onto a folder (the recycle bin: deleted).
    bool DropReportOnFolder(int itemID, int folderID);
    void RefreshFolders();
    void FolderViewClick();
    void UpdateButtons();

    // ---- seams (tests replace them)
    // A file dialog: save or open, caption, initial folder -> the chosen file or empty.
    using FileChooser = std::function<QString(QWidget* parent, bool save, const QString& caption, const QString& folder)>;
    static FileChooser SetFileChooser(FileChooser chooser);
    // Runs the designer (default: modal exec).
    using DesignerRunner = std::function<void(TReportDesigner&)>;
    static DesignerRunner SetDesignerRunner(DesignerRunner runner);

protected:
    void showEvent(QShowEvent* e) override;

private:
    class FolderTree;
    class ReportTree;
    void FormCreate();
    void FormShow();
    void createCatalogue();
    void buildWindow();
    // Opens the asset query, ordered by those of the fields that are asset columns (again
    // only when the order changes).
    void openAssetQuery(const QStringList& orderBy = {});
    void addFolderChildren(QTreeWidgetItem* parent, int parentID, int depth, QList<int>& seen);
    bool loadReport(int itemID, QString* name = nullptr);
    // The selected report loaded and rendered; null when there is none or its data cannot
    // be opened (the user is told).
    std::shared_ptr<rep::Document> renderSelected();
    bool saveToCatalogue(TReportDesigner& designer);
    void runDesigner(const QString& caption);
    QString chooseFile(bool save, const QString& caption);
    bool readTemplateFile(const QString& file, QByteArray& xml);
    bool folderNameTaken(const QString& name, int parentID, int exceptFolderID);
    QString reportName(int itemID);
    void showError(const QString& text);

    bool m_createOK = false;
    bool m_shown = false;
    QStringList m_fieldOrder;
    tdb::Database absReportWriterDB;
    tdb::Database m_companyReadOnly;   // the asset query and the designer's own queries
    std::unique_ptr<tdb::Query> m_assetQuery;
    QString m_assetSql;
    rep::DataSetPipeline AssetPipeline;
    rep::DataSetPipeline ClientInfo;
    rep::DataSetPipeline Preparer;
    rep::DataSetPipeline Location;
    TDataDictionary m_dictionary;
    std::unique_ptr<TDesignedReport> m_report;
    int m_editItemID = -1;      // the report in the designer (-1: a new one, not stored yet)
    int m_newFolderID = 0;      // where a new report goes at its first save

    QFrame* m_header = nullptr;
    QTreeWidget* m_folderView = nullptr;
    QTreeWidget* m_reportView = nullptr;
    QPushButton *btnNewFolder = nullptr, *btnNewReport = nullptr, *btnOpen = nullptr, *btnPrint = nullptr,
                *btnPreview = nullptr, *btnCancel = nullptr, *btnSaveToFile = nullptr, *btnLoadFromFile = nullptr,
                *btnAddFromFile = nullptr;
    QMenu* pmFolder = nullptr;
    QMenu* pmReport = nullptr;
    QAction *actFolderNewFolder = nullptr, *actFolderNewReport = nullptr, *actFolderRename = nullptr, *actFolderDelete = nullptr;
    QAction *actReportOpen = nullptr, *actReportNewFolder = nullptr, *actReportNewReport = nullptr, *actReportPrint = nullptr,
            *actReportPreview = nullptr, *actViewList = nullptr, *actViewDetails = nullptr, *actReportDelete = nullptr,
            *actReportRename = nullptr;
};

// The main window's "Report Builder" command and toolbar button.
void ConnectReportBuilder(TNewMain& window);
// Opens the window modally and releases it.
void ShowReportBuilder(TNewMain& window);
