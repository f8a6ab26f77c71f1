// The upgrade progress window: its caption, size and the activity bar that runs while it
// is shown.
#include "store/dialogs/uFormStartUpdateDB.h"

#include "store/uDialogRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

// Checks the progress window directly and through the dialog registry: showing it resets the bar
// and starts the 100 ms timer, closing it stops the timer, and a tick on a full bar starts it
// again from 0.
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

    // A value other than 0 beforehand, so that the 0 read after show() proves a reset.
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
    // Ticks are called by hand, so no event loop is needed: 100 calls take the bar from 0 to 100,
    // and the 101st gives 0.
    for (int i = 0; i < 100; ++i)
        f.TimerTick();
    EXPECT_EQ(f.ProgressBar()->value(), 100);
    f.TimerTick();
    EXPECT_EQ(f.ProgressBar()->value(), 0);
}

TEST(FormStartUpdateDB, RegistryShowsAndClosesTheWindow)
{
    RegisterFormStartUpdateDB(nullptr);
    ASSERT_TRUE(Dialogs().UpgradeProgress);
    Dialogs().UpgradeProgress(true);
    TFormStartUpdateDB* shown = nullptr;
    // The window is looked up among the top-level widgets; the visibility test passes over hidden
    // instances.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TFormStartUpdateDB*>(w); f && f->isVisible())
            shown = f;
    ASSERT_NE(shown, nullptr);
    Dialogs().UpgradeProgress(false);
    EXPECT_FALSE(shown->isVisible());
    // The registry outlives this test, so the handler is cleared before its window is deleted.
    Dialogs().UpgradeProgress = {};
    delete shown;
}
