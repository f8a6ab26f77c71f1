// Monthly spreading of an annual deduction: the life end, the calendar and the fiscal
// spreading, driven directly and through a calculator positioned on a real asset.
#include "store/AssetCalcFixture.h"

#include "reports/modules/uTotalsCalculator.h"

#include <gtest/gtest.h>

namespace {

using tdb::Currency;

Currency C(double d) { return Currency::FromDouble(d); }

// The twelve month amounts of one year.
std::vector<double> Months(TTotalsCalculator& t, const QString& method)
{
    std::vector<double> out;
    for (int m = 0; m < 12; ++m)
        out.push_back(t.GetMonthAmount(m, method).ToDouble());
    return out;
}

TEST(TotalsCalculator, LifeEndMovesToAMonthEndAndADisposalCutsIt)
{
    struct Case { QDate serv; double life; QDate disp; QDate end; };
    const Case cases[] = {
        {QDate(2020, 3, 10), 5, QDate(), QDate(2025, 2, 28)},           // 10th: end of the month before
        {QDate(2020, 3, 20), 5, QDate(), QDate(2025, 3, 31)},           // 20th: end of that month
        {QDate(2020, 3, 20), 5, QDate(2023, 7, 4), QDate(2023, 7, 4)},  // disposal before the end
        {QDate(2020, 3, 20), 5, QDate(2026, 1, 1), QDate(2025, 3, 31)}, // disposal after: no change
        {QDate(2020, 1, 15), 0.5, QDate(), QDate(2020, 6, 30)},         // half a year, 15th
    };
    for (const Case& c : cases) {
        TTotalsCalculator t(nullptr);
        t.SetAssetValues(c.serv, c.disp, c.life);
        EXPECT_EQ(t.GetLifeEndDate(), c.end) << c.serv.toString(Qt::ISODate).toStdString();
    }
    TTotalsCalculator dec(nullptr);
    dec.SetAssetValues(QDate(2020, 12, 20), QDate(), 5);
    EXPECT_EQ(dec.GetLifeEndDate(), QDate(2025, 12, 31));
    EXPECT_EQ(dec.GetFirstMonthAfterLifeEnd(), 1);
    TTotalsCalculator jun(nullptr);
    jun.SetAssetValues(QDate(2020, 6, 20), QDate(), 5);
    EXPECT_EQ(jun.GetFirstMonthAfterLifeEnd(), 7);
}

TEST(TotalsCalculator, CalendarYearFirstYearByMethod)
{
    TTotalsCalculator t(nullptr);
    t.SetFiscal(false, 1, 12);
    t.SetCurrentYear(2024);
    t.SetAssetValues(QDate(2024, 6, 20), QDate(), 5);
    t.YearDeduction(C(1200));   // no calculator: keeps the values set above

    // Straight line placed on the 20th starts in July: six months.
    const std::vector<double> sl = Months(t, "SL");
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(sl[m], 0.0) << m;
    for (int m = 6; m < 12; ++m)
        EXPECT_EQ(sl[m], 200.0) << m;

    // Any other method counts June: seven months of 1200 / 7 in cents, December carrying the
    // rounding rest so that the months add up to the year.
    const std::vector<double> db = Months(t, "200DB");
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(db[m], 0.0) << m;
    for (int m = 5; m < 11; ++m)
        EXPECT_DOUBLE_EQ(db[m], 171.43) << m;
    EXPECT_DOUBLE_EQ(db[11], 171.42);
}

TEST(TotalsCalculator, CalendarYearInsideTheLifeAndTheLastYear)
{
    TTotalsCalculator t(nullptr);
    t.SetFiscal(false, 1, 12);
    t.SetAssetValues(QDate(2020, 3, 10), QDate(), 5);   // life ends 2/28/2025
    t.YearDeduction(C(1000));
    t.SetCurrentYear(2022);
    const std::vector<double> inside = Months(t, "SL");
    for (int m = 0; m < 11; ++m)
        EXPECT_DOUBLE_EQ(inside[m], 83.33) << m;
    EXPECT_DOUBLE_EQ(inside[11], 83.37);
    t.SetCurrentYear(2025);
    const std::vector<double> last = Months(t, "SL");
    EXPECT_EQ(last[0], 500.0);
    EXPECT_EQ(last[1], 500.0);
    for (int m = 2; m < 12; ++m)
        EXPECT_EQ(last[m], 0.0);
    t.SetCurrentYear(2026);
    EXPECT_EQ(t.GetMonthAmount(0, "SL").units, 0);
    t.SetCurrentYear(2019);
    EXPECT_EQ(t.GetMonthAmount(11, "SL").units, 0);
}

TEST(TotalsCalculator, MonthsAreCentsAndTheLastMonthCarriesTheRest)
{
    TTotalsCalculator t(nullptr);
    t.SetFiscal(false, 1, 12);
    t.SetCurrentYear(2024);
    t.SetAssetValues(QDate(2024, 9, 1), QDate(), 5);   // four months: Sep..Dec
    struct Case { double annual; std::vector<double> months; };
    for (const Case& c : {Case{1000.00, {250.00, 250.00, 250.00, 250.00}}, Case{100.01, {25.00, 25.00, 25.00, 25.01}},
                          Case{0.10, {0.03, 0.03, 0.03, 0.01}}}) {
        t.YearDeduction(C(c.annual));
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(t.GetMonthAmount(8 + m, "SL"), C(c.months[size_t(m)])) << c.annual << " month " << 9 + m;
    }
}

TEST(TotalsCalculator, FiscalYearJulyToJune)
{
    TTotalsCalculator t(nullptr);
    t.SetFiscal(true, 7, 6);
    t.SetCurrentYear(2023);
    // In service well before the year, life well after it: twelve equal months.
    t.SetAssetValues(QDate(2020, 7, 1), QDate(), 10);
    t.YearDeduction(C(1200));
    for (double v : Months(t, {}))
        EXPECT_EQ(v, 100.0);

    // Placed 20 September 2023 (fiscal 2023): starts in October, nine months to 1 July.
    t.SetAssetValues(QDate(2023, 9, 20), QDate(), 10);
    t.YearDeduction(C(900));
    const std::vector<double> first = Months(t, {});
    EXPECT_EQ(first[0], 0.0);   // July 2023
    EXPECT_EQ(first[2], 0.0);   // September 2023
    EXPECT_EQ(first[3], 100.0); // October 2023
    EXPECT_EQ(first[6], 100.0); // January 2024 (month 6 wraps into the next year)
    EXPECT_EQ(first[11], 100.0);

    // A month after the life-end month gives nothing.
    t.SetAssetValues(QDate(2014, 1, 1), QDate(), 10);   // life ends 12/31/2023
    t.YearDeduction(C(600));
    const std::vector<double> last = Months(t, {});
    EXPECT_GT(last[5], 0.0);    // December 2023
    EXPECT_EQ(last[6], 0.0);    // January 2024
}

class TotalsCalculatorOnAsset : public AssetCalcTest {};

TEST_F(TotalsCalculatorOnAsset, ReadsTheAssetOfThePositionedCalculator)
{
    SetCompany(2024);
    PutAsset("SL1", QDate(2024, 6, 20), {{"FISCALYR", 2024}, {"COST_TAX", 6000}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5}});
    PutAsset("DB1", QDate(2024, 6, 20), {{"FISCALYR", 2024}, {"COST_TAX", 7000}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 5},
                                          {"DISP_DATE", QDate(2024, 10, 5)}});
    auto calc = Calculator(2024);
    TTotalsCalculator t(calc.get());
    t.SetFiscal(false, 1, 12);

    calc->SetAssetID("SL1");
    t.NewAsset();
    t.NewYear();
    EXPECT_EQ(t.AssetID(), "SL1");
    t.YearDeduction(C(600));
    EXPECT_EQ(t.GetMonthAmount(5, "SL").units, 0);
    EXPECT_EQ(t.GetMonthAmount(6, "SL"), C(100));
    EXPECT_EQ(t.GetLifeEndDate(), QDate(2029, 6, 30));

    calc->SetAssetID("DB1");
    t.NewAsset();
    t.YearDeduction(C(700));
    EXPECT_EQ(t.GetLifeEndDate(), QDate(2024, 10, 5));   // the disposal ends it
    EXPECT_EQ(t.GetMonthAmount(5, "200DB"), C(140));     // June..October: five months
    EXPECT_EQ(t.GetMonthAmount(10, "200DB").units, 0);
}

} // namespace
