#include <QApplication>
#include <gtest/gtest.h>

#include "platform/report/Faces.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Pages are measured and drawn in the program's own faces, as in the program.
    rep::LoadReportFaces();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
