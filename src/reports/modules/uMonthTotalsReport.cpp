/*
 * Produces the monthly depreciation, 12-month depreciation and expensed-asset reports, and the
 * depreciation journal entry. A Generate call goes through Setup first, which creates the run
 * state, the asset calculator and the totals calculator that filling and printing depend on. The
 * fill step selects asset ids by SQL, loads them one after another into the calculator and appends
 * rows to a work table, with stored adjustment rows overriding computed amounts. The print step
 * describes that table as a layout spec, then builds and prints it. The journal entry runs the
 * monthly fill once per side and sums the rows by account.
 */
#include "reports/modules/uMonthTotalsReport.h"

#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "engine/uOzraConst.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uPeriodLayout.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/modules/uTotalsCalculator.h"
#include "reports/uReportNames.h"
#include "reports/uReportSetup.h"
#include "reports/uReportSetupLayouts.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"
#include "app/uConstants.h"
#include "store/uMiscUtils.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <array>

using tdb::Currency;

namespace mrep {

QString PriorColumn(int book)
{
    static const char* const columns[] = {"PRIOR_TAX", "PRIOR_AMT", "PRIOR_FIN", "PRIOR_ACE", "PRIOR_ST", "PRIOR_OT"};
    // The clamp keeps the index inside the table: book -1 reads PRIOR_TAX and book 7 reads
    // PRIOR_OT.
    return QLatin1String(columns[std::clamp(book, 0, 5)]);
}
Currency Cents(Currency c) { return RoundToCents(c.ToDouble()); }
// Years before 1900 count as empty as well as invalid dates, so a placeholder date such as
// 1899-12-30 is treated like no date.
bool IsEmptyDate(const QDate& d) { return !d.isValid() || d.year() < 1900; }
// An empty date becomes a null variant, so the date column has no value instead of a bogus day.
QVariant DateValue(const QDate& d) { return IsEmptyDate(d) ? QVariant() : QVariant(d); }
bool IsSL(const QString& method)
{
    // Only the first word counts, in either case: "sl 5" matches, while "SLX" and an empty method
    // do not.
    return method.trimmed().section(QLatin1Char(' '), 0, 0).compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0;
}

} // namespace mrep

using mrep::Cents;
using mrep::DateValue;
using mrep::IsEmptyDate;
using mrep::IsSL;

namespace {

// Overload for plain doubles beside the Currency one from mrep; the argument type picks between
// them, and both round through RoundToCents.
Currency Cents(double d) { return RoundToCents(d); }

// The fields of the work tables, in the order the rows carry them.
const char* const MonthFields[] = {"Asset_ID", "Descript", "Serv_Date", "AnnualDeduction", "PeriodDeduction", "Cost",
                                   "Basis", "Tax_Class", "AGroup", "Location", "Year", "GL_EXPENSE", "Amt_Type",
                                   "Partial", "DISP_DATE"};

// Prepares a work table for the monthly or the expensed-asset rows. AppendRow gets its values by
// position, so a change to the field list must be matched in both fill methods.
void MakeFields(rep::TablePipeline& t, bool withDisposal)
{
    t.Clear();
    // Fields that survive Clear are kept, so a table filled a second time, as the journal entry
    // does, does not get its columns twice.
    if (t.HasField(QStringLiteral("Asset_ID")))
        return;
    using rep::ValueKind;
    for (const char* f : MonthFields) {
        const QString n = QLatin1String(f);
        // DISP_DATE stands last in the list, so leaving it out does not shift the position of the
        // other values.
        if (n == QLatin1String("DISP_DATE") && !withDisposal)
            continue;
        // Text is the default kind; a new numeric or date field has to be named in the tests below
        // or it is added as text.
        ValueKind k = ValueKind::Text;
        if (n == QLatin1String("Serv_Date") || n == QLatin1String("DISP_DATE"))
            k = ValueKind::Date;
        else if (n == QLatin1String("AnnualDeduction") || n == QLatin1String("PeriodDeduction") || n == QLatin1String("Cost") ||
                 n == QLatin1String("Basis") || n == QLatin1String("Year") || n == QLatin1String("Partial"))
            k = ValueKind::Number;
        t.AddField(n, k);
    }
}

} // namespace

// Builds the 12-month table, with one numeric column per entry of periods between the descriptive
// texts and Annual, Year and Partial. The order here is the order in which FillMonthTotalsTable
// assembles its row.
void TdmMonthlyTotals::MakePeriodFields(rep::TablePipeline& t, const QStringList& periods)
{
    t.Clear();
    if (t.HasField(QStringLiteral("ASSET_ID")))
        return;
    using rep::ValueKind;
    for (const char* f : {"ASSET_ID", "DESCRIPT", "Department"})
        t.AddField(QLatin1String(f));
    t.AddField(QStringLiteral("SERV_DATE"), ValueKind::Date);
    for (const char* f : {"LOCATION", "AGROUP", "TAX_CLASS", "AMT_TYPE", "GL_EXPENSE"})
        t.AddField(QLatin1String(f));
    for (const QString& f : periods)
        t.AddField(f, ValueKind::Number);
    for (const char* f : {"Annual", "Year", "Partial"})
        t.AddField(QLatin1String(f), ValueKind::Number);
}

// Looks up the stored adjustment for one asset, year, month and book. Callers must test Found
// before using the amounts. Month carries a convention of the callers: 12 is read for the annual
// override, 0 for expensed assets, and otherwise the month being reported.
TAdjustmentRow ReadAdjustmentRow(tdb::Database& db, const QString& assetID, int year, int month, int book)
{
    TAdjustmentRow a;
    QString id = assetID;
    // The lookup key has its apostrophes turned into hyphens, so O'1 is searched as O-1; the
    // caller's own id is left as it is.
    id.replace(QLatin1Char('\''), QLatin1Char('-'));
    const auto rows = db.Rows(QStringLiteral("select Cost, Basis, Adj_ANNUAL, Adj_Monthly from tblAdjustmentsCalc where "
                                             "asset_id = :id and Adj_Calc_Year = :y and Adj_Calc_Month = :m and book = :b "
                                             "order by adj_calc_date limit 1"),
                              {{"id", id}, {"y", year}, {"m", month}, {"b", book}});
    // No match is an ordinary case: the row goes back without Found being set, and the caller
    // keeps its computed amounts.
    if (rows.empty())
        return a;
    const QVariantList& r = rows.front();
    a.Found = true;
    a.Cost = Currency::FromDouble(r.value(0).toDouble());
    a.Basis = Currency::FromDouble(r.value(1).toDouble());
    a.Annual = Currency::FromDouble(r.value(2).toDouble());
    a.Monthly = Currency::FromDouble(r.value(3).toDouble());
    return a;
}


TdmMonthlyTotals::TdmMonthlyTotals() = default;
// Defined where the calculator headers are included, because a unique_ptr can only destroy a
// complete type.
TdmMonthlyTotals::~TdmMonthlyTotals() = default;

// Starts a run from scratch, so nothing in the run state carries over from an earlier report. The
// options go into the calculator before OpenReportTables, and ReadCompany comes last because it
// needs both the open client table and the Totals object.
void TdmMonthlyTotals::Setup(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                             bool ShortYr2, const QString& FilterSql, bool monthReports)
{
    fSortID = SortID;
    fRun = std::make_unique<Run>();
    fRun->ReportYear = ReportYear;
    fRun->ReportMonth = ReportMonth;
    // The clamped book is the one used from here on, by the calculator, the prior-amount column
    // and the adjustment queries alike.
    fRun->BookType = std::clamp(BookType, 0, 5);
    fRun->ShortYr1 = ShortYr1;
    fRun->ShortYr2 = ShortYr2;
    fRun->FilterSql = FilterSql;
    AssetCalc = std::make_unique<TAssetCalc>();
    AssetCalc->SetDatabaseName(QStringLiteral("CompanyDB"));
    AssetCalc->SetReportYear(ReportYear);
    // The expensed-asset run has no report month, so neither the month nor the exclusion of fully
    // depreciated assets is passed on for it.
    if (monthReports)
        AssetCalc->SetReportMonth(ReportMonth);
    AssetCalc->SetBookType(fRun->BookType);
    AssetCalc->SetShortYr1(ShortYr1);
    AssetCalc->SetShortYr2(ShortYr2);
    AssetCalc->SetSecYear(SecYear);
    AssetCalc->SetSortOption(SortID);
    // Combined assets are the opposite of showing partials: when this is set, NextPass stops after
    // the main row of an asset.
    AssetCalc->SetCombinedAsset(!ShowPartials);
    AssetCalc->SetIncludeCIP(IncludeCIP);
    AssetCalc->SetPartialDisposals(true);
    if (monthReports)
        AssetCalc->SetExcludeFullyDeprAssets(ExcludeFullyDeprAssets);
    // The totals calculator holds a plain pointer to this AssetCalc, so the two have to be
    // replaced together.
    Totals = std::make_unique<TTotalsCalculator>(AssetCalc.get());
    if (!AssetCalc->OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    ReadCompany();
}

// Works out the bounds of the reported year and whether it is a fiscal one, then hands the fiscal
// months to the totals calculator. Missing client dates fall back to January 1 and December 31,
// which gives a calendar year.
void TdmMonthlyTotals::ReadCompany()
{
    Run& w = *fRun;
    tdb::Table& client = *AssetCalc->ClientTable();
    auto cdate = [&](const char* n) { return client.FieldByName(QLatin1String(n)).AsDate(); };
    w.Company = client.FieldByName(QStringLiteral("CO_NAME")).AsString();
    const QDate fs = cdate("FYR_START"), fe = cdate("FYR_END");
    w.FsMonth = fs.isValid() ? fs.month() : 1;
    w.FeMonth = fe.isValid() ? fe.month() : 12;
    const int fsD = fs.isValid() ? fs.day() : 1, feD = fe.isValid() ? fe.day() : 31;
    // The year is fiscal unless it runs exactly from January 1 to December 31; a start on January
    // 2 is enough to make it fiscal.
    w.Fiscal = !(w.FsMonth == 1 && fsD == 1 && w.FeMonth == 12 && feD == 31);
    w.S = rk::DayIn(w.ReportYear, w.FsMonth, fsD);
    // A fiscal year is first assumed to end in the following calendar year: July 1 to June 30 with
    // report year 2023 gives an end of June 30, 2024.
    w.E = rk::DayIn(w.Fiscal ? w.ReportYear + 1 : w.ReportYear, w.FeMonth, feD);
    // The dates of the year as the tax-year rule numbers it.
    if (QDate s, e; (TaxYearDates(client, w.ReportYear, s, e), s.isValid() && e.isValid())) {
        // The computed dates are replaced only when both ends are valid, so S and E always come
        // from the same source.
        w.S = s;
        w.E = e;
    }
    w.ShortSt = cdate("ShortYrSt");
    w.ShortEn = cdate("ShortYrEn");
    w.ShortSt2 = cdate("ShortYrSt2");
    w.ShortEn2 = cdate("ShortYrEn2");
    Totals->SetFiscal(w.Fiscal, w.FsMonth, w.FeMonth);
}

// Builds the query for the asset ids, with the user's filter first and the report's own conditions
// joined to it. The caller must bind :rs for expensed assets, or :s and :e for the others. For
// calendar year 2023 an asset disposed of on 2022-12-31 or placed in service on 2024-01-05 is left
// out, while empty dates keep an asset in.
QString TdmMonthlyTotals::AssetStatement(bool expensed) const
{
    QString where = fRun->FilterSql;
    if (expensed) {
        where = AndCondition(where, QStringLiteral("(EXPENSED is not null and EXPENSED = 1)"));
        where = AndCondition(where, QStringLiteral("(") + DateEmpty(QStringLiteral("DISP_DATE")) +
                                        QStringLiteral(" or DISP_DATE >= :rs)"));
    } else {
        where = AndCondition(where, QStringLiteral("(DISP_DATE >= :s or DISP_DATE >= :e or ") +
                                        DateEmpty(QStringLiteral("DISP_DATE")) + QStringLiteral(")"));
        where = AndCondition(where, QStringLiteral("(SERV_DATE <= :e or ") + DateEmpty(QStringLiteral("SERV_DATE")) +
                                        QStringLiteral(")"));
        where = AndCondition(where, QStringLiteral("(EXPENSED is null or EXPENSED = 0)"));
    }
    // The ORDER BY comes from the calculator, so its sort option must be set before this is
    // called.
    return AssetsWithServOrAcq(QStringLiteral("ASSET_ID")) + where + AssetCalc->GetOrderBy();
}

// Chooses the GL caption and the GL column the rows read. Sorts 12 to 16 change only the caption,
// so their rows still read GL_EXPENSE, as do all sorts without a branch of their own.
void TdmMonthlyTotals::SortLabels(int SortID)
{
    Run& w = *fRun;
    GL_label = QStringLiteral("GL Expense");
    w.GLColumn = QStringLiteral("GL_EXPENSE");
    if (SortID == 10) {
        GL_label = QStringLiteral("GL Asset");
        w.GLColumn = QStringLiteral("GL_ASSET");
    } else if (SortID == 11) {
        GL_label = QStringLiteral("GL Accumulated");
        w.GLColumn = QStringLiteral("GL_ACCUM");
    } else if (SortID >= 12 && SortID <= 16) {
        GL_label = QStringLiteral("Department");
    }
}

// Runs the asset query and shows a failure to the user before passing it on; the rethrow ends the
// run, so no report is printed from a half-prepared table.
std::vector<QVariantList> TdmMonthlyTotals::AssetRows(bool expensed, const tdb::Params& p)
{
    try {
        return AssetCalc->Database()->Rows(AssetStatement(expensed), p);
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        throw;
    }
}

// Switches the whole run to a sort and returns the asset ids in that order. The sort option is set
// before the query, since the statement takes its ORDER BY from it, and fSortID is updated so that
// captions and group levels follow.
std::vector<QVariantList> TdmMonthlyTotals::SortedAssets(int SortID)
{
    fSortID = SortID;
    AssetCalc->SetSortOption(SortID);
    SortLabels(SortID);
    // The bounds are added to a copy, so the filter parameters stay as the caller set them.
    tdb::Params p = FilterParams;
    p.Set(QStringLiteral("s"), IsoDate(fRun->S));
    p.Set(QStringLiteral("e"), IsoDate(fRun->E));
    return AssetRows(false, p);
}

// Collects the ids that have an adjustment in this year and book with one query, so the fill
// methods query single adjustment rows only for those assets. Ids are kept in lower case and must
// be looked up that way.
void TdmMonthlyTotals::ReadAdjusted()
{
    Run& w = *fRun;
    w.Adjusted.clear();
    for (const QVariantList& a : AssetCalc->Database()->Rows(
             QStringLiteral("select distinct Asset_ID from tblAdjustmentsCalc where "
                            "Adj_Calc_Year = :y and book = :b order by Asset_ID"),
             {{"y", w.ReportYear}, {"b", w.BookType}}))
        w.Adjusted.insert(a.value(0).toString().toLower());
}

// Moves the calculator to what the given pass reports: pass 0 is the asset itself, pass 1 its
// first partial disposal, and later passes the next ones, until false ends the loop. Passes must
// be taken in order, since each call from pass 1 on moves the disposal cursor.
bool TdmMonthlyTotals::NextPass(int pass, int partials)
{
    TAssetCalc& c = *AssetCalc;
    if (pass == 1) {
        if (c.CombinedAsset() || partials == 0 || !c.PartialDisposalsFirst())
            return false;
        // From here the calculator answers for the disposal and not the whole asset; rowsOf
        // switches this off again after its last pass.
        c.SetReturnDisposals(true);
    } else if (pass > 1) {
        return c.PartialDisposalsNext();
    }
    return true;
}

// Puts the department where the sort needs it for grouping: in the location for 12, 14 and 16, in
// the group for 13 and 15. Under other sorts both texts stay as the caller read them.
void TdmMonthlyTotals::LocationAndGroup(int SortID, QString& location, QString& group) const
{
    if (SortID == 12 || SortID == 14 || SortID == 16)
        location = AssetCalc->Department();
    else if (SortID == 13 || SortID == 15)
        group = AssetCalc->Department();
}

// Tells whether a service date falls in the reported period. Short years compare the date with
// their own bounds, both ends included, and the first short year wins if both flags are set.
// Otherwise the date is not looked at: the answer comes from the fiscal year of the asset now
// loaded, so the right asset must be selected.
bool TdmMonthlyTotals::IsInReportPeriod(const QDate& d)
{
    const Run& w = *fRun;
    if (w.ShortYr1)
        return d.isValid() && d >= w.ShortSt && d <= w.ShortEn;
    if (w.ShortYr2)
        return d.isValid() && d >= w.ShortSt2 && d <= w.ShortEn2;
    return AssetCalc->FiscalYear() == w.ReportYear;
}

bool TdmMonthlyTotals::IsInFiscalMonth(int calMonth, const QDate& d)
{
    return IsInReportPeriod(d) && d.isValid() && FiscalMonthOf(0, d.month()) == calMonth;
}

// Fills the monthly or the 12-month table. Every asset gives one main row and, when partials are
// shown, further rows for its disposals. Amounts are settled in layers, each replacing the one
// before: the calculator's figure, the totals calculator's month share, the end-of-life rule, and
// last the stored adjustment.
void TdmMonthlyTotals::FillMonthTotalsTable(Fill mode, int SortID)
{
    Run& w = *fRun;
    TAssetCalc& c = *AssetCalc;
    TTotalsCalculator& t = *Totals;
    tdb::Database& db = *c.Database();
    // 2.-5.
    const std::vector<QVariantList> ids = SortedAssets(SortID);
    // 6.
    const bool twelve = mode == Fill::TwelveMonth;
    if (twelve) {
        QStringList months;
        for (int m = 1; m <= 12; ++m)
            months << QStringLiteral("Month%1").arg(m);
        MakePeriodFields(Details12Month, months);
        Header12Month.clear();
    } else {
        MakeFields(tblMonthTot, false);
    }
    // 7.
    ReadAdjusted();

    // Zero-based position of the report month, kept within 0 to 11 for GetMonthAmount.
    const int chosen = std::clamp(w.Months.Index, 0, 11);
    bool firstAsset = true;
    // Appends the rows for whatever the calculator has loaded. With project set it writes a single
    // row for a CIP entry, without prior depreciation, GL accounts, location or stored
    // adjustments.
    auto rowsOf = [&](bool project) {
        const QString id = c.AssetID();
        const bool adjusted = !project && w.Adjusted.contains(id.toLower());
        // The annual override is the adjustment stored under month 12, whichever month is being
        // reported.
        const TAdjustmentRow annualAdj =
            adjusted ? ReadAdjustmentRow(db, id, w.ReportYear, 12, w.BookType) : TAdjustmentRow();
        const Currency Prior =
            project ? Currency() : c.AssetTable()->FieldByName(mrep::PriorColumn(w.BookType)).AsCurrency();
        const int partials = project ? 0 : c.GetPartialDisposalsCount();
        t.NewAsset();
        t.NewYear();
        for (int pass = 0;; ++pass) {
            // A project row must not go through NextPass: the CIP loop below is moving the same
            // disposal cursor, and a second step here would skip entries.
            if (project ? pass > 0 : !NextPass(pass, partials))
                break;
            const bool partial = pass > 0;
            // A disposal with a negative answer here gets no row, but the loop still goes on to
            // the next one.
            if (partial && c.InReportYear(c.DisposedDate()) < 0)
                continue;
            // Written to the Partial column as 1, for partial disposals and projects alike.
            const bool italic = partial || project;
            const QDate sd = c.Serv_Date();
            QString location = project ? QString() : c.LocationOrGL();
            QString group = c.Group();
            LocationAndGroup(SortID, location, group);
            const QString method = c.Method();
            const bool sl = IsSL(method);
            const Currency cost = partial ? c.DisposedCost() : c.Cost();
            // 4.
            const bool inPeriod = IsInReportPeriod(sd);
            // Bonus and section 179 amounts count only in the period of the service date; in later
            // years both are zero here, so they do not enter the annual amount again.
            const Currency bonus = inPeriod ? c.vBonus() : Currency();
            const Currency s179 = inPeriod ? c.Sec179only() : Currency();
            const QString lp = project ? QString() : c.GetGL(QStringLiteral("List_Prop")).trimmed().toUpper();
            const bool listed = lp == QLatin1String("A") || lp == QLatin1String("T");
            // An asset with no bonus, section 179, listed-property mark, prior depreciation or
            // partial disposals takes its month amounts from the totals calculator, which derives
            // them from the annual figure given to it.
            const bool simple = c.vBonus() <= Currency() && c.Sec179only() <= Currency() && !listed &&
                                Prior <= Currency() && partials == 0;
            // Straight-line assets already partly depreciated and placed in service after the 15th
            // also use the totals calculator: the 16th qualifies, the 15th does not.
            const bool lateSL = sd.isValid() && sd.day() > 15 && Prior > Currency() && sl;
            // The end-of-life rules need prior depreciation, so an asset without any keeps its
            // calculated amounts.
            const bool eol = !project && c.EndOfLife() && Prior > Currency();
            const Currency B0 = eol ? c.Beg179() : Currency();
            // 5. The annual amount (end-of-life rule A, then the stored override).
            Currency annual = Cents(c.AnnualDeduction() + bonus + s179);
            // What is left to deduct is the cost less B0, and never below zero: 10,000 with a B0
            // of 9,650 leaves 350 for the year.
            if (eol && sl)
                annual = cost <= B0 ? Currency() : Cents(cost - B0);
            if (annualAdj.Found)
                annual = annualAdj.Annual;
            // Given to the totals calculator after the override and before any GetMonthAmount
            // call, so the month shares are based on the final annual amount.
            t.YearDeduction(annual);

            // End-of-life rule B for one month (calMonth/calYear the month's calendar month).
            auto ruleB = [&](Currency M, int fiscalMonth, int calMonth, int calYear, bool keepZero) {
                if (!eol)
                    return M;
                // Nothing is left to deduct, so the month is zero for every method; the checks
                // that follow concern straight line only.
                if (cost == B0)
                    return Currency();
                if (!sl)
                    return M;
                if (cost <= B0)
                    return Currency();
                // After the end-of-life year the whole remainder falls in fiscal month 1 and the
                // other months are zero, so twelve months add up to it once.
                if (c.IsAfterEndOfLifeYear())
                    return fiscalMonth == 1 ? Cents(cost - B0) : Currency();
                const int first = t.GetFirstMonthAfterLifeEnd();
                // Only the first month after the life ends takes the remainder. With an annual
                // amount of 350, a month of 100, a January start and April as that month, n is 3
                // and April becomes 350 - 300 = 50.
                if (first == calMonth) {
                    const QDate le = t.GetLifeEndDate();
                    int n;
                    // January needs its own count, because first minus the start month would be
                    // negative for a year starting later. With a July start n is 12 - 7 = 5, plus
                    // 1 when the life ended in an earlier calendar year, which covers July to
                    // December.
                    if (first == 1)
                        n = 12 - w.FsMonth + (le.isValid() && calYear != le.year() ? 1 : 0);
                    else
                        n = first - w.FsMonth;
                    if (M > Currency()) {
                        const Currency r = Cents(annual.ToDouble() - n * M.ToDouble());
                        // With keepZero a remainder of exactly zero is not taken over and M stays
                        // as it was; without it the month becomes zero. The monthly row passes
                        // true, the 12-month row false.
                        if (!(keepZero && r == Currency()))
                            M = r;
                    }
                }
                return M;
            };

            if (!twelve) {
                // Monthly row.
                int calM = w.ReportMonth, calY = w.ReportYear;
                c.SetReportMonth(w.ReportMonth);
                // The month and year returned here identify the stored adjustment and feed the
                // end-of-life rule, so this has to follow SetReportMonth.
                c.GetRealMonthYear(calM, calY);
                const TAdjustmentRow monthAdj =
                    adjusted ? ReadAdjustmentRow(db, id, calY, calM, w.BookType) : TAdjustmentRow();
                Currency rowCost = cost, basis = c.Basis();
                if (monthAdj.Found) {
                    rowCost = monthAdj.Cost;
                    basis = monthAdj.Basis;
                }
                const int realMonth = c.GetRealReportDate().month();
                const bool inMonth = IsInFiscalMonth(realMonth, sd);
                const Currency addBonus = inMonth ? bonus : Currency();
                const Currency add179 = inMonth ? s179 : Currency();
                Currency M = partial ? c.PartialDeduction(false) : c.PeriodDeduction();
                if (simple)
                    M = t.GetMonthAmount(chosen, method);
                if (lateSL)
                    M = t.GetMonthAmount(chosen, method);
                M = ruleB(M, w.ReportMonth, calM, calY, true);
                // The stored monthly amount comes last so that none of the calculated replacements
                // can override it.
                if (monthAdj.Found)
                    M = monthAdj.Monthly;
                // The first-month bonus and section 179 are added after M is settled, so they come
                // on top of a stored monthly amount as well.
                const Currency period = Cents(M + addBonus + add179);
                // A row is dropped only when the month, the year and the land value are all zero;
                // land stays listed though it has no depreciation.
                if (c.ExcludeFullyDeprAssets() && period == Currency() && annual == Currency() &&
                    c.LandValue() == Currency())
                    continue;
                // The values follow the order of MonthFields. The GL_EXPENSE column takes
                // whichever GL column the sort selected, so it can hold an asset or accumulated
                // account.
                tblMonthTot.AppendRow({id, c.Description().left(35), DateValue(sd), annual.ToDouble(), period.ToDouble(),
                                       rowCost.ToDouble(), basis.ToDouble(), c.TaxClass().left(20), group.left(20),
                                       location.left(20), rk::YearOfDate(sd, c.FiscalYear()), c.GetGL(w.GLColumn).left(20),
                                       c.AMT().left(60), italic ? 1 : 0});
            } else {
                // 12-month row.
                std::array<Currency, 12> months{};
                for (int m = 0; m < 12; ++m) {
                    // A list with fewer than twelve values falls back to the position: if the
                    // fourth is missing, month 4 is used.
                    const int value = w.Months.Values.value(m, QString::number(m + 1)).toInt();
                    c.SetReportMonth(value);
                    const TAdjustmentRow monthAdj =
                        adjusted ? ReadAdjustmentRow(db, id, w.ReportYear, m + 1, w.BookType) : TAdjustmentRow();
                    // The headings are gathered only during the first row, which yields twelve
                    // names however many assets follow.
                    if (firstAsset)
                        Header12Month << w.Months.Names.value(m).left(3);
                    const QDate real = c.GetRealReportDate();
                    const bool inMonth = IsInFiscalMonth(real.month(), sd);
                    const Currency add = inMonth ? bonus + s179 : Currency();
                    const Currency base = partial ? c.PartialDeduction(false) : c.PeriodDeduction();
                    // Unlike the monthly row, bonus and section 179 go in before the replacements,
                    // so an amount set by a later step stands alone without them.
                    Currency M = Cents(base + add);
                    if (simple)
                        M = t.GetMonthAmount(m, method);
                    if (lateSL)
                        M = t.GetMonthAmount(m, method);
                    M = ruleB(M, m + 1, real.month(), real.year(), false);
                    if (monthAdj.Found)
                        M = monthAdj.Monthly;
                    months[size_t(m)] = M;
                }
                // The loop leaves the calculator on its last month; the report month is put back
                // before the remaining values are read.
                c.SetReportMonth(w.ReportMonth);
                // Cleared before the exclusion test, so a first row that is dropped does not cause
                // the headings to be added twice.
                if (firstAsset)
                    firstAsset = false;
                // Here the annual amount and the land value decide; the single months are not
                // tested.
                if (c.ExcludeFullyDeprAssets() && annual == Currency() && c.LandValue() == Currency())
                    continue;
                QVariantList row{id, c.Description().left(50), c.Department().left(30), DateValue(sd), location.left(30),
                                 group.left(30), c.TaxClass().left(3), c.AMTCode().left(2), c.GetGL(w.GLColumn).left(20)};
                for (const Currency& m : months)
                    row << m.ToDouble();
                row << annual.ToDouble() << rk::YearOfDate(sd, c.FiscalYear()) << (italic ? 1 : 0);
                Details12Month.AppendRow(row);
            }
        }
        // Back to whole-asset answers, so the next asset is not read as a disposal.
        c.SetReturnDisposals(false);
    };
    for (const QVariantList& row : ids) {
        c.SetReturnDisposals(false);
        c.SetAssetID(row.value(0).toString());
        rowsOf(false);
    }
    // CIP entries appear only in the monthly table. AnyCIP(true) puts the calculator on them, the
    // disposal cursor steps through them, and AnyCIP(false) ends that mode.
    if (!twelve && c.AnyCIP(true)) {
        for (bool more = c.PartialDisposalsFirst(); more; more = c.PartialDisposalsNext())
            rowsOf(true);
        c.AnyCIP(false);
    }
    // The headings of an empty report still name the months.
    if (twelve && Header12Month.isEmpty())
        for (int m = 0; m < 12; ++m)
            Header12Month << w.Months.Names.value(m).left(3);
}

// Fills the expensed-asset table with one row per asset. Both depreciation columns are written as
// zero; only cost and basis can be replaced by a stored adjustment, which is read under month 0.
void TdmMonthlyTotals::FillExpensedAssetsTable()
{
    Run& w = *fRun;
    TAssetCalc& c = *AssetCalc;
    tdb::Database& db = *c.Database();
    SortLabels(fSortID);
    tdb::Params p = FilterParams;
    // Bound as :rs, the earliest disposal date still reported; assets without a disposal date are
    // kept regardless.
    p.Set(QStringLiteral("rs"), IsoDate(w.ReportStart));
    const std::vector<QVariantList> ids = AssetRows(true, p);
    MakeFields(tblExpAssets, true);
    ReadAdjusted();
    for (const QVariantList& row : ids) {
        c.SetReturnDisposals(false);
        const QString id = row.value(0).toString();
        c.SetAssetID(id);
        const TAdjustmentRow adj =
            w.Adjusted.contains(id.toLower()) ? ReadAdjustmentRow(db, id, w.ReportYear, 0, w.BookType) : TAdjustmentRow();
        // The disposal date, or nothing for an asset still held.
        const QDate disp = c.DisposedDate();
        QString location = c.LocationOrGL();
        QString group = c.Group();
        LocationAndGroup(fSortID, location, group);
        Currency cost = c.Cost(), basis = c.Basis();
        if (adj.Found) {
            cost = adj.Cost;
            basis = adj.Basis;
        }
        tblExpAssets.AppendRow({id, c.Description().left(35), DateValue(c.Serv_Date()), 0.0, 0.0, cost.ToDouble(),
                                basis.ToDouble(), c.TaxClass().left(20), group.left(20), location.left(20),
                                rk::YearOfDate(c.Serv_Date(), c.FiscalYear()), c.GetGL(w.GLColumn).left(20),
                                c.AMT().left(60), 0, DateValue(disp)});
    }
}

// ---------------------------------------------------------------------------- the runs

bool TdmMonthlyTotals::GenerateMonthTotalsReport(int ReportYear, int ReportMonth, int BookType, int SortID,
                                                 bool SecYear, bool ShortYr1, bool ShortYr2, const QString& Where,
                                                 const QString& RptDate, const TReportMonths& cboReportMonth,
                                                 const QString& FilterStr, const QString& FilterSql,
                                                 const QString& RptYearDate, bool SelectedReportPeriodAnnual)
{
    (void)Where;
    // Has to run first, since it creates the Run object that receives the month list on the next
    // line.
    Setup(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, FilterSql, true);
    fRun->Months = cboReportMonth;
    // A negative report number asks for the journal entry, 11 for the 12-month layout, and any
    // other value for the monthly one.
    if (ReportNumber < 0) {
        MakeJournalEntry(RptDate, RptYearDate, SelectedReportPeriodAnnual);
    } else if (ReportNumber == 11) {
        FillMonthTotalsTable(Fill::TwelveMonth, SortID);
        Print12MonthLayout(RptDate, FilterStr);
    } else {
        FillMonthTotalsTable(Fill::Monthly, SortID);
        PrintMonthLayout(RptDate, FilterStr);
    }
    return true;
}

bool TdmMonthlyTotals::GenerateExpensedAssetsReport(int ReportYear, const QString& ReportStart, const QString& ReportFin,
                                                    int BookType, int SortID, bool SecYear, bool ShortYr1,
                                                    bool ShortYr2, const QString& Where, const QString& RptDate,
                                                    const QString& FilterStr, const QString& FilterSqlStr)
{
    (void)Where;
    (void)RptDate;
    // The 12 is not passed to the calculator as a report month, because the last argument turns
    // the month settings off.
    Setup(ReportYear, 12, BookType, SortID, SecYear, ShortYr1, ShortYr2, FilterSqlStr, false);
    // Expects text such as 7/1/2023; other formats give an invalid date.
    fRun->ReportStart = QDate::fromString(ReportStart, QStringLiteral("M/d/yyyy"));
    FillExpensedAssetsTable();
    PrintExpensedLayout(ReportStart, ReportFin, FilterStr);
    return true;
}

// ---------------------------------------------------------------------------- layouts

void mrep::ConfigureLevels(prl::Spec& s, const prl::GroupTexts& g, const rep::Pipeline* p, bool pathInner,
                           bool twoLevels)
{
    // Sets up the grouping for a sort. The text functions run later, while the report is built or
    // printed, so they capture the field names and g by value. The pipeline p is held as a plain
    // pointer and must outlive the report, as must the calculator that g points to.
    QString outer, middle, inner;
    prl::MonthLevels(g.SortID, outer, middle, inner);
    // With two levels wanted, the middle field takes the place of the outer one, so the original
    // outer grouping is dropped. A sort without a middle field keeps its outer one.
    if (twoLevels && !middle.isEmpty()) {
        outer = middle;
        middle.clear();
    }
    s.Outer.Field = outer;
    // An empty field name switches the footer off, so a sort with fewer levels prints no totals
    // for the missing ones.
    s.Outer.Footer = !outer.isEmpty();
    s.Outer.FooterText = [g, p, outer] { return g.Total(outer, p->Value(outer)); };
    s.Middle.Field = middle;
    s.Middle.Footer = !middle.isEmpty();
    if (!middle.isEmpty())
        s.Middle.FooterText = [g, p, middle] { return g.Total(middle, p->Value(middle)); };
    s.Inner.Field = inner;
    s.Inner.Header = !inner.isEmpty();
    s.Inner.Footer = !inner.isEmpty();
    s.Inner.HeaderText = [g, p, inner, middle, outer] { return g.Path(*p, inner, middle, outer); };
    // With pathInner the inner total repeats the full group path, which tells apart equal inner
    // names under different outer groups; otherwise it names only its own group.
    if (pathInner)
        s.Inner.FooterText = [g, p, inner, middle, outer] { return g.Path(*p, inner, middle, outer) + QStringLiteral(" Total:"); };
    else
        s.Inner.FooterText = [g, p, inner] { return g.Total(inner, p->Value(inner)); };
}

namespace {

// Sorts whose inner total shows the whole path in the monthly layout. The 12-month layout has its
// own rule, so a change here does not reach it.
bool PathSorts(int SortID) { return SortID == 5 || SortID == 9 || (SortID >= 12 && SortID <= 15); }

} // namespace

// Fills the parts shared by the printed layouts; the caller still has to add columns and levels.
// The book and sort captions reflect the current run, so Setup must have been done.
prl::Spec TdmMonthlyTotals::HeaderSpec(const QString& name, const QString& exportFile, const QString& title,
                                       const QString& dateLine, const QString& FilterStr) const
{
    prl::Spec s;
    s.Name = name;
    s.DocumentName = QStringLiteral("Posting Totals Report");
    s.ExportFile = exportFile;
    s.Title = title;
    s.Company = fRun->Company;
    s.DateLine = dateLine;
    s.BookSort = AssetCalc->BookName() + QStringLiteral(" Book, Sort by ") + GetSortCaption(fSortID);
    s.Preparer = rk::PreparedBy(PreparerName);
    s.Filter = FilterStr;
    s.OnlySubtotals = PrintOnlySubtotals;
    return s;
}

void TdmMonthlyTotals::PrintMonthLayout(const QString& RptDate, const QString& FilterStr)
{
    prl::Spec s = HeaderSpec(QStringLiteral("ppTaxPosting"), QStringLiteral("Monthly Depreciation.xls"),
                             QStringLiteral("Monthly Depreciation Expense"),
                             QStringLiteral("For the Month Ended ") + RptDate, FilterStr);
    using prl::Kind;
    // Columns are tied to the table by field name, so these names must match MonthFields.
    s.Cols = {{QStringLiteral("Asset ID"), QStringLiteral("Asset_ID"), 18, Kind::Text, false},
              {QStringLiteral("Description"), QStringLiteral("Descript"), 60, Kind::Text, false},
              {QStringLiteral("Service Date"), QStringLiteral("Serv_Date"), 19, Kind::Date, false},
              {QStringLiteral("Cost"), QStringLiteral("Cost"), 26, Kind::Amount, true},
              {QStringLiteral("Basis"), QStringLiteral("Basis"), 26, Kind::Amount, true},
              {QStringLiteral("Annual Depreciation"), QStringLiteral("AnnualDeduction"), 26, Kind::Amount, true},
              {QStringLiteral("Monthly Depreciation"), QStringLiteral("PeriodDeduction"), 26, Kind::Amount, true}};
    // Taken after the fill, when fSortID and GL_label hold the sort actually used.
    prl::GroupTexts g{fSortID, GL_label, AssetCalc.get()};
    mrep::ConfigureLevels(s, g, &tblMonthTot, PathSorts(fSortID));
    tblMonthTot.Name = QStringLiteral("ppDBPipelineMonthTot");
    fReport = prl::Build(s, tblMonthTot);
    fReport->Print();
}

void TdmMonthlyTotals::Print12MonthLayout(const QString& RptDate, const QString& FilterStr)
{
    prl::Spec s = HeaderSpec(QStringLiteral("pp12Month"), QStringLiteral("12-Month Depreciation Expense.xls"),
                             QStringLiteral("12-Month Depreciation Expense"),
                             QStringLiteral("For the 12 Months Ending ") + RptDate, FilterStr);
    s.Landscape = true;
    s.FontSize = 7;
    s.HeadingHeight = 7;
    using prl::Kind;
    // Landscape Letter holds 266 mm: the texts, twelve months and the year.
    s.Cols = {{QStringLiteral("Asset ID"), QStringLiteral("ASSET_ID"), 14, Kind::Text, false},
              {QStringLiteral("Description"), QStringLiteral("DESCRIPT"), 30, Kind::Text, false},
              {QStringLiteral("Service Date"), QStringLiteral("SERV_DATE"), 14.5, Kind::Date, false}};
    // The widths fill the 266 mm exactly: 58.5 for the texts, 12 x 15.5 = 186 for the months and
    // 21.5 for the year. Widening one column means narrowing another.
    for (int m = 0; m < 12; ++m)
        s.Cols.push_back({Header12Month.value(m), QStringLiteral("Month%1").arg(m + 1), 15.5, Kind::Amount, true});
    s.Cols.push_back({QStringLiteral("Annual Depreciation"), QStringLiteral("Annual"), 21.5, Kind::Amount, true});
    prl::GroupTexts g{fSortID, GL_label, AssetCalc.get()};
    // Every sort except 8, 10 and 11 gets the full path in its inner total; those three name only
    // their own group.
    mrep::ConfigureLevels(s, g, &Details12Month, !(fSortID == 8 || fSortID == 10 || fSortID == 11));
    Details12Month.Name = QStringLiteral("ppDBPipeline12Month");
    fReport = prl::Build(s, Details12Month);
    fReport->Print();
}

void TdmMonthlyTotals::PrintExpensedLayout(const QString& ReportStart, const QString& ReportFin, const QString& FilterStr)
{
    prl::Spec s = HeaderSpec(QStringLiteral("ppExpensedAssets"), QStringLiteral("Expensed Assets.xls"),
                             QStringLiteral("Expensed Assets"), ReportStart + QStringLiteral(" to ") + ReportFin,
                             FilterStr);
    using prl::Kind;
    // Only cost is totalled: the table also carries depreciation columns, but they are zero for
    // expensed assets and get no column here.
    s.Cols = {{QStringLiteral("Asset ID"), QStringLiteral("Asset_ID"), 22, Kind::Text, false},
              {QStringLiteral("Description"), QStringLiteral("Descript"), 70, Kind::Text, false},
              {QStringLiteral("Acquired/ Service Date"), QStringLiteral("Serv_Date"), 30, Kind::Date, false},
              {QStringLiteral("Disposal date"), QStringLiteral("DISP_DATE"), 30, Kind::Date, false},
              {QStringLiteral("Cost"), QStringLiteral("Cost"), 40, Kind::Amount, true}};
    prl::GroupTexts g{fSortID, GL_label, AssetCalc.get()};
    mrep::ConfigureLevels(s, g, &tblExpAssets, true);
    tblExpAssets.Name = QStringLiteral("ppDBPipelineExpAssets");
    fReport = prl::Build(s, tblExpAssets);
    fReport->Print();
}

// ---------------------------------------------------------------------------- journal entry

void TdmMonthlyTotals::MakeJournalEntry(const QString& RptDate, const QString& RptYearDate, bool annual)
{
    // Prepares the heading texts, empties the journal table, fills it from two monthly fills and
    // prints it. The annual flag changes the texts and the column summed, not the way the rows are
    // made.
    TBusyCursor busy;
    tdb::Database& db = *AssetCalc->Database();
    // 1.
    TJournalTexts jt;
    jt.Company = fRun->Company;
    jt.Title = annual ? QStringLiteral("Annual Depreciation Journal Entry") : QStringLiteral("Monthly Depreciation Journal Entry");
    jt.Date = annual ? QStringLiteral("For the Year Ended ") + RptYearDate : QStringLiteral("For the Month Ended ") + RptDate;
    jt.Book = AssetCalc->BookName() + QStringLiteral(" Book");
    jt.Memo = Memo.trimmed();
    // 2.
    TfrmReportSetup::RecreateJEReport();
    // 3.
    const QString amountField = annual ? QStringLiteral("AnnualDeduction") : QStringLiteral("PeriodDeduction");
    // 4., 5. Sums by account: the expense accounts are debited, the accumulation accounts credited.
    struct Side
    {
        // The sort does more than order the rows: it decides what the Location column holds, and
        // that column is the account the sums are keyed by.
        int Sort;
        const char* Table;
        const char* NoAccount;
        bool Debit;
    };
    const Side sides[] = {{8, "tblGLExpense", "Depreciation Expense, no account", true},
                          {11, "tblGLAccum", "Accumulated Depreciation, no account", false}};
    for (const Side& side : sides) {
        // Each side starts with a new totals calculator, so nothing collected for the debit side
        // reaches the credit side; the fiscal months must be set again because Setup gave them to
        // the previous object.
        Totals = std::make_unique<TTotalsCalculator>(AssetCalc.get());
        Totals->SetFiscal(fRun->Fiscal, fRun->FsMonth, fRun->FeMonth);
        FillMonthTotalsTable(Fill::Monthly, side.Sort);
        // The map keeps its keys sorted, so the entries are inserted in account order within each
        // side.
        QMap<QString, double> sums;
        for (tblMonthTot.First(); !tblMonthTot.Eof(); tblMonthTot.Next())
            sums[tblMonthTot.Value(QStringLiteral("Location")).toString()] += tblMonthTot.Value(amountField).toDouble();
        for (auto it = sums.begin(); it != sums.end(); ++it) {
            const QString account = it.key().trimmed();
            // The table name comes from the fixed list above.
            QString name = db.ScalarValue(QStringLiteral("select \"DESC\" from %1 where ACNUM = :a limit 1")
                                              .arg(QLatin1String(side.Table)),
                                          {{"a", it.key()}})
                               .toString()
                               .trimmed();
            // The description is chosen in steps: a blank account gets the fixed text of its side,
            // and an account without a description is shown by its number.
            if (account.isEmpty())
                name = QLatin1String(side.NoAccount);
            if (name.isEmpty())
                name = account;
            // Rounding the sum removes the drift of adding doubles: 0.1 + 0.2 - 0.3 leaves a tiny
            // remainder that becomes 0 here, so the test below can compare with zero exactly.
            const double amount = RoundToCents(it.value()).ToDouble();
            if (amount == 0)
                continue;
            // The unused column is NULL and not zero. The sign is not examined, so a negative sum
            // stays on its own side as a negative amount.
            db.Execute(side.Debit ? QStringLiteral("insert into MEMORY.JEReport (Location, Descrip, Debit, Credit) values (:l, :d, :a, NULL)")
                                  : QStringLiteral("insert into MEMORY.JEReport (Location, Descrip, Debit, Credit) values (:l, :d, NULL, :a)"),
                       {{"l", account}, {"d", name}, {"a", amount}});
        }
    }
    // 6., 7.
    PrintJournalLayout(jt, ExportFileName(QStringLiteral("JE Report.xls")));
}
