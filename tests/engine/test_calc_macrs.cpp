/*
 * Runs the MACRS and ACRS calculators on sample assets and compares their deductions with Pub 946
 * rates, with each other (table against formula) and with fixed amounts. A test describes an asset
 * in an AssetCase, builds a CalcFixture from it and calls Run, which returns one deduction per
 * fiscal year, first and last year included. The Cases list feeds both the table test and the
 * formula test, so a row added there has to satisfy both. The ACRS short-year and
 * disposal-by-class tests do without Run: they call FillCalcContext, then set fields of the global
 * CalcContext, then call the calculator.
 */
#include "CalcTestSupport.h"

#include "engine/uCalcBonus.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numeric>

namespace {

struct MacrsCase
{
    const char* name;
    const char* method;
    const char* conv;
    double life;
    QDate serv;
    int fyEnd;
    int table;      // the Pub 946 table the case must follow
    // For tables 6 and 36 the month counts from the start of the fiscal year: September in a year
    // ending June is key 3, the same column as March in a calendar year.
    int key;        // its recovery key: life, or month placed in service
    double basis;
    // The printed 17.85% of the second-quarter 7-year column is the formula's 17.857% cut, not
    // rounded; the formula's last year then takes 0.0138% of basis less than the printed 3.34%.
    double lastYearShare = 0.0001;
};

// Several dates sit on quarter edges: 31 March still belongs to the first quarter (table 2), 1
// April to the second (table 3). A June year end moves the quarters, so 15 August falls in the
// first and 15 May in the fourth.
const MacrsCase Cases[] = {
    {"3-year HY", "200DB", "HY", 3, QDate(2020, 5, 10), 12, 1, 3, 10000},
    {"5-year HY", "200DB", "HY", 5, QDate(2020, 5, 10), 12, 1, 5, 10000},
    {"7-year HY", "200DB", "HY", 7, QDate(2020, 5, 10), 12, 1, 7, 25000},
    {"10-year HY", "200DB", "HY", 10, QDate(2020, 5, 10), 12, 1, 10, 10000},
    {"15-year HY 150DB", "150DB", "HY", 15, QDate(2020, 5, 10), 12, 14, 15, 10000},
    {"5-year MQ Q1", "200DB", "MQ", 5, QDate(2020, 2, 10), 12, 2, 5, 10000},
    {"5-year MQ Q2", "200DB", "MQ", 5, QDate(2020, 5, 10), 12, 3, 5, 10000},
    {"5-year MQ Q3", "200DB", "MQ", 5, QDate(2020, 8, 10), 12, 4, 5, 10000},
    {"5-year MQ Q4", "200DB", "FMQ", 5, QDate(2020, 11, 10), 12, 5, 5, 10000},
    {"7-year MQ Q1", "200DB", "MQ", 7, QDate(2020, 3, 31), 12, 2, 7, 10000},
    {"7-year MQ Q2", "200DB", "MQ", 7, QDate(2020, 4, 1), 12, 3, 7, 10000, 0.000138},
    {"7-year MQ Q3", "200DB", "MQ", 7, QDate(2020, 9, 30), 12, 4, 7, 10000},
    {"7-year MQ Q4", "200DB", "MQ", 7, QDate(2020, 12, 31), 12, 5, 7, 10000},
    {"7-year HY, year ending June", "200DB", "HY", 7, QDate(2020, 8, 15), 6, 1, 7, 10000},
    {"5-year MQ, year ending June (Q1)", "200DB", "MQ", 5, QDate(2020, 8, 15), 6, 2, 5, 10000},
    {"5-year MQ, year ending June (Q4)", "200DB", "MQ", 5, QDate(2021, 5, 15), 6, 5, 5, 10000},
    {"residential 27.5 MM, March", "RRP", "MM", 27.5, QDate(2020, 3, 10), 12, 6, 3, 200000},
    {"residential 27.5 MM, fiscal month 3 of a June year", "RRP", "MM", 27.5, QDate(2020, 9, 10), 6, 6, 3, 200000},
    {"nonresidential 39 MM, January", "NRP", "MM", 39, QDate(2020, 1, 10), 12, 36, 1, 390000},
    {"nonresidential 39 MM, November", "NRP", "FMM", 39, QDate(2020, 11, 10), 12, 36, 11, 390000},
};

AssetCase AssetOf(const MacrsCase& c, bool tables)
{
    AssetCase a;
    a.method = QString::fromLatin1(c.method);
    a.conv = QString::fromLatin1(c.conv);
    a.life = c.life;
    a.serv = c.serv;
    a.fyEndMonth = c.fyEnd;
    a.basis = c.basis;
    a.tables = tables;
    // 27.5 years gives RR and 39 gives NR; the shorter lives all share 05M, whether 3 or 15 years,
    // so in these cases the life and not the class tells the columns apart.
    a.taxClass = c.life >= 27 ? (c.life == 39 ? QStringLiteral("NR") : QStringLiteral("RR")) : QStringLiteral("05M");
    return a;
}

// A fiscal year is named after the calendar year it starts in. With a June year end, 15 August
// 2020 lies in 2020 (8 > 6), and 15 May 2021 also lies in 2020.
int FirstFiscalYear(const MacrsCase& c)
{
    return c.fyEnd == 12 || c.serv.month() > c.fyEnd ? c.serv.year() : c.serv.year() - 1;
}

TEST(CalcTableAndFormula, TableCalculatorIsPrintedRateTimesBasis)
{
    const Pub946Rates rates;
    for (const auto& c : Cases) {
        const auto column = rates.Column(c.table, c.key);
        ASSERT_FALSE(column.empty()) << c.name;
        CalcFixture f(AssetOf(c, true));
        const int first = FirstFiscalYear(c);
        // A column of N rates is run for N + 1 years, so the last element is the year after
        // recovery ends and must be 0.
        const auto got = f.Run(first, first + static_cast<int>(column.size()), &rates);
        // The last recovery year is left out because it takes the remaining basis, cents of
        // rounding included, rather than its own rate; the total below covers it.
        for (size_t i = 0; i + 1 < column.size(); ++i)
            EXPECT_NEAR(got[i], Cents(column[i] / 100.0 * c.basis), 1e-6) << c.name << " recovery year " << i + 1;
        EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0), c.basis, 1e-6) << c.name;
        EXPECT_EQ(got.back(), 0) << c.name << ": nothing after the last year";
    }
}

TEST(CalcTableAndFormula, FormulaStaysWithinAHundredthOfAPercentOfTheTable)
{
    const Pub946Rates rates;
    for (const auto& c : Cases) {
        const auto column = rates.Column(c.table, c.key);
        CalcFixture table(AssetOf(c, true));
        const int first = FirstFiscalYear(c);
        const int last = first + static_cast<int>(column.size());
        const auto byTable = table.Run(first, last, &rates);
        CalcFixture formula(AssetOf(c, false));
        const auto byFormula = formula.Run(first, last);
        // byTable holds one year more than the column, so i + 2 == size picks the last recovery
        // year: with 8 rates there are 9 entries and index 7 gets lastYearShare. The other years
        // may differ by 0.0001 of basis, which is 1.00 on 10,000.
        for (size_t i = 0; i < byTable.size(); ++i)
            EXPECT_LE(std::fabs(byFormula[i] - byTable[i]),
                      (i + 2 == byTable.size() ? c.lastYearShare : 0.0001) * c.basis + 1e-6)
                << c.name << " recovery year " << i + 1 << ": formula " << byFormula[i] << " table " << byTable[i];
        // Single years may drift within the tolerance, but both ways must write off the same
        // total.
        EXPECT_NEAR(std::accumulate(byFormula.begin(), byFormula.end(), 0.0),
                    std::accumulate(byTable.begin(), byTable.end(), 0.0), 1e-6)
            << c.name;
    }
}

struct DisposalCase
{
    const char* name;
    const char* method;
    const char* conv;
    double life;
    QDate serv, disp;
    int table, key;
    double basis;
    double expectedTable, expectedFormula;  // deduction of the year of disposal
};

TEST(CalcTableAndFormula, YearOfDisposal)
{
    const Pub946Rates rates;
    // Worked amounts: year 4 at 11.52% of 10,000 is 1,152, half is 576; year 2 at 32% is 3,200,
    // half is 1,600, even though the disposal is on 10 January. Mid-quarter: 1,560 x 0.625 = 975.
    // Residential in April counts 3.5 months: the table's 3.636% gives 3,636 x 3.5 / 12 =
    // 1,060.50, while the formula's unrounded 1/27.5 gives 1,060.61.
    const DisposalCase cases[] = {
        // Half-year: half of the year's rate, by table and by formula.
        {"5-year HY, disposed in year 4", "200DB", "HY", 5, QDate(2020, 5, 10), QDate(2023, 6, 10), 1, 5, 10000,
         576.00, 576.00},
        {"5-year FHY, disposed in year 2", "200DB", "FHY", 5, QDate(2020, 5, 10), QDate(2021, 1, 10), 1, 5, 10000,
         1600.00, 1600.00},
        // Mid-quarter: quarter of disposal (August: 0.625).
        {"5-year MQ Q1, disposed in August of year 3", "200DB", "MQ", 5, QDate(2020, 2, 10), QDate(2022, 8, 10), 2, 5,
         10000, 975.00, 975.00},
        // Mid-month: months before the month of disposal plus half of it.
        {"residential, disposed in April of year 5", "RRP", "MM", 27.5, QDate(2020, 3, 10), QDate(2024, 4, 20), 6, 3,
         100000, 1060.50, 1060.61},
    };
    for (const auto& c : cases) {
        MacrsCase m{c.name, c.method, c.conv, c.life, c.serv, 12, c.table, c.key, c.basis, 0.0001};
        AssetCase a = AssetOf(m, true);
        a.disp = c.disp;
        CalcFixture table(a);
        // The run stops at the year of disposal, so back() is that year's deduction. Calendar
        // years serve as fiscal years here because the year end is fixed at 12 above.
        const auto byTable = table.Run(c.serv.year(), c.disp.year(), &rates);
        EXPECT_NEAR(byTable.back(), c.expectedTable, 0.001) << c.name;
        a.tables = false;
        CalcFixture formula(a);
        const auto byFormula = formula.Run(c.serv.year(), c.disp.year());
        EXPECT_NEAR(byFormula.back(), c.expectedFormula, 0.001) << c.name;
    }
}

// An asset placed in service and disposed of within the same year gets exactly 0, under both
// conventions and by table as well as by formula.
TEST(CalcTableAndFormula, FirstYearDisposalTakesNothing)
{
    const Pub946Rates rates;
    for (const char* conv : {"HY", "MQ"}) {
        AssetCase a;
        a.conv = QString::fromLatin1(conv);
        a.serv = QDate(2015, 2, 10);
        a.disp = QDate(2015, 11, 1);
        a.tables = true;
        CalcFixture f(a);
        EXPECT_EQ(f.Run(2015, 2015, &rates)[0], 0) << conv;
        a.tables = false;
        CalcFixture g(a);
        EXPECT_EQ(g.Run(2015, 2015)[0], 0) << conv;
    }
}

TEST(CalcMacrsFormulas, PublishedSchedules)
{
    AssetCase a;
    a.serv = QDate(2020, 5, 10);
    a.method = QStringLiteral("GDSSL");
    CalcFixture sl(a);
    const auto slGot = sl.Run(2020, 2026);
    const std::vector<double> slExpected = {1000, 2000, 2000, 2000, 2000, 1000, 0};
    for (size_t i = 0; i < slGot.size(); ++i)
        EXPECT_NEAR(slGot[i], slExpected[i], 0.001) << "GDSSL year " << i + 1;

    a.method = QStringLiteral("200DB");
    CalcFixture db(a);
    const auto dbGot = db.Run(2020, 2026);
    // At 40% a year with half a year first: 2,000, then 40% of 8,000, 4,800 and 2,880. In year 5
    // the 1,728 left over 1.5 years gives 1,152, more than 40% of it (691.20), so straight line
    // takes over and 576 remains for year 6.
    const std::vector<double> dbExpected = {2000, 3200, 1920, 1152, 1152, 576, 0};
    for (size_t i = 0; i < dbGot.size(); ++i)
        EXPECT_NEAR(dbGot[i], dbExpected[i], 0.001) << "200DB year " << i + 1;

    // An auto used 40% for business takes straight line.
    a.listProp = QStringLiteral("A");
    a.bus = 40;
    a.basis = 4000;
    CalcFixture autoDb(a);
    a.method = QStringLiteral("GDSSL");
    CalcFixture autoSl(a);
    // Compared without a tolerance: the 200DB code has to end up with the very same numbers as
    // GDSSL, not merely close ones.
    EXPECT_EQ(autoDb.Run(2020, 2022), autoSl.Run(2020, 2022));
}

TEST(CalcMacrsFormulas, SpecialAllowanceComesOffTheBasis)
{
    const Pub946Rates rates;
    for (bool tables : {true, false}) {
        AssetCase a;
        a.method = QStringLiteral("50SDA");
        a.serv = QDate(2010, 5, 10);
        a.tables = tables;
        CalcFixture f(a);
        // The schedule adds up to 5,000 only. The allowance is not part of what Run returns;
        // Bonus50 is asked for it separately below.
        const auto got = f.Run(2010, 2016, &rates);
        // Pub 946 rates on the 5,000 left after the 50% allowance.
        const std::vector<double> expected = {1000, 1600, 960, 576, 576, 288, 0};
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 0.001) << (tables ? "table" : "formula") << " year " << i + 1;
    }
    // The allowance itself.
    AssetCase a;
    a.serv = QDate(2010, 5, 10);
    CalcFixture f(a);
    EXPECT_DOUBLE_EQ(Bonus50(true, false, "50SDA", "Tax", 1, 0, DateToValue(a.serv), 2010, 0, "N", 10000), 5000);
}

TEST(CalcMacrsFormulas, HundredPercentOnATruckInLaterYears)
{
    AssetCase a;
    a.method = QStringLiteral("100SD");
    a.serv = QDate(2020, 5, 10);
    a.basis = 60000;
    a.listProp = QStringLiteral("T");
    CalcFixture f(a);
    const auto got = f.Run(2020, 2023);
    // The 100% code does not leave the truck at zero in later years: the fourth year takes 11.52%
    // of half the basis, 30,000 x 0.1152 = 3,456.
    EXPECT_NEAR(got[3], Cents(60000 / 2.0 * 0.1152), 0.001);
}

TEST(CalcAcrs, PrescribedPercentagesAndAlternateStraightLine)
{
    AssetCase a;
    a.method = QStringLiteral("PRE");
    a.taxClass = QStringLiteral("05A");
    a.serv = QDate(1985, 6, 1);
    a.life = 5;
    CalcFixture pre(a);
    const auto got = pre.Run(1985, 1991);
    const std::vector<double> expected = {1500, 2200, 2100, 2100, 2100, 0, 0};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 0.001) << "PRE 05A year " << i + 1;

    a.taxClass = QStringLiteral("03A");
    // The life is still 5 here, yet the schedule ends after three years: the class picks the PRE
    // percentages.
    CalcFixture pre3(a);
    const auto got3 = pre3.Run(1985, 1988);
    EXPECT_NEAR(got3[2], 3700, 0.001);
    EXPECT_NEAR(got3[3], 0, 0.001);  // nothing left after 25 + 38 + 37

    a.method = QStringLiteral("ASL");
    a.life = 15;
    a.taxClass = QStringLiteral("03A");
    CalcFixture asl(a);
    // Half of a year's 666.70 for class 03A, that is 333.35; class 10A below is checked in its
    // second, full year.
    EXPECT_NEAR(asl.Run(1985, 1985)[0], Cents(10000 * 0.06667 * 0.5), 0.001);
    a.taxClass = QStringLiteral("10A");
    CalcFixture asl2(a);
    const auto aslGot = asl2.Run(1985, 1986);
    EXPECT_NEAR(aslGot[1], 666.70, 0.001);
    // Reads the rate the last Run left in the global context. It is the five-decimal 0.06667 and
    // not 1/15, which would have made the year 666.67 instead of 666.70.
    EXPECT_NEAR(static_cast<double>(CalcContext.Rate), 0.06667, 1e-9);
}

TEST(CalcAcrs, PrescribedPercentagesInAShortYear)
{
    AssetCase a;
    a.method = QStringLiteral("PRE");
    a.taxClass = QStringLiteral("05A");
    a.serv = QDate(1985, 2, 1);
    CalcFixture f(a);
    f.client.Set(QStringLiteral("SHORTYR"), 1);
    // The short-year dates and length are set after this call, so that CalcPRE works with these
    // values.
    FillCalcContext(1985, false);
    CalcContext._ShortYrSt = DateToValue(QDate(1985, 1, 1));
    CalcContext._ShortYrEn = DateToValue(QDate(1985, 6, 30));
    CalcContext._SyLen = 180;
    // A full first year is 15% of 10,000 = 1,500, and 6/12 of it is 750; 6.5 months would give
    // 812.50.
    EXPECT_NEAR(CalcPRE(), 750, 0.001);  // 6.5 months go to 6
}

} // namespace

namespace {

// Every case keeps method 18R (number 55, table 22) and changes only class and service date, so
// the share of the disposal year is tested alone. The disposal is on 10 April: three full months,
// or 3.5 by mid-month.
TEST(CalcAcrsTables, YearOfDisposalByClass)
{
    struct Case { const char* cls; QDate serv; const char* amtType; double expectedShare; };
    const Case cases[] = {
        {"18A", QDate(1984, 8, 1), "", 3.5 / 12},   // mid-month after 22 June 1984
        {"18A", QDate(1984, 3, 1), "", 3.0 / 12},   // full months before it
        {"15A", QDate(1983, 3, 1), "", 3.0 / 12},
        {"19A", QDate(1985, 7, 1), "", 3.5 / 12},
        {"05A", QDate(1983, 3, 1), "", 0.0},        // other ACRS classes take nothing
    };
    for (const auto& c : cases) {
        AssetCase a;
        a.method = QStringLiteral("18R");
        a.taxClass = QString::fromLatin1(c.cls);
        a.serv = c.serv;
        a.disp = QDate(1990, 4, 10);
        a.basis = 100000;
        a.life = 18;
        CalcFixture f(a);
        f.asset.Set(QStringLiteral("AMT_TYPE"), QString::fromLatin1(c.amtType));
        ASSERT_EQ(FillCalcContext(1990, false), 55);
        EXPECT_EQ(MethodTableNumber(55), 22);
        // Set by hand because no rate lookup runs here. A full year is then 5,000, so 3.5/12 gives
        // 1,458.33 and 3/12 gives 1,250.
        CalcContext.TRate = 0.05;
        EXPECT_NEAR(CalcTable(), Cents(100000 * 0.05 * c.expectedShare), 0.001) << c.cls;
    }
}

TEST(CalcMacrsFormulas, SalvageCountsOnTheFinancialBook)
{
    AssetCase a;
    a.serv = QDate(2020, 5, 10);
    a.book = 3;
    a.salvage = 1000;
    CalcFixture f(a);
    const auto got = f.Run(2020, 2027);
    // Eight years are enough for the schedule to finish, and it stops at 10,000 less the 1,000
    // salvage.
    EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0), 9000, 0.001);
}

} // namespace
