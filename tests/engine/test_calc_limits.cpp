#include "CalcTestSupport.h"

#include "engine/uCalcAutoLimits.h"
#include "engine/uCalcBonus.h"
#include "engine/uCalcTruckLimits.h"

#include "store/uFormatFloat.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace {

TDateValue V(int y, int m, int d) { return DateToValue(QDate(y, m, d)); }

TEST(VehicleLimits, TableLookupsAndTheClampOfLaterYears)
{
    struct Case { int yearOfUse, year; const char* type; QDate serv; int expected; };
    const Case cases[] = {
        {1, 1984, "AUTO", QDate(1984, 7, 1), 4000},  {4, 1987, "AUTO", QDate(1987, 1, 1), 1475},
        {2, 2016, "AUTO", QDate(2016, 5, 1), 5100},  {1, 2017, "AUTO", QDate(2017, 5, 1), 3160},
        {3, 2018, "AUTO", QDate(2018, 5, 1), 9600},  {4, 2023, "AUTO", QDate(2023, 5, 1), 6960},
        {1, 2024, "AUTO", QDate(2024, 5, 1), 12400}, {2, 2024, "AUTO", QDate(2024, 5, 1), 19800},
        {3, 2024, "AUTO", QDate(2024, 5, 1), 11900}, {7, 2024, "AUTO", QDate(2024, 5, 1), 7160},
        {1, 2025, "AUTO", QDate(2025, 5, 1), 12200}, {2, 2025, "AUTO", QDate(2025, 5, 1), 19600},
        {3, 2025, "AUTO", QDate(2025, 5, 1), 11800}, {4, 2025, "AUTO", QDate(2025, 5, 1), 7060},
        {1, 2031, "AUTO", QDate(2031, 5, 1), 12300}, {4, 2016, "TRUCK", QDate(2016, 5, 1), 2075},
        {1, 2002, "TRUCK", QDate(2002, 5, 1), 3060}, {4, 2023, "TRUCK", QDate(2023, 5, 1), 6960},
        {1, 2024, "truck", QDate(2024, 5, 1), 12400}, {1, 2030, "TRUCK", QDate(2030, 5, 1), 12300},
        {1, 2023, "VAN", QDate(2023, 5, 1), 0},      {1, 1983, "AUTO", QDate(1983, 5, 1), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VehicleLimit(c.yearOfUse, c.year, QString::fromLatin1(c.type), DateToValue(c.serv)), c.expected)
            << c.yearOfUse << "/" << c.year << "/" << c.type;
    // Every year of the auto table holds four years of use, the fourth repeated.
    for (int y = AutoLimitFirstYear; y <= AutoLimitLastYear; ++y) {
        EXPECT_GT(AutoLimit(1, y), 0) << y;
        EXPECT_EQ(AutoLimit(4, y), AutoLimit(7, y)) << y;
    }
    for (int y = TruckLimitFirstYear; y <= TruckLimitLastYear; ++y)
        EXPECT_GT(TruckLimit(3, y), 0) << y;
}

TEST(VehicleLimits, AutoCappedEveryYearOfItsLife)
{
    // 75,000 depreciable, 60% business use, 200DB half-year: each year stops at its limit x 0.6.
    AssetCase a;
    a.serv = QDate(2023, 3, 10);
    a.basis = 75000;
    a.listProp = QStringLiteral("A");
    a.bus = 60;
    CalcFixture f(a);
    const auto got = f.Run(2023, 2029);
    const std::vector<double> expected = {7320, 11700, 7020, 4176, 4176, 4176, 4176};
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 0.001) << 2023 + i;
}

TEST(VehicleLimits, BooksThatAreNotLimited)
{
    AssetCase a;
    a.serv = QDate(2023, 3, 10);
    a.basis = 75000;
    a.listProp = QStringLiteral("A");
    a.bus = 60;
    struct Case { int book; bool stateFlag; double expected; };
    const Case cases[] = {{3, false, 15000}, {5, false, 15000}, {5, true, 7320}, {6, false, 15000}, {2, false, 7320}};
    for (const auto& c : cases) {
        a.book = c.book;
        CalcFixture f(a);
        f.client.Set(QStringLiteral("AUT_ST_CHB"), c.stateFlag ? 1 : 0);
        EXPECT_NEAR(f.Run(2023, 2023)[0], c.expected, 0.001) << c.book;
    }
}

TEST(VehicleLimits, SpecialAllowanceRaisesTheFirstYearCap)
{
    AssetCase a;
    a.method = QStringLiteral("80SDA");
    a.serv = QDate(2023, 3, 10);
    a.basis = 75000;
    a.listProp = QStringLiteral("A");
    a.bus = 60;
    CalcFixture f(a);
    // Cap 0.6 x (12,200 + 8,000) = 12,120, which the allowance (80% of 75,000) takes first:
    // nothing is left for the deduction.
    EXPECT_NEAR(f.Run(2023, 2023)[0], 0, 0.001);
    EXPECT_NEAR(Bonus80(true, false, "80SDA", "Tax", 1, 0, V(2023, 3, 10), 2023, 0, "A", 75000), 12120, 0.001);
}

// Published figures the table once held otherwise: autos and trucks of 2022 in their
// fourth and later years (Rev. Proc. 2022-17: 6,460), autos of 2000 in their second year
// (4,900), and trucks and vans placed in service before 2003, which take the auto limits
// (the separate truck limits start with 2003: 3,360 in the first year).
TEST(VehicleLimits, PublishedFiguresOf2000And2022AndTrucksBefore2003)
{
    struct Case { int yearOfUse, year; const char* type; int expected; };
    const Case cases[] = {
        {4, 2022, "AUTO", 6460},  {7, 2022, "AUTO", 6460},  {4, 2022, "TRUCK", 6460}, {3, 2022, "AUTO", 10800},
        {2, 2000, "AUTO", 4900},  {1, 2000, "AUTO", 3060},  {2, 1999, "AUTO", 5000},  {2, 2001, "AUTO", 4900},
        {1, 2002, "TRUCK", 3060}, {2, 2002, "TRUCK", 4900}, {4, 2002, "TRUCK", 1775}, {2, 2000, "TRUCK", 4900},
        {1, 1995, "TRUCK", 3060}, {1, 2003, "TRUCK", 3360}, {4, 2003, "TRUCK", 1975},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VehicleLimit(c.yearOfUse, c.year, QString::fromLatin1(c.type), DateToValue(QDate(c.year, 5, 1))),
                  c.expected)
            << c.yearOfUse << "/" << c.year << "/" << c.type;
}

// Full schedules: 100% business use, 200DB half-year over 5 years, each year stopped at its limit.
TEST(VehicleLimits, ScheduleOfA2022VehicleAndOfA2000Auto)
{
    struct Case { const char* listProp; QDate serv; double basis; std::vector<double> expected; };
    const Case cases[] = {
        // 2022: 11,200, 18,000, 10,800, then 6,460 in the fourth and fifth years.
        {"A", QDate(2022, 5, 10), 100000, {11200, 18000, 10800, 6460, 6460}},
        {"T", QDate(2022, 5, 10), 100000, {11200, 18000, 10800, 6460, 6460}},
        // 2000: 3,060, then 4,900 although the table gives 32% of 75,000 = 24,000.
        {"A", QDate(2000, 5, 10), 75000, {3060, 4900, 2950, 1775}},
    };
    for (const auto& c : cases) {
        AssetCase a;
        a.serv = c.serv;
        a.basis = c.basis;
        a.listProp = QString::fromLatin1(c.listProp);
        CalcFixture f(a);
        const int first = c.serv.year();
        const auto got = f.Run(first, first + static_cast<int>(c.expected.size()) - 1);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 0.001) << c.listProp << " " << first << " year " << i + 1;
    }
}

// A truck or van placed in service before 2003 is limited as an auto of its date: nothing
// before 19 June 1984, then the 1984-86 limit periods and the yearly auto figures.
TEST(VehicleLimits, TrucksBefore2003TakeTheAutoLimits)
{
    struct Case { QDate serv; double expected; };
    const Case cases[] = {{QDate(1984, 6, 18), 15000}, {QDate(1984, 6, 19), 4000}, {QDate(1985, 4, 3), 3200},
                          {QDate(1995, 3, 1), 3060}, {QDate(2002, 12, 31), 3060}, {QDate(2003, 1, 1), 3360}};
    for (const auto& c : cases) {
        AssetCase a;
        a.serv = c.serv;
        a.basis = 75000;
        a.listProp = QStringLiteral("T");
        if (c.serv.year() < 1987) {
            a.method = QStringLiteral("PRE");
            a.taxClass = QStringLiteral("03A");
        }
        CalcFixture f(a);
        FillCalcContext(c.serv.year(), false);
        double d = 15000;
        ApplyTruckLimit(d, a.method);
        EXPECT_NEAR(d, c.expected, 0.001) << c.serv.toString(Qt::ISODate).toStdString();
    }
    // The same through the yearly calculation of a truck placed on 31 December 2002.
    AssetCase a;
    a.serv = QDate(2002, 12, 31);
    a.basis = 75000;
    a.listProp = QStringLiteral("T");
    CalcFixture f(a);
    EXPECT_NEAR(f.Run(2002, 2002)[0], 3060, 0.001);
}

TEST(VehicleLimits, Section179CheckOfATruckBefore2003)
{
    struct Case { QDate serv; double limit; };
    const Case cases[] = {{QDate(2002, 6, 1), 3060}, {QDate(1985, 2, 1), 4100}, {QDate(2003, 6, 1), 3360}};
    ScriptedMessages messages;
    for (const auto& c : cases) {
        AssetCase a;
        a.serv = c.serv;
        a.listProp = QStringLiteral("T");
        CalcFixture f(a);
        const std::string at = c.serv.toString(Qt::ISODate).toStdString();
        EXPECT_TRUE(CheckTruckSection179Limit(c.limit, 100, 0)) << at;
        messages.Clear();
        EXPECT_FALSE(CheckTruckSection179Limit(c.limit + 0.01, 100, 0)) << at;
        ASSERT_EQ(messages.Shown().size(), 1u) << at;
        EXPECT_TRUE(messages.Shown()[0].text.startsWith(QStringLiteral("Your Section 179 can not exceed $") +
                                                        FormatFloat(QStringLiteral("#,##00"), c.limit) + "\r"))
            << at << ": " << messages.Shown()[0].text.toStdString();
    }
}

TEST(VehicleLimits, Section179Checks)
{
    AssetCase a;
    a.serv = QDate(2023, 4, 1);
    a.listProp = QStringLiteral("A");
    CalcFixture f(a);
    ScriptedMessages messages;
    EXPECT_FALSE(CheckAutoSection179Limit(12200.01, 100, 0));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, QStringLiteral("Your Section 179 can not exceed $12,200\r (1st year auto limit for "
                                                "Date Placed in Service times Business Use percent)\r\rPlease Adjust Amount."));
    EXPECT_TRUE(CheckAutoSection179Limit(12200.00, 100, 0));
    f.asset.Set(QStringLiteral("METHOD_TAX"), QStringLiteral("80SDA"));
    EXPECT_TRUE(CheckAutoSection179Limit(20200, 100, 0));
    EXPECT_FALSE(CheckTruckSection179Limit(20200.5, 100, 0));

    QString book, message;
    f.asset.Set(QStringLiteral("SERV_DATE"), QDate(2019, 6, 1));
    CheckSuvSection179Limit(true, 25600, 0, book, message);
    EXPECT_EQ(book, "TAX");
    EXPECT_EQ(message, "Section 179 expensing is limited to $25500 for SUVs with a gross vehicle weight over 6000lbs.");
    CheckSuvSection179Limit(true, 0, 25600, book, message);
    EXPECT_EQ(book, "AMT");
    CheckSuvSection179Limit(false, 99999, 0, book, message);
    EXPECT_TRUE(book.isEmpty());
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(SuvSection179Limit(2023), 28900);
    EXPECT_EQ(SuvSection179Limit(2024), 30500);
    EXPECT_EQ(SuvSection179Limit(2025), 31300);
    EXPECT_EQ(SuvSection179Limit(2026), 32000);
    EXPECT_EQ(SuvSection179Limit(2030), 32000);
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##00"), 7.4), "07");
}

TEST(SpecialAllowances, NonListedAssetTakesTheRateOfBasis)
{
    AssetCase a;
    a.serv = QDate(2010, 5, 1);
    CalcFixture f(a);
    const TDateValue serv = V(2010, 5, 1);
    for (std::uint8_t mode : {0, 1}) {
        EXPECT_DOUBLE_EQ(Bonus40(true, false, "40SDA", "Tax", mode, 0, serv, 2010, 0, "N", 10000), 4000);
        EXPECT_DOUBLE_EQ(Bonus30(true, false, "30SDA", "Tax", mode, 0, serv, 2010, 0, "N", 10000), 3000);
        EXPECT_DOUBLE_EQ(Bonus50(true, false, "50SDA", "Tax", mode, 0, serv, 2010, 0, "N", 10000), 5000);
        EXPECT_DOUBLE_EQ(Bonus80(true, false, "80SDA", "Tax", mode, 0, serv, 2010, 0, "N", 10000), 8000);
        EXPECT_DOUBLE_EQ(Bonus60(true, false, "60SDA", "Tax", mode, 0, serv, 2010, 0, "N", 10000), 6000);
        EXPECT_DOUBLE_EQ(Bonus50(true, false, "100SD", "Tax", mode, 0, serv, 2010, 0, "N", 10000), 10000);
    }
    // Disposed in the fiscal year of acquisition.
    EXPECT_DOUBLE_EQ(Bonus40(true, false, "40SDA", "Tax", 0, V(2010, 9, 1), serv, 2010, 0, "N", 10000), 0);
    EXPECT_DOUBLE_EQ(Bonus40(false, false, "40SDA", "Tax", 0, V(2010, 9, 1), serv, 2010, 0, "N", 10000), 4000);
    EXPECT_DOUBLE_EQ(Bonus100(true, "N", 2010, 0, V(2010, 9, 1), serv, 10000), 0);
    // A Section 179 amount is not subtracted for a non-listed asset.
    EXPECT_DOUBLE_EQ(Bonus40(true, true, "40SDA", "Tax", 0, 0, serv, 2010, 1000, "N", 10000), 4000);
}

TEST(SpecialAllowances, VehiclesAreLimited)
{
    AssetCase a;
    a.serv = QDate(2023, 6, 1);
    CalcFixture f(a);
    const TDateValue s23 = V(2023, 6, 1);
    // As taken: the allowance (48,000) within the first-year limit with the allowance.
    EXPECT_DOUBLE_EQ(Bonus80(true, false, "80SDA", "Tax", 1, 0, s23, 2023, 0, "A", 60000), 20200);
    // As the basis is reduced by: the whole allowance.
    EXPECT_DOUBLE_EQ(Bonus80(true, false, "80SDA", "Tax", 2, 0, s23, 2023, 0, "A", 60000), 48000);
    EXPECT_DOUBLE_EQ(Bonus80(true, false, "80SDA", "Tax", 0, 0, s23, 2023, 0, "A", 60000), 20200);

    f.asset.Set(QStringLiteral("SERV_DATE"), QDate(2006, 6, 1));
    const TDateValue s06 = V(2006, 6, 1);
    // 7,650 + 2,960 for a car; a truck of 2006 had no extra amount: its limit, 3,260.
    EXPECT_DOUBLE_EQ(Bonus40(true, false, "40SDA", "Tax", 1, 0, s06, 2006, 0, "A", 60000), 7650 + 2960);
    EXPECT_DOUBLE_EQ(Bonus40(true, false, "40SDA", "Tax", 1, 0, s06, 2006, 0, "T", 60000), 3260);
    // Five-year Section 179: one fifth (200) comes off X when the limit covers it.
    EXPECT_DOUBLE_EQ(Bonus40(true, true, "40SDA", "Tax", 0, 0, s06, 2006, 1000, "A", 60000), 7650 + 2960 - 200);
    EXPECT_DOUBLE_EQ(Bonus40(true, false, "40SDA", "Tax", 0, 0, s06, 2006, 1000, "A", 60000), 7650 + 2960 - 1000);

    f.asset.Set(QStringLiteral("SERV_DATE"), QDate(2001, 1, 1));
    const TDateValue s01 = V(2001, 1, 1);
    EXPECT_DOUBLE_EQ(Bonus30(true, false, "30SDA", "Fin", 0, 0, s01, 2001, 0, "A", 10000), 3000);
    EXPECT_DOUBLE_EQ(Bonus30(true, false, "30SDA", "Tax", 0, 0, s01, 2001, 0, "A", 10000), 0);
    EXPECT_DOUBLE_EQ(Bonus30(true, false, "30SDA", "Tax", 1, 0, s01, 2001, 0, "A", 10000), 3000);
    EXPECT_DOUBLE_EQ(Bonus30(true, false, "30SDA", "Fin", 1, 0, s01, 2001, 0, "A", 10000), 3000);

    f.asset.Set(QStringLiteral("SERV_DATE"), QDate(2024, 3, 1));
    const TDateValue s24 = V(2024, 3, 1);
    EXPECT_DOUBLE_EQ(Bonus60(true, false, "60SDA", "Tax", 0, 0, s24, 2024, 0, "A", 60000), 8000 + 12400);
    EXPECT_DOUBLE_EQ(Bonus100(true, "A", 2024, 1, 0, s24, 60000), 8000 + 12400);
    EXPECT_DOUBLE_EQ(Bonus100(true, "T", 2024, 0, 0, s24, 60000), 8000 + 12400);
    EXPECT_DOUBLE_EQ(BonusGOZone(true, false, "50GO", "Tax", 0, 0, s24, 2024, 0, "A", 60000), 8000);
}

// The first-year limit of a vehicle taking the special allowance is the published
// "with special allowance" figure: 8,000 above the plain limit in 2023, 2024 and 2025.
struct RecentYear { int year; int plainLimit; };
const RecentYear RecentYears[] = {{2023, 12200}, {2024, 12400}, {2025, 12200}};

TEST(SpecialAllowances, VehicleExtraOfRecentYears)
{
    for (const RecentYear& y : RecentYears) {
        AssetCase a;
        a.serv = QDate(y.year, 6, 1);
        CalcFixture f(a);
        const TDateValue serv = V(y.year, 6, 1);
        const double withAllowance = y.plainLimit + 8000;
        for (const char* lp : {"A", "T"}) {
            const std::string at = std::to_string(y.year) + " " + lp;
            EXPECT_DOUBLE_EQ(BonusAutoExtra40(serv), 8000) << at;
            EXPECT_DOUBLE_EQ(BonusTruckExtra40(serv), 8000) << at;
            EXPECT_DOUBLE_EQ(Bonus40(true, false, "40SDA", "Tax", 1, 0, serv, y.year, 0, lp, 60000), withAllowance) << at;
            EXPECT_DOUBLE_EQ(Bonus40(true, false, "40SDA", "Tax", 0, 0, serv, y.year, 0, lp, 60000), withAllowance)
                << at;
            EXPECT_DOUBLE_EQ(Bonus50(true, false, "50SDA", "Tax", 1, 0, serv, y.year, 0, lp, 60000), withAllowance) << at;
            EXPECT_DOUBLE_EQ(Bonus50(true, false, "50SDA", "Tax", 0, 0, serv, y.year, 0, lp, 60000), withAllowance)
                << at;
            // Section 179 of 1,000 comes off the room the limit leaves.
            EXPECT_DOUBLE_EQ(Bonus50(true, false, "50SDA", "Tax", 0, 0, serv, y.year, 1000, lp, 60000),
                             withAllowance - 1000)
                << at;
            EXPECT_DOUBLE_EQ(Bonus50(true, false, "100SD", "Tax", 1, 0, serv, y.year, 0, lp, 60000), withAllowance) << at;
            EXPECT_DOUBLE_EQ(Bonus50(true, false, "100SD", "Tax", 0, 0, serv, y.year, 0, lp, 60000), withAllowance)
                << at;
            EXPECT_DOUBLE_EQ(Bonus100(true, lp, y.year, 0, 0, serv, 60000), withAllowance) << at;
        }
    }
}

TEST(VehicleLimits, SpecialAllowanceCapOfRecentYears)
{
    // 60% business use: the first year stops at 0.6 x (limit + 8,000), which the allowance
    // (40%, 50% or 100% of 75,000) takes first, reported apart from the deduction.
    for (const RecentYear& y : RecentYears) {
        for (const char* method : {"40SDA", "50SDA", "100SD"}) {
            for (const char* lp : {"A", "T"}) {
                AssetCase a;
                a.method = QString::fromLatin1(method);
                a.serv = QDate(y.year, 3, 10);
                a.basis = 75000;
                a.listProp = QString::fromLatin1(lp);
                a.bus = 60;
                CalcFixture f(a);
                EXPECT_NEAR(f.Run(y.year, y.year)[0], 0, 0.001)
                    << y.year << " " << method << " " << lp;
            }
        }
    }
}

TEST(VehicleLimits, Section179CheckWithSpecialAllowanceOfRecentYears)
{
    ScriptedMessages messages;
    for (const RecentYear& y : RecentYears) {
        for (const char* method : {"40SDA", "50SDA", "100SD"}) {
            AssetCase a;
            a.serv = QDate(y.year, 4, 1);
            a.listProp = QStringLiteral("A");
            CalcFixture f(a);
            f.asset.Set(QStringLiteral("METHOD_TAX"), QString::fromLatin1(method));
            const double cap = y.plainLimit + 8000;
            const std::string at = std::to_string(y.year) + " " + method;
            EXPECT_TRUE(CheckAutoSection179Limit(cap, 100, 0)) << at;
            EXPECT_FALSE(CheckAutoSection179Limit(cap + 0.01, 100, 0)) << at;
            EXPECT_TRUE(CheckTruckSection179Limit(cap, 100, 0)) << at;
            EXPECT_FALSE(CheckTruckSection179Limit(cap + 0.01, 100, 0)) << at;
            // Scaled by business use.
            const double share = std::round(0.6 * cap);
            EXPECT_TRUE(CheckAutoSection179Limit(share, 60, 0)) << at;
            EXPECT_FALSE(CheckAutoSection179Limit(share + 0.01, 60, 0)) << at;
        }
    }
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_TRUE(messages.Shown().back().text.startsWith(QStringLiteral("Your Section 179 can not exceed $12,120\r")));
}

} // namespace

namespace {

TEST(VehicleLimits, ShortYearFactorAndFiveYearSection179)
{
    AssetCase a;
    a.serv = QDate(2023, 3, 10);
    a.basis = 75000;
    a.listProp = QStringLiteral("A");
    a.bus = 60;
    CalcFixture f(a);
    FillCalcContext(2023, false);
    ASSERT_TRUE(CalcContext.FirstYear);

    // A six-month short year from 1 January: the cap is halved.
    CalcRunFlags._ShortYr = true;
    CalcContext._ShortYrGroup = 0;
    CalcContext._SyLen = 180;
    f.client.Set(QStringLiteral("RANGE"), 1);
    f.client.Set(QStringLiteral("SHORTYRST"), QDate(2023, 1, 1));
    double d = 15000;
    ApplyAutoLimit(d, QStringLiteral("200DB"));
    EXPECT_NEAR(d, 0.6 * 12200 * 0.5, 0.001);
    CalcRunFlags._ShortYr = false;

    // A five-year Section 179 amount counts one fifth against the limit in every year.
    CalcContext.Sec179 = 1000;
    CalcContext.Sec179FiveYear = true;
    CalcContext.FirstYear = false;
    CalcContext.RecoveryYear = 3;
    d = 15000;
    ApplyAutoLimit(d, QStringLiteral("200DB"));
    EXPECT_NEAR(d, 0.6 * 11700 - 200, 0.001);
    // Without the spread, Section 179 counts only in the first year.
    CalcContext.Sec179FiveYear = false;
    d = 15000;
    ApplyAutoLimit(d, QStringLiteral("200DB"));
    EXPECT_NEAR(d, 0.6 * 11700, 0.001);
    CalcContext.FirstYear = true;
    CalcContext.RecoveryYear = 1;
    d = 15000;
    ApplyAutoLimit(d, QStringLiteral("200DB"));
    EXPECT_NEAR(d, 0.6 * 12200 - 1000, 0.001);
}

TEST(VehicleLimits, AutosBefore1987UseTheirLimitPeriod)
{
    struct Case { QDate serv; double expected; };
    const Case cases[] = {{QDate(1984, 6, 18), 15000}, {QDate(1984, 6, 19), 4000}, {QDate(1985, 4, 2), 4100},
                          {QDate(1985, 4, 3), 3200}, {QDate(1986, 12, 1), 3200}};
    for (const auto& c : cases) {
        AssetCase a;
        a.method = QStringLiteral("PRE");
        a.taxClass = QStringLiteral("03A");
        a.serv = c.serv;
        a.basis = 60000;
        a.listProp = QStringLiteral("A");
        CalcFixture f(a);
        FillCalcContext(c.serv.year(), false);
        double d = 15000;
        ApplyAutoLimit(d, QStringLiteral("PRE"));
        EXPECT_NEAR(d, c.expected, 0.001) << c.serv.toString(Qt::ISODate).toStdString();
    }
}

} // namespace
