// The figures of the report-side calculator that depend on where the report year lies:
// the year's and the month's deduction, beginning and ending accumulated depreciation
// and the end of life that caps them.
#include "engine/AssetCalc.h"

#include "app/uConstants.h"
#include "engine/MthOk2.h"
#include "engine/uCalcCore.h"
#include "engine/uOzraConst.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <cmath>
#include <optional>



namespace {
double Dbl(tdb::Currency c) { return c.ToDouble(); }
bool DateSet(const QDate& d) { return tdb::IsDateSet(d); }
} // namespace

// Gives a figure for the current row, or, in combined mode, the asset row's figure plus the same
// figure read from the disposal sums. The row function runs twice in that mode and must read its
// values through fCalcData, since switching that pointer is what changes the row. The first part
// goes through Fixed before the addition; the callers here pass the total through Fixed again.
tdb::Currency TAssetCalc::combined(const std::function<Currency()>& rowFigure)
{
    if (!(fPartialDisposals && fCombinedAsset && sumsHold()))
        return rowFigure();
    // The asset row, then the sums of its partial disposals read as one row.
    struct Restore {
        TAssetCalc& c;
        bool combined;
        // Runs on a throw from the row figure as well. The flag returns to what it was, while
        // fCalcData is set back to the asset table whatever it pointed at before.
        ~Restore()
        {
            c.fCombinedAsset = combined;
            c.fCalcData = c.fAssetTable.get();
        }
    } restore{*this, fCombinedAsset};
    // With the flag off, a figure that comes back through combined while the row is worked out
    // takes the early return above, so the disposal sums are not added a second time.
    fCombinedAsset = false;
    fCalcData = fAssetTable.get();
    const Currency first = Fixed(Dbl(rowFigure()));
    fCalcData = fSumDisposals.get();
    return first + rowFigure();
}

namespace {

// The recalculation of a disposal-year row runs a few dozen statements on the company
// file. Outside a transaction each of them takes and drops the file's shared lock and
// reads its first page again; one deferred savepoint around the call takes the lock
// once, for as long as the call lasts. The path writes nothing; should it, the release
// commits it as the statements' own autocommit would have, and a release that fails
// rolls back rather than leaving the file in a transaction.
class TReadBracket
{
public:
    explicit TReadBracket(tdb::Database* db)
    {
        // A null or closed database, or one already in a transaction, leaves the savepoint empty,
        // and the destructor then has nothing to release.
        if (db && db->IsOpen() && !db->InTransaction())
            m_savepoint.emplace(*db, QStringLiteral("tesvarin_month_split"));
    }
    ~TReadBracket()
    {
        if (!m_savepoint)
            return;
        // An exception leaving a destructor would end the program, so a failed release is
        // swallowed.
        try {
            m_savepoint->Release();
        } catch (...) {
        }
    }
    TReadBracket(const TReadBracket&) = delete;
    TReadBracket& operator=(const TReadBracket&) = delete;

private:
    std::optional<tdb::Savepoint> m_savepoint;
};

// The recalculation positions the data module's asset table on the asset. Its controls
// and detail queries are kept from following it there, and it is put back where it
// stood, so they find it on the row they show and have nothing to read again.
class TAssetsHeld
{
public:
    explicit TAssetsHeld(tdb::Table* assets)
    {
        // Holds the table only when it is open, browsing and on a row. Otherwise m_assets stays
        // null and the destructor leaves the table alone.
        if (!assets || !assets->Active() || assets->State() != tdb::DataSetState::Browse || assets->IsEmpty())
            return;
        m_here = assets->GetBookmark();
        if (!m_here)
            return;
        // Set only once a bookmark is in hand, so a non-null m_assets means there is both a place
        // to return to and a DisableControls to undo.
        m_assets = assets;
        assets->DisableControls();
    }
    ~TAssetsHeld()
    {
        if (!m_assets)
            return;
        // The row is restored before the controls come back on, so they do not see the move. The
        // two steps have separate try blocks because EnableControls must still run when the
        // bookmark cannot be reached.
        try {
            if (m_assets->Active() && m_assets->State() == tdb::DataSetState::Browse && !(m_assets->GetBookmark() == m_here))
                m_assets->GotoBookmark(m_here);
        } catch (...) {
            // The row has gone: the table stays where the recalculation left it.
        }
        try {
            m_assets->EnableControls();
        } catch (...) {
        }
    }
    TAssetsHeld(const TAssetsHeld&) = delete;
    TAssetsHeld& operator=(const TAssetsHeld&) = delete;

private:
    tdb::Table* m_assets = nullptr;
    tdb::Bookmark m_here;
};

} // namespace

// Works out the year's and the month's deduction together and remembers the last pair. Asking for
// the annual figure and then the period figure of the same row therefore costs one MonthOk call. A
// null disposals means the asset row itself.
void TAssetCalc::monthSplit(tdb::DataSet* disposals, Currency& annual, Currency& period)
{
    TSplitMemo key;
    key.valid = true;
    key.disposals = disposals;
    // The change counts stand for the contents and position of the rows read. A new input to
    // MonthOk has to join this key, or a stale pair could be returned.
    key.assetChange = fAssetTable->ChangeCount();
    key.disposalChange = disposals ? disposals->ChangeCount() : 0;
    key.clientChange = fClientTable->ChangeCount();
    key.book = fBookType;
    key.year = fReportYear;
    key.month = fRptMonth;
    key.secYear = fSecYear;
    key.shortYr1 = fShortYr1;
    key.shortYr2 = fShortYr2;
    if (key == fSplitMemo) {
        annual = fSplitMemo.annual;
        period = fSplitMemo.period;
        return;
    }
    // Dropped before the work starts, so an exception or the early return further down leaves no
    // old pair to be matched later.
    fSplitMemo.valid = false;
    TZelqData* data = ZelqData();
    // Read from the client table on first use and passed to later calls, which saves reading it
    // again for each row.
    if (!fCompany)
        fCompany = std::make_unique<TMonthOkCompany>(ReadMonthOkCompany(*fClientTable));
    // Only a row with a disposal date is recalculated through the data module.
    tdb::DataSet& row = disposals ? *disposals : *fAssetTable;
    const bool recalculates = data && DateSet(fieldOf(row, "DISP_DATE").AsDate());
    // The recalculations read the tax tables; one open, at the first of them, serves the
    // whole report instead of one per recalculated asset.
    if (recalculates && !data->absTablesDB.IsOpen() && data->absCompanyDB.IsOpen())
        fOpenedTablesDB = data->OpenTablesDB() || fOpenedTablesDB;
    // Declared before the bracket and so destroyed after it: the savepoint is released first, then
    // the asset table goes back to its row. Both do nothing when given null.
    TAssetsHeld held(recalculates ? &data->absTblAssets : nullptr);
    TReadBracket bracket(recalculates ? &data->absCompanyDB : nullptr);
    MonthOk(*fAssetTable, *fClientTable, fBookType, fReportYear, fRptMonth, annual, period, fSecYear, fShortYr1,
            fShortYr2, disposals, -1, *fCompany);
    // Kept only when the call itself moved none of the rows it read.
    if (fAssetTable->ChangeCount() != key.assetChange || (disposals && disposals->ChangeCount() != key.disposalChange) ||
        fClientTable->ChangeCount() != key.clientChange)
        return;
    // Reached only when the counts still match. On the early return above the caller still has its
    // figures; they are just not remembered.
    key.annual = annual;
    key.period = period;
    fSplitMemo = key;
}

tdb::Currency TAssetCalc::AnnualDeduction()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    // In partials mode the figure comes from the current row of ftblDisposals instead of the asset
    // row.
    if (fReturnPartials)
        return PartialDeduction(true);
    Currency annual, period;
    monthSplit(nullptr, annual, period);
    return Fixed(Dbl(annual));
}

tdb::Currency TAssetCalc::PeriodDeduction()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    if (fReturnPartials)
        return PartialDeduction(false);
    Currency annual, period;
    monthSplit(nullptr, annual, period);
    return Fixed(Dbl(period));
}

// Runs the month split against the disposal row and returns one of its two results. The memo
// serves the other one if it is asked for next with nothing changed.
tdb::Currency TAssetCalc::PartialDeduction(bool ReturnAnnual)
{
    if (!OpenReportTables() || IsCIP())
        return {};
    TZelqData* data = ZelqData();
    Currency annual, period;
    if (data) {
        // The data module's fields are pointed at the disposals for the length of the split. Back
        // resets them to null even if the split throws, so later work does not go on with the
        // disposal's fields.
        data->AssignFields(ftblDisposals.get());
        struct Back {
            TZelqData* d;
            ~Back() { d->AssignFields(nullptr); }
        } back{data};
        monthSplit(ftblDisposals.get(), annual, period);
    } else {
        monthSplit(ftblDisposals.get(), annual, period);
    }
    return Fixed(Dbl(ReturnAnnual ? annual : period));
}

// ------------------------------------------------------------ end of life

bool TAssetCalc::endOfLife(int& year)
{
    // Every early exit leaves the year at 0, which EndOfLifeYear returns and IsAfterEndOfLifeYear
    // tests for as no known end.
    year = 0;
    if (!OpenReportTables() || IsCIP())
        return false;
    const TRowMemo& memo = rowMemo();
    const int m = memo.methodIndex;
    if (!((m >= 1 && m <= 43) || memo.method == QLatin1String("SL")))
        return false;
    const double life = assetNum("Life_");
    // Written as not greater than zero so that a life that is not a number is refused along with
    // zero and negative ones.
    if (!(life > 0) || !(calcNum("Basis_") > 0))
        return false;
    const QDate serv = assetDate("SERV_DATE");
    const QDate fe = clientDate("FYr_End");
    const int fem = fe.isValid() ? fe.month() : 12;
    // A fiscal year that does not end in December is numbered by the calendar year it starts in.
    // With a June year end, an asset placed in March 2015 with a life of 5 ends in March 2020,
    // which belongs to 2019; one placed in September 2015 ends in 2020.
    const bool shifted = fem != 12 && serv.isValid() && serv.month() <= fem;
    // Counting in months keeps fractional lives: 27.5 years becomes 330 months.
    const double months = RoundHalfEven(life * 12);
    QDate end;
    // The finite and size tests come before the cast, because converting an out-of-range double to
    // int is undefined. If they fail, end stays invalid and the message below is shown.
    if (serv.isValid() && std::isfinite(months) && std::fabs(months) < 120000)
        end = serv.addMonths(int(months));
    if (!end.isValid()) {
        ShowAppMessage(QStringLiteral("Error Asset_ID=") + fieldOf(*fAssetTable, "Asset_ID").AsString() +
                           QStringLiteral("(The value in the ") + QLatin1Char('"') + QStringLiteral("Life_") + Sx() +
                           QLatin1Char('"') + QStringLiteral(" field may not be correct)") + QStringLiteral(" - ") +
                           QStringLiteral("the service date cannot be moved by the life"),
                       MB_ICONERROR, true);
        // With no usable end date, the year of FYr_End stands in, or the report year when that is
        // missing too, so callers still get an answer.
        year = (fe.isValid() ? fe.year() : fReportYear) - (shifted ? 1 : 0);
    } else {
        year = end.year() - (shifted ? 1 : 0);
    }
    // True from the final year onward, not only after it. For an end in 2020, EndOfLife holds in
    // 2020, while IsAfterEndOfLifeYear first holds in 2021.
    return fReportYear >= year;
}

bool TAssetCalc::EndOfLife()
{
    int y = 0;
    return endOfLife(y);
}

int TAssetCalc::EndOfLifeYear()
{
    int y = 0;
    endOfLife(y);
    return y;
}

bool TAssetCalc::IsAfterEndOfLifeYear()
{
    int y = 0;
    return endOfLife(y) && y > 0 && y < fReportYear;
}

// ------------------------------------------------------------ year's deduction

tdb::Currency TAssetCalc::getDedRow()
{
    Currency D;
    const bool sy2 = inShortYear2(), b1 = beforeShortYear1(), sy1 = inShortYear1();
    // The tests run from the most specific combination to the least, so their order matters. A
    // short-year column counts only when the report year lies in that short year or before the
    // first one; otherwise the deduction is zero.
    if (fSecYear && fShortYr1 && fShortYr2)
        D = sy2 || b1 ? calcCur("SYDed2_") : Currency{};
    else if (fSecYear && fShortYr1)
        D = sy1 || b1 ? calcCur("SYDed_") : Currency{};
    else if (fSecYear && fShortYr2)
        D = sy2 || b1 ? calcCur("SYDed2_") : Currency{};
    else if (fSecYear)
        D = calcCur("DED2_");
    else if (fShortYr2)
        D = sy2 || b1 ? calcCur("SYDed2_") : Currency{};
    else
        D = calcCur("DED1_");
    // From the last year of life the deduction gives back whatever the accumulation has taken
    // beyond the basis. With a basis of 1000, an accumulation of 1040 and a deduction of 100, 60
    // is left.
    if (Dbl(D) > 0 && EndOfLife()) {
        const Currency rb = realBasisRow();
        const Currency acc = accumulatedRow();
        if (rb < acc)
            D = D - (acc - rb);
    }
    return D;
}

tdb::Currency TAssetCalc::GetDed()
{
    if (!OpenReportTables(fCombinedAsset) || IsCIP())
        return {};
    return Fixed(Dbl(combined([this] { return getDedRow(); })));
}

tdb::Currency TAssetCalc::cur179Row(bool WithSec179)
{
    const Currency S = WithSec179 ? assetCur("Bonus_") : Currency{};
    const Currency E = WithSec179 ? Sec179only() : Currency{};
    const Currency D = getDedRow();
    // The three combinations together come down to fShortYr2 being set. The first-year amounts are
    // then added in short year 2 alone, and the plain deduction stands before short year 1.
    if ((fSecYear && fShortYr1 && fShortYr2) || (fSecYear && fShortYr2 && !fShortYr1) || (!fSecYear && fShortYr2)) {
        if (inShortYear2())
            return D + E + S;
        return beforeShortYear1() ? D : Currency{};
    }
    if (fSecYear && fShortYr1) {
        if (inShortYear1())
            return D + E + S;
        return beforeShortYear1() ? D : Currency{};
    }
    // Outside short years the first-year amounts count only in the fiscal year of service. A
    // deduction of 200 with 500 from Bonus_ and 300 from Sec179only gives 1000 that year and 200
    // in the others.
    return FiscalYearOf(assetDate("SERV_DATE")) == fReportYear ? D + E + S : D;
}

tdb::Currency TAssetCalc::GetCur179Ex(bool WithSec179)
{
    if (!OpenReportTables(fCombinedAsset) || IsCIP())
        return {};
    return Fixed(Dbl(combined([this, WithSec179] { return cur179Row(WithSec179); })));
}

tdb::Currency TAssetCalc::Cur179()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    return GetCur179Ex(false);
}

tdb::Currency TAssetCalc::YTD()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    // In short years the stored column is returned as it is; otherwise the figure comes from the
    // month split through AnnualDeduction.
    if (fSecYear && fShortYr1)
        return Fixed(calcNum("SYDED_"));
    if (fShortYr2)
        return Fixed(calcNum("SYDED2_"));
    return AnnualDeduction();
}

// ------------------------------------------------------------ accumulated

tdb::Currency TAssetCalc::accumulatedRow()
{
    // ACCUM_ runs to the end of the later year, so a second-year report takes that year's
    // deduction, DED1_, back out. With ACCUM_ 600, DED1_ 100 and DED2_ 150, this gives 500, and
    // beginAccumulatedRow gives 350, the difference being DED2_.
    if (!fSecYear)
        return calcCur("ACCUM_");
    if (fShortYr1 && fShortYr2)
        return calcCur("ACCUM_") - calcCur("SYDED_");
    return calcCur("ACCUM_") - calcCur("DED1_");
}

tdb::Currency TAssetCalc::Accumulated()
{
    if (!OpenReportTables(fCombinedAsset) || IsCIP())
        return {};
    return Fixed(Dbl(combined([this] { return accumulatedRow(); })));
}

tdb::Currency TAssetCalc::beginAccumulatedRow(bool WithSec179)
{
    Currency X;
    if (WithSec179) {
        // The percentage amounts count as prior only when the asset was not placed in the report
        // year. X as a whole is added below only where the branch finds the asset in service
        // earlier.
        const bool placed = PlacedInReportYear();
        double prior = 0;
        if (!placed)
            prior = v30perc() + v40perc() + v50perc() + v80perc() + v20perc();
        X = Fixed(Dbl(Sec179only()) + prior);
    }
    const Currency acc = calcCur("ACCUM_");
    const int servFy = FiscalYearOf(assetDate("SERV_DATE"));
    Currency r;
    if (fSecYear && fShortYr1 && fShortYr2) {
        r = acc - (calcCur("SYDed_") + calcCur("SYDed2_"));
        if (beforeShortYear2())
            r += X;
    } else if (fSecYear && fShortYr1) {
        r = acc - (calcCur("DED1_") + calcCur("SyDed_"));
        if (beforeShortYear1())
            r += X;
    } else if (fSecYear && fShortYr2) {
        r = acc - (calcCur("DED1_") + calcCur("SYDed2_"));
        if (beforeShortYear2())
            r += X;
    } else if (fSecYear) {
        // Unlike the other branches, this one returns zero outright for an asset not in service
        // before the report year.
        r = servFy < fReportYear ? acc - (calcCur("DED1_") + calcCur("DED2_")) + X : Currency{};
    } else if (fShortYr2) {
        r = acc - calcCur("SYDed_");
        if (beforeShortYear2())
            r += X;
    } else {
        r = acc - calcCur("DED1_");
        if (servFy < fReportYear)
            r += X;
    }
    const bool eol = EndOfLife();
    const Currency cost = calcCur("Cost_");
    if (eol && r > cost)
        r = cost;
    // A straight-line asset past its last year is lifted to full cost when it falls short, for
    // example from 1199.97 to 1200, provided CALCYR1 and CALCYR2 differ. The data module's client
    // table is preferred when open.
    if (IsAfterEndOfLifeYear() && Dbl(r) > 0 && r < cost && Method() == QLatin1String("SL") && !fSecYear) {
        TZelqData* data = ZelqData();
        tdb::Table* client = data && data->absTblClient.Active() ? &data->absTblClient : fClientTable.get();
        if (client->FieldByName(QStringLiteral("CALCYR2")).AsDate() != client->FieldByName(QStringLiteral("CALCYR1")).AsDate())
            r = cost;
    }
    return r;
}

tdb::Currency TAssetCalc::BeginAccumulatedEx(bool WithSec179)
{
    if (!OpenReportTables(fCombinedAsset) || IsCIP())
        return {};
    return Fixed(Dbl(combined([this, WithSec179] { return beginAccumulatedRow(WithSec179); })));
}

tdb::Currency TAssetCalc::BeginAccumulated() { return BeginAccumulatedEx(false); }

tdb::Currency TAssetCalc::Beg179() { return BeginAccumulatedEx(true); }

tdb::Currency TAssetCalc::end179Row()
{
    const Currency E = Sec179only();
    const double five = v30perc() + v40perc() + v50perc() + v80perc() + v60perc() + v20perc();
    const double six = five + vGOperc();
    const Currency acc = calcCur("ACCUM_");
    double r;
    // The branches take out the same deduction as accumulatedRow does, then add the first-year
    // amounts. The vGOperc part is left out when both short years apply in a second-year report,
    // and in the plain fShortYr2 case.
    if (fSecYear && fShortYr1 && fShortYr2)
        r = Dbl(acc - calcCur("SYDed_") + E) + five;
    else if (fSecYear)
        r = Dbl(acc - calcCur("DED1_") + E) + six;
    else if (fShortYr2)
        r = Dbl(acc + E) + five;
    else
        r = Dbl(acc + E) + six;
    Currency result = Fixed(r);
    if (EndOfLife()) {
        // E is part of the result, so it has to be part of the cap. With a basis of 1000 and E of
        // 200 the cap is 1200: 1250 drops to 1200 under any method, while 1150 rises to 1200 for
        // SL and stays put for the rest.
        const Currency cap = Fixed(Dbl(realBasisRow() + E));
        if (result > cap)
            result = cap;
        else if (Dbl(result) > 0 && result < cap && Method() == QLatin1String("SL"))
            result = cap;
    }
    return result;
}

tdb::Currency TAssetCalc::End179()
{
    if (!OpenReportTables(fCombinedAsset) || IsCIP())
        return {};
    return Fixed(Dbl(combined([this] { return end179Row(); })));
}
