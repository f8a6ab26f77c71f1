#pragma once
// A company file opened as the program opens it, for the tool windows' tests.
#include "store/AppDataFixture.h"
#include "support/ScriptedShell.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

class ToolsTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        AppProps()->AppPath = home.file("Tesvarin");
        QDir().mkpath(AppProps()->AppPath);
        OpenCompany(NewCompany());
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static void Screenshot(QWidget& w, const QString& name)
    {
        const QString png = QDir(TestHome::outputDir()).filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(w.grab().save(png)) << png.toStdString();
    }

    ScriptedShell shell;
};
