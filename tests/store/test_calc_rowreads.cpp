// The engine's reads of an asset row by column number keep what they read only while the row
// shows the same values: every write (the engine's own or anyone else's), move, cancel and post
// is seen, and a kept value is always what the field itself reads at that moment.
#include "AppDataFixture.h"

#include "engine/uCalcDriverRows.h"
#include "store/uAssetFields.h"

#include <cmath>
#include <limits>

namespace {

class CalcRowReads : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        AddAsset(QStringLiteral("100"), QStringLiteral("First"), 1000.0);
        AddAsset(QStringLiteral("101"), QStringLiteral("Second"), 2500.0);
        Stage("100", 1000.25, "200DB", QDate(2024, 3, 1));
        Stage("101", 2500.5, "SL", QDate(2023, 7, 15));
    }

    void Stage(const char* id, double basis, const char* method, const QDate& serv)
    {
        tdb::Table& a = data->absTblAssets;
        Importing importing(*data);
        ASSERT_TRUE(a.Locate("ASSET_ID", QString::fromLatin1(id)));
        a.Edit();
        a.FieldByName("BASIS_TAX").SetAsFloat(basis);
        a.FieldByName("METHOD_TAX").SetAsString(QString::fromLatin1(method));
        a.FieldByName("SERV_DATE").SetAsDate(serv);
        a.Post();
    }

    // Every kept read against the fields' own reads of the current row.
    void ExpectAsTheFields(const char* when)
    {
        tdb::Table& a = data->absTblAssets;
        ICalcRow& row = *CalcAssetRow;
        EXPECT_EQ(row.GetNumberAt(basis), a.FieldByName("BASIS_TAX").AsFloat()) << when;
        EXPECT_EQ(row.GetNumberAt(life), a.FieldByName("LIFE_TAX").AsFloat()) << when;
        EXPECT_EQ(row.GetTextAt(method), a.FieldByName("METHOD_TAX").AsString()) << when;
        EXPECT_EQ(row.GetTextAt(id), a.FieldByName("ASSET_ID").AsString()) << when;
        EXPECT_EQ(ValueToDate(row.GetDateValueAt(serv)), a.FieldByName("SERV_DATE").AsDate()) << when;
    }

    const int basis = CalcColumnOf(TBookCol::BASIS_, 1);
    const int life = CalcColumnOf(TBookCol::LIFE_, 1);
    const int method = CalcColumnOf(TBookCol::METHOD_, 1);
    const int id = CalcColumnOf(TAssetCol::ASSET_ID);
    const int serv = CalcColumnOf(TAssetCol::SERV_DATE);
};

TEST_F(CalcRowReads, KeptReadsFollowEveryChangeOfTheRow)
{
    tdb::Table& a = data->absTblAssets;
    Importing importing(*data);
    data->AssignFields(nullptr);
    TEngineRowsGuard guard(*data);
    ASSERT_TRUE(a.Locate("ASSET_ID", QStringLiteral("100")));
    ExpectAsTheFields("first read");
    ExpectAsTheFields("read again");
    EXPECT_EQ(CalcAssetRow->GetNumberAt(basis), 1000.25);

    // The engine's own writes read back as written; the other columns stand.
    CalcAssetRow->Edit();
    CalcAssetRow->SetNumberAt(basis, 812.5);
    EXPECT_EQ(CalcAssetRow->GetNumberAt(basis), 812.5);
    ExpectAsTheFields("after the engine's write");

    // Writes through the fields themselves are seen.
    a.FieldByName("BASIS_TAX").SetAsFloat(77.75);
    a.FieldByName("METHOD_TAX").SetAsString(QStringLiteral("150DB"));
    a.FieldByName("SERV_DATE").SetAsDate(QDate(2022, 1, 31));
    a.FieldByName("LIFE_TAX").SetAsFloat(7);
    ExpectAsTheFields("after the fields' writes");
    EXPECT_EQ(CalcAssetRow->GetTextAt(method), QStringLiteral("150DB"));

    // A cancel brings the stored values back.
    a.Cancel();
    ExpectAsTheFields("after a cancel");
    EXPECT_EQ(CalcAssetRow->GetNumberAt(basis), 1000.25);

    // Another row, then a posted change, then back.
    ASSERT_TRUE(a.Locate("ASSET_ID", QStringLiteral("101")));
    ExpectAsTheFields("on the second row");
    EXPECT_EQ(CalcAssetRow->GetTextAt(method), QStringLiteral("SL"));
    CalcAssetRow->Edit();
    CalcAssetRow->SetNumberAt(basis, 10.5);
    a.Post();
    ExpectAsTheFields("after a post");
    ASSERT_TRUE(a.Locate("ASSET_ID", QStringLiteral("100")));
    ExpectAsTheFields("back on the first row");
    ASSERT_TRUE(a.Locate("ASSET_ID", QStringLiteral("101")));
    EXPECT_EQ(CalcAssetRow->GetNumberAt(basis), 10.5);
}

TEST_F(CalcRowReads, AWriteThatSetsOffAHandlerLeavesNothingStale)
{
    tdb::Table& a = data->absTblAssets;
    Importing importing(*data);
    data->AssignFields(nullptr);
    TEngineRowsGuard guard(*data);
    ASSERT_TRUE(a.Locate("ASSET_ID", QStringLiteral("100")));
    ExpectAsTheFields("first read");
    // A handler of the written field writes another column the engine has read already.
    tdb::Field& b = a.FieldByName("BASIS_TAX");
    b.OnChange = [&](tdb::Field&) { a.FieldByName("LIFE_TAX").SetAsFloat(39); };
    CalcAssetRow->Edit();
    CalcAssetRow->SetNumberAt(basis, 5);
    b.OnChange = nullptr;
    EXPECT_EQ(CalcAssetRow->GetNumberAt(life), 39);
    ExpectAsTheFields("after the handler's write");
    a.Cancel();
}

TEST(CalcFastArithmetic, TruncIsTheLibrarysOwn)
{
    const long double big = 9223372036854775808.0L;
    const long double cases[] = {0.0L, -0.0L, 0.3L, -0.3L, 0.5L, -0.5L, 0.7L, -0.7L, 1.0L, -1.0L, 1.5L, -2.5L,
                                 123456.999999L, -123456.000001L, 2.0L * 1000000.0L + 0.5L, 1e-300L, -1e-300L,
                                 big - 1, -(big - 1), big, -big, big * 4, 1e30L, -1e30L,
                                 std::numeric_limits<long double>::infinity(),
                                 -std::numeric_limits<long double>::infinity(),
                                 std::numeric_limits<long double>::denorm_min(), 4503599627370495.5L,
                                 9007199254740993.0L, 0.9999999999999999999L, -0.9999999999999999999L};
    for (const long double x : cases) {
        const long double want = std::trunc(x), got = Trunc(x);
        EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << double(x);
        const double xd = static_cast<double>(x);
        const double wantD = std::trunc(xd), gotD = Trunc(xd);
        EXPECT_TRUE(gotD == wantD && std::signbit(gotD) == std::signbit(wantD)) << xd;
    }
    EXPECT_TRUE(std::isnan(Trunc(std::numeric_limits<long double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(Trunc(std::numeric_limits<double>::quiet_NaN())));
    // The rates the calculators round, over a spread of deductions and bases.
    for (int d = -2000; d <= 2000; d += 7)
        for (const double basis : {1.0, 3.0, 7.0, 1000.25, 12345.67}) {
            const long double x = d / basis * 1000000.0L + 0.5L;
            EXPECT_EQ(Trunc(x), std::trunc(x)) << d << " / " << basis;
        }
}

TEST(CalcFastArithmetic, CodesCompareAsTheirTexts)
{
    const char* const codes[] = {"", "A", "MQ", "FMQ", "100SD", "proJection"};
    const QString texts[] = {QString(), QStringLiteral(""), QStringLiteral("A"), QStringLiteral("a"),
                             QStringLiteral("MQ"), QStringLiteral("MQ "), QStringLiteral("FMQ"),
                             QStringLiteral("100SD"), QStringLiteral("100S"), QStringLiteral("proJection"),
                             QStringLiteral("projection"), QStringLiteral("M\u0151")};
    for (const char* c : codes)
        for (const QString& t : texts)
            EXPECT_EQ(SameCode(t, c), t == QLatin1String(c)) << c << " / " << t.toStdString();
}

} // namespace
