// The Transform Editor on a real company file: the scripts of tblTransForm edited, saved
// and cancelled, "New Code", compiling and test runs with their messages and caret, the
// debugger's gutter marks and status texts, Escape, and a screenshot mid-run.
#include "ToolsFixture.h"

#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/CodeEditor.h"
#include "tools/uTransformEditor.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Each test gets its own form, built on a table that is already open on its first row. That row is
// the column Asset_ID, which is why the scripts below define Transform_Asset_ID and the checks
// read stored("Asset_ID").
class TransformEditorTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the lines below already work on data.
        ToolsTest::SetUp();
        data->CreateImportTable(false);
        // The table is opened and placed before the form is built, so the form starts on a current
        // record.
        data->TblTransForm.Open();
        data->TblTransForm.First();
        form = std::make_unique<TuEditTransform>(*data);
        form->show();
        Settle();
    }
    void TearDown() override
    {
        // The form was built on *data, so it goes before the base class tears its own things down.
        form.reset();
        ToolsTest::TearDown();
    }

    template <class T>
    T* child(const char* name)
    {
        // A name that is not found is recorded as a failure, but the null pointer is still
        // returned: an ASSERT cannot be used in a function that returns a value. Tests that must
        // stop there check the pointer again with ASSERT_NE.
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // One entry for each line of the message memo. An empty memo gives a list with one empty
    // string, not an empty list.
    QStringList memo() { return child<QPlainTextEdit>("Memo1")->toPlainText().split('\n'); }
    QString status() { return child<QStatusBar>("StatusBar1")->currentMessage(); }
    // Asks the database by SQL instead of reading the table's current record, so a script still
    // being edited is not mistaken for a saved one. A null script comes back as an empty string.
    QString stored(const QString& column)
    {
        return data->absCompanyDB
            .ScalarValue("SELECT TransformCode FROM tblTransForm WHERE ColumnName = :c", {{"c", column}})
            .toString();
    }
    void compileAndRun() { child<QAction>("Action1")->trigger(); }
    // The ASSERT leaves only this helper. If the text is not replaced, the test is marked as
    // failed but its remaining lines still run.
    void setScript(const QString& text) { ASSERT_TRUE(form->Editor().ReplaceText(text)); }

    std::unique_ptr<TuEditTransform> form;
};

TEST_F(TransformEditorTest, ShowsTheColumnsAndStartsReady)
{
    EXPECT_EQ(form->windowTitle(), "Transform Editor");
    auto* grid = child<QTableView>("DBGrid1");
    // Visible columns are counted instead of addressing a fixed one, so the check holds wherever
    // the single visible column stands in the model.
    int shown = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) {
            ++shown;
            EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), "Field Name");
            // The list shows the name with a space, "Asset ID", while the table stores it as
            // "Asset_ID".
            EXPECT_EQ(grid->model()->index(0, c).data().toString(), "Asset ID");
        }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(grid->model()->rowCount(), data->TblTransForm.RecordCount());
    EXPECT_EQ(status(), " Ready");
    EXPECT_FALSE(child<QPushButton>("Button1")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("Button3")->isEnabled());
    EXPECT_EQ(child<QPushButton>("Button1")->text(), "&Save");
    EXPECT_EQ(child<QPushButton>("Button3")->text(), "&Cancel");
    EXPECT_EQ(child<QPushButton>("Button2")->text(), "&Exit");
    EXPECT_EQ(child<QPushButton>("Button4")->text(), "New Code");
    // The states expected before anything has run: Pause and Stop are off because no program is
    // running, and Clear All Breakpoints is off because none is set.
    struct { const char* name; const char* caption; QKeySequence key; bool enabled; } actions[] = {
        {"actDebugRun", "Run", QKeySequence(Qt::Key_F9), true},
        {"actDebugStep", "Step", QKeySequence(Qt::Key_F8), true},
        {"actDebugGotoCursor", "Goto Cursor", QKeySequence(Qt::Key_F4), true},
        {"actDebugPause", "Pause", QKeySequence(Qt::Key_Escape), false},
        {"actDebugStop", "Stop", QKeySequence(Qt::CTRL | Qt::Key_F2), false},
        {"actToggleBreakpoint", "Toggle Breakpoint", QKeySequence(Qt::CTRL | Qt::Key_F8), true},
        {"actClearAllBreakpoints", "Clear All Breakpoints", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8), false},
        {"Action1", "Action1", QKeySequence(Qt::CTRL | Qt::Key_F9), true},
    };
    for (const auto& a : actions) {
        auto* act = child<QAction>(a.name);
        // Stops here for a missing action, since the next lines would dereference the null
        // pointer.
        ASSERT_NE(act, nullptr);
        EXPECT_EQ(act->text(), a.caption) << a.name;
        EXPECT_EQ(act->shortcut(), a.key) << a.name;
        EXPECT_EQ(act->isEnabled(), a.enabled) << a.name;
    }
    // Moving in the list moves the table, and the editor follows.
    grid->selectRow(2);
    Settle();
    // Grid rows count from 0 and records from 1, so selecting row 2 lands on record 3.
    EXPECT_EQ(data->TblTransForm.RecNo(), 3);
}

TEST_F(TransformEditorTest, NewCodeCompilesRunsAndIsSavedForTheImport)
{
    child<QPushButton>("Button4")->click();
    // The skeleton takes its program name from the column and ends its lines with CR LF. The
    // comparison is exact, down to the blanks at the line ends.
    const QString code = "Program Transform_Asset_ID; \r\nbegin \r\n\r\nEND.";
    EXPECT_EQ(form->Editor().text(), code);
    EXPECT_TRUE(child<QPushButton>("Button1")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("Button3")->isEnabled());

    child<QLineEdit>("edTestValues")->setText("A-17");
    compileAndRun();
    // The new script has a program name but no procedure Transform_Asset_ID and an empty main
    // block, so the test value comes out as it went in.
    EXPECT_EQ(memo(), (QStringList{"Compiling", "Compiled succesfully", "Succesfully executed",
                                   "Test value \"A-17\" -> \"A-17\""}));

    // Saving posts the record: the table is back in Browse, the button goes off, and the query
    // finds the very text the editor showed.
    child<QPushButton>("Button1")->click();
    EXPECT_EQ(data->TblTransForm.State(), tdb::DataSetState::Browse);
    EXPECT_FALSE(child<QPushButton>("Button1")->isEnabled());
    EXPECT_EQ(stored("Asset_ID"), code);

    // The import runs it and keeps the value as it was.
    data->TblImportAssets.Open();
    data->TblImportAssets.Append();
    data->TblImportAssets.FieldByName("ASSET_ID").SetAsString("A-17");
    data->TblImportAssets.Post();
    // Nothing is worth comparing if the transformation itself fails, so this one is an ASSERT.
    ASSERT_TRUE(data->DoTransForm());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT ASSET_ID FROM tblImportAssets").toString(), "A-17");
}

TEST_F(TransformEditorTest, TypingEditsAndCancelGivesTheStoredScriptBack)
{
    auto* editor = &form->Editor();
    editor->setFocus();
    // A single key is enough to put the table into Edit, which in turn enables the Cancel button.
    QTest::keyClicks(editor, "x");
    EXPECT_EQ(data->TblTransForm.State(), tdb::DataSetState::Edit);
    EXPECT_TRUE(child<QPushButton>("Button3")->isEnabled());
    child<QPushButton>("Button3")->click();
    // The first row has no script yet, so giving the stored one back means an empty editor.
    EXPECT_EQ(editor->text(), "");
    EXPECT_FALSE(child<QPushButton>("Button1")->isEnabled());
    EXPECT_TRUE(stored("Asset_ID").isEmpty());
}

TEST_F(TransformEditorTest, TheTestValueGoesThroughTheColumnsProcedure)
{
    // Suffix gets its value only in the main block, so the "-X" in the result shows that this
    // block ran before the procedure was called. "  ab12 " is trimmed to "ab12", raised to "AB12"
    // and extended to "AB12-X".
    setScript("var Suffix: string;\n"
              "procedure Transform_Asset_ID(var S: string);\n"
              "begin\n"
              "  S := UpperCase(Trim(S)) + Suffix;\n"
              "end;\n"
              "begin\n"
              "  Suffix := '-X';\n"
              "end.");
    child<QLineEdit>("edTestValues")->setText("  ab12 ");
    compileAndRun();
    EXPECT_EQ(memo(), (QStringList{"Compiling", "Compiled succesfully", "Succesfully executed",
                                   "Test value \"  ab12 \" -> \"AB12-X\""}));
}

TEST_F(TransformEditorTest, CompileAndRunHasAButtonAndADebugMenuItem)
{
    setScript("procedure Transform_Asset_ID(var S: string);\n"
              "begin\n"
              "  S := UpperCase(S);\n"
              "end;\n"
              "begin\n"
              "end.");
    child<QLineEdit>("edTestValues")->setText("ab");
    auto* button = child<QPushButton>("btnCompileRun");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Compile and Run");
    QTest::mouseClick(button, Qt::LeftButton);
    // Kept in a list because the button and the menu item must give exactly the same messages.
    const QStringList ran{"Compiling", "Compiled succesfully", "Succesfully executed", "Test value \"ab\" -> \"AB\""};
    EXPECT_EQ(memo(), ran);
    EXPECT_TRUE(form->grab().save(QDir(TestHome::outputDir()).filePath("transform-compile-run.png")));

    QMenu* debug = child<QMenu>("mDebug");
    ASSERT_NE(debug, nullptr);
    QAction* item = nullptr;
    // The item is looked up by its caption, as a user would find it, and stays null when no
    // caption matches.
    for (QAction* a : debug->actions())
        if (a->text() == "Compile and Run")
            item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
    // Without clearing, the messages left by the button would satisfy the check even if the menu
    // item did nothing.
    child<QPlainTextEdit>("Memo1")->clear();
    item->trigger();
    EXPECT_EQ(memo(), ran);
}

TEST_F(TransformEditorTest, ACompileErrorPlacesTheCaret)
{
    setScript("procedure Transform_Asset_ID(var S: string);\n"
              "var unused: integer;\n"
              "begin\n"
              "  S := 1;\n"
              "end;");
    // The caret starts elsewhere, so finding it at 4:8 afterwards proves that the failed compile
    // moved it.
    form->Editor().SetCaretXY(1, 1);
    compileAndRun();
    EXPECT_EQ(memo(), (QStringList{"Compiling", "Compiler: [Error] (4:8): type mismatch", "Compiling failed"}));
    EXPECT_EQ(form->Editor().CaretLine(), 4);
    EXPECT_EQ(form->Editor().CaretCol(), 8);

    // Hints are listed, and the run goes on.
    setScript("procedure Transform_Asset_ID(var S: string);\nvar unused: integer;\nbegin\nend;");
    compileAndRun();
    // Only the first three lines are compared: "Compiled succesfully" after the hint is enough to
    // show that a hint does not stop the compile. The hint points at the name, which follows "var
    // " and so starts in column 5.
    EXPECT_EQ(memo().mid(0, 3), (QStringList{"Compiling", "Compiler: [Hint] (2:5): Variable 'unused' never used",
                                             "Compiled succesfully"}));
}

TEST_F(TransformEditorTest, ARunTimeErrorPlacesTheCaretAndNamesItsPosition)
{
    const QString src = "procedure Transform_Asset_ID(var S: string);\n"
                        "var n: integer;\n"
                        "begin\n"
                        "  n := StrToInt(S);\n"
                        "end;\n"
                        "begin end.";
    setScript(src);
    child<QLineEdit>("edTestValues")->setText("12x");
    form->Editor().SetCaretXY(6, 1);
    compileAndRun();
    // The message gives a character offset from the start of the script, not a line and column.
    // The first three lines take 45, 16 and 6 characters with their line feeds, and StrToInt
    // follows 7 characters into the fourth, so the text ends in "at 1.74".
    const int position = int(src.indexOf("StrToInt") - src.indexOf("procedure"));
    EXPECT_EQ(memo(), (QStringList{"Compiling", "Compiled succesfully",
                                   QStringLiteral("'12x' is not a valid integer value at 1.%1").arg(position)}));
    // The same place as line and column: the S of StrToInt.
    EXPECT_EQ(form->Editor().CaretLine(), 4);
    EXPECT_EQ(form->Editor().CaretCol(), 8);
}

TEST_F(TransformEditorTest, TheDebuggerDrivesTheGutterAndTheStatus)
{
    QStringList lines;
    for (int i = 1; i <= 16; ++i)
        lines << QStringLiteral("  // line %1").arg(i);
    setScript(lines.join('\n'));
    Settle();
    TCodeEditor& editor = form->Editor();
    // Lines fall into two sorts here. Those with glyph 0 when idle show 3 with a breakpoint, 1 as
    // the current line and 2 as both; those with -1 when idle show 4 with a breakpoint.
    EXPECT_EQ(editor.GutterGlyph(4), 0);
    EXPECT_EQ(editor.GutterGlyph(7), -1);

    form->SynEditorGutterClick(5);
    form->SynEditorGutterClick(8);
    Settle();
    EXPECT_EQ(editor.GutterGlyph(5), 3);
    EXPECT_EQ(editor.GutterGlyph(8), 4);
    EXPECT_TRUE(child<QAction>("actClearAllBreakpoints")->isEnabled());

    child<QAction>("actDebugStep")->trigger();
    Settle();
    EXPECT_EQ(status(), " Program is paused");
    EXPECT_EQ(form->CurrentLineMark(), 11);
    EXPECT_EQ(editor.MarkedLine(), 11);
    EXPECT_EQ(editor.GutterGlyph(11), 1);
    EXPECT_TRUE(child<QAction>("actDebugStop")->isEnabled());

    // The debugger does not go through the lines from top to bottom: from 11 it comes to the
    // breakpoint on 5 before the one on 8.
    child<QAction>("actDebugRun")->trigger();   // to the breakpoint on 5
    Settle();
    EXPECT_EQ(form->Debugger().CurrentLine(), 5);
    EXPECT_EQ(editor.GutterGlyph(5), 2);
    // The line just left gets its plain glyph back.
    EXPECT_EQ(editor.GutterGlyph(11), 0);

    // Goto Cursor takes the caret's line.
    editor.SetCaretXY(13, 1);
    child<QAction>("actDebugGotoCursor")->trigger();
    EXPECT_EQ(form->Debugger().CurrentLine(), 13);

    // Stopping takes away the current line mark but not the breakpoints, which go only with the
    // next action.
    child<QAction>("actDebugStop")->trigger();
    Settle();
    EXPECT_EQ(status(), " Ready");
    EXPECT_EQ(form->CurrentLineMark(), -1);
    EXPECT_EQ(editor.MarkedLine(), -1);

    child<QAction>("actClearAllBreakpoints")->trigger();
    Settle();
    EXPECT_EQ(editor.GutterGlyph(5), 0);
    EXPECT_EQ(editor.GutterGlyph(8), -1);
    EXPECT_FALSE(child<QAction>("actClearAllBreakpoints")->isEnabled());

    // Toggle Breakpoint takes the caret's line too.
    editor.SetCaretXY(6, 1);
    child<QAction>("actToggleBreakpoint")->trigger();
    EXPECT_EQ(form->Debugger().Breakpoints(), (QList<int>{6}));
}

TEST_F(TransformEditorTest, EscapePausesARunAndOtherwiseCloses)
{
    QStringList lines;
    for (int i = 1; i <= 16; ++i)
        lines << QStringLiteral("// %1").arg(i);
    setScript(lines.join('\n'));
    // The script is saved first, because closing with an unsaved one brings up a question and the
    // last Escape here has to close the form directly.
    child<QPushButton>("Button1")->click();
    TSampleDebugger& d = form->Debugger();
    // The form's own handler is kept and called first on each yield, so the run behaves as it does
    // without the test.
    const auto windowsIdle = d.OnYield;
    int yields = 0;
    bool sawRunning = false;
    // The run holds up the test until it pauses or stops, so the running state can be looked at,
    // and the key sent, only from inside this callback. The checks are made on the second yield;
    // the way out for a dead key is taken on the 22nd, when 21 have been counted.
    d.OnYield = [&](TSampleDebugger& s) {
        windowsIdle(s);
        if (yields > 20)
            s.Stop();   // the key did nothing: end the run, and the checks below fail
        if (++yields == 2) {
            sawRunning = status() == " Program is running" && form->CurrentLineMark() == -1 &&
                         child<QAction>("actDebugPause")->isEnabled() && !child<QAction>("actDebugRun")->isEnabled();
            Screenshot(*form, "transform_editor_running");
            QTest::keyClick(&form->Editor(), Qt::Key_Escape);
        }
    };
    child<QAction>("actDebugGotoCursor")->trigger();   // caret on line 1: never reached
    // Checked after the run because the callback only notes what it saw. It stays false if no
    // second yield came.
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(d.State(), TDebuggerState::dsPaused);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(status(), " Program is paused");
    Screenshot(*form, "transform_editor_paused");

    // With the program paused and no longer running, the same key closes the form, and closing
    // also stops the debugger.
    QTest::keyClick(&form->Editor(), Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(d.State(), TDebuggerState::dsStopped);
}

TEST_F(TransformEditorTest, ClosingWithAnUnsavedScriptAsks)
{
    setScript("begin end.");
    // The answer is prepared before close(), because the question comes up inside that call.
    messages.Answer(IDYES);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(stored("Asset_ID"), "begin end.");
}

// Has no form of its own, since ShowTransformEditor has to create and release the window itself.
class TransformEditorOpenerTest : public ToolsTest {};

TEST_F(TransformEditorOpenerTest, OpensTheTableAtItsFirstRowAndReleasesTheWindow)
{
    data->CreateImportTable(false);
    data->TblTransForm.Open();
    // The table is left closed after standing on its last row, so being open on record 1 later
    // must be the opener's work.
    data->TblTransForm.Last();
    data->TblTransForm.Close();
    bool seen = false;
    // Queued before the call below, which blocks while the modal window is up; the timer then
    // fires in that window's event loop.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TuEditTransform*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        seen = data->TblTransForm.Active() && data->TblTransForm.RecNo() == 1 && w->isModal();
        Screenshot(*w, "transform_editor");
        // Ends the modal loop and lets ShowTransformEditor return.
        w->close();
    });
    ShowTransformEditor(nullptr, *data);
    EXPECT_TRUE(seen);
    // A closed window that was only hidden would still be listed here, so this shows that it was
    // really destroyed.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TuEditTransform*>(w), nullptr);
}

} // namespace
