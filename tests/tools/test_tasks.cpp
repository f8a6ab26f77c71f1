// The task window and its calendar files.
#include "tools/ToolsFixture.h"

#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "tools/uICSGenerator.h"
#include "tools/uTasks.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <libical/ical.h>

namespace {

// Holds what ParseICS read back from one calendar file. Strings stay empty and dates invalid for
// whatever was not read, so a failed parse shows up as mismatches in the calling test.
struct ParsedEvent
{
    QString uid, summary, description, organizer;
    bool methodRulesKept = false;   // what a strict calendar check of METHOD:PUBLISH asks
    QDateTime start, end;
};

// Reads an exported file back through libical, so the tests compare decoded values and not raw
// text. Because it returns a value it can only use EXPECT checks: a file that does not parse is
// reported here and yields a default ParsedEvent.
ParsedEvent ParseICS(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    // Opened without the Text flag, so the CR bytes reach the line check below untranslated.
    const QByteArray text = f.readAll();
    // Folded: no line longer than 75 octets, every line ended by CR LF.
    for (const QByteArray& line : text.split('\n')) {
        // Splitting on LF leaves an empty piece after the last CR LF; that piece is not a line and
        // has no CR to look for.
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        // The CR is still part of the piece, so one byte is taken off: a piece of 76 bytes is a
        // line of exactly 75 octets and passes.
        EXPECT_LE(line.size() - 1, 75) << line.toStdString();
    }
    ParsedEvent ev;
    icalcomponent* cal = icalparser_parse_string(text.constData());
    EXPECT_NE(cal, nullptr);
    if (!cal)
        return ev;
    EXPECT_EQ(icalproperty_get_method(icalcomponent_get_first_property(cal, ICAL_METHOD_PROPERTY)),
              ICAL_METHOD_PUBLISH);
    // Uses libical's own table of what each method requires; a result of 1 means the calendar met
    // it.
    ev.methodRulesKept = icalrestriction_check(cal) == 1;
    icalcomponent* e = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT);
    EXPECT_NE(e, nullptr);
    if (e) {
        if (icalproperty* o = icalcomponent_get_first_property(e, ICAL_ORGANIZER_PROPERTY))
            ev.organizer = QString::fromUtf8(icalproperty_get_organizer(o));
        ev.uid = QString::fromUtf8(icalcomponent_get_uid(e));
        ev.summary = QString::fromUtf8(icalcomponent_get_summary(e));
        ev.description = QString::fromUtf8(icalcomponent_get_description(e));
        // The stored time is read as UTC and turned into a local QDateTime, so it matches the
        // tests' local times only if the export converted to UTC. In a zone one hour ahead, 00:01
        // on 14 March has to stand in the file as 23:01 on 13 March.
        ev.start = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(icalcomponent_get_dtstart(e),
                                                                              icaltimezone_get_utc_timezone()));
        ev.end = QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(icalcomponent_get_dtend(e),
                                                                            icaltimezone_get_utc_timezone()));
    }
    // The parsed tree belongs to the caller. The strings were copied into QStrings above, so
    // nothing in ev points into it any more.
    icalcomponent_free(cal);
    return ev;
}

// Creates or truncates a file with known content. The folder must already exist, and a failed
// ASSERT leaves only this helper, not the test that called it.
void Touch(const QString& path, const QByteArray& content = "old")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TaskWindowTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // The base set-up comes first because the form is built on *data. The table is opened here
        // so that AddTask can append before any window is shown.
        form = std::make_unique<TFormTask>(*data);
        data->ABSTblTasksForEdit.Open();
    }
    void TearDown() override
    {
        // The form refers to *data, so it is destroyed before the base class takes its fixture
        // down.
        form.reset();
        ToolsTest::TearDown();
    }

    // A stored task, as the window stores it.
    int AddTask(const QString& title, const QString& descript, const QDate& due = {})
    {
        tdb::Table& t = data->ABSTblTasksForEdit;
        t.Append();
        t.FieldByName("TITLE").SetAsString(title);
        t.FieldByName("DESCRIPT").SetAsString(descript);
        if (due.isValid())
            t.FieldByName("DUE_DATE").SetAsDate(due);
        t.Post();
        // AID is not set here; it is read after Post, from the row just stored. Without a valid
        // due date DUE_DATE is left untouched.
        return t.FieldByName("AID").AsInteger();
    }

    // Shows the window on a stored task the way OpenTask does, without its modal loop.
    void ShowOn(int aid)
    {
        // The window works on the table's current row, so the task has to be located before
        // show().
        ASSERT_TRUE(data->ABSTblTasksForEdit.Locate("AID", aid));
        form->fStatus = 3;
        form->show();
        Settle();
    }

    std::unique_ptr<TFormTask> form;
};

TEST_F(TaskWindowTest, EachTaskHasItsOwnUidKeptAcrossExports)
{
    // The quotes, comma, semicolon, line break and length exercise escaping and folding together;
    // the text must come back unchanged from ParseICS.
    const QString desc = QStringLiteral("Call \"Smith, Jones; Partners\" about the roof,\nthen the gutters; "
                                        "a long line that goes on well past the seventy-five octets a calendar "
                                        "line may hold before it is folded.");
    const int roof = AddTask(QStringLiteral("Roof"), desc, QDate(2026, 3, 14));
    const int boiler = AddTask(QStringLiteral("Boiler"), QStringLiteral("Service, yearly"), QDate(2026, 4, 2));

    ShowOn(roof);
    ASSERT_TRUE(form->btnAddEventToCalendarClick());
    const QString roofFile1 = form->LastCalendarFile();
    ASSERT_TRUE(form->btnAddEventToCalendarClick());
    const QString roofFile2 = form->LastCalendarFile();
    Screenshot(*form, QStringLiteral("task-window"));
    // Calling show() on a visible widget does nothing, so the window is hidden first to make the
    // next ShowOn a real opening.
    form->hide();
    ShowOn(boiler);
    ASSERT_TRUE(form->btnAddEventToCalendarClick());
    const QString boilerFile = form->LastCalendarFile();

    EXPECT_EQ(QFileInfo(roofFile1).fileName(), QStringLiteral("Roof.ics"));
    EXPECT_EQ(QFileInfo(roofFile2).fileName(), QStringLiteral("Roof001.ics"));
    EXPECT_EQ(QFileInfo(boilerFile).fileName(), QStringLiteral("Boiler.ics"));
    EXPECT_EQ(QFileInfo(roofFile1).absolutePath(), QDir(TaskFolder()).absolutePath());
    EXPECT_EQ(shell.Opened.size(), 3);

    // Left beside the screenshots for a look at the escaping and folding.
    const QString kept = QDir(TestHome::outputDir()).filePath("task-roof.ics");
    // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(kept);
    QFile::copy(roofFile1, kept);

    const ParsedEvent r1 = ParseICS(roofFile1), r2 = ParseICS(roofFile2), b = ParseICS(boilerFile);
    // Checked on its own because two missing UIDs would also compare equal.
    EXPECT_FALSE(r1.uid.isEmpty());
    EXPECT_EQ(r1.uid, r2.uid);
    EXPECT_NE(r1.uid, b.uid);
    EXPECT_EQ(r1.summary, QStringLiteral("Roof"));
    EXPECT_EQ(r1.description, desc);
    EXPECT_EQ(r1.start, QDateTime(QDate(2026, 3, 14), QTime(0, 1)));
    EXPECT_EQ(r1.end, QDateTime(QDate(2026, 3, 14), QTime(0, 30)));
    EXPECT_EQ(b.summary, QStringLiteral("Boiler"));
    EXPECT_EQ(b.description, QStringLiteral("Service, yearly"));
    EXPECT_EQ(b.start, QDateTime(QDate(2026, 4, 2), QTime(0, 1)));
    // A published event names its organizer, so a strict check of the method takes it.
    for (const ParsedEvent* e : {&r1, &b}) {
        EXPECT_EQ(e->organizer, QString::fromLatin1(kICSOrganizer));
        EXPECT_TRUE(e->methodRulesKept);
    }
}

TEST_F(TaskWindowTest, TaskWithoutDueDateIsAnEventToday)
{
    ShowOn(AddTask(QStringLiteral("Count"), QString()));
    ASSERT_TRUE(form->btnAddEventToCalendarClick());
    const ParsedEvent e = ParseICS(form->LastCalendarFile());
    EXPECT_EQ(e.start, QDateTime(QDate::currentDate(), QTime(0, 1)));
    EXPECT_EQ(e.end, QDateTime(QDate::currentDate(), QTime(0, 30)));
}

TEST_F(TaskWindowTest, NumberingTakesTheHighestNumberPlusOne)
{
    // The plain title is used while it is free, even if Roof001.ics exists. Once taken, the
    // highest number plus one follows, padded to three digits: 009 and 002 give 010, 999 gives
    // 1000. Roof12, RoofA001, the lower-case roof005 and the .txt file do not count, so that case
    // starts at 001. Characters unfit for a file name become underscores, and a title of only dots
    // falls back to Task.
    struct Case
    {
        QStringList existing;
        QString title, stem;
    } cases[] = {
        {{}, "Roof", "Roof"},
        {{"Roof001.ics"}, "Roof", "Roof"},
        {{"Roof.ics"}, "Roof", "Roof001"},
        {{"Roof.ics", "Roof009.ics", "Roof002.ics"}, "Roof", "Roof010"},
        {{"Roof.ics", "Roof999.ics"}, "Roof", "Roof1000"},
        {{"Roof.ics", "Roof1000.ics", "Roof999.ics", "Roof0042.ics"}, "Roof", "Roof1001"},
        {{"Roof.ics", "Roof12.ics", "RoofA001.ics", "roof005.ics", "Roof003.txt"}, "Roof", "Roof001"},
        {{}, "Plant/../Office: A*B?", "Plant_.._Office_ A_B_"},
        {{}, "..", "Task"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps one case's files from affecting the next number.
        QTemporaryDir dir;
        for (const QString& f : c.existing)
            Touch(dir.filePath(f));
        EXPECT_EQ(TaskFileName(dir.path(), c.title), c.stem) << c.existing.join(',').toStdString();
    }
}

TEST_F(TaskWindowTest, TheThousandthFileOverwritesNothing)
{
    QDir().mkpath(TaskFolder());
    Touch(QDir(TaskFolder()).filePath("Roof.ics"));
    // Distinct content, so that an overwrite would show when the file is read back below.
    Touch(QDir(TaskFolder()).filePath("Roof999.ics"), "keep me");
    ShowOn(AddTask(QStringLiteral("Roof"), QStringLiteral("x")));
    ASSERT_TRUE(form->btnAddEventToCalendarClick());
    EXPECT_EQ(QFileInfo(form->LastCalendarFile()).fileName(), QStringLiteral("Roof1000.ics"));
    QFile kept(QDir(TaskFolder()).filePath("Roof999.ics"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
}

TEST_F(TaskWindowTest, ExportNeedsATitle)
{
    form->fStatus = 5;
    data->ABSTblTasksForEdit.Append();
    form->show();
    Settle();
    EXPECT_FALSE(form->btnAddEventToCalendarClick());
    // value(0) gives an empty string when no message was shown, so the check fails cleanly instead
    // of indexing an empty list.
    EXPECT_EQ(messages.Texts().value(0), QStringLiteral("Please specify the 'Title'"));
}

TEST_F(TaskWindowTest, SaveThatFailsOnCloseKeepsTheWindowOpen)
{
    ShowOn(AddTask(QStringLiteral("Roof"), QString()));
    auto* title = form->findChild<QLineEdit*>("DBETitle");
    ASSERT_NE(title, nullptr);
    title->clear();
    // Typing a character and deleting it counts as user input, which puts the table into Edit
    // while the title ends up empty; the ASSERT below confirms that state.
    QTest::keyClicks(title, "x");
    QTest::keyClick(title, Qt::Key_Backspace);
    ASSERT_EQ(data->ABSTblTasksForEdit.State(), tdb::DataSetState::Edit);
    // The answer is queued before close(), which asks whether to save.
    messages.Answer(IDYES);
    form->close();
    Settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(data->ABSTblTasksForEdit.State(), tdb::DataSetState::Edit);
    EXPECT_TRUE(messages.Texts().contains(QStringLiteral("Enter a value in the \"Title\" field.")));

    // A title given, the same close saves and closes.
    QTest::keyClicks(title, "Roof and gutters");
    messages.Answer(IDYES);
    form->close();
    Settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select TITLE from tblTasks").toString(),
              QStringLiteral("Roof and gutters"));
}

TEST_F(TaskWindowTest, NewTaskIsSavedWithItsFields)
{
    // The only asset the test creates; choosing the related-asset button is expected to fill in
    // A-1 without a further selection.
    TaxAsset("A-1", QDate(2025, 1, 1), 2025, 1000, "MACRS");
    form->fStatus = 5;
    data->ABSTblTasksForEdit.Append();
    form->fStatus = 3;
    form->show();
    Settle();
    QTest::keyClicks(form->findChild<QLineEdit*>("DBETitle"), "Inventory count");
    form->findChild<QPlainTextEdit*>("DBMemoDesc")->setPlainText("Warehouse 2");
    form->findChild<QRadioButton*>("rbRelatedAsset")->click();
    Screenshot(*form, QStringLiteral("task-window-new"));
    ASSERT_TRUE(form->btnSaveClick());
    const auto rows = data->absCompanyDB.Rows("select TITLE, DESCRIPT, RELATED, Asset_ID, STATUS, CATEGORY from tblTasks");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "Inventory count");
    EXPECT_EQ(rows[0][1].toString(), "Warehouse 2");
    EXPECT_EQ(rows[0][2].toString(), "Specific Asset");
    EXPECT_EQ(rows[0][3].toString(), "A-1");
    // Status and category were never entered, so these two are the defaults of a new task.
    EXPECT_EQ(rows[0][4].toString(), "Not Started");
    EXPECT_EQ(rows[0][5].toString(), "None");

    // Back to no related item: the asset is cleared and the project is 0.
    ShowOn(rows.size() ? data->absCompanyDB.ScalarValue("select AID from tblTasks").toInt() : 0);
    form->findChild<QRadioButton*>("rbRelatedNO")->click();
    ASSERT_TRUE(form->btnSaveClick());
    const auto after = data->absCompanyDB.Rows("select RELATED, Asset_ID, CIP_AID from tblTasks");
    // A NULL column reads as an empty string or 0 through QVariant, so either form of "nothing
    // related" is accepted.
    EXPECT_EQ(after[0][0].toString(), "No Related Item");
    EXPECT_EQ(after[0][1].toString(), "");
    EXPECT_EQ(after[0][2].toInt(), 0);
}

TEST_F(TaskWindowTest, RecentTasksKeepTenNewestFirstAndForgetDeletedOnes)
{
    std::vector<int> ids;
    for (int i = 1; i <= 12; ++i)
        ids.push_back(AddTask(QStringLiteral("Task %1").arg(i), QString()));
    // Each opening is recorded in the history. With twelve openings and room for ten, the first
    // two tasks, ids[0] and ids[1], drop out.
    for (int id : ids) {
        ShowOn(id);
        form->btnCancelClick();
    }
    // Queries the table afresh on every call. Openings in quick succession can carry the same
    // time, so rowid breaks the tie in favour of the later row.
    auto history = [&] {
        QList<int> out;
        for (const QVariantList& r : data->absCompanyDB.Rows(
                 "select TASK_AID from tblTasksHistoryOpen order by TASK_OPENED desc, rowid desc"))
            out << r[0].toInt();
        return out;
    };
    QList<int> h = history();
    ASSERT_EQ(h.size(), 10);
    EXPECT_EQ(h.front(), ids.back());
    EXPECT_FALSE(h.contains(ids[0]));
    EXPECT_FALSE(h.contains(ids[1]));

    ShowOn(ids[5]);   // reopened: to the top
    form->btnCancelClick();
    EXPECT_EQ(history().front(), ids[5]);

    // Cancel ended the previous showing, so the task is opened once more before Delete, whose
    // confirmation is answered in advance.
    ShowOn(ids[5]);
    messages.AnswerDlg(mrYes);
    form->btnDeleteClick();
    EXPECT_FALSE(history().contains(ids[5]));
    // Deleting has to remove the task row itself as well as its history entry.
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblTasks where AID = :a", {{"a", ids[5]}}).toInt(), 0);
}
