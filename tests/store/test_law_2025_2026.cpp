// The law of 2025 and 2026 on a company's books, calculated year by year by the driver over a
// real company file: passenger automobiles that take a special allowance (the allowance taken
// within the first-year limit, the later years on the basis less the whole allowance, what the
// limits held back recovered after the recovery period), the 20% allowance of 2026, the 2026
// tables, 15-year property with the 40% allowance, and the limits of a car in a fiscal year
// looked up by the calendar year it was placed in service. Then Form 4562 of such a year, the
// entry rules of the 20% allowance and of 15-year property, and the Financial book's declining
// balance at the end of its life.
#include "Form4562Fixture.h"
#include "EntryFixture.h"

#include "engine/uCalcAutoLimits.h"
#include "engine/uForm4562.h"
#include "engine/uOzraConst.h"
#include "engine/uSection179Tables.h"
#include "platform/data/MemTable.h"

#include <map>
#include <vector>

namespace {

const QString Q = QStringLiteral("\"");

// One asset of the law table: the company it is calculated in (calendar 2025, or the fiscal
// year 7/1/2025 - 6/30/2026), its Tax book, and the figure of each year: the year's deduction
// with the allowance of its first year (DED1_TAX + Bonus_TAX), and that allowance alone.
struct LawCase
{
    const char* id;
    bool fiscal;
    QDate serv;
    int fiscalYr;
    QVariantMap tax;
    double firstYearAllowance;
    std::vector<std::pair<int, double>> years;
};

QVariantMap Car(const char* method, double cost, bool tables = true)
{
    return {{"TAX_CLASS", "05M"}, {"LIST_PROP", "A"},   {"METHOD_TAX", method}, {"CONVID_TAX", "HY"},
            {"LIFE_TAX", 5.0},    {"BUS_TAX", 100.0},   {"COST_TAX", cost},     {"BASIS_TAX", cost},
            {"TABLES", tables}};
}

QVariantMap Plain(const char* cls, const char* method, const char* conv, double life, double cost)
{
    return {{"TAX_CLASS", cls},    {"LIST_PROP", "N"},  {"METHOD_TAX", method}, {"CONVID_TAX", conv},
            {"LIFE_TAX", life},    {"BUS_TAX", 100.0},  {"COST_TAX", cost},     {"BASIS_TAX", cost},
            {"TABLES", true}};
}

// The 2025-2026 law, case by case, with the arithmetic beside each figure.
const std::vector<LawCase>& LawOf2025And2026Cases()
{
    static const std::vector<LawCase> cases = {
        // A car with the 40% allowance (acquired before 1/20/2025), 80,000, placed 3/1/2025:
        // the allowance 40% x 80,000 = 32,000; the first year min(32,000 + 20% x 48,000;
        // 12,200 + 8,000) = 20,200, all of it the allowance; later years the table on
        // 80,000 - 32,000 = 48,000 under 19,600 / 11,800 / 7,060; then what is left,
        // 80,000 - 58,600 = 21,400, at 7,060 a year.
        {"CAR40", false, {2025, 3, 1}, 2025, Car("40SDA", 80000), 20200,
         {{2025, 20200.00},
          {2026, 15360.00},   // 32% x 48,000
          {2027, 9216.00},    // 19.2% x 48,000
          {2028, 5529.60},    // 11.52% x 48,000
          {2029, 5529.60},    // 11.52% x 48,000
          {2030, 2764.80},    // 5.76% x 48,000
          {2031, 7060.00},    // after the recovery period: the limit of the 4th and later years
          {2032, 7060.00},
          {2033, 7060.00},
          {2034, 220.00}}},   // 21,400 - 3 x 7,060
        // The same car figured without the tables (declining balance switching to straight line):
        // the same figures, as the table is that method's.
        {"CAR40F", false, {2025, 3, 1}, 2025, Car("40SDA", 80000, false), 20200,
         {{2025, 20200.00}, {2026, 15360.00}, {2027, 9216.00}, {2028, 5529.60}, {2029, 5529.60}, {2030, 2764.80},
          {2031, 7060.00}}},
        // The same car by the straight line of the recovery period, with the tables and without:
        // 20,200 of allowance, then 20% x 48,000 = 9,600 a year (held to 7,060 in the 4th and
        // 5th years), 10% x 48,000 = 4,800 in the 6th.
        {"CAR40SL", false, {2025, 3, 1}, 2025, Car("40SSL", 80000), 20200,
         {{2025, 20200.00}, {2026, 9600.00}, {2027, 9600.00}, {2028, 7060.00}, {2029, 7060.00}, {2030, 4800.00}}},
        {"CAR40SLF", false, {2025, 3, 1}, 2025, Car("40SSL", 80000, false), 20200,
         {{2025, 20200.00}, {2026, 9600.00}, {2027, 9600.00}, {2028, 7060.00}, {2029, 7060.00}, {2030, 4800.00}}},
        // 100% on a car of 60,000 placed 7/1/2025: min(60,000; 12,200 + 8,000) = 20,200.
        {"CAR100", false, {2025, 7, 1}, 2025, Car("100SD", 60000, false), 20200, {{2025, 20200.00}}},
        {"CAR100T", false, {2025, 7, 1}, 2025, Car("100SD", 60000, true), 20200, {{2025, 20200.00}}},
        // 15-year property with the 40% allowance, 15,000 placed 2/1/2025, mid-quarter: 6,000 and
        // then 150% declining balance, first quarter: 9,000 x 8.75% = 787.50.
        {"P15", false, {2025, 2, 1}, 2025, Plain("15M", "40S15", "MQ", 15, 15000), 6000,
         {{2025, 6000.00 + 787.50}}},
        // 20% for property acquired before 1/20/2025 and placed in service in 2026: 10,000
        // placed 3/1/2026: 2,000 + 20% x 8,000 = 3,600, then the table on 8,000.
        {"M20", false, {2026, 3, 1}, 2026, Plain("05M", "20SDA", "HY", 5, 10000), 2000,
         {{2026, 3600.00},
          {2027, 2560.00},    // 32% x 8,000
          {2028, 1536.00},    // 19.2% x 8,000
          {2029, 921.60},     // 11.52% x 8,000
          {2030, 921.60},
          {2031, 460.80}}},   // 5.76% x 8,000
        // A car with the 20% allowance placed 3/1/2026: 16,000 of allowance, then 20% x 64,000 =
        // 12,800 held to 12,300 + 8,000 = 20,300 in all; next year min(32% x 64,000; 19,800).
        {"CAR20", false, {2026, 3, 1}, 2026, Car("20SDA", 80000), 16000, {{2026, 20300.00}, {2027, 19800.00}}},
        // A car placed in 2026 without allowance: the 2026 limits 12,300 / 19,800 / 11,900 / 7,160.
        {"CAR26", false, {2026, 3, 1}, 2026, Car("200DB", 100000), 0,
         {{2026, 12300.00}, {2027, 19800.00}, {2028, 11900.00}, {2029, 7160.00}}},
        // A fiscal year 7/1/2025 - 6/30/2026 ("2025"): the limits are those of the calendar year
        // the car is placed in service, in its first year and the years after.
        {"FCAR25", true, {2025, 10, 1}, 2025, Car("200DB", 100000), 0, {{2025, 12200.00}, {2026, 19600.00}}},
        {"FCAR26", true, {2026, 3, 1}, 2025, Car("200DB", 100000), 0, {{2025, 12300.00}, {2026, 19800.00}}},
        // 100% on a car placed 3/1/2026 in that fiscal year: 12,300 + 8,000.
        {"FCAR100", true, {2026, 3, 1}, 2025, Car("100SD", 60000, false), 20300, {{2025, 20300.00}}},
    };
    return cases;
}

class LawOf2025And2026 : public AssetCalcTest
{
protected:
    // The year calculated, and the report fields (the Bonus column) filled, as Calculate does.
    void CalculateYear(int year)
    {
        Calculate(year, year);
        auto c = Calculator(year);
        data->UpdateAllRptFlds(*c);
    }

    void RunCompany(bool fiscal)
    {
        if (fiscal) {
            ASSERT_TRUE(data->CloseCompanyDB());
            OpenCompany(NewCompany("Fiscal.ozra"));
            SetCompany(2025, 7);
        } else {
            SetCompany(2025);
        }
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        int last = 0;
        for (const LawCase& k : LawOf2025And2026Cases())
            if (k.fiscal == fiscal)
                last = std::max(last, k.years.back().first);
        for (int year = 2025; year <= last; ++year) {
            // Each asset is entered in the year it is placed in service.
            for (const LawCase& k : LawOf2025And2026Cases()) {
                if (k.fiscal != fiscal || k.fiscalYr != year)
                    continue;
                QVariantMap values = k.tax;
                values["FISCALYR"] = k.fiscalYr;
                PutAsset(k.id, k.serv, values);
            }
            data->RecalcTotals();
            CalculateYear(year);
            for (const LawCase& k : LawOf2025And2026Cases()) {
                if (k.fiscal != fiscal)
                    continue;
                for (const auto& [y, expected] : k.years) {
                    if (y != year)
                        continue;
                    const bool first = y == k.years.front().first;
                    const double bonus = first ? Column(k.id, "Bonus_TAX") : 0.0;
                    EXPECT_NEAR(Column(k.id, "DED1_TAX") + bonus, expected, 0.001) << k.id << " " << y;
                    if (first) {
                        EXPECT_NEAR(bonus, k.firstYearAllowance, 0.001) << k.id << " allowance";
                    }
                }
            }
        }
    }
};

TEST_F(LawOf2025And2026, EachYearsDeductionByTheLaw)
{
    RunCompany(false);
    RunCompany(true);
}

// The tables of 2026, and a year after the last the tables know keeping the last year's figures.
TEST(LawTablesOf2026, LimitsOfTheYear)
{
    EXPECT_EQ(AutoLimit(1, 2026), 12300);
    EXPECT_EQ(AutoLimit(2, 2026), 19800);
    EXPECT_EQ(AutoLimit(3, 2026), 11900);
    EXPECT_EQ(AutoLimit(4, 2026), 7160);
    EXPECT_EQ(TruckLimit(1, 2026), 12300);
    EXPECT_EQ(VehicleLimit(1, 2029, "AUTO", DateToValue(QDate(2029, 5, 1))), 12300);
    EXPECT_EQ(double(Section179Limit(2026)), 2560000.001);
    EXPECT_EQ(double(Section179PhaseOutThreshold(2026)), 4090000.009);
    EXPECT_EQ(double(Section179Limit(2028)), 2560000.001);
    EXPECT_EQ(double(SuvSection179Limit(2026)), 32000);
    EXPECT_EQ(double(SuvSection179Limit(2028)), 32000);
}

// Form 4562 of the years: the Section 179 limits of 2026, and the 40% car of 2025 on lines 25
// and 26: the allowance taken on line 25, the basis less the whole allowance on line 26.
class LawForm4562 : public Form4562Fixture
{
protected:
    double Field(int n, const QString& key, const char* field)
    {
        tdb::MemTable& m = *subs[n - 1];
        for (m.First(); !m.Eof(); m.Next())
            if (m.FieldByName("Description").AsString() == key)
                return m.FieldByName(field).AsFloat();
        return -1;
    }
};

TEST_F(LawForm4562, CarWithTheAllowanceAndTheLimitsOf2026)
{
    SetCompany(2025);
    QVariantMap car = Car("40SDA", 80000);
    car["FISCALYR"] = 2025;
    PutAsset("CAR", QDate(2025, 3, 1), car);
    data->RecalcTotals();
    Calculate(2025, 2025);
    {
        auto c = Form(2025);
        T4562& f = *c->Form4562();
        f.Init(false);
        // Line 25: the allowance as the limit takes it; line 26: nothing more that year, on the
        // basis less the whole allowance (80,000 - 32,000).
        EXPECT_DOUBLE_EQ(Field(9, "Asset CAR", "Deduction"), 20200.00);
        EXPECT_DOUBLE_EQ(f.Line25Ded, 20200.00);
        EXPECT_DOUBLE_EQ(Field(10, "CAR Asset CAR", "Basis"), 48000.00);
        EXPECT_DOUBLE_EQ(Field(10, "CAR Asset CAR", "Deduction"), 0.00);
        EXPECT_DOUBLE_EQ(f.Line28Value, 20200.00);
        EXPECT_EQ(qint64(f.LL), 2500000);
        EXPECT_EQ(qint64(f.TotalLimit), 4000000);
    }
    Calculate(2026, 2026);
    for (auto& s : subs)
        s->EmptyTable();
    auto c = Form(2026);
    T4562& f = *c->Form4562();
    f.Init(false);
    // The second year: 32% of the same 48,000 beside it.
    EXPECT_DOUBLE_EQ(Field(10, "CAR Asset CAR", "Basis"), 48000.00);
    EXPECT_DOUBLE_EQ(Field(10, "CAR Asset CAR", "Deduction"), 15360.00);
    EXPECT_EQ(qint64(f.LL), 2560000);
    EXPECT_EQ(qint64(f.TotalLimit), 4090000);
}

// With the tables on, a car of 2023 with the 80% allowance recovers its whole cost: the allowance
// of 48,000 held to 12,200 + 8,000 = 20,200 in the first year, the table on 60,000 - 48,000 =
// 12,000 in the next five (3,840, 2,304, 1,382.40, 1,382.40, 691.20), then what is left,
// 60,000 - 29,800 = 30,200, at 6,960 a year.
TEST_F(LawOf2025And2026, BonusCarWithTheTablesRecoversItsCost)
{
    SetCompany(2023);
    QVariantMap car = Car("80SDA", 60000);
    car["FISCALYR"] = 2023;
    PutAsset("C23", QDate(2023, 6, 1), car);
    data->RecalcTotals();
    const double expected[] = {20200, 3840, 2304, 1382.40, 1382.40, 691.20, 6960, 6960, 6960, 6960, 2360, 0};
    double total = 0;
    for (int year = 2023; year <= 2034; ++year) {
        CalculateYear(year);
        const double d = Column("C23", "DED1_TAX") + (year == 2023 ? Column("C23", "Bonus_TAX") : 0.0);
        EXPECT_NEAR(d, expected[year - 2023], 0.001) << year;
        total += d;
    }
    EXPECT_NEAR(total, 60000.00, 0.001);
    EXPECT_NEAR(Column("C23", "NetBV_TAX"), 0.00, 0.001);
}

// The Financial book's declining balance ends with the life's last recovery year.
TEST_F(LawOf2025And2026, FinancialDecliningBalanceEndsWithItsLife)
{
    SetCompany(2025);
    data->absCompanyDB.Execute("update tblClient set OPT_BK_FIN = 1");
    data->absTblClient.Refresh();
    // DDB over 5 years of 27,208.20 placed 1/12/2020 (a whole first year): 10,883.28 + 6,529.97 +
    // 3,917.98 + 2,350.79 + 1,410.47 = 25,092.49 taken by the end of 2024; 2025 is after the life.
    PutAsset("F1", QDate(2020, 1, 12),
             {{"FISCALYR", 2020}, {"TAX_CLASS", "05M"}, {"METHOD_TAX", "NONE"}, {"LIFE_TAX", 5.0},
              {"COST_TAX", 27208.20}, {"BASIS_TAX", 0.0}, {"BUS_TAX", 100.0}, {"COST_FIN", 27208.20},
              {"BASIS_FIN", 27208.20}, {"METHOD_FIN", "DDB"}, {"LIFE_FIN", 5.0}, {"BUS_FIN", 100.0},
              {"ACCUM_FIN", 25092.49}});
    // 125% declining balance over 5 years of 10,000 with a salvage value of 1,001, switching to
    // straight line when that gives more (99), placed 1/5/2025: 2,500, 1,875, then 4,624 left
    // above the salvage over 3 years: 1,541.33 twice and the last year's 1,541.34, which takes
    // the cent the rounding left; nothing waits for a sixth year.
    PutAsset("F2", QDate(2025, 1, 5),
             {{"FISCALYR", 2025}, {"TAX_CLASS", "05M"}, {"METHOD_TAX", "NONE"}, {"LIFE_TAX", 5.0},
              {"COST_TAX", 10000.0}, {"BASIS_TAX", 0.0}, {"BUS_TAX", 100.0}, {"COST_FIN", 10000.0},
              {"BASIS_FIN", 10000.0}, {"METHOD_FIN", "DB125"}, {"LIFE_FIN", 5.0}, {"BUS_FIN", 100.0},
              {"SALV_VAL", 1001.0}, {"EXTLIFEFIN", 99.0}});
    Calculate(2025, 2025);
    EXPECT_NEAR(Column("F1", "DED1_FIN"), 0.00, 0.001);
    EXPECT_NEAR(Column("F1", "ACCUM_FIN"), 25092.49, 0.001);
    const double f2[] = {2500.00, 1875.00, 1541.33, 1541.33, 1541.34, 0.00};
    for (int year = 2025; year <= 2030; ++year) {
        if (year > 2025)
            Calculate(year, year);
        EXPECT_NEAR(Column("F2", "DED1_FIN"), f2[year - 2025], 0.001) << year;
    }
    EXPECT_NEAR(Column("F2", "ACCUM_FIN"), 8999.00, 0.001);
}

// The projection of a car with the allowance: its first row is the year the calculation and
// Form 4562 give (20,200 for the 2023 car of 60,000 with 80%), and its rows add up to the basis.
TEST_F(LawOf2025And2026, ProjectionOfACarWithTheAllowance)
{
    SetCompany(2023);
    QVariantMap car = Car("80SDA", 60000);
    car["FISCALYR"] = 2023;
    PutAsset("C23", QDate(2023, 6, 1), car);
    {
        RulesDetached detached(*data);
        ASSERT_TRUE(data->CalcProjection("C23", -1, false, false, false));
    }
    ASSERT_TRUE(data->OpenReportsDB());
    const std::vector<QVariantList> rows = data->absReports.Rows("select Column2 from Tempdb order by rowid");
    data->CloseReportsDB();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_NEAR(rows[0][0].toDouble(), 20200.00, 0.001);
    EXPECT_NEAR(rows[1][0].toDouble(), 3840.00, 0.001);
    double total = 0;
    for (const QVariantList& r : rows)
        total += r[0].toDouble();
    EXPECT_NEAR(total, 60000.00, 0.001);
}

// Entry: the 20% allowance's window, and 15- and 20-year property with an allowance family's
// 200% code.
class LawEntry : public EntryTest
{
};

QString Bare(const QString& shown)
{
    const int at = shown.indexOf(QStringLiteral("\r\r"));
    return shown.startsWith(QStringLiteral("Asset ID ")) && at >= 0 ? shown.mid(at + 2) : shown;
}

TEST_F(LawEntry, TwentyPercentWindowAndFifteenYearProperty)
{
    const QString sda20 = "Service Date for 20SDA " + Q + "20% Special Depreciation" + Q +
                          " Methods must be after 12/31/2025 and before 1/1/2027 and acquired before 1/20/2025.";
    struct Case { const char* method; const char* cls; double life; QDate serv, acquired; bool ok; QString text; };
    const Case cases[] = {
        {"20SDA", "05M", 5, {2026, 3, 1}, {2025, 1, 10}, true, QString()},
        {"20SDA", "05M", 5, {2026, 3, 1}, {}, true, QString()},          // no acquired date kept
        {"20SSL", "07M", 7, {2026, 3, 1}, {2024, 11, 1}, true, QString()},
        {"20SDA", "05M", 5, {2025, 3, 1}, {2025, 1, 10}, false, sda20},  // placed in 2025: 40%
        {"20SDA", "05M", 5, {2026, 3, 1}, {2025, 2, 1}, false, sda20},   // acquired after 1/19/2025
        {"20SDA", "05M", 5, {2027, 1, 1}, {2025, 1, 10}, false, sda20},
        {"40SDA", "15M", 15, {2025, 3, 1}, {2025, 1, 10}, false,
         "To use 40SDA Method the asset life must be 10 years or less.\rUse 40S15 for 15- and 20-year property."},
        {"20SDA", "20M", 20, {2026, 3, 1}, {2025, 1, 10}, false,
         "To use 20SDA Method the asset life must be 10 years or less.\rUse 20S15 for 15- and 20-year property."},
        {"40S15", "15M", 15, {2025, 3, 1}, {2025, 1, 10}, true, QString()},
        {"20S15", "15M", 15, {2026, 3, 1}, {2025, 1, 10}, true, QString()},
        {"40SDA", "07M", 7, {2025, 3, 1}, {2025, 1, 10}, true, QString()},
    };
    for (const Case& c : cases) {
        NewAsset("S1", c.serv, c.method, 10000, c.cls, c.life);
        if (c.acquired.isValid())
            A().FieldByName("Acquired").SetAsDate(c.acquired);
        messages.Clear();
        EXPECT_EQ(data->CheckSpecialAllowanceDates(c.method, c.life), c.ok) << c.method << " " << c.cls;
        QStringList shown;
        for (const auto& s : messages.Shown())
            shown << Bare(s.text);
        EXPECT_EQ(shown, c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.method << " " << c.cls;
        A().Cancel();
    }
}

} // namespace
