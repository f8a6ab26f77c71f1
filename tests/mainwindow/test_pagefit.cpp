// Every page of the main window, shown by a click on its tab at the window's default size
// (and at a common screen size), shows its buttons whole: none cut by the window's edge or
// squeezed below its text. Each page leaves a picture in the test output folder.
#include "SidePagesTesting.h"

#include "reports/uReportControls.h"
#include "reports/uReportSetup.h"
#include "support/ModalDialogs.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

class PageFit : public SidePagesTest
{
protected:
    // The buttons of the shown page that do not show their text whole, with the reason.
    static QStringList Clipped(TNewMain& w, QWidget* page)
    {
        QStringList out;
        const QRect window = w.rect();
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(&w) || b->text().isEmpty())
                continue;
            // A button that shows its icon alone shows no text to cut.
            if (auto* tool = qobject_cast<QToolButton*>(b); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly &&
                                                           !tool->icon().isNull())
                continue;
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            const int needed = b->fontMetrics().horizontalAdvance(text);
            const QRect inWindow(b->mapTo(&w, QPoint(0, 0)), b->size());
            const QRect seen = b->visibleRegion().boundingRect();
            if (!window.contains(inWindow) || seen.width() < b->width())
                out << QStringLiteral("%1 \"%2\" cut by the edge").arg(b->objectName(), text);
            else if (b->width() < needed + 4)
                out << QStringLiteral("%1 \"%2\" %3 wide for a text of %4").arg(b->objectName(), text).arg(b->width()).arg(needed);
        }
        return out;
    }
};

TEST_F(PageFit, EveryPageShowsItsButtonsWholeAtTheDefaultSize)
{
    TZelqData data;
    TNewMain w;
    // The window as it first opens: no size of its own asked for.
    w.show();
    QApplication::setActiveWindow(&w);
    w.SetStartupOpenNameFile(path);
    w.Command("Open1")->trigger();
    ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
    Settle();
    const QSize defaultSize = w.size();
    for (const QSize size : {defaultSize, QSize(1440, 900)}) {
        w.resize(size);
        Settle();
        QTabBar* tabs = w.pcMain()->tabBar();
        for (int i = 0; i < w.pcMain()->count(); ++i) {
            if (!w.pcMain()->isTabEnabled(i) || !tabs->isTabVisible(i))
                continue;
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
            Settle();
            ASSERT_EQ(w.pcMain()->currentIndex(), i);
            const QString name = QStringLiteral("pagefit-%1x%2-%3").arg(size.width()).arg(size.height()).arg(i);
            Shot(w, name);
            EXPECT_EQ(Clipped(w, w.pcMain()->currentWidget()).join("\n").toStdString(), "")
                << tabs->tabText(i).toStdString() << " at " << size.width() << "x" << size.height();
        }
    }
}

} // namespace

namespace {

// The expand commands read "Expand All", in the grid's menu and on the CIP page.
TEST_F(PageFit, TheExpandCommandsAreSpelledRight)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    // Pages are built when first shown: each is shown as a click on its tab shows it.
    for (int page = 0; page < w.pcMain()->count(); ++page)
        w.pcMain()->setCurrentIndex(page);
    w.pcMain()->setCurrentIndex(1);
    QStringList expand, misspelt;
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->text() == "Expand All")
            expand << a->text();
        if (a->text().contains("Exapand"))
            misspelt << a->text();
    }
    EXPECT_GE(expand.size(), 2);
    EXPECT_TRUE(misspelt.isEmpty()) << misspelt.join(", ").toStdString();
}

// The report options dialog keeps a value history only for a field chosen: going back to
// "None" saves none for the field chosen before.
TEST_F(PageFit, GoingBackToNoneInTheReportOptionsKeepsNoHistory)
{
    // A company calculated and up to date: the report runs without asking.
    Prepare({"delete from tblReportFilterMultiHistory", "update tblClient set CALCYR1 = '2024-01-01', RECALC = 0"});
    TZelqData data;
    TNewMain w;
    Open(w);
    bool checked = false;
    OnModal([&](QWidget& dialog) {
        auto* setup = dynamic_cast<TfrmReportSetup*>(&dialog);
        ASSERT_TRUE(setup);
        const int group = setup->cbRangeMulti->findText("Group");
        ASSERT_GT(group, 0);
        setup->cbRangeMulti->setCurrentIndex(group);
        setup->cbRangeMultiSelEndOk(true);
        if (setup->cbMultiSel->Count() > 0) {
            setup->cbMultiSel->SetChecked(0, true);
            checked = true;
        }
        setup->cbRangeMulti->setCurrentIndex(0);
        setup->cbRangeMultiSelEndOk(true);
        setup->reject();
    });
    w.Command("NetBookValue1")->trigger();
    Settle();
    ASSERT_TRUE(checked) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(Sql("select count(*) from tblReportFilterMultiHistory").toInt(), 0);
}

} // namespace
