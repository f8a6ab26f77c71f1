// Partial-disposal and adjustment rows in the yearly calculation, and record locks.
#include "engine/uCalcDriverRows.h"
#include "engine/uCalcDriverRun.h"

#include "store/uAssetFields.h"

#include <QLatin1String>

#include <cstring>

using tdb::DataSetState;
using tdb::Field;
using tdb::Table;

namespace {
constexpr double Present = 0.009;

void ensureEdit(tdb::DataSet* ds)
{
    if (ds && ds->Active() && ds->State() != DataSetState::Edit && ds->State() != DataSetState::Insert)
        ds->Edit();
}
QString rowColumn(const char* stem, int b) { return QLatin1String(stem) + QLatin1String(BookSuffixes[b]); }
double money(double x) { return RoundMoney(x).ToDouble(); }
double cur(Currency c) { return c.ToDouble(); }
// Whether a float field of a row in browse holds x, bit for bit (a null does not).
bool HoldsExactly(const Field& f, double x)
{
    if (f.IsNull())
        return false;
    const double v = f.AsFloat();
    return std::memcmp(&v, &x, sizeof v) == 0;
}

enum TSplitColumn { SplitCost = 0, SplitPriorAmount = 1, SplitAccumAmount = 2 };

// A row table's field of a split column of book b (t: 0 partial disposals, 1 adjustments).
Field& splitField(Table& rows, TSplitFields* kept, int t, TSplitColumn column, int b)
{
    static const char* const stems[2][3] = {{"Cost_", "Prior_", "Accum_"}, {"Adj_", "Prior_", "Accum_"}};
    if (!kept)
        return rows.FieldByName(rowColumn(stems[t][column], b));
    Field*& f = kept->f[t][column][b];
    if (!f)
        f = &rows.FieldByName(rowColumn(stems[t][column], b));
    return *f;
}

// The bit of an owner key's (or an ASCII ID's lower-case) bytes among OwnerBits bits;
// -1 for an ID that is not plain ASCII.
constexpr std::uint64_t OwnerBitCount = 1u << 16;
long long ownerBit(const QString& id, bool lower)
{
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const QChar ch : id) {
        char16_t u = ch.unicode();
        if (u >= 0x80)
            return -1;
        if (lower && u >= 'A' && u <= 'Z')
            u = char16_t(u + ('a' - 'A'));
        h = (h ^ u) * 1099511628211ull;
    }
    return (long long)(h & (OwnerBitCount - 1));
}

// Notes the row table's change count when the run is done with an asset's rows, for
// SelectAssetRows to see whether anything moved them before it selects them again.
struct LeaveRows
{
    quint64& count;
    Table& rows;
    ~LeaveRows() { count = rows.ChangeCount(); }
};

// The six books' sums of the prior amounts of one asset's rows (rowid order, as a scan sums them).
void readPriorSums(tdb::Database& db, std::map<int, std::unique_ptr<tdb::Statement>>& statements, const char* table,
                   const QList<qint64>& rowids, const QString& id, double* sums)
{
    auto head = [table] {
        QString sql = QStringLiteral("select ");
        for (int b = 0; b < BookCount; ++b)
            sql += (b ? QStringLiteral(", sum(") : QStringLiteral("sum(")) + rowColumn("Prior_", b) + QLatin1Char(')');
        return sql + QStringLiteral(" from ") + QLatin1String(table) + QStringLiteral(" where rowid in (");
    };
    // An asset owns a handful of rows: one statement per number of rows, prepared once for
    // the run, with the rowids bound. A very long list (beyond SQLite's parameter limit)
    // is written into the text as before.
    const int n = int(rowids.size());
    constexpr int MostBound = 500;
    if (n > MostBound) {
        QString sql = head();
        for (int i = 0; i < n; ++i)
            sql += (i ? QStringLiteral(",") : QString()) + QString::number(rowids[i]);
        sql += QStringLiteral(") and Asset_ID = :id collate nocase");
        const std::vector<QVariantList> got = db.Rows(sql, {{QStringLiteral("id"), id}});
        for (int b = 0; b < BookCount; ++b)
            sums[b] = got.empty() ? 0.0 : got[0].value(b).toDouble();
        return;
    }
    std::unique_ptr<tdb::Statement>& st = statements[n];
    if (!st) {
        QString sql = head();
        for (int i = 0; i < n; ++i)
            sql += i ? QStringLiteral(",?") : QStringLiteral("?");
        sql += QStringLiteral(") and Asset_ID = ? collate nocase");
        st = std::make_unique<tdb::Statement>(db, sql);
    }
    for (int i = 0; i < n; ++i)
        st->Bind(i + 1, QVariant(qlonglong(rowids[i])));
    st->Bind(n + 1, QVariant(id));
    try {
        const bool row = st->Step();
        for (int b = 0; b < BookCount; ++b)
            sums[b] = row ? st->Value(b).toDouble() : 0.0;
    } catch (...) {
        st->Reset();
        throw;
    }
    st->Reset();
}
} // namespace

// Most assets own no rows: their answer comes from a bit, without the owners' set.
bool TZelqData::TCalcRunState::OwnsRows(int table, const QString& id)
{
    const TRowOwners& owners = table == 1 ? withAdjustments : withDisposals;
    if (owners.isEmpty())
        return false;
    TOwnerBits& f = ownerBits[table];
    if (f.from != owners.size()) {
        f.bits.assign(OwnerBitCount / 64, 0);
        for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
            const long long bit = ownerBit(it.key(), false);
            if (bit >= 0)
                f.bits[size_t(bit) / 64] |= std::uint64_t(1) << (bit % 64);
        }
        f.from = owners.size();
    }
    // An ASCII ID's key is its lower case (case folding leaves ASCII so): a clear bit means
    // no owner has that key. Other IDs, and set bits, ask the owners.
    const long long bit = ownerBit(id, true);
    if (bit >= 0 && !(f.bits[size_t(bit) / 64] & (std::uint64_t(1) << (bit % 64))))
        return false;
    return Owns(table, id);
}

int TZelqData::SelectAssetRows(Table& rows, const QString& assetID)
{
    if (!rows.Active())
        return 0;
    // The rows carry the asset's ID in any letter case. Under one spelling the range on the
    // ID picks them; under several (rare) a handler picks them from the whole table.
    TCalcRunState* run = fCalcRun;
    const int t = &rows == &absTblAdjustments ? 1 : 0;
    QStringList spellings{assetID};
    if (run) {
        const TCalcRunState::TRowOwners& owners = t == 1 ? run->withAdjustments : run->withDisposals;
        const auto it = owners.constFind(RowOwnerKey(assetID));
        if (it != owners.constEnd() && !it->isEmpty())
            spellings = *it;
    }
    if (spellings.size() == 1) {
        if (run && run->rowFilterSet[t]) {
            // Back to the table's own filter.
            run->rowFilterSet[t] = false;
            rows.SetFiltered(false);
            rows.OnFilterRecord = run->keptFilterRecord[t];
            rows.Filter = run->keptFilter[t];
            rows.SetFiltered(run->keptFiltered[t]);
        }
        // The walk selects an asset's rows for its split and again for its recalculation;
        // while the table is as the run left it, they are still the rows it shows.
        TCalcRunState::TRowSelection* sel = run ? &run->rowSelection[t] : nullptr;
        const bool kept = sel && sel->valid && rows.HasRange() && sel->count == rows.ChangeCount() &&
                          sel->id == spellings.front();
        if (!kept) {
            if (sel)
                sel->valid = false;
            rows.SetRange(QVariantList{spellings.front()}, QVariantList{spellings.front()});
            if (sel) {
                sel->id = spellings.front();
                sel->valid = true;
            }
        }
    } else {
        if (run)
            run->rowSelection[t].valid = false;
        if (!run->rowFilterSet[t]) {
            run->rowFilterSet[t] = true;
            run->keptFiltered[t] = rows.Filtered();
            run->keptFilter[t] = rows.Filter;
            run->keptFilterRecord[t] = rows.OnFilterRecord;
            rows.SetFiltered(false);
            rows.Filter.clear();
        }
        rows.CancelRange();
        rows.OnFilterRecord = [assetID](tdb::DataSet& ds, bool& accept) {
            accept = ds.FieldByName(QStringLiteral("Asset_ID")).AsString().compare(assetID, Qt::CaseInsensitive) == 0;
        };
        // Turned off and on again so that the rows are judged by this asset's handler.
        rows.SetFiltered(false);
        rows.SetFiltered(true);
    }
    rows.First();
    if (run)
        run->rowSelection[t].count = rows.ChangeCount();
    return rows.IsEmpty() ? 0 : rows.RecordCount();
}

void TZelqData::PreparePartialRows(bool Adjustments)
{
    TCalcRunState& run = *fCalcRun;
    TBookAmounts& sums = Adjustments ? SumAdjPrior : SumPartialPrior;
    bool& added = Adjustments ? IsAdjPriorAdded : IsPriorAdded;
    bool& needed = Adjustments ? IsAdjustmentsRecalculationNeeded : IsPartialRecalculationNeeded;
    sums = Adjustments ? emptyAdjPrior : emptyPrior;
    added = false;
    needed = false;

    const TAssetFieldRefs& r = AssetFields();
    const QString id = run.IdOf(*r.ASSET_ID);
    if (!run.OwnsRows(Adjustments ? 1 : 0, id))
        return;
    Table& rows = Adjustments ? absTblAdjustments : absTblDisposals;
    if (SelectAssetRows(rows, id) == 0 || run.report)
        return;
    const LeaveRows leave{run.rowSelection[Adjustments ? 1 : 0].count, rows};

    double A = 0;
    for (int b = 0; b < BookCount; ++b)
        A += r.ACCUM_[b]->AsFloat();
    A = ToCurrency(A);

    const int t = Adjustments ? 1 : 0;
    Field*& ded1Kept = run.rowDeductions[t][0];
    Field*& ded2Kept = run.rowDeductions[t][1];
    if (!ded1Kept)
        ded1Kept = &rows.FieldByName(QStringLiteral("Ded1_Tax"));
    if (!ded2Kept)
        ded2Kept = &rows.FieldByName(QStringLiteral("Ded2_Tax"));
    const Field& ded1 = *ded1Kept;
    const Field& ded2 = *ded2Kept;
    for (rows.First(); !rows.Eof(); rows.Next())
        if (ded1.AsFloat() < Present && ded2.AsFloat() < Present) {
            needed = true;
            break;
        }
    if (!needed)
        return;

    Table& c = absTblClient;
    TCalcRunState::TSplitYears& years = run.splitYears;
    if (years.row != &c || years.count != c.ChangeCount()) {
        years.y1 = FieldDate(c.FieldByName("CALCYR1")).year();
        years.sameYears = FieldDate(c.FieldByName("CALCYR2")).year() == years.y1 &&
                          FieldDate(c.FieldByName("CALCYRLAST")).year() == years.y1;
        years.row = &c;
        years.count = c.ChangeCount();
    }
    const bool sameYears = years.sameYears;
    for (int b = 0; b < BookCount; ++b) {
        if (A >= Present) {
            needed = true;
            SplitAccum(Adjustments, b, sameYears);
        } else {
            needed = false;
            SplitPrior(Adjustments, b);
        }
    }
}

void TZelqData::SplitPrior(bool Adjustments, int b)
{
    const TAssetFieldRefs& r = AssetFields();
    Table& rows = Adjustments ? absTblAdjustments : absTblDisposals;
    TBookAmounts& sums = Adjustments ? SumAdjPrior : SumPartialPrior;
    TSplitFields* kept = fCalcRun ? &fCalcRun->splitFields : nullptr;
    const Field& cost = splitField(rows, kept, Adjustments ? 1 : 0, SplitCost, b);
    Field& prior = splitField(rows, kept, Adjustments ? 1 : 0, SplitPriorAmount, b);
    const double C = ToCurrency(r.COST_[b]->AsFloat());
    const double P = ToCurrency(r.PRIOR_[b]->AsFloat());
    double T = 0;
    for (rows.First(); !rows.Eof(); rows.Next())
        T += ToCurrency(cost.AsFloat());
    T = ToCurrency(T + C);
    // A row that already holds its share (to the last bit; most often nothing to split, a
    // zero share of a zero prior amount) is left as it is: writing it would change nothing.
    const bool plain = prior.DataType() == tdb::FieldType::Float && !prior.OnValidate && !rows.BeforeEdit &&
                       !rows.AfterEdit && !rows.BeforePost && !rows.AfterPost;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // The share in exact proportion to cost, rounded once to the cent: a share cut to
        // four decimals first (a third as 0.3333) takes cents off the part.
        const double part = T >= Present ? money(P * ToCurrency(cost.AsFloat()) / T) : 0.0;
        if (plain && HoldsExactly(prior, part)) {
            sums[b] = RoundMoney(cur(sums[b]) + part);
            continue;
        }
        ensureEdit(&rows);
        prior.SetAsFloat(part);
        sums[b] = RoundMoney(cur(sums[b]) + part);
        rows.Post();
    }
}

void TZelqData::SplitAccum(bool Adjustments, int b, bool SameYears)
{
    const TAssetFieldRefs& r = AssetFields();
    Table& rows = Adjustments ? absTblAdjustments : absTblDisposals;
    bool& added = Adjustments ? IsAdjPriorAdded : IsPriorAdded;
    TSplitFields* kept = fCalcRun ? &fCalcRun->splitFields : nullptr;
    const Field& cost = splitField(rows, kept, Adjustments ? 1 : 0, SplitCost, b);
    Field& accum = splitField(rows, kept, Adjustments ? 1 : 0, SplitAccumAmount, b);
    const double C = ToCurrency(r.COST_[b]->AsFloat());
    const double D = ToCurrency(r.DED1_[b]->AsFloat());
    double S = ToCurrency(r.ACCUM_[b]->AsFloat() - D);
    if (S < 0)
        S = 0;
    rows.First();
    if (accum.AsFloat() >= Present || S <= Present) {
        added = false;
        return;
    }
    added = true;
    double T = 0;
    for (rows.First(); !rows.Eof(); rows.Next())
        T += ToCurrency(cost.AsFloat());
    T = ToCurrency(T + C);
    double R = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        ensureEdit(&rows);
        double part = T >= Present ? money((SameYears ? S : S - D) * ToCurrency(cost.AsFloat()) / T) : 0.0;
        if (part < 0)
            part = 0;
        accum.SetAsFloat(part);
        R = money(R + part);
        rows.Post();
    }
    ensureEdit(&absTblAssets);
    r.ACCUM_[b]->SetAsFloat(money(SameYears ? S - R : S - R + D));
}

void TZelqData::CalcPartialRows(bool AProjectionReport, bool AIsFinalYearOfLoop, int iBook)
{
    TCalcRunState& run = *fCalcRun;
    const QString id = run.IdOf(*AssetFields().ASSET_ID);
    if (!run.OwnsRows(0, id) || SelectAssetRows(absTblDisposals, id) == 0)
        return;
    const LeaveRows leave{run.rowSelection[0].count, absTblDisposals};
    SumPartialPrior = emptyPrior;
    const TAssetFieldRefs assetRefs = AssetFields();
    if (run.disposalRefsReady) {
        AssetFields() = run.disposalRefs;
    } else {
        AssignFields(&absTblDisposals);
        run.disposalRefs = AssetFields();
        run.disposalRefsReady = true;
    }
    run.partialsAssigned = true;
    for (absTblDisposals.First(); !absTblDisposals.Eof(); absTblDisposals.Next()) {
        ensureEdit(&absTblAssets);
        ensureEdit(&absTblDisposals);
        PerBookLoop(AProjectionReport, AIsFinalYearOfLoop, iBook);
        absTblDisposals.Post();
    }
    AssetFields() = assetRefs;
    run.partialsAssigned = false;
    if (!AProjectionReport && (absTblAssets.State() == DataSetState::Edit))
        absTblAssets.Cancel();
}

// ---- record locks

Currency TZelqData::LockedPriorShare(int b)
{
    const TAssetFieldRefs& r = AssetFields();
    const double P = r.PRIOR_[b]->AsFloat();
    const tdb::DataSet* row = r.COST_[0]->GetDataSet();
    if (row != &absTblAssets)
        return RoundMoney(P);
    // An asset keeps only the part of its prior deduction not handed to its own
    // partial-disposal and adjustment rows; lock and unlock take the same amount.
    const QString id = fCalcRun ? fCalcRun->IdOf(*r.ASSET_ID) : r.ASSET_ID->AsString();
    double handed = 0;
    for (const char* table : {"tblDisposals", "tblAdjustments"}) {
        const bool adj = table[3] == 'A';
        if (fCalcRun && !fCalcRun->OwnsRows(adj ? 1 : 0, id))
            continue;
        const QList<qint64>* rowids = nullptr;
        if (fCalcRun) {
            const auto& all = adj ? fCalcRun->adjustmentRowids : fCalcRun->disposalRowids;
            const auto it = all.constFind(RowOwnerKey(id));
            if (it != all.constEnd() && !it->isEmpty())
                rowids = &*it;
        }
        if (!rowids) {
            const QVariant v = absCompanyDB.ScalarValue(QStringLiteral("select sum(") + rowColumn("Prior_", b) +
                                                            QStringLiteral(") from ") + QLatin1String(table) +
                                                            QStringLiteral(" where Asset_ID = :id collate nocase"),
                                                        {{QStringLiteral("id"), id}});
            handed += v.toDouble();
            continue;
        }
        // In a run: the six books at once, over the rows the asset owned when the run began
        // (a run adds and removes no such rows), read again only after this connection
        // changed that table (or rolled back). The rows are summed in rowid order, as a scan
        // of the table would sum them, so the sums are the same to the last bit.
        const int k = adj ? 1 : 0;
        TCalcRunState::TPriorSums& memo = fCalcRun->priorSums[k];
        const quint64*& counter = fCalcRun->rowTableChanges[k];
        if (!counter)
            counter = absCompanyDB.TableChangeCounter(QLatin1String(table));
        const qint64 uncounted = absCompanyDB.UncountedChanges();
        const quint64 rollbacks = absCompanyDB.RollbackCount();
        if (memo.changes != *counter || memo.uncounted != uncounted || memo.rollbacks != rollbacks || memo.id != id) {
            readPriorSums(absCompanyDB, fCalcRun->priorSumStatements[k], table, *rowids, id, memo.sums);
            memo.id = id;
            memo.changes = *counter;
            memo.uncounted = uncounted;
            memo.rollbacks = rollbacks;
        }
        handed += memo.sums[b];
    }
    return RoundMoney(P - handed);
}

void TZelqData::ApplyLock(bool Lock)
{
    const TAssetFieldRefs& r = AssetFields();
    ensureEdit(&absTblAssets);
    ensureEdit(r.COST_[0]->GetDataSet());
    // The shares read nothing the accumulated amounts change: all six first, then the writes.
    // An asset that owns no partial-disposal or adjustment rows (most) keeps its whole prior
    // amount in every book: that is asked once, not once a book.
    bool ownsNoRows = false;
    if (fCalcRun) {
        const QString& id = fCalcRun->IdOf(*r.ASSET_ID);
        ownsNoRows = !fCalcRun->OwnsRows(0, id) && !fCalcRun->OwnsRows(1, id);
    }
    double shares[BookCount];
    for (int b = 0; b < BookCount; ++b)
        shares[b] = cur(ownsNoRows ? RoundMoney(r.PRIOR_[b]->AsFloat()) : LockedPriorShare(b));
    for (int b = 0; b < BookCount; ++b) {
        const double accum = r.ACCUM_[b]->AsFloat();
        r.ACCUM_[b]->SetAsFloat(money(Lock ? accum + shares[b] : accum - shares[b]));
    }
    r.LOCKRECORD->SetAsBoolean(Lock);
}

namespace {
// The unlock road, and the lock test, as both lock operations share them.
bool UnlockWanted(const TAssetFieldRefs& r, int Book, double P, bool OvrR)
{
    const double priorTax = r.PRIOR_[0]->AsFloat();
    return OvrR || (priorTax != 0 && P == 0) ||
           (Book >= 3 && r.COST_[0]->AsFloat() == r.SEC179[0]->AsFloat() && P == 0);
}
bool LockDue(const TAssetFieldRefs& r, const QString& id, Table& c, bool WithYearUsed, TLockYears* kept = nullptr)
{
    if (id.isEmpty() || r.LOCKRECORD->AsBoolean())
        return false;
    const double fy = r.FISCALYR->AsFloat();
    TLockYears read;
    TLockYears& k = kept ? *kept : read;
    if (!kept || k.row != &c || k.count != c.ChangeCount()) {
        k.y1 = c.FieldByName("YEAR1").AsFloat();
        k.y2 = c.FieldByName("YEAR2").AsFloat();
        k.last = FieldDate(c.FieldByName("CALCYRLAST"));
        k.used = FieldDate(c.FieldByName("YEAR_USED"));
        k.row = &c;
        k.count = c.ChangeCount();
    }
    const double y1 = k.y1, y2 = k.y2;
    const QDate last = k.last, used = k.used;
    return (y2 == 0 && y1 > fy) || (last.isValid() && last.year() - 1 > fy) || y2 > fy ||
           (WithYearUsed && used.isValid() && used.year() > fy);
}
} // namespace

bool TZelqData::CalcFullRecordLocked(std::uint8_t Book, bool OvrR)
{
    const TAssetFieldRefs& r = AssetFields();
    const double P = Book >= 1 && Book <= 6 ? r.PRIOR_[Book - 1]->AsFloat() : 0;
    if (UnlockWanted(r, Book, P, OvrR)) {
        if (r.LOCKRECORD->AsBoolean())
            ApplyLock(false);
    } else if (LockDue(r, fCalcRun ? fCalcRun->IdOf(*r.ASSET_ID) : r.ASSET_ID->AsString(), absTblClient, false,
                       fCalcRun ? &fCalcRun->lockYears : nullptr)) {
        ApplyLock(true);
    }
    return r.LOCKRECORD->AsBoolean();
}

bool TZelqData::RecordLocked(std::uint8_t Book, bool OvrR, bool DoPost)
{
    if (!absTblAssets.Active())
        absTblAssets.Open();
    const TAssetFieldRefs& r = AssetFields();
    const double P = r.PRIOR_[Book >= 1 && Book <= 6 ? Book - 1 : 5]->AsFloat();
    bool changed = false;
    if (UnlockWanted(r, Book, P, OvrR) && r.LOCKRECORD->AsBoolean()) {
        ApplyLock(false);
        changed = true;
    } else if (LockDue(r, r.ASSET_ID->AsString(), absTblClient, true)) {
        ApplyLock(true);
        changed = true;
    }
    if (changed && DoPost)
        LockChangePosted = true;
    return r.LOCKRECORD->AsBoolean();
}
