#include "store/uAppData.h"

#include "store/Logs.h"
#include "store/uMiscUtils.h"
#include "uBuiltInDBPassword.h"

#include <QDate>

using namespace tdb;

namespace {
TZelqData* g_zelqData = nullptr;

void clearEvents(DataSet& ds)
{
    ds.BeforeOpen = ds.AfterOpen = ds.BeforeClose = ds.AfterClose = nullptr;
    ds.BeforeInsert = ds.AfterInsert = ds.BeforeEdit = ds.AfterEdit = nullptr;
    ds.BeforePost = ds.AfterPost = ds.BeforeCancel = ds.AfterCancel = nullptr;
    ds.BeforeDelete = ds.AfterDelete = ds.BeforeScroll = ds.AfterScroll = nullptr;
    ds.BeforeRefresh = ds.AfterRefresh = ds.OnNewRecord = ds.OnCalcFields = nullptr;
    ds.OnEditError = ds.OnPostError = ds.OnDeleteError = nullptr;
}
} // namespace

TZelqData::TZelqData()
    : BuiltInDBPassword(QString::fromUtf8(kBuiltInDBPasswordDefault))
{
    g_zelqData = this;
    DataModuleCreate();
}

TZelqData::~TZelqData()
{
    DataModuleDestroy();
    // The datasets close as members go; none of the module's handlers may run then.
    for (DataSet* ds : fDataSets)
        clearEvents(*ds);
    for (DataSet* ds : {static_cast<DataSet*>(&kbmTblTable), static_cast<DataSet*>(&kbmMemTaxClass),
                        static_cast<DataSet*>(&kbmMemPPT), static_cast<DataSet*>(&kbmMemAmt),
                        static_cast<DataSet*>(&kbmMemACE)})
        clearEvents(*ds);
    absCompanyDB.OnPassword = nullptr;
    absCompanyDB.OnLockError = nullptr;
    if (g_zelqData == this)
        g_zelqData = nullptr;
}

void TZelqData::registerDataSet(DataSet& ds, const QString& name)
{
    ds.Name = name;
    fDataSets.push_back(&ds);
}

void TZelqData::DataModuleCreate()
{
    // Components as they are laid out: names, statements, links, fixed properties.
    registerDataSet(absTblAssets, "absTblAssets");
    registerDataSet(absTblClient, "absTblClient");
    registerDataSet(absTblGroup, "absTblGroup");
    registerDataSet(absTblLocation, "absTblLocation");
    registerDataSet(absTblDepartment, "absTblDepartment");
    registerDataSet(absTblPERSONAL_P, "absTblPERSONAL_P");
    registerDataSet(tblPhysicalLocation, "tblPhysicalLocation");
    registerDataSet(tblCustodian, "tblCustodian");
    registerDataSet(tblCondition, "tblCondition");
    registerDataSet(absTblGLAsset, "absTblGLAsset");
    registerDataSet(absTblGLAccum, "absTblGLAccum");
    registerDataSet(absTblGLExpense, "absTblGLExpense");
    registerDataSet(absTblAssetLookup, "absTblAssetLookup");
    registerDataSet(absTblAssetsEXPORTONLY, "absTblAssetsEXPORTONLY");
    registerDataSet(absTblNext, "absTblNext");
    registerDataSet(ABSNotes, "ABSNotes");
    registerDataSet(absLinks, "absLinks");
    registerDataSet(absTblDisposals, "absTblDisposals");
    registerDataSet(qDisposals, "qDisposals");
    registerDataSet(qIsPartial, "qIsPartial");
    registerDataSet(absTblAdjustments, "absTblAdjustments");
    registerDataSet(qAdjustments, "qAdjustments");
    registerDataSet(qAdjustmentsTotal, "qAdjustmentsTotal");
    registerDataSet(absTblCIP, "absTblCIP");
    registerDataSet(absTblInvoices, "absTblInvoices");
    registerDataSet(qCIP, "qCIP");
    registerDataSet(absTblProjection, "absTblProjection");
    registerDataSet(absTblAssetsTemplates, "absTblAssetsTemplates");
    registerDataSet(absQAssetsTemplates, "absQAssetsTemplates");
    registerDataSet(ABSTblTasksForEdit, "ABSTblTasksForEdit");
    registerDataSet(absTblTasks, "absTblTasks");
    registerDataSet(qTasksForListTasks, "qTasksForListTasks");
    registerDataSet(qTasksForAssets, "qTasksForAssets");
    registerDataSet(qTasksForAssetComboBox, "qTasksForAssetComboBox");
    registerDataSet(qTasksForCIPsComboBox, "qTasksForCIPsComboBox");
    registerDataSet(qTasksForOneCIPComboBox, "qTasksForOneCIPComboBox");
    registerDataSet(qTasksHistoryMenu, "qTasksHistoryMenu");
    registerDataSet(qTasksHistoryOpen, "qTasksHistoryOpen");
    registerDataSet(qAssetsForTasks, "qAssetsForTasks");
    registerDataSet(qCIPsForTasks, "qCIPsForTasks");
    registerDataSet(qTempRecentTasks, "qTempRecentTasks");
    registerDataSet(QVremTasks, "QVremTasks");
    registerDataSet(TblImportAssets, "TblImportAssets");
    registerDataSet(TblTransForm, "TblTransForm");
    registerDataSet(GridColTable, "GridColTable");
    registerDataSet(GridColViews, "GridColViews");
    registerDataSet(GridColDataGroups, "GridColDataGroups");
    registerDataSet(absDefaultColumns, "absDefaultColumns");
    registerDataSet(tblOptionsDB, "tblOptionsDB");
    registerDataSet(qAssetsRO, "qAssetsRO");
    registerDataSet(qSearch, "qSearch");
    registerDataSet(ABSQuery, "ABSQuery");
    registerDataSet(ABSQuery1, "ABSQuery1");
    registerDataSet(ABSQuery2, "ABSQuery2");
    registerDataSet(ABSQueryTemp, "ABSQueryTemp");
    registerDataSet(ABSQueryRO, "ABSQueryRO");
    registerDataSet(qReports, "qReports");
    registerDataSet(absTblTables, "absTblTables");
    registerDataSet(absTblAceType, "absTblAceType");
    registerDataSet(absTblAmtType, "absTblAmtType");
    registerDataSet(absTblTaxClass, "absTblTaxClass");
    registerDataSet(absTblPreparer, "absTblPreparer");
    registerDataSet(absTblAce, "absTblAce");
    registerDataSet(absTblAceopt, "absTblAceopt");
    registerDataSet(absTblActivopt, "absTblActivopt");
    registerDataSet(absTblAmintax, "absTblAmintax");
    registerDataSet(absTblPersprop, "absTblPersprop");
    registerDataSet(absTblAmtaxopt, "absTblAmtaxopt");
    registerDataSet(absTblBkvalopt, "absTblBkvalopt");
    registerDataSet(absTblBookval, "absTblBookval");
    registerDataSet(absTblFacard, "absTblFacard");
    registerDataSet(absTblFacrdopt, "absTblFacrdopt");
    registerDataSet(absTblForm4562, "absTblForm4562");
    registerDataSet(absTblProject, "absTblProject");
    registerDataSet(absTblPosttot, "absTblPosttot");
    registerDataSet(absTblPpropopt, "absTblPpropopt");
    registerDataSet(absTblPtotopt, "absTblPtotopt");
    registerDataSet(absTblSummary, "absTblSummary");
    registerDataSet(absTblSumryopt, "absTblSumryopt");
    registerDataSet(absTblTotals, "absTblTotals");
    registerDataSet(absAnnActAmts, "absAnnActAmts");
    registerDataSet(absTblTemp, "absTblTemp");
    registerDataSet(absQueryReports, "absQueryReports");
    registerDataSet(absTblActivity, "absTblActivity");
    registerDataSet(qlReports, "qlReports");
    kbmTblTable.Name = "kbmTblTable";
    kbmMemTaxClass.Name = "kbmMemTaxClass";
    kbmMemPPT.Name = "kbmMemPPT";
    kbmMemAmt.Name = "kbmMemAmt";
    kbmMemACE.Name = "kbmMemACE";

    qDisposals.SetSQL("select * from tblDisposals where asset_id = :asset_id order by Disp_date, AID;");
    qDisposals.SetMasterSource(&dsAssets);
    qIsPartial.SetSQL("select asset_id from tblDisposals where asset_id = :asset_id limit 1");
    qIsPartial.SetMasterSource(&dsAssets);
    qAdjustments.SetSQL("select * from tblAdjustments where asset_id = :asset_id order by Adj_date, AID;");
    qAdjustments.SetMasterSource(&dsAssets);
    qCIP.SetSQL(CIPSql());
    absTblCIP.SetIndexName("AID");
    absTblInvoices.SetIndexName("CIP");
    absQAssetsTemplates.SetSQL("select * from tblAssetsTemplates order by DESCRIPT");
    absQAssetsTemplates.RequestLive = true;
    absTblNext.Exclusive = true;
    ABSNotes.SetIndexName("ASSET_ID");
    ABSNotes.MasterFields = "Asset_ID";
    ABSNotes.SetMasterSource(&dsAssets);
    for (Table* gl : {&absTblGLAsset, &absTblGLAccum, &absTblGLExpense})
        gl->SetIndexName("ACNUM");

    // Tasks with what they relate to: an asset, a construction project, or nothing.
    qTasksForListTasks.SetSQL(
        "select t.*, a.DESCRIPT as RelatedDescription from tblTasks t join tblAssets a "
        "on a.ASSET_ID = t.Asset_ID collate nocase where t.RELATED = 'Specific Asset' "
        "union all select t.*, c.ProjectName from tblTasks t join tblCIP c on c.AID = t.CIP_AID "
        "where t.RELATED = 'CIP Project' "
        "union all select t.*, '' from tblTasks t where t.RELATED = 'No Related Item' or t.RELATED is null");
    qTasksForAssets.SetSQL("select * from tblTasks where Asset_ID = :asset_id collate nocase order by DUE_DATE");
    qTasksForAssets.SetMasterSource(&dsAssets);
    qTasksForAssetComboBox.SetSQL("select * from tblTasks where RELATED = 'Specific Asset' order by TITLE");
    qTasksForCIPsComboBox.SetSQL("select * from tblTasks where RELATED = 'CIP Project' order by TITLE");
    qTasksForOneCIPComboBox.SetSQL("select * from tblTasks where CIP_AID = :cip_aid order by TITLE");
    qTasksHistoryMenu.SetSQL("select h.TASK_AID, h.TASK_OPENED, t.TITLE from tblTasksHistoryOpen h "
                             "join tblTasks t on t.AID = h.TASK_AID order by h.TASK_OPENED desc");
    qTasksHistoryOpen.SetSQL("select * from tblTasksHistoryOpen order by TASK_OPENED desc");
    qAssetsForTasks.SetSQL("select ASSET_ID, DESCRIPT from tblAssets order by ASSET_ID");
    qCIPsForTasks.SetSQL("select AID, ProjectName from tblCIP order by ProjectName");

    absDefaultColumns.SetSQL("select * from GridColDataDefaults order by GridColDefaults");
    absDefaultColumns.RequestLive = true;
    qAssetsRO.SetSQL("select a.*,Asset_id as asset_task,'   ' as ImageTask from tblassets a");
    qAssetsRO.ReadOnly = true;
    qSearch.SetSQL("select * from tblassets");
    qSearch.ReadOnly = true;
    for (Query* q : {&ABSQuery, &ABSQuery1, &ABSQuery2, &ABSQueryTemp})
        q->RequestLive = true;
    ABSQueryRO.ReadOnly = true;
    qReports.ReadOnly = true;
    absTblTables.ReadOnly = true;

    // Code lists filled from the tax-tables file and the fixed personal-property list.
    kbmMemTaxClass.AddFieldDef("Code", FieldType::String, 20);
    kbmMemTaxClass.AddFieldDef("Description", FieldType::String, 60);
    kbmMemTaxClass.AddFieldDef("Category", FieldType::String, 80);
    for (MemTable* m : {&kbmMemPPT, &kbmMemAmt, &kbmMemACE}) {
        m->AddFieldDef("Code", FieldType::String, 20);
        m->AddFieldDef("Description", FieldType::String, 60);
    }

    ScrollTimer.setInterval(250);
    ScrollTimer.setSingleShot(true);

    // Events of this module's datasets.
    absTblAssets.AfterOpen = [this](DataSet& d) { absTblAssetsAfterOpen(d); };
    absTblAssets.AfterClose = [this](DataSet& d) { absTblAssetsAfterClose(d); };
    absTblTables.AfterOpen = [this](DataSet& d) { absTblTablesAfterOpen(d); };
    absTblGroup.AfterOpen = [this](DataSet& d) { absTblGroupAfterOpen(d); };
    absTblGroup.AfterClose = [this](DataSet& d) { absTblGroupAfterClose(d); };
    for (Table* t : {&absTblLocation, &absTblDepartment, &absTblPERSONAL_P}) {
        t->AfterOpen = [this](DataSet& d) { absTblLocationAfterOpen(d); };
        t->AfterClose = [this](DataSet& d) { absTblLocationAfterClose(d); };
    }
    absTblClient.BeforeOpen = [this](DataSet& d) { absTblClientBeforeOpen(d); };
    absTblClient.OnNewRecord = [this](DataSet& d) { absTblClientNewRecord(d); };
    absTblClient.OnCalcFields = [this](DataSet& d) { absTblClientCalcFields(d); };
    installAssetDispatchers();

    // 1.
    AskedConvertToMQ = false;
    ConvertToMQ = false;

    // 2. Each dataset's own error handlers move into its wrapper; the generic ones take over.
    for (DataSet* ds : fDataSets) {
        auto w = std::make_unique<TdsErrorEvents>();
        w->DelErr = ds->OnDeleteError;
        w->EditErr = ds->OnEditError;
        w->PostErr = ds->OnPostError;
        fErrorEvents[ds] = std::move(w);
        ds->OnDeleteError = [this](DataSet& d, const std::exception& e, DataAction& a) { absDataSetDeleteError(d, e, a); };
        ds->OnEditError = [this](DataSet& d, const std::exception& e, DataAction& a) { absDataSetEditError(d, e, a); };
        ds->OnPostError = [this](DataSet& d, const std::exception& e, DataAction& a) { absDataSetPostError(d, e, a); };
    }

    // 3.
    if (absCompanyDB.IsOpen())
        absCompanyDB.Close();

    // 4. Book flags of the company row that older layouts lack in their field lists.
    for (const char* name : {"OPT_BK_TAX", "OPT_BK_AMT"}) {
        Field& f = absTblClient.CreateField(QString::fromLatin1(name), FieldType::Boolean);
        f.Name = QStringLiteral("absTblClient") + QString::fromLatin1(name);
    }
    // The tax year shown in place of the stored column.
    Field& taxYear = absTblClient.CreateField("TAXYEAR", FieldType::Date, 0, FieldKind::Calculated);
    taxYear.Name = "absTblClientTAXYEAR";
    taxYear.DisplayFormat = "yyyy";

    // 5. Run-flag defaults are the members' initialisers.
    // 6. The settings store points at the program's settings file when opened.

    absCompanyDB.OnPassword = [this](Database& db, QString& pw) { return absCompanyDBPassword(db, pw); };
    // Another user's run or save holds the whole file: the table-lock question, as a
    // locked table gets when a row is edited.
    absCompanyDB.OnLockError = [](Database&, const EngineError&, DataAction& action) {
        SetBusyCursor(crBusyReset);
        action = ShowMessageDlg(QStringLiteral("The table you are trying to edit is locked. \rDo you want to try again?"),
                                TMsgDlgType::mtWarning, mbYes | mbNo) == mrYes
                     ? DataAction::Retry
                     : DataAction::Abort;
    };

    // The record rules and the other dataset events.
    InstallRecordRules();
}

void TZelqData::DataModuleDestroy()
{
    if (absCompanyDB.IsOpen()) {
        try {
            CloseCompanyDB();
        } catch (...) {
        }
    }
    for (Database* db : {&absTablesDB, &absPreparerDB, &absReports, &absCompanyDB})
        try {
            db->Close();
        } catch (...) {
        }
    fErrorEvents.clear();
}

TdsErrorEvents* TZelqData::ErrorEventsOf(const DataSet* ds) const
{
    auto it = fErrorEvents.find(ds);
    return it == fErrorEvents.end() ? nullptr : it->second.get();
}

// The generic handlers: locks become retry questions, rows changed by others refresh the
// dataset; what they do not know goes to the dataset's own handler (uAppDataRules.cpp).
void TZelqData::absDataSetDeleteError(DataSet& ds, const std::exception& e, DataAction& action)
{
    CommonDeleteError(ds, e, action);
}

void TZelqData::absDataSetEditError(DataSet& ds, const std::exception& e, DataAction& action)
{
    CommonEditError(ds, e, action);
}

void TZelqData::absDataSetPostError(DataSet& ds, const std::exception& e, DataAction& action)
{
    CommonPostError(ds, e, action);
}

int TZelqData::SelectedViewGrid()
{
    ABSQuery.Close();
    ABSQuery.SetSQL("select SelectedViewGrid from tblOptionsDB");
    ABSQuery.Open();
    ABSQuery.First();
    const int value = ABSQuery.IsEmpty() ? 1 : ABSQuery.FieldByName("SelectedViewGrid").AsInteger();
    ABSQuery.Close();
    return value;
}

void TZelqData::SetSelectedViewGrid(int value)
{
    ABSQuery.Close();
    ABSQuery.SetSQL("update tblOptionsDB set SelectedViewGrid = :v");
    ABSQuery.ClearParams();
    ABSQuery.SetParam("v", value);
    ABSQuery.ExecSQL();
    ABSQuery.ClearParams();
}

void TZelqData::UpdateUseFlags(DataSet& ATable)
{
    BookFlags.Tax = ATable.FieldByName("OPT_BK_TAX").AsBoolean();
    BookFlags.Amt = ATable.FieldByName("OPT_BK_AMT").AsBoolean();
    BookFlags.Fin = ATable.FieldByName("OPT_BK_FIN").AsBoolean();
    BookFlags.Ace = ATable.FieldByName("OPT_BK_ACE").AsBoolean();
    BookFlags.St = ATable.FieldByName("OPT_BK_ST").AsBoolean();
    BookFlags.Ot = ATable.FieldByName("OPT_BK_OT").AsBoolean();
    const QDate start = ATable.FieldByName("FYR_START").AsDate();
    const QDate end = ATable.FieldByName("FYR_END").AsDate();
    FiscalMonthShift = start.isValid() && end.isValid() && start.month() == end.month();
    // The project query sums the costs of the books kept.
    if (!qCIP.Active())
        qCIP.SetSQL(CIPSql());
}

void TZelqData::absTblClientCalcFields(DataSet& ds)
{
    Field* taxYear = ds.FindField("TAXYEAR");
    if (!taxYear || !taxYear->Calculated())
        return;
    const QDate start = ds.FieldByName("FYR_START").AsDate();
    const QDate end = ds.FieldByName("FYR_END").AsDate();
    if (start.isValid() && start.year() > 0 && end.isValid() && end.month() >= 1 && end.month() <= 12)
        taxYear->SetAsDate(QDate(start.year(), end.month(), 1));
    else
        taxYear->Clear();
}

QString TZelqData::CIPSql() const
{
    static const char* const suffixes[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    const bool kept[6] = {BookFlags.Tax, BookFlags.Amt, BookFlags.Fin, BookFlags.Ace, BookFlags.St, BookFlags.Ot};
    QString sql = "DROP TABLE IF EXISTS MEMORY.CIPCosts; "
                  "CREATE TABLE MEMORY.CIPCosts (CIP INTEGER, Book INTEGER, Cost FLOAT); ";
    bool any = false;
    for (int b = 0; b < 6; ++b) {
        // Before a company row is read every book counts, so the query is never empty of costs.
        if (!kept[b] && (BookFlags.Tax || BookFlags.Amt || BookFlags.Fin || BookFlags.Ace || BookFlags.St || BookFlags.Ot))
            continue;
        any = true;
        sql += QStringLiteral("INSERT INTO MEMORY.CIPCosts (CIP, Book, Cost) SELECT CIP, %1, sum(COST_%2) "
                              "FROM tblAssets WHERE CIP IS NOT NULL GROUP BY CIP; ")
                   .arg(b + 1)
                   .arg(QLatin1String(suffixes[b]));
    }
    Q_UNUSED(any);
    sql += "select x.*, coalesce(x.TotalCost - x.mCost, x.TotalCost) as RemCost from "
           "(select c.*, (select sum(i.Cost) from tblInvoices i where i.CIP = c.AID) as TotalCost, "
           "(select max(m.Cost) from MEMORY.CIPCosts m where m.CIP = c.AID) as mCost from tblCIP c) x";
    return sql;
}

bool TZelqData::CurrentAssetID(QString& assetID) const
{
    if (!CurrentAssetIDSource)
        return false;
    return CurrentAssetIDSource(assetID);
}

TZelqData* ZelqData()
{
    return g_zelqData;
}
