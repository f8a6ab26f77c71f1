// The built program itself: a second start hands over to the first and ends; the first one
// runs on, opens the sample company and closes cleanly with its trace banners.
#include <QDir>
#include "platform/shell/uFolders.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Starts the built program as a process of its own and judges it from outside, by its exit code,
// its log and the files it leaves. The environment made here gives it a temporary home and no
// visible window, so starts that share a home meet as first and second instance, and separate
// homes do not disturb each other. Both tests switch logging on in the settings file before the
// program starts, since the banners are read from the log after it has ended. Readiness is seen by
// polling for files, with a time limit so that a failed start cannot hang the test.
QProcessEnvironment ProgramEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESVARIN_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

TEST(Program, ASecondStartEndsAtOnceAndTheFirstRunsOnAndClosesWithItsBanners)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(home.filePath("config/Quorvane"));
        QFile ini(home.filePath("config/Quorvane/Tesvarin.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Text));
        // The temporary stream flushes at the end of this statement and the file closes with the
        // block, so the settings are complete before the program reads them.
        QTextStream(&ini) << "[Options]\nEnableLog=1\n";
    }

    QProcess first;
    QProcessEnvironment env = ProgramEnvironment(home.path());
    env.insert("TESVARIN_SCREENSHOT", home.filePath("first.png"));
    // The delay has to outlast the whole second start, because the first instance must still be
    // running when that one is checked.
    env.insert("TESVARIN_SCREENSHOT_DELAY", "6000"); // then it closes as the user would
    first.setProcessEnvironment(env);
    first.start(TESVARIN_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted(10000));

    // Wait for the first instance to hold its guard and listen.
    QElapsedTimer waited;
    waited.start();
    // Sockets are listed only with QDir::System, and Hidden brings in names that begin with a dot.
    // The loop goes on until two entries are there or 20 seconds have passed.
    while (QDir(home.filePath("run")).entryList(QDir::Files | QDir::System | QDir::Hidden).size() < 2 &&
           waited.elapsed() < 20000)
        QThread::msleep(50);
    // The files can appear shortly before the first instance is ready to answer, hence the extra
    // half second.
    QThread::msleep(500);

    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(home.path()));
    second.start(TESVARIN_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second start must end by itself";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first instance runs on";

    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(home.filePath("first.png")));

    QFile log(home.filePath("Logs/OZRALog.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(log.readAll());
    // Both processes share one home and so one log; a second banner would mean that the second
    // start got too far.
    EXPECT_EQ(text.count(" START PROGRAM "), 1) << "the second start writes nothing";
    EXPECT_EQ(text.count(" CLOSE PROGRAM "), 1);
    EXPECT_LT(text.indexOf(" START PROGRAM "), text.indexOf(" CLOSE PROGRAM "));
}

// Ended by the system (a desktop logging out): the company is closed as Exit closes it, so
// its lock file goes and the close banner is written.
TEST(Program, TermAndHangUpCloseTheCompanyAsExitDoes)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString company = home.filePath("Sample data.ozra");
        // A copy is opened, so the sample file that belongs to the build stays as it is.
        ASSERT_TRUE(QFile::copy(QDir(BuiltDataFolder()).filePath("Sample Data.ozra"), company));
        // QFile::copy takes the permissions along, and the source may be read-only, so writing is
        // allowed explicitly.
        QFile(company).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        {
            QDir().mkpath(home.filePath("config/Quorvane"));
            QFile ini(home.filePath("config/Quorvane/Tesvarin.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Text));
            QTextStream(&ini) << "[Options]\nEnableLog=1\n";
        }
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(home.path()));
        program.start(TESVARIN_PROGRAM, {company});
        ASSERT_TRUE(program.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        // The lock file shows that the company is open. The loop also ends when time runs out, so
        // the file is checked once more below.
        while (!QFile::exists(company + ".lck") && waited.elapsed() < 30000)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(company + ".lck")) << "the company was opened";
        // Gives the program time to finish opening before the signal arrives.
        QThread::msleep(1000);
        ::kill(pid_t(program.processId()), sig);
        ASSERT_TRUE(program.waitForFinished(30000));
        // A process killed by an unhandled signal is reported as CrashExit, so NormalExit shows
        // that the signal was turned into an orderly close.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(company + ".lck"));
        QFile log(home.filePath("Logs/OZRALog.log"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_EQ(text.count(" CLOSE PROGRAM "), 1);
        // The trace of the ordinary close command, which shows that the signal took the same path
        // as Exit.
        EXPECT_TRUE(text.contains("TNewMain.Close1Click CloseDB BEGIN"));
    }
}

} // namespace
