// Details of the asset grid and the pages in the real window on the sample company:
// Enter in the grid's list combos moves on, the Tasks switch survives a view change
// and a reopen, the projection marker is drawn green with its notice, and the start
// page's work panel is centred as the window is resized.
#include "SidePagesTesting.h"

#include "mainwindow/grid/uAssetGrid.h"
#include "mainwindow/uStartupFrame.h"
#include "platform/widgets/grid/GridView.h"

#include <QComboBox>
#include <QImage>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace {

// Each test builds its own data object and window and drives them through commands, focus and
// clicks, then reads the result from the widgets, the grid or the painted pixels.
class GridPageDetails : public SidePagesTest
{
protected:
    static void Choose(QComboBox* combo, const QString& caption)
    {
        const int i = combo->findText(caption);
        ASSERT_GE(i, 0) << caption.toStdString();
        combo->setCurrentIndex(i);
        // Setting the index from code does not raise activated, which Qt keeps for a choice by the
        // user, so it is emitted by hand. Nothing is waited for here: the caller waits for
        // whatever the choice sets off.
        emit combo->activated(i);
    }
};

} // namespace

TEST_F(GridPageDetails, EnterInEitherListComboMovesOnToTheNextField)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    ShowPage(w, 1);
    for (const char* name : {"cbRange", "cbRangeMulti"}) {
        auto* combo = w.AssetGrid()->findChild<QComboBox*>(name);
        ASSERT_TRUE(combo) << name;
        combo->setFocus();
        Settle();
        // The combo must hold the focus first, or the check after Enter would pass although the
        // key had moved nothing.
        ASSERT_EQ(QApplication::focusWidget(), combo) << name;
        QTest::keyClick(combo, Qt::Key_Return);
        Settle();
        EXPECT_NE(QApplication::focusWidget(), combo) << name;
        // A lost focus would also differ from the combo, so some other widget must really have
        // received it.
        EXPECT_TRUE(QApplication::focusWidget()) << name;
    }
}

TEST_F(GridPageDetails, TheTasksSwitchIsKeptAcrossAViewChangeAndAReopen)
{
    {
        // The inner block destroys the first window and data object before the second pair is
        // made, so the state found later cannot come from objects still in memory.
        TZelqData data;
        TNewMain w;
        Open(w);
        auto* slider = w.AssetGrid()->findChild<QToolButton*>("SliderTasks");
        ASSERT_TRUE(slider);
        ASSERT_TRUE(slider->isChecked());
        slider->click();
        ASSERT_FALSE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
        // Another view loaded: the switch and the column still off.
        Choose(w.AssetGrid()->cbView(), "Standard View");
        // The column is already off, so without waiting for the view's index to become 1 the
        // checks below could pass on the old view.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.LastViewIdx() == 1; }, 3000));
        EXPECT_EQ(slider->text(), "OFF Tasks");
        EXPECT_FALSE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
        // The company closed and opened again in the same run.
        w.Command("Close1")->trigger();
        Settle();
        w.SetStartupOpenNameFile(path);
        w.Command("Open1")->trigger();
        Settle();
        // The main panel in front shows that the company did open again. Otherwise the switch
        // would be read with no company behind it.
        ASSERT_EQ(w.FrontLayer(), w.MainPanel());
        EXPECT_FALSE(slider->isChecked());
        EXPECT_FALSE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
        Shot(w, "gridpage-tasks-switch-off-after-reopen");
        w.close();
        Settle();
    }
    // The next run starts with the switch as it was left.
    TZelqData data;
    TNewMain w;
    Open(w);
    auto* slider = w.AssetGrid()->findChild<QToolButton*>("SliderTasks");
    ASSERT_TRUE(slider);
    EXPECT_FALSE(slider->isChecked());
    EXPECT_EQ(slider->text(), "OFF Tasks");
    EXPECT_FALSE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
    slider->click();
    EXPECT_TRUE(w.AssetGrid()->cxGrid()->ColumnVisible("ImageTask"));
    // Switched on again, the column must come back at the front of the listing, not merely be
    // visible.
    EXPECT_EQ(w.AssetGrid()->cxGrid()->ColumnPosition("ImageTask"), 0);
}

TEST_F(GridPageDetails, AProjectionCopyShowsTheGreenMarkerWithItsNotice)
{
    // The table is emptied before the insert, so exactly one projection row exists, and both
    // statements run before the window opens the company.
    Prepare({"delete from tblProjection",
             "insert into tblProjection (INIT_DB_NAME, DATE_CREATE, SHOW_CAPTION, PROJECTION_YEAR) "
             "values ('Sample Data.ozra', '2024-05-01 10:00:00', 1, '2026-01-01')"});
    TZelqData data;
    TNewMain w;
    Open(w);
    QAction* marker = w.Command("ProjectionDBMenuItem");
    ASSERT_TRUE(marker);
    ASSERT_TRUE(marker->isVisible());
    QMenuBar* bar = w.menuBar();
    const QRect r = bar->actionGeometry(marker);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_GE(r.width(), 100);
    const QImage picture = bar->grab().toImage();
    picture.save(QDir(TestHome::outputDir()).filePath("gridpage-projection-marker.png"));
    int green = 0, white = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            // The action's rectangle is in widget units, while the grabbed picture may have more
            // pixels on a scaled screen. With a bar 1000 wide and a picture 2000 wide, x 50 reads
            // pixel 100.
            const QColor c = picture.pixelColor(x * picture.width() / bar->width(), y * picture.height() / bar->height());
            if (c == QColor(0, 128, 0))
                ++green;
            else if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
                ++white;
        }
    // Only exact green counts, so blended letter edges fall in neither tally. A marker of 120 by
    // 20 has an area of 2400 and needs over 1200 green pixels.
    const int area = r.width() * r.height();
    EXPECT_GT(green, area / 2) << green << " of " << area;
    EXPECT_GT(white, 20) << "no notice drawn";
}

TEST_F(GridPageDetails, TheStartPagesWorkPanelIsCentredInTheWindow)
{
    TZelqData data;
    TNewMain w;
    w.resize(1600, 1100);
    w.show();
    QApplication::setActiveWindow(&w);
    Settle();
    TStartupFrame* start = w.StartupFrame1();
    ASSERT_TRUE(start && start->isVisible());
    auto* work = start->findChild<QWidget*>("pnlWork");
    ASSERT_TRUE(work);
    struct Case { int width, height; };
    for (const Case c : {Case{1600, 1100}, Case{1300, 900}, Case{900, 500}}) {
        w.resize(c.width, c.height);
        Settle();
        // The sizes are read back after the resize, not taken from the case, since the layout
        // decides what the start page really gets.
        const int W = start->width(), H = start->height();
        const int pw = work->width(), ph = work->height();
        EXPECT_LE(pw, W) << c.width;
        EXPECT_LE(ph, H) << c.height;
        const int left = pw >= W ? 0 : int(std::lround(W / 2.0 - pw / 2.0));
        // The panel sits a tenth of its height above the middle, but never above the top edge.
        // With H 800 and ph 400 the top is 400 - 200 - 40 = 160; with H 420 it would be -30 and
        // becomes 0.
        const int top = ph >= H ? 0 : qMax(0, int(std::lround(H / 2.0 - ph / 2.0 - ph / 10.0)));
        EXPECT_EQ(work->x(), left) << c.width << "x" << c.height;
        EXPECT_EQ(work->y(), top) << c.width << "x" << c.height;
    }
    // Back at the large size both offsets must be above zero, so a panel stuck in the corner after
    // the small window would show.
    w.resize(1600, 1100);
    Settle();
    EXPECT_GT(work->x(), 0);
    EXPECT_GT(work->y(), 0);
    Shot(w, "gridpage-start-page-centred");
}
