/*
 * Produces the net book value report: a fill stage turns each selected asset, and its partial
 * disposals where shown, into rows of cost, accumulated deductions and net value, and a layout
 * stage prints them. FillBookReport derives the dates of the run and walks the assets twice, first
 * the kept ones, then the disposed ones, with a Walk object carrying the shared dates and lists.
 * PostRow sends each finished row to its section's table and to a grand total table. The fill must
 * come before BuildLayout, which reads the captions, sort and row counts it leaves behind. The
 * asset calculator has to live until printing is over, since group headings still look up tax
 * classes through it.
 */
#include "reports/modules/uBookReport.h"

#include "app/uAppProps.h"
#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "engine/uOzraConst.h"
#include "reports/modules/uTotalsCalculator.h"
#include "reports/uReportNames.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"

#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"
#include "reports/modules/uAnnualGroups.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"

#include <QSet>

#include <cmath>
#include <iterator>

using tdb::Currency;
using tdb::FieldType;

namespace {

// Indexed by the book number after it is clamped to 0..5, so the order here must follow the
// numbering of the books.
const char* const PriorColumns[] = {"PRIOR_TAX", "PRIOR_AMT", "PRIOR_FIN", "PRIOR_ACE", "PRIOR_ST", "PRIOR_OT"};

// The year-to-date sums and the Current amounts are rounded to the cent through these two; the
// opening accumulation keeps four decimals through Ten.
Currency Cents(Currency c) { return RoundToCents(c.ToDouble()); }
Currency Cents(double d) { return RoundToCents(d); }
Currency Ten(double d) { return Currency::FromDouble(d); }   // to the ten-thousandth
// A ratio of exactly 1.0 returns the amount untouched, so an undivided asset is spared the round
// trip through double.
Currency Times(Currency c, double ratio) { return ratio == 1.0 ? c : Currency::FromDouble(c.ToDouble() * ratio); }

// The month must be 1 to 12. February follows the year: 2024 gives the 29th, 2023 the 28th.
QDate MonthEnd(int y, int m) { return QDate(y, m, QDate(y, m, 1).daysInMonth()); }

// A date before 1900 counts as no date, so a stored 30 December 1899 prints blank and is not taken
// for a disposal date.
bool IsEmptyDate(const QDate& d) { return !d.isValid() || d.year() < 1900; }

} // namespace

// One report line while it is being worked out. WalkAssets fills a fresh one for each pass, so
// nothing carries over from one asset or partial disposal to the next.
struct BookRow
{
    // Location or AGroup may hold the department instead, depending on the sort, and GL_EXPENSE
    // holds whichever GL column the sort chose.
    QString Asset_ID, Descript, Location, AGroup, TAX_CLASS, GL_EXPENSE, AMT_TYPE, Method;
    QDate Serv_Date;
    // NetBookValue is Cost less EndAccum after small or negative remainders are folded away,
    // unless a stored adjustment supplies the figures.
    Currency Cost, BegAccum, Current, EndAccum, NetBookValue;
    int Year = 0;
    double Life = 0;
    int Partial = 0;
};

// The state the two section walks share: the run's inputs, the dates worked out from them once,
// and the asset lists the first walk reads for both.
struct TdmBookReport::Walk
{
    int ReportYear = 0, ReportMonth = 12, BookType = 0;
    bool ShortYr1 = false, ShortYr2 = false;
    TReportMonths Months;
    QString GLColumn;
    // The first and last day of the report's fiscal year, then the first and last day of the
    // report month. All four are set before the first walk, and the selection and placement of
    // assets rest on them.
    QDate YearStart, FyEnd, RmStart, RmEnd;
    // Set again for each asset inside WalkAssets; they hold nothing useful before that.
    int RptCalMonth = 0, RptCalYear = 0;
    int FyrStartMonth = 1;
    // Read only when the run is for a short year, to decide whether an asset was placed in service
    // in its first year.
    QDate ShortSt, ShortEn, ShortSt2, ShortEn2;
    bool MainFound = false;
    // the assets of the two sections in the report's order, read by one query
    bool Selected = false;
    // Each row holds the asset ID, the service date and the disposed flag, in that order, and is
    // read by position.
    std::vector<QVariantList> Main, Disposed;
};

TdmBookReport::TdmBookReport() = default;
TdmBookReport::~TdmBookReport() = default;

// "2/29/2023" becomes "2/28/2023", while "2/29/2024" stays. The match is on the text itself, so a
// date written with a leading zero or with no readable year comes back unchanged.
QString TdmBookReport::FixLeapDay(const QString& aRptDate)
{
    if (aRptDate.startsWith(QLatin1String("2/29/"))) {
        const int y = aRptDate.mid(5).toInt();
        if (y > 0 && !QDate::isLeapYear(y))
            return QStringLiteral("2/28/") + aRptDate.mid(5);
    }
    return aRptDate;
}

// Empties the three tables for a new run and gives them the same columns, so that PostRow can
// append one list of values to any of them.
void TdmBookReport::CreateTables()
{
    for (rep::TablePipeline* t : {&kbmMemTable4, &kbmMemTableSubNBV, &kbmMemTableSUBNBVGrandTotal}) {
        // The rows go on every fill, but the columns are added only if missing, so filling the
        // same instance twice does not double them.
        t->Clear();
        if (t->HasField(QStringLiteral("Asset_ID")))
            continue;
        using rep::ValueKind;
        // The order of these 17 columns is the order of the values in PostRow and in the blank row
        // of FillBookReport. A column added or moved here has to be added or moved there too.
        t->AddField(QStringLiteral("Asset_ID"));
        t->AddField(QStringLiteral("Descript"));
        t->AddField(QStringLiteral("Serv_Date"), ValueKind::Date);
        for (const char* n : {"Cost", "BegAccum", "Current", "EndAccum", "NetBookValue"})
            t->AddField(QLatin1String(n), ValueKind::Number);
        for (const char* n : {"Location", "AGroup", "TAX_CLASS"})
            t->AddField(QLatin1String(n));
        t->AddField(QStringLiteral("Year"), ValueKind::Number);
        t->AddField(QStringLiteral("GL_EXPENSE"));
        t->AddField(QStringLiteral("AMT_TYPE"));
        t->AddField(QStringLiteral("Life"), ValueKind::Number);
        t->AddField(QStringLiteral("Method"));
        t->AddField(QStringLiteral("Partial"), ValueKind::Number);
    }
}

// Writes the row in full to its section's table and a second time to the grand total table. With
// grandTotalFull false the second copy keeps Current and zeroes the other four amounts: a disposed
// asset with cost 1,000 and Current 50 adds 0 to the total cost but 50 to the total deduction.
void TdmBookReport::PostRow(rep::TablePipeline& t, const BookRow& r, bool grandTotalFull)
{
    auto put = [&](rep::TablePipeline& d, bool full) {
        auto amount = [full](Currency c) { return full ? c.ToDouble() : 0.0; };
        // Values go in by position. Texts are cut to fixed lengths here, and the group breaks
        // later see the cut values.
        d.AppendRow({r.Asset_ID, r.Descript.left(35), IsEmptyDate(r.Serv_Date) ? QVariant() : QVariant(r.Serv_Date),
                     amount(r.Cost), amount(r.BegAccum), r.Current.ToDouble(), amount(r.EndAccum),
                     amount(r.NetBookValue), r.Location.left(20), r.AGroup.left(20), r.TAX_CLASS.left(20), r.Year,
                     r.GL_EXPENSE.left(20), r.AMT_TYPE.left(60), r.Life, r.Method.left(5), r.Partial});
    };
    put(t, true);
    put(kbmMemTableSUBNBVGrandTotal, grandTotalFull);
}

// The options go to the calculator before its tables are opened, the client's dates are read after
// that, and the walks come last because they need both. If the tables do not open, an EngineError
// is thrown before any report table has been touched.
void TdmBookReport::FillBookReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                   bool ShortYr1, bool ShortYr2, const QString& Preparer,
                                   const TReportMonths& cboReportMonth, const QString& aRptDate,
                                   const QString& FilterStr, const QString& FilterSql)
{
    TZelqData& d = *ZelqData();
    // Set-up 1.
    RptDate = FixLeapDay(aRptDate);
    PreparerName = Preparer;
    fSortID = SortID;
    FilterText = FilterStr;
    FilterSqlText = FilterSql;
    ShortYearRun = ShortYr1 || ShortYr2;
    // No month chosen (a negative index) or the last one (11 and up) means the whole-year
    // calculation. Indexes 0 to 10 take the year-to-date branch, which adds up month by month.
    AnnualCase = cboReportMonth.Index < 0 || cboReportMonth.Index >= 11;

    // Set-up 2.
    AssetCalc = std::make_unique<TAssetCalc>();
    AssetCalc->SetDatabaseName(QStringLiteral("CompanyDB"));
    AssetCalc->SetReportYear(ReportYear);
    AssetCalc->SetReportMonth(ReportMonth);
    AssetCalc->SetBookType(BookType);
    AssetCalc->SetShortYr1(ShortYr1);
    AssetCalc->SetShortYr2(ShortYr2);
    AssetCalc->SetSecYear(SecYear);
    AssetCalc->SetSortOption(SortID);
    // Without ShowPartials the calculator treats an asset as combined, and WalkAssets then stops
    // after the asset's own row.
    AssetCalc->SetCombinedAsset(!ShowPartials);
    AssetCalc->SetIncludeCIP(IncludeCIP);
    AssetCalc->SetPartialDisposals(true);
    AssetCalc->SetReadOnlyWalk(true);
    // The totals calculator is handed a raw pointer to the asset calculator, so the two are made
    // anew together for every fill.
    Totals = std::make_unique<TTotalsCalculator>(AssetCalc.get());

    Walk w;
    w.ReportYear = ReportYear;
    w.ReportMonth = ReportMonth;
    w.BookType = BookType;
    w.ShortYr1 = ShortYr1;
    w.ShortYr2 = ShortYr2;
    w.Months = cboReportMonth;

    // Set-up 3.
    w.GLColumn = QStringLiteral("GL_EXPENSE");
    GL_label = QStringLiteral("GL Expense");
    // Sorts 10 and 11 swap the GL column that is read, yet the value still lands in the GL_EXPENSE
    // field. The label keeps the wording right, so an empty account under sort 10 reads "No GL
    // Asset".
    if (SortID == 10) {
        w.GLColumn = QStringLiteral("GL_ASSET");
        GL_label = QStringLiteral("GL Asset");
    } else if (SortID == 11) {
        w.GLColumn = QStringLiteral("GL_ACCUM");
        GL_label = QStringLiteral("GL Accumulated");
    }

    // Set-up 4.
    if (!AssetCalc->OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    tdb::Table& client = *AssetCalc->ClientTable();
    auto cdate = [&](const char* n) { return client.FieldByName(QLatin1String(n)).AsDate(); };
    CompanyName = client.FieldByName(QStringLiteral("CO_NAME")).AsString();
    const QDate fs = cdate("FYR_START"), fe = cdate("FYR_END");
    const int fsM = fs.isValid() ? fs.month() : 1, feM = fe.isValid() ? fe.month() : 12;
    const int feD = fe.isValid() ? fe.day() : 31;
    // A year from 1 January to 31 December is a calendar year; one from 1 July to 30 June is
    // fiscal, with fsM 7 and feM 6.
    const bool fiscal = !(fsM == 1 && fs.isValid() && fs.day() == 1 && feM == 12 && feD == 31);
    Totals->SetFiscal(fiscal, fsM, feM);
    w.FyrStartMonth = fsM;
    w.ShortSt = cdate("ShortYrSt");
    w.ShortEn = cdate("ShortYrEn");
    w.ShortSt2 = cdate("ShortYrSt2");
    w.ShortEn2 = cdate("ShortYrEn2");

    // Set-up 5.
    const int idx = std::clamp(cboReportMonth.Index, 0, 11);
    // The month names follow the report's own order, so position 0 gives the month the year starts
    // in and the chosen position gives the report month. A result of 0 or less is replaced below:
    // by the client's start month for m0, by December for m.
    const int m = MonthNameToNumber(cboReportMonth.Names.value(idx));
    const int m0 = MonthNameToNumber(cboReportMonth.Names.value(0));
    // A year numbered by the calendar year it ends in begins in the year before.
    const int first = ReportYear - TTaxCalendar::Of(client).ShiftOfYear(ReportYear);
    w.YearStart = QDate(first, m0 > 0 ? m0 : fsM, 1);
    const int feYear = fiscal ? first + 1 : first;
    // The day is held to the length of the month, because a year end stored as 29 February would
    // make an invalid date in a common year.
    w.FyEnd = QDate(feYear, feM, std::min(feD, QDate(feYear, feM, 1).daysInMonth()));
    // In a fiscal year, months up to the closing month belong to the second calendar year. For
    // July to June with first = 2023, October (10 > 6) stays in 2023 and March (3 <= 6) falls in
    // 2024, so RmEnd is 31 March 2024.
    const int Y = !fiscal ? first : (m <= feM ? first + 1 : first);
    const int rm = m > 0 ? m : 12;
    w.RmStart = QDate(Y, rm, 1);
    w.RmEnd = MonthEnd(Y, rm);

    QString bookName = AssetCalc->BookName();
    BookSortText = bookName + QStringLiteral(" Book, Sort by ") + GetSortCaption(SortID);

    CreateTables();
    // The kept assets go first: this walk also runs the query for both sections and sets
    // MainFound, which the check below needs.
    WalkAssets(w, false);
    WalkAssets(w, true);
    // When only disposed rows exist, one blank row goes into the main table so that the report's
    // main pipeline is not empty. It is not added to the grand total table.
    if (!w.MainFound && kbmMemTableSubNBV.RowCount() > 0)
        kbmMemTable4.AppendRow({QStringLiteral("   "), QString(), QVariant(), 0.0, 0.0, 0.0, 0.0, 0.0, QString(), QString(),
                                QString(), 0, QString(), QString(), 0.0, QString(), 0});
    (void)d;
}

// The assets of the main section (not disposed by the report month's end) and of the
// disposed section (disposed from the year's start to the month's end): the two sets never
// meet, so one query reads both in the report's order and each row says where it belongs.
void TdmBookReport::SelectAssets(Walk& w)
{
    TAssetCalc& c = *AssetCalc;
    // Works on a copy of the filter's parameters. The names rmEnd, fyEnd and ys are set on top of
    // them, so the filter text must not use those names for values of its own.
    tdb::Params p = FilterParams;
    p.Set(QStringLiteral("rmEnd"), IsoDate(w.RmEnd));
    p.Set(QStringLiteral("fyEnd"), IsoDate(w.FyEnd));
    p.Set(QStringLiteral("ys"), IsoDate(w.YearStart));
    // Used both to select the rows and to flag them, which keeps the two in step. With the year
    // starting 1 July 2023 and the month ending 31 March 2024, a disposal on 15 January 2024 is in
    // the disposed section, one on 10 April 2024 is still in the main section, and one on 1 May
    // 2023 is in neither.
    const QString disposed = QStringLiteral("(DISP_DATE >= :ys and DISP_DATE <= :rmEnd)");
    const QString kept = QStringLiteral("(") + DateEmpty("DISP_DATE") + QStringLiteral(" or DISP_DATE > :rmEnd)");
    QString where = FilterSqlText;
    where = AndCondition(where, QStringLiteral("SERVORACQDate <= :rmEnd"));
    where = AndCondition(where, QStringLiteral("(") + kept + QStringLiteral(" or ") + disposed + QStringLiteral(")"));
    where = AndCondition(where, QStringLiteral("(") + DateEmpty("SERV_DATE") + QStringLiteral(" or SERV_DATE <= :fyEnd)"));
    where = AndCondition(where, QStringLiteral("(EXPENSED is null or EXPENSED = 0)"));
    // WalkAssets and the loop below read these by position: 0 the ID, 1 the service date, 2 the
    // flag.
    const QString columns = QStringLiteral("ASSET_ID, SERV_DATE, case when ") + disposed + QStringLiteral(" then 1 else 0 end");
    // Rows are dealt out in query order, so each list keeps the sort the group breaks depend on.
    for (QVariantList& row : c.Database()->Rows(AssetsWithServOrAcq(columns) + where + c.GetOrderBy(), p)) {
        const bool inDisposed = row.value(2).toInt() != 0;
        (inDisposed ? w.Disposed : w.Main).push_back(std::move(row));
    }
    // Marks the lists as read even if both are empty, so the second walk does not query again.
    w.Selected = true;
}

// For each asset of one section, points the calculator at it, looks for a stored adjustment, then
// makes a row for the asset and one for each partial disposal that belongs on the report. The
// calculator keeps its settings between calls, so a report month or disposal mode changed here has
// to be put back before the next asset.
void TdmBookReport::WalkAssets(Walk& w, bool disposedSection)
{
    TAssetCalc& c = *AssetCalc;
    TTotalsCalculator& t = *Totals;
    tdb::Database& db = *c.Database();

    if (!w.Selected)
        SelectAssets(w);
    const std::vector<QVariantList>& ids = disposedSection ? w.Disposed : w.Main;

    // The first day after the report month, so a date before it was reached by the month's end.
    const QDate nextMonth = w.RmEnd.addDays(1);
    // The clamped number is only for choosing the PRIOR_ column; the adjustment queries use the
    // book type as given.
    const int book = std::clamp(w.BookType, 0, 5);
    // The rows come ordered by date and the cursor is not moved after opening, so where there are
    // several adjustments the earliest supplies the figures.
    tdb::Query adj(&db);
    adj.ReadOnly = true;
    adj.SetSQL(QStringLiteral("select * from tblAdjustmentsCalc where asset_id = :id and Adj_Calc_Year = :y and "
                              "Adj_Calc_Month = :m and book = :b order by adj_calc_date"));

    // The few assets with stored adjustments for the period, read once.
    QSet<QString> adjusted;
    // IDs are kept in lower case and looked up in lower case. An asset that is not in the set
    // skips the detailed query altogether, which saves one query per asset.
    for (const QVariantList& a : db.Rows(QStringLiteral("select distinct asset_id from tblAdjustmentsCalc where Adj_Calc_Year = :y "
                                                        "and Adj_Calc_Month = :m and book = :b"),
                                         {{"y", w.ReportYear}, {"m", w.ReportMonth}, {"b", w.BookType}}))
        adjusted.insert(a.value(0).toString().toLower());

    for (const QVariantList& row : ids) {
        const QString id = row.value(0).toString();
        // Only the first ten characters are parsed, so a time after the date does no harm. An
        // asset with no readable service date stays in the report.
        const QDate serv = QDate::fromString(row.value(1).toString().left(10), Qt::ISODate);
        if (serv.isValid() && serv > w.FyEnd)
            continue;
        // Set before the construction-in-progress check, so an asset that ends up with no row
        // still counts as found.
        if (!disposedSection)
            w.MainFound = true;
        // 1.
        c.SetReturnDisposals(false);
        // Back to the whole asset before choosing the next one; the cost, ratios and dates read in
        // the first pass must not be those of a disposal.
        c.SetAssetID(id);
        c.SetReportMonth(w.ReportMonth);
        // Read once for the asset and used again for its partial disposals, where it decides how
        // small remainders are treated.
        const Currency Prior = c.AssetTable()->FieldByName(QLatin1String(PriorColumns[book])).AsCurrency();
        const int partials = c.GetPartialDisposalsCount();
        // 2.
        adj.Close();
        bool hasAdj = false;
        if (adjusted.contains(id.toLower())) {
            adj.SetParam(QStringLiteral("id"), id);
            adj.SetParam(QStringLiteral("y"), w.ReportYear);
            adj.SetParam(QStringLiteral("m"), w.ReportMonth);
            adj.SetParam(QStringLiteral("b"), w.BookType);
            adj.Open();
            hasAdj = !adj.IsEmpty();
        }
        // 3.
        int calMonth = w.ReportMonth, calYear = w.ReportYear;
        // The calendar month and year are kept in w because the disposal dates and the end-of-life
        // tests below are compared with calendar values.
        c.GetRealMonthYear(calMonth, calYear);
        w.RptCalMonth = calMonth;
        w.RptCalYear = calYear;
        t.NewAsset();
        t.NewYear();

        // 4. The asset, then its partial disposals.
        for (int pass = 0;; ++pass) {
            // Pass 0 is the asset, pass 1 moves to its first partial disposal and later passes to
            // the next one. A disposal skipped with continue still comes back through here, so the
            // walk moves on and does not repeat it.
            if (pass == 1) {
                if (c.CombinedAsset() || partials == 0)
                    break;
                if (!c.PartialDisposalsFirst())
                    break;
                c.SetReturnDisposals(true);
            } else if (pass > 1) {
                if (!c.PartialDisposalsNext())
                    break;
            }
            const bool partial = pass > 0;
            // Leaves the loop altogether, so neither the asset nor its partial disposals get a
            // row.
            if (c.IsCIP())
                break;

            BookRow r;
            r.Partial = partial ? 1 : 0;
            // Three shares are kept apart: periodRatio scales the month-by-month amounts,
            // bookRatio the opening accumulation and annualRatio the whole-year figures. For a
            // partial disposal they describe the disposed part.
            double periodRatio = partial ? c.DisposedRatio() : c.CostRatio();
            const double bookRatio = partial ? c.DisposedRatio() : c.BookRatio();
            const double annualRatio = partial ? c.DisposedAnnualRatio() : c.AnnualRatio();
            // 5. Placement.
            rep::TablePipeline* target = disposedSection ? &kbmMemTableSubNBV : &kbmMemTable4;
            if (partial) {
                // Places a partial disposal by its date. For March 2024 in a walk of the main
                // section, one of 10 February 2024 goes to the disposed table, one of 5 November
                // 2023 is left out as another year's, and one of 20 April 2024 or with no date
                // stays with its asset. In the disposed section, those dated up to the month's end
                // are skipped.
                const QDate dd = c.DisposedDate();
                const bool before = !IsEmptyDate(dd) && dd < nextMonth;
                if (disposedSection) {
                    if (before)
                        continue;
                } else if (before) {
                    if (dd.year() != w.RptCalYear)
                        continue;
                    target = &kbmMemTableSubNBV;
                }
                // The part was gone before the report month began, so its monthly amounts count
                // for nothing in the year-to-date branch. The whole-year branch does not use this
                // ratio.
                if (!IsEmptyDate(dd) && dd < w.RmStart)
                    periodRatio = 0;
            }
            // Decided by the table the row goes to, not by the section being walked, so a partial
            // disposal moved out of the main section also adds only its Current to the grand
            // total.
            const bool toDisposed = target == &kbmMemTableSubNBV;
            // 6.
            r.Asset_ID = c.AssetID();
            r.Descript = c.Description();
            r.Serv_Date = c.Serv_Date();
            r.Location = c.LocationOrGL();
            r.AGroup = c.Group();
            // These sort numbers put the department in the place of the location or the group.
            // KeyText holds the same two lists to word its "No Department" heading, so change them
            // together.
            if (fSortID == 12 || fSortID == 14 || fSortID == 16)
                r.Location = c.Department();
            else if (fSortID == 13 || fSortID == 15)
                r.AGroup = c.Department();
            r.TAX_CLASS = c.TaxClass();
            r.Method = c.Method();
            r.Life = c.Life();
            r.GL_EXPENSE = c.GetGL(w.GLColumn);
            r.Year = rk::YearOfDate(r.Serv_Date, c.FiscalYear());
            r.AMT_TYPE = c.AMT();
            // 7., 8.
            r.Cost = partial ? c.DisposedCost() : c.Cost();
            // Kept to four decimals; rounding to cents is left to the results worked out from it.
            r.BegAccum = Ten(c.Beg179().ToDouble() * bookRatio);
            // Taken before the calculations below, so the remaining value and the end-of-life
            // tests work from the adjusted cost.
            if (hasAdj)
                r.Cost = adj.FieldByName(QStringLiteral("Cost")).AsCurrency();
            const bool sl = c.Method().trimmed().compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0;
            // A straight-line asset past its life that came in with prior depreciation gets its
            // last deduction from what is left of the cost, not from the regular amount.
            const bool eolSL = c.EndOfLife() && Prior > Currency() && sl;
            Currency net;
            const Currency fold = Currency::FromDouble(0.0090);
            if (AnnualCase) {
                // 9.
                r.Current = Cents(Times(c.GetCur179Ex(true), annualRatio));
                // Nothing is left to deduct once the opening accumulation reaches the cost.
                // Otherwise the rest is taken at the end of life: cost 1,200.00 with 1,150.00
                // already accumulated gives a Current of 50.00.
                if (eolSL && !disposedSection) {
                    if (r.Cost <= r.BegAccum)
                        r.Current = Currency();
                    else if (c.IsAfterEndOfLifeYear() || w.RptCalMonth >= t.GetFirstMonthAfterLifeEnd())
                        r.Current = Cents(r.Cost - r.BegAccum);
                }
                // Comes from the calculator's own closing figure, not from BegAccum plus Current
                // as in the year-to-date branch.
                r.EndAccum = Cents(Times(c.End179(), annualRatio));
                net = r.Cost - r.EndAccum;
                // A net value below 0.009, negative ones included, is moved into the deduction.
                // Cost 1,000.00 against EndAccum 1,000.02 gives net -0.02, so EndAccum drops to
                // 1,000.00, Current drops by 0.02 and net becomes zero.
                if (net < fold && Prior > fold) {
                    r.EndAccum += net;
                    r.Current += net;
                    net = Currency();
                }
            } else {
                // 10.
                const int chosen = std::clamp(w.Months.Index, 0, 11);
                const QDate sd = c.Serv_Date();
                const bool bonusless = c.vBonus() <= Currency() && c.Sec179only() <= Currency();
                const QString lp = c.GetGL(QStringLiteral("List_Prop")).trimmed().toUpper();
                // Only an asset with no bonus, no section 179 amount, no prior depreciation and a
                // List_Prop other than A or T has its annual deduction spread over the months. The
                // others keep the calculator's amount for the period unless a rule below replaces
                // it.
                const bool spread = bonusless && lp != QLatin1String("A") && lp != QLatin1String("T") && Prior <= Currency();
                Currency cur;
                for (int j = 0; j <= chosen; ++j) {
                    // Moves the calculator to each month from the start of the year to the chosen
                    // one. If the list has no value at a position, the position plus one serves as
                    // the month.
                    c.SetReportMonth(w.Months.Values.value(j, QString::number(j + 1)).toInt());
                    Currency amount = partial ? c.PartialDeduction(false) : c.PeriodDeduction();
                    // The three replacements below are for the main section only, and they apply
                    // to its partial disposals as well as to the assets.
                    if (!disposedSection) {
                        if (spread) {
                            t.YearDeduction(c.AnnualDeduction());
                            amount = t.GetMonthAmount(j, c.Method());
                        }
                        // For straight-line assets with prior depreciation placed in service after
                        // the 15th, every month of the loop takes the chosen month's amount, so
                        // the months add equal parts.
                        if (sd.isValid() && sd.day() > 15 && Prior > Currency() && sl) {
                            t.YearDeduction(c.AnnualDeduction());
                            amount = t.GetMonthAmount(chosen, c.Method());
                        }
                        if (eolSL) {
                            if (r.Cost <= r.BegAccum) {
                                amount = Currency();
                            } else {
                                const QDate le = t.GetLifeEndDate();
                                int n;
                                // Counts months from the start of the fiscal year to the end of
                                // life. A December end needs its own case because the following
                                // month wraps round to the next year: with a January start, n is
                                // 11 when the report is in the year the life ends and 12 when it
                                // is not.
                                if (le.isValid() && le.month() == 12)
                                    n = 12 - w.FyrStartMonth + (w.RptCalYear != le.year() ? 1 : 0);
                                else
                                    n = t.GetFirstMonthAfterLifeEnd() - w.FyrStartMonth;
                                if (c.IsAfterEndOfLifeYear() ||
                                    (w.RptCalMonth == t.GetFirstMonthAfterLifeEnd() && sd.isValid() && sd.day() <= 15))
                                    amount = Cents(r.Cost.ToDouble() - n * amount.ToDouble());
                            }
                        }
                    }
                    // Rounded to the cent at every month, not once at the end. An amount of 10.01
                    // at a ratio of 0.3 adds 3.00 a month, so three months make 9.00, where the
                    // unrounded sum of 9.009 would give 9.01.
                    cur = Cents(cur.ToDouble() + amount.ToDouble() * periodRatio);
                    // A month without a deduction after earlier ones means the year's deduction is
                    // used up. The running sum is then replaced by the annual figure, which
                    // removes the monthly rounding: three months of 100.00 with an annual
                    // deduction of 300.05 end at 300.05.
                    if (cur > Currency() && amount <= Currency()) {
                        cur = Cents(Times(c.AnnualDeduction(), annualRatio));
                        break;
                    }
                }
                // The loop left the calculator on its last month; the calls below, and the next
                // disposal, need the report month again.
                c.SetReportMonth(w.ReportMonth);
                bool firstYear;
                // In a short-year run the service date must fall in one of the client's two short
                // periods; otherwise the asset's fiscal year must be the report year.
                if (w.ShortYr1 || w.ShortYr2)
                    firstYear = sd.isValid() && ((sd >= w.ShortSt && sd <= w.ShortEn) || (sd >= w.ShortSt2 && sd <= w.ShortEn2));
                else
                    firstYear = c.FiscalYear() == w.ReportYear;
                // Section 179 and bonus count in full from the first year's first month, so they
                // are added once after the loop. With 500.00 of them, a ratio of 1 and 120.00 of
                // monthly deductions, Current is 620.00.
                if (firstYear && !c.IsAcquired())
                    cur = Cents((c.Sec179only() + c.vBonus()).ToDouble() * annualRatio + cur.ToDouble());
                r.Current = cur;
                r.EndAccum = Cents(r.BegAccum + r.Current);
                net = Cents(r.Cost - r.EndAccum);
                // In the main section any asset with a cost is held to it; in the disposed section
                // this needs prior depreciation.
                const bool firstRule = disposedSection ? Prior > fold : r.Cost > Currency();
                // Keeps the accumulation from passing the cost. Cost 1,000.00, BegAccum 900.00 and
                // Current 120.00 give net -20.00, so EndAccum goes back to 1,000.00 and Current to
                // 100.00.
                if (net < fold && firstRule) {
                    r.EndAccum += net;
                    r.Current += net;
                    net = Currency();
                }
                // Units are ten-thousandths, so 5000 is 0.50. An asset of the main section with no
                // prior depreciation and less than that left is written off: a net of 0.30 goes
                // into EndAccum and Current.
                if (!disposedSection && net != Currency() && std::llabs(net.units) < 5000 && Prior == Currency()) {
                    r.EndAccum += net;
                    r.Current += net;
                    net = Currency();
                }
            }
            // 11.
            r.NetBookValue = net;
            // Comes after the folding above, so stored figures reach the report exactly as they
            // were saved.
            if (hasAdj) {
                r.BegAccum = adj.FieldByName(QStringLiteral("AccumBeg")).AsCurrency();
                r.EndAccum = adj.FieldByName(QStringLiteral("AccumEnd")).AsCurrency();
                r.Current = adj.FieldByName(QStringLiteral("Adj_YTD")).AsCurrency();
                r.NetBookValue = adj.FieldByName(QStringLiteral("Adj_NETBOOKVALUE")).AsCurrency();
            }
            // 12.
            PostRow(*target, r, !toDisposed);
        }
        c.SetReturnDisposals(false);
    }
    adj.Close();
}

// ---------------------------------------------------------------------------- layout texts

QString TdmBookReport::AsOfText() const { return QStringLiteral("As of ") + RptDate; }

QString TdmBookReport::CurrentHeading() const
{
    return AnnualCase ? QStringLiteral("Current  +Bonus +179") : QStringLiteral("YTD Deprec +Bonus +179");
}

QString TdmBookReport::NetHeading() const
{
    return AnnualCase ? QStringLiteral("Net Book Value") : QStringLiteral("YTD Net Book Value");
}

// The annual book reports group alike: the sort's break fields and outer footer.
void TdmBookReport::GroupFields(QString& outer, QString& inner) const
{
    TAnnualGroups groups;
    groups.SortID = fSortID;
    groups.GroupFields(outer, inner);
}

bool TdmBookReport::OuterFooterShown() const
{
    TAnnualGroups groups;
    groups.SortID = fSortID;
    return groups.OuterFooterShown();
}

QString TdmBookReport::KeyText(const QString& field, const QString& value) const
{
    // Trimmed first, so a key made only of spaces also gets the "No ..." wording.
    const QString v = value.trimmed();
    // Which fields hold the department in this sort.
    const bool locIsDept = fSortID == 12 || fSortID == 14 || fSortID == 16;
    const bool grpIsDept = fSortID == 13 || fSortID == 15;
    if (field == QLatin1String("GL_EXPENSE"))
        return v.isEmpty() ? QStringLiteral("No ") + GL_label : v;
    if (field == QLatin1String("Location")) {
        if (v.isEmpty())
            return locIsDept ? QStringLiteral("No Department") : QStringLiteral("No Location");
        return v;
    }
    if (field == QLatin1String("AGroup")) {
        if (v.isEmpty())
            return grpIsDept ? QStringLiteral("No Department") : QStringLiteral("No Group");
        return v;
    }
    // The lookup needs the calculator; once it has been released, the class code itself is
    // returned.
    if (field == QLatin1String("TAX_CLASS") && AssetCalc)
        return AssetCalc->LookUpTaxClass(v).trimmed();
    return v;
}

// Joins both keys when the sort has two levels. With Location as the outer field and GL_EXPENSE as
// the inner, "Plant 1" and an empty account give "Plant 1 > No GL Expense".
QString TdmBookReport::InnerHeader(const QString& outerValue, const QString& innerValue) const
{
    QString outer, inner;
    GroupFields(outer, inner);
    if (outer.isEmpty())
        return KeyText(inner, innerValue);
    return KeyText(outer, outerValue) + QStringLiteral(" > ") + KeyText(inner, innerValue);
}

// ---------------------------------------------------------------------------- layout

namespace {

// One column of the report. The heading, detail lines and totals take their position and width
// from this table, so a changed width moves them all together. The two empty captions are filled
// in by BuildLayout, because their wording depends on the kind of run.
struct NbvCol
{
    const char* Caption;
    const char* Field;
    double Width;
    bool Number;
};
// Asset ID, description, service date, method, life, then the five amounts.
const NbvCol NbvCols[] = {{"Asset ID", "Asset_ID", 16, false},
                          {"Description", "Descript", 40, false},
                          {"Service Date", "Serv_Date", 17, false},
                          {"Method", "Method", 13, false},
                          {"Life", "Life", 9, true},
                          {"Cost", "Cost", 21.6, true},
                          {"Beg. Accum. +Bonus +179", "BegAccum", 21.6, true},
                          {"", "Current", 21.6, true},
                          {"End. Accum. +Bonus +179", "EndAccum", 21.6, true},
                          {"", "NetBookValue", 21.6, true}};
// The columns totalled in the group footers and the grand total; each name must also be in
// NbvCols.
const char* const Amounts[] = {"Cost", "BegAccum", "Current", "EndAccum", "NetBookValue"};

// The left edge is the sum of the widths before it: Cost, at index 5, starts at 16 + 40 + 17 + 13
// + 9 = 95.
double ColLeft(int i)
{
    double x = 0;
    for (int k = 0; k < i; ++k)
        x += NbvCols[k].Width;
    return x;
}

// The name must match exactly, case included. An unknown one gives 0, which puts the component in
// the Asset ID column without any error.
int ColOf(const char* field)
{
    for (int i = 0; i < int(std::size(NbvCols)); ++i)
        if (qstrcmp(NbvCols[i].Field, field) == 0)
            return i;
    return 0;
}

} // namespace

// Runs the whole report and returns true whenever it gets to the end; a failure to open the tables
// leaves as an exception.
bool TdmBookReport::GenerateBookReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                       bool ShortYr1, bool ShortYr2, const QString& Preparer,
                                       const TReportMonths& cboReportMonth, const QString& aRptDate,
                                       const QString& FilterStr, const QString& FilterSql)
{
    FillBookReport(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Preparer, cboReportMonth,
                   aRptDate, FilterStr, FilterSql);
    BuildLayout().Print();
    // Released only after printing, because the group headings call LookUpTaxClass while the pages
    // are being made.
    AssetCalc.reset();
    return true;
}

// Makes a new report on every call. Some texts are copied in now and others are fetched by
// callbacks during printing; those callbacks hold this object and its tables, so both must outlive
// the report.
rep::Report& TdmBookReport::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppBookValueReport4");
    r.DocumentName = QStringLiteral("Net Book Value");
    rl::LetterPortrait(r);
    // The engine fills in page counts when the document is complete, so one pass is enough.
    rl::PrintSettings(r, QStringLiteral("Net Book Value.xls"), false);

    kbmMemTable4.Name = QStringLiteral("ppDBPipelineMAINNBV");
    kbmMemTableSubNBV.Name = QStringLiteral("ppDBPipelineSubNBV");
    kbmMemTableSUBNBVGrandTotal.Name = QStringLiteral("ppDBPipelineSUBNBVGrandTotal");
    r.DataPipeline = &kbmMemTable4;
    rep::TablePipeline* main = &kbmMemTable4;

    // Header.
    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    double y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabel6"), QStringLiteral("ppTitle"),
                                QStringLiteral("ppLabel3"), QStringLiteral("ppLabel41"), QStringLiteral("ppLabel19"),
                                QStringLiteral("ppLabel123"));
    t.Company->Caption = CompanyName;
    t.Title->Caption = QStringLiteral("Net Book Value");
    t.Date->Caption = QStringLiteral("As of ");
    t.Date->OnGetText = [this](rep::Component&, QString& text) { text = AsOfText(); };
    t.Book->Caption = BookSortText;
    t.Preparer->OnGetText = [this](rep::Component&, QString& text) {
        // The preparer chosen in the dialog, not whichever preparer row is current.
        text = rk::PreparedBy(PreparerName);
    };
    t.Filter->Caption = FilterText;
    for (int i = 0; i < int(std::size(NbvCols)); ++i) {
        // The two headings that depend on the run get fixed names, by which they are found again
        // after the loop to set their captions.
        QString name = QStringLiteral("ppLabelCol%1").arg(i);
        if (qstrcmp(NbvCols[i].Field, "Current") == 0)
            name = QStringLiteral("ppLabel47");
        else if (qstrcmp(NbvCols[i].Field, "NetBookValue") == 0)
            name = QStringLiteral("ppLabel49");
        rep::Label& l = rl::AddLabel(head, name, QString::fromLatin1(NbvCols[i].Caption), ColLeft(i), y, NbvCols[i].Width,
                                     NbvCols[i].Number ? Qt::AlignRight : Qt::AlignLeft, true, 7.5, 1);
        l.WordWrap = true;
        l.Height = 10;
        l.Width -= 1.2;   // a little air between wrapped headings
        l.Alignment = (NbvCols[i].Number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom;
    }
    if (auto* l = r.Find<rep::Label>(QStringLiteral("ppLabel47")))
        l->Caption = CurrentHeading();
    if (auto* l = r.Find<rep::Label>(QStringLiteral("ppLabel49")))
        l->Caption = NetHeading();
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 10.5, r.Page.PrintableWidth());
    head.Height = y + 12;

    // Groups: ppGroup17 outer, ppGroup18 inner.
    QString outer, inner;
    GroupFields(outer, inner);
    rep::Group& g17 = r.AddGroup(QStringLiteral("ppGroup17"));
    rep::Group& g18 = r.AddGroup(QStringLiteral("ppGroup18"));
    // For a sort with one level the outer field is empty; the outer footer is then hidden and only
    // the inner group shows.
    g17.SetBreakField(outer);
    g18.SetBreakField(inner);
    // The inner header already prints both keys, so the outer group needs no header of its own.
    g17.Header().Visible = false;
    g17.Header().Height = 0;
    const bool outerFooter = OuterFooterShown();
    g17.Footer().Visible = outerFooter && !outer.isEmpty();
    // A subtotals-only run hides the headers and detail lines but keeps the footers, which name
    // their group themselves.
    g18.Header().Visible = !inner.isEmpty() && !PrintOnlySubtotals;
    g18.Footer().Visible = !inner.isEmpty();

    // Reads the main table's current row at the moment of printing. The callbacks keep copies of
    // it and of the field names, since these locals are gone by then.
    auto valueOf = [main](const QString& field) { return field.isEmpty() ? QString() : main->Value(field).toString(); };
    {
        rep::DBText& first = rl::AddText(g18.Header(), QStringLiteral("ppDBText32"), outer.isEmpty() ? inner : outer, 0, 0, 10);
        first.Visible = false;
        rep::DBText& second = rl::AddText(g18.Header(), QStringLiteral("ppDBText31"), outer.isEmpty() ? QString() : inner, 0, 0, 10);
        second.Visible = false;
        rep::Label& h = rl::AddLabel(g18.Header(), QStringLiteral("ppLabelGroupHeader"), {}, 0, 1, 150, Qt::AlignLeft, true, 8, 1);
        h.OnGetText = [this, valueOf, outer, inner](rep::Component&, QString& text) {
            text = InnerHeader(valueOf(outer), valueOf(inner)).trimmed();
        };
        g18.Header().Height = 5.5;
    }
    // The caption comes as a function and is called during printing, when the group's key is
    // known. The label fills the space to the left of Cost, and the sums stand under their own
    // columns.
    auto footer = [&](rep::Group& g, const QString& prefix, std::function<QString()> caption) {
        rep::Band& f = g.Footer();
        const double x = ColLeft(ColOf("Cost"));
        rl::AddLine(f, prefix + QStringLiteral("Line"), x, 0.3, r.Page.PrintableWidth() - x);
        rep::Label& l = rl::AddLabel(f, prefix + QStringLiteral("Label"), {}, 0, 1, x, Qt::AlignLeft, true, 7.5, 1);
        l.OnGetText = [caption](rep::Component&, QString& text) { text = caption(); };
        for (const char* a : Amounts) {
            const int c = ColOf(a);
            rep::DBCalc& s = rl::AddSum(f, prefix + QLatin1String(a), QLatin1String(a), ColLeft(c), 1, NbvCols[c].Width);
            // Ties each sum to its own group, so the inner and outer totals start again
            // independently.
            s.ResetGroup = &g;
        }
        f.Height = 6;
    };
    footer(g18, QStringLiteral("ppGroup18Footer"), [this, valueOf, outer, inner] {
        return InnerHeader(valueOf(outer), valueOf(inner)).trimmed() + QStringLiteral(" Total:");
    });
    footer(g17, QStringLiteral("ppGroup17Footer"),
           [this, valueOf, outer] { return KeyText(outer, valueOf(outer)).trimmed() + QStringLiteral(" Total:"); });

    // Detail.
    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4;
    det.Visible = !PrintOnlySubtotals;
    for (int i = 0; i < int(std::size(NbvCols)); ++i) {
        const NbvCol& c = NbvCols[i];
        QString fmt;
        if (c.Number)
            fmt = qstrcmp(c.Field, "Life") == 0 ? QStringLiteral("#0.0") : QStringLiteral("#,#.00");
        else if (qstrcmp(c.Field, "Serv_Date") == 0)
            fmt = QStringLiteral("mm/dd/yyyy");
        rep::DBText& d = rl::AddText(det, QStringLiteral("ppDBTextNBV_%1").arg(QLatin1String(c.Field)),
                                     QLatin1String(c.Field), ColLeft(i), 0, c.Width,
                                     c.Number ? Qt::AlignRight : Qt::AlignLeft, fmt);
        // An amount of zero is printed, not left blank; Life keeps the default.
        if (c.Number && qstrcmp(c.Field, "Life") != 0)
            d.BlankWhenZero = false;
    }
    // Looked up once here and held by the callback, which runs for every detail line.
    auto* idText = r.Find<rep::DBText>(QStringLiteral("ppDBTextNBV_Asset_ID"));
    auto* descText = r.Find<rep::DBText>(QStringLiteral("ppDBTextNBV_Descript"));
    det.BeforePrint = [main, idText, descText](rep::Band&) {
        // Partial disposals print their ID and description in italics.
        const bool italic = main->Value(QStringLiteral("Partial")).toInt() == 1;
        idText->Font.setItalic(italic);
        descText->Font.setItalic(italic);
    };

    // Summary: the disposed assets, then the grand total.
    rep::Band& sum = r.Band(rep::BandType::Summary);
    sum.Height = 12;
    {
        rep::SubReport& sub = sum.Add<rep::SubReport>(QStringLiteral("ppSubReportSubNBV"));
        sub.Top = 1;
        sub.Width = r.Page.PrintableWidth();
        rep::Layout& l = sub.Report();
        l.Name = QStringLiteral("ppChildReportSubNBV");
        l.DataPipeline = &kbmMemTableSubNBV;
        // Decided now from the row count, so the tables have to be filled before the layout is
        // built.
        l.Visible = kbmMemTableSubNBV.RowCount() > 0;
        rep::Band& title = l.Band(rep::BandType::Title);
        rl::AddLabel(title, QStringLiteral("ppLabelDisposedAssets"), QStringLiteral("Disposed Assets"), 0, 2, 80,
                     Qt::AlignLeft, true, 8.5, 1);
        title.Height = 7;
        rep::Band& d = l.Band(rep::BandType::Detail);
        d.Height = 4;
        d.Visible = !PrintOnlySubtotals;
        // Current is the only amount shown for disposed assets, which agrees with the grand total,
        // where it is the only one they add to.
        for (const char* f : {"Asset_ID", "Descript", "Serv_Date", "Method", "Life", "Current"}) {
            const int c = ColOf(f);
            QString fmt;
            if (NbvCols[c].Number)
                fmt = qstrcmp(f, "Life") == 0 ? QStringLiteral("#0.0") : QStringLiteral("#,#.00");
            else if (qstrcmp(f, "Serv_Date") == 0)
                fmt = QStringLiteral("mm/dd/yyyy");
            rl::AddText(d, QStringLiteral("ppDBTextSub_%1").arg(QLatin1String(f)), QLatin1String(f), ColLeft(c), 0,
                        NbvCols[c].Width, NbvCols[c].Number ? Qt::AlignRight : Qt::AlignLeft, fmt);
        }
        rep::Band& s = l.Band(rep::BandType::Summary);
        const int cc = ColOf("Current");
        rl::AddLine(s, QStringLiteral("ppLineSubNBV"), ColLeft(cc), 0.3, NbvCols[cc].Width);
        rl::AddLabel(s, QStringLiteral("ppLabelSubNBVTotal"), QStringLiteral("Disposed Assets Depreciation Total"), 0, 1,
                     ColLeft(cc), Qt::AlignLeft, true, 7.5, 1);
        rl::AddSum(s, QStringLiteral("ppDBCalcSubNBVCurrent"), QStringLiteral("Current"), ColLeft(cc), 1, NbvCols[cc].Width);
        s.Height = 7;
    }
    {
        rep::SubReport& sub = sum.Add<rep::SubReport>(QStringLiteral("ppSubReportGrandTotal"));
        sub.Top = 6;
        sub.Width = r.Page.PrintableWidth();
        rep::Layout& l = sub.Report();
        l.Name = QStringLiteral("ppChildReportGrandTotal");
        // This table has a row for every posted line of both sections, so its sums cover the whole
        // report. The detail band stays hidden because the rows are there only to be added up.
        l.DataPipeline = &kbmMemTableSUBNBVGrandTotal;
        rep::Band& d = l.Band(rep::BandType::Detail);
        d.Visible = false;
        d.Height = 0;
        rep::Band& s = l.Band(rep::BandType::Summary);
        const double x = ColLeft(ColOf("Cost"));
        rl::AddLine(s, QStringLiteral("ppLineGrandTotal"), x, 0.5, r.Page.PrintableWidth() - x, true);
        rl::AddLabel(s, QStringLiteral("ppLabelGrandTotal"), QStringLiteral("Grand Total:"), 0, 1.8, x, Qt::AlignLeft,
                     true, 8, 1);
        for (const char* a : Amounts) {
            const int c = ColOf(a);
            rl::AddSum(s, QStringLiteral("ppDBCalcGrand%1").arg(QLatin1String(a)), QLatin1String(a), ColLeft(c), 1.8,
                       NbvCols[c].Width);
        }
        s.Height = 7;
    }

    // Font sizes of the components tagged 1 and 2.
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    return r;
}
