// Datasets over real files: states and events, post/cancel/abort, error handlers,
// fields, master/detail, filters, locate, bookmarks, indexes and ranges, queries.
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tdb;

namespace {

// Gives each test a fresh file with four assets and three notes. The AIDs run 1 to 4 as A1, b2,
// C3, a4, while the case-insensitive order is A1, a4, b2, C3, so a test can tell row-id order from
// index order. Changing these rows breaks counts and positions in many tests below.
class DataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Open(home.file("company.ozra"), OpenMode::Shared, {}, true);
        // The indexes are named table_index, which is how SetIndexName("ASSET_ID") finds
        // tblAssets_ASSET_ID. The declared lengths 10 and 12 become the field sizes that later
        // tests cut against. NOCASE on the unique index makes "c3" collide with "C3".
        db.Execute(
            "CREATE TABLE tblAssets (AID INTEGER PRIMARY KEY, ASSET_ID VARCHAR(10) NOT NULL, DESCRIPT VARCHAR(12),"
            " SERV_DATE DATE, COST_TAX FLOAT DEFAULT 0, TABLES LOGICAL DEFAULT 0, AGROUP VARCHAR(10));"
            "CREATE UNIQUE INDEX tblAssets_ASSET_ID ON tblAssets (ASSET_ID COLLATE NOCASE);"
            "CREATE TABLE tblNotes (AID INTEGER PRIMARY KEY, Asset_ID VARCHAR(10), NOTE VARCHAR(40));"
            "CREATE INDEX tblNotes_Asset_ID ON tblNotes (Asset_ID COLLATE NOCASE)");
        const char* rows[][5] = {{"A1", "Desk", "2020-01-15", "100", "Office"}, {"b2", "Chair", "2021-06-30", "20.5", "Office"},
                                 {"C3", "Truck", "2019-03-01", "30000", "Fleet"}, {"a4", "Laptop", "2022-11-11", "1500", "IT"}};
        for (auto& r : rows)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, AGROUP) VALUES (?,?,?,?,?)",
                       Params::Positional({r[0], r[1], r[2], QString(r[3]).toDouble(), r[4]}));
        // 'A1' and 'a1' belong to the same asset under the NOCASE index, so A1 has two notes, C3
        // one and the others none.
        db.Execute("INSERT INTO tblNotes (Asset_ID, NOTE) VALUES ('A1', 'one'), ('a1', 'two'), ('C3', 'three')");
    }

    // Members are destroyed in reverse order, so the database closes before the TestHome holding
    // its file goes away.
    TestHome home;
    Database db;
};

// Each handler appends its own event name to log. The handlers keep a reference to the caller's
// vector, so it must live as long as events can fire; the name is copied as a pointer to a
// literal.
void record(DataSet& ds, std::vector<std::string>& log)
{
    auto on = [&log](const char* n) { return [&log, n](DataSet&) { log.push_back(n); }; };
    ds.BeforeOpen = on("BeforeOpen");
    ds.AfterOpen = on("AfterOpen");
    ds.BeforeClose = on("BeforeClose");
    ds.AfterClose = on("AfterClose");
    ds.BeforeInsert = on("BeforeInsert");
    ds.AfterInsert = on("AfterInsert");
    ds.BeforeEdit = on("BeforeEdit");
    ds.AfterEdit = on("AfterEdit");
    ds.BeforePost = on("BeforePost");
    ds.AfterPost = on("AfterPost");
    ds.BeforeCancel = on("BeforeCancel");
    ds.AfterCancel = on("AfterCancel");
    ds.BeforeDelete = on("BeforeDelete");
    ds.AfterDelete = on("AfterDelete");
    ds.BeforeScroll = on("BeforeScroll");
    ds.AfterScroll = on("AfterScroll");
    ds.BeforeRefresh = on("BeforeRefresh");
    ds.AfterRefresh = on("AfterRefresh");
    ds.OnNewRecord = on("OnNewRecord");
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& x : v)
        s += (s.empty() ? "" : ",") + x;
    return s;
}

// A field is found by its name in any letter case, as SQLite matches column names: ASCII
// letters fold, and so do the others as Unicode folds them (the long s as s, the Kelvin sign
// as k); a name differing in anything else, or in length, finds nothing.
TEST_F(DataSetTest, FieldsAreFoundByTheirNameInAnyCase)
{
    db.Execute(QString::fromUtf8("CREATE TABLE tblNames (SIZE INTEGER, \"Größe\" TEXT, KEY_ID TEXT, Asset_ID TEXT, "
                                 "\"ÉTÉ\" TEXT)"));
    Table t(&db, "tblNames");
    t.Open();
    struct Case
    {
        QString asked;
        const char* found;   // the field's declared name; null: none
    };
    // Folding is one letter to one letter: the long s matches S, but ß is not spelled out as SS,
    // so "GROSSE" misses "Größe". The trailing space in "ASSET_ID " counts as a character and is
    // not trimmed.
    const std::vector<Case> cases = {
        {"SIZE", "SIZE"},
        {"size", "SIZE"},
        {"sIzE", "SIZE"},
        {QString::fromUtf8("\u017FIZE"), "SIZE"},   // long s
        {QString::fromUtf8("\u212AEY_ID"), "KEY_ID"},   // Kelvin sign
        {QString::fromUtf8("Größe"), "Größe"},
        {QString::fromUtf8("GRÖßE"), "Größe"},
        {QString::fromUtf8("größe"), "Größe"},
        {QString::fromUtf8("été"), "ÉTÉ"},
        {"asset_id", "Asset_ID"},
        {"ASSET_ID", "Asset_ID"},
        {"ASSET_IE", nullptr},
        {"ASSET_I", nullptr},
        {"ASSET_ID ", nullptr},
        {"SIZ", nullptr},
        {"SIZ_", nullptr},
        {QString::fromUtf8("GROSSE"), nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        Field* f = t.FindField(c.asked);
        if (!c.found) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FieldName(), QString::fromUtf8(c.found));
        // Both lookups must give the same Field object, not merely an equal one, because callers
        // keep references to it.
        EXPECT_EQ(&t.FieldByName(c.asked), f);
        // True for pure ASCII names only, the ones the Latin-1 overload is tried with. For "Größe"
        // the ö is one byte in Latin-1 and two in UTF-8, so the arrays differ; a long s has no
        // Latin-1 form and differs too.
        if (c.asked.size() == qsizetype(c.asked.toLatin1().size()) && c.asked.toLatin1() == c.asked.toUtf8())
            EXPECT_EQ(t.FindField(QLatin1String(c.asked.toLatin1())), f);
    }
}

} // namespace

TEST_F(DataSetTest, OperationsFireTheirEventsInOrder)
{
    Table t(&db, "tblAssets");
    std::vector<std::string> log;
    record(t, log);
    struct Step { const char* name; std::function<void()> op; const char* events; DataSetState state; };
    // The steps run on one table and build on each other. Next reaches b2, which becomes the
    // Armchair; Z9 is appended, edited and posted by the move to the first row; the untouched edit
    // of A1 is cancelled by Last, which lands on Z9 again; so the delete removes Z9 and the four
    // fixture rows remain.
    const Step steps[] = {
        {"open", [&] { t.Open(); }, "BeforeOpen,AfterOpen,AfterScroll", DataSetState::Browse},
        {"next", [&] { t.Next(); }, "BeforeScroll,AfterScroll", DataSetState::Browse},
        {"edit", [&] { t.Edit(); }, "BeforeEdit,AfterEdit", DataSetState::Edit},
        {"post", [&] { t.FieldByName("DESCRIPT").SetAsString("Armchair"); t.Post(); }, "BeforePost,AfterPost", DataSetState::Browse},
        {"insert", [&] { t.Insert(); }, "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll", DataSetState::Insert},
        {"cancel", [&] { t.Cancel(); }, "BeforeCancel,AfterCancel", DataSetState::Browse},
        {"append+post", [&] { t.Append(); t.FieldByName("ASSET_ID").SetAsString("Z9"); t.Post(); },
         "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll,BeforePost,AfterPost", DataSetState::Browse},
        {"edit+move posts", [&] { t.Edit(); t.FieldByName("DESCRIPT").SetAsString("x"); t.First(); },
         "BeforeEdit,AfterEdit,BeforePost,AfterPost,BeforeScroll,AfterScroll", DataSetState::Browse},
        {"untouched edit+move cancels", [&] { t.Edit(); t.Last(); }, "BeforeEdit,AfterEdit,BeforeCancel,AfterCancel,BeforeScroll,AfterScroll", DataSetState::Browse},
        {"delete", [&] { t.Delete(); }, "BeforeDelete,BeforeScroll,AfterDelete,AfterScroll", DataSetState::Browse},
        {"refresh", [&] { t.Refresh(); }, "BeforeRefresh,AfterRefresh", DataSetState::Browse},
        {"close", [&] { t.Close(); }, "BeforeClose,AfterClose", DataSetState::Inactive},
    };
    for (const Step& s : steps) {
        // Cleared before each step, so the comparison covers the events of that operation alone.
        log.clear();
        s.op();
        EXPECT_EQ(joined(log), s.events) << s.name;
        EXPECT_EQ(t.State(), s.state) << s.name;
    }
    EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets").toInt(), 4);  // one appended, one deleted
    EXPECT_EQ(db.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID = 'b2'").toString(), "Armchair");
}

TEST_F(DataSetTest, AbortCancelsSilentlyAndHandlersAreDetachable)
{
    Table t(&db, "tblAssets");
    t.Open();
    int posts = 0;
    // Counts before it decides, so an aborted post is counted too.
    t.BeforePost = [&](DataSet& ds) {
        ++posts;
        if (ds.FieldByName("DESCRIPT").AsString().isEmpty())
            Abort();
    };
    t.Edit();
    t.FieldByName("DESCRIPT").Clear();
    EXPECT_THROW(t.Post(), AbortError);
    EXPECT_EQ(t.State(), DataSetState::Edit);   // the edit stays for the user to correct
    t.Cancel();
    EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), "Desk");
    // Detach, run, re-attach: the saved handler is the same object.
    DataSetEvent saved = t.BeforePost;
    // With no handler attached, the same empty DESCRIPT that was refused above goes through and is
    // stored as null.
    t.BeforePost = nullptr;
    t.Edit();
    t.FieldByName("DESCRIPT").Clear();
    t.Post();
    EXPECT_TRUE(t.FieldByName("DESCRIPT").IsNull());
    t.BeforePost = saved;
    t.Edit();
    t.FieldByName("DESCRIPT").SetAsString("Back");
    t.Post();
    // The aborted post and the last one; the post made while the handler was detached is missing
    // from the count.
    EXPECT_EQ(posts, 2);
}

TEST_F(DataSetTest, PostErrorHandlerChoosesFailAbortOrRetry)
{
    Table t(&db, "tblAssets");
    t.Open();
    struct Case { DataAction action; bool throwsEngine; bool throwsAbort; const char* stored; };
    // Fail lets the engine's error reach the caller, Abort turns it into an AbortError, and Retry
    // runs the post again after the handler has mended the value. Retry comes last because it
    // really renames A1 to NEW.
    const Case cases[] = {{DataAction::Fail, true, false, "C3"}, {DataAction::Abort, false, true, "C3"}, {DataAction::Retry, false, false, "NEW"}};
    for (const Case& c : cases) {
        int calls = 0;
        int seenCode = 0;
        t.OnPostError = [&](DataSet& ds, const std::exception& e, DataAction& a) {
            ++calls;
            // The handler gets a plain std::exception, so the code is available only after a cast
            // to EngineError.
            if (auto* ee = dynamic_cast<const EngineError*>(&e))
                seenCode = ee->ErrorCode();
            a = c.action;
            if (c.action == DataAction::Retry)
                ds.FieldByName("ASSET_ID").SetAsString("NEW");  // mend, then try again
        };
        t.First();
        t.Edit();
        t.FieldByName("ASSET_ID").SetAsString("c3");  // unique, case-insensitive: taken by C3
        bool engine = false, abort = false;
        try {
            t.Post();
        } catch (const EngineError&) {
            engine = true;
        } catch (const AbortError&) {
            abort = true;
        }
        EXPECT_EQ(engine, c.throwsEngine);
        EXPECT_EQ(abort, c.throwsAbort);
        // One call even for Retry: the second attempt succeeds with "NEW", so the handler is not
        // asked again.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seenCode, code::ConstraintViolated);
        // After Fail or Abort the row is still being edited with "c3" in it. Without the cancel,
        // the next case's First would try to post it again.
        t.Cancel();
        EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets where ASSET_ID = ?", Params::Positional({c.stored})).toInt(), 1);
    }
}

TEST_F(DataSetTest, AMissingRequiredValueReachesThePostErrorHandler)
{
    Table t(&db, "tblAssets");
    t.Open();
    // The column itself allows null, so a refusal can come only from this flag. It is reported
    // with the same code as a constraint of the file and through the same handler.
    t.FieldByName("DESCRIPT").Required = true;
    int seenCode = 0;
    t.OnPostError = [&](DataSet& ds, const std::exception& e, DataAction& a) {
        if (auto* ee = dynamic_cast<const EngineError*>(&e))
            seenCode = ee->ErrorCode();
        // Retry checks the row again, so the handler has to fill the field before asking for it;
        // otherwise the same error would come back.
        ds.FieldByName("DESCRIPT").SetAsString("mended");
        a = DataAction::Retry;
    };
    t.First();
    t.Edit();
    t.FieldByName("DESCRIPT").Clear();
    t.Post();
    EXPECT_EQ(seenCode, code::ConstraintViolated);
    EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), "mended");
}

// A field made required (or not) between two posts of an open table counts from the next post.
TEST_F(DataSetTest, RequiredSetBetweenPostsCountsFromTheNextPost)
{
    Table t(&db, "tblAssets");
    t.Open();
    t.First();
    // Posts an empty DESCRIPT and gives 0 or the error code. On failure it cancels, leaving the
    // table in browse state for the next call.
    auto postEmpty = [&] {
        t.Edit();
        t.FieldByName("DESCRIPT").Clear();
        try {
            t.Post();
        } catch (const EngineError& e) {
            t.Cancel();
            return e.ErrorCode();
        }
        return 0;
    };
    EXPECT_EQ(postEmpty(), 0);
    t.FieldByName("DESCRIPT").Required = true;
    // The first post already stored null, so this one changes nothing, and it is refused all the
    // same: the flag is checked against the value, not against a change.
    EXPECT_EQ(postEmpty(), code::ConstraintViolated);
    t.FieldByName("DESCRIPT").Required = false;
    EXPECT_EQ(postEmpty(), 0);
}

TEST_F(DataSetTest, FieldsConvertAndEnforceSizes)
{
    Table t(&db, "tblAssets");
    // Calculated fields have no column in the file; they are declared before Open and filled by
    // OnCalcFields, here with twice COST_TAX: 100 gives 200.
    Field& calc = t.CreateField("COST_X2", FieldType::Float, 0, FieldKind::Calculated);
    t.OnCalcFields = [](DataSet& ds) { ds.FieldByName("COST_X2").SetAsFloat(ds.FieldByName("cost_tax").AsFloat() * 2); };
    t.Open();
    Field& id = t.FieldByName("asset_id");   // case-insensitive
    EXPECT_EQ(&id, &t.FieldByName("ASSET_ID"));
    EXPECT_EQ(id.Size(), 10);
    EXPECT_EQ(t.FieldByName("SERV_DATE").DataType(), FieldType::Date);
    EXPECT_EQ(t.FieldByName("TABLES").DataType(), FieldType::Boolean);
    EXPECT_EQ(t.FieldByName("AID").DataType(), FieldType::AutoInc);
    EXPECT_EQ(t.FieldByName("SERV_DATE").AsString(), "1/15/2020");
    EXPECT_EQ(t.FieldByName("SERV_DATE").AsDate(), QDate(2020, 1, 15));
    EXPECT_DOUBLE_EQ(calc.AsFloat(), 200);
    // Currency counts ten-thousandths, so 100 is 1,000,000 units.
    EXPECT_EQ(t.FieldByName("COST_TAX").AsCurrency(), Currency::FromUnits(1000000));
    EXPECT_THROW(t.FieldByName("NOPE"), EngineError);
    EXPECT_EQ(t.FindField("NOPE"), nullptr);
    // Fields can be set only while the row is being edited or inserted; outside that state a set
    // throws and changes nothing.
    EXPECT_THROW(id.SetAsString("x"), EngineError);  // not in edit mode

    t.Edit();
    t.FieldByName("DESCRIPT").SetAsString("A very long description");
    // The cut happens when the value is set, not at the post, and keeps the space that is the
    // twelfth character.
    EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), "A very long ");  // 12 characters
    t.FieldByName("SERV_DATE").SetAsString("7/4/2023");
    t.FieldByName("TABLES").SetAsBoolean(true);
    t.FieldByName("COST_TAX").SetAsCurrency(Currency::FromDouble(12.3456));
    // Doubled from the new 12.3456 before anything is posted, so the calculation works on the edit
    // buffer.
    EXPECT_DOUBLE_EQ(calc.AsFloat(), 24.6912);  // recalculated on change
    // A text that is no number throws and leaves the former value, which is why 12.3456 is what
    // gets stored below.
    EXPECT_THROW(t.FieldByName("COST_TAX").SetAsString("abc"), EngineError);
    t.Post();
    // Dates are stored as ISO text and booleans as 0 or 1, whatever form the field shows:
    // "7/4/2023" was entered and 2023-07-04 is in the file.
    const auto row = db.Rows("select DESCRIPT, SERV_DATE, TABLES, COST_TAX from tblAssets where ASSET_ID = 'A1'")[0];
    EXPECT_EQ(row[0].toString(), "A very long ");
    EXPECT_EQ(row[1].toString(), "2023-07-04");
    EXPECT_EQ(row[2].toInt(), 1);
    EXPECT_DOUBLE_EQ(row[3].toDouble(), 12.3456);
    EXPECT_EQ(t.FieldByName("TABLES").AsString(), "True");

    // New rows start with the column defaults; a cleared date is null.
    t.Append();
    // These come from the DEFAULT clauses of the table, already visible before the row is posted.
    EXPECT_EQ(t.FieldByName("TABLES").AsBoolean(), false);
    EXPECT_FALSE(t.FieldByName("COST_TAX").IsNull());
    t.FieldByName("ASSET_ID").SetAsString("N1");
    t.FieldByName("SERV_DATE").Clear();
    t.Post();
    EXPECT_TRUE(t.FieldByName("SERV_DATE").IsNull());
    EXPECT_FALSE(t.FieldByName("SERV_DATE").AsDate().isValid());
    EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), "N1");
}

TEST_F(DataSetTest, RunTimeFieldsAttachAcrossReopen)
{
    db.Execute("ALTER TABLE tblAssets ADD COLUMN IDAlphaNum BYTE");
    Table t(&db, "tblAssets");
    // Created while the table is closed, the field is tied to its column by name at Open, ignoring
    // case. Open uses this very object, keeping its type and Name, and makes no second one.
    Field& f = t.CreateField("IDAlphaNum", FieldType::Word);
    f.Name = "tblClient_IDAlphaNum";
    t.Open();
    EXPECT_EQ(&t.FieldByName("IDALPHANUM"), &f);
    Field* cached = &t.FieldByName("DESCRIPT");
    t.Close();
    t.Open();
    EXPECT_EQ(&t.FieldByName("DESCRIPT"), cached);  // cached field references stay valid
    EXPECT_EQ(cached->AsString(), "Desk");
    t.Close();
    // A data field with no matching column makes the whole Open fail, not just the access to that
    // field.
    t.CreateField("MISSING_COL", FieldType::String, 5);
    EXPECT_THROW(t.Open(), EngineError);
}

TEST_F(DataSetTest, IndexesRangesLocateAndBookmarks)
{
    Table t(&db, "tblAssets");
    t.AddIndex("GROUP", "AGROUP", {.caseInsensitive = true});
    t.AddIndex("SERV_DATE", "SERV_DATE");
    bool haveGroup = false;
    for (const IndexDef& d : t.IndexDefs())
        if (d.name == "GROUP") {
            haveGroup = true;
            // The index's name in the file carries the table's name in front, since SQLite index
            // names are shared by all tables of a database; "GROUP" alone is what the table's own
            // methods use.
            EXPECT_EQ(d.sqlName, "tblAssets_GROUP");
            EXPECT_TRUE(d.caseInsensitive);
            EXPECT_FALSE(d.unique);
            EXPECT_EQ(d.fields, QStringList{"AGROUP"});
        }
    EXPECT_TRUE(haveGroup);
    EXPECT_THROW(t.AddIndex("BAD", "NO_SUCH_FIELD"), EngineError);

    t.SetIndexName("ASSET_ID");
    t.Open();
    // Walks the whole table and so leaves the cursor at the end; callers that need a position must
    // set it afterwards.
    auto order = [&] {
        QStringList ids;
        for (t.First(); !t.Eof(); t.Next())
            ids << t.FieldByName("ASSET_ID").AsString();
        return ids.join(",");
    };
    EXPECT_EQ(order(), "A1,a4,b2,C3");
    t.SetIndexName("SERV_DATE");
    // By date: 2019 C3, 2020 A1, 2021 b2, 2022 a4.
    EXPECT_EQ(order(), "C3,A1,b2,a4");
    t.SetIndexFieldNames("AGROUP;ASSET_ID");
    // Fleet, IT, then the two Office rows by ASSET_ID. The table stays open while its order is
    // switched.
    EXPECT_EQ(order(), "C3,a4,A1,b2");
    t.SetIndexName("GROUP");
    // Both ends belong to the range, so equal ends select one group. "office" finds "Office"
    // because the GROUP index ignores case.
    t.SetRange({"office"}, {"office"});
    EXPECT_EQ(t.RecordCount(), 2);
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 4);

    struct L { const char* fields; QVariantList values; LocateOptions o; bool found; const char* id; };
    // Without options the match is exact in case and length. "lap" finds "Laptop" only with both
    // options: the partial key alone still minds the capital L. Several fields are separated by
    // semicolons and take one value each, in the same order.
    const L cases[] = {
        {"ASSET_ID", {"c3"}, {.caseInsensitive = true}, true, "C3"},
        {"ASSET_ID", {"c3"}, {}, false, ""},
        {"DESCRIPT", {"lap"}, {.caseInsensitive = true, .partialKey = true}, true, "a4"},
        {"DESCRIPT", {"lap"}, {.partialKey = true}, false, ""},
        {"AGROUP;DESCRIPT", {"Office", "Chair"}, {}, true, "b2"},
        {"SERV_DATE", {QDate(2019, 3, 1)}, {}, true, "C3"},
        {"COST_TAX", {20.5}, {}, true, "b2"},
    };
    for (const L& c : cases) {
        // Puts each case at the same starting row, so no result depends on where the previous
        // search stopped.
        t.First();
        EXPECT_EQ(t.Locate(c.fields, c.values, c.o), c.found) << c.fields;
        if (c.found) {
            EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), c.id);
        }
    }
    EXPECT_EQ(t.Lookup("ASSET_ID", {"C3"}, "DESCRIPT").toString(), "Truck");
    // A lookup that finds nothing gives an invalid QVariant and does not throw.
    EXPECT_FALSE(t.Lookup("ASSET_ID", {"zz"}, "DESCRIPT").isValid());

    // Bookmarks survive a refresh that brings other rows in.
    t.Locate("ASSET_ID", "b2");
    const Bookmark bm = t.GetBookmark();
    // The group 'AAA' sorts before Fleet in the current order, so after the refresh the other rows
    // sit one place further down. A bookmark that held a position would now point to the wrong
    // row.
    db.Execute("INSERT INTO tblAssets (ASSET_ID, AGROUP) VALUES ('0X', 'AAA')");
    t.First();
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), 5);
    t.GotoBookmark(bm);
    EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), "b2");
    t.Delete();
    // Once its row is gone the bookmark is reported invalid, and going to it throws and does not
    // settle on a neighbour.
    EXPECT_FALSE(t.BookmarkValid(bm));
    EXPECT_THROW(t.GotoBookmark(bm), EngineError);
}

TEST_F(DataSetTest, PostedRowsFollowTheCurrentOrder)
{
    Table t(&db, "tblAssets");
    t.SetIndexName("ASSET_ID");
    t.Open();
    t.Append();
    t.FieldByName("ASSET_ID").SetAsString("B0");
    t.Post();
    EXPECT_EQ(t.RecNo(), 3);  // A1, a4, B0, b2, C3
    t.Locate("ASSET_ID", "A1");
    t.Edit();
    t.FieldByName("ASSET_ID").SetAsString("Z1");
    t.Post();
    // Renaming A1 to Z1 sends the row from first to last, and the cursor goes with it: it stays on
    // the same row, not at the same position.
    EXPECT_EQ(t.RecNo(), 5);
    EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), "Z1");
    t.Next();
    EXPECT_TRUE(t.Eof());
}

TEST_F(DataSetTest, FiltersByHandlerAndCondition)
{
    Table t(&db, "tblAssets");
    // Costs are 100, 20.5, 30000 and 1500, so b2 alone is rejected and three rows remain.
    t.OnFilterRecord = [](DataSet& ds, bool& accept) { accept = ds.FieldByName("COST_TAX").AsFloat() >= 100; };
    t.Open();
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_FALSE(t.Locate("ASSET_ID", "b2"));   // filtered out
    t.SetFiltered(false);
    // The handler is removed before the condition is set, so the next count tests Filter by
    // itself: two Office rows.
    t.OnFilterRecord = nullptr;
    t.Filter = "AGROUP = 'Office'";
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 2);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST_F(DataSetTest, DetailFollowsMaster)
{
    Table assets(&db, "tblAssets");
    assets.SetIndexName("ASSET_ID");
    DataSource dsAssets(&assets);
    Table notes(&db, "tblNotes");
    notes.SetIndexName("Asset_ID");
    // The detail table pairs its index column with the master's field, while the query below takes
    // the value of :asset_id from the master's field of that name. Both compare without case, so
    // the note stored under 'a1' shows for A1.
    notes.MasterFields = "ASSET_ID";
    notes.SetMasterSource(&dsAssets);
    Query q(&db, "select * from tblNotes where asset_id = :asset_id COLLATE NOCASE order by AID");
    q.SetMasterSource(&dsAssets);
    assets.Open();
    notes.Open();
    q.Open();
    struct Case { const char* id; int notes; };
    const Case cases[] = {{"A1", 2}, {"C3", 1}, {"b2", 0}, {"a4", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(assets.Locate("ASSET_ID", c.id));
        EXPECT_EQ(notes.RecordCount(), c.notes) << c.id;
        EXPECT_EQ(q.RecordCount(), c.notes) << c.id;
    }
    // While the master's controls are disabled the detail stays put.
    assets.DisableControls();
    assets.DisableControls();
    assets.Locate("ASSET_ID", "A1");
    // The last case left the master on a4, which has no notes; the move to A1 has not reached the
    // detail yet.
    EXPECT_EQ(notes.RecordCount(), 0);
    // Disabling nests: two calls need two enables, and the detail catches up when the second one
    // brings the count to zero.
    assets.EnableControls();
    EXPECT_TRUE(assets.ControlsDisabled());
    assets.EnableControls();
    EXPECT_FALSE(assets.ControlsDisabled());
    EXPECT_EQ(notes.RecordCount(), 2);
    // A new detail row starts with the master's key.
    notes.Append();
    // The key is filled in from the master on append, so the posted note stays within A1's details
    // and the count rises to three.
    EXPECT_EQ(notes.FieldByName("Asset_ID").AsString(), "A1");
    notes.FieldByName("NOTE").SetAsString("four");
    notes.Post();
    EXPECT_EQ(notes.RecordCount(), 3);
}

TEST_F(DataSetTest, DataSourceNotifiesUnlessControlsAreDisabled)
{
    Table t(&db, "tblAssets");
    DataSource src(&t);
    int changes = 0, states = 0;
    src.OnDataChange = [&](DataSource&, Field*) { ++changes; };
    src.OnStateChange = [&](DataSource&) { ++states; };
    t.Open();
    // Opening fires both events itself, so the counters restart here.
    changes = states = 0;
    t.Next();
    EXPECT_EQ(changes, 1);
    t.DisableControls();
    t.Next();
    t.Edit();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(states, 0);
    // Cancelled while still disabled, so the table is back in browse state when the controls
    // return and no state change is told for the whole edit.
    t.Cancel();
    t.EnableControls();
    EXPECT_EQ(changes, 2);   // one DataSetChanged when enabled again
}

TEST_F(DataSetTest, QueriesReadOnlyAndLive)
{
    Query ro(&db, "select a.*, Asset_id as asset_task, '   ' as ImageTask from tblassets a order by ASSET_ID");
    ro.Open();
    EXPECT_EQ(ro.RecordCount(), 4);
    // Without RequestLive a query's rows cannot be changed, and Edit throws at once instead of
    // waiting for the post.
    EXPECT_FALSE(ro.CanModify());
    EXPECT_THROW(ro.Edit(), EngineError);
    EXPECT_EQ(ro.FieldByName("asset_task").AsString(), "A1");

    Query live(&db, "select * from tblAssets where COST_TAX > :c order by DESCRIPT");
    live.RequestLive = true;
    live.SetParam("c", 50);
    live.Open();
    EXPECT_TRUE(live.IsLive());
    // Above 50 are 100, 30000 and 1500; the 20.5 of b2 falls out.
    EXPECT_EQ(live.RecordCount(), 3);
    ASSERT_TRUE(live.Locate("ASSET_ID", "C3"));
    live.Edit();
    live.FieldByName("DESCRIPT").SetAsString("Lorry");
    live.Post();
    EXPECT_EQ(db.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID='C3'").toString(), "Lorry");

    // A live query with expressions posts its base columns and keeps the others read-only.
    Query cols(&db, "select ASSET_ID, DESCRIPT, COST_TAX * 2 as DOUBLED from tblAssets a where AGROUP = :g");
    cols.RequestLive = true;
    // The parameter's name is accepted with or without its colon; "c" was set without one above.
    cols.SetParam(":g", "Office");
    cols.Open();
    EXPECT_TRUE(cols.IsLive());
    cols.Edit();
    EXPECT_THROW(cols.FieldByName("DOUBLED").SetAsFloat(1), EngineError);
    cols.FieldByName("DESCRIPT").SetAsString("Edited");
    cols.Post();
    EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets where DESCRIPT='Edited'").toInt(), 1);
    // Q1 gets no AGROUP and so does not meet the query's own condition, yet the insert goes to the
    // base table all the same.
    cols.Append();
    cols.FieldByName("ASSET_ID").SetAsString("Q1");
    cols.Post();
    EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets where ASSET_ID='Q1'").toInt(), 1);

    // Several statements: the last one gives the rows.
    Query batch(&db, "create table MEMORY.CIPCostsTest (g VARCHAR(10), n INTEGER);"
                     "insert into MEMORY.CIPCostsTest select AGROUP, count(*) from tblAssets group by AGROUP;"
                     "select * from MEMORY.CIPCostsTest order by n desc, g; ");
    batch.Open();
    EXPECT_EQ(batch.FieldByName("g").AsString(), "Office");
    EXPECT_EQ(batch.RecordCount(), 4);  // Office, Fleet, IT and the new row's empty group
    // SQLite refuses to drop a table while a statement is still reading it, so the query is closed
    // before the drop.
    batch.Close();
    Query drop(&db, "drop table MEMORY.CIPCostsTest");
    drop.ExecSQL();
    // The names are found by reading the statement, without running it, and come without the
    // colon; the quoted 'X' is no parameter.
    EXPECT_EQ(Query(&db, "update tblAssets set AGROUP = 'X' where AGROUP = :g").ParamNames(), QStringList{"g"});
}

TEST_F(DataSetTest, ItemModelShowsRowsWithoutMoving)
{
    Table t(&db, "tblAssets");
    t.SetIndexName("ASSET_ID");
    t.Open();
    DataSetModel model(&t);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "ASSET_ID");
    // Model rows count from 0 while RecNo counts from 1, so row 3 is the fourth row, C3. Reading
    // it leaves the table's cursor on record 1, as checked below.
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "C3");
    EXPECT_EQ(model.data(model.index(3, 3)).toString(), "3/1/2019");
    EXPECT_EQ(t.RecNo(), 1);
    // One setData does the whole edit and post, so the new text is in the file straight away. Row
    // 2 is b2 and column 2 is DESCRIPT.
    EXPECT_TRUE(model.setData(model.index(2, 2), "Stool"));
    EXPECT_EQ(db.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID='b2'").toString(), "Stool");
    // The error of the post becomes a false result, since a view expects no exception here, and
    // the started edit is cancelled: the state below is Browse.
    EXPECT_FALSE(model.setData(model.index(2, 1), "C3"));   // duplicate key refused, row unchanged
    EXPECT_EQ(t.State(), DataSetState::Browse);
    db.Execute("insert into tblAssets (ASSET_ID) values ('D5')");
    t.Refresh();
    EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(DataSetTest, NavigationEdgesAndInsertPositions)
{
    Table t(&db, "tblAssets");
    t.SetIndexName("ASSET_ID");
    t.Open();
    // Positions count from 1. Eof and Bof tell that a move ran into an end or was sent there.
    struct Step { const char* name; std::function<void()> op; int recNo; bool eof; bool bof; };
    // Each step starts where the one before stopped. MoveBy gives the rows really moved, with
    // their sign: from record 2 of 4, asking for 10 moves 2 and sets Eof. Moving back by 2 clears
    // Eof again.
    const Step steps[] = {
        {"open", [] {}, 1, false, true},
        {"prior at first", [&] { t.Prior(); }, 1, false, true},
        {"next", [&] { t.Next(); }, 2, false, false},
        {"moveby 10", [&] { EXPECT_EQ(t.MoveBy(10), 2); }, 4, true, false},
        {"next at last", [&] { t.Next(); }, 4, true, false},
        {"moveby -2", [&] { EXPECT_EQ(t.MoveBy(-2), -2); }, 2, false, false},
        {"recno 3", [&] { t.SetRecNo(3); }, 3, false, false},
        {"first", [&] { t.First(); }, 1, false, true},
        {"last", [&] { t.Last(); }, 4, true, false},
    };
    for (const Step& s : steps) {
        s.op();
        EXPECT_EQ(t.RecNo(), s.recNo) << s.name;
        EXPECT_EQ(t.Eof(), s.eof) << s.name;
        EXPECT_EQ(t.Bof(), s.bof) << s.name;
    }
    t.SetRecNo(2);
    t.Insert();
    EXPECT_EQ(t.RecNo(), 2);   // before the current row while inserting
    t.Cancel();
    EXPECT_EQ(t.RecNo(), 2);
    t.Append();
    // An appended row counts as record 5 while it is being filled in; cancelling takes it out
    // again and the count is back to 4.
    EXPECT_EQ(t.RecNo(), 5);
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 4);

    // An empty dataset: both ends at once, Edit becomes Insert, Delete refuses.
    db.Execute("create table tblEmpty (X VARCHAR(5))");
    Table e(&db, "tblEmpty");
    e.Open();
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_TRUE(e.Eof());
    EXPECT_TRUE(e.Bof());
    // Record number 0 stands for no row at all.
    EXPECT_EQ(e.RecNo(), 0);
    EXPECT_THROW(e.Delete(), EngineError);
    e.Edit();
    EXPECT_EQ(e.State(), DataSetState::Insert);
    e.Cancel();
}

TEST_F(DataSetTest, DatasetOutlivingItsDatabaseIsHarmless)
{
    auto other = std::make_unique<Database>();
    other->Open(home.file("other.ozra"), OpenMode::Shared, {}, true);
    other->Execute("create table x (a INTEGER); insert into x values (1)");
    // Declared after the database, the table would normally be destroyed before it; the reset
    // below forces the opposite order.
    Table t(other.get(), "x");
    t.Open();
    other.reset();   // closes the table first
    // The table has been closed and its database pointer cleared, so nothing dangles; opening it
    // again throws an EngineError.
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.GetDatabase(), nullptr);
    EXPECT_THROW(t.Open(), EngineError);
}

// A row posted through a table reads back as the file stores it, whether or not the table
// reads it again; and a row changed beside the table since it was read - by the same
// connection, or by a rollback - is still told at Edit.
TEST_F(DataSetTest, PostedRowsReadAsStoredAndChangesBesideAreToldAtEdit)
{
    Table t(&db, "tblAssets");
    t.SetIndexName("ASSET_ID");
    t.Open();
    ASSERT_TRUE(t.Locate("ASSET_ID", "A1"));
    struct Case { const char* field; QVariant value; };
    // Values whose stored form could differ from the one set: a whole number in a FLOAT column,
    // digits in a text column, an empty text against null, minus zero. The cases pile up on the
    // same row A1.
    const Case cases[] = {{"COST_TAX", 3.0},          {"COST_TAX", 2.5},          {"DESCRIPT", QStringLiteral("12")},
                          {"DESCRIPT", QStringLiteral("")}, {"SERV_DATE", QDate(2023, 2, 28)}, {"TABLES", true},
                          {"AGROUP", QVariant()},    {"COST_TAX", -0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        t.Edit();
        t.FieldByName(c.field).SetValue(c.value);
        t.Post();
        // A second table reads the row from the database, so it shows the stored form for
        // comparison with what the posting table holds.
        Table fresh(&db, "tblAssets");
        fresh.Open();
        ASSERT_TRUE(fresh.Locate("ASSET_ID", "A1"));
        for (const char* f : {"ASSET_ID", "DESCRIPT", "SERV_DATE", "COST_TAX", "TABLES", "AGROUP"}) {
            EXPECT_EQ(t.FieldByName(f).Value(), fresh.FieldByName(f).Value()) << f;
            // The type is compared separately because QVariant treats numbers of different types
            // as equal: an integer 3 and a double 3.0 would pass the check above.
            EXPECT_EQ(t.FieldByName(f).Value().typeId(), fresh.FieldByName(f).Value().typeId()) << f;
            EXPECT_EQ(t.FieldByName(f).AsString(), fresh.FieldByName(f).AsString()) << f;
        }
    }
    // Tries to start an edit and gives 0 or the error code; a successful edit is cancelled, so the
    // row is left as it was.
    auto editCode = [&] {
        try {
            t.Edit();
        } catch (const EngineError& e) {
            return e.ErrorCode();
        }
        t.Cancel();
        return 0;
    };
    EXPECT_EQ(editCode(), 0);
    db.Execute("UPDATE tblAssets SET DESCRIPT = 'Beside' WHERE ASSET_ID = 'A1'");
    EXPECT_EQ(editCode(), code::EditRowModified);
    t.Refresh();
    {
        Transaction tx(db);
        t.Edit();
        t.FieldByName("COST_TAX").SetAsFloat(77);
        t.Post();
        tx.Rollback();
    }
    EXPECT_EQ(t.FieldByName("COST_TAX").AsFloat(), 77);  // the copy shown until a refresh
    EXPECT_EQ(editCode(), code::EditRowModified);
    t.Refresh();
    EXPECT_EQ(editCode(), 0);
    // The refresh brings back the stored amount. Minus zero and zero compare equal, so the sign
    // plays no part here.
    EXPECT_EQ(t.FieldByName("COST_TAX").AsFloat(), -0.0);
}

// While asked, a post writes only the values that differ from the stored row: a trigger that
// refuses every update shows which posts reached the file.
TEST_F(DataSetTest, ChangedValuesOnlyLeavesStoredValuesUnwritten)
{
    // The trigger lets each update through and adds one row to written for it, so the row count is
    // the number of updates that reached tblAssets. IS NOT compares nulls too, where <> would give
    // null and fall to ELSE.
    db.Execute("CREATE TABLE written (col TEXT);"
               "CREATE TRIGGER noted AFTER UPDATE ON tblAssets BEGIN INSERT INTO written VALUES"
               " ((CASE WHEN old.COST_TAX IS NOT new.COST_TAX THEN 'COST_TAX ' ELSE '' END) ||"
               "  (CASE WHEN old.DESCRIPT IS NOT new.DESCRIPT THEN 'DESCRIPT' ELSE '' END)); END");
    auto writes = [&] { return db.ScalarValue("SELECT count(*) FROM written").toInt(); };
    Table t(&db, "tblAssets");
    t.SetIndexName("ASSET_ID");
    t.Open();
    ASSERT_TRUE(t.Locate("ASSET_ID", "C3"));
    // Sets both fields each time, whether or not they differ, and leaves it to the post to find
    // out what changed.
    auto post = [&](const QVariant& cost, const QVariant& text) {
        t.Edit();
        t.FieldByName("COST_TAX").SetValue(cost);
        t.FieldByName("DESCRIPT").SetValue(text);
        t.Post();
    };
    // Not asked: the same values are written again.
    post(30000.0, QStringLiteral("Truck"));
    EXPECT_EQ(writes(), 1);

    t.BeginChangedValuesOnly();
    struct Case { QVariant cost, text; int writes; const char* what; };
    // The writes column is a running total, 1 being the post made before. A change of number type
    // alone is no change, a change of letter case is one. Minus zero replaces 30000.5 and is
    // written; the zero after it equals what is stored and is not.
    const Case cases[] = {
        {30000.0, QStringLiteral("Truck"), 1, "the same values"},
        {30000, QStringLiteral("Truck"), 1, "the same amount as a whole number"},
        {30000.5, QStringLiteral("Truck"), 2, "a new amount"},
        {30000.5, QStringLiteral("truck"), 3, "a text differing in case"},
        {-0.0, QStringLiteral("truck"), 4, "minus zero"},
        {0.0, QStringLiteral("truck"), 4, "zero after minus zero (the file keeps both as 0)"},
        {QVariant(), QStringLiteral("truck"), 5, "no amount"},
        {QVariant(), QStringLiteral("truck"), 5, "no amount again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        post(c.cost, c.text);
        EXPECT_EQ(writes(), c.writes);
        Table fresh(&db, "tblAssets");
        fresh.Open();
        ASSERT_TRUE(fresh.Locate("ASSET_ID", "C3"));
        for (const char* f : {"COST_TAX", "DESCRIPT"}) {
            EXPECT_EQ(t.FieldByName(f).Value(), fresh.FieldByName(f).Value()) << f;
            EXPECT_EQ(t.FieldByName(f).AsString(), fresh.FieldByName(f).AsString()) << f;
        }
    }
    // The last update was the one that removed the amount; it left DESCRIPT alone, so the trigger
    // noted COST_TAX, with the blank its text carries.
    EXPECT_EQ(db.ScalarValue("SELECT col FROM written ORDER BY rowid DESC LIMIT 1").toString(), "COST_TAX ");

    // A row changed beside the data set since it was read is written whole, as always.
    db.Execute("UPDATE tblAssets SET DESCRIPT = 'Beside' WHERE ASSET_ID = 'C3'");
    const int before = writes();
    // Without this refresh the edit of C3 would fail as modified beside, since its DESCRIPT has
    // just been changed by SQL.
    t.Refresh();
    ASSERT_TRUE(t.Locate("ASSET_ID", "C3"));
    db.Execute("UPDATE tblAssets SET COST_TAX = 5 WHERE ASSET_ID = 'A1'");
    post(QVariant(), QStringLiteral("Beside"));
    // One for the direct update of A1 and one for the post of C3, although C3 itself got no new
    // value: a change to the table since the read is enough to have the row written whole.
    EXPECT_EQ(writes(), before + 2);
    t.EndChangedValuesOnly();
    post(QVariant(), QStringLiteral("Beside"));
    EXPECT_EQ(writes(), before + 3);
}

// A walk that reads rows with only the columns its fields look at sees every value a full
// read gives, in every row, whichever field it starts reading where; posts in it change only
// what they set; once it ends, nothing read in part is left.
TEST_F(DataSetTest, NarrowReadsSeeAndWriteWhatFullReadsDo)
{
    db.Execute("ALTER TABLE tblAssets ADD COLUMN PIC BLOB");
    {
        Transaction tx(db);
        // The remainders mix the values: null texts at each 7th row, whole numbers in COST_TAX at
        // each 5th, null pictures at each 4th, and an empty but not null picture at N009, where 9
        // % 9 gives length 0.
        for (int i = 0; i < 150; ++i)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, AGROUP, PIC) VALUES (?,?,?,?,?,?)",
                       Params::Positional({QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')),
                                           i % 7 ? QVariant(QStringLiteral("Item %1").arg(i)) : QVariant(),
                                           QStringLiteral("2020-%1-01").arg(1 + i % 12, 2, 10, QLatin1Char('0')),
                                           i % 5 ? QVariant(i * 1.25) : QVariant(qlonglong(i)),
                                           QStringLiteral("G%1").arg(i % 3),
                                           i % 4 ? QVariant(QByteArray(i % 9, char('a' + i % 26))) : QVariant()}));
        tx.Commit();
    }
    // The order matters: below, expected[row][2], [4] and [7] are DESCRIPT, COST_TAX and PIC.
    const QStringList fields = {"AID", "ASSET_ID", "DESCRIPT", "SERV_DATE", "COST_TAX", "TABLES", "AGROUP", "PIC"};
    // Marks nulls, which AsString shows as empty, so that a null and an empty value differ in the
    // comparison. Comparisons with a plain AsString take the mark off again.
    auto snapshot = [&](DataSet& ds) {
        QStringList row;
        for (const QString& f : fields)
            row << ds.FieldByName(f).AsString() + (ds.FieldByName(f).IsNull() ? QStringLiteral("<null>") : QString());
        return row;
    };
    Table full(&db, "tblAssets");
    full.SetIndexName("ASSET_ID");
    full.Open();
    std::vector<QStringList> expected;
    for (full.First(); !full.Eof(); full.Next())
        expected.push_back(snapshot(full));
    full.Close();

    Table t(&db, "tblAssets");
    t.SetIndexName("ASSET_ID");
    t.Open();
    t.BeginNarrowReads();
    t.BeginChangedValuesOnly();
    int row = 0;
    for (t.First(); !t.Eof(); t.Next(), ++row) {
        SCOPED_TRACE(row);
        // A few fields on most rows; a new one now and then (read first deep in a block), and
        // every field on some rows.
        EXPECT_EQ(t.FieldByName("COST_TAX").AsString(), QString(expected[row][4]).remove(QStringLiteral("<null>")));
        // PIC is first asked for at row 70, when rows around it have already been read without
        // that column; its value must still arrive.
        if (row >= 70) {
            EXPECT_EQ(t.FieldByName("PIC").AsString(), QString(expected[row][7]).remove(QStringLiteral("<null>")));
        }
        // Rows 13, 53, 93 and 133 are compared in full. They are odd, so the walk does not edit
        // them and the expected values still hold.
        if (row % 40 == 13) {
            EXPECT_EQ(snapshot(t), expected[row]);
        }
        if (row == 100) {  // another row's values without moving
            // RowValue counts rows from 0, as expected does, so 3 is C3, far behind the current
            // row.
            EXPECT_EQ(t.RowValue(3, t.FieldByName("DESCRIPT")).toString(), QString(expected[3][2]).remove(QStringLiteral("<null>")));
        }
        if (row % 2 == 0) {
            t.Edit();
            t.FieldByName("COST_TAX").SetAsFloat(row + 0.5);
            t.Post();
        }
    }
    // A post that moves its row in the order puts it in its place.
    ASSERT_TRUE(t.Locate("ASSET_ID", "N141"));
    t.Edit();
    t.FieldByName("ASSET_ID").SetAsString("B0");
    t.Post();
    EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), "Item 141");
    t.Prior();
    EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), "a4");
    t.EndChangedValuesOnly();
    t.EndNarrowReads();

    // The file holds what was posted and nothing else moved.
    for (int i = 0; i < 150; ++i) {
        const QString id = i == 141 ? QStringLiteral("B0") : QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'));
        const QVariant cost = db.ScalarValue("SELECT COST_TAX FROM tblAssets WHERE ASSET_ID = ?", Params::Positional({id}));
        // Rows 0..149 of the walk were A1, a4, b2, C3, then N000...: row r is N(r - 4).
        const int walked = i + 4;
        // Even rows of the walk got their row number plus a half: N010 was row 14 and holds 14.5.
        // Odd ones keep the inserted amount: N001 was row 5 and still has 1.25.
        if (walked % 2 == 0)
            EXPECT_DOUBLE_EQ(cost.toDouble(), walked + 0.5) << qPrintable(id);
        else
            EXPECT_DOUBLE_EQ(cost.toDouble(), i % 5 ? i * 1.25 : double(i)) << qPrintable(id);
        // IS matches null with null, where = would find nothing for rows whose text or picture is
        // missing.
        EXPECT_EQ(db.ScalarValue("SELECT count(*) FROM tblAssets WHERE ASSET_ID = ? AND DESCRIPT IS ? AND PIC IS ?",
                                 Params::Positional({id, i % 7 ? QVariant(QStringLiteral("Item %1").arg(i)) : QVariant(),
                                                     i % 4 ? QVariant(QByteArray(i % 9, char('a' + i % 26))) : QVariant()}))
                      .toInt(),
                  1) << qPrintable(id);
    }

    // The current row is whole again: a change beside the data set to a column the walk never
    // read is seen when the row is edited.
    ASSERT_TRUE(t.Locate("ASSET_ID", "N010"));
    // Moving away and back has the row read again with narrow reads on, and COST_TAX is the one
    // field asked for by name. EndNarrowReads must complete the row, or Edit would have no old
    // AGROUP to compare with the file's.
    t.BeginNarrowReads();
    t.Next();
    t.Prior();
    EXPECT_EQ(t.FieldByName("COST_TAX").AsFloat(), 14.5);
    t.EndNarrowReads();
    db.Execute("UPDATE tblAssets SET AGROUP = 'Moved' WHERE ASSET_ID = 'N010'");
    try {
        t.Edit();
        // Reached only when Edit does not throw, so a missed change fails the test and does not
        // pass in silence.
        ADD_FAILURE() << "the change beside went unseen";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.ErrorCode(), code::EditRowModified);
    }
}

// A walk with narrow reads that posts only changed values, where each row changes other
// columns (a figure, a text, a whole number in a figure column, a value removed), leaves
// every row stored exactly as the same posts leave it without narrow reads: the same
// values of the same storage types in every column, rows with nothing changed untouched.
TEST_F(DataSetTest, NarrowWalksWithChangedValuesOnlyStoreWhatPlainPostsStore)
{
    db.Execute("ALTER TABLE tblAssets ADD COLUMN PIC BLOB");
    db.Execute("CREATE TABLE written (id TEXT)");
    // Notes the ASSET_ID of each updated row, which shows later which rows a walk wrote and which
    // it left alone.
    db.Execute("CREATE TRIGGER noted AFTER UPDATE ON tblAssets BEGIN INSERT INTO written VALUES (new.ASSET_ID); END");
    constexpr int rows = 90;
    {
        Transaction tx(db);
        for (int i = 0; i < rows; ++i)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, AGROUP, PIC) VALUES (?,?,?,?,?,?)",
                       Params::Positional({QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0')),
                                           i % 6 ? QVariant(QStringLiteral("Item %1").arg(i)) : QVariant(),
                                           QStringLiteral("2021-%1-15").arg(1 + i % 12, 2, 10, QLatin1Char('0')),
                                           i % 4 ? QVariant(i * 1.5) : QVariant(qlonglong(i)), QStringLiteral("G%1").arg(i % 3),
                                           i % 5 ? QVariant(QByteArray(1 + i % 7, char('a' + i % 26))) : QVariant()}));
        tx.Commit();
    }
    const QString pristine = home.file("pristine.ozra");
    // Both walks start from copies of one file, so a difference at the end can come only from the
    // walks. VACUUM cannot run inside a transaction, hence after the commit.
    db.Execute("VACUUM INTO ?", Params::Positional({pristine}));
    // Row i: what its post sets (several sets of columns across the walk, values equal to the
    // stored ones among them).
    auto edit = [](Table& t, int i) {
        if (i % 9 == 8)
            return;  // not edited at all
        t.Edit();
        // Each third row gets its own amount back, a set without a change. The others get i +
        // 0.25, so W002 becomes 2.25.
        t.FieldByName("COST_TAX").SetAsFloat(i % 3 == 0 ? t.FieldByName("COST_TAX").AsFloat() : i + 0.25);
        if (i % 2 == 0)
            t.FieldByName("DESCRIPT").SetAsString(i % 4 == 0 ? t.FieldByName("DESCRIPT").AsString() : QStringLiteral("New %1").arg(i));
        if (i % 5 == 1)
            t.FieldByName("AGROUP").Clear();
        if (i % 7 == 3)
            t.FieldByName("TABLES").SetAsBoolean(true);
        // Overrides the amount set above with a whole number, for W004 with 40, to see that it
        // ends up with the same storage type in both walks.
        if (i % 11 == 4)
            t.FieldByName("COST_TAX").SetValue(qlonglong(i * 10));
        t.Post();
    };
    // Runs the same edits over a file and gives its content as text lines. Both walks post changed
    // values only, so narrow reads are the single difference between them.
    auto walk = [&](const QString& file, bool narrow) {
        Database d;
        d.Open(file, OpenMode::Shared, {});
        Table t(&d, "tblAssets");
        t.SetIndexName("ASSET_ID");
        t.Open();
        if (narrow)
            t.BeginNarrowReads();
        t.BeginChangedValuesOnly();
        Transaction tx(d);
        for (t.First(); !t.Eof(); t.Next()) {
            const QString id = t.FieldByName("ASSET_ID").AsString();
            // The fixture's four rows are passed over; the number after the W is the row's i.
            if (id.startsWith('W'))
                edit(t, id.mid(1).toInt());
        }
        tx.Commit();
        t.EndChangedValuesOnly();
        if (narrow)
            t.EndNarrowReads();
        t.Close();
        // typeof tells an integer 40 from a real 40.0, and quote tells null from an empty text and
        // shows blobs as hex, so a difference in storage shows even where the values look alike.
        QStringList stored;
        for (const QVariantList& r :
             d.Rows("SELECT ASSET_ID, typeof(DESCRIPT), quote(DESCRIPT), typeof(SERV_DATE), quote(SERV_DATE), typeof(COST_TAX),"
                    " quote(COST_TAX), typeof(TABLES), quote(TABLES), typeof(AGROUP), quote(AGROUP), quote(PIC)"
                    " FROM tblAssets ORDER BY AID")) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << v.toString();
            stored << cells.join('|');
        }
        // The last line lists the rows that were updated, so a walk that wrote an unchanged row
        // would differ here even with equal contents.
        stored << QStringLiteral("written:") + d.ScalarValue("SELECT group_concat(id) FROM written").toString();
        return stored;
    };
    const QString plain = home.file("plain.ozra"), narrow = home.file("narrow.ozra");
    QFile::copy(pristine, plain);
    QFile::copy(pristine, narrow);
    const QStringList expected = walk(plain, false);
    const QStringList got = walk(narrow, true);
    // Stops here when the lengths differ, since the loop indexes both lists by the same number.
    ASSERT_EQ(got.size(), expected.size());
    for (int r = 0; r < got.size(); ++r)
        EXPECT_EQ(got[r], expected[r]) << r;
    // The plain posts changed what they should (the case table above is not empty of effect).
    EXPECT_TRUE(expected.contains(QStringLiteral("W002|text|'New 2'|text|'2021-03-15'|real|2.25|integer|0|text|'G2'|X'636363'")))
        << qPrintable(expected.mid(6, 3).join('\n'));
    // W008 has 8 % 9 == 8 and is not edited, so its id must be missing from the last line. W002
    // above shows a changed row: text "New 2", amount 2.25, and a picture of 1 + 2 % 7 = 3 bytes
    // of 'c', 63 in hex.
    EXPECT_FALSE(expected.last().contains(QStringLiteral("W008"))) << qPrintable(expected.last());
}

// Without an index a table is in row-id order, with or without a range, whatever order its
// indexes would give and however its rows came in.
TEST_F(DataSetTest, WithoutAnIndexRowsComeInRowIdOrder)
{
    // The row ids come in as 90, 7, 55 and the ASSET_IDs 0Z and 00 would sort before A1, so
    // insertion order and index order both differ from the row-id order expected below.
    db.Execute("INSERT INTO tblAssets (AID, ASSET_ID, AGROUP) VALUES (90, '0Z', 'Fleet'), (7, 'ZZ', 'Office'), "
               "(55, '00', 'Fleet')");
    // Offers SQLite an index for the filter on AGROUP. SQL promises no order unless one is asked
    // for, so the result must not depend on which way the rows are looked up.
    db.Execute("CREATE INDEX tblAssets_AGROUP ON tblAssets (AGROUP)");
    struct Case
    {
        const char* name;
        QString filter;  // empty: every row
        std::vector<qint64> ids;
    };
    const Case cases[] = {{"Whole", QString(), {1, 2, 3, 4, 7, 55, 90}}, {"Filtered", "AGROUP = 'Fleet'", {3, 55, 90}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(&db, "tblAssets");
        // The filter is set before Open, so the first read is already limited to the Fleet rows 3,
        // 55 and 90.
        if (!c.filter.isEmpty()) {
            t.Filter = c.filter;
            t.SetFiltered(true);
        }
        t.Open();
        std::vector<qint64> seen;
        for (t.First(); !t.Eof(); t.Next())
            seen.push_back(t.FieldByName("AID").AsInteger());
        EXPECT_EQ(seen, c.ids);
    }
}

// A walk with narrow reads keeps only the rows about its current one: over many blocks,
// forwards, backwards and with jumps back to rows it left long ago, it sees every row as
// stored and what it posted.
TEST_F(DataSetTest, LongNarrowWalksSeeEveryRowInEveryDirection)
{
    constexpr int rows = 700;
    {
        Transaction tx(db);
        for (int i = 0; i < rows; ++i)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT, COST_TAX) VALUES (?,?,?)",
                       Params::Positional({QStringLiteral("W%1").arg(i, 4, 10, QLatin1Char('0')),
                                           QStringLiteral("Walked %1").arg(i), i * 2.0}));
        tx.Commit();
    }
    // Turns i into the zero-based row that RowValue takes: W0010 is row 14.
    const int before = 4;  // the fixture's rows order before W0000
    struct Walk
    {
        const char* name;
        bool backward;
        int jumpEvery;  // 0: no jumps; else every n rows a locate of a row far behind, and back
    };
    const Walk walks[] = {{"Forward", false, 0}, {"Backward", true, 0}, {"ForwardWithJumps", false, 97},
                          {"BackwardWithJumps", true, 89}};
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.name);
        Table t(&db, "tblAssets");
        t.SetIndexName("ASSET_ID");
        t.Open();
        t.BeginNarrowReads();
        int seen = 0;
        // Two amounts are accepted because the first walk raises each third row by 0.25, and rows
        // are seen both before and after that. The exact amounts are checked once at the end.
        auto check = [&](int i) {
            EXPECT_EQ(t.FieldByName("DESCRIPT").AsString(), QStringLiteral("Walked %1").arg(i));
            const double cost = t.FieldByName("COST_TAX").AsFloat();
            EXPECT_TRUE(cost == i * 2.0 || cost == i * 2.0 + 0.25) << i << " " << cost;
        };
        w.backward ? t.Last() : t.First();
        for (; w.backward ? !t.Bof() : !t.Eof(); w.backward ? t.Prior() : t.Next()) {
            const QString id = t.FieldByName("ASSET_ID").AsString();
            if (!id.startsWith('W'))
                continue;
            const int i = id.mid(1).toInt();
            check(i);
            // Only the first walk edits, and COST_TAX is not in the index, so a posted row keeps
            // its place and the walk goes on from it.
            if (i % 3 == 0 && std::string(w.name) == "Forward") {
                t.Edit();
                t.FieldByName("COST_TAX").SetAsFloat(i * 2.0 + 0.25);
                t.Post();
                EXPECT_EQ(t.FieldByName("ASSET_ID").AsString(), id);
            }
            // The test of jumpEvery comes first, so walks without jumps do not divide by zero.
            if (w.jumpEvery && ++seen % w.jumpEvery == 0) {
                // Far behind means against the walk's direction, kept within the rows. Forward,
                // the fifth jump comes at i = 484 and goes to 84; the first, at 96, is held at 0.
                // Backward, the first comes at 611 and is held at 699.
                const int far = w.backward ? std::min(rows - 1, i + 400) : std::max(0, i - 400);
                ASSERT_TRUE(t.Locate("ASSET_ID", QStringLiteral("W%1").arg(far, 4, 10, QLatin1Char('0'))));
                check(far);
                // Reads the row the walk was on while the cursor stands far away, so its values
                // have to come without a move.
                EXPECT_EQ(t.RowValue(before + i, t.FieldByName("DESCRIPT")).toString(), QStringLiteral("Walked %1").arg(i));
                // Brings the cursor back to the row it left, or the loop's next step would carry
                // on from the far one.
                ASSERT_TRUE(t.Locate("ASSET_ID", id));
                check(i);
            }
        }
        t.EndNarrowReads();
        t.Close();
    }
    for (int i = 0; i < rows; ++i)
        EXPECT_DOUBLE_EQ(db.ScalarValue("SELECT COST_TAX FROM tblAssets WHERE ASSET_ID = ?",
                                        Params::Positional({QStringLiteral("W%1").arg(i, 4, 10, QLatin1Char('0'))}))
                             .toDouble(),
                         i % 3 == 0 ? i * 2.0 + 0.25 : i * 2.0)
            << i;
}

// Amounts are whole ten-thousandths. 1.23455 is 12345.5 units and goes to 12346, and -0.00005 is
// half a unit and goes to -1, away from zero on either side. The text drops trailing zeros, so
// 3000 units read "0.3".
TEST(CurrencyValue, RoundsHalfAwayFromZeroAtFourDecimals)
{
    struct Case { double in; std::int64_t units; const char* text; };
    const Case cases[] = {{1.23455, 12346, "1.2346"}, {-1.23455, -12346, "-1.2346"}, {0.1 + 0.2, 3000, "0.3"},
                          {100, 1000000, "100"}, {-0.00005, -1, "-0.0001"}, {0, 0, "0"}};
    for (const Case& c : cases) {
        const Currency v = Currency::FromDouble(c.in);
        EXPECT_EQ(v.units, c.units) << c.in;
        EXPECT_EQ(v.ToString(), c.text) << c.in;
    }
    // Quotients and products stay in the same unit: 10 / 3 is 3.3333, or 33333 units, and 1.5 *
    // 1.5 is 2.25, or 22500.
    EXPECT_EQ((Currency::FromDouble(10) / Currency::FromDouble(3)).units, 33333);
    EXPECT_EQ((Currency::FromDouble(1.5) * Currency::FromDouble(1.5)).units, 22500);
    EXPECT_EQ((Currency::FromDouble(2.5) - Currency::FromDouble(3)).ToDouble(), -0.5);
}
