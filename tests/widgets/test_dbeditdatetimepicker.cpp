// The date picker offscreen, bound to the company row of a real company file.
#include "platform/data/MemTable.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "store/AppDataFixture.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kField = "ORIG_START";

// The picker is created here but bound only in Bind(), so a test can first set the stored value,
// the mask or a lock. The second field takes the focus when the picker is left.
class DatePicker : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        OpenCompany(NewCompany());
        ASSERT_FALSE(data->absTblClient.IsEmpty());
        window.resize(260, 120);
        auto* layout = new QVBoxLayout(&window);
        picker = new TDBEditDateTimePicker(&window);
        other = new QLineEdit(&window);
        other->setObjectName("other");
        layout->addWidget(picker);
        layout->addWidget(other);
        layout->addStretch(1);
    }
    void TearDown() override
    {
        // Some tests end with the row still in edit, one of them with a date that cannot be
        // posted. Cancelling drops that before the base class tears down.
        if (data->absTblClient.State() != tdb::DataSetState::Browse)
            data->absTblClient.Cancel();
        AppDataTest::TearDown();
    }

    tdb::Table& client() { return data->absTblClient; }
    tdb::Field& field() { return client().FieldByName(kField); }

    // Stores a value (ISO text, or null) in the company row and posts it.
    void Store(const QVariant& iso)
    {
        // Edit and Post go together, so the table is back in Browse and a later Edit state can
        // only come from the picker.
        client().Edit();
        if (iso.isNull())
            field().Clear();
        else
            field().SetAsString(iso.toString());
        client().Post();
    }
    // What the file holds now.
    QVariant InFile() { return data->absCompanyDB.ScalarValue(QStringLiteral("select ORIG_START from tblClient")); }

    // May be called again in a loop; showing and activating a window that is already up does no
    // harm.
    void Bind()
    {
        picker->SetDataSource(&data->dsClient);
        picker->SetDataField(kField);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void Enter()
    {
        picker->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(picker->Focused());
        // Typing into a masked edit overwrites from the caret on, so the tests start from a known
        // place.
        edit()->setCursorPosition(0);
    }
    void Leave()
    {
        // Moving the focus away makes the picker pass its text to the field.
        other->setFocus();
        QApplication::processEvents();
    }
    TDateTimePickerDBEdit* edit() { return picker->DBEdit(); }
    void Type(const QString& keys) { QTest::keyClicks(edit(), keys); }
    // With a mask in place the separators cannot be deleted, so a cleared edit reads "//" and not
    // an empty string.
    void ClearAll()
    {
        edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_Delete);
    }

    QWidget window;
    TDBEditDateTimePicker* picker = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST_F(DatePicker, ShowsTheStoredDateAndTakesTheDefaultMaskOnEntering)
{
    struct Case { QVariant stored; const char* before; const char* entered; };
    // A date never set shows empty, as a null one does.
    for (const Case& c : {Case{"2024-03-05", "3/5/2024", "03/05/2024"}, Case{"1650-01-01", "", "//"},
                          Case{QVariant(), "", "//"}}) {
        // The mask taken on entering stays on the field. Without clearing it, the next round would
        // start with the mask already set.
        field().EditMask.clear();
        Store(c.stored);
        Bind();
        EXPECT_EQ(edit()->text(), c.before) << c.before;
        EXPECT_TRUE(edit()->inputMask().isEmpty());
        Enter();
        // Entering gives the field the default mask, and the mask needs two digits for month and
        // day: "3/5/2024" turns into "03/05/2024".
        EXPECT_EQ(field().EditMask, "!99/99/9999;1;_");
        EXPECT_EQ(edit()->text(), c.entered) << c.before;
        Leave();
        // Looking is no change.
        EXPECT_EQ(client().State(), tdb::DataSetState::Browse);
        // A date never set stays 1650-01-01 in the file and is not turned into null by merely
        // being shown as empty.
        EXPECT_EQ(InFile(), c.stored);
    }
    // text() leaves out the blank places, displayText() shows them as underscores. The last round
    // stored null, so all eight are blank.
    EXPECT_EQ(edit()->displayText(), "__/__/____");
}

TEST_F(DatePicker, AFieldsOwnMaskAndTheSwitchAreRespected)
{
    Store("2024-03-05");
    field().EditMask = "!99/99/99;1;_";
    Bind();
    Enter();
    EXPECT_EQ(field().EditMask, "!99/99/99;1;_");
    // The field's own mask has room for two year digits only, and entering does not replace it.
    EXPECT_EQ(edit()->text(), "03/05/24");
    Leave();

    field().EditMask.clear();
    // With the switch off, entering leaves the field without a mask, and the date keeps its short
    // form.
    picker->SetAutoApplyEditMask(false);
    Enter();
    EXPECT_TRUE(field().EditMask.isEmpty());
    EXPECT_EQ(edit()->text(), "3/5/2024");
}

TEST_F(DatePicker, ADigitTypedIntoAnEmptyDateStartsFromToday)
{
    Store(QVariant());
    Bind();
    Enter();
    const QString today = QDate::currentDate().toString("MM/dd/yyyy");
    Type("0");
    // The key replaces only the first digit of today's date: on 11/30/2026 a "0" gives
    // "01/30/2026".
    EXPECT_EQ(edit()->text(), "0" + today.mid(1));
    EXPECT_EQ(client().State(), tdb::DataSetState::Edit);
    // The rest of the date typed over today's.
    edit()->setCursorPosition(0);
    Type("07042025");
    EXPECT_EQ(edit()->text(), "07/04/2025");
    Leave();
    EXPECT_EQ(field().AsDate(), QDate(2025, 7, 4));
    // Leaving has only put the date into the field; it reaches the file with the post.
    client().Post();
    EXPECT_EQ(InFile(), "2025-07-04");
}

TEST_F(DatePicker, TypingOverANeverSetDateReplacesItAndPostWritesTheField)
{
    Store("1650-01-01");
    Bind();
    Enter();
    Type("1");
    // A date never set is empty: the key starts from today's date, as in an empty one.
    const QString today = QDate::currentDate().toString("MM/dd/yyyy");
    // The result need not be a real date: on 03/05/2026 it reads "13/05/2026". The whole date is
    // typed over it before anything tries to store it.
    EXPECT_EQ(edit()->text(), "1" + today.mid(1));
    edit()->setCursorPosition(0);
    Type("12252024");
    EXPECT_EQ(edit()->text(), "12/25/2024");
    // Posting without leaving the edit takes its pending text.
    client().Post();
    EXPECT_EQ(InFile(), "2024-12-25");
    EXPECT_EQ(edit()->text(), "12/25/2024");
    EXPECT_FALSE(edit()->Modified());
}

TEST_F(DatePicker, ADateTypedIsTheDateTyped)
{
    // Wherever the caret stands in an empty date, with or without the separators and the
    // leading zeros; over a whole date selected with Ctrl+A.
    struct Case { QVariant stored; int caret; bool selectAll; const char* keys; QDate typed; };
    // In an empty masked date, caret 10 is the end of the text and 4 lies inside the day. Typing
    // must start at the month in both cases, or the digits would land in the wrong places.
    const Case cases[] = {
        {QVariant(), 0, false, "04/02/2026", QDate(2026, 4, 2)},
        {QVariant(), 10, false, "04/02/2026", QDate(2026, 4, 2)},
        {QVariant(), 4, false, "04022026", QDate(2026, 4, 2)},
        {"1650-01-01", 10, false, "4/2/2026", QDate(2026, 4, 2)},
        {QVariant(), 0, false, "1/1/2018", QDate(2018, 1, 1)},
        {"2026-12-17", 0, true, "11/30/2026", QDate(2026, 11, 30)},
        {"2026-12-17", 0, true, "11302026", QDate(2026, 11, 30)},
        {"2026-12-17", 0, true, "3/7/2025", QDate(2025, 3, 7)},
    };
    for (const Case& c : cases) {
        Store(c.stored);
        Bind();
        Enter();
        if (c.selectAll)
            QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
        else
            edit()->setCursorPosition(c.caret);
        Type(c.keys);
        Leave();
        EXPECT_TRUE(messages.Shown().empty()) << c.keys << ": " << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(field().AsDate(), c.typed) << c.keys << " at " << c.caret;
        client().Post();
        // The field is checked before the post and the file after it, so a failure tells which of
        // the two steps went wrong.
        EXPECT_EQ(InFile(), c.typed.toString(Qt::ISODate)) << c.keys;
        messages.Clear();
    }
}

TEST_F(DatePicker, CtrlAAndBackspaceClearTheDate)
{
    Store("2024-03-05");
    Bind();
    Enter();
    QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit(), Qt::Key_Backspace);
    // Only the mask's separators remain, and leaving takes this as no date and not as a wrong one.
    EXPECT_EQ(edit()->text(), "//");
    Leave();
    EXPECT_TRUE(field().IsNull());
}

TEST_F(DatePicker, ClearingEveryDigitStoresNull)
{
    Store("2024-03-05");
    Bind();
    Enter();
    ClearAll();
    EXPECT_EQ(edit()->text(), "//");
    Leave();
    EXPECT_TRUE(field().IsNull());
    client().Post();
    // Goes one step further than the test above: the null also reaches the file, and no message
    // appears on the way.
    EXPECT_TRUE(InFile().isNull());
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(DatePicker, AnImpossibleDateIsRefusedAndTheFieldKeepsItsValue)
{
    Store("2024-03-05");
    Bind();
    Enter();
    // The mask sets the separators, so these eight digits read "13/45/2024" in the edit and in the
    // message.
    Type("13452024");
    Leave();
    ASSERT_EQ(messages.Texts(), QStringList{"'13/45/2024' is not a valid date"});
    EXPECT_EQ(field().AsDate(), QDate(2024, 3, 5));
    EXPECT_EQ(edit()->text(), "13/45/2024");
    // The refused text is still pending, which is why the post below tries it again and throws
    // instead of storing the old date.
    EXPECT_TRUE(edit()->Modified());
    // A post does not go through with it either.
    EXPECT_THROW(client().Post(), tdb::EngineError);
    EXPECT_EQ(InFile(), "2024-03-05");
}

TEST_F(DatePicker, TheCalendarShowsTheFieldsDateAndWritesThePickedOne)
{
    struct Case { QVariant stored; QDate shown; };
    for (const Case& c : {Case{"2024-03-05", QDate(2024, 3, 5)}, Case{"1650-01-01", QDate::currentDate()},
                          Case{QVariant(), QDate::currentDate()}}) {
        Store(c.stored);
        Bind();
        Enter();
        QTest::keyClick(edit(), Qt::Key_F4);
        ASSERT_TRUE(picker->CalendarOpen());
        // An empty or never set date has nothing to show, so the calendar starts at today.
        EXPECT_EQ(picker->Calendar()->selectedDate(), c.shown);
        EXPECT_EQ(picker->Calendar()->monthShown(), c.shown.month());
        EXPECT_EQ(picker->Calendar()->yearShown(), c.shown.year());
        // Positioning the calendar wrote nothing.
        EXPECT_EQ(client().State(), tdb::DataSetState::Browse);
        // One day on, taken with Enter.
        auto* view = picker->Calendar()->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_FALSE(picker->CalendarOpen());
        // Picking closes the calendar and fills the field, but posts nothing: the file changes
        // only with the Post below. From 5 March 2024 the pick is 6 March.
        EXPECT_EQ(field().AsDate(), c.shown.addDays(1));
        EXPECT_EQ(edit()->text(), c.shown.addDays(1).toString("MM/dd/yyyy"));
        client().Post();
        EXPECT_EQ(InFile(), c.shown.addDays(1).toString(Qt::ISODate));
    }
}

TEST_F(DatePicker, F4AndTheButtonToggleTheCalendarWithWeekNumbersOnRequest)
{
    Store("2024-03-05");
    Bind();
    Enter();
    QTest::keyClick(edit(), Qt::Key_F4);
    EXPECT_TRUE(picker->CalendarOpen());
    EXPECT_EQ(picker->Calendar()->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    QWidget* popup = picker->Calendar()->parentWidget();
    // The popup is sized to the calendar's smallest width and two pixels more.
    EXPECT_EQ(popup->width(), popup->minimumSizeHint().width() + 2);
    picker->ToggleCalendar();
    EXPECT_FALSE(picker->CalendarOpen());

    // Set while the calendar is closed; the next opening takes it up and shows ISO week numbers.
    picker->WeekNumbers = true;
    picker->DropDownButton()->click();
    EXPECT_TRUE(picker->CalendarOpen());
    EXPECT_EQ(picker->Calendar()->verticalHeaderFormat(), QCalendarWidget::ISOWeekNumbers);
    picker->ToggleCalendar();
    EXPECT_FALSE(picker->CalendarOpen());
    EXPECT_EQ(client().State(), tdb::DataSetState::Browse);
}

TEST_F(DatePicker, TheEditLeavesTheButtonVisible)
{
    Bind();
    picker->resize(180, picker->height());
    QApplication::processEvents();
    const int bar = picker->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, picker);
    EXPECT_EQ(edit()->pos(), QPoint(2, 2));
    // The button takes the width of a scroll bar, which depends on the style, and the edit starts
    // 2 pixels in. What remains is the edit's width, so it ends before the button begins.
    EXPECT_EQ(edit()->width(), picker->contentsRect().width() - bar - 2);
    EXPECT_LE(edit()->geometry().right(), picker->DropDownButton()->geometry().left());
    EXPECT_TRUE(picker->DropDownButton()->isVisible());
}

TEST_F(DatePicker, NeverWritesWhatCannotBeChanged)
{
    enum Lock { PickerReadOnly, FieldReadOnly, DataSetReadOnly };
    for (Lock lock : {PickerReadOnly, FieldReadOnly, DataSetReadOnly}) {
        // The value is stored before the locks are set, since Store() itself edits and posts the
        // row.
        Store("2024-03-05");
        // Each round sets one lock and switches the other two off, so each has to be enough by
        // itself.
        picker->SetReadOnly(lock == PickerReadOnly);
        field().ReadOnly = lock == FieldReadOnly;
        client().ReadOnly = lock == DataSetReadOnly;
        Bind();
        Enter();
        Type("1");
        ClearAll();
        Leave();
        // A pick is tried directly as well, because it does not pass through the edit's own
        // handling of keys.
        picker->DatePicked(QDate(2030, 1, 2));
        EXPECT_EQ(client().State(), tdb::DataSetState::Browse) << lock;
        EXPECT_EQ(field().AsDate(), QDate(2024, 3, 5)) << lock;
        EXPECT_EQ(edit()->text(), "03/05/2024") << lock;
        // Released again, or Store() in the next round could not write.
        picker->SetReadOnly(false);
        field().ReadOnly = false;
        client().ReadOnly = false;
    }
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(DatePicker, APickedDateKeepsTheTimeOfDayAndAnUnchangedOneWritesNothing)
{
    tdb::MemTable m;
    m.AddFieldDef("Stamp", tdb::FieldType::DateTime);
    m.CreateTable();
    m.Append();
    m.FieldByName("Stamp").SetAsDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0)));
    m.Post();
    // Declared after the table and so destroyed before it; the source never points at a table that
    // is gone.
    tdb::DataSource source(&m);
    picker->SetDataSource(&source);
    picker->SetDataField("Stamp");

    picker->DatePicked(QDate(2024, 3, 5));
    // Picking the date already there must not mark the record as changed.
    EXPECT_FALSE(m.Modified());
    picker->DatePicked(QDate(2024, 3, 9));
    EXPECT_TRUE(m.Modified());
    m.Post();
    // Only the day moves from the 5th to the 9th; 14:30 stays.
    EXPECT_EQ(m.FieldByName("Stamp").AsDateTime(), QDateTime(QDate(2024, 3, 9), QTime(14, 30, 0)));
}

TEST_F(DatePicker, Screenshot)
{
    Store("2024-03-05");
    picker->WeekNumbers = true;
    Bind();
    Enter();
    picker->ToggleCalendar();
    ASSERT_TRUE(picker->CalendarOpen());
    QWidget* popup = picker->Calendar()->parentWidget();
    QApplication::processEvents();
    // The calendar is a window of its own: both are painted into one picture.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    // The smallest rectangle on the screen that holds both windows. Each is then drawn at its own
    // position less the top left corner, so they keep their places to each other.
    const QRect area = QRect(origin, window.size()).united(QRect(popup->pos(), popup->size()));
    QImage shot(area.size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    QPainter p(&shot);
    p.drawPixmap(origin - area.topLeft(), window.grab());
    p.drawPixmap(popup->pos() - area.topLeft(), popup->grab());
    // Painting is ended before the image is saved.
    p.end();
    EXPECT_TRUE(shot.save(QDir(TestHome::outputDir()).filePath("datepicker-calendar.png")));
    picker->ToggleCalendar();
}

TEST_F(DatePicker, ADataSourceThatGoesAwayLeavesAnEmptyPicker)
{
    Store("2024-03-05");
    // Held by a pointer so that it can be destroyed in the middle of the test while the picker
    // lives on.
    auto source = std::make_unique<tdb::DataSource>(&client());
    picker->SetDataSource(source.get());
    picker->SetDataField(kField);
    // The picker was never entered, so the field has no mask and the date shows without leading
    // zeros.
    EXPECT_EQ(edit()->text(), "3/5/2024");
    source.reset();
    EXPECT_EQ(picker->DataSource(), nullptr);
    EXPECT_EQ(edit()->text(), "");
    // With no source left, a pick has nowhere to go. It must be ignored, and the table the source
    // pointed to stays in Browse.
    picker->DatePicked(QDate(2030, 1, 2));
    EXPECT_EQ(client().State(), tdb::DataSetState::Browse);
}
