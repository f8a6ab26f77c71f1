/*
 * Checks the lookup tables and small helpers that depreciation calculations rest on: method and
 * tax class codes, book names, fiscal months, month lengths and rounding to cents. Most tests walk
 * a table of inputs with expected results, streaming the input so that a failure names its row.
 * The tests are independent except for the global FiscalMonthShift, which one of them changes and
 * must put back.
 */
#include "engine/uOzraConst.h"

#include <gtest/gtest.h>
#include <set>

namespace {

struct CodeCase { const char* text; int expected; };

TEST(MethodTables, EveryMethodSlotAndItsEmptyPositions)
{
    // Blank positions are part of the numbering, so later codes keep their index. They are left
    // out of the round trip because MethodNumber turns blank text into 0, whichever slot it came
    // from.
    const std::set<int> empty = {0, 50, 57, 69, 75, 78, 87};
    ASSERT_EQ(MethodCodes.size(), 91u);
    for (int i = 0; i < MethodCount; ++i) {
        const QString code = QString::fromLatin1(MethodCodes[i]);
        EXPECT_EQ(code.isEmpty(), empty.count(i) == 1) << i;
        EXPECT_LE(code.size(), 5) << i;
        if (!code.isEmpty()) {
            EXPECT_EQ(MethodNumber(code), i) << code.toStdString();
        }
    }
    EXPECT_STREQ(MethodCodes[1], "200DB");
    EXPECT_STREQ(MethodCodes[28], "100SD");
    EXPECT_STREQ(MethodCodes[49], "60SSL");
    EXPECT_STREQ(MethodCodes[51], "PRE");
    EXPECT_STREQ(MethodCodes[77], "LP40");
    EXPECT_STREQ(MethodCodes[79], "SL");
    EXPECT_STREQ(MethodCodes[86], "NONE");
    EXPECT_STREQ(MethodCodes[88], "20SDA");
    EXPECT_STREQ(MethodCodes[89], "20S15");
    EXPECT_STREQ(MethodCodes[90], "20SSL");
    EXPECT_EQ(NoCalculation, 87);
}

TEST(MethodTables, MethodNumberTrimsAndIgnoresCase)
{
    const CodeCase cases[] = {
        {"SL", 79}, {"sl", 79}, {"  Sl  ", 79}, {"SL extra", 87}, {"", 0}, {"   ", 0},
        {"XYZ", 87}, {"ddb", 83}, {"19a45", 68}, {"none", 86},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MethodNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(MethodTables, MethodCodeIndexReadsPickerLines)
{
    // Blank and unknown text give other results than in MethodNumber: blank is 50 and unknown is
    // 0. Leading spaces are not trimmed, so " SL" counts as blank.
    const CodeCase cases[] = {
        {"SL    .. Straight Line", 79}, {"NONE", 86}, {"NONE  .. Manual", 86}, {"XYZ .. none", 0},
        {"", 50}, {"   ", 50}, {" SL", 50}, {"200db .. MACRS", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MethodCodeIndex(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(MethodTables, TaxClassesAndTheirFamilies)
{
    const CodeCase cases[] = {
        {"lm", 13}, {"P81", 24}, {"Tax", 0}, {"", 14}, {"03M", 1}, {" 19a ", 21}, {"AM", 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaxClassIndex(QString::fromLatin1(c.text)), c.expected) << c.text;

    EXPECT_FALSE(IsMacrsClass(QString()));
    EXPECT_FALSE(IsAcrsClass(QString()));
    // Position 14 is blank and separates the two families, 1 to 13 and 15 to 22; later classes
    // belong to neither.
    for (int i = 1; i < TaxClassCount; ++i) {
        const QString code = QString::fromLatin1(TaxClassCodes[i]);
        if (code.isEmpty())
            continue;
        EXPECT_EQ(IsMacrsClass(code.toLower()), i <= 13) << i;
        EXPECT_EQ(IsAcrsClass(code), i >= 15 && i <= 22) << i;
    }
}

TEST(MethodTables, Books)
{
    EXPECT_STREQ(BookNames[2], "Financial");
    EXPECT_STREQ(BookSuffixes[4], "St");
    EXPECT_EQ(BookSuffix(1), "Tax");
    EXPECT_EQ(BookSuffix(6), "Ot");
    EXPECT_EQ(BookSuffix(0), "");
    EXPECT_EQ(LastMethodCategory, "MACRS");
}

TEST(MethodTables, FiscalMonthOf)
{
    // With a year ending in June (6), July is fiscal month 1 and June is 12. With the shift on,
    // June itself becomes month 1 and May month 12.
    struct Case { int fyEnd, month; bool shift; int expected; };
    const Case cases[] = {
        {6, 7, false, 1}, {6, 6, false, 12}, {12, 1, false, 1}, {12, 12, false, 12},
        {6, 6, true, 1}, {6, 5, true, 12}, {12, 12, true, 1},
    };
    for (const auto& c : cases) {
        FiscalMonthShift = c.shift;
        EXPECT_EQ(FiscalMonthOf(c.fyEnd, c.month), c.expected) << c.fyEnd << "/" << c.month << "/" << c.shift;
    }
    FiscalMonthShift = false;
}

TEST(MethodTables, DaysInMonth)
{
    // A month outside 1 to 12 or a year outside 1800 to 3000 gives 0 days.
    struct Case { int month, year, expected, expected4000; };
    const Case cases[] = {
        {2, 2000, 29, 29}, {2, 1900, 28, 28}, {2, 3001, 0, 0}, {13, 2020, 0, 0}, {0, 2020, 0, 0},
        {2, 1799, 0, 0}, {1, 1800, 31, 31}, {12, 3000, 31, 31}, {4, 2021, 30, 30}, {9, 2021, 30, 30},
        {2, 2024, 29, 29}, {2, 2023, 28, 28}, {2, 2400, 29, 29},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaysInMonth(c.month, c.year), c.expected) << c.month << "/" << c.year;
        EXPECT_EQ(DaysInMonth4000(c.month, c.year), c.expected4000) << c.month << "/" << c.year;
    }
    // 4000 is not leap here although 400 divides it; 8396 is a plain fourth year.
    EXPECT_FALSE(IsLeapYear4000(4000));
    EXPECT_TRUE(IsLeapYear4000(2000));
    EXPECT_FALSE(IsLeapYear4000(2100));
    EXPECT_TRUE(IsLeapYear4000(8400 - 4));
}

TEST(MethodTables, RoundToCentsBoundaries)
{
    // Units are ten-thousandths, so 2.345 rounds to 2.35 and is held as 23500. Half cents go away
    // from zero on both sides.
    struct Case { double amount; std::int64_t units; };
    const Case cases[] = {
        {2.345, 23500}, {-2.345, -23500}, {0.00009, 0}, {-0.00009, 0}, {0.0001, 0},
        {0.005, 100}, {0.004, 0}, {-0.005, -100}, {-0.004, 0}, {0.0049999, 0},
        {1.995, 20000}, {1234567.125, 12345671300}, {100.0, 1000000}, {0.0, 0},
        {-1234.5649, -12345600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToCents(c.amount).units, c.units) << c.amount;
        EXPECT_EQ(RoundMoney(c.amount).units, c.units) << c.amount;
    }
    EXPECT_DOUBLE_EQ(RoundToCents(2.345).ToDouble(), 2.35);
}

} // namespace
