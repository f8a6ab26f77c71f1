// Placing a construction-in-progress project into service.
#include "tools/ToolsFixture.h"

#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "support/ForkedChild.h"
#include "tools/uCIPService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <thread>

// Drives the service window through its named editors and handlers, or calls PlaceIntoService
// directly, and then reads the company's tables with SQL to see what a placement left there. The
// usual path starts with ProjectWith, which inserts a project and its invoices. Open shows the
// window for that project, Plan fills the editors, btnPostClick turns them into a planned row, and
// btnServiceClick turns the planned rows into assets. The tests share the company in data and the
// recorded messages of the base fixture. Those that place assets create a TCIPServiceBracket
// first, and it has to end before data does.
class CIPServiceTest : public ToolsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use data.
        ToolsTest::SetUp();
        // The company keeps the Tax and Financial books only.
        tdb::Table& c = data->absTblClient;
        // The fields can only be set between Edit and Post, and the new choice of books reaches
        // the table with Post.
        c.Edit();
        for (const char* b : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
            c.FieldByName(QStringLiteral("OPT_BK_") + b).SetAsBoolean(QByteArray(b) == "TAX" || QByteArray(b) == "FIN");
        // Cleared here so that a test finding RECALC true after a placement knows that the
        // placement set it.
        c.FieldByName("RECALC").SetAsBoolean(false);
        c.Post();
    }

    void TearDown() override
    {
        // The bracket was built on *data, so it must end before the base class takes the company
        // down. As a member it would otherwise live until the fixture's own destruction, which
        // comes after TearDown. For a test that never filled it, reset() does nothing.
        bracket.reset();
        ToolsTest::TearDown();
    }

    // Returns the key of a new project whose cost is the sum of its invoices. Each cost becomes
    // one invoice, numbered in order: {1000, 400, 100} gives I-1, I-2 and I-3 and a project cost
    // of 1500.
    qint64 ProjectWith(const QList<double>& costs)
    {
        tdb::Database& db = data->absCompanyDB;
        db.Execute("insert into tblCIP (ProjectName, Started) values ('Plant', '2026-01-05')");
        // Read before the invoices are inserted, since each further insert replaces the last row
        // ID.
        const qint64 aid = db.LastInsertRowId();
        int n = 0;
        for (double c : costs)
            db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Created, Cost) values "
                       "(:cip, :no, '2026-01-10', '2026-01-10', :cost)",
                       {{"cip", aid}, {"no", QStringLiteral("I-%1").arg(++n)}, {"cost", c}});
        return aid;
    }

    // The caller owns the window returned. iCIP is set before show() and StartTimer(), so that
    // both find the project already chosen.
    std::unique_ptr<TfrmCIPService> Open(qint64 aid)
    {
        auto w = std::make_unique<TfrmCIPService>(*data);
        w->iCIP = int(aid);
        w->show();
        Settle();
        w->StartTimer();
        return w;
    }

    // The ASSERT leaves only this helper: with an unknown editor name the failure is recorded,
    // nothing is typed, and the calling test goes on.
    static void Type(TfrmCIPService& w, const char* editor, const QString& text)
    {
        auto* e = w.findChild<QLineEdit*>(editor);
        ASSERT_NE(e, nullptr) << editor;
        e->setText(text);
    }

    // Fills the editors without posting, so a test can still change one of them before
    // btnPostClick. An empty fin leaves the Fin cost as the Tax cost's exit handler set it; a
    // given fin is typed after that handler and so replaces the copied value.
    static void Plan(TfrmCIPService& w, const QString& id, const QString& desc, const QString& serv,
                     const QString& tax, const QString& fin = {})
    {
        Type(w, "edAsset", id);
        Type(w, "edDesc", desc);
        Type(w, "edServ", serv);
        Type(w, "dbnumedtTaxCost", tax);
        // Called by hand because setText() moves no focus, so leaving the editor would never be
        // noticed.
        w.dbnumedtTaxCostExit();   // copies the Tax cost to the other kept books still empty
        if (!fin.isEmpty())
            Type(w, "dbnumedtFinCost", fin);
    }

    // Gives Serviced at index 0 and Completed at index 1. The project must exist, as the first row
    // is taken without a check.
    QVariantList Project(qint64 aid)
    {
        return data->absCompanyDB.Rows("select Serviced, Completed from tblCIP where AID = :a", {{"a", aid}}).at(0);
    }

    // Optional because data exists only from SetUp on, and because each test decides whether and
    // when the bracket begins.
    std::optional<TCIPServiceBracket> bracket;
};

// Against a remaining cost of 600, 600.009 is still accepted and 600.01 is not. Zero is refused
// with a message of its own, which asks for a value.
TEST_F(CIPServiceTest, CostLimitAllowsNineThousandthsOver)
{
    struct Case
    {
        QString cost;
        bool accepted;
    } cases[] = {{"600", true}, {"600.009", true}, {"600.01", false}, {"0", false}};
    for (const Case& c : cases) {
        // A new project for each case, since an accepted cost would lower what remains for the
        // next one.
        const qint64 aid = ProjectWith({600});
        auto w = Open(aid);
        messages.Clear();
        Plan(*w, "", "Line", "3/1/2026", c.cost, c.cost);
        EXPECT_EQ(w->btnPostClick(), c.accepted) << c.cost.toStdString();
        if (c.cost == "600.01") {
            // value(0) gives an empty text when no message came, so a missing message fails the
            // comparison instead of reading past the list.
            EXPECT_EQ(messages.Texts().value(0),
                      QStringLiteral("Cost Tax 600.01 can not be exceed the remaining Cost of 600."));
        } else if (c.cost == "0") {
            EXPECT_EQ(messages.Texts().value(0), QStringLiteral("Please enter a value for Cost Tax."));
        }
        if (c.accepted) {
            // The remainder may fall below zero within the tolerance: 600 - 600.009 leaves -0.009.
            EXPECT_NEAR(w->Remaining(0), 600 - c.cost.toDouble(), 1e-9);
        }
    }
    // The same two values are put to the limit function directly, so a failure above can be told
    // apart from one in the window's handling.
    EXPECT_TRUE(CostWithinLimit(600.009, 600));
    EXPECT_FALSE(CostWithinLimit(600.01, 600));
}

TEST_F(CIPServiceTest, FailedPlacementIsReportedAndTheProjectStaysOpen)
{
    // The invoices add up to 1500. The two planned rows use all of it in both kept books: 1000 +
    // 500 for Tax and 900 + 600 for Fin. Only because of that can the project be completed at the
    // end.
    const qint64 aid = ProjectWith({1000, 400, 100});
    // The trigger makes the database itself refuse the insert of Crane while Hall goes through, so
    // the failure arises in the middle of a run.
    data->absCompanyDB.Execute("create trigger test_refuse before insert on tblAssets when new.DESCRIPT = 'Crane' "
                               "begin select raise(abort, 'refused by test'); end");
    // Held across both presses of the service button; TearDown ends it.
    bracket.emplace(*data);
    auto w = Open(aid);
    Plan(*w, "", "Hall", "3/1/2026", "1000", "900");
    ASSERT_TRUE(w->btnPostClick());
    Plan(*w, "", "Crane", "3/2/2026", "500", "600");
    ASSERT_TRUE(w->btnPostClick());
    Screenshot(*w, QStringLiteral("cip-service-window"));
    w->btnServiceClick();

    // The first is placed with its books and costs; the second is reported and stays planned.
    const auto assets =
        data->absCompanyDB.Rows("select ASSET_ID, DESCRIPT, SERV_DATE, COST_TAX, COST_FIN, COST_AMT, CIP from tblAssets");
    // An ASSERT, because the checks below index the first row.
    ASSERT_EQ(assets.size(), 1u);
    // Hall was planned without an ID, so the one found here was given by the placement.
    EXPECT_FALSE(assets[0][0].toString().isEmpty());
    EXPECT_EQ(assets[0][1].toString(), "Hall");
    EXPECT_EQ(assets[0][2].toString().left(10), "2026-03-01");
    EXPECT_DOUBLE_EQ(assets[0][3].toDouble(), 1000);
    EXPECT_DOUBLE_EQ(assets[0][4].toDouble(), 900);
    // AMT is not among the books this company keeps, so its cost stays zero.
    EXPECT_DOUBLE_EQ(assets[0][5].toDouble(), 0);
    EXPECT_EQ(assets[0][6].toLongLong(), aid);
    bool reported = false;
    // Only the beginning of the message is compared, and at any position, as its remaining text is
    // not fixed here.
    for (const QString& t : messages.Texts())
        reported = reported || t.startsWith("Error posting asset");
    EXPECT_TRUE(reported) << messages.Texts().join('\n').toStdString();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->Rows().size(), 2u);
    // The list still has both rows after the first press; the second one, which failed, keeps
    // iType 0.
    EXPECT_EQ(w->Rows()[1].iType, 0);
    QVariantList p = Project(aid);
    // In service since its first asset's service date, not since the day of entry.
    EXPECT_EQ(p[0].toString().left(10), "2026-03-01");
    // A null, an empty text and a value starting with 1650 are all accepted as no completion date.
    EXPECT_TRUE(p[1].isNull() || p[1].toString().isEmpty() || p[1].toString().startsWith("1650"));
    // Set although one of the two rows failed: one placed asset is enough.
    EXPECT_TRUE(data->absTblClient.FieldByName("RECALC").AsBoolean());

    // With the cause gone, the rest is placed and no cost remains: completed.
    data->absCompanyDB.Execute("drop trigger test_refuse");
    messages.Clear();
    // The second press must place Crane alone. The count of 2 below would be 3 if Hall were placed
    // again.
    w->btnServiceClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select count(*) from tblAssets where CIP = :a", {{"a", aid}}).toInt(), 2);
    p = Project(aid);
    // Completed takes the current day, unlike Serviced, which came from the first asset's service
    // date.
    EXPECT_EQ(p[1].toString().left(10), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(w->result(), QDialog::Accepted);
}

TEST_F(CIPServiceTest, APlannedIdThatExistsIsToldWithTheIdGiven)
{
    // The ID planned below must already be in use when the placement runs.
    TaxAsset("P-1", QDate(2025, 1, 1), 2025, 10, "MACRS");
    const qint64 aid = ProjectWith({300});
    bracket.emplace(*data);
    auto w = Open(aid);
    Plan(*w, "P-1", "Pump", "3/1/2026", "300");
    ASSERT_TRUE(w->btnPostClick());
    w->btnServiceClick();
    const auto placed = data->absCompanyDB.Rows("select ASSET_ID from tblAssets where CIP = :a", {{"a", aid}});
    ASSERT_EQ(placed.size(), 1u);
    const QString given = placed[0][0].toString();
    // Compared in upper case, so an answer of "p-1" would also count as the taken ID.
    EXPECT_NE(given.toUpper(), QStringLiteral("P-1"));
    // The expected message is built from the ID read back from the table, so the user is told the
    // ID really stored.
    EXPECT_TRUE(messages.Texts().contains(
        QStringLiteral("Asset ID P-1 already exists; the asset was placed as %1.").arg(given)))
        << messages.Texts().join('\n').toStdString();
}

TEST_F(CIPServiceTest, EditingAnotherPlannedRowAsksBeforeTheFirstRowsChangesGo)
{
    // Hall's 300 and Crane's 200 leave 500 of the 1000 free, so raising Hall to 350 is within the
    // limit and only the question can stop the change.
    const qint64 aid = ProjectWith({1000});
    auto w = Open(aid);
    Plan(*w, "", "Hall", "3/1/2026", "300", "300");
    ASSERT_TRUE(w->btnPostClick());
    Plan(*w, "", "Crane", "3/2/2026", "200", "200");
    ASSERT_TRUE(w->btnPostClick());
    auto* list = w->findChild<QTableWidget*>("dbgAssets");
    ASSERT_TRUE(list);
    struct Case
    {
        int answer;
        double hallTax;   // what the first row holds afterwards
        QString inEditors;
    } cases[] = {{IDNO, 300, "Crane"}, {IDYES, 350, "Crane"}};
    // The No case has to come first. It expects Hall still at 300, and after a Yes the row would
    // hold 350 already, so that typing 350 would change nothing.
    for (const Case& c : cases) {
        // Hall opened and changed; then Edit on Crane.
        list->setCurrentCell(0, 0);
        w->findChild<QPushButton*>("btnEdit")->click();
        Type(*w, "dbnumedtTaxCost", "350");
        Type(*w, "dbnumedtFinCost", "350");
        messages.Clear();
        // The answer is queued before the click, because the click itself raises the question.
        messages.AnswerDlg(c.answer == IDYES ? mrYes : mrNo);
        list->setCurrentCell(1, 0);
        w->findChild<QPushButton*>("btnEdit")->click();
        ASSERT_EQ(messages.Texts().size(), 1) << messages.Texts().join('\n').toStdString();
        EXPECT_EQ(messages.Texts()[0], "You have made changes to this asset.\n\nSave your changes?");
        EXPECT_DOUBLE_EQ(w->Rows()[0].Cost[0], c.hallTax);
        EXPECT_EQ(w->findChild<QLineEdit*>("edDesc")->text(), c.inEditors);
        // Leaves the edit of Crane, so the next round opens Hall with nothing pending.
        w->btnCancelClick();
    }
}

TEST_F(CIPServiceTest, CostMessagesNameTheBooksByTheirNames)
{
    // The company keeps all six books here.
    tdb::Table& c = data->absTblClient;
    // SetUp left only two books kept, while the Amt and Ace messages need those books kept too.
    c.Edit();
    for (const char* b : {"TAX", "AMT", "FIN", "ACE", "ST", "OT"})
        c.FieldByName(QStringLiteral("OPT_BK_") + b).SetAsBoolean(true);
    c.Post();
    const qint64 aid = ProjectWith({500});
    auto w = Open(aid);
    struct Case
    {
        const char* editor;
        QString value;
        QString message;
    } cases[] = {{"dbnumedtAmtCost", "0", "Please enter a value for Cost Amt."},
                 {"dbnumedtAmtCost", "600", "Cost Amt 600 can not be exceed the remaining Cost of 500."},
                 {"dbnumedtAceCost", "0", "Please enter a value for Cost Ace."},
                 {"dbnumedtAceCost", "600", "Cost Ace 600 can not be exceed the remaining Cost of 500."}};
    for (const Case& k : cases) {
        // All six costs are first brought to a valid 100 and then a single one is spoilt, so the
        // message can only concern that book.
        Plan(*w, "", "Line", "3/1/2026", "100");
        for (const char* e : {"dbnumedtAmtCost", "dbnumedtFinCost", "dbnumedtAceCost", "dbnumedtStCost", "dbnumedtOtherCost"})
            Type(*w, e, "100");
        Type(*w, k.editor, k.value);
        messages.Clear();
        // Every case is refused, so nothing is taken from the 500 and one window and project serve
        // all four.
        EXPECT_FALSE(w->btnPostClick());
        EXPECT_EQ(messages.Texts().value(0), k.message);
    }
}

namespace {

// What a placement changes, as the file holds it: the assets, the projects, the next ID
// and the company's recalculation flag.
QStringList PlacementState(const QString& file)
{
    // A connection of its own, opened after the child has ended. If a killed child left a
    // transaction unfinished, SQLite undoes it when the file is next read, so the lines show what
    // a user would find.
    tdb::Database db;
    db.Open(file);
    QStringList out;
    EXPECT_EQ(db.IntegrityCheck(), QStringList()) << file.toStdString();
    // Whole rows in a fixed order, so two files with the same content give equal lists and a
    // difference in any column shows.
    for (const char* sql : {"select * from tblAssets order by ASSET_ID", "select * from tblCIP order by AID",
                            "select RECALC from tblClient"}) {
        for (const QVariantList& row : db.Rows(QString::fromLatin1(sql))) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join('|');
        }
    }
    // When the table exists, the next ID is the last line of the list; the kill test relies on
    // that place.
    if (db.TableExists("tblNext"))
        out << db.ScalarValue("select NextID from tblNext").toString();
    return out;
}

// Raises SIGKILL at the n-th progress step of the placement.
class KillAtStep : public ScriptedHost
{
public:
    explicit KillAtStep(int step) : m_step(step) {}
    void SetProgress(int percent) override
    {
        // A step of 0 or less never kills. With step 3 two calls pass and the third raises the
        // signal before the base class hears of it. SIGKILL cannot be caught, so no destructor or
        // rollback runs in the process.
        if (m_step > 0 && ++m_seen == m_step)
            std::raise(SIGKILL);
        ScriptedHost::SetProgress(percent);
    }

private:
    int m_step, m_seen = 0;
};

} // namespace

// The IDs a placement gives its planned rows, in each numbering scheme: the next free ID
// for a row without one (the gaps among the IDs in use filled as the scheme fills them), the
// planned ID where it is free, and a new automatic ID where it is taken.
TEST_F(CIPServiceTest, APlacementGivesTheIDsOfTheNumberingScheme)
{
    struct Case
    {
        int scheme;
        QStringList existing;
        QString stored;
        QStringList planned;  // empty: no ID of its own
        QStringList given;
    };
    // In scheme 0, 0001, 0003 and 0004 are in use and the search starts at 2. The rows get 0002 (a
    // gap), 0005, the planned 0006, 0007, then 0008 for the taken 0001, then 0009. The last row
    // planned 0009, which the row before it has just received, so it gets 0010. In scheme 1 the
    // planned "b" counts as taken by "B".
    const Case cases[] = {
        {0, {"0001", "0003", "0004"}, "2", {"", "", "0006", "", "0001", "", "0009"},
         {"0002", "0005", "0006", "0007", "0008", "0009", "0010"}},
        {1, {"B", "D"}, "A", {"", "", "C", "", "b", ""}, {"1", "1A", "C", "1B", "1C", "1D"}},
        {2, {"9", "B", "0C"}, "A", {"", "", "0E", "", "", ""}, {"0A", "0B", "0E", "0D", "0F", "0G"}},
    };
    tdb::Database& db = data->absCompanyDB;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << c.scheme);
        // Clears the assets of the case before, which would count as IDs in use; rows with a
        // negative CIP stay.
        db.Execute("DELETE FROM tblAssets WHERE CIP IS NULL OR CIP >= 0");
        db.Execute("DELETE FROM tblNext");
        for (const QString& id : c.existing)
            TaxAsset(id, QDate(2025, 1, 1), 2025, 10, "MACRS");
        // Written after the existing assets are made, so the placement starts from exactly this
        // stored ID.
        db.Execute("INSERT INTO tblNext (NextID) VALUES (:n)", {{"n", c.stored}});
        data->absTblClient.Edit();
        data->absTblClient.FieldByName("IDAlphaNum").SetAsInteger(c.scheme);
        data->absTblClient.Post();
        const qint64 aid = ProjectWith({1000.0 * c.planned.size()});
        std::vector<TfrmCIPService::Row> rows;
        for (int i = 0; i < c.planned.size(); ++i) {
            TfrmCIPService::Row r;
            r.AID = i + 1;
            r.ASSET_ID = c.planned[i];
            r.DESCRIPT = QStringLiteral("Part %1").arg(i);
            r.SERV_DATE = QDate(2026, 3, 1);
            // The slots follow the order Tax, Amt, Fin, Ace, St, Other. Slots 0 and 2 carry costs
            // and match the two flags that are true in the call below.
            r.Cost = {1000, 0, 1000, 0, 0, 0};
            rows.push_back(r);
        }
        TCIPPlacement done;
        {
            // The inner block ends the bracket before the results are read.
            TCIPServiceBracket placing(*data);
            done = PlaceIntoService(*data, int(aid), rows, {true, false, true, false, false, false},
                                    1000.0 * c.planned.size());
        }
        // A planned ID that is taken is no failure: the row is placed under another ID.
        EXPECT_TRUE(done.Failures.isEmpty()) << done.Failures.join("\n").toStdString();
        QStringList given;
        // The rowid order is the order of insertion, so the IDs line up with the planned rows.
        for (const QVariantList& r :
             db.Rows("select ASSET_ID from tblAssets where CIP = :a order by rowid", {{"a", aid}}))
            given << r.value(0).toString();
        EXPECT_EQ(given, c.given) << given.join(", ").toStdString();
    }
}

TEST_F(CIPServiceTest, APlacementKilledAtAnyMomentLeavesTheFileAsItWasOrWhollyPlaced)
{
    const qint64 aid = ProjectWith({300000});
    data->absTblClient.Edit();
    data->absTblClient.FieldByName("RECALC").SetAsBoolean(false);
    data->absTblClient.Post();
    // The name must be taken before the next line destroys data.
    const QString prepared = data->absCompanyDB.FileName();
    data.reset();   // the file is the children's from here on
    const QString pristine = home.file("Pristine.ozra");
    ASSERT_TRUE(QFile::copy(prepared, pristine));

    // A child opens the company as the program does and places 300 planned assets (half
    // with IDs of their own); killStep > 0 ends it at that progress step, 0 runs it to the
    // end, -1 stops it before the placement.
    auto place = [&](const QString& file, int killStep) {
        // The file and the step are captured by value, because the function returned is run after
        // this call's parameters are gone.
        return [file, killStep, aid](ForkedChild& me) {
            TZelqData d;
            // The exit code tells the cause: 4 when the company did not open, 5 when the placement
            // was incomplete.
            if (!d.OpenCompanyDB(file, false, true))
                return 4;
            d.absTblClient.Open();
            d.absTblAssets.Open();
            KillAtStep host(killStep);
            TCIPServiceBracket bracket(d);
            std::vector<TfrmCIPService::Row> rows;
            for (int i = 0; i < 300; ++i) {
                TfrmCIPService::Row r;
                r.AID = i + 1;
                // Odd rows bring an ID, such as K001 for row 1; even rows ask for an automatic
                // one, so both ways run mixed.
                r.ASSET_ID = i % 2 ? QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')) : QString();
                r.DESCRIPT = QStringLiteral("Part %1").arg(i);
                r.SERV_DATE = QDate(2026, 3, 1).addDays(i % 20);
                r.Cost = {1000, 0, 1000, 0, 0, 0};
                rows.push_back(r);
            }
            // Sent when all is prepared, so the parent's clock and its random delay cover the
            // placement and not the opening of the company.
            me.send('G');
            if (killStep < 0)
                return 0;
            const TCIPPlacement done = PlaceIntoService(d, int(aid), rows, {true, false, true, false, false, false}, 300000);
            return done.Placed.size() == 300 && done.Failures.isEmpty() ? 0 : 5;
        };
    };
    // Each run works on a fresh copy of the pristine file and returns the state found once the
    // child is gone. A killAfter of zero means to wait for the child's own end.
    auto run = [&](const QString& name, int killStep, std::chrono::microseconds killAfter, qint64* took = nullptr) {
        const QString file = home.file(name);
        EXPECT_TRUE(QFile::copy(pristine, file));
        ForkedChild child(place(file, killStep), ForkedChild::CloseDescriptors);
        EXPECT_EQ(child.receive(), 'G');
        QElapsedTimer clock;
        clock.start();
        if (killAfter.count() > 0) {
            std::this_thread::sleep_for(killAfter);
            child.killHard();
        } else {
            const int rc = child.wait();
            // With a positive step the child is meant to die by the signal, so its exit code is
            // not checked.
            if (killStep <= 0)
                EXPECT_EQ(rc, 0) << name.toStdString();
        }
        if (took)
            *took = clock.nsecsElapsed() / 1000;
        return PlacementState(file);
    };

    qint64 micros = 0;
    // The state before is taken from a child that opened the company and stopped, not from the
    // pristine copy, so changes made by the opening alone do not count as a placement.
    const QStringList before = run("Before.ozra", -1, {});
    // This complete run also measures the microseconds a placement takes, from which the random
    // moments below are drawn.
    const QStringList after = run("After.ozra", 0, {}, &micros);
    ASSERT_NE(before, after);
    EXPECT_EQ(after.filter("|Part ").size(), 300);
    EXPECT_TRUE(after.last().size() > 0);

    std::mt19937 random(std::random_device{}());
    int untouched = 0, whole = 0;
    // Even trials kill by step and odd ones by the clock, four of each.
    for (int trial = 0; trial < 8; ++trial) {
        const QString name = QStringLiteral("Trial%1.ozra").arg(trial);
        QStringList state;
        if (trial % 2 == 0) {
            // At a random progress step: after some rows, just before the commit or just after it.
            state = run(name, std::uniform_int_distribution<int>(1, 303)(random), {});
        } else {
            // At a random moment of the run, by the clock.
            const auto at = std::chrono::microseconds(std::uniform_int_distribution<qint64>(1, std::max<qint64>(micros, 2))(random));
            // The step is 0 here, so only the clock can end the child. The delay is at least 1, as
            // 0 would mean waiting. A child that finishes earlier simply leaves the whole
            // placement.
            state = run(name, 0, at);
        }
        if (state == before)
            ++untouched;
        else if (state == after)
            ++whole;
        else
            ADD_FAILURE() << "trial " << trial << " left a half-placed project";
    }
    // Any mixture of the two outcomes is right; only a state between them fails.
    EXPECT_EQ(untouched + whole, 8);
}

// The Fin cost follows the Tax cost as long as it still equals the copied value. Once 75000 is
// typed there, a Tax cost of 85000 no longer reaches it.
TEST_F(CIPServiceTest, ATaxCostChangedInAPlannedRowReachesTheBooksThatFollowedIt)
{
    const qint64 aid = ProjectWith({100000});
    auto w = Open(aid);
    auto cost = [&](const char* editor) { return w->findChild<QLineEdit*>(editor)->text(); };
    // A new row: the Tax cost typed, left, typed again.
    Plan(*w, "", "Press", "3/1/2026", "100000");
    EXPECT_EQ(cost("dbnumedtFinCost"), "100000");
    Type(*w, "dbnumedtTaxCost", "90000");
    w->dbnumedtTaxCostExit();
    EXPECT_EQ(cost("dbnumedtFinCost"), "90000");
    ASSERT_TRUE(w->btnPostClick());
    ASSERT_EQ(w->Rows().size(), 1u);
    EXPECT_DOUBLE_EQ(w->Rows()[0].Cost[2], 90000);
    // The planned row edited: the Fin cost follows again; one of its own stays.
    auto* list = w->findChild<QTableWidget*>("dbgAssets");
    // The planned row is opened again to see that the following survives a post: both costs are
    // 90000, so Fin goes along to 80000.
    list->setCurrentCell(0, 0);
    w->findChild<QPushButton*>("btnEdit")->click();
    Type(*w, "dbnumedtTaxCost", "80000");
    w->dbnumedtTaxCostExit();
    EXPECT_EQ(cost("dbnumedtFinCost"), "80000");
    Type(*w, "dbnumedtFinCost", "75000");
    Type(*w, "dbnumedtTaxCost", "85000");
    w->dbnumedtTaxCostExit();
    EXPECT_EQ(cost("dbnumedtFinCost"), "75000");
    ASSERT_TRUE(w->btnPostClick());
    EXPECT_DOUBLE_EQ(w->Rows()[0].Cost[0], 85000);
    EXPECT_DOUBLE_EQ(w->Rows()[0].Cost[2], 75000);
}

TEST_F(CIPServiceTest, APlacementOpensTheAssetIDTableOnceAndStoresTheIDAfterItsLast)
{
    tdb::Database& db = data->absCompanyDB;
    db.Execute("DELETE FROM tblAssets WHERE CIP IS NULL OR CIP >= 0");
    db.Execute("DELETE FROM tblNext");
    for (const QString id : {"0001", "0003", "0004"})
        TaxAsset(id, QDate(2025, 1, 1), 2025, 10, "MACRS");
    db.Execute("INSERT INTO tblNext (NextID) VALUES ('2')");
    // A planned ID that is taken ("0001") is placed under a new one.
    const QStringList planned = {"", "", "0006", "", "0001", "", "0009", "", ""};
    // Nine planned rows at 1000 each, so the invoice covers them exactly.
    const qint64 aid = ProjectWith({1000.0 * planned.size()});
    std::vector<TfrmCIPService::Row> rows;
    for (int i = 0; i < planned.size(); ++i) {
        TfrmCIPService::Row r;
        r.AID = i + 1;
        r.ASSET_ID = planned[i];
        r.DESCRIPT = QStringLiteral("Part %1").arg(i);
        r.SERV_DATE = QDate(2026, 3, 1);
        r.Cost = {1000, 0, 1000, 0, 0, 0};
        rows.push_back(r);
    }
    int opens = 0;
    tdb::Table& next = data->absTblNext;
    const auto afterOpen = next.AfterOpen;
    // The counter calls the handler that was there before, so the table behaves as usual while its
    // openings are counted.
    next.AfterOpen = [&](tdb::DataSet& ds) {
        ++opens;
        if (afterOpen)
            afterOpen(ds);
    };
    TCIPPlacement done;
    {
        TCIPServiceBracket placing(*data);
        done = PlaceIntoService(*data, int(aid), rows, {true, false, true, false, false, false}, 1000.0 * planned.size());
    }
    // Put back because the counting handler refers to local variables of this test.
    next.AfterOpen = afterOpen;
    EXPECT_TRUE(done.Failures.isEmpty()) << done.Failures.join("\n").toStdString();
    // One opening has to serve all nine rows, automatic and planned alike.
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(next.Active());
    QStringList given;
    for (const QVariantList& r : db.Rows("select ASSET_ID from tblAssets where CIP = :a order by rowid", {{"a", aid}}))
        given << r.value(0).toString();
    // The first seven follow the pattern of scheme 0: the gap 0002, then past 0004, with 0008 for
    // the taken 0001 and 0010 for the taken 0009. The two rows left get 0011 and 0012.
    EXPECT_EQ(given, QStringList({"0002", "0005", "0006", "0007", "0008", "0009", "0010", "0011", "0012"}))
        << given.join(", ").toStdString();
    // The stored next ID is the one proposed for the last new asset, as one post at a time
    // leaves it.
    EXPECT_EQ(db.ScalarValue("select NextID from tblNext").toString(), "0012");
    // The table is free again: another open takes its lock.
    next.Exclusive = true;
    // An exclusive open would fail if the placement still held the table.
    EXPECT_NO_THROW(next.Open());
    next.Close();
    next.Exclusive = false;
}
