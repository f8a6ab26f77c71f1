/*
 * Checks the straight-line calculators (SL, AMORT and the SFW software codes), the stored amounts
 * of CalcNone and the disposal limit test. Schedules go from a ScheduleCase through
 * ExpectSchedule, which runs a CalcFixture over the years and compares year by year. Where a
 * single factor matters, a test calls FillCalcContext, changes the global CalcContext and then
 * calls CalcSL or CalcSFW directly; that order matters, since the calculators read the context.
 */
#include "CalcTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct ScheduleCase
{
    const char* name;
    AssetCase asset;
    // Fiscal years, both included, so expected needs last - first + 1 amounts.
    int first, last;
    std::vector<double> expected;
};

// Convention and tax class are emptied on purpose, so that the months come from the day of service
// alone. The default disp is an invalid date and stands for an asset not disposed of.
AssetCase Asset(const char* method, double life, QDate serv, double basis, int fyEnd = 12, QDate disp = {})
{
    AssetCase a;
    a.method = QString::fromLatin1(method);
    a.conv = QString();
    a.life = life;
    a.serv = serv;
    a.basis = basis;
    a.fyEndMonth = fyEnd;
    a.disp = disp;
    a.taxClass = QString();
    return a;
}

void ExpectSchedule(const ScheduleCase& c)
{
    CalcFixture f(c.asset);
    const auto got = f.Run(c.first, c.last);
    // Guards the indexing below. A failed ASSERT leaves only this function, so the caller still
    // goes on to its next case.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.expected[i], 0.001) << c.name << " year " << c.first + i;
}

TEST(CalcStraightLine, Schedules)
{
    // The amounts count whole months. SL on 12,000 over 5 years is 200 a month: March to December
    // gives 2,000 and the last two months 400. SL counts the month of disposal (January to July,
    // 1,400); AMORT does not (January to March, 300). SL starts with the month of service up to
    // the 15th, AMORT only when service is on the 1st: 18,000 over 180 months is 100 a month, so 2
    // March gives 900 instead of 1,000.
    const ScheduleCase cases[] = {
        {"SL 5y from 10 March", Asset("SL", 5, QDate(2020, 3, 10), 12000), 2020, 2026,
         {2000, 2400, 2400, 2400, 2400, 400, 0}},
        {"SL 5y from 16 December starts in January", Asset("SL", 5, QDate(2020, 12, 16), 12000), 2020, 2022,
         {0, 2400, 2400}},
        {"SL from the 15th counts the month", Asset("SL", 1, QDate(2020, 1, 15), 1200), 2020, 2021, {1200, 0}},
        {"SL from the 16th does not", Asset("SL", 1, QDate(2020, 1, 16), 1200), 2020, 2021, {1100, 100}},
        {"SL fiscal year ending June", Asset("SL", 5, QDate(2020, 8, 10), 6000, 6), 2020, 2025,
         {1100, 1200, 1200, 1200, 1200, 100}},
        {"SL disposed in a later year", Asset("SL", 5, QDate(2020, 3, 10), 12000, 12, QDate(2022, 7, 20)), 2020, 2022,
         {2000, 2400, 1400}},
        {"SL placed and disposed in one year", Asset("SL", 5, QDate(2020, 3, 10), 12000, 12, QDate(2020, 7, 1)), 2020,
         2020, {1000}},
        {"AMORT from the 1st", Asset("AMORT", 15, QDate(2020, 3, 1), 18000), 2020, 2021, {1000, 1200}},
        {"AMORT from the 2nd", Asset("AMORT", 15, QDate(2020, 3, 2), 18000), 2020, 2021, {900, 1200}},
        {"AMORT disposed in fiscal month 4", Asset("AMORT", 15, QDate(2020, 3, 1), 18000, 12, QDate(2021, 4, 10)), 2020,
         2021, {1000, 300}},
        {"SFW software 3y, 30% allowance off the amount", Asset("30SFW", 3, QDate(2020, 1, 10), 9000), 2020, 2023,
         {2100, 2100, 2100, 0}},
    };
    for (const auto& c : cases)
        ExpectSchedule(c);
}

// The number in front of SFW acts as the allowance percentage: 50SFW takes 4,500 off 9,000, as
// 30SFW takes off 2,700.
TEST(CalcStraightLine, SoftwareWithSpecialAllowance)
{
    // 50% allowance on 9,000 leaves 4,500 over 3 years; the allowance itself is not in the deduction.
    AssetCase a = Asset("50SFW", 3, QDate(2020, 1, 10), 9000);
    CalcFixture f(a);
    const auto got = f.Run(2020, 2023);
    const std::vector<double> expected = {1500, 1500, 1500, 0};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 0.001) << i;
}

TEST(CalcStraightLine, AmtNlTakesHalfAYear)
{
    AssetCase a = Asset("40SFW", 5, QDate(2020, 10, 10), 10000);
    a.book = 2;
    a.listProp = QStringLiteral("N");
    CalcFixture f(a);
    // Counting months from October would give 3 x 100 = 300; with this type the year takes half of
    // 1,200 instead.
    f.asset.Set(QStringLiteral("AMT_TYPE"), QStringLiteral("NL"));
    // Half of a year's 1/5 of (10,000 - 4,000).
    EXPECT_NEAR(f.Run(2020, 2020)[0], 600, 0.001);
}

TEST(CalcStraightLine, LifeAbove100Fails)
{
    AssetCase a = Asset("SL", 100.5, QDate(2020, 3, 10), 12000);
    CalcFixture f(a);
    // Filling the context accepts the life of 100.5; the error comes only from CalcSL.
    ASSERT_EQ(FillCalcContext(2020, false), 79);
    try {
        CalcSL();
        FAIL() << "no error";
    } catch (const EEngineError& e) {
        EXPECT_EQ(e.Message, "Period for Asset A1 is 100.5. Please correct.");
    }
}

TEST(CalcStraightLine, SoftwareRawLeavesRateAlone)
{
    AssetCase a = Asset("30SFW", 3, QDate(2020, 1, 10), 9000);
    CalcFixture f(a);
    FillCalcContext(2020, false);
    // An arbitrary marker: it must survive CalcSFW(true), which also ignores the short-year factor
    // of 0.5 set next. CalcSFW(false) applies that factor: 2,100 x 0.5 = 1,050.
    CalcContext.Rate = 0.123;
    CalcContext._SYRate = 0.5;
    EXPECT_NEAR(CalcSFW(true), 2100, 0.001);  // (9,000 - 2,700) / 3, before the common ending
    EXPECT_DOUBLE_EQ(static_cast<double>(CalcContext.Rate), 0.123);
    EXPECT_NEAR(CalcSFW(false), 1050, 0.001);  // short-year factor applied
}

TEST(CalcStraightLine, ShortYearRateGivesSixMonths)
{
    AssetCase a = Asset("SL", 5, QDate(2019, 1, 10), 12000);
    CalcFixture f(a);
    FillCalcContext(2021, false);
    CalcContext._SYRate = 0.5;
    EXPECT_NEAR(CalcSL(), 1200, 0.001);
}

TEST(CalcNoneAndDisposalTest, StoredAmountsAndLimit)
{
    AssetCase a = Asset("NONE", 5, QDate(2019, 1, 10), 1000);
    CalcFixture f(a);
    f.asset.Set(QStringLiteral("DED1_TAX"), 11.0);
    f.asset.Set(QStringLiteral("DED2_TAX"), 22.0);
    f.asset.Set(QStringLiteral("SYDED_TAX"), 33.0);
    f.asset.Set(QStringLiteral("SYDED2_TAX"), 44.0);
    CalcContext.YearColumn = 2;
    EXPECT_DOUBLE_EQ(CalcNone(), 22.0);
    // Once the short-year flag is on, ShortYearSlot decides and YearColumn, still 2, no longer
    // counts. Slot 2 reads SYDED2_TAX, and slot 3 has no stored amount and gives 0.
    CalcRunFlags._ShortYr = true;
    CalcContext.ShortYearSlot = 2;
    EXPECT_DOUBLE_EQ(CalcNone(), 44.0);
    CalcContext.ShortYearSlot = 3;
    EXPECT_DOUBLE_EQ(CalcNone(), 0.0);

    CalcContext.Basis = 1000;
    CalcContext.DepreciableLimit = 1000;
    // 100 is left up to the limit: a rate of 0.1 on 1,000 just reaches it, 0.09 stops at 990.
    // Without a disposal date, or for listed property "a", the answer is false however high the
    // rate.
    CalcContext.Accum = 900;
    EXPECT_FALSE(ReachesLimitOnDisposal(false, 0.5));  // no disposal date
    f.asset.Set(QStringLiteral("DISP_DATE"), QDate(2021, 3, 1));
    EXPECT_TRUE(ReachesLimitOnDisposal(false, 0.1));
    EXPECT_FALSE(ReachesLimitOnDisposal(false, 0.09));
    EXPECT_TRUE(ReachesLimitOnDisposal(true, 1.0));
    f.asset.Set(QStringLiteral("LIST_PROP"), QStringLiteral("a"));
    EXPECT_FALSE(ReachesLimitOnDisposal(false, 5));
}

} // namespace

namespace {

TEST(CalcStraightLine, PriorDepreciationTakesWholeMonthsUntilTheRemainder)
{
    AssetCase a;
    a.method = QStringLiteral("SL");
    a.conv = QString();
    a.life = 5;
    a.serv = QDate(2015, 1, 10);
    a.basis = 12000;
    CalcFixture f(a);
    // With 3,000 already taken, 9,000 is left. At 200 a month that is three years of 2,400 and
    // then 1,800, so the deductions run past the five years counted from 2015.
    f.asset.Set(QStringLiteral("PRIOR_TAX"), 3000);
    const auto got = f.Run(2018, 2022);
    const std::vector<double> expected = {2400, 2400, 2400, 1800, 0};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 0.001) << 2018 + i;
}

TEST(CalcStraightLine, FiscalMonthShiftMakesTheEndMonthTheFirst)
{
    // A fiscal year that begins on 15 June: the end month June is fiscal month 1.
    AssetCase a;
    a.method = QStringLiteral("SL");
    a.conv = QString();
    a.life = 1;
    a.serv = QDate(2020, 6, 10);
    a.basis = 1200;
    a.fyEndMonth = 6;
    CalcFixture f(a);
    // A global switch, set before the context is filled and put back at the end for the tests that
    // follow. Without the shift June would be the last fiscal month, leaving one month, 100.
    FiscalMonthShift = true;
    ASSERT_EQ(FillCalcContext(2019, false), 79);
    EXPECT_NEAR(CalcSL(), 1200, 0.001);  // twelve months counted from fiscal month 1
    FiscalMonthShift = false;
}

} // namespace

namespace {

// A straight-line book set to the mid-quarter convention: its first year runs from the middle
// of the quarter of service (10.5, 7.5, 4.5 or 1.5 months), the later years are whole years,
// and the last year takes what is left.
TEST(CalcStraightLine, AMidQuarterFirstYearRunsFromTheMiddleOfItsQuarter)
{
    auto mq = [](double life, QDate serv, double basis) {
        AssetCase a = Asset("SL", life, serv, basis);
        a.conv = QStringLiteral("MQ");
        return a;
    };
    // Monthly amount times the months from mid-quarter: 9,600 / 144 x 10.5 = 700, and 12,800 / 144
    // x 1.5 = 133.33. The day within the quarter does not matter: 30 September still gets 4.5
    // months, 450.
    const ScheduleCase cases[] = {
        {"first quarter", mq(12, QDate(2024, 2, 12), 9600), 2024, 2025, {700.00, 800.00}},
        {"second quarter", mq(4, QDate(2024, 5, 1), 4800), 2024, 2028, {750.00, 1200.00, 1200.00, 1200.00, 450.00}},
        {"third quarter", mq(5, QDate(2024, 9, 30), 6000), 2024, 2025, {450.00, 1200.00}},
        {"fourth quarter, after the 15th", mq(12, QDate(2024, 11, 18), 12800), 2024, 2025, {133.33, 1066.67}},
    };
    for (const auto& c : cases)
        ExpectSchedule(c);
}

} // namespace
