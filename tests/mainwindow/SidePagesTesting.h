#pragma once
// What the side-page tests share: the main window on a copy of the sample company, the
// company file's rows read back, a page brought to the front and its picture.
#include "app/uAppProps.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <gtest/gtest.h>

class SidePagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        path = CopyShippedSample(home, "Side.ozra");
        ASSERT_FALSE(path.isEmpty());
    }
    void TearDown() override
    {
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // Statements on the company file while it is closed.
    void Prepare(const QStringList& statements)
    {
        tdb::Database db;
        db.Open(path);
        for (const QString& s : statements)
            db.Execute(s);
    }
    void Open(TNewMain& w)
    {
        w.resize(1200, 760);
        w.show();
        QApplication::setActiveWindow(&w);
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static void ShowPage(TNewMain& w, int index)
    {
        ASSERT_TRUE(w.pcMain()->isTabEnabled(index)) << index;
        w.SetActivePageIndex(index);
        Settle();
    }
    QVariant Sql(const QString& sql, const QVariantList& values = {})
    {
        return ZelqData()->absCompanyDB.ScalarValue(sql, tdb::Params::Positional(values));
    }
    static void Shot(QWidget& w, const QString& name)
    {
        EXPECT_TRUE(w.grab().save(QDir(TestHome::outputDir()).filePath(name + QStringLiteral(".png"))));
    }
    // A file of the test's home holding the text (UTF-8); its path.
    QString WriteFile(const QString& name, const QString& text)
    {
        const QString file = home.file(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return file;
    }
    // The first asset of the sample company, by ID.
    QString FirstAsset() { return Sql("select ASSET_ID from tblAssets order by ASSET_ID limit 1").toString(); }

    TestHome home;
    ScriptedMessages messages;
    QString path;
};
