// Figures read straight from the current row, and every case that must take the general
// read instead: an edited value, another row read by RowValue, a column a narrow walk has
// not read yet, a text in a number field, a calculated field.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/StoredView.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace tdb;

namespace {

struct Rows
{
    TestHome home;
    Database db;
    Rows()
    {
        db.Open(home.file("reads.ozra"), OpenMode::Shared, {}, true);
        db.Execute("CREATE TABLE t (AID INTEGER PRIMARY KEY, NAME VARCHAR(20), COST FLOAT, QTY INTEGER, NOTE FLOAT)");
        db.Execute("INSERT INTO t (NAME, COST, QTY, NOTE) VALUES ('Desk', 12.5, 3, 'abc'), ('Chair', -0.25, 7, NULL), (NULL, NULL, NULL, 4)");
    }
};

TEST(FieldReads, FiguresOfTheCurrentRowInEveryState)
{
    Rows r;
    Table t(&r.db, "t");
    t.Open();
    Field& cost = t.FieldByName("COST");
    Field& qty = t.FieldByName("QTY");
    Field& note = t.FieldByName("NOTE");
    EXPECT_EQ(cost.AsFloat(), 12.5);
    EXPECT_EQ(qty.AsFloat(), 3.0);
    EXPECT_EQ(note.AsFloat(), 0.0);  // a text that is no number reads as 0

    t.Edit();
    EXPECT_EQ(cost.AsFloat(), 12.5);
    cost.SetAsFloat(99.75);
    EXPECT_EQ(cost.AsFloat(), 99.75);  // the edited value, not the stored one
    EXPECT_EQ(qty.AsFloat(), 3.0);
    t.Cancel();
    EXPECT_EQ(cost.AsFloat(), 12.5);

    t.Edit();
    cost.SetAsFloat(1.5);
    t.Post();
    EXPECT_EQ(cost.AsFloat(), 1.5);

    t.Next();
    EXPECT_EQ(cost.AsFloat(), -0.25);
    EXPECT_EQ(qty.AsFloat(), 7.0);
    EXPECT_EQ(t.RowValue(0, cost).toDouble(), 1.5);  // another row, current row unchanged
    EXPECT_EQ(cost.AsFloat(), -0.25);

    t.Next();
    EXPECT_TRUE(cost.IsNull());
    EXPECT_EQ(cost.AsFloat(), 0.0);
    EXPECT_EQ(note.AsFloat(), 4.0);

    t.Append();
    EXPECT_EQ(cost.AsFloat(), 0.0);
    cost.SetAsFloat(8.0);
    EXPECT_EQ(cost.AsFloat(), 8.0);
    t.Cancel();
}

TEST(FieldReads, ANarrowWalkReadsAColumnTheFirstTimeAFieldAsksForIt)
{
    Rows r;
    Table t(&r.db, "t");
    t.Open();
    Field& name = t.FieldByName("NAME");
    Field& cost = t.FieldByName("COST");
    Field& qty = t.FieldByName("QTY");
    t.BeginNarrowReads();
    t.First();
    EXPECT_EQ(cost.AsFloat(), 12.5);
    double sum = 0;
    QByteArray names;
    for (t.First(); !t.Eof(); t.Next()) {
        sum += cost.AsFloat();
        names += StoredView(name) + ";";
    }
    EXPECT_EQ(sum, 12.25);
    EXPECT_EQ(names, "Desk;Chair;<none>;");
    // Columns first asked for in the middle of the walk are read then, row by row.
    double qtys = 0;
    for (t.First(); !t.Eof(); t.Next())
        qtys += qty.AsFloat();
    EXPECT_EQ(qtys, 10.0);
    t.EndNarrowReads();
    t.First();
    EXPECT_EQ(qty.AsFloat(), 3.0);
    EXPECT_EQ(StoredView(name), "Desk");
}

TEST(FieldReads, ACalculatedFieldIsReadFromItsOwnValues)
{
    Rows r;
    Table t(&r.db, "t");
    t.CreateField("COST", FieldType::Float);
    Field& twice = t.CreateField("TWICE", FieldType::Float, 0, FieldKind::Calculated);
    t.OnCalcFields = [](DataSet& ds) { ds.FieldByName("TWICE").SetAsFloat(ds.FieldByName("COST").AsFloat() * 2); };
    t.Open();
    EXPECT_EQ(twice.AsFloat(), 25.0);
    EXPECT_EQ(StoredView(twice), "<none>");
    t.Next();
    EXPECT_EQ(twice.AsFloat(), -0.5);
}

} // namespace
