// A new row after its post holds what the file stores for it, value and type, as a fresh
// read of the row gives it: the affinities' conversions, NULLs, defaults not written, the
// row id, and what the table's own rules (triggers, conflicts resolved by replacing, strict
// columns) make of it.
#include "platform/data/Database.h"
#include "platform/data/RowBuffer.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace tdb;

namespace {

// A table that shows the row it holds as its cells.
class Peek : public Table
{
public:
    using Table::Table;
    // Returns the row by value, so a row taken here can still be compared after the table has
    // moved on.
    RowBuffer Row() const { return currentRow(); }
};

// Gives a cell as its kind and value for the failure messages, so that an integer 5 and a real 5
// can be told apart there.
QString describe(const RowBuffer& r, int c)
{
    const Cell& x = r.cells[size_t(c)];
    // Indexed by the cell's kind, so the names must stand in the order of the Cell kinds. An
    // absent cell has no value to ask for and is shown with an empty one.
    static const char* kinds[] = {"null", "int", "real", "text", "blob", "absent"};
    const QVariant v = x.kind == Cell::Absent ? QVariant() : r.Variant(c);
    return QStringLiteral("%1 %2").arg(QLatin1String(kinds[x.kind]), v.toString());
}

// One table and one row to post into it. Each schema needs an ID column and must accept a row that
// gives nothing else, because a first row is inserted that way. A column missing from values is
// never touched, whereas one listed with an empty QVariant is set to NULL.
struct Case
{
    const char* name;
    const char* schema;   // statements creating table t (and its rules)
    std::vector<std::pair<const char*, FieldType>> fieldTypes;   // fields of another type than the column's
    std::vector<std::pair<const char*, QVariant>> values;        // set before the post
};

} // namespace

TEST(TableInsertRows, PostedRowIsWhatAFreshReadGives)
{
    // The expected cells are not listed, since the file itself supplies them. SQLite's column
    // affinity decides many: "0042" in an INTEGER column is stored as 42, "12abc" stays text, and
    // 3.0 in a NUMERIC column becomes the integer 3. A REAL column holds 2^60 + 1 as 2^60, because
    // doubles are 256 apart there. INTEGER PRIMARY KEY DESC is no alias of the row id, so that key
    // stays NULL when not given. The ANY column of a strict table converts nothing and keeps 5.0
    // as a real.
    const std::vector<Case> cases = {
        {"figures and texts as written",
         "CREATE TABLE t (ID VARCHAR(10), F FLOAT, I INTEGER, D DATE, M MEMO, B BOOLEAN, C CURRENCY)",
         {},
         {{"ID", "A1"}, {"F", 2.5}, {"I", 7}, {"D", "2024-03-15"}, {"M", "a note"}, {"B", true}, {"C", 12.0}}},
        {"whole figure in a numeric column",
         "CREATE TABLE t (ID VARCHAR(10), N NUMERIC, C CURRENCY, Z FLOAT)",
         {},
         {{"ID", "A2"}, {"N", 3.0}, {"C", -0.0}, {"Z", -0.0}}},
        {"integer into a REAL column",
         "CREATE TABLE t (ID VARCHAR(10), R REAL, N NUMERIC)",
         {{"R", FieldType::LargeInt}, {"N", FieldType::LargeInt}},
         {{"ID", "A3"}, {"R", 5}, {"N", -8}}},
        {"an integer too large for a REAL column to keep exactly",
         "CREATE TABLE t (ID VARCHAR(10), BIG REAL)",
         {{"BIG", FieldType::LargeInt}},
         {{"ID", "A3"}, {"BIG", (qlonglong(1) << 60) + 1}}},
        {"text of digits into an INTEGER column",
         "CREATE TABLE t (ID VARCHAR(10), I INTEGER, R REAL, N NUMERIC)",
         {{"I", FieldType::String}, {"R", FieldType::String}, {"N", FieldType::String}},
         {{"ID", "A4"}, {"I", "0042"}, {"R", " 7 "}, {"N", "1e3"}}},
        {"text that is no number into an INTEGER column",
         "CREATE TABLE t (ID VARCHAR(10), J INTEGER, K INTEGER)",
         {{"J", FieldType::String}, {"K", FieldType::String}},
         {{"ID", "A4"}, {"J", "12abc"}, {"K", "2024-03-15"}}},
        {"figure into a text column",
         "CREATE TABLE t (ID VARCHAR(10), T VARCHAR(20), U TEXT)",
         {{"T", FieldType::Float}, {"U", FieldType::Integer}},
         {{"ID", "A5"}, {"T", 1.5}, {"U", 9}}},
        {"NULLs, and columns nothing is written to",
         "CREATE TABLE t (ID VARCHAR(10), F FLOAT, T VARCHAR(20), I INTEGER DEFAULT NULL, X BLOB)",
         {},
         {{"ID", "A6"}, {"F", QVariant()}, {"T", QVariant()}}},
        {"a column's default not given",
         "CREATE TABLE t (ID VARCHAR(10), T VARCHAR(5) DEFAULT 'N', I INTEGER DEFAULT 7, F FLOAT DEFAULT 0, "
         "G FLOAT DEFAULT (100), S VARCHAR(5) DEFAULT '12', B BOOLEAN DEFAULT FALSE, K INTEGER DEFAULT -3)",
         {},
         {{"ID", "A7"}}},
        {"a default given NULL",
         "CREATE TABLE t (ID VARCHAR(10), T VARCHAR(5) DEFAULT 'N', I INTEGER DEFAULT 7)",
         {},
         {{"ID", "A8"}, {"T", QVariant()}, {"I", QVariant()}}},
        {"a default the file works out",
         "CREATE TABLE t (ID VARCHAR(10), W VARCHAR(20) DEFAULT CURRENT_DATE, V INTEGER DEFAULT (1 + 1), "
         "X BLOB DEFAULT x'0102')",
         {},
         {{"ID", "A9"}}},
        {"the row id's alias not given",
         "CREATE TABLE t (AID INTEGER PRIMARY KEY, ID VARCHAR(10))",
         {},
         {{"ID", "B1"}}},
        {"the row id's alias given",
         "CREATE TABLE t (AID INTEGER PRIMARY KEY, ID VARCHAR(10))",
         {},
         {{"AID", 40}, {"ID", "B2"}}},
        {"an integer key that is not the row id",
         "CREATE TABLE t (AID INTEGER, ID VARCHAR(10), PRIMARY KEY (AID, ID))",
         {},
         {{"ID", "B3"}}},
        {"a descending integer key",
         "CREATE TABLE t (AID INTEGER PRIMARY KEY DESC, ID VARCHAR(10))",
         {},
         {{"ID", "B4"}}},
        {"a trigger changes the new row",
         "CREATE TABLE t (ID VARCHAR(10), I INTEGER, T VARCHAR(10));"
         "CREATE TRIGGER t_new AFTER INSERT ON t BEGIN UPDATE t SET I = I + 1, T = 'set' WHERE rowid = new.rowid; END",
         {},
         {{"ID", "C1"}, {"I", 1}}},
        {"a temporary trigger changes the new row",
         "CREATE TABLE t (ID VARCHAR(10), I INTEGER);"
         "CREATE TEMP TRIGGER t_new AFTER INSERT ON main.t BEGIN UPDATE t SET I = 99 WHERE rowid = new.rowid; END",
         {},
         {{"ID", "C2"}, {"I", 1}}},
        {"a trigger writes another table",
         "CREATE TABLE t (ID VARCHAR(10), I INTEGER); CREATE TABLE log (what VARCHAR(10));"
         "CREATE TRIGGER t_new AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.ID); END",
         {},
         {{"ID", "C3"}, {"I", 2}}},
        {"a NULL replaced by the default",
         "CREATE TABLE t (ID VARCHAR(10), Q INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 3)",
         {},
         {{"ID", "C4"}, {"Q", QVariant()}}},
        {"a strict table's ANY column",
         "CREATE TABLE t (ID TEXT, A ANY, R REAL) STRICT",
         {{"A", FieldType::Float}, {"R", FieldType::LargeInt}},
         {{"ID", "C5"}, {"A", 5.0}, {"R", 6}}},
    };
    // Every case runs twice, with the post on its own and inside an open transaction, each time on
    // a new file.
    for (const bool inTransaction : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1%2").arg(QLatin1String(c.name), inTransaction ? " (in a transaction)" : "")
                             .toStdString());
            TestHome home;
            Database db;
            db.Open(home.file("insert.ozra"), OpenMode::Shared, {}, true);
            db.Execute(QString::fromLatin1(c.schema));
            db.Execute("CREATE TABLE IF NOT EXISTS t_other (x INTEGER); INSERT INTO t_other VALUES (1)");
            // The row is posted into a table that holds rows already.
            db.Execute("INSERT INTO t (ID) VALUES ('first')");
            Peek t(&db, "t");
            // The fields are created before Open, with types that may differ from the column's.
            // That is how a value of another type reaches the column, such as a string field
            // writing to an INTEGER column.
            for (const auto& [name, type] : c.fieldTypes)
                t.CreateField(QLatin1String(name), type);
            t.Open();
            // Empty when the case runs without a transaction. Otherwise it spans the append, the
            // post and the walk away and back, so both rows taken from t are read before the
            // commit.
            std::unique_ptr<Transaction> tx;
            if (inTransaction)
                tx = std::make_unique<Transaction>(db);
            t.Append();
            // Only the listed fields are set; the others are left for the file to fill with a
            // default, a NULL or the row id.
            for (const auto& [name, value] : c.values)
                t.FieldByName(QLatin1String(name)).SetValue(value);
            t.Post();
            // Taken straight after the post, before any move could make the table read the row
            // again. This is where a trigger's change or a default would be missing if the table
            // merely kept what was typed.
            const RowBuffer posted = t.Row();
            const Bookmark bm = t.GetBookmark();
            // Away and back: the row kept for it.
            t.First();
            t.GotoBookmark(bm);
            const RowBuffer kept = t.Row();
            if (tx)
                tx->Commit();

            // A second table object has none of the rows t holds, so its row comes from the file.
            // It needs the same field types as t, or the values compared at the end would differ
            // by type alone.
            Peek fresh(&db, "t");
            for (const auto& [name, type] : c.fieldTypes)
                fresh.CreateField(QLatin1String(name), type);
            fresh.Open();
            // The bookmark was taken from t and finds the same row here, which the comparison
            // relies on.
            fresh.GotoBookmark(bm);
            const RowBuffer stored = fresh.Row();
            // Stops the test if the counts differ, because the loop uses one column index for both
            // rows.
            ASSERT_EQ(posted.cells.size(), stored.cells.size());
            // Each column is compared twice with the stored row, once as it was after the post and
            // once after the walk, so a failure tells which of the two went wrong.
            for (int col = 0; col < int(stored.cells.size()); ++col) {
                const QString name = fresh.FieldAt(col).FieldName();
                EXPECT_TRUE(SameStoredCell(posted, stored, col))
                    << name.toStdString() << ": posted " << describe(posted, col).toStdString() << ", stored "
                    << describe(stored, col).toStdString();
                EXPECT_TRUE(SameStoredCell(kept, stored, col))
                    << name.toStdString() << ": kept " << describe(kept, col).toStdString() << ", stored "
                    << describe(stored, col).toStdString();
                // Both tables still stand on the new row, so this compares what a caller gets
                // through the fields, on top of the raw cells.
                EXPECT_EQ(t.FieldByName(name).Value(), fresh.FieldByName(name).Value()) << name.toStdString();
            }
            fresh.Close();
            t.Close();
        }
}
