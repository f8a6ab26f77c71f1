// The two reports laid out in the options dialog, the depreciation summary (0) and the
// acquisitions report (1), and the acquisitions journal entry (-1): their work tables,
// their walks over the calculator and their layouts.
#include "reports/uReportSetup.h"
#include "reports/uReportSetupLayouts.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "engine/AssetCalc.h"
#include "engine/uOzraConst.h"
#include "engine/uTaxYear.h"
#include "platform/data/Field.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/report/Pipeline.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/modules/uTotalsCalculator.h"
#include "reports/uReportControls.h"
#include "reports/uReportNames.h"
#include "reports/uReportSql.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "store/uSchema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

using tdb::Currency;

namespace {

// Builds the rows behind the depreciation summary, the acquisitions report and the acquisitions
// journal entry, then hands them to the print layouts. The two Gen methods read the dialog, build
// the filter and call a Calc method, which sets up a TAssetCalc, selects asset ids by SQL and
// walks the calculator over them and then over the CIP projects. Summary rows go into the
// in-memory Summary pipeline. Acquisition rows go into MEMORY.Activity through ActivityInsert,
// whose SQL must be set before CalcActivity runs. A negative ReportNumber sums those rows into
// MEMORY.JEReport.
const char* const kSummaryBookSuffixes[] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

Currency Cents(double d) { return RoundToCents(d); }
double Num(Currency c) { return c.ToDouble(); }
// A date before 1900 counts as empty as well as an invalid one: 1899-12-30 is no date, 1900-01-01
// is a real one. Callers then store NULL in its place.
bool IsEmptyDate(const QDate& d) { return !d.isValid() || d.year() < 1900; }

struct ClassInfo { QString Description, Category; };

// The key is the class code trimmed and in upper case, so a lookup must fold its code the same
// way. If a code occurs twice, the later record replaces the earlier. An inactive table gives an
// empty map, and the rows then show the asset's own class text with no tax group. The walk moves
// the cursor of the shared table.
QHash<QString, ClassInfo> TaxClasses()
{
    QHash<QString, ClassInfo> out;
    ZelqData()->EnsureCodeLists();
    tdb::MemTable& t = ZelqData()->kbmMemTaxClass;
    if (!t.Active())
        return out;
    for (t.First(); !t.Eof(); t.Next())
        out.insert(t.FieldByName(QStringLiteral("Code")).AsString().trimmed().toUpper(),
                   {t.FieldByName(QStringLiteral("Description")).AsString(), t.FieldByName(QStringLiteral("Category")).AsString()});
    return out;
}

// Sumryopt lives in the shared reports file; a copy made before it existed gets it.
void EnsureSumryopt(tdb::Database& reports)
{
    if (!reports.IsOpen() || reports.TableExists(QStringLiteral("Sumryopt")))
        return;
    if (const schema::TableDef* def = schema::FindTable(schema::SchemaFile::Reports, "Sumryopt"))
        reports.Execute(QString::fromStdString(schema::CreateTableSql(*def)));
}

// A runner's own failure is shown to the user even while the run collects warnings.
void ShowRunError(const std::exception& e)
{
    // The old value is put back rather than a plain true, so a call outside a collecting run
    // leaves the flag as it found it.
    const bool collecting = CollectWarnings;
    CollectWarnings = false;
    ShowAppMessage(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    CollectWarnings = collecting;
}

} // namespace

// ---------------------------------------------------------------------------- work tables

// The summary's work table: the columns of the reports file's Summary table, in memory.
void CreateSummaryTable(rep::TablePipeline& t)
{
    using rep::ValueKind;
    t.Clear();
    // Columns are added only when they are absent, so a second run on the same pipeline does not
    // add them twice.
    if (t.HasField(QStringLiteral("ASSET_ID")))
        return;
    // CalcSummary appends its values by position, so the order of the columns from here down is a
    // contract with its AppendRow call. A column added, moved or dropped here needs the same
    // change there.
    for (const char* n : {"NULL", "ASSET_ID", "AGROUP", "LOCATION", "TAX_CLASS", "DESCRIPT"})
        t.AddField(QLatin1String(n));
    t.AddField(QStringLiteral("SERV_DATE"), ValueKind::Date);
    for (const char* n : {"COST", "SEC179", "BASIS", "TAX_ACCUM"})
        t.AddField(QLatin1String(n), ValueKind::Number);
    t.AddField(QStringLiteral("METHOD"));
    for (const char* n : {"LIFE", "RATE", "CUR_DEDUCT"})
        t.AddField(QLatin1String(n), ValueKind::Number);
    t.AddField(QStringLiteral("TAX_GROUP"));
    t.AddField(QStringLiteral("AMT_TYPE"));
    t.AddField(QStringLiteral("FISCALYR"), ValueKind::Number);
    t.AddField(QStringLiteral("Partial"), ValueKind::Number);
}

// ---------------------------------------------------------------------------- summary

void TfrmReportSetup::CalcSummary(int SortID, const QString& YearText, const QString& Where, const QString& Preparer,
                                  const QString& BookSuffix, const QString& BookCaption, bool ShortYr2, bool ShortYr1,
                                  bool SecYear)
{
    // The steps are: headings, calculator setup, id query, then one or more rows per asset from
    // the addRows lambda, then the CIP projects. The caller must have created the Summary columns
    // first. An exception leaves through the caller, which reports it and clears the rows.
    TZelqData& d = *ZelqData();
    (void)BookSuffix;
    // 1.
    const int ReportYear = GetReportYear();
    const int idx = cboReportMonth->currentIndex();
    // The last month in the list (index 11) means the whole year, and so does no selection (-1).
    // This flag picks the heading and also decides between the two ways of working out the
    // deduction further down.
    const bool annual = idx < 0 || idx == 11;
    if (annual) {
        SummaryTitle = YearText + ((ShortYr1 || ShortYr2) ? QStringLiteral(" Short Year Depreciation")
                                                          : QStringLiteral(" Depreciation Expense"));
        SummaryColumn = QStringLiteral("Annual Depreciation");
    } else {
        SummaryTitle = QStringLiteral("Depreciation For the Year-to-Date Ending ") + cboReportMonth->currentText() +
                       QStringLiteral(", ") + YearText;
        SummaryColumn = QStringLiteral("YTD Depreciation");
    }
    const QString company = d.absTblClient.FieldByName(QStringLiteral("CO_NAME")).AsString();
    if (d.absReports.IsOpen()) {
        // Sumryopt holds the headings of the latest run only, so old rows go before the new one is
        // inserted. With the reports database closed this is skipped and the run goes on, since
        // the layout gets its texts from members and from the dialog.
        EnsureSumryopt(d.absReports);
        d.absReports.Execute(QStringLiteral("delete from Sumryopt"));
        d.absReports.Execute(QStringLiteral("insert into Sumryopt (TITLE, CLIENT, PREPARER, BOOK) values (:t, :c, :p, :b)"),
                             {{"t", SummaryTitle}, {"c", company}, {"p", Preparer}, {"b", BookCaption}});
    }

    // 2.
    const int chosenMonth = ReportMonthValue() > 0 ? ReportMonthValue() : 12;
    TAssetCalc c;
    c.SetDatabaseName(QStringLiteral("CompanyDB"));
    c.SetReportYear(ReportYear);
    c.SetReportMonth(chosenMonth);
    // With no book selected the index is -1, and the first book is used.
    c.SetBookType(std::max(0, rgBook->ItemIndex()));
    c.SetSortOption(SortID);
    c.SetShortYr1(ShortYr1);
    c.SetShortYr2(ShortYr2);
    c.SetSecYear(SecYear);
    // The calculator's switch is the reverse of the dialog's: when partial disposals are shown,
    // assets are not combined. A combined asset leaves the pass loop after its first row.
    c.SetCombinedAsset(!ShowPartials());
    c.SetIncludeCIP(IncludeCIP());
    c.SetExcludeFullyDeprAssets(ExcludeFullyDepreciated());
    // The totals calculator is given the address of c. Declared after it, it is also destroyed
    // before it, so keep the two in this order.
    TTotalsCalculator tc(&c);
    if (!c.OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    tdb::Table& client = *c.ClientTable();
    const QDate fs = client.FieldByName(QStringLiteral("FYR_START")).AsDate();
    const QDate fe = client.FieldByName(QStringLiteral("FYR_END")).AsDate();
    // Only a year running exactly from January 1 to December 31 is a calendar year. An invalid
    // date has month 0, so a client without these dates takes the fiscal branch.
    const bool calendar = fs.month() == 1 && fs.day() == 1 && fe.month() == 12 && fe.day() == 31;
    tc.SetFiscal(!calendar, fs.month(), fe.month());
    const QDate ss1 = client.FieldByName(QStringLiteral("ShortYrSt")).AsDate(), se1 = client.FieldByName(QStringLiteral("ShortYrEn")).AsDate();
    const QDate ss2 = client.FieldByName(QStringLiteral("ShortYrSt2")).AsDate(), se2 = client.FieldByName(QStringLiteral("ShortYrEn2")).AsDate();
    const TTaxCalendar cal = TTaxCalendar::Of(client);

    // 3.
    tdb::Params p = FilterParams();
    QString cond;
    // This first condition is a coarse one on either the acquisition or the service date. The
    // calendar form compares years. The fiscal form lets dates run up to 365 days past the end of
    // the chosen month: with that end at 2023-06-30, a date of 2024-06-29 still passes. The exact
    // limit on the service date follows below.
    if (calendar) {
        p.Set(QStringLiteral("ry"), ReportYear);
        cond = QStringLiteral("((Acquired is not null and Acquired <> '' and cast(strftime('%Y', Acquired) as integer) <= :ry) or "
                              "(SERV_DATE is not null and SERV_DATE <> '' and cast(strftime('%Y', SERV_DATE) as integer) <= :ry))");
    } else {
        const int cm = MonthNameToNumber(cboReportMonth->itemText(std::clamp(idx, 0, 11)));
        // The end of the period falls in the year after the report year unless the calendar shifts
        // it: for report year 2023, a shift of 0 gives 2024 and a shift of 1 gives 2023.
        const int ey = ReportYear + 1 - cal.ShiftOfYear(ReportYear);
        const QDate E(ey, cm > 0 ? cm : 12, QDate(ey, cm > 0 ? cm : 12, 1).daysInMonth());
        p.Set(QStringLiteral("e"), IsoDate(E));
        cond = QStringLiteral("((SERV_DATE is not null and SERV_DATE <> '' and date(SERV_DATE, '-365 days') <= :e) or "
                              "(Acquired is not null and Acquired <> '' and date(Acquired, '-365 days') <= :e))");
    }
    // The report year's first and last days by the tax-year rule.
    const QDate fyStart = cal.StartOf(ReportYear, fs);
    const QDate fyEnd = cal.EndOf(ReportYear, fs);
    p.Set(QStringLiteral("fys"), IsoDate(fyStart));
    p.Set(QStringLiteral("fye"), IsoDate(fyEnd));
    // Assets disposed of before the year began drop out, while those disposed of on its first day
    // or later stay. Empty dates pass both tests, so an asset still held, or acquired but without
    // a service date, is kept. A NULL in EXPENSED counts as not expensed.
    cond += QStringLiteral(" and (") + DateEmpty(QStringLiteral("DISP_DATE")) + QStringLiteral(" or DISP_DATE >= :fys)");
    cond += QStringLiteral(" and (") + DateEmpty(QStringLiteral("SERV_DATE")) + QStringLiteral(" or SERV_DATE <= :fye)");
    cond += QStringLiteral(" and ((EXPENSED is null) or (EXPENSED = 0))");
    // Where is empty or the value filter followed by " and ".
    const QString sql = AssetsWithServOrAcq(QStringLiteral("ASSET_ID")) + (Where.isEmpty() ? QStringLiteral(" where ") : Where) +
                        cond + c.GetOrderBy();
    const auto ids = d.absCompanyDB.Rows(sql, p);

    const QHash<QString, ClassInfo> classes = TaxClasses();
    const int book = c.BookType();
    // Looks for a stored adjustment for the asset, year, month and book. Its fields are read
    // without moving the cursor, so when there are several the one with the earliest adj_calc_date
    // is used.
    tdb::Query over(&d.absCompanyDB);
    over.ReadOnly = true;
    over.SetSQL(QStringLiteral("select * from tblAdjustmentsCalc where asset_id = :id and Adj_Calc_Year = :y and "
                               "Adj_Calc_Month = :m and book = :b order by adj_calc_date"));
    // Taken here, while the calculator stands on the chosen month. The year-to-date loop below
    // moves the month, so the rows use this fixed date.
    const QDate reportDate = c.GetRealReportDate();

    // Appends the rows for whatever the calculator stands on. Pass 0 is the asset itself, pass 1
    // its first partial disposal, and later passes the following ones. For a project the caller
    // has already positioned the calculator, so its state is not reset and only one row is
    // written.
    auto addRows = [&](bool project) {
        const QString id = project ? QString() : c.AssetID();
        if (!project) {
            c.SetReturnDisposals(false);
            c.SetReportMonth(chosenMonth);
        }
        over.Close();
        // An apostrophe in the id becomes a dash for the lookup: A'1 is searched as A-1, so only
        // an adjustment stored under that form is found.
        over.SetParam(QStringLiteral("id"), QString(c.AssetID()).replace(QLatin1Char('\''), QLatin1Char('-')));
        over.SetParam(QStringLiteral("y"), ReportYear);
        over.SetParam(QStringLiteral("m"), c.ReportMonth());
        over.SetParam(QStringLiteral("b"), book);
        over.Open();
        const bool hasOver = !over.IsEmpty();
        // Read once before the passes, so the end-of-life tests on the partial disposal rows also
        // use the amount found for the asset as a whole.
        const Currency prior = c.Prior();
        // The loop has no limit of its own and ends by the breaks below. A continue moves on to
        // the next disposal, so a skipped row does not end the asset.
        for (int pass = 0;; ++pass) {
            if (pass == 1) {
                if (project || c.CombinedAsset())
                    break;
                if (!c.PartialDisposalsFirst())
                    break;
                c.SetReturnDisposals(true);
            } else if (pass > 1) {
                if (c.CombinedAsset() || !c.PartialDisposalsNext())
                    break;
            }
            const QDate disp = c.DisposedDate();
            tc.NewAsset();
            tc.NewYear();
            const bool partialPass = pass >= 1;
            // A disposal for which InReportYear answers below zero gets no row, but the disposals
            // after it are still tried.
            if (partialPass && c.InReportYear(disp) < 0)
                continue;
            // 3. row values
            double SA30 = c.v30perc(), SA40 = c.v40perc(), SA50 = c.v50perc(), SA80 = c.v80perc(),
                   SA60 = c.v60perc(), SAGO = c.vGOperc();
            const QDate sd = c.Serv_Date();
            bool inYear;
            // In a short year the service date must fall within that period, both end days
            // included. Without one, the calculator's fiscal year is compared with the report
            // year. If both flags were set, the first short year would win.
            if (ShortYr1)
                inYear = sd.isValid() && sd >= ss1 && sd <= se1;
            else if (ShortYr2)
                inYear = sd.isValid() && sd >= ss2 && sd <= se2;
            else
                inYear = c.FiscalYear() == ReportYear;
            bool placed = false;
            if (inYear && sd.isValid()) {
                const int ry = reportDate.year(), rm = reportDate.month();
                // True once the report date has reached the service month. With a report date in
                // September 2023, an asset of May 2023 is placed and one of November 2023 is not.
                // The first alternative covers a fiscal year that crosses January: report year
                // 2023, report date March 2024 and service in August 2023 also counts as placed.
                placed = (ry == sd.year() + 1 && rm < sd.month() && ReportYear < ry) || (ry == sd.year() && rm >= sd.month());
            }
            const int Partial = (partialPass || project) ? 1 : 0;
            Currency COST;
            double costRatio, bookRatio, annualRatio;
            if (partialPass) {
                COST = c.DisposedCost();
                costRatio = bookRatio = c.DisposedRatio();
                annualRatio = c.DisposedAnnualRatio();
                // Clearing only costRatio removes the disposal's section 179 amount and its
                // monthly deductions from the row, while its basis, scaled by bookRatio, stays.
                if (annualRatio <= 0)
                    costRatio = 0;
            } else {
                COST = c.Cost();
                costRatio = c.CostRatio();
                bookRatio = c.BookRatio();
                annualRatio = c.AnnualRatio();
            }
            if (hasOver)
                COST = over.FieldByName(QStringLiteral("Cost")).AsCurrency();
            double sec179;
            // For the first book, an asset in service before 1981 takes its first-year amount from
            // the FirstYrAdd field: 1980-12-31 does, 1981-01-01 does not. Partial disposals and
            // projects take the section 179 figure whatever their date.
            if (!partialPass && !project && book == 0 && sd.isValid() && sd < QDate(1981, 1, 1))
                sec179 = c.AssetTable()->FieldByName(QStringLiteral("FirstYrAdd")).AsFloat();
            else
                sec179 = Num(c.Sec179only());
            Currency BASIS = Cents(Num(c.RawBasis()));
            // The basis before the special allowances, on which the calculation measures its rate.
            const Currency rateBasis = Cents(Num(BASIS) * bookRatio);
            // The allowances come off before the ratio is applied: a raw basis of 10,000 with
            // 3,000 of allowances and a ratio of 0.5 gives 3,500, while rateBasis is 5,000. A zero
            // basis is left alone so that it does not turn negative. This must come before the
            // allowances are cleared below, because rows of later years need the reduced basis
            // too.
            if (std::abs(Num(BASIS)) > 0.009)
                BASIS = Cents(Num(BASIS) - SA30 - SA40 - SA50 - SA80 - SA60 - SAGO);
            BASIS = Cents(Num(BASIS) * bookRatio);
            if (hasOver)
                BASIS = over.FieldByName(QStringLiteral("BASIS")).AsCurrency();
            double s179 = placed ? sec179 : 0;
            // Computed before s179 is cleared below, so the column can still show an amount on a
            // row whose deduction leaves it out.
            const Currency SEC179 = Cents(s179 * costRatio);
            // Allowances and section 179 belong to the deduction only in the year the asset is
            // placed in service. For other rows they are zeroed here, so the sums below need no
            // test of their own.
            const bool counts = inYear && placed && !c.IsAcquired();
            if (!counts) {
                SA30 = SA40 = SA50 = SA80 = SA60 = SAGO = 0;
                s179 = 0;
            }
            const double SA = SA30 + SA40 + SA50 + SA80 + SA60 + SAGO;
            QString LOCATION = c.Location(), AGROUP = c.Group();
            // The sort option decides what the two grouping columns carry: a department, a
            // general-ledger account, or the asset's own location and group. CalcActivity has the
            // same mapping, so a new sort number has to be added in both.
            switch (SortID) {
            case 12: case 14: case 16: LOCATION = c.Department(); break;
            case 13: case 15: AGROUP = c.Department(); break;
            case 8: LOCATION = c.GetGL(QStringLiteral("GL_EXPENSE")); break;
            case 10: LOCATION = c.GetGL(QStringLiteral("GL_Asset")); break;
            case 11: LOCATION = c.GetGL(QStringLiteral("GL_Accum")); break;
            default: break;
            }
            if (project && (SortID == 8 || SortID == 10 || SortID == 11))
                LOCATION.clear();   // a project has no account of its own
            QString TAX_CLASS = c.TaxClass(), TAX_GROUP;
            const auto cls = classes.constFind(TAX_CLASS.trimmed().toUpper());
            // A class found in the list is shown by its group name, uncut, with its category as
            // the tax group. One that is not found keeps the asset's own text, cut to 25
            // characters when the row is appended.
            if (cls != classes.constEnd()) {
                // Classes of one description (ACRS and MACRS 5-year) stay two groups; the
                // group's name is kept whole.
                TAX_CLASS = rk::ClassGroupName(cls.key());
                TAX_GROUP = cls->Category;
            }
            const Currency TAX_ACCUM = counts ? Cents(Num(c.Bonus()) * annualRatio) : Currency();

            QVariant RATE;
            Currency CUR;
            const bool sl = c.Method().trimmed().compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0;
            const Currency beg = Currency::FromDouble(Num(c.Beg179()) * bookRatio);
            // Only straight-line assets with earlier depreciation get the end-of-life treatment,
            // where the last deduction is whatever cost remains rather than a computed period
            // amount.
            const bool eol = c.EndOfLife() && prior > Currency() && sl;
            // The annual branch takes the calculator's year-to-date figure; the other adds up
            // single months. On the annual rate: 0.2 on a basis of 10,000 becomes 0.2 * 10,000 /
            // 7,000 = 0.285714 when 7,000 is printed. A stored adjustment, or two bases within a
            // cent of each other, leaves the rate as it is.
            if (annual) {
                // 4.
                RATE = c.Rate();
                // The row prints the basis left after the special allowance: its rate is the
                // year's regular depreciation over that basis. The calculation's rate is measured
                // on the basis before the allowance, so it is carried over (a rate from the
                // rounded deduction would be a millionth off).
                if (!hasOver && std::abs(Num(BASIS)) > 0.009 && std::abs(Num(rateBasis) - Num(BASIS)) > 0.009)
                    RATE = std::round(RATE.toDouble() * Num(rateBasis) / Num(BASIS) * 1000000.0) / 1000000.0;
                // The year's depreciation, allowances and section 179 are added and rounded before
                // the ratio: 1,400 + 3,000 + 0 = 4,400, and at a ratio of 0.5 the row shows 2,200.
                CUR = Cents(Num(Cents(Num(c.YTD()) + SA + s179)) * annualRatio);
                if (hasOver)
                    CUR = over.FieldByName(QStringLiteral("ADJ_YTD")).AsCurrency();
                // When earlier depreciation has reached the cost, nothing is left and the rate is
                // zero too. Otherwise, once the life has ended, the remainder is taken: cost 1,000
                // less 950 gives 50. This comes after the stored adjustment and so overrides it.
                if (eol) {
                    if (COST <= beg) {
                        CUR = Currency();
                        RATE = 0.0;
                    } else if (c.IsAfterEndOfLifeYear() || reportDate.month() >= tc.GetFirstMonthAfterLifeEnd()) {
                        CUR = Cents(Num(COST - beg));
                    }
                }
            } else {
                // 5.
                Currency H;
                double s179k = 0;
                // The calculator is moved through the months one at a time, and each month's
                // amount is scaled and rounded to cents as it is added, so the total agrees with a
                // sum of rounded months.
                for (int k = 1; k <= chosenMonth; ++k) {
                    c.SetReportMonth(k);
                    s179k = placed ? Num(SEC179) : 0;
                    Currency dd = partialPass ? c.PartialDeduction(false) : c.PeriodDeduction();
                    const double ratio = partialPass ? costRatio : c.CostRatio();
                    // A straight-line asset with earlier depreciation that went into service after
                    // the 15th takes its monthly amount from the totals calculator. That needs the
                    // year's deduction first, so YearDeduction must come before GetMonthAmount.
                    // Service on the 15th keeps the calculator's own period deduction.
                    if (sd.isValid() && sd.day() > 15 && prior > Currency() && sl) {
                        tc.YearDeduction(c.AnnualDeduction());
                        dd = tc.GetMonthAmount(std::clamp(idx, 0, 11), c.Method());
                    }
                    H = Cents(Num(H) + Num(dd) * ratio);
                }
                // The loop leaves the month where it ended, so it is set back here for the
                // end-of-life test and for the passes that follow.
                c.SetReportMonth(chosenMonth);
                if (hasOver)
                    H = over.FieldByName(QStringLiteral("ADJ_YTD")).AsCurrency();
                // Keeps the total from going past the cost: cost 1,000 with 900 already taken and
                // 150 summed gives 1,000 < 1,050, so H becomes 100. The small margin only absorbs
                // floating-point noise.
                if (Num(COST) < Num(c.Beg179()) + Num(H) + 0.0001)
                    H = Cents(Num(COST) - Num(c.Beg179()));
                CUR = Cents((SA + (counts ? s179k : 0)) * costRatio + Num(H));
                // Until the end of life is reached, the summed amount stands. An asset placed by
                // the 15th takes its remaining cost from the first month after its life ends; one
                // placed later waits until IsAfterEndOfLifeYear says so.
                if (eol) {
                    if (COST <= beg)
                        CUR = Currency();
                    else if (c.IsAfterEndOfLifeYear() ||
                             (sd.isValid() && sd.day() <= 15 &&
                              (reportDate.month() == tc.GetFirstMonthAfterLifeEnd() || reportDate > tc.GetLifeEndDate())))
                        CUR = Cents(Num(COST - beg));
                }
            }
            // 6.
            if (c.ExcludeFullyDeprAssets() && CUR == Currency() && c.LandValue() == Currency())
                continue;
            // The exclusion test above needs a zero land value as well as a zero deduction, so
            // land, which does not depreciate, stays on the report. An empty service date goes in
            // as a null value, and a project is marked Partial like a partial disposal.
            Summary.AppendRow({QString(), c.AssetID().left(10), AGROUP.left(20), LOCATION.left(20),
                               cls != classes.constEnd() ? TAX_CLASS : TAX_CLASS.left(25), c.Description().left(60), IsEmptyDate(sd) ? QVariant() : QVariant(sd), Num(COST),
                               Num(SEC179), Num(BASIS), Num(TAX_ACCUM), c.Method().left(5), c.Life(), RATE, Num(CUR),
                               TAX_GROUP.left(5), c.AMT().left(50), double(rk::YearOfDate(sd, c.FiscalYear())), Partial});
            if (project)
                break;
        }
        c.SetReturnDisposals(false);
        (void)id;
    };
    for (const QVariantList& row : ids) {
        c.SetAssetID(row.value(0).toString());
        addRows(false);
    }
    // After AnyCIP(true) the partial-disposal calls walk the projects instead of one asset's
    // disposals. AnyCIP(false) ends that mode.
    if (c.AnyCIP(true)) {
        for (bool more = c.PartialDisposalsFirst(); more; more = c.PartialDisposalsNext())
            addRows(true);
        c.AnyCIP(false);
    }
    over.Close();
}

// Runs the summary from dialog to printed layout. The Summary columns must exist before
// CalcSummary appends to them, and CalcSummary must run before the texts are filled, since it sets
// SummaryTitle and SummaryColumn.
void TfrmReportSetup::GenSummaryReport()
{
    TZelqData& d = *ZelqData();
    TBusyCursor busy;
    try {
        // 1.
        if (!d.absTblAssets.Active())
            d.absTblAssets.Open();
        d.absTblAssets.First();
        if (!d.absTblClient.Active())
            d.absTblClient.Open();
        d.absTblClient.First();
        CreateSummaryTable(Summary);
        // 2.
        const QString YearText = QString::number(GetReportYear());
        bool s1 = false, s2 = false;
        GetShortYearFlags(s1, s2);
        const int book = std::max(0, rgBook->ItemIndex());
        const QString bookCaption = rgBook->ItemText(book);
        QString filterCaption, where;
        BuildWhereClause(filterCaption, YearText, false, false, where);
        // CalcSummary puts its own conditions straight after this text, so a filter must end in "
        // and ". An empty one stays empty and makes CalcSummary supply the where keyword.
        if (!where.isEmpty())
            where += QStringLiteral(" and ");
        // 3.
        const int sort = std::max(0, rgSort->ItemIndex());
        // The short-year flags go in with the second year first, matching the parameter order
        // ShortYr2, ShortYr1; swapping them would compile without a word. The suffix array has six
        // entries, so book must stay from 0 to 5.
        CalcSummary(sort, YearText, where, cboPreparer->currentText(), QLatin1String(kSummaryBookSuffixes[book]), bookCaption,
                    s2, s1, rgTaxYear->ItemIndex() == 1);
        // 4.-9.
        TSummaryTexts texts;
        texts.Company = d.absTblClient.FieldByName(QStringLiteral("CO_NAME")).AsString();
        // A short year prints the title made by CalcSummary. A full year prints a general title
        // and puts the months on a line of their own.
        if (s1 || s2) {
            texts.Title = SummaryTitle;
        } else {
            texts.Title = QStringLiteral("Depreciation Expense");
            texts.Months = GetForMonthsHeader();
        }
        texts.Book = bookCaption.trimmed() + QStringLiteral(" Book") + QStringLiteral(", Sort by ") + GetSortCaption(sort);
        texts.Preparer = cboPreparer->currentText().trimmed().isEmpty()
                             ? QString()
                             : QStringLiteral("Prepared by: ") + cboPreparer->currentText();
        texts.Filter = filterCaption;
        texts.Column = SummaryColumn;
        texts.SortID = sort;
        texts.OnlySubtotals = ckPrintOnlySubtotals->isChecked();
        PrintSummaryLayout(Summary, texts);
    } catch (const std::exception& e) {
        // 10. The run rolls its transaction back.
        ShowRunError(e);
    }
    // Reached after a failure as well, because the handler above does not rethrow, so no rows are
    // left for the next run.
    Summary.Clear();
}

// ---------------------------------------------------------------------------- acquisitions

void TfrmReportSetup::CalcActivity(int SortID, const QString& YearText, const QString& DateHeader,
                                   const QString& BookSuffix, const QString& BookCaption, bool ShortYr2, bool ShortYr1,
                                   bool SecYear, const QString& Where)
{
    // Sorts each selected asset into additions (A), disposals (D) or neither (X), and writes the
    // kept ones to MEMORY.Activity through the post lambda. The caller must have created and
    // emptied that table and set the SQL of ActivityInsert.
    TZelqData& d = *ZelqData();
    (void)BookSuffix;
    (void)BookCaption;
    const int ReportYear = YearText.toInt();
    const bool monthly = rgReportPeriod->ItemIndex() == 0;
    // 1.
    TAssetCalc c;
    c.SetDatabaseName(QStringLiteral("CompanyDB"));
    c.SetReportYear(ReportYear);
    c.SetReportMonth(monthly ? std::max(1, ReportMonthValue()) : 12);
    c.SetBookType(std::max(0, rgBook->ItemIndex()));
    c.SetSortOption(SortID);
    c.SetShortYr1(ShortYr1);
    c.SetShortYr2(ShortYr2);
    c.SetSecYear(SecYear);
    c.SetCombinedAsset(!ShowPartials());
    c.SetIncludeCIP(IncludeCIP());
    c.SetExcludeFullyDeprAssets(ExcludeFullyDepreciated());
    if (!c.OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    tdb::Table& client = *c.ClientTable();
    const QDate ss1 = client.FieldByName(QStringLiteral("ShortYrSt")).AsDate(), se1 = client.FieldByName(QStringLiteral("ShortYrEn")).AsDate();
    const QDate ss2 = client.FieldByName(QStringLiteral("ShortYrSt2")).AsDate(), se2 = client.FieldByName(QStringLiteral("ShortYrEn2")).AsDate();

    // 2. The value filter's alternatives are in parentheses, so the expensed condition holds for all.
    tdb::Params p = FilterParams();
    QString where = AndCondition(Where, QStringLiteral("( (EXPENSED is null) or (EXPENSED = 0) )"));
    if (monthly) {
        // From the first day of the date header's own month to the date header.
        const QDate to = QDate::fromString(DateHeader, QStringLiteral("M/d/yyyy"));
        // A header of 3/31/2024 selects 2024-03-01 to 2024-03-31. The parse relies on
        // GetDateHeader writing month/day/year with a four-digit year.
        p.Set(QStringLiteral("af"), IsoDate(QDate(to.year(), to.month(), 1)));
        p.Set(QStringLiteral("at"), IsoDate(to));
        where = AndCondition(where, QStringLiteral("(SERVORACQDate >= :af and SERVORACQDate <= :at)"));
    }
    // The loop below reads these four columns by position, so their order matters.
    const auto ids = d.absCompanyDB.Rows(
        AssetsWithServOrAcq(QStringLiteral("ASSET_ID, DISP_DATE, FISCALYR, SERV_DATE")) + where + c.GetOrderBy(), p);
    const QHash<QString, ClassInfo> classes = TaxClasses();
    const TTaxCalendar cal = TTaxCalendar::Of(client);

    // Writes one row from the calculator's present position. Each of the eighteen parameters is
    // set on every call, so nothing carries over from the row before.
    auto post = [&](const QString& type, bool project, bool partialPass) {
        tdb::Query& a = ActivityInsert;
        QDate sd = c.Serv_Date();
        Currency cost = partialPass ? c.DisposedCost() : c.Cost();
        const double annualRatio = partialPass ? c.DisposedAnnualRatio() : c.AnnualRatio();
        // Unlike the summary's column of this name, this one also takes in special allowances:
        // 1,000 of section 179 and 3,000 of allowances at a ratio of 0.5 give 2,000.
        const double sec = (Num(c.Sec179only()) + c.v30perc() + c.v40perc() + c.v50perc() + c.v80perc() + c.v60perc()) * annualRatio;
        QString LOCATION = c.Location(), AGROUP = c.Group();
        switch (SortID) {
        case 8: LOCATION = c.GetGL(QStringLiteral("GL_EXPENSE")); break;
        case 10: LOCATION = c.GetGL(QStringLiteral("GL_Asset")); break;
        case 11: LOCATION = c.GetGL(QStringLiteral("GL_Accum")); break;
        case 12: case 14: case 16: LOCATION = c.Department(); break;
        case 13: case 15: AGROUP = c.Department(); break;
        default: break;
        }
        // A project under construction has no account of its own: the calculator, standing
        // on the project, still answers the last asset's.
        if (project && (SortID == 8 || SortID == 10 || SortID == 11))
            LOCATION.clear();
        QString TAX_CLASS = c.TaxClass(), TAX_GROUP;
        const auto cls = classes.constFind(TAX_CLASS.trimmed().toUpper());
        if (cls != classes.constEnd()) {
            // Here the class is shown by its description, so two codes with the same description
            // carry the same text, where the summary keeps them apart.
            TAX_CLASS = cls->Description;
            TAX_GROUP = cls->Category;
        }
        const QDate disp = project ? QDate() : c.DisposedDate();
        // Projects share the mark of partial disposals. FillAcquisitionJournal uses it, together
        // with the asset id, to recognise them.
        a.SetParam(QStringLiteral("Partial"), (partialPass || project) ? 1 : 0);
        a.SetParam(QStringLiteral("TYPE"), type);
        a.SetParam(QStringLiteral("ASSET_ID"), c.AssetID().left(10));
        a.SetParam(QStringLiteral("DESCRIPT"), c.Description().left(60));
        a.SetParam(QStringLiteral("SERV_DATE"), IsEmptyDate(sd) ? QVariant() : QVariant(IsoDate(sd)));
        a.SetParam(QStringLiteral("DISP_DATE"), IsEmptyDate(disp) ? QVariant() : QVariant(IsoDate(disp)));
        a.SetParam(QStringLiteral("COST"), Num(cost));
        a.SetParam(QStringLiteral("SEC179"), Num(Cents(sec)));
        a.SetParam(QStringLiteral("METHOD"), c.Method().left(5));
        a.SetParam(QStringLiteral("AGROUP"), AGROUP.left(20));
        a.SetParam(QStringLiteral("LOCATION"), LOCATION.left(20));
        a.SetParam(QStringLiteral("ITC_TAKEN"), Num(c.ITC()));
        a.SetParam(QStringLiteral("SALE_PRICE"), Num(c.SalesPrice()));
        a.SetParam(QStringLiteral("TAX_CLASS"), TAX_CLASS.left(25));
        a.SetParam(QStringLiteral("TAX_GROUP"), TAX_GROUP.left(5));
        // An addition is filed under the report year even when the calculator gives another fiscal
        // year, as can happen with an asset that is acquired but not yet in service.
        a.SetParam(QStringLiteral("FISCALYR"), type == QLatin1String("A") ? ReportYear : c.FiscalYear());
        a.SetParam(QStringLiteral("AC_CURRENT"), Num(Cents(Num(c.GetDed()) * annualRatio)));
        // The AMT type's description, as the summary table carries it: sort 6 breaks on it.
        a.SetParam(QStringLiteral("AMT_TYPE"), c.AMT().left(50));
        a.ExecSQL();
    };

    for (const QVariantList& row : ids) {
        const QString id = row.value(0).toString();
        // Only the first ten characters are parsed, so a stored time after the date does not spoil
        // it.
        const QDate disp = QDate::fromString(row.value(1).toString().left(10), Qt::ISODate);
        const int fiscalYr = row.value(2).toInt();
        const QDate serv = QDate::fromString(row.value(3).toString().left(10), Qt::ISODate);
        // 3.1
        QString type = QStringLiteral("X");
        const int dispYear = IsEmptyDate(disp) ? 0 : cal.TaxYearOf(disp);
        // In a short year the addition is tested first, in a full year the disposal. An asset
        // placed and disposed of in the same period is therefore A in a short year and D in a full
        // one. An empty disposal date gives dispYear 0, which matches no report year.
        if (ShortYr1) {
            if (serv.isValid() && ss1 <= serv && serv <= se1)
                type = QStringLiteral("A");
            else if (!IsEmptyDate(disp) && ss1 <= disp && disp <= se1)
                type = QStringLiteral("D");
        } else if (ShortYr2) {
            if (serv.isValid() && ss2 <= serv && serv <= se2)
                type = QStringLiteral("A");
            else if (!IsEmptyDate(disp) && ss2 <= disp && disp <= se2)
                type = QStringLiteral("D");
        } else if (dispYear == ReportYear) {
            type = QStringLiteral("D");
        } else if (fiscalYr == ReportYear) {
            type = QStringLiteral("A");
        }
        // 3.2
        c.SetReturnDisposals(false);
        c.SetAssetID(id);
        // This has to follow SetAssetID, because IsAcquired answers for the current asset. One
        // that is acquired is listed as an addition; any other X is dropped.
        if (type == QLatin1String("X")) {
            if (!c.IsAcquired())
                continue;
            type = QStringLiteral("A");
        }
        // 3.3-3.5
        post(type, false, false);
        // PartialDisposalsFirst already stands on the first disposal, hence the do-while.
        // Disposals dated before the report year are passed over, and the rest take the type of
        // their asset. Disposal mode is switched off again before the next asset.
        if (!c.CombinedAsset() && c.GetPartialDisposalsCount() > 0 && c.PartialDisposalsFirst()) {
            c.SetReturnDisposals(true);
            do {
                const QDate pd = c.DisposedDate();
                if (!IsEmptyDate(pd) && pd.year() >= ReportYear)
                    post(type, false, true);
            } while (c.PartialDisposalsNext());
            c.SetReturnDisposals(false);
        }
    }
    if (c.AnyCIP(true)) {
        // A project is always an addition, and its cost comes from Cost rather than DisposedCost
        // because partialPass is false.
        for (bool more = c.PartialDisposalsFirst(); more; more = c.PartialDisposalsNext())
            post(QStringLiteral("A"), true, false);
        c.AnyCIP(false);
    }
}

// Serves both the acquisitions report and, when ReportNumber is negative, the journal entry. Both
// fill MEMORY.Activity in the same way and part only at the layout.
void TfrmReportSetup::GenAnualActivityReport()
{
    TZelqData& d = *ZelqData();
    TBusyCursor busy;
    tdb::Database& db = d.absCompanyDB;
    try {
        // 1.
        const QString YearText = QString::number(GetReportYear());
        const QString DateHeader = GetDateHeader(false);
        if (!d.absTblAssets.Active())
            d.absTblAssets.Open();
        if (!d.absTblClient.Active())
            d.absTblClient.Open();
        db.Execute(QString::fromStdString(schema::CreateMemoryTablesSql()));
        // Rows from an earlier run on the same connection may still be there and would be counted
        // again.
        db.Execute(QStringLiteral("delete from MEMORY.Activity"));
        ActivityInsert.SetDatabase(&db);
        ActivityInsert.SetSQL(QStringLiteral(
            "insert into MEMORY.Activity (Partial, TYPE, ASSET_ID, DESCRIPT, SERV_DATE, DISP_DATE, COST, SEC179, METHOD, "
            "AGROUP, LOCATION, ITC_TAKEN, SALE_PRICE, TAX_CLASS, TAX_GROUP, FISCALYR, AC_CURRENT, AMT_TYPE) values (:Partial, "
            ":TYPE, :ASSET_ID, :DESCRIPT, :SERV_DATE, :DISP_DATE, :COST, :SEC179, :METHOD, :AGROUP, :LOCATION, :ITC_TAKEN, "
            ":SALE_PRICE, :TAX_CLASS, :TAX_GROUP, :FISCALYR, :AC_CURRENT, :AMT_TYPE)"));
        bool s1 = false, s2 = false;
        GetShortYearFlags(s1, s2);
        const int book = std::max(0, rgBook->ItemIndex());
        const QString bookCaption = rgBook->ItemText(book);
        QString filterCaption, where;
        // The journal entry takes no value filter, so parameters left by an earlier filter are
        // dropped before CalcActivity picks them up.
        if (ReportNumber >= 0)
            BuildWhereClause(filterCaption, YearText, false, false, where);
        else
            fFilterParams = tdb::Params();
        // 2.
        const int sort = ReportNumber < 0 ? 10 : std::max(0, rgSort->ItemIndex());
        CalcActivity(sort, YearText, DateHeader, QLatin1String(kSummaryBookSuffixes[book]), bookCaption, s2, s1,
                     rgTaxYear->ItemIndex() == 1, where);
        const bool annual = rgReportPeriod->ItemIndex() == 1;
        const QString dateLine = annual ? QStringLiteral("For the Year Ended ") + GetDateHeader(true)
                                        : QStringLiteral("For the Month Ended ") + DateHeader;
        const QString company = d.absTblClient.FieldByName(QStringLiteral("CO_NAME")).AsString();
        if (ReportNumber < 0) {
            // 3. The journal entry over the period.
            QDate from, to;
            // The journal's dates must cover the period CalcActivity used: the short year if one
            // is chosen, else the tax year, or for a month its first day up to the header date.
            if (annual) {
                if (s1 || s2) {
                    from = d.absTblClient.FieldByName(s1 ? QStringLiteral("ShortYrSt") : QStringLiteral("ShortYrSt2")).AsDate();
                    to = d.absTblClient.FieldByName(s1 ? QStringLiteral("ShortYrEn") : QStringLiteral("ShortYrEn2")).AsDate();
                } else {
                    const int Y = YearText.toInt();
                    const QDate fs = d.absTblClient.FieldByName(QStringLiteral("FYR_START")).AsDate();
                    const TTaxCalendar cal = TTaxCalendar::Of(d.absTblClient);
                    from = cal.StartOf(Y, fs);
                    to = cal.EndOf(Y, fs);
                }
            } else {
                to = QDate::fromString(DateHeader, QStringLiteral("M/d/yyyy"));
                from = QDate(to.year(), to.month(), 1);
            }
            FillAcquisitionJournal(from, to);
            TJournalTexts jt;
            jt.Company = company;
            jt.Title = QStringLiteral("Fixed Asset Acquisition Journal Entry");
            jt.Date = dateLine;
            jt.Book = bookCaption.trimmed() + QStringLiteral(" Book");
            jt.Memo = Memo->toPlainText().trimmed();
            PrintJournalLayout(jt, ExportFileName(QStringLiteral("JE Report.xls")));
        } else {
            // 4.-6.
            TActivityTexts at;
            at.Company = company;
            at.Title = QStringLiteral("Fixed Asset Acquisitions");
            at.Date = dateLine;
            at.Book = bookCaption.trimmed() + QStringLiteral(" Book, Sort by ") + GetSortCaption(sort);
            at.Preparer = cboPreparer->currentText().trimmed().isEmpty()
                              ? QString()
                              : QStringLiteral("Prepared by: ") + cboPreparer->currentText();
            at.Filter = filterCaption;
            at.SortID = sort;
            at.OnlySubtotals = ckPrintOnlySubtotals->isChecked();
            at.Year = YearText.toInt();
            PrintActivityLayout(at);
        }
    } catch (const std::exception& e) {
        // 7. The run rolls its transaction back.
        ShowRunError(e);
    }
    // Runs whether or not the report succeeded. It has its own handler so that a failed clean-up
    // neither leaves this method nor shows the user a second message.
    try {
        ActivityInsert.Close();
        db.Execute(QStringLiteral("delete from MEMORY.Activity"));
    } catch (const std::exception&) {
    }
}

// The journal entry's lines: per general-ledger asset account a debit of the costs
// placed in the period, then one credit to cash of their sum. The empty amount is NULL.
void TfrmReportSetup::FillAcquisitionJournal(const QDate& from, const QDate& to)
{
    tdb::Database& db = ZelqData()->absCompanyDB;
    RecreateJEReport();
    // With "Include CIP" the projects are acquisitions too, as the acquisitions report lists
    // them; they have no service date of their own.
    const tdb::Params p{{"f", IsoDate(from)}, {"t", IsoDate(to)}, {"cip", QStringLiteral("{ CIP }")}};
    // A project's service date may be NULL, which fails both comparisons, so projects are let in
    // by their mark and id. Both queries below share this text and its parameters, which keeps the
    // debits and the credit on the same rows.
    const QString inPeriod = QStringLiteral("((SERV_DATE >= :f and SERV_DATE <= :t) or (Partial = 1 and ASSET_ID = :cip))");
    const auto rows = db.Rows(QStringLiteral("select LOCATION, sum(Cost) as Cost, (select \"DESC\" from tblGLAsset where "
                                             "ACNUM = LOCATION limit 1) as Descrip from MEMORY.Activity where ") +
                                  inPeriod + QStringLiteral(" group by LOCATION;"),
                              p);
    for (const QVariantList& r : rows) {
        const double cost = r.value(1).toDouble();
        // An account whose costs cancel out gets no line. A negative total is kept, since the test
        // is on the absolute value.
        if (std::abs(cost) < 0.00001)
            continue;
        const QString account = r.value(0).toString().trimmed();
        QString name = r.value(2).toString();
        // Costs without an account still get a debit line, as the credit includes them: 5,000 on
        // one account and 2,000 on none give two debits and a credit of 7,000. An account with no
        // description is named by its number.
        if (account.isEmpty())
            name = QStringLiteral("Fixed Assets, no account");
        else if (name.trimmed().isEmpty())
            name = account;
        db.Execute(QStringLiteral("insert into MEMORY.JEReport (Location, Descrip, Debit, Credit) values (:l, :d, :a, NULL)"),
                   {{"l", account}, {"d", name}, {"a", cost}});
    }
    const double sum = db.ScalarValue(QStringLiteral("select sum(Cost) as Cost from MEMORY.Activity where ") + inPeriod +
                                          QStringLiteral(" ;"),
                                      p)
                           .toDouble();
    // With no rows in the period the sum is NULL, which reads as 0, so no credit is written and
    // the journal stays empty.
    if (std::abs(sum) >= 0.00001)
        db.Execute(QStringLiteral("insert into MEMORY.JEReport (Location, Descrip, Debit, Credit) values ('Cash', 'Cash', NULL, :a)"),
                   {{"a", sum}});
}

// Dropping and creating the table also clears the previous entry. The defaults of 0 apply only to
// a column left out of an insert, so the explicit NULL on the unused side stays NULL.
void TfrmReportSetup::RecreateJEReport()
{
    tdb::Database& db = ZelqData()->absCompanyDB;
    db.Execute(QStringLiteral("drop table if exists MEMORY.JEReport"));
    db.Execute(QStringLiteral("create table MEMORY.JEReport ( Location VARCHAR(60), Descrip VARCHAR(60), Debit FLOAT DEFAULT 0, "
                              "Credit FLOAT DEFAULT 0 )"));
}
