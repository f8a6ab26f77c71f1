#include "CalcTestSupport.h"

#include <gtest/gtest.h>

namespace {

AssetCase Asset(const char* method, double life, QDate serv, double basis)
{
    AssetCase a;
    a.method = QString::fromLatin1(method);
    a.conv = QString();
    a.life = life;
    a.serv = serv;
    a.basis = basis;
    a.taxClass = QString();
    a.book = 3;
    return a;
}

void Expect(const std::vector<double>& got, const std::vector<double>& expected, const char* name)
{
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 0.001) << name << " year " << i + 1;
}

TEST(CalcDecliningBalance, DoubleDecliningWithoutSwitch)
{
    CalcFixture f(Asset("DDB", 5, QDate(2020, 2, 1), 10000));
    // 2/5 x 11/12 in the first year; 1/12 of the rate in recovery year 6; nothing after.
    Expect(f.Run(2020, 2026), {3666.67, 2533.33, 1520.00, 912.00, 547.20, 27.36, 0}, "DDB");
}

TEST(CalcDecliningBalance, SwitchInANamedYear)
{
    CalcFixture f(Asset("DB150", 5, QDate(2020, 1, 10), 10000));
    f.asset.Set(QStringLiteral("EXTLIFEFIN"), 22);
    f.asset.Set(QStringLiteral("SYEAR_FIN"), 3);
    Expect(f.Run(2020, 2025), {3000, 2100, 1633.33, 1633.33, 1633.33, 0.01}, "DB150 code 22");
    EXPECT_NEAR(f.asset.Get(QStringLiteral("EXTLIFEFIN")).toDouble(), 22.003, 1e-9);
    EXPECT_NEAR(f.asset.Get(QStringLiteral("SYBasisFin")).toDouble(), 4900, 1e-9);
}

TEST(CalcDecliningBalance, AutomaticSwitchWhenStraightLineIsAtLeastAsMuch)
{
    CalcFixture f(Asset("DB150", 5, QDate(2020, 1, 10), 10000));
    f.asset.Set(QStringLiteral("EXTLIFEFIN"), 99);
    Expect(f.Run(2020, 2025), {3000, 2100, 1633.33, 1633.33, 1633.33, 0.01}, "DB150 code 99");
    EXPECT_NEAR(f.asset.Get(QStringLiteral("EXTLIFEFIN")).toDouble(), 99.003, 1e-9);
    EXPECT_NEAR(f.asset.Get(QStringLiteral("SYEAR_FIN")).toDouble(), 3, 1e-9);
}

TEST(CalcDecliningBalance, SalvageValueStopsTheFinancialBook)
{
    AssetCase a = Asset("DDB", 3, QDate(2020, 1, 10), 10000);
    a.salvage = 1000;
    CalcFixture f(a);
    f.asset.Set(QStringLiteral("EXTLIFEFIN"), 99);
    const auto got = f.Run(2020, 2024);
    double total = 0;
    for (double d : got)
        total += d;
    EXPECT_NEAR(total, 9000, 0.001);
}

TEST(CalcSumOfYearsDigits, Schedules)
{
    {
        CalcFixture f(Asset("SYD", 5, QDate(2020, 1, 10), 10000));
        Expect(f.Run(2020, 2025), {3333.33, 2666.67, 2000, 1333.33, 666.67, 0}, "SYD first month");
    }
    {
        // Fiscal month 7, day 20: 5/12 of the first recovery year, then 7/12 of it plus 5/12 of the next.
        CalcFixture f(Asset("SYD", 5, QDate(2020, 7, 20), 10000));
        Expect(f.Run(2020, 2021), {1388.89, 3333.33 - 1388.89 + 1111.11}, "SYD mid-year");
    }
}

TEST(CalcSumOfYearsDigits, BeyondItsLifeTakesTheRemainder)
{
    CalcFixture f(Asset("SYD", 5, QDate(2015, 1, 10), 10000));
    f.asset.Set(QStringLiteral("ACCUM_FIN"), 9000);
    EXPECT_NEAR(f.Run(2021, 2021)[0], 1000, 0.001);
    EXPECT_NEAR(static_cast<double>(CalcContext.Rate), 0.1, 1e-9);
    f.asset.Set(QStringLiteral("ACCUM_FIN"), 9000);
    f.asset.Set(QStringLiteral("DISP_DATE"), QDate(2021, 5, 1));
    EXPECT_NEAR(f.Run(2021, 2021)[0], 0, 0.001);
}

TEST(CalcSumOfYearsDigits, PlacedAndDisposedInOneYear)
{
    AssetCase a = Asset("SYD", 5, QDate(2020, 3, 10), 10000);
    a.disp = QDate(2020, 9, 10);
    CalcFixture f(a);
    // Seven months of the first recovery year's 5/15.
    EXPECT_NEAR(f.Run(2020, 2020)[0], 1944.44, 0.001);
}

} // namespace
