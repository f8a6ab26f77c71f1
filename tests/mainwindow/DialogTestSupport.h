#pragma once
// What the company-dialog tests share: a dialog brought up as the user sees it and its picture.
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

inline void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

inline void ShowActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    Settle();
}

// Leaves the window's picture in the test output folder.
inline void Screenshot(QWidget& w, const QString& name)
{
    const QString png = QDir(TestHome::outputDir()).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(w.grab().save(png)) << png.toStdString();
}
