/*
 * Checks, on one row of a memory table, that IsFieldBlank judges a value by its field's type: six
 * unset fields must be blank, and the same fields must not be once they hold real values.
 */
#include "platform/data/MemTable.h"
#include "store/uMiscUtils.h"

#include <QDate>
#include <gtest/gtest.h>

using tdb::FieldType;

TEST(IsFieldBlank, TellsEmptyValuesByTheFieldsType)
{
    tdb::MemTable m;
    m.AddFieldDef("D", FieldType::Date);
    m.AddFieldDef("T", FieldType::DateTime);
    m.AddFieldDef("F", FieldType::Float);
    m.AddFieldDef("C", FieldType::Currency);
    m.AddFieldDef("I", FieldType::Integer);
    m.AddFieldDef("S", FieldType::String, 20);
    m.CreateTable();
    m.Append();

    // A missing field is reported as not blank, so false does not prove that a value is there.
    EXPECT_FALSE(IsFieldBlank(nullptr));
    // A new row: null dates are blank, as are zero numbers and empty texts.
    for (const char* name : {"D", "T", "F", "C", "I", "S"})
        EXPECT_TRUE(IsFieldBlank(&m.FieldByName(name))) << name;

    m.FieldByName("D").SetAsDate(QDate::currentDate());  // today counts as not entered
    EXPECT_TRUE(IsFieldBlank(&m.FieldByName("D")));
    m.FieldByName("D").SetAsDate(QDate(2020, 5, 1));
    m.FieldByName("T").SetAsDateTime(QDateTime(QDate(2020, 5, 1), QTime(10, 0)));
    m.FieldByName("F").SetAsFloat(0.01);
    m.FieldByName("C").SetAsFloat(-3);
    m.FieldByName("I").SetAsInteger(7);
    // The text is not trimmed: a single space counts as entered.
    m.FieldByName("S").SetAsString(" ");
    for (const char* name : {"D", "T", "F", "C", "I", "S"})
        EXPECT_FALSE(IsFieldBlank(&m.FieldByName(name))) << name;
    m.Cancel();
}
