#include "tools/massedit/uMassEditRun.h"

#include "app/uErrors.h"
#include "engine/uOzraConst.h"
#include "engine/uTaxYear.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/Logs.h"
#include "store/uAppData.h"

#include <QDateTime>

#include <cmath>
#include <utility>

namespace {

const char* const kSfx[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

bool editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}


// Whether a book's basis depends on the column: a book's method (its salvage and Section 179
// rules) and the service date (the rules of its year) do; a life or a convention does not.
bool FeedsBasis(const QString& column, int book)
{
    if (column.compare(QLatin1String("SERV_DATE"), Qt::CaseInsensitive) == 0)
        return true;
    return column.compare(QLatin1String("METHOD_") + QLatin1String(kSfx[book - 1]), Qt::CaseInsensitive) == 0;
}

// What a run changes on the table for its duration, put back on every way out.
struct TRunBracket
{
    TZelqData& d;
    tdb::Table& a;
    bool filtered;
    bool locked = false;
    bool narrow = false;
    bool snapshot = true;
    tdb::DataSetEvent afterEdit, afterPost, beforeEdit;
    explicit TRunBracket(TZelqData& data) : d(data), a(data.absTblAssets), filtered(a.Filtered())
    {
        d.fImporting = true;  // the posts skip the record rules, as a mass edit posts
        a.DisableControls();
        // The record rules' bracket around each edit — the company row read again when an
        // edit begins and written back at its post — has nothing to do here: the run reads
        // the company row only, and its own transaction keeps it as it was read at the start.
        // (The edit's snapshot of the row stays: the bases' credit rules compare with it.)
        afterEdit = std::exchange(a.AfterEdit, nullptr);
        afterPost = std::exchange(a.AfterPost, nullptr);
        // Every target stays reachable while its service date changes under the filter.
        if (filtered)
            a.SetFiltered(false);
    }
    ~TRunBracket()
    {
        d.fImporting = false;
        a.AfterEdit = std::move(afterEdit);
        a.AfterPost = std::move(afterPost);
        if (!snapshot)
            a.BeforeEdit = std::move(beforeEdit);
        try {
            if (locked)
                a.UnlockAllRows();
            if (editing(a))
                a.Cancel();
            if (narrow)
                a.EndNarrowReads();
            if (filtered && a.Active())
                a.SetFiltered(true);
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("TMassEdit.Run ERROR : ") + QString::fromUtf8(e.what()));
        }
        if (a.Active())
            a.EnableControls();
    }
    // The rows are read with the columns the run looks at only (a row is wide).
    void ReadNarrow()
    {
        a.BeginNarrowReads();
        narrow = true;
    }
    // The edit's snapshot of the row is for the rules that compare with it (the bases'
    // credit rules); a run that recomputes no basis leaves it out.
    void SkipSnapshot()
    {
        beforeEdit = std::exchange(a.BeforeEdit, nullptr);
        snapshot = false;
    }
    TRunBracket(const TRunBracket&) = delete;
    TRunBracket& operator=(const TRunBracket&) = delete;
};

void MarkForRecalc(TZelqData& d)
{
    d.absCompanyDB.Execute(QStringLiteral("update tblClient set RECALC = 1"));
}

void RereadAfterRun(TZelqData& d)
{
    try {
        if (d.absTblAssets.Active())
            d.absTblAssets.Refresh();
        if (d.absTblClient.Active() && !editing(d.absTblClient))
            d.absTblClient.Refresh();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TMassEdit.Reread ERROR : ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

std::vector<tdb::Bookmark> MassEditTargets(tdb::DataSet& assets, const std::vector<tdb::Bookmark>& selected)
{
    if (!selected.empty())
        return selected;
    std::vector<tdb::Bookmark> all;
    if (!assets.Active())
        return all;
    all.reserve(size_t(assets.RecordCount()));
    const tdb::Bookmark here = assets.GetBookmark();
    assets.DisableControls();
    // The walk wants the rows' keys only: the rows are not read whole on the way, and what
    // follows each move (the current asset's ID noted) follows the last one only.
    assets.BeginNarrowReads();
    tdb::DataSetEvent afterScroll = std::exchange(assets.AfterScroll, nullptr);
    const auto restore = [&] {
        if (!assets.AfterScroll)
            assets.AfterScroll = std::move(afterScroll);
        assets.EndNarrowReads();
    };
    try {
        for (assets.First(); !assets.Eof(); assets.Next())
            all.push_back(assets.GetBookmark());
        restore();
        if (here && assets.BookmarkValid(here))
            assets.GotoBookmark(here);
        else if (assets.AfterScroll && !assets.IsEmpty())
            assets.AfterScroll(assets);
    } catch (...) {
        restore();
        assets.EnableControls();
        throw;
    }
    assets.EnableControls();
    return all;
}

bool MassEditRowQualifies(const TMassEditChange& change, const tdb::Field& field)
{
    if (change.All)
        return true;
    switch (change.Kind) {
    case TMassEditChange::TKind::Date: {
        const QDate want = change.CurrentValue.toDate();
        return !field.IsNull() && field.AsDate() == want;
    }
    case TMassEditChange::TKind::Number:
        return !field.IsNull() && field.AsFloat() == change.CurrentValue.toDouble();
    case TMassEditChange::TKind::Text:
        break;
    }
    return field.AsString() == change.CurrentValue.toString();
}

int ApplyMassChange(TZelqData& data, const TMassEditChange& change, const std::vector<tdb::Bookmark>& targets,
                    const TMassEditProgress& progress)
{
    WriteLog(QStringLiteral("TfrmMassEditSelectField.ApplyChange BEGIN"));
    tdb::Table& a = data.absTblAssets;
    if (!a.Active())
        throw EAppError(QStringLiteral("The asset table is not open."));
    a.CheckBrowseMode();
    const bool serviceDate = change.Column.compare(QLatin1String("SERV_DATE"), Qt::CaseInsensitive) == 0;
    tdb::Table& c = data.absTblClient;
    if (!c.Active())
        c.Open();
    const TTaxCalendar calendar = TTaxCalendar::Of(c);
    int changed = 0;
    {
        tdb::Transaction tx(data.absCompanyDB);
        try {
            TRunBracket bracket(data);
            bracket.locked = a.LockAllRows();
            const int total = int(targets.size());
            tdb::Field& field = a.FieldByName(change.Column);
            const bool clear = !change.NewValue.isValid() || change.NewValue.isNull();
            // The fields each changed row writes, found once for the run.
            const QDate newDate = serviceDate ? change.NewValue.toDate() : QDate();
            tdb::Field* fiscalYear = serviceDate && newDate.isValid() ? &a.FieldByName(QStringLiteral("FISCALYR")) : nullptr;
            const int newFiscalYear = fiscalYear ? calendar.TaxYearOf(newDate) : 0;
            struct TBasisFields
            {
                int book;
                tdb::Field *method, *bus, *inv, *cost, *sec179;
            };
            std::vector<TBasisFields> bases;
            for (int b = 1; b <= 6; ++b) {
                if (!FeedsBasis(change.Column, b))
                    continue;
                const QString x = QString::fromLatin1(kSfx[b - 1]);
                bases.push_back({b, &a.FieldByName(QStringLiteral("METHOD_") + x), &a.FieldByName(QStringLiteral("BUS_") + x),
                                 &a.FieldByName(QStringLiteral("INV_") + x), &a.FieldByName(QStringLiteral("COST_") + x),
                                 &a.FieldByName(QStringLiteral("SEC179") + x)});
            }
            if (bases.empty())
                bracket.SkipSnapshot();
            bracket.ReadNarrow();
            for (int i = 0; i < total; ++i) {
                a.GotoBookmark(targets[size_t(i)]);
                if (MassEditRowQualifies(change, field)) {
                    a.Edit();
                    if (clear)
                        field.Clear();
                    else
                        field.SetValue(change.NewValue);
                    if (fiscalYear)
                        fiscalYear->SetAsFloat(newFiscalYear);
                    // The record rules are skipped, so the bases the column feeds are brought
                    // up to date here; a column no basis depends on leaves every other one as it is.
                    for (const TBasisFields& f : bases)
                        data.UpDateBasis(f.method->AsString(), f.book, true, f.bus->AsFloat(), f.inv->AsFloat(),
                                         f.cost->AsFloat(), f.sec179->AsFloat(), true);
                    a.Post();
                    ++changed;
                }
                if (progress.Step && !progress.Step(i + 1, total))
                    break;
            }
            if (changed > 0)
                MarkForRecalc(data);
        } catch (...) {
            tx.Rollback();
            RereadAfterRun(data);
            WriteLog(QStringLiteral("TfrmMassEditSelectField.ApplyChange ERROR : rolled back"));
            throw;
        }
        tx.Commit();
    }
    RereadAfterRun(data);
    WriteLog(QStringLiteral("TfrmMassEditSelectField.ApplyChange END"));
    return changed;
}

int ApplyMassDisposal(TZelqData& data, const QDate& dispDate, const std::vector<TMassDisposalRow>& rows,
                      const TMassEditProgress& progress)
{
    WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyChange BEGIN"));
    tdb::Database& db = data.absCompanyDB;
    if (data.absTblAssets.Active())
        data.absTblAssets.CheckBrowseMode();
    int done = 0;
    {
        tdb::Transaction tx(db);
        try {
            const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const int total = int(rows.size());
            for (int i = 0; i < total; ++i) {
                const TMassDisposalRow& r = rows[size_t(i)];
                const tdb::Params id = tdb::Params::Positional({r.AssetID});
                const bool price = r.SalePrice.isValid() && !r.SalePrice.isNull();
                const bool expense = r.SaleExpense.isValid() && !r.SaleExpense.isNull();
                if (price)
                    db.Execute(QStringLiteral("update tblAssets set SALE_PRICE = ? where ASSET_ID = ? collate nocase"),
                               tdb::Params::Positional({r.SalePrice.toDouble(), r.AssetID}));
                if (expense)
                    db.Execute(QStringLiteral("update tblAssets set SaleExpense = ? where ASSET_ID = ? collate nocase"),
                               tdb::Params::Positional({r.SaleExpense.toDouble(), r.AssetID}));
                const int hit = db.Execute(QStringLiteral("update tblAssets set DISP_DATE = ? where ASSET_ID = ? collate nocase"),
                                           tdb::Params::Positional({dispDate, r.AssetID}));
                if (hit != 1)
                    throw EAppError(QStringLiteral("Asset ") + r.AssetID + QStringLiteral(" was not found."));
                db.Execute(QStringLiteral("insert into tblMassEditDisposalsHistory (ASSET_ID, DISP_DATE, TOTAL_SALE_PRICE, "
                                          "TOTAL_SALE_EXPENSE, DATE_MODIFICATION) values (?, ?, ?, ?, ?)"),
                           tdb::Params::Positional({r.AssetID, dispDate, price ? r.SalePrice.toDouble() : 0.0,
                                                    expense ? r.SaleExpense.toDouble() : 0.0, now}));
                ++done;
                if (progress.Step)
                    progress.Step(i + 1, total);
            }
            if (done > 0)
                MarkForRecalc(data);
        } catch (...) {
            tx.Rollback();
            RereadAfterRun(data);
            throw;
        }
        tx.Commit();
    }
    RereadAfterRun(data);
    WriteLog(QStringLiteral("TfrmMassEditDisposalsAllocationScreen.ApplyChange END"));
    return done;
}

qint64 UnallocatedCents(double total, const std::vector<double>& allocations)
{
    double sum = 0;
    for (double v : allocations)
        sum += v;
    return RoundToCents(total - sum).units / (tdb::Currency::Scale / 100);
}
