// This year's property on a company made new with File > New, in the real main window: what
// the method election of a class and year binds (the recovery method and whether the special
// allowance is taken, never the allowance's rate nor the ADS that low business use requires),
// the 40% allowance's window judged by the company's own tax years, and the SUV's Section 179
// cap of a row not yet saved reaching every book.
#include "AssetEntryTesting.h"

#include "engine/AssetCalc.h"
#include "engine/uForm4562.h"
#include "mainwindow/shell/uClientInfo.h"
#include "platform/widgets/DBEditDateTimePicker.h"
#include "reports/modules/u4562Report.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

class ClassElection : public AssetEntry
{
protected:
    struct Setup
    {
        const char* start = "01012025";  // the first fiscal year's start, typed as mmddyyyy
        bool allBooks = false;           // Fin, Ace, State and Other kept besides Tax and Amt
    };

    // File > New: a new company file, Company Setup filled in as a user fills it in.
    void StartNew(TNewMain& w, const Setup& s)
    {
        w.resize(1200, 760);
        w.show();
        QApplication::setActiveWindow(&w);
        AppProps()->DocPath = home.path();
        const QString created = home.file("New Company.ozra");
        w.SaveFileDialog = [created](const QString&, const QString&) { return created; };
        bool seen = false;
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &seen, s] {
            auto* dlg = dynamic_cast<TfrmClientInfo*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            timer->stop();
            timer->deleteLater();
            seen = true;
            QTest::keyClicks(dlg->ClientNameEB, "Fresh Start Inc");
            dlg->DBEditDateTimePicker1->setFocus();
            Settle();
            dlg->DBEditDateTimePicker1->DBEdit()->setCursorPosition(0);
            QTest::keyClicks(dlg->DBEditDateTimePicker1->DBEdit(), QLatin1String(s.start));
            dlg->ClientZipEB->setFocus();
            Settle();
            if (s.allBooks)
                for (QCheckBox* box : {dlg->OptFinCHB, dlg->OptAceCHB, dlg->OptStCHB, dlg->OptOtCHB})
                    if (!box->isChecked())
                        box->click();
            dlg->btnOk->click();
            if (dlg->isVisible())
                dlg->reject();
        });
        timer->start();
        w.Command("New1")->trigger();
        if (!seen)
            delete timer;
        Settle();
        ASSERT_TRUE(seen);
        ASSERT_EQ(w.FrontLayer(), w.MainPanel()) << Said().toStdString();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        messages.Clear();
    }

    // A new asset: General page, then its Tax cost, use and method on the Multi-Book page.
    QString Enter(TNewMain& w, const QString& description, const QDate& acquired, const QDate& serv,
                  const QString& cls, const QString& cost, const QString& method)
    {
        // The General page of a company without assets begins a new one itself.
        Show(w, 2);
        if (Assets().State() != tdb::DataSetState::Insert)
            AddBlank(w);
        EXPECT_EQ(Assets().State(), tdb::DataSetState::Insert);
        TGeneralPage& g = *w.GeneralPage();
        Type(g.dbedtDescription, description, g.VendorEdit);
        Assets().FieldByName("SERV_DATE").SetAsDate(serv);
        Type(g.btnEditTaxClass, cls, g.VendorEdit);
        Assets().FieldByName("Acquired").SetAsDate(acquired);
        // With the "Tax Tables" box set: the published tables' rates.
        Assets().FieldByName("TABLES").SetAsBoolean(true);
        Show(w, 3);
        Type(Editor(w, "dbnumedtTaxCost"), cost, Editor(w, "dbnumedtTaxLife"));
        Type(Editor(w, "btnEditTaxMethod"), method, Editor(w, "dbnumedtTaxBus"));
        return Assets().FieldByName("ASSET_ID").AsString();
    }
    bool Save(TNewMain& w)
    {
        messages.Clear();
        Button(w, "btnSave")->click();
        Settle();
        return Assets().State() == tdb::DataSetState::Browse;
    }
    // Entered and saved; the save's messages are kept.
    QString Saved(TNewMain& w, const QString& description, const QDate& acquired, const QDate& serv,
                  const QString& cls, const QString& cost, const QString& method)
    {
        const QString id = Enter(w, description, acquired, serv, cls, cost, method);
        EXPECT_TRUE(Save(w)) << description.toStdString() << ": " << Said().toStdString();
        return id;
    }
    void Discard()
    {
        Assets().Cancel();
        Settle();
    }
    QString Said() const { return messages.Texts().join("\n"); }
    bool AskedForElection() const { return Said().contains("The election to use"); }
    QStringList Methods(const QString& id)
    {
        QStringList out;
        for (const char* x : {"TAX", "AMT"})
            out << StoredText(QStringLiteral("METHOD_") + x, id);
        return out;
    }
    double Cents(double v) { return std::round(v * 100) / 100; }
};

} // namespace

// The rate of an allowance is set by the dates; only taking it or not is the class's election.
TEST_F(ClassElection, AnAllowanceAtTheRateItsDatesGiveIsNoNewElectionForItsClass)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(StartNew(w, {}));
    ASSERT_EQ(Sql("select FYR_START from tblClient").toString(), "2025-01-01");

    const QString a1 = Saved(w, "Lathe", {2025, 6, 2}, {2025, 6, 2}, "07m", "20000", "100SD");
    EXPECT_FALSE(AskedForElection()) << Said().toStdString();

    // Acquired before 1/20/2025: 100% is refused, and 40% is no new election for the class.
    const QString a2 = Enter(w, "Mill", {2025, 1, 10}, {2025, 6, 2}, "07m", "10000", "100SD");
    EXPECT_FALSE(Save(w));
    EXPECT_TRUE(Said().contains("or after 1/19/2025 and acquired after 1/19/2025.")) << Said().toStdString();
    Type(Editor(w, "btnEditTaxMethod"), "40SDA", Editor(w, "dbnumedtTaxBus"));
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_FALSE(AskedForElection()) << Said().toStdString();
    EXPECT_EQ(Methods(a2), (QStringList{"40SDA", "40SDA"}));

    // Typed without the allowance while the class takes it: the allowance is taken, at the
    // 40% its dates give, never the 100% they refuse.
    const QString a3 = Enter(w, "Grinder", {2025, 1, 10}, {2025, 6, 2}, "07m", "10000", "200DB");
    messages.Answer(IDYES);  // "Would you like information on changing the method?"
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_TRUE(Said().contains("The election to use 100SD Method for one item in a property class applies to all "
                                "property in that class placed in service in the year."))
        << Said().toStdString();
    EXPECT_TRUE(Said().contains("You must set its method to [40SDA].")) << Said().toStdString();
    EXPECT_TRUE(Said().contains("If you want to elect [200DB] use the Edit option to change the method for all "
                                "property in this class."))
        << Said().toStdString();
    EXPECT_FALSE(Said().contains("  ")) << Said().toStdString();
    EXPECT_EQ(Methods(a3), (QStringList{"40SDA", "40SDA"}));

    // Acquired after 1/19/2025 beside the 40% assets: its 100% stands.
    const QString a12 = Enter(w, "Press", {2025, 10, 1}, {2025, 10, 1}, "07m", "4300000", "100SD");
    Type(Editor(w, "dbnumedtTaxSec179"), "1000000", Editor(w, "dbnumedtTaxLife"));
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_FALSE(AskedForElection()) << Said().toStdString();
    EXPECT_EQ(Methods(a12), (QStringList{"100SD", "100SD"}));
    EXPECT_EQ(Methods(a1), (QStringList{"100SD", "100SD"}));

    // Calculate 2025; the press turns the year mid-quarter, and the user agrees.
    messages.Clear();
    messages.DefaultDlgAnswer = mrYes;
    int first = 2025, last = 2025;
    ASSERT_TRUE(ZelqData()->CalcFullYears(first, last)) << Said().toStdString();
    messages.DefaultDlgAnswer = mrOk;
    EXPECT_EQ(StoredText("CONVID_TAX", a3), "MQ") << Said().toStdString();
    // 40%: 4,000, and 6,000 x 17.85% (7-year, mid-quarter, second quarter) = 1,071.00.
    EXPECT_DOUBLE_EQ(Stored("BONUS_TAX", a3), 4000.00);
    EXPECT_DOUBLE_EQ(Cents(Stored("BONUS_TAX", a3) + Stored("DED1_TAX", a3)), 5071.00);
    // 100% of what Section 179 leaves: 4,300,000 - 1,000,000 = 3,300,000.
    EXPECT_DOUBLE_EQ(Stored("BONUS_TAX", a12), 3300000.00);
    EXPECT_DOUBLE_EQ(Stored("BONUS_TAX", a1), 20000.00);
    // Line 14: 20,000 + 4,000 + 4,000 + 3,300,000.
    Tdm4562 m;
    m.Fill4562(2025, 12, 0, 0, false, false, false);
    EXPECT_DOUBLE_EQ(m.AssetCalc()->Form4562()->Line14Total, 3328000.00);
}

// A real mismatch keeps the election's question; a method the election would set that its
// dates refuse is not set.
TEST_F(ClassElection, ARealMismatchIsStillTheClassElectionAndARefusedMethodIsNeverSet)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(StartNew(w, {}));
    const QString first = Saved(w, "Laptop", {2025, 3, 3}, {2025, 3, 3}, "05m", "3000", "200DB");
    const QString second = Enter(w, "Copier", {2025, 4, 1}, {2025, 4, 1}, "05m", "6000", "150DB");
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_TRUE(Said().contains("The election to use 200DB Method for one item in a property class applies to all "
                                "property in that class placed in service in the year."))
        << Said().toStdString();
    EXPECT_EQ(Methods(first), (QStringList{"200DB", "150DB"}));
    EXPECT_EQ(Methods(second), (QStringList{"200DB", "150DB"}));

    // 2026: 100% for property acquired after 1/19/2025, 20% for property acquired before it.
    // The class takes the allowance: the older property takes it at its own 20%.
    Saved(w, "Drill press", {2026, 2, 2}, {2026, 2, 2}, "07m", "8000", "100SD");
    const QString phaseDown = Enter(w, "Drill press, old order", {2025, 1, 10}, {2026, 3, 2}, "07m", "8000", "200DB");
    messages.Answer(IDYES);  // "Would you like information on changing the method?"
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_TRUE(Said().contains("You must set its method to [20SDA].")) << Said().toStdString();
    EXPECT_EQ(Methods(phaseDown), (QStringList{"20SDA", "20SDA"}));

    // 2027: 100% for property acquired after 1/19/2025; nothing for property acquired
    // before it. The class's allowance cannot be given to the older property.
    const QString newer = Saved(w, "Router", {2027, 2, 1}, {2027, 2, 1}, "07m", "5000", "100SD");
    const QString older = Enter(w, "Router, old order", {2025, 1, 10}, {2027, 2, 1}, "07m", "5000", "200DB");
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_FALSE(AskedForElection()) << Said().toStdString();
    EXPECT_EQ(Methods(older), (QStringList{"200DB", "150DB"}));
    EXPECT_EQ(Methods(newer), (QStringList{"100SD", "100SD"}));
}

// Listed property used 50% or less must use ADS: that is the law's, not an election that
// binds the other property of its class.
TEST_F(ClassElection, TheADSOfLowBusinessUseBindsNoOtherAssetOfItsClass)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(StartNew(w, {}));
    const QString lowUse = Enter(w, "Sedan, 40% business", {2025, 2, 3}, {2025, 2, 3}, "05m", "45000", "ADSSL");
    Assets().FieldByName("LIST_PROP").SetAsString("A");
    Type(Editor(w, "dbnumedtTaxBus"), "40", Editor(w, "dbnumedtTaxLife"));
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    EXPECT_EQ(StoredText("METHOD_TAX", lowUse), "ADSSL");

    struct Case { const char* description; const char* listed; const char* bus; bool suv; };
    const Case cases[] = {
        {"Sedan, all business", "A", "100", false},
        {"SUV over 6,000 lbs", "T", "100", true},
        {"Survey drone", "O", "51", false},
    };
    QString car;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const QString id = Enter(w, c.description, {2025, 5, 5}, {2025, 5, 5}, "05m", "105000", "200DB");
        Assets().FieldByName("LIST_PROP").SetAsString(c.listed);
        if (c.suv)
            Assets().FieldByName("SECT179LIMITSUV").SetAsBoolean(true);
        Type(Editor(w, "dbnumedtTaxBus"), c.bus, Editor(w, "dbnumedtTaxLife"));
        ASSERT_TRUE(Save(w)) << Said().toStdString();
        EXPECT_FALSE(AskedForElection()) << Said().toStdString();
        EXPECT_EQ(StoredText("METHOD_TAX", id), "200DB");
        if (car.isEmpty())
            car = id;
    }
    int first = 2025, last = 2025;
    ASSERT_TRUE(ZelqData()->CalcFullYears(first, last)) << Said().toStdString();
    // 105,000 x 20% = 21,000, held to the first-year limit of 2025: 12,200.
    EXPECT_DOUBLE_EQ(Stored("DED1_TAX", car), 12200.00);
}

// The 40% election for property acquired after 1/19/2025 covers the company's first tax year
// ending after that day, whole; the 40% phase-down rate stays the rate of calendar 2025.
TEST_F(ClassElection, TheFortyPercentElectionCoversTheFirstFiscalYearEndingAfterItsDay)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(StartNew(w, {"07012025", false}));
    ASSERT_EQ(Sql("select FYR_END from tblClient").toString(), "2026-06-30");

    const QString autumn = Saved(w, "Saw", {2025, 9, 1}, {2025, 9, 1}, "07m", "15000", "40SDA");
    const QString spring = Saved(w, "Planer", {2026, 3, 1}, {2026, 3, 1}, "07m", "10000", "40SDA");
    EXPECT_EQ(StoredText("METHOD_TAX", spring), "40SDA");
    const QString machinery = Saved(w, "Machinery", {2024, 12, 15}, {2025, 8, 1}, "07m", "30000", "40SDA");

    // Acquired before 1/20/2025 and placed in service in 2026: not the 40% of 2025.
    Enter(w, "Jointer", {2024, 12, 15}, {2026, 3, 1}, "07m", "8000", "40SDA");
    EXPECT_FALSE(Save(w));
    EXPECT_TRUE(Said().contains("Service Date for 40SDA \"40% Special Depreciation\" Methods must be after 12/31/2017 "
                                "and before 1/1/2019\rOR\rafter 12/31/2024 and before 1/1/2026 and acquired before "
                                "1/20/2025\rOR\rafter 6/30/2025 and before 7/1/2026 and acquired after 1/19/2025."))
        << Said().toStdString();
    Discard();

    // The fiscal year 2025 (7/1/2025-6/30/2026): 10,000 placed 3/1/2026, 4,000 and
    // 6,000 x 14.29% (7-year, half year) = 857.40.
    int first = 2025, last = 2025;
    ASSERT_TRUE(ZelqData()->CalcFullYears(first, last)) << Said().toStdString();
    EXPECT_DOUBLE_EQ(Stored("BONUS_TAX", spring), 4000.00);
    EXPECT_DOUBLE_EQ(Cents(Stored("BONUS_TAX", spring) + Stored("DED1_TAX", spring)), 4857.40);
    EXPECT_DOUBLE_EQ(Stored("BONUS_TAX", autumn), 6000.00);
    EXPECT_DOUBLE_EQ(Stored("BONUS_TAX", machinery), 12000.00);
}

// With the fiscal year 7/1/2024-6/30/2025 on the books, that year is the election's.
TEST_F(ClassElection, WithTheYearBeforeOnTheBooksTheElectionIsThatYears)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(StartNew(w, {"07012024", false}));
    ASSERT_EQ(Sql("select FYR_END from tblClient").toString(), "2025-06-30");

    const QString february = Saved(w, "Kiln", {2025, 2, 1}, {2025, 2, 1}, "07m", "12000", "40SDA");
    EXPECT_EQ(StoredText("METHOD_TAX", february), "40SDA");
    // Acquired before 1/20/2025, placed in service in 2025: 40% whatever the tax year.
    Saved(w, "Kiln, old order", {2025, 1, 6}, {2025, 9, 1}, "07m", "12000", "40SDA");

    // Acquired after 1/19/2025 and placed in service in the next tax year: 100%, not 40%.
    Enter(w, "Dryer", {2025, 9, 1}, {2025, 9, 1}, "07m", "12000", "40SDA");
    EXPECT_FALSE(Save(w));
    EXPECT_TRUE(Said().contains("after 6/30/2024 and before 7/1/2025 and acquired after 1/19/2025."))
        << Said().toStdString();
    Type(Editor(w, "btnEditTaxMethod"), "100SD", Editor(w, "dbnumedtTaxBus"));
    EXPECT_TRUE(Save(w)) << Said().toStdString();
}

// The SUV cap of 2025 for a row not yet saved, and a changed Tax Section 179 in every book
// that held the old amount.
TEST_F(ClassElection, TheSuvCapOfItsOwnServiceYearAndTheTaxSection179ReachesEveryBook)
{
    TZelqData data;
    TNewMain w;
    ASSERT_NO_FATAL_FAILURE(StartNew(w, {"01012025", true}));
    const QString id = Enter(w, "SUV over 6000 lbs", {2025, 4, 1}, {2025, 4, 1}, "05m", "80000", "200DB");
    Show(w, 2);
    w.GeneralPage()->RzDBCBSect179LimSUV->click();
    Settle();
    ASSERT_TRUE(w.EditorChecked("RzDBCBSect179LimSUV"));
    Show(w, 3);
    Type(Editor(w, "dbnumedtTaxSec179"), "40000", Editor(w, "dbnumedtTaxLife"));
    for (const char* x : kSfx)
        if (QString(x) != "ACE")
            EXPECT_DOUBLE_EQ(Assets().FieldByName(QStringLiteral("SEC179") + x).AsFloat(), 40000) << x;
    EXPECT_FALSE(Save(w));
    EXPECT_TRUE(Said().contains("Section 179 expensing is limited to $31300 for SUVs with a gross vehicle weight over "
                                "6000lbs.\r\rPlease correct the Section 179 of the Tax Book."))
        << Said().toStdString();

    // The refusal's message closed and the window came back to the front with the focus in
    // the Tax amount: no entry into the editor, and the user types over the amount.
    QWidget* tax179 = Editor(w, "dbnumedtTaxSec179");
    tax179->clearFocus();
    Settle();
    tax179->setFocus(Qt::ActiveWindowFocusReason);
    Settle();
    ASSERT_TRUE(tax179->hasFocus());
    qobject_cast<QLineEdit*>(tax179)->selectAll();
    QTest::keyClick(tax179, Qt::Key_Backspace);
    QTest::keyClicks(tax179, "31300");
    // The Tax amount changed: the books that held 40,000 follow it.
    Editor(w, "dbnumedtTaxLife")->setFocus();
    Settle();
    for (const char* x : kSfx)
        if (QString(x) != "ACE")
            EXPECT_DOUBLE_EQ(Assets().FieldByName(QStringLiteral("SEC179") + x).AsFloat(), 31300) << x;
    Shot(w, "classelection-suv-section179-every-book");
    ASSERT_TRUE(Save(w)) << Said().toStdString();
    for (const char* x : {"TAX", "AMT", "FIN", "ST", "OT"})
        EXPECT_DOUBLE_EQ(Stored(QStringLiteral("SEC179") + x, id), 31300) << x;

    // An Amt amount over the cap is refused naming its book.
    Show(w, 3);
    Assets().Edit();
    Type(Editor(w, "dbnumedtAmtSec179"), "32000", Editor(w, "dbnumedtAmtLife"));
    EXPECT_FALSE(Save(w));
    EXPECT_TRUE(Said().contains("Please correct the Section 179 of the Amt Book.")) << Said().toStdString();
    Discard();
}
