#include <QGuiApplication>
#include <gtest/gtest.h>

#include "platform/report/Faces.h"

// Headless tests that paint (fonts need a GUI application; no widgets).
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Pages are measured and drawn in the program's own faces, as in the program.
    rep::LoadReportFaces();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
