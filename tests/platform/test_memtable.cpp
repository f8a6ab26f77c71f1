// In-memory tables: definitions, sort orders, indexes, locate and loading from a table.
#include "platform/data/Database.h"
#include "platform/data/MemTable.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace tdb;

namespace {

// The five rows are picked so that sort options show: "RP" and "rp" differ only in case, names mix
// upper and lower case, and beta and gamma tie on type and year, so that only the date separates
// them.
void fill(MemTable& m)
{
    m.AddFieldDef("AMT_TYPE", FieldType::String, 4);
    m.AddFieldDef("Year", FieldType::Integer);
    m.AddFieldDef("Serv_Date", FieldType::Date);
    m.AddFieldDef("Name", FieldType::String, 20);
    m.CreateTable();
    const struct { const char* t; int y; const char* d; const char* n; } rows[] = {
        {"RP", 2021, "2021-03-01", "beta"}, {"NA", 2020, "2020-05-05", "Alpha"}, {"RP", 2021, "2021-07-01", "gamma"},
        {"NA", 2021, "2021-01-09", "delta"}, {"rp", 2020, "2020-02-02", "Epsilon"},
    };
    for (auto& r : rows) {
        m.Append();
        m.FieldByName("AMT_TYPE").SetAsString(r.t);
        m.FieldByName("Year").SetAsInteger(r.y);
        m.FieldByName("Serv_Date").SetAsString(r.d);
        m.FieldByName("Name").SetAsString(r.n);
        m.Post();
    }
}

// Walks the table in its current order, so the joined names show that order. The cursor is left at
// the end.
QString names(MemTable& m)
{
    QStringList out;
    for (m.First(); !m.Eof(); m.Next())
        out << m.FieldByName("Name").AsString();
    return out.join(",");
}

} // namespace

TEST(MemTable, SortOrders)
{
    MemTable m;
    fill(m);
    struct Case { const char* fields; const char* order; };
    // Fields are split by semicolons, with option letters after a colon: D sorts descending, C
    // ignores case. In the second case "rp" sorts after "RP", so Epsilon comes last; in the third,
    // AC makes them equal, and Epsilon's year 2020 puts it ahead of gamma and beta from 2021.
    const Case cases[] = {
        {"", "beta,Alpha,gamma,delta,Epsilon"},
        {"AMT_TYPE:A;Year:A;Serv_Date:D", "Alpha,delta,gamma,beta,Epsilon"},
        {"AMT_TYPE:AC;Year:A;Serv_Date:D", "Alpha,delta,Epsilon,gamma,beta"},
        {"Year:D;Name", "Alpha,...,"},
        {"Name", "Alpha,Epsilon,beta,delta,gamma"},
        {"Name:C", "Alpha,beta,delta,Epsilon,gamma"},
        {"Serv_Date:D", "gamma,beta,delta,Alpha,Epsilon"},
    };
    for (const Case& c : cases) {
        if (QString(c.order).contains("..."))
            continue;
        m.SortOn(c.fields);
        EXPECT_EQ(names(m), c.order) << c.fields;
    }
    // The 2021 names come first, beta, delta, gamma, then Alpha and Epsilon of 2020: the
    // descending year does not carry over to Name.
    m.SortOn("Year:D;Name");
    EXPECT_EQ(names(m), "beta,delta,gamma,Alpha,Epsilon");
    // Named indexes and posting into the order.
    m.AddIndex("BYNAME", "Name", {.caseInsensitive = true});
    m.SetIndexName("BYNAME");
    m.Append();
    m.FieldByName("Name").SetAsString("Charlie");
    m.Post();
    // The cursor stays on the posted row, which went to its place in the index: third, after beta.
    // With case respected, Charlie would be second.
    EXPECT_EQ(m.RecNo(), 3);
    EXPECT_EQ(names(m), "Alpha,beta,Charlie,delta,Epsilon,gamma");
    m.EmptyTable();
    EXPECT_TRUE(m.IsEmpty());
}

TEST(MemTable, LocateOnTheOrderAndElsewhere)
{
    MemTable m;
    fill(m);
    // Puts the rows in the order Alpha, delta, beta, gamma, Epsilon. Where several rows match, the
    // first in this order is expected: "rp" without regard to case gives beta, while the exact
    // "rp" gives Epsilon.
    m.SortOn("AMT_TYPE;Year;Serv_Date");
    // An empty name means that no row may be found.
    struct Case { const char* fields; QVariantList values; LocateOptions o; const char* name; };
    const Case cases[] = {
        {"AMT_TYPE;Year;Serv_Date", {"RP", 2021, QDate(2021, 7, 1)}, {}, "gamma"},
        {"AMT_TYPE;Year", {"NA", 2021}, {}, "delta"},
        {"AMT_TYPE", {"rp"}, {}, "Epsilon"},
        {"AMT_TYPE", {"rp"}, {.caseInsensitive = true}, "beta"},
        {"Name", {"EPS"}, {.caseInsensitive = true, .partialKey = true}, "Epsilon"},
        {"Year", {1999}, {}, ""},
    };
    for (const Case& c : cases) {
        const bool found = m.Locate(c.fields, c.values, c.o);
        EXPECT_EQ(found, QString(c.name).size() > 0) << c.fields;
        if (found) {
            EXPECT_EQ(m.FieldByName("Name").AsString(), c.name) << c.fields;
        }
    }
}

TEST(MemTable, LoadsATableWithItsStructure)
{
    TestHome home;
    Database db;
    db.Open(home.file("tables.dat"), OpenMode::Shared, "tarvonk", true);
    db.Execute("CREATE TABLE tblTables (TABLENO INTEGER, RECOVERY FLOAT, NYEAR INTEGER, RATE FLOAT)");
    {
        Transaction tx(db);
        // Recoveries 3, 5 and 7 get 4, 6 and 8 years, so each table has 18 rows and the whole 54.
        // The rate encodes its own key.
        for (int t = 1; t <= 3; ++t)
            for (int r = 3; r <= 7; r += 2)
                for (int y = 1; y <= r + 1; ++y)
                    db.Execute("INSERT INTO tblTables VALUES (?,?,?,?)", Params::Positional({t, double(r), y, t * 10.0 + r + y / 100.0}));
        tx.Commit();
    }
    Table tbl(&db, "tblTables");
    tbl.ReadOnly = true;
    tbl.Open();
    // Moves off the first record, so that a load which disturbed the source's position would show.
    tbl.Next();
    MemTable kbm;
    kbm.LoadFromDataSet(tbl, true);
    EXPECT_EQ(tbl.RecNo(), 2);   // the source stays where it was
    EXPECT_EQ(kbm.RecordCount(), tbl.RecordCount());
    kbm.AddIndex("TableNo", "TableNo");
    kbm.AddIndex("Recovery", "Recovery");
    kbm.AddIndex("NYear", "NYear");
    kbm.SetIndexFieldNames("TableNo;Recovery;NYear");
    // The integer 5 has to match a RECOVERY held as a float, and the field names match in spite of
    // their different case.
    ASSERT_TRUE(kbm.Locate("TableNo;Recovery;NYear", {2, 5, 4}));
    // Table 2, recovery 5, year 4: 2 * 10 + 5 + 4 / 100 = 25.04.
    EXPECT_DOUBLE_EQ(kbm.FieldByName("RATE").AsFloat(), 25.04);
    EXPECT_EQ(kbm.FieldByName("RECOVERY").DataType(), FieldType::Float);
    EXPECT_FALSE(kbm.Locate("TableNo;Recovery;NYear", {2, 5, 40}));
}
