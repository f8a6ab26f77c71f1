// The report-side calculator on every book, and the month split under the short-year
// report options on stored columns.
#include "AssetCalcFixture.h"

#include "engine/MthOk2.h"

#include <vector>

namespace {
double D(tdb::Currency c) { return c.ToDouble(); }
} // namespace

class AssetCalcBooks : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        SetCompany(2020);
        tdb::Table& cl = data->absTblClient;
        cl.Edit();
        for (const char* kept : {"OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT", "SEC_ST_CHB"})
            cl.FieldByName(kept).SetAsBoolean(true);
        cl.Post();
        PutAsset("B1", QDate(2020, 1, 1),
                 {{"FISCALYR", 2020}, {"AMT_TYPE", "PP"},
                  {"COST_TAX", 12000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"SEC179TAX", 2400.0}, {"BASIS_TAX", 9600.0},
                  {"COST_AMT", 12000.0}, {"METHOD_AMT", "DB150"}, {"LIFE_AMT", 5.0}, {"BASIS_AMT", 12000.0},
                  {"COST_FIN", 12000.0}, {"METHOD_FIN", "SL"}, {"LIFE_FIN", 8.0}, {"BASIS_FIN", 12000.0},
                  {"COST_ACE", 12000.0}, {"METHOD_ACE", "SL"}, {"LIFE_ACE", 10.0}, {"BASIS_ACE", 12000.0},
                  {"COST_ST", 12000.0}, {"METHOD_ST", "SL"}, {"LIFE_ST", 4.0}, {"SEC179ST", 2400.0}, {"BASIS_ST", 9600.0},
                  {"COST_OT", 9000.0}, {"METHOD_OT", "SL"}, {"LIFE_OT", 5.0}, {"BASIS_OT", 9000.0}});
        // Placed in service on 1 April 2021: nine months in its first year.
        PutAsset("B2", QDate(2021, 4, 1),
                 {{"FISCALYR", 2021}, {"AMT_TYPE", "PP"},
                  {"COST_TAX", 6000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"SEC179TAX", 1200.0}, {"BASIS_TAX", 4800.0},
                  {"COST_AMT", 6000.0}, {"METHOD_AMT", "SL"}, {"LIFE_AMT", 5.0}, {"BASIS_AMT", 6000.0},
                  {"COST_FIN", 6000.0}, {"METHOD_FIN", "SL"}, {"LIFE_FIN", 2.0}, {"BASIS_FIN", 6000.0},
                  {"COST_ACE", 6000.0}, {"METHOD_ACE", "SL"}, {"LIFE_ACE", 10.0}, {"BASIS_ACE", 6000.0},
                  {"COST_ST", 6000.0}, {"METHOD_ST", "SL"}, {"LIFE_ST", 4.0}, {"SEC179ST", 1200.0}, {"BASIS_ST", 4800.0},
                  {"COST_OT", 3600.0}, {"METHOD_OT", "SL"}, {"LIFE_OT", 5.0}, {"BASIS_OT", 3600.0}});
        Calculate(2020, 2020);
        Calculate(2021, 2021);
    }
};

// Every book of one asset has its own method, life, cost or Section 179, so a figure read
// from another book's columns shows. Straight line: basis / (life x 12) a month; DB150:
// 30% a year of what is left (12,000 x 0.3 = 3,600 in 2020, 8,400 x 0.3 = 2,520 in 2021).
TEST_F(AssetCalcBooks, FiguresOfEveryBookForAReportMonth)
{
    // The stored years the figures below start from.
    EXPECT_DOUBLE_EQ(Column("B1", "DED1_AMT"), 2520.00);
    EXPECT_DOUBLE_EQ(Column("B1", "ACCUM_AMT"), 6120.00);
    EXPECT_DOUBLE_EQ(Column("B1", "ACCUM_OT"), 3600.00);

    struct Case {
        const char* id;
        int book, year, month;
        bool secYear;
        double period, annual, begin, beg179, accumulated, end179, basis, sec179;
    };
    const Case cases[] = {
        // B1, in service since January 2020, second year, May.
        // Tax: 9,600 (12,000 less 2,400 of Section 179) over 60 months = 160; a year 1,920.
        {"B1", 0, 2021, 5, false, 160.00, 1920.00, 1920.00, 4320.00, 3840.00, 6240.00, 9600.00, 2400.00},
        // Amt: DB150 over 5 years, 2,520 / 12 = 210; begins at the 3,600 of 2020.
        {"B1", 1, 2021, 5, false, 210.00, 2520.00, 3600.00, 3600.00, 6120.00, 6120.00, 12000.00, 0.00},
        // Fin: 12,000 over 96 months = 125; a year 1,500.
        {"B1", 2, 2021, 5, false, 125.00, 1500.00, 1500.00, 1500.00, 3000.00, 3000.00, 12000.00, 0.00},
        // Ace: 12,000 over 120 months = 100; a year 1,200.
        {"B1", 3, 2021, 5, false, 100.00, 1200.00, 1200.00, 1200.00, 2400.00, 2400.00, 12000.00, 0.00},
        // St: 9,600 (2,400 of Section 179) over 48 months = 200; a year 2,400; with Section 179
        // 2,400 + 2,400 at the start and 4,800 + 2,400 at the end.
        {"B1", 4, 2021, 5, false, 200.00, 2400.00, 2400.00, 4800.00, 4800.00, 7200.00, 9600.00, 2400.00},
        // Ot: its own cost of 9,000 over 60 months = 150; a year 1,800.
        {"B1", 5, 2021, 12, false, 150.00, 1800.00, 1800.00, 1800.00, 3600.00, 3600.00, 9000.00, 0.00},
        // B1's first year read from the second column: nothing at the start, the year at the end.
        // Amt: 3,600 / 12 = 300.
        {"B1", 1, 2020, 5, true, 300.00, 3600.00, 0.00, 0.00, 3600.00, 3600.00, 12000.00, 0.00},
        // St: 200 a month; the Section 179 expense only in the ending figure (2,400 + 2,400).
        {"B1", 4, 2020, 5, true, 200.00, 2400.00, 0.00, 0.00, 2400.00, 4800.00, 9600.00, 2400.00},
        // B2, placed in service in April 2021: April to December share the year, nothing before
        // it; nothing at the start, the Section 179 expense of the year only at the end.
        // Tax: 4,800 / 60 = 80, nine months 720, ending 720 + 1,200.
        {"B2", 0, 2021, 4, false, 80.00, 720.00, 0.00, 0.00, 720.00, 1920.00, 4800.00, 1200.00},
        {"B2", 0, 2021, 3, false, 0.00, 720.00, 0.00, 0.00, 720.00, 1920.00, 4800.00, 1200.00},
        // Amt: 6,000 / 60 = 100, nine months 900.
        {"B2", 1, 2021, 4, false, 100.00, 900.00, 0.00, 0.00, 900.00, 900.00, 6000.00, 0.00},
        // Fin: 6,000 / 24 = 250, nine months 2,250.
        {"B2", 2, 2021, 12, false, 250.00, 2250.00, 0.00, 0.00, 2250.00, 2250.00, 6000.00, 0.00},
        // Ace: 6,000 / 120 = 50, nine months 450.
        {"B2", 3, 2021, 4, false, 50.00, 450.00, 0.00, 0.00, 450.00, 450.00, 6000.00, 0.00},
        // St: 4,800 / 48 = 100, nine months 900, ending 900 + 1,200.
        {"B2", 4, 2021, 4, false, 100.00, 900.00, 0.00, 0.00, 900.00, 2100.00, 4800.00, 1200.00},
        {"B2", 4, 2021, 3, false, 0.00, 900.00, 0.00, 0.00, 900.00, 2100.00, 4800.00, 1200.00},
        // Ot: 3,600 / 60 = 60, nine months 540.
        {"B2", 5, 2021, 4, false, 60.00, 540.00, 0.00, 0.00, 540.00, 540.00, 3600.00, 0.00},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " book " << k.book << " " << k.year << "/" << k.month
                                        << (k.secYear ? " second column" : ""));
        auto c = Calculator(k.year, k.month, k.book);
        c->SetSecYear(k.secYear);
        c->SetAssetID(k.id);
        EXPECT_DOUBLE_EQ(D(c->PeriodDeduction()), k.period);
        EXPECT_DOUBLE_EQ(D(c->AnnualDeduction()), k.annual);
        EXPECT_DOUBLE_EQ(D(c->GetDed()), k.annual);
        EXPECT_DOUBLE_EQ(D(c->BeginAccumulated()), k.begin);
        EXPECT_DOUBLE_EQ(D(c->Beg179()), k.beg179);
        EXPECT_DOUBLE_EQ(D(c->Accumulated()), k.accumulated);
        EXPECT_DOUBLE_EQ(D(c->End179()), k.end179);
        EXPECT_DOUBLE_EQ(D(c->Basis()), k.basis);
        EXPECT_DOUBLE_EQ(D(c->Sec179only()), k.sec179);
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}


// ------------------------------------------------------------ month split under the short-year options

// Short year 1 from January to June 2021, short year 2 from July to December; the stored
// columns are staged by hand, each with its own amount, so the month split shows which one
// it read: a table method spreads the stored year over its months, straight line takes
// basis / (life x 12) for each month of service in the short year.
TEST_F(AssetCalcTest, MonthSplitUnderTheShortYearOptions)
{
    SetCompany(2020);
    tdb::Table& cl = data->absTblClient;
    cl.Edit();
    cl.FieldByName("SHORTYR").SetAsBoolean(true);
    cl.FieldByName("SHORTYR2").SetAsBoolean(true);
    cl.FieldByName("SHORTYRST").SetAsDate(QDate(2021, 1, 1));
    cl.FieldByName("SHORTYREN").SetAsDate(QDate(2021, 6, 30));
    cl.FieldByName("SHORTYRST2").SetAsDate(QDate(2021, 7, 1));
    cl.FieldByName("SHORTYREN2").SetAsDate(QDate(2021, 12, 31));
    cl.FieldByName("CALCYR1").SetAsDate(QDate(2021, 1, 1));
    cl.FieldByName("CALCYR2").SetAsDate(QDate(2020, 1, 1));
    cl.Post();
    // In service before both short years.
    PutAsset("M1", QDate(2019, 1, 1), {{"COST_TAX", 10000.0}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2019},
                                       {"ACCUM_TAX", 6000.0}, {"DED1_TAX", 1920.0}, {"DED2_TAX", 3200.0}, {"SYDED_TAX", 960.0},
                                       {"SYDED2_TAX", 600.0}});
    PutAsset("L1", QDate(2019, 5, 1), {{"COST_TAX", 10000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2019},
                                       {"ACCUM_TAX", 4000.0}, {"DED1_TAX", 2000.0}, {"DED2_TAX", 2000.0}, {"SYDED_TAX", 1000.0},
                                       {"SYDED2_TAX", 1000.02}});
    // Placed in service on 1 August 2021, in short year 2: five months.
    PutAsset("M2", QDate(2021, 8, 1), {{"COST_TAX", 6000.0}, {"METHOD_TAX", "200DB"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2021},
                                       {"ACCUM_TAX", 500.0}, {"DED1_TAX", 500.0}, {"SYDED2_TAX", 500.0}});
    PutAsset("L2", QDate(2021, 8, 1), {{"COST_TAX", 6000.0}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"FISCALYR", 2021},
                                       {"ACCUM_TAX", 500.0}, {"DED1_TAX", 500.0}, {"SYDED2_TAX", 500.0}});

    auto spread = [](double amount, int from, int to, double last) {
        std::vector<double> v(12, 0.0);
        for (int m = from; m <= to; ++m)
            v[m - 1] = amount;
        v[to - 1] = last;
        return v;
    };
    struct Case {
        const char* id;
        bool sec, sy1, sy2;
        int from, to;  // the months shown
        double annual;
        std::vector<double> months;
    };
    const std::vector<Case> cases = {
        // M1, 200DB: the column of the options over twelve months, the last month the rest.
        {"M1", false, false, false, 1, 12, 1920.00, spread(160.00, 1, 12, 160.00)},
        {"M1", true, false, false, 1, 12, 3200.00, spread(266.67, 1, 12, 266.63)},    // 3,200 - 11 x 266.67
        {"M1", true, true, false, 1, 6, 960.00, spread(80.00, 1, 6, 80.00)},          // short year 1: 960 / 12
        {"M1", false, false, true, 7, 12, 600.00, spread(50.00, 1, 12, 50.00)},       // short year 2: 600 / 12
        {"M1", true, true, true, 7, 12, 600.00, spread(50.00, 1, 12, 50.00)},
        // L1, straight line: 10,000 / 60 = 166.67 in every month of either short year.
        {"L1", true, true, false, 1, 6, 1000.00, spread(166.67, 1, 6, 166.67)},
        {"L1", false, false, true, 7, 12, 1000.02, spread(166.67, 1, 12, 166.67)},
        {"L1", true, true, true, 7, 12, 1000.02, spread(166.67, 1, 12, 166.67)},
        // M2: nothing in short year 1; in short year 2, 500 over August to December.
        {"M2", true, true, false, 1, 6, 0.00, std::vector<double>(12, 0.0)},
        {"M2", false, false, true, 7, 12, 500.00, spread(100.00, 8, 12, 100.00)},
        {"M2", true, true, true, 7, 12, 500.00, spread(100.00, 8, 12, 100.00)},
        // L2: 6,000 / 60 = 100 from August; nothing in short year 1.
        {"L2", true, true, false, 1, 6, 0.00, std::vector<double>(12, 0.0)},
        {"L2", false, false, true, 7, 12, 500.00, spread(100.00, 8, 12, 100.00)},
        {"L2", true, true, true, 7, 12, 500.00, spread(100.00, 8, 12, 100.00)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << k.sec << k.sy1 << k.sy2);
        auto c = Calculator(2021);
        c->SetSecYear(k.sec);
        c->SetShortYr1(k.sy1);
        c->SetShortYr2(k.sy2);
        c->SetAssetID(k.id);
        for (int m = k.from; m <= k.to; ++m) {
            c->SetReportMonth(m);
            EXPECT_DOUBLE_EQ(D(c->PeriodDeduction()), k.months[m - 1]) << "month " << m;
            EXPECT_DOUBLE_EQ(D(c->AnnualDeduction()), k.annual) << "month " << m;
        }
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}
