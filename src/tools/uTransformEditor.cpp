#include "uTransformEditor.h"

#include "app/uConstants.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/script/uTransformScript.h"
#include "platform/widgets/CodeEditor.h"
#include "store/uTraceLog.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <Qsci/qscilexerpascal.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kHighlighterSettings = QStringLiteral("TransformEditor/Highlighter");

// The list shows one column, the friendly name, under the title "Field Name".
class TFieldNameColumn : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("Field Name");
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

// ---- TDebugSupportPlugin

TDebugSupportPlugin::TDebugSupportPlugin(TDBCodeEditor& editor, TuEditTransform& form) : fForm(form)
{
    QObject::connect(&editor, &TCodeEditor::painted, &form,
                     [this, &editor] { AfterPaint(editor.TopLine(), editor.BottomLine()); });
}

void TDebugSupportPlugin::AfterPaint(int FirstLine, int LastLine)
{
    fForm.DrawGutterMarks(FirstLine, LastLine);
}

// ---- TuEditTransform

TuEditTransform::TuEditTransform(TZelqData& data, QWidget* parent)
    : QDialog(parent), fData(data), fTable(data.TblTransForm)
{
    setObjectName(QStringLiteral("uEditTransform"));
    setWindowTitle(QStringLiteral("Transform Editor"));
    setSizeGripEnabled(true);
    resize(900, 600);

    DataSource1 = std::make_unique<tdb::DataSource>(&fTable);
    DataSource1->Name = QStringLiteral("DataSource1");

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    BuildActions();
    auto* menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* debug = menu->addMenu(QStringLiteral("&Debug"));
    debug->setObjectName(QStringLiteral("mDebug"));
    for (QAction* a : {actDebugRun, actDebugStep, actDebugGotoCursor, actDebugPause, actDebugStop})
        debug->addAction(a);
    debug->addSeparator();
    debug->addAction(actToggleBreakpoint);
    debug->addAction(actClearAllBreakpoints);
    debug->addSeparator();
    QAction* compileRun = debug->addAction(QStringLiteral("Compile and Run"));
    compileRun->setObjectName(QStringLiteral("mCompileRun"));
    compileRun->setShortcut(Action1->shortcut());
    compileRun->setShortcutContext(Qt::WidgetShortcut);   // the window's Action1 owns the key
    connect(compileRun, &QAction::triggered, Action1, &QAction::trigger);
    root->setMenuBar(menu);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : {actDebugRun, actDebugStep, actDebugGotoCursor, actDebugPause, actDebugStop})
        toolbar->addAction(a);
    toolbar->addSeparator();
    toolbar->addAction(actToggleBreakpoint);
    toolbar->addAction(actClearAllBreakpoints);
    root->addWidget(toolbar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(split, 1);

    // The list of columns: read-only, by friendly name.
    DBGrid1 = new QTableView(split);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    fGridModel = new tdb::DataSetModel(&fTable, DBGrid1);
    auto* nameColumn = new TFieldNameColumn(DBGrid1);
    nameColumn->setSourceModel(fGridModel);
    DBGrid1->setModel(nameColumn);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    auto showOnlyName = [this] {
        for (int c = 0; c < fGridModel->columnCount(); ++c) {
            const tdb::Field* f = fGridModel->FieldAt(c);
            const bool name = f && f->FieldName().compare(QLatin1String("FriendlyName"), Qt::CaseInsensitive) == 0;
            DBGrid1->setColumnHidden(c, !name);
        }
        const int row = fGridModel->CurrentRow();
        if (row >= 0)
            DBGrid1->selectRow(row);
    };
    connect(fGridModel, &QAbstractItemModel::modelReset, DBGrid1, showOnlyName);
    connect(fGridModel, &tdb::DataSetModel::currentRowChanged, DBGrid1, [this](int row) {
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->selectRow(row);
    });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid() || current.row() + 1 == fTable.RecNo())
                    return;
                try {
                    fTable.SetRecNo(current.row() + 1);
                } catch (const std::exception& e) {
                    ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
                }
            });
    showOnlyName();

    auto* pages = new QTabWidget(split);
    pages->setObjectName(QStringLiteral("PageControl1"));
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsEditor"));
    pages->addTab(page, QStringLiteral("Editor"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({200, 700});

    auto* pageLayout = new QVBoxLayout(page);
    auto* testRow = new QHBoxLayout;
    auto* testLabel = new QLabel(QStringLiteral("Test Values"), page);
    edTestValues = new QLineEdit(page);
    edTestValues->setObjectName(QStringLiteral("edTestValues"));
    testLabel->setBuddy(edTestValues);
    testRow->addWidget(testLabel);
    testRow->addWidget(edTestValues, 1);
    // Compile and run had only its shortcut; the button beside the test value shows it.
    btnCompileRun = new QPushButton(QStringLiteral("Compile and Run"), page);
    btnCompileRun->setObjectName(QStringLiteral("btnCompileRun"));
    btnCompileRun->setToolTip(QStringLiteral("Compile the script and run it on the test value (Ctrl+F9)"));
    testRow->addWidget(btnCompileRun);
    connect(btnCompileRun, &QPushButton::clicked, Action1, &QAction::trigger);
    pageLayout->addLayout(testRow);

    auto* editSplit = new QSplitter(Qt::Vertical, page);
    SynEditor = new TDBCodeEditor(editSplit);
    SynEditor->setObjectName(QStringLiteral("SynEditor"));
    SynEditor->SetDataSource(DataSource1.get());
    SynEditor->SetDataField(QStringLiteral("TransformCode"));
    Memo1 = new QPlainTextEdit(editSplit);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    editSplit->setStretchFactor(0, 3);
    editSplit->setStretchFactor(1, 1);
    pageLayout->addWidget(editSplit, 1);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&Save"), page);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("&Cancel"), page);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = new QPushButton(QStringLiteral("&Exit"), page);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button4 = new QPushButton(QStringLiteral("New Code"), page);
    Button4->setObjectName(QStringLiteral("Button4"));
    for (QPushButton* b : {Button1, Button3, Button2, Button4})
        b->setAutoDefault(false);
    buttons->addWidget(Button4);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    pageLayout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::close);
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    root->addWidget(StatusBar1);
    StatusBar1->showMessage(QStringLiteral(" Ready"));

    DataSource1->OnStateChange = [this](tdb::DataSource&) { DataSource1StateChange(); };
    connect(SynEditor, &TCodeEditor::gutterClicked, this, [this](int line) { SynEditorGutterClick(line); });
    SynEditor->installEventFilter(this);
    connect(SynEditor, &QsciScintilla::cursorPositionChanged, this, [this] { UpdateActions(); });

    FormCreate();
    DataSource1StateChange();
    UpdateActions();
}

TuEditTransform::~TuEditTransform()
{
    // The debugger's events point into this window.
    fDebugger->OnBreakpointChange = nullptr;
    fDebugger->OnCurrentLineChange = nullptr;
    fDebugger->OnStateChange = nullptr;
    fDebugger->OnYield = nullptr;
    // The children outlive this part of the window; nothing of theirs may call back.
    SynEditor->disconnect();
    SynEditor->removeEventFilter(this);
    DBGrid1->selectionModel()->disconnect(this);
    fGridModel->disconnect(this);
    SynEditor->SetDataSource(nullptr);
}

void TuEditTransform::BuildActions()
{
    auto make = [this](const char* name, const char* caption, const QKeySequence& key, auto handler) {
        auto* a = new QAction(QString::fromLatin1(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, handler] {
            try {
                handler();
            } catch (const std::exception& e) {
                ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
            }
            UpdateActions();
        });
        return a;
    };
    actDebugRun = make("actDebugRun", "Run", QKeySequence(Qt::Key_F9), [this] { fDebugger->Run(); });
    actDebugStep = make("actDebugStep", "Step", QKeySequence(Qt::Key_F8), [this] { fDebugger->Step(); });
    actDebugGotoCursor = make("actDebugGotoCursor", "Goto Cursor", QKeySequence(Qt::Key_F4),
                              [this] { fDebugger->GotoCursor(SynEditor->CaretLine()); });
    actDebugPause = make("actDebugPause", "Pause", QKeySequence(Qt::Key_Escape), [this] { fDebugger->Pause(); });
    actDebugStop = make("actDebugStop", "Stop", QKeySequence(Qt::CTRL | Qt::Key_F2), [this] { fDebugger->Stop(); });
    actToggleBreakpoint = make("actToggleBreakpoint", "Toggle Breakpoint", QKeySequence(Qt::CTRL | Qt::Key_F8),
                               [this] { fDebugger->ToggleBreakpoint(SynEditor->CaretLine()); });
    actClearAllBreakpoints = make("actClearAllBreakpoints", "Clear All Breakpoints",
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8),
                                  [this] { fDebugger->ClearAllBreakpoints(); });
    Action1 = make("Action1", "Action1", QKeySequence(Qt::CTRL | Qt::Key_F9), [this] { Action1Execute(); });
}

void TuEditTransform::FormCreate()
{
    TraceLog(QStringLiteral("TuEditTransform.FormCreate BEGIN"));
    fCurrentLine = -1;
    fDebugger = std::make_unique<TSampleDebugger>();
    fDebugger->OnBreakpointChange = [this](TSampleDebugger& s, int line) { OnDebuggerBreakpoint(s, line); };
    fDebugger->OnCurrentLineChange = [this](TSampleDebugger& s) { OnDebuggerLine(s); };
    fDebugger->OnStateChange = [this](TSampleDebugger& s, TDebuggerState o, TDebuggerState n) {
        OnDebuggerState(s, o, n);
    };
    fDebugger->OnYield = [this](TSampleDebugger& s) { OnDebuggerIdle(s); };
    fPlugin = std::make_unique<TDebugSupportPlugin>(*SynEditor, *this);
    // The highlighter's colours and fonts, when the user has kept some.
    QSettings settings(QStringLiteral("Quorvane"), QStringLiteral("Tesvarin"));
    if (settings.childGroups().contains(kHighlighterSettings.section(QLatin1Char('/'), 0, 0)))
        SynEditor->PascalLexer()->readSettings(settings, kHighlighterSettings.toUtf8().constData());
    TraceLog(QStringLiteral("TuEditTransform.FormCreate END"));
}

// ---- compile and run

void TuEditTransform::AddMessage(const QString& text)
{
    Memo1->appendPlainText(text);
}

void TuEditTransform::ShowCompilerMessages(const tscript::TScriptProgram& program)
{
    bool placed = false;
    for (const tscript::TCompilerMessage& m : program.Messages()) {
        AddMessage(QStringLiteral("Compiler: ") + m.MessageToString());
        if (!placed && m.IsError()) {
            placed = true;
            SynEditor->SetCaretXY(m.Line, m.Col);
        }
    }
}

void TuEditTransform::Action1Execute()
{
    TraceLog(QStringLiteral("TuEditTransform.Action1Execute BEGIN"));
    const QString source = SynEditor->text();
    Memo1->clear();
    AddMessage(QStringLiteral("Compiling"));
    tscript::TScriptProgram program;
    if (!program.Compile(source)) {
        ShowCompilerMessages(program);
        AddMessage(QStringLiteral("Compiling failed"));
        TraceLog(QStringLiteral("TuEditTransform.Action1Execute END"));
        return;
    }
    ShowCompilerMessages(program);
    AddMessage(QStringLiteral("Compiled succesfully"));

    // The test run: the main block, then the column's transform procedure on the test
    // value, as the import would run it.
    const tdb::Field* column = fTable.Active() ? fTable.FindField(QStringLiteral("ColumnName")) : nullptr;
    const QString procName = QStringLiteral("Transform_") + (column ? column->AsString() : QString());
    const QString before = edTestValues->text();
    QString value = before;
    bool ok = program.Execute();
    if (ok && program.HasStringProcedure(procName))
        ok = program.RunStringProcedure(procName, value);
    if (ok) {
        AddMessage(QStringLiteral("Succesfully executed"));
        AddMessage(QStringLiteral("Test value \"%1\" -> \"%2\"").arg(before, value));
    } else {
        const tscript::TRunError& e = program.LastError();
        SynEditor->SetCaretXY(e.Line, e.Col);
        AddMessage(e.Text + QStringLiteral(" at ") + e.PositionText());
    }
    TraceLog(QStringLiteral("TuEditTransform.Action1Execute END"));
}

// ---- the row

void TuEditTransform::Button1Click()
{
    fTable.Post();
}

void TuEditTransform::Button3Click()
{
    fTable.Cancel();
}

void TuEditTransform::Button4Click()
{
    const tdb::Field* column = fTable.Active() ? fTable.FindField(QStringLiteral("ColumnName")) : nullptr;
    if (!column || fTable.IsEmpty())
        return;
    SynEditor->ReplaceText(QStringLiteral("Program Transform_%1; \r\nbegin \r\n\r\nEND.").arg(column->AsString()));
}

void TuEditTransform::DataSource1StateChange()
{
    const bool editing = fTable.State() == tdb::DataSetState::Edit;
    Button1->setEnabled(editing);
    Button3->setEnabled(editing);
    Button4->setEnabled(fTable.Active() && !fTable.IsEmpty());
}

// ---- the debugger's events

void TuEditTransform::OnDebuggerBreakpoint(TSampleDebugger&, int ALine)
{
    if (ALine >= 1 && ALine <= SynEditor->LineCount())
        SynEditor->InvalidateLine(ALine);
    else
        SynEditor->InvalidateLine(-1);
    DrawGutterMarks(SynEditor->TopLine(), SynEditor->BottomLine());
}

void TuEditTransform::OnDebuggerLine(TSampleDebugger& Sender)
{
    if (Sender.IsRunning())
        MoveCurrentLineMark(-1);
    else
        MoveCurrentLineMark(Sender.CurrentLine());
}

void TuEditTransform::OnDebuggerState(TSampleDebugger&, TDebuggerState, TDebuggerState NewState)
{
    QString text;
    switch (NewState) {
    case TDebuggerState::dsRunning: text = QStringLiteral("Program is running"); break;
    case TDebuggerState::dsPaused: text = QStringLiteral("Program is paused"); break;
    default: text = QStringLiteral("Ready"); break;
    }
    StatusBar1->showMessage(QLatin1Char(' ') + text);
}

void TuEditTransform::OnDebuggerIdle(TSampleDebugger&)
{
    UpdateActions();
    QApplication::processEvents();
}

void TuEditTransform::MoveCurrentLineMark(int ANewLine)
{
    if (ANewLine == fCurrentLine)
        return;
    SynEditor->InvalidateLine(fCurrentLine);
    fCurrentLine = ANewLine;
    SynEditor->SetMarkedLine(ANewLine);
    SynEditor->InvalidateLine(ANewLine);
    DrawGutterMarks(SynEditor->TopLine(), SynEditor->BottomLine());
}

void TuEditTransform::DrawGutterMarks(int FirstLine, int LastLine)
{
    for (int line = std::max(1, FirstLine); line <= LastLine; ++line) {
        const int infos = fDebugger->GetLineInfos(line);
        int glyph = -1;
        if (infos & dlCurrentLine)
            glyph = (infos & dlBreakpointLine) ? 2 : 1;
        else if (infos & dlExecutableLine)
            glyph = (infos & dlBreakpointLine) ? 3 : 0;
        else if (infos & dlBreakpointLine)
            glyph = 4;
        SynEditor->SetGutterGlyph(line, glyph);
    }
}

void TuEditTransform::SynEditorGutterClick(int Line)
{
    fDebugger->ToggleBreakpoint(Line);
    UpdateActions();
}

void TuEditTransform::UpdateActions()
{
    actDebugRun->setEnabled(fDebugger->CanRun());
    actDebugStep->setEnabled(fDebugger->CanStep());
    actDebugGotoCursor->setEnabled(!fDebugger->IsRunning());
    actDebugPause->setEnabled(fDebugger->CanPause());
    actDebugStop->setEnabled(fDebugger->CanStop());
    actClearAllBreakpoints->setEnabled(fDebugger->HasBreakpoints());
}

// ---- closing

bool TuEditTransform::FinishPendingEdit()
{
    if (fTable.State() != tdb::DataSetState::Edit)
        return true;
    const int answer = ShowAppMessage(QStringLiteral("Save the changes to this transform script?"),
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    try {
        if (answer == IDYES)
            fTable.Post();
        else
            fTable.Cancel();
    } catch (const std::exception& e) {
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
        return false;
    }
    return true;
}

// Escape pauses a run (the Pause action's key) and otherwise closes the window, wherever
// the focus is.
void TuEditTransform::EscapePressed()
{
    if (fDebugger->IsRunning())
        fDebugger->Pause();
    else
        close();
    UpdateActions();
}

void TuEditTransform::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        EscapePressed();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TuEditTransform::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            EscapePressed();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TuEditTransform::closeEvent(QCloseEvent* event)
{
    if (!FinishPendingEdit()) {
        event->ignore();
        return;
    }
    // A run still going ends with the window.
    if (fDebugger->State() != TDebuggerState::dsStopped)
        fDebugger->Stop();
    QDialog::closeEvent(event);
}

// ---- the opener

void ShowTransformEditor(QWidget* parent, TZelqData& data)
{
    TraceLog(QStringLiteral("TNewMain.Transform2Click BEGIN"));
    try {
        if (!data.TblTransForm.Active())
            data.TblTransForm.Open();
        data.TblTransForm.First();
        TuEditTransform form(data, parent);
        form.exec();
    } catch (const std::exception& e) {
        TraceLog(QStringLiteral("TNewMain.Transform2Click ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR);
    }
    TraceLog(QStringLiteral("TNewMain.Transform2Click END"));
}

void ShowTransformEditor(QWidget* parent)
{
    if (TZelqData* d = ZelqData())
        ShowTransformEditor(parent, *d);
}
