// The record copier over a real file: appended and keyed rows, field lists, nulls, limits, errors.
#include "store/uCopyRecords.h"

#include "platform/data/Database.h"
#include "platform/data/MemTable.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tdb;

namespace {

struct Staged
{
    const char* id;
    const char* descript; // nullptr: null
    const char* cost;     // text in the staging table, a number in the target
};

class CopyRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("Copy.ozra"), OpenMode::Shared, QString(), true);
        db.Execute("create table tblAssets (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10) NOT NULL, "
                   "DESCRIPT VARCHAR(20), COST_TAX FLOAT, SERV_DATE DATE)");
        target.Open();
        source.AddFieldDef("AID", FieldType::Integer);
        source.AddFieldDef("ASSET_ID", FieldType::String, 10);
        source.AddFieldDef("descript", FieldType::String, 40);
        source.AddFieldDef("COST_TAX", FieldType::String, 20);
        source.AddFieldDef("Unknown", FieldType::String, 20);
        source.CreateTable();
    }

    void Stage(std::initializer_list<Staged> rows)
    {
        for (const Staged& r : rows) {
            source.Append();
            if (r.id)
                source.FieldByName("ASSET_ID").SetAsString(r.id);
            if (r.descript)
                source.FieldByName("descript").SetAsString(r.descript);
            source.FieldByName("COST_TAX").SetAsString(r.cost);
            source.Post();
        }
        source.First();
    }

    QString Rows()
    {
        QStringList out;
        target.Refresh();
        for (target.First(); !target.Eof(); target.Next())
            out << target.FieldByName("ASSET_ID").AsString() + "|" + target.FieldByName("DESCRIPT").AsString() + "|" +
                       target.FieldByName("COST_TAX").AsString();
        return out.join(";");
    }

    TestHome home;
    Database db;
    Table target{&db, "tblAssets"};
    MemTable source;
};

TEST_F(CopyRecords, AppendsTrimmedRowsFromTheCurrentOneWithProgress)
{
    Stage({{"A1", " Lathe ", "100.5"}, {"A2", nullptr, "7"}, {"A3", "Press", "12"}});
    source.Next(); // from the current row onward
    std::vector<int> progress;
    EXPECT_EQ(CopyDatasetRecords(&source, &target, 0, {}, {}, false, [&](int p) { progress.push_back(p); }, false), 2);
    EXPECT_EQ(Rows(), "A2||7;A3|Press|12");
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));

    source.First();
    EXPECT_EQ(CopyDatasetRecords(&source, &target, 1, {}, {}, false, {}, false), 1) << "at most one row";
    EXPECT_EQ(Rows(), "A2||7;A3|Press|12;A1|Lathe|100.5");
    EXPECT_EQ(CopyDatasetRecords(&target, &target, 0, {}, {}, false, {}, false), 0);
    EXPECT_EQ(CopyDatasetRecords(nullptr, &target, 0, {}, {}, false, {}, false), 0);
}

TEST_F(CopyRecords, AKeyEditsTheMatchingRowAndAFieldListLimitsTheColumns)
{
    Stage({{"O'NEIL", "Truck", "100"}, {"B7", "Desk", "5"}});
    ASSERT_EQ(CopyDatasetRecords(&source, &target, 0, {}, {}, false, {}, false), 2);

    source.First();
    source.Edit();
    source.FieldByName("ASSET_ID").SetAsString("o'neil ");
    source.FieldByName("descript").Clear();
    source.FieldByName("COST_TAX").SetAsString("250");
    source.Post();
    source.Next();
    source.Edit();
    source.FieldByName("ASSET_ID").SetAsString("NEW1");
    source.Post();
    source.First();
    // Only the cost is written; the key row keeps its own ID and its description (null left alone).
    EXPECT_EQ(CopyDatasetRecords(&source, &target, 0, "ASSET_ID", "cost_tax, ASSET_ID", false, {}, false), 2);
    EXPECT_EQ(Rows(), "O'NEIL|Truck|250;B7|Desk|5;NEW1||5");

    // Clearing on null empties the description of the keyed row.
    source.First();
    EXPECT_EQ(CopyDatasetRecords(&source, &target, 1, "ASSET_ID", {}, true, {}, false), 1);
    EXPECT_EQ(Rows(), "O'NEIL||250;B7|Desk|5;NEW1||5");
}

TEST_F(CopyRecords, ARowThatCannotBePostedFailsOrIsPassedOver)
{
    Stage({{"C1", "ok", "1"}, {nullptr, "no id", "2"}, {"C3", "ok", "3"}});
    EXPECT_THROW(CopyDatasetRecords(&source, &target, 0, {}, {}, false, {}, false), EngineError);
    EXPECT_EQ(target.State(), DataSetState::Browse) << "the failed row is not left pending";
    EXPECT_EQ(Rows(), "C1|ok|1");

    source.First();
    source.Next();
    EXPECT_EQ(CopyDatasetRecords(&source, &target, 0, {}, {}, false, {}, true), 2);
    EXPECT_EQ(Rows(), "C1|ok|1;C3|ok|3");
}

} // namespace

TEST_F(CopyRecords, AMatchedCopierCopiesRowByRowAsTheCopyOfEachRowDoes)
{
    // The same staged rows copied one at a time: by a copy per row, and by one copier whose
    // fields were matched once, into two tables alike. The source's AID goes in while the
    // target is empty and is left to the table after that, both ways.
    db.Execute("create table tblCopies (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10) NOT NULL, "
               "DESCRIPT VARCHAR(20), COST_TAX FLOAT, SERV_DATE DATE)");
    Table copies{&db, "tblCopies"};
    copies.Open();
    Stage({{"A1", " Lathe ", "100.5"}, {"A2", nullptr, "7"}, {"A3", "Press", "12"}, {"a1", "Again", "3"}});
    int aid = 50;   // not what the tables would give
    for (source.First(); !source.Eof(); source.Next()) {
        source.Edit();
        source.FieldByName("AID").SetAsInteger(aid++);
        source.Post();
    }
    struct Run
    {
        const char* key;
        const char* fields;
    };
    for (const Run& run : {Run{"", ""}, Run{"", "asset_id,COST_TAX,AID"}, Run{"ASSET_ID", "ASSET_ID,DESCRIPT"}}) {
        SCOPED_TRACE(run.fields);
        db.Execute("delete from tblAssets");
        db.Execute("delete from tblCopies");
        target.Refresh();
        copies.Refresh();
        source.First();
        for (; !source.Eof(); source.Next())
            ASSERT_EQ(CopyDatasetRecords(&source, &target, 1, run.key, run.fields, false, {}, false), 1);
        source.First();
        TRecordCopier copier(&source, &copies, run.key, run.fields);
        for (; !source.Eof(); source.Next())
            ASSERT_EQ(copier.Copy(1, false, {}, false), 1);
        EXPECT_EQ(db.Rows("select * from tblCopies order by AID"), db.Rows("select * from tblAssets order by AID"));
        EXPECT_GE(db.ScalarValue("select count(*) from tblCopies").toInt(), 3);
    }
}

// Figures copied from a staging table's float columns are stored, and shown by the target
// after each post, as a fresh read of the file gives them: whole numbers the column holds as
// integers, fractions to the last bit, text the column could not make a number of (read as
// zero), and a null that leaves the target's default alone.
TEST_F(CopyRecords, FiguresAreStoredAndShownAsAFreshReadGivesThem)
{
    db.Execute("create table tblStage (ASSET_ID VARCHAR(10), COST_TAX FLOAT, BUS_TAX FLOAT, LIFE INTEGER)");
    db.Execute("create table tblFigures (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10), COST_TAX FLOAT, "
               "BUS_TAX FLOAT DEFAULT 100, LIFE FLOAT)");
    struct Case
    {
        const char* id;
        QVariant cost, bus, life;   // as the staging table is given them
        QString stored;             // typeof and value of each target column, as SQLite reads them
    };
    const std::vector<Case> cases = {
        {"int", 5, 7, 3, "real:5.0|real:7.0|real:3.0"},
        {"fraction", 0.1 + 0.2, 2.5, QVariant(), "real:0.3|real:2.5|null:"},
        {"digits", QString("1500"), QString(" 12 "), QString("8"), "real:1500.0|real:12.0|real:8.0"},
        {"text", QString("abc"), QString("1,5"), 2, "real:0.0|real:0.0|real:2.0"},
        {"nulls", QVariant(), QVariant(), QVariant(), "null:|real:100.0|null:"},
        {"large", 1e300, -0.0, -4, "real:1.0e+300|real:0.0|real:-4.0"},
    };
    for (const Case& c : cases)
        db.Execute("insert into tblStage values (?, ?, ?, ?)", Params::Positional({c.id, c.cost, c.bus, c.life}));
    Table stage(&db, "tblStage");
    stage.Open();
    Table figures(&db, "tblFigures");
    figures.Open();
    TRecordCopier copier(&stage, &figures, QString(), QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(copier.Copy(1, false, {}, false), 1);
        const qint64 aid = figures.FieldByName("AID").AsInteger();
        EXPECT_EQ(db.ScalarValue("select typeof(COST_TAX) || ':' || coalesce(COST_TAX, '') || '|' || typeof(BUS_TAX) || "
                                 "':' || coalesce(BUS_TAX, '') || '|' || typeof(LIFE) || ':' || coalesce(LIFE, '') "
                                 "from tblFigures where AID = ?",
                                 Params::Positional({aid}))
                      .toString(),
                  c.stored);
        Table fresh(&db, "tblFigures");
        fresh.Open();
        ASSERT_TRUE(fresh.Locate("AID", aid));
        for (const char* column : {"COST_TAX", "BUS_TAX", "LIFE"}) {
            SCOPED_TRACE(column);
            const Field& shown = figures.FieldByName(column);
            const Field& read = fresh.FieldByName(column);
            EXPECT_EQ(shown.IsNull(), read.IsNull());
            EXPECT_EQ(shown.Value(), read.Value());
            EXPECT_EQ(std::signbit(shown.AsFloat()), std::signbit(read.AsFloat()));
        }
        stage.Next();
    }
}
