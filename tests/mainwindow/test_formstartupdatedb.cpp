// The upgrade progress window: its caption, size and the activity bar that runs while it
// is shown.
#include "store/dialogs/uFormStartUpdateDB.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

TEST(FormStartUpdateDB, ShowsActivityWhileShown)
{
    TFormStartUpdateDB f;
    EXPECT_EQ(f.windowTitle(), "Please do not interrupt the database update process!!!");
    EXPECT_EQ(f.size(), QSize(794, 168));
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_NE(f.findChild<QLabel*>("lblUpdate"), nullptr);
    EXPECT_EQ(f.findChild<QLabel*>("lblUpdate")->text(), "Update Database");
    EXPECT_EQ(f.Timer()->interval(), 100);
    EXPECT_FALSE(f.Timer()->isActive());

    f.ProgressBar()->setValue(57);
    f.show();
    EXPECT_FALSE(f.isModal());
    EXPECT_EQ(f.ProgressBar()->value(), 0);
    EXPECT_TRUE(f.Timer()->isActive());
    f.close();
    EXPECT_FALSE(f.Timer()->isActive());
}

TEST(FormStartUpdateDB, BarWrapsAfterAHundred)
{
    TFormStartUpdateDB f;
    f.ProgressBar()->setValue(0);
    for (int i = 0; i < 100; ++i)
        f.TimerTick();
    EXPECT_EQ(f.ProgressBar()->value(), 100);
    f.TimerTick();
    EXPECT_EQ(f.ProgressBar()->value(), 0);
}
