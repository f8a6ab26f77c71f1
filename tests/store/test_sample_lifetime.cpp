// The lifetime schedule and the projection of the shipped sample company after its 2024
// calculation (the mid-quarter question answered Yes). The company had a July-June fiscal year
// until the short year 1 July to 31 December 2019 and keeps calendar years since: an asset
// placed before the change runs by its old fiscal years, then the short year, then calendar
// years, and meets the calculated years' figures.
#include "AssetCalcFixture.h"

#include "store/uMiscUtils.h"
#include "support/ScriptedShell.h"

#include <QFile>

namespace {

class SampleLifetime : public SampleCalculatedTest
{
protected:
    void SetUp() override
    {
        SampleCalculatedTest::SetUp();
        messages.Clear();
    }

    struct Month
    {
        int year;
        QDate month;
        double monthly, ytd, accum;
    };

    // The lifetime rows of one asset and book, as the report reads them.
    std::vector<Month> Lifetime(const QString& id, int book, bool quiet = true)
    {
        EXPECT_TRUE(data->OpenReportsDB());
        data->absReports.Execute("delete from LifeTime");
        data->CloseReportsDB();
        {
            RulesDetached detached(*data);
            EXPECT_TRUE(data->CalcProjection(id, book, false, false, false));
        }
        if (quiet) {
            EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
        }
        EXPECT_TRUE(data->OpenReportsDB());
        std::vector<Month> out;
        for (const QVariantList& r : data->absReports.Rows("select RptYear, RptMonth, Monthly, YTD, Accum from LifeTime order by rowid"))
            out.push_back({r[0].toInt(), QDate::fromString(r[1].toString().left(10), Qt::ISODate), r[2].toDouble(),
                           r[3].toDouble(), r[4].toDouble()});
        data->CloseReportsDB();
        return out;
    }
    static const Month* At(const std::vector<Month>& rows, int year, int month)
    {
        for (const Month& m : rows)
            if (m.month.year() == year && m.month.month() == month)
                return &m;
        return nullptr;
    }

    // The projection rows of one asset: the year's label and the Tax, Amt, Fin and State figures.
    std::vector<QVariantList> Projection(const QString& id)
    {
        {
            RulesDetached detached(*data);
            EXPECT_TRUE(data->CalcProjection(id, -1, false, false, false));
        }
        EXPECT_TRUE(data->OpenReportsDB());
        std::vector<QVariantList> rows = data->absReports.Rows("select Column1, Column2, Column3, Column4, Column5 from Tempdb order by rowid");
        data->CloseReportsDB();
        return rows;
    }

    ScriptedShell shell;
};

// 00001, the office building placed in service on 3/16/2015 (Tax: 39-year real property,
// mid-month, 700,000 of basis): July-June years from the one ending June 2015, the short year
// its own six months, calendar years after, the calculated year and its accumulated amounts.
TEST_F(SampleLifetime, TheBuildingRunsByItsFiscalYearsIntoTheCalculatedYear)
{
    const std::vector<Month> rows = Lifetime("00001", 0);
    ASSERT_FALSE(rows.empty());
    // The first fiscal year: July 2014 to June 2015, nothing before March 2015.
    EXPECT_EQ(rows.front().month, QDate(2014, 7, 1));
    for (const Month& m : rows)
        if (m.month < QDate(2015, 3, 1)) {
            EXPECT_EQ(m.monthly, 0) << m.month.toString(Qt::ISODate).toStdString();
        }
    ASSERT_TRUE(At(rows, 2015, 3));
    EXPECT_GT(At(rows, 2015, 3)->monthly, 0);
    ASSERT_TRUE(At(rows, 2015, 6));
    EXPECT_NEAR(At(rows, 2015, 6)->ytd, 5235.05, 0.001);
    ASSERT_TRUE(At(rows, 2015, 7));
    EXPECT_NEAR(At(rows, 2015, 7)->ytd, At(rows, 2015, 7)->monthly, 0.001);   // a new year begins in July

    // The short year: July to December 2019, a year of its own between June 2019 and 2020.
    std::vector<const Month*> shortYear;
    for (const Month& m : rows)
        if (m.month >= QDate(2019, 7, 1) && m.month <= QDate(2019, 12, 1))
            shortYear.push_back(&m);
    ASSERT_EQ(shortYear.size(), 6u);
    for (const Month* m : shortYear)
        EXPECT_EQ(m->year, shortYear.front()->year);
    EXPECT_NE(At(rows, 2019, 6)->year, shortYear.front()->year);
    EXPECT_NE(At(rows, 2020, 1)->year, shortYear.front()->year);
    EXPECT_NEAR(shortYear.front()->ytd, shortYear.front()->monthly, 0.001);
    EXPECT_GT(shortYear.back()->ytd, 0);
    EXPECT_NEAR(At(rows, 2020, 1)->ytd, At(rows, 2020, 1)->monthly, 0.001);

    // The calculated year: the accumulated amount the annual reports begin 2024 with, its
    // deduction, and the accumulated amount they end it with.
    ASSERT_TRUE(At(rows, 2023, 12));
    EXPECT_NEAR(At(rows, 2023, 12)->accum, 162755.64, 0.001);
    ASSERT_TRUE(At(rows, 2024, 12));
    EXPECT_NEAR(At(rows, 2024, 12)->ytd, 17784.64, 0.001);
    EXPECT_NEAR(At(rows, 2024, 12)->accum, 180540.28, 0.001);
    EXPECT_NEAR(At(rows, 2024, 12)->accum, Column("00001", "ACCUM_TAX"), 0.001);
    EXPECT_NEAR(rows.back().accum, 700000.00, 0.001);
    // Every year's months add up to its year.
    for (size_t i = 0; i < rows.size(); ++i) {
        const double before = i == 0 || rows[i - 1].year != rows[i].year ? 0 : rows[i - 1].ytd;
        EXPECT_NEAR(rows[i].ytd, before + rows[i].monthly, 0.001) << rows[i].month.toString(Qt::ISODate).toStdString();
    }
}

// 00008, the laptops placed in service on 11/6/2023 (Fin: straight line, mid-quarter): the
// first year is November and December 2023 only, and 2024 ends at the accumulated amount the
// annual reports show for the eight laptops kept.
TEST_F(SampleLifetime, TheLaptopsBeginInNovemberAndMeetTheCalculatedYear)
{
    const std::vector<Month> rows = Lifetime("00008", 2);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().month, QDate(2023, 1, 1));
    for (int m = 1; m <= 10; ++m)
        EXPECT_EQ(At(rows, 2023, m)->monthly, 0) << m;
    ASSERT_TRUE(At(rows, 2023, 12));
    EXPECT_NEAR(At(rows, 2023, 12)->accum, Column("00008", "ACCUM_FIN") - Column("00008", "DED1_FIN"), 0.001);
    EXPECT_NEAR(At(rows, 2023, 12)->accum, 373.33, 0.001);
    ASSERT_TRUE(At(rows, 2024, 12));
    EXPECT_NEAR(At(rows, 2024, 12)->ytd, 2240.00, 0.001);
    EXPECT_NEAR(At(rows, 2024, 12)->accum, 2613.33, 0.001);
    EXPECT_NEAR(At(rows, 2024, 12)->accum, Column("00008", "AccumEnd_FIN"), 0.001);
}

// 00029, placed in service on 12/13/2021 (Fin: straight line over five years, 11,200, mid-quarter):
// its first year is the month and a half from the middle of the fourth quarter, not a full year,
// whatever depreciation was brought over for the years before 2024; those years end at the
// amount 2024 begins with.
TEST_F(SampleLifetime, AStraightLineFirstYearTakesItsMonthsOnly)
{
    const std::vector<Month> rows = Lifetime("00029", 2);
    ASSERT_TRUE(At(rows, 2021, 12));
    EXPECT_NEAR(At(rows, 2021, 12)->ytd, 280.00, 0.001);
    for (int m = 1; m <= 11; ++m)
        EXPECT_EQ(At(rows, 2021, m)->monthly, 0) << m;
    ASSERT_TRUE(At(rows, 2022, 12));
    EXPECT_NEAR(At(rows, 2022, 12)->ytd, 2240.00, 0.001);
    ASSERT_TRUE(At(rows, 2023, 12));
    EXPECT_NEAR(At(rows, 2023, 12)->accum, Column("00029", "ACCUM_FIN") - Column("00029", "DED1_FIN"), 0.001);
    ASSERT_TRUE(At(rows, 2024, 12));
    EXPECT_NEAR(At(rows, 2024, 12)->ytd, Column("00029", "DED1_FIN"), 0.001);
    EXPECT_NEAR(At(rows, 2024, 12)->accum, Column("00029", "ACCUM_FIN"), 0.001);
}

// The projection's years as the company had them: June years to June 2019, the short year
// ending December 2019, calendar years after; the calculated year carries its deduction. An
// asset placed after the change keeps its calendar years and its figures.
TEST_F(SampleLifetime, ProjectionYearsFollowTheChangeOfFiscalYear)
{
    struct Year { const char* label; double tax; };
    struct Case { const char* id; std::vector<Year> years; };
    const Case cases[] = {
        {"00001", {{"6/2015", 5235.05}, {"6/2016", 17948.72}, {"6/2017", 17948.72}, {"6/2018", 17948.72},
                   {"6/2019", 17948.72}, {"12/2019", -1}, {"12/2020", -1}, {"12/2021", -1}, {"12/2022", -1},
                   {"12/2023", -1}, {"12/2024", 17784.64}, {"12/2025", 17784.64}}},
        {"00024", {{"12/2024", 3115.00}, {"12/2025", 2314.00}, {"12/2026", 1388.40}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        const std::vector<QVariantList> rows = Projection(k.id);
        ASSERT_GE(rows.size(), k.years.size());
        for (size_t i = 0; i < k.years.size(); ++i) {
            SCOPED_TRACE(k.years[i].label);
            EXPECT_EQ(rows[i][0].toString().trimmed(), QLatin1String(k.years[i].label));
            if (k.years[i].tax >= 0) {
                EXPECT_NEAR(rows[i][1].toDouble(), k.years[i].tax, 0.001);
            }
        }
        for (const QVariantList& row : rows)
            EXPECT_FALSE(row[0].toString().startsWith("6/20") && row[0].toString().mid(2).toInt() > 2019)
                << row[0].toString().toStdString();
    }
    // The years before the calculated year add up to the accumulated amount it begins with.
    const std::vector<QVariantList> rows = Projection("00001");
    double before = 0;
    for (const QVariantList& row : rows)
        if (row[0].toString() != "12/2024" && row[0].toString().mid(row[0].toString().indexOf('/') + 1).toInt() <= 2023 &&
            !(row[0].toString().startsWith("6/") && row[0].toString().mid(2).toInt() > 2019))
            before += row[1].toDouble();
    EXPECT_NEAR(before, 162755.64, 0.005);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

} // namespace
namespace {

// Every asset of the sample in the Tax and Fin books: where its schedule reaches the
// calculated year, it begins 2024 with the accumulated amount the annual reports begin it
// with, takes the year's deduction and ends at the stored accumulated amount; every schedule
// ends at the book's basis or at the last year its methods give. The assets whose first
// year took Section 179 or a first-year allowance carry it in their schedules beside the
// stored accumulated amounts, which leave it out.
TEST_F(SampleLifetime, EveryAssetMeetsTheCalculatedYear)
{
    const QStringList withFirstYearExtras = {"00011", "00013", "00015", "00028"};
    struct Book { int book; const char* sx; };
    const Book books[] = {{0, "TAX"}, {2, "FIN"}};
    const std::vector<QVariantList> assets =
        data->absCompanyDB.Rows("select ASSET_ID from tblAssets where coalesce(EXPENSED, 0) = 0 order by ASSET_ID");
    ASSERT_GT(assets.size(), 25u);
    int met = 0;
    for (const QVariantList& asset : assets) {
        const QString id = asset[0].toString();
        for (int b = 0; b < 2; ++b) {
            SCOPED_TRACE((id + " " + books[b].sx).toStdString());
            // 00011 took its whole Tax basis as Section 179: the schedule asks about it.
            const std::vector<Month> rows = Lifetime(id, books[b].book, id != "00011");
            messages.Clear();
            ASSERT_FALSE(rows.empty());
            const double accum = Column(id, QString("ACCUM_") + books[b].sx), ded1 = Column(id, QString("DED1_") + books[b].sx);
            const Month* dec23 = At(rows, 2023, 12);
            const Month* dec24 = At(rows, 2024, 12);
            if (!dec24)
                continue;   // used up before the calculated year
            EXPECT_NEAR(dec24->ytd, withFirstYearExtras.contains(id) ? dec24->ytd : ded1, 0.001);
            if (dec23) {
                EXPECT_NEAR(dec24->accum - dec23->accum, dec24->ytd, 0.001);
            }
            if (withFirstYearExtras.contains(id))
                continue;
            if (dec23) {
                EXPECT_NEAR(dec23->accum, accum - ded1, 0.001);
            }
            EXPECT_NEAR(dec24->accum, accum, 0.001);
            ++met;
        }
    }
    EXPECT_GT(met, 40);
}

} // namespace

namespace {

// 00009, a 7-year half-year asset placed in service in May 2015: the short year of 2019 is a
// year more within its recovery, so its schedule runs to 2022 and ends at its basis.
TEST_F(SampleLifetime, AShortYearWithinTheLifeIsAYearMoreOfIt)
{
    const std::vector<Month> rows = Lifetime("00009", 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().month, QDate(2022, 12, 1));
    EXPECT_NEAR(rows.back().accum, 22400.00, 0.001);
    EXPECT_NEAR(rows.back().accum, Column("00009", "ACCUM_TAX"), 0.001);
}

} // namespace

namespace {

// Calculated on into 2025, the company has two calculation years: the schedule meets the
// earlier of them at its opening and takes both years' figures as calculated.
TEST_F(SampleLifetime, TwoCalculatedYearsAreMetFromTheEarlierOne)
{
    int first = 2025, last = 2025;
    ASSERT_TRUE(data->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
    messages.Clear();
    ASSERT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate().year(), 2025);
    ASSERT_EQ(data->absTblClient.FieldByName("CALCYR2").AsDate().year(), 2024);
    struct Case { const char* id; int book; const char* sx; };
    for (const Case& k : {Case{"00001", 0, "TAX"}, Case{"00008", 2, "FIN"}}) {
        SCOPED_TRACE(k.id);
        const std::vector<Month> rows = Lifetime(k.id, k.book);
        const double accum = Column(k.id, QString("ACCUM_") + k.sx), ded1 = Column(k.id, QString("DED1_") + k.sx),
                     ded2 = Column(k.id, QString("DED2_") + k.sx);
        ASSERT_TRUE(At(rows, 2023, 12) && At(rows, 2024, 12) && At(rows, 2025, 12));
        EXPECT_NEAR(At(rows, 2023, 12)->accum, accum - ded1 - ded2, 0.001);
        EXPECT_NEAR(At(rows, 2024, 12)->ytd, ded2, 0.001);
        EXPECT_NEAR(At(rows, 2025, 12)->ytd, ded1, 0.001);
        EXPECT_NEAR(At(rows, 2025, 12)->accum, accum, 0.001);
    }
    EXPECT_NEAR(At(Lifetime("00001", 0), 2023, 12)->accum, 162755.64, 0.001);
}

} // namespace

namespace {

// 00001 was in service before the short year 1 July to 31 December 2019: that year is six
// months of a full year, in the lifetime schedule (its months) and in the projection (its
// row), in the Tax book (17,948.72 a year) and the Financial book (17,500.00 a year).
TEST_F(SampleLifetime, TheSixMonthShortYearIsSixMonths)
{
    struct Case { int book; int column; double shortYear; };
    const std::vector<QVariantList> projection = Projection("00001");
    for (const Case& k : {Case{0, 1, 8974.36}, Case{2, 3, 8750.00}}) {
        SCOPED_TRACE(k.book);
        const std::vector<Month> rows = Lifetime("00001", k.book);
        double months = 0;
        for (const Month& m : rows)
            if (m.month >= QDate(2019, 7, 1) && m.month <= QDate(2019, 12, 1))
                months += m.monthly;
        EXPECT_NEAR(months, k.shortYear, 0.001);
        ASSERT_TRUE(At(rows, 2019, 12));
        EXPECT_NEAR(At(rows, 2019, 12)->ytd, k.shortYear, 0.001);
        bool found = false;
        for (const QVariantList& row : projection)
            if (row[0].toString().trimmed() == "12/2019") {
                found = true;
                EXPECT_NEAR(row[k.column].toDouble(), k.shortYear, 0.001);
            }
        EXPECT_TRUE(found);
    }
}

} // namespace

namespace {

// After the short year of 2019 the straight line divides what is left by what is left of the
// recovery period, the short year counting as the six months it was. 00001 (39 years from the
// middle of March 2015) has 30 years and 2 1/2 months left on 1 January 2024: 537,244.36 x 12 /
// 362.5 = 17,784.64 a year, and its recovery ends in March 2054 with the 2 1/2 months left.
TEST_F(SampleLifetime, AfterTheShortYearTheRecoveryRunsToTheEndOfTheLife)
{
    const std::vector<Month> rows = Lifetime("00001", 0);
    ASSERT_FALSE(rows.empty());
    // The full years between the short year and the calculated years: 613,995.71 over the
    // 34 years and 2 1/2 months left on 1 January 2020.
    for (int y : {2020, 2021, 2022}) {
        ASSERT_TRUE(At(rows, y, 12)) << y;
        EXPECT_NEAR(At(rows, y, 12)->ytd, 17948.72, 0.001) << y;
    }
    ASSERT_TRUE(At(rows, 2024, 12));
    EXPECT_NEAR(At(rows, 2024, 12)->ytd, 17784.64, 0.001);
    EXPECT_NEAR(At(rows, 2024, 12)->accum, 180540.28, 0.001);
    for (int y = 2025; y <= 2053; ++y) {
        ASSERT_TRUE(At(rows, y, 12)) << y;
        EXPECT_NEAR(At(rows, y, 12)->ytd, 17784.64, 0.011) << y;
    }
    // 2054: January, February and half of March; the year's rounding rest stays in March.
    ASSERT_TRUE(At(rows, 2054, 3) && At(rows, 2054, 12));
    EXPECT_GT(At(rows, 2054, 3)->monthly, 0);
    EXPECT_NEAR(At(rows, 2054, 12)->ytd, 3705.13, 0.30);
    EXPECT_NEAR(At(rows, 2054, 3)->ytd, At(rows, 2054, 12)->ytd, 0.001);
    EXPECT_NEAR(At(rows, 2054, 3)->accum, 700000.00, 0.001);
    for (const Month& m : rows)
        if (m.month > QDate(2054, 3, 1)) {
            EXPECT_EQ(m.monthly, 0) << m.month.toString(Qt::ISODate).toStdString();
        }
    EXPECT_NEAR(rows.back().accum, 700000.00, 0.001);

    // The projection has the same years: 2054 is the last with a deduction.
    const std::vector<QVariantList> projection = Projection("00001");
    ASSERT_FALSE(projection.empty());
    double total = 0;
    QString last;
    for (const QVariantList& row : projection) {
        total += row[1].toDouble();
        if (row[1].toDouble() > 0)
            last = row[0].toString().trimmed();
        if (row[0].toString().trimmed() == "12/2053") {
            EXPECT_NEAR(row[1].toDouble(), 17784.64, 0.011);
        }
    }
    EXPECT_EQ(last, QStringLiteral("12/2054"));
    EXPECT_NEAR(total, 700000.00, 0.005);
}

// The year before the calculated years meets the accumulated amount the company brought over
// (162,755.64), which is 4,956.47 more than the schedule from the service date gives to the
// end of 2023 (5,235.05 + 4 x 17,948.72 + 8,974.36 + 4 x 17,948.72 = 157,799.17): 2023 carries
// that difference and no year before it does.
TEST_F(SampleLifetime, TheLastYearBeforeTheCalculatedYearsTakesOnlyTheBroughtOverDifference)
{
    const std::vector<Month> rows = Lifetime("00001", 0);
    ASSERT_TRUE(At(rows, 2022, 12) && At(rows, 2023, 12));
    EXPECT_NEAR(At(rows, 2022, 12)->accum, 139850.45, 0.001);
    EXPECT_NEAR(At(rows, 2023, 12)->ytd, 17948.72 + 4956.47, 0.001);
    EXPECT_NEAR(At(rows, 2023, 12)->accum, Column("00001", "ACCUM_TAX") - Column("00001", "DED1_TAX"), 0.001);
}

} // namespace
