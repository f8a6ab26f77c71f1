#include "app/uAppProps.h"
#include "mainwindow/uNewMain.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
    }
    void TearDown() override
    {
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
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
    QString log()
    {
        QFile f(LogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TestHome home;
    ScriptedMessages messages;
};

} // namespace

TEST_F(MainWindow, NeedsTheDataModule)
{
    try {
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
        TZelqData data;
        {
            TNewMain w;
            EXPECT_EQ(&Host(), static_cast<TMainHost*>(&w));
            EXPECT_EQ(w.windowTitle(), "Tesvarin");
            EXPECT_TRUE(data.vEnableLog);
            EXPECT_TRUE(QFileInfo(home.file("Documents/Tesvarin/Application Data")).isDir());
            EXPECT_EQ(iniValue("RBuilder/GroupDialog/FormWidth"), "500");
            EXPECT_TRUE(log().contains(" START PROGRAM "));
            EXPECT_FALSE(log().contains(" CLOSE PROGRAM "));

            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            w.close();
            EXPECT_EQ(AppState, asClosingProgram);
            EXPECT_EQ(iniValue("Options/EnableLog"), "1");
            EXPECT_FALSE(iniValue("WindowPosition/Width").isEmpty());
        }
        EXPECT_FALSE(Host().Exists());
    }
    const QString text = log();
    EXPECT_TRUE(text.contains(": Version OS: "));
    EXPECT_TRUE(text.contains(": TNewMain.FormDestroy BEGIN\r\n\r\n"));
    EXPECT_TRUE(text.contains(": TNewMain.FormDestroy END\r\n\r\n"));
    EXPECT_LT(text.indexOf(" START PROGRAM "), text.indexOf(" CLOSE PROGRAM "));
    const QString closeLine =
        "////////////////////////////// CLOSE PROGRAM ////////////////////////////////////////";
    QStringList entries = text.split("\r\n\r\n", Qt::SkipEmptyParts);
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

    struct Step { int value; bool visible; };
    for (const Step& s : {Step{0, true}, Step{55, true}, Step{100, true}, Step{-1, false}, Step{101, false},
                          Step{40, true}}) {
        w.SetProgress(s.value);
        EXPECT_EQ(w.RzProgressBar1()->isVisible(), s.visible) << s.value;
        if (s.visible) {
            EXPECT_EQ(w.RzProgressBar1()->value(), s.value);
        }
    }
    w.SetProgressTotalParts(4);
    w.IncProgressPartsByOne();
    w.IncProgressPartsByOne();
    EXPECT_EQ(w.RzProgressBar1()->value(), 2);
    EXPECT_EQ(w.RzProgressBar1()->maximum(), 4);

    // While the program closes the status line is left alone.
    AppState = asClosingProgram;
    w.DisplayStatus("too late");
    EXPECT_EQ(w.StatusText(), "");

    w.DisplayStatus("");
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
    w.BringToFront();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, RestoresTheSavedPlacement)
{
    writeIni("WindowPosition/Width", "900");
    writeIni("WindowPosition/Height", "650");
    TZelqData data;
    TNewMain w;
    EXPECT_EQ(w.size(), QSize(900, 650));
}

TEST_F(MainWindow, ALogFolderThatCannotBeWrittenIsToldAndTheProgramStillStarts)
{
    writeIni("Options/EnableLog", "1");
    SetLogFolder(home.file("missing/Logs"));
    TZelqData data;
    TNewMain w;
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].flags & 0xF0, 16);
    EXPECT_TRUE(messages.Shown()[0].text.contains("missing/Logs"));
    EXPECT_EQ(w.windowTitle(), "Tesvarin");
    data.vEnableLog = false; // so the close banner does not fail as well
}
