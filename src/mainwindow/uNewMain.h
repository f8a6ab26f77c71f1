#pragma once
#include "store/BaseClassForStringsD7.h"
#include "store/uMainHost.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QFont;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TAssetGrid;
class TFormAssetQuick;
class TFormAssetsTemplates;
// ---- side pages
class TCIPPage;
class TFileCabinet;
class TNotesPage;
class TTaskStrip;
class TTasksPage;
// ---- side pages end
class TAssetControlPage;
class TGeneralPage;
class TPickListCombo;
class TStartupFrame;
class TadpMRU;
class TAppUpdateHost;
class TMRU_QIV;
class TUpdateDatabase;

// ---- window-wide helpers

// Fits a form's fonts: the form and every control (except those tagged negative and
// rich-text editors) get 8 points of their own font.
void SetFonts(QWidget* form);
// The same fitting for the widgets under part, for a part built into a form fitted already
// (part's own font is left as it is).
void SetPartFonts(QWidget* part);

// A colour value in the class library's 0x00BBGGRR layout (red in the low byte).
QColor TColorToQColor(int color);

// Shortens a path to fit maxWidth pixels in the font: folders from the start are
// replaced by "..." ("/home/.../Clients/Acme.ozra"); a name that is too wide on its
// own is cut at the end.
QString MinimizeName(const QString& path, const QFont& font, int maxWidth);

// The export-only asset table's column order (214 names), as the hidden memo holds it.
QStringList ExportFieldOrder();

// An asset's notes columns from its note pages (title, text) in their order: the whole text for
// Notes, and the first 120 characters on one line for NOTES_SHORT.
struct TAssetNotesColumns
{
    QString full;
    QString shortText;
};
TAssetNotesColumns AssetNotesColumns(const QList<QPair<QString, QString>>& pages);

// The program's one main window: the splash layer with the start page, the working
// panel with the toolbar and the page control, the menus, the status line and
// progress bar, and the services the data store and the engine call.
//
// Commands whose work is not built yet are present with their captions and stay
// disabled whatever EnableMenus asks; the state EnableMenus asked for is kept on each
// command and applies as soon as the command's work is there.
class TNewMain : public QMainWindow, public TMainHost
{
    Q_OBJECT
public:
    // The creation sequence; throws EAppError("Could not instantiate data module.")
    // when the data module does not exist yet.
    explicit TNewMain(QWidget* parent = nullptr);
    // Pages are built when first shown or needed; set, a window builds them all with itself
    // (to compare a page built late with one built at once).
    static inline bool BuildPagesWithWindow = false;
    // Frees the run's objects and writes the close banner.
    ~TNewMain() override;

    static constexpr int kWindowColor = 11566421;

    // Restores the window when minimised and brings it to the front (a second start).
    void BringToFront();

    // ---- TMainHost
    void DisplayStatus(const QString& text) override;
    void SetText(const QString& text) override;
    void SetProgress(int percent) override;
    void SetProgressVisible(bool visible) override;
    void SetProgressPercent(int percent) override;
    void SetProgressTotalParts(int parts) override;
    void SetProgressPartsComplete(int parts) override;
    void IncProgressPartsByOne() override;
    void UpdateButtons() override;
    void SaveAppSettings() override;
    QString SelectedAssetID() const override;
    void SetSelectedAssetID(const QString& assetID) override;
    void cxFilterChanged() override;
    int ActivePageIndex() const override;
    void SetActivePageIndex(int index) override;
    bool IsSaveEnabled() const override;
    void PressSave() override;
    void PressCancel() override;
    // ---- grid io
    void LoadUserLabels() override;   // uUserFields.cpp
    // ---- end grid io
    void FixGLText() override;
    void CheckLock(bool isCleared) override;
    void dbcbFill(const QString& dataField) override;
    QString EditorText(const QString& editorName) const override;
    bool EditorChecked(const QString& editorName) const override;
    void FocusEditor(const QString& editorName) override;
    QString TransformColumnForCaption(const QString&) const override { return QString(); }
    TBaseClassForStringsQiv& WorkWithStr() override { return *m_vBaseStr; }

    // ---- status line and progress bar
    QString Text() const;          // the status line
    QString StatusText() const { return Text(); }
    int Progress() const;          // the bar's percent
    QProgressBar* RzProgressBar1() const { return m_progressBar; }

    // ---- menus and toolbar
    // Enables the commands that need an open company file.
    void EnableMenus(bool enabled);
    // OPEN and CLOSE on the toolbar and File, Open and File, Close together.
    void ToggleCloseBtnEnable(bool value);
    // Applies the toolbar caption settings to one button.
    void FixToolBarButton(QToolButton* button);
    // A menu or toolbar command by its component name (Open1, CompanySetup1 ...).
    QAction* Command(const QString& name) const;
    // The enabled state last asked for the command (by EnableMenus and the like),
    // which it shows once its work is built.
    bool CommandWanted(const QString& name) const;
    // Whether the command's work exists in this build.
    bool CommandBuilt(const QString& name) const;
    // Marks a command's work as there (its handler connected); it then shows the state
    // last asked for.
    void SetCommandBuilt(const QString& name, bool built = true);
    QMenu* ReOpenMenu() const { return m_ReOpenNew; }
    QToolBar* ToolBar() const { return m_sToolBar1; }

    // ---- caption and placement
    // Sets and returns the caption: the title, and with a company file open " [",
    // the text DisplayTextOption chooses, "]".
    QString BuildCaption();
    // The company name for DisplayTextOption 3; the open road installs it with the
    // company tables (read from tblClient).
    std::function<QString()> CompanyNameSource;
    void PositionApp();

    // ---- layers
    TStartupFrame* StartupFrame1() const { return m_StartupFrame1; }
    QWidget* RzSplashPanel() const { return m_RzSplashPanel; }
    QWidget* MainPanel() const { return m_MainPanel; }
    QTabWidget* pcMain() const { return m_pcMain; }
    // The layer in front.
    QWidget* FrontLayer() const;

    // ---- fields the neighbouring commands use
    QString StartupOpenNameFile() const { return m_vStartupOpenNameFile; }
    void SetStartupOpenNameFile(const QString& path) { m_vStartupOpenNameFile = path; }
    QString OpenDatabasePath() const { return m_vOpenDatabasePath; }
    // The grid layout changed since it was last saved. A true value is kept only while
    // a company file is open and the grid has the input focus; false always.
    bool GridModified() const { return m_fGridModified; }
    void SetGridModified(bool modified);
    QString StringFieldList() const { return m_StringFieldList; }
    int LastViewIdx() const { return m_LastViewIdx; }
    // The page "&Asset Listing" with the asset grid.
    TAssetGrid* AssetGrid() const { return m_assetGrid; }
    QStringList& ListTasksTitle() { return m_ListTasksTitle; }
    QStringList& ListTasksDescription() { return m_ListTasksDescription; }
    // The hidden memo with the export's column order; it takes its text when first asked for.
    QPlainTextEdit* mFieldOrder() const;

    // ---- opening and closing a company file
    // The one road that opens a company file (IsNew: a file just made from the master
    // copy). Whatever happens it leaves AppState at 3 and the grid hold released.
    void OpenDatabase(const QString& FileName, bool IsNew = false);
    // The Close command.
    void Close1Click();
    // Closes the company file and shows the start page.
    void CloseDatabase();
    // File, Open: the file dialog, or StartupOpenNameFile when set.
    void Open1Click();
    // A File, ReOpen entry: the index of a path in the recent-files list.
    void Reopen_QIVClick(int index);
    // An entry of the settings-kept lists.
    void adpMRUClick(const QString& fileName);
    // Composes the notes texts of all assets (empty id) or of one.
    void CopyAllNotesToAssets(const QString& Asset_ID);
    // Offers to remove a recent file that is gone; true when it was removed.
    bool OfferToRemoveRecentFile(const QString& path);

    // The version checker of the open company file (null when none).
    TUpdateDatabase* CheckUpdateDB() const { return m_CheckUpdateDB.get(); }
    TMRU_QIV* MRU_QIV() const { return m_MRU_QIV.get(); }
    TadpMRU* adpMRU1() const { return m_adpMRU1; }
    TadpMRU* adpMRU_NEW() const { return m_adpMRU_NEW; }
    // Whether the asset grid is held in update mode (from the open road's start until
    // its views are loaded).
    bool GridHeld() const { return m_gridHeld; }
    // The arguments the start timer looks at (the program's command line without the
    // program itself).
    QStringList CommandLineArgs;
    // The open file dialog; returns the chosen path or empty. Replaceable for tests.
    std::function<QString()> OpenFileDialog;

    // ---- commands of this window
    void Exit1Click();
    void NEnableLogClick();
    void Contents1Click();
    void CheckforUpdates1Click();
    // Calculate, Full Year (and the CALCULATE button): the Calculate Full Year dialog,
    // then the window brought up to date.
    void FullYear1Click();
    // After a modal command: the data-aware controls attached again when still detached.
    void RefreshAfterModalCommand();

    // ---- asset record (the asset pages, the navigation panel and the record's life cycle)
    // The asset pages are built when first shown or first needed: these build them.
    TGeneralPage* GeneralPage() const;
    TAssetControlPage* AssetControlPage() const;
    // Builds the asset pages (General, Multi-Book, Asset Control) now when not built yet.
    void EnsureAssetRecord();
    bool AssetRecordBuilt() const { return m_assetRecordBuilt; }
    QWidget* pnlNav() const { return m_pnlNav; }
    // Puts the per-book editors' page into "&Multi-Book Asset Entry"; its "btnLock" runs
    // btnLockClick.
    void InstallMultiBookPage(QWidget* page);

    void btnAdd_AssetClick();
    // withSender false: the copies are checked with the warnings collected.
    void btnCopyClick(bool withSender = true);
    // Copies the current asset Count times; the new IDs go to IDList. The number made.
    int MakeAssetCopies(int Count, QStringList& IDList);
    void btnSaveClick();
    void btnCancelClick();
    void btnDeleteClick();
    void btnFirstClick();
    void btnPriorClick();
    void btnNextClick();
    void btnLastClick();
    void btnEditClick();
    void btnLockClick();
    void CheckSection179Field();
    // The page's refresh, also run directly by the navigation, copy and delete roads.
    void pcMainPageChange();
    // File, Delete: deletes a whole company file.
    void Delete1Click();
    void ITCOptionFill();
    int ITC_Opt() const { return m_ITC_Opt; }

    // What the page change asks of the side pages (filled when they are installed): the
    // asset pages' task strips, the tasks list, and the CIP page's strip for the focused project.
    std::function<void()> LoadTasksForAsset;
    std::function<void()> btnRefreshTasksClick;
    std::function<void()> LoadTasksForItemGridCIPs;
    // The data check of one asset after a copy.
    std::function<void(bool withSender, const QString& assetID)> VerifyData;
    // Tools, Verify Data: every asset, the findings collected into the warnings file.
    std::function<void()> VerifyAllData;
    // The per-book editors' own services (their page fills them).
    std::function<void()> EnableBookEditors;
    std::function<void(const QString& method)> ChangeLifeXXXTaxDisplayFormat;
    // File dialogs; replaceable for tests.
    std::function<QString()> DeleteFileDialog;
    std::function<QStringList()> WarrantyFilesDialog;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TAssetGrid;
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void StartTimer();
    void UpdateProgressTick();
    void HoldGrid();
    void ReleaseGridHold();

    void CreateLayers();
    void CreateMenus();
    void CreateToolBar();
    QAction* AddCommand(QMenu* menu, const QString& name, const QString& caption, bool built,
                        const QString& hint = QString());
    QToolButton* AddToolButton(const QString& name, const QString& caption, QAction* command, int icon);
    void SetCommandEnabled(QAction* action, bool wanted);
    void SetCommandEnabled(const QString& name, bool wanted);
    void FillReportMenu(QMenu* menu, const QString& prefix);
    bool ComboHasFocus() const;

    // Steps of the creation that wait for parts not built yet; each does nothing now.
    void FitGridStyleFonts();
    void AddPersistentFields();
    void OrderExportFields();
    void AddHiddenGridColumns();
    void SetFooterSums();
    void CheckUserFieldBoxes();
    void ApplyExportButtons();
    void CreateRecentLists();
    void CreateMemTables();
    void DisableNavigationButtons();
    void FreeRecentLists();

    // fields
    QString m_vStartupOpenNameFile;
    QString m_vOpenDatabasePath;
    bool m_fGridModified = false;
    QStringList m_ListTasksTitle;
    QStringList m_ListTasksDescription;
    bool m_bCreatedNewDatabase = false;
    QString m_LastAsset;
    QString m_StringFieldList;
    QString m_GroupItems;
    QString m_GroupValues;
    int m_LastViewIdx = -1;
    int m_fProgress = 0;
    int m_thumbnailReentry = 0;
    std::unique_ptr<TBaseClassForStringsQiv> m_vBaseStr;
    std::unique_ptr<TAppUpdateHost> m_updateHost;
    std::unique_ptr<TUpdateDatabase> m_CheckUpdateDB;
    std::unique_ptr<TMRU_QIV> m_MRU_QIV;
    TadpMRU* m_adpMRU1 = nullptr;
    TadpMRU* m_adpMRU_NEW = nullptr;
    bool m_gridHeld = false;

    // widgets
    QStackedWidget* m_layers = nullptr;
    QWidget* m_RzSplashPanel = nullptr;
    TStartupFrame* m_StartupFrame1 = nullptr;
    QWidget* m_MainPanel = nullptr;
    QToolBar* m_sToolBar1 = nullptr;
    QTabWidget* m_pcMain = nullptr;
    QPlainTextEdit* m_mFieldOrder = nullptr;
    QMenu* m_ReOpenNew = nullptr;
    TAssetGrid* m_assetGrid = nullptr;
    QMenu* m_ReOpen1 = nullptr;
    QMenu* m_pmReports = nullptr;
    QToolButton* m_mtbReports = nullptr;
    QList<QToolButton*> m_toolButtons;
    QHash<QString, QAction*> m_commands;
    QProgressBar* m_progressBar = nullptr;
    QTimer* m_UpdateProgress = nullptr;
    QTimer* m_Start = nullptr;
    int m_pageIndex = 0;
    bool m_filterInstalled = false;
    // The quick-add and templates windows are made when first opened, not with the window.
    TFormAssetQuick* QuickAddWindow();
    TFormAssetsTemplates* TemplatesWindow();
    TFormAssetQuick* m_quickAddForm = nullptr;
    TFormAssetsTemplates* m_templatesForm = nullptr;
    // The code lists are loaded once the first screen after the start is painted.
    void WatchFirstScreen();
    void ArmFirstScreenWatch();
    void LoadCodeListsWhenIdle();
    QObject* m_firstScreenWatch = nullptr;
    bool m_firstScreenArmed = false;

    // ---- side pages: notes, file cabinet, tasks and construction in progress
public:
    // The notes, file cabinet and CIP pages are built when first shown or first needed:
    // these build them.
    TNotesPage* NotesPage() const;
    TFileCabinet* FileCabinet() const;
    TTasksPage* TasksPage() const { return m_tasksPage; }
    TCIPPage* CIPPage() const;
    // Appends a notes page to the current asset and makes its text editable.
    void AddNotesPage(const QString& title, const QString& text = QString());
    // Stores a pending change of the notes page shown.
    void SavePendingNotes();
    // Adds files to the current asset's file cabinet (the warranty buttons call it).
    void AddLinks(const QStringList& files);
    void FileCabShow();
    // Ties a task strip (of an asset page) to the task commands.
    void ConnectTaskStrip(TTaskStrip* strip);

private:
    void InstallSidePages();
    void EnsureSidePage(int index);
    void SidePageChanged(int index);
    void EnableSidePages();
    TNotesPage* m_notesPage = nullptr;
    TFileCabinet* m_fileCabinet = nullptr;
    TTasksPage* m_tasksPage = nullptr;
    TCIPPage* m_cipPage = nullptr;
    int m_sidePrevPage = -1;
    // ---- side pages end
    // ---- asset record
    void CreateAssetRecord();
    void BuildAssetRecord();
    // A page's part of the start's steps, for a page built after the start: its fonts, user
    // fields, lists, enabling and values as the window gave them to the pages it built then.
    void CatchUpAssetRecord();
    void InstallBookEditors();
    void InstallVerifyData();
    std::function<void()> m_enableBookEditors;
    void ConnectAssetRecordCommands();
    void CreateNavPanel();
    void CreateBookTotalsRow();
    void WireGeneralPage();
    void WireAssetControlPage();
    void PageSwitched(int index);
    void pcMainChanging(int leaving);
    void pcMainChange(int index);
    void SetSwitchYearEditor(int book, int mode);
    void PositionAssetOnGrid();
    void ShowGridAssetOnPage();   // the page's asset brought to the grid's
    void MoveGridFocus(int where);
    void Navigate(int where);
    void ShowAdjustmentRow();
    bool CopyAssetOnce(QStringList& IDList, const QString& sourceID);
    void dsAssetsStateChange();
    void dsAssetsDataChange();
    void ShowGLDescriptions();
    void btnEditTaxClassButtonClick();
    void btnEditTaxClassExit();
    void ITCOptionChanged(bool exiting);
    void WarrantyClick();
    void OpenPickList(int listType, const QString& caption, TPickListCombo* combo);
    void UpDateBookBasis(int book);
    void ServiceDateExit();
    bool Editing() const;
    QWidget* Editor(const QString& name) const;
    // The widget UpdateButtons enables by that name: Editor's answer, kept from the lookup
    // KeepButtonWidgets makes with the window and after each page built late (looked up
    // again once the one kept is deleted).
    QWidget* ButtonWidget(const QString& name);
    void KeepButtonWidgets();
    struct TKeptWidget
    {
        QPointer<QWidget> widget;
        bool found = false;
    };
    QHash<QString, TKeptWidget> m_buttonWidgets;
    // Editor's answers, kept while the widget lives; dropped when pages are built.
    mutable QHash<QString, QPointer<QWidget>> m_editors;
    bool m_windowCreated = false;   // the creation sequence has run
    bool m_assetRecordBuilt = false;
    bool m_buildingAssetRecord = false;
    bool m_lastLockCleared = false;
    // While a page built late catches up: the sheets whose widgets UpdateButtons sets.
    QList<QWidget*> m_catchUpSheets;
    bool CatchingUp(QWidget* w) const;
    QString AssetIDText() const;
    TGeneralPage* m_generalPage = nullptr;
    TAssetControlPage* m_assetControlPage = nullptr;
    QWidget* m_multiBookPage = nullptr;
    QWidget* m_pnlNav = nullptr;
    int m_shownPage = 1;          // the page before the switch now running
    int m_quietPageSwitch = 0;    // programmatic page changes run no page events
    int m_ITC_Opt = 0;
    // ---- commands
public:
    // File, New from the master company file, opened in new-company mode.
    void New1Click();
    // File, Save As: a copy under a name the user picks, which becomes the open file.
    void SaveAs1Click();
    // Optional automatic backup, then optional copy under a name the user picks.
    bool SaveAs(bool AMakeMainBackup, bool AMakeAutoBackup);
    // The automatic backup of the open file (it stays open); never over an existing file.
    bool SaveBackup();
    // The name the last backup took.
    QString LastBackupName() const { return m_LastBackupName; }
    // Copies one company file to another name and opens the old or the new one. Names
    // of the same file (however spelled) do nothing and report success.
    bool SaveDatabase(const QString& AOldDatabaseName, const QString& ANewDatabaseName, bool AOpenOldDatabase,
                      bool AOpenDB);
    QString GetAutoDBBackupName() const;
    void CopyDatabase1Click();
    void CompactDatabase1Click();
    void SetPassword1Click();
    void ShortYear1Click();
    // True when a report may run: the company is calculated, or the user chose to go on.
    bool CheckForReCalc();
    // Whether a saved grid view shows calculated report columns.
    bool HasCalculatedColumns(const QString& viewID);
    // A report item of the Reports menu or of the report button's drop-down.
    void ReportClick(int tag, const QString& caption);
    // Pressing the report button: the last report again.
    void mtbReportsClick();
    void MDisplayTotalsClick();
    void ReSumTotals1Click();
    void CompanySetup1Click();
    void PickListSetup1Click();
    void PreparerInfo1Click();
    void About1Click();
    void QuorvaneontheWeb1Click();
    void SynchronizeNotes1Click();
    void StartProjection1Click();
    void SetProjectionDBStyle(bool IsShow);
    // The bracket around a command that may change many assets.
    void BeginGridRefresh();
    void EndGridRefresh();
    // Puts the asset table on the grid's selected asset; returns the error text (empty: none).
    QString SynchronizationAssetsByID();
    // Runs a command's work; a failure is traced and shown, never lost.
    void RunCommand(const QString& name, const std::function<void()>& body);
    QToolButton* mtbReports() const { return m_mtbReports; }
    // The save dialog of New and Save As (title, proposed path) -> chosen path or empty.
    // Replaceable for tests.
    std::function<QString(const QString& title, const QString& proposal)> SaveFileDialog;

private:
    void ConnectCommands();
    void CallEnableBookEditors();
    QString AskSaveFileName(const QString& title, const QString& proposal, bool confirmOverwrite);
    bool DeleteLoneEmptyAsset();
    void RunReport(int tag, const QString& caption);
    bool m_gridBracketOpen = false;
    bool m_navUpdatePending = false;   // a button update after a move of the grid's focus is queued
    QString m_LastBackupName;
    // ---- end commands
};
