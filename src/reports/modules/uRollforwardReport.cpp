/*
 * Works out one row of cost and depreciation figures per asset, partial disposal and project for a
 * single book and year, then lays those rows out as a grouped landscape report. The fill step sets
 * up the calculator, fixes the year and period dates, selects the assets and appends rows to the
 * memory table. The layout step binds headings, detail texts, subtotals and the grand total to
 * that table through one shared column list. Filling has to come first, because the layout copies
 * the header texts and asks the grouping object for its break fields while it is built.
 */
#include "reports/modules/uRollforwardReport.h"

#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "engine/uOzraConst.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportNames.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"

#include <QSet>

#include <iterator>

using tdb::Currency;

namespace {

// Indexed by the book number held to 0 to 5, so the order must stay that of the books.
const char* const PriorColumns[] = {"PRIOR_TAX", "PRIOR_AMT", "PRIOR_FIN", "PRIOR_ACE", "PRIOR_ST", "PRIOR_OT"};

// Amounts carry four decimals; this brings a computed one to whole cents.
Currency Cents(Currency c) { return RoundToCents(c.ToDouble()); }
// A ratio of exactly 1 returns the amount untouched, which spares it the trip through a double.
Currency Times(Currency c, double ratio) { return ratio == 1.0 ? c : Currency::FromDouble(c.ToDouble() * ratio); }
// Dates before 1900 stand for "never set" and count as empty, like invalid ones.
bool IsEmptyDate(const QDate& d) { return !d.isValid() || d.year() < 1900; }
// The first ten characters are the date, so a time part is dropped. Text that does not parse gives
// an invalid date, which IsEmptyDate reports as empty.
QDate IsoToDate(const QVariant& v) { return QDate::fromString(v.toString().left(10), Qt::ISODate); }

// These names must match the Field names in RfCols from the fourth column on, since the detail
// texts and sums find their amounts by name.
const char* const Amounts[] = {"BegCost",    "IncDec",    "DecCost",  "OtherIncDec", "EndCost",     "BegAccum",
                               "AnnualDepr", "AccumDisp", "EndAccum", "NetBookValue"};

// Widths are in millimetres. The layout treats the first three columns as text and those from
// index 3 on as amounts that are right-aligned and summed, so a new text column means changing
// that index too.
struct RfCol
{
    const char* Caption;
    const char* Field;
    double Width;
};
// Landscape Letter: 266.7 mm of printable width.
// The cost an asset brings in the year and the cost a disposal takes off have columns of their
// own, so that an asset bought and sold in one year shows both.
const RfCol RfCols[] = {{"Asset ID", "Asset_ID", 14},
                        {"Description", "Descript", 41.2},
                        {"Service Date", "Serv_Date", 16.5},
                        {"Beginning Cost", "BegCost", 19.5},
                        {"Increase (Acquisitions)", "IncDec", 19.5},
                        {"Decrease (Disposals)", "DecCost", 19.5},
                        {"Other Increase (Decrease)", "OtherIncDec", 19.5},
                        {"Ending Cost", "EndCost", 19.5},
                        {"Beginning Accum.", "BegAccum", 19.5},
                        {"Annual Depreciation", "AnnualDepr", 19.5},
                        {"Accum. on Disposals", "AccumDisp", 19.5},
                        {"Ending Accum.", "EndAccum", 19.5},
                        {"Ending Net Book Value", "NetBookValue", 19.5}};

// Column 3, the first amount, starts at 14 + 41.2 + 16.5 = 71.7 mm; ten amounts of 19.5 mm then
// fill the line to 266.7 mm.
double ColLeft(int i) { return rk::LeftEdge(RfCols, size_t(i)); }

} // namespace

// The order of the AddField calls is the row format: AppendRow passes its twenty values by
// position. A field added or moved here needs the same change there.
TdmRollforward::TdmRollforward()
{
    using rep::ValueKind;
    kbmMemTableRf.AddField(QStringLiteral("Asset_ID"));
    kbmMemTableRf.AddField(QStringLiteral("Descript"));
    kbmMemTableRf.AddField(QStringLiteral("Serv_Date"), ValueKind::Date);
    for (const char* a : Amounts)
        kbmMemTableRf.AddField(QLatin1String(a), ValueKind::Number);
    for (const char* n : {"Location", "AGroup", "TAX_CLASS"})
        kbmMemTableRf.AddField(QLatin1String(n));
    kbmMemTableRf.AddField(QStringLiteral("Year"), ValueKind::Number);
    kbmMemTableRf.AddField(QStringLiteral("GL_EXPENSE"));
    kbmMemTableRf.AddField(QStringLiteral("AMT_TYPE"));
    kbmMemTableRf.AddField(QStringLiteral("Partial"), ValueKind::Number);
}

// Defined here, where the report and calculator types are complete; the header only
// forward-declares them, and unique_ptr needs the full type to delete them.
TdmRollforward::~TdmRollforward() = default;

// Builds the rows in three passes over shared state: dates and period, the asset selection, then
// the loop that moves the calculator from asset to asset and calls addRow for whatever it
// currently stands on. Throws when the report tables cannot be opened.
void TdmRollforward::FillRollforward(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                     bool ShortYr1, bool ShortYr2, const QString& Preparer,
                                     const TReportMonths& cboReportMonth, const QString& aRptDate,
                                     const QString& FilterStr, const QString& FilterSql)
{
    (void)cboReportMonth;
    // 1. Set-up as for the net book value report.
    RptDate = TdmBookReport::FixLeapDay(aRptDate);
    PreparerName = Preparer;
    FilterText = FilterStr;
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    TAssetCalc& c = *AssetCalc;
    // With partials not shown, the calculator treats an asset and its disposed shares as one, and
    // the loop below adds no rows for the shares.
    c.SetCombinedAsset(!ShowPartials);
    c.SetIncludeCIP(IncludeCIP);
    c.SetPartialDisposals(true);
    // The grouping object is given the calculator's pointer, so it has to be started again
    // whenever a new calculator is made.
    Groups.Start(SortID, &c);
    const QString glColumn = Groups.GLColumn();
    if (!c.OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    const TAnnualYear fy = ReadAnnualYear(c);
    CompanyName = fy.Company;

    // 2.
    QDate fyStart = rk::DayIn(ReportYear, fy.FsMonth, fy.FsDay);
    // A fiscal company's year ends in the next calendar year: for report year 2023 and a year from
    // July to June, the dates are 1 July 2023 and 30 June 2024.
    QDate fyEnd = rk::DayIn(fy.Fiscal ? ReportYear + 1 : ReportYear, fy.FeMonth, fy.FeDay);
    // The dates of the year as the tax-year rule numbers it.
    const TTaxCalendar cal = TTaxCalendar::Of(*c.ClientTable());
    // The dates from the tax-year rule win when both are valid; otherwise the ones built from the
    // company's start and end days stand.
    if (QDate s, e; (TaxYearDates(*c.ClientTable(), ReportYear, s, e), s.isValid() && e.isValid())) {
        fyStart = s;
        fyEnd = e;
    }
    // The last day of the report's fiscal month (the fiscal year's end for the twelfth).
    int rmMonth = std::clamp(ReportMonth, 1, 12), rmYear = ReportYear;
    c.GetRealMonthYear(rmMonth, rmYear);
    // Capped at the year's end, because a fiscal year may close before the last day of its final
    // month.
    const QDate rmEnd = std::min(fyEnd, QDate(rmYear, rmMonth, QDate(rmYear, rmMonth, 1).daysInMonth()));
    // The report's period: the fiscal year (or the short year of a short-year run) up to the
    // end of the report month. A disposal in it takes the cost off the book; one after it
    // (later in the calendar year, or in the next fiscal year) leaves the asset on the book.
    QDate periodStart = fyStart, periodEnd = rmEnd;
    if (ShortYr1 || ShortYr2) {
        const QDate s = ShortYr1 ? fy.ShortSt : fy.ShortSt2, e = ShortYr1 ? fy.ShortEn : fy.ShortEn2;
        if (s.isValid() && e.isValid()) {
            // A short year replaces the period but not fyStart and fyEnd, which still bound the
            // asset selection. Without both short-year dates the period stays the fiscal year's.
            periodStart = s;
            periodEnd = std::min(e, rmEnd);
        }
    }
    // Both ends count, and an empty date is never in the period.
    auto disposedInPeriod = [&](const QDate& d) { return !IsEmptyDate(d) && periodStart <= d && d <= periodEnd; };
    BookSortText = c.BookName() + QStringLiteral(" Book, Sort by ") + GetSortCaption(SortID);

    // 3.
    tdb::Database& db = *c.Database();
    // A copy, so the caller's filter values stay as given. The filter condition must not use the
    // names rfStart and rfEnd for its own parameters.
    tdb::Params p = FilterParams;
    p.Set(QStringLiteral("rfStart"), IsoDate(fyStart));
    p.Set(QStringLiteral("rfEnd"), IsoDate(fyEnd));
    // Three conditions narrow the caller's filter: not disposed of before the year began, not
    // placed in service after it ended, and not expensed. The bounds are the whole year's, so an
    // asset disposed of after the report month is still selected and stays on the book.
    QString where = FilterSql;
    where = AndCondition(where, QStringLiteral("(") + DateEmpty("DISP_DATE") + QStringLiteral(" or DISP_DATE >= :rfStart)"));
    where = AndCondition(where, QStringLiteral("(") + DateEmpty("SERV_DATE") + QStringLiteral(" or SERV_DATE <= :rfEnd)"));
    where = AndCondition(where, QStringLiteral("(EXPENSED is null or EXPENSED = 0)"));
    // The loop reads these four columns by position. The order comes from the calculator's sort,
    // which has to keep the rows of a group together for the group breaks to work.
    const auto assets =
        db.Rows(AssetsWithServOrAcq(QStringLiteral("ASSET_ID, SERV_DATE, DISP_DATE, FISCALYR")) + where + c.GetOrderBy(), p);

    const int book = std::clamp(BookType, 0, 5);
    // One query serves the whole run: it is closed, given new parameters and reopened per asset.
    // It stays open while addRow runs, because addRow reads the adjustment from its current row.
    tdb::Query adj(&db);
    adj.ReadOnly = true;
    adj.SetSQL(QStringLiteral("select * from tblAdjustmentsCalc where asset_id = :id and Adj_Calc_Year = :y and "
                              "Adj_Calc_Month = 12 and book = :b order by adj_calc_date"));

    // The few assets with stored adjustments for the year's end, read once.
    QSet<QString> adjusted;
    // Ids are kept in lower case and looked up the same way, so case differences between the
    // tables do not matter. Assets not in the set skip the adjustment query.
    for (const QVariantList& a : db.Rows(QStringLiteral("select distinct asset_id from tblAdjustmentsCalc where "
                                                        "Adj_Calc_Year = :y and Adj_Calc_Month = 12 and book = :b"),
                                         {{"y", ReportYear}, {"b", BookType}}))
        adjusted.insert(a.value(0).toString().toLower());

    // Rows are appended, so a second fill without this would add to the first.
    kbmMemTableRf.Clear();
    // Just under a cent: a remaining book value below this is treated as a rounding rest and moved
    // into the depreciation.
    const Currency fold = Currency::FromDouble(0.0090);

    // One row of the asset, a partial disposal of it or a project.
    struct AssetValues
    {
        // The asset's own dates and year, which decide whether it was acquired even on the row of
        // a disposed share. A project passes an empty one.
        QDate Serv, Disp;
        int FiscalYr = 0;
    };
    // Takes its figures from the calculator's current position, so the caller must have set the
    // asset, the disposal or the project before calling. The flags choose between the whole
    // asset's values and the disposed share's.
    auto addRow = [&](const AssetValues& a, bool partial, bool project, Currency Prior, bool hasAdj) {
        // The asset's own disposal date for its row, the share's for a partial disposal.
        const QDate rowDisp = project ? QDate() : partial ? c.DisposedDate() : a.Disp;
        QString location = c.LocationOrGL(), group = c.Group();
        // When the sort groups by department, the department takes the place of the location or
        // the group, so the break field holds the value the rows are sorted on.
        if (Groups.LocationIsDepartment())
            location = c.Department();
        else if (Groups.GroupIsDepartment())
            group = c.Department();
        const QDate rowServ = c.Serv_Date();
        // 7.
        const Currency rowCost = partial ? c.DisposedCost() : c.Cost();
        Currency BegCost = rowCost;
        // A disposed share scales the asset's accumulation and yearly depreciation by its own
        // ratios; the asset's row uses the book's.
        const double begRatio = partial ? c.DisposedRatio() : c.BookRatio();
        const double annualRatio = partial ? c.DisposedAnnualRatio() : c.AnnualRatio();
        // 8.
        Currency BegAccum = Currency::FromDouble(c.Beg179().ToDouble() * begRatio);
        Currency AnnualDepr = Cents(Times(c.GetCur179Ex(true), annualRatio));
        // 9.
        const bool sl = c.Method().trimmed().compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0;
        // In the last year of a straight-line asset, the depreciation is what is left of the cost,
        // which absorbs earlier rounding. A cost of 1,000.00 with 900.03 accumulated gives 99.97;
        // with 1,000.00 or more accumulated it gives zero.
        if (c.EndOfLife() && Prior > Currency() && sl)
            AnnualDepr = rowCost <= BegAccum ? Currency() : rowCost - BegAccum;
        // 10. Acquisition or disposal, from the asset's own values. An asset placed in service in
        // the year and disposed of in it is both: its cost comes in and goes out again.
        bool acquisition = project;
        if (!acquisition) {
            bool disposalYear = false;
            int dispFy = 0;
            if (!IsEmptyDate(a.Disp))
                dispFy = cal.TaxYearOf(a.Disp);
            auto within = [](const QDate& d, const QDate& s, const QDate& e) {
                return !IsEmptyDate(d) && s.isValid() && e.isValid() && s <= d && d <= e;
            };
            // A short-year run compares dates with the short year, since a year number cannot tell
            // two short years apart. Otherwise the stored fiscal year and the tax year of the
            // disposal are compared with the report year.
            if (ShortYr1 || ShortYr2) {
                const QDate s = ShortYr1 ? fy.ShortSt : fy.ShortSt2, e = ShortYr1 ? fy.ShortEn : fy.ShortEn2;
                acquisition = within(a.Serv, s, e);
                disposalYear = within(a.Disp, s, e);
            } else {
                disposalYear = !IsEmptyDate(a.Disp) && dispFy == ReportYear;
                acquisition = a.FiscalYr == ReportYear;
            }
            // The calculator is asked only when neither test matched. An asset disposed of in the
            // year but acquired earlier is left out, so its cost stays in the beginning column.
            if (!acquisition && !disposalYear)
                acquisition = c.IsAcquired();
        }
        Currency IncDec, DecCost, EndCost;
        // Placed in service before the calendar year the report year begins in: on the book before.
        if (acquisition && !(!IsEmptyDate(rowServ) && rowServ.year() < fyStart.year())) {
            // The cost moves from the beginning column to the increase and is never in both, or
            // the ending cost would count it twice.
            IncDec = BegCost;
            BegCost = Currency();
        }
        // Tests the row's own disposal date, so a share sold in the period goes off the book while
        // the rest of its asset stays.
        const bool disposed = disposedInPeriod(rowDisp);
        if (disposed)
            DecCost = Currency() - rowCost;
        // The disposal is negative, so the columns simply add. A 5,000 asset bought and sold in
        // the period gives 0 + 5,000 - 5,000 = 0; one bought earlier gives 5,000 + 0 - 5,000 = 0.
        EndCost = BegCost + IncDec + DecCost;
        Currency OtherIncDec;
        // 11.
        Currency EndAccum = Cents(Times(c.End179(), annualRatio));
        Currency net = rowCost - EndAccum;
        // Also catches accumulation above cost. With a cost of 1,000.00 and 1,000.01 accumulated,
        // net is -0.01: the ending accumulation drops to 1,000.00, the year's depreciation drops
        // by a cent and the net book value becomes zero. It needs a prior amount, so an asset
        // without one keeps its figures.
        if (net < fold && Prior > fold) {
            EndAccum += net;
            AnnualDepr += net;
            net = Currency();
        }
        Currency NetBookValue = net;
        // 12. Whatever brought the row onto the book, a disposal in the period takes it off.
        if (disposed) {
            // Clearing this makes AccumDisp below come out negative: with 800 at the beginning and
            // 100 for the year, it is 0 - 800 - 100 = -900.
            EndAccum = Currency();
            NetBookValue = Currency();
        }
        // 13.
        if (hasAdj) {
            // A stored adjustment replaces the computed amounts, so the ending cost and net book
            // value are then the stored figures and not the results of the sums above.
            auto f = [&](const char* n) { return adj.FieldByName(QLatin1String(n)).AsCurrency(); };
            BegCost = f("BeginingCost");
            IncDec = f("Increase");
            DecCost = Currency();
            EndCost = f("EndingCost");
            BegAccum = f("BeginingAccum");
            AnnualDepr = f("ADJ_ANNUAL");
            OtherIncDec = f("IncreaseOther");
            EndAccum = f("EndingAccum");
            NetBookValue = f("EndingNBV");
        }
        // The accumulation a disposal takes off the book, so that the accumulation adds
        // across as the cost does.
        const Currency AccumDisp = disposed ? EndAccum - BegAccum - AnnualDepr : Currency();
        // 14.
        kbmMemTableRf.AppendRow({c.AssetID(), c.Description().left(35),
                                 IsEmptyDate(rowServ) ? QVariant() : QVariant(rowServ), BegCost.ToDouble(),
                                 IncDec.ToDouble(), DecCost.ToDouble(), OtherIncDec.ToDouble(), EndCost.ToDouble(), BegAccum.ToDouble(),
                                 AnnualDepr.ToDouble(), AccumDisp.ToDouble(), EndAccum.ToDouble(), NetBookValue.ToDouble(), location.left(20),
                                 group.left(20), c.TaxClass().left(20), rk::YearOfDate(rowServ, c.FiscalYear()), c.GetGL(glColumn).left(20),
                                 c.AMT().left(60), (partial || project) ? 1 : 0});
    };

    // 4.
    for (const QVariantList& row : assets) {
        const QString id = row.value(0).toString();
        AssetValues a;
        a.Serv = IsoToDate(row.value(1));
        a.Disp = IsoToDate(row.value(2));
        a.FiscalYr = row.value(3).toInt();
        // The asset's own row is built first, so disposal mode is off before the asset is set.
        c.SetReturnDisposals(false);
        c.SetAssetID(id);
        c.SetReportMonth(ReportMonth);
        // Read after SetAssetID, since the table has to stand on this asset. The same prior amount
        // is handed to the rows of its disposed shares.
        const Currency Prior = c.AssetTable()->FieldByName(QLatin1String(PriorColumns[book])).AsCurrency();
        const int partials = c.GetPartialDisposalsCount();
        adj.Close();
        bool hasAdj = false;
        if (adjusted.contains(id.toLower())) {
            adj.SetParam(QStringLiteral("id"), id);
            adj.SetParam(QStringLiteral("y"), ReportYear);
            adj.SetParam(QStringLiteral("b"), BookType);
            adj.Open();
            hasAdj = !adj.IsEmpty();
        }
        // 5. The asset, then each of its partial disposals, one or many alike. A partial
        // disposal made before the fiscal year began is no longer on the book and gets no row.
        addRow(a, false, false, Prior, hasAdj);
        // PartialDisposalsFirst comes last in the test because it also moves the calculator to the
        // first share; the loop below starts from that position.
        if (c.CombinedAsset() || partials == 0 || !c.PartialDisposalsFirst())
            continue;
        c.SetReturnDisposals(true);
        do {
            const QDate dd = c.DisposedDate();
            // A share disposed of after the period still gets a row, with its cost on the book,
            // and one without a date gets none. Stored adjustments belong to the asset's row,
            // hence the false.
            if (!IsEmptyDate(dd) && dd >= periodStart)
                addRow(a, true, false, Prior, false);
        } while (c.PartialDisposalsNext());
        c.SetReturnDisposals(false);
    }
    // Projects under construction, after the last asset.
    if (IncludeCIP && c.AnyCIP(true)) {
        // Projects are walked with the same first and next calls as partial disposals, once
        // AnyCIP(true) has switched the calculator to them. They have no prior amount and always
        // count as acquisitions.
        for (bool more = c.PartialDisposalsFirst(); more; more = c.PartialDisposalsNext())
            addRow(AssetValues{}, false, true, Currency(), false);
        // Switches the calculator back from projects.
        c.AnyCIP(false);
    }
    adj.Close();
}

// Fills, lays out and prints in that order. The calculator is released only after printing,
// because the group captions are worked out while the pages print and the grouping object was
// given its pointer. An error thrown while filling passes to the caller.
bool TdmRollforward::GenerateRollforwardReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                               bool ShortYr1, bool ShortYr2, const QString& Preparer,
                                               const TReportMonths& cboReportMonth, const QString& aRptDate,
                                               const QString& FilterStr, const QString& FilterSql)
{
    FillRollforward(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Preparer, cboReportMonth,
                    aRptDate, FilterStr, FilterSql);
    BuildLayout().Print();
    AssetCalc.reset();
    return true;
}

// Replaces any earlier report, so references to the old one end here; the object owns the new one.
// Headings, details, subtotals and grand total all run over RfCols, which keeps them lined up.
rep::Report& TdmRollforward::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppRollforwardReport");
    r.DocumentName = QStringLiteral("Annual Rollforward");
    rl::LetterPortrait(r);
    r.Page.PaperOrientation = rep::Orientation::Landscape;
    rl::PrintSettings(r, QStringLiteral("Annual Rollforward.xls"), false);
    kbmMemTableRf.Name = QStringLiteral("ppPipelineRf");
    r.DataPipeline = &kbmMemTableRf;
    rep::TablePipeline* rf = &kbmMemTableRf;
    // Read after the page is turned to landscape; before that it would be the portrait width.
    const double w = r.Page.PrintableWidth();

    // Header.
    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    double y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabelCompany"), QStringLiteral("ppLabel102"),
                                QStringLiteral("ppLabel103"), QStringLiteral("ppLabel106"), QStringLiteral("ppLabelPreparer"),
                                QStringLiteral("ppLabel122"));
    t.Company->Caption = CompanyName;
    t.Title->Caption = QStringLiteral("Annual Fixed Asset Rollforward");
    t.Date->Caption = QStringLiteral("For the Year Ended ") + RptDate;
    t.Book->Caption = BookSortText;
    t.Preparer->Caption = rk::PreparedBy(PreparerName);
    t.Filter->Caption = FilterText;
    for (int i = 0; i < int(std::size(RfCols)); ++i) {
        const bool number = i >= 3;
        rep::Label& l = rl::AddLabel(head, QStringLiteral("ppLabelRfCol%1").arg(i), QString::fromLatin1(RfCols[i].Caption),
                                     ColLeft(i), y, RfCols[i].Width - 1.2, number ? Qt::AlignRight : Qt::AlignLeft, true,
                                     7.5, 1);
        // Captions wrap and sit at the bottom of their box, so short and long headings both end
        // just above the rule at y + 10.8.
        l.WordWrap = true;
        l.Height = 10.4;   // "Other Increase (Decrease)" takes three lines
        l.Alignment = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom;
    }
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 10.8, w);
    head.Height = y + 12.3;

    // Groups: ppGroup11 outer (footer only), ppGroup12 inner (header and footer).
    QString outer, inner;
    // Either name can come back empty, for a sort with fewer group levels; the bands of an empty
    // level are hidden below.
    Groups.GroupFields(outer, inner);
    // The outer group is added before the inner one, which nests the inner group inside it.
    rep::Group& g11 = r.AddGroup(QStringLiteral("ppGroup11"));
    rep::Group& g12 = r.AddGroup(QStringLiteral("ppGroup12"));
    g11.SetBreakField(outer);
    g12.SetBreakField(inner);
    g11.Header().Visible = false;
    g11.Header().Height = 0;
    g11.Footer().Visible = Groups.OuterFooterShown() && !outer.isEmpty();
    // With subtotals only, the group header and the detail rows go, while the footers with their
    // totals stay.
    g12.Header().Visible = !inner.isEmpty() && !PrintOnlySubtotals;
    g12.Footer().Visible = !inner.isEmpty();
    // Reads the row the table stands on when called, so the captions follow the printing.
    auto valueOf = [rf](const QString& field) { return field.isEmpty() ? QString() : rf->Value(field).toString(); };
    {
        rep::DBText& first = rl::AddText(g12.Header(), QStringLiteral("ppDBText63"), outer.isEmpty() ? inner : outer, 0, 0, 10);
        first.Visible = false;
        rep::DBText& second = rl::AddText(g12.Header(), QStringLiteral("ppDBText62"), outer.isEmpty() ? QString() : inner, 0, 0, 10);
        second.Visible = false;
        rep::Label& h = rl::AddLabel(g12.Header(), QStringLiteral("ppLabelRfGroupHeader"), {}, 0, 1, 150, Qt::AlignLeft, true, 8, 1);
        // Runs while printing, after this method has returned, so the field names are captured by
        // value. The object itself must outlive the report's printing.
        h.OnGetText = [this, valueOf, outer, inner](rep::Component&, QString& text) {
            text = Groups.InnerText(valueOf(outer), valueOf(inner)).trimmed();
        };
        g12.Header().Height = 5.5;
    }
    // Shared by both group footers. The label takes the width of the three text columns and the
    // sums stand under their amounts.
    auto footer = [&](rep::Group& g, const QString& prefix, std::function<QString()> caption) {
        rep::Band& f = g.Footer();
        const double x = ColLeft(3);
        rl::AddLine(f, prefix + QStringLiteral("Line"), x, 0.3, w - x);
        rep::Label& l = rl::AddLabel(f, prefix + QStringLiteral("Label"), {}, 0, 1, x, Qt::AlignLeft, true, 7.5, 1);
        l.OnGetText = [caption](rep::Component&, QString& text) { text = caption(); };
        for (int i = 3; i < int(std::size(RfCols)); ++i) {
            rep::DBCalc& s = rl::AddSum(f, prefix + QLatin1String(RfCols[i].Field), QLatin1String(RfCols[i].Field),
                                        ColLeft(i), 1, RfCols[i].Width);
            // Restarts the sum with each group; without it the subtotals would run on through the
            // report.
            s.ResetGroup = &g;
            s.BlankWhenZero = false;
        }
        f.Height = 6;
    };
    footer(g12, QStringLiteral("ppGroup12Footer"), [this, valueOf, outer, inner] {
        return Groups.InnerText(valueOf(outer), valueOf(inner)).trimmed() + QStringLiteral(" Total:");
    });
    footer(g11, QStringLiteral("ppGroup11Footer"),
           [this, valueOf, outer] { return Groups.KeyText(outer, valueOf(outer)).trimmed() + QStringLiteral(" Total:"); });

    // Detail.
    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4;
    det.Visible = !PrintOnlySubtotals;
    for (int i = 0; i < int(std::size(RfCols)); ++i) {
        const bool number = i >= 3;
        // Amounts get two decimals, the service date its picture, and the other two columns print
        // as they are.
        QString fmt = number ? QStringLiteral("#,#.00") : (i == 2 ? QStringLiteral("mm/dd/yyyy") : QString());
        rep::DBText& d = rl::AddText(det, QStringLiteral("ppDBTextRf_%1").arg(QLatin1String(RfCols[i].Field)),
                                     QLatin1String(RfCols[i].Field), ColLeft(i), 0, RfCols[i].Width - (number ? 0 : 1),
                                     number ? Qt::AlignRight : Qt::AlignLeft, fmt);
        d.BlankWhenZero = false;
    }
    // Found by the names built in the loop above, so renaming these two fields in RfCols means
    // renaming them here.
    auto* idText = r.Find<rep::DBText>(QStringLiteral("ppDBTextRf_Asset_ID"));
    auto* descText = r.Find<rep::DBText>(QStringLiteral("ppDBTextRf_Descript"));
    det.BeforePrint = [rf, idText, descText](rep::Band&) {
        // Partial disposals and projects print their ID and description in italics.
        const bool italic = rf->Value(QStringLiteral("Partial")).toInt() == 1;
        // Set on each row, both on and off, because the same two texts print the whole detail and
        // would otherwise stay italic after the first partial disposal.
        idText->Font.setItalic(italic);
        descText->Font.setItalic(italic);
    };

    // Summary: the grand total.
    rep::Band& sum = r.Band(rep::BandType::Summary);
    const double x = ColLeft(3);
    rl::AddLine(sum, QStringLiteral("ppLineGrandTotal"), x, 0.5, w - x, true);
    rl::AddLabel(sum, QStringLiteral("ppLabelGrandTotal"), QStringLiteral("Grand Total:"), 0, 1.8, x, Qt::AlignLeft, true, 8, 1);
    for (int i = 3; i < int(std::size(RfCols)); ++i) {
        // No reset group is set, so these sums run over the whole report.
        rep::DBCalc& s = rl::AddSum(sum, QStringLiteral("ppDBCalcGrand%1").arg(QLatin1String(RfCols[i].Field)),
                                    QLatin1String(RfCols[i].Field), ColLeft(i), 1.8, RfCols[i].Width);
        s.BlankWhenZero = false;
    }
    sum.Height = 7;

    // Comes last, when the components exist for the sizes to apply to. Without application data
    // the sizes set above remain.
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    return r;
}
