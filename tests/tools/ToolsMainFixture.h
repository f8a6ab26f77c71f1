#pragma once
// The real main window over a copy of the sample company, for the tool windows that
// the main window's commands open (quick add, templates, mass edit).
#include "app/uAppProps.h"
#include "mainwindow/uNewMain.h"
#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"
#include "support/SampleCompany.h"
#include "support/ModalDialogs.h"
#include "support/ScriptedMessages.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A window's picture in the test output folder.
inline void ToolShot(QWidget& widget, const QString& name)
{
    EXPECT_TRUE(widget.grab().save(QDir(TestHome::outputDir()).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

class ToolsMain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppState = asStarting;
        InitLogFolder();
        CreateAppProps();
        ResetMessageRoutine();
        path = CopyShippedSample(home, "Tools.ozra");
        ASSERT_FALSE(path.isEmpty());
    }
    void TearDown() override
    {
        if (w) {
            w->close();
            w.reset();
        }
        data.reset();
        FreeAppProps();
        SetLogFolder(QString());
        AppState = asStarting;
    }
    // Statements run on the file before the window opens it.
    void prepare(const QStringList& statements)
    {
        tdb::Database db;
        db.Open(path);
        tdb::Transaction tx(db);
        for (const QString& s : statements)
            db.Execute(s);
        tx.Commit();
    }
    QVariant stored(const QString& sql, const tdb::Params& params = {})
    {
        tdb::Database db;
        db.Open(path);
        return db.ScalarValue(sql, params);
    }
    // The suffixes of the books the company keeps, in book order.
    QStringList keptBooks()
    {
        QStringList kept;
        for (const char* x : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
            if (stored(QString("select OPT_BK_%1 from tblClient").arg(x)).toBool())
                kept << x;
        return kept;
    }
    std::vector<QVariantList> rows(const QString& sql, const tdb::Params& params = {})
    {
        tdb::Database db;
        db.Open(path);
        return db.Rows(sql, params);
    }
    void start()
    {
        data = std::make_unique<TZelqData>();
        w = std::make_unique<TNewMain>();
        w->resize(1280, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        w->SetStartupOpenNameFile(path);
        w->Command("Open1")->trigger();
        ASSERT_EQ(w->FrontLayer(), w->MainPanel()) << messages.Texts().join("\n").toStdString();
        messages.Clear();
    }
    // Acts on the next modal window once it is up (the command that opens it runs meanwhile),
    // made the active window first.
    static void OnModal(std::function<void(QWidget&)> act)
    {
        ::OnModal([act](QWidget& modal) {
            // Focus moves (and the editors' exits) need the window active.
            for (int i = 0; i < 100 && QApplication::activeWindow() != &modal; ++i) {
                modal.activateWindow();
                QTest::qWait(10);
            }
            if (QApplication::activeWindow() != &modal)
                ADD_FAILURE() << "the modal window did not become active";
            act(modal);
        });
    }
    static void shot(QWidget& widget, const QString& name) { ToolShot(widget, name); }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    tdb::Table& assets() { return data->absTblAssets; }

    TestHome home;
    ScriptedMessages messages;
    QString path;
    std::unique_ptr<TZelqData> data;
    std::unique_ptr<TNewMain> w;
};
