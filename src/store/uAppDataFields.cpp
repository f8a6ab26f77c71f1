// Detaching the asset datasets around bulk work, the engine's field references, the
// grid query's field lists, index checks and the small dataset events of the module.
#include "store/uAppData.h"

#include "store/uAppState.h"
#include "store/uAssetFields.h"
#include "store/uMainHost.h"

#include <exception>

using namespace tdb;

namespace {
// Builds the SQL and field references behind the asset grid, and lets bulk work run without grid
// and table events firing. Opening the assets table points the shared field references at it,
// checks its indexes and then opens the grid query, whose sums come from the disposals.
// DisableCons saves position, order and page before detaching handlers, and EnableCons restores
// them and refreshes the grid, so the two must be called as a pair. RefreshGrid can skip rereading
// rows once after an open, by comparing a stamp of the database's change counters. Rates are
// looked up in an in-memory copy of the rate table, with results remembered until that copy
// changes.
const char* const kBooks[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
// Book suffixes as the partial-disposal and adjustment tables write them.
const char* const kBooksMixed[6] = {"Tax", "Amt", "Fin", "Ace", "St", "Ot"};
// These stems drive the Disp and Comb columns in GetFields, AssetsByAssetSql and the declared
// ColumnTypes. A stem added here reaches all three, so tblAssets and tblDisposals must both have
// the matching column for every book.
const char* const kReportStems[5] = {"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};
// Sec179 and SYBasis carry no underscore because their columns join the book suffix directly, as
// in Sec179TAX. The last five entries repeat kReportStems.
const char* const kDisposalStems[19] = {"Cost_", "Accum_", "Ded1_", "Ded2_", "Basis_", "Sec179", "Prior_",
                                        "Rate1_", "Rate2_", "SYBasis", "SYRate_", "SYRat2_", "SYDed_", "SYDed2_",
                                        "AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};

QString L(const char* s) { return QString::fromLatin1(s); }

// Matches on the dataset's own name or, for a Table, on the table it reads, ignoring case, so a
// differently named Table over tblAdjustments is still recognised.
bool isAdjustments(const DataSet& ds)
{
    if (ds.Name.compare(QLatin1String("tblAdjustments"), Qt::CaseInsensitive) == 0)
        return true;
    if (auto* t = dynamic_cast<const Table*>(&ds))
        return t->TableName.compare(QLatin1String("tblAdjustments"), Qt::CaseInsensitive) == 0;
    return false;
}

// What could have changed the read-only assets query's rows since it was opened: this
// connection's row changes and rollbacks, other connections' commits and the layout.
// Taken just before the query reads its keys; the first refresh after that open needs no
// second read while nothing here moved.
struct AssetsQueryStamp
{
    const void* owner = nullptr;
    qint64 changes = -1;
    qint64 uncounted = -1;
    quint64 rollbacks = 0;
    QVariant dataVersion;
    QVariant schemaVersion;
    bool operator==(const AssetsQueryStamp&) const = default;
};

// One stamp serves the whole process, which is why it carries its owner: RefreshGrid ignores a
// stamp that another module left. A default stamp has a null owner and so never matches.
AssetsQueryStamp& assetsQueryOpened()
{
    static AssetsQueryStamp s;
    return s;
}

// The counters cover this connection's own work, while SQLite's data_version moves when another
// connection commits and schema_version when the layout changes. Both sides of the comparison in
// RefreshGrid come from here, so a new member has to be filled here too.
AssetsQueryStamp stampOf(const void* owner, Database& db)
{
    AssetsQueryStamp s;
    s.owner = owner;
    s.changes = db.TotalChanges();
    s.uncounted = db.UncountedChanges();
    s.rollbacks = db.RollbackCount();
    s.dataVersion = db.ScalarValue(QStringLiteral("PRAGMA main.data_version"));
    s.schemaVersion = db.ScalarValue(QStringLiteral("PRAGMA main.schema_version"));
    return s;
}
} // namespace

// There is a single set of references, and AssignFields overwrites it. Code that points it at a
// disposal or adjustment row must call AssignFields(nullptr) before relying on the asset table's
// fields again.
TAssetFieldRefs& AssetFields()
{
    static TAssetFieldRefs refs;
    return refs;
}

// ---------------------------------------------------------------- asset dispatchers

void TZelqData::installAssetDispatchers()
{
    attachAssetEvents();
    attachGridScrollEvents();
    qAssetsRO.AfterRefresh = [this](DataSet& d) { if (GridEvents.AfterRefresh) GridEvents.AfterRefresh(d); };
    // False means the assets table is closed; an open table without an ASSET_ID field still gives
    // true, with an empty ID.
    CurrentAssetIDSource = [this](QString& id) {
        if (!absTblAssets.Active())
            return false;
        Field* f = absTblAssets.FindField("ASSET_ID");
        id = f ? f->AsString() : QString();
        return true;
    };
}

// Each dispatcher looks up its handler in AssetEvents when the event fires, so a handler may be
// set or replaced later without attaching again, and an empty one is skipped. EnableCons calls
// this to undo both DisableCons and detachForBulk.
void TZelqData::attachAssetEvents()
{
    TAssetTableEvents& e = AssetEvents;
    absTblAssets.AfterEdit = [&e](DataSet& d) { if (e.AfterEdit) e.AfterEdit(d); };
    absTblAssets.AfterScroll = [&e](DataSet& d) { if (e.AfterScroll) e.AfterScroll(d); };
    absTblAssetLookup.AfterScroll = absTblAssets.AfterScroll;
    absTblAssets.BeforeEdit = [&e](DataSet& d) { if (e.BeforeEdit) e.BeforeEdit(d); };
    absTblAssets.BeforePost = [&e](DataSet& d) { if (e.BeforePost) e.BeforePost(d); };
    absTblAssets.AfterPost = [&e](DataSet& d) { if (e.AfterPost) e.AfterPost(d); };
    absTblAssets.AfterInsert = [&e](DataSet& d) { if (e.AfterInsert) e.AfterInsert(d); };
    absTblAssets.OnNewRecord = [&e](DataSet& d) { if (e.OnNewRecord) e.OnNewRecord(d); };
}

void TZelqData::attachGridScrollEvents()
{
    TGridQueryEvents& g = GridEvents;
    qAssetsRO.AfterScroll = [&g](DataSet& d) { if (g.AfterScroll) g.AfterScroll(d); };
    qAssetsRO.BeforeScroll = [&g](DataSet& d) { if (g.BeforeScroll) g.BeforeScroll(d); };
}

void TZelqData::detachForBulk(bool skipAssetIDCheck)
{
    // Without the flag the insert handlers stay as they are, so new rows still go through the
    // normal AfterInsert and OnNewRecord.
    if (!skipAssetIDCheck)
        return;
    TAssetTableEvents& e = AssetEvents;
    // Bulk inserts still get their defaults through AfterInsertDefaults, which takes the place of
    // the full AfterInsert handler until attachAssetEvents puts that back.
    absTblAssets.AfterInsert = [&e](DataSet& d) { if (e.AfterInsertDefaults) e.AfterInsertDefaults(d); };
    absTblAssets.OnNewRecord = nullptr;
}

// ---------------------------------------------------------------- DisableCons / EnableCons

void TZelqData::DisableCons(bool SkipAssetIDCheck)
{
    // An attached scroll handler marks the first call of a bracket. A nested call finds both
    // cleared and goes to the else branch, so it cannot overwrite the saved bookmark, index and
    // page with values from the middle of the bulk work.
    if (absTblAssets.AfterScroll || qAssetsRO.AfterScroll) {
        // First call of a bracket: remember where the grid was, then detach.
        fCurRec = absTblAssets.Active() ? absTblAssets.GetBookmark() : Bookmark();
        fIndex = absTblAssets.IndexName();
        absTblAssets.DisableControls();
        absTblAssets.AfterEdit = nullptr;
        absTblAssets.AfterScroll = nullptr;
        absTblAssets.BeforeEdit = nullptr;
        absTblAssets.BeforePost = nullptr;
        absTblAssets.AfterPost = nullptr;
        qAssetsRO.DisableControls();
        qAssetsRO.AfterScroll = nullptr;
        qAssetsRO.AfterRefresh = nullptr;
        if (Host().Exists()) {
            fPage = Host().ActivePageIndex();
            Host().SetActivePageIndex(1);
        }
        detachForBulk(SkipAssetIDCheck);
        fConsDisabled = true;
    } else {
        // A nested call only disables controls on a dataset that is open and still has them
        // enabled, for instance one that was reopened inside the bracket. This avoids stacking
        // further disables on the grid query, for which EnableCons makes just one enabling call.
        for (DataSet* ds : {static_cast<DataSet*>(&absTblAssets), static_cast<DataSet*>(&qAssetsRO)})
            if (ds->Active() && !ds->ControlsDisabled())
                ds->DisableControls();
    }
}

void TZelqData::DisableConsSkipID(bool SkipAssetIDCheck)
{
    // EnableCons sets this back to 0, provided the assets table is open by then.
    absTblAssets.BlockReadSize = 1;
    detachForBulk(SkipAssetIDCheck);
}

void TZelqData::EnableCons(bool ReturnToPage)
{
    // While starting or closing the database nothing is restored: handlers, controls and the saved
    // position stay as DisableCons left them.
    if (AppState == asStarting || AppState == asClosingDB)
        return;
    std::exception_ptr failure;
    // Runs a step and holds on to the first exception, so that later steps still run; it is
    // rethrown at the very end, and further exceptions are dropped.
    auto keep = [&failure](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };

    qAssetsRO.Tag = 1;
    // Position and order as before; a row that has gone since is simply not found.
    try {
        // The index goes back before the bookmark, and both before attachAssetEvents, so these
        // moves do not fire the asset table's AfterScroll handler.
        if (absTblAssets.IndexName() != fIndex)
            absTblAssets.SetIndexName(fIndex);
        if (fCurRec && absTblAssets.Active())
            absTblAssets.GotoBookmark(fCurRec);
    } catch (...) {
    }
    fCurRec = Bookmark();

    attachAssetEvents();
    if (absTblAssets.Active())
        absTblAssets.BlockReadSize = 0;
    // The loop undoes however many disables have piled up. It has to finish before RefreshGrid,
    // which returns at once while the assets table's controls are disabled.
    while (absTblAssets.ControlsDisabled())
        absTblAssets.EnableControls();
    qAssetsRO.AfterRefresh = [this](DataSet& d) { if (GridEvents.AfterRefresh) GridEvents.AfterRefresh(d); };
    if (qAssetsRO.ControlsDisabled())
        qAssetsRO.EnableControls();
    fConsDisabled = false;
    // AfterRefresh is already attached here but the grid's AfterScroll is not, so the refresh
    // reports itself without scroll events. RefreshGrid may also return early without attaching
    // them, hence the separate call that follows.
    keep([this] { RefreshGrid(); });
    // The grid's scroll events come back even when the refresh failed.
    attachGridScrollEvents();
    if (Host().Exists()) {
        keep([&] {
            if (ReturnToPage)
                Host().SetActivePageIndex(fPage);
        });
        keep([] { Host().UpdateButtons(); });
    }
    qAssetsRO.Tag = 0;
    if (failure)
        std::rethrow_exception(failure);
}

void TZelqData::RefreshGrid()
{
    // Inside a DisableCons bracket this makes the refresh a no-op, so bulk code may call it
    // freely; EnableCons does the refresh at the end.
    if (!qAssetsRO.Active() || !absTblAssets.Active() || absTblAssets.ControlsDisabled())
        return;
    // The previous Tag is put back on both exits. When EnableCons calls this with Tag already 1,
    // it therefore stays 1 until EnableCons itself clears it.
    const int tag = qAssetsRO.Tag;
    qAssetsRO.Tag = 1;
    qAssetsRO.AfterScroll = nullptr;
    qAssetsRO.BeforeScroll = nullptr;
    try {
        // The first refresh after the query's open reads nothing again when nothing could
        // have changed its rows since: the refresh's events still run.
        AssetsQueryStamp opened = assetsQueryOpened();
        // The stamp is used up by the first refresh, whatever the outcome. A second refresh finds
        // a null owner and always rereads the rows.
        assetsQueryOpened() = AssetsQueryStamp{};
        bool fresh = false;
        if (opened.owner == this && absCompanyDB.IsOpen()) {
            try {
                fresh = stampOf(this, absCompanyDB) == opened;
            } catch (const std::exception&) {
            }
        }
        if (fresh && qAssetsRO.State() == DataSetState::Browse) {
            if (qAssetsRO.BeforeRefresh)
                qAssetsRO.BeforeRefresh(qAssetsRO);
            if (qAssetsRO.AfterRefresh)
                qAssetsRO.AfterRefresh(qAssetsRO);
            qAssetsRO.notify(DataEvent::DataSetChanged);
        } else {
            qAssetsRO.Refresh();
        }
    } catch (...) {
        attachGridScrollEvents();
        qAssetsRO.Tag = tag;
        throw;
    }
    attachGridScrollEvents();
    qAssetsRO.Tag = tag;
    Host().cxFilterChanged();
    if (Field* id = absTblAssets.FindField("ASSET_ID"))
        Host().SetSelectedAssetID(id->AsString());
}

// ---------------------------------------------------------------- field references

void TZelqData::AssignFields(DataSet* ds)
{
    // The first group always refers to the assets table, whichever dataset is passed. Only sale,
    // disposal and per-book figures can come from ds; null or absTblAssets itself takes those from
    // the assets table too.
    TAssetFieldRefs& r = AssetFields();
    Table& a = absTblAssets;
    r.ASSET_ID = &a.FieldByName("ASSET_ID");
    r.SERV_DATE = &a.FieldByName("SERV_DATE");
    r.NEW_USED = &a.FieldByName("NEW_USED");
    r.ITC_OPTION = &a.FieldByName("ITC_OPTION");
    r.TAX_CLASS = &a.FieldByName("TAX_CLASS");
    r.LIST_PROP = &a.FieldByName("LIST_PROP");
    r.FISCALYR = &a.FieldByName("FISCALYR");
    r.AMT_TYPE = &a.FieldByName("AMT_TYPE");
    r.ACE_TYPE = &a.FieldByName("ACE_TYPE");
    r.EXPENSED = &a.FieldByName("EXPENSED");
    r.TABLES = &a.FieldByName("TABLES");
    r.AGROUP = &a.FieldByName("AGROUP");
    r.LOCATION = &a.FieldByName("LOCATION");
    for (int b = 0; b < 6; ++b) {
        const QString x = L(kBooks[b]);
        r.LIFE_[b] = &a.FieldByName("LIFE_" + x);
        r.METHOD_[b] = &a.FieldByName("METHOD_" + x);
        r.CONVID_[b] = &a.FieldByName("CONVID_" + x);
        r.BUS_[b] = &a.FieldByName("BUS_" + x);
        r.INV_[b] = &a.FieldByName("INV_" + x);
        r.SYEAR_[b] = &a.FieldByName("SYEAR_" + x);
        r.EXTLIFE[b] = &a.FieldByName("EXTLIFE" + x);
    }

    if (!ds || ds == &absTblAssets) {
        r.SALE_PRICE = &a.FieldByName("SALE_PRICE");
        r.DISP_DATE = &a.FieldByName("DISP_DATE");
        r.LOCKRECORD = &a.FieldByName("LOCKRECORD");
        r.ITC_TAKEN = &a.FieldByName("ITC_TAKEN");
        r.LAND_VAL = &a.FieldByName("LAND_VAL");
        r.SALV_VAL = &a.FieldByName("SALV_VAL");
        for (int b = 0; b < 6; ++b) {
            const QString x = L(kBooks[b]);
            r.COST_[b] = &a.FieldByName("COST_" + x);
            r.DED1_[b] = &a.FieldByName("DED1_" + x);
            r.DED2_[b] = &a.FieldByName("DED2_" + x);
            r.BASIS_[b] = &a.FieldByName("BASIS_" + x);
            r.ACCUM_[b] = &a.FieldByName("ACCUM_" + x);
            r.PRIOR_[b] = &a.FieldByName("PRIOR_" + x);
            r.RATE1_[b] = &a.FieldByName("RATE1_" + x);
            r.RATE2_[b] = &a.FieldByName("RATE2_" + x);
            r.SYRATE_[b] = &a.FieldByName("SYRATE_" + x);
            r.SYRAT2_[b] = &a.FieldByName("SYRAT2_" + x);
            r.SYDED_[b] = &a.FieldByName("SYDED_" + x);
            r.SYDED2_[b] = &a.FieldByName("SYDED2_" + x);
            r.SEC179[b] = &a.FieldByName("SEC179" + x);
            r.SYBASIS[b] = &a.FieldByName("SYBASIS" + x);
        }
        return;
    }

    DataSet& d = *ds;
    const bool adj = isAdjustments(d);
    r.SALE_PRICE = &d.FieldByName("SALE_PRICE");
    // Adjustment rows are not asked for a disposal date, so for them r.DISP_DATE keeps whatever
    // the previous call assigned.
    if (!adj)
        r.DISP_DATE = &d.FieldByName("Disp_Date");
    r.LOCKRECORD = &d.FieldByName("LockRecord");
    for (int b = 0; b < 6; ++b) {
        const QString x = L(kBooksMixed[b]);
        // The adjustment table holds its cost under another stem: for b = 1 the reference is
        // Adj_Amt there and Cost_Amt in a disposal table. Callers use COST_[1] for both.
        r.COST_[b] = &d.FieldByName((adj ? "Adj_" : "Cost_") + x);
        r.DED1_[b] = &d.FieldByName("Ded1_" + x);
        r.DED2_[b] = &d.FieldByName("Ded2_" + x);
        r.BASIS_[b] = &d.FieldByName("Basis_" + x);
        r.ACCUM_[b] = &d.FieldByName("Accum_" + x);
        r.PRIOR_[b] = &d.FieldByName("Prior_" + x);
        r.RATE1_[b] = &d.FieldByName("Rate1_" + x);
        r.RATE2_[b] = &d.FieldByName("Rate2_" + x);
        r.SYRATE_[b] = &d.FieldByName("SYRate_" + x);
        r.SYRAT2_[b] = &d.FieldByName("SYRat2_" + x);
        r.SYDED_[b] = &d.FieldByName("SYDed_" + x);
        r.SYDED2_[b] = &d.FieldByName("SYDed2_" + x);
        r.SEC179[b] = &d.FieldByName("Sec179" + x);
        r.SYBASIS[b] = &d.FieldByName("SYBasis" + x);
    }
    // These three columns are optional in the row's table. Where one is absent, the reference
    // falls back to the asset's own field, so the pointer is set either way.
    auto fromRowOrAsset = [&](const char* rowName, const char* assetName) {
        if (Field* f = d.FindField(L(rowName)))
            return f;
        return &a.FieldByName(L(assetName));
    };
    r.ITC_TAKEN = fromRowOrAsset("Itc_Taken", "ITC_TAKEN");
    r.LAND_VAL = fromRowOrAsset("Land_Val", "LAND_VAL");
    r.SALV_VAL = fromRowOrAsset("Salv_Val", "SALV_VAL");
}

// ---------------------------------------------------------------- field lists, indexes

void TZelqData::GetFields(int Index, QString& Text) const
{
    Text.clear();
    switch (Index) {
    case 20:
        // Gives 6 x 19 = 114 column definitions, such as "Cost_TAX FLOAT DEFAULT 0, ". The text
        // ends in a comma and space, so more must follow it in the statement.
        for (const char* x : kBooks)
            for (const char* stem : kDisposalStems)
                Text += L(stem) + L(x) + QStringLiteral(" FLOAT DEFAULT 0, ");
        break;
    case 100:
        // Each entry starts with a comma, so the text must follow an existing select item. Within
        // a book the five Disp columns come first and then the five Comb columns, the order
        // AssetsByAssetSql also keeps.
        for (const char* x : kBooks) {
            for (const char* stem : kReportStems)
                Text += QStringLiteral(", Disp") + L(stem) + L(x);
            for (const char* stem : kReportStems) {
                const QString col = L(stem) + L(x);
                // In SQL a sum with null is null, so an asset without disposals falls back to its
                // own figure. With NetBV_TAX 500 and disposals of 120, CombNetBV_TAX is 620;
                // without disposals it is 500.
                Text += QStringLiteral(", coalesce(") + col + QStringLiteral(" + Disp") + col + QStringLiteral(", ") + col +
                        QStringLiteral(") as Comb") + col;
            }
        }
        break;
    case 101:
        for (const char* x : kBooks)
            for (const char* stem : kReportStems) {
                const QString col = L(stem) + L(x);
                Text += QStringLiteral(", sum(") + col + QStringLiteral(") as Disp") + col;
            }
        break;
    default:
        break;
    }
}

QString TZelqData::AssetsQuerySql() const
{
    // List 101 makes the Disp sums inside the grouped subquery, and list 100 reads them outside.
    // The subquery exposes only asset_id and Disp names, so an unqualified NetBV_TAX can only mean
    // the asset's column.
    QString combined, sums;
    GetFields(100, combined);
    GetFields(101, sums);
    return QStringLiteral("select a.* ") + combined + QStringLiteral(" from tblAssets a left join ") +
           QStringLiteral("(select asset_id ") + sums + QStringLiteral(" from tblDisposals group by asset_id) d ") +
           QStringLiteral("on a.asset_id = d.asset_id");
}

QString TZelqData::AssetsByAssetSql() const
{
    // The same sums over the same rows as the grouped join of qAssetsRO (the same BINARY
    // comparison of the asset IDs), each by the disposals' asset-ID index.
    QString list;
    for (const char* x : kBooks) {
        QString sums, combined;
        for (const char* stem : kReportStems) {
            const QString col = L(stem) + L(x);
            // A sum over no rows is null, just as an unmatched left join gives, so the coalesce
            // works the same way here. The subquery is repeated inside Comb because a select list
            // cannot refer to its own Disp alias.
            const QString sum = QStringLiteral("(select sum(dd.") + col +
                                QStringLiteral(") from tblDisposals dd where a.asset_id = dd.asset_id)");
            sums += QStringLiteral(", ") + sum + QStringLiteral(" as Disp") + col;
            combined += QStringLiteral(", coalesce(a.") + col + QStringLiteral(" + ") + sum + QStringLiteral(", a.") + col +
                        QStringLiteral(") as Comb") + col;
        }
        list += sums + combined;
    }
    return QStringLiteral("select a.*") + list + QStringLiteral(" from tblAssets a");
}

void TZelqData::CheckForIndex(Table& ATable, const QString& FieldNames, QString& IndexName, const QString& WantedName,
                              IndexOptions Options)
{
    // An empty IndexName on return means that no index was found or could be made, so callers test
    // it before setting an order.
    IndexName.clear();
    const QString wanted = WantedName.isEmpty() ? FieldNames : WantedName;
    try {
        const QStringList want = FieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // An index serves if its first fields are the wanted ones in the same order, ignoring
        // case: "TableNo" is met by an index on TableNo and Recovery, but "Recovery" is not.
        // Options are not compared, and the name returned may differ from WantedName.
        for (const IndexDef& def : ATable.IndexDefs()) {
            if (def.fields.size() < want.size())
                continue;
            bool leading = true;
            for (int i = 0; i < want.size() && leading; ++i)
                leading = def.fields[i].compare(want[i].trimmed(), Qt::CaseInsensitive) == 0;
            if (leading) {
                IndexName = def.name;
                return;
            }
        }
        ATable.AddIndex(wanted, FieldNames, Options);
        IndexName = wanted;
    } catch (...) {
        // A missing index stays missing; the caller works without it.
    }
}

void TZelqData::LoadRzDBCombos()
{
    if (!Host().Exists())
        return;
    // One try covers the whole list, so the first failure ends the filling and skips the user
    // labels, but does not stop the assets table from opening.
    try {
        // The pick-list combo boxes of the asset pages, by the field they edit.
        for (const char* field : {"AGROUP", "LOCATION", "Department", "PERSONAL_P", "GL_EXPENSE", "GL_ASSET", "GL_ACCUM"})
            Host().dbcbFill(L(field));
        Host().LoadUserLabels();
    } catch (...) {
    }
}

// ---------------------------------------------------------------- dataset events

void TZelqData::absTblAssetsAfterOpen(DataSet&)
{
    // The references are taken again at every open, before the combos and the grid query that
    // follow.
    AssignFields(nullptr);
    SetRateFieldsGetText();
    LoadRzDBCombos();

    QString name;
    CheckForIndex(absTblAssets, "ASSET_ID", name, QString(), {.unique = true, .caseInsensitive = true});
    CheckForIndex(absTblAssets, "DESCRIPT", name, QString(), {});
    CheckForIndex(absTblAssets, "SERV_DATE", name, QString(), {});
    CheckForIndex(absTblAssets, "LOCATION", name, QString(), {.caseInsensitive = true});
    // The index is called GROUP although the field is AGROUP, so the name is passed explicitly;
    // the other calls here name the index after its field.
    CheckForIndex(absTblAssets, "AGROUP", name, "GROUP", {.caseInsensitive = true});
    for (const char* f : {"TAX_CLASS", "GL_EXPENSE", "GL_ASSET", "GL_ACCUM"})
        CheckForIndex(absTblAssets, L(f), name, QString(), {.caseInsensitive = true});

    // The disposal sums are null for every asset without a partial disposal, and the
    // combined figures for every asset whose report columns were never filled: their type
    // is given (sums of figures), so opening does not walk the whole join to find a value.
    qAssetsRO.ColumnTypes.clear();
    // Keys are lower-case column names, such as "dispnetbv_tax", 60 in all. They must match the
    // names AssetsQuerySql produces.
    for (const char* x : kBooks)
        for (const char* stem : kReportStems)
            for (const char* kind : {"Disp", "Comb"})
                qAssetsRO.ColumnTypes[(L(kind) + L(stem) + L(x)).toLower().toStdString()] = FieldType::Float;
    qAssetsRO.SetSQL(AssetsQuerySql());
    // Clearing first means that a failed Open leaves no stamp behind. The new one is taken before
    // Open but stored only after it, so a change made while the query reads its keys shows up as a
    // difference and forces a real refresh.
    assetsQueryOpened() = AssetsQueryStamp{};
    AssetsQueryStamp stamp = stampOf(this, absCompanyDB);
    qAssetsRO.Open();
    assetsQueryOpened() = stamp;
    qDisposals.Open();
    absTblDisposals.Open();
    qAdjustments.Open();
    absTblAdjustments.Open();
}

void TZelqData::absTblAssetsAfterClose(DataSet&)
{
    absTblAssets.SetIndexName(QString());
}

void TZelqData::absTblTablesAfterOpen(DataSet&)
{
    // The copy is loaded once; reopening the rate table while the copy is active leaves it, and
    // the rates remembered from it, untouched.
    if (kbmTblTable.Active())
        return;
    // The order is set first, so the copy is put in order once, as it is loaded.
    kbmTblTable.SortOn("TableNo;Recovery;NYear");
    kbmTblTable.LoadFromDataSet(absTblTables, true);
    kbmTblTable.AddIndex("TableNo", "TableNo");
    kbmTblTable.AddIndex("Recovery", "Recovery");
    kbmTblTable.AddIndex("NYear", "NYear");
}

// Returns false with Rate 0 when the tables database cannot be opened or no row matches. A stored
// rate of 0 gives true, so callers must check the result and not the rate.
bool TZelqData::LookupRate(int TableNo, double Recovery, int NYear, double& Rate)
{
    Rate = 0;
    if (!kbmTblTable.Active()) {
        if (!absTablesDB.IsOpen() && !OpenTablesDB())
            return false;
        // Opening the table is what fills the in-memory copy, by way of absTblTablesAfterOpen.
        if (!absTblTables.Active())
            absTblTables.Open();
    }
    // The same few rates are asked for again and again in a run: remember them while the
    // in-memory copy of the rate table stays as it is.
    if (fRateMemoCount != kbmTblTable.ChangeCount() || !kbmTblTable.Active()) {
        fRateMemo.clear();
        fRateMemoCount = kbmTblTable.ChangeCount();
    }
    const TRateKey key{TableNo, Recovery, NYear};
    const auto it = fRateMemo.find(key);
    // Misses are remembered as well, with found false and rate 0, so a combination that does not
    // exist is searched for only once per state of the copy.
    if (it != fRateMemo.end()) {
        Rate = it->second.rate;
        return it->second.found;
    }
    TRateMemo memo;
    memo.found = kbmTblTable.Locate("TableNo;Recovery;NYear", QVariantList{TableNo, Recovery, NYear});
    memo.rate = memo.found ? kbmTblTable.FieldByName("RATE").AsFloat() : 0.0;
    // The locate moved the table: its count moved with it only if a move re-read rows.
    fRateMemoCount = kbmTblTable.ChangeCount();
    fRateMemo.emplace(key, memo);
    Rate = memo.rate;
    return memo.found;
}

void TZelqData::absTblGroupAfterOpen(DataSet&)
{
    QString name;
    CheckForIndex(absTblGroup, "AGROUP", name, "GROUP", {.unique = true, .caseInsensitive = true});
    // If no index could be found or made, the table stays open in its existing order.
    if (!name.isEmpty())
        absTblGroup.SetIndexName(name);
}

void TZelqData::absTblGroupAfterClose(DataSet&)
{
    absTblGroup.SetIndexName(QString());
}

// Shared by the location, department and personal-property tables; always the location table.
void TZelqData::absTblLocationAfterOpen(DataSet&)
{
    QString name;
    CheckForIndex(absTblLocation, "LOCATION", name, "LOCATION", {.unique = true, .caseInsensitive = true});
    if (!name.isEmpty()) {
        // The order is optional: a failure to set it is swallowed, so the open that raised this
        // event still goes through.
        try {
            absTblLocation.SetIndexName(name);
        } catch (...) {
        }
    }
}

void TZelqData::absTblLocationAfterClose(DataSet&)
{
    try {
        absTblLocation.SetIndexName(QString());
    } catch (...) {
    }
}

void TZelqData::absTblClientNewRecord(DataSet& ds)
{
    if (Field* f = ds.FindField("IDAlphaNum"))
        f->SetAsInteger(0);
}

void TZelqData::absTblClientBeforeOpen(DataSet&)
{
    ABSQuery.Close();
    // One row is enough, and even an empty table shows its columns, so this only tests whether
    // IDAlphaNum exists.
    ABSQuery.SetSQL("select * from tblClient limit 1");
    ABSQuery.Open();
    if (!ABSQuery.FindField("IDAlphaNum")) {
        // The query and the client table are closed before the layout changes. This runs ahead of
        // the client table's open, so the field created below has a column to bind to.
        ABSQuery.Close();
        absTblClient.Close();
        ABSQuery.SetSQL("alter table tblClient add column IDAlphaNum WORD");
        ABSQuery.ExecSQL();
    }
    ABSQuery.Close();
    // The pointer guards against creating the field a second time when the table is reopened.
    if (!tblClient_IDAlphaNum) {
        Field& f = absTblClient.CreateField("IDAlphaNum", FieldType::Word);
        f.Name = "tblClient_IDAlphaNum";
        tblClient_IDAlphaNum = &f;
    }
}
