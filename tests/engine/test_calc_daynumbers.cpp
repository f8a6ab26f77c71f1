// The engine's own calendar arithmetic agrees with QDate on every day it can meet, and the
// rows read stored dates and short codes as the fields themselves give them.
#include "engine/uCalcCore.h"

#include <QDate>
#include <gtest/gtest.h>

TEST(CalcDayNumbers, AgreeWithQDateOnEveryDay)
{
    int mismatches = 0;
    for (QDate d(1600, 1, 1); d <= QDate(2400, 12, 31); d = d.addDays(1)) {
        const TDateValue v = DateToValue(d);
        if (DateValueOf(d.year(), d.month(), d.day()) != v && ++mismatches < 5)
            ADD_FAILURE() << "day number of " << d.toString(Qt::ISODate).toStdString();
        int y = 0, m = 0, day = 0;
        SplitDateValue(v + 0.75, y, m, day);  // a time of day does not move the date
        if (QDate(y, m, day) != d && ++mismatches < 5)
            ADD_FAILURE() << "date of " << v << ": " << y << "-" << m << "-" << day;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CalcDayNumbers, DaysBeforeTheFirstYearAsQDateGivesThem)
{
    for (const TDateValue v : {-700000.0, -693595.0, -693594.0, 0.0, -1.5}) {
        int y = 0, m = 0, d = 0;
        SplitDateValue(v, y, m, d);
        const QDate q = ValueToDate(v);
        EXPECT_EQ(QDate(y, m, d), q) << v;
    }
}

TEST(CalcDayNumbers, ColumnNamesAreTheBookColumns)
{
    const int saved = CurrentBook;
    for (int b = 1; b <= BookCount; ++b) {
        CurrentBook = b;
        EXPECT_EQ(CalcColumnName(CalcColumnOf(TBookCol::BASIS_, b)), BookColumn("BASIS_"));
        EXPECT_EQ(CalcColumnName(CalcColumnOf(TBookCol::SYRAT2_, b)), BookColumn("SYRAT2_"));
        EXPECT_EQ(CalcColumnName(CalcColumnOf(TBookCol::SEC179, b)), BookColumn("SEC179"));
    }
    CurrentBook = saved;
    EXPECT_EQ(CalcColumnName(CalcColumnOf(TAssetCol::SERV_DATE)), QStringLiteral("SERV_DATE"));
    EXPECT_EQ(CalcColumnOf(TBookCol::BASIS_, 0), -1);
    EXPECT_EQ(CalcColumnOf(TBookCol::BASIS_, BookCount + 1), -1);
}

TEST(CalcDayNumbers, CodesTidyAsTrimmedAndUpperCased)
{
    const QString cases[] = {QString(), QStringLiteral(""), QStringLiteral("200DB"), QStringLiteral(" hy "),
                             QStringLiteral("mq"), QStringLiteral("\t50SDA\n"), QStringLiteral("2b(3)"),
                             QStringLiteral("stra\u00dfe"), QStringLiteral("\u00a0SL"), QStringLiteral("   ")};
    for (const QString& c : cases) {
        EXPECT_EQ(TidyCode(c), c.trimmed().toUpper()) << c.toStdString();
        EXPECT_EQ(IsBlank(c), c.trimmed().isEmpty()) << c.toStdString();
    }
}
