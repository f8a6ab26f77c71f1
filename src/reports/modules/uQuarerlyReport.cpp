/*
 * Fills and prints the quarterly depreciation report on top of the month report class it derives
 * from. For each asset, and for each partial disposal in a further pass, the fill walks the twelve
 * fiscal months, sets the calculator to the month and adds the amounts into four quarters. Stored
 * adjustments and the end-of-life rule can replace what the calculator gives, and the order in
 * which they apply decides the result. The finished rows go to DetailsQuarterMonth, from which the
 * layout prints. The shared run state has to be set up before the fill.
 */
#include "reports/modules/uQuarerlyReport.h"

#include "engine/AssetCalc.h"
#include "engine/uOzraConst.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uPeriodLayout.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/modules/uTotalsCalculator.h"
#include "reports/uReportNames.h"
#include "reports/uReportSql.h"
#include "app/uConstants.h"
#include "store/uMiscUtils.h"

#include <array>

using tdb::Currency;
using mrep::Cents;
using mrep::DateValue;
using mrep::IsSL;

int TdmQuarerlyTotals::QuarterOfFiscalMonth(int m)
{
    if (m >= 1 && m <= 12)
        return (m - 1) / 3 + 1;
    return 1;
}

bool TdmQuarerlyTotals::GenerateQuarterlyDepreciationExpenseReport(int ReportYear, int ReportMonth, int BookType,
                                                                   int SortID, bool SecYear, bool ShortYr1,
                                                                   bool ShortYr2, const QString& Where,
                                                                   const QString& RptDate,
                                                                   const TReportMonths& cboReportMonth,
                                                                   const QString& FilterStr, const QString& FilterSql)
{
    (void)Where;
    // 1.
    Setup(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, FilterSql, true);
    // Must be set before the fill, which takes the report month of every fiscal month from it.
    fRun->Months = cboReportMonth;
    // 2.
    FillQuarterTotalsTable(SortID);
    // 3.-6.
    PrintQuarterLayout(RptDate, FilterStr);
    return true;
}

void TdmQuarerlyTotals::FillQuarterTotalsTable(int SortID)
{
    Run& w = *fRun;
    TAssetCalc& c = *AssetCalc;
    TTotalsCalculator& t = *Totals;
    tdb::Database& db = *c.Database();
    // The fill appends its rows in this order, so equal group values have to come out adjacent
    // here.
    const std::vector<QVariantList> ids = SortedAssets(SortID);
    HeaderQuarterMonth = {QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("Q3"), QStringLiteral("Q4")};
    MakePeriodFields(DetailsQuarterMonth, HeaderQuarterMonth);
    ReadAdjusted();

    for (const QVariantList& row : ids) {
        c.SetReturnDisposals(false);
        const QString id = row.value(0).toString();
        c.SetAssetID(id);
        // Saves assets without stored adjustments one annual read and twelve monthly reads per
        // pass. The set is searched in lower case.
        const bool adjusted = w.Adjusted.contains(id.toLower());
        // The row of month 12 supplies the annual figure; the month loop reads the same row again
        // at m = 11 for its monthly amount.
        const TAdjustmentRow annualAdj = adjusted ? ReadAdjustmentRow(db, id, w.ReportYear, 12, w.BookType) : TAdjustmentRow();
        const Currency Prior = c.AssetTable()->FieldByName(mrep::PriorColumn(w.BookType)).AsCurrency();
        const int partials = c.GetPartialDisposalsCount();
        // 2.
        t.NewAsset();
        t.NewYear();
        // Pass 0 is the asset itself and each later pass one partial disposal, until NextPass
        // returns false. A pass adds one row at most.
        for (int pass = 0;; ++pass) {
            if (!NextPass(pass, partials))
                break;
            const bool partial = pass > 0;
            if (partial && c.InReportYear(c.DisposedDate()) < 0)
                continue;
            // 3.
            const QDate sd = c.Serv_Date();
            QString location = c.LocationOrGL();
            QString group = c.Group();
            LocationAndGroup(SortID, location, group);
            const QString method = c.Method();
            const bool sl = IsSL(method);
            const Currency cost = partial ? c.DisposedCost() : c.Cost();
            // 4.
            const bool inPeriod = IsInReportPeriod(sd);
            const Currency bonus = inPeriod ? c.vBonus() : Currency();
            const Currency s179 = inPeriod ? c.Sec179only() : Currency();
            Currency annual = Cents(c.AnnualDeduction() + bonus + s179);
            // Requires prior depreciation, while simple below requires none, so at most one of the
            // two replaces the month's amount.
            const bool lateSL = sd.isValid() && sd.day() > 15 && Prior > Currency() && sl;
            // The months of an asset without additions, listed-property limits, prior
            // depreciation or shares are the year's amount spread as the 12-month report
            // spreads it, the rounding rest in its last month: the quarters add up to the year.
            const QString lp = c.GetGL(QStringLiteral("List_Prop")).trimmed().toUpper();
            const bool listed = lp == QLatin1String("A") || lp == QLatin1String("T");
            const bool simple = c.vBonus() <= Currency() && c.Sec179only() <= Currency() && !listed &&
                                Prior <= Currency() && partials == 0;
            const bool eolSL = c.EndOfLife() && Prior > Currency() && sl;
            const Currency B0 = eolSL ? c.Beg179() : Currency();
            // The quarter (1..4) in which the month after the life's end falls, counted in
            // fiscal months: in a July year July is the first month of Q1.
            int eolQuarter = 1;
            if (eolSL) {
                const int first = t.GetFirstMonthAfterLifeEnd();
                // Adding 12 keeps the remainder from going negative. With a July start and first =
                // 2 it is (2 - 7 + 12) % 12 + 1 = 8, a month of the third quarter.
                eolQuarter = QuarterOfFiscalMonth((first - w.FsMonth + 12) % 12 + 1);
            }
            // 5.
            std::array<Currency, 4> q{};
            std::array<Currency, 4> overrides{};
            std::array<bool, 4> overridden{};
            if (simple)
                t.YearDeduction(annualAdj.Found ? annualAdj.Annual : annual);
            for (int m = 0; m < 12; ++m) {
                const int k = m / 3;
                // The amounts read below depend on this month, so it is set before any of them;
                // without an entry in Values the month is m + 1.
                c.SetReportMonth(w.Months.Values.value(m, QString::number(m + 1)).toInt());
                const TAdjustmentRow monthAdj =
                    adjusted ? ReadAdjustmentRow(db, id, w.ReportYear, m + 1, w.BookType) : TAdjustmentRow();
                const QDate real = c.GetRealReportDate();
                // The additions go whole into the month of the service date instead of being
                // spread over the year.
                const Currency add = IsInFiscalMonth(real.month(), sd) ? bonus + s179 : Currency();
                const Currency base = partial ? c.PartialDeduction(false) : c.PeriodDeduction();
                Currency M = Cents(base + add);
                if (simple)
                    M = t.GetMonthAmount(m, method);
                if (lateSL) {
                    t.YearDeduction(c.AnnualDeduction());
                    M = t.GetMonthAmount(m, method);
                }
                if (m % 3 == 0)
                    q[size_t(k)] = Currency();
                // A stored month amount replaces the month's figure after the end-of-life rule below.
                if (monthAdj.Found) {
                    // Kept out of q, because the end-of-life rule below can overwrite q. The
                    // stored amounts are added after the loop: months of 100 and 100 and a stored
                    // 250 give a quarter of 450.
                    overridden[size_t(k)] = true;
                    overrides[size_t(k)] += Cents(monthAdj.Monthly);
                } else {
                    q[size_t(k)] += Cents(M);
                }
                if (eolSL) {
                    // Nothing is left to depreciate, so the year and its quarters become zero.
                    if (cost <= B0) {
                        q[size_t(k)] = Currency();
                        annual = Currency();
                    } else {
                        // What is left is cost less B0, for example 10000 - 9400 = 600. If
                        // IsAfterEndOfLifeYear holds, an eolQuarter of 2 gives quarters of 0, 600,
                        // 0, 0. The assignment discards the month amounts summed so far, and
                        // repeating it for the quarter's three months does not triple the figure.
                        annual = Cents(cost - B0);
                        if (c.IsAfterEndOfLifeYear())
                            q[size_t(k)] = (k + 1 == eolQuarter) ? Cents(cost - B0) : Currency();
                    }
                }
            }
            // Restores the report month the loop has changed, before the checks below, the row and
            // the next pass read the calculator.
            c.SetReportMonth(w.ReportMonth);
            for (size_t k = 0; k < 4; ++k)
                if (overridden[k])
                    q[k] += overrides[k];
            // Comes after the end-of-life rule, so a stored annual amount wins over it. For a
            // simple asset the same amount was already spread over the months.
            if (annualAdj.Found)
                annual = annualAdj.Annual;
            // 6.
            if (c.ExcludeFullyDeprAssets() && annual == Currency() && c.LandValue() == Currency())
                continue;
            DetailsQuarterMonth.AppendRow({id, c.Description().left(50), c.Department().left(30), DateValue(sd),
                                           location.left(30), group.left(30), c.TaxClass().left(3), c.AMT().left(2),
                                           c.GetGL(w.GLColumn).left(20), q[0].ToDouble(), q[1].ToDouble(),
                                           q[2].ToDouble(), q[3].ToDouble(), annual.ToDouble(), rk::YearOfDate(sd, c.FiscalYear()),
                                           partial ? 1 : 0});
        }
        c.SetReturnDisposals(false);
    }
}

void TdmQuarerlyTotals::PrintQuarterLayout(const QString& RptDate, const QString& FilterStr)
{
    prl::Spec s = HeaderSpec(QStringLiteral("ppQ3Month"), QStringLiteral("Quarterly Depreciation Expense Report.xls"),
                             QStringLiteral("Quarterly Depreciation Expense"),
                             QStringLiteral("For the 4 Quarters Ending ") + RptDate, FilterStr);
    s.TagLabelSize = 9;
    s.TagDataSize = 9;
    s.FontSize = 8;
    using prl::Kind;
    s.Cols = {{QStringLiteral("Asset ID"), QStringLiteral("ASSET_ID"), 18, Kind::Text, false},
              {QStringLiteral("Description"), QStringLiteral("DESCRIPT"), 46, Kind::Text, false},
              {QStringLiteral("Service Date"), QStringLiteral("SERV_DATE"), 19, Kind::Date, false}};
    for (int k = 0; k < 4; ++k)
        s.Cols.push_back({HeaderQuarterMonth.value(k), QStringLiteral("Q%1").arg(k + 1), 23.5, Kind::Amount, true});
    s.Cols.push_back({QStringLiteral("Annual Depreciation"), QStringLiteral("Annual"), 26, Kind::Amount, true});
    // Group levels: the month reports' table (the department sorts' first level is the
    // footer-only outer one here).
    prl::GroupTexts g{fSortID, GL_label, AssetCalc.get()};
    mrep::ConfigureLevels(s, g, &DetailsQuarterMonth, !(fSortID == 8 || fSortID == 10 || fSortID == 11), true);
    DetailsQuarterMonth.Name = QStringLiteral("ppDBPipelineQuarter");
    // The report reads its rows through DetailsQuarterMonth while printing, so the table must be
    // filled by now.
    fReport = prl::Build(s, DetailsQuarterMonth);
    fReport->Print();
}
