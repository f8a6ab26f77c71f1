// The password dialog on a real company file, the preparer dialog over a real preparer
// file, the About window and the notes pop-up.
#include "store/AppDataFixture.h"

#include "DialogTestSupport.h"
#include "mainwindow/shell/uAbout.h"
#include "mainwindow/shell/uChangePassword.h"
#include "mainwindow/shell/uNotesForm.h"
#include "mainwindow/shell/uPreparer.h"
#include "platform/data/Database.h"
#include "store/uSchema.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Whether the closed company file opens with the password (empty: none).
bool OpensWith(const QString& path, const QString& password)
{
    // Errors from opening or querying arrive as exceptions, and whichever step throws, the answer
    // is false. It is also false when tblClient does not hold exactly one row, so this asks for
    // readable content as well as a successful open.
    try {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Shared, password);
        return db.ScalarValue("select count(*) from tblClient").toInt() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

// Gives each test a new company, already open in the data module. The path is kept so that a test
// can close the company and judge the file itself through a separate connection.
class PasswordDialogTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        path = NewCompany();
        OpenCompany(path);
    }

    // Types both entries and presses Set Password; true when the dialog closed with OK.
    bool SetPassword(const QString& entry, const QString& confirm)
    {
        // A dialog of its own for each call: keyClicks adds to what a field already holds, so both
        // entries have to start empty.
        TfrmChangePassword dlg;
        ShowActive(dlg);
        QTest::keyClicks(dlg.RzEdit1, entry);
        QTest::keyClicks(dlg.RzEdit2, confirm);
        // Read before the click, because the return value alone cannot tell a disabled button from
        // a change that was tried.
        enabledAfterTyping = dlg.btnSetPW->isEnabled();
        // Clicking a disabled button does nothing in Qt, so with unequal entries the dialog stays
        // visible and the function returns false.
        dlg.btnSetPW->click();
        return !dlg.isVisible() && dlg.result() == QDialog::Accepted;
    }

    void CloseFile() { data->CloseCompanyConnection(); }

    QString path;
    // Overwritten by each SetPassword call, so it has to be checked before the next one.
    bool enabledAfterTyping = false;
};

// Takes one file through four states: no password, "secret", "pw two " and none again. Each stage
// opens the file with the password set before it, hence the ASSERTs on the changes.
TEST_F(PasswordDialogTest, SetsExactlyTheTypedPassword)
{
    {
        TfrmChangePassword dlg;
        ShowActive(dlg);
        EXPECT_EQ(dlg.windowTitle(), "Set database password");
        EXPECT_EQ(dlg.property("helpContext").toInt(), 7001);
        EXPECT_EQ(dlg.RzEdit1->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dlg.lblNote->text().startsWith("To remove the password, leave the New Password and  Confirm"));
        EXPECT_TRUE(dlg.lblNote->text().endsWith("fields blank and click on the Set Password button."))
            << dlg.lblNote->text().toStdString();
        // Both empty at first: the button removes a password.
        EXPECT_TRUE(dlg.btnSetPW->isEnabled());
        QTest::keyClicks(dlg.RzEdit1, "abc");
        // "abc" against an empty confirmation is a mismatch, while two empty entries counted as
        // equal above.
        EXPECT_FALSE(dlg.btnSetPW->isEnabled());
        QTest::keyClicks(dlg.RzEdit2, "abc");
        EXPECT_TRUE(dlg.btnSetPW->isEnabled());
        Screenshot(dlg, "changepassword");
        dlg.btnClose->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    // Two matching entries were typed before Close was clicked, so a plain file shows that only
    // the Set Password button writes.
    EXPECT_EQ(tdb::Database::SniffFile(path), tdb::Database::FileKind::Plain);

    // A confirmation that differs by a trailing blank does not match.
    EXPECT_FALSE(SetPassword("secret", "secret "));
    EXPECT_FALSE(enabledAfterTyping);
    EXPECT_EQ(tdb::Database::SniffFile(path), tdb::Database::FileKind::Plain);

    ASSERT_TRUE(SetPassword("secret", "secret"));
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    // The data module stays connected across the change and holds the new password, with no
    // reopening in between.
    EXPECT_EQ(data->CompanyDBPassword(), "secret");
    CloseFile();
    EXPECT_EQ(tdb::Database::SniffFile(path), tdb::Database::FileKind::Encrypted);
    EXPECT_FALSE(OpensWith(path, ""));
    // Differs from the real password only in the case of its first letter.
    EXPECT_FALSE(OpensWith(path, "Secret"));
    EXPECT_TRUE(OpensWith(path, "secret"));

    // Blanks belong to the password.
    messages.AnswerInput("secret");
    // The password prompt comes up during this call, so its answer has to be queued beforehand.
    OpenCompany(path);
    ASSERT_TRUE(SetPassword("pw two ", "pw two "));
    CloseFile();
    EXPECT_FALSE(OpensWith(path, "pw two"));
    EXPECT_FALSE(OpensWith(path, "secret"));
    EXPECT_TRUE(OpensWith(path, "pw two "));

    // Both entries empty remove the password.
    messages.AnswerInput("pw two ");
    OpenCompany(path);
    ASSERT_TRUE(SetPassword("", ""));
    CloseFile();
    EXPECT_EQ(tdb::Database::SniffFile(path), tdb::Database::FileKind::Plain);
    EXPECT_TRUE(OpensWith(path, ""));
    // Only the two password prompts of the reopening were shown.
    EXPECT_EQ(messages.Texts(), (QStringList{"Please enter password:", "Please enter password:"}));
}

TEST_F(PasswordDialogTest, AFailedSetKeepsTheOldPassword)
{
    ASSERT_TRUE(SetPassword("first", "first"));
    // Another connection on the file: the change cannot take the file for itself.
    tdb::Database other;
    other.Open(path, tdb::OpenMode::Shared, "first");
    // True although the change fails: the dialog closes with OK either way. Failure shows only in
    // the message, the password the data module holds and the file.
    EXPECT_TRUE(SetPassword("second", "second"));
    EXPECT_FALSE(messages.Texts().isEmpty());
    other.Close();
    // A failed change must leave the company usable, with an open connection and a remembered
    // password that still fits the file.
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_EQ(data->CompanyDBPassword(), "first");
    CloseFile();
    EXPECT_TRUE(OpensWith(path, "first"));
    EXPECT_FALSE(OpensWith(path, "second"));
}

class PreparerDialogTest : public AppDataTest
{
protected:
    // Reads the stored rows instead of the dialog's fields, one "Name|State|Zip" string each.
    // Rowid order puts the newly inserted preparer last, so a test can compare with the earlier
    // list plus one entry.
    QStringList Preparers()
    {
        tdb::Database db;
        // Shared, because the test also calls this while the dialog is still open on the same
        // file.
        db.Open(AppProps()->PreparerDBPath, tdb::OpenMode::Shared, data->BuiltInDBPassword);
        QStringList out;
        for (const QVariantList& row : db.Rows("select Name, State, Zip from tblPreparer order by rowid"))
            out << row.value(0).toString() + "|" + row.value(1).toString() + "|" + row.value(2).toString();
        return out;
    }
};

TEST_F(PreparerDialogTest, EditsThePreparersAndAsksBeforeLosingAnEdit)
{
    // Taken as a baseline, so the test does not depend on which preparers the file starts with.
    const QStringList before = Preparers();
    {
        TfrmPreparer dlg;
        ShowActive(dlg);
        EXPECT_TRUE(dlg.bCreateOK);
        EXPECT_EQ(dlg.windowTitle(), "Preparer Information");
        EXPECT_EQ(dlg.property("helpContext").toInt(), 2001);
        EXPECT_FALSE(dlg.RzDBStateStatus1->isVisible());
        EXPECT_EQ(dlg.btnFinished->text(), "&Close");
        EXPECT_TRUE(dlg.SetNameEB->isEnabled());
        dlg.NavButton("Insert")->click();
        QTest::keyClicks(dlg.SetNameEB, "Pat Doe");
        QTest::keyClicks(dlg.SetStateEB, "nyc");
        // The field upper-cases what is typed and stops at two characters: "nyc" loses its "c".
        EXPECT_EQ(dlg.SetStateEB->text(), "NY");
        QTest::keyClicks(dlg.SetZipEB, "10001");
        Screenshot(dlg, "preparer");
        dlg.NavButton("Post")->click();
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
        // Checked with the dialog still open, so it is Post that stored the record and not the
        // closing.
        EXPECT_EQ(Preparers(), before + QStringList{"Pat Doe|NY|10001"});

        // A pending edit: No keeps the dialog open, Yes loses the edit.
        dlg.NavButton("Edit")->click();
        QTest::keyClicks(dlg.SetZipEB, "9");
        messages.Answer(IDNO);
        dlg.btnFinished->click();
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(messages.Texts().size(), 1);
        EXPECT_TRUE(messages.Texts()[0].startsWith("The database is in edit or insert mode."));
        messages.Answer(IDYES);
        dlg.btnFinished->click();
        EXPECT_FALSE(dlg.isVisible());
        // The dialog object still exists here, so it is closing it, not destroying it, that
        // releases the preparer database.
        EXPECT_FALSE(data->absPreparerDB.IsOpen());
    }
    // The zip is still 10001: the "9" typed into the pending edit never reached the file.
    EXPECT_EQ(Preparers(), before + QStringList{"Pat Doe|NY|10001"});
}

TEST_F(PreparerDialogTest, AMissingPreparerFileShowsTheErrorAndNothingToEdit)
{
    // Has to be set before the dialog is built, which then reports through bCreateOK whether it
    // could open the file.
    AppProps()->PreparerDBPath = home.file("gone/Preparers.dat");
    TfrmPreparer dlg;
    ShowActive(dlg);
    EXPECT_FALSE(dlg.bCreateOK);
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts()[0].contains("does not exist")) << messages.Texts()[0].toStdString();
    for (QLineEdit* e : {dlg.SetNameEB, dlg.SetAdd1EB, dlg.SetAdd2EB, dlg.SetCityEB, dlg.SetStateEB, dlg.SetZipEB})
        EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
    EXPECT_FALSE(dlg.RzDBNavigator1->isEnabled());
    // No answer is queued: with nothing being edited, the dialog closes without the question about
    // a pending edit.
    dlg.btnFinished->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(AboutWindow, ShowsTheTitleAndTheSchemaLinesOnADoubleClick)
{
    TfrmAbout about;
    ShowActive(about);
    EXPECT_EQ(about.windowTitle(), "Tesvarin");
    EXPECT_EQ(about.property("helpContext").toInt(), 504);
    EXPECT_EQ(about.lblTitle->text(), "Tesvarin");
    EXPECT_EQ(about.lblTitle->font().pixelSize(), 27);
    EXPECT_TRUE(about.lblVersion->text().startsWith("Version: "));
    EXPECT_FALSE(about.lblProtection->isEnabled());
    EXPECT_FALSE(about.LblApplicationVersionDB->isVisible());
    EXPECT_FALSE(about.LblOpenVersionDB->isVisible());
    QTest::mouseDClick(about.lblTitle, Qt::LeftButton);
    EXPECT_TRUE(about.LblApplicationVersionDB->isVisible());
    EXPECT_TRUE(about.LblOpenVersionDB->isVisible());
    // Built from the schema constant, so raising the schema version does not break this check.
    EXPECT_EQ(about.LblApplicationVersionDB->text(),
              "This application work with DB version " + QString::number(schema::kSchemaVersion));
    // This test opens no company, so the label is shown but has no version to name.
    EXPECT_EQ(about.LblOpenVersionDB->text(), "");
    Screenshot(about, "about");
    QTest::mouseDClick(about.lblTitle, Qt::LeftButton);
    EXPECT_FALSE(about.LblApplicationVersionDB->isVisible());
    EXPECT_FALSE(about.LblOpenVersionDB->isVisible());
    about.btnClose->click();
    // Close counts as OK here, unlike in the password dialog, where it rejects.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(NotesPopUp, HidesWhenAnotherWindowOfTheProgramIsActivated)
{
    QWidget grid;
    grid.resize(300, 200);
    ShowActive(grid);
    TNotesForm notes;
    // Constructing the window is enough to make it the one NotesForm() returns.
    EXPECT_EQ(NotesForm(), &notes);
    EXPECT_EQ(notes.GBN->title(), "Notes");
    EXPECT_TRUE(notes.cxMemo->isReadOnly());
    notes.ShowNotes("A01 - Press", "First line\nSecond line", QPoint(40, 40));
    // The notes window has to be active first, so that activating the other one really takes the
    // activation away from it.
    QApplication::setActiveWindow(&notes);
    Settle();
    EXPECT_TRUE(notes.isVisible());
    EXPECT_EQ(notes.cxMemo->toPlainText(), "First line\nSecond line");
    Screenshot(notes, "notesform");
    QApplication::setActiveWindow(&grid);
    Settle();
    EXPECT_FALSE(notes.isVisible());
    // The same window serves the next asset.
    notes.ShowNotes("A02 - Lathe", "Other notes", QPoint(60, 60));
    EXPECT_TRUE(notes.isVisible());
    // The heading passed to ShowNotes replaces the group box's initial "Notes".
    EXPECT_EQ(notes.GBN->title(), "A02 - Lathe");
}

} // namespace
