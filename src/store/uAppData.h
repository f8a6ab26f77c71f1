#pragma once
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/MemTable.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "engine/uOzraConst.h"
#include "store/uSettingsStore.h"

#include <tuple>
#include <map>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TMRU_QIV;
class TAssetCalc;

// Which of the six books a company keeps.
struct TBookFlags
{
    bool Tax = false;
    bool Amt = false;
    bool Fin = false;
    bool Ace = false;
    bool St = false;
    bool Ot = false;
};

// Flags of one import run; all four are cleared by the import command before it starts.
struct TImportState
{
    bool Cancelled = false;          // the user answered Cancel in a post-error message
    bool SkipConstraintErrors = false;
    bool SkipEngineErrors = false;
    bool SkipOtherErrors = false;
    void Clear() { *this = TImportState(); }
};

// The dataset's own error handlers, kept when the module's generic handlers take
// their place (the generic ones reach them through the module's lookup).
struct TdsErrorEvents
{
    tdb::DataSetErrorEvent DelErr;
    tdb::DataSetErrorEvent EditErr;
    tdb::DataSetErrorEvent PostErr;
};

// The asset table's record rules. The module installs dispatchers on absTblAssets and
// qAssetsRO that call these; DisableCons detaches the dispatchers and EnableCons puts
// them back, so a rule assigned here is what a bracket restores.
struct TAssetTableEvents
{
    tdb::DataSetEvent AfterEdit, AfterScroll, BeforeEdit, BeforePost, AfterPost;
    tdb::DataSetEvent AfterInsert;          // the normal after-insert rule
    tdb::DataSetEvent AfterInsertDefaults;  // defaults of appended rows (bulk work keeping IDs)
    tdb::DataSetEvent OnNewRecord;          // takes a new asset ID
};
struct TGridQueryEvents
{
    tdb::DataSetEvent AfterScroll, BeforeScroll, AfterRefresh;
};

// FiscalMonthShift (engine/uOzraConst.h) is set by UpdateUseFlags: the company's fiscal
// year starts and ends in the same month.

// The program's one data module. It lives from before the main window's creation
// to the end of the run; its flags exist from the first step on. It owns the
// connections to the company file and the shared files and every dataset bound to them.
class TZelqData
{
public:
    // Becomes the global instance (there is one per run).
    TZelqData();
    ~TZelqData();
    TZelqData(const TZelqData&) = delete;
    TZelqData& operator=(const TZelqData&) = delete;

    // ---- settings store
    TSettingsStore RzRegIniFile1;

    // ---- run flags (defaults as at creation; "settings" ones are filled by LoadApplicationSettings)
    bool MultiUser = true;
    bool Password = false;              // settings: "UsePassword"
    bool vEnableLog = false;            // settings: "EnableLog"
    QString vSavePrintDeviceType;       // settings: "SavePrintDeviceType"
    bool USERDEFTEXT = true, USERDEFTEXT2 = true, USERDEFTEXT3 = true, USERDEFTEXT4 = true, USERDEFTEXT5 = true;
    bool USERDEFDATE = true, USERDEFDATE2 = true, USERDEFDATE3 = true, USERDEFDATE4 = true, USERDEFDATE5 = true;
    bool USERDEFVALUE = true, USERDEFVALUE2 = true, USERDEFVALUE3 = true, USERDEFVALUE4 = true, USERDEFVALUE5 = true;
    bool DidBackup = false;
    bool IgnoreAllWrongLife = false;
    // Set while the books' defaults are worked out as for a new asset on a stored one.
    bool BookDefaultsAsNew = false;
    // Set while a save whose entries were just checked posts: the row rule's checks run again
    // but the warnings the user has already read are not shown twice.
    bool EntryWarningsShown = false;
    bool NeverNewYear = false;

    bool Transform = false;             // settings: "Transform"
    bool fImporting = false;
    TImportState fImportState;
    int RecNumber = 0;

    int LastReport = -1;                // settings: "Last" "Report"
    QString LastReportName;             // settings: "Last" "ReportName"
    QString LastDatabaseName;           // settings: "Last" "Database"

    bool AutoReloadDatabase = false;    // settings
    int Pads = 5;                       // settings
    bool LoadGrid = true;               // settings
    int DisplayTextOption = 0;          // settings: "DisplayTitleOption"
    int LabelFontSize = 8;
    int DataFontSize = 8;
    bool bShowToolBarCaption = false;   // settings: "ShowToolBarCaption"
    int CaptionLocation = 3;            // settings
    bool bShutDown = false;

    bool SaveReportOptions = true;
    QColor GradientColorStart = QColor(0xCF, 0xEA, 0xFE);
    QColor GradientColorStop = QColor(0xCF, 0xEA, 0xFE);
    bool fLoad16 = false;
    QDateTime LastInsertDate;
    bool LastInserting = false;

    int AssetIDAlphaNumInc = 0;
    QString fNextID;
    const QString& NextAssetID() const { return fNextID; }
    int fNextIDRun = 0;           // depth of TNextIDRun brackets
    bool fNextIDHeld = false;     // tblNext open and locked for the run
    quint64 fNextIDPosts = 0;

    TBookFlags BookFlags;
    bool ClientInfo_NewClient = false;
    bool ConvertToMQ = false;
    bool AskedConvertToMQ = false;
    bool IsLastCalculatedYear = true;
    bool IsGridLocked = false;

    TMRU_QIV* MRU_QIV = nullptr;        // owned by the main window

    // ---- the current asset, as the message routine's "with asset ID" needs it.
    // The asset table installs a source when it opens and clears it when it closes;
    // the source returns false when the table is not open.
    std::function<bool(QString& assetID)> CurrentAssetIDSource;
    bool CurrentAssetID(QString& assetID) const;

    // The built-in password of the shared files (and of company files when UsePassword
    // is on). A setting read with its default; never written back, never logged.
    QString BuiltInDBPassword;

    // ================= databases
    tdb::Database absCompanyDB;   // "CompanyDB": the open company file
    tdb::Database absTablesDB;    // "Tables": zelq.dat, read-only, keyed
    tdb::Database absPreparerDB;  // "Preparer": Preparers.dat
    tdb::Database absReports;     // "Reports": reports.dat, exclusive, keyed
    // The company connection's password property: kept between files; DoOpenDB decides
    // whether it is reused. Never logged.
    const QString& CompanyDBPassword() const { return fCompanyDBPassword; }
    void SetCompanyDBPassword(const QString& password) { fCompanyDBPassword = password; }
    // The company file of the connection (empty when none).
    const QString& CompanyDBFileName() const { return fCompanyDBFileName; }

    // ================= company-file datasets
    tdb::Table absTblAssets{&absCompanyDB, QStringLiteral("tblAssets")};
    tdb::Table absTblClient{&absCompanyDB, QStringLiteral("tblClient")};
    tdb::Table absTblGroup{&absCompanyDB, QStringLiteral("tblGroup")};
    tdb::Table absTblLocation{&absCompanyDB, QStringLiteral("tblLocation")};
    tdb::Table absTblDepartment{&absCompanyDB, QStringLiteral("tblDepartment")};
    tdb::Table absTblPERSONAL_P{&absCompanyDB, QStringLiteral("tblPERSONAL_P")};
    tdb::Table tblPhysicalLocation{&absCompanyDB, QStringLiteral("tblPhysicalLocation")};
    tdb::Table tblCustodian{&absCompanyDB, QStringLiteral("tblCustodian")};
    tdb::Table tblCondition{&absCompanyDB, QStringLiteral("tblCondition")};
    tdb::Table absTblGLAsset{&absCompanyDB, QStringLiteral("tblGLAsset")};
    tdb::Table absTblGLAccum{&absCompanyDB, QStringLiteral("tblGLAccum")};
    tdb::Table absTblGLExpense{&absCompanyDB, QStringLiteral("tblGLExpense")};
    tdb::Table absTblAssetLookup{&absCompanyDB, QStringLiteral("tblAssets")};
    tdb::Table absTblAssetsEXPORTONLY{&absCompanyDB, QStringLiteral("tblAssets")};
    tdb::Table absTblNext{&absCompanyDB, QStringLiteral("tblNext")};
    tdb::Table ABSNotes{&absCompanyDB, QStringLiteral("tblNotes")};
    tdb::Table absLinks{&absCompanyDB, QStringLiteral("tblLinks")};
    tdb::Table absTblDisposals{&absCompanyDB, QStringLiteral("tblDisposals")};
    tdb::Query qDisposals{&absCompanyDB};
    tdb::Query qIsPartial{&absCompanyDB};
    tdb::Table absTblAdjustments{&absCompanyDB, QStringLiteral("tblAdjustments")};
    tdb::Query qAdjustments{&absCompanyDB};
    tdb::Query qAdjustmentsTotal{&absCompanyDB};
    tdb::Table absTblCIP{&absCompanyDB, QStringLiteral("tblCIP")};
    tdb::Table absTblInvoices{&absCompanyDB, QStringLiteral("tblInvoices")};
    tdb::Query qCIP{&absCompanyDB};
    tdb::Table absTblProjection{&absCompanyDB, QStringLiteral("tblProjection")};
    tdb::Table absTblAssetsTemplates{&absCompanyDB, QStringLiteral("tblAssetsTemplates")};
    tdb::Query absQAssetsTemplates{&absCompanyDB};
    tdb::Table ABSTblTasksForEdit{&absCompanyDB, QStringLiteral("tblTasks")};
    tdb::Table absTblTasks{&absCompanyDB, QStringLiteral("tblTasks")};
    tdb::Query qTasksForListTasks{&absCompanyDB};
    tdb::Query qTasksForAssets{&absCompanyDB};
    tdb::Query qTasksForAssetComboBox{&absCompanyDB};
    tdb::Query qTasksForCIPsComboBox{&absCompanyDB};
    tdb::Query qTasksForOneCIPComboBox{&absCompanyDB};
    tdb::Query qTasksHistoryMenu{&absCompanyDB};
    tdb::Query qTasksHistoryOpen{&absCompanyDB};
    tdb::Query qAssetsForTasks{&absCompanyDB};
    tdb::Query qCIPsForTasks{&absCompanyDB};
    tdb::Query qTempRecentTasks{&absCompanyDB};
    tdb::Query QVremTasks{&absCompanyDB};
    tdb::Table TblImportAssets{&absCompanyDB, QStringLiteral("tblImportAssets")};
    tdb::Table TblTransForm{&absCompanyDB, QStringLiteral("tblTransForm")};
    tdb::Table GridColTable{&absCompanyDB, QStringLiteral("GridColData")};
    tdb::Table GridColViews{&absCompanyDB, QStringLiteral("GridColViews")};
    tdb::Table GridColDataGroups{&absCompanyDB, QStringLiteral("GridColDataGroups")};
    tdb::Query absDefaultColumns{&absCompanyDB};
    tdb::Table tblOptionsDB{&absCompanyDB, QStringLiteral("tblOptionsDB")};
    tdb::Query qAssetsRO{&absCompanyDB};
    tdb::Query qSearch{&absCompanyDB};
    tdb::Query ABSQuery{&absCompanyDB};
    tdb::Query ABSQuery1{&absCompanyDB};
    tdb::Query ABSQuery2{&absCompanyDB};
    tdb::Query ABSQueryTemp{&absCompanyDB};
    tdb::Query ABSQueryRO{&absCompanyDB};
    tdb::Query qReports{&absCompanyDB};

    // ================= shared files and memory
    tdb::Table absTblTables{&absTablesDB, QStringLiteral("tblTables")};
    tdb::Table absTblAceType{&absTablesDB, QStringLiteral("tblAcetype")};
    tdb::Table absTblAmtType{&absTablesDB, QStringLiteral("tblAmttype")};
    tdb::Table absTblTaxClass{&absTablesDB, QStringLiteral("tblTaxclass")};
    tdb::Table absTblPreparer{&absPreparerDB, QStringLiteral("tblPreparer")};
    tdb::Table absTblAce{&absReports, QStringLiteral("Ace")};
    tdb::Table absTblAceopt{&absReports, QStringLiteral("Aceopt")};
    tdb::Table absTblActivopt{&absReports, QStringLiteral("Activopt")};
    tdb::Table absTblAmintax{&absReports, QStringLiteral("Amintax")};
    tdb::Table absTblPersprop{&absReports, QStringLiteral("Persprop")};
    tdb::Table absTblAmtaxopt{&absReports, QStringLiteral("Amtaxopt")};
    tdb::Table absTblBkvalopt{&absReports, QStringLiteral("Bkvalopt")};
    tdb::Table absTblBookval{&absReports, QStringLiteral("Bookval")};
    tdb::Table absTblFacard{&absReports, QStringLiteral("Facard")};
    tdb::Table absTblFacrdopt{&absReports, QStringLiteral("Facrdopt")};
    tdb::Table absTblForm4562{&absReports, QStringLiteral("Form4562")};
    tdb::Table absTblProject{&absReports, QStringLiteral("Project")};
    tdb::Table absTblPosttot{&absReports, QStringLiteral("Posttot")};
    tdb::Table absTblPpropopt{&absReports, QStringLiteral("Ppropopt")};
    tdb::Table absTblPtotopt{&absReports, QStringLiteral("Ptotopt")};
    tdb::Table absTblSummary{&absReports, QStringLiteral("Summary")};
    tdb::Table absTblSumryopt{&absReports, QStringLiteral("Sumryopt")};
    tdb::Table absTblTotals{&absReports, QStringLiteral("tblTotals")};
    tdb::Table absAnnActAmts{&absReports, QStringLiteral("ActAmts")};
    tdb::Table absTblTemp{&absReports, QStringLiteral("Tempdb")};
    tdb::Query absQueryReports{&absReports};
    tdb::Table absTblActivity{&absCompanyDB, QStringLiteral("MEMORY.Activity")};
    tdb::Query qlReports{&absCompanyDB};

    // In-memory tables: the rate tables' copy and the code lists.
    tdb::MemTable kbmTblTable;
    tdb::MemTable kbmMemTaxClass, kbmMemPPT, kbmMemAmt, kbmMemACE;

    // ================= data sources
    tdb::DataSource dsAssets{&absTblAssets}, dsClient{&absTblClient}, dsGroup{&absTblGroup},
        dsLocation{&absTblLocation}, dsGLAsset{&absTblGLAsset}, dsGLAccum{&absTblGLAccum},
        dsGLExpense{&absTblGLExpense}, dsAExport{&absTblAssetsEXPORTONLY}, dsNotes{&ABSNotes},
        dsProjects{&qCIP}, dsInvoices{&absTblInvoices}, DSAssetsTemplates{&absQAssetsTemplates},
        DS_Tasks{&absTblTasks}, DS_TasksForEdit{&ABSTblTasksForEdit}, DS_qAssetsForTasks{&qAssetsForTasks},
        DS_qCIPsForTasks{&qCIPsForTasks}, DS_TasksForLookupComboBox{&qTasksForListTasks},
        dsPreparer{&absTblPreparer}, dsTotals{&absTblTotals}, dsReports{&absQueryReports},
        dsqlReports{&qlReports}, dsAssetsRO{&qAssetsRO};

    // Delayed refresh after grid scrolling (250 ms; off until the grid starts it).
    QTimer ScrollTimer;

    // ================= creation and destruction
    void DataModuleCreate();
    void DataModuleDestroy();

    // ================= small operations
    int SelectedViewGrid();                  // 1 when tblOptionsDB has no row; raises engine errors
    void SetSelectedViewGrid(int value);
    void UpdateUseFlags(tdb::DataSet& ATable);
    void absTblClientCalcFields(tdb::DataSet& DataSet);
    // The generated query of the construction projects for the books now kept.
    QString CIPSql() const;

    // ================= grid column catalogue and user-field captions (store/uAppDataGrid.cpp)
    // The caption of a user field by its label column of the company row ("USERDEFTEXT_LABEL"):
    // the stored caption as it stands, or the default one when it is blank; the name itself
    // while the company row is closed.
    QString UserLabels(const QString& fld);
    // One row of the default catalogue, appended and posted.
    void AddTableItem(const QString& FieldName, const QString& Title, int Width, int Alignment, int TitleAlignment,
                      int Default);
    // One row of the current grid's columns, appended after the others and posted.
    void AddItem(const QString& FieldName, const QString& Title, int Width, int Alignment, int TitleAlignment);
    // Creates the current grid's column table when the open company file lacks it.
    void CreateData();
    // Refreshes the catalogue's captions (creating the catalogue when missing) and, with
    // `force` or when missing, the column groups; one transaction.
    void CreateDefaults(bool force);
    // The notes of an imported file need nothing more: the import has copied them.
    void CopyNotes(const QString& FileName) { (void)FileName; }

    // ================= calculation driver: run state and operations (engine/uCalcDriver*.cpp)
    // Run state. The per-book calculation reads Cy, TRate, _SYRate, _ShortYr and
    // _ShortYrGroup through its context, which the driver fills before each book.
    std::uint16_t Cy = 0;               // the calculation year being computed
    QString CalcDate;                   // Cy as text, set before each asset-year
    double TRate = 0;                   // rate of the current book from the rate tables, as a fraction
    long double _SYRate = 1;            // short-year fraction of the current asset; 1 outside short years
    bool _ShortYr = false;              // a short-year calculation is in progress
    int _ShortYrGroup = 0;              // 0 the first short year, 1 the second

    // Shares of the asset's prior deduction handed to its partial-disposal and
    // adjustment rows in this pass, per book (Tax .. Ot).
    using TBookAmounts = std::array<Currency, 6>;
    TBookAmounts SumPartialPrior{}, SumAdjPrior{};
    const TBookAmounts emptyPrior{}, emptyAdjPrior{};
    bool IsPriorAdded = false, IsAdjPriorAdded = false;
    bool IsPartialRecalculationNeeded = false, IsAdjustmentsRecalculationNeeded = false;

    // Calculates every asset (report mode: only the current one, nothing posted) from
    // year Cy on. iBook -1 for all books, 0..5 for one. Outside report mode the run is
    // one transaction (a savepoint when the caller holds one): a failure rolls it back
    // and raises ECalcRunError.
    void CalcLong(bool AProjectionReport, bool Calc1, bool AIsFinalYearOfLoop, int iBook, bool DoPartials);
    // Sets Cy (short year, or CALCYRLAST unless Calc1) and calls CalcLong.
    void CalcFull(bool Prj, bool Calc1, bool DoPartials, int iBook);
    // One book's deduction of one asset for CalcYr, computed in report mode and never stored.
    double CalcOne(const QString& AssetId, int CalcYr, std::uint8_t PostingMonth, int Divi, const QString& vMet,
                   int iBook, int AReportType);
    long double Convention(const QString& ConventionId, std::uint16_t Fym, std::uint16_t M) const;
    static std::uint16_t FindMethod(const QString& M);
    bool Included() const;
    // The rate table of a method number for a convention code, fiscal-year-end month,
    // service month and date and life; 0 when the method uses no table.
    int RateTableNumber(int MethodNo, const QString& ConvCode, int Fym, int ServMonth, const QDate& ServDate,
                        double Life) const;
    // Year of recovery (1-based) of a service date in calculation year Year for a
    // fiscal year ending on month Fym, day Fyd.
    static int RecoveryYearOf(int Year, const QDate& ServDate, int Fym, int Fyd);
    // Record locks: fold the prior deductions into the accumulated amounts once (or
    // take them out again) on the row the field references point at.
    bool CalcFullRecordLocked(std::uint8_t Book, bool OvrR);
    bool RecordLocked(std::uint8_t Book, bool OvrR, bool DoPost);

private:
    struct TCalcRunState;
    TCalcRunState* fCalcRun = nullptr;   // the run in progress (lives on CalcLong's stack)
    void PerBookLoop(bool AProjectionReport, bool AIsFinalYearOfLoop, int iBook);
    void LookupBookRate(int TableNo, double Life, int RecYear, int ServMonth, int Book);
    void PreparePartialRows(bool Adjustments);
    void SplitPrior(bool Adjustments, int Book);
    void SplitAccum(bool Adjustments, int Book, bool SameYears);
    void CalcPartialRows(bool AProjectionReport, bool AIsFinalYearOfLoop, int iBook);
    int SelectAssetRows(tdb::Table& rows, const QString& assetID);
    Currency LockedPriorShare(int BookIndex);
    void ApplyLock(bool Lock);
public:
    // ================= end of calculation driver

    // ================= error handler wrappers
    TdsErrorEvents* ErrorEventsOf(const tdb::DataSet* ds) const;
    void absDataSetDeleteError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    void absDataSetEditError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    void absDataSetPostError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    // Every database dataset of the module, in component order.
    const std::vector<tdb::DataSet*>& DatabaseDataSets() const { return fDataSets; }

    // ================= opening, closing, compacting, password
    bool OpenCompanyDB(const QString& Adb, bool IsNew, bool AskPw);
    bool CloseCompanyDB();
    // Lets go of the company file's connection alone (the settings loader starts from none).
    void CloseCompanyConnection();
    bool OpenTablesDB();
    bool OpenPreparerDB();
    bool OpenReportsDB();
    bool CloseTablesDB();
    bool ClosePreparerDB();
    bool CloseReportsDB();
    bool CompactDB();                        // raises on integrity findings and failures
    bool SetDBPassword(const QString& APassword);
    bool absCompanyDBPassword(tdb::Database& Sender, QString& password);  // the OnPassword event
    void absCompanyDBBeforeCompact();
    void absCompanyDBCompactProgress(int PercentDone, bool& Continue);
    void absCompanyDBAfterCompact();
    // Creates every table of the current layout that the open company file lacks
    // (with its indexes); returns the tables created.
    QStringList ValidateTables();

    // ================= asset entry rules: book defaults, asset IDs, basis, checks, convention
    // and company totals (engine/uVerifyAssetDataEntry*.cpp, store/uAssetIDs.cpp)
    // ---- the asset row as it was when its edit began (the before-edit rule takes it with
    // TakeAssetSnapshot; a new asset has a null OriginalID). Unset dates are null QDates.
    QDate _Serv_Date, _DISP_DATE;
    QString _TAX_CLASS, _Itc_Option;
    bool _NEW_USED = false;
    double _Cost_Tax = 0, _LIFE_TAX = 0, _Bus_Tax = 0, _BASIS_TAX = 0, _LIFE_FIN = 0, _LIFE_AMT = 0;
    double _Bus_Amt = 0, _BUS_FIN = 0, _BUS_ACE = 0, _BUS_ST = 0, _BUS_OT = 0, _FiscalYr = 0, _Sec179Tax = 0;
    QVariant OriginalID;
    void TakeAssetSnapshot();

    // ---- book defaults
    void SetDefaultPercent();
    void SetBookDefaults();
    // The Tax method was changed from Before: the other kept books that follow it get again
    // what a new asset with the new method gets.
    void TaxMethodChanged(const QString& Before);

    // ---- asset IDs
    QString GetNextAssetID();
    // What GetNextAssetID needs of the asset IDs in use, kept while the asset table changes
    // only by rows it can read again one by one (a run of new assets).
    struct TAssetIDsInUse;
    std::shared_ptr<TAssetIDsInUse> m_assetIDsInUse;
    // Stores fNextID (a fresh proposal first when GetNext) in tblNext under its exclusive
    // lock. A held table is retried at most PostNextIDAttempts times; false when every
    // attempt failed (fNextID then still holds the proposal).
    static constexpr int PostNextIDAttempts = 5;
    bool PostNextID(bool GetNext);
    // A run of new assets (a placement): tblNext is opened exclusively by the run's first
    // PostNextID and held, under its lock, until the run ends, instead of being closed and
    // opened again for every ID. PostNextIDCount counts the IDs stored.
    class TNextIDRun
    {
    public:
        explicit TNextIDRun(TZelqData& data);
        ~TNextIDRun();
        TNextIDRun(const TNextIDRun&) = delete;
        TNextIDRun& operator=(const TNextIDRun&) = delete;

    private:
        TZelqData& m_data;
    };
    quint64 PostNextIDCount() const { return fNextIDPosts; }
    void absTblAssetsNewRecord(tdb::DataSet& DataSet);
    // The ID editor's set-text event: checks Text and writes the field.
    void absTblAssetsASSET_IDSetText(tdb::Field& Sender, const QString& Text);

    // ---- basis, investment credit, method and class rules (books 1..6 = Tax..Ot)
    bool ITCAdjBasisEditEnabled = false;
    void UpDateBasis(const QString& Method, int Book, bool Compute, long double Bus, long double Inv, double Cost,
                     double Sec179, bool AutoAnswer);
    bool Itc_Ok(const QString& Method, int Book, bool Compute, long double Bus, long double Inv, double Cost,
                double Sec179, bool AutoAnswer, double& Basis);
    void CheckMethodRules(const QString& Method, int Book);
    void SetAceDefaults(const QString& AceType, const QString& Method, const QString& Convention, long double Life);
    void CheckAmtTypeRP();                     // throws EBadAmtPeriod
    void ShowAssetEntryMessage(int Code);
    // The election rule of a new asset's tax method; false when it changed the method.
    bool CheckMethodElection();

    // ---- special allowances, Section 179, first-year additional
    // Listed property used 50% or less for business takes the alternative system's method: false
    // (after the message) while the Tax method is another one.
    bool CheckListedPropertyMethod();
    // Quiet: the answer only, without the messages (for a method the program would set).
    bool CheckSpecialAllowanceDates(const QString& Method, long double Life, bool Quiet = false);
    bool CheckSection179Limits(int Book, double Sec179, double Cost);
    bool QualifiesForSection179(const QString& Method, long double Life);
    double CheckFirstYearAdditional(const QString& Method, int Book, long double Bus, long double Inv,
                                    long double Life, double Amount, double Cost);

    // ---- convention totals, the mid-quarter test and company totals
    // Totals of the two calculation-year columns, in the order of the company row.
    struct TotalsRecord
    {
        long double Year1 = 0, Year2 = 0;
        double LastQtr1 = 0, LastQtr2 = 0, YearTotal1 = 0, YearTotal2 = 0, Sec179Tot1 = 0, Sec179Tot2 = 0;
        double CostTotal1 = 0, CostTotal2 = 0, UsedCost1 = 0, UsedCost2 = 0;
    };
    TotalsRecord TTotals;                      // stored totals saved at the start of a pass
    TotalsRecord ConventionTotals;             // one asset's share on its way to the company row
    bool UpdateConTotals(QChar Mode);
    void SumRecordTotal();
    void ClearTotals();
    void ZeroTempTotals();
    void CalcConvention(int& AConventionCalculatedForYear, bool& AQuestionAnsweredYes);
    bool AskConvertToMQ(quint16 Year, const QString& YearText);
    void PostClientTotals();
    void LoadTotals();
    void StoreTotals();
    void RecalcTotals();

private:
    struct TSec179Check;
    bool CheckSection179YearLimit(TSec179Check& w, int Mode);
    bool ElectionMessage(const QString& Subject, const QString& M);
    bool IsSection179Property();
public:
    // ================= end of asset entry rules

    // ================= detaching, field references, field lists
    TAssetTableEvents AssetEvents;
    TGridQueryEvents GridEvents;
    void DisableCons(bool SkipAssetIDCheck);
    void DisableConsSkipID(bool SkipAssetIDCheck);
    void EnableCons(bool ReturnToPage);
    void AssignFields(tdb::DataSet* DataSet = nullptr);
    void CheckForIndex(tdb::Table& ATable, const QString& FieldNames, QString& IndexName, const QString& WantedName,
                       tdb::IndexOptions Options);
    void GetFields(int Index, QString& Text) const;
    // The select of qAssetsRO on an open asset table: every asset with its partial-disposal
    // sums (one grouped join) and the combined report figures.
    QString AssetsQuerySql() const;
    // The rows and columns of that select, with each asset's partial-disposal sums
    // read for that asset alone: for reading a few assets by key.
    QString AssetsByAssetSql() const;
    void LoadRzDBCombos();
    void RefreshGrid();
    bool ConsDisabled() const { return fConsDisabled; }

    void absTblAssetsAfterOpen(tdb::DataSet& DataSet);
    void absTblAssetsAfterClose(tdb::DataSet& DataSet);
    void absTblTablesAfterOpen(tdb::DataSet& DataSet);
    void absTblGroupAfterOpen(tdb::DataSet& DataSet);
    void absTblGroupAfterClose(tdb::DataSet& DataSet);
    void absTblLocationAfterOpen(tdb::DataSet& DataSet);
    void absTblLocationAfterClose(tdb::DataSet& DataSet);
    void absTblClientNewRecord(tdb::DataSet& DataSet);
    void absTblClientBeforeOpen(tdb::DataSet& DataSet);

    // The rate of a rate table (percent) from the in-memory copy, opening the tax-tables
    // file and the copy when needed; false when the cell does not exist.
    bool LookupRate(int TableNo, double Recovery, int NYear, double& Rate);
    // LookupRate's memo, valid while kbmTblTable's change count stays fRateMemoCount.
    using TRateKey = std::tuple<int, double, int>;
    struct TRateMemo { bool found = false; double rate = 0; };
    std::map<TRateKey, TRateMemo> fRateMemo;
    quint64 fRateMemoCount = ~quint64(0);

    // ================= record rules, error handlers and lock retries, company row and code lists
    // ---- error handlers of every dataset (installed at creation) and the asset table's own
    void CommonDeleteError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    void CommonEditError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    void CommonPostError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    void absTblAssetsDeleteError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    void absTblAssetsEditError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);
    void absTblAssetsPostError(tdb::DataSet& ds, const std::exception& e, tdb::DataAction& action);

    // ---- asset record rules
    QString vAsset_Id;                         // the current asset row's ID
    void absTblAssetsBeforeInsert(tdb::DataSet& DataSet);
    void absTblAssetsAfterInsert(tdb::DataSet& DataSet);
    void absTblAssetsAfterInsertDefaults(tdb::DataSet& DataSet);
    void absTblAssetsBeforeEdit(tdb::DataSet& DataSet);
    void absTblAssetsAfterEdit(tdb::DataSet& DataSet);
    void absTblAssetsBeforePost(tdb::DataSet& DataSet);
    void absTblAssetsAfterPost(tdb::DataSet& DataSet);
    void absTblAssetsAfterCancel(tdb::DataSet& DataSet);
    void absTblAssetsBeforeDelete(tdb::DataSet& DataSet);
    void absTblAssetsAfterDelete(tdb::DataSet& DataSet);
    void absTblAssetsAfterScroll(tdb::DataSet& DataSet);
    void dsAssetsDataChange(tdb::DataSource& Sender, tdb::Field* Field);
    // The checks of the current asset row before it is saved: Index 0 all, else that check
    // (and those that always run); iBook -1 every kept book, 0..5 that book. True: may be saved.
    bool ValidateTblAssetEntries(int Index, int iBook);
    // Tables of the company file that carry an asset's ID (table, ID column): they follow
    // the asset when it is renamed and go with it when it is deleted.
    static const std::vector<std::pair<QString, QString>>& AssetRelatedTables();

    // ---- company row, code lists, the grid query and the other dataset events
    QDate ClientInfo_YearUsed;
    void absTblClientAfterOpen(tdb::DataSet& DataSet);
    void absTblClientAfterPost(tdb::DataSet& DataSet);
    void absTblClientBeforePost(tdb::DataSet& DataSet);    // installed by the company setup dialog
    void CreateMemTables();
    // The window leaves the code lists and the rate table's copy for later: they need the
    // tables file (and its key derivation), which nothing on the first screen reads. They
    // are made at their first use, or by the window once its first screen is painted.
    void DeferCodeLists() { fCodeListsDeferred = true; }
    bool CodeListsDeferred() const { return fCodeListsDeferred; }
    void EnsureCodeLists()
    {
        if (fCodeListsDeferred)
            CreateMemTables();
    }
    bool fCodeListsDeferred = false;
    QString GetCalculatedFields() const;
    void SetDisplayFormat(tdb::DataSet& DataSet);
    void qAssetsROBeforeScroll(tdb::DataSet& DataSet);
    void qAssetsROAfterOpen(tdb::DataSet& DataSet);
    void qAssetsROAfterRefresh(tdb::DataSet& DataSet);
    void qAssetsROAfterClose(tdb::DataSet& DataSet);
    void absTblAssetsBeforeClose(tdb::DataSet& DataSet);
    void absTblAssetsRATE1_TAXGetText(tdb::Field& Sender, QString& Text, bool DisplayText);
    static QString RateText(double fraction);               // 0.142857 -> "14.3000%"
    void SetRateFieldsGetText();                            // binds the 24 rate fields (after open)
    void absQAssetsTemplatesBeforeInsert(tdb::DataSet& DataSet);  // also before edit
    void absQAssetsTemplatesAfterInsert(tdb::DataSet& DataSet);   // also after edit
    void absQAssetsTemplatesAfterPost(tdb::DataSet& DataSet);
    void absQAssetsTemplatesAfterCancel(tdb::DataSet& DataSet);
    void absQAssetsTemplatesBeforeScroll(tdb::DataSet& DataSet);
    void ABSTblTasksForEditAfterInsert(tdb::DataSet& DataSet);
    void ScrollTimerEvent();
    // Binds the rules above to the datasets; part of the module's creation.
    void InstallRecordRules();

private:
    // The related-row changes of one asset save or delete, run in one transaction with
    // the asset row's own write: begun before it, committed after it, rolled back when
    // it fails (and begun again when the user retries).
    struct TAssetCascade
    {
        bool Pending = false;
        bool Delete = false;
        QString OldID, NewID;
    };
    TAssetCascade fCascade;
    std::unique_ptr<tdb::Transaction> fCascadeTx;
    // An asset's save holds the file's write lock from its rules to its row's write: a run
    // of another user that was writing when the edit began has ended, and the row is read
    // again before the rules look at it (see absTblAssetsBeforePost).
    std::unique_ptr<tdb::Transaction> fSaveTx;
    void commitAssetSave();
    void rollbackAssetSave();
    bool fClientCleanAtPost = false;  // the company row had no pending change when the save began
    void runAssetCascade();
    void beginAssetCascade(bool Delete, const QString& OldID, const QString& NewID);
    void commitAssetCascade();
    void rollbackAssetCascade();
    void undoClientChanges();
    void cascadeAfterFailure(tdb::DataSet& ds, tdb::DataAction action);
    void postClientRow();
    void refreshAfterAssetChange();
public:
    // ================= end of record rules

    // ================= report fields and adjustment schedules (engine/uAppDataRptFlds.cpp)
    // Resets every asset and partial disposal to the state before the first calculation
    // (asks first; bAsk picks the question). One transaction: a failure rolls it back and raises.
    void ClearAccum(bool bAsk);
    // Writes the report columns of CalcData's current row (the calculator's asset table,
    // or its disposal table standing on a partial disposal) for all six books from the
    // calculator's figures; the row is left in edit for the caller to post.
    void UpdateRptFlds(TAssetCalc& AssetCalc, tdb::DataSet& CalcData);
    // The report columns of every asset and partial disposal, posted in one transaction;
    // a failure rolls the run back and raises.
    void UpdateAllRptFlds(TAssetCalc& AssetCalc);
    // ================= end of report fields and adjustment schedules

    // ================= short tax years and projections (engine/uCalcShortYear.cpp, engine/uCalcProjection.cpp)
    // (`CalcShortYear`, set only while CalcShortYr runs its calculation, is the engine's
    // CalcRunFlags.CalcShortYear.)
    // Business-use cost of the short year's assets eligible for Section 179 (running total).
    double _SYCostTotal = 0;
    // The short years as the calculation core keeps them (its context is their storage).
    int _SyLen() const;
    void Set_SyLen(int days);
    std::uint16_t _SYLen2() const;
    void Set_SYLen2(std::uint16_t days);
    QDate _ShortYrSt() const;
    QDate _ShortYrEn() const;
    QDate _ShortYrSt2() const;
    QDate _ShortYrEn2() const;
    // Prepares the short year chosen by _ShortYrGroup from the company row (fiscal years of the
    // later assets, the mid-quarter question, length and quarter dates, cost totals, the new fiscal
    // year) and calculates it. One transaction: a failure rolls it back and raises. Leaves
    // tblClient closed.
    void CalcShortYr();
    // After the first short year of a beginning short year or a change from a calendar to a
    // fiscal year: recalculates from the first calculation year. False when the short year
    // prepared needs no such run.
    bool RecalcAfterShortYr();
    // Counted for the Section 179 cost total of a short year (the current asset).
    bool CountsForShortYearSec179() const;
    // One asset calculated year by year until its books are used up, nothing stored: BookType -1
    // fills Tempdb for the Tax, Amt, Fin and St books, 0..5 the LifeTime rows of that book.
    bool CalcProjection(const QString& Id, int BookType, bool SecYear, bool ShortYr1, bool ShortYr2);
    // Calculates the open projection copy of the company for each year of the range and stores
    // the report columns.
    void CalcProjectionsDatabase(std::uint16_t ProjYearStart, std::uint16_t ProjYearEnd);
    // The reports database's lifetime table, opened for one lifetime projection.
    std::unique_ptr<tdb::Table> tblLifeTime;
    // ================= end of short tax years and projections

    tdb::Field* tblClient_IDAlphaNum = nullptr;
    tdb::Bookmark fCurRec;
    QString fIndex;
    int fPage = 0;

    // Property-style accessors for the two flags other units read by these names.
    bool EnableLog() const { return vEnableLog; }
    void SetEnableLog(bool on) { vEnableLog = on; }
    const QString& SavePrintDeviceType() const { return vSavePrintDeviceType; }
    void SetSavePrintDeviceType(const QString& device) { vSavePrintDeviceType = device; }

    // ================= full-year calculation (engine/uCalcFullRun.cpp, engine/dialogs/uCalcFull.*)
    // Set when a full-year run has been prepared.
    bool ConvenIdCheck = false;
    // The six book switches of the company row.
    struct TSaveR
    {
        bool OPT_BK_TAX = false, OPT_BK_AMT = false, OPT_BK_FIN = false;
        bool OPT_BK_ACE = false, OPT_BK_ST = false, OPT_BK_OT = false;
    };
    // Gets a full-year run ready: the tax tables, tblTables and tblClient opened when
    // closed, no short year, a never-calculated company's last year set to its first
    // (left in edit). False when the tax tables cannot be opened, or, after its warning,
    // when the company has no assets.
    bool PrepareCalcFullYears();
    TSaveR SaveBookSwitches();
    // Closes tblTables, writes the switches back to the company row (and BookFlags),
    // posts it and closes tblClient.
    void RestoreBookSwitches(const TSaveR& Saved);
    // The short-year context of a full-year run: no short year, the windows and
    // quarter dates as the company row keeps them.
    void ResetFullYearShortYearContext();
    // The year a run is proposed to start (and end) with.
    int ProposedCalcYear();
    // Swaps an end year below the start year; false (with the years set to what may be
    // calculated, and the warning when asked) when the range would skip years.
    bool CheckCalcYears(int& StartYear, int& EndYear, bool ShowMessage);
    // Calculates the years StartYear..EndYear: the totals re-summed, every year run,
    // the report fields and adjustment schedules rebuilt, the warnings file written.
    // False, with the years corrected, when the range would skip years. One transaction:
    // a failure rolls the whole run back and raises ECalcRunError naming the year.
    // DialogControls(false) is called when the run begins, DialogControls(true) when it
    // has ended (also on failure), before the warnings file is written.
    bool CalcFullYears(int& StartYear, int& EndYear, const std::function<void(bool)>& DialogControls = {});
    // ================= end of full-year calculation

    // ================= import staging and transform scripts (store/uAppDataImport.cpp)
    // Recreates the staging table and the column table and fills the column table; with
    // AssetControlOnly the descriptive, per-book and notes columns are left out. One
    // transaction: a failing statement rolls it back and raises.
    void CreateImportTable(bool AssetControlOnly);
    // Runs each text column's transform script over every staged row and stores what
    // changed. Always true; a failing post rolls the run back and raises.
    bool DoTransForm();
    // Checks every staged row, writes the error log, opens it and asks whether to import;
    // true when the user answered Yes. False, with nothing written or asked, when no row
    // was staged. CheckExistingIDs: staged IDs must not exist in the company yet.
    bool DoValidation(bool CheckExistingIDs);
    // The error log of the import: ImportPath + "/ImportErrors.txt".
    static QString ImportErrorLogFileName();
    // Runs the procedure ProcName(var S: string) of Script on Value; Value unchanged when
    // the script does not compile or fails while running.
    static QString RunTransformScript(const QString& ProcName, const QString& Script, const QString& Value);
    // ================= end of import staging and transform scripts

private:
    void registerDataSet(tdb::DataSet& ds, const QString& name);
    void installAssetDispatchers();
    void attachAssetEvents();
    void attachGridScrollEvents();
    void detachForBulk(bool skipAssetIDCheck);
    void DoOpenDB(const QString& Adb, bool AskPw);
    void openCompanyConnection(const QString& path);
    bool closeShared(tdb::Database& db, const QString& label);
    bool openShared(tdb::Database& db, const QString& path, tdb::OpenMode mode, const QString& password,
                    const QString& method);

    std::vector<tdb::DataSet*> fDataSets;
    std::unordered_map<const tdb::DataSet*, std::unique_ptr<TdsErrorEvents>> fErrorEvents;
    QString fCompanyDBPassword;
    QString fCompanyDBFileName;
    bool fConsDisabled = false;
};

// The global instance, or null before it is created and after it is destroyed.
TZelqData* ZelqData();
