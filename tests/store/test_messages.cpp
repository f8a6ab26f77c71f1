/*
 * Drives the message routine with scripted message boxes, a scripted shell and a temporary home,
 * so that answers are supplied and effects recorded without a desktop. Outside collect mode a
 * message is a box; while a TCollectWarnings lives it becomes a line in the warning list, or a
 * dialog first when SkipMessages is off. SaveCalcWarnings later writes the list beside the company
 * file and opens it. Lines, remembered answers, SkipMessages and the busy cursor depth are shared
 * state, hence the resets around each test. The last tests cover small text and path helpers.
 */
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedMessages.h"
#include "support/ScriptedShell.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace {

class MessageRoutine : public ::testing::Test
{
protected:
    void SetUp() override { ResetMessageRoutine(); }
    // The cursor depth has its own reset, since a test that fails between a push and its pop would
    // leave the next one with a wrong count.
    void TearDown() override
    {
        ResetMessageRoutine();
        SetBusyCursor(crBusyReset);
    }

    // Each saved line ends in CR LF, so splitting "a\r\nb\r\n" gives a third, empty piece, which
    // is dropped. A file that cannot be opened gives an empty list.
    QStringList savedLines(const QString& prefix)
    {
        QFile f(CalcWarningsFileName(prefix));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    TestHome home;
    ScriptedMessages messages;
    ScriptedShell shell;
    TZelqData data;
};

} // namespace

TEST_F(MessageRoutine, OutsideCollectModeItIsAMessageBoxWithTheTitleAndSystemModal)
{
    messages.Answer(IDNO);
    EXPECT_EQ(ShowAppMessage("Delete it?", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(messages.Shown().size(), 1u);
    const auto& m = messages.Shown()[0];
    EXPECT_FALSE(m.dialog);
    EXPECT_EQ(m.caption, "Tesvarin");
    // MB_YESNO (4) plus MB_ICONQUESTION (32) makes 36; the routine itself adds MB_SYSTEMMODAL
    // (4096).
    EXPECT_EQ(m.flags, 36 | 4096);
    EXPECT_EQ(messages.Beeps(), 1);
    // Arrow cursor for the message, then the cursor as it was.
    EXPECT_EQ(messages.CursorChanges(),
              (std::vector<TCursorShape>{TCursorShape::crArrow, TCursorShape::crDefault}));
}

// The editors and windows of the platform show their messages through ShowPlatformMessage;
// with the store linked it is the message routine itself, collect mode included.
TEST_F(MessageRoutine, PlatformMessagesAreTheMessageRoutinesMessages)
{
    struct Case { bool collecting; bool shown; QStringList listed; };
    const Case cases[] = {
        {false, true, {}},
        {true, false, {"\t\"'13/45/2024' is not a valid date\""}},
    };
    for (const Case& c : cases) {
        ResetMessageRoutine();
        messages.Clear();
        // Collect mode lasts as long as the object, so the optional switches it on for one case
        // only and ends it with the loop pass.
        std::optional<TCollectWarnings> collect;
        if (c.collecting)
            collect.emplace();
        EXPECT_EQ(ShowPlatformMessage("'13/45/2024' is not a valid date", MB_ICONERROR), IDOK) << c.collecting;
        EXPECT_EQ(CalcWarnings(), c.listed) << c.collecting;
        ASSERT_EQ(messages.Shown().size(), c.shown ? 1u : 0u) << c.collecting;
        if (c.shown) {
            EXPECT_EQ(messages.Shown()[0].caption, "Tesvarin");
            EXPECT_EQ(messages.Shown()[0].flags, MB_ICONERROR | MB_SYSTEMMODAL);
        }
    }
}

TEST_F(MessageRoutine, WithSkipMessagesACollectingRunShowsNothingAndOpensOneFile)
{
    const QString company = home.file("Acme.ozra");
    {
        // SkipMessages is not set here: after ResetMessageRoutine it is on, and tests that want
        // dialogs turn it off themselves.
        TCollectWarnings collect;
        EXPECT_EQ(ShowAppMessage("Life is invalid", MB_ICONWARNING, true), IDOK);
        EXPECT_EQ(ShowAppMessage("Life is invalid", MB_ICONWARNING, true), IDOK);
        // A suppressed question returns IDOK, so a caller that compares with IDYES and one that
        // compares with IDNO both see no match.
        EXPECT_EQ(ShowAppMessage("Continue?", MB_YESNO | MB_ICONQUESTION), IDOK) << "neither Yes nor No";
        ShowInfoMessage("Line one\r\nLine two");
    }
    // Leaving the scope ends collect mode but keeps the lines, which is why saving can follow it.
    EXPECT_FALSE(CollectWarnings);
    EXPECT_TRUE(messages.Shown().empty());
    SaveCalcWarnings(company);
    // Four messages give three lines: the repeated warning is stored once. "DB Closed" fills the
    // asset column where the asset was asked for but no source is set, and the line break inside a
    // text becomes a space.
    EXPECT_EQ(savedLines(company), (QStringList{"DB Closed\t\"Life is invalid\"", "\t\"Continue?\"",
                                                "DB Closed\t\"Line one Line two\""}));
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(home.file("Acme.ozra_CalcWarnings.txt")));
    EXPECT_EQ(shell.Waited, 1500);
    EXPECT_TRUE(CalcWarnings().isEmpty());
}

TEST_F(MessageRoutine, TheCurrentAssetPrefixesTheMessageAndNamesTheLine)
{
    data.CurrentAssetIDSource = [](QString& id) {
        id = "A-17";
        return true;
    };
    ShowAppMessage("Cost is zero", MB_ICONWARNING, true);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "Asset ID A-17\r\rCost is zero");

    // The same call now goes to the list, where the asset has its own column before the tab
    // instead of a prefix in the text.
    TCollectWarnings collect;
    ShowAppMessage("Cost is zero", MB_ICONWARNING, true);
    EXPECT_EQ(CalcWarnings(), QStringList{"A-17\t\"Cost is zero\""});
}

TEST_F(MessageRoutine, AnOpenTableWithoutACurrentAssetGivesNoPrefix)
{
    // Returning true with an empty id means the table is open but has no current asset, which
    // differs from "DB Closed": the column stays empty.
    data.CurrentAssetIDSource = [](QString& id) {
        id.clear();
        return true;
    };
    ShowAppMessage("Cost is zero", MB_ICONWARNING, true);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, "Cost is zero");

    TCollectWarnings collect;
    ShowAppMessage("Cost is zero", MB_ICONWARNING, true);
    EXPECT_EQ(CalcWarnings(), QStringList{"\t\"Cost is zero\""});
}

TEST_F(MessageRoutine, YesToAllAnswersEveryLaterQuestionWithTheSameStartForTheRun)
{
    // With it left on, the question would be answered silently and no dialog would appear.
    SkipMessages = false;
    TCollectWarnings collect;
    messages.AnswerDlg(mrYesToAll);
    EXPECT_EQ(ShowAppMessage("Convert asset to mid-quarter? (1)", MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].dialog);
    EXPECT_EQ(messages.Shown()[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(messages.Shown()[0].buttons, TMsgDlgButtons(mbYes | mbNo | mbNoToAll | mbYesToAll));
    EXPECT_TRUE(SkipMessages) << "adding a line sets it";

    // Same first 15 characters, other case: answered at once, into the list.
    EXPECT_EQ(ShowAppMessage("CONVERT ASSET TO something else", MB_YESNO | MB_ICONQUESTION), IDYES);
    // The answer is found by the first 15 characters, here "convert asset t", so no second dialog
    // is shown. The list compares whole texts, so the differing endings still make two lines.
    EXPECT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(CalcWarnings().size(), 2);
    EXPECT_EQ(RememberedAnswer("convert asset to"), IDYES);
}

TEST_F(MessageRoutine, TheCollectModeButtonSetsAndTheirAnswers)
{
    // A remembered value of 0 means that no answer is kept for the text.
    struct Case
    {
        int flags;
        int dialogAnswer;
        TMsgDlgButtons buttons;
        int result;
        bool listed;
        int remembered;
    };
    // Only the "to all" answers and mbAll put the message on the list and turn SkipMessages on; of
    // these, only the answer to a question is remembered. Questions with Cancel offer no "to all"
    // button.
    const Case cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION, mrCancel, mbYes | mbNo | mbCancel, IDCANCEL, false, 0},
        {MB_YESNOCANCEL | MB_ICONQUESTION, mrYes, mbYes | mbNo | mbCancel, IDYES, false, 0},
        {MB_YESNO | MB_ICONQUESTION, mrNo, mbYes | mbNo | mbNoToAll | mbYesToAll, IDNO, false, 0},
        {MB_YESNO | MB_ICONQUESTION, mrNoToAll, mbYes | mbNo | mbNoToAll | mbYesToAll, IDNO, true, IDNO},
        {MB_ICONWARNING, mrOk, mbOK | mbAll, IDOK, false, 0},
        {MB_ICONERROR, mrAll, mbOK | mbAll, IDOK, true, 0},
        {MB_ICONINFORMATION, mrAll, mbOK | mbAll, IDOK, true, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The texts share their first 15 characters, "Message number ", so without this reset the
        // remembered IDNO of the fourth case would also be found for the later ones.
        ResetMessageRoutine();
        messages.Clear();
        SkipMessages = false;
        TCollectWarnings collect;
        const QString text = QString("Message number %1").arg(i++);
        messages.AnswerDlg(c.dialogAnswer);
        EXPECT_EQ(ShowAppMessage(text, c.flags), c.result) << i;
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].buttons, c.buttons) << i;
        EXPECT_EQ(CalcWarnings().size(), c.listed ? 1 : 0) << i;
        EXPECT_EQ(SkipMessages, c.listed) << i;
        EXPECT_EQ(RememberedAnswer(text), c.remembered) << i;
    }
    // The messages are cleared at the start of each pass, so this is the dialog of the last case,
    // the information message.
    EXPECT_EQ(messages.Shown()[0].type, TMsgDlgType::mtInformation);
}

TEST_F(MessageRoutine, ARememberedAnswerOutsideCollectModeStillAsks)
{
    SkipMessages = false;
    {
        TCollectWarnings collect;
        messages.AnswerDlg(mrNoToAll);
        ShowAppMessage("Recalculate now?", MB_YESNO | MB_ICONQUESTION);
    }
    // The remembered No applies only while collecting. The box is shown again and its own answer,
    // Yes, is returned, giving two messages in total: one dialog and one box.
    messages.Answer(IDYES);
    EXPECT_EQ(ShowAppMessage("Recalculate now?", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(messages.Shown().size(), 2u);
}

TEST_F(MessageRoutine, TheSameWarningTwiceIgnoringCaseIsWrittenOnce)
{
    // A duplicate needs both asset and text to match, ignoring case: "a1" repeats "A1", but "A2"
    // is a new line. The first spelling is the one kept.
    AddCalcWarning("Basis exceeds cost", "A1");
    AddCalcWarning("BASIS EXCEEDS COST", "a1");
    AddCalcWarning("Basis exceeds cost", "A2");
    // A run of line breaks of whatever kind collapses into one space, so a warning always stays on
    // one line of the file.
    AddCalcWarning("two\r\n\r\nbreaks\rand\nmore");
    EXPECT_EQ(CalcWarnings(), (QStringList{"A1\t\"Basis exceeds cost\"", "A2\t\"Basis exceeds cost\"",
                                           "\t\"two breaks and more\""}));
}

TEST_F(MessageRoutine, SavingWarnings)
{
    // Nothing to do without lines.
    SaveCalcWarnings(home.file("Acme.ozra"));
    EXPECT_FALSE(QFile::exists(home.file("Acme.ozra_CalcWarnings.txt")));
    // Without a company file name nothing is written and the lines are dropped, so they
    // cannot turn up in the next company's file.
    AddCalcWarning("from a run without a company");
    SaveCalcWarnings(QString());
    EXPECT_TRUE(CalcWarnings().isEmpty());
    EXPECT_TRUE(shell.Opened.isEmpty());
    AddCalcWarning("one");

    // A file that cannot be written keeps the lines for a later try.
    try {
        // The parent folder does not exist, so the file cannot be created and the error reaches
        // the caller.
        SaveCalcWarnings(home.file("no/such/folder/Acme.ozra"));
        FAIL() << "expected an error";
    } catch (const EAppError& e) {
        EXPECT_EQ(e.Message(), "Error saving warnings");
    }
    EXPECT_EQ(CalcWarnings().size(), 1);

    // A machine without a desktop leaves the file unopened, which is no error.
    shell.DesktopAvailable = false;
    {
        // The old file is longer than the new content, so leftover text would show up if saving
        // did not replace it entirely.
        QFile old(home.file("Acme.ozra_CalcWarnings.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older file with more text than the new one\r\n");
    }
    // Writes the line "one" that the failed attempt left in the list.
    EXPECT_NO_THROW(SaveCalcWarnings(home.file("Acme.ozra")));
    EXPECT_EQ(savedLines(home.file("Acme.ozra")), QStringList{"\t\"one\""});
    EXPECT_TRUE(CalcWarnings().isEmpty());
}

TEST_F(MessageRoutine, TheBusyCursorNests)
{
    SetBusyCursor(crBusyPush);
    EXPECT_EQ(messages.Cursor(), TCursorShape::crHourGlass);
    SetBusyCursor(crBusyPush);
    // Two pushes and one pop leave a depth of 1, so the hourglass stays.
    SetBusyCursor(crBusyPop);
    EXPECT_EQ(messages.Cursor(), TCursorShape::crHourGlass);
    SetBusyCursor(crBusyPopAlt);
    EXPECT_EQ(messages.Cursor(), TCursorShape::crDefault);
    // The depth is not held at zero: a surplus pop takes it to -1, and the next push brings it
    // back only to 0 while still showing the hourglass.
    SetBusyCursor(crBusyPop);
    EXPECT_EQ(BusyCursorDepth(), -1);
    SetBusyCursor(crBusyPush);
    EXPECT_EQ(messages.Cursor(), TCursorShape::crHourGlass);
    EXPECT_EQ(BusyCursorDepth(), 0);
    SetBusyCursor(crBusyPop);
    EXPECT_EQ(messages.Cursor(), TCursorShape::crDefault);
    // An unknown code changes nothing; the depth stays at the -1 left by the pop before.
    SetBusyCursor(123);
    EXPECT_EQ(BusyCursorDepth(), -1);
    SetBusyCursor(crBusyReset);
    EXPECT_EQ(BusyCursorDepth(), 0);

    try {
        // The destructor pops during unwinding, so an exception cannot leave the hourglass on.
        TBusyCursor busy;
        EXPECT_EQ(messages.Cursor(), TCursorShape::crHourGlass);
        throw std::runtime_error("fails mid-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_EQ(messages.Cursor(), TCursorShape::crDefault);
}

TEST(TextRoutines, ProperCaseAndRemoveBlanks)
{
    struct Case { const char* in; const char* proper; const char* noBlanks; };
    // Only a space starts a new word, not an apostrophe, hyphen or tab. RemoveBlanks likewise
    // drops spaces but keeps the tab, and letters beyond ASCII change case too.
    for (const Case& c : {Case{"JOHN o'BRIEN-SMITH", "John O'brien-smith", "JOHNo'BRIEN-SMITH"},
                          Case{"", "", ""}, Case{"  two  words", "  Two  Words", "twowords"},
                          Case{"a\tb c", "A\tb C", "a\tbc"}, Case{"ÄBC déf", "Äbc Déf", "ÄBCdéf"}})
    {
        EXPECT_EQ(ProperCase(QString::fromUtf8(c.in)), QString::fromUtf8(c.proper)) << c.in;
        EXPECT_EQ(RemoveBlanks(QString::fromUtf8(c.in)), QString::fromUtf8(c.noBlanks)) << c.in;
    }
}

TEST(TextRoutines, UniversalNameIsThePathItself)
{
    // Starts at a value other than success, so the 0 checked below must have been set by the call.
    int code = -1;
    QString result;
    GetUniversalName("/mnt/share/Acme.ozra", code, result);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(result, "/mnt/share/Acme.ozra");
}
