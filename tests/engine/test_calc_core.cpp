#include "CalcTestSupport.h"

#include "engine/uOzraConst.h"

#include <gtest/gtest.h>

namespace {

TEST(CalcCore, FiscalYearDatesOfAJulyYear)
{
    AssetCase a;
    a.serv = QDate(2020, 8, 15);
    a.fyEndMonth = 6;
    CalcFixture f(a);
    TDateValue s, e;
    FiscalYearDates(2020, s, e);
    EXPECT_EQ(ValueToDate(s), QDate(2020, 7, 1));
    EXPECT_EQ(ValueToDate(e), QDate(2021, 6, 30));
    EXPECT_EQ(FiscalMonthToMonth(7), 1);
    EXPECT_EQ(FiscalMonthToMonth(1), 7);
    EXPECT_EQ(FiscalMonthToMonth(13), 13);
    EXPECT_TRUE(InFiscalYear(2020, DateToValue(QDate(2021, 6, 30))));
    EXPECT_FALSE(InFiscalYear(2020, DateToValue(QDate(2021, 7, 1))));
    EXPECT_TRUE(OnOrBeforeFiscalYearEnd(2020, DateToValue(QDate(2020, 1, 1))));
    EXPECT_FALSE(InFiscalMonthOrYear(2020, 3, 0));
    EXPECT_TRUE(InFiscalMonthOrYear(2020, 3, DateToValue(QDate(2020, 9, 1))));
    EXPECT_FALSE(InFiscalMonthOrYear(2020, 3, DateToValue(QDate(2021, 3, 1))));
}

TEST(CalcCore, FirstYearConventionValues)
{
    struct Case { const char* conv; int month; int fyEnd; const char* method; double expected; };
    const Case cases[] = {
        {"HY", 5, 12, "200DB", 1.5},      {"FHY", 11, 12, "200DB", 1.5},
        {"MQ", 5, 12, "200DB", 3.625},    {"MQ", 2, 12, "200DB", 2.875},   {"FMQ", 8, 12, "200DB", 4.375},
        {"MQ", 12, 12, "200DB", 5.125},   {"MQ", 8, 6, "200DB", 2.875},    {"MM", 3, 12, "RRP", 6.791667},
        {"FMM", 1, 12, "NRP", 6.958333},  {"MM", 12, 12, "RRP", 6.041667},
    };
    for (const auto& c : cases) {
        AssetCase a;
        a.conv = QString::fromLatin1(c.conv);
        a.method = QString::fromLatin1(c.method);
        a.serv = QDate(2021, c.month, 10);
        a.fyEndMonth = c.fyEnd;
        CalcFixture f(a);
        FillCalcContext(2021, false);
        EXPECT_NEAR(static_cast<double>(FirstYearConvention()), c.expected, 1e-9) << c.conv << " " << c.month;
    }
}

TEST(CalcCore, ExcludedMethodInsideAShortYearTakesTheFullYearValue)
{
    AssetCase a;
    a.method = QStringLiteral("NRP");
    a.conv = QStringLiteral("MM");
    a.serv = QDate(2021, 3, 10);
    CalcFixture f(a);
    f.client.Set(QStringLiteral("SHORTYR"), 1);
    CalcContext._ShortYrSt = DateToValue(QDate(2021, 1, 1));
    CalcContext._ShortYrEn = DateToValue(QDate(2021, 6, 30));
    CalcContext._SyLen = 180;
    FillCalcContext(2021, false);
    EXPECT_NEAR(static_cast<double>(FirstYearConvention()), 6.791667, 1e-9);
    // The same date with a method outside the list takes the short-year value.
    f.asset.Set(QStringLiteral("METHOD_TAX"), QStringLiteral("200DB"));
    f.asset.Set(QStringLiteral("CONVID_TAX"), QStringLiteral("HY"));
    FillCalcContext(2021, false);
    EXPECT_NEAR(static_cast<double>(FirstYearConvention()), 1.25, 1e-9);
}

TEST(CalcCore, UseRatioAndServiceMonths)
{
    AssetCase a;
    a.serv = QDate(2021, 3, 10);
    CalcFixture f(a);
    f.asset.Set(QStringLiteral("BUS_TAX"), 80);
    f.asset.Set(QStringLiteral("INV_TAX"), 30);
    EXPECT_DOUBLE_EQ(static_cast<double>(UseRatio()), 1.0);
    f.asset.Set(QStringLiteral("BUS_TAX"), 40);
    f.asset.Set(QStringLiteral("INV_TAX"), 20);
    EXPECT_DOUBLE_EQ(static_cast<double>(UseRatio()), 0.6);
    CurrentBook = 0;
    EXPECT_EQ(UseRatio(), 0);
    CurrentBook = 1;

    // A short year ending in June: placed in service on 10 March gives March to June.
    f.client.Set(QStringLiteral("SHORTYREN"), QDate(2021, 6, 30));
    FillCalcContext(2021, false);
    ASSERT_TRUE(CalcContext.FirstYear);
    CalcContext._SYRate = 0.5;
    long double amount = 1200;
    ServiceMonths(amount, 3, false);
    EXPECT_DOUBLE_EQ(static_cast<double>(amount), 400.0);
    EXPECT_EQ(CalcContext._SYRate, 1);
}

TEST(CalcCore, FillerFindsFirstYearRecoveryYearAndDisposal)
{
    struct Case { QDate serv; int fyEnd; int year; bool first; int recovery; };
    const Case cases[] = {
        {QDate(2020, 8, 15), 6, 2020, true, 1}, {QDate(2021, 5, 15), 6, 2020, true, 1},
        {QDate(2020, 5, 15), 6, 2020, false, 2}, {QDate(2020, 8, 15), 6, 2021, false, 2},
        {QDate(2021, 5, 15), 6, 2021, false, 2}, {QDate(2020, 3, 1), 12, 2020, true, 1},
        {QDate(2020, 3, 1), 12, 2023, false, 4},
    };
    for (const auto& c : cases) {
        AssetCase a;
        a.serv = c.serv;
        a.fyEndMonth = c.fyEnd;
        CalcFixture f(a);
        EXPECT_EQ(FillCalcContext(c.year, false), 1);
        EXPECT_EQ(CalcContext.FirstYear, c.first) << c.serv.toString(Qt::ISODate).toStdString() << " " << c.year;
        EXPECT_EQ(CalcContext.RecoveryYear, c.recovery) << c.serv.toString(Qt::ISODate).toStdString();
    }

    AssetCase a;
    a.serv = QDate(2019, 8, 1);
    a.fyEndMonth = 6;
    a.disp = QDate(2021, 3, 1);  // fiscal year 2020
    CalcFixture f(a);
    EXPECT_EQ(FillCalcContext(2020, false), 1);
    EXPECT_TRUE(CalcContext.DisposedThisYear);
    EXPECT_EQ(FillCalcContext(2021, false), NoCalculation);  // disposed in an earlier fiscal year
    f.asset.Set(QStringLiteral("BASIS_TAX"), 0);
    EXPECT_EQ(FillCalcContext(2020, false), NoCalculation);
}

TEST(CalcCore, ShortYearQuartersOfAHalfYear)
{
    AssetCase a;
    a.conv = QStringLiteral("MQ");
    a.serv = QDate(2020, 2, 1);
    a.disp = QDate(2021, 5, 20);
    CalcFixture f(a);
    f.client.Set(QStringLiteral("SHORTYRST"), QDate(2021, 1, 1));
    f.client.Set(QStringLiteral("SHORTYREN"), QDate(2021, 6, 30));
    f.client.Set(QStringLiteral("RANGE"), 1);
    FillCalcContext(2021, false);
    // Six whole months: N = 180, quarters of 45 days from noon of 1 January.
    const long double share = ShortYearQuarters(0);
    const TDateValue s = DateToValue(QDate(2021, 1, 1));
    EXPECT_DOUBLE_EQ(CalcContext.SYQuarterBounds[1], s + 45.5);
    EXPECT_DOUBLE_EQ(CalcContext.SYQuarterBounds[2], s + 90.5);
    EXPECT_DOUBLE_EQ(CalcContext.SYQuarterBounds[3], s + 135.5);
    // Disposed on 20 May (after the third boundary, 16 May): midpoint 16 May + 22.5 days = 8 June.
    EXPECT_NEAR(static_cast<double>(share), (30.0 * 6 - 30) / 360.0, 1e-12);
    EXPECT_EQ(CalcContext._SYRate, 1);
}

} // namespace

namespace {

TEST(CalcCore, MidQuarterInsideAShortYear)
{
    AssetCase a;
    a.conv = QStringLiteral("MQ");
    a.serv = QDate(2021, 2, 20);
    CalcFixture f(a);
    f.client.Set(QStringLiteral("SHORTYR"), 1);
    f.client.Set(QStringLiteral("RANGE"), 1);
    const TDateValue s = DateToValue(QDate(2021, 1, 1));
    CalcContext._ShortYrSt = s;
    CalcContext._ShortYrEn = DateToValue(QDate(2021, 6, 30));
    CalcContext._SyLen = 180;
    CalcContext.SYQuarterBounds[1] = s + 45.5;
    CalcContext.SYQuarterBounds[2] = s + 90.5;
    CalcContext.SYQuarterBounds[3] = s + 135.5;
    FillCalcContext(2021, false);
    // Second quarter: midpoint 10 March (fiscal month 3, before the 15th): 3 + (180 - 90 + 30) / 360.
    EXPECT_NEAR(static_cast<double>(FirstYearConvention()), 3 + 120.0 / 360.0, 1e-12);
    // A projection ignores the first short year.
    FillCalcContext(2021, true);
    EXPECT_NEAR(static_cast<double>(FirstYearConvention()), 2.875, 1e-12);
    ProjectionMode = false;
}

TEST(CalcCore, MethodTableNumbers)
{
    struct Case { const char* method; const char* conv; bool tables; int book; QDate serv; double life; int table; };
    const Case cases[] = {
        {"200DB", "HY", true, 1, QDate(2020, 5, 1), 5, 1},   {"200DB", "MQ", true, 2, QDate(2020, 11, 1), 5, 5},
        {"200DB", "HY", true, 3, QDate(2020, 5, 1), 5, 0},   {"200DB", "HY", false, 1, QDate(2020, 5, 1), 5, 0},
        {"150DB", "MQ", true, 1, QDate(2020, 2, 1), 15, 15}, {"GDSSL", "HY", true, 1, QDate(2020, 2, 1), 5, 8},
        {"ADSSL", "MQ", true, 1, QDate(2020, 8, 1), 5, 11},  {"RRP", "MM", true, 5, QDate(2020, 8, 1), 27.5, 6},
        {"NRP", "MM", true, 3, QDate(2020, 8, 1), 39, 36},   {"NRP", "MM", true, 1, QDate(1993, 5, 12), 31.5, 7},
        {"NRP", "MM", true, 1, QDate(1993, 8, 1), 31.5, 7},  {"NRP", "MM", true, 1, QDate(1993, 8, 1), 39, 36},
        {"RGB", "HY", true, 1, QDate(2020, 8, 1), 50, 0},    {"15R", "", false, 1, QDate(1983, 8, 1), 15, 19},
        {"19A45", "", false, 1, QDate(1986, 8, 1), 45, 32},  {"LP40", "", false, 4, QDate(1986, 8, 1), 40, 35},
        {"SL", "", true, 1, QDate(2020, 8, 1), 5, 0},
    };
    for (const auto& c : cases) {
        AssetCase a;
        a.method = QString::fromLatin1(c.method);
        a.conv = QString::fromLatin1(c.conv);
        a.tables = c.tables;
        a.book = c.book;
        a.serv = c.serv;
        a.life = c.life;
        CalcFixture f(a);
        const int M = FillCalcContext(c.serv.year(), false);
        EXPECT_EQ(MethodTableNumber(M), c.table) << c.method << " " << c.conv << " book " << c.book;
    }
}

} // namespace

namespace {

TEST(CalcCore, DayNumbers)
{
    EXPECT_EQ(DateToValue(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToValue(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(DateToValue(QDate(2000, 1, 1)), 36526);
    EXPECT_EQ(ValueToDate(36526.75), QDate(2000, 1, 1));
    EXPECT_EQ(DateToValue(QDate()), 0);
    // The stored "never set" date reads as no date.
    AssetCase a;
    a.serv = QDate(2020, 1, 1);
    CalcFixture f(a);
    f.asset.Set(QStringLiteral("DISP_DATE"), QDate(1650, 1, 1));
    EXPECT_EQ(AssetDate(QStringLiteral("DISP_DATE")), 0);
    f.asset.Set(QStringLiteral("DISP_DATE"), QStringLiteral("2021-03-04"));
    EXPECT_EQ(ValueToDate(AssetDate(QStringLiteral("DISP_DATE"))), QDate(2021, 3, 4));
}

} // namespace
