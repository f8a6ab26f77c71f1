// The main window builds its asset and side pages when they are first shown. A page built
// late must come out as the page the window built with itself: the same widgets with the
// same fonts, enabling, visibility, texts and values, whatever happened before it was shown.
#include "SidePagesTesting.h"

#include "mainwindow/grid/uAssetGrid.h"
#include "platform/widgets/grid/GridView.h"
#include "mainwindow/uStartupFrame.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <QToolButton>

#include <functional>

namespace {

// Every widget under a page, by its place, with what the user meets of it (where it stands
// and its size among it).
void StatesOf(QWidget* w, const QString& at, QWidget* sheet, QStringList& out)
{
    const QRect g = w->geometry();
    QString line = QStringLiteral("%1 | font %2 | %3 | %4 | %5,%6 %7x%8")
                       .arg(at, w->font().toString(), w->isEnabled() ? "enabled" : "disabled",
                            w->isVisibleTo(sheet) ? "shown" : "hidden")
                       .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    if (auto* l = qobject_cast<QLabel*>(w))
        line += " | " + l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        line += QStringLiteral(" | %1 | %2").arg(e->text(), e->isReadOnly() ? "read-only" : "editable");
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        line += QStringLiteral(" | %1 | [%2]").arg(c->currentText(), items.join(", "));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
        line += QStringLiteral(" | %1 | %2").arg(b->text(), b->isChecked() ? "checked" : "unchecked");
    out << line;
    QHash<QString, int> rank;
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) {
            const QString name = QString("%1:%2").arg(child->metaObject()->className(), child->objectName());
            StatesOf(child, QString("%1/%2#%3").arg(at, name).arg(rank[name]++), sheet, out);
        }
}

struct Scenario
{
    const char* name;
    std::function<void(TNewMain&)> steps;
    QList<int> pages;   // the pages compared
    bool atStart = false;   // the company named on the command line
};

void ClickTab(TNewMain& w, int index)
{
    QTabBar* tabs = w.pcMain()->tabBar();
    ASSERT_TRUE(w.pcMain()->isTabEnabled(index)) << index;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_EQ(w.pcMain()->currentIndex(), index);
}

void Click(TNewMain& w, const char* button)
{
    auto* b = w.pnlNav()->findChild<QToolButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    b->click();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class LatePages : public SidePagesTest
{
protected:
    void TearDown() override
    {
        TNewMain::BuildPagesWithWindow = false;
        TStartupFrame::BuildWithPage = false;
        SidePagesTest::TearDown();
    }
    // The pages' states after the steps, in a window that builds its pages with itself or
    // when they are shown, on a copy of the sample company of its own.
    QStringList Run(const Scenario& s, bool atOnce, const QString& file)
    {
        path = file;
        TNewMain::BuildPagesWithWindow = atOnce;
        TZelqData data;
        TNewMain w;
        TNewMain::BuildPagesWithWindow = false;
        EXPECT_EQ(w.AssetRecordBuilt(), atOnce);
        if (s.atStart) {
            // Named on the command line: opened as soon as the window is shown.
            w.CommandLineArgs = {path};
            w.resize(1200, 760);
            w.show();
            QApplication::setActiveWindow(&w);
            for (int i = 0; i < 200 && w.FrontLayer() != w.MainPanel(); ++i)
                QTest::qWait(5);
            EXPECT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
            Settle();
        } else {
            Open(w);
        }
        s.steps(w);
        QStringList out;
        for (int page : s.pages) {
            QWidget* sheet = w.pcMain()->widget(page);
            StatesOf(sheet, QString::number(page), sheet, out);
        }
        // Nothing is left pending for the close.
        if (w.IsSaveEnabled())
            w.PressCancel();
        w.SetActivePageIndex(1);
        return out;
    }
};

TEST_F(LatePages, APageBuiltWhenFirstShownIsThePageBuiltWithTheWindow)
{
    const QList<Scenario> scenarios = {
        {"each page shown in turn",
         [](TNewMain& w) {
             for (int page = 2; page <= 7; ++page)
                 ClickTab(w, page);
             ClickTab(w, 1);
         },
         {2, 3, 4, 5, 6, 7}},
        {"the last asset, then its pages",
         [](TNewMain& w) {
             Click(w, "btnLast");
             for (int page : {3, 2, 4, 6, 5})
                 ClickTab(w, page);
         },
         {2, 3, 4, 5, 6}},
        {"a new blank asset from the listing",
         [](TNewMain& w) {
             QAction* blank = w.pnlNav()->findChild<QAction*>("NewBlankAsset1");
             ASSERT_NE(blank, nullptr);
             blank->trigger();
             for (int i = 0; i < 5; ++i)
                 QApplication::processEvents();
             ASSERT_EQ(w.pcMain()->currentIndex(), 2);
             ClickTab(w, 3);
             ClickTab(w, 4);
         },
         {2, 3, 4}},
        {"the CIP page first",
         [](TNewMain& w) {
             ClickTab(w, 7);
             ClickTab(w, 2);
         },
         {2, 7}},
        {"the company opened at the start, then the Multi-Book page",
         [](TNewMain& w) {
             ClickTab(w, 3);
             ClickTab(w, 2);
         },
         {2, 3, 4},
         true},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const QString atOnceFile = CopyShippedSample(home, QString("AtOnce-%1.ozra").arg(&s - scenarios.data()));
        const QString lateFile = CopyShippedSample(home, QString("Late-%1.ozra").arg(&s - scenarios.data()));
        ASSERT_FALSE(atOnceFile.isEmpty());
        ASSERT_FALSE(lateFile.isEmpty());
        const QStringList atOnce = Run(s, true, atOnceFile);
        const QStringList late = Run(s, false, lateFile);
        ASSERT_GT(atOnce.size(), 100);
        EXPECT_EQ(late.size(), atOnce.size());
        for (int i = 0; i < std::min(late.size(), atOnce.size()); ++i)
            ASSERT_EQ(late[i].toStdString(), atOnce[i].toStdString()) << "line " << i + 1;
    }
}

// Pages nobody has shown are not built; code that needs one builds it as its tab would.
TEST_F(LatePages, PagesAreBuiltWhenShownOrNeeded)
{
    TZelqData data;
    TNewMain w;
    EXPECT_FALSE(w.AssetRecordBuilt());
    Open(w);
    EXPECT_FALSE(w.AssetRecordBuilt());
    for (int page : {2, 3, 4, 5, 6, 7})
        EXPECT_EQ(w.pcMain()->widget(page)->findChildren<QWidget*>().size(), 0) << page;
    ClickTab(w, 6);
    EXPECT_GT(w.pcMain()->widget(6)->findChildren<QWidget*>().size(), 0);
    EXPECT_FALSE(w.AssetRecordBuilt());
    // The record rules read an editor of the asset pages: the pages are built for it.
    w.EditorText("btnEditTaxClass");
    EXPECT_TRUE(w.AssetRecordBuilt());
    EXPECT_GT(w.pcMain()->widget(3)->findChildren<QWidget*>().size(), 0);
    ClickTab(w, 1);
}

} // namespace

namespace {

// The start page as the user meets it: its widgets' states, and the recent files' rows.
QStringList StartPageStates(TNewMain& w)
{
    TStartupFrame* page = w.StartupFrame1();
    QStringList out;
    StatesOf(page, QStringLiteral("start"), page, out);
    QTreeWidget* list = page->FilesListView();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        for (int c = 0; c < 2; ++c)
            out << QStringLiteral("row %1.%2 | %3 | %4 | %5 | width %6")
                       .arg(i).arg(c)
                       .arg(item->text(c), item->toolTip(c), item->background(c).color().name())
                       .arg(list->columnWidth(c));
    }
    out << QStringLiteral("ReOpen %1 | %2").arg(w.ReOpenMenu()->actions().size()).arg(w.ReOpenMenu()->menuAction()->isEnabled());
    return out;
}

} // namespace

// The start page's controls are built when it first comes on screen: a company opened at the
// start never shows it, and the page shown later is the page built with the window.
TEST_F(LatePages, TheStartPageBuiltWhenFirstShownIsThePageBuiltWithTheWindow)
{
    struct Case
    {
        const char* name;
        bool atStart;   // the company named on the command line, then closed
    };
    for (const Case c : {Case{"a company opened at the start, then closed", true}, Case{"no company at the start", false}}) {
        SCOPED_TRACE(c.name);
        QStringList states[2];
        // Both windows list the same recent files.
        path = CopyShippedSample(home, QString("Start-%1.ozra").arg(int(c.atStart)));
        for (const bool atOnce : {true, false}) {
            TStartupFrame::BuildWithPage = atOnce;
            TZelqData data;
            TNewMain w;
            TStartupFrame::BuildWithPage = false;
            if (c.atStart)
                w.CommandLineArgs = {path};
            w.resize(1200, 760);
            w.show();
            QApplication::setActiveWindow(&w);
            if (c.atStart) {
                for (int i = 0; i < 200 && w.FrontLayer() != w.MainPanel(); ++i)
                    QTest::qWait(5);
                ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << messages.Texts().join("\n").toStdString();
                Settle();
                // The grid is painted, and the start page has no control yet.
                if (!atOnce)
                    EXPECT_EQ(w.StartupFrame1()->findChildren<QWidget*>().size(), 0);
                w.Command("Close1")->trigger();
                ASSERT_EQ(w.FrontLayer(), w.RzSplashPanel());
            }
            Settle();
            EXPECT_GT(w.StartupFrame1()->findChildren<QWidget*>().size(), 20);
            states[atOnce ? 0 : 1] = StartPageStates(w);
            if (c.atStart)
                EXPECT_TRUE(states[atOnce ? 0 : 1].join("\n").contains(QFileInfo(path).fileName()));
        }
        ASSERT_GT(states[0].size(), 40);
        EXPECT_EQ(states[1].size(), states[0].size());
        for (int i = 0; i < std::min(states[0].size(), states[1].size()); ++i) {
            // The file's date is the time of each window's close.
            const QRegularExpression time("\\d+:\\d\\d:\\d\\d");
            QString late = states[1][i], atOnce = states[0][i];
            late.replace(time, "time");
            atOnce.replace(time, "time");
            ASSERT_EQ(late.toStdString(), atOnce.toStdString()) << "line " << i + 1;
        }
    }
}
