// A field's stored bytes read in place: the text or blob of the current row as the file
// holds it, and nothing for numbers, nulls or a value the edit buffer holds.
#include "platform/data/Database.h"
#include "platform/data/Table.h"
#include "support/StoredView.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace tdb;

namespace {

TEST(FieldStoredBytes, GivesTheStoredTextOfTheCurrentRowOnly)
{
    TestHome home;
    Database db;
    db.Open(home.file("bytes.ozra"), OpenMode::Shared, {}, true);
    db.Execute("CREATE TABLE t (AID INTEGER PRIMARY KEY, NAME VARCHAR(20), SERV_DATE DATE, COST FLOAT)");
    db.Execute("INSERT INTO t (NAME, SERV_DATE, COST) VALUES ('Desk', '2024-03-05', 12.5), (NULL, NULL, 0)");
    Table t(&db, "t");
    t.Open();
    Field& name = t.FieldByName("NAME");
    Field& serv = t.FieldByName("SERV_DATE");
    Field& cost = t.FieldByName("COST");

    EXPECT_EQ(StoredView(name), "Desk");
    EXPECT_EQ(StoredView(serv), "2024-03-05");
    EXPECT_EQ(StoredView(cost), "<none>");

    // An edited value lives in the edit buffer, not in the stored row.
    t.Edit();
    serv.SetAsDate(QDate(2025, 1, 2));
    EXPECT_EQ(StoredView(serv), "<none>");
    EXPECT_EQ(StoredView(name), "Desk");
    t.Post();
    EXPECT_EQ(StoredView(serv), "2025-01-02");

    t.Next();
    EXPECT_EQ(StoredView(name), "<none>");
    EXPECT_EQ(StoredView(serv), "<none>");
}

} // namespace
