// The one rule for a stored date that was never set, in C++ and in SQL, over a real file.
#include "platform/data/Database.h"
#include "platform/data/StoredDate.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

TEST(StoredDate, NeverSetNullAndEmptyAreNotSetInCodeAndInSql)
{
    struct Case { QVariant stored; bool set; };
    // The whole year 1650 stands for "not set", not just its first day: 1650-12-31 is still unset
    // and 1651-01-01 is the first date that counts. A time part does not change the answer.
    const Case cases[] = {
        {QVariant(), false},
        {QString(), false},
        {QStringLiteral("1650-01-01"), false},
        {QStringLiteral("1650-01-01 00:00:00"), false},
        {QStringLiteral("1650-12-31"), false},
        {QStringLiteral("1651-01-01"), true},
        {QStringLiteral("2024-06-28"), true},
        {QStringLiteral("2024-06-28 14:30:00"), true},
    };
    TestHome home;
    tdb::Database db;
    db.Open(home.file("dates.ozra"), tdb::OpenMode::Shared, {}, true);
    db.Execute("create table t (id integer primary key, d date)");
    for (const Case& c : cases) {
        EXPECT_EQ(tdb::IsDateSet(c.stored), c.set) << c.stored.toString().toStdString();
        EXPECT_EQ(tdb::SetDateOrNone(c.stored).isValid(), c.set) << c.stored.toString().toStdString();
        // The table holds just the current case's row, so each count below is 0 or 1.
        db.Execute("delete from t");
        db.Execute("insert into t (d) values (?)", tdb::Params::Positional({c.stored}));
        EXPECT_EQ(db.ScalarValue("select count(*) from t where " + tdb::SqlDateIsSet("d")).toInt(), c.set ? 1 : 0)
            << c.stored.toString().toStdString();
        // A comparison with NULL is never true in SQL, so this condition has to cover NULL itself
        // to count that row. It also takes a qualified column name.
        EXPECT_EQ(db.ScalarValue("select count(*) from t where " + tdb::SqlDateNotSet("t.d")).toInt(), c.set ? 0 : 1)
            << c.stored.toString().toStdString();
    }
    // A QDate follows the same rule as the stored text.
    EXPECT_FALSE(tdb::IsDateSet(QDate(1650, 1, 1)));
    EXPECT_TRUE(tdb::IsDateSet(QDate(2026, 4, 2)));
    EXPECT_EQ(tdb::SetDateOrNone(QVariant(QDate(2026, 4, 2))), QDate(2026, 4, 2));
}
