// One report-side calculator kept through a report run: what it works out once (field
// handles, the asset row's method, the company dates) never outlives what it stands
// for. Every figure of a calculator moved from asset to asset, book to book, month to
// month and year to year, or whose asset row was changed under it, is the figure of a
// calculator made for that one case.
#include "AssetCalcFixture.h"

#include "platform/data/Query.h"

#include <vector>

namespace {

struct Setting
{
    int year, month, book;
    bool secYear;
    QString id;
};

std::vector<double> Figures(TAssetCalc& c)
{
    auto d = [](tdb::Currency x) { return x.ToDouble(); };
    return {d(c.PeriodDeduction()), d(c.AnnualDeduction()), d(c.End179()),       d(c.Beg179()),
            d(c.BeginAccumulated()), d(c.Accumulated()),    d(c.GetDed()),       d(c.Cur179()),
            d(c.GetCur179Ex(true)),  d(c.YTD()),            d(c.Cost()),         d(c.Basis()),
            d(c.RealBasis()),        d(c.Sec179bonus()),    d(c.vBonus()),       d(c.SalesPrice()),
            d(c.DisposedCost()),     c.Rate(),              c.Life(),            double(c.EndOfLifeYear()),
            double(c.EndOfLife()),   double(c.PrintAble()), double(c.IsMACRS()), double(c.AssetInService(QDate())),
            double(c.Method().size()), double(c.Method() == QLatin1String("SL"))};
}

} // namespace

class AssetCalcReuse : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        SetCompany(2020);
        // Disposed in the report year: its month split recalculates it through the data module.
        PutAsset("D1", QDate(2019, 1, 1), {{"COST_TAX", 6000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2019},
                                           {"PRIOR_TAX", 1200.0}, {"DISP_DATE", QDate(2021, 6, 20)}, {"SALE_PRICE", 4000.0},
                                           {"COST_AMT", 6000.0}, {"BASIS_AMT", 6000.0}, {"METHOD_AMT", "SL"}, {"LIFE_AMT", 7.0}});
        PutAsset("E2", QDate(2020, 1, 1), {{"COST_TAX", 1800.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 1.5}, {"FISCALYR", 2020}});
        PutAsset("RP1", QDate(2020, 3, 10), {{"COST_TAX", 275000.0}, {"METHOD_TAX", "RRP"}, {"LIFE_TAX", 27.5}, {"CONVID_TAX", "MM"},
                                             {"TAX_CLASS", "RR"}, {"TABLES", true}, {"FISCALYR", 2020}});
        PutAsset("B3", QDate(2020, 5, 1), {{"COST_TAX", 9000.0}, {"METHOD_TAX", "50SDA"}, {"LIFE_TAX", 7.0}, {"FISCALYR", 2020},
                                           {"COST_AMT", 9000.0}, {"BASIS_AMT", 9000.0}, {"METHOD_AMT", "SL"}, {"LIFE_AMT", 5.0}});
        PutAsset("P1", QDate(2020, 1, 1), {{"COST_TAX", 10000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2020}});
        tdb::Table& d = data->absTblDisposals;
        d.Append();
        d.FieldByName("Asset_ID").SetAsString("P1");
        d.FieldByName("Disp_Date").SetAsDate(QDate(2021, 3, 10));
        d.FieldByName("Sale_Price").SetAsFloat(3000);
        d.FieldByName("Cost_TAX").SetAsFloat(4000);
        d.FieldByName("Basis_TAX").SetAsFloat(4000);
        d.Post();
        Calculate(2020, 2020);
        Calculate(2021, 2021);
    }

    std::vector<double> Fresh(const Setting& s)
    {
        auto c = Calculator(s.year, s.month, s.book);
        c->SetSecYear(s.secYear);
        c->SetAssetID(s.id);
        return Figures(*c);
    }
};

TEST_F(AssetCalcReuse, MovedThroughAssetsBooksMonthsAndYearsGivesTheFiguresOfAFreshOne)
{
    // Back and forth, so every memo is met both fresh and stale: the same asset under
    // another book or month, another asset under the same book, and a disposed asset
    // between ones that are not.
    const std::vector<Setting> walk = {
        {2021, 12, 0, false, "D1"}, {2021, 12, 0, false, "B3"}, {2021, 12, 1, false, "B3"}, {2021, 12, 1, false, "D1"},
        {2021, 6, 1, false, "D1"},  {2021, 6, 0, false, "D1"},  {2021, 6, 0, false, "E2"},  {2021, 3, 0, false, "P1"},
        {2020, 12, 0, true, "RP1"}, {2020, 12, 0, true, "B3"},  {2021, 12, 0, false, "RP1"}, {2021, 1, 0, false, "D1"},
        {2021, 12, 0, false, "P1"}, {2021, 12, 0, false, "B3"}, {2020, 6, 1, true, "B3"},   {2021, 6, 0, false, "E2"},
    };
    auto c = Calculator(2021);
    for (const Setting& s : walk) {
        SCOPED_TRACE(QStringLiteral("%1 %2/%3 book %4").arg(s.id).arg(s.month).arg(s.year).arg(s.book).toStdString());
        c->SetReportYear(s.year);
        c->SetReportMonth(s.month);
        c->SetBookType(s.book);
        c->SetSecYear(s.secYear);
        c->SetAssetID(s.id);
        const std::vector<double> kept = Figures(*c);
        EXPECT_EQ(kept, Fresh(s));
    }
}

TEST_F(AssetCalcReuse, AChangedAssetRowIsReadAgain)
{
    // The report-fields run edits the row the calculator stands on; what the calculator
    // read of the row before does not hold after a change of its method or life.
    auto c = Calculator(2021);
    c->SetAssetID("B3");
    const std::vector<double> before = Figures(*c);
    tdb::Table& a = *c->AssetTable();
    a.Edit();
    a.FieldByName("METHOD_TAX").SetAsString("SL");
    a.FieldByName("LIFE_TAX").SetAsFloat(3.0);
    a.Post();
    const std::vector<double> after = Figures(*c);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, Fresh({2021, 12, 0, false, "B3"}));
    EXPECT_EQ(c->Method(), QStringLiteral("SL"));

    // Unposted edits count too: the figures are those of the values shown.
    a.Edit();
    a.FieldByName("METHOD_TAX").SetAsString("50SDA");
    a.FieldByName("LIFE_TAX").SetAsFloat(7.0);
    EXPECT_EQ(c->Method(), QStringLiteral("50SDA"));
    a.Post();
    EXPECT_EQ(Figures(*c), before);
}

TEST_F(AssetCalcReuse, ThePartialDisposalRowIsSplitOnItsOwn)
{
    // The asset row, its partial disposal's row, and the asset row again, each in the
    // months on both sides of the share's disposal in March.
    auto shareOf = [this](int month) {
        auto c = Calculator(2021, month);
        c->SetAssetID("P1");
        c->PartialDisposalsFirst();
        c->SetReturnDisposals(true);
        return std::pair(c->PeriodDeduction().ToDouble(), c->AnnualDeduction().ToDouble());
    };
    auto c = Calculator(2021);
    c->SetAssetID("P1");
    for (int month : {2, 3, 4}) {
        SCOPED_TRACE(month);
        c->SetReportMonth(month);
        const std::vector<double> asset = Figures(*c);
        ASSERT_TRUE(c->PartialDisposalsFirst());
        c->SetReturnDisposals(true);
        const std::pair share(c->PeriodDeduction().ToDouble(), c->AnnualDeduction().ToDouble());
        c->SetReturnDisposals(false);
        EXPECT_EQ(share, shareOf(month));
        EXPECT_EQ(Figures(*c), asset);
        EXPECT_EQ(asset, Fresh({2021, month, 0, false, "P1"}));
    }
}

TEST_F(AssetCalcReuse, RecalculationsLeaveTheDataModuleAsTheyFoundIt)
{
    // The data module's asset table stands on one asset, its disposals shown; the report
    // recalculates others through it.
    tdb::Query& details = data->qDisposals;
    details.Open();
    tdb::Table& assets = data->absTblAssets;
    ASSERT_TRUE(assets.Locate("ASSET_ID", "E2"));
    ASSERT_TRUE(assets.Locate("ASSET_ID", "P1"));
    ASSERT_EQ(details.RecordCount(), 1);
    auto stillOnP1 = [&] {
        EXPECT_EQ(assets.FieldByName("ASSET_ID").AsString(), QStringLiteral("P1"));
        EXPECT_FALSE(assets.ControlsDisabled());
        EXPECT_EQ(details.RecordCount(), 1);
        EXPECT_EQ(details.FieldByName("Asset_ID").AsString(), QStringLiteral("P1"));
        // The recalculation's reads were bracketed; nothing stays open after them.
        EXPECT_FALSE(data->absCompanyDB.InTransaction());
    };
    auto c = Calculator(2021, 6);
    for (const char* id : {"D1", "E2", "P1", "D1"}) {
        SCOPED_TRACE(id);
        c->SetAssetID(id);
        c->PeriodDeduction();
        stillOnP1();
    }
    c->SetAssetID("P1");
    ASSERT_TRUE(c->PartialDisposalsFirst());
    c->SetReturnDisposals(true);
    EXPECT_DOUBLE_EQ(c->PeriodDeduction().ToDouble(), 0.00);  // the share went in March
    stillOnP1();
    c.reset();
    stillOnP1();
    // And it follows its own moves as before.
    ASSERT_TRUE(assets.Locate("ASSET_ID", "E2"));
    EXPECT_EQ(details.RecordCount(), 0);
}

TEST_F(AssetCalcReuse, StandsOnEachAssetAskedForInAnyOrderAndLetterCase)
{
    // A report sorted by group or date moves the calculator from asset to asset out of ID
    // order; each move lands on the asset asked for, whatever the case of its ID, and an
    // unknown ID leaves the calculator where it was.
    auto c = Calculator(2021);
    for (const char* id : {"p1", "B3", "d1", "E2", "rp1", "B3", "RP1", "D1", "e2", "P1"}) {
        SCOPED_TRACE(id);
        c->SetAssetID(QString::fromLatin1(id));
        EXPECT_EQ(c->AssetTable()->FieldByName("ASSET_ID").AsString().toUpper(), QString::fromLatin1(id).toUpper());
        EXPECT_EQ(Figures(*c), Fresh({2021, 12, 0, false, QString::fromLatin1(id).toUpper()}));
    }
    c->SetAssetID("NOSUCH");
    EXPECT_EQ(c->AssetTable()->FieldByName("ASSET_ID").AsString(), QStringLiteral("P1"));
}
