// Detaching the asset datasets, the engine's field references, the grid query's
// field lists, index checks, the module's dataset events and the rate-table copy.
#include "AppDataFixture.h"
#include "platform/shell/uFolders.h"

#include "store/uAssetFields.h"
#include "store/uSchema.h"

using tdb::DataSet;

namespace {
// Counts calls of each record rule, so a test can see which ones are attached.
struct RuleCounter
{
    // QMap::value gives 0 for a name that was never counted, so a test can expect 0 for a rule
    // that did not run.
    QMap<QString, int> calls;
    // The handler copies the name but keeps a bare pointer to this counter, so the counter must
    // outlive each dataset that holds the handler. In the fixture below it does: TearDown destroys
    // the module before the members go.
    tdb::DataSetEvent rule(const QString& name)
    {
        return [this, name](DataSet&) { ++calls[name]; };
    }
};
} // namespace

// Five assets numbered 100 to 104, with costs from 1000 to 5000, and a counting rule in each of
// the module's event slots that the tests watch.
class AppDataFieldsTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        path = NewCompany();
        OpenCompany(path);
        // The rows are added before the counting rules are set, so their posts are not counted.
        // AddAsset also fills AccumEnd_TAX with a tenth of the cost: asset 101 costs 2000 and has
        // 200.
        for (int i = 0; i < 5; ++i)
            AddAsset(QString::number(100 + i), QStringLiteral("Asset %1").arg(i), 1000.0 * (i + 1));
        // The rules go into the module's event sets, not onto the table itself, because putting
        // them on and taking them off the datasets is the behaviour under test.
        TAssetTableEvents& e = data->AssetEvents;
        e.AfterEdit = rules.rule("AfterEdit");
        e.AfterScroll = rules.rule("AfterScroll");
        e.BeforeEdit = rules.rule("BeforeEdit");
        e.BeforePost = rules.rule("BeforePost");
        e.AfterPost = rules.rule("AfterPost");
        e.AfterInsert = rules.rule("AfterInsert");
        e.AfterInsertDefaults = rules.rule("AfterInsertDefaults");
        e.OnNewRecord = rules.rule("OnNewRecord");
        data->GridEvents.AfterScroll = rules.rule("GridAfterScroll");
        data->GridEvents.AfterRefresh = rules.rule("GridAfterRefresh");
    }

    // Tells only that each slot holds some handler, not which one. AfterInsert can hold either the
    // normal rule or the defaults rule, so tests that care about the difference count calls
    // instead.
    bool AssetEventsAttached() const
    {
        const tdb::Table& a = data->absTblAssets;
        return a.AfterEdit && a.AfterScroll && a.BeforeEdit && a.BeforePost && a.AfterPost && a.AfterInsert &&
               a.OnNewRecord && data->qAssetsRO.AfterScroll && data->qAssetsRO.AfterRefresh;
    }

    QString path;
    RuleCounter rules;
};

// DisableCons does not count its nesting: one EnableCons undoes two calls. The second call must
// not save the state again, or it would record page 1, which the first call had already switched
// to, and page 3 would be lost.
TEST_F(AppDataFieldsTest, NestedDisableConsAndOneEnableConsRestoreRowIndexPageAndEveryHandler)
{
    tdb::Table& a = data->absTblAssets;
    a.SetIndexName("DESCRIPT");
    ASSERT_TRUE(a.Locate("ASSET_ID", "103"));
    host.PageIndex = 3;

    data->DisableCons(false);
    data->DisableCons(false);
    EXPECT_FALSE(a.AfterScroll);
    EXPECT_FALSE(a.AfterEdit);
    EXPECT_FALSE(a.BeforePost);
    EXPECT_FALSE(data->qAssetsRO.AfterScroll);
    EXPECT_FALSE(data->qAssetsRO.AfterRefresh);
    EXPECT_TRUE(a.AfterInsert);  // kept without the skip
    EXPECT_TRUE(a.ControlsDisabled());
    EXPECT_EQ(host.PageIndex, 1);

    // Bulk work moves the row and the order.
    a.SetIndexName(QString());
    a.First();
    // The move below has to show that no rule runs, so calls counted earlier are dropped first.
    rules.calls.clear();
    a.Next();
    EXPECT_EQ(rules.calls.value("AfterScroll"), 0);

    data->EnableCons(true);
    EXPECT_TRUE(AssetEventsAttached());
    EXPECT_FALSE(a.ControlsDisabled());
    EXPECT_FALSE(data->qAssetsRO.ControlsDisabled());
    EXPECT_EQ(a.IndexName(), "DESCRIPT");
    EXPECT_EQ(a.FieldByName("ASSET_ID").AsString(), "103");
    EXPECT_EQ(host.PageIndex, 3);
    EXPECT_TRUE(host.Calls.contains("UpdateButtons"));
    EXPECT_TRUE(host.Calls.contains("cxFilterChanged"));
    EXPECT_EQ(host.SelectedAsset, "103");
    // The grid query's Tag serves as its busy flag and has to be back at 0.
    EXPECT_EQ(data->qAssetsRO.Tag, 0);

    // EnableCons may scroll while it restores the row, so counting starts afresh here. Asset 104
    // follows 103 in DESCRIPT order, so Next really moves, and a count of exactly 1 also shows
    // that no handler was attached twice.
    rules.calls.clear();
    a.Next();
    EXPECT_EQ(rules.calls.value("AfterScroll"), 1);
    a.Edit();
    a.FieldByName("DESCRIPT").SetAsString("Changed");
    a.Post();
    EXPECT_EQ(rules.calls.value("BeforeEdit"), 1);
    EXPECT_EQ(rules.calls.value("AfterEdit"), 1);
    EXPECT_EQ(rules.calls.value("BeforePost"), 1);
    EXPECT_EQ(rules.calls.value("AfterPost"), 1);
}

// As the open road does: the asset table opens (and with it the read-only query) with the
// asset events detached, and their return refreshes the query. Whatever changed the rows
// in between is seen, and the refresh's events run whether or not the keys are read again.
TEST_F(AppDataFieldsTest, TheRefreshAfterTheAssetTablesOpenSeesWhatChangedInBetween)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        QStringList ids;
    };
    // The lambdas below use this reference across every close and reopen; it stays valid because
    // the database object belongs to the module, which lives through the whole test.
    tdb::Database& db = data->absCompanyDB;
    // The cases share one company file and run in order, so each expected list includes the
    // changes made before it: 200 stays from the second case on, and 101 is missing from the third
    // on.
    const Case cases[] = {
        {"nothing", [] {}, {"100", "101", "102", "103", "104"}},
        {"a row added", [&] { db.Execute("insert into tblAssets (ASSET_ID, DESCRIPT) values ('200', 'Added')"); },
         {"100", "101", "102", "103", "104", "200"}},
        {"a row removed", [&] { db.Execute("delete from tblAssets where ASSET_ID = '101'"); }, {"100", "102", "103", "104", "200"}},
        {"a change rolled back",
         [&] {
             // The delete is undone by the rollback, so 102 must still be listed and the result
             // equals that of the case before.
             tdb::Transaction tx(db);
             db.Execute("delete from tblAssets where ASSET_ID = '102'");
             tx.Rollback();
         },
         {"100", "102", "103", "104", "200"}},
        {"a cost changed", [&] { db.Execute("update tblAssets set COST_TAX = 777 where ASSET_ID = '103'"); },
         {"100", "102", "103", "104", "200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a closed file, so that the asset table and the read-only query are
        // opened anew with the events detached.
        ASSERT_TRUE(data->CloseCompanyDB());
        ASSERT_TRUE(data->OpenCompanyDB(path, false, true));
        data->absTblClient.Open();
        // Must come before the asset table opens, or the opening itself would run with the rules
        // attached.
        data->DisableCons(false);
        data->absTblAssets.Open();
        ASSERT_TRUE(data->qAssetsRO.Active());
        // The change goes through SQL on the database, past the query that is already open, so
        // only the refresh in EnableCons can bring it in.
        c.change();
        rules.calls.clear();
        data->EnableCons(false);
        // Expected exactly once for every case, including the one where nothing changed.
        EXPECT_EQ(rules.calls.value("GridAfterRefresh"), 1);
        QStringList ids;
        double cost103 = 0;
        tdb::Query& q = data->qAssetsRO;
        for (q.First(); !q.Eof(); q.Next()) {
            ids << q.FieldByName("ASSET_ID").AsString();
            if (ids.back() == "103")
                cost103 = q.FieldByName("COST_TAX").AsFloat();
        }
        // Only the set of rows matters here, so the grid's own order is taken out of the
        // comparison.
        ids.sort();
        EXPECT_EQ(ids, c.ids);
        // Asset 103 is the fourth one staged, so it costs 1000 * 4 = 4000 until the last case sets
        // 777.
        EXPECT_EQ(cost103, QString(c.name) == "a cost changed" ? 777.0 : 4000.0);
    }
}

TEST_F(AppDataFieldsTest, SkippingTheIDCheckInsertsWithDefaultsUntilEnableCons)
{
    tdb::Table& a = data->absTblAssets;
    // With true, inserting stays possible but runs the defaults rule in place of the usual
    // AfterInsert, and OnNewRecord is taken off.
    data->DisableCons(true);
    EXPECT_FALSE(a.OnNewRecord);
    rules.calls.clear();
    a.Append();
    // Cancelling drops the new row, so only the insert events are exercised and the table keeps
    // its five assets.
    a.Cancel();
    EXPECT_EQ(rules.calls.value("AfterInsertDefaults"), 1);
    EXPECT_EQ(rules.calls.value("AfterInsert"), 0);
    EXPECT_EQ(rules.calls.value("OnNewRecord"), 0);

    data->EnableCons(false);
    rules.calls.clear();
    a.Append();
    a.Cancel();
    EXPECT_EQ(rules.calls.value("AfterInsert"), 1);
    EXPECT_EQ(rules.calls.value("OnNewRecord"), 1);
    EXPECT_EQ(rules.calls.value("AfterInsertDefaults"), 0);
}

TEST_F(AppDataFieldsTest, DisableConsSkipIDOnlyPreparesTheAssetTable)
{
    // Lighter than DisableCons: AfterScroll stays attached, while OnNewRecord is removed and the
    // block read size is set to 1.
    data->DisableConsSkipID(true);
    EXPECT_EQ(data->absTblAssets.BlockReadSize, 1);
    EXPECT_FALSE(data->absTblAssets.OnNewRecord);
    EXPECT_TRUE(data->absTblAssets.AfterScroll);
    // There is no separate counterpart to call; the same EnableCons also puts the read size back
    // to 0.
    data->EnableCons(false);
    EXPECT_EQ(data->absTblAssets.BlockReadSize, 0);
    EXPECT_TRUE(AssetEventsAttached());
}

TEST_F(AppDataFieldsTest, EnableConsDoesNothingWhileStartingOrClosing)
{
    for (quint8 state : {quint8(asStarting), quint8(asClosingDB)}) {
        // DisableCons is called in the ready state on each pass, so only the EnableCons that
        // follows meets the other state.
        AppState = asReady;
        data->DisableCons(false);
        AppState = state;
        data->EnableCons(true);
        EXPECT_FALSE(data->absTblAssets.AfterScroll) << int(state);
        EXPECT_TRUE(data->absTblAssets.ControlsDisabled()) << int(state);
        AppState = asReady;
        // The ignored call must not have used up the saved state: once the program is ready again,
        // a second call restores everything. The state also ends as ready for the next pass.
        data->EnableCons(true);
        EXPECT_TRUE(AssetEventsAttached());
    }
}

TEST_F(AppDataFieldsTest, EnableConsRestoresEverythingWhenTheRowHasGone)
{
    tdb::Table& a = data->absTblAssets;
    ASSERT_TRUE(a.Locate("ASSET_ID", "104"));
    data->DisableCons(false);
    // Removes the very row that DisableCons noted as current, so EnableCons cannot find it again
    // and still has to reattach the rules and enable the controls.
    a.Delete();
    EXPECT_NO_THROW(data->EnableCons(true));
    EXPECT_TRUE(AssetEventsAttached());
    EXPECT_FALSE(a.ControlsDisabled());
}

TEST_F(AppDataFieldsTest, FieldReferencesFollowTheDatasetAndComeBack)
{
    // One shared set of field pointers that AssignFields repoints in place, so this reference
    // shows the result of every later call. The checks compare addresses, which proves that the
    // very field object is meant and not just an equal value.
    TAssetFieldRefs& r = AssetFields();
    tdb::Table& a = data->absTblAssets;
    EXPECT_EQ(r.COST_[0], &a.FieldByName("COST_TAX"));
    EXPECT_EQ(r.DISP_DATE, &a.FieldByName("DISP_DATE"));
    EXPECT_EQ(r.EXTLIFE[0], &a.FieldByName("EXTLIFETAX"));

    tdb::Table& disp = data->absTblDisposals;
    data->AssignFields(&disp);
    // The order is the book index used throughout the references: 0 is TAX, 3 is ACE and 5 is OT.
    const char* books[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(r.COST_[b], &disp.FieldByName(QStringLiteral("Cost_") + books[b])) << b;
        EXPECT_EQ(r.SEC179[b], &disp.FieldByName(QStringLiteral("Sec179") + books[b])) << b;
        EXPECT_EQ(r.SYRAT2_[b], &disp.FieldByName(QStringLiteral("SYRat2_") + books[b])) << b;
        // The life stays on the asset table even while costs and rates come from the disposal.
        EXPECT_EQ(r.LIFE_[b], &a.FieldByName(QStringLiteral("LIFE_") + books[b])) << b;
    }
    EXPECT_EQ(r.DISP_DATE, &disp.FieldByName("Disp_Date"));
    EXPECT_EQ(r.LOCKRECORD, &disp.FieldByName("LockRecord"));
    EXPECT_EQ(r.ITC_TAKEN, &disp.FieldByName("ITC_Taken"));
    EXPECT_EQ(r.ASSET_ID, &a.FieldByName("ASSET_ID"));

    tdb::Table& adj = data->absTblAdjustments;
    // For adjustments the cost reference goes to the Adj_ columns. References this table does not
    // supply keep their last target, so the outcome depends on the call made before.
    data->AssignFields(&adj);
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(r.COST_[b], &adj.FieldByName(QStringLiteral("Adj_") + books[b])) << b;
    EXPECT_EQ(r.DISP_DATE, &disp.FieldByName("Disp_Date"));  // left where it was
    EXPECT_EQ(r.ACCUM_[3], &adj.FieldByName("Accum_ACE"));

    // Null means the asset table, and it also brings back the references that the adjustments call
    // had left on the disposals.
    data->AssignFields(nullptr);
    EXPECT_EQ(r.COST_[5], &a.FieldByName("COST_OT"));
    EXPECT_EQ(r.DISP_DATE, &a.FieldByName("DISP_DATE"));
    EXPECT_EQ(r.ITC_TAKEN, &a.FieldByName("ITC_TAKEN"));

    // A dataset without the columns raises the field-not-found error.
    data->absTblNext.Exclusive = false;
    data->absTblNext.Open();
    try {
        data->AssignFields(&data->absTblNext);
        // Reached only if no error was raised, which fails the test.
        FAIL();
    } catch (const tdb::EngineError& e) {
        EXPECT_EQ(e.ErrorCode(), tdb::code::FieldNotFound);
    }
}

TEST_F(AppDataFieldsTest, FieldListsOfTheGridQueryAndTheDisposalTables)
{
    QString text;
    // 20 asks for column definitions: 19 columns for each of the 6 books, 114 in all. The text
    // ends with a comma and a space, so whoever uses it has to add something after it or cut that
    // off.
    data->GetFields(20, text);
    EXPECT_EQ(text.count(" FLOAT DEFAULT 0, "), 6 * 19);
    EXPECT_TRUE(text.startsWith("Cost_TAX FLOAT DEFAULT 0, Accum_TAX FLOAT DEFAULT 0, "));
    EXPECT_TRUE(text.endsWith("Gain_OT FLOAT DEFAULT 0, "));
    // 100 asks for the grid's select list: 5 figures for 6 books make 30 disposal columns and 30
    // combined ones. The coalesce falls back to the asset's own figure, because adding a null
    // disposal sum would give null.
    data->GetFields(100, text);
    EXPECT_EQ(text.count(", Disp"), 30);
    EXPECT_EQ(text.count(" as Comb"), 30);
    EXPECT_TRUE(text.startsWith(", DispAccumBeg_TAX, DispAccumEnd_TAX"));
    EXPECT_TRUE(text.contains(", coalesce(NetBV_ST + DispNetBV_ST, NetBV_ST) as CombNetBV_ST"));
    // 101 gives the sums over the disposals, under the same Disp names that list 100 selects.
    data->GetFields(101, text);
    EXPECT_EQ(text.count(", sum("), 30);
    EXPECT_TRUE(text.startsWith(", sum(AccumBeg_TAX) as DispAccumBeg_TAX"));
    // The text still holds the list from the call before, so an empty result shows that an unknown
    // number clears it.
    data->GetFields(7, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(AppDataFieldsTest, TheGridCombinesAnAssetWithItsPartialDisposals)
{
    data->absCompanyDB.Execute("insert into tblDisposals (Asset_ID, Disp_Date, AccumEnd_TAX) values "
                               "('101', '2025-06-30', 40), ('101', '2025-09-30', 60)");
    // The query is already open from the set-up and does not see the inserted rows until it is
    // refreshed.
    data->qAssetsRO.Refresh();
    tdb::Query& g = data->qAssetsRO;
    // Asset 100 has no disposal: its disposal sum is null, and the combined figure is its own 1000
    // / 10 = 100.
    ASSERT_TRUE(g.Locate("ASSET_ID", "100"));
    EXPECT_DOUBLE_EQ(g.FieldByName("CombAccumEnd_TAX").AsFloat(), 100.0);
    EXPECT_TRUE(g.FieldByName("DispAccumEnd_TAX").IsNull());
    ASSERT_TRUE(g.Locate("ASSET_ID", "101"));
    EXPECT_DOUBLE_EQ(g.FieldByName("DispAccumEnd_TAX").AsFloat(), 100.0);
    // 101 has 2000 / 10 = 200 of its own, plus 40 + 60 from the two disposals, which gives 300.
    EXPECT_DOUBLE_EQ(g.FieldByName("CombAccumEnd_TAX").AsFloat(), 300.0);
}

// A register whose report columns were never filled, without a partial disposal: the grid
// query's combined and disposal figures are figures all the same, empty on every row.
TEST_F(AppDataFieldsTest, TheGridQueryKeepsItsFiguresFiguresWhenNoRowHoldsOne)
{
    const QStringList books{"TAX", "AMT", "FIN", "ACE", "ST", "OT"};
    const QStringList stems{"AccumBeg_", "AccumEnd_", "NetBV_", "Bonus_", "Gain_"};
    QStringList cleared;
    for (const QString& b : books)
        for (const QString& s : stems)
            cleared << s + b + " = null";
    // Clears all 30 columns, 5 figures for each of 6 books, in a single statement.
    data->absCompanyDB.Execute("update tblAssets set " + cleared.join(", "));
    data->absCompanyDB.Execute("delete from tblDisposals");
    tdb::Query& g = data->qAssetsRO;
    // Closed and opened instead of refreshed, so that the fields are set up again over rows that
    // hold no figures.
    g.Close();
    g.Open();
    ASSERT_EQ(g.RecordCount(), 5);
    for (const QString& b : books)
        for (const QString& s : stems)
            for (const QString& kind : {QStringLiteral("Comb"), QStringLiteral("Disp")}) {
                const tdb::Field& f = g.FieldByName(kind + s + b);
                // With null on every row, no value can show what type a computed column has, so
                // Float has to be known without looking at the data.
                EXPECT_EQ(f.DataType(), tdb::FieldType::Float) << (kind + s + b).toStdString();
                EXPECT_TRUE(f.IsNull()) << (kind + s + b).toStdString();
            }
}

TEST_F(AppDataFieldsTest, CheckForIndexFindsCreatesAndSwallowsErrors)
{
    tdb::Table& a = data->absTblAssets;
    QString name;
    // The index name differs from the column name here: the column is AGROUP, the index GROUP.
    data->CheckForIndex(a, "AGROUP", name, "GROUP", {.caseInsensitive = true});
    EXPECT_EQ(name, "GROUP");
    // Without a wanted name the index is called after its column.
    data->CheckForIndex(a, "SERIAL_NUM", name, QString(), {});
    EXPECT_EQ(name, "SERIAL_NUM");
    bool found = false;
    // Looks at the table's own definitions, where the name carries the table as a prefix, to see
    // that the index really exists and was not merely reported.
    for (const auto& d : a.IndexDefs())
        found = found || d.sqlName == "tblAssets_SERIAL_NUM";
    EXPECT_TRUE(found);
    // An index on an unknown column raises nothing to the caller. The name, still SERIAL_NUM from
    // the call before, comes back empty, and that is the only sign of failure.
    data->CheckForIndex(a, "NO_SUCH_COLUMN", name, "X", {});
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(AppDataFieldsTest, PickListTablesShareTheLocationIndexEvents)
{
    // Inserted out of alphabetical order, so Annex can come first only if the index is in use.
    data->absCompanyDB.Execute("insert into tblLocation (LOCATION) values ('Plant'), ('Annex'), ('Depot')");
    tdb::Table& loc = data->absTblLocation;
    loc.Open();
    EXPECT_EQ(loc.IndexName(), "LOCATION");
    loc.First();
    EXPECT_EQ(loc.FieldByName("LOCATION").AsString(), "Annex");
    // Cleared by hand so that the next open has a visible effect.
    loc.SetIndexName(QString());
    // Opening and closing the department table sets and clears the index of the location table:
    // the shared handlers act on that one whichever table fires them.
    data->absTblDepartment.Open();
    EXPECT_EQ(loc.IndexName(), "LOCATION");
    data->absTblDepartment.Close();
    EXPECT_TRUE(loc.IndexName().isEmpty());

    // The group table has handlers of its own that set and clear its own index.
    data->absTblGroup.Open();
    EXPECT_EQ(data->absTblGroup.IndexName(), "GROUP");
    data->absTblGroup.Close();
    EXPECT_TRUE(data->absTblGroup.IndexName().isEmpty());
}

TEST_F(AppDataFieldsTest, TheAssetTableLoadsThePickListCombosAndLabels)
{
    // The test opens nothing itself; these calls were recorded when the fixture's set-up opened
    // the asset table.
    EXPECT_TRUE(host.Calls.contains("dbcbFill(AGROUP)"));
    EXPECT_TRUE(host.Calls.contains("dbcbFill(GL_ACCUM)"));
    EXPECT_TRUE(host.Calls.contains("LoadUserLabels"));
}

// A plain test without the fixture, because the file has to be turned into an old one before a
// module opens it. The home, messages and application properties are therefore set up by hand.
TEST(AppDataCompanyRow, ACompanyTableWithoutIDAlphaNumGetsTheColumnBeforeItOpens)
{
    TestHome home;
    ScriptedMessages messages;
    CreateAppProps();
    const QString path = home.file("Old.ozra");
    ASSERT_TRUE(QFile::copy(QDir(BuiltDataFolder()).filePath("master.ozram"), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        // The company table as it was before the numbering mode existed.
        schema::TableDef old = *schema::FindTable(schema::SchemaFile::Company, "tblClient");
        // Works on a copy of the schema definition; the shared one must keep the column, since the
        // module relies on it later.
        std::erase_if(old.columns, [](const schema::ColumnDef& c) { return c.name == "IDAlphaNum"; });
        QStringList cols;
        for (const auto& c : old.columns)
            cols << QString::fromStdString(schema::QuoteName(c.name));
        tdb::Database db;
        // The database lives only in this block, so the exclusive hold is gone before the module
        // opens the same file.
        db.Open(path, tdb::OpenMode::Exclusive);
        // The old layout is built by moving the table aside, creating it without the column,
        // copying the rows and dropping the original. Both sides of the copy use the same list of
        // names, so values cannot land in the wrong column.
        db.Execute("alter table tblClient rename to tblClient_old");
        db.Execute(QString::fromStdString(schema::CreateTableSql(old)));
        db.Execute("insert into tblClient (" + cols.join(", ") + ") select " + cols.join(", ") + " from tblClient_old");
        db.Execute("drop table tblClient_old");
        ASSERT_FALSE(db.ColumnNames("tblClient").contains("IDAlphaNum"));
    }
    {
        // Kept in its own block so that the module is destroyed before FreeAppProps runs.
        TZelqData data;
        ASSERT_TRUE(data.OpenCompanyDB(path, false, true));
        data.absTblClient.Open();
        ASSERT_NE(data.tblClient_IDAlphaNum, nullptr);
        EXPECT_EQ(data.tblClient_IDAlphaNum->Name, "tblClient_IDAlphaNum");
        EXPECT_TRUE(data.tblClient_IDAlphaNum->IsBound());
        EXPECT_TRUE(data.absCompanyDB.ColumnNames("tblClient").contains("IDAlphaNum"));
        data.absTblClient.Edit();
        data.tblClient_IDAlphaNum->SetAsInteger(1);
        data.absTblClient.Post();
        // Closing and opening again makes the value come from the file and not from the edited
        // row.
        data.absTblClient.Close();
        data.absTblClient.Open();
        EXPECT_EQ(data.tblClient_IDAlphaNum->AsInteger(), 1);
        // A new company record starts numeric.
        data.absTblClient.Append();
        EXPECT_EQ(data.tblClient_IDAlphaNum->AsInteger(), 0);
        // An empty field could read as 0 too, so this shows that the default was really written.
        EXPECT_FALSE(data.tblClient_IDAlphaNum->IsNull());
        data.absTblClient.Cancel();
    }
    FreeAppProps();
}

struct FiscalCase
{
    QDate start, end;
    bool shift;
    int taxYear;  // 0: none
};

// Each case writes one fiscal year into the company row and checks what the module derives from
// it.
class FiscalYearTest : public AppDataTest, public ::testing::WithParamInterface<FiscalCase>
{
};

TEST_P(FiscalYearTest, SetsTheMonthShiftAndTheTaxYear)
{
    const QString path = NewCompany();
    OpenCompany(path);
    tdb::Table& c = data->absTblClient;
    c.Edit();
    c.FieldByName("FYR_START").SetAsDate(GetParam().start);
    c.FieldByName("FYR_END").SetAsDate(GetParam().end);
    c.FieldByName("OPT_BK_ACE").SetAsBoolean(true);
    c.FieldByName("OPT_BK_OT").SetAsBoolean(false);
    c.Post();
    // Works from the posted row, so it comes after the Post. It sets the global month shift as
    // well as the module's book flags.
    data->UpdateUseFlags(c);
    EXPECT_EQ(FiscalMonthShift, GetParam().shift);
    EXPECT_TRUE(data->BookFlags.Ace);
    EXPECT_FALSE(data->BookFlags.Ot);
    // The test writes no Tax option, yet the book is expected to be on.
    EXPECT_TRUE(data->BookFlags.Tax);
    tdb::Field& taxYear = c.FieldByName("TAXYEAR");
    EXPECT_TRUE(taxYear.Calculated());
    // The expected date joins the tax year to the month in which the fiscal year ends: July 2023
    // to June 2024 gives 2023-06-01, although that June lies before the fiscal year begins.
    if (GetParam().taxYear)
        EXPECT_EQ(taxYear.AsDate(), QDate(GetParam().taxYear, GetParam().end.month(), 1));
    else
        EXPECT_TRUE(taxYear.IsNull());
}

// Only the year that starts in mid-month, on 15 March, shifts the months. A year from 1 July does
// not, though it is no calendar year either.
INSTANTIATE_TEST_SUITE_P(Years, FiscalYearTest,
                         ::testing::Values(FiscalCase{QDate(2024, 3, 15), QDate(2025, 3, 14), true, 2024},
                                           FiscalCase{QDate(2024, 1, 1), QDate(2024, 12, 31), false, 2024},
                                           FiscalCase{QDate(2023, 7, 1), QDate(2024, 6, 30), false, 2023}));

TEST_F(AppDataTest, TheSelectedGridViewReadsOneWithoutARowAndIsStoredWithOne)
{
    const QString path = NewCompany();
    OpenCompany(path);
    data->SetSelectedViewGrid(4);
    EXPECT_EQ(data->SelectedViewGrid(), 4);
    data->absCompanyDB.Execute("delete from tblOptionsDB");
    EXPECT_EQ(data->SelectedViewGrid(), 1);
    // Storing changes an existing row only. With none it adds nothing and raises no error, so
    // reading still gives the fallback of 1 and the count below stays 0.
    data->SetSelectedViewGrid(7);
    EXPECT_EQ(data->SelectedViewGrid(), 1);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblOptionsDB").toInt(), 0);
}

TEST_F(AppDataTest, ErrorWrappersAreMadeForEveryDatabaseDataset)
{
    // The lower bound keeps the loop from passing on an empty or badly shortened list.
    EXPECT_GT(data->DatabaseDataSets().size(), 80u);
    for (tdb::DataSet* ds : data->DatabaseDataSets()) {
        EXPECT_NE(data->ErrorEventsOf(ds), nullptr) << ds->Name.toStdString();
        EXPECT_TRUE(ds->OnPostError) << ds->Name.toStdString();
    }
}

TEST_F(AppDataTest, DestroyingTheModuleWithItsBusyFlagsSetClosesTheFileAndAsksNothing)
{
    const QString path = NewCompany();
    OpenCompany(path);
    AddAsset("A1", "Desk");
    data->qAssetsRO.Open();
    // An asset in edit with a change not saved, the busy flags of the table and the grid set.
    data->absTblAssets.Edit();
    data->absTblAssets.FieldByName("DESCRIPT").SetAsString("not saved");
    data->absTblAssets.Tag = 1;
    data->qAssetsRO.Tag = 1;
    messages.Clear();
    // Copies taken before the module goes, so that anything it told the main window while closing
    // would show as a difference.
    const QStringList calls = host.Calls;
    const QStringList statuses = host.Statuses;
    ASSERT_EQ(ZelqData(), data.get());

    // TearDown resets the pointer again, which does nothing once it is empty.
    data.reset();
    EXPECT_EQ(ZelqData(), nullptr);
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(host.Calls, calls);
    EXPECT_EQ(host.Statuses, statuses);
    // The company file was let go (an exclusive open succeeds) and the unsaved edit is not in it.
    tdb::Database db;
    db.Open(path, tdb::OpenMode::Exclusive);
    EXPECT_EQ(db.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID = 'A1'").toString(), "Desk");
    // The edited row must be neither lost nor doubled.
    EXPECT_EQ(db.ScalarValue("select count(*) from tblAssets").toInt(), 1);
}

struct RateCase
{
    int table;
    double recovery;
    int year;
    // In percent: 32.0 stands for 32% of the basis.
    double rate;
};

class RateTableTest : public AppDataTest, public ::testing::WithParamInterface<RateCase>
{
};

TEST_P(RateTableTest, LooksRatesUpInTheInMemoryCopy)
{
    // Starts at a value that is no rate, so a lookup that succeeds without writing a result cannot
    // pass.
    double rate = -1;
    ASSERT_TRUE(data->LookupRate(GetParam().table, GetParam().recovery, GetParam().year, rate))
        << messages.Texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(rate, GetParam().rate);
    // The in-memory copy is active after the lookup, sorted by the three values a lookup is given,
    // and as long as the table it was loaded from.
    EXPECT_TRUE(data->kbmTblTable.Active());
    EXPECT_EQ(data->kbmTblTable.SortFields(), "TableNo;Recovery;NYear");
    EXPECT_EQ(data->kbmTblTable.RecordCount(), data->absTblTables.RecordCount());
}

INSTANTIATE_TEST_SUITE_P(Cells, RateTableTest,
                         ::testing::Values(RateCase{1, 5, 2, 32.0}, RateCase{1, 5, 1, 20.0}, RateCase{1, 7, 8, 4.46},
                                           RateCase{1, 3, 4, 7.41}));

TEST_F(AppDataTest, TheRateCopyIsLoadedOnceAndAnAbsentCellIsNotFound)
{
    double rate = 0;
    ASSERT_TRUE(data->LookupRate(1, 5, 2, rate));
    data->absTblTables.Close();
    data->absTblTables.Open();  // reopening keeps the copy
    EXPECT_FALSE(data->LookupRate(1, 5, 99, rate));
    EXPECT_FALSE(data->LookupRate(999, 5, 1, rate));
    // The first lookup left 32 in the variable, so 0 shows that a failed lookup resets the result
    // and does not keep the old rate.
    EXPECT_EQ(rate, 0.0);
}

TEST_F(AppDataFieldsTest, TheProjectQuerySumsInvoicesAndTheLargestBookCost)
{
    tdb::Database& db = data->absCompanyDB;
    db.Execute("insert into tblCIP (AID, ProjectName) values (1, 'Warehouse'), (2, 'Roof')");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, Cost) values (1, 'A1', 500), (1, 'A2', 300), (2, 'B1', 250)");
    // The two books get different costs so that the test can tell which one the project query
    // takes as the largest.
    db.Execute("update tblAssets set CIP = 1, COST_TAX = 600, COST_FIN = 650 where ASSET_ID = '100'");
    data->absTblClient.First();
    // The flags must be current before the query opens, because its largest cost depends on which
    // books are in use.
    data->UpdateUseFlags(data->absTblClient);
    data->qCIP.Open();
    ASSERT_EQ(data->qCIP.RecordCount(), 2);
    ASSERT_TRUE(data->qCIP.Locate("AID", 1));
    EXPECT_DOUBLE_EQ(data->qCIP.FieldByName("TotalCost").AsFloat(), 800.0);
    EXPECT_DOUBLE_EQ(data->qCIP.FieldByName("mCost").AsFloat(), data->BookFlags.Fin ? 650.0 : 600.0);
    // Invoices of 500 + 300 = 800, less the largest book cost: 150 remain when the FIN book is on
    // (650), 200 when only the 600 of the Tax book counts.
    EXPECT_DOUBLE_EQ(data->qCIP.FieldByName("RemCost").AsFloat(), data->BookFlags.Fin ? 150.0 : 200.0);
    ASSERT_TRUE(data->qCIP.Locate("AID", 2));
    // No asset belongs to this project, so its single invoice of 250 remains in full; the missing
    // cost must count as nothing and not turn the result into null.
    EXPECT_DOUBLE_EQ(data->qCIP.FieldByName("RemCost").AsFloat(), 250.0);
}
