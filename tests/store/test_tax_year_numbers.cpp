// The numbers of a company's tax years over real company files: a new calendar company of
// 2025 that changes to a July fiscal year with the short year 1 January to 30 June 2025,
// whose next year is 2026 and whose car counts that year as its second; and the shipped
// sample, whose stored fiscal years are the ones the rule gives and which the totals pass of
// Verify Data and the calculation leave as they are.
#include "AppDataFixture.h"

#include "engine/uTaxYear.h"
#include "engine/uOzraConst.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"

namespace {

class TaxYearNumbers : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        ResetMessageRoutine();
        data->AskedConvertToMQ = false;
        data->ConvertToMQ = false;
        data->_ShortYrGroup = 0;
        data->_ShortYr = false;
    }
    // A new company of 2025, as File > New leaves it with its first year set.
    void NewCompanyOf2025()
    {
        OpenCalcCompany("Calendar 2025", QDate(2025, 1, 1), QDate(2025, 12, 31), QDate(2025, 12, 1),
                        {{"CALCYR1", QDate(1650, 1, 1)}, {"CALCYR2", QDate(1650, 1, 1)}, {"OPT_BK_TAX", true}});
    }
    void StoreShortYear(int range, const QDate& taxYear, const QDate& start, const QDate& end)
    {
        tdb::Table& c = data->absTblClient;
        if (!c.Active())
            c.Open();
        c.Edit();
        c.FieldByName("SHORTYR").SetAsBoolean(true);
        c.FieldByName("RANGE").SetAsInteger(range);
        c.FieldByName("SHORTYEAR").SetAsDate(taxYear);
        c.FieldByName("SHORTYRST").SetAsDate(start);
        c.FieldByName("SHORTYREN").SetAsDate(end);
        c.Post();
        data->_ShortYrGroup = 0;
    }
    double Stored(const QString& id, const QString& column)
    {
        return data->absCompanyDB
            .ScalarValue("select " + column + " from tblAssets where ASSET_ID = :id", {{"id", id}})
            .toDouble();
    }
    QDate ClientDate(const QString& column)
    {
        return QDate::fromString(
            data->absCompanyDB.ScalarValue("select " + column + " from tblClient").toString().left(10), Qt::ISODate);
    }
    void CalcYear(int year)
    {
        data->Cy = std::uint16_t(year);
        RulesDetached detached(*data);
        data->CalcLong(false, false, true, -1, false);
    }
};

} // namespace

TEST_F(TaxYearNumbers, TheYearAfterACalendarToFiscalShortYearIsTheNextYear)
{
    NewCompanyOf2025();
    // A car placed in service in the short year, far above the limits; two machines placed
    // in service in the first fiscal year, staged with the calendar year of service.
    TaxAsset("CAR", QDate(2025, 3, 15), 2025, 100000, "200DB", {{"LIST_PROP", "A"}, {"TABLES", false}});
    TaxAsset("SEP", QDate(2025, 9, 1), 2025, 10000, "200DB");
    TaxAsset("FEB", QDate(2026, 2, 1), 2026, 10000, "200DB");
    StoreShortYear(2, QDate(2025, 1, 1), QDate(2025, 1, 1), QDate(2025, 6, 30));
    {
        RulesDetached detached(*data);
        data->CalcShortYr();
        EXPECT_TRUE(data->RecalcAfterShortYr());
    }
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();

    // The years the dates lie in: calendar 2024, the short year 2025, then the fiscal years
    // from 1 July numbered by the year they end in.
    struct Day { QDate date; int year; };
    const Day days[] = {
        {{2024, 12, 31}, 2024}, {{2025, 1, 1}, 2025},  {{2025, 3, 15}, 2025}, {{2025, 6, 30}, 2025},
        {{2025, 7, 1}, 2026},   {{2025, 9, 1}, 2026},  {{2026, 2, 1}, 2026},  {{2026, 6, 30}, 2026},
        {{2026, 7, 1}, 2027},   {{2027, 6, 30}, 2027},
    };
    for (const Day& d : days)
        EXPECT_EQ(TaxYearOf(*data, d.date), d.year) << d.date.toString(Qt::ISODate).toStdString();

    // The stored numbers and the company's next year.
    EXPECT_EQ(Stored("CAR", "FISCALYR"), 2025);
    EXPECT_EQ(Stored("SEP", "FISCALYR"), 2026);
    EXPECT_EQ(Stored("FEB", "FISCALYR"), 2026);
    EXPECT_EQ(ClientDate("FYR_START"), QDate(2025, 7, 1));
    EXPECT_EQ(ClientDate("FYR_END"), QDate(2026, 6, 30));
    EXPECT_EQ(ClientDate("YEAR_USED"), QDate(2026, 6, 1));
    EXPECT_EQ(ClientDate("CALCYR1").year(), 2026);
    EXPECT_EQ(data->ProposedCalcYear(), 2026);
    // Saving the company row again (Company Setup's rule) keeps the year.
    {
        tdb::Table& c = data->absTblClient;
        if (!c.Active())
            c.Open();
        c.Edit();
        data->absTblClientBeforePost(c);
        EXPECT_EQ(c.FieldByName("YEAR_USED").AsDate(), QDate(2026, 6, 1));
        c.Cancel();
    }
    // Verify Data's totals pass gives the same numbers.
    {
        RulesDetached detached(*data);
        data->RecalcTotals();
    }
    EXPECT_EQ(Stored("SEP", "FISCALYR"), 2026);
    EXPECT_EQ(Stored("FEB", "FISCALYR"), 2026);
    EXPECT_EQ(Stored("CAR", "FISCALYR"), 2025);

    // Fiscal 2026 (7/1/2025 - 6/30/2026): the car's second tax year, whose limit is 19,600;
    // the machines' first year, 20% of 10,000.
    EXPECT_DOUBLE_EQ(Stored("CAR", "DED1_TAX"), 19600.00);
    EXPECT_DOUBLE_EQ(Stored("SEP", "DED1_TAX"), 2000.00);
    EXPECT_DOUBLE_EQ(Stored("FEB", "DED1_TAX"), 2000.00);
    // Fiscal 2027: the car's third year (11,800), the machines' second (32%).
    CalcYear(2027);
    EXPECT_DOUBLE_EQ(Stored("CAR", "DED1_TAX"), 11800.00);
    EXPECT_DOUBLE_EQ(Stored("SEP", "DED1_TAX"), 3200.00);
    EXPECT_DOUBLE_EQ(Stored("FEB", "DED1_TAX"), 3200.00);
    EXPECT_DOUBLE_EQ(Stored("SEP", "ACCUM_TAX"), 5200.00);
    EXPECT_EQ(ClientDate("CALCYR1").year(), 2027);
    EXPECT_EQ(ClientDate("CALCYR2").year(), 2026);
    EXPECT_TRUE(CalcWarnings().isEmpty()) << CalcWarnings().join("\n").toStdString();

    // The projection names each year by the month it ends in: the short year, then its own
    // fiscal years, each once.
    for (const auto& [id, labels] : {std::pair<QString, QStringList>{"CAR", {"6/2025", "6/2026", "6/2027", "6/2028"}},
                                     std::pair<QString, QStringList>{"SEP", {"6/2026", "6/2027", "6/2028"}}}) {
        {
            RulesDetached detached(*data);
            EXPECT_TRUE(data->CalcProjection(id, -1, false, false, false));
        }
        ASSERT_TRUE(data->OpenReportsDB());
        QStringList shown;
        for (const QVariantList& row : data->absReports.Rows("select Column1 from Tempdb order by rowid"))
            shown << row.value(0).toString().trimmed();
        data->CloseReportsDB();
        EXPECT_EQ(shown.mid(0, labels.size()), labels) << id.toStdString() << ": " << shown.join(" ").toStdString();
        EXPECT_EQ(shown.removeDuplicates(), 0) << id.toStdString();
    }
}

// The sample changed from a July fiscal year to the calendar year with the short year of
// July to December 2019: its years are numbered by the year they begin in, the fiscal
// year of July 2014 to June 2015 being 2014, and the short year 2019.
TEST_F(TaxYearNumbers, TheSamplesStoredFiscalYearsAreTheRulesAndVerifyDataKeepsThem)
{
    const QString path = CopyShippedSample(home, "Sample.ozra");
    ASSERT_FALSE(path.isEmpty());
    OpenCompany(path);
    struct Asset { const char* id; int year; };
    const Asset known[] = {
        {"00001", 2014},  // 3/16/2015, fiscal July 2014 to June 2015
        {"00002", 2016},  // 9/1/2016
        {"00004", 2018},  // 2/20/2019
        {"00016", 2018},  // 5/9/2019
        {"00030", 2019},  // 9/30/2019, in the short year
        {"00024", 2024},  // 3/11/2024, calendar years again
    };
    for (const Asset& k : known)
        EXPECT_EQ(Stored(k.id, "FISCALYR"), k.year) << k.id;

    QMap<QString, int> before;
    for (const QVariantList& row : data->absCompanyDB.Rows("select ASSET_ID, SERV_DATE, FISCALYR from tblAssets")) {
        const QDate serv = QDate::fromString(row[1].toString().left(10), Qt::ISODate);
        EXPECT_EQ(row[2].toInt(), TaxYearOf(*data, serv)) << row[0].toString().toStdString();
        before[row[0].toString()] = row[2].toInt();
    }
    ASSERT_EQ(before.size(), 32);
    {
        RulesDetached detached(*data);
        data->RecalcTotals();
    }
    for (const QVariantList& row : data->absCompanyDB.Rows("select ASSET_ID, FISCALYR from tblAssets"))
        EXPECT_EQ(row[1].toInt(), before.value(row[0].toString())) << row[0].toString().toStdString();
}
