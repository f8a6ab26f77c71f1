// The grid column catalogue and the user-field captions over a real company file.
#include "AppDataFixture.h"

#include "platform/data/Data.h"

namespace {

QVariant One(tdb::Database& db, const QString& sql)
{
    tdb::Query q(&db);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Fields()[0]->Value();
}

TEST_F(AppDataTest, UserLabelsGiveTheStoredCaptionOrTheDefault)
{
    EXPECT_EQ(data->UserLabels("USERDEFTEXT_LABEL"), "USERDEFTEXT_LABEL") << "the company row is closed";
    OpenCompany(NewCompany());
    data->absTblClient.Edit();
    data->absTblClient.FieldByName("USERDEFTEXT_LABEL").SetAsString("  Bay ");
    data->absTblClient.FieldByName("USERDEFDATE_LABEL3").SetAsString("   ");
    data->absTblClient.Post();
    struct Case { const char* label; const char* caption; };
    for (const Case& c : {Case{"USERDEFTEXT_LABEL", "  Bay "}, Case{"userdefdate_label3", "User-Defined Date 3"},
                          Case{"USERDEFVALUE_LABEL5", "User-Defined Value 5"},
                          Case{"USERDEFTEXT_LABEL2", "User-Defined Text 2"}})
        EXPECT_EQ(data->UserLabels(c.label), c.caption) << c.label;
}

TEST_F(AppDataTest, CreateDefaultsCarriesEditedCaptionsIntoEveryGridTable)
{
    OpenCompany(NewCompany());
    data->absTblClient.Edit();
    data->absTblClient.FieldByName("USERDEFVALUE_LABEL2").SetAsString("O'Brien's \"rate\"");
    data->absTblClient.Post();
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
    data->CreateDefaults(false);
    EXPECT_EQ(One(db, "select count(*) from GridColDataDefaults").toInt(), 250);
    EXPECT_EQ(One(db, "select count(*) from GridColDataGroups").toInt(), 0);
    data->CreateDefaults(true);
    EXPECT_GT(One(db, "select count(*) from GridColDataGroups").toInt(), 0);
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
    EXPECT_EQ(One(db, "select \"Order\" from GridColData where FieldName = 'DESCRIPT'").toInt(), 2);
    EXPECT_EQ(One(db, "select TitleAlignment from GridColData where FieldName = 'DESCRIPT'").toInt(), 1);
    data->CreateData(); // present: nothing changes
    EXPECT_EQ(One(db, "select count(*) from GridColData").toInt(), 2);

    const int before = One(db, "select count(*) from GridColDataDefaults").toInt();
    data->AddTableItem("CUSTOM", "Custom", 80, 2, 1, 0);
    EXPECT_EQ(One(db, "select count(*) from GridColDataDefaults").toInt(), before + 1);
    EXPECT_EQ(One(db, "select DefaultWidth from GridColDataDefaults where FieldName = 'CUSTOM'").toInt(), 80);
}

} // namespace
