/*
 * Supplies, for one asset at a time, the figures and dates that depreciation reports print. A
 * caller sets the database, year and book, then moves with SetAssetID; the getters open the tables
 * on demand and read the columns of the book in fBookType. fCalcData points either to the asset
 * row or to its partial disposals, a sums query adds the disposed shares for combined figures, and
 * construction projects can stand in for the asset row. Field handles, the parsed method and the
 * company dates are cached, so those caches must be kept in step with the tables.
 */
#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"

#include "app/uConstants.h"
#include "engine/MthOk2.h"
#include "engine/uCalcBonus.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uForm4562.h"
#include "engine/uForm4797.h"
#include "engine/uOzraConst.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/MemTable.h"
#include "platform/data/Query.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <cerrno>
#include <cmath>
#include <cstring>



// The position is the value of fBookType and the text is the suffix of that book's columns: book 1
// with the stem "COST_" reads COST_AMT. KeptBookSwitches has the same order and must change
// together with this list.
const std::array<const char*, 6> TAssetCalc::BookTypes = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

namespace {

double Dbl(tdb::Currency c) { return c.ToDouble(); }
bool DateSet(const QDate& d) { return tdb::IsDateSet(d); }

// Company flags that say which books are kept, index for index with BookTypes. composeSums and
// openCIPQuery leave out a book whose flag is off.
const char* const KeptBookSwitches[6] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"};

} // namespace

TAssetCalc::TAssetCalc() : f4562(std::make_unique<T4562>(this)), f4797(std::make_unique<T4797>(this)) {}

// The builders were given a pointer to this object, so they go while its tables still exist. The
// data sets are then closed before the first of them is freed. Nothing may leave a destructor as
// an exception, hence the catch around the whole sequence.
TAssetCalc::~TAssetCalc()
{
    try {
        // The builders' own tables first, then the builders.
        if (f4562)
            f4562->CloseTables();
        if (f4797)
            f4797->CloseTables();
        f4562.reset();
        f4797.reset();
        if (fNarrowReads && fAssetTable && fAssetTable->Active())
            fAssetTable->EndNarrowReads();
        for (tdb::DataSet* ds : {static_cast<tdb::DataSet*>(fCIP.get()), static_cast<tdb::DataSet*>(ftblDisposals.get()),
                                 static_cast<tdb::DataSet*>(fSumDisposals.get()), static_cast<tdb::DataSet*>(fClientTable.get()),
                                 static_cast<tdb::DataSet*>(fAssetTable.get())})
            if (ds && ds->Active())
                ds->Close();
        ftblDisposals.reset();
        fCIP.reset();
        fSumDisposals.reset();
        // The data source was built on the asset table, so it is freed before that table.
        fdsAssets.reset();
        fClientTable.reset();
        fAssetTable.reset();
        if (fOpenedTablesDB)
            if (TZelqData* data = ZelqData())
                data->CloseTablesDB();
    } catch (...) {
    }
}

// The name goes to both builders on each call, but the database is bound only while fDB is null.
// "CompanyDB" in any case, an empty name or the file name of the data module's company selects
// that database; with another name fDB stays null and OpenReportTables reports that no company
// database is set.
void TAssetCalc::SetDatabaseName(const QString& name)
{
    fDatabaseName = name;
    f4562->SetDatabaseName(name);
    f4797->SetDatabaseName(name);
    if (fDB)
        return;
    if (TZelqData* data = ZelqData())
        if (name.compare(QLatin1String("CompanyDB"), Qt::CaseInsensitive) == 0 || name.isEmpty() ||
            name == data->absCompanyDB.FileName())
            fDB = &data->absCompanyDB;
}

// The builders hold their own year and short-year values, so this setter and the three after it
// must pass each change on to both of them.
void TAssetCalc::SetReportYear(int year)
{
    if (year == fReportYear)
        return;
    fReportYear = year;
    f4562->ReportYear = year;
    f4797->ReportYear = year;
}

void TAssetCalc::SetSecYear(bool on)
{
    fSecYear = on;
    f4562->SecondYear = on;
    f4797->SecondYear = on;
}

void TAssetCalc::SetShortYr1(bool on)
{
    fShortYr1 = on;
    f4562->ShortYear1 = on;
    f4797->ShortYear1 = on;
}

void TAssetCalc::SetShortYr2(bool on)
{
    fShortYr2 = on;
    f4562->ShortYear2 = on;
    f4797->ShortYear2 = on;
}

// ============================================================ tables

bool TAssetCalc::OpenReportTables(bool WithSums)
{
    // Can be called again at little cost: each block runs only while its table is missing, which
    // is why nearly all getters start with this call. On false the message has already been shown,
    // and the getters answer with an empty value or zero.
    try {
        if (!fDB)
            throw tdb::EngineError(tdb::code::NotActive, QStringLiteral("No company database is set."));
        if (!fAssetTable) {
            auto assets = std::make_unique<tdb::Table>(fDB, QStringLiteral("tblAssets"));
            assets->Name = QStringLiteral("fAssetTable");
            // This index puts the rows in ID order, which the next-row guess in SetAssetID relies
            // on.
            assets->SetIndexName(QStringLiteral("ASSET_ID"));
            assets->Open();
            if (fReadOnlyWalk) {
                assets->BeginNarrowReads();
                // Remembered so that the destructor ends the narrow reads it finds begun.
                fNarrowReads = true;
            }
            fAssetTable = std::move(assets);
            fCalcData = fAssetTable.get();
            fdsAssets = std::make_unique<tdb::DataSource>(fAssetTable.get());
            auto client = std::make_unique<tdb::Table>(fDB, QStringLiteral("tblClient"));
            client->Open();
            fClientTable = std::move(client);
        }
        // Only the object is made here. composeSums gives it its statement and opens it once sums
        // are wanted.
        if (!fSumDisposals) {
            fSumDisposals = std::make_unique<tdb::Query>(fDB);
            fSumDisposals->ReadOnly = true;
        }
        if (!ftblDisposals) {
            auto d = std::make_unique<tdb::Table>(fDB, QStringLiteral("tblDisposals"));
            d->Name = QStringLiteral("ftblDisposals");
            d->SetIndexFieldNames(QStringLiteral("Asset_ID"));
            // The object exists even when partial disposals are off, but then it stays closed.
            // Code that reads it therefore tests Active() and not just the pointer.
            if (fPartialDisposals)
                d->Open();
            ftblDisposals = std::move(d);
            fDisposals = ftblDisposals.get();
            // The IDs that own partial disposals are gathered once, in lower case, so that
            // syncDisposals can tell without a query whether an asset has detail rows.
            for (const QVariantList& row : fDB->Rows(QStringLiteral("select distinct Asset_ID from tblDisposals")))
                fWithPartials.insert(row.value(0).toString().toLower());
            syncDisposals();
        }
        if (fPartialDisposals && (WithSums || fCombinedAsset) && !fSumDisposals->Active()) {
            composeSums();
            // Freshly opened, the sums stand on their first row; put them on this asset.
            positionSums();
            return true;
        }
        if (WithSums && fPartialDisposals && fSumDisposals->Active())
            positionSums();
        return true;
    } catch (const std::exception& e) {
        const QString message = dynamic_cast<const tdb::EngineError*>(&e)
                                    ? static_cast<const tdb::EngineError&>(e).ErrorMessage()
                                    : QString::fromLocal8Bit(e.what());
        ShowAppMessage(QStringLiteral("Could not open report tables!") + QLatin1Char('\n') + message + QLatin1Char('\n') +
                           QLatin1Char('(') + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')'),
                       MB_ICONERROR, true);
        return false;
    }
}

// Builds and opens the statement with one row per asset that has partial disposals. Each sum keeps
// the name of its source column, so bookFieldOf reads it with the same stem as the asset table.
void TAssetCalc::composeSums()
{
    // The per-book sums of the partial disposals. Besides the cost, basis, accumulated
    // and Section 179 sums, the combined figures read the year columns and the
    // disposal date, so those are summed here too.
    static const char* const stems[] = {"Cost_", "Basis_", "Accum_", "Sec179", "Ded1_", "Ded2_", "SYDed_", "SYDed2_"};
    QString sql = QStringLiteral("select d.Asset_id, sum(sale_price) as Sale_Price");
    for (const char* stem : stems)
        for (int b = 0; b < 6; ++b) {
            // A book that is not kept gets no columns. With only TAX kept, the first stem adds
            // just "sum(Cost_TAX) as Cost_TAX".
            if (!fieldOf(*fClientTable, KeptBookSwitches[b]).AsBoolean())
                continue;
            const QString c = QLatin1String(stem) + QLatin1String(BookTypes[b]);
            sql += QStringLiteral(", sum(%1) as %1").arg(c);
        }
    sql += QStringLiteral(", max(Disp_Date) as Disp_Date from tblDisposals d group by d.Asset_id");
    // Handles of the sums' fields taken under an earlier statement do not hold for this one.
    std::erase_if(fHandles, [this](const auto& h) { return h.first.ds == fSumDisposals.get(); });
    fSumDisposals->SetSQL(sql);
    fSumDisposals->Open();
}

// Moves the sums to the current asset and says whether it has any. An asset without partial
// disposals has no row here, so false is an ordinary answer.
bool TAssetCalc::positionSums()
{
    if (!fSumDisposals || !fSumDisposals->Active() || fSumDisposals->IsEmpty())
        return false;
    // Several getters ask for the same asset in turn; this test spares them the search.
    if (sumsHold())
        return true;
    fSumDisposals->First();
    return fSumDisposals->Locate(QStringLiteral("Asset_id"), fAssetID, {.caseInsensitive = true});
}

// Tests the position without moving. After a failed search the query may stand on another asset's
// row, and the ID comparison keeps those sums out of this asset's figures. Callers rely on
// OpenReportTables(true) having positioned the query.
bool TAssetCalc::sumsHold()
{
    return fSumDisposals && fSumDisposals->Active() && !fSumDisposals->IsEmpty() && !fSumDisposals->Eof() &&
           fieldOf(*fSumDisposals, "Asset_id").AsString().compare(fAssetID, Qt::CaseInsensitive) == 0;
}

// Moves the calculator to another asset. The tables are opened first, because the row can only be
// found in an open asset table, and an ID that differs only in case counts as the same asset.
void TAssetCalc::SetAssetID(const QString& id)
{
    if (!OpenReportTables(false))
        return;
    if (id.compare(fAssetID, Qt::CaseInsensitive) == 0)
        return;
    fAssetID = id;
    if (!fAssetTable->IsEmpty()) {
        // Reports walk the assets mostly in ID order: try the next row before a search.
        // A run in another order (by group, location, date ...) misses that guess asset
        // after asset, so the first miss reads where every row is and later moves go
        // straight to the row.
        tdb::Table& a = *fAssetTable;
        bool found = false;
        // Taken before the guess, since a wrong guess has already moved the table one row on.
        const tdb::Bookmark here = a.GetBookmark();
        // The guess is made only until the row index exists, and not from the last row, where Next
        // would run off the end. Visiting A, C, B in a table of A, B, C: the guess for C lands on
        // B and fails, the index is read, and B is then reached directly.
        if (!fRowOfIDRead && !a.Eof() && a.RecNo() < a.RecordCount()) {
            a.Next();
            found = !a.Eof() && fieldOf(a, "ASSET_ID").AsString().compare(id, Qt::CaseInsensitive) == 0;
        }
        if (!found)
            found = gotoIndexedRow(id);
        if (!found && !a.Locate(QStringLiteral("ASSET_ID"), id, {.caseInsensitive = true}) && here)
            a.GotoBookmark(here);  // an unknown ID leaves the table where it was
    }
    // The detail rows follow the row the table really stands on, which for an unknown ID is not
    // the one in fAssetID.
    syncDisposals();
}

// Goes straight to a row through a map from lower-case ID to rowid. False means the ID is unknown,
// occurs twice or has no valid row, and SetAssetID then searches.
bool TAssetCalc::gotoIndexedRow(const QString& id)
{
    tdb::Table& a = *fAssetTable;
    if (!fRowOfIDRead) {
        // Setting this also ends the next-row guess in SetAssetID, which tests the same flag.
        fRowOfIDRead = true;
        fRowOfID.reserve(a.RecordCount());
        tdb::Statement rows(*fDB, QStringLiteral("select rowid, ASSET_ID from tblAssets"));
        while (rows.Step()) {
            const QString key = rows.Value(1).toString().toLower();
            auto it = fRowOfID.find(key);
            if (it == fRowOfID.end())
                fRowOfID.insert(key, rows.Int64(0));
            else
                *it = -1;   // the search below finds the one the table shows first
        }
    }
    const auto it = fRowOfID.constFind(id.toLower());
    if (it == fRowOfID.constEnd() || *it < 0)
        return false;
    // A row added, removed or kept out of the table since the index was read is found
    // by the search.
    const tdb::Bookmark bm{*it, true};
    if (!a.BookmarkValid(bm))
        return false;
    a.GotoBookmark(bm);
    // The row may have received another ID since the index was read, so the ID is compared again
    // after the jump.
    return fieldOf(a, "ASSET_ID").AsString().compare(id, Qt::CaseInsensitive) == 0;
}

void TAssetCalc::syncDisposals()
{
    // The detail rows follow the asset; most assets own none, so the table is only
    // re-read when the asset or the one before it owns some.
    if (!ftblDisposals || !ftblDisposals->Active())
        return;
    QString id;
    if (!fWithPartials.isEmpty() && fAssetTable && fAssetTable->Active() && !fAssetTable->IsEmpty()) {
        const QString current = fieldOf(*fAssetTable, "ASSET_ID").AsString();
        if (fWithPartials.contains(current.toLower()))
            id = current;
    }
    // Assets without partial disposals all yield the empty ID, so a run of them sets the range
    // once. The separate flag is needed because the first empty ID would otherwise match the
    // initially empty fDispRange, and no range would be set.
    if (fDispRangeSet && id == fDispRange)
        return;
    ftblDisposals->SetRange({id}, {id});
    fDispRange = id;
    fDispRangeSet = true;
}

// Answers with a marker while a project row stands in for the asset. Being const, it only looks at
// the state and, unlike IsCIP, opens nothing.
QString TAssetCalc::AssetID() const
{
    if (fIncludeCIP && fReturnCIP && fCIP && fCIP->Active() && !fCIP->IsEmpty() && !fCIP->Eof())
        return QStringLiteral("{ CIP }");
    return fAssetID;
}

// The clamp keeps an out-of-range book inside the table: -1 reads as TAX and 9 as OT.
QString TAssetCalc::Sx() const { return QLatin1String(BookTypes[std::clamp(fBookType, 0, 5)]); }

QString TAssetCalc::BookName() const { return QLatin1String(BookNames[std::clamp(fBookType, 0, 5)]); }

// Brings results computed in floating point back to whole cents.
tdb::Currency TAssetCalc::Fixed(double FNum) { return Currency::FromUnits(RoundToCents(FNum).units); }

QString TAssetCalc::GetOrderBy() const
{
    static const char* const clauses[] = {
        " Order By Asset_ID",
        " Order By Serv_Date",
        " Order by TAX_CLASS, SERV_DATE ASC",
        " Order by AGroup, Serv_Date ASC",
        " ORDER BY LOCATION, SERV_DATE ASC",
        " ORDER BY AGROUP, LOCATION, SERV_DATE ASC ",
        " ORDER BY AMT_TYPE, Serv_Date ASC ",
        " ORDER BY Serv_Date, AMT_TYPE ASC ",
        " ORDER BY GL_EXPENSE, SERV_DATE ASC",
        " ORDER BY LOCATION, AGROUP, SERV_DATE ASC",
        " ORDER BY GL_Asset, SERV_DATE ASC",
        " ORDER BY GL_Accum, SERV_DATE ASC",
        " ORDER BY Department, AGROUP, SERV_DATE ASC ",
        " ORDER BY Department, LOCATION, SERV_DATE ASC ",
        " ORDER BY AGROUP, Department, SERV_DATE ASC ",
        " ORDER BY LOCATION, Department, SERV_DATE ASC ",
        " ORDER BY Department, SERV_DATE ASC ",
    };
    // Options 1 to 16 pick their clause; another value sorts by asset ID. GetLocationOrGL uses the
    // same numbers: 8, 10 and 11 sort by a ledger column and also show that column, so the two
    // must change together.
    const int i = fSortOption >= 1 && fSortOption <= 16 ? fSortOption : 0;
    return QLatin1String(clauses[i]);
}

// ============================================================ column access

tdb::Field& TAssetCalc::fieldOf(tdb::DataSet& ds, const char* name) const
{
    // The -1 marks a name without a book and keeps its key apart from those of bookFieldOf, which
    // carry 0 to 5. The cached pointer holds only as long as the data set keeps its fields, which
    // is why composeSums drops its handles before setting a new statement.
    const THandleKey key{&ds, name, -1};
    const auto it = fHandles.find(key);
    if (it != fHandles.end())
        return *it->second;
    tdb::Field& f = ds.FieldByName(QLatin1String(name));
    fHandles.emplace(key, &f);
    return f;
}

tdb::Field& TAssetCalc::bookFieldOf(tdb::DataSet& ds, const char* stem) const
{
    const int book = std::clamp(fBookType, 0, 5);
    // The book is part of the key, so a change of fBookType finds the other column without
    // clearing the cache. With the stem "SEC179", book 0 gives SEC179TAX and book 2 gives
    // SEC179FIN.
    const THandleKey key{&ds, stem, book};
    const auto it = fHandles.find(key);
    if (it != fHandles.end())
        return *it->second;
    tdb::Field& f = ds.FieldByName(col(stem));
    fHandles.emplace(key, &f);
    return f;
}

// Gives the parsed method of the current row and book. The result is kept at two levels: the last
// row's values, and one entry for each distinct method text, so many assets with the same method
// share one parse.
const TAssetCalc::TRowMemo& TAssetCalc::rowMemo()
{
    // The position in this table is the bit in the allowances mask and also the index of the
    // routine in allowance(). The two tables must stay in the same order.
    static const char* const lists[] = {
        ",30SDA,30S15,30SSL,30LZS,30LIP,30SFW,30LZ,30LZN,30LZR,30ASD,30ALZ,",
        ",40SDA,40S15,40SSL,40LIP,40SFW,40ASD,",
        ",50SDA,100SD,50S15,50SSL,50LZS,50LIP,50SFW,50LZ,50LZN,50LZR,50ASD,50ALZ,",
        ",80SDA,80S15,80SSL,",
        ",60SDA,60S15,60SSL,",
        ",50GO,50GOS,GOLIP,50GON,50GOR,",
        ",20SDA,20S15,20SSL,",
    };
    TRowMemo& m = fRowMemo;
    const quint64 change = fAssetTable->ChangeCount();
    // The memo holds while the table's change count, the table and the book are the same. The book
    // is needed because each book has its own method column.
    if (m.change == change && m.table == fAssetTable.get() && m.book == fBookType)
        return m;
    const QString text = bookFieldOf(*fAssetTable, "METHOD_").AsString();
    auto it = fMethods.constFind(text);
    if (it == fMethods.constEnd()) {
        TMethodInfo info;
        info.method = text.trimmed().toUpper();
        info.methodIndex = MethodCodeIndex(info.method);
        // The commas make the search match whole codes only, so "50SD" is not found inside
        // "50SDA". An empty method becomes two commas, which occur in no list, and gets no
        // allowance. "50SDA" is in the list at index 2 and sets the mask to 4.
        const QString listed = QLatin1Char(',') + info.method + QLatin1Char(',');
        for (unsigned i = 0; i < std::size(lists); ++i)
            if (QLatin1String(lists[i]).contains(listed))
                info.allowances |= 1u << i;
        it = fMethods.insert(text, info);
    }
    m.method = it->method;
    m.methodIndex = it->methodIndex;
    m.allowances = it->allowances;
    m.change = change;
    m.table = fAssetTable.get();
    m.book = fBookType;
    return m;
}

QString TAssetCalc::col(const char* stem) const { return QLatin1String(stem) + Sx(); }
double TAssetCalc::calcNum(const char* stem) const { return bookFieldOf(*fCalcData, stem).AsFloat(); }
tdb::Currency TAssetCalc::calcCur(const char* stem) const { return bookFieldOf(*fCalcData, stem).AsCurrency(); }
double TAssetCalc::assetNum(const char* stem) const { return bookFieldOf(*fAssetTable, stem).AsFloat(); }
tdb::Currency TAssetCalc::assetCur(const char* stem) const { return bookFieldOf(*fAssetTable, stem).AsCurrency(); }

QDate TAssetCalc::assetDate(const char* name) const
{
    const QDate d = fieldOf(*fAssetTable, name).AsDate();
    // An unset stored date becomes a null QDate, so callers need to test only isValid().
    return DateSet(d) ? d : QDate();
}

QDate TAssetCalc::clientDate(const char* name) const
{
    // The company row does not change during a report run.
    const auto it = fClientDates.find(name);
    if (it != fClientDates.end())
        return it->second;
    QDate d = fieldOf(*fClientTable, name).AsDate();
    // Unset dates are cached too, as null, so a missing company date is looked up once.
    if (!DateSet(d))
        d = QDate();
    fClientDates.emplace(name, d);
    return d;
}

bool TAssetCalc::clientFlag(const char* name) const { return fieldOf(*fClientTable, name).AsBoolean(); }

bool TAssetCalc::calcHasRow() const { return fCalcData && fCalcData->Active() && !fCalcData->IsEmpty(); }

bool TAssetCalc::cipRow() { return IsCIP(); }

// ============================================================ report dates

int TAssetCalc::FiscalMonth(int Month, int aFym)
{
    // With aFym zero the company's year end is used, or December when none is set. Month zero then
    // asks for that ending month itself.
    if (aFym == 0) {
        if (!OpenReportTables())
            return 0;
        const QDate fe = clientDate("FYr_End");
        aFym = fe.isValid() ? fe.month() : 12;
        if (Month == 0)
            return aFym;
    }
    // Counts months from the one after the year end. With a June year end, July gives 7 + 12 - 6 =
    // 13 and wraps to 1, while June gives 12; with a December year end the month stays as it is.
    int m = Month + 12 - aFym;
    if (m > 12)
        m -= 12;
    return m;
}

// Takes a month number within the fiscal year and replaces both arguments with the calendar month
// and year. The return value is the company's range setting, not a success flag. When the tables
// cannot be opened it is 0 and the arguments stay unchanged.
int TAssetCalc::GetRealMonthYear(int& Month, int& Year)
{
    if (!OpenReportTables())
        return 0;
    const int range1 = fieldOf(*fClientTable, "Range").AsInteger();
    const int range2 = fieldOf(*fClientTable, "Range2").AsInteger();
    const int range = fShortYr1 ? range1 : range2;
    const QDate fs = clientDate("FYR_START");
    // A full year numbered by the calendar year it ends in begins in the year before.
    if (!fShortYr1 && !fShortYr2)
        Year -= TTaxCalendar::Of(*fClientTable).ShiftOfYear(Year);
    const int fsMonth = fs.isValid() ? fs.month() : 1;
    // The start day is limited to the length of the month in that year, since 29 February in a
    // common year would give an invalid date.
    const int fsDay = fs.isValid() ? std::min(fs.day(), QDate(Year, fsMonth, 1).daysInMonth()) : 1;
    // Month 1 is the starting month itself. For a start of 1 July, a ShiftOfYear of 1 and a range
    // of 0, month 3 of 2024 counts from July 2023 and ends as September 2023; month 9 ends as
    // March 2024.
    const QDate start = QDate(Year, fsMonth, fsDay).addMonths(Month - 1);
    const int C = start.month(), D = start.year();
    if (fShortYr1 || fShortYr2) {
        // 99 means no limit. A short year whose range is 1 limits the month to the one it ends in.
        int F = 99;
        if (fShortYr1 && range1 == 1)
            F = clientDate("ShortYrEn").month();
        if (fShortYr2 && range2 == 1)
            F = clientDate("ShortYrEn2").month();
        // Month still holds the fiscal number here, so the year must be settled before Month is
        // replaced. With a July start, month 3 becomes calendar month 9, which is greater, and
        // falls in the year before; month 9 becomes 3 and keeps the year.
        Year = (C == Month || Month > C) ? Year : Year - 1;
        Month = std::min(C, F);
    } else {
        const QDate fe = clientDate("FYr_End");
        const int feMonth = fe.isValid() ? fe.month() : 12;
        Month = C;
        int y = D;
        if (C > feMonth && range != 0 && range != 2)
            y = std::min(D - 1, Year);
        Year = y;
    }
    return range;
}

// Works on copies, so the report's own month and year stay as set. The result is the first day of
// the month; openCIPQuery and IsAcquired add one month to it for an upper limit that is itself
// excluded.
QDate TAssetCalc::GetRealReportDate()
{
    int m = fRptMonth, y = fReportYear;
    GetRealMonthYear(m, y);
    // If the tables could not be opened the month comes back unconverted; the clamp keeps it
    // usable for a date.
    return QDate(y, std::clamp(m, 1, 12), 1);
}

int TAssetCalc::CheckDate(const QDate& dt)
{
    const QDate first = GetRealReportDate();
    if (dt.year() == first.year() && dt.month() == first.month())
        return 0;
    // A date in the report month has already returned 0, so an earlier date here means an earlier
    // month.
    return dt < first ? -1 : 1;
}

// Answers -1 for a date before the report year, 0 inside it and 1 after it. The months come from
// the company's fiscal year and are replaced by those of a selected short year where these are
// set.
int TAssetCalc::InReportYear(const QDate& dt)
{
    if (!OpenReportTables())
        return 0;
    auto monthOf = [&](const char* name, int fallback) {
        const QDate d = clientDate(name);
        return d.isValid() ? d.month() : fallback;
    };
    int sm = monthOf("FYR_START", 1), em = monthOf("FYr_End", 12);
    if (fShortYr1) {
        sm = monthOf("ShortYrSt", sm);
        em = monthOf("ShortYrEn", em);
    }
    if (fShortYr2) {
        sm = monthOf("ShortYrSt2", sm);
        em = monthOf("ShortYrEn2", em);
    }
    const int year =
        fShortYr1 || fShortYr2 ? fReportYear : fReportYear - TTaxCalendar::Of(*fClientTable).ShiftOfYear(fReportYear);
    const QDate start(year, sm, 1);
    const int endYear = em == 12 ? year : year + 1;
    // The first of the end month, plus one month, less one day is the month's last day whatever
    // its length. A full year from July to June that starts in 2023 ends on 30 June 2024.
    const QDate end = QDate(endYear, em, 1).addMonths(1).addDays(-1);
    if (dt < start)
        return -1;
    if (dt > end)
        return 1;
    return 0;
}

// Reads the company table without opening it, so the tables must be open before the call. An unset
// date gives 0, which is lower than a real report year; callers that look for earlier years must
// test the date first.
int TAssetCalc::FiscalYearOf(const QDate& d)
{
    if (!d.isValid())
        return 0;
    return TTaxCalendar::Of(*fClientTable).TaxYearOf(d);
}

// ============================================================ placement

bool TAssetCalc::PlacedInReportYear()
{
    const QDate s = assetDate("Serv_Date");
    // A short year is a window of dates with both ends included, whereas a full year compares the
    // stored FISCALYR. The first short year wins when both flags are set. The validity test
    // matters because a null date can still pass comparisons with another null date.
    if (fShortYr1)
        return clientDate("ShortYrSt") <= s && s <= clientDate("ShortYrEn") && s.isValid();
    if (fShortYr2)
        return clientDate("ShortYrSt2") <= s && s <= clientDate("ShortYrEn2") && s.isValid();
    return int(std::trunc(fieldOf(*fAssetTable, "FISCALYR").AsFloat())) == fReportYear;
}

bool TAssetCalc::PlacedAfterReportYear()
{
    const QDate s = assetDate("Serv_Date");
    // An asset without a service date does not count as placed after a short year.
    if (fShortYr1)
        return s.isValid() && s > clientDate("ShortYrEn");
    if (fShortYr2)
        return s.isValid() && s > clientDate("ShortYrEn2");
    return int(std::trunc(fieldOf(*fAssetTable, "FISCALYR").AsFloat())) > fReportYear;
}

// All three dates must be set for a yes. An unset one also makes beforeShortYear1 answer no, so
// "not in" must not be read as "before"; the pair for the second short year behaves alike.
bool TAssetCalc::inShortYear1()
{
    const QDate s = assetDate("Serv_Date"), st = clientDate("ShortYrSt"), en = clientDate("ShortYrEn");
    return s.isValid() && st.isValid() && en.isValid() && st <= s && s <= en;
}
bool TAssetCalc::beforeShortYear1()
{
    const QDate s = assetDate("Serv_Date"), st = clientDate("ShortYrSt");
    return st.isValid() && s.isValid() && st > s;
}
bool TAssetCalc::inShortYear2()
{
    const QDate s = assetDate("Serv_Date"), st = clientDate("ShortYrSt2"), en = clientDate("ShortYrEn2");
    return s.isValid() && st.isValid() && en.isValid() && st <= s && s <= en;
}
bool TAssetCalc::beforeShortYear2()
{
    const QDate s = assetDate("Serv_Date"), st = clientDate("ShortYrSt2");
    return st.isValid() && s.isValid() && st > s;
}

// ============================================================ cost and disposal values

tdb::Currency TAssetCalc::AssetCost()
{
    // Reads the asset's own row even while fCalcData points to a partial disposal; Cost is the one
    // that follows fCalcData.
    if (!OpenReportTables())
        return {};
    if (cipRow())
        return fCIP->FieldByName(QStringLiteral("TotalCOST")).AsCurrency();
    return assetCur("COST_");
}

tdb::Currency TAssetCalc::Cost()
{
    if (!OpenReportTables(fCombinedAsset))
        return {};
    if (cipRow())
        return fCIP->FieldByName(QStringLiteral("TotalCOST")).AsCurrency();
    // The combined cost is the asset row plus its disposed shares: 7,000 on the asset with shares
    // of 2,000 and 1,000 gives 10,000. Without shares sumsHold is false and the plain row is used.
    if (fPartialDisposals && fCombinedAsset && sumsHold())
        return Fixed(assetNum("COST_") + bookFieldOf(*fSumDisposals, "COST_").AsFloat());
    // When fCalcData is the disposal table and this asset has no rows in it, the asset's own cost
    // is the answer.
    return calcHasRow() ? calcCur("COST_") : assetCur("COST_");
}

tdb::Currency TAssetCalc::DisposedCost()
{
    if (!OpenReportTables())
        return {};
    if (cipRow())
        return fCIP->FieldByName(QStringLiteral("TotalCOST")).AsCurrency();
    // A share walked with ReturnDisposals is the share, also of an asset disposed of itself.
    const bool onShare = fPartialDisposals && ftblDisposals->Active() && !ftblDisposals->IsEmpty();
    if (onShare && fReturnPartials)
        return bookFieldOf(*ftblDisposals, "COST_").AsCurrency();
    // An asset disposed of as a whole reports its full cost. Otherwise the current partial row
    // counts, and with neither the result is zero.
    if (assetDate("Disp_Date").isValid())
        return assetCur("COST_");
    if (onShare)
        return bookFieldOf(*ftblDisposals, "COST_").AsCurrency();
    return {};
}

// Takes the total of all partial disposals of the asset, where DisposedCost gives just the row the
// detail table stands on.
tdb::Currency TAssetCalc::SumDisposedCost()
{
    if (!OpenReportTables(true))
        return {};
    if (cipRow())
        return fCIP->FieldByName(QStringLiteral("TotalCOST")).AsCurrency();
    if (assetDate("Disp_Date").isValid())
        return assetCur("COST_");
    if (fPartialDisposals && positionSums())
        return bookFieldOf(*fSumDisposals, "COST_").AsCurrency();
    return {};
}

tdb::Currency TAssetCalc::AssetSalesPrice()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return fieldOf(*fAssetTable, "SALE_PRICE").AsCurrency();
}

tdb::Currency TAssetCalc::SalesPrice()
{
    if (!OpenReportTables(true) || cipRow())
        return {};
    // The sum of the partial sale prices is used only while the asset itself has no disposal date.
    // AssetSalesPrice reads the asset row in both cases, and DisposedSalesPrice a single partial
    // row.
    if (fPartialDisposals && !assetDate("Disp_Date").isValid() && positionSums())
        return fieldOf(*fSumDisposals, "Sale_Price").AsCurrency();
    return fieldOf(*fAssetTable, "SALE_PRICE").AsCurrency();
}

tdb::Currency TAssetCalc::DisposedSalesPrice()
{
    if (!OpenReportTables() || cipRow())
        return {};
    // The partial row is read when partial rows are being walked, or when the asset itself has not
    // been disposed of. DisposedDate uses the same condition, so price and date come from the same
    // row.
    if (fPartialDisposals && (fReturnPartials || !assetDate("Disp_Date").isValid()) && ftblDisposals->Active() &&
        !ftblDisposals->IsEmpty())
        return fieldOf(*ftblDisposals, "Sale_Price").AsCurrency();
    return fieldOf(*fAssetTable, "SALE_PRICE").AsCurrency();
}

QDate TAssetCalc::DisposedDate()
{
    if (!OpenReportTables() || cipRow())
        return {};
    if (fPartialDisposals && (fReturnPartials || !assetDate("Disp_Date").isValid()) && ftblDisposals->Active() &&
        !ftblDisposals->IsEmpty()) {
        const QDate d = fieldOf(*ftblDisposals, "disp_date").AsDate();
        return DateSet(d) ? d : QDate();
    }
    return assetDate("Disp_Date");
}

QDate TAssetCalc::AcquiredDate()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return assetDate("Acquired");
}

// ============================================================ basis and Section 179

tdb::Currency TAssetCalc::RawBasis()
{
    if (!OpenReportTables(fCombinedAsset) || cipRow())
        return {};
    if (fPartialDisposals && fCombinedAsset && sumsHold())
        return assetCur("BASIS_") + bookFieldOf(*fSumDisposals, "BASIS_").AsCurrency();
    return calcCur("BASIS_");
}

tdb::Currency TAssetCalc::Basis()
{
    if (!OpenReportTables() || cipRow())
        return {};
    const Currency rb = RawBasis();
    // Amounts below one cent count as no basis and skip the allowance work. Otherwise the special
    // allowances come off: a basis of 10,000 with an allowance of 5,000 gives 5,000. The absolute
    // value lets a negative basis through as well.
    if (std::fabs(Dbl(rb)) > 0.009)
        return Fixed(Dbl(rb) - vBonusOfBasis());
    return rb;
}

tdb::Currency TAssetCalc::realBasisRow()
{
    const double B = calcNum("BASIS_");
    Currency R = Fixed(B);
    const double A = fBookType == 4 ? calcNum("COST_") : calcNum("SEC179");
    bool flags = false;
    if (fBookType == 2)
        flags = clientFlag("SEC_FN_CHB") && clientFlag("APP_FN_CHB");
    else if (fBookType == 4)
        flags = clientFlag("SEC_ST_CHB") && clientFlag("APP_ST_CHB");
    else if (fBookType == 5)
        flags = clientFlag("SEC_OT_CHB") && clientFlag("APP_OT_CHB");
    // The number of tax years since the asset was placed in service. The add-back covers the first
    // five: an asset of fiscal year 2020 gets it for reports of 2020 to 2024, but not for 2025,
    // nor for a year before 2020. Only books 2, 4 and 5 can have it, and both of the book's
    // company flags must be on.
    const int d = fReportYear - int(std::trunc(fieldOf(*fAssetTable, "FISCALYR").AsFloat()));
    if (A > 0 && flags && d >= 0 && d < 5)
        R = Fixed(B + A);
    return Fixed(Dbl(R));
}

tdb::Currency TAssetCalc::RealBasis()
{
    if (!OpenReportTables(fCombinedAsset) || cipRow())
        return {};
    return combined([this] { return realBasisRow(); });
}

tdb::Currency TAssetCalc::BasisMinTax()
{
    const int saved = fBookType;
    fBookType = 1;
    // Puts the caller's book back on leaving, also when Basis throws. The switch itself needs no
    // cache cleared, because the field handles and the row memo are kept per book.
    struct Back { int& b; int v; ~Back() { b = v; } } back{fBookType, saved};
    return Fixed(Dbl(Basis()));
}

// Can be true only for the FIN, ST and OT books, each with a company flag of its own; TAX, AMT and
// ACE always answer false.
bool TAssetCalc::AddOn179()
{
    if (!OpenReportTables())
        return false;
    const QString x = Sx();
    return (x == QLatin1String("FIN") && clientFlag("SEC_FN_CHB")) || (x == QLatin1String("ST") && clientFlag("SEC_ST_CHB")) ||
           (x == QLatin1String("OT") && clientFlag("SEC_OT_CHB"));
}

tdb::Currency TAssetCalc::Sec179only()
{
    if (!OpenReportTables(fCombinedAsset) || cipRow())
        return {};
    // With the add-on in force the figure comes from the current row alone. The sums of partial
    // disposals are added only in the case below.
    if (AddOn179())
        return calcHasRow() ? calcCur("SEC179") : Currency{};
    if (fPartialDisposals && fCombinedAsset && sumsHold())
        return Fixed(assetNum("SEC179") + bookFieldOf(*fSumDisposals, "SEC179").AsFloat());
    return calcHasRow() ? calcCur("SEC179") : Currency{};
}

tdb::Currency TAssetCalc::Sec179bonus()
{
    if (!OpenReportTables() || cipRow())
        return {};
    // Adds six of the seven allowances to the Section 179 amount. The one at index 5, vGOperc, is
    // counted in vBonus only.
    return Fixed(Dbl(Sec179only()) + v30perc() + v40perc() + v50perc() + v80perc() + v60perc() + v20perc());
}

// Computes one allowance for the current row and book. The argument which selects the routine and,
// as a bit, the method list it depends on; law changes the mode passed to the routine and is set
// only by vBonusOfBasis.
double TAssetCalc::allowance(int which, bool law)
{
    using Routine = double (*)(bool, bool, const QString&, const QString&, std::uint8_t, TDateValue, TDateValue, int,
                               double, const QString&, double);
    static const Routine routines[] = {Bonus30, Bonus40, Bonus50, Bonus80, Bonus60, BonusGOZone, Bonus20};
    if (!OpenReportTables() || cipRow())
        return 0;
    // Most methods carry no allowance: the row's memo says which lists the method is on.
    if (!(rowMemo().allowances & (1u << which)))
        return 0;
    const QString method = bookFieldOf(*fAssetTable, "METHOD_").AsString();
    // The routine at index 5 gets mode 0 whatever law says. The others get 1, or 2 when law is
    // set.
    const bool flag = which != 5;
    const bool placed = PlacedInReportYear();
    const bool addOn = AddOn179();
    // Basis, Section 179 and the disposal date come from fCalcData, so a partial disposal is
    // computed on its own share. Method, fiscal year and service date are properties of the asset
    // and come from its row.
    const double basis = calcNum("Basis_");
    const double sec179 = calcNum("Sec179");
    const QString listProp = fieldOf(*fAssetTable, "List_Prop").AsString();
    const int fiscalYr = int(std::trunc(fieldOf(*fAssetTable, "FISCALYR").AsFloat()));
    const TDateValue serv = DateToValue(assetDate("Serv_Date"));
    const QDate dispDate = fieldOf(*fCalcData, "Disp_Date").AsDate();
    const TDateValue disp = DateSet(dispDate) ? DateToValue(dispDate) : 0;
    TDataSetRowsGuard rows(fAssetTable.get(), fClientTable.get());
    return routines[which](placed, addOn, method, Sx(), std::uint8_t(flag ? (law ? 2 : 1) : 0), disp, serv, fiscalYr,
                           sec179, listProp, basis);
}

double TAssetCalc::v30perc() { return allowance(0); }
double TAssetCalc::v40perc() { return allowance(1); }
double TAssetCalc::v50perc() { return allowance(2); }
double TAssetCalc::v80perc() { return allowance(3); }
double TAssetCalc::v60perc() { return allowance(4); }
double TAssetCalc::vGOperc() { return allowance(5); }
double TAssetCalc::v20perc() { return allowance(6); }

// The part of the basis that Basis takes off. It differs from vBonus in passing law as true, and
// it is not rounded here because Basis rounds the difference.
double TAssetCalc::vBonusOfBasis()
{
    double sum = 0;
    for (int which = 0; which < 7; ++which)
        sum += allowance(which, true);
    return sum;
}

tdb::Currency TAssetCalc::vBonus()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return Fixed(v30perc() + v40perc() + v50perc() + v80perc() + v60perc() + vGOperc() + v20perc());
}

// ============================================================ stored figures of the selected year

namespace {
// Picks the column of the year's deduction. The first short year goes before the second, and both
// go before the choice between the first and second year's column, so sec has no effect in a short
// year.
const char* DeductionStem(bool sec, bool sy1, bool sy2)
{
    if (sy1)
        return "SYDED_";
    if (sy2)
        return "SYDED2_";
    return sec ? "DED2_" : "DED1_";
}
} // namespace

tdb::Currency TAssetCalc::TaxDeduction()
{
    if (!OpenReportTables() || cipRow())
        return {};
    // The suffix is fixed, so this is the regular-tax figure whatever book is selected;
    // AmtDeduction and AceDepreciaiton do the same for theirs. Reading from fCalcData makes it the
    // share's figure while partial disposals are walked.
    return fCalcData->FieldByName(QLatin1String(DeductionStem(fSecYear, fShortYr1, fShortYr2)) + QLatin1String("TAX")).AsCurrency();
}

tdb::Currency TAssetCalc::AmtDeduction()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return fCalcData->FieldByName(QLatin1String(DeductionStem(fSecYear, fShortYr1, fShortYr2)) + QLatin1String("AMT")).AsCurrency();
}

tdb::Currency TAssetCalc::AceDepreciaiton()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return fCalcData->FieldByName(QLatin1String(DeductionStem(fSecYear, fShortYr1, fShortYr2)) + QLatin1String("ACE")).AsCurrency();
}

tdb::Currency TAssetCalc::AmtAccumulated()
{
    if (!OpenReportTables() || cipRow())
        return {};
    // Takes the selected year's deduction out of the stored total to get the amount at the start
    // of the year: 6,000 stored with 1,000 for the year gives 5,000.
    return Fixed(fieldOf(*fCalcData, "ACCUM_AMT").AsFloat() - Dbl(AmtDeduction()));
}

// The minimum-tax adjustment of the year: the regular deduction less the Amt one.
tdb::Currency TAssetCalc::Adjustment()
{
    if (!OpenReportTables() || cipRow())
        return {};
    // Negative when the minimum-tax deduction is the larger: 900 less 1,200 gives -300.
    return Fixed(Dbl(TaxDeduction()) - Dbl(AmtDeduction()));
}

double TAssetCalc::Rate()
{
    if (!OpenReportTables() || cipRow())
        return 0;
    // The three flags are weighed together. Without a short year fSecYear chooses between RATE1_
    // and RATE2_, while the second short year alone reads SYRAT2_ whatever fSecYear says.
    const char* stem = "RATE1_";
    if (fShortYr1 && fShortYr2)
        stem = fSecYear ? "SYRATE_" : "SYRAT2_";
    else if (fShortYr1)
        stem = fSecYear ? "SYRATE_" : "RATE1_";
    else if (fShortYr2)
        stem = "SYRAT2_";
    else if (fSecYear)
        stem = "RATE2_";
    return calcNum(stem);
}

tdb::Currency TAssetCalc::Prior()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return assetCur("PRIOR_");
}

tdb::Currency TAssetCalc::Bonus()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return assetCur("Bonus_");
}

double TAssetCalc::Life()
{
    if (!OpenReportTables() || cipRow())
        return 0;
    return assetNum("Life_");
}

tdb::Currency TAssetCalc::ITC()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return fieldOf(*fAssetTable, "ITC_Taken").AsCurrency();
}

tdb::Currency TAssetCalc::LandValue()
{
    if (!OpenReportTables() || cipRow())
        return {};
    return fieldOf(*fAssetTable, "Land_Val").AsCurrency();
}

// ============================================================ partial disposals and projects

void TAssetCalc::SetReturnDisposals(bool on)
{
    // Combined figures already contain the shares, so walking them one by one is refused in that
    // mode.
    if (fCombinedAsset || on == fReturnPartials)
        return;
    // Redirects the getters that read fCalcData to the partial rows, or back to the asset. If
    // there is no disposal table yet, they stay on the asset.
    fReturnPartials = on;
    if (on && ftblDisposals)
        fCalcData = ftblDisposals.get();
    else
        fCalcData = fAssetTable.get();
}

// Starts a walk over the projects, or else over the partial disposals of the current asset;
// PartialDisposalsNext continues it until it returns false. The AID of the row handed out is
// remembered to find the place again.
bool TAssetCalc::PartialDisposalsFirst()
{
    if (IsCIP()) {
        fCIP->First();
        fLastCIP = fCIP->FieldByName(QStringLiteral("AID")).AsInteger();
        return true;
    }
    if (!fPartialDisposals || fCombinedAsset || !OpenReportTables() || !ftblDisposals->Active() || ftblDisposals->IsEmpty())
        return false;
    ftblDisposals->First();
    fLastDispAID = fieldOf(*ftblDisposals, "AID").AsInteger();
    return true;
}

bool TAssetCalc::PartialDisposalsNext()
{
    if (IsCIP()) {
        // Something else may have moved the query since the last step. The walk returns to the row
        // it handed out last, so that no project is skipped or repeated.
        if (fCIP->FieldByName(QStringLiteral("AID")).AsInteger() != fLastCIP) {
            fCIP->First();
            fCIP->Locate(QStringLiteral("AID"), fLastCIP);
        }
        fCIP->Next();
        if (fCIP->Eof())
            return false;
        fLastCIP = fCIP->FieldByName(QStringLiteral("AID")).AsInteger();
        return true;
    }
    if (!fPartialDisposals || fCombinedAsset || !OpenReportTables() || !ftblDisposals->Active() || ftblDisposals->IsEmpty())
        return false;
    // As for projects, the last row handed out is found again before stepping on.
    if (fieldOf(*ftblDisposals, "AID").AsInteger() != fLastDispAID) {
        ftblDisposals->First();
        ftblDisposals->Locate(QStringLiteral("AID"), fLastDispAID);
    }
    ftblDisposals->Next();
    if (ftblDisposals->Eof())
        return false;
    fLastDispAID = fieldOf(*ftblDisposals, "AID").AsInteger();
    return true;
}

int TAssetCalc::GetPartialDisposalsCount()
{
    if (!fPartialDisposals || fCombinedAsset || !OpenReportTables() || !ftblDisposals->Active() || ftblDisposals->IsEmpty())
        return 0;
    return ftblDisposals->RecordCount();
}

// The same condition decides in DisposedDate and DisposedSalesPrice whether the partial row is
// read, so true here means that those two describe a share.
bool TAssetCalc::IsPartial()
{
    return fPartialDisposals && OpenReportTables() && (fReturnPartials || !assetDate("Disp_Date").isValid()) &&
           ftblDisposals->Active() && !ftblDisposals->IsEmpty();
}

void TAssetCalc::SetReturnCIP(bool on)
{
    if (!fIncludeCIP) {
        fReturnCIP = false;
        return;
    }
    fReturnCIP = on;
    // Projects have neither partial rows nor combined figures, so both modes are ended. Turning
    // projects off again does not bring them back; the caller has to set them anew.
    if (on) {
        fCombinedAsset = false;
        fReturnPartials = false;
        fCalcData = fAssetTable.get();
    }
}

// Builds the list of projects still open at the end of the report month, each with its invoiced
// cost less what is already in service as assets. Once open, the query is kept for later calls.
void TAssetCalc::openCIPQuery()
{
    if (!fCIP) {
        fCIP = std::make_unique<tdb::Query>(fDB);
        fCIP->ReadOnly = true;
    }
    if (fCIP->Active())
        return;
    // The first day after the report month, compared with "<", takes in the whole month: for March
    // 2024 it is 4/1/2024 and an invoice of 3/31 counts. The text form must match the mask given
    // to TODATE.
    const QDate cutoff = GetRealReportDate().addMonths(1);
    const QString cutoffText = cutoff.toString(QStringLiteral("M/d/yyyy"));
    // The project costs already in service live in a work table of the shared memory
    // database only while the query is built: one left by an earlier calculator would
    // add its rows to this one's.
    fDB->Execute(QStringLiteral("drop table if exists MEMORY.aCIPCosts"));
    fDB->Execute(QStringLiteral("create table MEMORY.aCIPCosts (AID INTEGER, aCost FLOAT)"));
    try {
        // Each kept book adds its own row per project. The query below takes the largest of them
        // and not their sum, since the books record the same assets.
        for (int b = 0; b < 6; ++b) {
            if (!fieldOf(*fClientTable, KeptBookSwitches[b]).AsBoolean())
                continue;
            fDB->Execute(QStringLiteral("insert into MEMORY.aCIPCosts (AID, aCost) select c.AID, aCost from tblCIP c left join "
                                        "(select CIP, sum(Cost_%1) as aCost from tblAssets where Serv_Date < "
                                        "TODATE(:cutoff, 'm/d/yyyy') group by CIP) a on a.CIP = c.AID")
                             .arg(QLatin1String(BookTypes[b])),
                         {{QStringLiteral("cutoff"), cutoffText}});
        }
        // With invoices of 50,000 and assets in service of 20,000 in one book and 18,000 in
        // another, mCost is 20,000 and TotalCost 30,000. A project with nothing in service has a
        // null mCost, and COALESCE keeps its full cost. Completed projects and those without
        // invoices before the cut-off drop out.
        fCIP->SetSQL(QStringLiteral(
            "select c.*, TotalCost as FullCost, mCost, COALESCE(TotalCost - mCost, TotalCost) as TotalCost from tblCIP c "
            "left join (select CIP, sum(Cost) as TotalCost from tblInvoices where InvoiceDate < TODATE(:cutoff, 'm/d/yyyy') "
            "group by CIP) i on c.AID = i.CIP "
            "left join (select AID, MAX(aCost) as mCost from MEMORY.aCIPCosts group by AID) a on a.AID = c.AID "
            "where ") + tdb::SqlDateNotSet(QStringLiteral("c.Completed")) + QStringLiteral(" and TotalCost is not Null"));
        fCIP->SetParam(QStringLiteral("cutoff"), cutoffText);
        fCIP->Open();
        fCIP->First();
    } catch (...) {
        // The work table must not outlast a failure either; the error then goes on to the caller.
        fDB->Execute(QStringLiteral("drop table if exists MEMORY.aCIPCosts"));
        throw;
    }
    // The query keeps its own copy of the result.
    fDB->Execute(QStringLiteral("drop table if exists MEMORY.aCIPCosts"));
}

bool TAssetCalc::IsCIP()
{
    if (!fIncludeCIP || !fReturnCIP)
        return false;
    try {
        if (!OpenReportTables())
            return false;
        openCIPQuery();
    } catch (...) {
        // Switching the mode off keeps the many getters that ask here from running a failing query
        // again and again.
        fReturnCIP = false;
        return false;
    }
    // Standing past the last project counts as no project, so once a walk has ended the getters
    // read the asset tables again.
    return fCIP->Active() && !fCIP->IsEmpty() && !fCIP->Eof();
}

bool TAssetCalc::AnyCIP(bool DoCIP)
{
    // The mode stays as set here after the call, so this is also the way to switch to project
    // rows, not just a question.
    SetReturnCIP(DoCIP);
    return IsCIP();
}

bool TAssetCalc::IsAcquired()
{
    if (IsCIP())
        return true;
    if (!OpenReportTables())
        return false;
    const QDate acq = assetDate("Acquired");
    if (!acq.isValid())
        return false;
    // The first day after the report month. For March 2024, an asset acquired on 2/10 counts if
    // its service date is 4/1 or later, or not set; one placed in service on 3/31 does not.
    const QDate L = GetRealReportDate().addMonths(1);
    if (acq >= L)
        return false;
    const QDate serv = assetDate("Serv_Date");
    if (!serv.isValid())
        return true;
    return serv >= L;
}

// ============================================================ descriptive values and lookups

QString TAssetCalc::Description()
{
    if (!OpenReportTables())
        return {};
    if (IsCIP())
        return fCIP->FieldByName(QStringLiteral("ProjectName")).AsString();
    return fieldOf(*fAssetTable, "Descript").AsString();
}

QDate TAssetCalc::Serv_Date()
{
    if (!OpenReportTables())
        return {};
    if (IsCIP()) {
        const QDate d = fCIP->FieldByName(QStringLiteral("Serviced")).AsDate();
        return DateSet(d) ? d : QDate();
    }
    return assetDate("Serv_Date");
}

int TAssetCalc::FiscalYear()
{
    if (!OpenReportTables())
        return 0;
    // A project has no fiscal year of its own, so the calendar year of its start date is given.
    if (IsCIP())
        return fCIP->FieldByName(QStringLiteral("Started")).AsDate().year();
    return int(std::trunc(fieldOf(*fAssetTable, "FISCALYR").AsFloat()));
}

// Getters that differ only in their column. They are empty for a project row, and the text is
// returned as stored, without the trimming and upper case that TaxClass and AMTCode apply.
#define ASSET_TEXT(Name, Column)                                                                                       \
    QString TAssetCalc::Name()                                                                                         \
    {                                                                                                                  \
        if (!OpenReportTables() || IsCIP())                                                                            \
            return {};                                                                                                 \
        return fieldOf(*fAssetTable, Column).AsString();                                                               \
    }
ASSET_TEXT(Location, "Location")
ASSET_TEXT(Group, "AGROUP")
ASSET_TEXT(Department, "Department")
#undef ASSET_TEXT

QString TAssetCalc::TaxClass()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    return fieldOf(*fAssetTable, "TAX_CLASS").AsString().trimmed().toUpper();
}

QString TAssetCalc::AMTCode()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    return fieldOf(*fAssetTable, "AMT_TYPE").AsString().trimmed().toUpper();
}

QString TAssetCalc::AMT()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    return LookupAMT(fieldOf(*fAssetTable, "AMT_TYPE").AsString());
}

QString TAssetCalc::Method()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    return rowMemo().method;
}

QString TAssetCalc::LocationOrGL()
{
    if (!OpenReportTables() || IsCIP())
        return {};
    return GetLocationOrGL(*fAssetTable);
}

QString TAssetCalc::GetLocationOrGL(tdb::DataSet& Dataset) const
{
    // The numbers are the sort options of GetOrderBy, so a report sorted by a ledger account shows
    // that account in place of the location.
    const char* column = fSortOption == 8 ? "GL_EXPENSE" : fSortOption == 10 ? "GL_Asset" : fSortOption == 11 ? "GL_Accum" : "Location";
    return Dataset.FieldByName(QLatin1String(column)).AsString();
}

QString TAssetCalc::GetGL(const QString& glfield)
{
    if (!OpenReportTables())
        return {};
    return fAssetTable->FieldByName(glfield).AsString();
}

namespace {
// Finds the description of a code after trimming and upper-casing it. If the list is missing or
// empty, or the code is not in it, the cleaned code itself comes back, so a report still shows
// something.
QString LookupCode(tdb::MemTable* list, const QString& Code)
{
    const QString code = Code.trimmed().toUpper();
    if (list && list->Active() && !list->IsEmpty()) {
        list->First();
        if (list->Locate(QStringLiteral("code"), code))
            return list->FieldByName(QStringLiteral("Description")).AsString();
    }
    return code;
}
} // namespace

QString TAssetCalc::LookupAMT(const QString& Code) const
{
    TZelqData* d = ZelqData();
    // The lists are asked for before each lookup. Without a data module the null list makes
    // LookupCode return the code.
    if (d)
        d->EnsureCodeLists();
    return LookupCode(d ? &d->kbmMemAmt : nullptr, Code);
}

QString TAssetCalc::LookUpPPP(const QString& Code) const
{
    TZelqData* d = ZelqData();
    if (d)
        d->EnsureCodeLists();
    return LookupCode(d ? &d->kbmMemPPT : nullptr, Code);
}

QString TAssetCalc::LookUpTaxClass(const QString& Code) const
{
    TZelqData* d = ZelqData();
    if (d)
        d->EnsureCodeLists();
    return LookupCode(d ? &d->kbmMemTaxClass : nullptr, Code);
}

// ============================================================ printability

bool TAssetCalc::IsMACRS()
{
    if (!OpenReportTables())
        return false;
    // Depends on the numbering of MethodCodeIndex; moving a method into or out of 1 to 43 changes
    // the answer.
    const int m = MethodCodeIndex(bookFieldOf(*fAssetTable, "Method_").AsString());
    return m >= 1 && m <= 43;
}

bool TAssetCalc::BookPrintAble()
{
    const QDate disp = assetDate("DISP_DATE");
    // An asset disposed of during the report year is still printed; only a disposal in an earlier
    // fiscal year removes it. The validity test comes first because FiscalYearOf gives 0 for an
    // unset date, which would count as earlier.
    return !PlacedAfterReportYear() && !(disp.isValid() && FiscalYearOf(disp) < fReportYear);
}

bool TAssetCalc::PrintAble()
{
    if (!OpenReportTables())
        return false;
    return BookPrintAble();
}

// Besides its result it leaves a type code: A for placed in service in the report year, D for
// disposed of in it, X for neither. A disposal date passed in goes before the asset's own. Only D
// makes the result false.
bool TAssetCalc::AssetInService(const QDate& dispdate)
{
    if (!OpenReportTables())
        return true;
    QDate d = DateSet(dispdate) ? dispdate : assetDate("DISP_DATE");
    fTypeCode = QLatin1Char('X');
    const int Y = FiscalYearOf(d);
    const QDate s = assetDate("Serv_Date");
    auto window = [&](const char* st, const char* en) {
        const QDate a = clientDate(st), b = clientDate(en);
        if (s.isValid() && a <= s && s <= b)
            fTypeCode = QLatin1Char('A');
        // Tested second so that D replaces A for an asset bought and disposed of in the same short
        // year. The full-year chain below gets the same result by testing the disposal first.
        if (d.isValid() && a <= d && d <= b)
            fTypeCode = QLatin1Char('D');
    };
    if (fShortYr1)
        window("ShortYrSt", "ShortYrEn");
    else if (fShortYr2)
        window("ShortYrSt2", "ShortYrEn2");
    else if (d.isValid() && Y == fReportYear)
        fTypeCode = QLatin1Char('D');
    else if (int(std::trunc(fieldOf(*fAssetTable, "FISCALYR").AsFloat())) == fReportYear)
        fTypeCode = QLatin1Char('A');
    return fTypeCode != QLatin1Char('D');
}

bool TAssetCalc::Alt_MinTax_Printable()
{
    if (!OpenReportTables())
        return false;
    const QDate disp = assetDate("DISP_DATE");
    // 9999 stands for not disposed of and lies beyond any report year. A disposal after the end of
    // the selected short year is set to it as well, since the asset was still held in that period.
    int D = disp.isValid() ? FiscalYearOf(disp) : 9999;
    if (disp.isValid() && ((fShortYr1 && disp > clientDate("ShortYrEn")) || (fShortYr2 && disp > clientDate("ShortYrEn2"))))
        D = 9999;
    const QString type = fieldOf(*fAssetTable, "AMT_TYPE").AsString().trimmed();
    // The types RP and LP are printed up to the year before the disposal, while PP below still
    // includes the disposal year.
    const bool A = (type == QLatin1String("RP") || type == QLatin1String("LP")) && fReportYear < D;
    auto amt = [&](const char* name) { return fieldOf(*fAssetTable, name).AsFloat(); };
    const char* stem = fShortYr1 ? "SYDED_AMT" : fShortYr2 ? "SYDED2_AMT" : fSecYear ? "DED2_AMT" : "DED1_AMT";
    // The accumulated amount at the start of the year, in rounded money so that the comparison
    // with the basis is exact. With a basis of 5,000, a stored total of 5,000 and a deduction of
    // 400 it is 4,600, so a PP asset still prints; a year later, with no deduction, it equals the
    // basis and the asset drops out.
    const double begin = RoundMoney(amt("ACCUM_AMT") - amt(stem)).ToDouble();
    const bool Bt = type == QLatin1String("PP") && RoundMoney(amt("BASIS_AMT")).ToDouble() != begin && D >= fReportYear;
    return amt("Basis_AMT") != 0 && (A || Bt);
}

bool TAssetCalc::Ace_IsPrintable()
{
    if (!OpenReportTables())
        return false;
    return !PlacedAfterReportYear() && !fieldOf(*fAssetTable, "ACE_TYPE").AsString().isEmpty();
}

// True means that the asset lies outside the report period. A short year tests only for a disposal
// before its start; a full year also tests for an asset placed in a later year.
bool TAssetCalc::PPT_CheckShortYear()
{
    if (!OpenReportTables())
        return false;
    const QDate disp = assetDate("DISP_DATE");
    // 3000 stands for not disposed of, so the comparison with the report year fails. The disposal
    // counts by its calendar year here, not by the fiscal year used in BookPrintAble.
    const int Y = disp.isValid() ? disp.year() : 3000;
    if (fShortYr1)
        return disp.isValid() && disp < clientDate("ShortYrSt");
    if (fShortYr2)
        return disp.isValid() && disp < clientDate("ShortYrSt2");
    return fReportYear < int(std::trunc(fieldOf(*fAssetTable, "FISCALYR").AsFloat())) || Y < fReportYear;
}
