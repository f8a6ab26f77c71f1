// The report-side calculator over a small company calculated year by year: month
// splits, beginning and ending accumulated depreciation, end of life, partial
// disposals, short-year columns, a July fiscal year, report dates and lookups.
#include "AssetCalcFixture.h"

#include "engine/MthOk2.h"
#include "platform/data/Query.h"

#include <algorithm>

namespace {
double D(tdb::Currency c) { return c.ToDouble(); }
} // namespace

class AssetCalcYears : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        SetCompany(2020);
        // Disposed on 20 June 2021 after 1,200 of prior depreciation.
        PutAsset("D1", QDate(2019, 1, 1), {{"COST_TAX", 6000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2019},
                                           {"PRIOR_TAX", 1200.0}, {"DISP_DATE", QDate(2021, 6, 20)}, {"SALE_PRICE", 4000.0}});
        // Used up in July 2021.
        PutAsset("E2", QDate(2020, 1, 1), {{"COST_TAX", 1800.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 1.5}, {"FISCALYR", 2020}});
        // Residential rental property, mid-month.
        PutAsset("RP1", QDate(2020, 3, 10), {{"COST_TAX", 275000.0}, {"METHOD_TAX", "RRP"}, {"LIFE_TAX", 27.5}, {"CONVID_TAX", "MM"},
                                             {"TAX_CLASS", "RR"}, {"TABLES", true}, {"FISCALYR", 2020}});
        // A share of 4,000 disposed on 10 March 2021; the ID carries a quote.
        PutAsset("P'1", QDate(2020, 1, 1), {{"COST_TAX", 10000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2020}});
        tdb::Table& d = data->absTblDisposals;
        d.Append();
        d.FieldByName("Asset_ID").SetAsString("P'1");
        d.FieldByName("Disp_Date").SetAsDate(QDate(2021, 3, 10));
        d.FieldByName("Sale_Price").SetAsFloat(3000);
        d.FieldByName("Cost_TAX").SetAsFloat(4000);
        d.FieldByName("Basis_TAX").SetAsFloat(4000);
        d.Post();
        Calculate(2020, 2020);
        Calculate(2021, 2021);
    }

    // Period of each fiscal month 1..12.
    std::vector<double> Months(TAssetCalc& c)
    {
        std::vector<double> out;
        for (int m = 1; m <= 12; ++m) {
            c.SetReportMonth(m);
            out.push_back(D(c.PeriodDeduction()));
        }
        c.SetReportMonth(12);
        return out;
    }
    static std::vector<double> Last(std::vector<double> v, double last)
    {
        v.back() = last;
        return v;
    }
    static std::vector<double> Spread(double first, int from, int to)
    {
        std::vector<double> v(12, 0.0);
        for (int m = from; m <= to; ++m)
            v[m - 1] = first;
        return v;
    }
};

TEST_F(AssetCalcYears, StoredYearsAreTheHandComputedOnes)
{
    // Straight line by months in service; the rental property by the 27.5-year table.
    EXPECT_DOUBLE_EQ(Column("D1", "DED1_TAX"), 600.00);     // January to June of 1,200
    EXPECT_DOUBLE_EQ(Column("D1", "ACCUM_TAX"), 3000.00);   // 1,200 + 1,200 + 600
    EXPECT_DOUBLE_EQ(Column("E2", "DED1_TAX"), 600.00);     // the last six of 18 months
    EXPECT_DOUBLE_EQ(Column("RP1", "DED2_TAX"), 7917.25);   // 2.879% of 275,000 in 2020
    EXPECT_DOUBLE_EQ(Column("RP1", "DED1_TAX"), 9999.00);   // 3.636% in 2021
}

TEST_F(AssetCalcYears, MonthSplitsOfEachCase)
{
    struct Case {
        const char* id;
        int year;
        bool secYear;
        double annual;
        std::vector<double> months;
    };
    const std::vector<Case> cases = {
        // disposed in month 6: 100 a month up to the disposal, nothing after
        {"D1", 2021, false, 600.00, Spread(100.00, 1, 6)},
        // used up in the year: six months of 100, the seventh month is past the basis
        {"E2", 2021, false, 600.00, Spread(100.00, 1, 6)},
        // mid-month property, first year read from the second column: ten months share the year
        {"RP1", 2020, true, 7917.25, Last(Spread(791.73, 3, 12), 791.68)},  // the last month takes the rest
        {"RP1", 2021, false, 9999.00, Spread(833.25, 1, 12)},
        // the asset that kept its share: a twelfth each month, December taking the rounding rest
        {"P'1", 2021, false, 2000.00, Last(Spread(166.67, 1, 12), 166.63)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id + std::string(" ") + std::to_string(k.year));
        auto c = Calculator(k.year);
        c->SetSecYear(k.secYear);
        c->SetAssetID(k.id);
        EXPECT_DOUBLE_EQ(D(c->AnnualDeduction()), k.annual);
        EXPECT_EQ(Months(*c), k.months);
    }
}

TEST_F(AssetCalcYears, MonthOkResultsBeforeServiceAndAfterDisposal)
{
    auto c = Calculator(2020);
    c->SetSecYear(true);
    c->SetAssetID("RP1");
    tdb::Currency annual, period;
    EXPECT_EQ(MonthOk(*c->AssetTable(), *c->ClientTable(), 0, 2020, 2, annual, period, true, false, false, nullptr, -1), -1);
    EXPECT_EQ(D(period), 0.0);
    EXPECT_EQ(MonthOk(*c->AssetTable(), *c->ClientTable(), 0, 2020, 3, annual, period, true, false, false, nullptr, -1), 10);
    // Service after the report year: nothing in service yet.
    EXPECT_EQ(MonthOk(*c->AssetTable(), *c->ClientTable(), 0, 2019, 12, annual, period, false, false, false, nullptr, -1), 0);
    EXPECT_EQ(D(period), 0.0);
    c->SetAssetID("D1");
    EXPECT_EQ(MonthOk(*c->AssetTable(), *c->ClientTable(), 0, 2021, 6, annual, period, false, false, false, nullptr, -1), 6);
}

TEST_F(AssetCalcYears, PartialDisposalRowsAndCombinedFigures)
{
    auto c = Calculator(2021);
    c->SetAssetID("P'1");
    ASSERT_EQ(c->GetPartialDisposalsCount(), 1);
    ASSERT_TRUE(c->PartialDisposalsFirst());
    c->SetReturnDisposals(true);
    // The share: three months of 4,000 over 60 months (200.00) before its disposal in March, the
    // third month taking the rounding rest.
    EXPECT_DOUBLE_EQ(D(c->AnnualDeduction()), 200.00);
    std::vector<double> share = Spread(66.67, 1, 3);
    share[2] = 66.66;
    EXPECT_EQ(Months(*c), share);
    EXPECT_DOUBLE_EQ(D(c->Cost()), 4000.00);
    EXPECT_DOUBLE_EQ(D(c->DisposedSalesPrice()), 3000.00);
    EXPECT_DOUBLE_EQ(D(c->Accumulated()), 1000.00);
    EXPECT_DOUBLE_EQ(D(c->Beg179()), 800.00);
    EXPECT_FALSE(c->PartialDisposalsNext());
    c->SetReturnDisposals(false);

    // One line: the asset plus the sums of its partial disposals.
    auto one = Calculator(2021);
    one->SetCombinedAsset(true);
    one->SetAssetID("P'1");
    EXPECT_EQ(one->GetPartialDisposalsCount(), 0);
    EXPECT_FALSE(one->PartialDisposalsFirst());
    EXPECT_DOUBLE_EQ(D(one->Cost()), 14000.00);
    EXPECT_DOUBLE_EQ(D(one->Accumulated()), 4000.00 + 1000.00);
    EXPECT_DOUBLE_EQ(D(one->GetDed()), 2000.00 + 200.00);
    EXPECT_DOUBLE_EQ(D(one->Beg179()), 2000.00 + 800.00);
    EXPECT_DOUBLE_EQ(D(one->SalesPrice()), 3000.00);
    // An asset without partial disposals has no sums.
    one->SetAssetID("D1");
    EXPECT_DOUBLE_EQ(D(one->Cost()), 6000.00);
}

TEST_F(AssetCalcYears, AccumulatedFiguresAndEndOfLife)
{
    auto c = Calculator(2021);
    c->SetAssetID("D1");
    EXPECT_DOUBLE_EQ(D(c->Beg179()), 2400.00);
    EXPECT_DOUBLE_EQ(D(c->End179()), 3000.00);
    EXPECT_DOUBLE_EQ(D(c->GetDed()), 600.00);
    EXPECT_DOUBLE_EQ(D(c->GetCur179Ex(true)), 600.00);
    EXPECT_FALSE(c->EndOfLife());
    EXPECT_EQ(c->EndOfLifeYear(), 2024);
    EXPECT_FALSE(c->AssetInService(QDate()));
    EXPECT_EQ(c->TypeCode(), QLatin1Char('D'));
    EXPECT_TRUE(c->BookPrintAble());

    c->SetAssetID("E2");
    EXPECT_TRUE(c->EndOfLife());
    EXPECT_EQ(c->EndOfLifeYear(), 2021);
    EXPECT_FALSE(c->IsAfterEndOfLifeYear());
    EXPECT_DOUBLE_EQ(D(c->Beg179()), 1200.00);
    EXPECT_DOUBLE_EQ(D(c->End179()), 1800.00);
    EXPECT_DOUBLE_EQ(D(c->BeginAccumulated()), 1200.00);

    // The first year of the rental property from the second column: nothing at the start.
    auto first = Calculator(2020);
    first->SetSecYear(true);
    first->SetAssetID("RP1");
    EXPECT_DOUBLE_EQ(D(first->BeginAccumulated()), 0.00);
    EXPECT_DOUBLE_EQ(D(first->End179()), 7917.25);
    EXPECT_DOUBLE_EQ(D(first->GetDed()), 7917.25);
}

TEST_F(AssetCalcYears, ReportFieldsOfEveryRowInOneRun)
{
    auto c = Calculator(2021);
    data->UpdateAllRptFlds(*c);
    // Disposed: sale 4,000 - (cost 6,000 - 0 - 0 - accumulated 3,000).
    EXPECT_DOUBLE_EQ(Column("D1", "Gain_TAX"), 1000.00);
    EXPECT_DOUBLE_EQ(Column("D1", "NetBV_TAX"), 3000.00);
    EXPECT_DOUBLE_EQ(Column("D1", "AccumBeg_TAX"), 2400.00);
    EXPECT_DOUBLE_EQ(Column("D1", "AccumEnd_TAX"), 3000.00);
    EXPECT_DOUBLE_EQ(Column("E2", "Gain_TAX"), 0.00);
    EXPECT_DOUBLE_EQ(Column("E2", "AccumEnd_TAX"), 1800.00);
    // The partial disposal's own row: its share's cost and sale price.
    const std::vector<QVariantList> rows = data->absCompanyDB.Rows(
        "select AccumEnd_TAX, NetBV_TAX, Gain_TAX from tblDisposals where Asset_ID = :id", {{"id", "P'1"}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), 1000.00);
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 3000.00);
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 0.00);  // 3,000 - (4,000 - 1,000.00)
}

TEST_F(AssetCalcYears, AFailedReportFieldsRunLeavesNoRowWritten)
{
    auto c = Calculator(2021);
    ASSERT_TRUE(c->OpenReportTables());
    int posts = 0;
    c->AssetTable()->BeforePost = [&posts](tdb::DataSet&) {
        if (++posts == 3)
            throw tdb::EngineError(tdb::code::General, QStringLiteral("refused"));
    };
    EXPECT_THROW(data->UpdateAllRptFlds(*c), tdb::EngineError);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAssets where AccumEnd_TAX <> 0").toInt(), 0);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblDisposals where AccumEnd_TAX <> 0").toInt(), 0);
}

TEST_F(AssetCalcYears, DisposalYearRecalculationLeavesTheFileAsItWas)
{
    const double before = Column("D1", "DED1_TAX");
    auto c = Calculator(2021, 6);
    c->SetAssetID("D1");
    c->PeriodDeduction();
    EXPECT_DOUBLE_EQ(Column("D1", "DED1_TAX"), before);
    EXPECT_FALSE(data->absTblAssets.State() == tdb::DataSetState::Edit);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

// ------------------------------------------------------------ stored columns under the period flags

TEST_F(AssetCalcTest, ShortYearColumnsByPeriodFlags)
{
    SetCompany(2020);
    tdb::Table& cl = data->absTblClient;
    cl.Edit();
    cl.FieldByName("SHORTYRST").SetAsDate(QDate(2021, 1, 1));
    cl.FieldByName("SHORTYREN").SetAsDate(QDate(2021, 6, 30));
    cl.FieldByName("SHORTYRST2").SetAsDate(QDate(2021, 7, 1));
    cl.FieldByName("SHORTYREN2").SetAsDate(QDate(2021, 12, 31));
    cl.FieldByName("CALCYR1").SetAsDate(QDate(2021, 1, 1));
    cl.FieldByName("CALCYR2").SetAsDate(QDate(2020, 1, 1));
    cl.Post();
    PutAsset("S1", QDate(2019, 5, 1), {{"COST_TAX", 10000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2019},
                                       {"ACCUM_TAX", 3500.0}, {"DED1_TAX", 1000.0}, {"DED2_TAX", 800.0}, {"SYDED_TAX", 500.0},
                                       {"SYDED2_TAX", 250.0}, {"RATE1_TAX", 0.1}, {"RATE2_TAX", 0.08}, {"SYRATE_TAX", 0.05},
                                       {"SYRAT2_TAX", 0.025}});
    struct Case {
        bool sec, sy1, sy2;
        double ded, begin, accumulated, ytd, taxDed, rate;
    };
    const Case cases[] = {
        {false, false, false, 1000, 2500, 3500, 1000, 1000, 0.1},
        {true, false, false, 800, 1700, 2500, 800, 800, 0.08},
        {true, true, false, 500, 2000, 2500, 500, 500, 0.05},
        {false, false, true, 250, 3000, 3500, 250, 250, 0.025},
        {true, true, true, 250, 2750, 3000, 500, 500, 0.05},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sec << k.sy1 << k.sy2);
        auto c = Calculator(2021);
        c->SetSecYear(k.sec);
        c->SetShortYr1(k.sy1);
        c->SetShortYr2(k.sy2);
        c->SetAssetID("S1");
        EXPECT_DOUBLE_EQ(D(c->GetDed()), k.ded);
        EXPECT_DOUBLE_EQ(D(c->BeginAccumulated()), k.begin);
        EXPECT_DOUBLE_EQ(D(c->Accumulated()), k.accumulated);
        EXPECT_DOUBLE_EQ(D(c->YTD()), k.ytd);
        EXPECT_DOUBLE_EQ(D(c->TaxDeduction()), k.taxDed);
        EXPECT_DOUBLE_EQ(c->Rate(), k.rate);
    }
}

// ------------------------------------------------------------ a fiscal year from July to June

TEST_F(AssetCalcTest, FiscalYearStartingInJuly)
{
    SetCompany(2020, 7);
    PutAsset("J1", QDate(2020, 9, 10), {{"COST_TAX", 6000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2020}});
    Calculate(2020, 2020);
    EXPECT_DOUBLE_EQ(Column("J1", "DED1_TAX"), 1000.00);  // September to June, 100 a month

    auto c = Calculator(2020);
    c->SetAssetID("J1");
    std::vector<double> months;
    for (int m = 1; m <= 12; ++m) {
        c->SetReportMonth(m);
        months.push_back(D(c->PeriodDeduction()));
    }
    std::vector<double> expected(12, 100.0);
    expected[0] = expected[1] = 0.0;  // July and August: not yet in service
    EXPECT_EQ(months, expected);

    c->SetReportMonth(3);
    EXPECT_EQ(c->GetRealReportDate(), QDate(2020, 9, 1));
    c->SetReportMonth(12);
    EXPECT_EQ(c->GetRealReportDate(), QDate(2021, 6, 1));
    EXPECT_EQ(c->CheckDate(QDate(2021, 6, 30)), 0);
    EXPECT_EQ(c->CheckDate(QDate(2021, 5, 31)), -1);
    EXPECT_EQ(c->InReportYear(QDate(2020, 7, 1)), 0);
    EXPECT_EQ(c->InReportYear(QDate(2021, 6, 30)), 0);
    EXPECT_EQ(c->InReportYear(QDate(2020, 6, 30)), -1);
    EXPECT_EQ(c->InReportYear(QDate(2021, 7, 1)), 1);
    EXPECT_EQ(c->FiscalMonth(7, 6), 1);
    EXPECT_EQ(c->FiscalMonth(6, 6), 12);
    EXPECT_EQ(c->FiscalMonth(0, 0), 6);
}

// ------------------------------------------------------------ positioning, order, lookups, printability

TEST_F(AssetCalcTest, PositioningOrderAndLookups)
{
    SetCompany(2021);
    PutAsset("abc", QDate(2021, 2, 1), {{"COST_TAX", 100.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2021}});
    PutAsset("X2", QDate(2021, 2, 1), {{"COST_TAX", 200.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2021}});
    auto c = Calculator(2021);
    c->SetAssetID("X2");
    c->SetAssetID("x2");
    EXPECT_EQ(c->AssetID(), "X2");  // the same ID in other letters does not move
    EXPECT_DOUBLE_EQ(D(c->AssetCost()), 200.0);
    c->SetAssetID("ABC");
    EXPECT_DOUBLE_EQ(D(c->AssetCost()), 100.0);

    for (int option : {-1, 0, 17}) {
        c->SetSortOption(option);
        EXPECT_EQ(c->GetOrderBy(), " Order By Asset_ID") << option;
    }
    c->SetSortOption(5);
    EXPECT_EQ(c->GetOrderBy(), " ORDER BY AGROUP, LOCATION, SERV_DATE ASC ");
    c->SetBookType(4);
    EXPECT_EQ(c->Sx(), "ST");
    EXPECT_EQ(c->BookName(), "State");
    EXPECT_EQ(c->LookupAMT("  zz "), "ZZ");
}

TEST_F(AssetCalcTest, MinimumTaxMembership)
{
    SetCompany(2021);
    struct Case {
        const char* id;
        const char* type;
        QDate disp;
        double accum, ded1;
        bool member;
    };
    const Case cases[] = {
        {"R1", "RP", QDate(2021, 5, 1), 0, 0, false},   // real property disposed in the report year
        {"R2", "RP", QDate(2022, 5, 1), 0, 0, true},    // disposed in the following year
        {"L1", "pp", QDate(), 500, 100, false},         // lower-case type code
        {"P1", "PP", QDate(), 500, 100, true},          // personal property, basis not used up
        {"P2", "PP", QDate(), 1100, 100, false},        // used up before the year
    };
    for (const Case& k : cases)
        PutAsset(k.id, QDate(2019, 1, 1), {{"AMT_TYPE", k.type}, {"BASIS_AMT", 1000.0}, {"ACCUM_AMT", k.accum},
                                           {"DED1_AMT", k.ded1}, {"FISCALYR", 2019},
                                           {"DISP_DATE", k.disp.isValid() ? QVariant(k.disp) : QVariant()}});
    auto c = Calculator(2021);
    for (const Case& k : cases) {
        c->SetAssetID(k.id);
        EXPECT_EQ(c->Alt_MinTax_Printable(), k.member) << k.id;
    }
}

// ------------------------------------------------------------ construction in progress

TEST_F(AssetCalcTest, ProjectsListCostNotYetInService)
{
    SetCompany(2021);
    tdb::Table& cl = data->absTblClient;
    cl.Edit();
    cl.FieldByName("OPT_BK_FIN").SetAsBoolean(true);
    cl.Post();
    tdb::Database& db = data->absCompanyDB;
    db.Execute("insert into tblCIP (AID, ProjectName, Started) values (1, 'Plant', '2021-01-05')");
    db.Execute("insert into tblCIP (AID, ProjectName, Started, Completed) values (2, 'Done', '2021-01-05', '2021-03-01')");
    db.Execute("insert into tblCIP (AID, ProjectName, Started) values (3, 'Later', '2021-01-05')");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (1, 'A', '2021-02-01', 6000)");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (1, 'B', '2021-03-01', 4000)");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (2, 'C', '2021-02-01', 500)");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (3, 'D', '2022-02-01', 500)");
    PutAsset("C1", QDate(2021, 4, 1), {{"COST_TAX", 4000.0}, {"COST_FIN", 6000.0}, {"CIP", 1}, {"FISCALYR", 2021}});

    // A work table left over from elsewhere in the run changes nothing.
    db.Execute("create table MEMORY.aCIPCosts (AID INTEGER, aCost FLOAT)");
    db.Execute("insert into MEMORY.aCIPCosts values (1, 9000)");
    for (int run = 0; run < 2; ++run) {
        auto c = Calculator(2021, 6);
        ASSERT_TRUE(c->AnyCIP(true));
        EXPECT_EQ(c->AssetID(), "{ CIP }");
        EXPECT_EQ(c->Description(), "Plant");
        EXPECT_DOUBLE_EQ(D(c->Cost()), 4000.00);  // 10,000 invoiced less the 6,000 already in service
        EXPECT_DOUBLE_EQ(c->CIPQuery()->FieldByName("FullCost").AsFloat(), 10000.00);
        EXPECT_DOUBLE_EQ(D(c->AnnualDeduction()), 0.0);
        EXPECT_TRUE(c->IsAcquired());
        EXPECT_FALSE(c->PartialDisposalsNext());  // the only open project with invoices before July
        EXPECT_FALSE(c->IsCIP());
        // The work table of the projects' costs is gone once the query is open.
        EXPECT_FALSE(db.TableExists("MEMORY.aCIPCosts"));
    }
    auto noCip = Calculator(2021, 6);
    noCip->SetIncludeCIP(false);
    noCip->SetReturnCIP(true);
    EXPECT_FALSE(noCip->ReturnCIP());
}

TEST_F(AssetCalcTest, EndOfLifeYearByFiscalYearAndMethod)
{
    struct Case {
        int fyStartMonth;
        const char* method;
        int endYear;  // 0: never reaches its end here
    };
    const Case cases[] = {{1, "SL", 2021}, {7, "SL", 2020}, {1, "DB150", 0}, {1, "AMORT", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.method + std::to_string(k.fyStartMonth));
        SetCompany(2016, k.fyStartMonth);
        data->absCompanyDB.Execute("delete from tblAssets");
        data->absTblAssets.Refresh();
        PutAsset("L1", QDate(2016, 3, 15), {{"COST_TAX", 5000.0}, {"METHOD_TAX", k.method}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2016},
                                           {"ACCUM_TAX", 6000.0}});
        for (int year = 2019; year <= 2023; ++year) {
            auto c = Calculator(year);
            c->SetAssetID("L1");
            EXPECT_EQ(c->EndOfLifeYear(), k.endYear) << year;
            EXPECT_EQ(c->EndOfLife(), k.endYear != 0 && year >= k.endYear) << year;
            EXPECT_EQ(c->IsAfterEndOfLifeYear(), k.endYear != 0 && year > k.endYear) << year;
            // Past its end the accumulated amount is capped at the basis; otherwise not.
            EXPECT_DOUBLE_EQ(D(c->End179()), k.endYear != 0 && year >= k.endYear ? 5000.0 : 6000.0) << year;
        }
    }
}

// A manual deduction in its disposal year: the months up to the disposal month share the
// year's amount, the months after it carry nothing, and the year stays the year, also when
// the life ends in that year and the year is recalculated as if not disposed.
TEST_F(AssetCalcTest, ManualDeductionInItsDisposalYearSplitsByMonth)
{
    SetCompany(2020);
    struct Case {
        const char* conv;
        double life;  // 2.5: the life ends in June 2021, the disposal year
    };
    const Case cases[] = {{"", 5.0}, {"HY", 5.0}, {"", 2.5}, {"HY", 2.5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.conv) + " " + std::to_string(k.life));
        data->absCompanyDB.Execute("delete from tblAssets");
        data->absTblAssets.Refresh();
        // Disposed on 20 June 2021 (fiscal month 6) after 1,200 of prior depreciation.
        PutAsset("N1", QDate(2019, 1, 1), {{"COST_TAX", 6000.0}, {"METHOD_TAX", "NONE"}, {"CONVID_TAX", k.conv},
                                           {"LIFE_TAX", k.life}, {"FISCALYR", 2019}, {"PRIOR_TAX", 1200.0},
                                           {"DISP_DATE", QDate(2021, 6, 20)}, {"SALE_PRICE", 4000.0}});
        Calculate(2020, 2020);
        Calculate(2021, 2021);
        // The deduction the user entered for 2021.
        data->absCompanyDB.Execute("update tblAssets set DED1_TAX = 900, ACCUM_TAX = 2100 where ASSET_ID = 'N1'");
        data->absTblAssets.Refresh();
        auto c = Calculator(2021);
        c->SetAssetID("N1");
        std::vector<double> annual, period;
        for (int m = 1; m <= 12; ++m) {
            tdb::Currency a, p;
            MonthOk(*c->AssetTable(), *c->ClientTable(), 0, 2021, m, a, p, false, false, false, nullptr, -1);
            annual.push_back(D(a));
            period.push_back(D(p));
        }
        EXPECT_EQ(annual, std::vector<double>(12, 900.00));
        std::vector<double> months(12, 0.0);
        std::fill(months.begin(), months.begin() + 6, 150.00);  // 900 over the six months to the disposal
        EXPECT_EQ(period, months);
        EXPECT_DOUBLE_EQ(Column("N1", "DED1_TAX"), 900.00);     // the recalculation stored nothing
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    }
}
