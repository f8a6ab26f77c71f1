#include "app/OnceOnly.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// A second process is this test program started again with a filter that runs only
// the probe below; the probe reports through its exit code.
namespace {
constexpr int kProbeSaysRunning = 3;
constexpr int kProbeSaysAlone = 4;

int runProbe()
{
    QProcess child;
    QStringList env = QProcess::systemEnvironment();
    env << "TESVARIN_SINGLE_INSTANCE_PROBE=1";
    child.setEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=SingleInstanceProbe.*"});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(10000))
        return -1;
    // The first instance must keep handling events while the probe knocks.
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (child.state() != QProcess::NotRunning)
        loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}
} // namespace

TEST(SingleInstanceProbe, AsksTheGuard)
{
    if (qEnvironmentVariableIsEmpty("TESVARIN_SINGLE_INSTANCE_PROBE"))
        GTEST_SKIP() << "runs only as the second process of the single-instance test";
    const bool running = IsAnotherInstanceRunning("Tesvarin");
    ReleaseInstanceGuard();
    std::_Exit(running ? kProbeSaysRunning : kProbeSaysAlone);
}

TEST(SingleInstance, ASecondStartEndsAndBringsTheFirstForward)
{
    TestHome home;
    int knocks = 0;
    ASSERT_FALSE(IsAnotherInstanceRunning("Tesvarin"));
    SetActivationHandler([&knocks] { ++knocks; });

    EXPECT_EQ(runProbe(), kProbeSaysRunning);
    EXPECT_TRUE(QTest::qWaitFor([&] { return knocks == 1; }, 10000));

    // The guard is named from the title with blanks as "_", so another title is another program.
    SetActivationHandler(nullptr);
    ReleaseInstanceGuard();
    EXPECT_EQ(runProbe(), kProbeSaysAlone) << "a released guard lets the next start run";
}

TEST(SingleInstance, AFirstInstanceWithoutItsWindowYetStillSendsTheSecondAway)
{
    TestHome home;
    ASSERT_FALSE(IsAnotherInstanceRunning("Tesvarin"));
    SetActivationHandler(nullptr);
    EXPECT_EQ(runProbe(), kProbeSaysRunning);
    ReleaseInstanceGuard();
}

TEST(SingleInstance, AStaleLockOfADeadProcessDoesNotBlockTheStart)
{
    TestHome home;
    // A lock file left by a process that no longer exists.
    QDir().mkpath(home.file("run"));
    QFile lock(home.file("run/Tesvarin.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("999999\nTesvarin\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    EXPECT_EQ(runProbe(), kProbeSaysAlone);
    EXPECT_EQ(InstanceGuardName("Tes var in"), "Tes_var_in");
}
