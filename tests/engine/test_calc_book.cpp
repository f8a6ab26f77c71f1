/*
 * Runs the per-book depreciation calculation on in-memory rows and compares the stored columns
 * with fixed amounts. A typical test fills an AssetCase, builds a CalcFixture from it, sets the
 * two calculation years and calls CalcBookYear, directly or through RunYears, so that one year's
 * stored columns are the next year's input. The manual-deduction switches, the run flags and the
 * context are globals shared with the calculator. Tests must set flags and context after building
 * the fixture, whose constructor clears them, and the test class resets the manual-deduction state
 * around its tests.
 */
#include "CalcTestSupport.h"

#include "engine/uCalcBook.h"
#include "engine/uManualDedHost.h"
#include "engine/uOzraConst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// A copy of one year's stored columns, needed because the next year overwrites them in the same
// row.
struct Figures
{
    double ded1, rate1, ded2, accum;
};

// Runs the years in turn in a company first calculated in the first of them.
std::vector<Figures> RunYears(CalcFixture& f, int first, int last, const IRateLookup* rates = nullptr)
{
    // With both years equal to the first, that year does not count as later than CALCYR1, so
    // nothing is shifted into DED2_ until the second year.
    f.SetCalcYears(first, first);
    std::vector<Figures> out;
    for (int y = first; y <= last; ++y) {
        f.CalcBookYear(y, rates);
        out.push_back({f.Book("DED1_"), f.Book("RATE1_"), f.Book("DED2_"), f.Book("ACCUM_")});
    }
    return out;
}

class CalcBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These globals belong to the calculator and not to the fixture, whose constructor leaves
        // them alone. A leftover switch or amount would change the result of a NONE method test.
        AskManualDeduction = false;
        FinalCalcYear = false;
        ManualDeduction = 0;
        ManualDeductionDialog = nullptr;
    }
    void TearDown() override
    {
        AskManualDeduction = false;
        FinalCalcYear = false;
        ManualDeduction = 0;
        // The pointer may still refer to a dialog that was local to the finished test, so it is
        // dropped before another test can reach it.
        ManualDeductionDialog = nullptr;
        ProjectionMode = false;
    }
    Pub946Rates rates;
};

// Five-year property, 200% declining balance, half-year convention: Pub 946
// Table A-1 (20, 32, 19.2, 11.52, 11.52, 5.76 percent of 10,000), from the
// tables or from the formula, in a calendar and in a July fiscal year.
TEST_F(CalcBookTest, FiveYearPropertyWrittenBackYearByYear)
{
    // The same seven amounts are expected from all the cases, which shows that neither the fiscal
    // year end nor the choice between table and formula moves the result.
    struct Case { bool tables; int fyEnd; QDate serv; int first; };
    const Case cases[] = {
        {true, 12, QDate(2020, 3, 10), 2020},
        {false, 12, QDate(2020, 3, 10), 2020},
        {true, 6, QDate(2020, 8, 15), 2020},
        {true, 6, QDate(2021, 5, 15), 2020},  // still fiscal year 2020
    };
    const double ded[] = {2000, 3200, 1920, 1152, 1152, 576, 0};
    const double accum[] = {2000, 5200, 7120, 8272, 9424, 10000, 10000};
    for (const auto& c : cases) {
        AssetCase a;
        a.tables = c.tables;
        a.fyEndMonth = c.fyEnd;
        a.serv = c.serv;
        CalcFixture f(a);
        // Without rates CalcBookYear skips the lookup, so the second case can only come from the
        // formula.
        const auto got = RunYears(f, c.first, c.first + 6, c.tables ? &rates : nullptr);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(testing::Message() << "tables " << c.tables << " fy end " << c.fyEnd << " year " << i + 1);
            EXPECT_DOUBLE_EQ(got[i].ded1, ded[i]);
            // The rate is stored as a fraction of the basis, for example 2,000 / 10,000 = 0.2,
            // although the tables hold percentages.
            EXPECT_DOUBLE_EQ(got[i].rate1, ded[i] / 10000);
            EXPECT_DOUBLE_EQ(got[i].ded2, i == 0 ? 0 : ded[i - 1]);  // the column shift
            EXPECT_DOUBLE_EQ(got[i].accum, accum[i]);
        }
    }
}

// Every cell of this table is 50%, so a result of 5,000 shows that the table branch ran.
class HalfRates : public IRateLookup
{
public:
    bool FindRate(int, int, int, double& RatePercent) const override
    {
        RatePercent = 50;
        return true;
    }
};

TEST_F(CalcBookTest, MethodDispatchByBookAndTablesFlag)
{
    struct Case { const char* method; const char* conv; double life; int book; bool tables; double ded; };
    // 200DB and 150DB use the table in books 1 and 2 but the formula in books 3 and 5: 10,000 x 2
    // / 5 / 2 = 2,000 and 10,000 x 1.5 / 5 / 2 = 1,500. RRP follows the flag in book 3, and
    // without it gets 9.5 months: 10,000 / 27.5 x 9.5 / 12 = 287.88. 15R uses the table even with
    // the flag off. SL ignores table and half-year convention and counts ten months, 1,666.67.
    // Unknown and empty methods give 0.
    const Case cases[] = {
        {"200DB", "HY", 5, 1, true, 5000},   {"200DB", "HY", 5, 2, true, 5000},
        {"200DB", "HY", 5, 3, true, 2000},   {"200DB", "HY", 5, 1, false, 2000},
        {"150DB", "HY", 5, 2, true, 5000},   {"150DB", "HY", 5, 5, true, 1500},
        {"RRP", "MM", 27.5, 3, true, 5000},  {"RRP", "MM", 27.5, 3, false, 287.88},
        {"15R", "", 15, 6, false, 5000},     {"SL", "HY", 5, 1, true, 1666.67},
        {"XYZ", "HY", 5, 1, true, 0},        {"", "HY", 5, 1, true, 0},
    };
    HalfRates half;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " book " << c.book << " tables " << c.tables);
        AssetCase a;
        a.method = QString::fromLatin1(c.method);
        a.conv = QString::fromLatin1(c.conv);
        a.life = c.life;
        a.book = c.book;
        a.tables = c.tables;
        a.serv = QDate(2020, 3, 10);
        CalcFixture f(a);
        f.SetCalcYears(2020, 2020);
        // The rates are passed even when the flag is off, so a formula result shows a choice of
        // the calculator and not a lack of rates.
        f.CalcBookYear(2020, &half);
        EXPECT_DOUBLE_EQ(f.Book("DED1_"), c.ded);
        EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), c.ded);
    }
}

TEST_F(CalcBookTest, TheTwoCalculationYearColumns)
{
    AssetCase a;
    a.tables = true;
    a.serv = QDate(2020, 3, 10);
    CalcFixture f(a);
    RunYears(f, 2020, 2022, &rates);  // CALCYR1 2022, CALCYR2 2021

    // The latest year again: the same figures, nothing shifted.
    f.CalcBookYear(2022, &rates);
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 1920);
    EXPECT_DOUBLE_EQ(f.Book("DED2_"), 3200);
    // The year's earlier amount is replaced, not added again: 2,000 + 3,200 + 1,920 stays 7,120
    // and does not become 9,040.
    EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 7120);

    // The older year writes the second column and keeps the total through the latest year.
    f.SetBook("DED2_", 999);
    // Makes the total agree with the wrong 999, giving 4,919. The recalculation must take out the
    // 999 and put in 3,200 to get back to 7,120.
    f.SetBook("ACCUM_", 7120 - 3200 + 999);
    f.SetBook("RATE2_", 0);
    f.CalcBookYear(2021, &rates);
    EXPECT_DOUBLE_EQ(f.Book("DED2_"), 3200);
    EXPECT_DOUBLE_EQ(f.Book("RATE2_"), 0.32);
    // The later year's deduction stays as it was, although it was calculated from a total that
    // included the older year.
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 1920);
    EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 7120);

    // Without the last-calculated-year flag a new year leaves the second column alone.
    CalcRunFlags.IsLastCalculatedYear = false;
    // The new year still overwrites the first column and adds to the total, 7,120 + 1,152 = 8,272;
    // only the move of 1,920 into DED2_ is left out.
    f.CalcBookYear(2023, &rates);
    CalcRunFlags.IsLastCalculatedYear = true;
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 1152);
    EXPECT_DOUBLE_EQ(f.Book("DED2_"), 3200);
    EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 8272);
}

TEST_F(CalcBookTest, ResidualBelowADollarAndFinishedBooks)
{
    // 100.50 basis, 99.90 taken, 0.30 proposed: the 0.30 left is taken as well.
    AssetCase a;
    // With NONE the amount already stored in DED1_ serves as the proposal for the year.
    a.method = QStringLiteral("NONE");
    a.basis = 100.50;
    a.serv = QDate(2018, 1, 1);
    CalcFixture f(a);
    // 2022 is later than 2021, so this is a new year and the stored 0.30 also moves to DED2_.
    f.SetCalcYears(2021, 2020);
    f.SetBook("ACCUM_", 99.90);
    f.SetBook("DED1_", 0.30);
    f.CalcBookYear(2022);
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 0.60);
    // The rate belongs to the proposed amount, 0.30 / 100.50, and not to the 0.60 finally taken.
    EXPECT_DOUBLE_EQ(f.Book("RATE1_"), 0.002985);
    EXPECT_DOUBLE_EQ(f.Book("DED2_"), 0.30);
    EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 100.50);

    // Straight line of 1,000.41 over five years: 200.08 a year (the year rounded once) leaves
    // 0.01, taken in the fifth year.
    AssetCase sl;
    sl.method = QStringLiteral("SL");
    sl.basis = 1000.41;
    sl.serv = QDate(2020, 1, 1);
    CalcFixture h(sl);
    // Five times 200.08 is 1,000.40, one cent short of the basis. The sixth year checks that
    // nothing more is taken once the cent is gone.
    const auto got = RunYears(h, 2020, 2025);
    const double ded[] = {200.08, 200.08, 200.08, 200.08, 200.09, 0};
    const double acc[] = {200.08, 400.16, 600.24, 800.32, 1000.41, 1000.41};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(got[i].ded1, ded[i]) << 2020 + i;
        EXPECT_DOUBLE_EQ(got[i].accum, acc[i]) << 2020 + i;
    }
    EXPECT_DOUBLE_EQ(got[4].rate1, 0.199998);  // the rate of the method's own amount (200.08)

    // Accumulated plus prior depreciation equal to the basis: nothing, and the accumulated amount kept.
    AssetCase b;
    b.serv = QDate(2016, 1, 1);
    CalcFixture g(b);
    g.SetCalcYears(2021, 2020);
    g.SetBook("ACCUM_", 6000);
    g.SetBook("PRIOR_", 4000);
    // Old figures that must be cleared from the first column. The 777 still moves to DED2_, so the
    // column shift happens for a finished book too.
    g.SetBook("DED1_", 777);
    g.SetBook("RATE1_", 0.5);
    g.CalcBookYear(2022);
    EXPECT_EQ(g.Book("DED1_"), 0);
    EXPECT_EQ(g.Book("RATE1_"), 0);
    EXPECT_DOUBLE_EQ(g.Book("DED2_"), 777);
    // The prior 4,000 counts towards the limit but is not added to the stored column.
    EXPECT_DOUBLE_EQ(g.Book("ACCUM_"), 6000);
}

// A manual-deduction dialog that answers as a user would.
class ScriptedDialog : public IManualDeductionDialog
{
public:
    // Runs inside ShowModal and answers by changing the globals, which the calculator reads once
    // the call returns.
    std::function<void()> answer;
    int shown = 0;
    double proposed = 0;
    void ShowModal() override
    {
        ++shown;
        // Taken before the answer runs, because the answer overwrites the same variable.
        proposed = ManualDeduction;
        if (answer)
            answer();
    }
};

// The basis is 10,000 with 9,000 already taken, so at most 1,000 can be deducted. DED1_ holds 500,
// the proposal whenever the company was calculated before.
TEST_F(CalcBookTest, ManualDeductions)
{
    struct Case
    {
        const char* name;
        bool ask, final;
        int y1, y2, year;
        double stale;                       // ManualDeduction left by another asset
        std::function<void()> answer;       // nullptr: no dialog registered
        int shown;
        double proposed, ded;
    };
    // The amount is captured by value because the returned function runs long after this call has
    // ended.
    const auto enter = [](double v) { return [v] { ManualDeduction = v; }; };
    // Skipping also turns both switches off during the dialog. The calculator then keeps an
    // existing proposal of 500 and ignores the typed 300, but takes the 300 when it had nothing to
    // propose.
    const auto skipAll = [](double v) {
        return [v] { ManualDeduction = v; AskManualDeduction = false; FinalCalcYear = false; };
    };
    // Equal calculation years mark a first calculation, which proposes 0 instead of the stored
    // 500. The 777 left by another asset must not get into the result in either case that asks no
    // question. When FinalCalcYear is off, the dialog stays closed and the 400 already in
    // ManualDeduction is used, as the answer given for an earlier year of the run.
    const Case cases[] = {
        {"no question keeps the stored amount", false, true, 2021, 2020, 2022, 777, nullptr, 0, 0, 500},
        {"entered amount", true, true, 2021, 2020, 2022, 0, enter(250), 1, 500, 250},
        {"too much is cut to what is left", true, true, 2021, 2020, 2022, 0, enter(1e6), 1, 500, 1000},
        {"skip all keeps the proposal", true, true, 2021, 2020, 2022, 0, skipAll(300), 1, 500, 500},
        {"first calculation proposes nothing", true, true, 2020, 2020, 2021, 0, enter(250), 1, 0, 250},
        {"first calculation, skip all", true, true, 2020, 2020, 2021, 0, skipAll(300), 1, 0, 300},
        {"first calculation, no question, no leftover", false, true, 2020, 2020, 2021, 777, nullptr, 0, 0, 0},
        {"later year of the run: no question", true, false, 2021, 2020, 2022, 400, enter(9), 0, 0, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssetCase a;
        a.method = QStringLiteral("NONE");
        a.serv = QDate(2015, 1, 1);
        CalcFixture f(a);
        f.SetCalcYears(c.y1, c.y2);
        f.SetBook("ACCUM_", 9000);
        f.SetBook("DED1_", 500);
        ScriptedDialog dialog;
        dialog.answer = c.answer;
        ManualDeductionDialog = c.answer ? &dialog : nullptr;
        AskManualDeduction = c.ask;
        FinalCalcYear = c.final;
        ManualDeduction = c.stale;
        // The calculation years are not advanced, as one year is all that a case runs.
        f.CalcBookYear(c.year, nullptr, false);
        EXPECT_EQ(dialog.shown, c.shown);
        // The recorded proposal means something only if the dialog was opened.
        if (c.shown) {
            EXPECT_DOUBLE_EQ(dialog.proposed, c.proposed);
        }
        EXPECT_DOUBLE_EQ(f.Book("DED1_"), c.ded);
        EXPECT_DOUBLE_EQ(f.Book("RATE1_"), c.ded / 10000);
        // The cut case ends exactly at the basis: 1,000,000 is reduced to 1,000 and the total
        // becomes 10,000.
        EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 9000 + c.ded);
    }
}

// Section 179 of 1,000 taken over five years in the Financial, State and Other
// books when the company uses Section 179 and the five-year period there.
TEST_F(CalcBookTest, SectionOneSeventyNineOverFiveYears)
{
    struct Case
    {
        int book;
        bool use, apply;
        double life, basis;
        std::vector<double> ded, accum;  // 2020 onwards
    };
    // The yearly amount is 7,200 / 6 = 1,200 plus a fifth of the 1,000, 200, for five years, and
    // then 1,200 alone, 8,200 in all. Both switches are needed: with one of them off the book
    // takes its plain 1,200. Book 1 also stays at 1,200 with both on. With a life of three years,
    // 3,600 + 1,000 = 4,600 is the limit.
    const Case cases[] = {
        {3, true, true, 6, 7200, {1400, 1400, 1400, 1400, 1400, 1200, 0}, {1400, 2800, 4200, 5600, 7000, 8200, 8200}},
        {5, true, true, 6, 7200, {1400, 1400, 1400, 1400, 1400, 1200, 0}, {1400, 2800, 4200, 5600, 7000, 8200, 8200}},
        {6, true, true, 6, 7200, {1400, 1400, 1400, 1400, 1400, 1200, 0}, {1400, 2800, 4200, 5600, 7000, 8200, 8200}},
        {3, true, false, 6, 7200, {1200, 1200, 1200, 1200, 1200, 1200, 0}, {1200, 2400, 3600, 4800, 6000, 7200, 7200}},
        {3, false, true, 6, 7200, {1200, 1200, 1200, 1200, 1200, 1200, 0}, {1200, 2400, 3600, 4800, 6000, 7200, 7200}},
        {1, true, true, 6, 7200, {1200, 1200, 1200, 1200, 1200, 1200, 0}, {1200, 2400, 3600, 4800, 6000, 7200, 7200}},
        // Its own depreciation done after three years, the book still takes the last two fifths.
        {3, true, true, 3, 3600, {1400, 1400, 1400, 200, 200, 0, 0}, {1400, 2800, 4200, 4400, 4600, 4600, 4600}},
    };
    // Indexed by book number; the empty places are books for which no such column is set here.
    const char* use[] = {nullptr, nullptr, nullptr, "SEC_FN_CHB", nullptr, "SEC_ST_CHB", "SEC_OT_CHB"};
    const char* apply[] = {nullptr, nullptr, nullptr, "APP_FN_CHB", nullptr, "APP_ST_CHB", "APP_OT_CHB"};
    for (const auto& c : cases) {
        AssetCase a;
        a.method = QStringLiteral("SL");
        a.book = c.book;
        a.life = c.life;
        a.basis = c.basis;
        a.serv = QDate(2020, 1, 1);
        CalcFixture f(a);
        f.asset.Set(QStringLiteral("SEC179") + BookSuffix(c.book).toUpper(), 1000);
        // The columns of the three books are set alike, so the book 1 case shows that they have no
        // effect on it.
        for (int b : {3, 5, 6}) {
            f.client.Set(QString::fromLatin1(use[b]), c.use ? 1 : 0);
            f.client.Set(QString::fromLatin1(apply[b]), c.apply ? 1 : 0);
        }
        // Seven years reach past the end of both the life and the spread, to see that the
        // deduction falls to 0 and the total stands still.
        const auto got = RunYears(f, 2020, 2026);
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "book " << c.book << " life " << c.life << " year " << 2020 + i);
            EXPECT_DOUBLE_EQ(got[i].ded1, c.ded[i]);
            EXPECT_DOUBLE_EQ(got[i].accum, c.accum[i]);
        }
    }
}

TEST_F(CalcBookTest, NoSpreadInAProjection)
{
    AssetCase a;
    a.method = QStringLiteral("SL");
    a.book = 3;
    a.life = 6;
    a.basis = 7200;
    a.serv = QDate(2020, 1, 1);
    CalcFixture f(a);
    f.asset.Set(QStringLiteral("SEC179FIN"), 1000);
    f.client.Set(QStringLiteral("SEC_FN_CHB"), 1);
    f.client.Set(QStringLiteral("APP_FN_CHB"), 1);
    f.SetCalcYears(2020, 2020);
    // CalcBookYear normally sets this year, but it passes false for the projection argument, so
    // the test sets the year and calls CalcBook itself.
    CalcRunFlags.Cy = 2020;
    CalcBook(2020, true);
    // This is 7,200 / 6 without the 200 that the same settings add outside a projection.
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 1200);
    EXPECT_FALSE(CalcContext.Sec179FiveYear);
}

// Ace book of property placed in service before 1990.
TEST_F(CalcBookTest, OldAceProperty)
{
    AssetCase a;
    a.book = 4;
    a.method = QStringLiteral("150DB");
    a.life = 10;
    a.serv = QDate(1988, 7, 1);
    CalcFixture f(a);
    // The Ace book copies method and life from these columns, and the two books differ so that the
    // source of the copy can be told.
    f.asset.Set(QStringLiteral("METHOD_TAX"), QStringLiteral("200DB"));
    f.asset.Set(QStringLiteral("LIFE_TAX"), 7);
    f.asset.Set(QStringLiteral("METHOD_AMT"), QStringLiteral("150DB"));
    f.asset.Set(QStringLiteral("LIFE_AMT"), 10);

    // Up to 1989 the Ace book follows the Amt book (2b(3)) or the Tax book (2b(4)).
    f.asset.Set(QStringLiteral("ACE_TYPE"), QStringLiteral("2B(3)"));
    f.SetCalcYears(1989, 1989);
    f.CalcBookYear(1989, nullptr, false);
    EXPECT_EQ(f.asset.Get(QStringLiteral("METHOD_ACE")).toString(), QStringLiteral("150DB"));
    EXPECT_DOUBLE_EQ(f.Book("LIFE_"), 10);
    f.asset.Set(QStringLiteral("ACE_TYPE"), QStringLiteral("2b(4)"));
    f.CalcBookYear(1989, nullptr, false);
    EXPECT_EQ(f.asset.Get(QStringLiteral("METHOD_ACE")).toString(), QStringLiteral("200DB"));
    EXPECT_DOUBLE_EQ(f.Book("LIFE_"), 7);

    // 1990: straight line ("ADSSL") over the Amt life less the two years gone:
    // 8,000 left over 8.5 years (the half year included), then 7,058.82 over 7.5.
    f.SetBook("ACCUM_", 2000);
    f.SetBook("DED1_", 0);
    f.CalcBookYear(1990);
    EXPECT_EQ(f.asset.Get(QStringLiteral("METHOD_ACE")).toString(), QStringLiteral("ADSSL"));
    // The stored life goes back from the Tax book's 7 to the Amt book's 10. The shorter 8.5 years
    // is used for the calculation and not written.
    EXPECT_DOUBLE_EQ(f.Book("LIFE_"), 10);
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 941.18);
    EXPECT_DOUBLE_EQ(f.Book("RATE1_"), 0.094118);
    EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 2941.18);
    f.CalcBookYear(1991);
    // Recovery years are counted from 1990 here and not from the service year 1988. The amount
    // stays the same because 7,058.82 / 7.5 is again 941.18.
    EXPECT_EQ(CalcContext.RecoveryYear, 2);
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 941.18);
    EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 3882.36);

    // Property of 1990 is not touched.
    AssetCase b = a;
    b.serv = QDate(1990, 7, 1);
    CalcFixture g(b);
    g.asset.Set(QStringLiteral("ACE_TYPE"), QStringLiteral("2b(4)"));
    // Differs from the asset's own life of 10, so a copy from the Amt book would show.
    g.asset.Set(QStringLiteral("LIFE_AMT"), 12);
    g.SetCalcYears(1990, 1990);
    g.CalcBookYear(1990);
    EXPECT_EQ(g.asset.Get(QStringLiteral("METHOD_ACE")).toString(), QStringLiteral("150DB"));
    EXPECT_DOUBLE_EQ(g.Book("LIFE_"), 10);
}

TEST_F(CalcBookTest, DisposalYearAndAfter)
{
    struct Case { int fyEnd; QDate serv, disp; std::vector<double> ded, accum; };
    // The first year gives 2,000 and the disposal year 3,200 / 2 = 1,600. In the second case the
    // year ends in June, so 1 March 2022 still lies in fiscal year 2021, the second year. The
    // total stays at 3,600 afterwards.
    const Case cases[] = {
        // Half of the second year's 32% in the year of disposal, nothing afterwards.
        {12, QDate(2020, 3, 10), QDate(2021, 5, 10), {2000, 1600, 0, 0}, {2000, 3600, 3600, 3600}},
        {6, QDate(2020, 8, 15), QDate(2022, 3, 1), {2000, 1600, 0, 0}, {2000, 3600, 3600, 3600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fyEnd);
        AssetCase a;
        a.tables = true;
        a.fyEndMonth = c.fyEnd;
        a.serv = c.serv;
        a.disp = c.disp;
        CalcFixture f(a);
        const auto got = RunYears(f, 2020, 2023, &rates);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].ded1, c.ded[i]) << 2020 + i;
            EXPECT_DOUBLE_EQ(got[i].accum, c.accum[i]) << 2020 + i;
        }
    }
}

TEST_F(CalcBookTest, PriorDepreciationOfLockedAndUnlockedAssets)
{
    // Straight line, 6,000 over five years from 2018; 2,400 taken before the program.
    struct Case { bool locked; double accumBefore, accumAfter; };
    // For a locked asset the stored total already contains the 2,400 and grows to 3,600. For an
    // unlocked one it leaves the prior amount out and holds only the 1,200 of this year. The
    // deduction is the same for both.
    const Case cases[] = {{true, 2400, 3600}, {false, 0, 1200}};
    for (const auto& c : cases) {
        AssetCase a;
        a.method = QStringLiteral("SL");
        a.basis = 6000;
        a.serv = QDate(2018, 1, 1);
        CalcFixture f(a);
        f.asset.Set(QStringLiteral("LOCKRECORD"), c.locked ? 1 : 0);
        f.SetBook("PRIOR_", 2400);
        f.SetBook("ACCUM_", c.accumBefore);
        f.SetCalcYears(2020, 2020);
        f.CalcBookYear(2020);
        EXPECT_DOUBLE_EQ(f.Book("DED1_"), 1200) << c.locked;
        EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), c.accumAfter) << c.locked;
    }
}

TEST_F(CalcBookTest, ShortYearRunWritesTheShortYearColumns)
{
    // Straight line, 100 a month; a six-month short year in 2021 for an asset of 2019.
    struct Case { int group; const char* yearColumn; const char* ded; const char* rate; };
    // The group selects one of two sets of short-year columns and, below, the matching start and
    // end fields of the context.
    const Case cases[] = {{0, "SHORTYEAR", "SYDED_", "SYRATE_"}, {1, "SHORTYEAR2", "SYDED2_", "SYRAT2_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ded);
        AssetCase a;
        a.method = QStringLiteral("SL");
        a.basis = 6000;
        a.serv = QDate(2019, 1, 1);
        CalcFixture f(a);
        f.client.Set(QString::fromLatin1(c.yearColumn), QDate(2021, 1, 1));
        CalcContext._ShortYrGroup = c.group;
        const TDateValue st = DateToValue(QDate(2021, 1, 1)), en = DateToValue(QDate(2021, 6, 30));
        (c.group == 0 ? CalcContext._ShortYrSt : CalcContext._ShortYrSt2) = st;
        (c.group == 0 ? CalcContext._ShortYrEn : CalcContext._ShortYrEn2) = en;
        // Six of twelve months. The context is filled after the fixture is built, since the
        // constructor would erase it.
        CalcContext._SYRate = 0.5;
        CalcRunFlags._ShortYr = true;
        f.SetCalcYears(2020, 2020);
        // 2,400 through 2020 plus 600 from an earlier run of this short year.
        f.SetBook("ACCUM_", 3000);
        f.SetBook("DED1_", 1200);
        f.SetBook(c.ded, 600);
        f.CalcBookYear(2021, nullptr, false);
        CalcRunFlags._ShortYr = false;
        EXPECT_EQ(f.Book("DED1_"), 0);
        EXPECT_DOUBLE_EQ(f.Book(c.ded), 600);
        EXPECT_DOUBLE_EQ(f.Book(c.rate), 0.1);
        // Both the 600 of the earlier run and the 1,200 in DED1_ come out before the new 600 goes
        // in: 3,000 - 600 - 1,200 + 600 = 1,800. Repeating a short-year run therefore does not
        // count it twice.
        EXPECT_DOUBLE_EQ(f.Book("ACCUM_"), 1800);
    }
}

TEST_F(CalcBookTest, ShortYearOpeningOfAnAssetPlacedInTheShortYear)
{
    AssetCase a;
    a.serv = QDate(2021, 3, 1);
    CalcFixture f(a);
    f.client.Set(QStringLiteral("SHORTYEAR"), QDate(2021, 1, 1));
    CalcContext._ShortYrGroup = 0;
    CalcContext._ShortYrSt = DateToValue(QDate(2021, 1, 1));
    CalcContext._ShortYrEn = DateToValue(QDate(2021, 6, 30));
    CalcRunFlags._ShortYr = true;
    CalcRunFlags.Cy = 2021;
    f.SetBook("ACCUM_", 900);
    f.SetBook("DED1_", 500);
    f.SetBook("DED2_", 300);
    f.SetBook("SYDED_", 100);
    // Set by hand, because OpenShortYearAccum is called alone here and nothing has filled the
    // context from the row.
    CalcContext.Accum = 900;
    double S = 0;
    int slot = 1;
    OpenShortYearAccum(false, S, slot);
    CalcRunFlags._ShortYr = false;
    // The asset was placed in service inside the short year, so both regular deductions are
    // cleared and leave the total: 900 - 500 - 300 = 100.
    EXPECT_DOUBLE_EQ(CalcContext.Accum, 100);
    EXPECT_EQ(f.Book("DED1_"), 0);
    EXPECT_EQ(f.Book("DED2_"), 0);
    EXPECT_DOUBLE_EQ(S, 100);
    EXPECT_EQ(slot, 1);

    // Outside a short-year run nothing is touched; in a projection neither.
    f.SetBook("DED1_", 500);
    // A marker that tells the two cases apart: outside a short-year run S is set to 0, while in a
    // projection it keeps the 5.
    S = 5;
    OpenShortYearAccum(false, S, slot);
    EXPECT_EQ(S, 0);
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 500);
    CalcRunFlags._ShortYr = true;
    S = 5;
    OpenShortYearAccum(true, S, slot);
    CalcRunFlags._ShortYr = false;
    EXPECT_EQ(S, 5);
    EXPECT_DOUBLE_EQ(f.Book("DED1_"), 500);
}

} // namespace

namespace {

// Counts the calls of Edit, which a plain MapRow does not record.
class EditCountingRow : public MapRow
{
public:
    int edits = 0;
    void Edit() override { ++edits; }
};

TEST(CalcBookRow, PutsTheRowIntoEditAndWritesOnlyThroughIt)
{
    AssetCase a;
    a.serv = QDate(2020, 3, 10);
    CalcFixture f(a);
    f.SetCalcYears(2020, 2020);
    EditCountingRow row;
    // A copy of the values, so that writes to this row cannot appear in the fixture's own row.
    row.values = f.asset.values;
    // CalcBook is called directly below because CalcBookYear would point this back to the
    // fixture's row.
    CalcAssetRow = &row;
    CalcRunFlags.Cy = 2020;
    CalcBook(2020, false);
    EXPECT_EQ(row.edits, 1);
    EXPECT_DOUBLE_EQ(row.Get(QStringLiteral("DED1_TAX")).toDouble(), 2000);
    EXPECT_DOUBLE_EQ(row.Get(QStringLiteral("ACCUM_TAX")).toDouble(), 2000);
    // The fixture's row never had this column, so its absence shows that the result went only to
    // the row behind the pointer.
    EXPECT_FALSE(f.asset.values.contains(QStringLiteral("DED1_TAX")));
    CalcAssetRow = &f.asset;
}

} // namespace

namespace {

// Straight line: each year's figure is the amount over the life for that year's months,
// rounded once (the months are not rounded first), and the rounding rest falls in the last
// year, so the years add up to the amount and a full year's rate is the life's exact share.
TEST(CalcBookStraightLine, TheYearIsRoundedOnceAndTheLastYearTakesTheRest)
{
    struct Case
    {
        const char* name;
        double life, basis;
        QDate serv;
        int first, last;
        std::vector<double> expected;
        double fullYearRate;   // of the second year
    };
    // From 24 July the count starts in August: five months of 62,000 / 60 are 5,166.67, and the
    // remaining seven in the last year are 7,233.33. Service on 2 or 10 January still gives a full
    // first year. For 62,500 over 12 years, eleven times 5,208.33 is 57,291.63, which leaves
    // 5,208.37 for the twelfth.
    const Case cases[] = {
        {"62,000 over 5 years from 24 July", 5, 62000, QDate(2023, 7, 24), 2023, 2028,
         {5166.67, 12400.00, 12400.00, 12400.00, 12400.00, 7233.33}, 0.2},
        {"250,000 over 15 years from 2 January", 15, 250000, QDate(2018, 1, 2), 2018, 2020,
         {16666.67, 16666.67, 16666.67}, 0.066667},
        {"62,500 over 12 years from 1 January", 12, 62500, QDate(2020, 1, 1), 2020, 2032,
         {5208.33, 5208.33, 5208.33, 5208.33, 5208.33, 5208.33, 5208.33, 5208.33, 5208.33, 5208.33, 5208.33, 5208.37, 0},
         0.083333},
        {"50,000 over 4 years from 1 January", 4, 50000, QDate(2025, 1, 1), 2025, 2028,
         {12500.00, 12500.00, 12500.00, 12500.00}, 0.25},
        {"30,000 over 3 years from 10 January", 3, 30000, QDate(2025, 1, 10), 2025, 2027,
         {10000.00, 10000.00, 10000.00}, 0.333333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetCase a;
        a.method = QStringLiteral("SL");
        a.conv = QString();
        a.taxClass = QString();
        a.life = c.life;
        a.basis = c.basis;
        a.serv = c.serv;
        CalcFixture f(a);
        const std::vector<Figures> got = RunYears(f, c.first, c.last);
        // Stops the test on a wrong count, since the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), c.expected.size());
        double total = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].ded1, c.expected[i], 0.0001) << c.first + i;
            total += got[i].ded1;
        }
        double expectedTotal = 0;
        for (double e : c.expected)
            expectedTotal += e;
        // The sum is checked only where the expected years cover the whole life; the 15-year case
        // lists three years, about 50,000 of 250,000.
        if (std::fabs(expectedTotal - c.basis) < 0.001) {
            EXPECT_NEAR(total, c.basis, 0.0001);
        }
        // Uses the second year because the first may be a part year, so a case must span at least
        // two years.
        EXPECT_NEAR(got[1].rate1, c.fullYearRate, 0.0000001);
    }
}

} // namespace
