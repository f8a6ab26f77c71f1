// Form 4562 over a small company calculated year by year by the driver: the Section 179
// lines from the company's totals and the year's limits, the special allowance, MACRS
// by recovery class and placement year, listed property on each side of 50% business
// use, other depreciation, amortization, and the assets no line takes.
#include "Form4562Fixture.h"

#include <map>

namespace {

// A column's values by the first field of each row.
using Rows = std::map<QString, std::map<QString, QVariant>>;

} // namespace

class Form4562Test : public Form4562Fixture
{
protected:
    void CalculateShortYearToJune2025();
    // The rows of detail dataset n (1..13) keyed by their first text field.
    Rows Of(int n)
    {
        Rows out;
        tdb::MemTable& m = *subs[n - 1];
        const QString key = n == 1 ? QStringLiteral("Descript") : QStringLiteral("Description");
        for (m.First(); !m.Eof(); m.Next()) {
            auto& row = out[m.FieldByName(key).AsString()];
            for (const auto& def : m.FieldDefs())
                row[def.name] = m.FieldByName(def.name).Value();
        }
        return out;
    }
    static double N(const Rows& r, const QString& key, const QString& field)
    {
        const auto it = r.find(key);
        return it == r.end() ? -1.0 : it->second.at(field).toDouble();
    }
    static QStringList Keys(const Rows& r)
    {
        QStringList k;
        for (const auto& [key, _] : r)
            k << key;
        return k;
    }

    // The company of the report year 2023 (calendar fiscal year), calculated for 2022 and 2023.
    void BuildCompany()
    {
        SetCompany(2022);
        const QVariantMap m5 = {{"TAX_CLASS", "05M"}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 5.0},
                                {"CONVID_TAX", "HY"}, {"TABLES", true},        {"BUS_TAX", 100.0}};
        auto with = [](QVariantMap m, const QVariantMap& more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                m[it.key()] = it.value();
            return m;
        };
        // Section 179 property, 5-year MACRS: 20,000 expensed, the rest depreciated.
        PutAsset("S1", QDate(2023, 3, 1), with(m5, {{"COST_TAX", 50000.0}, {"SEC179TAX", 20000.0}, {"BASIS_TAX", 30000.0}}));
        // 7-year property with the 80% special allowance.
        PutAsset("B1", QDate(2023, 5, 1), {{"TAX_CLASS", "07M"}, {"METHOD_TAX", "80SDA"}, {"LIFE_TAX", 7.0}, {"CONVID_TAX", "HY"},
                                            {"TABLES", true}, {"BUS_TAX", 100.0}, {"COST_TAX", 10000.0}});
        // 5-year property of the year before: its second recovery year.
        PutAsset("P1", QDate(2022, 7, 1), with(m5, {{"COST_TAX", 20000.0}}));
        // A car used 60% for business with 1,000 of Section 179.
        PutAsset("L1", QDate(2023, 2, 1), with(m5, {{"LIST_PROP", "A"}, {"BUS_TAX", 60.0}, {"COST_TAX", 30000.0},
                                                     {"SEC179TAX", 1000.0}, {"BASIS_TAX", 17000.0}}));
        // Other listed property used 40%: straight line under the alternative system.
        PutAsset("L2", QDate(2023, 4, 1), {{"TAX_CLASS", "05M"}, {"LIST_PROP", "O"}, {"METHOD_TAX", "ADSSL"}, {"LIFE_TAX", 5.0},
                                            {"CONVID_TAX", "HY"}, {"TABLES", true}, {"BUS_TAX", 40.0}, {"COST_TAX", 5000.0},
                                            {"BASIS_TAX", 2000.0}});
        // Other listed property used wholly for business, with the 80% allowance.
        PutAsset("L3", QDate(2023, 8, 1), with(m5, {{"LIST_PROP", "O"}, {"METHOD_TAX", "80SDA"}, {"COST_TAX", 5000.0}}));
        PutAsset("SL1", QDate(2021, 1, 1), {{"METHOD_TAX", "SL"}, {"LIFE_TAX", 10.0}, {"BUS_TAX", 100.0}, {"COST_TAX", 12000.0}});
        PutAsset("N1", QDate(2021, 1, 1), {{"METHOD_TAX", "NONE"}, {"LIFE_TAX", 5.0}, {"BUS_TAX", 100.0}, {"COST_TAX", 3000.0}});
        PutAsset("AM1", QDate(2023, 1, 1), {{"TAX_CLASS", "AM"}, {"METHOD_TAX", "AMORT"}, {"LIFE_TAX", 15.0}, {"BUS_TAX", 100.0},
                                             {"COST_TAX", 15000.0}});
        PutAsset("AM0", QDate(2020, 1, 1), {{"TAX_CLASS", "AM"}, {"METHOD_TAX", "AMORT"}, {"LIFE_TAX", 15.0}, {"BUS_TAX", 100.0},
                                             {"COST_TAX", 15000.0}, {"PRIOR_TAX", 2000.0}});
        PutAsset("ADS1", QDate(2023, 6, 1), {{"TAX_CLASS", "07M"}, {"METHOD_TAX", "ADSSL"}, {"LIFE_TAX", 10.0}, {"CONVID_TAX", "HY"},
                                              {"TABLES", true}, {"BUS_TAX", 100.0}, {"COST_TAX", 8000.0}});
        // Railroad grading, written off evenly over 50 years.
        PutAsset("RG1", QDate(2021, 1, 1), {{"TAX_CLASS", "RGB"}, {"METHOD_TAX", "AMORT"}, {"LIFE_TAX", 50.0}, {"BUS_TAX", 100.0},
                                             {"COST_TAX", 50000.0}});
        // On no line: expensed, and disposed of before the tax year.
        PutAsset("X1", QDate(2023, 3, 1), with(m5, {{"COST_TAX", 900.0}, {"SEC179TAX", 900.0}, {"BASIS_TAX", 0.0}, {"EXPENSED", true}}));
        PutAsset("D0", QDate(2021, 1, 10), with(m5, {{"COST_TAX", 4000.0}, {"DISP_DATE", QDate(2022, 11, 1)}}));
        data->RecalcTotals();
        Calculate(2022, 2023);
        // The manual deduction of the year for the "NONE" asset, as the user enters it.
        data->absCompanyDB.Execute("update tblAssets set DED1_TAX = 500 where ASSET_ID = 'N1'");
        data->absTblAssets.Refresh();
    }

};

TEST_F(Form4562Test, StoredFiguresTheLinesReadAreTheHandComputedOnes)
{
    BuildCompany();
    EXPECT_DOUBLE_EQ(Column("S1", "DED1_TAX"), 6000.00);   // 30,000 x 20% (5-year, half year, year 1)
    EXPECT_DOUBLE_EQ(Column("B1", "DED1_TAX"), 285.80);    // (10,000 - 8,000 allowance) x 14.29% (7-year, year 1)
    EXPECT_DOUBLE_EQ(Column("P1", "DED1_TAX"), 6400.00);   // 20,000 x 32% (5-year, year 2)
    EXPECT_DOUBLE_EQ(Column("L1", "DED1_TAX"), 3400.00);   // 17,000 x 20%, under the 60% car limit of 7,320
    EXPECT_DOUBLE_EQ(Column("L2", "DED1_TAX"), 200.00);    // 2,000 / 5 / 2 (straight line, half year)
    EXPECT_DOUBLE_EQ(Column("L3", "DED1_TAX"), 200.00);    // (5,000 - 4,000 allowance) x 20%
    EXPECT_DOUBLE_EQ(Column("SL1", "DED1_TAX"), 1200.00);  // 12,000 / 10
    EXPECT_DOUBLE_EQ(Column("AM1", "DED1_TAX"), 1000.00);  // 15,000 / 180 months x 12
    EXPECT_DOUBLE_EQ(Column("AM0", "DED1_TAX"), 1000.00);
    EXPECT_DOUBLE_EQ(Column("ADS1", "DED1_TAX"), 400.00);  // 8,000 / 10 / 2
    EXPECT_DOUBLE_EQ(Column("RG1", "DED1_TAX"), 1000.00);  // 50,000 / 600 months x 12
    // Section 179 property placed in 2023, cost times business use: S1 50,000 + B1 10,000 +
    // L1 18,000 + L2 2,000 + L3 5,000 + ADS1 8,000 + X1 900 (AMORT is no Section 179 property).
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("select COSTTOTAL1 from tblClient").toDouble(), 93900.00);
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("select YEAR1 from tblClient").toDouble(), 2023);
}

TEST_F(Form4562Test, EveryLineOfTheYear)
{
    BuildCompany();
    auto c = Form(2023);
    T4562& f = *c->Form4562();
    f.Init(false);

    // Part I. Line 2: the company's Section 179 cost of 2023 without the expensed X1 (900),
    // written off outside Section 179, and without L2 (5,000 x 40%), listed property used 50%
    // or less, which is no Section 179 property; under the 2,890,000 threshold, so line 4 is 0
    // and line 5 is the 2023 limit as stored (1,160,000 + 0.001).
    EXPECT_DOUBLE_EQ(f.Line2Value.ToDouble(), 91000.00);
    EXPECT_EQ(f.Line4Value.units, 0);
    EXPECT_EQ(f.Line5Value.units, 11600000010);
    EXPECT_EQ(qint64(f.TotalLimit), 2890000);
    EXPECT_EQ(qint64(f.LL), 1160000);
    // Line 6: S1 only (L1 is listed, X1 expensed).
    const Rows l6 = Of(1);
    EXPECT_EQ(Keys(l6), QStringList{"Asset S1"});
    EXPECT_DOUBLE_EQ(N(l6, "Asset S1", "Cost_Tax"), 50000.00);
    EXPECT_DOUBLE_EQ(N(l6, "Asset S1", "Sec179Tax"), 20000.00);
    EXPECT_DOUBLE_EQ(f.Line6Total, 20000.00);
    // Lines 7 and 29: the car's 1,000; line 12: 1,000 + 20,000.
    EXPECT_DOUBLE_EQ(f.Line7Value, 1000.00);
    EXPECT_DOUBLE_EQ(f.Line27Value, 1000.00);
    EXPECT_DOUBLE_EQ(f.Line12Value, 21000.00);

    // Part II. Line 14: B1's 80% of 10,000; its basis net of the allowance.
    const Rows l14 = Of(2);
    EXPECT_EQ(Keys(l14), QStringList{"Asset B1"});
    EXPECT_DOUBLE_EQ(N(l14, "Asset B1", "deduction"), 8000.00);
    EXPECT_DOUBLE_EQ(N(l14, "Asset B1", "Basis"), 2000.00);
    EXPECT_DOUBLE_EQ(f.Line14Total, 8000.00);
    // Line 15: the manual deduction of the "NONE" asset.
    EXPECT_EQ(Keys(Of(3)), QStringList{"N1 Asset N1"});
    EXPECT_DOUBLE_EQ(f.Line15Total, 500.00);
    // Line 16: the straight-line asset only (MACRS, NONE and AMORT methods are elsewhere).
    const Rows l16 = Of(4);
    EXPECT_EQ(Keys(l16), QStringList{"SL1 Asset SL1"});
    EXPECT_DOUBLE_EQ(N(l16, "SL1 Asset SL1", "deduction"), 1200.00);
    EXPECT_DOUBLE_EQ(N(l16, "SL1 Asset SL1", "Basis"), 12000.00);
    EXPECT_DOUBLE_EQ(f.Line16Total, 1200.00);

    // Part III. Line 17: MACRS of property placed before 2023 (P1; D0 went in 2022).
    const Rows l17 = Of(5);
    EXPECT_EQ(Keys(l17), QStringList{"P1 Asset P1"});
    EXPECT_DOUBLE_EQ(N(l17, "P1 Asset P1", "deduction"), 6400.00);
    EXPECT_DOUBLE_EQ(f.Line17Total, 6400.00);
    // Line 19, by recovery class: 5-year S1 (basis 30,000, 6,000) and 7-year B1 (basis net
    // of the allowance 2,000, 285.80); total 6,285.80.
    const Rows l19 = Of(6);
    EXPECT_EQ(Keys(l19), (QStringList{"Asset B1", "Asset S1"}));
    EXPECT_EQ(l19.at("Asset S1").at("Tax_Class").toString(), "05M");
    EXPECT_DOUBLE_EQ(N(l19, "Asset S1", "Basis"), 30000.00);
    EXPECT_DOUBLE_EQ(N(l19, "Asset S1", "deduction"), 6000.00);
    EXPECT_DOUBLE_EQ(N(l19, "Asset S1", "Period"), 5.0);
    EXPECT_EQ(l19.at("Asset S1").at("convention").toString(), "HY");
    EXPECT_EQ(l19.at("Asset B1").at("Tax_Class").toString(), "07M");
    EXPECT_DOUBLE_EQ(N(l19, "Asset B1", "Basis"), 2000.00);
    EXPECT_DOUBLE_EQ(N(l19, "Asset B1", "deduction"), 285.80);
    EXPECT_DOUBLE_EQ(f.Line19Total, 6285.80);
    // Line 20: the alternative system, not listed (L2 is listed).
    const Rows l20 = Of(7);
    EXPECT_EQ(Keys(l20), QStringList{"Asset ADS1"});
    EXPECT_DOUBLE_EQ(N(l20, "Asset ADS1", "deduction"), 400.00);
    EXPECT_DOUBLE_EQ(f.Line20Total, 400.00);
    // Railroad grading and tunnel bores.
    EXPECT_EQ(Keys(Of(8)), QStringList{"RG1 Asset RG1"});
    EXPECT_DOUBLE_EQ(f.Line23Value, 1000.00);

    // Part V. Line 25: L3's allowance of 80% of 5,000.
    const Rows l25 = Of(9);
    EXPECT_EQ(Keys(l25), QStringList{"Asset L3"});
    EXPECT_DOUBLE_EQ(N(l25, "Asset L3", "Deduction"), 4000.00);
    EXPECT_DOUBLE_EQ(N(l25, "Asset L3", "Basis"), 1000.00);
    EXPECT_DOUBLE_EQ(f.Line25Ded, 4000.00);
    // Line 26: used more than 50%: the car (3,400, Section 179 1,000) and L3 (200).
    const Rows l26 = Of(10);
    EXPECT_EQ(Keys(l26), (QStringList{"L1 Asset L1", "L3 Asset L3"}));
    EXPECT_DOUBLE_EQ(N(l26, "L1 Asset L1", "use"), 60.0);
    EXPECT_DOUBLE_EQ(N(l26, "L1 Asset L1", "Cost"), 30000.00);
    EXPECT_DOUBLE_EQ(N(l26, "L1 Asset L1", "Basis"), 17000.00);
    EXPECT_DOUBLE_EQ(N(l26, "L1 Asset L1", "Deduction"), 3400.00);
    EXPECT_DOUBLE_EQ(N(l26, "L1 Asset L1", "Sec179"), 1000.00);
    EXPECT_DOUBLE_EQ(N(l26, "L3 Asset L3", "Basis"), 1000.00);
    EXPECT_DOUBLE_EQ(N(l26, "L3 Asset L3", "Deduction"), 200.00);
    EXPECT_DOUBLE_EQ(f.Line26Ded, 3600.00);
    EXPECT_DOUBLE_EQ(f.Line26Total, 3600.00);
    EXPECT_DOUBLE_EQ(f.Line24Sec179, 1000.00);
    // Line 27: used 40%.
    const Rows l27 = Of(13);
    EXPECT_EQ(Keys(l27), QStringList{"Asset L2"});
    EXPECT_DOUBLE_EQ(N(l27, "Asset L2", "use"), 40.0);
    EXPECT_DOUBLE_EQ(N(l27, "Asset L2", "Basis"), 2000.00);
    EXPECT_DOUBLE_EQ(N(l27, "Asset L2", "Deduction"), 200.00);
    EXPECT_DOUBLE_EQ(f.Line27Ded, 200.00);
    // Lines 21 and 28: 4,000 + 3,600 + 200.
    EXPECT_DOUBLE_EQ(f.Line28Value, 7800.00);
    EXPECT_DOUBLE_EQ(f.Line26Value, 7800.00);

    // Part VI. Line 42: amortization begun in 2023; line 43: begun before; 44 the two.
    EXPECT_EQ(Keys(Of(11)), QStringList{"Asset AM1"});
    EXPECT_EQ(Keys(Of(12)), QStringList{"Asset AM0"});
    EXPECT_DOUBLE_EQ(f.Line42Value, 2000.00);

    // Line 22: 21,000 + 8,000 + 500 + 1,200 + 6,400 + 6,285.80 + 400 + 1,000 + 7,800.
    EXPECT_NEAR(f.Line22Value, 52585.80, 1e-6);
}

TEST_F(Form4562Test, TestModeTakesEveryAssetThatIsNotExpensed)
{
    BuildCompany();
    auto c = Form(2023);
    c->Form4562()->Init(true);
    // Line 6 takes the 13 assets that are not expensed; lines 15, 20 and the railroad line
    // also leave out the asset disposed of in 2022.
    EXPECT_EQ(subs[0]->RecordCount(), 13);
    EXPECT_EQ(subs[2]->RecordCount(), 12);
    EXPECT_EQ(subs[6]->RecordCount(), 12);
    EXPECT_EQ(subs[7]->RecordCount(), 12);
    EXPECT_FALSE(Of(1).count("Asset X1"));
    EXPECT_TRUE(Of(1).count("Asset D0"));
}

// Lines 2, 4 and 5: the cost of the report year's Section 179 property when the report year is
// a calculation year, and the limit reduced dollar for dollar above the threshold.
TEST_F(Form4562Test, Section179LimitAndItsReductionByTheYearsProperty)
{
    SetCompany(2023);
    PutAsset("A", QDate(2023, 1, 1), {{"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"COST_TAX", 100.0}, {"FISCALYR", 2023}});
    struct Case {
        int year1, year2, reportYear;
        double cost;   // of the one asset, placed in the report year
        double line2, line4;
        qint64 line5Units;
    };
    const Case cases[] = {
        // under the 2023 threshold: the whole limit, 1,160,000.001
        {2023, 2022, 2023, 0, 0, 0, 11600000010},
        // 3,000,000 - 2,890,000 = 110,000; 1,160,000.001 - 110,000
        {2023, 2022, 2023, 3000000, 3000000, 110000, 10500000010},
        // 4,100,000 - 2,890,000 = 1,210,000, more than the limit: nothing left
        {2023, 2022, 2023, 4100000, 4100000, 1210000, 0},
        // the second calculation year; 2022 threshold 2,700,000, limit 1,080,000.001
        {2023, 2022, 2022, 2800000, 2800000, 100000, 9800000010},
        // neither year is the report year: no cost
        {2023, 2022, 2021, 5000000, 0, 0, 10500000010},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reportYear);
        data->absCompanyDB.Execute("update tblAssets set COST_TAX = :c, FISCALYR = :y, SERV_DATE = :d where ASSET_ID = 'A'",
                                   {{"c", k.cost}, {"y", k.reportYear}, {"d", QDate(k.reportYear, 1, 1)}});
        data->absTblAssets.Refresh();
        tdb::Table& cl = data->absTblClient;
        cl.Edit();
        cl.FieldByName("YEAR1").SetAsFloat(k.year1);
        cl.FieldByName("YEAR2").SetAsFloat(k.year2);
        // The convention totals do not decide line 2.
        cl.FieldByName("COSTTOTAL1").SetAsFloat(123);
        cl.FieldByName("COSTTOTAL2").SetAsFloat(456);
        cl.Post();
        auto c = Form(k.reportYear);
        T4562& f = *c->Form4562();
        f.Init(false);
        EXPECT_DOUBLE_EQ(f.Line2Value.ToDouble(), k.line2);
        EXPECT_DOUBLE_EQ(f.Line4Value.ToDouble(), k.line4);
        EXPECT_EQ(f.Line5Value.units, k.line5Units);
    }
}

// A short tax year that is the report year takes the property placed in the short year.
TEST_F(Form4562Test, ShortYearPropertyOnLine2)
{
    SetCompany(2023);
    PutAsset("A", QDate(2023, 1, 1), {{"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"COST_TAX", 3000000.0}, {"FISCALYR", 2023}});
    PutAsset("B", QDate(2023, 9, 1), {{"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"COST_TAX", 10000.0}, {"FISCALYR", 2023}});
    tdb::Table& cl = data->absTblClient;
    cl.Edit();
    cl.FieldByName("YEAR1").SetAsFloat(2023);
    cl.FieldByName("SHORTYEAR").SetAsDate(QDate(2023, 6, 30));
    cl.FieldByName("SHORTYRST").SetAsDate(QDate(2023, 1, 1));
    cl.FieldByName("SHORTYREN").SetAsDate(QDate(2023, 6, 30));
    cl.FieldByName("SHORTYEAR2").SetAsDate(QDate(2024, 6, 30));
    cl.Post();
    struct Case {
        bool sy1, sy2;
        double line2, line4;
    };
    const Case cases[] = {
        {false, false, 3010000, 120000},  // the whole year: 3,010,000 - 2,890,000
        {true, false, 3000000, 110000},   // the short year to 6/30: 3,000,000 - 2,890,000
        {false, true, 3010000, 120000},   // the second short year lies in 2024: the year's property
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line2);
        auto c = Form(2023);
        c->SetShortYr1(k.sy1);
        c->SetShortYr2(k.sy2);
        T4562& f = *c->Form4562();
        f.Init(false);
        EXPECT_DOUBLE_EQ(f.Line2Value.ToDouble(), k.line2);
        EXPECT_DOUBLE_EQ(f.Line4Value.ToDouble(), k.line4);
    }
}

// Listed property on each side of 50% business use, and what counts as placed in the
// year for its Section 179 expense.
TEST_F(Form4562Test, ListedPropertyAtFiftyPercent)
{
    SetCompany(2022);
    const QVariantMap car = {{"TAX_CLASS", "05M"}, {"LIST_PROP", "A"}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 5.0},
                             {"CONVID_TAX", "HY"}, {"TABLES", true},   {"COST_TAX", 10000.0}};
    auto with = [&](const QVariantMap& more) {
        QVariantMap m = car;
        for (auto it = more.begin(); it != more.end(); ++it)
            m[it.key()] = it.value();
        return m;
    };
    PutAsset("HALF", QDate(2023, 2, 1), with({{"BUS_TAX", 50.0}, {"BASIS_TAX", 5000.0}}));
    PutAsset("MORE", QDate(2023, 2, 1), with({{"BUS_TAX", 50.01}, {"SEC179TAX", 1000.0}, {"BASIS_TAX", 4001.0}}));
    PutAsset("OLD", QDate(2022, 2, 1), with({{"BUS_TAX", 100.0}, {"SEC179TAX", 2000.0}, {"BASIS_TAX", 8000.0}}));
    data->RecalcTotals();
    Calculate(2022, 2023);
    auto c = Form(2023);
    T4562& f = *c->Form4562();
    f.Init(false);
    EXPECT_EQ(Keys(Of(13)), QStringList{"Asset HALF"});
    EXPECT_EQ(Keys(Of(10)), (QStringList{"MORE Asset MORE", "OLD Asset OLD"}));
    // Only the expense of the car placed in 2023 reaches lines 7, 12 and 29.
    EXPECT_DOUBLE_EQ(N(Of(10), "MORE Asset MORE", "Sec179"), 1000.00);
    EXPECT_DOUBLE_EQ(N(Of(10), "OLD Asset OLD", "Sec179"), 0.00);
    EXPECT_DOUBLE_EQ(f.Line7Value, 1000.00);
    EXPECT_DOUBLE_EQ(f.Line12Value, 1000.00);
    EXPECT_DOUBLE_EQ(f.Line27Value, 1000.00);
    // Year 1 of 5,000 at 20% on line 27; 4,001 x 20% and 8,000 x 32% on line 26.
    EXPECT_DOUBLE_EQ(f.Line27Ded, 1000.00);
    EXPECT_DOUBLE_EQ(f.Line26Ded, 800.20 + 2560.00);
    EXPECT_TRUE(Of(1).empty());
}

// The calculator passes its database, year and period flags on to its builders.
TEST_F(Form4562Test, TheCalculatorConfiguresItsBuilders)
{
    TAssetCalc c;
    c.SetDatabaseName("CompanyDB");
    c.SetReportYear(2023);
    c.SetSecYear(true);
    c.SetShortYr1(true);
    c.SetShortYr2(true);
    for (auto* form : {static_cast<void*>(c.Form4562()), static_cast<void*>(c.Form4797())})
        ASSERT_NE(form, nullptr);
    EXPECT_EQ(c.Form4562()->DatabaseName(), "CompanyDB");
    EXPECT_EQ(c.Form4562()->ReportYear, 2023);
    EXPECT_TRUE(c.Form4562()->SecondYear && c.Form4562()->ShortYear1 && c.Form4562()->ShortYear2);
}

// Software (straight line over 36 months) is depreciation on line 16, once, and not in
// Part VI; a share sold off an asset in the year is on the asset's line with its own cost
// and deduction, so the form carries every dollar of the year's depreciation once.
TEST_F(Form4562Test, EachDollarOfTheYearOnOneLine)
{
    SetCompany(2022);
    const QVariantMap m5 = {{"TAX_CLASS", "05M"}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 5.0},
                            {"CONVID_TAX", "HY"}, {"TABLES", true},        {"BUS_TAX", 100.0}};
    auto with = [](QVariantMap m, const QVariantMap& more) {
        for (auto it = more.begin(); it != more.end(); ++it)
            m[it.key()] = it.value();
        return m;
    };
    // Software amortized straight line over 3 years: 36,000 / 3.
    PutAsset("SW", QDate(2022, 1, 1), {{"TAX_CLASS", "AM"}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 3.0}, {"BUS_TAX", 100.0},
                                        {"COST_TAX", 36000.0}});
    // 5-year MACRS of 2022, 12,000; a third of it sold in August 2023 (the asset keeps the
    // cost of the rest, as the posting of a partial disposal leaves it).
    PutAsset("PD", QDate(2022, 7, 1), with(m5, {{"COST_TAX", 8000.0}}));
    // Listed property used wholly for business, 8,000; a quarter sold in March 2023.
    PutAsset("LP", QDate(2022, 7, 1), with(m5, {{"LIST_PROP", "O"}, {"COST_TAX", 6000.0}}));
    tdb::Table& d = data->absTblDisposals;
    for (auto [id, when, cost] : {std::tuple{"PD", QDate(2023, 8, 15), 4000.0}, std::tuple{"LP", QDate(2023, 3, 10), 2000.0}}) {
        d.Append();
        d.FieldByName("Asset_ID").SetAsString(id);
        d.FieldByName("Disp_Date").SetAsDate(when);
        d.FieldByName("Cost_TAX").SetAsFloat(cost);
        d.FieldByName("Basis_TAX").SetAsFloat(cost);
        d.Post();
    }
    data->RecalcTotals();
    Calculate(2022, 2023);
    // The year's deductions: 12,000; PD kept 8,000 x 32%, its share 4,000 x 32% / 2;
    // LP kept 6,000 x 32%, its share 2,000 x 32% / 2.
    EXPECT_DOUBLE_EQ(Column("SW", "DED1_TAX"), 12000.00);
    EXPECT_DOUBLE_EQ(Column("PD", "DED1_TAX"), 2560.00);
    EXPECT_DOUBLE_EQ(Column("LP", "DED1_TAX"), 1920.00);
    const double sharePD = data->absCompanyDB.ScalarValue("select Ded1_TAX from tblDisposals where Asset_ID = 'PD'").toDouble();
    const double shareLP = data->absCompanyDB.ScalarValue("select Ded1_TAX from tblDisposals where Asset_ID = 'LP'").toDouble();
    EXPECT_DOUBLE_EQ(sharePD, 640.00);
    EXPECT_DOUBLE_EQ(shareLP, 320.00);

    auto c = Form(2023);
    T4562& f = *c->Form4562();
    f.Init(false);
    // The software on line 16 only, not on line 43.
    EXPECT_EQ(Keys(Of(4)), QStringList{"SW Asset SW"});
    EXPECT_DOUBLE_EQ(f.Line16Total, 12000.00);
    EXPECT_TRUE(Of(12).empty()) << Keys(Of(12)).join(", ").toStdString();
    EXPECT_DOUBLE_EQ(f.Line42Value, 0.00);
    // Line 17: the asset kept and its share sold, each with its cost basis and deduction.
    const Rows l17 = Of(5);
    EXPECT_EQ(Keys(l17), (QStringList{"PD Asset PD", "PD Asset PD - part disposed 08/15/2023"}));
    EXPECT_DOUBLE_EQ(N(l17, "PD Asset PD", "Basis"), 8000.00);
    EXPECT_DOUBLE_EQ(N(l17, "PD Asset PD", "deduction"), 2560.00);
    EXPECT_DOUBLE_EQ(N(l17, "PD Asset PD - part disposed 08/15/2023", "Basis"), 4000.00);
    EXPECT_DOUBLE_EQ(N(l17, "PD Asset PD - part disposed 08/15/2023", "deduction"), 640.00);
    EXPECT_DOUBLE_EQ(f.Line17Total, 3200.00);
    // Line 26: the same for the listed property.
    const Rows l26 = Of(10);
    EXPECT_EQ(Keys(l26), (QStringList{"LP Asset LP", "LP Asset LP - part disposed 03/10/2023"}));
    EXPECT_DOUBLE_EQ(N(l26, "LP Asset LP - part disposed 03/10/2023", "Cost"), 2000.00);
    EXPECT_DOUBLE_EQ(N(l26, "LP Asset LP - part disposed 03/10/2023", "Deduction"), 320.00);
    EXPECT_DOUBLE_EQ(f.Line26Ded, 1920.00 + 320.00);
    // Lines 22 and 44 together: every deduction of the year once.
    EXPECT_NEAR(f.Line22Value + f.Line42Value, 12000.00 + 2560.00 + 640.00 + 1920.00 + 320.00, 0.005);
}

// The company's first year made a short one, 1/1/2025 - 6/30/2025 (the Tax book only, no
// mid-quarter question), and the short year calculated.
void Form4562Test::CalculateShortYearToJune2025()
{
    tdb::Table& cl = data->absTblClient;
    cl.Refresh();
    cl.Edit();
    cl.FieldByName("OPT_BK_TAX").SetAsBoolean(true);
    cl.FieldByName("CALCYR1").SetAsDate(QDate(1650, 1, 1));
    cl.FieldByName("CALCYR2").SetAsDate(QDate(1650, 1, 1));
    cl.FieldByName("SHORTYR").SetAsBoolean(true);
    cl.FieldByName("RANGE").SetAsInteger(2);
    cl.FieldByName("SHORTYEAR").SetAsDate(QDate(2025, 1, 1));
    cl.FieldByName("SHORTYRST").SetAsDate(QDate(2025, 1, 1));
    cl.FieldByName("SHORTYREN").SetAsDate(QDate(2025, 6, 30));
    cl.Post();
    data->_ShortYrGroup = 0;
    data->AskedConvertToMQ = false;
    data->ConvertToMQ = false;
    {
        RulesDetached detached(*data);
        data->CalcShortYr();
    }
    data->absTblAssets.Refresh();
    data->absTblClient.Active() ? data->absTblClient.Refresh() : data->absTblClient.Open();
}

// A car placed in service in a short first tax year (1/1/2025 - 6/30/2025, the change to a July
// fiscal year): 180 of 360 days, so its first-year limit with the special allowance,
// 12,200 + 8,000 = 20,200, is cut to 20,200 x 180 / 360 = 10,100. The 40% allowance of
// 60,000 (24,000) is taken within that cut limit: 10,100 (not the full year's 20,200), and the
// Bonus column and Form 4562 line 25 show the same 10,100.
TEST_F(Form4562Test, ACarPlacedInAShortFirstYearTakesItsAllowanceWithinTheCutLimit)
{
    SetCompany(2025);
    PutAsset("CAR", QDate(2025, 1, 10),
             {{"TAX_CLASS", "05M"}, {"LIST_PROP", "A"}, {"METHOD_TAX", "40SDA"}, {"LIFE_TAX", 5.0}, {"CONVID_TAX", "HY"},
              {"TABLES", true}, {"COST_TAX", 60000.0}, {"BUS_TAX", 100.0}, {"FISCALYR", 2025}});
    CalculateShortYearToJune2025();
    auto c = Form(2025);
    c->SetShortYr1(true);
    c->SetAssetID("CAR");
    EXPECT_DOUBLE_EQ(c->v40perc(), 10100.00);
    EXPECT_DOUBLE_EQ(c->Sec179bonus().ToDouble(), 10100.00);
    T4562& f = *c->Form4562();
    f.Init(false);
    EXPECT_DOUBLE_EQ(f.Line25Ded, 10100.00);
    // The year's whole deduction of the car on the form stays within the cut limit.
    EXPECT_LE(f.Line25Ded + f.Line26Ded, 10100.00);
}

// The short year's own calculation of cars placed in it (same company and short year as above:
// 1/1/2025 - 6/30/2025, 180 of 360 days, half year, 5-year, 200% declining balance at 2/5 a
// year). A car's first-year limit is cut to the short year: 12,200 x 180 / 360 = 6,100 without
// the special allowance, (12,200 + 8,000) x 180 / 360 = 10,100 with it. The allowance is taken
// within the cut limit, and the regular deduction stored for the short year within what the cut
// limit leaves after it.
TEST_F(Form4562Test, TheShortYearStoresEachCarsDeductionWithinItsCutLimit)
{
    SetCompany(2025);
    struct Car {
        const char* id;
        const char* method;
        double cost, allowance, shortYear;
    };
    const Car cars[] = {
        // No allowance: 60,000 x 2/5 x 1/2 x 180/360 = 6,000, under the cut limit of 6,100.
        {"DB", "200DB", 60000.0, 0.00, 6000.00},
        // 40% of 60,000 = 24,000, held to the cut limit: 10,100; the limit leaves nothing more.
        {"BIG", "40SDA", 60000.0, 10100.00, 0.00},
        // 40% of 20,000 = 8,000, under 10,100; then (20,000 - 8,000) x 2/5 x 1/2 x 180/360 = 1,200,
        // and 8,000 + 1,200 = 9,200 is still under 10,100.
        {"SMALL", "40SDA", 20000.0, 8000.00, 1200.00},
    };
    for (const Car& car : cars)
        PutAsset(car.id, QDate(2025, 1, 10),
                 {{"TAX_CLASS", "05M"}, {"LIST_PROP", "A"}, {"METHOD_TAX", car.method}, {"LIFE_TAX", 5.0},
                  {"CONVID_TAX", "HY"}, {"TABLES", true}, {"COST_TAX", car.cost}, {"BUS_TAX", 100.0},
                  {"FISCALYR", 2025}});
    CalculateShortYearToJune2025();
    for (const Car& car : cars) {
        SCOPED_TRACE(car.id);
        EXPECT_DOUBLE_EQ(Column(car.id, "SYDED_TAX"), car.shortYear);
        auto c = Form(2025);
        c->SetShortYr1(true);
        c->SetAssetID(car.id);
        EXPECT_DOUBLE_EQ(c->Sec179bonus().ToDouble(), car.allowance);
    }
    // Form 4562 of the short year: line 25 the allowances, 10,100 + 8,000; line 26 the regular
    // deductions, 6,000 + 0 + 1,200.
    auto c = Form(2025);
    c->SetShortYr1(true);
    T4562& f = *c->Form4562();
    f.Init(false);
    EXPECT_DOUBLE_EQ(f.Line25Ded, 18100.00);
    EXPECT_DOUBLE_EQ(f.Line26Ded, 7200.00);
}
