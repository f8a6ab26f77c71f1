// A 20-year 150% declining-balance asset of 1,000,000 calculated by the driver over a real
// company file and the tax tables shipped with the program: the table prints its rates
// with three decimals, so each year's deduction is right to the cent.
#include "AssetCalcFixture.h"

#include "engine/uManualDedHost.h"

namespace {

class CalcRateDecimals : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        SetCompany(2021);
        AskManualDeduction = false;
        FinalCalcYear = false;
    }
};

TEST_F(CalcRateDecimals, TwentyYear150PercentAssetTakesTheTablesThreeDecimals)
{
    PutAsset("L20", QDate(2021, 5, 10),
             {{"FISCALYR", 2021}, {"TAX_CLASS", "20M"}, {"LIST_PROP", "N"}, {"TABLES", true},
              {"COST_TAX", 1000000.0}, {"METHOD_TAX", "150DB"}, {"CONVID_TAX", "HY"}, {"LIFE_TAX", 20.0},
              {"BUS_TAX", 100.0}});
    Calculate(2021, 2023);
    // 3.750%, 7.219% and 6.677% of 1,000,000 (the same cut to two decimals: 72,200 and 66,800).
    EXPECT_DOUBLE_EQ(Column("L20", "DED1_TAX"), 66770.00);
    EXPECT_DOUBLE_EQ(Column("L20", "DED2_TAX"), 72190.00);
    EXPECT_DOUBLE_EQ(Column("L20", "ACCUM_TAX"), 37500.00 + 72190.00 + 66770.00);

    // The report side reads 2022 from the second year's column.
    auto c = Calculator(2022);
    c->SetSecYear(true);
    c->SetAssetID("L20");
    EXPECT_DOUBLE_EQ(c->AnnualDeduction().ToDouble(), 72190.00);
}

} // namespace
