// The program's application object: an error that leaves an event handler uncaught is
// written to the trace and shown as an error message, and the program goes on. The test
// program starts itself again as a child that owns the program's own application object.
#include "app/uErrors.h"
#include "mainwindow/uApplication.h"
#include "platform/data/DataTypes.h"
#include "store/Logs.h"
#include "store/dialogs/uMessageDialogs.h"
#include "store/uAppData.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace {

const char* const kLogVariable = "TESVARIN_APPLICATION_CHILD_LOG";

// Runs in the child started by AnErrorOutOfAnEventHandlerIsTracedAndShownAndTheProgramGoesOn:
// handlers throw, each from another kind of event; every message box that comes up is
// written to standard output and closed as a user closes it.
TEST(ApplicationChild, HandlersThrow)
{
    const QString logs = qEnvironmentVariable(kLogVariable);
    if (logs.isEmpty())
        GTEST_SKIP() << "only run as the child of the application error test";
    ASSERT_TRUE(dynamic_cast<TApplication*>(QCoreApplication::instance()));
    SetLogFolder(logs);
    TZelqData data;
    data.SetEnableLog(true);
    TGuiMessageService dialogs;
    TMessageService* previous = SetMessageService(&dialogs);

    int boxes = 0;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (++boxes == 1)
            box->grab().save(QDir(TestHome::outputDir()).filePath("application-error.png"));
        std::printf("BOX icon=%d text=%s\n", int(box->icon()), box->text().toUtf8().constData());
        std::fflush(stdout);
        box->accept();
    });
    answer.start();

    // A click whose handler fails: the mouse event is delivered by the application object.
    QPushButton button("Open");
    QObject::connect(&button, &QPushButton::clicked,
                     [] { throw EAppError(QStringLiteral("The company file cannot be read.")); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    std::printf("AFTER CLICK\n");

    // Timers in the event loop: an engine error, a plain one, an abort (the user has been
    // told already), an error of no known kind; then the loop ends as it should.
    QEventLoop loop;
    QTimer::singleShot(0, [] { throw tdb::EngineError(5, QStringLiteral("database is locked"), 5); });
    QTimer::singleShot(0, [] { throw std::runtime_error("disk full"); });
    QTimer::singleShot(0, [] { tdb::Abort(); });
    QTimer::singleShot(0, [] { throw 42; });
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("LOOP ENDED\n");
    std::fflush(stdout);
    SetMessageService(previous);
}

TEST(Application, AnErrorOutOfAnEventHandlerIsTracedAndShownAndTheProgramGoesOn)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TESVARIN_TEST_APPLICATION", "TApplication");
    env.insert(kLogVariable, logs.path());
    env.insert("TESVARIN_HOME", logs.filePath("home"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ApplicationChild.HandlersThrow"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

    // Each error as one error box with its own text (a box's own loop lets the next timer
    // in, so they close in the other order); the abort shows nothing; the click and the
    // loop both go on.
    QStringList shown;
    for (const QString& line : out.split('\n'))
        if (line.startsWith("BOX "))
            shown << line;
    const QString error = QStringLiteral("BOX icon=%1 text=").arg(int(QMessageBox::Critical));
    shown.sort();
    QStringList expected{error + "The company file cannot be read.", error + "database is locked", error + "disk full",
                         error + "An unexpected error occurred."};
    expected.sort();
    EXPECT_EQ(shown.join('\n').toStdString(), expected.join('\n').toStdString()) << out.toStdString();
    EXPECT_LT(out.indexOf(error + "The company file"), out.indexOf("AFTER CLICK"));
    EXPECT_TRUE(out.contains("LOOP ENDED"));

    // And each in the trace, the abort not.
    QFile log(QDir(logs.path()).filePath("OZRALog.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString trace = QString::fromUtf8(log.readAll());
    for (const char* text : {"The company file cannot be read.", "database is locked", "disk full",
                             "An unexpected error occurred."})
        EXPECT_TRUE(trace.contains(QStringLiteral("TApplication ERROR : ") + QLatin1String(text))) << text;
    EXPECT_FALSE(trace.contains("Operation aborted")) << trace.toStdString();
    EXPECT_EQ(trace.count("TApplication ERROR : "), 4) << trace.toStdString();
}

} // namespace
