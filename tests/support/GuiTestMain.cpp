#include <QApplication>
#include <gtest/gtest.h>

#include "mainwindow/uApplication.h"
#include "platform/report/Faces.h"

#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test that starts this program again as its child may ask for the program's own
    // application object, whose error handling it then tries.
    std::unique_ptr<QApplication> app;
    if (qEnvironmentVariable("TESVARIN_TEST_APPLICATION") == QLatin1String("TApplication"))
        app = std::make_unique<TApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    // Pages are measured and drawn in the program's own faces, as in the program.
    rep::LoadReportFaces();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
