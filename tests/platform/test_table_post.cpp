// A posted row as the table shows it afterwards: in its place or moved by the order,
// read again after a walk away and back, with or without a range.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace tdb;

namespace {
QStringList rows(Table& t)
{
    QStringList out;
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName("ASSET_ID").AsString() + QLatin1Char('=') + QString::number(t.FieldByName("COST_TAX").AsFloat());
    return out;
}
} // namespace

TEST(TablePost, PostedRowIsShownInItsPlaceAndReadBackAfterAWalk)
{
    TestHome home;
    Database db;
    db.Open(home.file("post.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(20), COST_TAX FLOAT, DESCRIPT VARCHAR(40));"
               "INSERT INTO tblAssets VALUES ('A3', 3, 'c');"
               "INSERT INTO tblAssets VALUES ('A1', 1, 'a');"
               "INSERT INTO tblAssets VALUES ('A2', 2, 'b')");
    Table t(&db, "tblAssets");
    t.SetIndexFieldNames("ASSET_ID");
    t.Open();
    t.First();
    t.Next();
    t.Edit();
    t.FieldByName("COST_TAX").SetAsFloat(2.5);
    t.FieldByName("DESCRIPT").SetAsString("bb");
    t.Post();
    EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), "A2");
    EXPECT_EQ(t.FieldByName("COST_TAX").AsFloat(), 2.5);
    EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), "bb");
    EXPECT_FALSE(t.Modified());
    EXPECT_EQ(rows(t), QStringList({"A1=1", "A2=2.5", "A3=3"}));

    // The same values again: nothing to write, the row stays as it is.
    t.First();
    t.Next();
    t.Edit();
    t.FieldByName("COST_TAX").SetAsFloat(2.5);
    t.Post();
    EXPECT_EQ(t.FieldByName("COST_TAX").AsFloat(), 2.5);
    EXPECT_EQ(rows(t), QStringList({"A1=1", "A2=2.5", "A3=3"}));

    // A new value of the ordering column moves the row.
    t.First();
    t.Edit();
    t.FieldByName("ASSET_ID").SetAsString("A4");
    t.Post();
    EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), "A4");
    EXPECT_EQ(rows(t), QStringList({"A2=2.5", "A3=3", "A4=1"}));

    // Under a range the keys are read again.
    t.SetRange({QVariant("A3")}, {QVariant("A4")});
    t.Last();
    t.Edit();
    t.FieldByName("COST_TAX").SetAsFloat(7);
    t.Post();
    EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), "A4");
    EXPECT_EQ(t.FieldByName("COST_TAX").AsFloat(), 7.0);
    EXPECT_EQ(rows(t), QStringList({"A3=3", "A4=7"}));
    t.CancelRange();
    EXPECT_EQ(rows(t), QStringList({"A2=2.5", "A3=3", "A4=7"}));
    t.Close();
}
