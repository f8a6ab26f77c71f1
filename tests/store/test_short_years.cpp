// Short tax years over a real company file: a calendar company whose first year is cut short
// to change to a July fiscal year, recalculated from its first fiscal year, and a later short
// year that changes back to the calendar year; the length and quarter dates of short years.
#include "AppDataFixture.h"

#include "engine/uOzraConst.h"
#include "store/uAssetFields.h"
#include "store/uMiscUtils.h"

#include <QMap>

namespace {
using Values = QMap<QString, QVariant>;

class ShortYearTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        ResetMessageRoutine();
        path = OpenCalcCompany("Calendar Company", QDate(2021, 1, 1), QDate(2021, 12, 31), QDate(2021, 1, 1),
                               {{"CALCYR1", QDate(1650, 1, 1)}, {"OPT_BK_TAX", true}});
        data->AskedConvertToMQ = false;
        data->ConvertToMQ = false;
        data->_ShortYrGroup = 0;
        data->_ShortYr = false;
    }

    // One Tax book: cost = basis, 100% business use, a 5-year MACRS class.
    void Asset(const QString& id, const QDate& serv, int fiscalYr, double cost, const char* method,
               const Values& more = {})
    {
        TaxAsset(id, serv, fiscalYr, cost, method, more);
    }

    // What the short-year dialog stores before it calls the preparation.
    void StoreShortYear(int group, int range, const QDate& taxYear, const QDate& start, const QDate& end)
    {
        tdb::Table& c = data->absTblClient;
        if (!c.Active())
            c.Open();
        const QString s = group == 1 ? "2" : "";
        c.Edit();
        c.FieldByName("SHORTYR" + s).SetAsBoolean(true);
        c.FieldByName("RANGE" + s).SetAsInteger(range);
        c.FieldByName("SHORTYEAR" + s).SetAsDate(taxYear);
        c.FieldByName("SHORTYRST" + s).SetAsDate(start);
        c.FieldByName("SHORTYREN" + s).SetAsDate(end);
        c.Post();
        data->_ShortYrGroup = group;
    }

    void RunShortYear()
    {
        RulesDetached detached(*data);
        data->CalcShortYr();
    }

    double Stored(const QString& id, const QString& column)
    {
        return data->absCompanyDB
            .ScalarValue("select " + column + " from tblAssets where ASSET_ID = :id", {{"id", id}})
            .toDouble();
    }
    QVariant Client(const QString& column)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblClient");
    }
    QDate ClientDate(const QString& column) { return QDate::fromString(Client(column).toString().left(10), Qt::ISODate); }

    QString path;
};

// Figures by the short-year rules: a MACRS asset placed in service in a six-month short year
// is deemed placed in service at its middle, so it gets 3 of 12 months of its first-year rate,
// computed without the percentage tables; the next year takes the full rate of what is left.
// An asset placed in service before a six-month short year gets half of its year; straight
// line counts its months.
TEST_F(ShortYearTest, FirstShortYearChangesToAFiscalYearAndRestartsTheCalculation)
{
    Asset("M1", QDate(2021, 3, 1), 2021, 10000, "200DB");
    Asset("Q1", QDate(2021, 5, 10), 2021, 4000, "200DB");
    Asset("S1", QDate(2021, 2, 1), 2021, 6000, "SL");
    Asset("T1", QDate(2021, 9, 15), 2020, 10000, "200DB");   // after the short year: FISCALYR 2022
    Asset("T2", QDate(2022, 3, 1), 2022, 10000, "200DB");    // in the first fiscal year too
    StoreShortYear(0, 2, QDate(2021, 1, 1), QDate(2021, 1, 1), QDate(2021, 6, 30));

    RunShortYear();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(data->absTblClient.Active());
    EXPECT_FALSE(data->absCompanyDB.InTransaction());

    struct Case { const char* id; double syded, fiscalYr, tables; };
    const Case shortYear[] = {
        {"M1", 1000.00, 2021, 0},  // 10,000 x 40% x 3/12
        {"Q1", 400.00, 2021, 0},   //  4,000 x 40% x 3/12
        {"S1", 500.00, 2021, 0},   //  6,000 / 60 months x 5 (February to June)
        // The year after the short year, July 2021 to June 2022, is 2022.
        {"T1", 0, 2022, 1},
        {"T2", 0, 2022, 1},
    };
    for (const Case& k : shortYear) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "SYDED_TAX"), k.syded);
        EXPECT_DOUBLE_EQ(Stored(k.id, "ACCUM_TAX"), k.syded);
        EXPECT_EQ(Stored(k.id, "FISCALYR"), k.fiscalYr);
        EXPECT_EQ(Stored(k.id, "TABLES"), k.tables);
    }

    // The company row: the new fiscal year, the year kept for clearing, length and quarters.
    EXPECT_EQ(ClientDate("FYR_START"), QDate(2021, 7, 1));
    EXPECT_EQ(ClientDate("FYR_END"), QDate(2022, 6, 30));
    EXPECT_EQ(ClientDate("YEAR_USED"), QDate(2022, 6, 1));
    EXPECT_EQ(ClientDate("ORIG_START"), QDate(2021, 1, 1));
    EXPECT_EQ(ClientDate("ORIG_END"), QDate(2021, 12, 31));
    EXPECT_EQ(Client("ACTIVE_SY").toInt(), 1);
    EXPECT_EQ(Client("SYLEN").toDouble(), 180);
    EXPECT_EQ(ClientDate("SYQTR2"), QDate(2021, 2, 15));
    EXPECT_EQ(ClientDate("SYQTR3"), QDate(2021, 4, 1));
    EXPECT_EQ(ClientDate("SYQTR4"), QDate(2021, 5, 16));
    EXPECT_EQ(Client("SYUSEDTOT").toDouble(), 20000);   // every MACRS asset of the short year
    EXPECT_EQ(Client("SYSEC179").toDouble(), 4000);     // placed in service from 1 April on
    EXPECT_EQ(Client("SYCOSTTOT").toDouble(), 20000);
    EXPECT_EQ(data->_SyLen(), 180);
    EXPECT_EQ(data->_ShortYrSt(), QDate(2021, 1, 1));
    EXPECT_EQ(data->_ShortYrEn(), QDate(2021, 6, 30));

    // The first fiscal year, calculated again from the first calculation year.
    {
        RulesDetached detached(*data);
        EXPECT_TRUE(data->RecalcAfterShortYr());
    }
    struct Year { const char* id; double ded; };
    // July 2021 to June 2022.
    const Year fiscal2022[] = {
        {"M1", 3600.00},   // 40% of 9,000
        {"Q1", 1440.00},   // 40% of 3,600
        {"S1", 1200.00},   // 100 a month
        {"T1", 2000.00},   // first year, half-year table
        // Placed in service in March 2022, inside the new fiscal year (July 2021 to June 2022)
        // and after the short year: first recovery year of the half-year table, 20%.
        {"T2", 2000.00},
    };
    for (const Year& k : fiscal2022) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "DED1_TAX"), k.ded);
        EXPECT_DOUBLE_EQ(Stored(k.id, "ACCUM_TAX"), k.ded + Stored(k.id, "SYDED_TAX"));
    }
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate().year(), 2022);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(CalcWarnings().isEmpty()) << CalcWarnings().join("\n").toStdString();

    // The second fiscal year, July 2022 to June 2023, is 2023; then a later short year (July to
    // December 2023) back to the calendar year.
    data->Cy = 2023;
    {
        RulesDetached detached(*data);
        data->CalcLong(false, false, true, -1, false);
    }
    const Year fiscal2023[] = {
        {"M1", 2160.00},   // 40% of 10,000 - 1,000 - 3,600 = 5,400
        {"Q1", 864.00},    // 40% of  4,000 -   400 - 1,440 = 2,160
        {"S1", 1200.00},
        {"T1", 3200.00},   // second year of the table, 32%
        {"T2", 3200.00},
    };
    for (const Year& k : fiscal2023) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "DED1_TAX"), k.ded);
    }
    EXPECT_TRUE(CalcWarnings().isEmpty()) << CalcWarnings().join("\n").toStdString();
    Asset("N1", QDate(2023, 8, 1), 2023, 10000, "200DB");
    StoreShortYear(1, 3, QDate(2023, 1, 1), QDate(2023, 7, 1), QDate(2023, 12, 31));
    RunShortYear();
    EXPECT_FALSE(data->RecalcAfterShortYr());   // only the first short year restarts

    // The second short year follows fiscal 2023, the last year calculated: what is left after
    // it is the basis less every deduction so far. The run goes on to 2024, the first year of
    // the calendar year again, and the accumulated amount keeps every year.
    struct Later { const char* id; double syded, fiscalYr, tables, ded2024, accum; };
    const Later secondShortYear[] = {
        // Placed in service in it: 3 of 12 months; then 40% of 9,000.
        {"N1", 1000.00, 2023, 0, 3600.00, 4600.00},
        // Third year, half of it: 19.2% of 10,000 / 2; then the fourth year, 11.52%;
        // 2,000 + 3,200 + 960 + 1,152 accumulated.
        {"T1", 960.00, 2022, 1, 1152.00, 7312.00},
        // Placed in service after the first short year: its fiscal year still ends in June,
        // so 2023 is its third recovery year too.
        {"T2", 960.00, 2022, 1, 1152.00, 7312.00},
        // Six months; 500 + 1,200 + 1,200 + 600 + 1,200.
        {"S1", 600.00, 2021, 0, 1200.00, 4700.00},
        // Placed in service in the first short year, without the tables: 40% of what is left,
        // 10,000 - 1,000 - 3,600 - 2,160 = 3,240, for half a year: 648; then 40% of 2,592;
        // 1,000 + 3,600 + 2,160 + 648 + 1,036.80 accumulated.
        {"M1", 648.00, 2021, 0, 1036.80, 8444.80},
        // 4,000 - 400 - 1,440 - 864 = 1,296, 40% of it for half a year: 259.20; then 40% of
        // 1,036.80; 400 + 1,440 + 864 + 259.20 + 414.72 accumulated.
        {"Q1", 259.20, 2021, 0, 414.72, 3377.92},
    };
    for (const Later& k : secondShortYear) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "SYDED2_TAX"), k.syded);
        EXPECT_DOUBLE_EQ(Stored(k.id, "DED1_TAX"), k.ded2024);
        EXPECT_NEAR(Stored(k.id, "ACCUM_TAX"), k.accum, 0.001);
        EXPECT_EQ(Stored(k.id, "FISCALYR"), k.fiscalYr);
        EXPECT_EQ(Stored(k.id, "TABLES"), k.tables);
    }
    EXPECT_TRUE(CalcWarnings().isEmpty()) << CalcWarnings().join("\n").toStdString();
    EXPECT_EQ(ClientDate("FYR_START"), QDate(2024, 1, 1));
    EXPECT_EQ(ClientDate("FYR_END"), QDate(2024, 12, 31));
    EXPECT_EQ(ClientDate("ORIG_START"), QDate(2021, 1, 1));   // kept from the first change
    EXPECT_EQ(Client("SYLEN2").toDouble(), 180);
    EXPECT_EQ(Client("SYLEN").toDouble(), 180);
    EXPECT_EQ(ClientDate("SYQTR22"), QDate(2023, 8, 15));
    EXPECT_EQ(ClientDate("SYQTR32"), QDate(2023, 9, 29));
    EXPECT_EQ(ClientDate("SYQTR42"), QDate(2023, 11, 13));
    EXPECT_EQ(ClientDate("SYQTR2"), QDate(2021, 2, 15));
    EXPECT_EQ(Client("SYUSEDTOT2").toDouble(), 10000);
    EXPECT_EQ(Client("SYSEC1792").toDouble(), 0);
    EXPECT_EQ(Client("SYCOSTTOT2").toDouble(), 10000);
    EXPECT_EQ(data->_SYLen2(), 180);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

// A second short year back to the calendar year after the fiscal years 2022 (July 2021 to
// June 2023) and 2023 (July 2022 to June 2023) were calculated: it follows the fiscal year
// numbered 2023, which keeps its figure in the accumulated amount.
TEST_F(ShortYearTest, SecondShortYearFollowsTheFiscalYearOfItsNumber)
{
    Asset("M1", QDate(2021, 3, 1), 2021, 10000, "200DB");
    StoreShortYear(0, 2, QDate(2021, 1, 1), QDate(2021, 1, 1), QDate(2021, 6, 30));
    RunShortYear();
    {
        RulesDetached detached(*data);
        EXPECT_TRUE(data->RecalcAfterShortYr());
    }
    for (int year : {2022, 2023}) {
        data->Cy = std::uint16_t(year);
        RulesDetached detached(*data);
        data->CalcLong(false, false, true, -1, false);
    }
    // 1,000 + 3,600, then fiscal 2023 (July 2022 to June 2023): 40% of 5,400.
    EXPECT_DOUBLE_EQ(Stored("M1", "DED1_TAX"), 2160);
    EXPECT_DOUBLE_EQ(Stored("M1", "ACCUM_TAX"), 6760);
    StoreShortYear(1, 3, QDate(2023, 1, 1), QDate(2023, 7, 1), QDate(2023, 12, 31));
    RunShortYear();
    // Half a year of 40% of 3,240 after the 2,160; then 2024: 40% of 2,592.
    EXPECT_DOUBLE_EQ(Stored("M1", "SYDED2_TAX"), 648);
    EXPECT_DOUBLE_EQ(Stored("M1", "DED1_TAX"), 1036.80);
    EXPECT_NEAR(Stored("M1", "ACCUM_TAX"), 8444.80, 0.001);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

// A passenger automobile placed in service before a six-month short year: the year's deduction
// and the year's limit are each cut to half a year once.
TEST_F(ShortYearTest, AutoLimitIsCutToTheShortYearOnce)
{
    data->absCompanyDB.Execute("update tblClient set FYR_START = '2025-01-01', FYR_END = '2025-12-31', "
                               "YEAR_USED = '2025-01-01', OPT_BK_AMT = 1");
    data->absTblClient.Refresh();
    struct Case { const char* id; double cost, tax2025, amt2025, taxShort, amtShort; };
    const Case cases[] = {
        // 48,000 x 40% / 2 = 9,600 and 51,000 x 30% / 2 = 7,650, both under 19,600 / 2.
        {"CAR1", 60000, 12000, 9000, 9600, 7650},
        // Both books over the limit of the second year of use: 19,600 / 2.
        {"CAR2", 100000, 12200, 12200, 9800, 9800},
    };
    for (const Case& k : cases)
        Asset(k.id, QDate(2025, 3, 15), 2025, k.cost, "200DB",
              {{"LIST_PROP", "A"}, {"COST_AMT", k.cost}, {"BASIS_AMT", k.cost}, {"METHOD_AMT", "150DB"},
               {"CONVID_AMT", "HY"}, {"LIFE_AMT", 5.0}, {"BUS_AMT", 100.0}});
    data->Cy = 2025;
    {
        RulesDetached detached(*data);
        data->CalcLong(false, false, true, -1, false);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "DED1_TAX"), k.tax2025);
        EXPECT_DOUBLE_EQ(Stored(k.id, "DED1_AMT"), k.amt2025);
    }
    StoreShortYear(0, 2, QDate(2026, 1, 1), QDate(2026, 1, 1), QDate(2026, 6, 30));
    RunShortYear();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "SYDED_TAX"), k.taxShort);
        EXPECT_DOUBLE_EQ(Stored(k.id, "SYDED_AMT"), k.amtShort);
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

// Length in days of a 360-day year and the quarter dates, from the short year's dates, its
// assets and the convention the mid-quarter test arrives at.
TEST_F(ShortYearTest, LengthAndQuarters)
{
    struct Case {
        const char* name;
        QDate start, end;
        QDate serv;           // an asset placed in service in the short year (null: none)
        int answer;           // the mid-quarter question's answer, 0 when it must not be asked
        double length;
        QDate q2, q3, q4;
        double lastMonths, total;
    };
    const Case cases[] = {
        {"six months", QDate(2021, 1, 1), QDate(2021, 6, 30), QDate(2021, 2, 1), 0, 180,
         QDate(2021, 2, 15), QDate(2021, 4, 1), QDate(2021, 5, 16), 0, 1000},
        {"eight months", QDate(2021, 1, 1), QDate(2021, 8, 31), QDate(), 0, 240,
         QDate(2021, 3, 1), QDate(2021, 5, 1), QDate(2021, 7, 1), 0, 0},
        {"half-year convention", QDate(2021, 3, 15), QDate(2021, 12, 31), QDate(2021, 4, 1), 0, 300,
         QDate(2021, 5, 29), QDate(2021, 8, 12), QDate(2021, 10, 26), 0, 1000},
        // 40% or more in the last three months: asked, and on Yes counted in days.
        {"mid-quarter", QDate(2021, 3, 15), QDate(2021, 12, 31), QDate(2021, 11, 1), IDYES, 292,
         QDate(2021, 5, 27), QDate(2021, 8, 8), QDate(2021, 10, 20), 1000, 1000},
        {"sixty days, asked at once", QDate(2021, 3, 2), QDate(2021, 4, 30), QDate(2021, 3, 10), IDNO, 60,
         QDate(2021, 3, 17), QDate(2021, 4, 1), QDate(2021, 4, 16), 0, 0},
        {"window in the year before", QDate(2021, 10, 1), QDate(2022, 2, 28), QDate(2021, 12, 5), IDNO, 150,
         QDate(2021, 11, 7), QDate(2021, 12, 15), QDate(2022, 1, 21), 1000, 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        data->absCompanyDB.Execute("delete from tblAssets");
        data->absCompanyDB.Execute(
            "update tblClient set FYR_START = '2021-01-01', FYR_END = '2021-12-31', YEAR_USED = '2021-01-01', "
            "CALCYR1 = '1650-01-01', ACTIVE_SY = 0, SYSEC179 = 0, SYUSEDTOT = 0");
        if (!data->absTblClient.Active())
            data->absTblClient.Open();
        data->absTblClient.Refresh();
        data->absTblAssets.Refresh();
        data->AskedConvertToMQ = false;
        messages.Clear();
        if (k.serv.isValid())
            Asset("A1", k.serv, k.serv.year(), 1000, "200DB");
        if (k.answer)
            messages.AnswerDlg(k.answer == IDYES ? mrYes : mrNo);
        StoreShortYear(0, 2, QDate(k.start.year(), 1, 1), k.start, k.end);
        RunShortYear();
        EXPECT_EQ(Client("SYLEN").toDouble(), k.length);
        EXPECT_EQ(ClientDate("SYQTR2"), k.q2);
        EXPECT_EQ(ClientDate("SYQTR3"), k.q3);
        EXPECT_EQ(ClientDate("SYQTR4"), k.q4);
        EXPECT_EQ(Client("SYSEC179").toDouble(), k.lastMonths);
        EXPECT_EQ(Client("SYUSEDTOT").toDouble(), k.total);
        EXPECT_EQ(Client("SYCOSTTOT").toDouble(), k.serv.isValid() ? 1000 : 0);
        EXPECT_EQ(ClientDate("FYR_START"), k.end.addDays(1));
        EXPECT_EQ(messages.Texts().filter("Mid-Quarter").size(), k.answer ? 1 : 0);
    }
}

TEST_F(ShortYearTest, EndingShortYearKeepsTheFiscalYear)
{
    Asset("E1", QDate(2021, 2, 1), 2021, 6000, "SL");
    StoreShortYear(0, 1, QDate(2021, 1, 1), QDate(2021, 1, 1), QDate(2021, 6, 30));
    RunShortYear();
    EXPECT_EQ(ClientDate("FYR_START"), QDate(2021, 1, 1));
    EXPECT_EQ(ClientDate("FYR_END"), QDate(2021, 12, 31));
    EXPECT_EQ(ClientDate("ORIG_START"), QDate(2021, 1, 1));
    EXPECT_EQ(Client("ACTIVE_SY").toInt(), 1);
    EXPECT_DOUBLE_EQ(Stored("E1", "SYDED_TAX"), 500);
    EXPECT_FALSE(data->RecalcAfterShortYr());
}

TEST_F(ShortYearTest, AFailedShortYearLeavesTheFileAsItWas)
{
    Asset("F1", QDate(2021, 3, 1), 2021, 10000, "200DB");
    Asset("F2", QDate(2021, 9, 1), 2020, 10000, "SL", {{"LIFE_TAX", 150.0}});
    Asset("F3", QDate(2021, 4, 1), 2021, 10000, "SL", {{"LIFE_TAX", 150.0}});
    StoreShortYear(0, 2, QDate(2021, 1, 1), QDate(2021, 1, 1), QDate(2021, 6, 30));
    QStringList assets, client;
    for (const QVariantList& row : data->absCompanyDB.Rows("select * from tblAssets order by ASSET_ID"))
        for (const QVariant& v : row)
            assets << v.toString();
    for (const QVariantList& row : data->absCompanyDB.Rows("select * from tblClient"))
        for (const QVariant& v : row)
            client << v.toString();
    EXPECT_ANY_THROW(RunShortYear());
    QStringList assetsAfter, clientAfter;
    for (const QVariantList& row : data->absCompanyDB.Rows("select * from tblAssets order by ASSET_ID"))
        for (const QVariant& v : row)
            assetsAfter << v.toString();
    for (const QVariantList& row : data->absCompanyDB.Rows("select * from tblClient"))
        for (const QVariant& v : row)
            clientAfter << v.toString();
    EXPECT_EQ(assetsAfter, assets);
    EXPECT_EQ(clientAfter, client);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
    EXPECT_EQ(Stored("F2", "FISCALYR"), 2020);
    EXPECT_FALSE(data->_ShortYr);
    EXPECT_EQ(data->absTblClient.FieldByName("FYR_START").AsDate(), QDate(2021, 1, 1));
}
} // namespace
