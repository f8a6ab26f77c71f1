#pragma once
// TuEditTransform ("Transform Editor"): edits, compiles and test-runs the import's
// per-column transform scripts kept in tblTransForm, and carries the sample step
// debugger with its breakpoints and gutter marks.
#include "tools/uSampleDebugger.h"

#include <QDialog>

#include <memory>

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class TDBCodeEditor;
class TZelqData;
class TuEditTransform;

namespace tscript {
class TScriptProgram;
}
namespace tdb {
class DataSetModel;
class DataSource;
class Table;
}

// Draws the debugger's marks in the editor's gutter after each paint of the editor.
class TDebugSupportPlugin
{
public:
    TDebugSupportPlugin(TDBCodeEditor& editor, TuEditTransform& form);
    void AfterPaint(int FirstLine, int LastLine);
    void LinesInserted(int FirstLine, int Count) { (void)FirstLine; (void)Count; }
    void LinesDeleted(int FirstLine, int Count) { (void)FirstLine; (void)Count; }

private:
    TuEditTransform& fForm;
};

class TuEditTransform : public QDialog
{
    Q_OBJECT
public:
    // Works on the data store's tblTransForm table, which the opener has opened.
    TuEditTransform(TZelqData& data, QWidget* parent = nullptr);
    ~TuEditTransform() override;

    TSampleDebugger& Debugger() { return *fDebugger; }
    TDBCodeEditor& Editor() { return *SynEditor; }
    int CurrentLineMark() const { return fCurrentLine; }

    // The window's handlers, public so the actions, buttons and tests reach the same code.
    void Action1Execute();
    void Button1Click();   // "&Save"
    void Button3Click();   // "&Cancel"
    void Button4Click();   // "New Code"
    void DataSource1StateChange();
    void SynEditorGutterClick(int Line);
    void DrawGutterMarks(int FirstLine, int LastLine);
    void UpdateActions();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildActions();
    void OnDebuggerBreakpoint(TSampleDebugger& Sender, int ALine);
    void OnDebuggerLine(TSampleDebugger& Sender);
    void OnDebuggerState(TSampleDebugger& Sender, TDebuggerState OldState, TDebuggerState NewState);
    void OnDebuggerIdle(TSampleDebugger& Sender);
    void MoveCurrentLineMark(int ANewLine);
    void ShowCompilerMessages(const tscript::TScriptProgram& program);
    void AddMessage(const QString& text);
    bool FinishPendingEdit();   // false when the user keeps the window open
    void EscapePressed();

    TZelqData& fData;
    tdb::Table& fTable;
    int fCurrentLine = -1;
    std::unique_ptr<TSampleDebugger> fDebugger;
    std::unique_ptr<TDebugSupportPlugin> fPlugin;
    std::unique_ptr<tdb::DataSource> DataSource1;
    tdb::DataSetModel* fGridModel = nullptr;

    QTableView* DBGrid1 = nullptr;
    TDBCodeEditor* SynEditor = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* edTestValues = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* btnCompileRun = nullptr;  // "Compile and Run"

    QStatusBar* StatusBar1 = nullptr;
    QAction* actDebugRun = nullptr;
    QAction* actDebugStep = nullptr;
    QAction* actDebugGotoCursor = nullptr;
    QAction* actDebugPause = nullptr;
    QAction* actDebugStop = nullptr;
    QAction* actToggleBreakpoint = nullptr;
    QAction* actClearAllBreakpoints = nullptr;
    QAction* Action1 = nullptr;
};

// Transform2Click: opens the data store's tblTransForm, moves to its first row, shows the
// editor modally over `parent` and releases it. A table that cannot be opened is reported
// through the message routine.
void ShowTransformEditor(QWidget* parent, TZelqData& data);
// The same over the program's data module.
void ShowTransformEditor(QWidget* parent);
