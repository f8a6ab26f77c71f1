// The grid's Filter 1 date editors in the real main window on the sample company: dates
// typed as a user types them filter the grid, Ctrl+A and Backspace clear an editor, and
// the calendar of an empty editor opens at today.
#include "SidePagesTesting.h"

#include "mainwindow/grid/uAssetGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/grid/GridView.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

class GridFilterDates : public SidePagesTest
{
protected:
    static void Choose(QComboBox* combo, const QString& caption)
    {
        const int i = combo->findText(caption);
        ASSERT_GE(i, 0) << caption.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
        Settle();
    }
    static void TypeInto(TDateEdit* e, const QString& keys)
    {
        // Clicked into at its right end, where an empty mask leaves the caret, and typed.
        QLineEdit* edit = e->TypingEdit();
        edit->setFocus();
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
        Settle();
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClicks(edit, keys);
    }
};

} // namespace

TEST_F(GridFilterDates, DatesTypedIntoFilterOneFilterTheGrid)
{
    TZelqData data;
    TNewMain w;
    Open(w);
    TAssetGrid& g = *w.AssetGrid();
    Choose(g.cbRange(), "Service Date");
    auto* from = qobject_cast<TDateEdit*>(w.findChild<QDateEdit*>("edtRFrom"));
    auto* to = qobject_cast<TDateEdit*>(w.findChild<QDateEdit*>("edtRTo"));
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(from->isVisible());
    // Chosen afresh, both are empty; an empty editor's calendar opens at today.
    EXPECT_TRUE(from->IsEmpty());
    EXPECT_EQ(from->TypingEdit()->text(), "//");
    TypeInto(from, "1/1/2018");
    EXPECT_EQ(from->TypingEdit()->displayText(), "1_/1_/2018");
    TypeInto(to, "12/31/2019");
    g.cbRange()->setFocus();
    Settle();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(from->Date(), QDate(2018, 1, 1));
    EXPECT_EQ(to->Date(), QDate(2019, 12, 31));
    EXPECT_EQ(Sql("select RFrom || '-' || RTo || '-' || FieldType from GridFilter").toString(), "1/1/2018-12/31/2019-1");
    const int inRange =
        Sql("select count(*) from tblAssets where SERV_DATE between '2018-01-01' and '2019-12-31'").toInt();
    ASSERT_GT(inRange, 0);
    EXPECT_EQ(g.cxGrid()->RecordCount(), inRange);
    Shot(w, "gridfilter-typed-dates");

    // Ctrl+A and Backspace clear an editor; the filter then no longer holds.
    QLineEdit* edit = from->TypingEdit();
    edit->setFocus();
    Settle();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    g.cbRange()->setFocus();
    Settle();
    EXPECT_TRUE(from->IsEmpty());
    EXPECT_EQ(from->DateText(), "");
    EXPECT_EQ(Sql("select count(*) from GridFilter where FieldType <= 1").toInt(), 0);

    // The calendar of an empty editor opens at today.
    QTest::mouseClick(from, Qt::LeftButton, {}, QPoint(from->width() - 6, from->height() / 2));
    QCalendarWidget* calendar = from->calendarWidget();
    ASSERT_TRUE(calendar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }, 2000));
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    calendar->window()->close();
    QApplication::setActiveWindow(&w);
    Settle();
    EXPECT_TRUE(from->IsEmpty());
}
