// The help viewer opens the HTML help page through a scripted shell.
#include "platform/shell/uFolders.h"
#include "store/HTMLHelpViewer.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedMessages.h"
#include "support/ScriptedShell.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test gets a real help page on disk and an application help file pointing at it. The
// scripted shell records the URLs it is asked to open, and the scripted messages keep the texts
// shown.
class HelpViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A folder with a blank in its name, as the shipped one has.
        ASSERT_TRUE(QDir().mkpath(home.file("HTML5 Help")));
        helpFile = home.file("HTML5 Help/Default.htm");
        // The page has to exist on disk, as the context request answers a missing file with a
        // message.
        QFile f(helpFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body>Help</body></html>");
        f.close();
        SetApplicationHelpFile(helpFile);
    }
    // The help file is a setting of the whole program; an empty name brings back the default page
    // for the next test.
    void TearDown() override { SetApplicationHelpFile(QString()); }

    // The file URL of the help page as the browser gets it, blanks as %20.
    QString Page() const { return "file://" + QString(helpFile).replace(" ", "%20"); }
    // value() gives an empty URL for an index that was never opened, so a missing call fails the
    // comparison instead of stopping on a bad index.
    QString Opened(int i = 0) const { return shell.Opened.value(i).toString(QUrl::FullyEncoded); }

    TestHome home;
    ScriptedShell shell;
    ScriptedMessages messages;
    QString helpFile;
};

} // namespace

TEST_F(HelpViewerTest, AContextOpensThePageAtItsNumber)
{
    HelpViewer().DisplayHelpByContext(120, helpFile);
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(Opened(), Page() + "#cshid=120");
    EXPECT_TRUE(Opened().contains("/HTML5%20Help/Default.htm#"));
    EXPECT_TRUE(shell.Opened[0].isLocalFile());
    // toLocalFile decodes the blank and leaves the fragment out, which gives the plain path again.
    EXPECT_EQ(shell.Opened[0].toLocalFile(), helpFile);
}

// The characters &, ? and = may stand unencoded in a fragment, so the viewer has to encode them
// itself: a#b?c=d becomes a%23b%3Fc%3Dd, and decoding the fragment gives the keyword back
// unchanged.
TEST_F(HelpViewerTest, AKeywordIsEncodedWholeIntoTheSearch)
{
    struct Case { const char* keyword; const char* anchor; };
    for (const Case& c : {Case{"Cost & basis", "#search=Cost%20%26%20basis"},
                          Case{"Section 179", "#search=Section%20179"},
                          Case{"a#b?c=d", "#search=a%23b%3Fc%3Dd"}}) {
        shell.Opened.clear();
        HelpViewer().ShowHelp(c.keyword);
        ASSERT_EQ(shell.Opened.size(), 1) << c.keyword;
        EXPECT_EQ(Opened(), Page() + c.anchor) << c.keyword;
        EXPECT_EQ(shell.Opened[0].fragment(QUrl::FullyDecoded), QString("search=") + c.keyword);
    }
}

// A topic with or without the leading slash leads to the same address, and an empty topic opens
// nothing, which is why three calls leave two openings.
TEST_F(HelpViewerTest, ATopicFollowsThePageAfterTwoColons)
{
    HelpViewer().DisplayTopic("/intro.htm");
    HelpViewer().DisplayTopic("intro.htm");
    HelpViewer().DisplayTopic("");
    ASSERT_EQ(shell.Opened.size(), 2);
    EXPECT_EQ(Opened(0), Page() + "::/intro.htm");
    EXPECT_EQ(Opened(1), Page() + "::/intro.htm");
}

// The last extension decides, in any letter case: Default.htm.bak fails although it contains .htm.
// The fixture creates none of these files, so the name alone counts.
TEST_F(HelpViewerTest, OnlyAnHTMLHelpFileIsUnderstood)
{
    THTMLHelpViewer& v = HelpViewer();
    EXPECT_EQ(v.GetViewerName(), "HTMLHelp Viewer");
    struct Case { const char* file; bool understood; };
    for (const Case& c : {Case{"Default.htm", true}, Case{"DEFAULT.HTML", true}, Case{"x/Help.Htm", true},
                          Case{"Tesvarin.chm", false}, Case{"Default.htm.bak", false}}) {
        SetApplicationHelpFile(home.file(c.file));
        EXPECT_EQ(v.UnderstandsKeyword("x"), c.understood) << c.file;
        EXPECT_EQ(v.UnderstandsTopic("x"), c.understood) << c.file;
        EXPECT_EQ(v.UnderstandsContext(1, home.file(c.file)), c.understood) << c.file;
        EXPECT_EQ(v.CanShowTableOfContents(), c.understood) << c.file;
        EXPECT_EQ(v.GetHelpStrings("Depreciation"), c.understood ? QStringList{"Depreciation"} : QStringList{}) << c.file;
    }
}

// The fixture does not create the chm file either, yet its message is about the viewer, so the
// kind of file is judged before its presence. Without a desktop the shell still records the
// attempt, hence one opening in that case as well.
TEST_F(HelpViewerTest, TheApplicationsContextRequestSaysWhyItCannotOpen)
{
    struct Case { const char* name; QString file; bool desktop; QString message; };
    const Case cases[] = {
        {"opens", helpFile, true, QString()},
        {"no browser", helpFile, false, "Cannot find default browser for the help file"},
        {"not shipped", home.file("HTML5 Help/Missing.htm"), true,
         QString("The help file \"%1\" is not installed.").arg(home.file("HTML5 Help/Missing.htm"))},
        {"not HTML", home.file("Tesvarin.chm"), true,
         QString("No help viewer can show the help file \"%1\".").arg(home.file("Tesvarin.chm"))},
    };
    for (const Case& c : cases) {
        shell.Opened.clear();
        messages.Clear();
        shell.DesktopAvailable = c.desktop;
        SetApplicationHelpFile(c.file);
        EXPECT_EQ(ApplicationHelpContext(7), c.message.isEmpty()) << c.name;
        EXPECT_EQ(messages.Texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.name;
        // The browser is asked only for a page that is there.
        EXPECT_EQ(shell.Opened.size(), c.file == helpFile ? 1 : 0) << c.name;
    }
}

TEST_F(HelpViewerTest, TheDefaultPageLiesBesideTheProgramsData)
{
    SetApplicationHelpFile(QString());
    EXPECT_EQ(ApplicationHelpFile(), QDir(GetSharedDataFolder()).filePath("HTML5 Help/Default.htm"));
}
