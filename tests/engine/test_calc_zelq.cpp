// The method calculators against the rate tables of the shipped tax-tables file
// zelq.dat: for a representative set of columns of every MACRS and ACRS table a
// full schedule is calculated year by year as the calculation driver does it
// (table number and rate looked up for the book, then the per-book calculation),
// and the MACRS columns are compared with their formula calculators.
#include "CalcTestSupport.h"
#include "platform/shell/uFolders.h"

#include "engine/uCalcBook.h"
#include "engine/uManualDedHost.h"
#include "engine/uOzraConst.h"
#include "store/uAppData.h"
#include "uBuiltInDBPassword.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

namespace {

// Every cell of tblTables in the built zelq.dat, read once for the test program.
class ZelqRates : public IRateLookup
{
public:
    static const ZelqRates& Instance()
    {
        static const ZelqRates rates;
        return rates;
    }

    bool FindRate(int TableNo, int Recovery, int NYear, double& RatePercent) const override
    {
        return Find(TableNo, Recovery, NYear, RatePercent);
    }
    // The same with a recovery key that need not be whole (2.5, 27.5, 31.5 ...).
    bool Find(int TableNo, double Recovery, int NYear, double& RatePercent) const
    {
        const auto it = cells.find({TableNo, Recovery, NYear});
        if (it == cells.end())
            return false;
        RatePercent = it->second;
        return true;
    }
    // A column's rates (percent) from recovery year 1 on.
    std::vector<double> Column(int TableNo, double Recovery) const
    {
        std::vector<double> out;
        double r;
        for (int y = 1; Find(TableNo, Recovery, y, r); ++y)
            out.push_back(r);
        return out;
    }
    size_t Size() const { return cells.size(); }
    QString Error() const { return error; }

private:
    ZelqRates()
    {
        const std::filesystem::path file = std::filesystem::path(BuiltDataFolder().toStdString()) / "zelq.dat";
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            error = QStringLiteral("cannot open ") + QString::fromStdString(file.string());
            sqlite3_close(db);
            return;
        }
        const std::string key = kBuiltInDBPasswordDefault;
        sqlite3_key(db, key.data(), static_cast<int>(key.size()));
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT TABLENO, RECOVERY, NYEAR, RATE FROM tblTables", -1, &st, nullptr) !=
            SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            while (sqlite3_step(st) == SQLITE_ROW)
                cells[{sqlite3_column_int(st, 0), sqlite3_column_double(st, 1), sqlite3_column_int(st, 2)}] =
                    sqlite3_column_double(st, 3);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    std::map<std::tuple<int, double, int>, double> cells;
    QString error;
};

// Tables keyed by the fiscal month placed in service rather than by the life.
bool MonthKeyed(int table)
{
    return table == 6 || table == 7 || table == 13 || (table >= 19 && table <= 33) || table == 35 || table == 36;
}

int LastDayOf(int month) { return QDate(2001, month, 1).daysInMonth(); }

// One schedule: the book calculated year by year in a company first calculated in its
// first year. With rates, the table number and the rate are looked up before each
// year as the driver does; an absent cell gives 0 within the life and 1 after it
// (the Tax book of an asset that is neither auto nor truck and not disposed).
struct Schedule
{
    std::vector<double> deductions;
    int table = 0;            // the table the driver looked up (0: none)
    int dispatchTable = 0;    // the table the per-book calculation dispatched on (0: a formula ran)
};

Schedule RunSchedule(const AssetCase& a, int years, const ZelqRates* rates)
{
    Schedule s;
    {
        const TZelqData data;  // the driver's own table numbering
        s.table = data.RateTableNumber(TZelqData::FindMethod(a.method), a.conv.trimmed().toUpper(), a.fyEndMonth,
                                       a.serv.month(), a.serv, a.life);
    }
    CalcFixture f(a);
    const int first = f.FiscalYearOf(a.serv);
    f.SetCalcYears(first, first);
    for (int year = first; year < first + years; ++year) {
        CalcAssetRow = &f.asset;
        CalcClientRow = &f.client;
        CurrentBook = a.book;
        CalcRunFlags.Cy = year;
        if (year == first) {
            FillCalcContext(year, false);
            s.dispatchTable = MethodTableNumber(MethodNumber(CalcContext.MethodCode));
        }
        if (rates && s.table > 0) {
            const int recoveryYear = TZelqData::RecoveryYearOf(year, a.serv, a.fyEndMonth, LastDayOf(a.fyEndMonth));
            const double key = MonthKeyed(s.table) ? FiscalMonthOf(a.fyEndMonth, a.serv.month()) : a.life;
            double percent = 0;
            if (rates->Find(s.table, key, recoveryYear, percent))
                CalcContext.TRate = percent / 100.0;
            else
                CalcContext.TRate = a.life >= recoveryYear ? 0.0 : 1.0;
        }
        CalcBook(year, false);
        s.deductions.push_back(f.Book("DED1_"));
        const int Y1 = f.client.Get(QStringLiteral("CALCYR1")).toDate().year();
        if (year > Y1)
            f.SetCalcYears(year, Y1);
    }
    return s;
}

const double kBasis = 123456.78;

// A family of columns: one table reached by one method code and convention, over
// the lives and calendar months of service listed; each pair is one case.
struct Family
{
    const char* name;
    int table;                 // the table the driver must look up
    const char* method;
    const char* conv;
    std::vector<double> lives;
    std::vector<int> months;   // calendar months placed in service
    int servYear;
    int fyEnd = 12;
    const char* formula = nullptr;  // method code of the formula calculator of the same schedule
    const char* taxClass = nullptr; // nullptr: by life
};

QString ClassOf(double life)
{
    if (life == 3) return QStringLiteral("03M");
    if (life == 5) return QStringLiteral("05M");
    if (life == 7) return QStringLiteral("07M");
    if (life == 10) return QStringLiteral("10M");
    if (life == 15) return QStringLiteral("15M");
    if (life == 20) return QStringLiteral("20M");
    if (life == 27.5) return QStringLiteral("RR");
    if (life == 31.5 || life == 39) return QStringLiteral("NR");
    return QStringLiteral("ADP");
}

// Lives of the personal-property tables: 1-5 print six columns, all of them run;
// the straight-line and 150% tables (8-12, 14-18) print 2.5 to 50 years by halves:
// the first, the middle and the last run.
const std::vector<double> kDbLives = {3, 5, 7, 10};
// Tables 1-5 print 15 and 20 years at 150% declining balance, as the law prescribes
// for those classes, so their formula counterpart is "150DB", not "200DB".
const std::vector<double> kDb150Lives = {15, 20};
const std::vector<double> kHalfLives = {2.5, 26.5, 50};

const std::vector<Family> kMacrs = {
    // Half-year.
    {"200DB HY", 1, "200DB", "HY", kDbLives, {5}, 2020, 12, "200DB"},
    {"200DB HY 15/20", 1, "200DB", "HY", kDb150Lives, {5}, 2020, 12, "150DB"},
    {"200DB FHY, year ending June", 1, "200DB", "FHY", {5, 10}, {7, 6}, 2020, 6, "200DB"},
    {"GDSSL HY", 8, "GDSSL", "HY", kHalfLives, {5}, 2020, 12, "GDSSL"},
    {"150DB HY", 14, "150DB", "HY", kHalfLives, {5}, 2020, 12, "150DB"},
    // Mid-quarter, every quarter, first and last month of each.
    {"200DB MQ Q1", 2, "200DB", "MQ", kDbLives, {1, 3}, 2020, 12, "200DB"},
    {"200DB MQ Q2", 3, "200DB", "MQ", kDbLives, {4, 6}, 2020, 12, "200DB"},
    {"200DB MQ Q3", 4, "200DB", "MQ", kDbLives, {7, 9}, 2020, 12, "200DB"},
    {"200DB MQ Q4", 5, "200DB", "FMQ", kDbLives, {10, 12}, 2020, 12, "200DB"},
    {"200DB MQ Q1 15/20", 2, "200DB", "MQ", kDb150Lives, {2}, 2020, 12, "150DB"},
    {"200DB MQ Q2 15/20", 3, "200DB", "MQ", kDb150Lives, {5}, 2020, 12, "150DB"},
    {"200DB MQ Q3 15/20", 4, "200DB", "MQ", kDb150Lives, {8}, 2020, 12, "150DB"},
    {"200DB MQ Q4 15/20", 5, "200DB", "MQ", kDb150Lives, {11}, 2020, 12, "150DB"},
    {"200DB FMQ, year ending June, fiscal Q2", 3, "200DB", "FMQ", {7}, {10, 12}, 2020, 6, "200DB"},
    {"GDSSL MQ Q1", 9, "GDSSL", "MQ", kHalfLives, {1, 3}, 2020, 12, "GDSSL"},
    {"GDSSL MQ Q2", 10, "GDSSL", "MQ", kHalfLives, {4, 6}, 2020, 12, "GDSSL"},
    {"GDSSL MQ Q3", 11, "GDSSL", "MQ", kHalfLives, {7, 9}, 2020, 12, "GDSSL"},
    {"GDSSL MQ Q4", 12, "GDSSL", "FMQ", kHalfLives, {10, 12}, 2020, 12, "GDSSL"},
    {"150DB MQ Q1", 15, "150DB", "MQ", kHalfLives, {1, 3}, 2020, 12, "150DB"},
    {"150DB MQ Q2", 16, "150DB", "MQ", kHalfLives, {4, 6}, 2020, 12, "150DB"},
    {"150DB MQ Q3", 17, "150DB", "MQ", kHalfLives, {7, 9}, 2020, 12, "150DB"},
    {"150DB MQ Q4", 18, "150DB", "FMQ", kHalfLives, {10, 12}, 2020, 12, "150DB"},
    // Mid-month real property, months 1, 6 and 12.
    {"RRP MM", 6, "RRP", "MM", {27.5}, {1, 6, 12}, 2020, 12, "RRP"},
    {"RRP FMM, year ending June", 6, "RRP", "FMM", {27.5}, {7, 12, 6}, 2020, 6, "RRP"},
    {"NRP MM before 13 May 1993", 7, "NRP", "MM", {31.5}, {1, 6, 12}, 1990, 12, "NRP"},
    {"ADSSL MM", 13, "ADSSL", "MM", {40}, {1, 6, 12}, 2020, 12, "ADSSL", "NR"},
    // The alternative straight line over 31.5 years takes the 31.5-year real-property table.
    {"ADSSL MM 31.5 years", 7, "ADSSL", "MM", {31.5}, {1, 12}, 1990, 12, "ADSSL", "NR"},
    {"NRP MM", 36, "NRP", "MM", {39}, {1, 6, 12}, 2020, 12, "NRP"},
    {"NRP FMM, year ending September", 36, "NRP", "FMM", {39}, {10, 3, 9}, 2020, 9, "NRP"},
};

struct Case
{
    const Family* family;
    double life;
    int month;
    AssetCase asset(bool tables, const char* method) const
    {
        AssetCase a;
        a.method = QString::fromLatin1(method);
        a.conv = QString::fromLatin1(family->conv);
        a.life = life;
        // Months after the fiscal year's end fall in the calendar year it starts in.
        const int year = family->fyEnd == 12 || month > family->fyEnd ? family->servYear : family->servYear + 1;
        a.serv = QDate(year, month, month % 3 == 0 ? 28 : 10);
        a.fyEndMonth = family->fyEnd;
        a.basis = kBasis;
        a.tables = tables;
        a.taxClass = family->taxClass ? QString::fromLatin1(family->taxClass) : ClassOf(life);
        return a;
    }
    double key() const
    {
        return MonthKeyed(family->table) ? FiscalMonthOf(family->fyEnd, month) : life;
    }
};

std::vector<Case> Expand(const std::vector<Family>& families)
{
    std::vector<Case> out;
    for (const auto& f : families)
        for (double life : f.lives)
            for (int month : f.months)
                out.push_back({&f, life, month});
    return out;
}

std::string NameOf(const Case& c)
{
    return std::string(c.family->name) + ", life " + std::to_string(c.life) + ", month " + std::to_string(c.month) +
           " (table " + std::to_string(c.family->table) + ", column " + std::to_string(c.key()) + ")";
}

// The years a column spans: the last year with a rate other than 0 (A-6 and A-7
// print 0.000 in the last row for the first six months).
size_t SpanOf(const std::vector<double>& column)
{
    size_t n = column.size();
    while (n > 0 && column[n - 1] == 0)
        --n;
    return n;
}

// The schedule from the table: each year before the last is the year's rate times the
// basis in cents; the last takes what is left, which differs from its own rate times the
// basis only by the cents the earlier years rounded away; nothing follows.
void ExpectTableSchedule(const std::string& name, const std::vector<double>& column, const Schedule& s)
{
    SCOPED_TRACE(name);
    const size_t n = SpanOf(column);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(s.deductions.size(), column.size() + 1);
    double before = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        EXPECT_NEAR(s.deductions[i], Cents(column[i] / 100.0 * kBasis), 1e-6)
            << "recovery year " << i + 1 << " at " << column[i] << "%";
        before += s.deductions[i];
    }
    const double last = s.deductions[n - 1];
    EXPECT_NEAR(last, Cents(kBasis - before), 1e-6) << "last year " << n << " takes what is left";
    EXPECT_LE(std::fabs(last - column[n - 1] / 100.0 * kBasis), 0.005 * n + 1e-6)
        << "last year " << n << " at " << column[n - 1] << "%";
    for (size_t i = n; i < s.deductions.size(); ++i)
        EXPECT_EQ(s.deductions[i], 0) << "recovery year " << i + 1 << " after the last";
    EXPECT_NEAR(std::accumulate(s.deductions.begin(), s.deductions.end(), 0.0), kBasis, 1e-6) << "lifetime total";
}

class CalcZelqTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const ZelqRates& r = ZelqRates::Instance();
        ASSERT_TRUE(r.Error().isEmpty()) << r.Error().toStdString();
        ASSERT_GT(r.Size(), 30000u);
    }
    void SetUp() override
    {
        AskManualDeduction = false;
        FinalCalcYear = false;
        ManualDeduction = 0;
        ManualDeductionDialog = nullptr;
        ProjectionMode = false;
    }
};

TEST_F(CalcZelqTables, MacrsScheduleByTableFollowsEveryTable)
{
    const ZelqRates& rates = ZelqRates::Instance();
    std::map<int, int> perTable;
    for (const Case& c : Expand(kMacrs)) {
        const auto column = rates.Column(c.family->table, c.key());
        ASSERT_FALSE(column.empty()) << NameOf(c) << ": no such column in the file";
        const Schedule s = RunSchedule(c.asset(true, c.family->method), static_cast<int>(column.size()) + 1, &rates);
        EXPECT_EQ(s.table, c.family->table) << NameOf(c) << ": table looked up";
        EXPECT_GT(s.dispatchTable, 0) << NameOf(c) << ": the table calculator runs";
        ExpectTableSchedule(NameOf(c), column, s);
        ++perTable[c.family->table];
    }
    // Every MACRS table is reached.
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 36})
        EXPECT_GT(perTable[t], 0) << "table " << t;
}

// Cells printed otherwise than the formula gives them, so that the formula's schedule
// leaves the table by more than a hundredth of a percent in the years named: the
// printed 17.85% first year of the 7-year second-quarter column (the formula's 17.857%
// cut, not rounded), whose last year then carries the difference (3.34% against the
// formula's 3.326%).
struct PrintedCell { int table; double key; size_t year; double share; };
const PrintedCell kPrinted[] = {
    {3, 7, 8, 0.00014},
};

double AllowedShare(const Case& c, size_t year)
{
    for (const auto& p : kPrinted)
        if (p.table == c.family->table && p.key == c.key() && p.year == year)
            return p.share;
    return 0.0001;
}

TEST_F(CalcZelqTables, MacrsFormulaStaysWithinAHundredthOfAPercentOfTheTable)
{
    const ZelqRates& rates = ZelqRates::Instance();
    for (const Case& c : Expand(kMacrs)) {
        if (!c.family->formula)
            continue;
        const auto column = rates.Column(c.family->table, c.key());
        ASSERT_FALSE(column.empty()) << NameOf(c);
        const int years = static_cast<int>(column.size()) + 1;
        const Schedule byTable = RunSchedule(c.asset(true, c.family->method), years, &rates);
        const Schedule byFormula = RunSchedule(c.asset(false, c.family->formula), years, nullptr);
        EXPECT_EQ(byFormula.dispatchTable, 0) << NameOf(c) << ": the formula calculator runs";
        for (size_t i = 0; i < byTable.deductions.size(); ++i)
            EXPECT_LE(std::fabs(byFormula.deductions[i] - byTable.deductions[i]), AllowedShare(c, i + 1) * kBasis + 1e-6)
                << NameOf(c) << " recovery year " << i + 1 << ": formula " << byFormula.deductions[i] << " table "
                << byTable.deductions[i];
        EXPECT_NEAR(std::accumulate(byFormula.deductions.begin(), byFormula.deductions.end(), 0.0),
                    std::accumulate(byTable.deductions.begin(), byTable.deductions.end(), 0.0), 1e-6)
            << NameOf(c) << ": lifetime totals";
    }
}

// The three-decimal columns reach the deduction to the cent: on 1,000,000 a rate cut to
// two decimals is off by tens of dollars.
TEST_F(CalcZelqTables, ThreeDecimalColumnsGiveTheDeductionToTheCent)
{
    struct Row { int table; const char* method; const char* conv; int month; size_t year; double expected; };
    const Row rows[] = {
        {14, "150DB", "HY", 5, 2, 72190.00},   // A-14, 20 years, year 2: 7.219%
        {14, "150DB", "HY", 5, 1, 37500.00},   // year 1: 3.750%
        {14, "150DB", "HY", 5, 21, 22310.00},  // year 21: 2.231%, what is left
        {9, "GDSSL", "MQ", 2, 1, 43750.00},   // 4.375%
        {9, "GDSSL", "MQ", 2, 21, 6250.00},   // A-9 year 21: 0.625%
        {10, "GDSSL", "MQ", 5, 1, 31250.00},   // 3.125%
        {11, "GDSSL", "MQ", 8, 1, 18750.00},   // 1.875%
        {12, "GDSSL", "FMQ", 11, 1, 6250.00},  // 0.625%
        {18, "150DB", "MQ", 11, 2, 74300.00},  // A-18 year 2: 7.430%
    };
    const ZelqRates& rates = ZelqRates::Instance();
    for (const Row& r : rows) {
        AssetCase a;
        a.method = QString::fromLatin1(r.method);
        a.conv = QString::fromLatin1(r.conv);
        a.life = 20;
        a.serv = QDate(2020, r.month, 10);
        a.basis = 1000000;
        a.tables = true;
        a.taxClass = QStringLiteral("20M");
        const Schedule s = RunSchedule(a, 22, &rates);
        EXPECT_EQ(s.table, r.table) << r.method << " " << r.conv << " month " << r.month;
        ASSERT_GE(s.deductions.size(), r.year);
        EXPECT_NEAR(s.deductions[r.year - 1], r.expected, 0.001)
            << r.method << " " << r.conv << " month " << r.month << " year " << r.year;
    }
}

// ACRS real property and listed property: every method code that reaches a table, in
// months 1, 6 and 12 (listed property "LP" is keyed by its recovery period instead).
const std::vector<int> kAcrsMonths = {1, 6, 12};
const std::vector<Family> kAcrs = {
    {"15R", 19, "15R", "MM", {15}, kAcrsMonths, 1983, 12, nullptr, "15A"},
    {"15LI", 20, "15LI", "MM", {15}, kAcrsMonths, 1983, 12, nullptr, "LIH"},
    {"15LIL", 21, "15LIL", "MM", {15}, kAcrsMonths, 1986, 12, nullptr, "LIH"},
    {"18R", 22, "18R", "MM", {18}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"18RB", 23, "18RB", "MM", {18}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"19R", 24, "19R", "MM", {19}, kAcrsMonths, 1986, 12, nullptr, "19A"},
    {"18B18", 25, "18B18", "MM", {18}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"18A18", 26, "18A18", "MM", {18}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"19A19", 27, "19A19", "MM", {19}, kAcrsMonths, 1986, 12, nullptr, "19A"},
    {"18B35", 28, "18B35", "MM", {35}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"15A35", 29, "15A35", "MM", {35}, kAcrsMonths, 1983, 12, nullptr, "15A"},
    {"18A35", 29, "18A35", "MM", {35}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"15L35", 29, "15L35", "MM", {35}, kAcrsMonths, 1983, 12, nullptr, "LIH"},
    {"19L35", 30, "19L35", "MM", {35}, kAcrsMonths, 1986, 12, nullptr, "LIH"},
    {"19A35", 31, "19A35", "MM", {35}, kAcrsMonths, 1986, 12, nullptr, "19A"},
    {"18B45", 32, "18B45", "MM", {45}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"19A45", 32, "19A45", "MM", {45}, kAcrsMonths, 1986, 12, nullptr, "19A"},
    {"15A45", 33, "15A45", "MM", {45}, kAcrsMonths, 1983, 12, nullptr, "15A"},
    {"18A45", 33, "18A45", "MM", {45}, kAcrsMonths, 1984, 12, nullptr, "18A"},
    {"15L45", 33, "15L45", "MM", {45}, kAcrsMonths, 1983, 12, nullptr, "LIH"},
    {"LP", 34, "LP", "HY", {5, 12, 25, 35}, {6}, 1985, 12, nullptr, "LA"},
    {"LP40", 35, "LP40", "MM", {40}, kAcrsMonths, 1986, 12, nullptr, "LA"},
    {"19R, year ending June", 24, "19R", "MM", {19}, {7, 12, 6}, 1985, 6, nullptr, "19A"},
};

TEST_F(CalcZelqTables, AcrsScheduleByTableFollowsEveryTable)
{
    const ZelqRates& rates = ZelqRates::Instance();
    std::map<int, int> perTable;
    for (const Case& c : Expand(kAcrs)) {
        const auto column = rates.Column(c.family->table, c.key());
        ASSERT_FALSE(column.empty()) << NameOf(c) << ": no such column in the file";
        // The tables apply whatever the TABLES flag says.
        const Schedule s = RunSchedule(c.asset(false, c.family->method), static_cast<int>(column.size()) + 1, &rates);
        EXPECT_EQ(s.table, c.family->table) << NameOf(c) << ": table looked up";
        EXPECT_EQ(s.dispatchTable, c.family->table) << NameOf(c) << ": table dispatched on";
        ExpectTableSchedule(NameOf(c), column, s);
        ++perTable[c.family->table];
    }
    for (int t = 19; t <= 35; ++t)
        EXPECT_GT(perTable[t], 0) << "table " << t;
}

} // namespace
