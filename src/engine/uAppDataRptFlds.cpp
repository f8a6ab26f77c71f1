// Clearing a company back to before its first calculation, and the report columns
// written after a calculation from the report-side calculator's figures.
#include "app/uConstants.h"
#include "engine/AssetCalc.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uOzraConst.h"
#include "store/uAppData.h"
#include "store/uAssetFields.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <cmath>



namespace {

// Rounds a computed figure to money before it is stored, since the report columns are written as
// floats.
double RM(double x) { return RoundMoney(x).ToDouble(); }
double Dbl(tdb::Currency c) { return c.ToDouble(); }

// The per-row part of clearing, through the field references.
void ClearRow(bool assetRow)
{
    // Works on whichever row AssignFields bound last, so the caller binds the references and opens
    // the edit beforehand and posts afterwards.
    TAssetFieldRefs& r = AssetFields();
    for (int b = 0; b < 6; ++b) {
        for (tdb::Field* f : {r.ACCUM_[b], r.DED1_[b], r.DED2_[b], r.SYDED_[b], r.SYDED2_[b], r.SYBASIS[b]})
            if (f)
                f->SetAsFloat(0);
        if (assetRow) {
            // Drops the fraction: 5.5 becomes 5 and 99.25 becomes 99. A whole part of 99 also sets
            // SYEAR_ to zero.
            const double whole = std::trunc(r.EXTLIFE[b]->AsFloat());
            r.EXTLIFE[b]->SetAsFloat(whole);
            if (whole == 99)
                r.SYEAR_[b]->SetAsFloat(0);
        }
    }
    if (r.LOCKRECORD)
        r.LOCKRECORD->SetAsBoolean(false);
}

// Scope guard: the bar is hidden and the status text blanked on a normal return and on an
// exception alike.
struct TProgressBar
{
    explicit TProgressBar(int parts)
    {
        Host().SetProgressPercent(0);
        Host().SetProgressPartsComplete(0);
        Host().SetProgressTotalParts(parts);
        Host().SetProgressVisible(true);
    }
    ~TProgressBar()
    {
        Host().SetProgressVisible(false);
        Host().DisplayStatus(QString());
    }
};

} // namespace

// Takes the company back to one starting year: the user is asked, then the assets, their disposals
// and the company row are reset and committed together. bAsk chooses the wording of the question,
// not whether it is put.
void TZelqData::ClearAccum(bool bAsk)
{
    tdb::Table& c = absTblClient;
    if (!c.Active())
        c.Open();
    const QDate origStart = c.FieldByName(QStringLiteral("ORIG_START")).AsDate();
    const QDate yearUsed = c.FieldByName(QStringLiteral("YEAR_USED")).AsDate();
    const bool activeSy = c.FieldByName(QStringLiteral("ACTIVE_SY")).AsBoolean();
    // With ACTIVE_SY set, the file restarts in the year of ORIG_START, which is also put back into
    // FYR_START below. Otherwise it restarts in the year last used: a YEAR_USED of 2005-12-01
    // gives 2005.
    const int Y = activeSy ? origStart.year() : yearUsed.year();
    const QString y = QString::number(Y);
    if (bAsk) {
        const QString text = QStringLiteral("***** NOTICE *****\r This routine will reset the current file to ") + y +
                             QStringLiteral("\r") + QStringLiteral(" You must re-calculate all years after ") + y +
                             QStringLiteral("\r\r") + QStringLiteral("*** Please BACKUP your data BEFORE using Clear. ***") +
                             QStringLiteral("\r\r") + QStringLiteral("NOTE: You can not undo this process without a backup!") +
                             QStringLiteral("\r\r") + QStringLiteral("Are you sure you want to CLEAR this file now?");
        // This notice goes on only with a Yes, while the other one stops only on a No. Both come
        // before the transaction, so declining clears nothing.
        if (ShowAppMessage(text, MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
    } else {
        const QString text = QStringLiteral("***** NOTICE *****\r You have changed the First Year to Calculate.\r The current "
                                            "file is restarting with year ") +
                             y + QStringLiteral(".") + QStringLiteral("\r") +
                             QStringLiteral(" You must re-calculate all years after ") + y + QStringLiteral("\r\r") +
                             QStringLiteral(" Continue?");
        if (ShowAppMessage(text, MB_YESNO | MB_ICONQUESTION) == IDNO)
            return;
    }

    Cy = std::uint16_t(Y);
    tdb::Table& a = absTblAssets;
    if (!a.Active())
        a.Open();
    TProgressBar bar(a.RecordCount());
    Host().DisplayStatus(QStringLiteral("Clearing Accumulated totals, please wait."));

    tdb::Transaction tx(absCompanyDB);
    // The schedules are rebuilt by the next calculation.
    absCompanyDB.Execute(QStringLiteral("delete from tblAdjustmentsCalc"));
    tdb::Table rows(&absCompanyDB, QStringLiteral("tblDisposals"));
    // The range set for each asset below selects by this index.
    rows.SetIndexFieldNames(QStringLiteral("Asset_ID"));
    rows.Open();
    // AssignFields points the shared references into the local table, so they must be turned away
    // from it before it goes. Being declared after rows, this guard is destroyed first, on an
    // exception too.
    struct Refs {
        TZelqData& d;
        ~Refs() { d.AssignFields(nullptr); }
    } refs{*this};
    for (a.First(); !a.Eof(); a.Next()) {
        Host().IncProgressPartsByOne();
        // Window events run between assets, so the caller has to keep the user from starting other
        // work meanwhile; btnClearClick does so with m_running and disabled controls.
        MessageService().ProcessMessages();
        const QString id = a.FieldByName(QStringLiteral("ASSET_ID")).AsString();
        try {
            AssignFields(nullptr);
            a.Edit();
            ClearRow(true);
            a.Post();
        } catch (...) {
            // This asset stays as it was; the walk goes on.
            if (a.State() == tdb::DataSetState::Edit)
                a.Cancel();
        }
        // The disposals have a try block of their own, so they are cleared even if the asset row
        // could not be. A failure here ends the walk through this asset's disposals and not the
        // walk through the assets.
        try {
            rows.SetRange({id}, {id});
            AssignFields(&rows);
            for (rows.First(); !rows.Eof(); rows.Next()) {
                rows.Edit();
                ClearRow(false);
                rows.Post();
            }
        } catch (...) {
            if (rows.State() == tdb::DataSetState::Edit)
                rows.Cancel();
        }
        AssignFields(nullptr);
    }

    c.Edit();
    // Stands for "no date"; UpdateRptFlds likewise takes only years after 1650 as real.
    const QDate never(1650, 1, 1);
    c.FieldByName(QStringLiteral("CALCYR1")).SetAsDate(never);
    c.FieldByName(QStringLiteral("CALCYR2")).SetAsDate(never);
    c.FieldByName(QStringLiteral("YEAR1")).SetAsFloat(Y);
    c.FieldByName(QStringLiteral("YEAR2")).SetAsFloat(0);
    c.FieldByName(QStringLiteral("RECALC")).SetAsBoolean(false);
    c.FieldByName(QStringLiteral("NEW_1ST_YR")).SetAsBoolean(false);
    // Must come before startYear is read from FYR_START, or YEAR_USED and CALCYRLAST would be
    // built from the date being replaced.
    if (activeSy) {
        c.FieldByName(QStringLiteral("FYR_START")).SetAsDate(origStart);
        c.FieldByName(QStringLiteral("FYR_END")).SetAsDate(c.FieldByName(QStringLiteral("ORIG_END")).AsDate());
        c.FieldByName(QStringLiteral("ACTIVE_SY")).SetAsBoolean(false);
    }
    const int startYear = c.FieldByName(QStringLiteral("FYR_START")).AsDate().year();
    // A fiscal year starting 2003-07-01 gives a YEAR_USED of 2003-12-01 and a CALCYRLAST of
    // 2003-01-01.
    c.FieldByName(QStringLiteral("YEAR_USED")).SetAsDate(QDate(startYear, 12, 1));
    c.FieldByName(QStringLiteral("CALCYRLAST")).SetAsDate(QDate(startYear, 1, 1));
    c.FieldByName(QStringLiteral("SHORTYR")).SetAsBoolean(false);
    c.FieldByName(QStringLiteral("SHORTYR2")).SetAsBoolean(false);
    // Day zero of the OLE date numbering, used here as an empty date.
    c.FieldByName(QStringLiteral("SHORTYEAR")).SetAsDate(QDate(1899, 12, 30));
    c.FieldByName(QStringLiteral("SHORTYEAR2")).SetAsDate(QDate(1899, 12, 30));
    for (const char* n : {"SEC179TOT1", "SEC179TOT2", "COSTTOTAL1", "COSTTOTAL2", "YEARTOTAL1", "YEARTOTAL2"})
        c.FieldByName(QLatin1String(n)).SetAsFloat(0);
    c.Post();
    // True when the fiscal year starts and ends in the same month: 15 March to 14 March gives
    // true, 1 January to 31 December false. It is worked out after the dates above may have
    // changed.
    FiscalMonthShift = c.FieldByName(QStringLiteral("FYR_START")).AsDate().month() ==
                       c.FieldByName(QStringLiteral("FYR_END")).AsDate().month();
    // The convention totals of the cleared file.
    RecalcTotals();
    tx.Commit();
}

// Fills the report columns of six books in one row, an asset or a partial disposal. AssetCalc must
// already stand on the same asset and be switched to the matching kind of figures. The edit is
// opened if necessary, but posting is left to the caller, and the calculator stays on the last
// book.
void TZelqData::UpdateRptFlds(TAssetCalc& AssetCalc, tdb::DataSet& CalcData)
{
    if (CalcData.State() != tdb::DataSetState::Edit && CalcData.State() != tdb::DataSetState::Insert)
        CalcData.Edit();
    // A missing or placeholder date counts as not disposed, which makes Gain_ zero.
    const bool disposed = [&] {
        const QDate d = CalcData.FieldByName(QStringLiteral("Disp_Date")).AsDate();
        return d.isValid() && d.year() > 1650;
    }();
    const double itc = CalcData.FieldByName(QStringLiteral("ITC_TAKEN")).AsFloat();
    // Kept on the asset row only; a share sold off the asset carries the asset's.
    const tdb::Field* expenseField =
        AssetCalc.AssetTable() ? AssetCalc.AssetTable()->FindField(QStringLiteral("SaleExpense")) : nullptr;
    // Raises the cost side of the gain. With a price of 5000, cost 8000, expense 200, accumulated
    // 4000 and the rest zero, Gain_ is 5000 - (8000 + 200 - 4000) = 800.
    const double saleExpense = expenseField ? expenseField->AsFloat() : 0.0;
    for (int b = 0; b < 6; ++b) {
        AssetCalc.SetBookType(b);
        // Read after SetBookType because the suffix belongs to the selected book; it completes
        // each column name below.
        const QString x = AssetCalc.Sx();
        auto set = [&](const char* stem, double v) { CalcData.FieldByName(QLatin1String(stem) + x).SetAsFloat(RM(v)); };
        set("Bonus_", AssetCalc.v30perc() + AssetCalc.v40perc() + AssetCalc.v50perc() + AssetCalc.v60perc() +
                          AssetCalc.v80perc() + AssetCalc.vGOperc() + AssetCalc.v20perc());
        set("AccumBeg_", Dbl(AssetCalc.Beg179()));
        // Rounded before it is subtracted, so that NetBV_ agrees with the stored AccumEnd_: a cost
        // of 1000.00 less 333.33 leaves 666.67.
        const double accumEnd = RM(Dbl(AssetCalc.End179()));
        set("AccumEnd_", accumEnd);
        // The row's own cost and sale price: on a partial disposal those of the disposed
        // share (on an asset row they are the asset's).
        const double cost = Dbl(AssetCalc.Cost());
        set("NetBV_", cost - accumEnd);
        // The expense of sale counts against the price, as on the disposals report and Form 4797.
        set("Gain_", disposed ? Dbl(AssetCalc.DisposedSalesPrice()) -
                                    (cost + saleExpense - Dbl(AssetCalc.Sec179bonus()) - itc -
                                     Dbl(AssetCalc.Accumulated()))
                              : 0.0);
    }
}

// Takes each asset row and then its partial disposals, moving the calculator along, and lets
// UpdateRptFlds write the columns. It throws before touching a row if the report tables do not
// open.
void TZelqData::UpdateAllRptFlds(TAssetCalc& AssetCalc)
{
    if (!AssetCalc.OpenReportTables())
        throw ECalcRunError(QStringLiteral("Could not open report tables!"));
    tdb::Table& assets = *AssetCalc.AssetTable();
    const int count = assets.RecordCount();
    TProgressBar bar(count);
    Host().DisplayStatus(QStringLiteral("Calculating report fields"));
    tdb::Transaction tx(absCompanyDB);
    // Declared after the transaction and so destroyed before it: after an exception, open edits
    // are cancelled while the transaction object still exists.
    struct CancelEdits {
        TAssetCalc& c;
        ~CancelEdits()
        {
            for (tdb::DataSet* ds : {static_cast<tdb::DataSet*>(c.AssetTable()), c.Disposals()})
                if (ds && (ds->State() == tdb::DataSetState::Edit || ds->State() == tdb::DataSetState::Insert))
                    ds->Cancel();
        }
    } cancelEdits{AssetCalc};
    RecNumber = 1;
    for (assets.First(); !assets.Eof(); assets.Next()) {
        // RecNumber starts at 1, so the third of 12 assets shows 25 percent.
        Host().SetProgressPercent(count ? int(double(RecNumber) / count * 100) : 100);
        MessageService().ProcessMessages();
        AssetCalc.SetReturnDisposals(false);
        // Within a run, an asset it left out keeps its columns and rows as they were, and one
        // it had not taken yet is taken, with its own rows, first.
        TCalcRowLocks* const run = TCalcRowLocks::Run();
        // Within a run Admit alone decides; outside one, a row locked by someone else is passed
        // over, and only then is the asset reported here.
        if (run ? !run->Admit(assets, true) : assets.CurrentRowLockedByOther()) {
            if (!run)
                SkipAssetSavedByOther(assets.FieldByName(QStringLiteral("ASSET_ID")).AsString(), true);
            // The continue bypasses the step at the end of the loop, so the counter is advanced
            // here as well. It stops at the record count and does not fall below 1.
            RecNumber = std::min(RecNumber + 1, std::max(count, 1));
            continue;
        }
        AssetCalc.SetAssetID(assets.FieldByName(QStringLiteral("ASSET_ID")).AsString());
        UpdateRptFlds(AssetCalc, assets);
        assets.Post();
        if (AssetCalc.PartialDisposalsFirst()) {
            AssetCalc.SetReturnDisposals(true);
            // Puts the calculator back on the asset's own figures even if a disposal row throws.
            struct Back {
                TAssetCalc& c;
                ~Back() { c.SetReturnDisposals(false); }
            } back{AssetCalc};
            // PartialDisposalsFirst has already moved to the first row, so the body runs before
            // the next one is asked for.
            do {
                UpdateRptFlds(AssetCalc, *AssetCalc.Disposals());
                AssetCalc.Disposals()->Post();
            } while (AssetCalc.PartialDisposalsNext());
        }
        RecNumber = std::min(RecNumber + 1, std::max(count, 1));
    }
    tx.Commit();
    // The data module's own view of the assets reads the new columns afresh.
    if (absTblAssets.Active())
        absTblAssets.Refresh();
}
