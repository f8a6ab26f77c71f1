// The shipped sample company calculated for its year as a user calculates it (Calculate
// Full Year, the mid-quarter question answered Yes): the figures of the tax forms, the
// disposals and the partial-disposal shares against the hand figures and against each other.
#include "AssetCalcFixture.h"

#include "engine/uForm4562.h"
#include "platform/data/MemTable.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedShell.h"

#include <QFile>

namespace {

using FT = tdb::FieldType;

class SampleFigures : public SampleCalculatedTest
{
protected:
    double Sum(const QString& sql) { return data->absCompanyDB.ScalarValue(sql).toDouble(); }
    double Disposal(const QString& column) { return Sum("select " + column + " from tblDisposals where Asset_ID = '00008'"); }

    // A report calculator of 2024 whose Form 4562 builder writes into in-memory tables.
    std::unique_ptr<TAssetCalc> Form4562()
    {
        const std::vector<std::pair<const char*, FT>> common = {
            {"Period", FT::Float},        {"Description", FT::String}, {"ServiceDate", FT::Date}, {"Basis", FT::Currency},
            {"convention", FT::String},   {"Method", FT::String},      {"deduction", FT::Currency}, {"Tax_Class", FT::String},
            {"Descript", FT::String},     {"Cost_Tax", FT::Float},     {"Sec179Tax", FT::Float},  {"Convention", FT::String},
            {"Deduction", FT::Float},     {"use", FT::Float},          {"life", FT::Float},       {"Cost", FT::Currency},
            {"conv", FT::String},         {"Sec179", FT::Currency}};
        auto c = Calculator(2024);
        T4562& f = *c->Form4562();
        tdb::DataSet** targets[13] = {&f.Sub1Dataset,  &f.Sub2Dataset,  &f.Sub3Dataset,  &f.Sub4Dataset, &f.Sub5Dataset,
                                      &f.Sub6Dataset,  &f.Sub7Dataset,  &f.Sub8Dataset,  &f.Sub9Dataset, &f.Sub10Dataset,
                                      &f.Sub11Dataset, &f.Sub12Dataset, &f.Sub13Dataset};
        for (int i = 0; i < 13; ++i) {
            subs[i] = std::make_unique<tdb::MemTable>();
            for (const auto& [name, type] : common)
                if (!subs[i]->FindField(QLatin1String(name)))
                    subs[i]->AddFieldDef(name, type, type == FT::String ? 120 : 0);
            subs[i]->CreateTable();
            *targets[i] = subs[i].get();
        }
        f.TaxYear(2024);
        return c;
    }

    ScriptedShell shell;
    std::unique_ptr<tdb::MemTable> subs[13];
};

// Form 4562 carries the year's Tax depreciation once: every asset and the share of 00008
// sold in August, the software (36 months straight line) on line 16 only, the goodwill
// alone in Part VI; line 2 leaves out the expensed small tools.
TEST_F(SampleFigures, Form4562ReconcilesToTheYearsTaxDepreciation)
{
    const double assets = Sum("select sum(DED1_TAX) from tblAssets where coalesce(EXPENSED, 0) = 0");
    const double shares = Sum("select sum(Ded1_TAX) from tblDisposals");
    const double sec179 = Sum("select sum(SEC179TAX) from tblAssets where FISCALYR = 2024 and coalesce(EXPENSED, 0) = 0");
    EXPECT_NEAR(shares, 1330.00, 0.005);
    EXPECT_NEAR(sec179, 9600.00, 0.005);
    EXPECT_NEAR(assets + shares + sec179, 141926.18, 0.005);

    auto c = Form4562();
    T4562& f = *c->Form4562();
    f.Init(false);
    EXPECT_NEAR(f.Line22Value + f.Line42Value, 141926.18, 0.005);
    EXPECT_NEAR(f.Line42Value, Sum("select sum(DED1_TAX) from tblAssets where ASSET_ID = '00023'"), 0.005);
    // Line 16 rows begin with the asset ID, the amortization rows with the description.
    auto rowsOf = [](tdb::DataSet* ds, const QString& text) {
        int n = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            n += ds->FieldByName("Description").AsString().contains(text) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(rowsOf(f.Sub4Dataset, "00031 ERP software"), 1);
    EXPECT_EQ(rowsOf(f.Sub11Dataset, "ERP software") + rowsOf(f.Sub12Dataset, "ERP software"), 0);
    EXPECT_EQ(rowsOf(f.Sub12Dataset, "Goodwill"), 1);
    // 33,600 of Section 179 property placed in 2024, less the 2,300 of small tools.
    EXPECT_NEAR(f.Line2Value.ToDouble(), 31300.00, 0.005);
}

// The four laptops of 00008 sold in August: a third of the cost, so a third of the prior
// depreciation in each book, to the cent, and the kept part the rest.
TEST_F(SampleFigures, ThePartialDisposalTakesItsExactShareOfThePrior)
{
    struct Case { const char* book; double whole, sold; };
    const Case cases[] = {{"TAX", 840.00, 280.00}, {"FIN", 560.00, 186.67}, {"AMT", 525.84, 175.28}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.book);
        EXPECT_NEAR(Disposal(QStringLiteral("PRIOR_") + k.book), k.sold, 0.005) << "of " << k.whole;
    }
    // Sold for 2,400: 2,400 - (5,600 - 280 - 1,330) = -1,590.
    EXPECT_NEAR(Disposal("AccumEnd_TAX"), 1610.00, 0.005);
}

// 00017 sold on 6/28/2024: the months of 2024 to its sale in every book that still had
// something to depreciate (Tax and State were fully depreciated before).
TEST_F(SampleFigures, TheYearOfAFullDisposalTakesItsMonthsInEveryBook)
{
    auto column = [&](const QString& c) { return Sum("select " + c + " from tblAssets where ASSET_ID = '00017'"); };
    // Financial: straight line over 12 years, 18,500 / 144 a month, January to June.
    EXPECT_NEAR(column("DED1_FIN"), 6 * 128.47, 0.011);
    for (const char* book : {"AMT", "ACE", "OT"})
        EXPECT_GT(column(QStringLiteral("DED1_") + book), 0.0) << book;
    for (const char* book : {"TAX", "ST"})
        EXPECT_DOUBLE_EQ(column(QStringLiteral("DED1_") + book), 0.0) << book;
    // Sold for 1,500: 1,500 - (18,500 - 12,333.12 - the year's months).
    EXPECT_NEAR(column("Gain_FIN"), 1500.00 - (18500.00 - 12333.12 - column("DED1_FIN")), 0.005);
    EXPECT_NEAR(column("AccumEnd_FIN"), 12333.12 + column("DED1_FIN"), 0.005);
}

// The buildings placed in service before the short year of 2019 (1 July to 31 December): in
// 2024 the straight line spreads what is left over what is left of the recovery period on
// 1 January 2024, the short year counting as its six months. Worked out from the service
// dates: 00001 mid-March 2015 + 39 years = mid-March 2054, 362.5 months left, 537,244.36 left
// to depreciate; 00002 mid-September 2016 + 27.5 years = mid-March 2044, 242.5 months,
// 186,333.32; 00032 mid-August 2018 + 39 years = mid-August 2057, 403.5 months, 22,932.68.
// Tax and Amt depreciate them alike.
TEST_F(SampleFigures, AfterTheShortYearTheStraightLineSpreadsTheRestOverTheRecoveryLeft)
{
    struct Case { const char* id; double left, months, year; };
    const Case cases[] = {
        {"00001", 537244.36, 362.5, 17784.64},
        {"00002", 186333.32, 242.5, 9220.62},
        {"00032", 22932.68, 403.5, 682.01},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_NEAR(k.left * 12 / k.months, k.year, 0.005);
        for (const char* book : {"TAX", "AMT"}) {
            SCOPED_TRACE(book);
            const QString where = QStringLiteral(" from tblAssets where ASSET_ID = '%1'").arg(k.id);
            EXPECT_NEAR(Sum("select DED1_" + QLatin1String(book) + where), k.year, 0.001);
            EXPECT_NEAR(Sum("select BASIS_" + QLatin1String(book) + " - ACCUM_" + QLatin1String(book) + " + DED1_" +
                            QLatin1String(book) + where),
                        k.left, 0.001);
        }
    }
}

} // namespace

namespace {

// A share of a building sold in the year the building was placed in service: its months
// in service, mid-month to mid-month, in the year.
class DisposalYear : public AssetCalcTest
{
};

TEST_F(DisposalYear, AShareSoldInTheYearOfServiceTakesItsMonths)
{
    data->absTblDisposals.Open();
    data->absTblAdjustments.Open();
    SetCompany(2025);
    PutAsset("BLDG", QDate(2025, 3, 10), {{"FISCALYR", 2025}, {"TAX_CLASS", "NR"}, {"METHOD_TAX", "NRP"}, {"LIFE_TAX", 39.0},
                                           {"CONVID_TAX", "MM"}, {"TABLES", true}, {"BUS_TAX", 100.0}, {"COST_TAX", 1200000.0}});
    tdb::Table& d = data->absTblDisposals;
    d.Append();
    d.FieldByName("Asset_ID").SetAsString("BLDG");
    d.FieldByName("Disp_Date").SetAsDate(QDate(2025, 12, 15));
    d.FieldByName("Sale_Price").SetAsFloat(250000);
    d.FieldByName("Cost_TAX").SetAsFloat(200000);
    d.FieldByName("Basis_TAX").SetAsFloat(200000);
    d.Post();
    data->RecalcTotals();
    Calculate(2025, 2025);
    auto c = Calculator(2025);
    data->UpdateAllRptFlds(*c);
    auto share = [&](const char* column) {
        return data->absCompanyDB.ScalarValue(QStringLiteral("select %1 from tblDisposals where Asset_ID = 'BLDG'").arg(column)).toDouble();
    };
    // 200,000 / 39 years: nine months from mid-March to mid-December.
    EXPECT_NEAR(share("Ded1_TAX"), 3846.15, 0.011);
    EXPECT_NEAR(share("AccumEnd_TAX"), 3846.15, 0.011);
    EXPECT_NEAR(share("Gain_TAX"), 250000.00 - (200000.00 - 3846.15), 0.011);
}

} // namespace

namespace {

// A credit typed on an asset already depreciated lowers its basis below the depreciation taken:
// the book is done, and the next calculation takes nothing back.
class CreditOnADepreciatedAsset : public SampleOpenedTest
{
protected:
    double Value(const QString& sql) { return data->absCompanyDB.ScalarValue(sql).toDouble(); }
};

// The 1986 warehouse building (00020), fully depreciated (340,000 of 340,000), gets election
// "C": 10% of 340,000 is 34,000 of credit and the basis drops to 306,000. The 2024 deduction is
// 0, not -34,000, and the accumulated depreciation stays 340,000.
TEST_F(CreditOnADepreciatedAsset, TheBuildingTakesNothingBackInAnyBook)
{
    {
        RulesDetached detached(*data);
        tdb::Table& a = data->absTblAssets;
        ASSERT_TRUE(a.Locate("ASSET_ID", "00020", {}));
        a.Edit();
        a.FieldByName("ITC_OPTION").SetAsString("C");
        for (int book : {1, 2})
            data->UpDateBasis(a.FieldByName(book == 1 ? "METHOD_TAX" : "METHOD_AMT").AsString(), book, true, 100, 0,
                              420000, 0, false);
        a.Post();
    }
    messages.Clear();
    ASSERT_NEAR(Value("select ITC_TAKEN from tblAssets where ASSET_ID = '00020'"), 34000.00, 0.005);
    ASSERT_NEAR(Value("select BASIS_TAX from tblAssets where ASSET_ID = '00020'"), 306000.00, 0.005);
    CalculateSample2024();
    for (const char* book : {"TAX", "AMT"}) {
        SCOPED_TRACE(book);
        EXPECT_DOUBLE_EQ(Value(QStringLiteral("select DED1_%1 from tblAssets where ASSET_ID = '00020'").arg(book)), 0.0);
        EXPECT_NEAR(Value(QStringLiteral("select ACCUM_%1 from tblAssets where ASSET_ID = '00020'").arg(book)), 340000.00, 0.005);
        EXPECT_DOUBLE_EQ(Value(QStringLiteral("select RATE1_%1 from tblAssets where ASSET_ID = '00020'").arg(book)), 0.0);
    }
    EXPECT_EQ(Value("select count(*) from tblAssets where DED1_TAX < 0 or DED1_AMT < 0 or DED1_FIN < 0 or DED1_ACE < 0 "
                    "or DED1_ST < 0 or DED1_OT < 0"),
              0);
}

// A new asset depreciated to 2023, its basis then lowered (as a credit's reduction lowers it):
// below what was taken the year takes nothing, at it nothing, above it the rest; the methods
// alike. A negative basis (a downward adjustment's own row) still depreciates downward.
class CreditOnANewAsset : public AssetCalcTest
{
};

TEST_F(CreditOnANewAsset, TheYearIsNeverNegativeAndTheRestIsNeverBelowNothing)
{
    struct Case { const char* method; const char* conv; double cost, lowered, expected; };
    const Case cases[] = {
        // 10,000 over 5 years from January 2020: 8,000 taken by the end of 2023.
        {"SL", "", 10000, 7500, 0},
        {"SL", "", 10000, 8000, 0},
        {"SL", "", 10000, 9000, 1000},
        // MACRS straight line, 5 years, half-year: 1,000 + 3 x 2,000 = 7,000 taken.
        {"GDSSL", "HY", 10000, 6000, 0},
        {"GDSSL", "HY", 10000, 9000, 1333.33},
        // 200% declining balance by formula: 2,000 + 3,200 + 1,920 + 1,152 = 8,272 taken.
        {"200DB", "HY", 10000, 5000, 0},
        {"200DB", "HY", 10000, 9000, 485.33},
        // A negative basis depreciates downward: -2,000 a year, -8,000 taken, -2,000 the fifth.
        {"SL", "", -10000, -10000, -2000},
    };
    SetCompany(2020);
    int n = 0;
    for (const Case& k : cases) {
        const QString id = QStringLiteral("C%1").arg(++n);
        PutAsset(id, QDate(2020, 1, 1), {{"FISCALYR", 2020}, {"TAX_CLASS", "05M"}, {"METHOD_TAX", k.method},
                                         {"LIFE_TAX", 5.0}, {"CONVID_TAX", k.conv}, {"TABLES", false}, {"BUS_TAX", 100.0},
                                         {"COST_TAX", k.cost}});
    }
    Calculate(2020, 2023);
    n = 0;
    std::vector<double> taken;
    for (const Case& k : cases) {
        const QString id = QStringLiteral("C%1").arg(++n);
        taken.push_back(Column(id, "ACCUM_TAX"));
        data->absCompanyDB.Execute("update tblAssets set BASIS_TAX = :b where ASSET_ID = :id", {{"b", k.lowered}, {"id", id}});
    }
    data->absTblAssets.Refresh();
    Calculate(2024, 2024);
    n = 0;
    for (const Case& k : cases) {
        const QString id = QStringLiteral("C%1").arg(++n);
        SCOPED_TRACE((id + " " + k.method + " basis " + QString::number(k.lowered)).toStdString());
        const double before = taken[size_t(n - 1)];
        const double ded = Column(id, "DED1_TAX");
        const double rest = k.cost < 0 ? std::min(0.0, k.lowered - before) : std::max(0.0, k.lowered - before);
        if (k.cost > 0) {
            EXPECT_GE(ded, 0.0);
            EXPECT_LE(ded, rest + 0.005);
        } else {
            EXPECT_LE(ded, 0.0);
        }
        if (std::fabs(k.lowered) <= std::fabs(before)) {
            EXPECT_DOUBLE_EQ(ded, 0.0);
            EXPECT_NEAR(Column(id, "ACCUM_TAX"), before, 0.005);
        }
        if (k.expected != 0) {
            EXPECT_NEAR(ded, k.expected, 0.005);
        }
    }
}

} // namespace
