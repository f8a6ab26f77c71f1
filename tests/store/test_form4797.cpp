// Form 4797 over a small company calculated year by year by the driver: each disposal of
// 2023 in the part its property type, kind of disposal, holding period and gain send it
// to, with the depreciation allowed, cost plus expense of sale and gain or loss.
#include "AssetCalcFixture.h"

#include "engine/uForm4797.h"
#include "platform/data/MemTable.h"

#include <map>

namespace {

using FT = tdb::FieldType;
using Fields = std::vector<std::pair<const char*, FT>>;
using Rows = std::map<QString, std::map<QString, QVariant>>;

const Fields Head = {{"Asset_ID", FT::String}, {"Descript", FT::String}, {"Date_acquired", FT::Date},
                     {"Accumulated", FT::Currency}};

Fields Plus(const Fields& more)
{
    Fields f = Head;
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

} // namespace

class Form4797Test : public AssetCalcTest
{
protected:
    enum { PartI, PartII, PartIIIFirst, PartIIISecond, Casualty, LikeKind, Installment };

    void SetUp() override
    {
        AssetCalcTest::SetUp();
        const Fields shapes[7] = {
            Plus({{"Partial", FT::Integer}, {"Date_sold", FT::Date}, {"Sale_Price", FT::Currency}, {"SalePrice", FT::Currency},
                  {"EndingAccumTax", FT::Float}, {"ITC", FT::Currency}, {"Cost_Tax", FT::Float}, {"Cost", FT::Currency},
                  {"SEC179TAX", FT::Currency}, {"SEC179", FT::Currency}, {"DisposalGainTax", FT::Currency}}),
            Plus({{"Date_sold", FT::Date}, {"Sale_Price", FT::Currency}, {"ITC", FT::Currency}, {"Cost_TAX", FT::Currency},
                  {"SEC179", FT::Currency}, {"EndingAccumTax", FT::Float}, {"DisposalGainTax", FT::Currency}}),
            Plus({{"Date_sold", FT::Date}, {"SalePrice", FT::Currency}, {"ITC", FT::Currency}, {"Cost", FT::Currency},
                  {"SEC179", FT::Currency}, {"DisposalGainTax", FT::Currency}}),
            Plus({{"Sale_Price", FT::Currency}, {"ITC", FT::Currency}, {"Cost_TAX", FT::Currency}, {"SEC179", FT::Currency},
                  {"EndingAccumTax", FT::Float}, {"Adjusted_Basis", FT::Float}, {"DisposalGainTax", FT::Currency}}),
            Plus({{"Date_sold", FT::Date}, {"Sale_Price", FT::Currency}, {"ITC", FT::Currency}, {"Cost", FT::Currency},
                  {"SEC179", FT::Currency}, {"Depreciation", FT::Float}}),
            Plus({{"Date_sold", FT::Date}, {"Cost", FT::Currency}, {"Depreciation", FT::Float}}),
            Plus({{"Date_sold", FT::Date}, {"Cost", FT::Currency}, {"Depreciation", FT::Float}}),
        };
        for (int i = 0; i < 7; ++i) {
            lists[i] = std::make_unique<tdb::MemTable>();
            for (const auto& [name, type] : shapes[i])
                lists[i]->AddFieldDef(name, type, type == FT::String ? 120 : 0);
            lists[i]->CreateTable();
        }
    }

    void Put(const char* id, const QDate& serv, const QDate& disp, QVariantMap m)
    {
        m["TaxPropertyType"] = m.value("TaxPropertyType", "1245");
        m["TaxDisposalType"] = m.value("TaxDisposalType", "Sale");
        m["BUS_TAX"] = m.value("BUS_TAX", 100.0);
        m["METHOD_TAX"] = m.value("METHOD_TAX", "SL");
        m["LIFE_TAX"] = m.value("LIFE_TAX", 5.0);
        if (disp.isValid())
            m["DISP_DATE"] = disp;
        PutAsset(id, serv, m);
    }

    // A company with a calendar fiscal year from 2021, calculated to 2023 with the report
    // fields written, as the full-year calculation leaves it.
    void BuildCompany()
    {
        SetCompany(2021);
        // 5-year MACRS with 2,000 of Section 179, sold after two and a half years at a gain.
        Put("G1245", {2021, 1, 15}, {2023, 6, 30},
            {{"TAX_CLASS", "05M"}, {"METHOD_TAX", "200DB"}, {"CONVID_TAX", "HY"}, {"TABLES", true}, {"COST_TAX", 10000.0},
             {"SEC179TAX", 2000.0}, {"BASIS_TAX", 8000.0}, {"SALE_PRICE", 7000.0}, {"SaleExpense", 200.0}});
        // Straight line, sold at a loss after more than a year.
        Put("LOSS", {2021, 1, 1}, {2023, 3, 31}, {{"COST_TAX", 6000.0}, {"SALE_PRICE", 1000.0}});
        // Placed and sold in 2023.
        Put("SHORT", {2023, 1, 1}, {2023, 6, 30}, {{"COST_TAX", 3000.0}, {"SALE_PRICE", 3500.0}});
        // Held exactly 365 days, and 366 days counted from the service date (acquired later).
        Put("D365", {2022, 6, 30}, {2023, 6, 30}, {{"COST_TAX", 1200.0}, {"SALE_PRICE", 1200.0}});
        Put("D366", {2022, 6, 29}, {2023, 6, 30}, {{"COST_TAX", 1200.0}, {"SALE_PRICE", 1200.0}, {"Acquired", QDate(2022, 8, 1)}});
        // Real property sold at exactly its adjusted basis: 12,000 - 1,200 - 1,200 - 600.
        Put("Z1250", {2021, 1, 1}, {2023, 6, 30},
            {{"TaxPropertyType", "1250"}, {"LIFE_TAX", 10.0}, {"COST_TAX", 12000.0}, {"SALE_PRICE", 9000.0}});
        Put("CAS", {2023, 2, 1}, {2023, 5, 1}, {{"TaxDisposalType", "InvConvCT"}, {"COST_TAX", 2000.0}, {"SALE_PRICE", 500.0}});
        Put("LK", {2021, 1, 1}, {2023, 6, 30}, {{"TaxPropertyType", "1250"}, {"TaxDisposalType", "LKExchange"}, {"COST_TAX", 6000.0}});
        Put("INST", {2021, 1, 1}, {2023, 6, 30}, {{"TaxDisposalType", "InstallmentSale"}, {"COST_TAX", 5000.0}});
        // On no list: other property, no property type, outside the year, expensed.
        Put("OT", {2021, 1, 1}, {2023, 6, 30}, {{"TaxPropertyType", "OT12451250"}, {"COST_TAX", 5000.0}});
        Put("NOTYPE", {2021, 1, 1}, {2023, 6, 30}, {{"TaxPropertyType", ""}, {"COST_TAX", 5000.0}});
        Put("PREV", {2021, 1, 1}, {2022, 12, 31}, {{"COST_TAX", 5000.0}});
        Put("AFTER", {2021, 1, 1}, {2024, 1, 1}, {{"COST_TAX", 5000.0}});
        Put("EXP", {2021, 1, 1}, {2023, 6, 30}, {{"COST_TAX", 5000.0}, {"EXPENSED", true}});
        Put("NODATE", {2021, 1, 1}, {2023, 6, 30}, {{"COST_TAX", 5000.0}});
        // Shares of an asset sold off: 4,000 in April 2023 at a loss, 1,000 in 2022.
        Put("PART", {2021, 1, 1}, QDate(), {{"COST_TAX", 10000.0}});
        PutPartial("PART", {2023, 4, 30}, 4000, 1000);
        PutPartial("PART", {2022, 10, 31}, 1000, 900);
        data->RecalcTotals();
        Calculate(2021, 2023);
        auto c = Calculator(2023);
        data->UpdateAllRptFlds(*c);
        // An asset with neither an acquisition nor a service date.
        data->absCompanyDB.Execute("update tblAssets set SERV_DATE = NULL, Acquired = NULL where ASSET_ID = 'NODATE'");
        data->absTblAssets.Refresh();
    }

    std::unique_ptr<TAssetCalc> Form()
    {
        auto c = Calculator(2023);
        T4797& f = *c->Form4797();
        f.Sub1Dataset = lists[PartI].get();
        f.Sub2Dataset = lists[PartII].get();
        f.Sub5Dataset = lists[PartIIIFirst].get();
        f.Sub4Dataset = lists[PartIIISecond].get();
        f.Sub3Dataset = lists[Casualty].get();
        f.Sub8Dataset = lists[LikeKind].get();
        f.Sub10Dataset = lists[Installment].get();
        f.TaxYear(2023);
        return c;
    }

    Rows Of(int list)
    {
        Rows out;
        tdb::MemTable& m = *lists[list];
        for (m.First(); !m.Eof(); m.Next()) {
            auto& row = out[m.FieldByName("Asset_ID").AsString()];
            for (const auto& def : m.FieldDefs())
                row[def.name] = m.FieldByName(def.name).Value();
        }
        return out;
    }
    QStringList Ids(int list)
    {
        QStringList k;
        for (const auto& [key, _] : Of(list))
            k << key;
        return k;
    }
    static double N(const Rows& r, const QString& id, const QString& field) { return r.at(id).at(field).toDouble(); }
    static QDate Day(const Rows& r, const QString& id, const QString& field) { return r.at(id).at(field).toDate(); }

    std::unique_ptr<tdb::MemTable> lists[7];
};

TEST_F(Form4797Test, StoredFiguresTheListsReadAreTheHandComputedOnes)
{
    BuildCompany();
    // 8,000 x 20% in 2021, x 32% in 2022, x 19.2% / 2 in the year of sale.
    EXPECT_DOUBLE_EQ(Column("G1245", "ACCUM_TAX"), 1600.00 + 2560.00 + 768.00);
    EXPECT_DOUBLE_EQ(Column("G1245", "AccumEnd_TAX"), 2000.00 + 4928.00);  // with the Section 179
    EXPECT_DOUBLE_EQ(Column("LOSS", "AccumEnd_TAX"), 1200.00 + 1200.00 + 300.00);
    EXPECT_DOUBLE_EQ(Column("Z1250", "AccumEnd_TAX"), 1200.00 + 1200.00 + 600.00);
    EXPECT_DOUBLE_EQ(Column("SHORT", "AccumEnd_TAX"), 300.00);  // six months of 600
}

TEST_F(Form4797Test, EachDisposalInItsPart)
{
    BuildCompany();
    auto c = Form();
    c->Form4797()->Init(c.get(), false, "1/1/2023", "12/31/2023");
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();

    // Part I: section 1231 losses on property held more than a year.
    // The share sold in 2022 is outside the year: one row for the asset with shares.
    EXPECT_EQ(Ids(PartI), (QStringList{"LOSS", "PART"}));
    EXPECT_EQ(lists[PartI]->RecordCount(), 2);
    const Rows p1 = Of(PartI);
    // 1,000 - (6,000 - 2,700) = -2,300.
    EXPECT_EQ(N(p1, "LOSS", "Partial"), 0);
    EXPECT_EQ(Day(p1, "LOSS", "Date_acquired"), QDate(2021, 1, 1));
    EXPECT_EQ(Day(p1, "LOSS", "Date_sold"), QDate(2023, 3, 31));
    EXPECT_DOUBLE_EQ(N(p1, "LOSS", "Sale_Price"), 1000.00);
    EXPECT_DOUBLE_EQ(N(p1, "LOSS", "SalePrice"), 1000.00);
    EXPECT_DOUBLE_EQ(N(p1, "LOSS", "Cost"), 6000.00);
    EXPECT_DOUBLE_EQ(N(p1, "LOSS", "Cost_Tax"), 6000.00);
    EXPECT_DOUBLE_EQ(N(p1, "LOSS", "Accumulated"), 2700.00);
    EXPECT_DOUBLE_EQ(N(p1, "LOSS", "EndingAccumTax"), 2700.00);
    EXPECT_DOUBLE_EQ(N(p1, "LOSS", "DisposalGainTax"), -2300.00);
    // The share sold in April: 4,000 at 800.00 a year for 2021 and 2022 and four months of
    // 2023 (266.67), sold for 1,000: 1,000 - (4,000 - 1,866.67) = -1,133.33.
    EXPECT_EQ(N(p1, "PART", "Partial"), 1);
    EXPECT_EQ(Day(p1, "PART", "Date_sold"), QDate(2023, 4, 30));
    EXPECT_DOUBLE_EQ(N(p1, "PART", "SalePrice"), 1000.00);
    EXPECT_DOUBLE_EQ(N(p1, "PART", "Sale_Price"), 0.00);  // the asset itself is not sold
    EXPECT_DOUBLE_EQ(N(p1, "PART", "Cost"), 4000.00);
    EXPECT_DOUBLE_EQ(N(p1, "PART", "Accumulated"), 1866.67);
    EXPECT_DOUBLE_EQ(N(p1, "PART", "DisposalGainTax"), -1133.33);
    // Column (e) is the share's own accumulated depreciation, so (d) + (e) - (f) is (g).
    EXPECT_DOUBLE_EQ(N(p1, "PART", "EndingAccumTax"), 1866.67);
    EXPECT_NEAR(N(p1, "PART", "SalePrice") + N(p1, "PART", "EndingAccumTax") - N(p1, "PART", "Cost"),
                N(p1, "PART", "DisposalGainTax"), 0.005);

    // Part II: held a year or less, whatever the gain: 3,500 - (3,000 - 300) = 800.
    EXPECT_EQ(Ids(PartII), (QStringList{"D365", "SHORT"}));
    const Rows p2 = Of(PartII);
    EXPECT_DOUBLE_EQ(N(p2, "SHORT", "Sale_Price"), 3500.00);
    EXPECT_DOUBLE_EQ(N(p2, "SHORT", "Cost_TAX"), 3000.00);
    EXPECT_DOUBLE_EQ(N(p2, "SHORT", "Accumulated"), 300.00);
    EXPECT_DOUBLE_EQ(N(p2, "SHORT", "DisposalGainTax"), 800.00);

    // Part III: gains on property held more than a year, in both tables.
    EXPECT_EQ(Ids(PartIIIFirst), (QStringList{"D366", "G1245", "Z1250"}));
    EXPECT_EQ(Ids(PartIIISecond), (QStringList{"D366", "G1245", "Z1250"}));
    const Rows p3 = Of(PartIIIFirst), p3b = Of(PartIIISecond);
    // Section 1245 property: 7,000 - (10,000 + 200 expense of sale - 2,000 Section 179 -
    // 4,928 depreciation) = 3,728. The depreciation allowed is 6,928, more than the gain,
    // so all 3,728 is ordinary income on recapture and none is section 1231 gain.
    EXPECT_EQ(Day(p3, "G1245", "Date_acquired"), QDate(2021, 1, 15));
    EXPECT_EQ(Day(p3, "G1245", "Date_sold"), QDate(2023, 6, 30));
    EXPECT_DOUBLE_EQ(N(p3, "G1245", "SalePrice"), 7000.00);
    EXPECT_DOUBLE_EQ(N(p3, "G1245", "Cost"), 10200.00);
    EXPECT_DOUBLE_EQ(N(p3, "G1245", "SEC179"), 2000.00);
    EXPECT_DOUBLE_EQ(N(p3, "G1245", "Accumulated"), 4928.00);
    EXPECT_DOUBLE_EQ(N(p3, "G1245", "DisposalGainTax"), 3728.00);
    EXPECT_DOUBLE_EQ(N(p3b, "G1245", "Sale_Price"), 7000.00);
    EXPECT_DOUBLE_EQ(N(p3b, "G1245", "Cost_TAX"), 10200.00);
    EXPECT_DOUBLE_EQ(N(p3b, "G1245", "EndingAccumTax"), 6928.00);
    EXPECT_DOUBLE_EQ(N(p3b, "G1245", "Adjusted_Basis"), 10200.00 - 6928.00);
    EXPECT_DOUBLE_EQ(N(p3b, "G1245", "DisposalGainTax"), 3728.00);
    const double depreciationAllowed = N(p3, "G1245", "SEC179") + N(p3, "G1245", "Accumulated");
    EXPECT_DOUBLE_EQ(std::min(N(p3, "G1245", "DisposalGainTax"), depreciationAllowed), 3728.00);
    // Held 366 days from the service date, which is earlier than the acquisition.
    EXPECT_EQ(Day(p3, "D366", "Date_acquired"), QDate(2022, 6, 29));
    // Real property sold at its adjusted basis: a gain of 0, not a loss.
    EXPECT_DOUBLE_EQ(N(p3, "Z1250", "DisposalGainTax"), 0.00);
    EXPECT_DOUBLE_EQ(N(p3b, "Z1250", "Adjusted_Basis"), 9000.00);

    // Casualty and theft, like-kind exchanges and installment sales.
    EXPECT_EQ(Ids(Casualty), QStringList{"CAS"});
    EXPECT_DOUBLE_EQ(N(Of(Casualty), "CAS", "Sale_Price"), 500.00);
    EXPECT_DOUBLE_EQ(N(Of(Casualty), "CAS", "Cost"), 2000.00);
    EXPECT_EQ(Ids(LikeKind), QStringList{"LK"});
    EXPECT_DOUBLE_EQ(N(Of(LikeKind), "LK", "Depreciation"), 1200.00 + 1200.00 + 600.00);
    EXPECT_EQ(Day(Of(LikeKind), "LK", "Date_sold"), QDate(2023, 6, 30));
    EXPECT_EQ(Ids(Installment), QStringList{"INST"});

    // The calculator is left on the last asset with its own rows.
    EXPECT_FALSE(c->ReturnDisposals());
}

TEST_F(Form4797Test, TheReportPeriodBoundsTheDisposals)
{
    BuildCompany();
    struct Case {
        const char* start;
        const char* end;
        QStringList partIII;
    };
    const Case cases[] = {
        {"6/30/2023", "6/30/2023", {"D366", "G1245", "Z1250"}},
        {"7/1/2023", "12/31/2023", {}},   // a day after the sales
        {"1/1/2023", "6/29/2023", {}},    // a day before them
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.start);
        for (auto& l : lists)
            l->EmptyTable();
        auto c = Form();
        c->Form4797()->Init(c.get(), false, k.start, k.end);
        EXPECT_EQ(Ids(PartIIIFirst), k.partIII);
    }
}

TEST_F(Form4797Test, TestModeListsEveryAssetThatIsNotExpensed)
{
    BuildCompany();
    auto c = Form();
    c->Form4797()->Init(c.get(), true, "1/1/2023", "12/31/2023");
    // Of the 16 assets, all but the expensed one and the one without dates, the asset with
    // shares sold giving a row for each of its two shares: 15 rows.
    EXPECT_EQ(lists[PartII]->RecordCount(), 15);
    EXPECT_EQ(lists[LikeKind]->RecordCount(), 15);
    EXPECT_FALSE(Of(PartII).count("EXP"));
    EXPECT_FALSE(Of(PartII).count("NODATE"));
}

TEST_F(Form4797Test, AFailingPartIsReportedAndTheOthersGoOn)
{
    BuildCompany();
    // Part II's list lacks a column it writes.
    lists[PartII] = std::make_unique<tdb::MemTable>();
    for (const char* name : {"Asset_ID", "Descript"})
        lists[PartII]->AddFieldDef(name, FT::String, 60);
    lists[PartII]->CreateTable();
    auto c = Form();
    c->Form4797()->Init(c.get(), false, "1/1/2023", "12/31/2023");
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("Function T4797.Line14 ")) << messages.Texts()[0].toStdString();
    EXPECT_EQ(lists[PartII]->RecordCount(), 0);
    EXPECT_EQ(Ids(PartI), (QStringList{"LOSS", "PART"}));
    EXPECT_EQ(Ids(PartIIIFirst), (QStringList{"D366", "G1245", "Z1250"}));
    EXPECT_FALSE(c->ReturnDisposals());
}
