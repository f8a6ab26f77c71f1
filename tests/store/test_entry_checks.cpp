// The entry checks: each a table of entries that pass, warn or are refused, with the
// exact texts shown.
#include "EntryFixture.h"

#include "engine/uSection179Tables.h"

namespace {

const QString Q = QStringLiteral("\"");

// The text shown without the asset prefix the message routine puts in front.
QString Bare(const QString& shown)
{
    // The first double return ends the prefix, so for "Asset ID B1", two returns and a text, at is
    // 11 and the text starts at 13.
    const int at = shown.indexOf(QStringLiteral("\r\r"));
    // The prefix is cut only when the text really begins with "Asset ID ". Several of the expected
    // texts hold double returns of their own, and a search for the returns alone would cut those
    // in the middle.
    return shown.startsWith(QStringLiteral("Asset ID ")) && at >= 0 ? shown.mid(at + 2) : shown;
}

// Keeps the order in which the messages were shown, so comparing the result with a list checks
// number, order and wording at once. An empty list means that nothing was shown.
QStringList BareTexts(const ScriptedMessages& m)
{
    QStringList out;
    for (const auto& s : m.Shown())
        out << Bare(s.text);
    return out;
}

TEST(EntryTables, Section179LimitsAndThresholds)
{
    // The years are picked mostly at the ends of a run with the same amounts, such as 1987 and
    // 1992, so an entry that starts a year early or late shows up. 2030 lies past the last entry
    // and gives the amounts of 2026, the same ones that 1981 gets.
    struct Case { int year; double limit, threshold; };
    const Case cases[] = {
        // Before the tables: the newest entries.
        {1981, 2560000.001, 4090000.009},
        {1982, 5000.001, 4090000.009},     {1986, 5000.001, 4090000.009},
        {1987, 10000.001, 200000.009},     {1991, 10000.001, 200000.009},  {1992, 10000.001, 200000.009},
        {1993, 17500.001, 200000.009},     {1996, 17500.001, 200000.009},  {1997, 18000.001, 200000.009},
        {1998, 18500.001, 200000.009},     {1999, 19000.001, 200000.009},  {2002, 24000.001, 200000.009},
        {2003, 100000.001, 400000.009},    {2010, 500000.001, 2000000.009}, {2016, 500000.001, 2010000.009},
        {2019, 1020000.001, 2550000.009},  {2023, 1160000.001, 2890000.009}, {2024, 1220000.001, 3050000.009},
        {2025, 2500000.001, 4000000.009},  {2026, 2560000.001, 4090000.009},
        {2030, 2560000.001, 4090000.009},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ compares doubles exactly, so the small fraction on each amount belongs to the
        // expected value; a rounded table entry would fail here.
        EXPECT_EQ(double(Section179Limit(c.year)), c.limit) << c.year;
        EXPECT_EQ(double(Section179PhaseOutThreshold(c.year)), c.threshold) << c.year;
    }
}

using EntryChecks = EntryTest;

// Each case runs on a fresh asset with cost 10,000, land 2,000 and a Section 179 amount of 1,000
// passed to UpDateBasis; the columns of the table vary what is taken off that and by how much.
TEST_F(EntryChecks, BasisOfEachBook)
{
    // First row: 10,000 less 2,000 land is 8,000, times 80% is 6,400, less 1,000 Section 179 is
    // 5,400. With SL the salvage value counts too: 8,000 less 500 is 7,500, times 80% is 6,000,
    // less 1,000 is 5,000. Business 70 plus investment 40 is held at 100%, which gives 7,000.
    struct Case { const char* method; int book; double salvage; double bus, inv; bool finChb; QDate serv; double first; double expected; };
    // AMORT keeps the full 8,000 because the Section 179 amount is not taken off for it. In book 3
    // it is taken off only with finChb set: 8,000 without, 7,000 with. The 1980 asset loses its
    // first-year addition of 500 instead of the 1,000 and ends at 7,500.
    const Case cases[] = {
        {"200DB", 1, 0, 80, 0, false, {2020, 5, 1}, 0, 5400},
        {"SL", 1, 500, 80, 0, false, {2020, 5, 1}, 0, 5000},
        {"200DB", 1, 0, 70, 40, false, {2020, 5, 1}, 0, 7000},
        {"AMORT", 1, 0, 100, 0, false, {2020, 5, 1}, 0, 8000},
        {"SL", 3, 0, 100, 0, false, {2020, 5, 1}, 0, 8000},
        {"SL", 3, 0, 100, 0, true, {2020, 5, 1}, 0, 7000},
        {"200DB", 1, 0, 100, 0, false, {1980, 5, 1}, 500, 7500},
    };
    for (const Case& c : cases) {
        C().Edit();
        // The company's own switch for Section 179 in the Financial book. It is posted before the
        // asset is made, so the basis calculation finds it in the stored row.
        C().FieldByName("SEC_FN_CHB").SetAsBoolean(c.finChb);
        C().Post();
        NewAsset("B1", c.serv, c.method);
        A().FieldByName("LAND_VAL").SetAsFloat(2000);
        A().FieldByName("SALV_VAL").SetAsFloat(c.salvage);
        A().FieldByName("FIRSTYRADD").SetAsFloat(c.first);
        data->UpDateBasis(c.method, c.book, true, c.bus, c.inv, 10000, 1000, false);
        // The table holds books 1 and 3 only, so this choice between two fields is enough; a row
        // for another book would need its own field here.
        EXPECT_DOUBLE_EQ(F(c.book == 3 ? "BASIS_FIN" : "BASIS_TAX"), c.expected) << c.method << " book " << c.book;
        A().Cancel();
    }
    // Browse state: nothing changes.
    data->UpDateBasis("SL", 1, true, 100, 0, 10000, 0, false);

    // A failure keeps the entries as typed and reaches the caller.
    NewAsset("B2", {2020, 5, 1}, "SL");
    A().FieldByName("DESCRIPT").SetAsString("typed");
    // With the company table closed, the call for book 3 has to open it, and the handler set below
    // then throws from inside the calculation.
    C().Close();
    const tdb::DataSetEvent saved = C().BeforeOpen;
    C().BeforeOpen = [](tdb::DataSet&) { throw std::runtime_error("company row unavailable"); };
    EXPECT_THROW(data->UpDateBasis("SL", 3, true, 100, 0, 10000, 0, false), std::runtime_error);
    // The old handler goes back before C().Open() at the end, which would otherwise throw as well.
    C().BeforeOpen = saved;
    // The asset row must still be in Insert with the typed description: the failed calculation may
    // neither post nor cancel what the user has entered.
    EXPECT_EQ(A().State(), tdb::DataSetState::Insert);
    EXPECT_EQ(S("DESCRIPT"), "typed");
    A().Cancel();
    C().Open();
}

// Each row sets the new or used mark, the service date and perhaps an acquired date on an inserted
// asset, then hands method and life to the check. The answer and the text are tested together: in
// this table an accepted row shows nothing and a refused row shows exactly one message.
TEST_F(EntryChecks, SpecialAllowanceWindows)
{
    // The acquired date comes last with an empty default, so rows that don't depend on it can
    // leave it out. An empty QDate is not valid, and the loop uses that to tell the two kinds
    // apart.
    struct Case { const char* method; bool isNew; QDate serv; double life; bool ok; QString text; QDate acquired = {}; };
    // Shared by two refusals: a service date in 2024, which lies between the windows, and one in
    // March 2025 whose acquired date of 1/10/2025 is too early although the service date alone
    // would pass.
    const QString sd100 = "Service Date for 100SD " + Q + "100% Special Depreciation" + Q +
                          " Methods must be after 9/8/2010 and before 1/1/2012; or after 9/27/2017 and before 1/1/2023;"
                          " or after 1/19/2025 and acquired after 1/19/2025.";
    const QString sda30 = "Service Date for 30SDA " + Q + "30% Special Depreciation" + Q +
                          " Methods must be after 9/10/2001 and before 1/1/2005.";
    // The dates in the texts are exclusive: 9/10/2001 itself is refused for 30SDA. Other rows
    // differ in one point only: 50GOS takes a life of 39 where 50GO refuses it, and 100SD refuses
    // used property in 2011 but takes it in 2018. The asset of March 2025 acquired on 1/10/2025 is
    // refused for 100SD and accepted for 40SDA.
    const Case cases[] = {
        {"30SDA", true, {2001, 9, 10}, 5, false, sda30},
        {"30SDA", true, {2003, 3, 15}, 39, false, "To use 30SDA Method the asset life must be 25 years or less."},
        {"30SDA", true, {2003, 3, 15}, 5, true, QString()},
        {"30SDA", false, {2003, 3, 15}, 5, false,
         "The " + Q + "NEW" + Q + " Condition check box must be set for 30SDA " + Q + "30% Special Depreciation" + Q + " method."},
        {"50SDA", true, {2011, 6, 1}, 5, false,
         "Service Date for 50SDA " + Q + "50% Special Depreciation" + Q +
             " Methods must be after 12/31/2007 and before 9/9/2010\rOR\rafter 12/31/2011 and before 1/1/2018."},
        {"30LZ", true, {2003, 3, 15}, 5, false,
         "The condition for 30LZ \r" + Q + "30% Special Liberty Zone Depreciation Allowance" + Q +
             " method must be used.\r\rPlease uncheck the " + Q + "NEW" + Q + " box or change method."},
        {"50GOS", false, {2006, 3, 1}, 39, true, QString()},
        {"50GO", false, {2006, 3, 1}, 39, false, "To use 50GO Method the asset life must be\r20 years or less."},
        {"DDB", true, {2020, 1, 1}, 2, false, "To use Declining Balance or Sum of Years Digits method life must be 3 years or more."},
        {"SYD", false, {2020, 1, 1}, 5, false, "Sum of Years Digits assets must be " + Q + "NEW" + Q + "."},
        {"SL", true, {2020, 1, 1}, 101, false, "The asset life must be 100 years or less."},
        {"100SD", false, {2011, 3, 1}, 5, false,
         "The " + Q + "NEW" + Q + " Condition check box must be set for 100SD " + Q + "100% Special Depreciation" + Q + " method."},
        {"100SD", false, {2018, 3, 1}, 5, true, QString()},
        {"100SD", true, {2024, 3, 1}, 5, false, sd100},
        // Property acquired after 1/19/2025 takes 100% again, new or used; the acquired date
        // decides, or the service date when none is kept.
        {"100SD", true, {2025, 6, 2}, 7, true, QString(), {2025, 6, 2}},
        {"100SD", false, {2025, 6, 2}, 7, true, QString()},
        {"100SD", true, {2025, 3, 1}, 7, false, sd100, {2025, 1, 10}},
        {"100SD", true, {2025, 6, 2}, 39, false, "To use 100SD Method the asset life must be 25 years or less."},
        // 40% for property placed in service in 2025 (acquired before 1/20/2025, or elected).
        {"40SDA", true, {2025, 3, 1}, 7, true, QString(), {2025, 1, 10}},
        {"40SDA", true, {2026, 2, 1}, 7, false,
         "Service Date for 40SDA " + Q + "40% Special Depreciation" + Q +
             " Methods must be after 12/31/2017 and before 1/1/2019\rOR\rafter 12/31/2024 and before 1/1/2026."},
        {"60SDA", true, {2025, 3, 1}, 7, false,
         "Service Date for 60SDA " + Q + "60% Special Depreciation" + Q + " Methods must be after 12/31/2023 and before 1/1/2025."},
    };
    for (const Case& c : cases) {
        NewAsset("S1", c.serv, c.method);
        A().FieldByName("NEW_USED").SetAsBoolean(c.isNew);
        // Without an acquired date in the row the field is left alone, which is what lets the
        // service date decide in the used 100SD case of June 2025.
        if (c.acquired.isValid())
            A().FieldByName("Acquired").SetAsDate(c.acquired);
        // Drops whatever was shown while the asset was being set up, so the comparison below sees
        // the messages of the check alone.
        messages.Clear();
        EXPECT_EQ(data->CheckSpecialAllowanceDates(c.method, c.life), c.ok) << c.method << " " << c.serv.year();
        EXPECT_EQ(BareTexts(messages), c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.method << " " << c.serv.year();
        A().Cancel();
    }
}

TEST_F(EntryChecks, Section179Limits)
{
    // yearTotalS and yearTotalC are what the company row already counts for year1, Section 179 and
    // cost; list goes to LIST_PROP. The amount and the cost are passed to the check as arguments,
    // while dates, business use and the year's totals are read from the two rows.
    struct Case
    {
        QDate serv; double cost, sec179, bus; double yearTotalS, yearTotalC; const char* list; int year1, year2;
        bool ok; QString text;
    };
    // The first two rows stand on either side of the limit: 10,000 times 60% is 6,000, accepted,
    // and one cent more is refused. In the rows for 2010 and 1988 the cost is above the amount
    // claimed, so the year's limit refuses them and not the cost: 600,000 against 500,000, and
    // 10,500 against 10,000.
    const Case cases[] = {
        // accepted
        {{2023, 5, 1}, 10000, 6000, 60, 0, 0, "N", 2023, 0, true, QString()},
        // refused: cost times business use
        {{2023, 5, 1}, 10000, 6000.01, 60, 0, 0, "N", 2023, 0, false,
         "Section 179 Deduction may NOT exceed Cost x Business use Percentage = $6,000.00"},
        // refused: business use
        {{2023, 5, 1}, 10000, 1000, 40, 0, 0, "N", 2023, 0, false,
         "Business use percentage must be over 50% for Section 179 Deductions."},
        // refused: the year's limit (mode 1 warning)
        {{2010, 5, 1}, 700000, 600000, 100, 0, 0, "N", 2010, 0, false,
         "Total Section 179 for 2010 Exceeds $500,000\rThe Current Total (with this record) is $600,000\r\rPlease Correct."},
        // refused: the early years
        {{1988, 5, 1}, 20000, 10500, 100, 0, 0, "N", 1988, 0, false,
         "Total Section 179 for 1988 Exceeds $10000.\rThe Current Total (with this record) is $\r10,500\r\rPlease Correct."},
        // accepted: 5,000 in 1985 is within the limit
        {{1985, 5, 1}, 20000, 5000, 100, 0, 0, "N", 1990, 1989, true, QString()},
    };
    for (const Case& c : cases) {
        C().Edit();
        // The totals with the suffix 1 belong to the year in YEAR1. In the last case the company
        // keeps 1990 and 1989, so the asset's year 1985 matches neither slot and the amount is
        // judged without a stored total for its year.
        C().FieldByName("YEAR1").SetAsFloat(c.year1);
        C().FieldByName("YEAR2").SetAsFloat(c.year2);
        C().FieldByName("SEC179TOT1").SetAsFloat(c.yearTotalS);
        C().FieldByName("COSTTOTAL1").SetAsFloat(c.yearTotalC);
        C().Post();
        NewAsset("S179", c.serv, "200DB", c.cost);
        A().FieldByName("FISCALYR").SetAsFloat(c.serv.year());
        A().FieldByName("BUS_TAX").SetAsFloat(c.bus);
        A().FieldByName("LIST_PROP").SetAsString(c.list);
        messages.Clear();
        EXPECT_EQ(data->CheckSection179Limits(1, c.sec179, c.cost), c.ok) << c.serv.year() << " " << c.sec179;
        EXPECT_EQ(BareTexts(messages), c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.serv.year();
        A().Cancel();
    }
}

// Above the threshold the year's limit falls by one dollar for each dollar of cost: in 1993,
// 210,000 is 10,000 over, so 17,500 shrinks to 7,500. Once the excess reaches the whole limit
// nothing is allowed, which in 1998 happens at 200,000 plus 18,500, or 218,500.
TEST_F(EntryChecks, Section179PhaseOutOfThe1990s)
{
    // One asset is the year's Section 179 property; the investment threshold is 200,000
    // in each of these years, the limit that of the year.
    struct Case { int year; double cost, sec179; bool ok; QString text; };
    // The amounts come in as finished text with their commas, so the test also fixes how the
    // message formats them. The first arg fills in the year; the second call then replaces %2,
    // which occurs twice, and %3 in one pass.
    const auto allowed = [](int y, const char* a, const char* s) {
        return QStringLiteral("Total Section 179 Allowed for %1 is $%2\rThe Current Total (with this record) is $%3"
                              "\r\rPlease Edit records with Section 179 amounts.\rTotal Section 179 may not exceed $%2"
                              "\r\r")
            .arg(y)
            .arg(QString::fromLatin1(a), QString::fromLatin1(s));
    };
    // In 1995 the cost is 7,500 over the threshold, so 17,500 less 7,500 leaves 10,000, just the
    // amount claimed: a total equal to the reduced limit passes without a message. A cost of
    // exactly 200,000 reduces nothing either.
    const Case cases[] = {
        {1993, 210000, 17500, false, allowed(1993, "7,500", "17,500")},
        {1996, 210000, 17500, false, allowed(1996, "7,500", "17,500")},
        {1997, 210000, 18000, false, allowed(1997, "8,000", "18,000")},
        {1998, 210000, 18500, false, allowed(1998, "8,500", "18,500")},
        {1999, 210000, 19000, false, allowed(1999, "9,000", "19,000")},
        {1995, 207500, 10000, true, QString()},  // exactly at the reduced limit
        {1996, 200000, 17500, true, QString()},  // at the threshold: no reduction
        {1998, 230000, 18500, false,
         "Section 179 Deduction not Allowed!\rTotal Section 179 Eligible Property for 1998 Exceeds $218,500\r"
         "The Current Total (with this record) is $230,000\r\r\rPlease Edit records with Section 179 amounts."},
    };
    for (const Case& c : cases) {
        C().Edit();
        C().FieldByName("YEAR1").SetAsFloat(c.year);
        C().FieldByName("YEAR2").SetAsFloat(0);
        // Both stored totals are 0, so the cost and the amount of this one asset are the whole
        // year's totals and the table can be worked out by hand.
        C().FieldByName("SEC179TOT1").SetAsFloat(0);
        C().FieldByName("COSTTOTAL1").SetAsFloat(0);
        C().Post();
        NewAsset("P90", {c.year, 5, 1}, "200DB", c.cost);
        messages.Clear();
        EXPECT_EQ(data->CheckSection179Limits(1, c.sec179, c.cost), c.ok) << c.year << " " << c.cost;
        EXPECT_EQ(BareTexts(messages), c.text.isEmpty() ? QStringList() : QStringList{c.text}) << c.year;
        A().Cancel();
    }
}

TEST_F(EntryChecks, Section179Mode3AndDisposalYear)
{
    // The company is already past the allowed total before the asset is looked at: a cost of
    // 2,100,000 is 100,000 over the 2010 threshold of 2,000,000, so the limit of 500,000 falls to
    // 400,000, while 450,000 is on record.
    C().Edit();
    C().FieldByName("YEAR1").SetAsFloat(2010);
    C().FieldByName("SEC179TOT1").SetAsFloat(450000);
    C().FieldByName("COSTTOTAL1").SetAsFloat(2100000);
    C().Post();
    // Mode 3: the save goes on only for an asset without Section 179 of its own.
    NewAsset("M3", {2010, 5, 1}, "SL", 0);
    A().FieldByName("FISCALYR").SetAsFloat(2010);
    messages.Clear();
    // This asset adds neither cost nor Section 179, so it cannot be the cause of the excess. The
    // check returns true and the user may save, but the notice about the other records is still
    // shown.
    EXPECT_TRUE(data->CheckSection179Limits(1, 0, 0));
    // ASSERT and not EXPECT, because the next line reads the first message and must not run on an
    // empty list.
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(Bare(messages.Shown()[0].text),
              "Total Section 179 Allowed for 2010 is $400,000\rThe Current Total (with this record) is $450,000\r\r"
              "Please Edit records with Section 179 amounts.\rTotal Section 179 may not exceed $400,000\r\r");
    A().Cancel();

    // Disposed of within the fiscal year of service: refused, whatever the service date's place.
    C().Edit();
    C().FieldByName("SEC179TOT1").SetAsFloat(0);
    C().FieldByName("COSTTOTAL1").SetAsFloat(0);
    C().FieldByName("YEAR1").SetAsFloat(2023);
    C().Post();
    NewAsset("D1", {2023, 3, 1}, "200DB", 10000);
    // Service in March and disposal in November fall in the same fiscal year, so even an amount of
    // 1,000, far below the limit, is refused. Moving the disposal to February 2024 is the only
    // change before the second call, which passes.
    A().FieldByName("DISP_DATE").SetAsDate(QDate(2023, 11, 1));
    messages.Clear();
    EXPECT_FALSE(data->CheckSection179Limits(1, 1000, 10000));
    EXPECT_EQ(BareTexts(messages), QStringList{"Section 179 amounts not allowed in Year of Disposal"});
    A().FieldByName("DISP_DATE").SetAsDate(QDate(2024, 2, 1));
    messages.Clear();
    EXPECT_TRUE(data->CheckSection179Limits(1, 1000, 10000));
    EXPECT_TRUE(messages.Shown().empty());
    A().Cancel();
}

TEST_F(EntryChecks, FirstYearAdditional)
{
    // amount is what the user typed, expected what the check returns. answer is the button queued
    // for the question; 0 means that none is queued, which works because IDYES and IDNO are both
    // nonzero.
    struct Case { double bus, inv, life, amount; int answer; double expected; QString text; };
    const QString limited = "First Year Additional is limited to 20% of Cost reduced by Business & Investment "
                            "Percentage.\rShould I change it for you?\r\rIf you answer No, the amount entered will be used.";
    // The limit is cost times 20% times the use percentage: 10,000 x 20% x 80% is 1,600.
    // Percentages of 70 and 50 are held at 100 together, giving 2,000. An amount equal to the
    // limit asks nothing, and No keeps the typed 2,000.
    const Case cases[] = {
        {80, 0, 7, 2000, IDYES, 1600, limited},
        {80, 0, 7, 2000, IDNO, 2000, limited},
        {70, 50, 7, 2500, IDYES, 2000, limited},
        {80, 0, 7, 1600, 0, 1600, QString()},
        {80, 0, 5, 0, 0, 0, QString()},
        {80, 0, 5, 500, 0, 0, "First Year Additional is not allowed for Assets with a Life less than 6 years."},
    };
    for (const Case& c : cases) {
        NewAsset("F1", {1979, 5, 1}, "SL");
        messages.Clear();
        if (c.answer)
            messages.Answer(c.answer);
        // The method hands the amount back instead of writing it for the test to read, so a
        // refusal shows as 0: with a life of 5 a typed 500 comes back as 0 with a message, while a
        // typed 0 passes in silence.
        EXPECT_DOUBLE_EQ(data->CheckFirstYearAdditional("SL", 1, c.bus, c.inv, c.life, c.amount, 10000), c.expected);
        EXPECT_EQ(BareTexts(messages), c.text.isEmpty() ? QStringList() : QStringList{c.text});
        A().Cancel();
    }
}

TEST_F(EntryChecks, InvestmentCredit)
{
    // 1984, election H, life 5: credit 1,000, basis reduced by 500.
    NewAsset("I1", {1984, 8, 1}, "SL", 10000, "05A", 5);
    A().FieldByName("ITC_OPTION").SetAsString("H");
    // UpDateBasis works out the credit as well as the basis: 10% of 10,000 is 1,000, and half of
    // that comes off the basis with this election, leaving 9,500.
    data->UpDateBasis("SL", 1, true, 100, 0, 10000, 0, false);
    EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), 1000);
    EXPECT_DOUBLE_EQ(F("BASIS_TAX"), 9500);
    A().Cancel();

    // The 1986 automobile: no credit, the election becomes N.
    NewAsset("I2", {1986, 2, 1}, "SL", 10000, "05A", 5);
    A().FieldByName("ITC_OPTION").SetAsString("Y");
    A().FieldByName("LIST_PROP").SetAsString("A");
    // A credit from an earlier entry, put in so that the test can see it being cleared.
    A().FieldByName("ITC_TAKEN").SetAsFloat(600);
    double basis = 10000;
    messages.Clear();
    // The result is true although the credit is not allowed: the method itself sets the election
    // to N and the credit to 0, so the entry is in order again and the save can go on.
    EXPECT_TRUE(data->Itc_Ok("SL", 1, false, 100, 0, 10000, 0, false, basis));
    EXPECT_EQ(BareTexts(messages), QStringList{"An auto placed in service after 12/31/85 is not allowed Investment Tax Credit."});
    EXPECT_EQ(S("ITC_OPTION"), "N");
    EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), 0);
    A().Cancel();

    // Business use below 50%: refused, the credit is taken back.
    NewAsset("I3", {1984, 8, 1}, "SL", 10000, "05A", 5);
    A().FieldByName("ITC_OPTION").SetAsString("H");
    A().FieldByName("ITC_TAKEN").SetAsFloat(400);
    // The basis as it stood with the credit: 40% of 10,000 is 4,000, less half of the 400 credit
    // is 3,800. Refusing the credit must give those 200 back, so 4,000 is expected both in the
    // variable, which the call changes, and in BASIS_TAX.
    basis = 3800;
    messages.Clear();
    EXPECT_FALSE(data->Itc_Ok("SL", 1, false, 40, 0, 10000, 0, false, basis));
    EXPECT_EQ(BareTexts(messages), QStringList{"Business use percentage must be 50% or over  for ITC Credit."});
    EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), 0);
    EXPECT_DOUBLE_EQ(basis, 4000);
    EXPECT_DOUBLE_EQ(F("BASIS_TAX"), 4000);
    A().Cancel();

    // Disposed of in the year of service: refused.
    NewAsset("I4", {1984, 3, 1}, "SL", 10000, "05A", 5);
    A().FieldByName("ITC_OPTION").SetAsString("E");
    A().FieldByName("ITC_TAKEN").SetAsFloat(800);
    // October 1984 lies in the same year as the service date of March, which is enough to refuse
    // the credit and clear the 800 already taken.
    A().FieldByName("DISP_DATE").SetAsDate(QDate(1984, 10, 1));
    basis = 10000;
    messages.Clear();
    EXPECT_FALSE(data->Itc_Ok("SL", 1, false, 100, 0, 10000, 0, false, basis));
    EXPECT_EQ(BareTexts(messages), QStringList{"Investment Tax Credit not allowed in Year of Disposal"});
    EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), 0);
    A().Cancel();

    // Election N: no credit, no check.
    NewAsset("I5", {1984, 3, 1}, "SL", 10000, "05A", 5);
    // ITC_OPTION is not set in this block; the election is the one NewAsset leaves on the row.
    basis = 10000;
    messages.Clear();
    EXPECT_TRUE(data->Itc_Ok("SL", 1, true, 100, 0, 10000, 0, false, basis));
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), 0);
    A().Cancel();
}

TEST_F(EntryChecks, TheCreditByTheYearOfService)
{
    // Cost 10,000, life 7, calendar-year company: the rates of the years the credit was
    // still taken, and none for property placed in service after 1987 unless the user
    // elected transition property for it.
    struct Case { QDate serv; const char* election; double credit; };
    // The whole credit comes off the basis in these years, unlike the half taken in 1984: the 1986
    // asset ends at 9,000. Transition property gets 10,000 x 10% x 65%, which is 650, and ends at
    // 9,350.
    const Case cases[] = {
        {{1986, 3, 1}, "C", 1000},        // the general 10% rate
        {{1986, 3, 1}, "", 0},            // old data without an election: no credit
        {{1988, 5, 1}, "", 0},            // repealed
        {{2015, 3, 16}, "", 0},
        {{2024, 11, 18}, "", 0},          // the sample's security cameras
        {{2024, 11, 18}, "Y", 0},         // any letter but the transition election
        {{2024, 11, 18}, "N", 0},
        {{1988, 5, 1}, "T", 650},         // transition property: 10% less 35%
    };
    for (const Case& c : cases) {
        NewAsset("C1", c.serv, "200DB", 10000, "07M", 7);
        A().FieldByName("ITC_OPTION").SetAsString(c.election);
        // Starts from no credit, so the amount read afterwards is the work of the calls below.
        A().FieldByName("ITC_TAKEN").SetAsFloat(0);
        // Both books are run on the same row, Tax first. The credit belongs to the asset and not
        // to a book, so the second run must leave ITC_TAKEN as it is and take the same amount off
        // its own basis.
        for (int b : {1, 2})
            data->UpDateBasis("200DB", b, true, 100, 0, 10000, 0, false);
        const QString what = c.serv.toString(Qt::ISODate) + " " + c.election;
        EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), c.credit) << what.toStdString();
        EXPECT_DOUBLE_EQ(F("BASIS_TAX"), 10000 - c.credit) << what.toStdString();
        EXPECT_DOUBLE_EQ(F("BASIS_AMT"), 10000 - c.credit) << what.toStdString();
        A().Cancel();
    }
}

TEST_F(EntryChecks, MethodAndClassRules)
{
    // The life is given as 0 so that the rules have to fill it in from the class: 07M gives 7
    // years.
    NewAsset("M1", {2023, 5, 1}, "200DB", 10000, "07M", 0);
    // The six books are checked in order with the tax method for each, as this asset starts with
    // no lives in them.
    for (int b = 1; b <= 6; ++b)
        data->CheckMethodRules(S("METHOD_TAX"), b);
    EXPECT_DOUBLE_EQ(F("LIFE_TAX"), 7);
    EXPECT_DOUBLE_EQ(F("LIFE_AMT"), 7);
    EXPECT_DOUBLE_EQ(F("LIFE_FIN"), 7);
    EXPECT_EQ(S("AMT_TYPE"), "PP");  // NA becomes PP without a question
    A().Cancel();

    NewAsset("M2", {2023, 5, 1}, "200DB", 10000, "15M", 0);
    A().FieldByName("AMT_TYPE").SetAsString("NR");
    // The No is for the question about the AMT type. The remark on the method only informs: 200DB
    // stays in place, the life still becomes 15 from the class, and the type remains NR.
    messages.Answer(IDNO);
    messages.Clear();
    data->CheckMethodRules("200DB", 1);
    EXPECT_EQ(BareTexts(messages),
              (QStringList{"200% Declining Balance is not  allowed for 15M property class.\rUse 150% Declining Balance "
                           "or elect another method.",
                           "The AMT Type for MACRS property is 'PP'.\r\rShould I make the change for you?"}));
    EXPECT_DOUBLE_EQ(F("LIFE_TAX"), 15);
    EXPECT_EQ(S("METHOD_TAX"), "200DB");
    EXPECT_EQ(S("AMT_TYPE"), "NR");
    A().Cancel();

    NewAsset("M3", {1985, 5, 1}, "ASL", 10000, "10A", 10);
    A().FieldByName("AMT_TYPE").SetAsString("PP");
    // Run for book 4 alone, on a 1985 asset: the rules fill in the ACE type, method, convention
    // and life, the last from the tax life of 10.
    data->CheckMethodRules("ASL", 4);
    EXPECT_EQ(S("ACE_TYPE"), "2b(4)");
    EXPECT_EQ(S("METHOD_ACE"), "ASL");
    EXPECT_EQ(S("CONVID_ACE"), "HY ");  // the code with its trailing blank
    EXPECT_DOUBLE_EQ(F("LIFE_ACE"), 10);
    A().Cancel();

    struct RP { double life; bool refused; };
    // The text says greater than 19 years, so 19 itself must pass and 19.5 is the case beyond it.
    // The class is the same in both, which shows that the life decides and not the class code.
    for (RP c : {RP{19, false}, RP{19.5, true}}) {
        NewAsset("M4", {1985, 5, 1}, "ASL", 10000, "19A", c.life);
        A().FieldByName("AMT_TYPE").SetAsString("RP");
        if (c.refused) {
            try {
                // A try block and not EXPECT_THROW, because the wording carried by the exception
                // is tested too. ADD_FAILURE makes the test fail when the call returns without
                // throwing.
                data->CheckAmtTypeRP();
                ADD_FAILURE() << "no error";
            } catch (const EBadAmtPeriod& e) {
                EXPECT_EQ(e.Message, "AMT Type <RP> is not applicable for ACRS property with Recovery Period greater "
                                     "than 19 years.\r\rPlease Correct.");
            }
        } else {
            EXPECT_NO_THROW(data->CheckAmtTypeRP());
        }
        A().Cancel();
    }
}

TEST_F(EntryChecks, BookDefaults)
{
    NewAsset("D1", {2023, 5, 1}, "200DB", 10000, "07M", 7);
    A().FieldByName("AMT_TYPE").SetAsString("PP");
    data->SetDefaultPercent();
    // One call fills the other books from the tax entries, and they differ: AMT gets 150DB over
    // the same 7 years, Financial SL over 12, State the tax method itself and Other SL.
    data->SetBookDefaults();
    EXPECT_EQ(S("METHOD_AMT"), "150DB");
    EXPECT_DOUBLE_EQ(F("LIFE_AMT"), 7);  // placed after 1998: the regular recovery period
    EXPECT_EQ(S("METHOD_FIN"), "SL");
    EXPECT_DOUBLE_EQ(F("LIFE_FIN"), 12);
    EXPECT_EQ(S("METHOD_ST"), "200DB");
    EXPECT_EQ(S("METHOD_OT"), "SL");
    EXPECT_DOUBLE_EQ(F("BUS_AMT"), 100);
    A().Cancel();

    NewAsset("D2", {2005, 5, 1}, "SL", 10000, "NR", 39);
    A().FieldByName("AMT_TYPE").SetAsString("RP");
    // For real property of type RP the AMT method becomes NRP with the tax life of 39, although
    // the tax method is plain SL.
    data->SetBookDefaults();
    EXPECT_EQ(S("METHOD_AMT"), "NRP");
    EXPECT_DOUBLE_EQ(F("LIFE_AMT"), 39);
    A().Cancel();

    struct LIH { QDate serv; double life; };
    // The tax life is 15 in both cases, so the Financial life follows from the service date: 35
    // years for February 1984, 40 for June 1985.
    for (LIH c : {LIH{{1984, 2, 1}, 35}, LIH{{1985, 6, 1}, 40}}) {
        NewAsset("D3", c.serv, "ASL", 10000, "LIH", 15);
        A().FieldByName("FISCALYR").SetAsFloat(c.serv.year());
        data->SetBookDefaults();
        EXPECT_DOUBLE_EQ(F("LIFE_FIN"), c.life) << c.serv.year();
        A().Cancel();
    }
}

TEST_F(EntryChecks, BookDefaultsOfTheAmtBookAfterItsTable)
{
    // defLife is the company's default life, with 0 for none. cls and type are the property class
    // and the AMT type. amtMethod is what the Amt book holds before the call, which matters only
    // for the edited row; the new rows start with it empty.
    struct Case
    {
        const char* name;
        QDate serv;
        const char* method;
        const char* cls;
        double life;
        const char* type;
        double defLife;
        bool edit;          // the row is being edited, not inserted
        const char* amtMethod; // before the defaults run
        QString wantMethod;
        double wantLife;
    };
    // Neighbouring rows fix the limits by date: on 12/31/1998 a 15-year class still gets 20 years,
    // and from 1/1/1999 a 7-year class gets 7 and no longer 10. On 12/31/1986 SL is copied with
    // its life of 7; on 1/1/1987 the book stays empty with life 0. The special-allowance rows win
    // even over a default life of 9.
    const Case cases[] = {
        // The company's default Amt life overrides the life of every row of the table.
        {"default life over a 15-year class", {2023, 5, 1}, "150DB", "15M", 15, "PP", 9, false, "", "150DB", 9},
        {"default life over listed property", {2023, 5, 1}, "200DB", "07M", 7, "LP", 9, false, "", "150DB", 9},
        {"default life over a nonrecovery type", {2023, 5, 1}, "SL", "07M", 7, "NR", 9, false, "", "SL", 9},
        // After 1998 150% declining balance over the regular recovery period; before, the ADS lives.
        {"no default life", {2023, 5, 1}, "150DB", "15M", 15, "PP", 0, false, "", "150DB", 15},
        {"no default life before 1999", {1998, 12, 31}, "150DB", "15M", 15, "PP", 0, false, "", "150DB", 20},
        {"7-year property before 1999", {1997, 5, 1}, "200DB", "07M", 7, "PP", 0, false, "", "150DB", 10},
        {"5-year property before 1999", {1998, 5, 1}, "200DB", "05M", 5, "PP", 0, false, "", "150DB", 6},
        {"7-year property after 1998", {1999, 1, 1}, "200DB", "07M", 7, "PP", 0, false, "", "150DB", 7},
        {"straight line over the regular period", {2023, 5, 1}, "GDSSL", "05M", 5, "PP", 0, false, "", "GDSSL", 5},
        {"ADS straight line stays", {2023, 5, 1}, "ADSSL", "05M", 6, "PP", 0, false, "", "ADSSL", 6},
        // Before 1987 a plain tax method the table left out is copied with its life.
        {"plain method before 1987", {1986, 12, 31}, "SL", "07M", 7, "NA", 0, false, "", "SL", 7},
        {"plain declining balance before 1987", {1985, 3, 1}, "DB150", "07M", 8, "NA", 0, false, "", "DB150", 8},
        {"plain method from 1987", {1987, 1, 1}, "SL", "07M", 7, "NA", 0, false, "", "", 0},
        {"ACRS method before 1987", {1985, 3, 1}, "ASL", "05A", 5, "NA", 0, false, "", "", 0},
        // A special-allowance tax method is the Amt method too, with the tax life, on a new row.
        {"special allowance over the table", {2023, 5, 1}, "80SDA", "07M", 7, "PP", 0, false, "", "80SDA", 7},
        {"special allowance in small letters", {2023, 5, 1}, "50lzs", "05M", 5, "PP", 0, false, "", "50lzs", 5},
        {"special allowance over a default life", {2023, 5, 1}, "30SSL", "05M", 5, "PP", 9, false, "", "30SSL", 5},
        {"special allowance of an edited row", {2023, 5, 1}, "40SDA", "05M", 5, "PP", 0, true, "150DB", "150DB", 6},
        {"not a special-allowance method", {2023, 5, 1}, "200DB", "05M", 5, "PP", 0, false, "", "150DB", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C().Edit();
        C().FieldByName("DEF_LIFE").SetAsFloat(c.defLife);
        C().Post();
        NewAsset("DA", c.serv, c.method, 10000, c.cls, c.life);
        A().FieldByName("AMT_TYPE").SetAsString(c.type);
        A().FieldByName("METHOD_AMT").SetAsString(c.amtMethod);
        // An edited row needs a life of its own to keep: the 6 differs from the tax life of 5, so
        // the result shows which one survived.
        A().FieldByName("LIFE_AMT").SetAsFloat(c.edit ? 6 : 0);
        A().FieldByName("LIFE_TAX").SetAsFloat(c.life);
        if (c.edit) {
            // The object lives to the end of this block, so it covers the Post that stores the row
            // as well as the Edit and the snapshot after it.
            Importing importing(*data);
            A().Post();
            A().Edit();
            // Taken after Edit and before the defaults run, so that SetBookDefaults has the row's
            // stored values to compare with.
            data->TakeAssetSnapshot();
        } else {
            // A new row has no lives from before its entry.
            data->_LIFE_AMT = 0;
            data->_LIFE_FIN = 0;
        }
        data->SetBookDefaults();
        // Trimmed because a code may be padded with blanks. The case of the letters still counts,
        // so a method typed as 50lzs must come back just as typed.
        EXPECT_EQ(S("METHOD_AMT").trimmed(), c.wantMethod);
        EXPECT_DOUBLE_EQ(F("LIFE_AMT"), c.wantLife);
        A().Cancel();
        // Cancel is enough for an inserted row, but the edited case has posted its row and Cancel
        // only undoes the edit. Each case uses the same asset ID, so the stored row is deleted,
        // and Refresh makes the open table notice it.
        data->absCompanyDB.Execute("DELETE FROM tblAssets");
        A().Refresh();
    }
    C().Edit();
    C().FieldByName("DEF_LIFE").SetAsFloat(0);
    C().Post();
}

TEST(EntryTables, TheConventionAndTaxMethodAClassGives)
{
    struct Case { const char* cls; const char* method; const char* convention; };
    // Class and method decide together. ADSSL gives HY for ADP but MM for ADR, and NR gives MM
    // with NRP but HY with LZLIP. Without a class the method alone serves. SL, NONE, AMORT and a
    // missing method give no convention, and small letters in the class make no difference.
    const Case conventions[] = {
        {"05M", "200DB", "HY"}, {"07m", "150DB", "HY"}, {"15M", "150DB", "HY"},  {"ADP", "ADSSL", "HY"},
        {"NR", "NRP", "MM"},    {"RR", "RRP", "MM"},    {"ADR", "ADSSL", "MM"},  {"NR", "LZLIP", "HY"},
        {"", "NRP", "MM"},      {"", "200DB", "HY"},    {"05A", "PRE", "HY"},    {"19A", "19R", "MM"},
        {"07M", "SL", ""},      {"", "NONE", ""},       {"AM", "AMORT", ""},     {"05M", "", ""},
    };
    for (const Case& c : conventions)
        EXPECT_EQ(entry::DefaultConvention(c.cls, c.method), QString::fromLatin1(c.convention)) << c.cls << " " << c.method;
    // Classes that leave the choice to the user, such as NR and AM, give an empty method and not a
    // guess; so does an empty class.
    const std::pair<const char*, const char*> methods[] = {
        {"03M", "200DB"}, {"05M", "200DB"}, {"07M", "200DB"}, {"10m", "200DB"}, {"15M", "150DB"}, {"20M", "150DB"},
        {"25M", "GDSSL"}, {"ADP", "ADSSL"}, {"05A", "PRE"},   {"NR", ""},       {"AM", ""},       {"", ""}};
    for (const auto& [cls, method] : methods)
        EXPECT_EQ(entry::DefaultTaxMethod(cls), QString::fromLatin1(method)) << cls;
}

TEST_F(EntryChecks, BookDefaultsOfANewAssetWithoutADeductionAndOfTheSection179Books)
{
    // Land: no computed deduction in the Tax book and no life; the other books follow it.
    NewAsset("L1", {2024, 6, 3}, "NONE", 300000, "", 0);
    // Cleared so that the tax book has no convention to pass on; the books below must then come
    // out without one too.
    A().FieldByName("CONVID_TAX").SetAsString("");
    data->SetBookDefaults();
    // The field names are put together from the book suffix, so the five books that follow the Tax
    // book are held to the same three rules: method NONE, life 0, no convention.
    for (const char* x : {"AMT", "FIN", "ACE", "ST", "OT"}) {
        EXPECT_EQ(A().FieldByName(QStringLiteral("METHOD_") + x).AsString(), "NONE") << x;
        EXPECT_DOUBLE_EQ(A().FieldByName(QStringLiteral("LIFE_") + x).AsFloat(), 0) << x;
        EXPECT_TRUE(A().FieldByName(QStringLiteral("CONVID_") + x).AsString().isEmpty()) << x;
    }
    EXPECT_TRUE(entry::NotDepreciated(S("METHOD_TAX"), F("LIFE_TAX")));
    A().Cancel();

    // The company uses Section 179 in the Financial and State books, not in Other.
    C().Edit();
    C().FieldByName("SEC_FN_CHB").SetAsBoolean(true);
    C().FieldByName("SEC_ST_CHB").SetAsBoolean(true);
    C().FieldByName("SEC_OT_CHB").SetAsBoolean(false);
    C().Post();
    NewAsset("S1", {2024, 6, 3}, "200DB", 250000, "07M", 7);
    A().FieldByName("SEC179TAX").SetAsFloat(100000);
    data->SetBookDefaults();
    // The AMT amount follows the tax amount without a switch among those set above; Financial and
    // State take it because theirs are on. Other has its switch off and stays at 0, as does ACE.
    EXPECT_DOUBLE_EQ(F("SEC179AMT"), 100000);
    EXPECT_DOUBLE_EQ(F("SEC179FIN"), 100000);
    EXPECT_DOUBLE_EQ(F("SEC179ST"), 100000);
    EXPECT_DOUBLE_EQ(F("SEC179OT"), 0);
    EXPECT_DOUBLE_EQ(F("SEC179ACE"), 0);
    // A new asset's books take the conventions of its class.
    for (const char* x : {"TAX", "ST"})
        EXPECT_EQ(A().FieldByName(QStringLiteral("CONVID_") + x).AsString(), "HY") << x;
    {
        Importing importing(*data);
        A().Post();
    }
    // A stored asset's books keep their own amounts.
    A().Edit();
    data->TakeAssetSnapshot();
    // The State switch is still on and the tax amount is still 100,000, so a new asset would get
    // 100,000 here. For a stored asset the 0 is taken as the user's own entry and must stay.
    A().FieldByName("SEC179ST").SetAsFloat(0);
    data->SetBookDefaults();
    EXPECT_DOUBLE_EQ(F("SEC179ST"), 0);
    A().Cancel();
}

TEST_F(EntryChecks, BookDefaultsCarryTheSection179AmountToTheAmtBook)
{
    struct Case { const char* name; bool amtKept; double amtBefore; double want; };
    // The tax amount is 4,000 in the three cases. A 0 in the Amt field counts as empty and is
    // filled; 2,500 is not overwritten; and without the Amt book the field stays at 0.
    const Case cases[] = {
        {"an empty Amt amount takes the tax amount", true, 0, 4000},
        {"an Amt amount of its own is kept", true, 2500, 2500},
        {"a company without the Amt book", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C().Edit();
        C().FieldByName("OPT_BK_AMT").SetAsBoolean(c.amtKept);
        C().Post();
        NewAsset("SA", {2023, 5, 1}, "200DB", 10000, "05M", 5);
        A().FieldByName("SEC179TAX").SetAsFloat(4000);
        A().FieldByName("SEC179AMT").SetAsFloat(c.amtBefore);
        data->SetBookDefaults();
        EXPECT_DOUBLE_EQ(F("SEC179AMT"), c.want);
        A().Cancel();
    }
    // An edited row takes it as well.
    C().Edit();
    // The last case of the table has switched the Amt book off, and with it off nothing would be
    // carried over.
    C().FieldByName("OPT_BK_AMT").SetAsBoolean(true);
    C().Post();
    NewAsset("SB", {2023, 5, 1}, "200DB", 10000, "05M", 5);
    A().FieldByName("METHOD_AMT").SetAsString("150DB");
    A().FieldByName("LIFE_AMT").SetAsFloat(5);
    {
        Importing importing(*data);
        A().Post();
    }
    A().Edit();
    data->TakeAssetSnapshot();
    // The Amt amount was never entered, so it is still empty when the tax amount changes to 1,500.
    // Here an edited row is filled like a new one, unlike the State amount of a stored asset.
    A().FieldByName("SEC179TAX").SetAsFloat(1500);
    data->SetBookDefaults();
    EXPECT_DOUBLE_EQ(F("SEC179AMT"), 1500);
    A().Cancel();
}

} // namespace

namespace {

using EntryChecksMore = EntryTest;

TEST_F(EntryChecksMore, UsedPropertyCreditLimit)
{
    C().Edit();
    C().FieldByName("YEAR1").SetAsFloat(1985);
    // With 120,000 of used property on record for 1985, this asset's cost of 10,000 brings the
    // year to 130,000, which is over the limit.
    C().FieldByName("USEDCOST1").SetAsFloat(120000);
    C().Post();
    struct Case { const char* election; bool ok; QString text; };
    // Both elections show a message, but only Y is refused and loses its credit of 1,000. With O
    // the text is a notice, the check returns true and the credit stays.
    const Case cases[] = {
        {"Y", false,
         "Total investment in used property for 1985 exceeds $125,0000 allowed for Investment Credit.\r\rUse Option "
         "<O> to take the credit on less than 100% of any asset."},
        {"O", true, "Total investment in used property for 1985\rexceeds $125,0000 allowed for Investment Credit."},
    };
    for (const Case& c : cases) {
        NewAsset("U1", {1985, 5, 1}, "SL", 10000, "05A", 5);
        A().FieldByName("NEW_USED").SetAsBoolean(false);
        A().FieldByName("ITC_OPTION").SetAsString(c.election);
        A().FieldByName("ITC_TAKEN").SetAsFloat(1000);
        double basis = 10000;
        data->ITCAdjBasisEditEnabled = true;  // the basis-adjustment notice of "O" is not the subject here
        messages.Clear();
        EXPECT_EQ(data->Itc_Ok("SL", 1, false, 100, 0, 10000, 0, false, basis), c.ok) << c.election;
        EXPECT_EQ(BareTexts(messages), QStringList{c.text}) << c.election;
        EXPECT_DOUBLE_EQ(F("ITC_TAKEN"), c.ok ? 1000 : 0);
        A().Cancel();
    }
}

TEST_F(EntryChecksMore, FixedEntryMessages)
{
    NewAsset("X1", {2023, 5, 1});
    // Code 1 has no text of its own in this routine and must show nothing at all, not an empty
    // box.
    const std::pair<int, QString> cases[] = {
        {2, "Macrs Listed Property used less than 51% for business. You must use ADSSL Method"},
        {4, "Business Use Percentage + Investment Percentage EXCEEDS 100%"},
        {6, "All \"50% Special Gulf Zone Asset Depreciation Methods\"\rrequire business percentage of 80% or more.\r"
            "Please change to a MACRS Method."},
        {1, QString()},
    };
    for (const auto& [code, text] : cases) {
        messages.Clear();
        data->ShowAssetEntryMessage(code);
        EXPECT_EQ(BareTexts(messages), text.isEmpty() ? QStringList() : QStringList{text}) << code;
        if (!text.isEmpty()) {
            // The mask 0xF0 picks the icon out of the Windows message box flags, so the choice of
            // buttons does not affect the comparison.
            EXPECT_EQ(messages.Shown()[0].flags & 0xF0, MB_ICONERROR);
        }
    }
    A().Cancel();
}

TEST_F(EntryChecksMore, ShorterLifeQuestion)
{
    NewAsset("W1", {2023, 5, 1}, "200DB", 10000, "07M", 7);
    A().FieldByName("METHOD_FIN").SetAsString("SL");
    A().FieldByName("LIFE_FIN").SetAsFloat(7);
    A().FieldByName("METHOD_AMT").SetAsString("150DB");
    A().FieldByName("LIFE_AMT").SetAsFloat(7);
    // Stored with a Financial life of 7, so each case can edit the same row and Cancel brings the
    // 7 back for the next one.
    A().Post();
    const QString question = "You have entered a FINANCIAL life (5) that is shorter than TAX life (7)!\r\r"
                             "Are you sure (AssetID = W1)?";
    struct Case { int answer; double life; bool asked; };
    // The order matters. No puts the life back to 7, Yes keeps 5, and Ignore keeps 5 and also
    // turns the question off for good. The fourth case queues a No that is never asked for, so the
    // 5 stays.
    for (Case c : {Case{mrNo, 7, true}, Case{mrYes, 5, true}, Case{mrIgnore, 5, true}, Case{mrNo, 5, false}}) {
        A().Edit();
        data->TakeAssetSnapshot();
        A().FieldByName("LIFE_FIN").SetAsFloat(5);
        // The life from before the entry, which the new 5 is measured against; it is set here
        // directly so that the case does not rest on the snapshot alone.
        data->_LIFE_FIN = 7;
        messages.Clear();
        messages.AnswerDlg(c.answer);
        data->SetBookDefaults();
        // Compared whole, without Bare, because this question names the asset in its own last
        // line.
        EXPECT_EQ(messages.Texts(), c.asked ? QStringList{question} : QStringList()) << c.answer;
        EXPECT_DOUBLE_EQ(F("LIFE_FIN"), c.life) << c.answer;
        A().Cancel();
    }
    // Set by the Ignore answer in the third case and still on after the fourth, which is why that
    // one asked nothing.
    EXPECT_TRUE(data->IgnoreAllWrongLife);
}

} // namespace
