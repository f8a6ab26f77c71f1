/*
 * Google Test cases for the TNewMain main window: its creation and closing, trace log, menus,
 * toolbar, start page, caption, fonts, saved settings and the asset tables behind it. A typical
 * case writes settings to the ini file, builds a TZelqData and then a TNewMain, drives the window,
 * and reads back widgets, the ini file, the log or the recorded messages. The order matters: the
 * window reads the settings while it is built, and it cannot be built without a live data module.
 * AppState, the application properties, the log folder and the dialog registry are global, so
 * cases put back what they change.
 */
#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/DBEditors.h"
#include "mainwindow/uStartupFrame.h"
#include "platform/shell/uFolders.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uDialogRegistry.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"
#include "store/HTMLHelpViewer.h"
#include "support/ScriptedShell.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWheelEvent>
#include <functional>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fixture for the window cases. Google Test builds a new object per case, so the home folder and
// the recorded messages start afresh, while AppState, the log folder and the application
// properties are process-wide and are reset by SetUp and TearDown.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The previous case may have left any state behind, the closing one included, and the
        // window behaves differently in each, so the state is set before anything else is created.
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
    }
    void TearDown() override
    {
        // Runs after the test body has returned, so windows and data modules declared there are
        // already destroyed and no longer use the properties freed here.
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // Stores one setting in the ini file the program reads. The part of the key before the slash
    // is the ini group, as in "Options/EnableLog". The local QSettings writes its changes out when
    // it is destroyed, so the value is on disk on return; call this before the window is built.
    void writeIni(const QString& key, const QString& value)
    {
        QDir().mkpath(home.file("config/Quorvane"));
        QSettings ini(home.file("config/Quorvane/Tesvarin.ini"), QSettings::IniFormat);
        ini.setValue(key, value);
    }
    // Reads through a new QSettings object, so the answer is what has been saved rather than what
    // the window holds in memory. A missing key gives an empty string, the same as a key stored
    // empty.
    QString iniValue(const QString& key)
    {
        QSettings ini(home.file("config/Quorvane/Tesvarin.ini"), QSettings::IniFormat);
        return ini.value(key).toString();
    }
    // Returns the whole trace log as it stands now, or an empty string if the file cannot be
    // opened. A check that some text is absent therefore also passes when there is no log at all;
    // pair it with one for text that must be there.
    QString log()
    {
        QFile f(LogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Declared before the messages, so it is built first and destroyed last; both exist before
    // SetUp creates the log folder and the properties.
    TestHome home;
    ScriptedMessages messages;
};

} // namespace

TEST_F(MainWindow, NeedsTheDataModule)
{
    try {
        // No TZelqData is alive at this point, and that alone has to make the constructor throw.
        // FAIL leaves the test at once if it does not.
        TNewMain w;
        FAIL() << "created without a data module";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not instantiate data module.");
    }
}

TEST_F(MainWindow, StartsTitledLoadsTheSettingsAndFramesTheRunInTheLog)
{
    writeIni("Options/EnableLog", "1");
    writeIni("RBuilder/GroupDialog/FormWidth", "300");
    {
        // The two nested blocks fix the order of destruction: the window goes first, while the
        // data module it needs is still alive, and the log is read only after both are gone.
        TZelqData data;
        {
            TNewMain w;
            EXPECT_EQ(&Host(), static_cast<TMainHost*>(&w));
            EXPECT_EQ(w.windowTitle(), "Tesvarin");
            EXPECT_TRUE(data.vEnableLog);
            EXPECT_TRUE(QFileInfo(home.file("Documents/Tesvarin/Application Data")).isDir());
            // The file held 300 before the window was built, so reading 500 shows that creation
            // itself raises this stored width.
            EXPECT_EQ(iniValue("RBuilder/GroupDialog/FormWidth"), "500");
            EXPECT_TRUE(log().contains(" START PROGRAM "));
            EXPECT_FALSE(log().contains(" CLOSE PROGRAM "));

            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            w.close();
            EXPECT_EQ(AppState, asClosingProgram);
            // Read after close() while the window object still exists: saving happens at closing,
            // not in the destructor.
            EXPECT_EQ(iniValue("Options/EnableLog"), "1");
            EXPECT_FALSE(iniValue("WindowPosition/Width").isEmpty());
        }
        // The window registers itself as the host, as checked above by comparing addresses, and
        // has to withdraw when destroyed, or later callers would reach a dead window.
        EXPECT_FALSE(Host().Exists());
    }
    // Read again because the FormDestroy entries and the close banner are written after the checks
    // inside the block.
    const QString text = log();
    EXPECT_TRUE(text.contains(": Version OS: "));
    EXPECT_TRUE(text.contains(": TNewMain.FormDestroy BEGIN\r\n\r\n"));
    EXPECT_TRUE(text.contains(": TNewMain.FormDestroy END\r\n\r\n"));
    EXPECT_LT(text.indexOf(" START PROGRAM "), text.indexOf(" CLOSE PROGRAM "));
    const QString closeLine =
        "////////////////////////////// CLOSE PROGRAM ////////////////////////////////////////";
    // Entries are separated by a blank line, and each begins with a prefix ending in ": ". The
    // loop below drops everything up to the first ": ", so "prefix: TNewMain.FormDestroy END"
    // becomes "TNewMain.FormDestroy END" and the comparison does not depend on the prefix.
    QStringList entries = text.split("\r\n\r\n", Qt::SkipEmptyParts);
    // Stops the test if there are fewer than three entries, since the banner check takes the last
    // three by position.
    ASSERT_GE(entries.size(), 3);
    for (QString& e : entries)
        e = e.section(": ", 1, -1);
    EXPECT_EQ(entries.mid(entries.size() - 3), (QStringList{QString(85, '-'), closeLine, QString(85, '-')}))
        << "the close banner ends the run";
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(MainWindow, StatusLineAndProgressBar)
{
    TZelqData data;
    TNewMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    w.DisplayStatus("Opening Acme.ozra, please wait");
    EXPECT_EQ(w.StatusText(), "Opening Acme.ozra, please wait");
    w.SetText("");
    EXPECT_EQ(w.StatusText(), "");

    // The bar shows at once with its first value and follows later writes at the
    // timer's tick; anything outside 0..100 hides it and stops the timer.
    QTimer* tick = w.findChild<QTimer*>("UpdateProgress");
    // The timer is looked up by object name, so renaming it in the window breaks this test.
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->interval(), 250);
    // One write to the bar: the value, whether the bar is then visible, and what it shows before
    // the timer ticks. The last is -1 for the hiding steps, where it is not compared.
    struct Step { int value; bool visible; int shownBeforeTick; };
    // The steps build on each other. 0 appears at once because the bar was hidden; 55 still shows
    // 0 until the tick; 100 still shows 55. Then -1 and 101 hide the bar, so 40 again appears at
    // once instead of waiting for a tick.
    for (const Step& s : {Step{0, true, 0}, Step{55, true, 0}, Step{100, true, 55}, Step{-1, false, -1},
                          Step{101, false, -1}, Step{40, true, 40}}) {
        w.SetProgress(s.value);
        EXPECT_EQ(w.RzProgressBar1()->isVisible(), s.visible) << s.value;
        EXPECT_EQ(tick->isActive(), s.visible) << s.value;
        if (s.visible) {
            EXPECT_EQ(w.Progress(), s.shownBeforeTick) << s.value;
            // A timer event carrying the timer's own id makes QTimer emit its timeout right away,
            // so the test does not wait 250 ms per step. QTimer ignores events with another id.
            QTimerEvent te(tick->timerId());
            QCoreApplication::sendEvent(tick, &te);
            EXPECT_EQ(w.Progress(), s.value);
        }
    }
    w.SetProgressTotalParts(4);
    w.IncProgressPartsByOne();
    w.IncProgressPartsByOne();
    // The bar stood at 40 after the last step, so 2 after two increments shows that setting the
    // total also starts the count again from 0.
    EXPECT_EQ(w.RzProgressBar1()->value(), 2);
    EXPECT_EQ(w.RzProgressBar1()->maximum(), 4);

    // While the program closes the status line is left alone.
    AppState = asClosingProgram;
    w.DisplayStatus("too late");
    EXPECT_EQ(w.StatusText(), "");

    w.DisplayStatus("");
    // The state is put back by hand, because status texts are ignored while the program is closing
    // and the picture below should show "Ready".
    AppState = asReady;
    w.DisplayStatus("Ready");
    const QString shot = QDir(TestHome::outputDir()).filePath("mainwindow.png");
    EXPECT_TRUE(w.grab().save(shot));
}

TEST_F(MainWindow, ComesBackFromMinimisedWhenASecondStartKnocks)
{
    TZelqData data;
    TNewMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.showMinimized();
    // Called directly, without a second process. It has to clear the minimised state itself, since
    // no event loop runs between this call and the check.
    w.BringToFront();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, ALogFolderThatCannotBeWrittenIsToldAndTheProgramStillStarts)
{
    writeIni("Options/EnableLog", "1");
    // Overrides the folder SetUp prepared. The parent folder "missing" is not created by the test,
    // so writing the start banner fails while the window is being built.
    SetLogFolder(home.file("missing/Logs"));
    TZelqData data;
    TNewMain w;
    ASSERT_EQ(messages.Shown().size(), 1u);
    // The mask keeps bits 4 to 7 of the flags, so the check does not depend on the other bits
    // passed with them.
    EXPECT_EQ(messages.Shown()[0].flags & 0xF0, 16);
    EXPECT_TRUE(messages.Shown()[0].text.contains("missing/Logs"));
    EXPECT_EQ(w.windowTitle(), "Tesvarin");
    data.vEnableLog = false; // so the close banner does not fail as well
}

namespace {

// Records the state byte at every message, to see what a step of creation runs in.
class StateRecordingMessages : public ScriptedMessages
{
public:
    // Notes the state before handing the call on, so the record holds the state in which the
    // message was raised, whatever happens while it is answered.
    int MessageBox(const QString& text, const QString& caption, int flags) override
    {
        States.push_back(AppState);
        return ScriptedMessages::MessageBox(text, caption, flags);
    }
    std::vector<int> States;
};

// Lists a menu as the user sees it: hidden entries are left out and a visible separator becomes
// "-", so comparing two lists also checks where the dividers stand.
QStringList captionsOf(const QMenu* menu)
{
    QStringList captions;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

// Finds a top-level menu by its exact title. The result is null if no title matches, and also if
// the matching entry has no menu attached.
QMenu* menuNamed(TNewMain& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

// Every menu command, by component name, with the menus' own entries.
QList<QAction*> allCommands(TNewMain& w)
{
    QList<QAction*> result;
    // A std::function rather than a plain lambda, because the walk calls itself for submenus and
    // so needs a name it can capture by reference.
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            result << a;
            // The two reopen menus are listed themselves but not entered, because their contents
            // are recent files rather than commands.
            if (a->menu() && a->objectName() != "ReOpenNew" && a->objectName() != "ReOpen1")
                walk(a->menu());
        }
    };
    // Only the contents of the top-level menus are collected, not their titles, so the Calculate
    // and Reports titles have to be checked apart from this list.
    for (QAction* a : w.menuBar()->actions())
        if (a->menu())
            walk(a->menu());
    return result;
}

// The 23 report captions in menu order, with "-" for the four separators. The Reports menu and the
// report button's drop-down are both compared with this list, so a new report has to be added here
// and in the table of report numbers at the same position.
const QStringList kReportCaptions = {
    "Monthly Depreciation Expense", "12-Month Depreciation Expense", "Quarterly Depreciation Expense",
    "Journal Entry: Depreciation", "-", "Acquisitions", "Journal Entry: Acquisitions", "-",
    "Disposals and Gain/Loss", "Journal Entry: Disposals and Gain/Loss", "-",
    "Annual and YTD Depreciation Expense", "Net Book Value", "Annual Rollforward", "Annual Adjustments",
    "Lifetime Depreciation", "Projection", "Construction-in-Progress", "Expensed Assets", "Fixed Asset Card", "-",
    "Tax Form 4562", "Tax Form 4797", "Alternative Minimum Tax", "Personal Property Tax",
    "UBIA for Section 199A Limitation", "ACE"};

} // namespace

TEST_F(MainWindow, CreationRunsInStateZeroEndsReadyWithTheStartPageInFront)
{
    writeIni("Options/EnableLog", "1");
    SetLogFolder(home.file("missing/Logs"));  // the banner's failure is told during creation
    // Built after the fixture's own recorder, and the one that receives the message raised while
    // the window is created.
    StateRecordingMessages recording;
    TZelqData data;
    TNewMain w;
    // Logging is turned off before the window is destroyed, because the close banner would fail on
    // the same folder and raise another message.
    data.vEnableLog = false;
    ASSERT_EQ(recording.States.size(), 1u);
    EXPECT_EQ(recording.States[0], asStarting);
    EXPECT_EQ(AppState, asReady);
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    EXPECT_TRUE(w.StartupFrame1()->isVisibleTo(w.RzSplashPanel()));
    EXPECT_EQ(w.windowTitle(), "Tesvarin");
}

TEST_F(MainWindow, CreationTracesItsStepsAndPreparesTheWorkFolder)
{
    writeIni("Options/EnableLog", "1");
    TZelqData data;
    {
        TNewMain w;
    }
    const QString text = log();
    int last = text.indexOf("TNewMain.FormCreate BEGIN");
    ASSERT_GE(last, 0);
    // Each step must stand later in the log than the one before. The line end in the pattern keeps
    // a step number from matching the beginning of a longer one. A missing step gives -1, which
    // fails the comparison and is reported by its number.
    for (int step = 4; step <= 25; ++step) {
        const int at = text.indexOf(QString("TNewMain.FormCreate %1\r\n").arg(step));
        EXPECT_GT(at, last) << step;
        last = at;
    }
    EXPECT_GT(text.indexOf("TNewMain.FormCreate END"), last);
    EXPECT_TRUE(QFileInfo(home.file("Documents/Tesvarin/Application Data/Tasks")).isDir());
    const QString shipped = QDir(GetSharedDataFolder()).filePath("Sample Data.ozra");
    // The sample file is compared only where the shared data folder has one. The copy's name
    // differs from the shipped one in the case of one letter, which matters on case-sensitive file
    // systems.
    if (QFileInfo::exists(shipped)) {
        const QString copy = home.file("Documents/Tesvarin/Application Data/Sample data.ozra");
        ASSERT_TRUE(QFileInfo::exists(copy));
        EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(shipped).size());
    }
}

TEST_F(MainWindow, MenusCarryEveryCommandAndOnlyBuiltOnesCanBeChosen)
{
    TZelqData data;
    TNewMain w;
    struct Menu { const char* title; QStringList captions; };
    const Menu menus[] = {
        {"File", {"New", "Open", "Close", "Delete", "Save", "Save As", "ReOpen", "-", "Exit"}},
        {"Setup", {"Company Setup", "Pick List Setup", "Preparer Info"}},
        {"Calculate", {"Full Year", "Short Year", "Display Totals"}},
        {"Reports", QStringList{"-"} + kReportCaptions + QStringList{"-", "Report Builder"}},
        {"Tools", {"Configure Asset Quick Add", "Asset Templates", "Set Password", "Compact Database",
                   "Copy Database", "Re-Sum Totals", "Import Asset Records", "Import Asset Control Data",
                   "Export Data", "Verify Data", "Upgrade Old Database", "Mass Edit",
                   "History Mass Edit Disposals", "Create Projection",
                   "Display Totals", "Synchronize All Notes"}},
        {"Help", {"Contents", "Quorvane on the Web", "Check for Updates", "About"}},
    };
    // The whole caption list is compared, so an entry that is added, removed, moved or hidden
    // fails here, as does a moved separator.
    for (const Menu& m : menus) {
        QMenu* menu = menuNamed(w, m.title);
        ASSERT_NE(menu, nullptr) << m.title;
        EXPECT_EQ(captionsOf(menu), m.captions) << m.title;
    }

    // Shortcuts and hints of the File menu.
    struct Key { const char* name; const char* keys; const char* hint; };
    for (const Key& k : {Key{"New1", "Ctrl+N", "New Company Database"}, Key{"Open1", "Ctrl+O", "Open Company Database"},
                         Key{"Close1", "Ctrl+Z", "Close Company Database"}, Key{"Delete1", "", "Delete Company Database"},
                         Key{"Save1", "Ctrl+S", ""}, Key{"SaveAs1", "Ctrl+Alt+S", ""},
                         Key{"ReOpenNew", "Ctrl+R", "Reopens last company database"}, Key{"Exit1", "", "Exit Tesvarin"}}) {
        QAction* a = w.Command(k.name);
        ASSERT_NE(a, nullptr) << k.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(k.keys)) << k.name;
        EXPECT_EQ(a->statusTip(), k.hint) << k.name;
    }

    // Hidden entries.
    for (const char* hidden : {"ReOpen1", "NEnableLog", "ProjectionDBMenuItem"}) {
        // Command finds hidden entries as well, so a null result means that the entry does not
        // exist, not that it is hidden.
        ASSERT_NE(w.Command(hidden), nullptr) << hidden;
        EXPECT_FALSE(w.Command(hidden)->isVisible()) << hidden;
    }
    EXPECT_EQ(w.Command("ProjectionDBMenuItem")->text(), "The Projection Database");

    // Report numbers on the menu items and the same items on the report button's drop-down.
    const int tags[] = {9, 11, 17, -9, 1, -1, 10, -10, 0, 5, 14, 15, 12, 8, 13, 19, 7, 2, 18, 3, 6, 16, 4};
    QMenu* pm = w.findChild<QMenu*>("pmReports");
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(captionsOf(pm), kReportCaptions);
    // Counts the report items only; separators do not advance it. Position ties caption to number:
    // the first item, "Monthly Depreciation Expense", carries 9, and the fourth, "Journal Entry:
    // Depreciation", carries -9. In the same way acquisitions have 1 and -1, disposals 10 and -10.
    int i = 0;
    for (QAction* a : pm->actions())
        if (!a->isSeparator()) {
            EXPECT_EQ(a->data().toInt(), tags[i++]) << a->text().toStdString();
        }
    // Makes sure that the drop-down was not shorter than the table, which the loop alone would not
    // notice.
    EXPECT_EQ(i, 23);

    // What this build can do: open, close and delete a company file, calculate full years, end the
    // program, show the help, look for updates, switch the trace log. Everything else waits
    // for its part of the program and cannot be chosen. Close and Full Year need an open file.
    QStringList built = {"Open1", "Close1", "FullYear1", "Exit1", "Contents1", "CheckforUpdates1", "NEnableLog",
                         "New1", "Delete1", "VerifyData1", "Save1", "SaveAs1", "CopyDatabase1", "CompactDatabase1", "SetPassword1", "ShortYear1",
                         "DisplayTotals1", "MDisplayTotals", "ReSumTotals1", "CompanySetup1", "PickListSetup1",
                         "PreparerInfo1", "About1", "QuorvaneontheWeb1", "SynchronizeNotes1", "StartProjection1",
                         "ReportWriter1", "ExportData1"};
    // Of those, the ones that wait for an open company file.
    QStringList needFile = {"Close1", "FullYear1", "SaveAs1", "CopyDatabase1", "CompactDatabase1",
                                  "SetPassword1", "ReSumTotals1", "CompanySetup1", "PickListSetup1",
                                  "StartProjection1", "VerifyData1", "Save1", "ExportData1",
                                  "ReportWriter1"};
    // ---- import
    built << QStringLiteral("ImportData1") << QStringLiteral("ImportAssetControlData1");
    // ImportData1 is left out on purpose: it can be chosen with no company file open, while the
    // control data import cannot. The names in needFile are a subset of those in built.
    needFile << QStringLiteral("ImportAssetControlData1");
    // ---- import end
    // The tools and the old-version converter.
    built << "ConfigQuickAdd1" << "AssetTemplates1" << "MassEdit1" << "MassEditHistory" << "UpgradeOldDatabase1";
    // UpgradeOldDatabase1 is missing here because it stays available when no company file is open.
    needFile << "ConfigQuickAdd1" << "AssetTemplates1" << "MassEdit1" << "MassEditHistory";
    // The reports whose run is built (in the menu and on the report button's drop-down).
    for (const char* r : {"MonthlyDepreciationExpense1", "N12MonthDepreciationExpense1", "QuarterlyDepreciationExpense1",
                          "JournalEntryDepreciation1", "Acquisitions1", "JournalEntryAcquisitions1",
                          "DisposalsandGainLoss1", "JournalEntryDisposalsandGainLoss1", "AnnualandYTDDepreciationExpense1",
                          "NetBookValue1", "AnnualRollforward1", "AnnualAdjustments1", "LifetimeDepreciation1", "Projection1",
                          "ConstructioninProgress1", "ExpensedAssets1", "FixedAssetCard1", "TaxForm45621", "TaxForm47971",
                          "AlternativeMinimumTax1", "PersonalPropertyTax1", "UBIAforSection199ALimitation1", "ACE1"})
        built << QString::fromLatin1(r) << QStringLiteral("pm") + QString::fromLatin1(r);
    // Two separate questions are asked of each command: whether its work is built, and whether it
    // can be chosen right now. Open1 is built and enabled; Close1 is built but disabled until a
    // file is open. The report commands are themselves enabled here even though the Reports menu
    // holding them is off.
    for (QAction* a : allCommands(w)) {
        const QString name = a->objectName();
        if (a->menu())
            continue;
        // Checked before hidden commands are skipped, so it also covers entries such as
        // NEnableLog.
        EXPECT_EQ(w.CommandBuilt(name), built.contains(name)) << name.toStdString();
        if (!a->isVisible())
            continue;  // a hidden command is off for the toolkit either way
        EXPECT_EQ(a->isEnabled(), built.contains(name) && !needFile.contains(name))
            << name.toStdString() << " " << a->text().toStdString();
    }
    // With no company file open the Calculate and Reports menus are off, ReOpen is empty.
    EXPECT_FALSE(w.Command("Calculate1")->isEnabled());
    EXPECT_FALSE(w.Command("Reports1")->isEnabled());
    EXPECT_FALSE(w.Command("ReOpenNew")->isEnabled());
    EXPECT_TRUE(w.ReOpenMenu()->actions().isEmpty());
}

TEST_F(MainWindow, HelpContentsOpensTheHelpPageAtContextOne)
{
    TZelqData data;
    TNewMain w;
    ScriptedShell shell;
    // No help page is shipped with the program's data here: the user is told so.
    SetApplicationHelpFile(QString());
    // Confirms the premise of the first half: with no help file set, the path the program falls
    // back to does not exist, and the message has to name that path.
    ASSERT_FALSE(QFile::exists(ApplicationHelpFile()));
    w.Command("Contents1")->trigger();
    EXPECT_TRUE(shell.Opened.isEmpty());
    EXPECT_EQ(messages.Texts(), QStringList{QString("The help file \"%1\" is not installed.").arg(ApplicationHelpFile())});

    QDir().mkpath(home.file("HTML5 Help"));
    // An empty page is enough, because the scripted shell only records the address it is asked to
    // open.
    QFile page(home.file("HTML5 Help/Default.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    SetApplicationHelpFile(page.fileName());
    w.Command("Contents1")->trigger();
    // The help file setting is global, so it is cleared before the assertions that could leave the
    // test early.
    SetApplicationHelpFile(QString());
    ASSERT_EQ(shell.Opened.size(), 1);
    // The address is compared in encoded form, so the space in "HTML5 Help" appears as %20, and
    // the context number follows as the fragment "#cshid=1".
    EXPECT_EQ(shell.Opened[0].toString(QUrl::FullyEncoded),
              "file://" + home.file("HTML5%20Help/Default.htm") + "#cshid=1");
}

TEST_F(MainWindow, ToolbarHasTheButtonsInOrderAndFollowsItsCommands)
{
    // The report button takes the last report's name as its caption, which is why "Net Book Value"
    // is expected among the button texts below.
    writeIni("Last/ReportName", "Net Book Value");
    TZelqData data;
    TNewMain w;
    QStringList visible, hidden;
    // The toolbar holds one action per place, and visibility belongs to that action, so the
    // buttons are reached through widgetForAction. Hidden separators are in neither list.
    for (QAction* slot : w.ToolBar()->actions()) {
        if (slot->isSeparator()) {
            EXPECT_FALSE(slot->isEnabled());
            if (slot->isVisible())
                visible << "|";
            continue;
        }
        auto* b = qobject_cast<QToolButton*>(w.ToolBar()->widgetForAction(slot));
        ASSERT_NE(b, nullptr);
        (slot->isVisible() ? visible : hidden) << b->text();
    }
    EXPECT_EQ(visible, (QStringList{"OPEN", "CLOSE", "|", "COMPANY", "PICK LIST", "|", "CALCULATE", "|",
                                    "Net Book Value", "REPORT BUILDER", "|", "Recent Tasks"}));
    EXPECT_EQ(hidden, (QStringList{"NEW", "PREPARER", "TOTALS"}));
    auto* reports = w.ToolBar()->findChild<QToolButton*>("mtbReports");
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(reports->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(reports->menu(), w.findChild<QMenu*>("pmReports"));
    // With no company file open only OPEN (and the hidden NEW and PREPARER) can be pressed.
    for (QToolButton* b : w.ToolBar()->findChildren<QToolButton*>())
        if (!b->text().isEmpty() && b->parent() == w.ToolBar()) {
            // Only captioned buttons standing directly on the toolbar get here, which leaves out
            // the overflow button that QToolBar creates for itself.
            EXPECT_EQ(b->isEnabled(), b->text() == "OPEN" || b->text() == "NEW" || b->text() == "PREPARER")
                << b->text().toStdString();
        }
}

TEST_F(MainWindow, ToolbarCaptionSettings)
{
    // A width of -1 means the width is not compared; only the icon-only case fixes it, at 50.
    struct Case { const char* show; const char* location; Qt::ToolButtonStyle style; Qt::LayoutDirection dir; int width; };
    for (const Case& c : {Case{"0", "3", Qt::ToolButtonIconOnly, Qt::LeftToRight, 50},
                          Case{"1", "1", Qt::ToolButtonTextUnderIcon, Qt::LeftToRight, -1},
                          Case{"1", "3", Qt::ToolButtonTextBesideIcon, Qt::LeftToRight, -1},
                          Case{"1", "4", Qt::ToolButtonTextBesideIcon, Qt::RightToLeft, -1}}) {
        // The settings are written before each new window, because the captions are set up while
        // the window is built. With captions off, location 3 has no effect on the style. Locations
        // 3 and 4 share one style and differ only in direction: right to left puts the text on the
        // other side of the icon.
        writeIni("Options/ShowToolBarCaption", c.show);
        writeIni("Options/CaptionLocation", c.location);
        TZelqData data;
        TNewMain w;
        for (const char* name : {"tbOpen", "tbCompany", "tbReportBuilder"}) {
            auto* b = w.ToolBar()->findChild<QToolButton*>(name);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->toolButtonStyle(), c.style) << name << c.location;
            EXPECT_EQ(b->layoutDirection(), c.dir) << name << c.location;
            if (c.width > 0) {
                EXPECT_EQ(b->width(), c.width);
            }
        }
    }
}

TEST_F(MainWindow, EnableMenusAsksForTheCompanyCommandsWhichWaitForTheirWork)
{
    TZelqData data;
    TNewMain w;
    const QStringList company = {"CompanySetup1", "PickListSetup1", "Calculate1", "Reports1", "SetPassword1",
                                 "CompactDatabase1", "ReSumTotals1", "ExportData1", "VerifyData1", "Close1",
                                 "Save1", "SaveAs1", "MassEdit1", "StartProjection1", "CopyDatabase1",
                                 "ImportAssetControlData1", "ConfigQuickAdd1", "AssetTemplates1"};
    // These stay wanted whether or not a company file is open, so EnableMenus(false) must not
    // touch them.
    const QStringList always = {"UpgradeOldDatabase1", "ImportData1", "PreparerInfo1"};
    for (bool on : {true, false}) {
        w.EnableMenus(on);
        for (const QString& name : company) {
            // CommandWanted tells what was last asked for, CommandBuilt whether there is work
            // behind the command. A command is enabled only when both hold, which is why the two
            // are checked separately.
            EXPECT_EQ(w.CommandWanted(name), on) << name.toStdString() << on;
            // A menu follows at once; a command shows it only once its work is built.
            EXPECT_EQ(w.Command(name)->isEnabled(), on && w.CommandBuilt(name)) << name.toStdString();
        }
        for (const QString& name : always) {
            EXPECT_TRUE(w.CommandWanted(name)) << name.toStdString();
            EXPECT_EQ(w.Command(name)->isEnabled(), w.CommandBuilt(name)) << name.toStdString();
        }
        EXPECT_TRUE(w.Command("Exit1")->isEnabled());
    }
    w.EnableMenus(true);
    EXPECT_TRUE(w.Command("Calculate1")->isEnabled());
    EXPECT_TRUE(w.Command("Reports1")->isEnabled());

    // Despite its name this call governs opening as well as closing: both commands are no longer
    // wanted after it.
    w.ToggleCloseBtnEnable(false);
    EXPECT_FALSE(w.CommandWanted("Open1"));
    EXPECT_FALSE(w.CommandWanted("Close1"));
    w.ToggleCloseBtnEnable(true);
    EXPECT_TRUE(w.CommandWanted("Open1"));
    auto* open = w.ToolBar()->findChild<QToolButton*>("tbOpen");
    EXPECT_TRUE(open->isEnabled());

    // A command whose work is not there stays off whatever is asked; once it is there
    // it takes the state last asked for, and its toolbar button follows it.
    w.SetCommandBuilt("Open1", false);
    EXPECT_FALSE(w.Command("Open1")->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    w.SetCommandBuilt("Open1");
    EXPECT_TRUE(w.Command("Open1")->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    // Shows that a command withdrawn and then built again still follows later requests, its
    // toolbar button included.
    w.ToggleCloseBtnEnable(false);
    EXPECT_FALSE(open->isEnabled());
}

TEST_F(MainWindow, FullYearAndTheCalculateButtonShowTheCalculateDialog)
{
    TZelqData data;
    TNewMain w;
    AppState = asReady;
    auto* button = w.ToolBar()->findChild<QToolButton*>("tbCalculate");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    w.EnableMenus(true);
    EXPECT_TRUE(w.Command("FullYear1")->isEnabled());
    EXPECT_TRUE(button->isEnabled());

    // Keeps the registered dialog and puts it back when the test body ends, even after a failed
    // assertion. The member initialiser copies the old handler as the object is built, so the
    // object has to be declared before the handler is replaced.
    struct Registered {
        std::function<void()> previous = Dialogs().CalcFullYears;
        ~Registered() { Dialogs().CalcFullYears = previous; }
    } registered;
    int shown = 0;
    Dialogs().CalcFullYears = [&] {
        ++shown;
        // A dialog that raises still leaves the window brought up to date.
        if (shown == 2)
            throw std::runtime_error("dialog failed");
    };
    // The menu command makes the first call, which returns normally; the button makes the second,
    // which throws.
    w.Command("FullYear1")->trigger();
    button->click();
    EXPECT_EQ(shown, 2);
    // Exactly one message: the first call raised none, and the exception of the second was caught
    // and shown with its own text instead of leaving the click handler.
    EXPECT_EQ(messages.Texts(), QStringList{"dialog failed"});
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
    // The busy cursor and the status text have to be cleared on the throwing path too, or the
    // window would look occupied for good.
    EXPECT_EQ(messages.Cursor(), TCursorShape::crDefault);
    w.EnableMenus(false);
    EXPECT_FALSE(button->isEnabled());
    AppState = asStarting;
}

TEST_F(MainWindow, CaptionNamesTheOpenFileAsTheSettingChooses)
{
    TZelqData data;
    TNewMain w;
    w.resize(900, 600);
    EXPECT_EQ(w.BuildCaption(), "Tesvarin");

    const QString path = "/home/accounting/Clients/2026/Northwind Traders/Fixed Assets/Northwind.ozra";
    AppProps()->DBPath = path;
    // Stands in for the open database, from which option 3 takes the company's name.
    w.CompanyNameSource = [] { return QStringLiteral("Northwind Traders, Inc."); };
    struct Case { int option; QString caption; };
    for (const Case& c : {Case{0, "Tesvarin [Northwind.ozra]"}, Case{1, "Tesvarin [" + path + "]"},
                          Case{3, "Tesvarin [Northwind Traders, Inc.]"}}) {
        data.DisplayTextOption = c.option;
        EXPECT_EQ(w.BuildCaption(), c.caption) << c.option;
        // The window title is compared without setting it here, so building the caption has to
        // bring the title up to date too.
        EXPECT_EQ(w.windowTitle(), c.caption);
    }

    // Option 2: shortened to the window's width in the window's font.
    data.DisplayTextOption = 2;
    const QFontMetrics fm(w.font());
    // The path's own width plus 40 pixels leaves enough room, so nothing is shortened.
    w.resize(fm.horizontalAdvance(path) + 40, 600);
    EXPECT_EQ(w.BuildCaption(), "Tesvarin [" + path + "]") << "a path that fits stays whole";
    // Wide enough for the last folder and the file name but not for "Northwind Traders" as well.
    // All folders before "Fixed Assets" are therefore dropped, "home" included, and the result
    // begins with "/.../".
    const int narrow = fm.horizontalAdvance("/home/.../Fixed Assets/Northwind.ozra") + 4;
    // Lowers the window's minimum size, which could otherwise stop the narrow resize; the check
    // after it confirms that the width was really reached.
    w.setMinimumSize(100, 100);
    w.resize(narrow, 600);
    ASSERT_EQ(w.width(), narrow);
    // Cuts the ten characters of "Tesvarin [" from the front and the closing bracket from the end,
    // leaving the shortened path.
    const QString shortened = w.BuildCaption().mid(10).chopped(1);
    EXPECT_EQ(shortened, "/.../Fixed Assets/Northwind.ozra");
    EXPECT_LE(fm.horizontalAdvance(shortened), narrow);

    AppProps()->DBPath.clear();
    EXPECT_EQ(w.BuildCaption(), "Tesvarin");
}

TEST(MinimizeName, DropsFoldersFromTheFrontThenCutsTheName)
{
    QFont font;
    font.setPointSize(8);
    const QFontMetrics fm(font);
    // Folders go one at a time from the front: "srv" first, giving "/.../books/clients/Acme.ozra",
    // then "books", then "clients". After that the leading slash goes, then the dots, until only
    // the file name is left.
    const QString path = "/srv/books/clients/Acme.ozra";
    // Each shorter form is what a width that just holds it gives.
    for (const QString& fitting : {path, QString("/.../books/clients/Acme.ozra"), QString("/.../clients/Acme.ozra"),
                                   QString("/.../Acme.ozra"), QString(".../Acme.ozra"), QString("Acme.ozra")})
        EXPECT_EQ(MinimizeName(path, font, fm.horizontalAdvance(fitting)), fitting) << fitting.toStdString();
    // Narrower than the whole file name, so the name itself is cut. Only the width and the absence
    // of folders are checked, since how many letters fit depends on the font.
    const QString cut = MinimizeName(path, font, fm.horizontalAdvance("Acme"));
    EXPECT_LE(fm.horizontalAdvance(cut), fm.horizontalAdvance("Acme"));
    EXPECT_FALSE(cut.contains('/'));
}

TEST_F(MainWindow, WindowColourIsReadRedFromTheLowByte)
{
    // 11566421 is 85 + 125 * 256 + 176 * 65536, so the lowest byte gives red 85, the next green
    // 125 and the third blue 176. Reading it as 0xRRGGBB would swap red and blue.
    EXPECT_EQ(TColorToQColor(11566421), QColor(85, 125, 176));
    EXPECT_EQ(TColorToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(TColorToQColor(0xFF0000), QColor(0, 0, 255));
    TZelqData data;
    TNewMain w;
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(85, 125, 176));
}

TEST_F(MainWindow, TheWheelLeavesAFocusedComboBoxAlone)
{
    TZelqData data;
    TNewMain w;
    auto* page = new QWidget;
    auto* combo = new QComboBox(page);
    combo->addItems({"Asset ID", "Date", "Class > Date"});
    auto* other = new QLineEdit(page);
    other->move(0, 40);
    // The tab widget takes ownership of the page, and with it the combo box and the line edit, so
    // nothing is deleted by hand.
    w.pcMain()->addTab(page, "page");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    (void)QTest::qWaitForWindowActive(&w);
    // The start page is in front after creation, and a control on a hidden layer cannot take the
    // focus, so the working layer is brought forward first.
    w.MainPanel()->show();
    static_cast<QStackedWidget*>(w.centralWidget())->setCurrentWidget(w.MainPanel());

    // Sends one wheel notch downwards (-120) straight to a widget. A combo box that accepts it
    // moves from entry 0 to entry 1.
    auto wheel = [](QWidget* target) {
        QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };

    combo->setFocus();
    // Some platforms do not activate the test window, and hasFocus is then false; being the
    // window's own focus widget is accepted instead.
    ASSERT_TRUE(combo->hasFocus() || w.focusWidget() == combo);
    for (QWidget* target : {static_cast<QWidget*>(combo), static_cast<QWidget*>(other), w.centralWidget()}) {
        wheel(target);
        EXPECT_EQ(combo->currentIndex(), 0) << target->metaObject()->className();
    }
    // With the focus elsewhere the wheel reaches the combo box as usual.
    other->setFocus();
    wheel(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(MainWindow, SettingsSavedAtCloseAreReadBackAtTheNextStart)
{
    {
        TZelqData data;
        TNewMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.move(140, 110);
        w.resize(900, 650);
        AppProps()->ExportTo = 2;
        AppProps()->ExportTasksTo = 1;
        AppProps()->SliderTasks = false;
        AppProps()->AssetTemplateWindowPos = QPoint(33, 44);
        w.close();
    }
    EXPECT_EQ(iniValue("Last/Database"), "");
    EXPECT_EQ(iniValue("Options/ExportTo"), "2");
    // The properties object is replaced, so the values checked below can only have come from the
    // ini file.
    FreeAppProps();
    CreateAppProps();
    {
        TZelqData data;
        TNewMain w;
        EXPECT_EQ(AppProps()->ExportTo, 2);
        EXPECT_EQ(AppProps()->ExportTasksTo, 1);
        EXPECT_FALSE(AppProps()->SliderTasks);
        EXPECT_EQ(AppProps()->AssetTemplateWindowPos, QPoint(33, 44));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.size(), QSize(900, 650));
        EXPECT_EQ(w.pos(), QPoint(140, 110));
    }
}

TEST_F(MainWindow, PlacementAtShowFollowsTheSavedBounds)
{
    struct Case { const char* left; const char* maximized; bool expectMaximized; QSize size; };
    // With a left edge of 0 the saved 880 x 610 is not used and the window opens at 1024 x 700. At
    // 120 the saved size holds, or the window is maximised if that was saved. At 90000, far
    // outside a usual screen, it opens at 760 x 520. The empty size of the maximised case is not
    // compared.
    for (const Case& c : {Case{"0", "0", false, QSize(1024, 700)}, Case{"120", "0", false, QSize(880, 610)},
                          Case{"120", "1", true, QSize()}, Case{"90000", "0", false, QSize(760, 520)}}) {
        // All five values are written again for each case, because closing the window at the end
        // of the previous one saved its bounds over them.
        writeIni("WindowPosition/Left", c.left);
        writeIni("WindowPosition/Top", "60");
        writeIni("WindowPosition/Width", "880");
        writeIni("WindowPosition/Height", "610");
        writeIni("WindowPosition/Maximized", c.maximized);
        TZelqData data;
        TNewMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.isMaximized(), c.expectMaximized) << c.left << c.maximized;
        if (!c.expectMaximized) {
            EXPECT_EQ(w.size(), c.size) << c.left;
        }
        w.close();
    }
}

TEST_F(MainWindow, ExitAndClosingSetTheClosingState)
{
    TZelqData data;
    {
        TNewMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(AppState, asReady);
        w.Exit1Click();
        EXPECT_EQ(AppState, asClosingProgram);
        EXPECT_FALSE(w.isVisible());
        // Nothing leaves the closing state; the window no longer writes the status line.
        w.DisplayStatus("late");
        EXPECT_EQ(w.Text(), "");
    }
    // The closing state outlasts the first window, so it is reset by hand before a second one is
    // created.
    AppState = asReady;
    {
        TNewMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.close();
        EXPECT_EQ(AppState, asClosingProgram);
    }
    EXPECT_FALSE(iniValue("WindowPosition/Width").isEmpty());
}

TEST_F(MainWindow, EnableLogSwitchesTheTraceAndSavesIt)
{
    TZelqData data;
    TNewMain w;
    QAction* log = w.Command("NEnableLog");
    EXPECT_FALSE(log->isChecked());
    // The command is hidden in the menu and is triggered directly. One trigger has to change the
    // check mark, the data module's flag, the property and the ini file together, and the file at
    // once rather than at closing.
    log->trigger();
    EXPECT_TRUE(log->isChecked());
    EXPECT_TRUE(data.vEnableLog);
    EXPECT_TRUE(AppProps()->EnableLog);
    EXPECT_EQ(iniValue("Options/EnableLog"), "1");
    log->trigger();
    EXPECT_FALSE(data.vEnableLog);
    EXPECT_EQ(iniValue("Options/EnableLog"), "0");
}

TEST_F(MainWindow, StartPageListsNothingItCannotBack)
{
    TZelqData data;
    TNewMain w;
    TStartupFrame* page = w.StartupFrame1();
    // The list always has ten rows. Those without a file hold a single space in the first column,
    // not an empty text.
    EXPECT_EQ(page->FilesListView()->topLevelItemCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(page->FilesListView()->topLevelItem(i)->text(0), " ");
    EXPECT_EQ(page->LastOpenFile(), "");
    EXPECT_FALSE(page->Button("btnLastFile")->isEnabled());
    EXPECT_TRUE(page->Button("btnOpenFile")->isEnabled());
    EXPECT_TRUE(page->Button("btnNewFile")->isEnabled());
    EXPECT_TRUE(page->Button("btnOpenHelp")->isEnabled());
    EXPECT_TRUE(page->Button("sButtonCheckUpdate")->isEnabled());
    EXPECT_TRUE(page->Button("btnFindFile")->isHidden());
    auto* version = page->findChild<QLabel*>("sPanelVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Installed version : " + ProgramVersion());
    // Odd rows are shaded, the others take the window colour.
    EXPECT_EQ(page->FilesListView()->topLevelItem(1)->background(0).color(), QColor(241, 240, 244));
    EXPECT_EQ(page->FilesListView()->topLevelItem(2)->background(0).color(), QColor(85, 125, 176));

    // A list, once the recent files are supplied, fills the rows and ReOpen.
    page->RecentFiles = [] { return QStringList{"/data/Acme.ozra", "/data/Northwind.ozra"}; };
    page->RecentFileDates = [] { return QStringList{"12/1/2026 9:00:00 AM", "--------"}; };
    // Setting the two sources changes nothing by itself; this call reads them and fills the rows,
    // the last-file button and the ReOpen menu.
    page->RefreshLables();
    EXPECT_EQ(page->FilesListView()->topLevelItem(0)->text(0), "Acme.ozra");
    EXPECT_EQ(page->FilesListView()->topLevelItem(1)->text(1), "--------");
    // Two rows are filled in place and eight remain blank; the list does not shrink to the number
    // of files.
    EXPECT_EQ(page->FilesListView()->topLevelItemCount(), 10);
    EXPECT_EQ(page->LastOpenFile(), "/data/Acme.ozra");
    EXPECT_TRUE(page->Button("btnLastFile")->isEnabled());
    EXPECT_TRUE(w.Command("ReOpenNew")->isEnabled());
    ASSERT_EQ(w.ReOpenMenu()->actions().size(), 2);
    // The menu carries the full path, while the list shows only the file name.
    EXPECT_EQ(w.ReOpenMenu()->actions()[1]->text(), "/data/Northwind.ozra");
}

// The recent files' two columns lie under their header panels at any window size: the
// names under FILE NAME, the dates under DATE MODIFIED.
TEST_F(MainWindow, TheStartPageDatesStandUnderDateModified)
{
    TZelqData data;
    TNewMain w;
    TStartupFrame* page = w.StartupFrame1();
    page->RecentFiles = [] { return QStringList{"/data/Acme.ozra", "/data/Northwind Traders.ozra"}; };
    page->RecentFileDates = [] { return QStringList{"12/1/2026 9:00:00 AM", "11/30/2026 4:12:45 PM"}; };
    page->RefreshLables();
    QTreeWidget* list = page->FilesListView();
    auto* names = page->findChild<QWidget*>("sPanel14");
    auto* dates = page->findChild<QWidget*>("sPanel12");
    ASSERT_TRUE(names && dates);
    for (const QSize size : {QSize(1200, 760), QSize(860, 600), QSize(1500, 900)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        w.show();
        // Several rounds of events, because a resize can trigger further layout work that must be
        // finished before positions are measured.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QRect nameCell = list->visualItemRect(list->topLevelItem(0));
        // The column's left edge is known in the viewport's coordinates and the panel's in its
        // own, so both are mapped to the page before being compared, with 4 pixels of tolerance.
        const int dateLeft = list->viewport()->mapTo(page, QPoint(list->header()->sectionViewportPosition(1), 0)).x();
        const int panelLeft = dates->mapTo(page, QPoint(0, 0)).x();
        EXPECT_NEAR(dateLeft, panelLeft, 4);
        EXPECT_NEAR(list->viewport()->mapTo(page, nameCell.topLeft()).x(), names->mapTo(page, QPoint(0, 0)).x(), 4);
    }
    w.grab().save(QDir(TestHome::outputDir()).filePath("startpage-recent-files.png"));
}

TEST_F(MainWindow, ExportColumnOrderHas214NamesInTheHiddenMemo)
{
    const QStringList names = ExportFieldOrder();
    ASSERT_EQ(names.size(), 214);
    // removeDuplicates works on a copy and returns how many entries it removed, so 0 means that no
    // name occurs twice.
    EXPECT_EQ(QStringList(names).removeDuplicates(), 0);
    EXPECT_EQ(names.first(), "ASSET_ID");
    EXPECT_EQ(names.last(), "Notes");
    EXPECT_EQ(names.indexOf("COST_TAX"), 41);
    EXPECT_EQ(names.indexOf("EXTLIFEOT"), 190);
    // The sum is 74, written as a distance from COST_TAX at 41. Inserting or removing a name
    // earlier in the list shifts these positions.
    EXPECT_EQ(names.indexOf("SEC179AMT"), 41 + 25 + 8);
    EXPECT_EQ(names.indexOf("InvoiceNumber"), 193);
    EXPECT_EQ(names.indexOf("War2Details"), 209);
    TZelqData data;
    TNewMain w;
    ASSERT_NE(w.mFieldOrder(), nullptr);
    EXPECT_TRUE(w.mFieldOrder()->isReadOnly());
    EXPECT_TRUE(w.mFieldOrder()->isHidden());
    // The memo holds one name per line in the same order, so changing the order means changing
    // ExportFieldOrder.
    EXPECT_EQ(w.mFieldOrder()->toPlainText().split('\n'), names);
}

TEST(SetFonts, EightPointsExceptNegativeTagsAndRichText)
{
    QWidget form;
    QFont big = form.font();
    big.setPointSize(14);
    form.setFont(big);
    auto* label = new QLabel("label", &form);
    auto* skipped = new QLabel("kept", &form);
    skipped->setProperty("tag", -1);
    auto* rich = new QTextEdit(&form);
    QFont richFont = rich->font();
    richFont.setPointSize(12);
    rich->setFont(richFont);
    SetFonts(&form);
    EXPECT_EQ(form.font().pointSize(), 8);
    EXPECT_EQ(label->font().pointSize(), 8);
    // The size alone proves little, because a label inherits the form's 8 points anyway. This
    // attribute tells whether the font was set on the widget itself.
    EXPECT_TRUE(label->testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(rich->font().pointSize(), 12);
    // The skipped label may still inherit the form's new font; what counts is that none was set on
    // it directly.
    EXPECT_FALSE(skipped->testAttribute(Qt::WA_SetFont));
}

namespace {
// Every widget of a window by its place (class, name and rank among its parent's widgets of
// that class and name, from the window down) and the font it ended with: the font, the parts of it the widget sets
// itself, and whether it sets one at all.
void FontsOf(QWidget* w, const QString& at, QStringList& out)
{
    const QFont f = w->font();
    out << QString("%1 = %2 | %3 | %4")
               .arg(at, f.toString(), QString::number(f.resolveMask(), 16),
                    w->testAttribute(Qt::WA_SetFont) ? "own" : "inherited");
    // Numbers siblings that share class and name. A new key starts at 0, so two unnamed labels
    // under the window become "NewMain/QLabel:#0" and "NewMain/QLabel:#1", and each widget has a
    // path of its own.
    QHash<QString, int> rank;
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o)) {
            const QString name = QString("%1:%2").arg(child->metaObject()->className(), child->objectName());
            FontsOf(child, QString("%1/%2#%3").arg(at, name).arg(rank[name]++), out);
        }
}
} // namespace

// The window's fonts, widget by widget, as the form's fitting gave them when it set each
// widget in turn from the window down (tests/data/fonts/mainwindow.txt; written anew with
// TESVARIN_APPROVE_FONTS=1).
TEST_F(MainWindow, EveryWidgetEndsWithTheFontTheFittingAlwaysGaveIt)
{
    TZelqData data;
    TNewMain w;
    // Pages are built when first shown: every page is shown once, as a click on its tab shows it.
    for (int page = 0; page < w.pcMain()->count(); ++page)
        w.pcMain()->setCurrentIndex(page);
    w.pcMain()->setCurrentIndex(1);
    // The start page's controls likewise, as code asking for one builds them.
    ASSERT_NE(w.StartupFrame1()->WorkPanel(), nullptr);
    QStringList fonts;
    FontsOf(&w, "NewMain", fonts);
    const QString fixture = TestDataFolder() + "/fonts/mainwindow.txt";
    // Rewrites the expected file from the current window and then carries on with the comparison
    // against it. An approving run therefore says nothing about whether the fonts are right; look
    // through the changed file before keeping it.
    if (qEnvironmentVariableIsSet("TESVARIN_APPROVE_FONTS")) {
        QDir().mkpath(QFileInfo(fixture).path());
        QFile out(fixture);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(fonts.join('\n').toUtf8() + '\n');
    }
    QFile in(fixture);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << fixture.toStdString();
    const QStringList expected = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
    // Guards against an empty or cut-off expected file.
    ASSERT_GT(expected.size(), 500);
    // Siblings may stand in another order; each widget's line is the same.
    fonts.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(fonts.size(), sorted.size());
    // Runs to the shorter length so that the first differing line is shown even when the counts
    // differ. It stops there, since one extra widget shifts all lines after it. The number printed
    // is the place in sorted order, not the line in the file.
    for (int i = 0; i < std::min(fonts.size(), sorted.size()); ++i)
        ASSERT_EQ(fonts[i].toStdString(), sorted[i].toStdString()) << "line " << i + 1;
    // The fitting's rule, where it shows: eight points wherever the window sets the font.
    int eight = 0;
    for (QWidget* child : w.findChildren<QWidget*>())
        eight += child->font().pointSize() == 8;
    EXPECT_GT(eight, 500);
}

// The toolbar buttons kept hidden read their pictures only if they are ever shown, and then
// show the picture they always had.
TEST_F(MainWindow, HiddenToolbarButtonsTakeTheirPicturesWhenShown)
{
    TZelqData data;
    TNewMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The working layer, where the toolbar is, brought forward.
    static_cast<QStackedWidget*>(w.centralWidget())->setCurrentWidget(w.MainPanel());
    QApplication::processEvents();
    struct Want { const char* name; QStyle::StandardPixmap icon; };
    for (const Want& b : {Want{"tbNew", QStyle::SP_FileIcon}, Want{"tbPreparer", QStyle::SP_DirHomeIcon},
                          Want{"tbTotals", QStyle::SP_FileDialogInfoView}}) {
        auto* button = w.ToolBar()->findChild<QToolButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_FALSE(button->isVisibleTo(&w)) << b.name;
        EXPECT_TRUE(button->icon().isNull()) << b.name;
        // Visibility is changed on the toolbar's action, not on the button, because the toolbar
        // shows and hides its widgets by their actions.
        w.ToolBar()->findChild<QAction*>(QString(b.name) + "Slot")->setVisible(true);
        for (int i = 0; i < 10 && button->isHidden(); ++i)
            QTest::qWait(5);   // the toolbar lays the button out, showing it
        EXPECT_FALSE(button->isHidden()) << b.name;
        // Equal cache keys mean that both icons share the same data, a stricter check than looking
        // alike: the button has to use the shared icon and not load a copy.
        EXPECT_EQ(button->icon().cacheKey(), SharedStandardIcon(button->style(), b.icon).cacheKey()) << b.name;
    }
    // The shown ones have theirs from the start.
    auto* open = w.ToolBar()->findChild<QToolButton*>("tbOpen");
    EXPECT_EQ(open->icon().cacheKey(), SharedStandardIcon(open->style(), QStyle::SP_DialogOpenButton).cacheKey());
}

// The toolbar looks exactly as it does with the style's own icons, its buttons enabled and
// disabled.
TEST_F(MainWindow, ToolbarPaintsTheStylesOwnPictures)
{
    TZelqData data;
    TNewMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    static_cast<QStackedWidget*>(w.centralWidget())->setCurrentWidget(w.MainPanel());
    QApplication::processEvents();
    // Taken with the window's own icons, before the loop replaces them with the ones the style
    // returns.
    const QImage shown = w.ToolBar()->grab().toImage();
    struct Want { const char* name; QStyle::StandardPixmap icon; };
    int replaced = 0;
    for (const Want& b : {Want{"tbOpen", QStyle::SP_DialogOpenButton}, Want{"tbClose", QStyle::SP_DialogCloseButton},
                          Want{"tbCompany", QStyle::SP_ComputerIcon}, Want{"tbPickList", QStyle::SP_FileDialogDetailedView},
                          Want{"tbCalculate", QStyle::SP_BrowserReload}, Want{"mtbReports", QStyle::SP_FileDialogListView},
                          Want{"tbReportBuilder", QStyle::SP_FileDialogContentsView},
                          Want{"mtbRecentTasks", QStyle::SP_MessageBoxInformation}}) {
        auto* button = w.ToolBar()->findChild<QToolButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        ASSERT_TRUE(button->isVisible()) << b.name;
        // The style is asked directly, so the second picture does not go through the shared icons
        // being tested.
        button->setIcon(button->style()->standardIcon(b.icon));
        ++replaced;
    }
    ASSERT_EQ(replaced, 8);
    const QImage styles = w.ToolBar()->grab().toImage();
    EXPECT_EQ(shown, styles);
    // Disabled and enabled alike.
    for (QToolButton* button : w.ToolBar()->findChildren<QToolButton*>())
        button->setEnabled(!button->isEnabled());
    // Each button's state has been reversed, so between the two pictures every button is seen both
    // enabled and disabled. This one still shows the style's icons.
    const QImage flippedStyles = w.ToolBar()->grab().toImage();
    // A second window is needed because the first has lost its own icons. Its buttons are reversed
    // in the same way, so the two pictures differ only in where the icons came from.
    TNewMain w2;
    w2.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w2));
    static_cast<QStackedWidget*>(w2.centralWidget())->setCurrentWidget(w2.MainPanel());
    QApplication::processEvents();
    for (QToolButton* button : w2.ToolBar()->findChildren<QToolButton*>())
        button->setEnabled(!button->isEnabled());
    EXPECT_EQ(w2.ToolBar()->grab().toImage(), flippedStyles);
}

TEST_F(MainWindow, Screenshot)
{
    TZelqData data;
    TNewMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.DisplayStatus("Ready");
    const QString shot = QDir(TestHome::outputDir()).filePath("mainwindow-startpage.png");
    EXPECT_TRUE(w.grab().save(shot));
    // The working layer's toolbar, as it stands behind the start page (brought forward
    // for the picture only).
    auto* layers = static_cast<QStackedWidget*>(w.centralWidget());
    layers->setCurrentWidget(w.MainPanel());
    QApplication::processEvents();
    EXPECT_TRUE(w.ToolBar()->grab().save(QDir(TestHome::outputDir()).filePath("mainwindow-toolbar.png")));
    layers->setCurrentWidget(w.RzSplashPanel());
    for (const char* title : {"File", "Tools"}) {
        QMenu* menu = menuNamed(w, title);
        // popup returns at once, unlike exec, so the test can go on; the events processed next let
        // the menu appear before it is grabbed.
        menu->popup(w.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        EXPECT_TRUE(menu->grab().save(QDir(TestHome::outputDir()).filePath(QString("mainwindow-menu-%1.png").arg(title))));
        menu->hide();
    }
}

TEST_F(MainWindow, AssetTablesCarryTheWindowsFieldsWhenACompanyOpens)
{
    const QString shipped = QDir(BuiltDataFolder()).filePath("master.ozram");
    ASSERT_TRUE(QFileInfo::exists(shipped));
    const QString company = home.file("Company.ozra");
    ASSERT_TRUE(QFile::copy(shipped, company));
    // The copy takes over the permissions of the shipped file, which may be read-only, while the
    // company database has to be writable.
    QFile(company).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    TZelqData data;
    TNewMain w;
    ASSERT_TRUE(data.OpenCompanyDB(company, false, true)) << messages.Texts().join("\n").toStdString();
    // The export table has to carry the same fields as the main one, so both go through the same
    // list. Fields are looked up while the table is open, and it is closed again before the next
    // one.
    for (tdb::Table* table : {&data.absTblAssets, &data.absTblAssetsEXPORTONLY}) {
        table->Open();
        // The expected size is a length only for the string fields; the float and date fields
        // listed have 0.
        struct Want { const char* name; tdb::FieldType type; int size; const char* format; };
        for (const Want& f : {Want{"AccumBeg_TAX", tdb::FieldType::Float, 0, "#,##0.00"},
                              Want{"NetBV_OT", tdb::FieldType::Float, 0, "#,##0.00"},
                              Want{"Gain_ACE", tdb::FieldType::Float, 0, "#,##0.00"},
                              Want{"Department", tdb::FieldType::String, 30, ""},
                              Want{"Barcode", tdb::FieldType::String, 50, ""},
                              Want{"Condition", tdb::FieldType::String, 30, ""},
                              Want{"Acquired", tdb::FieldType::Date, 0, ""},
                              Want{"InvoiceNumber", tdb::FieldType::String, 15, ""}}) {
            tdb::Field* field = table->FindField(f.name);
            ASSERT_NE(field, nullptr) << f.name;
            EXPECT_EQ(field->DataType(), f.type) << f.name;
            EXPECT_EQ(field->Size(), f.size) << f.name;
            EXPECT_EQ(field->DisplayFormat, f.format) << f.name;
        }
        table->Close();
    }
    data.absTblAssets.Open();
    ASSERT_NE(data.absTblAssets.FindField("CIP"), nullptr);
    EXPECT_EQ(data.absTblAssets.FindField("CIP")->DataType(), tdb::FieldType::Integer);
    data.absTblAssets.Close();
    EXPECT_TRUE(data.CloseCompanyDB());
}
