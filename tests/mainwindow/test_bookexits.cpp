// The Multi-Book page offscreen over a real company file: an asset entered book by book
// through the editors, the exits' checks and carries, the method picker, the enabling.
#include "DialogTestSupport.h"
#include "engine/uOzraConst.h"
#include "mainwindow/asset/uBookExits.h"
#include "mainwindow/asset/uDeprMethod.h"
#include "mainwindow/asset/uMultiBookPage.h"
#include "platform/data/Field.h"
#include "platform/widgets/DBEditors.h"
#include "platform/widgets/RadioGroup.h"
#include "store/AppDataFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One flag per optional book of the client record. All are kept by default; a test clears some
// before OpenWith writes them to the OPT_BK_ columns.
struct Books
{
    bool tax = true, amt = true, fin = true, ace = true, st = true, ot = true;
};

// OpenWith or OpenCompany opens the data, ShowPage builds the page over it, and EditAsset or
// Append makes an asset pending. Enter then types into an editor and moves the focus to a spare
// line edit, because losing the focus is what runs an exit. Tests read the pending record through
// field and num, and the stored row through InFile.
class BookExitsTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        // LastMethodCategory outlives a single test, so it is set here and again in TearDown to
        // keep one test's category out of the next.
        LastMethodCategory = "MACRS";
    }
    void TearDown() override
    {
        // The page was built on the open data, so it goes first, before the record is cancelled
        // and the base class tears down.
        window.reset();
        // Several tests end with an asset still in edit. Cancel drops it, so nothing half entered
        // is posted. The data check covers a test that stopped before a company was opened.
        if (data && data->absTblAssets.Active() && assets().State() != tdb::DataSetState::Browse)
            assets().Cancel();
        // The tag rules are static and shared by the combo boxes, so they would otherwise last
        // into the next test.
        TDBComboBox::ClearTagRules();
        LastMethodCategory = "MACRS";
        AppDataTest::TearDown();
    }

    void OpenWith(const Books& b)
    {
        // The book flags and the fiscal year, calendar 2024 here, are posted before ShowPage,
        // because the page sets up its editors from the client record.
        OpenCompany(NewCompany());
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("OPT_BK_TAX").SetAsBoolean(b.tax);
        c.FieldByName("OPT_BK_AMT").SetAsBoolean(b.amt);
        c.FieldByName("OPT_BK_FIN").SetAsBoolean(b.fin);
        c.FieldByName("OPT_BK_ACE").SetAsBoolean(b.ace);
        c.FieldByName("OPT_BK_ST").SetAsBoolean(b.st);
        c.FieldByName("OPT_BK_OT").SetAsBoolean(b.ot);
        c.FieldByName("FYR_START").SetAsDate(QDate(2024, 1, 1));
        c.FieldByName("FYR_END").SetAsDate(QDate(2024, 12, 31));
        c.Post();
        ShowPage();
    }

    void ShowPage()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        page = new TMultiBookPage(*data, window.get());
        // The spare edit gives the focus somewhere to go that has no exit of its own. Both it and
        // the page are children of the window, which deletes them.
        other = new QLineEdit(window.get());
        other->setObjectName("other");
        layout->addWidget(page);
        layout->addWidget(other);
        window->resize(900, 520);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Starting on the spare edit makes the first move into a book editor a real entry, and the
        // move back a real exit.
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        page->EnableBookEditors();
        // The Section 179 row depends on the service date of the current asset, so a test that
        // sets SERV_DATE later has to call this again.
        page->CheckSection179Field();
    }

    // The window active again after a modal dialog.
    void Reactivate()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    tdb::Table& assets() { return data->absTblAssets; }
    tdb::Field& field(const QString& name) { return assets().FieldByName(name); }
    double num(const QString& name) { return field(name).AsFloat(); }

    template <class T = QWidget>
    T* editor(const QString& name)
    {
        // An unknown name records a failure but still returns null, which is why Type checks the
        // pointer again before using it.
        T* w = page->findChild<T*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    // Moving the focus here also runs the exit of the editor being left, and processEvents lets
    // anything it posted finish. The final check catches an editor that is disabled, hidden or in
    // an inactive window, none of which can hold the focus.
    void Focus(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
    }
    // Types into an editor as the user does.
    void Type(const QString& name, const QString& text)
    {
        QLineEdit* e = editor<QLineEdit>(name);
        ASSERT_TRUE(e);
        Focus(e);
        // Selecting the old text makes the typed keys replace it instead of adding to it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // ... and leaves it for the spare edit.
    void Enter(const QString& name, const QString& text)
    {
        Type(name, text);
        Focus(other);
    }
    // A stored asset in edit, with the given columns.
    void EditAsset(const QString& id, const QVariantMap& values)
    {
        // The asset is first stored with a cost of 1000, then found and put into edit, so the
        // given values stay pending until a test posts them. The map is sorted, so columns are set
        // in alphabetical order and not in the order the test lists them.
        AddAsset(id, "Asset " + id, 1000);
        ASSERT_TRUE(assets().Locate("ASSET_ID", id));
        assets().Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            field(it.key()).SetValue(it.value());
    }
    // Reads the company file by SQL, so it sees posted values only; a pending edit shows through
    // field and num.
    QVariant InFile(const QString& column, const QString& id)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblAssets where ASSET_ID = ?",
                                              tdb::Params::Positional({id}));
    }
    // Searches every message since the last Clear, so a loop over cases has to clear them before
    // each one.
    bool Shown(const QString& text) const { return messages.Texts().join("\n").contains(text); }

    // Owns the page and the spare edit through their Qt parent; the two raw pointers below are
    // valid only while this window lives.
    std::unique_ptr<QWidget> window;
    TMultiBookPage* page = nullptr;
    QLineEdit* other = nullptr;
};

const QString kMsg4 = "Business Use Percentage + Investment Percentage EXCEEDS 100%";
const QString kMsg5 = "require business percentage of 51% or more";

TEST_F(BookExitsTest, NewAssetEnteredBookByBookIsStoredWithItsSixBases)
{
    Books kept;
    // With Ace and Other not kept, the carry of the Tax cost has to pass them by, which the zero
    // costs below confirm.
    kept.ace = false;
    kept.ot = false;
    OpenWith(kept);
    assets().Append();
    field("ASSET_ID").SetAsString("N1");
    field("DESCRIPT").SetAsString("Milling machine");
    field("SERV_DATE").SetAsDate(QDate(2024, 3, 1));
    field("FISCALYR").SetAsFloat(2024);
    field("TAX_CLASS").SetAsString("07M");
    field("LIST_PROP").SetAsString("N");
    field("CONVID_TAX").SetAsString("HY");
    // Called again because the service date was set after ShowPage made its own call.
    page->CheckSection179Field();

    Enter("dbnumedtTaxCost", "1000");
    // The Tax cost of a new asset is carried into every other kept book.
    EXPECT_DOUBLE_EQ(num("COST_AMT"), 1000);
    EXPECT_DOUBLE_EQ(num("COST_FIN"), 1000);
    EXPECT_DOUBLE_EQ(num("COST_ST"), 1000);
    EXPECT_DOUBLE_EQ(num("COST_ACE"), 0);
    EXPECT_DOUBLE_EQ(num("COST_OT"), 0);
    // No business share or Section 179 amount has reduced it yet, so the basis is the full cost.
    EXPECT_DOUBLE_EQ(num("BASIS_TAX"), 1000);

    // Typed in lower case on purpose: the exit stores the code in upper case.
    Enter("btnEditTaxMethod", "200db");
    EXPECT_EQ(field("METHOD_TAX").AsString(), "200DB");
    // Under 200DB a life with a fraction goes to the half year, so 7.25 becomes 7.5.
    Enter("dbnumedtTaxLife", "7.25");
    EXPECT_DOUBLE_EQ(num("LIFE_TAX"), 7.5);
    Enter("dbnumedtTaxBus", "100");
    Enter("dbnumedtTaxSec179", "200");
    // 1000 at 100% business use less the 200 of Section 179 gives 800.
    EXPECT_DOUBLE_EQ(num("BASIS_TAX"), 800);

    Enter("btnEditAmtMethod", "150DB");
    Enter("dbnumedtAmtLife", "7");
    // The Amt life exit keeps the new asset in insert: Save posts it, with its checks.
    EXPECT_EQ(assets().State(), tdb::DataSetState::Insert);
    Enter("btnEditFinMethod", "SL");
    Enter("dbnumedtFinLife", "10");
    // Replaces the 1000 carried from Tax for this book alone; the stored row must show 900 here
    // and 1000 for Amt and State.
    Enter("dbnumedtFinCost", "900");
    Enter("btnEditStateMethod", "200DB");
    Enter("dbnumedtStateLife", "7");
    Enter("dbnumedtStateBus", "80");
    // 80% of the carried cost of 1000.
    EXPECT_DOUBLE_EQ(num("BASIS_ST"), 800);

    assets().Post();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Browse);

    // The checks below use the position in this select list, so r[12] is BASIS_TAX and r[17] is
    // BASIS_OT. A column added in the middle shifts every index after it.
    const auto row = data->absCompanyDB.Rows(
        "select COST_TAX, COST_AMT, COST_FIN, COST_ACE, COST_ST, COST_OT, METHOD_TAX, METHOD_AMT, METHOD_FIN, "
        "METHOD_ST, LIFE_TAX, SEC179TAX, BASIS_TAX, BASIS_AMT, BASIS_FIN, BASIS_ACE, BASIS_ST, BASIS_OT "
        "from tblAssets where ASSET_ID = ?",
        tdb::Params::Positional({"N1"}));
    ASSERT_EQ(row.size(), 1u);
    const QVariantList& r = row[0];
    EXPECT_DOUBLE_EQ(r[0].toDouble(), 1000);
    EXPECT_DOUBLE_EQ(r[1].toDouble(), 1000);
    EXPECT_DOUBLE_EQ(r[2].toDouble(), 900);
    EXPECT_DOUBLE_EQ(r[3].toDouble(), 0);
    EXPECT_DOUBLE_EQ(r[4].toDouble(), 1000);
    EXPECT_DOUBLE_EQ(r[5].toDouble(), 0);
    EXPECT_EQ(r[6].toString(), "200DB");
    EXPECT_EQ(r[7].toString(), "150DB");
    EXPECT_EQ(r[8].toString(), "SL");
    EXPECT_EQ(r[9].toString(), "200DB");
    EXPECT_DOUBLE_EQ(r[10].toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(r[11].toDouble(), 200);
    // Tax takes its Section 179 off, the other books only their own; Ace and Other
    // are not kept and cost nothing.
    EXPECT_DOUBLE_EQ(r[12].toDouble(), 800);
    EXPECT_DOUBLE_EQ(r[14].toDouble(), 900);
    EXPECT_DOUBLE_EQ(r[15].toDouble(), 0);
    EXPECT_DOUBLE_EQ(r[16].toDouble(), 800);
    EXPECT_DOUBLE_EQ(r[17].toDouble(), 0);
    // The Amt basis is compared with the Section 179 amount stored for that book, so the test
    // holds whether or not the Tax amount was carried there.
    EXPECT_DOUBLE_EQ(r[13].toDouble(), 1000 - InFile("SEC179AMT", "N1").toDouble());
    Screenshot(*window, "MultiBookPage_NewAsset");
}

TEST_F(BookExitsTest, TypedMethodIsAcceptedExactlyWhenTheEngineComputesIt)
{
    OpenWith(Books());
    EditAsset("M1", {{"METHOD_TAX", "SL"}, {"TAX_CLASS", "07M"}, {"LIST_PROP", "N"}});
    int pickerOpened = 0;
    // The real picker is modal and would block the test, so a counter takes its place.
    page->Exits.OpenMethodPicker = [&](int) { ++pickerOpened; };
    struct Case
    {
        const char* editor;
        const char* typed;
        bool picker;
    };
    // The codes come in close pairs: 50GN is refused and opens the picker, while 50GON is
    // accepted.
    const Case cases[] = {
        {"btnEditTaxMethod", "15A35", false}, {"btnEditAceMethod", "15A35", false},
        {"btnEditFinMethod", "60SDA", false}, {"btnEditAmtMethod", "40SDA", false},
        {"btnEditTaxMethod", "50GN", true},   {"btnEditStateMethod", "50GR", true},
        {"btnEditOtherMethod", "XX", true},   {"btnEditTaxMethod", "50GON", false},
    };
    for (const Case& c : cases) {
        // Reset for each case, so the count is exactly 1 for a refused code and 0 for an accepted
        // one.
        pickerOpened = 0;
        Enter(c.editor, c.typed);
        EXPECT_EQ(pickerOpened, c.picker ? 1 : 0) << c.editor << " " << c.typed;
    }
}

TEST_F(BookExitsTest, InvalidMethodOpensThePickerAndAPicked60SDAIsAccepted)
{
    OpenWith(Books());
    EditAsset("M2", {{"METHOD_TAX", "SL"}, {"TAX_CLASS", "07M"}, {"LIST_PROP", "N"}, {"LIFE_TAX", 7}});
    QStringList offered;
    bool seen = false;
    // Type leaves the focus in the editor, so the exit has not run yet and the timer can be set
    // first.
    Type("btnEditTaxMethod", "60SDX");
    // The exit opens a modal dialog and does not return until it closes, so the dialog has to be
    // driven from a timer queued beforehand, which fires inside the dialog's own event loop. If no
    // dialog opens, processEvents below fires it instead and the failure is recorded.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TfrmDeprMethod*>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "the method picker did not open";
            return;
        }
        seen = true;
        Screenshot(*dlg, "MultiBookPage_MethodPicker");
        // Switches the picker to the category under test, passing on the caller the dialog was
        // opened for.
        dlg->SetCboMethodTypeIDX("60% Special", dlg->CallerID);
        for (int i = 0; i < dlg->lbMethodType->count(); ++i)
            offered << dlg->lbMethodType->item(i)->text().section(' ', 0, 0);
        // The first row is 60SDA, as the offered list checked below confirms, so that is the code
        // the field must receive.
        dlg->lbMethodType->setCurrentRow(0);
        dlg->OkButton->click();
    });
    // Sets the focus directly and not through Focus, whose check could fail because the window may
    // not be active just after the dialog closes.
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_EQ(offered, QStringList({"60SDA", "60S15", "60SSL"}));
    EXPECT_EQ(field("METHOD_TAX").AsString(), "60SDA");
    // Leaving the editor again with the picked code asks for nothing more.
    Reactivate();
    Focus(editor("btnEditTaxMethod"));
    Focus(other);
    EXPECT_EQ(field("METHOD_TAX").AsString(), "60SDA");
    assets().Post();
    EXPECT_EQ(InFile("METHOD_TAX", "M2").toString(), "60SDA");
}

TEST_F(BookExitsTest, BusinessPlusInvestmentAbove100ShowsMessage4OnEveryBook)
{
    OpenWith(Books());
    EditAsset("P1", {{"TAX_CLASS", "AM"}, {"LIST_PROP", "O"}});
    struct Case
    {
        int book;
        const char* row;      // "Bus" or "Inv": the editor left
        double bus, inv;      // the values before typing
        const char* typed;
        bool message;
    };
    // The limit is exceeded only above 100: 40 typed over an investment share of 70 makes 110 and
    // warns, while 50 and 50 make exactly 100 and pass.
    const Case cases[] = {
        {1, "Bus", 50, 70, "40", true},  {1, "Inv", 50, 0, "60", true},  {1, "Inv", 50, 0, "50", false},
        {2, "Bus", 50, 30, "80", true},  {2, "Inv", 80, 0, "30", true},  {2, "Bus", 50, 30, "70", false},
        {3, "Bus", 50, 30, "80", true},  {3, "Inv", 80, 0, "30", true},  {4, "Bus", 50, 30, "80", true},
        {4, "Inv", 80, 0, "30", true},   {4, "Inv", 80, 0, "20", false}, {5, "Bus", 50, 30, "80", true},
        {5, "Inv", 80, 0, "30", true},   {6, "Bus", 50, 30, "80", true}, {6, "Inv", 80, 0, "30", true},
        {6, "Bus", 10, 30, "20", false},
    };
    Focus(other);
    for (const Case& c : cases) {
        const QString x = TBookExits::Suffix(c.book);
        // All the books are reset for every case, because the typed value and the recalculated
        // basis of the last one are still in the pending record.
        for (int b = 1; b <= 6; ++b) {
            const QString y = TBookExits::Suffix(b);
            // SL lets a low Tax business use stand, so the typed 40 of the first case stays; the
            // next test covers methods that reset it.
            field("METHOD_" + y).SetAsString("SL");
            field("COST_" + y).SetAsFloat(1000);
            // A marker that no calculation here gives: finding it afterwards proves the basis was
            // left alone, since a recalculation from a cost of 1000 would replace it.
            field("BASIS_" + y).SetAsFloat(123.45);
            field("BUS_" + y).SetAsFloat(c.bus);
            field("INV_" + y).SetAsFloat(c.inv);
        }
        messages.Clear();
        // Joins the book name and the row, as in dbnumedtTaxBus for book 1 and Bus.
        const QString name = "dbnumedt" + TMultiBookPage::BookName(c.book) + c.row;
        Enter(name, c.typed);
        const QString label = name + " " + c.typed;
        EXPECT_EQ(Shown(kMsg4), c.message) << label.toStdString();
        if (c.message) {
            // The check that fired skips the basis; the typed value stays.
            EXPECT_DOUBLE_EQ(num("BASIS_" + x), 123.45) << label.toStdString();
            EXPECT_DOUBLE_EQ(num(QString(c.row).toUpper() + "_" + x), QString(c.typed).toDouble()) << label.toStdString();
        } else {
            // The share is business plus investment, at most 1. In the last case 20 and 30 give
            // 0.5, so the basis is 500.
            const double share = std::min(1.0, (num("BUS_" + x) + num("INV_" + x)) / 100);
            EXPECT_NEAR(num("BASIS_" + x), 1000 * share, 0.001) << label.toStdString();
        }
    }
}

TEST_F(BookExitsTest, TaxBusinessUseUnder51ResetsForSpecialAllowanceMethods)
{
    OpenWith(Books());
    EditAsset("S1", {{"TAX_CLASS", "07M"}, {"LIST_PROP", "N"}});
    // A business use of 40 is below the required 51. The special allowance methods show the
    // message and go back to 100; 200DB keeps the 40 without a word.
    const struct
    {
        const char* method;
        bool reset;
    } cases[] = {{"50SDA", true}, {"60SDA", true}, {"40SSL", true}, {"200DB", false}};
    for (const auto& c : cases) {
        field("METHOD_TAX").SetAsString(c.method);
        // Without this the message of an earlier case would still be found when 200DB is checked,
        // which expects none.
        messages.Clear();
        Enter("dbnumedtTaxBus", "40");
        EXPECT_EQ(Shown(kMsg5), c.reset) << c.method;
        EXPECT_DOUBLE_EQ(num("BUS_TAX"), c.reset ? 100 : 40) << c.method;
    }
}

TEST_F(BookExitsTest, LivesRoundToHalfYearsAndShowTheirMethodsFormat)
{
    OpenWith(Books());
    EditAsset("L1", {{"TAX_CLASS", "07M"}, {"LIST_PROP", "N"}, {"LIFE_ACE", 0}});
    // For the declining balance methods any fraction becomes a half, up or down: 7.25 and 7.9 both
    // give 7.5, 5.2 gives 5.5, and a whole 6 stays 6 but shows as 6.0. SL and AMORT keep the life
    // as typed.
    const struct
    {
        int book;
        const char* method;
        const char* typed;
        double stored;
        const char* shown;
    } cases[] = {
        {1, "200DB", "7.25", 7.5, "7.5"}, {1, "200DB", "7.9", 7.5, "7.5"}, {1, "SL", "7.25", 7.25, "7.25"},
        {4, "150DB", "5.2", 5.5, "5.5"},  {2, "AMORT", "3.3", 3.3, "3.3"}, {6, "DDB", "6", 6, "6.0"},
    };
    for (const auto& c : cases) {
        const QString x = TBookExits::Suffix(c.book);
        field("METHOD_" + x).SetAsString(c.method);
        // Kept so that leaving another book's life editor can be shown not to touch the Tax life.
        const double taxBefore = num("LIFE_TAX");
        const QString name = "dbnumedt" + TMultiBookPage::BookName(c.book) + "Life";
        Enter(name, c.typed);
        EXPECT_DOUBLE_EQ(num("LIFE_" + x), c.stored) << name.toStdString() << " " << c.typed;
        EXPECT_EQ(editor<QLineEdit>(name)->text(), c.shown) << name.toStdString() << " " << c.typed;
        if (c.book != 1) {
            EXPECT_DOUBLE_EQ(num("LIFE_TAX"), taxBefore);
        }
    }
}

TEST_F(BookExitsTest, DecliningBalanceAsksTheSwitchQuestionsOnce)
{
    OpenWith(Books());
    EditAsset("D1", {{"TAX_CLASS", "07M"}, {"LIST_PROP", "N"}, {"METHOD_FIN", "SL"}});
    page->ShowSwitchModes();
    // The answers are queued before typing, because both questions come up while the editor is
    // being left. They are used in order: yes to switching, no to the automatic switch.
    messages.Answer(IDYES);
    messages.Answer(IDNO);
    Enter("btnEditFinMethod", "DB150");
    // Has to stop the test on failure, since the lines below index both messages.
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_TRUE(messages.Texts()[0].contains("Will you be switching to straight line?"));
    EXPECT_TRUE(messages.Texts()[1].contains("Use automatic switch to SL?"));
    // The two answers are stored as a mode in the EXTLIFE column: yes then no gives 22, and the
    // year editor can be filled in. Yes to both gives 99 below.
    EXPECT_DOUBLE_EQ(num("EXTLIFEFIN"), 22);
    auto* swyr = editor<QLineEdit>("dbnumedtFinSwYr");
    EXPECT_TRUE(swyr->isVisible());
    EXPECT_TRUE(swyr->isEnabled());
    // Left unchanged: no question.
    Focus(editor("btnEditFinMethod"));
    Focus(other);
    EXPECT_EQ(messages.Shown().size(), 2u);
    // Automatic switch: the row reads "Remaining Life", the editor shown but not editable.
    messages.Answer(IDYES);
    messages.Answer(IDYES);
    Enter("btnEditAmtMethod", "DDB");
    EXPECT_DOUBLE_EQ(num("EXTLIFEAMT"), 99);
    EXPECT_EQ(page->lblSwYr_1->text(), "Remaining Life");
    EXPECT_FALSE(editor("dbnumedtAmtSwYr")->isEnabled());
    // A method that does not decline: mode 0, editor hidden.
    Enter("btnEditAmtMethod", "SL");
    EXPECT_DOUBLE_EQ(num("EXTLIFEAMT"), 0);
    EXPECT_FALSE(editor("dbnumedtAmtSwYr")->isVisible());
}

TEST_F(BookExitsTest, RealPropertyMethodsSetClassAndLifeByServiceDate)
{
    OpenWith(Books());
    // 13 May 1993 is the first day on which NRP gets 39 years; one day earlier it gets 31.5. Every
    // case starts in class 07M, so the new class must come from the exit.
    const struct
    {
        const char* method;
        QDate serv;
        const char* cls;
        double life;
    } cases[] = {{"NRP", QDate(1993, 5, 13), "NR", 39},
                 {"NRP", QDate(1993, 5, 12), "NR", 31.5},
                 {"RRP", QDate(2010, 1, 1), "RR", 27.5},
                 {"RGB", QDate(2010, 1, 1), "RGB", 50}};
    int n = 0;
    for (const auto& c : cases) {
        // Each pass stores another asset, so each needs its own ID.
        const QString id = "R" + QString::number(++n);
        EditAsset(id, {{"TAX_CLASS", "07M"}, {"LIST_PROP", "N"}, {"SERV_DATE", c.serv}});
        Enter("btnEditTaxMethod", c.method);
        EXPECT_EQ(field("TAX_CLASS").AsString(), c.cls) << c.method;
        EXPECT_DOUBLE_EQ(num("LIFE_TAX"), c.life) << c.method;
        // Drops the edit so that the next pass can add and locate its asset from browse state.
        assets().Cancel();
    }
}

TEST_F(BookExitsTest, ServiceDateGivesTheFiscalYearOfA30JuneYearEnd)
{
    const QDate june30(2024, 6, 30);
    const struct
    {
        // A fiscal year takes the number of the calendar year it starts in. With a 30 June year
        // end, 30 June 2020 is the last day of 2019 and 1 July 2020 the first day of 2020.
        QDate serv;
        int fy;
    } cases[] = {{QDate(2020, 8, 15), 2020}, {QDate(2020, 3, 15), 2019}, {QDate(2020, 6, 30), 2019},
                 {QDate(2020, 7, 1), 2020}};
    for (const auto& c : cases)
        EXPECT_EQ(TBookExits::FiscalYearOf(c.serv, june30), c.fy) << c.serv.toString().toStdString();
    // With a December year end the fiscal year is the calendar year. The year in the year-end date
    // does not matter: it is 2024 here and the answer is still 2020.
    EXPECT_EQ(TBookExits::FiscalYearOf(QDate(2020, 6, 30), QDate(2024, 12, 31)), 2020);

    OpenWith(Books());
    tdb::Table& c = data->absTblClient;
    c.Edit();
    c.FieldByName("FYR_START").SetAsDate(QDate(2023, 7, 1));
    c.FieldByName("FYR_END").SetAsDate(june30);
    c.Post();
    AddAsset("F1", "Van", 1000);
    ASSERT_TRUE(assets().Locate("ASSET_ID", "F1"));
    {
        // Stores a row that is out of step on purpose, with 2020 where this date belongs to 2019.
        // The guard lasts for this block only and is gone before the exit runs.
        Importing importing(*data);
        assets().Edit();
        field("SERV_DATE").SetAsDate(QDate(2020, 6, 30));
        field("FISCALYR").SetAsFloat(2020);
        assets().Post();
    }
    // A stored asset out of step is put into edit and corrected.
    page->Exits.ServiceDateExit();
    EXPECT_EQ(assets().State(), tdb::DataSetState::Edit);
    EXPECT_DOUBLE_EQ(num("FISCALYR"), 2019);
}

TEST_F(BookExitsTest, EditorsFollowTheKeptBooksAndTheServiceDate)
{
    Books kept;
    kept.fin = false;
    kept.ot = false;
    OpenWith(kept);
    EditAsset("E1", {{"SERV_DATE", QDate(2024, 3, 1)}});
    // Clears what opening the page recorded, so the call found below comes from this one
    // EnableBookEditors.
    host.Calls.clear();
    page->EnableBookEditors();
    EXPECT_TRUE(host.Calls.contains("CheckLock(false)"));
    for (int b = 1; b <= 6; ++b) {
        const QString n = TMultiBookPage::BookName(b);
        // Books 3 and 6 are Fin and Other, the two switched off above.
        const bool on = b != 3 && b != 6;
        for (const char* row : {"Cost", "Life", "Bus", "Inv", "Prior"})
            EXPECT_EQ(editor("dbnumedt" + n + row)->isEnabled(), on) << (n + row).toStdString();
        EXPECT_EQ(editor("btnEdit" + n + "Method")->isEnabled(), on) << n.toStdString();
        EXPECT_EQ(editor("dbcbo" + n + "Conv")->isEnabled(), on) << n.toStdString();
        // The basis is worked out by the exits, so its editor stays disabled even in a kept book.
        EXPECT_FALSE(editor("dbnumedt" + n + "Basis")->isEnabled()) << n.toStdString();
    }
    EXPECT_FALSE(editor("dbnumedtothersec179")->isEnabled());

    page->CheckSection179Field();
    EXPECT_EQ(page->lblSec179_1->text(), "Section 179");
    EXPECT_EQ(page->Sec179[0]->DataField(), "SEC179TAX");
    // An old enough service date turns the Tax row into the first-year allowance: the same editor
    // gets another label and is bound to FIRSTYRADD, while the Amt and Ace editors are disabled.
    field("SERV_DATE").SetAsDate(QDate(1980, 12, 31));
    page->CheckSection179Field();
    EXPECT_EQ(page->lblSec179_1->text(), "1st Yr Ad");
    EXPECT_EQ(page->Sec179[0]->DataField(), "FIRSTYRADD");
    EXPECT_TRUE(page->Sec179[0]->isEnabled());
    EXPECT_FALSE(editor("dbnumedtAmtSec179")->isEnabled());
    EXPECT_FALSE(editor("dbnumedtAceSec179")->isEnabled());
    field("FIRSTYRADD").SetAsFloat(0);
    Enter("dbnumedtTaxSec179", "150");
    EXPECT_DOUBLE_EQ(num("FIRSTYRADD"), 150);
    // The typed 150 must reach only the column the editor is bound to now.
    EXPECT_DOUBLE_EQ(num("SEC179TAX"), 0);
}

TEST_F(BookExitsTest, SampleCompanysFirstAsset)
{
    const QString path = home.file("Sample data.ozra");
    ASSERT_TRUE(QFile::copy(Shipped("Sample Data.ozra"), path));
    // The copy takes over the permissions of the shipped file, which may be read-only, so writing
    // is allowed explicitly before it is opened.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    OpenCompany(path);
    ShowPage();
    assets().First();
    ASSERT_FALSE(assets().IsEmpty());
    page->ShowSwitchModes();
    // The display format of a life depends on its method, so it is set for the asset just moved
    // to.
    ChangeLifeXXXTaxDisplayFormat(field("METHOD_TAX").AsString(), &field("LIFE_TAX"), page->Life[0]);
    QApplication::processEvents();
    EXPECT_EQ(page->Method[0]->text(), field("METHOD_TAX").AsString());
    EXPECT_FALSE(page->Cost[0]->text().isEmpty());
    Screenshot(*window, "MultiBookPage_Sample");
}

} // namespace
