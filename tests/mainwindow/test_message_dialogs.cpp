/*
 * Checks the message boxes and the input question of TGuiMessageService by driving the real Qt
 * widgets. Each service call blocks in its own modal event loop, so a zero-delay timer has to be
 * queued before the call. The timer's handler runs inside that loop, records what the window shows
 * and then answers it. Once the call returns, the test compares the result and the recorded
 * values.
 */
#include "app/uConstants.h"
#include "store/dialogs/uMessageDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Presses the button with this text (or Escape when empty) on the message box that opens next,
// and notes what the box showed.
struct Presser
{
    QString pressed;
    QString title;
    QString text;
    // Appended to and never cleared, so each box needs a fresh Presser.
    QStringList buttons;

    // Must be called before the box is opened. The queued handler captures this, so the Presser
    // has to outlive the box.
    void arm(const QString& buttonText)
    {
        QTimer::singleShot(0, [this, buttonText] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Until a message box is the active modal window, the handler queues itself again for
            // the next pass of the event loop.
            if (!box)
                return arm(buttonText);
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text().remove('&');
            if (buttonText.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            // Ampersands mark keyboard shortcuts and are stripped before comparing. If no button
            // matches, nothing is clicked and the box stays open, blocking the test.
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == buttonText)
                    return b->click();
        });
    }
};
} // namespace

TEST(MessageDialogs, BoxesAnswerWithTheButtonPressed)
{
    TGuiMessageService service;
    struct Case { int flags; const char* press; int result; };
    // An empty text sends Escape, which answers No on a Yes/No box but Cancel where a Cancel
    // button exists.
    for (const Case& c : {Case{MB_YESNO | MB_ICONQUESTION, "Yes", IDYES}, Case{MB_YESNO | MB_ICONQUESTION, "", IDNO},
                          Case{MB_YESNOCANCEL | MB_ICONQUESTION, "", IDCANCEL},
                          Case{MB_YESNOCANCEL | MB_ICONQUESTION, "No", IDNO}, Case{MB_ICONERROR, "OK", IDOK},
                          Case{MB_RETRYCANCEL | MB_ICONWARNING, "Retry", IDRETRY}}) {
        Presser presser;
        presser.arm(c.press);
        EXPECT_EQ(service.MessageBox("Line one\rLine two", "Tesvarin", c.flags | MB_SYSTEMMODAL), c.result)
            << c.flags << " " << c.press;
        EXPECT_EQ(presser.title, "Tesvarin");
        EXPECT_EQ(presser.text, "Line one\nLine two");
    }
}

TEST(MessageDialogs, TheCollectModeDialogOffersTheToAllButtons)
{
    TGuiMessageService service;
    Presser presser;
    presser.arm("Yes to All");
    EXPECT_EQ(service.MessageDlg("Convert?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbNoToAll | mbYesToAll, 0),
              mrYesToAll);
    EXPECT_EQ(presser.buttons.size(), 4);
    EXPECT_TRUE(presser.buttons.contains("No to All"));

    // The caption expected below comes from the dialog type, since MessageDlg is given no title.
    Presser all;
    all.arm("All");
    EXPECT_EQ(service.MessageDlg("Life is invalid", TMsgDlgType::mtWarning, mbOK | mbAll, 0), mrAll);
    EXPECT_EQ(all.title, "Warning");
}

// The input question is wide enough for its whole title, masks a secret and hands back
// what was typed only when confirmed.
TEST(MessageDialogs, TheInputQuestionShowsItsWholeTitle)
{
    TGuiMessageService service;
    struct Case { const char* caption; bool secret; bool confirm; };
    for (const Case& c : {Case{"Database Password - Sample Data.ozra", true, true},
                          Case{"Database Password - Sample Data.ozra", true, false},
                          Case{"Add New Page", false, true}}) {
        SCOPED_TRACE(c.caption);
        // Zero widths make the width check fail if the handler never reaches the dialog: 0 is not
        // greater than 0 + 100.
        int width = 0, titleWidth = 0;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QString prompt;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no input question";
                return;
            }
            // The title is measured in bold, and the dialog must exceed that by more than 100
            // pixels.
            QFont bold = dialog->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(dialog->windowTitle());
            width = dialog->width();
            echo = dialog->textEchoMode();
            prompt = dialog->labelText();
            auto* edit = dialog->findChild<QLineEdit*>();
            // Selecting the initial text makes the keys replace it; otherwise "typed" could be
            // joined to "before".
            edit->selectAll();
            QTest::keyClicks(edit, "typed");
            if (c.confirm)
                dialog->accept();
            else
                dialog->reject();
        });
        QString value = "before";
        EXPECT_EQ(service.InputQuery(c.caption, "First line\rPlease enter password:", value, c.secret), c.confirm);
        EXPECT_GT(width, titleWidth + 100);
        EXPECT_EQ(echo, c.secret ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(prompt, "First line\nPlease enter password:");
        EXPECT_EQ(value, c.confirm ? "typed" : "before");
    }
}
