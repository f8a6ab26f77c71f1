// Opening and closing company files in the real window: the start timer, File, Open,
// the recent lists, upgrades with their backups, passwords, damaged files, the
// interrupted-upgrade and newer-version questions, and another process on the file.
#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "engine/AssetCalc.h"
#include "mainwindow/adpMRU.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uNewMain.h"
#include "mainwindow/uStartupFrame.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/dialogs/uFormStartUpdateDB.h"
#include "store/uAppState.h"
#include "store/uDialogRegistry.h"
#include "store/uMRU_QIV.h"
#include "store/uCheckedFiles.h"
#include "store/uMiscUtils.h"
#include "store/uUpdateCommands.h"
#include "store/uUpdateDatabase.h"
#include "store/uUpdateHostApp.h"
#include "support/DamagedCompany.h"
#include "support/OpenCounter.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"
#include "support/UpgradeFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>

namespace {

// Runs the main window against company files in a temporary home and checks what the user sees,
// what the program's state says and what ends up in the file. Most tests build a file, queue the
// dialog answers, create the data module and then the window, open the file through the File, Open
// command or the start timer, and compare the results. The SQL checks go through a short-lived
// connection of their own, so they see what has reached the file and not what the window holds in
// memory. A few tests start this same test program a second time, as a child process that keeps
// the file open.
QVariant scalar(const QString& path, const QString& sql, const QString& password = {})
{
    tdb::Database db;
    db.Open(path, tdb::OpenMode::Shared, password);
    const QVariant v = db.ScalarValue(sql);
    db.Close();
    return v;
}

// Gives each test its own home folder and scripted message boxes. Both members are constructed
// before SetUp runs, so the home is already in place when the log folder and the settings are set
// up in it.
class OpenRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // AppState is a global that keeps its value from one test to the next, so it is put to the
        // starting state here and again in TearDown.
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
    }
    void TearDown() override
    {
        // The members are destroyed after TearDown, so the properties are freed while the home
        // folder they refer to still exists.
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // A copy of the shipped sample company under a name of the test's choosing.
    QString sample(const QString& name)
    {
        const QString path = CopyShippedSample(home, name);
        // The ASSERT macros cannot be used in a function that returns a value. The failure is
        // recorded here and the caller gets the path the copy would have had.
        EXPECT_FALSE(path.isEmpty());
        return path.isEmpty() ? home.file(name) : path;
    }
    // Builds a company file from scratch at the given database version, for tests of upgrades and
    // passwords. Version 0 is accepted too.
    QString old(const QString& name, int version, const fixtures::Options& options = {})
    {
        const QString path = home.file(name);
        fixtures::BuildCompany(path.toStdString(), version, options);
        return path;
    }
    // The settings object writes the file at the latest when it is destroyed at the closing brace.
    // A data module created afterwards reads the new value, one that already exists does not have
    // it.
    void writeIni(const QString& key, const QString& value)
    {
        QDir().mkpath(home.file("config/Quorvane"));
        QSettings ini(home.file("config/Quorvane/Tesvarin.ini"), QSettings::IniFormat);
        ini.setValue(key, value);
    }
    QString iniValue(const QString& key)
    {
        QSettings ini(home.file("config/Quorvane/Tesvarin.ini"), QSettings::IniFormat);
        return ini.value(key).toString();
    }
    // Stores the path first, so that the Open command takes it instead of asking the file dialog.
    // The open uses the stored path up, and the next Open asks again unless this helper is called
    // once more.
    static void open(TNewMain& w, const QString& path)
    {
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
    }
    // The main panel is in front while a company is shown. After a refused open or a close it is
    // the splash panel with the start page.
    static bool showsCompany(TNewMain& w) { return w.FrontLayer() == w.MainPanel(); }
    // For "Old12.ozra" this lists the files matching "Old12_autobackup*.ozra" in the same folder.
    // The names come back without their folder, so callers have to put it in front again.
    QStringList backupsOf(const QString& path)
    {
        const QFileInfo f(path);
        return QDir(f.absolutePath()).entryList({f.completeBaseName() + "_autobackup*.ozra"}, QDir::Files);
    }

    TestHome home;
    ScriptedMessages messages;
};

} // namespace

// The whole start as a user meets it: the path is taken from the command line, the timer opens it,
// and the grid, the commands, the datasets and the options must all match the file.
TEST_F(OpenRoad, AFileOnTheCommandLineOpensAtStartAndShowsTheCompany)
{
    ASSERT_TRUE(QFileInfo::exists(ShippedSample()));
    const QString path = sample("Riverbend.ozra");
    // The window is never handed the data module, so it has to exist before the window does.
    // Declared first, it is also destroyed last.
    TZelqData data;
    TNewMain w;
    // The arguments are read when the start timer fires, so they are set before the window is
    // shown and events are processed.
    w.CommandLineArgs = {path};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTimer* start = w.findChild<QTimer*>("Start");
    ASSERT_NE(start, nullptr);
    // No idle wait: the file opens as soon as the window has been shown.
    EXPECT_EQ(start->interval(), 0);
    // Waiting runs the event loop, which is what lets the timer fire. If the company does not come
    // up, the failure prints the texts of the messages that were shown instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsCompany(w); }, 5000)) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(start->isActive());
    EXPECT_EQ(AppState, asReady);
    EXPECT_EQ(w.windowTitle(), "Tesvarin [Riverbend.ozra]");
    EXPECT_EQ(AppProps()->DBPath, path);
    EXPECT_EQ(data.LastDatabaseName, path);
    // The asset grid lists every asset and counts them.
    const qint64 assets = scalar(path, "select count(*) from tblAssets").toLongLong();
    EXPECT_GT(assets, 0);
    EXPECT_EQ(w.pcMain()->currentIndex(), 1);
    EXPECT_EQ(w.AssetGrid()->cxGrid()->RecordCount(), assets);
    EXPECT_EQ(w.AssetGrid()->lblTotRecs()->text(), " Total Records: " + QString::number(assets));
    EXPECT_TRUE(w.Command("Close1")->isEnabled());
    EXPECT_TRUE(w.Command("Calculate1")->isEnabled());
    EXPECT_TRUE(data.absTblAssets.Active());
    EXPECT_TRUE(data.ABSNotes.Active());
    EXPECT_TRUE(data.qAssetsRO.Active());
    // The books the company keeps and its saved grid view were read in.
    const bool books[6] = {data.BookFlags.Tax, data.BookFlags.Amt, data.BookFlags.Fin,
                           data.BookFlags.Ace, data.BookFlags.St, data.BookFlags.Ot};
    // Must stay in the same order as the books array above, because the two are compared index by
    // index.
    const char* columns[6] = {"OPT_BK_TAX", "OPT_BK_AMT", "OPT_BK_FIN", "OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(books[i], scalar(path, QString("select %1 from tblClient").arg(columns[i])).toBool()) << columns[i];
    const QVariant view = scalar(path, "select SelectedViewGrid from tblOptionsDB limit 1");
    // A company with no saved view opens in view 1.
    EXPECT_EQ(AppProps()->SelectedView, view.isNull() ? 1 : view.toInt());
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();

    // The window with the company open, as the user sees it.
    const QString shot = QDir(TestHome::outputDir()).filePath("mainwindow-company.png");
    EXPECT_TRUE(w.grab().save(shot));
    w.close();
}

// The code lists and the rate table's copy: there once the window's first screen is
// painted, and there at their first use in a window that never showed one.
TEST_F(OpenRoad, TheCodeListsAreThereAfterTheFirstScreenAndAtTheirFirstUse)
{
    const QString path = sample("Lists.ozra");
    struct Case
    {
        const char* name;
        bool shown;
        QStringList args;
    };
    // The first two cases wait for the window to load the lists by itself. The third never shows
    // the window, so there the look-ups further down have to bring the lists in.
    const Case cases[] = {{"company on the command line", true, {path}},
                          {"start page", true, {}},
                          {"never shown", false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZelqData data;
        TNewMain w;
        w.CommandLineArgs = c.args;
        if (c.shown) {
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            if (!c.args.isEmpty())
                ASSERT_TRUE(QTest::qWaitFor([&] { return showsCompany(w); }, 5000));
            // Loaded by the window itself, with nothing asking for them.
            ASSERT_TRUE(QTest::qWaitFor([&] { return data.kbmMemTaxClass.Active(); }, 5000));
            EXPECT_TRUE(data.kbmTblTable.Active());
            EXPECT_GT(data.kbmTblTable.RecordCount(), 1000);
            EXPECT_TRUE(data.absTablesDB.IsOpen());
        }
        // Through the calculation's look-ups, as a report asks for them.
        TAssetCalc calc;
        // The look-up must return the description of the code. An empty text or the code handed
        // back unchanged both mean that it was not found.
        const QString taxClass = calc.LookUpTaxClass(QStringLiteral("05M"));
        EXPECT_FALSE(taxClass.isEmpty());
        EXPECT_NE(taxClass, "05M");
        EXPECT_EQ(calc.LookUpPPP(QStringLiteral("ppme")), "MACHINERY & EQUIPMENT");
        EXPECT_GT(data.kbmMemTaxClass.RecordCount(), 10);
        EXPECT_GT(data.kbmMemAmt.RecordCount(), 0);
        EXPECT_GT(data.kbmMemACE.RecordCount(), 0);
        EXPECT_EQ(data.kbmMemPPT.RecordCount(), 6);
        EXPECT_TRUE(data.kbmTblTable.Active());
        // A rate, as the calculation reads it.
        double rate = 0;
        // The rate starts at 0, so a look-up that reports success without filling it in still
        // fails the comparison with 4.46.
        EXPECT_TRUE(data.LookupRate(1, 7, 8, rate));
        EXPECT_DOUBLE_EQ(rate, 4.46);
        EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
        w.close();
    }
}

// Sets the command line against the reload setting. An existing file given as argument opens even
// with the reload off, a missing one falls back to the last file, and a start with nothing to open
// stays on the start page without a message.
TEST_F(OpenRoad, WithoutAnArgumentTheStartTimerReloadsTheLastFileOnlyWhenAskedTo)
{
    const QString last = sample("Last.ozra");
    struct Case { const char* name; bool autoReload; QString lastFile; QStringList args; bool opens; };
    const Case cases[] = {
        {"argument wins over a switched-off reload", false, QString(), {last}, true},
        {"missing argument falls back to reloading", true, last, {home.file("Gone.ozra")}, true},
        {"reload off", false, last, {}, false},
        {"reload with no last file", true, QString(), {}, false},
        {"reload of a missing last file", true, home.file("Gone.ozra"), {}, false},
    };
    for (const Case& c : cases) {
        // Both keys are written before the data module is created, because it reads them when it
        // is constructed.
        writeIni("Last/AutoReloadDatabase", c.autoReload ? "1" : "0");
        writeIni("Last/Database", c.lastFile);
        TZelqData data;
        TNewMain w;
        w.CommandLineArgs = c.args;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The one-shot timer has fired once it is no longer active; its work ran in its handler.
        QTimer* start = w.findChild<QTimer*>("Start");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !start->isActive(); }, 10000)) << c.name;
        EXPECT_EQ(showsCompany(w), c.opens) << c.name;
        EXPECT_EQ(w.FrontLayer() == w.RzSplashPanel(), !c.opens) << c.name;
        EXPECT_EQ(AppState, asReady) << c.name;
        w.close();
        // The properties are made anew so that nothing they hold is carried into the next case.
        // Settings stored by the close are overwritten by the two writeIni calls at the top of the
        // loop.
        FreeAppProps();
        CreateAppProps();
    }
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
}

// Reading such a file as a database could hang the program: opening a pipe for reading waits until
// somebody writes to it, and /dev/zero never ends. It therefore has to be recognised by its kind,
// from File, Open and at the start alike.
TEST_F(OpenRoad, APipeOrADeviceOnTheCommandLineIsRefusedAsFileOpenRefusesIt)
{
    const QString pipe = home.file("Pipe.ozra");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = home.file("Zero.ozra");
    // The link gives the device a name ending in .ozra, so that the name alone does not tell it
    // from a company file.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    for (const QString& path : {pipe, zero}) {
        // What File > Open says of it.
        QString refusal;
        {
            // This window and its data module live in a block of their own, so they are gone
            // before the second pair is created for the command line.
            TZelqData data;
            TNewMain w;
            open(w, path);
            ASSERT_EQ(messages.Shown().size(), 1u) << path.toStdString();
            refusal = messages.Shown()[0].text;
            // The mask 0xF0 picks the icon out of the message box flags and ignores the buttons.
            EXPECT_EQ(messages.Shown()[0].flags & 0xF0, MB_ICONERROR);
            EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
            messages.Clear();
        }
        EXPECT_EQ(refusal, path + " cannot be read (it is a pipe or a device, not a file)");
        // The same file named on the command line is told in the same words at start.
        TZelqData data;
        TNewMain w;
        w.CommandLineArgs = {path};
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Shown().empty(); }, 10000)) << path.toStdString();
        ASSERT_EQ(messages.Texts(), QStringList{refusal});
        EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
        EXPECT_EQ(AppState, asReady);
        EXPECT_FALSE(data.absCompanyDB.IsOpen());
        w.close();
        messages.Clear();
    }
}

// One long session with two files. Each open moves its file to the top of the recent lists and
// each close adds one row to tblLastOpenVersion, so the expected values depend on the order of the
// steps.
TEST_F(OpenRoad, OpenCloseAndOpenAnotherKeepTheRecentListsAndRecordTheVersion)
{
    const QString first = sample("First.ozra");
    const QString second = sample("Second.ozra");
    TZelqData data;
    {
        TNewMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The sample may already carry rows, so later counts are compared with this number and not
        // with zero.
        const qint64 recorded = scalar(first, "select count(*) from tblLastOpenVersion").toLongLong();

        open(w, first);
        ASSERT_TRUE(showsCompany(w));
        EXPECT_EQ(w.windowTitle(), "Tesvarin [First.ozra]");
        EXPECT_EQ(w.OpenDatabasePath(), first);
        EXPECT_EQ(AppProps()->DocPath, home.path());
        // The stored path is gone after the open. If it stayed, the next File, Open would open the
        // same file again without asking.
        EXPECT_TRUE(w.StartupOpenNameFile().isEmpty());
        // The upgrade checker exists while a company is open, because the close needs it to record
        // the version. After the close it is gone.
        EXPECT_NE(w.CheckUpdateDB(), nullptr);

        w.Command("Close1")->trigger();
        EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
        EXPECT_EQ(w.windowTitle(), "Tesvarin");
        EXPECT_TRUE(AppProps()->DBPath.isEmpty());
        EXPECT_FALSE(data.absCompanyDB.IsOpen());
        EXPECT_FALSE(w.Command("Close1")->isEnabled());
        EXPECT_FALSE(w.Command("Calculate1")->isEnabled());
        EXPECT_EQ(w.CheckUpdateDB(), nullptr);
        // The close recorded this program's version through the checker's own connection.
        EXPECT_EQ(scalar(first, "select count(*) from tblLastOpenVersion").toLongLong(), recorded + 1);
        // The highest rowid is the row inserted last, which is the one the close has just written.
        EXPECT_EQ(scalar(first, "select AppVersion from tblLastOpenVersion order by rowid desc limit 1").toString(),
                  ProgramVersion());

        // Opening another file while one is open closes the first.
        open(w, first);
        open(w, second);
        EXPECT_EQ(w.windowTitle(), "Tesvarin [Second.ozra]");
        EXPECT_EQ(data.absCompanyDB.FileName(), second);
        // One row comes from the Close command above and one from the close that made way for the
        // second file.
        EXPECT_EQ(scalar(first, "select count(*) from tblLastOpenVersion").toLongLong(), recorded + 2);

        // Most recent first, in the list file, in both settings-kept lists and on ReOpen.
        ASSERT_NE(w.MRU_QIV(), nullptr);
        // These lists are kept separately, one in a text file and two in the settings, so each is
        // checked for the same order.
        EXPECT_EQ(w.MRU_QIV()->ListFiles, (QStringList{second, first}));
        EXPECT_EQ(w.adpMRU1()->Items(), (QStringList{second, first}));
        EXPECT_EQ(w.adpMRU_NEW()->Items(), (QStringList{second, first}));
        QStringList reopen;
        for (QAction* a : w.ReOpenMenu()->actions())
            reopen << a->text();
        EXPECT_EQ(reopen, (QStringList{second, first}));
        EXPECT_EQ(w.StartupFrame1()->LastOpenFile(), second);

        // A ReOpen entry opens its file without the dialog.
        w.OpenFileDialog = [] {
            ADD_FAILURE() << "no dialog for a ReOpen entry";
            return QString();
        };
        // The second file is on top, so the entry at index 1 is the first file. Opening it moves
        // it to the top, and every open below changes the order again.
        w.ReOpenMenu()->actions()[1]->trigger();
        EXPECT_EQ(data.absCompanyDB.FileName(), first);
        // File, Open without a stored path asks the dialog; cancelling keeps the file open.
        int asked = 0;
        // Returning an empty string stands for the user cancelling the dialog. The counter shows
        // that it was asked exactly once.
        w.OpenFileDialog = [&] { ++asked; return QString(); };
        w.Command("Open1")->trigger();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(data.absCompanyDB.FileName(), first);
        EXPECT_EQ(AppState, asReady);
        w.OpenFileDialog = [&] { return second; };
        w.Command("Open1")->trigger();
        EXPECT_EQ(data.absCompanyDB.FileName(), second);

        // From the start page: LAST FILE, and a double click on a listed file.
        w.Close1Click();
        TStartupFrame* page = w.StartupFrame1();
        EXPECT_EQ(page->LastOpenFile(), second);
        page->Button("btnLastFile")->click();
        EXPECT_EQ(data.absCompanyDB.FileName(), second);
        EXPECT_TRUE(page->isEnabled());
        w.Close1Click();
        // The second file was opened last and is row 0, so row 1 is the first file.
        page->FilesListView()->setCurrentItem(page->FilesListView()->topLevelItem(1));
        emit page->FilesListView()->itemDoubleClicked(page->FilesListView()->topLevelItem(1), 0);
        EXPECT_EQ(data.absCompanyDB.FileName(), first);
        // Only two files have been opened, so row 5 of the list exists but names no file.
        page->FilesListView()->setCurrentItem(page->FilesListView()->topLevelItem(5));
        emit page->FilesListView()->itemDoubleClicked(page->FilesListView()->topLevelItem(5), 0);
        EXPECT_EQ(data.absCompanyDB.FileName(), first) << "a blank row opens nothing";
        w.close();
    }
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    QFile list(TMRU_QIV::DefaultListFileName());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The first file was the last one opened, so it comes first. Each path ends in \r\n, the last
    // one included.
    EXPECT_EQ(QString::fromUtf8(list.readAll()), first + "\r\n" + second + "\r\n");
    // MRU1 is the newest entry and MRU2 the one before it. One list is checked at its top and the
    // other at its second place, which shows that both were written in the new order.
    EXPECT_EQ(iniValue("MRU_NEW/MRU1"), first);
    EXPECT_EQ(iniValue("MRU/MRU2"), second);
}

// The entry is not dropped silently: the user is asked, No keeps it and Yes removes it from the
// list.
TEST_F(OpenRoad, AReOpenEntryWhoseFileIsGoneIsOfferedForRemoval)
{
    const QString kept = sample("Kept.ozra");
    const QString gone = sample("Gone.ozra");
    TZelqData data;
    TNewMain w;
    open(w, gone);
    open(w, kept);
    w.Close1Click();
    ASSERT_TRUE(QFile::remove(gone));
    // The refresh looks at the files again, and the missing one gets dashes in place of its date.
    // It stands at index 1 because the kept file was opened after it.
    w.StartupFrame1()->RefreshLables();
    ASSERT_EQ(w.MRU_QIV()->ListDateFiles.value(1), "--------");
    // No has to come first, as it leaves the entry in place for the second pass to remove. After
    // Yes one entry is left on the menu.
    for (int answer : {IDNO, IDYES}) {
        messages.Clear();
        messages.Answer(answer);
        w.ReOpenMenu()->actions()[1]->trigger();
        ASSERT_EQ(messages.Shown().size(), 1u);
        EXPECT_EQ(messages.Shown()[0].text,
                  "File does not exist: " + gone +
                      "\r\nThe file may have been be moved, renamed or deleted. Would you like to remove this link "
                      "form the Recent Files?");
        EXPECT_EQ(w.MRU_QIV()->ListFiles.contains(gone), answer == IDNO);
        EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    }
    EXPECT_EQ(w.ReOpenMenu()->actions().size(), 1);
}

// Upgrades a version 12 and a version 0 file through the window and checks the progress window,
// the backup, the new version number and the notes composed into the asset rows.
TEST_F(OpenRoad, AnOldFileIsUpgradedWithItsBackupBesideItAndItsNotesComposed)
{
    struct Case { int version; QString backupSuffix; };
    for (const Case& c : {Case{12, ".ozra"}, Case{0, "_old.ozra"}}) {
        const QString path = old(QString("Old%1.ozra").arg(c.version), c.version);
        TZelqData data;
        TNewMain w;
        // Registering fills the UpgradeProgress hook. It must come before the hook is copied and
        // wrapped below, or the wrapper would call an empty function.
        RegisterFormStartUpdateDB(&w);
        std::vector<bool> progress;
        auto show = Dialogs().UpgradeProgress;
        Dialogs().UpgradeProgress = [&](bool on) {
            progress.push_back(on);
            show(on);
        };
        open(w, path);
        // The wrapper refers to local variables of this pass through the loop, so the hook is
        // emptied before they go out of scope.
        Dialogs().UpgradeProgress = {};
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(progress.front());
        EXPECT_FALSE(progress.back()) << "the progress window is closed at the end";
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(top->inherits("TFormStartUpdateDB") && top->isVisible());
        ASSERT_TRUE(showsCompany(w)) << c.version << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(AppState, asReady);
        TUpdateDatabase check;
        check.SetDataBasePath(path.toStdString());
        EXPECT_EQ(check.GetVersionDatabase(), 23) << c.version;
        const QStringList backups = backupsOf(path);
        ASSERT_FALSE(backups.isEmpty()) << c.version;
        bool suffixSeen = false;
        // backupsOf lists only names ending in .ozra, so for version 12 the presence of a backup
        // is enough. Version 0 needs one whose name ends in _old.ozra.
        for (const QString& b : backups)
            suffixSeen = suffixSeen || b.endsWith(c.backupSuffix);
        EXPECT_TRUE(suffixSeen) << backups.join(",").toStdString();
        // The backup holds the file as it was: the upgrade did not touch it.
        TUpdateDatabase before;
        before.SetDataBasePath(home.file(backups.first()).toStdString());
        EXPECT_LT(before.GetVersionDatabase(), 23);
        // Below version 16 the notes pages are composed into the asset rows.
        const QString notes = scalar(path, "select Notes from tblAssets where ASSET_ID = 'A1'").toString();
        // The fixture's asset has two pages, t1 and t2, both with the text "note text". Their
        // blocks follow one another, and the text ends in a bare \r after the last star.
        EXPECT_EQ(notes, "Page: t1\r\n * \r\nnote text\r\n * \r\nPage: t2\r\n * \r\nnote text\r\n * \r");
        // In the short form each \r and each \n has become a space. The separator \r\n * \r\n
        // therefore reads as three spaces, a star and three spaces.
        EXPECT_EQ(scalar(path, "select NOTES_SHORT from tblAssets where ASSET_ID = 'A1'").toString(),
                  "Page: t1   *   note text   *   Page: t2   *   note text   * ");
        EXPECT_EQ(w.AssetGrid()->cxGrid()->RecordCount(), 3);
        w.Close1Click();
        // A close ends in asClosingDB, not in the asReady that an open leaves behind, whether it
        // worked or not.
        EXPECT_EQ(AppState, asClosingDB);
        // An upgrade may tell the user something, so messages are allowed here as long as none of
        // them is an error.
        for (const auto& m : messages.Shown())
            EXPECT_NE(m.flags & 0xF0, MB_ICONERROR) << m.text.toStdString();
        messages.Clear();
    }
}

// The password is asked for once and then has to serve two connections, that of the data module
// and that of the checker which upgrades the file from version 20 to 23.
TEST_F(OpenRoad, APasswordProtectedFileOpensWithThePasswordTheUserGives)
{
    fixtures::Options options;
    options.password = "s3cret pass";
    const QString path = old("Locked.ozra", 20, options);
    TZelqData data;
    TNewMain w;
    // The answer is queued before the open, because the prompt comes up while the open is still
    // running.
    messages.AnswerInput("s3cret pass");
    open(w, path);
    ASSERT_TRUE(showsCompany(w)) << messages.Texts().join("\n").toStdString();
    ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(messages.Shown()[0].text, "Please enter password:");
    // The checker upgraded the file through its own keyed connection.
    TUpdateDatabase check;
    check.SetDataBasePath(path.toStdString());
    check.SetDataBasePassword("s3cret pass");
    EXPECT_EQ(check.GetVersionDatabase(), 23);
    // No row is recorded while the file is open. The close adds it, and has to use the password to
    // do so.
    EXPECT_EQ(fixtures::CountRows(path.toStdString(), "tblLastOpenVersion", "s3cret pass"), 0);
    w.Close1Click();
    EXPECT_EQ(fixtures::CountRows(path.toStdString(), "tblLastOpenVersion", "s3cret pass"), 1);
    // CountRows gives -1 when it cannot read the table, and without the password that is the
    // expected result. It shows that neither the upgrade nor the close has written the file back
    // in plain form.
    EXPECT_EQ(fixtures::CountRows(path.toStdString(), "tblLastOpenVersion"), -1) << "still encrypted";
    // The trace never carries the password.
    QFile log(LogFileName());
    if (log.open(QIODevice::ReadOnly)) {
        // The search is for the first word of the password, so a password cut off at its space
        // would be found as well.
        EXPECT_FALSE(log.readAll().contains("s3cret"));
    }
}

// A wrong password must lead to a second prompt that says so, not to an error or a refused file.
// Both boxes carry the file name in their caption.
TEST_F(OpenRoad, AWrongPasswordIsSaidToBeWrongInABoxThatNamesTheFile)
{
    fixtures::Options options;
    options.password = "s3cret pass";
    const QString path = old("Locked.ozra", 20, options);
    TZelqData data;
    TNewMain w;
    // The answers are taken in the order they were queued: the wrong password goes to the first
    // prompt and the right one to the second.
    messages.AnswerInput("guess");
    messages.AnswerInput("s3cret pass");
    open(w, path);
    ASSERT_TRUE(showsCompany(w)) << messages.Texts().join("\n").toStdString();
    ASSERT_EQ(messages.Shown().size(), 2u) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(messages.Shown()[0].text, "Please enter password:");
    EXPECT_EQ(messages.Shown()[1].text, "The password entered for Locked.ozra is not correct.\n\nPlease enter password:");
    for (const auto& m : messages.Shown())
        EXPECT_EQ(m.caption, "Database Password - Locked.ozra");
    w.Close1Click();
}

// Damage inside the records, where every page reads: the window's open refuses the file
// as the data module does, stays on the start page and writes nothing into the file (no
// record of the version that opened it).
TEST_F(OpenRoad, AFileDamagedInsideItsRecordsIsRefusedAndKeepsEveryByte)
{
    // One copy is damaged in its asset records, the other has an index that no longer matches its
    // table. The user gets the same message for both.
    for (const bool records : {true, false}) {
        const QString path = sample(records ? "Records.ozra" : "Index.ozra");
        if (records)
            damaged::OverwriteAssetRecords(path);
        else
            damaged::PutIndexOutOfStep(path, QString());
        // The file is read and closed before the window opens it, so that the test's own handle
        // does not stay on it. The same object is opened again afterwards for the comparison.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        TZelqData data;
        TNewMain w;
        messages.Clear();
        open(w, path);
        EXPECT_EQ(messages.Texts(),
                  QStringList{path + " is damaged: some of its records cannot be read back as they were written. It was "
                                     "not opened and nothing in it was changed; open one of its backups instead."});
        EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
        EXPECT_EQ(w.windowTitle(), "Tesvarin");
        EXPECT_EQ(AppState, asReady);
        EXPECT_FALSE(data.absCompanyDB.IsOpen());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are compared inside EXPECT_TRUE, because EXPECT_EQ would print the contents of
        // both files if they differed.
        EXPECT_TRUE(f.readAll() == before) << (records ? "records" : "index");
        // The refused open must also take away the lock file it may have put beside the company
        // file.
        EXPECT_FALSE(QFile::exists(path + ".lck"));
    }
}

// Damage that comes to light only once the open's own checks are behind it, while the
// file's repair or upgrade runs: the user reads this program's words (the engine's are in
// the trace log), the file is not opened, and nothing more is written into it, at the next
// close either.
TEST_F(OpenRoad, DamageTheRepairOrUpgradeMeetsIsToldInTheProgramsOwnWords)
{
    // A table's root page zeroed, or a header that names a schema format the engine does
    // not know; done as the repair's or the upgrade's progress window comes up.
    const auto zeroRootOf = [](const char* table) {
        // Returns a function that does the damage later, at the moment the test chooses. It asks
        // the engine where the table starts, closes that connection and then writes to the file
        // directly, past the engine.
        return [table](const QString& path) {
            sqlite3* h = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
            const qint64 root =
                std::stoll(upd::Scalar(h, std::string("SELECT rootpage FROM sqlite_master WHERE name = '") + table +
                                              "'").value_or("0"));
            const qint64 pageSize = std::stoll(upd::Scalar(h, "PRAGMA page_size").value_or("0"));
            sqlite3_close(h);
            QFile f(path);
            // Pages are numbered from 1, so root page 5 with a page size of 4096 starts at byte
            // 16384. Page 1 is refused because it holds the file header and the schema, and a
            // table that was not found gives 0 and is refused as well.
            return root > 1 && f.open(QIODevice::ReadWrite) && f.seek((root - 1) * pageSize) &&
                   f.write(QByteArray(int(pageSize), '\0')) == pageSize;
        };
    };
    const auto schemaFormat9 = [](const QString& path) {
        QFile f(path);
        // In an SQLite file the four bytes at offset 44 hold the schema format, high byte first,
        // and the engine knows formats up to 4. The length is passed to QByteArray because the
        // text starts with a zero byte and would otherwise count as empty.
        return f.open(QIODevice::ReadWrite) && f.seek(44) && f.write(QByteArray("\0\0\0\x09", 4)) == 4;
    };
    // Here text builds the message the user must see, while engineSays is the engine's own
    // wording, which must turn up in the log.
    struct Case
    {
        const char* name;
        int version;
        std::function<bool(const QString&)> damage;
        QString (*text)(const QString&);
        const char* engineSays;
    };
    const Case cases[] = {
        {"the upgrade's delete meets a zeroed page", 22, zeroRootOf("GridColDataDefaults"),
         checked::DamagedFileText, "database disk image is malformed"},
        {"the repair's update meets a zeroed page", 0, zeroRootOf("tblAssets"), checked::DamagedFileText,
         "database disk image is malformed"},
        {"the upgrade's connection meets schema format 9", 22, schemaFormat9, checked::UnreadableFileText,
         "unsupported file format"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = old(QString("Damaged%1.ozra").arg(++n), c.version);
        const std::string file = path.toStdString();
        // Counted before the damage is done. The check after the close uses these numbers to show
        // that no row was added.
        const long long lastOpens = fixtures::CountRows(file, "tblLastOpenVersion");
        const long long versionRows = fixtures::CountRows(file, "tblUpdateVersion");
        // The old log is removed, so that the engine's wording found later can only come from this
        // case.
        QFile::remove(LogFileName());
        TZelqData data;
        TNewMain w;
        RegisterFormStartUpdateDB(&w);
        bool damaged = false;
        const auto showProgress = Dialogs().UpgradeProgress;
        Dialogs().UpgradeProgress = [&](bool on) {
            // The damage is done once, when the progress window is first switched on and before it
            // is shown. By then the open's own checks have passed, so the repair or the upgrade is
            // the first to meet it.
            if (on && !damaged)
                damaged = c.damage(path);
            showProgress(on);
        };
        // Without this the engine's wording would not reach the log file that is read below.
        data.vEnableLog = true;
        messages.Clear();
        open(w, path);
        // The original hook is put back because the wrapper refers to variables that end with this
        // pass of the loop.
        Dialogs().UpgradeProgress = showProgress;
        ASSERT_TRUE(damaged);
        EXPECT_EQ(messages.Texts().join("\n").toStdString(), c.text(path).toStdString());
        EXPECT_TRUE(!messages.Shown().empty() && (messages.Shown()[0].flags & 0xF0) == MB_ICONERROR);
        EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
        EXPECT_EQ(AppState, asReady);
        EXPECT_FALSE(data.absCompanyDB.IsOpen());
        EXPECT_TRUE(AppProps()->DBPath.isEmpty());
        QFile log(LogFileName());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(logged.contains(c.engineSays)) << logged.toStdString();

        // The next open (or the program's close) closes first: the refused file gets no
        // last-open record, no error row, and no upgrade marker is left in it.
        const QByteArray bytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // The bytes were taken after the failed open and not before the damage. The comparison
        // therefore covers just what the close does to the file.
        w.Close1Click();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == bytes) << "written into at the close";
        // The rows are counted only for the upgrade that met a zeroed page. The engine cannot read
        // a file marked with schema format 9 at all, and the version 0 case is left to the byte
        // comparison.
        if (c.version > 0 && c.text == checked::DamagedFileText) {
            EXPECT_EQ(fixtures::CountRows(file, "tblLastOpenVersion"), lastOpens);
            EXPECT_EQ(fixtures::CountRows(file, "tblUpdateVersion"), versionRows);
            EXPECT_EQ(fixtures::CountRows(file, "tblUpdateCheck"), 0);
        }
        EXPECT_FALSE(QFile::exists(path + ".lck"));
        EXPECT_EQ(messages.Texts().join("\n").toStdString(), c.text(path).toStdString()) << "told once";
        QFile::remove(path);
        for (const QString& b : backupsOf(path))
            QFile::remove(home.file(b));
    }
}

// Two failed opens in one window, a missing file and an unreadable one, each started after a good
// company was opened. Afterwards the window must be able to close and to open the good file again.
TEST_F(OpenRoad, ADamagedFileIsToldAndLeavesTheStartPageReady)
{
    const QString path = home.file("Damaged.ozra");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These 8192 equal bytes contain no SQLite header. An encrypted file has no readable
        // header either, so the program cannot tell the two apart and asks for a password.
        f.write(QByteArray(8192, '\x5a'));
    }
    const QString good = sample("Good.ozra");
    TZelqData data;
    TNewMain w;
    open(w, good);
    ASSERT_TRUE(showsCompany(w));
    messages.Clear();
    // A file that is not there is told; the open file was closed by File, Open first.
    open(w, home.file("Nowhere.ozra"));
    ASSERT_EQ(messages.Texts(), QStringList{home.file("Nowhere.ozra") + " does not exist"});
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    EXPECT_EQ(AppState, asReady);
    // The hold on the grid has to be released on the failing ways out of an open too, or the next
    // company would meet a grid that is still held.
    EXPECT_FALSE(w.GridHeld());
    messages.Clear();
    // The file reads as an encrypted one: the password prompt comes, and is cancelled.
    open(w, path);
    // No input answer is queued, so the prompt counts as cancelled. The second message is the
    // error that ends the open.
    ASSERT_EQ(messages.Shown().size(), 2u) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(messages.Shown()[0].text, "Please enter password:");
    EXPECT_EQ(messages.Shown()[1].flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    EXPECT_EQ(AppState, asReady);
    EXPECT_FALSE(data.absCompanyDB.IsOpen());
    EXPECT_FALSE(QFile::exists(path + ".lck")) << "nothing is left beside the refused file";
    EXPECT_TRUE(AppProps()->DBPath.isEmpty());
    EXPECT_EQ(w.windowTitle(), "Tesvarin");
    EXPECT_FALSE(w.GridHeld());
    // Close still works, and the good file opens again.
    w.Close1Click();
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    open(w, good);
    EXPECT_TRUE(showsCompany(w));
    EXPECT_EQ(AppState, asReady);
}

// The file is a sound database that simply holds something else. It has to be refused for its
// contents, without being repaired or upgraded into a company.
TEST_F(OpenRoad, AFileThatIsNoCompanyFailsTheFirstRepairAndLeavesTheWindowReady)
{
    const QString path = home.file("Foreign.ozra");
    {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Shared, QString(), true);
        // A single table of another kind is enough: the file opens without an error, but has none
        // of the company's tables.
        db.Execute("create table Something (x)");
    }
    TZelqData data;
    TNewMain w;
    open(w, path);
    // One message that says what the file is, before anything is written to it.
    ASSERT_EQ(messages.Texts().size(), 1) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(messages.Texts()[0], path + " is not a company file.");
    EXPECT_EQ(messages.Shown()[0].flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    EXPECT_EQ(AppState, asReady);
    EXPECT_FALSE(w.GridHeld());
    EXPECT_FALSE(w.Command("Calculate1")->isEnabled());
    // The close records the version through the checker. With none left after the refusal, the
    // Close1Click below has no way to write into the foreign file.
    EXPECT_EQ(w.CheckUpdateDB(), nullptr) << "no version is recorded in it";
    w.Close1Click();
    EXPECT_FALSE(data.absCompanyDB.IsOpen());
    EXPECT_FALSE(QFile::exists(path + ".lck")) << "nothing is left beside the refused file";
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    EXPECT_EQ(messages.Texts().size(), 1) << messages.Texts().join("\n").toStdString();
    // Nothing was changed in it.
    EXPECT_FALSE(scalar(path, "select count(*) from sqlite_master where name = 'tblAssets'").toBool());
    EXPECT_FALSE(scalar(path, "select count(*) from sqlite_master where name = 'tblUpdateCheck'").toBool());
}

// An upgrade that was cut off leaves a row in tblUpdateCheck with the path of its backup. The next
// open finds the row and asks whether to go on with the backup instead.
TEST_F(OpenRoad, AnInterruptedUpgradeOffersTheAutomaticBackupBesideTheFile)
{
    struct Case { const char* name; int answer; bool backupBeside; bool opensBackup; };
    for (const Case& c : {Case{"yes", IDYES, true, true}, Case{"no", IDNO, true, false},
                          Case{"yes to a backup elsewhere", IDYES, false, false}}) {
        // Each case works in a folder of its own, so the backup of one case never lies beside the
        // file of another.
        QDir(home.path()).mkpath(c.name);
        const QString path = home.file(QString(c.name) + "/Broken.ozra");
        fixtures::BuildCompany(path.toStdString(), 20);
        // In the third case the backup is placed in the home folder, one level above Broken.ozra.
        // It exists, but not beside the file, and is therefore not opened.
        const QString backup = c.backupBeside ? home.file(QString(c.name) + "/Broken_autobackup1120261010AM.ozra")
                                              : home.file(QString(c.name) + "Elsewhere_autobackup1.ozra");
        // The copy is made before the marker row is written. The backup stays an unmarked version
        // 20 file, so opening it does not raise the question again.
        ASSERT_TRUE(QFile::copy(path, backup));
        {
            tdb::Database db;
            db.Open(path);
            db.Execute("create table if not exists tblUpdateCheck (Version integer, date_update date, "
                       "FileNameBackup varchar(255))");
            db.Execute("insert into tblUpdateCheck (Version, date_update, FileNameBackup) values (23, '2026-12-01', :b)",
                       {{"b", backup}});
        }
        messages.Clear();
        messages.Answer(c.answer);
        TZelqData data;
        TNewMain w;
        open(w, path);
        ASSERT_GE(messages.Shown().size(), 1u) << c.name;
        EXPECT_EQ(messages.Shown()[0].text,
                  "An error occurred when converting this database to the current version. Open the auto-backup "
                  "database file and attempt to convert the database again?");
        // The mask 0xFF takes in the buttons as well as the icon, so this checks for a Yes and No
        // question.
        EXPECT_EQ(messages.Shown()[0].flags & 0xFF, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(showsCompany(w), c.opensBackup) << c.name;
        EXPECT_EQ(AppState, asReady) << c.name;
        EXPECT_FALSE(w.GridHeld());
        if (c.opensBackup) {
            EXPECT_EQ(data.absCompanyDB.FileName(), backup);
            TUpdateDatabase check;
            check.SetDataBasePath(backup.toStdString());
            // The backup was at version 20 when it was copied. Opening it ran the whole upgrade
            // again, this time to the end.
            EXPECT_EQ(check.GetVersionDatabase(), 23);
        } else {
            EXPECT_FALSE(data.absCompanyDB.IsOpen()) << c.name;
            EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
        }
        // With Yes and no backup beside the file, the question is followed by an error message and
        // the window stays on the start page.
        if (!c.backupBeside) {
            ASSERT_EQ(messages.Shown().size(), 2u);
            EXPECT_EQ(messages.Shown()[1].flags & 0xF0, MB_ICONERROR);
        }
        w.Close1Click();
    }
}

// After No the file stays connected behind the start page, so a close is still needed to let go of
// it. That close must not add a row, while the one after Yes must.
TEST_F(OpenRoad, DecliningAFileANewerVersionOpenedLeavesItConnectedButNotShown)
{
    const QString path = sample("Newer.ozra");
    scalar(path, "select 1");
    {
        tdb::Database db;
        db.Open(path);
        db.Execute("insert into tblLastOpenVersion (AppVersion, Date_Open, VersionDatabase, "
                   "AppWorkWithVersionDatabase) values ('99.1.0.0', '2030-01-01 10:00:00', 23, 23)");
    }
    // The contact text in the warning comes from the settings, so it is written before the data
    // module is created.
    writeIni("Options/MakerContactText", "555-0100");
    TZelqData data;
    TNewMain w;
    messages.Answer(IDNO);
    open(w, path);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].flags & 0xFF, MB_YESNO | MB_ICONWARNING);
    EXPECT_TRUE(messages.Shown()[0].text.startsWith("This database was last opened with Tesvarin version 99.1.0.0. "
                                                    "Your version " +
                                                    ProgramVersion() + " is older."))
        << messages.Shown()[0].text.toStdString();
    EXPECT_TRUE(messages.Shown()[0].text.contains("contact Quorvane at 555-0100.")) << messages.Shown()[0].text.toStdString();
    EXPECT_TRUE(data.absCompanyDB.IsOpen());
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    EXPECT_EQ(AppState, asReady);
    EXPECT_FALSE(w.GridHeld());
    // Counted while the file is still connected. This is the number the close after No must leave
    // as it is.
    const qint64 rows = scalar(path, "select count(*) from tblLastOpenVersion").toLongLong();
    w.Close1Click();
    EXPECT_FALSE(data.absCompanyDB.IsOpen());
    EXPECT_EQ(scalar(path, "select count(*) from tblLastOpenVersion").toLongLong(), rows) << "No means not recorded";

    // Yes opens it as usual and records this version at close.
    messages.Answer(IDYES);
    open(w, path);
    EXPECT_TRUE(showsCompany(w));
    w.Close1Click();
    EXPECT_EQ(scalar(path, "select count(*) from tblLastOpenVersion").toLongLong(), rows + 1);
}

// A company whose single asset has no description loses that row, while one whose asset was
// described keeps it. The field left holds the number of rows expected in each case.
TEST_F(OpenRoad, ClosingDeletesOnlyALoneAssetNobodyFilledIn)
{
    struct Case { const char* name; const char* descript; qint64 left; };
    for (const Case& c : {Case{"empty", "", 0}, Case{"described", "Chair", 1}}) {
        const QString path = sample(QString("Lone-%1.ozra").arg(c.name));
        {
            tdb::Database db;
            db.Open(path);
            // The sample's assets are removed first, because the rule concerns a company with
            // exactly one asset.
            db.Execute("delete from tblAssets");
            db.Execute("insert into tblAssets (ASSET_ID, DESCRIPT) values ('1', :d)", {{"d", QString(c.descript)}});
        }
        TZelqData data;
        TNewMain w;
        open(w, path);
        ASSERT_TRUE(showsCompany(w)) << messages.Texts().join("\n").toStdString();
        // File, Open already lets the lone empty row go; the close does the same.
        EXPECT_EQ(w.AssetGrid()->cxGrid()->RecordCount(), c.left);
        w.Close1Click();
        EXPECT_EQ(scalar(path, "select count(*) from tblAssets").toLongLong(), c.left) << c.name;
    }
}

// Two starts of the program in one test. The first window opens a file and stores its settings
// when it closes, the second must find the file again from these settings alone.
TEST_F(OpenRoad, SettingsWrittenAtCloseAreReadBackAtTheNextStart)
{
    const QString path = sample("Reload.ozra");
    writeIni("Last/AutoReloadDatabase", "1");
    {
        TZelqData data;
        TNewMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        open(w, path);
        ASSERT_TRUE(showsCompany(w));
        w.close();
        EXPECT_FALSE(data.absCompanyDB.IsOpen()) << "closing the window closes the file";
    }
    EXPECT_EQ(iniValue("Last/Database"), path);
    EXPECT_EQ(iniValue("MRU_NEW/MRU1"), path);
    // The properties are made anew as at a real start, so the second window cannot profit from
    // values still in memory.
    FreeAppProps();
    CreateAppProps();
    {
        TZelqData data;
        TNewMain w;
        // This holds as soon as the data module is constructed, before any window has been shown.
        EXPECT_EQ(data.LastDatabaseName, path);
        EXPECT_TRUE(data.AutoReloadDatabase);
        EXPECT_EQ(w.adpMRU_NEW()->Items(), QStringList{path});
        EXPECT_EQ(w.StartupFrame1()->LastOpenFile(), path);
        // With no arguments left, the reload setting is the only thing that can open the file.
        w.CommandLineArgs.clear();
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsCompany(w); }, 5000));
        EXPECT_EQ(data.absCompanyDB.FileName(), path);
        w.close();
    }
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
}

// ---- another process on the same file

// Run as a child of the test below: holds the file open until its input closes.
TEST(OpenRoadChild, HoldsTheFile)
{
    // The parent passes the path in this variable. In an ordinary run it is not set, and the test
    // is skipped.
    const QString path = qEnvironmentVariable("TESVARIN_HOLD_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "only run as a child process";
    tdb::Database db;
    db.Open(path, tdb::OpenMode::Shared);
    // std::endl flushes the output. Without that the word could stay in the child's buffer and the
    // parent would wait in vain.
    std::cout << "ready" << std::endl;
    std::string line;
    // Blocks until the parent sends a line or closes the channel, and the file stays open during
    // that time.
    std::getline(std::cin, line);
    db.Close();
}

// Another instance of the program, as far as the file can tell: a process of its own
// with the file open until it is let go.
class Holder
{
public:
    explicit Holder(const QString& path)
    {
        QStringList env = QProcess::systemEnvironment();
        env << "TESVARIN_HOLD_FILE=" + path;
        m_child.setEnvironment(env);
        // The child is this same test program, with a filter that runs the holding test and
        // nothing else. It inherits the environment, with the path added.
        m_child.setProgram(QCoreApplication::applicationFilePath());
        m_child.setArguments({"--gtest_filter=OpenRoadChild.HoldsTheFile"});
        m_child.start();
        // If the child does not start, m_ready stays false and the test stops at its check of
        // Ready.
        if (!m_child.waitForStarted(10000))
            return;
        QByteArray out;
        // The wait ends when the child has reported or has died, at most 20 seconds later. The
        // state is checked once more afterwards, because a child that has ended no longer holds
        // the file.
        m_ready = QTest::qWaitFor(
            [&] {
                // The output is collected across calls, since the word may arrive in pieces.
                out += m_child.readAllStandardOutput();
                return out.contains("ready") || m_child.state() == QProcess::NotRunning;
            },
            20000) &&
                  m_child.state() == QProcess::Running;
    }
    // Lets the file go even when a failed ASSERT leaves the test early, so that no child process
    // stays behind.
    ~Holder() { Release(); }
    bool Ready() const { return m_ready; }
    // Closing the write channel ends the child's wait for a line, and it then closes the file and
    // exits. The result is its exit code, or -1 if it had to be killed after 20 seconds. A second
    // call finds it stopped and returns the exit code again.
    int Release()
    {
        if (m_child.state() == QProcess::NotRunning)
            return m_child.exitCode();
        m_child.closeWriteChannel();
        if (!m_child.waitForFinished(20000)) {
            m_child.kill();
            m_child.waitForFinished();
            return -1;
        }
        return m_child.exitCode();
    }

private:
    QProcess m_child;
    bool m_ready = false;
};

// A file at the current version may be open in two places and is shown as usual. Its version is
// not recorded at the close, though, as long as somebody else has it.
TEST_F(OpenRoad, WhileAnotherInstanceHasTheFileItsCloseRecordsNothing)
{
    const QString path = sample("Shared.ozra");
    TZelqData data;
    TNewMain w;
    const qint64 before = scalar(path, "select count(*) from tblLastOpenVersion").toLongLong();

    Holder other(path);
    ASSERT_TRUE(other.Ready());
    open(w, path);
    ASSERT_TRUE(showsCompany(w)) << messages.Texts().join("\n").toStdString();
    w.Close1Click();
    EXPECT_EQ(scalar(path, "select count(*) from tblLastOpenVersion").toLongLong(), before)
        << "another instance has the file: nothing recorded";
    // Exit code 0 means that the child's own test passed, so it had the file open and closed it
    // without trouble.
    EXPECT_EQ(other.Release(), 0);

    open(w, path);
    w.Close1Click();
    EXPECT_EQ(scalar(path, "select count(*) from tblLastOpenVersion").toLongLong(), before + 1);
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
}

// An old file would have to be upgraded before it can be shown, and that is not done while another
// process has it. This open is therefore refused, unlike that of the current file in the test
// above.
TEST_F(OpenRoad, AnOldFileAnotherInstanceHasOpenIsNeitherUpgradedNorOpened)
{
    const QString path = old("SharedOld.ozra", 20);
    TZelqData data;
    TNewMain w;
    Holder other(path);
    ASSERT_TRUE(other.Ready());
    open(w, path);
    ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Shown()[0].text.contains(path + " is in use by another user."));
    EXPECT_EQ(messages.Shown()[0].flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(w.FrontLayer(), w.RzSplashPanel());
    EXPECT_FALSE(data.absCompanyDB.IsOpen());
    EXPECT_EQ(AppState, asReady);
    // No backup was made either, so the open gave up before the upgrade had started.
    EXPECT_TRUE(backupsOf(path).isEmpty());
    EXPECT_EQ(other.Release(), 0);
    TUpdateDatabase check;
    check.SetDataBasePath(path.toStdString());
    EXPECT_EQ(check.GetVersionDatabase(), 20);

    // Alone with it, the same open upgrades it.
    messages.Clear();
    open(w, path);
    EXPECT_TRUE(showsCompany(w)) << messages.Texts().join("\n").toStdString();
    // The checker object from before is asked again and reports 23, so it reads the version from
    // the file anew and does not repeat its earlier answer of 20.
    EXPECT_EQ(check.GetVersionDatabase(), 23);
}

// Asks the question directly, without a window, while connections come and go: none at all, the
// data module's alone, both together, the other one alone, and none again.
TEST_F(OpenRoad, OnlyAConnectionOtherThanTheDataModulesOwnCountsAsAnotherUser)
{
    const QString path = sample("Presence.ozra");
    const std::string file = path.toStdString();
    TZelqData data;
    EXPECT_FALSE(TAppUpdateHost::OthersHaveFile(file)) << "nobody has it";
    ASSERT_TRUE(data.OpenCompanyDB(path, false, true));
    EXPECT_FALSE(TAppUpdateHost::OthersHaveFile(file)) << "the data module's own connection";
    {
        tdb::Database other;
        other.Open(path);
        EXPECT_TRUE(TAppUpdateHost::OthersHaveFile(file));
        // The data module closes while the other connection stays. The answer must still be yes,
        // so it cannot depend on the module being connected.
        data.CloseCompanyDB();
        EXPECT_TRUE(TAppUpdateHost::OthersHaveFile(file)) << "seen from a closed data module too";
    }
    EXPECT_FALSE(TAppUpdateHost::OthersHaveFile(file));
    // A missing file counts as used by nobody and must not lead to an error.
    EXPECT_FALSE(TAppUpdateHost::OthersHaveFile(home.file("Missing.ozra").toStdString()));
}

// Opening the sample in the window: the upgrade checker reads it through one connection
// (two at most), not one per step, and keeps none once the company is shown; the close
// still records the version.
TEST_F(OpenRoad, TheCheckerReadsTheSampleThroughOneConnectionAndKeepsNoneAfterTheOpen)
{
    const QString path = sample("Reopened.ozra");
    TZelqData data;
    TNewMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Read before the counter below exists, so that the test's own connection is not counted with
    // the window's.
    const qint64 recorded = scalar(path, "select count(*) from tblLastOpenVersion").toLongLong();
    {
        OpenCounter opens(path);
        open(w, path);
        ASSERT_TRUE(showsCompany(w)) << messages.Texts().join("\n").toStdString();
        // The lower limit shows that the counter really sees the checker's connection. Without it
        // a count of zero would pass as well.
        EXPECT_GE(opens.existingOnly(), 1);
        EXPECT_LE(opens.existingOnly(), 2);
    }
    ASSERT_NE(w.CheckUpdateDB(), nullptr);
    // The checker object is still there, but without a connection. It has to connect again at the
    // close to add the row that is counted below.
    EXPECT_FALSE(w.CheckUpdateDB()->HoldsConnection());
    EXPECT_TRUE(messages.Shown().empty()) << messages.Texts().join("\n").toStdString();
    w.Command("Close1")->trigger();
    EXPECT_EQ(scalar(path, "select count(*) from tblLastOpenVersion").toLongLong(), recorded + 1);
    w.close();
}
