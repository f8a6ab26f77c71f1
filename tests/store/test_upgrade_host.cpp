// The checker's host in the program: messages reach the message routine with their icon
// and the progress window is opened and closed through the dialog registry.
#include "support/ScriptedMessages.h"
#include "support/UpgradeFixtures.h"
#include "store/uDialogRegistry.h"
#include "store/uUpdateHostApp.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

TEST(UpgradeHost, MessagesAndProgressGoThroughTheProgram)
{
    QTemporaryDir dir;
    ScriptedMessages messages;
    std::vector<bool> progress;
    Dialogs().UpgradeProgress = [&](bool show) { progress.push_back(show); };
    TAppUpdateHost host;
    int closes = 0;
    host.closeCompanyDB = [&] { ++closes; return true; };

    const std::string foreign = dir.filePath("Foreign.ozra").toStdString();
    sqlite3* h = nullptr;
    sqlite3_open(foreign.c_str(), &h);
    sqlite3_exec(h, "CREATE TABLE Something (x)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    TUpdateDatabase u(&host);
    EXPECT_FALSE(u.UpdateCompanyDB(foreign, false));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.endsWith("Invalid database.")) << messages.Shown()[0].text.toStdString();
    EXPECT_TRUE(messages.Shown()[0].flags & MB_ICONINFORMATION);

    const std::string path = dir.filePath("Company.ozra").toStdString();
    fixtures::BuildCompany(path, 20);
    u.SetDataBasePath(path);
    u.CheckUpdateDatabase();
    EXPECT_EQ(u.GetVersionDatabase(), 23);
    EXPECT_EQ(progress, (std::vector<bool>{true, false}));
    EXPECT_EQ(closes, 1) << "the data module lets go of the file before the backup";
    Dialogs().UpgradeProgress = {};
}
