// The open road opens the company a second time after the upgrade check: while the file is
// what the open connection holds, that connection serves again, and the open leaves the
// module as a close and a new open would; a file replaced in between is opened anew.
#include "AppDataFixture.h"

#include <QFile>

using tdb::Database;

TEST_F(AppDataTest, ASecondOpenOfTheUnchangedFileKeepsItsConnection)
{
    const QString path = NewCompany();
    OpenCompany(path);
    AddAsset("100", "Forklift");
    // Written since it was opened: opened anew, and from then on unchanged.
    ASSERT_TRUE(data->OpenCompanyDB(path, false, false)) << messages.Texts().join("\n").toStdString();
    data->absTblAssets.Open();
    // What only this connection holds.
    const auto mark = [&] { data->absCompanyDB.Execute("CREATE TEMP TABLE IF NOT EXISTS connection_mark (x INTEGER)"); };
    const auto kept = [&] { return data->absCompanyDB.TableExists("temp.connection_mark"); };
    mark();
    ASSERT_TRUE(data->absTblAssets.Active());
    ASSERT_TRUE(data->OpenCompanyDB(path, false, false)) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(kept());
    // Its datasets closed, as a close closes them.
    EXPECT_FALSE(data->absTblAssets.Active());
    EXPECT_FALSE(data->absTblClient.Active());
    EXPECT_EQ(AppProps()->DBPath, path);
    data->absTblAssets.Open();
    ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "100"));
    EXPECT_EQ(data->absTblAssets.FieldByName("DESCRIPT").AsString(), "Forklift");

    // Another connection writes in between, as the upgrade does: the file is opened anew.
    {
        Database other;
        other.Open(path);
        other.Execute("CREATE TABLE tblLater (x INTEGER)");
        other.Execute("UPDATE tblAssets SET DESCRIPT = 'Crane' WHERE ASSET_ID = '100'");
    }
    ASSERT_TRUE(data->OpenCompanyDB(path, false, false)) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(kept());
    EXPECT_TRUE(data->absCompanyDB.TableExists("tblLater"));
    data->absTblAssets.Open();
    ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", "100"));
    EXPECT_EQ(data->absTblAssets.FieldByName("DESCRIPT").AsString(), "Crane");

    // Asked for a password again, the open starts anew.
    mark();
    ASSERT_TRUE(data->OpenCompanyDB(path, false, true)) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(kept());
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
}

TEST_F(AppDataTest, AFileReplacedBetweenTheOpensIsOpenedAnew)
{
    const QString path = NewCompany();
    const QString other = NewCompany(QStringLiteral("Other.ozra"));
    {
        Database db;
        db.Open(other);
        db.Execute("UPDATE tblClient SET CO_NAME = 'Replacement'");
    }
    OpenCompany(path);
    data->absCompanyDB.Execute("CREATE TEMP TABLE connection_mark (x INTEGER)");
    EXPECT_NE(data->absTblClient.FieldByName("CO_NAME").AsString(), "Replacement");
    // The file is replaced under the open connection, as a restore or a rewrite replaces it.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    ASSERT_TRUE(data->OpenCompanyDB(path, false, false)) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(data->absCompanyDB.TableExists("temp.connection_mark"));
    data->absTblClient.Open();
    EXPECT_EQ(data->absTblClient.FieldByName("CO_NAME").AsString(), "Replacement");
}
