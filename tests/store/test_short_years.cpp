// Short tax years over a real company file: a calendar company whose first year is cut short
// to change to a July fiscal year, recalculated from its first fiscal year, and a later short
// year that changes back to the calendar year; the length and quarter dates of short years.
#include "AppDataFixture.h"

#include "engine/uOzraConst.h"
#include "store/uAssetFields.h"

#include <QMap>

namespace {
using Values = QMap<QString, QVariant>;

class ShortYearTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        path = NewCompany();
        OpenCompany(path);
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("CO_NAME").SetAsString("Calendar Company");
        c.FieldByName("FYR_START").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("FYR_END").SetAsDate(QDate(2021, 12, 31));
        c.FieldByName("YEAR_USED").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("CALCYR1").SetAsDate(QDate(1650, 1, 1));
        c.FieldByName("NEW_1ST_YR").SetAsBoolean(false);
        c.FieldByName("OPT_BK_TAX").SetAsBoolean(true);
        c.Post();
        AskManualDeduction = false;
        FinalCalcYear = false;
        FiscalMonthShift = false;
        data->AskedConvertToMQ = false;
        data->ConvertToMQ = false;
        data->_ShortYrGroup = 0;
        data->_ShortYr = false;
    }

    // One Tax book: cost = basis, 100% business use, a 5-year MACRS class.
    void Asset(const QString& id, const QDate& serv, int fiscalYr, double cost, const char* method,
               const Values& more = {})
    {
        tdb::Table& a = data->absTblAssets;
        Importing importing(*data);
        a.Append();
        a.FieldByName("ASSET_ID").SetAsString(id);
        a.FieldByName("DESCRIPT").SetAsString("Asset " + id);
        a.FieldByName("SERV_DATE").SetAsDate(serv);
        a.FieldByName("FISCALYR").SetAsFloat(fiscalYr);
        a.FieldByName("TAX_CLASS").SetAsString("05M");
        a.FieldByName("LIST_PROP").SetAsString("N");
        a.FieldByName("TABLES").SetAsBoolean(true);
        a.FieldByName("COST_TAX").SetAsFloat(cost);
        a.FieldByName("BASIS_TAX").SetAsFloat(cost);
        a.FieldByName("METHOD_TAX").SetAsString(method);
        a.FieldByName("CONVID_TAX").SetAsString("HY");
        a.FieldByName("LIFE_TAX").SetAsFloat(5);
        a.FieldByName("BUS_TAX").SetAsFloat(100);
        for (auto it = more.begin(); it != more.end(); ++it)
            a.FieldByName(it.key()).SetValue(it.value());
        a.Post();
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
    Asset("T1", QDate(2021, 9, 15), 2020, 10000, "200DB");   // after the short year: FISCALYR 2021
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
        {"T1", 0, 2021, 1},
        {"T2", 0, 2021, 1},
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
    EXPECT_EQ(ClientDate("YEAR_USED"), QDate(2021, 6, 1));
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
    const Year fiscal2021[] = {
        {"M1", 3600.00},   // 40% of 9,000
        {"Q1", 1440.00},   // 40% of 3,600
        {"S1", 1200.00},   // 100 a month
        {"T1", 2000.00},   // first year, half-year table
    };
    for (const Year& k : fiscal2021) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "DED1_TAX"), k.ded);
        EXPECT_DOUBLE_EQ(Stored(k.id, "ACCUM_TAX"), k.ded + Stored(k.id, "SYDED_TAX"));
    }
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate().year(), 2021);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();

    // A later short year (July to December 2023) back to the calendar year.
    data->Cy = 2022;
    {
        RulesDetached detached(*data);
        data->CalcLong(false, false, true, -1, false);
    }
    EXPECT_DOUBLE_EQ(Stored("T1", "DED1_TAX"), 3200);
    EXPECT_DOUBLE_EQ(Stored("S1", "DED1_TAX"), 1200);
    Asset("N1", QDate(2023, 8, 1), 2023, 10000, "200DB");
    StoreShortYear(1, 3, QDate(2023, 1, 1), QDate(2023, 7, 1), QDate(2023, 12, 31));
    RunShortYear();
    EXPECT_FALSE(data->RecalcAfterShortYr());   // only the first short year restarts

    const Case secondShortYear[] = {
        {"N1", 1000.00, 2023, 0},  // placed in service in it: 3 of 12 months
        {"T1", 960.00, 2021, 1},   // third year, half of it: 19.2% of 10,000 / 2
        {"S1", 600.00, 2021, 0},   // six months
    };
    for (const Case& k : secondShortYear) {
        SCOPED_TRACE(k.id);
        EXPECT_DOUBLE_EQ(Stored(k.id, "SYDED2_TAX"), k.syded);
        EXPECT_EQ(Stored(k.id, "TABLES"), k.tables);
    }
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
