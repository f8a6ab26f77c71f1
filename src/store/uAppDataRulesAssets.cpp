// The asset table's record rules: new rows, the snapshot before an edit, the checks and
// the per-book figures before a post, the convention totals and the company's RECALC
// flag, and the related rows that follow a renamed asset or go with a deleted one.
#include "store/uAppData.h"

#include "app/uConstants.h"
#include "engine/uVerifyAssetDataEntry.h"
#include "engine/uCalcTruckLimits.h"
#include "platform/data/StoredDate.h"
#include "store/uAppState.h"
#include "store/uBatchChecks.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include "engine/uCalcDriverRows.h"

#include <cmath>

using namespace tdb;

namespace {

const char* const kBooks[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
const char* const kConvEditors[6] = {"dbcboTaxConv", "dbcboAmtConv", "dbcboFinConv",
                                     "dbcboAceConv", "dbcboStateConv", "dbcboOtherConv"};
const char* const kMethodEditors[6] = {"btnEditTaxMethod", "btnEditAmtMethod", "btnEditFinMethod",
                                       "btnEditAceMethod", "btnEditStateMethod", "btnEditOtherMethod"};

QString L(const char* s) { return QString::fromLatin1(s); }

bool editing(const DataSet& ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

bool kept(const TBookFlags& f, int book)
{
    const bool k[6] = {f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot};
    return book >= 0 && book < 6 && k[book];
}

double cents(double v) { return std::round(v * 100.0) / 100.0; }

// The hourglass for a rule, pushed only when asked.
class TRuleCursor
{
public:
    explicit TRuleCursor(bool push, short popCode = crBusyPop) : m_pushed(push), m_pop(popCode)
    {
        if (m_pushed)
            SetBusyCursor(crBusyPush);
    }
    ~TRuleCursor()
    {
        if (m_pushed)
            SetBusyCursor(m_pop);
    }
    TRuleCursor(const TRuleCursor&) = delete;
    TRuleCursor& operator=(const TRuleCursor&) = delete;

private:
    bool m_pushed;
    short m_pop;
};

} // namespace

const std::vector<std::pair<QString, QString>>& TZelqData::AssetRelatedTables()
{
    static const std::vector<std::pair<QString, QString>> tables = {
        {"tblNotes", "ASSET_ID"},         {"tblLinks", "ASSET_ID"},         {"tblDisposals", "Asset_ID"},
        {"tblDispAssetVals", "Asset_ID"}, {"tblAdjustments", "Asset_ID"},   {"tblAdjAssetVals", "Asset_ID"},
        {"tblAdjustmentsCalc", "Asset_ID"}, {"tblMassEditDisposalsHistory", "ASSET_ID"}, {"tblTasks", "Asset_ID"},
    };
    return tables;
}

// ---------------------------------------------------------------- cascades

void TZelqData::runAssetCascade()
{
    const bool rename = !fCascade.Delete && !fCascade.OldID.isEmpty();
    if (!fCascade.Delete && !rename)
        return;
    fCascadeTx = std::make_unique<Transaction>(absCompanyDB);
    for (const auto& [table, column] : AssetRelatedTables()) {
        if (!absCompanyDB.TableExists(table))
            continue;
        const QString t = QuoteIdent(table), c = QuoteIdent(column);
        if (rename) {
            absCompanyDB.Execute(QStringLiteral("UPDATE %1 SET %2 = :new_id WHERE %2 = :old_id COLLATE NOCASE").arg(t, c),
                                 {{"new_id", fCascade.NewID}, {"old_id", fCascade.OldID}});
        } else if (table == QLatin1String("tblTasks")) {
            // A task outlives its asset: it stays, related to nothing.
            absCompanyDB.Execute(QStringLiteral("UPDATE tblTasks SET RELATED = CASE WHEN RELATED = 'Specific Asset' "
                                                "THEN 'No Related Item' ELSE RELATED END, Asset_ID = NULL "
                                                "WHERE Asset_ID = :id COLLATE NOCASE"),
                                 {{"id", fCascade.OldID}});
        } else {
            absCompanyDB.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = :id COLLATE NOCASE").arg(t, c),
                                 {{"id", fCascade.OldID}});
        }
    }
}

void TZelqData::beginAssetCascade(bool Delete, const QString& OldID, const QString& NewID)
{
    rollbackAssetCascade();
    fCascade = TAssetCascade{true, Delete, OldID, NewID};
    try {
        runAssetCascade();
    } catch (...) {
        rollbackAssetCascade();
        fCascade = TAssetCascade();
        throw;
    }
}

void TZelqData::commitAssetCascade()
{
    fCascade = TAssetCascade();
    if (!fCascadeTx)
        return;
    std::unique_ptr<Transaction> tx = std::move(fCascadeTx);
    tx->Commit();
}

void TZelqData::rollbackAssetCascade()
{
    if (!fCascadeTx)
        return;
    std::unique_ptr<Transaction> tx = std::move(fCascadeTx);
    try {
        tx->Rollback();
    } catch (...) {
    }
}

void TZelqData::commitAssetSave()
{
    if (!fSaveTx)
        return;
    std::unique_ptr<Transaction> tx = std::move(fSaveTx);
    tx->Commit();
}

void TZelqData::rollbackAssetSave()
{
    if (!fSaveTx)
        return;
    std::unique_ptr<Transaction> tx = std::move(fSaveTx);
    try {
        tx->Rollback();
    } catch (...) {
    }
}

void TZelqData::undoClientChanges()
{
    ZeroTempTotals();
    if (fClientCleanAtPost && absTblClient.Active() && editing(absTblClient))
        absTblClient.Cancel();
    fClientCleanAtPost = false;
}

// After a failed row write of the asset table: a retry redoes the cascade, anything else
// drops it together with the company-row changes of the failed save.
void TZelqData::cascadeAfterFailure(DataSet& ds, DataAction action)
{
    if (&ds != &absTblAssets || !fCascade.Pending)
        return;
    if (action == DataAction::Retry) {
        runAssetCascade();
        return;
    }
    rollbackAssetCascade();
    fCascade = TAssetCascade();
    undoClientChanges();
}

void TZelqData::postClientRow()
{
    if (absTblClient.Active() && editing(absTblClient))
        absTblClient.Post();
}

// ---------------------------------------------------------------- insert

void TZelqData::absTblAssetsBeforeInsert(DataSet&)
{
    OriginalID = QVariant();
}

void TZelqData::absTblAssetsAfterInsert(DataSet& ds)
{
    if (AppState != asReady && AppState != asAddingAsset)
        return;
    if (fNextID.isEmpty())
        fNextID = GetNextAssetID();
    ds.FieldByName("ASSET_ID").SetAsString(fNextID);
    absTblAssetsAfterInsertDefaults(ds);
    postClientRow();
    RefreshGrid();
}

void TZelqData::absTblAssetsAfterInsertDefaults(DataSet& ds)
{
    ds.FieldByName("TABLES").SetAsBoolean(false);
    ds.FieldByName("NEW_USED").SetAsBoolean(true);
    ds.FieldByName("ASSET_ID").SetAsString(fNextID);
    ds.FieldByName("SERV_DATE").SetAsDate(QDate::currentDate());
    ds.FieldByName("AMT_TYPE").SetAsString("NA");
    ds.FieldByName("ITC_OPTION").SetAsString("N");
    ds.FieldByName("LIST_PROP").SetAsString("N");
    ds.FieldByName("BUS_TAX").SetAsFloat(100);
    ds.FieldByName("LOCKRECORD").SetAsBoolean(false);
    ds.FieldByName("DISP_DATE").Clear();
    ds.FieldByName("EXPENSED").SetAsBoolean(false);
}

// ---------------------------------------------------------------- edit

void TZelqData::absTblAssetsBeforeEdit(DataSet&)
{
    if (AppState != asReady)
        return;
    TakeAssetSnapshot();
    if (!absTblClient.Active())
        absTblClient.Open();
}

// The company row is read afresh once the asset's edit has begun, without taking its lock:
// another user's calculation or save may hold it, and this edit is not the company's setup's.
// Its own pending changes are written back, never held across the asset's edit: an asset
// edit that waits for another user, or fails, must not keep the company row locked. The
// asset's save takes the row when it writes it.
void TZelqData::absTblAssetsAfterEdit(DataSet&)
{
    if (AppState != asReady)
        return;
    const bool refresh = !LockChangePosted;
    try {
        if (refresh && absTblClient.Active() && !editing(absTblClient))
            absTblClient.Refresh();
        postClientRow();
    } catch (const std::exception&) {
        if (absTblClient.Active() && editing(absTblClient))
            absTblClient.Cancel();
    }
}

// ---------------------------------------------------------------- post

void TZelqData::absTblAssetsBeforePost(DataSet& ds)
{
    if (fImporting || (AppState != asReady && AppState != asAddingAsset && AppState != asSavingAsset))
        return;
    // A save that failed outside the error handlers left its cascade open.
    if (fCascade.Pending || fCascadeTx) {
        rollbackAssetCascade();
        fCascade = TAssetCascade();
    }
    Field& id = ds.FieldByName("ASSET_ID");
    TBaseClassForStringsQiv& str = Host().WorkWithStr();

    // 1.
    if (str.SearchStr(id.AsString(), "'") >= 0) {
        id.SetAsString(str.SearchAndReplaceAllStr(id.AsString(), "'", "-"));
        Field& d = ds.FieldByName("DESCRIPT");
        d.SetAsString(str.SearchAndReplaceAllStr(d.AsString(), "'", "-"));
    }
    // 2.
    if (!ValidateTblAssetEntries(0, -1))
        Abort();
    // The file's write lock before the rules read the row: another user's calculation that
    // was writing when this edit began has ended then, and an asset row it wrote is read
    // again (the user's changes kept), so the save neither waits behind it with stale
    // figures nor writes them over the ones it calculated.
    rollbackAssetSave();
    fSaveTx = std::make_unique<Transaction>(absCompanyDB);
    struct SaveLockOnFailure {
        TZelqData& d;
        bool kept = false;
        ~SaveLockOnFailure()
        {
            if (!kept)
                d.rollbackAssetSave();
        }
    } saveLock{*this};
    if (ds.State() == DataSetState::Edit)
        ds.RereadEditedRow();
    // 3.
    TRuleCursor cursor(ds.Active() && !ds.ControlsDisabled());
    fClientCleanAtPost = !(absTblClient.Active() && editing(absTblClient) && absTblClient.Modified());
    const bool inserting = ds.State() == DataSetState::Insert;
    auto num = [&](const QString& c) { return ds.FieldByName(c).AsFloat(); };
    auto text = [&](const QString& c) { return ds.FieldByName(c).AsString(); };

    // 4.
    try {
        // 5.
        SetDefaultPercent();
        SetBookDefaults();
        // 6.
        for (int b = 1; b <= 6; ++b) {
            const QString x = L(kBooks[b - 1]);
            UpDateBasis(text("METHOD_" + x), b, true, num("BUS_" + x), num("INV_" + x), num("COST_" + x),
                        num("SEC179" + x), false);
        }
        // 7.
        if (!RecalculatingTotals) {
            // 7.1 ACRS straight line takes only the lives of its class.
            if (text("METHOD_TAX").trimmed().compare("ASL", Qt::CaseInsensitive) == 0) {
                static const struct { const char* cls; int lives[3]; } acrs[] = {
                    {"03A", {3, 5, 12}}, {"05A", {5, 12, 25}}, {"10A", {10, 25, 35}}, {"15A", {15, 35, 45}}};
                const QString cls = text("TAX_CLASS").trimmed().toUpper();
                const double life = num("LIFE_TAX");
                QString P = "Class", Lives = "3,5,10 or 15";
                bool ok = false;
                for (const auto& a : acrs) {
                    if (cls != L(a.cls))
                        continue;
                    ok = life == a.lives[0] || life == a.lives[1] || life == a.lives[2];
                    P = QStringLiteral("Period for ") + QString::number(a.lives[0]) + QStringLiteral(" Year Class");
                    Lives = QString::number(a.lives[0]) + "," + QString::number(a.lives[1]) + " or " +
                            QString::number(a.lives[2]);
                }
                if (!ok &&
                    ShowAppMessage(QStringLiteral("Acrs Straight Line requires the ") + P + QStringLiteral(" to be one of:") +
                                       QStringLiteral("\r") + Lives + QStringLiteral(" year.") + QStringLiteral("\r\r") +
                                       QStringLiteral("Would You Like To Correct?"),
                                   MB_YESNO | MB_ICONQUESTION, true) == IDYES)
                    throw std::runtime_error("Please enter the correct Life.");
            }
            // 7.2
            if (!CheckSpecialAllowanceDates(text("METHOD_TAX"), num("LIFE_TAX")) || !CheckListedPropertyMethod())
                Abort();
            // 7.3
            UpdateConTotals(QLatin1Char('A'));
            // 7.4
            const QDate serv = ds.FieldByName("SERV_DATE").AsDate();
            if (serv.isValid() && serv > QDate(1980, 12, 31)) {
                if (!CheckSection179Limits(1, num("SEC179TAX"), num("COST_TAX")))
                    Abort();
            } else {
                for (int b = 1; b <= 6; ++b) {
                    if (!absTblClient.FieldByName("OPT_BK_" + L(kBooks[b - 1])).AsBoolean())
                        continue;
                    const QString x = L(kBooks[b - 1]);
                    ds.FieldByName("SEC179" + x)
                        .SetAsFloat(CheckFirstYearAdditional(text("METHOD_" + x), b, num("BUS_" + x), num("INV_" + x),
                                                             num("LIFE_" + x), num("SEC179" + x), num("COST_" + x)));
                }
            }
            // 7.5
            double basis = num("BASIS_TAX");
            if (Itc_Ok(text("METHOD_TAX"), 1, false, num("BUS_TAX"), num("INV_TAX"), num("COST_TAX"), num("SEC179TAX"),
                       false, basis))
                ds.FieldByName("BASIS_TAX").SetAsFloat(basis);
            CheckAmtTypeRP();
            // 7.6 An edited row's old share leaves the totals.
            if (!inserting) {
                const QDate newServ = ds.FieldByName("SERV_DATE").AsDate();
                const bool sameDate = !_Serv_Date.isValid() || _Serv_Date == newServ;
                if (!sameDate)
                    SumRecordTotal();
                UpdateConTotals(QLatin1Char('R'));
                if (sameDate)
                    SumRecordTotal();
            }
            // 7.7
            if (!inserting && !_TAX_CLASS.trimmed().isEmpty() &&
                _TAX_CLASS.compare(text("TAX_CLASS"), Qt::CaseInsensitive) != 0 &&
                ShowAppMessage(QStringLiteral("You changed the Class of this asset!\r\rWould you like AUTOMATIC RESET of "
                                              "the default Methods & Lives\rin the other Books?"),
                               MB_YESNO | MB_ICONQUESTION, true) == IDYES) {
                for (const char* x : {"METHOD_AMT", "METHOD_FIN", "METHOD_ACE", "METHOD_ST", "METHOD_OT"})
                    ds.FieldByName(L(x)).SetAsString(QString());
                SetBookDefaults();
            }
            // 7.8
            SumRecordTotal();
            if (!absTblClient.Active())
                absTblClient.Open();
            if (!editing(absTblClient))
                absTblClient.Edit();
            absTblClient.FieldByName("RECALC").SetAsBoolean(true);
            RecordLocked(1, false, false);
        }
        // 8. The related rows follow a new ID in the same transaction as the row itself.
        const QString oldID = OriginalID.isNull() ? QString() : OriginalID.toString();
        if (!oldID.isEmpty() && oldID.compare(id.AsString(), Qt::CaseInsensitive) != 0)
            beginAssetCascade(false, oldID, id.AsString());
        else
            fCascade = TAssetCascade{true, false, QString(), QString()};
    } catch (const AbortError&) {
        undoClientChanges();
        throw;
    } catch (const EBadAmtPeriod& e) {
        undoClientChanges();
        if (!e.Message.isEmpty())
            ShowAppMessage(e.Message, MB_ICONERROR, true);
        Abort();
    } catch (const std::exception& e) {
        undoClientChanges();
        const QString message = dynamic_cast<const EngineError*>(&e) ? static_cast<const EngineError&>(e).ErrorMessage()
                                                                     : QString::fromUtf8(e.what());
        if (!message.isEmpty())
            ShowAppMessage(message, MB_ICONERROR, true);
        Abort();
    }
    saveLock.kept = true;
    // 9. The cursor pops as the guard goes.
}

void TZelqData::absTblAssetsAfterPost(DataSet& ds)
{
    // The row is written: its cascade becomes permanent, and the company row is written
    // at once so that its lock never outlasts this save.
    commitAssetCascade();
    fClientCleanAtPost = false;
    try {
        postClientRow();
    } catch (const std::exception&) {
        // Its error handlers have told the user; the row stays in edit for the next post.
    }
    commitAssetSave();
    if ((AppState != asReady && AppState != asAddingAsset) || !ds.Active() || ds.ControlsDisabled())
        return;
    refreshAfterAssetChange();
}

// The notes and links of the asset and the grid show the change; a refresh that fails
// leaves them as they were.
void TZelqData::refreshAfterAssetChange()
{
    for (Table* t : {&ABSNotes, &absLinks}) {
        try {
            if (t->Active())
                t->Refresh();
        } catch (...) {
        }
    }
    RefreshGrid();
}

void TZelqData::absTblAssetsAfterCancel(DataSet& ds)
{
    if (fCascade.Pending || fCascadeTx) {
        rollbackAssetCascade();
        fCascade = TAssetCascade();
    }
    rollbackAssetSave();
    if (absTblClient.Active() && editing(absTblClient))
        absTblClient.Cancel();
    if (!CollectWarnings && !ds.ControlsDisabled() && Host().Exists() && Host().ActivePageIndex() == 2)
        Host().FixGLText();
}

// ---------------------------------------------------------------- delete

void TZelqData::absTblAssetsBeforeDelete(DataSet& ds)
{
    // 1.
    TRuleCursor cursor(true, crBusyReset);
    const QString id = ds.FieldByName("ASSET_ID").AsString();
    try {
        // 2.
        if (editing(ABSNotes))
            ABSNotes.Cancel();
        if (absLinks.Active() && editing(absLinks))
            absLinks.Cancel();
        // 3. Its share leaves the convention totals (flushed after the delete).
        ds.Edit();
        TakeAssetSnapshot();
        if (!absTblClient.Active())
            absTblClient.Open();
        if (!editing(absTblClient))
            absTblClient.Edit();
        fClientCleanAtPost = !absTblClient.Modified();
        UpdateConTotals(QLatin1Char('R'));
        ds.Cancel();
        if (!absTblClient.Active())
            absTblClient.Open();
        if (!editing(absTblClient))
            absTblClient.Edit();
        // 4. Related rows go in the transaction that deletes the row itself.
        beginAssetCascade(true, id, QString());
    } catch (const std::exception& e) {
        // 5.
        const bool silent = dynamic_cast<const AbortError*>(&e) != nullptr;
        undoClientChanges();
        if (!silent)
            ShowAppMessage(QStringLiteral("Exception deleting Asset! Error: ") + QString::fromUtf8(e.what()), MB_ICONERROR,
                           true);
        Abort();
    }
}

void TZelqData::absTblAssetsAfterDelete(DataSet&)
{
    commitAssetCascade();
    fClientCleanAtPost = false;
    SumRecordTotal();
    absTblClient.FieldByName("RECALC").SetAsBoolean(true);
    postClientRow();
    refreshAfterAssetChange();
}

// ---------------------------------------------------------------- current ID

void TZelqData::absTblAssetsAfterScroll(DataSet& ds)
{
    if (Field* f = ds.Active() ? ds.FindField("ASSET_ID") : nullptr)
        vAsset_Id = f->AsString();
}

void TZelqData::dsAssetsDataChange(DataSource&, Field*)
{
    if (Field* f = absTblAssets.Active() ? absTblAssets.FindField("ASSET_ID") : nullptr)
        vAsset_Id = f->AsString();
}

// ---------------------------------------------------------------- validation

bool TZelqData::ValidateTblAssetEntries(int Index, int iBook)
{
    bool result = true;
    if (AppState != asSavingAsset)
        return true;
    Table& a = absTblAssets;
    if (!a.Active())
        return true;
    TMainHost& host = Host();

    // A failing check: false ends the checks (and the save) unless warnings are collected.
    auto fail = [&](const QString& message) {
        ++::EntryCheckRefusals();
        ShowInfoMessage(message, true);
        if (CollectWarnings)
            return true;
        result = false;
        return false;
    };
    // A warning lets the save go on, so it must not end the checks: a kept book without a
    // method after it would be saved unchecked. The user is warned once; the checks that
    // refuse still run.
    bool warned = false;
    auto warn = [&](const QString& message) {
        if ((!warned && !EntryWarningsShown) || CollectWarnings)
            ShowInfoMessage(message, true);
        warned = true;
        return true;
    };
    auto num = [&](const QString& c) { return a.FieldByName(c).AsFloat(); };
    auto text = [&](const QString& c) { return a.FieldByName(c).AsString(); };

    {
        QString book, message;
        {
            // The cap is the one of the row's own service date, posted or not.
            TDataSetRowsGuard rows(&a, &absTblClient);
            CheckSuvSection179Limit(host.EditorChecked("RzDBCBSect179LimSUV"), num("SEC179TAX"), num("SEC179AMT"),
                                    book, message);
        }
        if (!message.isEmpty()) {
            ShowInfoMessage(message + QStringLiteral("\r\rPlease correct the Section 179 of the ") +
                                (book == QLatin1String("AMT") ? QStringLiteral("Amt") : QStringLiteral("Tax")) +
                                QStringLiteral(" Book."),
                            true);
            host.SetActivePageIndex(3);
            host.FocusEditor(book == QLatin1String("AMT") ? "dbnumedtAmtSec179" : "dbnumedtTaxSec179");
            return false;
        }
    }
    const QDate serv = a.FieldByName("SERV_DATE").AsDate();
    const bool servSet = IsDateSet(a.FieldByName("SERV_DATE"));
    Field& acquired = a.FieldByName("Acquired");
    if ((Index == 0 || Index == 1) && !servSet && !IsDateSet(acquired))
        if (!fail("Please enter a Valid Service Date or Acquired date."))
            return result;
    if ((Index == 0 || Index == 2) && servSet && IsDateSet(acquired) && serv < acquired.AsDate())
        if (!fail("Date Acquired is after the Service Date.  Please correct."))
            return result;
    // Nothing leaves service before it entered it.
    if (Index == 0 && servSet && IsDateSet(a.FieldByName("DISP_DATE")) && a.FieldByName("DISP_DATE").AsDate() < serv)
        if (!fail("The Disposal Date is before the Service Date.  Please correct."))
            return result;
    // No kept book has a use for a negative cost: a credit is entered as an adjustment.
    if (Index == 0) {
        for (int b = 0; b < 6; ++b) {
            const QString x = L(kBooks[b]);
            if (kept(BookFlags, b) && num("COST_" + x) < 0)
                if (!fail("The Cost in the " + x + " Book cannot be negative. Please correct."))
                    return result;
        }
    }
    if (a.FieldByName("EXPENSED").AsBoolean())
        return result;

    const QString id = text("ASSET_ID");
    // Without a main window the row's own values stand in for its editors.
    const bool screen = host.Exists();
    const QString classEditor = screen ? host.EditorText("btnEditTaxClass") : text("TAX_CLASS");
    // A Tax book without a computed deduction has no use for a class.
    if ((text("TAX_CLASS").trimmed().isEmpty() || classEditor.trimmed().isEmpty()) && a.Tag == 0 && !id.isEmpty() &&
        BookFlags.Tax && !entry::IsManualMethod(text("METHOD_TAX")))
        if (!fail(" Please enter a Tax Class"))
            return result;

    if (!id.isEmpty()) {
        const QDate start = absTblClient.Active() ? absTblClient.FieldByName("FYR_START").AsDate() : QDate();
        const int first = iBook < 0 ? 0 : iBook, last = iBook < 0 ? 5 : iBook;
        for (int b = first; b <= last && b < 6; ++b) {
            if (a.Tag != 0 || !a.Active())
                break;
            const QString x = L(kBooks[b]);
            if (!(absTblClient.Active() ? absTblClient.FieldByName("OPT_BK_" + x).AsBoolean() : kept(BookFlags, b)))
                continue;
            if ((Index == 0 || Index == 5) && text("METHOD_" + x).trimmed().isEmpty())
                if (!fail("Please enter a Method in the " + x + " Book"))
                    return result;
            if ((Index == 0 || Index == 6) && num("LIFE_" + x) == 0 && !entry::IsManualMethod(text("METHOD_" + x)))
                if (!fail("Please enter a Life in the " + x + " Book"))
                    return result;
            if ((Index == 0 || Index == 7) && num("NetBV_" + x) < 0)
                if (!warn("Asset " + id + " has a negative book value in " + x + " Book.  " +
                          "Make sure you did not include Bonus or Section 179 amounts in the Prior Accum field."))
                    return result;
            if (Index == 0 || Index == 8) {
                const double prior = num("PRIOR_" + x), cost = num("COST_" + x);
                if (servSet && start.isValid() && serv > start && prior != 0) {
                    if (!warn("The asset has a Service Date after the Start Date set in the Company Setup screen.  "
                              "Therefore Prior Accum in the " +
                              x + " Book should be 0."))
                        return result;
                } else if (servSet && start.isValid() && serv < start && cost != 0 && prior == 0 &&
                           cents(num("BUS_" + x) / 100.0 * cost) != cents(num("SEC179" + x)) &&
                           text("METHOD_" + x).trimmed().compare("100SD", Qt::CaseInsensitive) != 0 &&
                           // An asset with calculated years holds its accumulated depreciation.
                           num("ACCUM_" + x) == 0 && num("DED1_" + x) == 0 && num("DED2_" + x) == 0) {
                    if (!warn("The asset has a Service Date (" + serv.toString(ShortDateFormat()) + ") before the Start Date (" +
                              start.toString(ShortDateFormat()) + ") set in the Company Setup screen.  " +
                              "Please enter the opening Accumulated Depreciation in the Prior Accum field for the " + x +
                              " Book."))
                        return result;
                }
            }
        }
    }

    // 9. A method that is not one of the plain ones needs a convention.
    for (int b = 0; b < 6; ++b) {
        if (!kept(BookFlags, b))
            continue;
        const QString x = L(kBooks[b]);
        const QString conv = screen ? host.EditorText(L(kConvEditors[b])) : text("CONVID_" + x);
        const QString method = screen ? host.EditorText(L(kMethodEditors[b])) : text("METHOD_" + x);
        if (conv.trimmed().isEmpty() &&
            host.WorkWithStr().SearchStr("SL,DB125,DB150,DB175,DDB,SYD,AMORT,NONE", method) < 0) {
            // A new asset takes the convention its class gives, as its book defaults do.
            const QString given = a.State() == DataSetState::Insert
                                      ? entry::DefaultConvention(text("TAX_CLASS"), text("METHOD_" + x))
                                      : QString();
            if (!given.isEmpty()) {
                a.FieldByName("CONVID_" + x).SetAsString(given);
                continue;
            }
            fail("Please enter a Convention in the " + x + " Book");
            break;
        }
    }
    return result;
}
