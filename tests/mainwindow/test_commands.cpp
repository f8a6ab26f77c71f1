// The main window's commands driven through their menu items and toolbar buttons: new
// companies from the master file, copies, backups, compaction, passwords, the report
// menus with the recalculation question and the repeat button, the totals, and the
// menus themselves.
#include "app/uAppProps.h"
#include "app/uAppUtils.h"
#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/shell/uCalcShortYr.h"
#include "mainwindow/shell/uChangePassword.h"
#include "mainwindow/shell/uClientInfo.h"
#include "mainwindow/shell/uDisplayTotals.h"
#include "mainwindow/shell/uFileCommands.h"
#include "mainwindow/uNewMain.h"
#include "mainwindow/uStartupFrame.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/widgets/RadioGroup.h"
#include "reports/uReportNames.h"
#include "reports/uReportSetup.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uDialogRegistry.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/ScriptedShell.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// Runs five passes of the event loop because handling one event can post another, which a single
// pass may leave waiting. It does not sleep, so a timer that is not yet due stays pending; the
// tests use qWait where time has to pass.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Watchers still waiting; a test ends them so none outlives what it refers to.
QList<QPointer<QTimer>>& watchers()
{
    // The guarded pointers turn null when a watcher has fired and been destroyed, so the list can
    // hold dead entries without harm.
    static QList<QPointer<QTimer>> list;
    return list;
}

// Deletes the watchers at once instead of with deleteLater, so no further timeout can run a
// callback whose captured references have gone. Watchers that already destroyed themselves show up
// as null and are skipped.
void cancelWatchers()
{
    for (const QPointer<QTimer>& t : watchers())
        if (t)
            delete t.data();
    watchers().clear();
}

// Acts on the next modal window of type T once it is up (gives up after thirty seconds).
template <class T>
QPointer<QTimer> whenModal(std::function<void(T*)> act, int* seen = nullptr)
{
    // The timer has no parent. It deletes itself after firing or giving up, and cancelWatchers
    // deletes it otherwise.
    auto* timer = new QTimer;
    // The lambda is stored as a copy and cannot change what it captured by value, so the count of
    // tries lives behind a shared pointer.
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    // A modal dialog holds up the code that opened it, so the polling happens inside the dialog's
    // own event loop. The watcher must therefore be armed before the command is triggered. At 10
    // ms a tick, 3000 misses make the thirty seconds. The cast also accepts derived classes, so a
    // watcher for QDialog takes whichever dialog comes up.
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen, tries] {
        if (auto* dlg = dynamic_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before act is called, since act may run the event loop itself and a further
            // tick would find the same dialog and act on it twice. The deferred deletion waits for
            // the loop that delivered this tick, so the lambda outlives the call.
            timer->stop();
            timer->deleteLater();
            // Counted before acting, so a callback that returns early on a failed assertion still
            // leaves the dialog counted as seen.
            if (seen)
                ++*seen;
            act(dlg);
        } else if (++*tries > 3000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    watchers() << timer;
    return timer;
}

// Every row of every table of a company file, as text, table by table.
QMap<QString, QStringList> dump(const QString& path, const QString& password = {})
{
    // Uses a connection of its own in shared mode, so a file can be read while the main window has
    // it open. What comes back is the file's content, not what the window's datasets hold.
    tdb::Database db;
    db.Open(path, tdb::OpenMode::Shared, password);
    QMap<QString, QStringList> out;
    // Leaves out SQLite's internal tables and sorts by name, which gives the same order on each
    // run.
    for (const QVariantList& t :
         db.Rows("select name from main.sqlite_master where type = 'table' and name not like 'sqlite%' order by name")) {
        const QString table = t.value(0).toString();
        QStringList rows;
        // Ordering by rowid makes dumps comparable row by row. The cells are compared as text, so
        // a number and the same digits stored as text read alike.
        for (const QVariantList& row : db.Rows(QString("select * from main.\"%1\" order by rowid").arg(table))) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            rows << cells.join('|');
        }
        out.insert(table, rows);
    }
    db.Close();
    return out;
}

// The rows as a close leaves them (the grid keeps its layout in the file), without the
// version table every close writes.
QMap<QString, QStringList> closedDump(TNewMain& w, const QString& path, const QString& password = {})
{
    // The close comes first because it writes to the file. Afterwards no company is open, so a
    // test that goes on with the window has to open the file again.
    w.Close1Click();
    auto rows = dump(path, password);
    rows.remove("tblUpdateVersion");
    return rows;
}

// The first difference between two dumps, or empty when they are equal.
QString difference(const QMap<QString, QStringList>& a, const QMap<QString, QStringList>& b)
{
    // Takes the table names of both sides, so a table missing from either one is reported and not
    // passed over.
    QStringList tables = a.keys() + b.keys();
    tables.removeDuplicates();
    for (const QString& t : tables) {
        if (!a.contains(t) || !b.contains(t))
            return t + ": only in one";
        const QStringList& x = a.value(t);
        const QStringList& y = b.value(t);
        // Runs to the longer list; value() gives an empty string past the end, so with 3 rows
        // against 4 the fourth is compared with nothing and reported. Both row texts go into one
        // arg call, so a percent sign with a digit inside the first is not taken for a
        // placeholder.
        for (int i = 0; i < qMax(x.size(), y.size()); ++i)
            if (x.value(i) != y.value(i))
                return QString("%1 row %2: %3 <> %4").arg(t).arg(i).arg(x.value(i).left(200), y.value(i).left(200));
    }
    return QString();
}

// The same, without the tables where every open and close records the program's version.
std::string differenceText(QMap<QString, QStringList> a, QMap<QString, QStringList> b)
{
    // Both dumps are taken by value, so dropping the tables here leaves the caller's dumps whole
    // for later comparisons. The result is a std::string so that a failed EXPECT_EQ against ""
    // prints the first difference.
    for (auto* d : {&a, &b})
        for (const char* t : {"tblUpdateVersion", "tblLastOpenVersion"})
            d->remove(QString::fromLatin1(t));
    return difference(a, b).toStdString();
}

// Counts through a separate shared connection, so the number comes from the file and not from a
// dataset of the window.
qint64 count(const QString& path, const QString& table)
{
    tdb::Database db;
    db.Open(path, tdb::OpenMode::Shared);
    const qint64 n = db.ScalarValue(QString("select count(*) from \"%1\"").arg(table)).toLongLong();
    db.Close();
    return n;
}

// Gives each test a fresh start for the state that is shared across the whole program: the
// application state, the log folder and the application properties. The temporary home and the
// scripted messages are members, so they exist before SetUp and outlast TearDown.
class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A help for a test that hangs: with COMMANDS_WATCH set, the modal window in front is
        // named on stderr every two seconds. This timer is not in the watcher list, so
        // cancelWatchers leaves it running.
        if (qEnvironmentVariableIsSet("COMMANDS_WATCH")) {
            auto* watch = new QTimer;
            watch->setInterval(2000);
            QObject::connect(watch, &QTimer::timeout, [] {
                QWidget* m = QApplication::activeModalWidget();
                fprintf(stderr, "modal: %s %s\n", m ? m->metaObject()->className() : "-",
                        m ? qPrintable(m->windowTitle()) : "");
            });
            watch->start();
        }
        // The state is put back to starting before the properties are created, as a previous test
        // may have left it ready.
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
    }
    void TearDown() override
    {
        // Cancelled before the rest is taken down, because the callbacks refer to locals of the
        // test body, which have already gone by now.
        cancelWatchers();
        // A test may have installed a lambda here that captures its own locals by reference, so it
        // must not reach the next test.
        Dialogs().CalcFullYears = nullptr;
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // Returns a value, so it cannot use the ASSERT macros, which need a void function. A failed
    // copy is recorded as a failure and the caller still gets a path in the home folder.
    QString sample(const QString& name)
    {
        const QString path = CopyShippedSample(home, name);
        EXPECT_FALSE(path.isEmpty());
        return path.isEmpty() ? home.file(name) : path;
    }
    // The name set beforehand stands in for the file dialog, so Open1 goes straight to this file.
    // The command itself is the real one behind the menu item.
    static void open(TNewMain& w, const QString& path)
    {
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
    }
    // Tells by the layer in front whether the company or the start page is showing, which is
    // separate from whether the database is open.
    static bool showsCompany(TNewMain& w) { return w.FrontLayer() == w.MainPanel(); }
    // Sets the company's calculation marks in the open file.
    static void setCalculated(TZelqData& d, bool calculated, bool recalc)
    {
        // Written with SQL behind the client dataset's back, so the Refresh that follows is needed
        // for the window to see the new marks. The 1650 date is what the tests use for a company
        // that was never calculated.
        d.absCompanyDB.Execute("update tblClient set CALCYR1 = :c, RECALC = :r",
                               {{"c", calculated ? "2024-01-01" : "1650-01-01"}, {"r", recalc ? 1 : 0}});
        d.absTblClient.Refresh();
    }
    QString errorsShown() const { return messages.Texts().join("\n"); }

    TestHome home;
    ScriptedMessages messages;
};

// The main window with a copy of the sample company open.
class CommandsOnSample : public Commands
{
protected:
    // The data module is created before the window and the sample is opened through the window's
    // own command. A fatal failure here keeps the test body from running, so the tests can rely on
    // an open company.
    void SetUp() override
    {
        Commands::SetUp();
        path = sample("Riverbend.ozra");
        data = std::make_unique<TZelqData>();
        w = std::make_unique<TNewMain>();
        open(*w, path);
        ASSERT_TRUE(showsCompany(*w));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation: the window goes while the data module still
        // exists.
        w.reset();
        data.reset();
        Commands::TearDown();
    }
    // The rows as a close leaves them (the grid keeps its layout in the file); the file is
    // then opened again.
    void closeAndReopen(QMap<QString, QStringList>& rows)
    {
        // The rows come back through a parameter because ASSERT_TRUE needs a void function. Its
        // failure leaves only this helper, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        rows = closedDump(*w, path);
        open(*w, path);
        ASSERT_TRUE(showsCompany(*w));
    }

    // The copy in the test's home folder, not the shipped sample, so a test may change it freely.
    QString path;
    std::unique_ptr<TZelqData> data;
    std::unique_ptr<TNewMain> w;
};

} // namespace

// Checks the naming rules without a window. The time is passed in as an argument, so the expected
// names can be written out in full.
TEST(FileCommandNames, ProposalsBackupsAndCopiesAreNamedAsTheCommandsSay)
{
    TestHome home;
    EXPECT_EQ(NewDatabaseProposal(home.path()), "Untitled.ozra");
    // With both Untitled.ozra and Untitled1.ozra taken, the first free number is 2. Empty files
    // are enough, since only the names count.
    for (const char* taken : {"Untitled.ozra", "Untitled1.ozra"}) {
        QFile f(home.file(taken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(NewDatabaseProposal(home.path()), "Untitled2.ozra");
    // The 42 milliseconds must appear as 042, padded to three digits. The backup name keeps the
    // folder and carries the whole date, while the proposed copy name has no folder and only the
    // time of day.
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9, 42));
    EXPECT_EQ(GetAutoDBBackupName("/data/Clients/Acme.ozra", at), "/data/Clients/AutoBackup-2024-03-05-14-07-09-042-Acme.ozra");
    EXPECT_EQ(CopyDatabaseDefaultName("/data/Clients/Acme.ozra", at), "Acme-Copy-14-07-09-042.ozra");
}

// Covers a dot segment, a step up out of a subfolder, a link to the file and a link to its folder.
TEST(FileCommandNames, TheSameFileIsRecognisedHoweverItIsSpelled)
{
    TestHome home;
    const QString file = home.file("Acme.ozra");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(home.file("sub")));
    ASSERT_TRUE(QFile::link(file, home.file("Link.ozra")));
    // The link sub/up leads back to the home folder, so sub/up/Acme.ozra reaches the same file by
    // way of a linked folder.
    ASSERT_TRUE(QFile::link(home.path(), home.file("sub/up")));
    EXPECT_TRUE(IsSameFile(file, home.file("./Acme.ozra")));
    EXPECT_TRUE(IsSameFile(file, home.file("sub/../Acme.ozra")));
    EXPECT_TRUE(IsSameFile(file, home.file("Link.ozra")));
    EXPECT_TRUE(IsSameFile(file, home.file("sub/up/Acme.ozra")));
    EXPECT_FALSE(IsSameFile(file, home.file("Acme2.ozra")));
    // New.ozra does not exist under either spelling, so the match has to come from resolving the
    // folder; there is no file on disk to compare.
    EXPECT_TRUE(IsSameFile(home.file("New.ozra"), home.file("sub/up/New.ozra")));
}

// Goes through the three outcomes of New in turn on one window: an existing name refused, a new
// file created, and the dialog cancelled. Each stage starts from the file that the one before left
// open.
TEST_F(Commands, NewCreatesACompanyFromTheMasterFileAndOpensItInNewCompanyMode)
{
    const QString previous = sample("Previous.ozra");
    TZelqData data;
    TNewMain w;
    // New takes its proposal from this folder. The empty Untitled.ozra made below forces the
    // proposal on to Untitled1.ozra.
    AppProps()->DocPath = home.path();
    {
        QFile taken(home.file("Untitled.ozra"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    open(w, previous);
    ASSERT_TRUE(showsCompany(w));

    // An existing name is refused and the open company stays open.
    QString proposed;
    // The window's file dialog is a replaceable function. This one records the proposal and
    // returns the path of the company that is already open, so the name it gives must be refused.
    w.SaveFileDialog = [&](const QString& title, const QString& proposal) {
        EXPECT_EQ(title, "Create a new database");
        proposed = proposal;
        return previous;
    };
    w.Command("New1")->trigger();
    EXPECT_EQ(proposed, home.file("Untitled1.ozra"));
    EXPECT_EQ(messages.Texts(),
              QStringList{"Cannot overwrite an existing Tesvarin database file. Please enter a different file name."});
    EXPECT_TRUE(data.absCompanyDB.IsOpen());
    EXPECT_EQ(data.absCompanyDB.FileName(), previous);
    EXPECT_EQ(AppState, asReady);

    // A new name: the master copy, opened, with Company Setup in new-company mode.
    messages.Clear();
    const QString created = home.file("Acme Tools.ozra");
    w.SaveFileDialog = [&](const QString&, const QString&) { return created; };
    bool newMode = false;
    int setups = 0;
    // Armed before the button is clicked, because Company Setup opens inside that click and holds
    // it until the dialog closes.
    whenModal<TfrmClientInfo>(
        [&](TfrmClientInfo* dlg) {
            newMode = dlg->bNewDataBase;
            QTest::keyClicks(dlg->ClientNameEB, "Acme Tools Ltd");
            EXPECT_TRUE(dlg->grab().save(QDir(TestHome::outputDir()).filePath("NewCompanySetup.png")));
            dlg->btnOk->click();
            // If OK did not close the dialog, the click would never return and the test would
            // hang. The failure is recorded first, then an answer is made ready for a question on
            // leaving, and the dialog is rejected.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "Company Setup stayed open: " << errorsShown().toStdString();
                messages.Answer(IDYES);
                dlg->reject();
            }
        },
        &setups);
    // The first attempt used the menu command; this one uses the toolbar button, so both ways in
    // are covered.
    auto* button = w.ToolBar()->findChild<QToolButton*>("tbNew");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(setups, 1);
    EXPECT_TRUE(newMode);
    ASSERT_TRUE(QFileInfo::exists(created)) << errorsShown().toStdString();
    EXPECT_TRUE(data.absCompanyDB.IsOpen());
    EXPECT_EQ(data.absCompanyDB.FileName(), created);
    EXPECT_EQ(AppProps()->DBPath, created);
    EXPECT_TRUE(showsCompany(w));
    EXPECT_EQ(AppState, asReady);
    EXPECT_EQ(w.windowTitle(), "Tesvarin [Acme Tools.ozra]");
    EXPECT_TRUE(w.Command("Close1")->isEnabled());
    EXPECT_TRUE(w.StartupFrame1()->isEnabled());
    // The file holds the master's layout and lists, no assets, and the company just set up.
    EXPECT_EQ(count(created, "tblAssets"), 0);
    // Compared with the master file itself and not with a fixed number, so the check holds when
    // the master's list changes.
    EXPECT_EQ(count(created, "tblPERSONAL_P"), count(AppProps()->MasterDBPath, "tblPERSONAL_P"));
    // Read through a connection of its own, to prove that the company name reached the file and is
    // not just held in the window's dataset.
    tdb::Database check;
    check.Open(created, tdb::OpenMode::Shared);
    EXPECT_EQ(check.ScalarValue("select CO_NAME from tblClient").toString(), "Acme Tools Ltd");
    check.Close();
    // The previous company file kept every row.
    EXPECT_EQ(count(previous, "tblAssets"), 32);

    // Cancelling the dialog leaves everything as it was.
    w.SaveFileDialog = [](const QString&, const QString&) { return QString(); };
    // An empty path from the dialog function means the user cancelled.
    w.Command("New1")->trigger();
    EXPECT_EQ(data.absCompanyDB.FileName(), created);
    EXPECT_EQ(AppState, asReady);
}

TEST_F(CommandsOnSample, SaveAsCopiesTheOpenFileAndOpensTheCopy)
{
    // Taken after a close, so the grid layout that a close writes is already part of the rows both
    // files are compared with.
    QMap<QString, QStringList> before;
    ASSERT_NO_FATAL_FAILURE(closeAndReopen(before));

    // The same file under another spelling: nothing happens and it counts as saved.
    const QString others = QDir(home.path()).filePath("./Riverbend.ozra");
    EXPECT_TRUE(w->SaveDatabase(path, others, false, true));
    EXPECT_EQ(QDir(home.path()).entryList({"*.ozra"}, QDir::Files), QStringList{"Riverbend.ozra"});

    // The target has a space in its name and lies in a folder other than the original's, and
    // neither may trouble the copy.
    const QString target = home.file("Saved/Riverbend 2024.ozra");
    QString title;
    w->SaveFileDialog = [&](const QString& t, const QString&) {
        title = t;
        return target;
    };
    w->Command("SaveAs1")->trigger();
    EXPECT_EQ(title, "Save current database as...");
    ASSERT_TRUE(QFileInfo::exists(target)) << errorsShown().toStdString();
    EXPECT_EQ(data->absCompanyDB.FileName(), target);
    EXPECT_EQ(AppState, asReady);
    EXPECT_EQ(w->AssetGrid()->cxGrid()->RecordCount(), 32);
    // The copy holds every row; the original is untouched.
    w->Close1Click();
    // Read only after the close above, when the window has written what it keeps in the copy.
    auto copied = dump(target);
    auto original = dump(path);
    for (auto* d : {&copied, &original})
        d->remove("tblUpdateVersion");  // the close records the program version
    auto expected = before;
    expected.remove("tblUpdateVersion");
    EXPECT_EQ(differenceText(original, expected), "");
    EXPECT_EQ(differenceText(copied, expected), "");
}

// Covers the backup command and, below it, the three ways CopyOpenDatabaseVerified treats its
// target: count up to a free name, insist on a new name, or replace.
TEST_F(CommandsOnSample, ABackupTakesAFreshAutoBackupNameAndEqualsTheOriginal)
{
    // Two backups straight after each other must still get different names, or the second would
    // collide with the first.
    ASSERT_TRUE(w->SaveBackup()) << errorsShown().toStdString();
    const QString first = w->LastBackupName();
    ASSERT_TRUE(w->SaveBackup());
    const QString second = w->LastBackupName();
    EXPECT_NE(first, second);
    for (const QString& b : {first, second}) {
        EXPECT_TRUE(QFileInfo(b).fileName().startsWith("AutoBackup-")) << b.toStdString();
        EXPECT_TRUE(QFileInfo(b).fileName().endsWith("-Riverbend.ozra")) << b.toStdString();
        EXPECT_EQ(differenceText(dump(b), dump(path)), "");
    }
    // The open file stays open and current.
    EXPECT_EQ(data->absCompanyDB.FileName(), path);

    // A name that exists is never taken: the copy gets a counter.
    QFile taken(home.file("Taken.ozra"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("not a company");
    taken.close();
    // Taken.ozra exists, so the counted mode places the copy at Taken_2.ozra. The file in the way
    // is read back below to show that its content was left alone.
    const QString placed = CopyOpenDatabaseVerified(home.file("Taken.ozra"), TCopyTarget::NewNameCounted);
    EXPECT_EQ(placed, home.file("Taken_2.ozra"));
    QFile again(home.file("Taken.ozra"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("not a company"));
    // Without the counter an existing name is an error: the call throws instead of choosing
    // another name or overwriting.
    EXPECT_THROW(CopyOpenDatabaseVerified(home.file("Taken.ozra"), TCopyTarget::NewName), std::exception);
    // The open file itself is never a copy's target.
    EXPECT_THROW(CopyOpenDatabaseVerified(home.file("./Riverbend.ozra"), TCopyTarget::Replace), std::exception);
    EXPECT_EQ(count(path, "tblAssets"), 32);
    // Neither the finished copies nor the two calls that threw may leave a partly written file
    // behind.
    EXPECT_TRUE(QDir(home.path()).entryList({"*.part-*"}, QDir::Files).isEmpty());
}

// A backup, a copy and the calculation's warnings beside the company are readable by no
// more people than the company file itself.
TEST_F(CommandsOnSample, FilesWrittenBesideTheCompanyTakeItsMode)
{
    ScriptedShell shell;
    // Returns the permission bits alone, or -1 when the file is missing, so a file that was never
    // written fails the comparison instead of passing unseen.
    const auto mode = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // The written files take the company's mode, with one exception: a read-only company at 0400
    // gives 0600, so the owner can write to the copy.
    const struct { int company, written; } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0400, 0600}};
    for (const auto& c : cases) {
        // The trace prints the mode in decimal: 0600 appears as 384, 0640 as 416, 0644 as 420 and
        // 0400 as 256.
        SCOPED_TRACE(c.company);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.company), 0);
        ASSERT_TRUE(w->SaveBackup()) << errorsShown().toStdString();
        EXPECT_EQ(mode(w->LastBackupName()), c.written);
        // From the second round on Copy.ozra already exists with the mode of the round before. In
        // the last round it stands at 0644 and must come out as 0600, so replacing a file may not
        // keep the old file's mode.
        const QString copy = CopyOpenDatabaseVerified(home.file("Copy.ozra"), TCopyTarget::Replace);
        EXPECT_EQ(mode(copy), c.written);
        const QString warnings = CalcWarningsFileName(path);
        // Removed each time so that the save creates the file anew; otherwise the mode of an
        // earlier round could be what is measured.
        QFile::remove(warnings);
        AddCalcWarning(QStringLiteral("Asset 00001 has no rate table"), QStringLiteral("00001"));
        SaveCalcWarnings(path);
        EXPECT_EQ(mode(warnings), c.written);
    }
    // The last round left the company read-only. The owner's write permission is given back before
    // the fixture closes the file.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
}

// Makes four copies from the same open company, one for each choice of groups, and compares each
// table of each copy with the original.
TEST_F(CommandsOnSample, CopyDatabaseEmptiesTheChosenGroupsInTheCopyOnly)
{
    struct Case
    {
        // Positions in the dialog's check list, followed by the tables that ticking them must
        // leave empty. Tables not named there must match the original row for row.
        QList<int> groups;
        QStringList emptied;
    };
    // The first case ticks nothing and must give a full copy; the last ticks two groups at once,
    // so their tables have to be emptied together.
    const Case cases[] = {
        {{}, {}},
        {{0}, {"tblAssets", "tblDisposals", "tblDispAssetVals", "tblNext", "tblNotes"}},
        {{1}, {"GridColData", "GridColDataDefaults", "GridColDataGroups", "GridColLastView"}},
        {{2, 3}, {"tblGroup", "tblLocation", "tblDepartment", "tblPERSONAL_P", "tblCondition", "tblGLAsset",
                  "tblGLAccum", "tblGLExpense", "tblCIP", "tblInvoices"}},
    };
    const auto before = dump(path);
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QString("Copy %1.ozra").arg(++n);
        int shown = 0;
        whenModal<TfmCopyDatabase>(
            [&](TfmCopyDatabase* dlg) {
                EXPECT_TRUE(dlg->edDBName->text().startsWith("Riverbend-Copy-"));
                ASSERT_EQ(dlg->cxCheckListBox1->count(), 4);
                // The first round types blanks around the name. The file is then looked for under
                // the bare name, so the dialog has to trim what was typed.
                if (n == 1)
                    dlg->edDBName->setText("  " + name + "  ");
                else
                    dlg->edDBName->setText(name);
                for (int g : c.groups)
                    dlg->cxCheckListBox1->item(g)->setCheckState(Qt::Checked);
                if (n == 2) {
                    EXPECT_TRUE(dlg->grab().save(QDir(TestHome::outputDir()).filePath("CopyDatabase.png")));
                }
                dlg->bCopyDatabase->click();
            },
            &shown);
        // The texts are compared as a whole list below, so messages of the round before have to go
        // first.
        messages.Clear();
        w->Command("CopyDatabase1")->trigger();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(messages.Texts(), QStringList{"Copy complete. Use the File > Open menu to open the new database."});
        const QString copy = home.file(name);
        ASSERT_TRUE(QFileInfo::exists(copy)) << name.toStdString();
        // The open file is still the one open, with every row.
        EXPECT_EQ(data->absCompanyDB.FileName(), path);
        const auto copied = dump(copy);
        // A table expected to be emptied must also have rows in the original; without that,
        // finding it empty in the copy would prove nothing.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (c.emptied.contains(it.key())) {
                EXPECT_TRUE(copied.value(it.key()).isEmpty()) << it.key().toStdString();
                EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
            } else {
                EXPECT_TRUE(copied.value(it.key()) == it.value()) << name.toStdString() << " " << it.key().toStdString();
            }
        }
    }
    EXPECT_EQ(differenceText(dump(path), before), "");

    // The copy without assets opens as a company of its own.
    open(*w, home.file("Copy 2.ozra"));
    ASSERT_TRUE(showsCompany(*w));
    EXPECT_EQ(w->AssetGrid()->cxGrid()->RecordCount(), 0);
    EXPECT_GT(data->absTblGroup.RecordCount(), 0);
}

// Uses two samples side by side: the open company, which must never be the target, and another
// file, which may be replaced after a question.
TEST_F(Commands, CopyDatabaseRefusesTheOpenFileAndAsksBeforeReplacingAnother)
{
    const QString path = sample("Riverbend.ozra");
    ASSERT_TRUE(QFile::link(path, home.file("Alias.ozra")));
    const QString other = sample("Other.ozra");
    TZelqData data;
    TNewMain w;
    open(w, path);
    ASSERT_TRUE(showsCompany(w));
    const auto before = dump(path);
    const auto otherBefore = dump(other);

    // The open file by its own name and through a link: refused, the dialog stays for another name.
    for (const char* name : {"Riverbend.ozra", "Alias.ozra", "./Riverbend.ozra"}) {
        messages.Clear();
        bool stillUp = false;
        // The assets group is ticked on purpose: if the copy were wrongly let through, the open
        // company would lose its assets and the comparison after the loop would show it.
        whenModal<TfmCopyDatabase>([&](TfmCopyDatabase* dlg) {
            dlg->edDBName->setText(name);
            dlg->cxCheckListBox1->item(0)->setCheckState(Qt::Checked);
            dlg->bCopyDatabase->click();
            // Noted before the dialog is closed by hand, since a refusal has to leave it up for
            // another name.
            stillUp = dlg->isVisible();
            dlg->bCloseWin->click();
        });
        w.Command("CopyDatabase1")->trigger();
        EXPECT_TRUE(stillUp) << name;
        ASSERT_EQ(messages.Shown().size(), 1u) << name;
        EXPECT_TRUE(messages.Texts().first().contains("is the company database that is open")) << name;
    }
    EXPECT_EQ(differenceText(dump(path), before), "");
    EXPECT_EQ(data.absCompanyDB.FileName(), path);
    EXPECT_EQ(w.AssetGrid()->cxGrid()->RecordCount(), 32);

    // Another existing file: replaced only when the question naming it is answered Yes.
    for (int answer : {IDNO, IDYES}) {
        messages.Clear();
        messages.Answer(answer);
        whenModal<TfmCopyDatabase>([&](TfmCopyDatabase* dlg) {
            dlg->edDBName->setText("Other.ozra");
            dlg->cxCheckListBox1->item(0)->setCheckState(Qt::Checked);
            dlg->bCopyDatabase->click();
            // The dialog may still be up after an answer, and an open one would hold the command,
            // so it is closed only when needed.
            if (dlg->isVisible())
                dlg->bCloseWin->click();
        });
        w.Command("CopyDatabase1")->trigger();
        ASSERT_FALSE(messages.Shown().empty());
        EXPECT_EQ(messages.Texts().first(), other + " already exists.\r\nDo you want to replace it with the copy?");
        if (answer == IDNO) {
            EXPECT_EQ(differenceText(dump(other), otherBefore), "");
        } else {
            EXPECT_EQ(count(other, "tblAssets"), 0);
            // Only the assets group was ticked, so the seven rows of tblGroup must come through
            // while tblAssets ends empty.
            EXPECT_EQ(count(other, "tblGroup"), 7);
        }
    }
    EXPECT_EQ(differenceText(dump(path), before), "");
}

TEST_F(CommandsOnSample, CompactKeepsEveryRowAndReopensTheFile)
{
    // Some deleted rows leave free pages to compact away.
    data->absCompanyDB.Execute("delete from GridColDataDefaults where rowid % 2 = 0");
    // Taken after the deletion, so the rows removed on purpose are missing from the baseline as
    // well.
    QMap<QString, QStringList> before;
    ASSERT_NO_FATAL_FAILURE(closeAndReopen(before));

    // The answer is set before the command, because the question is asked and answered inside the
    // trigger. After No, the question must be the only message.
    messages.Answer(IDNO);
    w->Command("CompactDatabase1")->trigger();
    ASSERT_EQ(messages.Shown().size(), 1u);
    // The question is about the file, not an asset: no asset ID before it.
    EXPECT_EQ(messages.Texts().first(), "Compacting Riverbend.ozra may take a while depending on the file "
                                        "size.\rWould you like to compact now?");

    messages.Clear();
    messages.Answer(IDYES);
    // Measured after the reopening and just before the command, so only the compaction can account
    // for the smaller size.
    const qint64 sizeBefore = QFileInfo(path).size();
    w->Command("CompactDatabase1")->trigger();
    // The question, and what the command did.
    ASSERT_EQ(messages.Shown().size(), 2u) << errorsShown().toStdString();
    EXPECT_TRUE(messages.Texts().last().startsWith("Riverbend.ozra was compacted: ")) << messages.Texts().last().toStdString();
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_EQ(data->absCompanyDB.FileName(), path);
    EXPECT_TRUE(showsCompany(*w));
    EXPECT_EQ(AppState, asReady);
    EXPECT_EQ(w->AssetGrid()->cxGrid()->RecordCount(), 32);
    EXPECT_LT(QFileInfo(path).size(), sizeBefore);
    auto after = closedDump(*w, path);
    EXPECT_EQ(differenceText(after, before), "");
}

// Follows the key through its whole life: set on the open file, refused without it, cancelled at
// the prompt, and accepted when typed.
TEST_F(CommandsOnSample, SetPasswordKeysTheFileWhichThenOpensOnlyWithIt)
{
    QMap<QString, QStringList> before;
    ASSERT_NO_FATAL_FAILURE(closeAndReopen(before));

    // Both boxes get the same text, the password and its repetition.
    whenModal<TfrmChangePassword>([](TfrmChangePassword* dlg) {
        dlg->RzEdit1->setText("Blue-Heron-42");
        dlg->RzEdit2->setText("Blue-Heron-42");
        dlg->btnSetPW->click();
    });
    w->Command("SetPassword1")->trigger();
    // The file was opened again under its new key without asking for it once more.
    EXPECT_TRUE(messages.Shown().empty()) << errorsShown().toStdString();
    EXPECT_TRUE(data->absCompanyDB.IsOpen());
    EXPECT_TRUE(data->absCompanyDB.IsEncrypted());
    EXPECT_TRUE(showsCompany(*w));
    EXPECT_EQ(w->AssetGrid()->cxGrid()->RecordCount(), 32);
    // Closed so that the next attempts start from the file alone, with no connection that already
    // holds the key.
    w->Close1Click();

    // Without the key nothing reads it.
    {
        tdb::Database plain;
        EXPECT_THROW(plain.Open(path, tdb::OpenMode::Shared, QString()), std::exception);
    }
    // The password question is cancelled, so the open must end without a company and without an
    // open database.
    messages.AnswerInput(QString(), false);
    open(*w, path);
    EXPECT_FALSE(data->absCompanyDB.IsOpen());
    EXPECT_FALSE(showsCompany(*w));

    // With it, everything is there.
    messages.Clear();
    messages.AnswerInput("Blue-Heron-42");
    open(*w, path);
    ASSERT_TRUE(data->absCompanyDB.IsOpen()) << errorsShown().toStdString();
    EXPECT_EQ(w->AssetGrid()->cxGrid()->RecordCount(), 32);
    // The dump needs the key as well, since it opens the file on its own connection. Equal rows
    // show that keying the file changed no data.
    auto after = closedDump(*w, path, "Blue-Heron-42");
    EXPECT_EQ(differenceText(after, before), "");
    // The key never reached the trace.
    QFile log(LogFileName());
    // When there is no log file there is nothing the key could have leaked into, so the check is
    // skipped.
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(log.readAll().contains("Blue-Heron-42"));
    }
}

// The two IDs are chosen so that one begins with the other: a partial match would take 123 for 12.
TEST_F(Commands, ALocatedAssetIsTheWholeIDNotAnIDItBeginsWith)
{
    const QString path = sample("Riverbend.ozra");
    {
        // Changed before the window opens the file, so the grid and the datasets load the new IDs
        // from the start.
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Shared);
        db.Execute("update tblAssets set ASSET_ID = '123' where ASSET_ID = '00001'");
        db.Execute("update tblAssets set ASSET_ID = '12' where ASSET_ID = '00002'");
        db.Close();
    }
    TZelqData data;
    TNewMain w;
    open(w, path);
    ASSERT_TRUE(showsCompany(w));
    // Puts the dataset on 123 while the grid has 12 selected. The command must move the dataset to
    // exactly 12 and not be content with a row whose ID merely starts that way.
    ASSERT_TRUE(data.absTblAssets.Locate("ASSET_ID", "123"));
    w.SetSelectedAssetID("12");
    ASSERT_EQ(w.SelectedAssetID(), "12");
    w.Command("FullYear1")->trigger();
    EXPECT_EQ(data.absTblAssets.FieldByName("ASSET_ID").AsString(), "12");
    EXPECT_EQ(w.SelectedAssetID(), "12");
    // And the other way round.
    w.SetSelectedAssetID("123");
    ASSERT_TRUE(data.absTblAssets.Locate("ASSET_ID", "12"));
    // Calls the synchronization directly. An empty result means it had nothing to report, and the
    // dataset must have moved from 12 to 123.
    EXPECT_TRUE(w.SynchronizationAssetsByID().isEmpty());
    EXPECT_EQ(data.absTblAssets.FieldByName("ASSET_ID").AsString(), "123");
}

// Runs one report through each mix of calculation marks and answers, and checks which question is
// asked, whether the calculation opens and whether the report follows.
TEST_F(CommandsOnSample, AReportAsksForTheCalculationItNeedsFirst)
{
    const QString never = "You must Calculate at least once before running reports!\rWould you like to Calculate now?";
    const QString changed = "Your data has changed since last calculation.\rWould you like to Recalculate now?";
    struct Case
    {
        const char* what;
        bool calculated, recalc;
        int answer;       // 0: no question expected
        int calcEffect;   // -1: no calculation dialog, 0: closed without calculating, 1: calculates
        QString question;
        bool runs;
    };
    // The two kinds of No differ. Without a first calculation the report is refused, but when data
    // has only changed, No runs it on the old figures. Saying Yes and then closing the calculation
    // stops the report in both situations.
    const Case cases[] = {
        {"never calculated, No", false, true, IDNO, -1, never, false},
        {"never calculated, Yes, then closed", false, true, IDYES, 0, never, false},
        {"never calculated, Yes, calculated", false, true, IDYES, 1, never, true},
        {"changed, No", true, true, IDNO, -1, changed, true},
        {"changed, Yes, then closed", true, true, IDYES, 0, changed, false},
        {"up to date", true, false, 0, -1, QString(), true},
    };
    for (const Case& c : cases) {
        setCalculated(*data, c.calculated, c.recalc);
        int calcShown = 0;
        // Stands in for the calculation dialog. The second and third cases differ only in this
        // update, so the command has to look at the marks again after the dialog and cannot take
        // its closing for a finished calculation.
        Dialogs().CalcFullYears = [&] {
            ++calcShown;
            if (c.calcEffect == 1)
                data->absCompanyDB.Execute("update tblClient set RECALC = 0, CALCYR1 = '2024-01-01'");
        };
        messages.Clear();
        if (c.answer)
            messages.Answer(c.answer);
        int reportShown = 0;
        // Starts at a value other than the expected 5, so the number can only come from the
        // dialog.
        int number = 99;
        whenModal<TfrmReportSetup>(
            [&](TfrmReportSetup* dlg) {
                number = dlg->ReportNumber;
                dlg->reject();
            },
            &reportShown);
        w->Command("NetBookValue1")->trigger();
        // Lets whatever the command posted run before the counts are read.
        settle();
        EXPECT_EQ(calcShown, c.calcEffect >= 0 ? 1 : 0) << c.what;
        EXPECT_EQ(reportShown, c.runs ? 1 : 0) << c.what << " " << errorsShown().toStdString();
        if (c.runs) {
            EXPECT_EQ(number, 5) << c.what;
            EXPECT_EQ(w->mtbReports()->text(), "Net Book Value") << c.what;
        }
        if (c.question.isEmpty()) {
            EXPECT_TRUE(messages.Shown().empty()) << c.what;
        } else {
            // value(0) gives an empty string when no message was shown, so a missing question
            // fails the comparison without reading past the end.
            EXPECT_EQ(messages.Texts().value(0), c.question) << c.what;
        }
        EXPECT_EQ(AppState, asReady) << c.what;
        // Where the report is not run, its watcher is still waiting. It refers to this round's
        // locals and would also catch the dialog of the next round, so it is ended here.
        cancelWatchers();
    }
}

TEST_F(CommandsOnSample, TheReportButtonRepeatsTheLastReportTheAcquisitionsJournalEntryToo)
{
    // Marked as up to date, so no question about calculating comes between the button and the
    // report.
    setCalculated(*data, true, false);
    QToolButton* button = w->mtbReports();
    EXPECT_EQ(button->text(), "Select A Report");
    ASSERT_TRUE(button->isEnabled());

    // Before any report the button does nothing.
    int shown = 0;
    // This watcher must not find anything; if a report does open, it records the failure and
    // closes it so that the test can go on.
    whenModal<TfrmReportSetup>(
        [&](TfrmReportSetup* dlg) {
            ADD_FAILURE() << "report " << dlg->ReportNumber;
            dlg->reject();
        },
        &shown);
    EXPECT_TRUE(data->LastReportName.isEmpty()) << data->LastReportName.toStdString();
    EXPECT_EQ(data->LastReport, -1);
    button->click();
    // A tenth of a second gives the watcher several ticks, enough to notice a report that opens
    // late.
    QTest::qWait(100);
    EXPECT_EQ(shown, 0);
    // Left alive, it would report the expected dialog further down as a failure.
    cancelWatchers();

    // The acquisitions journal entry from the button's drop-down, then the button.
    QMenu* pm = w->findChild<QMenu*>("pmReports");
    QAction* je = nullptr;
    for (QAction* a : pm->actions())
        if (a->text() == "Journal Entry: Acquisitions")
            je = a;
    ASSERT_NE(je, nullptr);
    QList<int> numbers;
    // Two watchers wait together, one for each expected dialog. The first to tick closes the
    // dialog in its callback, so the other finds none and goes on waiting for the second.
    for (int i = 0; i < 2; ++i)
        whenModal<TfrmReportSetup>(
            [&](TfrmReportSetup* dlg) {
                numbers << dlg->ReportNumber;
                dlg->reject();
            },
            &shown);
    je->trigger();
    settle();
    EXPECT_EQ(button->text(), "Journal Entry: Acquisitions");
    // The number is still -1, the same as before any report, so the button can only know what to
    // repeat from LastReportName.
    EXPECT_EQ(data->LastReport, -1);
    button->click();
    settle();
    EXPECT_EQ(shown, 2) << errorsShown().toStdString();
    EXPECT_EQ(numbers, (QList<int>{-1, -1}));
    EXPECT_EQ(button->text(), "Journal Entry: Acquisitions");
    EXPECT_EQ(data->LastReportName, "Journal Entry: Acquisitions");
}

// Calculate, Short Year: the date of the short year is typed as in the other dialogs and
// kept; its calendar opens at today while the date is empty and at the typed date after.
TEST_F(CommandsOnSample, TheShortYearDialogKeepsATypedDateAndOpensItsCalendarThere)
{
    // Clears the company's short year so that the dialog starts with an empty date, and refreshes
    // the dataset because the change went past it.
    data->absCompanyDB.Execute("update tblClient set SHORTYR = 0");
    data->absTblClient.Refresh();
    bool shown = false;
    QDate emptyCalendar, typedCalendar, taken;
    QString boxText, typedText;
    whenModal<TfrmCalcShortYear>([&](TfrmCalcShortYear* dlg) {
        shown = true;
        // Clicks near the right edge of the picker, where the calendar drops down, and returns the
        // first day of the month shown. An invalid date means that no calendar came up.
        auto calendarShows = [](TShortYearPicker* p) {
            QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(p->width() - 6, p->height() / 2));
            settle();
            QCalendarWidget* c = p->calendarWidget();
            const QDate at = c && c->isVisible() ? QDate(c->yearShown(), c->monthShown(), 1) : QDate();
            // The popup's own window is hidden, so the clicks and keys that follow reach the
            // dialog again.
            if (c && c->window()->isVisible())
                c->window()->hide();
            settle();
            return at;
        };
        dlg->grpRange->Button(TfrmCalcShortYear::CalendarToFiscal)->click();
        settle();
        TShortYearPicker* p = dlg->dtpCyToFy;
        emptyCalendar = calendarShows(p);
        // Built from the dialog's own year, so the date fits whatever year the sample is at. For
        // 2024 the keys typed are 06302024, without separators.
        const QDate typed(dlg->Y, 6, 30);
        p->setFocus();
        settle();
        QTest::keyClicks(p->TypingEdit(), typed.toString("MMddyyyy"));
        typedText = p->TypingEdit()->text();
        // Return ends the typing; the picker's date is read only after that.
        QTest::keyClick(p->TypingEdit(), Qt::Key_Return);
        settle();
        taken = p->Date();
        typedCalendar = calendarShows(p);
        // Another type shows the typed date in its place.
        dlg->grpRange->Button(TfrmCalcShortYear::EndingShortYear)->click();
        settle();
        boxText = dlg->lblDTPCyToFy->text();
        dlg->reject();
    });
    w->Command("ShortYear1")->trigger();
    settle();
    ASSERT_TRUE(shown);
    // The checks stand after the command, when the dialog is closed, so a failed assertion cannot
    // leave it open.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(emptyCalendar, QDate(today.year(), today.month(), 1));
    ASSERT_TRUE(taken.isValid()) << typedText.toStdString();
    EXPECT_EQ(taken.month(), 6);
    EXPECT_EQ(taken.day(), 30);
    // The helper reports the first of the month, so a calendar opened at June 30 gives June 1 of
    // the same year.
    EXPECT_EQ(typedCalendar, QDate(taken.year(), 6, 1));
    EXPECT_EQ(boxText, taken.toString("M/d/yyyy"));
    EXPECT_TRUE(messages.Texts().isEmpty()) << errorsShown().toStdString();
}

TEST_F(CommandsOnSample, DisplayTotalsEndsReadyEvenWhenTheReSumFails)
{
    int shown = 0;
    // The state is checked while the window is up: the summing must be finished and the program
    // ready before the totals are shown.
    whenModal<TDisplayTotals>(
        [](TDisplayTotals* dlg) {
            EXPECT_EQ(AppState, asReady);
            dlg->reject();
        },
        &shown);
    w->Command("DisplayTotals1")->trigger();
    EXPECT_EQ(shown, 1) << errorsShown().toStdString();
    EXPECT_EQ(AppState, asReady);

    // A re-sum that fails: the error is shown, nothing changed, and the window is ready again.
    const auto before = dump(path);
    // The triggers abort an update of either table, so the re-sum fails inside the database as a
    // real error would. Their text is looked for in the message below.
    for (const char* table : {"tblAssets", "tblClient"})
        data->absCompanyDB.Execute(QString("create trigger forced_failure_%1 before update on %1 begin select "
                                          "raise(abort, 'the re-sum was made to fail'); end")
                                      .arg(table));
    messages.Clear();
    shown = 0;
    whenModal<TDisplayTotals>([](TDisplayTotals* dlg) { dlg->reject(); }, &shown);
    w->Command("MDisplayTotals")->trigger();
    // Several watcher ticks pass, so a totals window opening late in spite of the error would be
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(AppState, asReady);
    EXPECT_TRUE(w->isEnabled());
    ASSERT_FALSE(messages.Shown().empty());
    EXPECT_TRUE(errorsShown().contains("the re-sum was made to fail")) << errorsShown().toStdString();
    // Dropped before the fixture closes the company, which would otherwise meet the same forced
    // error when updating these tables.
    for (const char* table : {"tblAssets", "tblClient"})
        data->absCompanyDB.Execute(QString("drop trigger forced_failure_%1").arg(table));
    EXPECT_EQ(differenceText(dump(path), before), "");
}

TEST_F(Commands, SetupAndHelpCommandsOpenTheirWindows)
{
    const QString path = sample("Riverbend.ozra");
    TZelqData data;
    TNewMain w;
    // Records the addresses the commands open in its Opened list, which the test then reads.
    ScriptedShell shell;
    // Without a company file: Preparer Info, About and the web page.
    int about = 0;
    // Accepts whichever dialog comes up first, since the test only needs to know that one appeared
    // and to close it.
    whenModal<QDialog>([](QDialog* dlg) { dlg->reject(); }, &about);
    w.Command("About1")->trigger();
    EXPECT_EQ(about, 1);
    w.Command("QuorvaneontheWeb1")->trigger();
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0].scheme(), "https");

    open(w, path);
    ASSERT_TRUE(showsCompany(w));
    int setup = 0;
    // Starts as true, so the false expected below can only have been read from the dialog.
    bool newMode = true;
    whenModal<TfrmClientInfo>(
        [&](TfrmClientInfo* dlg) {
            newMode = dlg->bNewDataBase;
            dlg->reject();
        },
        &setup);
    w.ToolBar()->findChild<QToolButton*>("tbCompany")->click();
    EXPECT_EQ(setup, 1);
    EXPECT_FALSE(newMode);
    int lists = 0;
    whenModal<QDialog>([](QDialog* dlg) { dlg->reject(); }, &lists);
    w.ToolBar()->findChild<QToolButton*>("tbPickList")->click();
    EXPECT_EQ(lists, 1);
    EXPECT_TRUE(data.absTblAssets.Active());
    EXPECT_EQ(AppState, asReady);
}

// Works without a company throughout: the page's buttons have to be usable before a file is open.
TEST_F(Commands, TheStartPageOpensTheHelpAndTheSupportMail)
{
    TZelqData data;
    TNewMain w;
    ScriptedShell shell;
    TStartupFrame* page = w.StartupFrame1();
    EXPECT_TRUE(page->Button("btnNewFile")->isEnabled());
    EXPECT_TRUE(page->Button("btnEMAILTechSupport")->isEnabled());
    page->Button("btnEMAILTechSupport")->click();
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0].toString(), "mailto:" + AppProps()->MakerContactText);
    EXPECT_TRUE(page->Button("btnOpenHelp")->isEnabled());

    // A recent file that is gone is not opened later in place of the file dialog.
    const QString gone = home.file("Gone.ozra");
    // Makes ready the No to the offer, so the call returns false; the startup name is set first to
    // show that it is cleared even then.
    messages.Answer(IDNO);
    w.SetStartupOpenNameFile(gone);
    EXPECT_FALSE(w.OfferToRemoveRecentFile(gone));
    EXPECT_TRUE(w.StartupOpenNameFile().isEmpty());
}

TEST_F(CommandsOnSample, EveryCommandWhosePartIsHereCanBeChosenWithACompanyOpen)
{
    // These are names of commands, not the captions the user sees, so a renamed menu text does not
    // affect the check.
    for (const char* name :
         {"New1", "Open1", "Close1", "SaveAs1", "Exit1", "CompanySetup1", "PickListSetup1", "PreparerInfo1",
          "FullYear1", "ShortYear1", "DisplayTotals1", "SetPassword1", "CompactDatabase1", "CopyDatabase1",
          "ReSumTotals1", "StartProjection1", "MDisplayTotals", "SynchronizeNotes1", "Contents1",
          "QuorvaneontheWeb1", "CheckforUpdates1", "About1", "Delete1", "VerifyData1", "Save1", "ReportWriter1",
          "ExportData1"})
        EXPECT_TRUE(w->Command(name)->isEnabled()) << name;
    // Reports follow what is built of them.
    for (QAction* a : w->findChild<QMenu*>("pmReports")->actions())
        if (!a->isSeparator()) {
            // Each action carries its report number as data. The enabled state is compared with
            // ReportIsBuilt and not with a fixed list, so the check keeps up as reports are added.
            EXPECT_EQ(a->isEnabled(), ReportIsBuilt(a->data().toInt())) << a->text().toStdString();
        }
    // The tools and exchange commands are on with a company file open.
    for (const char* name : {"ConfigQuickAdd1", "AssetTemplates1", "MassEdit1", "ImportData1",
                             "ImportAssetControlData1", "UpgradeOldDatabase1"})
        EXPECT_TRUE(w->Command(name)->isEnabled()) << name;
}

TEST_F(Commands, ScreenshotOfEveryMenuOpened)
{
    const QString path = sample("Riverbend.ozra");
    TZelqData data;
    TNewMain w;
    // Shown for real, since the menus are placed relative to the window's position on the screen.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    open(w, path);
    ASSERT_TRUE(showsCompany(w));
    QList<QMenu*> menus;
    for (QAction* a : w.menuBar()->actions())
        if (a->menu())
            menus << a->menu();
    // The reports menu belongs to the toolbar button and is not among the menu bar's actions, so
    // it is added by hand.
    menus << w.findChild<QMenu*>("pmReports");
    int n = 0;
    for (QMenu* menu : menus) {
        // popup returns at once, where exec would block until a choice was made; settle then lets
        // the menu be drawn.
        menu->popup(w.mapToGlobal(QPoint(40, 40)));
        settle();
        ASSERT_TRUE(menu->isVisible()) << menu->title().toStdString();
        const QString name = QString("Menu-%1-%2.png").arg(++n).arg(menu->objectName());
        EXPECT_TRUE(menu->grab().save(QDir(TestHome::outputDir()).filePath(name)));
        menu->hide();
        settle();
    }
    // Six menus from the menu bar and the reports menu. A menu added or lost changes the count and
    // has to be reflected here.
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(w.grab().save(QDir(TestHome::outputDir()).filePath("Commands-MainWindow.png")));
}
