// The date editor of filters and wizard pages, offscreen: dates typed as users type them,
// cleared, refused when impossible, and a calendar that opens where the date is.
#include "platform/widgets/DateEdit.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Holds the editor and a second field beside it. The second one is there only to take the focus,
// because leaving the editor is what makes it accept the typed text.
class DateEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(240, 100);
        auto* layout = new QVBoxLayout(&window);
        editor = new TDateEdit(&window);
        editor->setCalendarPopup(true);
        other = new QLineEdit(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Qt gives keyboard focus only within the active window, so the focus checks in Enter()
        // depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QLineEdit* edit() { return editor->TypingEdit(); }
    void Enter()
    {
        editor->setFocus();
        QApplication::processEvents();
        // Guards against keys being typed into an edit without focus. It ends only this helper,
        // not the calling test.
        ASSERT_TRUE(edit()->hasFocus());
    }
    void Leave()
    {
        other->setFocus();
        QApplication::processEvents();
    }

    // Declared before the window and so destroyed after it: the messages are still there while the
    // editor goes.
    ScriptedMessages messages;
    QWidget window;
    TDateEdit* editor = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST_F(DateEditTest, ADateTypedIsTheDateTyped)
{
    struct Case { QDate shown; bool selectAll; const char* keys; QDate typed; };
    // An invalid date as the starting point means an empty editor. Separators and leading zeros
    // are both optional: "04022026" and "4/2/2026" each give 2 April 2026, month first.
    const Case cases[] = {
        {QDate(), false, "1/1/2018", QDate(2018, 1, 1)},
        {QDate(), false, "04/02/2026", QDate(2026, 4, 2)},
        {QDate(), false, "04022026", QDate(2026, 4, 2)},
        {QDate(2026, 12, 17), true, "11/30/2026", QDate(2026, 11, 30)},
        {QDate(2026, 12, 17), true, "3/7/2025", QDate(2025, 3, 7)},
        // Typed over the date shown from its start, without selecting it first.
        {QDate(2026, 12, 17), false, "4/2/2026", QDate(2026, 4, 2)},
    };
    for (const Case& c : cases) {
        editor->SetDate(c.shown);
        Enter();
        // Set up after entering, so it counts only what the typing and the leaving cause, which
        // must be a single signal.
        QSignalSpy finished(editor, &QDateEdit::editingFinished);
        if (c.selectAll)
            QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
        else
            edit()->setCursorPosition(0);
        QTest::keyClicks(edit(), c.keys);
        Leave();
        EXPECT_TRUE(messages.Shown().empty()) << c.keys << ": " << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(editor->Date(), c.typed) << c.keys;
        // The inherited date() has to agree with Date(), or code using the Qt interface would see
        // another day.
        EXPECT_EQ(editor->date(), c.typed) << c.keys;
        // DateText() leaves out leading zeros, while the edit itself shows them: "1/1/2018"
        // against "01/01/2018".
        EXPECT_EQ(editor->DateText(), c.typed.toString("M/d/yyyy")) << c.keys;
        EXPECT_EQ(finished.count(), 1) << c.keys;
        messages.Clear();
    }
}

TEST_F(DateEditTest, CtrlAAndBackspaceEmptyTheEditor)
{
    editor->SetDate(QDate(2018, 1, 1));
    EXPECT_EQ(edit()->text(), "01/01/2018");
    Enter();
    QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit(), Qt::Key_Backspace);
    Leave();
    EXPECT_TRUE(editor->IsEmpty());
    EXPECT_FALSE(editor->Date().isValid());
    EXPECT_EQ(editor->DateText(), "");
    // Enter takes the typed date as leaving does.
    Enter();
    QTest::keyClicks(edit(), "7/4/2025");
    QSignalSpy finished(editor, &QDateEdit::editingFinished);
    // The focus stays in the editor here, so the one signal comes from the key alone.
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(editor->Date(), QDate(2025, 7, 4));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(DateEditTest, AnImpossibleDateIsRefusedAndStaysForCorrection)
{
    editor->SetDate(QDate(2024, 3, 5));
    Enter();
    QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit(), "13/45/2024");
    QTest::keyClick(edit(), Qt::Key_Return);
    // Month 13 and day 45 do not exist. The message quotes the text as typed, Date() keeps the
    // former value, and the edit keeps the wrong text.
    ASSERT_EQ(messages.Texts(), QStringList{"'13/45/2024' is not a valid date"});
    EXPECT_EQ(editor->Date(), QDate(2024, 3, 5));
    EXPECT_EQ(edit()->text(), "13/45/2024");
}

// During a batch run the refusal goes to the run's warnings as the program's own messages do.
TEST_F(DateEditTest, InCollectModeTheRefusalIsCollected)
{
    // Called at both ends of the test so that collected warnings do not pass from one test to
    // another.
    ResetMessageRoutine();
    editor->SetDate(QDate(2024, 3, 5));
    {
        // Collecting lasts as long as this object lives, so the key that causes the refusal must
        // come before the closing brace.
        TCollectWarnings collect;
        Enter();
        QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit(), "13/45/2024");
        QTest::keyClick(edit(), Qt::Key_Return);
    }
    EXPECT_TRUE(messages.Shown().empty());
    // A collected message is put in double quotes with a tab before it.
    EXPECT_EQ(CalcWarnings(), QStringList{"\t\"'13/45/2024' is not a valid date\""});
    EXPECT_EQ(editor->Date(), QDate(2024, 3, 5));
    ResetMessageRoutine();
}

TEST_F(DateEditTest, TheCalendarOpensAtTheDateOrTodayAndAPickIsShown)
{
    struct Case { QDate shown; QDate opens; };
    // A year of 1650 stands for a date never set: the editor counts as empty and the calendar
    // opens at today, as with no date.
    for (const Case& c : {Case{QDate(2019, 5, 20), QDate(2019, 5, 20)}, Case{QDate(), QDate::currentDate()},
                          Case{QDate(1650, 1, 1), QDate::currentDate()}}) {
        editor->SetDate(c.shown);
        EXPECT_EQ(editor->IsEmpty(), !c.shown.isValid() || c.shown.year() <= 1650);
        // The drop-down arrow at the right end of the editor.
        QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(editor->width() - 6, editor->height() / 2));
        QCalendarWidget* calendar = editor->calendarWidget();
        ASSERT_TRUE(calendar);
        // The popup may take a moment to appear, so it gets up to two seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }, 2000));
        EXPECT_EQ(calendar->yearShown(), c.opens.year());
        EXPECT_EQ(calendar->monthShown(), c.opens.month());
        if (!c.shown.isValid()) {
            EXPECT_TRUE(window.grab().save(QDir(TestHome::outputDir()).filePath("dateedit-calendar.png")));
        }
        // The pick is made by sending the calendar's own signals, one day after the date it opened
        // at: 20 May 2019 becomes 21 May 2019.
        emit calendar->clicked(c.opens.addDays(1));
        emit calendar->activated(c.opens.addDays(1));
        QApplication::processEvents();
        // Closed by hand, so that the click in the next round opens the calendar again.
        calendar->window()->hide();
        EXPECT_EQ(editor->Date(), c.opens.addDays(1));
        EXPECT_EQ(edit()->text(), c.opens.addDays(1).toString("MM/dd/yyyy"));
    }
}
