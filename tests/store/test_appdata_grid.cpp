// The grid column catalogue and the user-field captions over a real company file.
#include "AppDataFixture.h"

#include "platform/data/Data.h"
#include "store/uGridDefaults.h"

namespace {

// Returns the first column of the first row, or an invalid QVariant when the query finds nothing.
// An invalid value turns into 0 or an empty string, so a caller that has to tell "no row" from
// "empty" must test isValid() first.
QVariant One(tdb::Database& db, const QString& sql)
{
    tdb::Query q(&db);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Fields()[0]->Value();
}

TEST_F(AppDataTest, UserLabelsGiveTheStoredCaptionOrTheDefault)
{
    // This check has to run before OpenCompany: with no company row to read, the label name itself
    // comes back instead of a caption.
    EXPECT_EQ(data->UserLabels("USERDEFTEXT_LABEL"), "USERDEFTEXT_LABEL") << "the company row is closed";
    OpenCompany(NewCompany());
    data->absTblClient.Edit();
    data->absTblClient.FieldByName("USERDEFTEXT_LABEL").SetAsString("  Bay ");
    data->absTblClient.FieldByName("USERDEFDATE_LABEL3").SetAsString("   ");
    data->absTblClient.Post();
    struct Case { const char* label; const char* caption; };
    // The four cases cover a stored caption whose outer blanks are kept, a blanks-only caption
    // that counts as unset and is asked for in lower case, and two labels left untouched that fall
    // back to their defaults.
    for (const Case& c : {Case{"USERDEFTEXT_LABEL", "  Bay "}, Case{"userdefdate_label3", "User-Defined Date 3"},
                          Case{"USERDEFVALUE_LABEL5", "User-Defined Value 5"},
                          Case{"USERDEFTEXT_LABEL2", "User-Defined Text 2"}})
        EXPECT_EQ(data->UserLabels(c.label), c.caption) << c.label;
}

TEST_F(AppDataTest, CreateDefaultsCarriesEditedCaptionsIntoEveryGridTable)
{
    OpenCompany(NewCompany());
    data->absTblClient.Edit();
    // The caption holds both an apostrophe and double quotes, because either could end a quoted
    // piece of SQL early if CreateDefaults put the text into a statement unescaped.
    data->absTblClient.FieldByName("USERDEFVALUE_LABEL2").SetAsString("O'Brien's \"rate\"");
    data->absTblClient.Post();
    // Gives GridColData a row with an outdated title, so the check on that table below shows the
    // title being replaced by the edited caption.
    data->AddItem("USERDEFVALUE2", "old", 64, 2, 1);
    tdb::Database& db = data->absCompanyDB;
    const int catalogue = One(db, "select count(*) from GridColDataDefaults").toInt();
    data->CreateDefaults(false);
    EXPECT_EQ(One(db, "select Title from GridColDataDefaults where FieldName = 'USERDEFVALUE2'").toString(),
              "O'Brien's \"rate\"");
    EXPECT_EQ(One(db, "select Title from GridColData where FieldName = 'USERDEFVALUE2'").toString(),
              "O'Brien's \"rate\"");
    EXPECT_EQ(One(db, "select count(*) from GridColDataDefaults").toInt(), catalogue) << "the catalogue is kept";

    // Without a catalogue it is created with its default rows; the groups come back with force.
    db.Execute("drop table GridColDataDefaults; delete from GridColDataGroups");
    // Without force only the dropped catalogue is rebuilt, with its 250 rows. The emptied groups
    // table must stay at 0 until the call with true fills it.
    data->CreateDefaults(false);
    EXPECT_EQ(One(db, "select count(*) from GridColDataDefaults").toInt(), 250);
    EXPECT_EQ(One(db, "select count(*) from GridColDataGroups").toInt(), 0);
    data->CreateDefaults(true);
    EXPECT_GT(One(db, "select count(*) from GridColDataGroups").toInt(), 0);
}

TEST_F(AppDataTest, CreateDefaultsGivesEveryUserFieldItsCaptionInEveryTableThatShowsIt)
{
    OpenCompany(NewCompany());
    tdb::Database& db = data->absCompanyDB;
    // A caption set, one blank, one with quotes, and a label column this file lacks.
    db.Execute("update tblClient set USERDEFTEXT_LABEL = 'Bay', USERDEFDATE_LABEL3 = '  ', "
               "USERDEFVALUE_LABEL5 = 'O''Brien''s \"rate\"'");
    // With its column gone, the caption for this label cannot be read from tblClient. The run must
    // still finish, and the field is expected to get its default caption.
    db.Execute("alter table tblClient drop column USERDEFTEXT_LABEL4");
    // Every user field shown in the grid, a saved view and the import's transform list,
    // each with a caption that is out of date.
    for (const griddefaults::UserField& u : griddefaults::UserFields()) {
        const QString field = QString::fromStdString(u.field);
        // Any row the company file already has for this field is removed first, so the later
        // lookup by FieldName can only meet the stale row inserted next.
        db.Execute("delete from GridColData where FieldName = '" + field + "'");
        db.Execute("insert into GridColData (FieldName, Title, Width, Alignment, TitleAlignment) values ('" + field
                   + "', 'stale', 64, 1, 1)");
        db.Execute("insert into GridColViewData (FieldName, Title, Width, Alignment, TitleAlignment, ViewID) values ('"
                   + field + "', 'stale', 64, 1, 1, 2)");
        db.Execute("insert into tblTransForm (ColumnName, FriendlyName) values ('" + field + "', 'stale')");
    }
    db.Execute("update GridColDataDefaults set Title = 'stale' where FieldName like 'USERDEF%'");
    data->CreateDefaults(false);

    // Counts the rows really compared. The loop below skips a lookup that finds no row, so without
    // this total a table that lost its rows would pass unnoticed.
    int seen = 0;
    for (const griddefaults::UserField& u : griddefaults::UserFields()) {
        const QString field = QString::fromStdString(u.field);
        const QString label = QString::fromStdString(u.label);
        // The default is the expected caption unless one of the two labels set above replaces it.
        // The blank USERDEFDATE_LABEL3 and the dropped USERDEFTEXT_LABEL4 therefore stay on their
        // defaults.
        QString caption = QString::fromStdString(griddefaults::DefaultUserCaption(u.label));
        if (label == "USERDEFTEXT_LABEL")
            caption = "Bay";
        if (label == "USERDEFVALUE_LABEL5")
            caption = "O'Brien's \"rate\"";
        EXPECT_EQ(One(db, "select Title from GridColDataDefaults where FieldName = '" + field + "'").toString(), caption)
            << field.toStdString();
        for (const QString& sql : {QStringLiteral("select Title from GridColData where FieldName = '%1'"),
                                   QStringLiteral("select Title from GridColViewData where FieldName = '%1'"),
                                   QStringLiteral("select FriendlyName from tblTransForm where ColumnName = '%1'")}) {
            const QVariant v = One(db, sql.arg(field));
            if (v.isValid()) {
                EXPECT_EQ(v.toString(), caption) << sql.arg(field).toStdString();
                ++seen;
            }
        }
    }
    // Each field was inserted into three tables, so 45 compared rows stand for 15 user fields with
    // nothing lost on the way.
    EXPECT_EQ(seen, 45);
}

TEST_F(AppDataTest, GridItemsAppendInOrderAndTheColumnTableIsCreatedWhenMissing)
{
    OpenCompany(NewCompany());
    tdb::Database& db = data->absCompanyDB;
    db.Execute("drop table GridColData");
    data->CreateData();
    ASSERT_TRUE(db.TableExists("GridColData"));
    data->AddItem("ASSET_ID", "Asset ID", 60, 0, 1);
    data->AddItem("DESCRIPT", "Description", 195, 0, 1);
    // Order is an SQL keyword and must be quoted to be read as a column. ASSET_ID was added first
    // and takes 1, so DESCRIPT gets 2.
    EXPECT_EQ(One(db, "select \"Order\" from GridColData where FieldName = 'DESCRIPT'").toInt(), 2);
    EXPECT_EQ(One(db, "select TitleAlignment from GridColData where FieldName = 'DESCRIPT'").toInt(), 1);
    data->CreateData(); // present: nothing changes
    EXPECT_EQ(One(db, "select count(*) from GridColData").toInt(), 2);

    const int before = One(db, "select count(*) from GridColDataDefaults").toInt();
    // AddTableItem writes to the catalogue and not to the visible grid: the count of
    // GridColDataDefaults grows by one and the width 80 is found in DefaultWidth.
    data->AddTableItem("CUSTOM", "Custom", 80, 2, 1, 0);
    EXPECT_EQ(One(db, "select count(*) from GridColDataDefaults").toInt(), before + 1);
    EXPECT_EQ(One(db, "select DefaultWidth from GridColDataDefaults where FieldName = 'CUSTOM'").toInt(), 80);
}

} // namespace
