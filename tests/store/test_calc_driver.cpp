// The calculation driver over a real company file: a small company with a fiscal
// year starting in July calculated over five years, failures, progress, undated
// assets and the warnings file.
#include "AppDataFixture.h"

#include "engine/uCalcBonus.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uOzraConst.h"
#include "store/uMiscUtils.h"
#include "engine/uManualDedHost.h"
#include "store/uAssetFields.h"

#include <QFileInfo>
#include <QMap>
#include <QTextStream>
#include <cmath>

namespace {
using Values = QMap<QString, QVariant>;

struct BookPlan
{
    int book;            // 0..5
    const char* method;
    const char* conv;
    double life;
};

class CalcDriverTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        path = OpenCalcCompany("July Company", QDate(2021, 7, 1), QDate(2022, 6, 30), QDate(2021, 7, 1));
        ResetMessageRoutine();
    }

    // Appends an asset: every book in plan gets cost = basis, 100% business use. Staged as an
    // import, past the asset record rules.
    void Asset(const QString& id, const QDate& serv, int fiscalYr, double cost, std::initializer_list<BookPlan> plan,
               const Values& more = {})
    {
        tdb::Table& a = data->absTblAssets;
        Importing importing(*data);
        a.Append();
        a.FieldByName("ASSET_ID").SetAsString(id);
        a.FieldByName("DESCRIPT").SetAsString("Asset " + id);
        // A new row comes with today's service date; an undated asset has none.
        if (serv.isValid())
            a.FieldByName("SERV_DATE").SetAsDate(serv);
        else
            a.FieldByName("SERV_DATE").Clear();
        a.FieldByName("FISCALYR").SetAsFloat(fiscalYr);
        a.FieldByName("TAX_CLASS").SetAsString("05M");
        a.FieldByName("LIST_PROP").SetAsString("N");
        a.FieldByName("TABLES").SetAsBoolean(true);
        for (const BookPlan& p : plan) {
            const QString x = QString::fromLatin1(BookSuffixes[p.book]).toUpper();
            a.FieldByName("COST_" + x).SetAsFloat(cost);
            a.FieldByName("BASIS_" + x).SetAsFloat(cost);
            a.FieldByName("METHOD_" + x).SetAsString(p.method);
            a.FieldByName("CONVID_" + x).SetAsString(p.conv);
            a.FieldByName("LIFE_" + x).SetAsFloat(p.life);
            a.FieldByName("BUS_" + x).SetAsFloat(100);
        }
        for (auto it = more.begin(); it != more.end(); ++it)
            a.FieldByName(it.key()).SetValue(it.value());
        a.Post();
    }

    // One run of the year in Cy, with the asset record rules detached as the Calculate command has them.
    void Calc(bool finalYearOfLoop = false)
    {
        RulesDetached detached(*data);
        data->CalcLong(false, false, finalYearOfLoop, -1, false);
    }

    // The Calculate Full Years road: one run per year.
    void CalcYears(int first, int last)
    {
        for (int y = first; y <= last; ++y) {
            data->Cy = std::uint16_t(y);
            Calc(y == last);
        }
    }

    double Stored(const QString& id, const QString& column)
    {
        return data->absCompanyDB
            .ScalarValue("select " + column + " from tblAssets where ASSET_ID = :id", {{"id", id}})
            .toDouble();
    }

    QString path;
};

// Answers every manual-deduction question with the same amount.
class FixedManualDeduction : public IManualDeductionDialog
{
public:
    explicit FixedManualDeduction(double amount) : amount(amount), previous(ManualDeductionDialog) { ManualDeductionDialog = this; }
    ~FixedManualDeduction() override { ManualDeductionDialog = previous; }
    void ShowModal() override { ManualDeduction = amount; ++asked; }
    double amount;
    int asked = 0;
    IManualDeductionDialog* previous;
};

// One stored column of one row per year 2021..2025.
struct YearCase
{
    const char* table;
    const char* id;
    const char* book;       // "TAX", "AMT", "FIN", "ACE", "ST", "OT"
    std::vector<double> deductions;
    double prior = 0;
    double tolerance = 0.001;
};

class CompanyOverFiveYears : public CalcDriverTest
{
protected:
    void BuildCompany()
    {
        const QDate sep15(2021, 9, 15);
        // MACRS tables: half-year, mid-quarter, residential and nonresidential real property;
        // formulas: straight line by months, declining balance, sum of the years' digits, amortization.
        Asset("A01", sep15, 2021, 10000, {{0, "200DB", "HY", 5}, {1, "150DB", "HY", 5}, {2, "SL", "HY", 5}});
        Asset("A02", QDate(2021, 8, 10), 2021, 20000, {{0, "200DB", "MQ", 7}, {2, "DDB", "HY", 7}});
        Asset("A03", QDate(2021, 10, 20), 2021, 275000, {{0, "RRP", "MM", 27.5}, {2, "SL", "MM", 27.5}});
        Asset("A04", QDate(2022, 2, 1), 2021, 390000, {{0, "NRP", "MM", 39}, {2, "SL", "MM", 39}});
        Asset("A05", sep15, 2021, 15000, {{0, "SYD", "HY", 5}, {2, "DB150", "HY", 5}});
        Asset("A06", QDate(2021, 7, 1), 2021, 60000, {{0, "AMORT", "", 15}, {2, "AMORT", "", 15}});
        // A manual deduction, asked for in every year.
        Asset("A07", sep15, 2021, 3000, {{0, "NONE", "HY", 5}});
        // Placed in service before the company's first calculated year: locked with its prior deduction.
        Asset("A08", QDate(2015, 9, 1), 2015, 10000, {{0, "200DB", "HY", 7}}, {{"PRIOR_TAX", 8661.0}});
        // 6,000 left after a partial disposal of 4,000 disposed in fiscal year 2022.
        Asset("A09", sep15, 2021, 6000, {{0, "200DB", "HY", 5}});
        // No service date: never calculated.
        Asset("A10", QDate(), 2021, 5000, {{0, "200DB", "HY", 5}}, {{"Acquired", QDate(2021, 8, 1)}});
        // The special allowance: 80% of 20,000 placed in service in March 2023 (fiscal year 2022);
        // the tables then depreciate the 4,000 left.
        Asset("A11", QDate(2023, 3, 10), 2022, 20000,
              {{0, "80SDA", "HY", 5}, {1, "80S15", "HY", 5}, {2, "SL", "HY", 5}});
        // Section 179 of 2,000 on 12,000: the books that take it from their basis depreciate 10,000;
        // only the Financial book has both company switches and spreads it over five years.
        Asset("A12", sep15, 2021, 12000,
              {{0, "200DB", "HY", 5}, {2, "SL", "HY", 5}, {3, "150DB", "HY", 5}, {4, "SL", "HY", 5}, {5, "SL", "HY", 5}},
              {{"BASIS_TAX", 10000.0}, {"BASIS_FIN", 10000.0}, {"BASIS_ACE", 10000.0}, {"BASIS_ST", 10000.0},
               {"SEC179TAX", 2000.0}, {"SEC179FIN", 2000.0}, {"SEC179ACE", 2000.0}, {"SEC179ST", 2000.0},
               {"SEC179OT", 2000.0}, {"ACE_TYPE", "2b(1)"}});
        // Pre-1987 19-year real property on the 45-year alternate table, locked with 35 years of prior
        // depreciation; its Ace book is original ACRS property ("2b(4)").
        Asset("A13", QDate(1986, 7, 15), 1986, 100000,
              {{0, "19A45", "", 45}, {1, "19A45", "", 45}, {3, "ADSSL", "MM", 40}},
              {{"TAX_CLASS", "19A"}, {"ACE_TYPE", "2b(4)"}, {"PRIOR_TAX", 77400.0}, {"PRIOR_AMT", 77400.0},
               {"PRIOR_ACE", 75900.0}});
        // Every book kept; Section 179 used in the Financial and State books, its five-year period
        // applied in the Financial and Other books.
        tdb::Table& c = data->absTblClient;
        c.Edit();
        for (const char* on : {"OPT_BK_ACE", "OPT_BK_ST", "OPT_BK_OT", "SEC_FN_CHB", "APP_FN_CHB", "SEC_ST_CHB", "APP_OT_CHB"})
            c.FieldByName(on).SetAsBoolean(true);
        c.FieldByName("SEC_OT_CHB").SetAsBoolean(false);
        c.FieldByName("APP_ST_CHB").SetAsBoolean(false);
        c.Post();
        tdb::Table& d = data->absTblDisposals;
        d.Append();
        d.FieldByName("Asset_ID").SetAsString("A09");
        d.FieldByName("Disp_Date").SetAsDate(QDate(2023, 3, 15));
        d.FieldByName("Cost_Tax").SetAsFloat(4000);
        d.FieldByName("Basis_Tax").SetAsFloat(4000);
        d.Post();
    }

    double Column(const YearCase& c, const QString& stem)
    {
        const QString table = QString::fromLatin1(c.table);
        const QString key = table == "tblAssets" ? "ASSET_ID" : "Asset_ID";
        return data->absCompanyDB
            .ScalarValue("select " + stem + QString::fromLatin1(c.book) + " from " + table + " where " + key + " = :id",
                         {{"id", QString::fromLatin1(c.id)}})
            .toDouble();
    }
};

TEST_F(CompanyOverFiveYears, EveryBookFollowsThePublishedAndHandComputedFigures)
{
    BuildCompany();
    const QStringList undatedBefore = Dump("tblAssets").filter("A10");
    FixedManualDeduction manual(750);
    AskManualDeduction = true;

    // IRS Pub 946 tables, A-6 (fiscal month 4), A-7a (fiscal month 8); the formula
    // methods by months of a fiscal year starting in July (straight line: the year's months of the
    // amount over the life, rounded once).
    const std::vector<YearCase> cases = {
        {"tblAssets", "A01", "TAX", {2000, 3200, 1920, 1152, 1152}},
        {"tblAssets", "A01", "AMT", {1500, 2550, 1785, 1666, 1666}},
        {"tblAssets", "A01", "FIN", {1666.67, 2000.00, 2000.00, 2000.00, 2000.00}},      // 10,000 x 10 / 60, x 12 / 60
        {"tblAssets", "A02", "TAX", {5000, 4286, 3062, 2186, 1750}},
        {"tblAssets", "A02", "FIN", {5238.10, 4217.69, 3012.63, 2151.88, 1537.06}},      // 2/7 of the rest, 11 months first
        {"tblAssets", "A03", "TAX", {7084, 9999, 9999, 9999, 9999}},
        {"tblAssets", "A03", "FIN", {6666.67, 10000.00, 10000.00, 10000.00, 10000.00}},  // 275,000 x 8 / 330, x 12 / 330
        {"tblAssets", "A04", "TAX", {3755.70, 9999.60, 9999.60, 9999.60, 9999.60}},
        {"tblAssets", "A04", "FIN", {4166.67, 10000.00, 10000.00, 10000.00, 10000.00}},  // 390,000 x 5 / 468, x 12 / 468
        {"tblAssets", "A05", "TAX", {4166.67, 4166.67, 3166.67, 2166.67, 1166.67}, 0, 0.011},  // (5,4,3,2,1)/15 by 10+2 months
        {"tblAssets", "A05", "FIN", {3750, 3375, 2362.50, 1653.75, 1157.63}},            // 30% of the rest, 10 months first
        {"tblAssets", "A06", "TAX", {4000, 4000, 4000, 4000, 4000}},
        {"tblAssets", "A06", "FIN", {4000, 4000, 4000, 4000, 4000}},
        {"tblAssets", "A07", "TAX", {750, 750, 750, 750, 0}},                            // capped at the basis
        {"tblAssets", "A08", "TAX", {893, 446, 0, 0, 0}, 8661},                          // 7-year, years 7 and 8
        {"tblAssets", "A09", "TAX", {1200, 1920, 1152, 691.20, 691.20}},
        {"tblDisposals", "A09", "TAX", {800, 640, 0, 0, 0}},                             // half a year when disposed
        // A11: nothing before fiscal year 2022; then the 4,000 left after the 16,000 allowance by A-1
        // (20, 32, 19.2, 11.52%) and A-14 (15, 25.5, 17.85, 16.66%); the Financial book takes no allowance:
        // 20,000 over 60 months, 4 months (10 March is fiscal month 9), then 12.
        {"tblAssets", "A11", "TAX", {0, 800, 1280, 768, 460.80}},
        {"tblAssets", "A11", "AMT", {0, 600, 1020, 714, 666.40}},
        {"tblAssets", "A11", "FIN", {0, 1333.33, 4000.00, 4000.00, 4000.00}},
        // A12: Tax A-1 on 10,000 (the Section 179 amount is not part of the book's deduction);
        // Fin straight line 10,000 x 10 / 60, x 12 / 60 plus a fifth of 2,000 each year; Ace 150% declining balance
        // switching to straight line (15, 25.5, 17.85, 16.66, 16.66% as A-14); St the same straight line
        // without the fifths (its five-year switch is off); Ot 12,000 (Section 179 not used in it):
        // 200 x 10, x 12.
        {"tblAssets", "A12", "TAX", {2000, 3200, 1920, 1152, 1152}},
        {"tblAssets", "A12", "FIN", {2066.67, 2400.00, 2400.00, 2400.00, 2400.00}},
        {"tblAssets", "A12", "ACE", {1500, 2550, 1785, 1666, 1666}},
        {"tblAssets", "A12", "ST", {1666.67, 2000.00, 2000.00, 2000.00, 2000.00}},
        {"tblAssets", "A12", "OT", {2000, 2400, 2400, 2400, 2400}},
        // A13: Pub 534 alternate ACRS, 45 years, first month of the tax year, recovery years 36 to 40
        // (2.3, 2.2, 2.3, 2.2, 2.3%); years 1 to 35 are the 77.4% of prior depreciation. The Ace book
        // goes straight line from 1990 over the Amt life less the years before 1990 (45 - 4 = 41),
        // mid-month: in 2021 the 24,100 left over 1 - 23/24 + (41 - 31) = 241/24 years, 2,400 a year.
        {"tblAssets", "A13", "TAX", {2300, 2200, 2300, 2200, 2300}, 77400},
        {"tblAssets", "A13", "AMT", {2300, 2200, 2300, 2200, 2300}, 77400},
        {"tblAssets", "A13", "ACE", {2400, 2400, 2400, 2400, 2400}, 75900},
    };

    std::vector<double> accum(cases.size(), 0), previous(cases.size(), 0);
    for (size_t i = 0; i < cases.size(); ++i)
        accum[i] = cases[i].prior;
    for (int y = 2021; y <= 2025; ++y) {
        data->Cy = std::uint16_t(y);
        Calc(y == 2025);
        for (size_t i = 0; i < cases.size(); ++i) {
            const YearCase& c = cases[i];
            const double expected = c.deductions[y - 2021];
            accum[i] += expected;
            SCOPED_TRACE(QString("%1 %2 %3 %4").arg(c.table, c.id, c.book).arg(y).toStdString());
            EXPECT_NEAR(Column(c, "DED1_"), expected, c.tolerance);
            EXPECT_NEAR(Column(c, "ACCUM_"), accum[i], 2 * c.tolerance);
            if (y > 2021 && QString(c.table) == "tblAssets") {
                EXPECT_NEAR(Column(c, "DED2_"), previous[i], c.tolerance);
            }
            previous[i] = expected;
        }
    }
    EXPECT_EQ(manual.asked, 4);   // nothing is left to ask for in the fifth year

    // The locked assets carry their prior deductions in the accumulated amounts.
    EXPECT_EQ(Stored("A08", "LOCKRECORD"), 1);
    EXPECT_EQ(Stored("A13", "LOCKRECORD"), 1);
    // The old Ace property keeps its method and takes the Amt book's life.
    EXPECT_EQ(Stored("A13", "LIFE_ACE"), 45);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select METHOD_ACE from tblAssets where ASSET_ID = 'A13'").toString().trimmed(),
              "ADSSL");
    // The allowance that the bonus asset's tables worked around: 80% of its basis.
    EXPECT_DOUBLE_EQ(Bonus80(true, false, "80SDA", "TAX", 0, 0, DateToValue(QDate(2023, 3, 10)), 2022, 0, "N", 20000), 16000);
    // The undated asset's row is as it was stored.
    EXPECT_EQ(Dump("tblAssets").filter("A10"), undatedBefore);
    EXPECT_EQ(Stored("A10", "DED1_TAX"), 0);
    EXPECT_TRUE(data->absCompanyDB.ScalarValue("select SERV_DATE from tblAssets where ASSET_ID = 'A10'").isNull());

    // The company's calculation years follow the runs.
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate(), QDate(2025, 1, 1));
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR2").AsDate(), QDate(2024, 1, 1));
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYRLAST").AsDate(), QDate(2025, 1, 1));
    EXPECT_FALSE(data->absTblClient.FieldByName("RECALC").AsBoolean());
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

TEST_F(CompanyOverFiveYears, ProgressReachesTheHostOncePerCalculatedAsset)
{
    BuildCompany();
    // Placed in service after fiscal year 2021: skipped, no progress (as the company's A11).
    Asset("A14", QDate(2023, 1, 5), 2022, 1000, {{0, "200DB", "HY", 5}});
    host.ProgressVisible = true;
    data->Cy = 2021;
    Calc();
    EXPECT_EQ(host.TotalParts, 14);
    EXPECT_EQ(host.PartsComplete, 11);  // the undated asset is judged ten years after acquisition
    ASSERT_FALSE(host.ProgressValues.empty());
    EXPECT_EQ(host.ProgressValues.front(), 0);
    EXPECT_EQ(host.ProgressValues.back(), 0);
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_EQ(Stored("A14", "DED1_TAX"), 0);
    EXPECT_EQ(Stored("A11", "DED1_TAX"), 0);
}

TEST_F(CompanyOverFiveYears, FailedRunLeavesTheFileAsItWas)
{
    BuildCompany();
    data->Cy = 2021;
    Calc();
    // A life the straight-line method refuses, on an asset in the middle of the walk.
    data->absCompanyDB.Execute("update tblAssets set METHOD_FIN = 'SL', LIFE_FIN = 150 where ASSET_ID = 'A06'");
    data->absTblAssets.Refresh();
    const QStringList assets = Dump("tblAssets"), client = Dump("tblClient"), rows = Dump("tblDisposals");

    data->Cy = 2022;
    try {
        Calc();
        FAIL() << "the run should fail";
    } catch (const ECalcRunError& e) {
        EXPECT_TRUE(e.Message.startsWith("Period for Asset A06 is 150. Please correct.")) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.contains("the company file is as it was before")) << e.Message.toStdString();
    }
    EXPECT_EQ(Dump("tblAssets"), assets);
    EXPECT_EQ(Dump("tblClient"), client);
    EXPECT_EQ(Dump("tblDisposals"), rows);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
    // The datasets show the stored rows and the field references point at the asset again.
    EXPECT_EQ(data->absTblAssets.State(), tdb::DataSetState::Browse);
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate(), QDate(2021, 1, 1));
    EXPECT_EQ(AssetFields().COST_[0]->GetDataSet(), &data->absTblAssets);
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_FALSE(CollectWarnings);

    // Inside a caller's transaction the run is a savepoint: only its own work goes.
    {
        tdb::Transaction outer(data->absCompanyDB);
        data->absCompanyDB.Execute("update tblAssets set DESCRIPT = 'kept' where ASSET_ID = 'A01'");
        EXPECT_THROW(Calc(), ECalcRunError);
        EXPECT_TRUE(data->absCompanyDB.InTransaction());
        outer.Commit();
    }
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID = 'A01'").toString().trimmed(),
              "kept");
    EXPECT_EQ(Stored("A01", "DED1_TAX"), 2000);
}

TEST_F(CalcDriverTest, MissingRateRowsGoToTheWarningsFile)
{
    // No 6-year half-year table exists: the Tax book warns and takes rate 0; automobiles take rate 1.
    Asset("W1", QDate(2021, 9, 15), 2021, 6000, {{0, "200DB", "HY", 6}});
    Asset("W2", QDate(2021, 9, 15), 2021, 6000, {{0, "200DB", "HY", 6}}, {{"LIST_PROP", "a"}});
    data->Cy = 2021;
    Calc();
    EXPECT_EQ(Stored("W1", "DED1_TAX"), 0);
    EXPECT_TRUE(messages.Texts().isEmpty());
    ASSERT_EQ(CalcWarnings().size(), 1);
    EXPECT_TRUE(CalcWarnings()[0].startsWith("W1")) << CalcWarnings()[0].toStdString();
    EXPECT_TRUE(CalcWarnings()[0].contains("No matching table found for Asset Id W1")) << CalcWarnings()[0].toStdString();
    EXPECT_TRUE(CalcWarnings()[0].contains("Tax Book")) << CalcWarnings()[0].toStdString();

    const QString prefix = path.left(path.size() - 5);
    SaveCalcWarnings(prefix);
    QFile file(prefix + "_CalcWarnings.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains("No matching table found for Asset Id W1"));
}

TEST(CalcDriverRules, RecoveryYearByFiscalYearEnd)
{
    struct Case { int year; QDate serv; int fm, fd; int expected; };
    const Case cases[] = {
        {2021, QDate(2019, 3, 15), 12, 31, 3},
        {2019, QDate(2020, 3, 15), 6, 30, 1},
        {2019, QDate(2019, 8, 15), 6, 30, 1},
        {2019, QDate(2019, 3, 15), 6, 30, 2},
        {2015, QDate(2015, 6, 20), 6, 15, 1},
        {2021, QDate(2015, 6, 20), 6, 15, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TZelqData::RecoveryYearOf(c.year, c.serv, c.fm, c.fd), c.expected) << c.serv.toString().toStdString();
}

TEST(CalcDriverRules, MethodNumbersAreFoundWithoutTrimming)
{
    EXPECT_EQ(TZelqData::FindMethod(" SL"), 87);
    EXPECT_EQ(TZelqData::FindMethod("sl"), 79);
    EXPECT_EQ(TZelqData::FindMethod(""), 0);
    EXPECT_EQ(TZelqData::FindMethod("200db"), 1);
}

TEST_F(CalcDriverTest, ConventionsAndRateTables)
{
    AddAsset("P1", "projection asset");
    data->absTblAssets.Edit();
    data->absTblAssets.FieldByName("AGROUP").SetAsString("proJection");
    EXPECT_NEAR(double(data->Convention("mm", 6, 7)), 6.958333, 1e-9);
    EXPECT_EQ(double(data->Convention("MQ", 12, 12)), 5.125);
    EXPECT_EQ(double(data->Convention("", 12, 3)), 1.5);
    data->absTblAssets.FieldByName("AGROUP").SetAsString("PROJECTION");
    EXPECT_NEAR(double(data->Convention("", 12, 3)), 6.791667, 1e-9);
    data->absTblAssets.Cancel();

    struct Case { const char* method; const char* conv; int fym, servMonth; QDate serv; double life; int expected; };
    const Case cases[] = {
        {"NRP", "MM", 12, 8, QDate(1993, 8, 1), 31.5, 7},
        {"NRP", "MM", 12, 8, QDate(1993, 8, 1), 39, 36},
        {"NRP", "MM", 12, 4, QDate(1993, 4, 1), 39, 7},
        {"200DB", "MQ", 6, 9, QDate(2021, 9, 1), 5, 2},    // third fiscal month of a July year
        {"200DB", "MQ", 6, 12, QDate(2021, 12, 1), 5, 3},  // sixth fiscal month: second quarter
        {"200DB", "HY", 12, 3, QDate(2021, 3, 1), 5, 1},
        {"150DB", "HY", 12, 3, QDate(2021, 3, 1), 5, 14},
        {"SL", "HY", 12, 3, QDate(2021, 3, 1), 5, 0},
        {"RRP", "MM", 12, 3, QDate(2021, 3, 1), 27.5, 6},
        {"ADSSL", "MM", 12, 3, QDate(2021, 3, 1), 31.5, 7},
        {"ADSSL", "HY", 12, 3, QDate(2021, 3, 1), 12, 8},
        {"15R", "", 12, 3, QDate(1984, 3, 1), 15, 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data->RateTableNumber(TZelqData::FindMethod(c.method), c.conv, c.fym, c.servMonth, c.serv, c.life),
                  c.expected)
            << c.method << " " << c.conv << " " << c.servMonth;
}

TEST_F(CalcDriverTest, CalcOneComputesWithoutStoring)
{
    Asset("C1", QDate(2021, 9, 15), 2021, 10000, {{0, "200DB", "HY", 5}});
    data->Cy = 2021;
    Calc();
    const QStringList before = [&] {
        QStringList out;
        for (const QVariantList& row : data->absCompanyDB.Rows("select * from tblAssets"))
            for (const QVariant& v : row)
                out << v.toString();
        return out;
    }();
    // The next year in report mode: 32% of 10,000; divided by 12 for a month.
    EXPECT_EQ(data->CalcOne("C1", 2022, 0, 1, "200DB", 0, 0), 3200);
    EXPECT_EQ(data->CalcOne("c1", 2022, 0, 12, "200DB", 0, 0), 266.67);
    EXPECT_EQ(data->absTblAssets.State(), tdb::DataSetState::Browse);
    EXPECT_EQ(data->absTblClient.State(), tdb::DataSetState::Browse);
    EXPECT_EQ(data->absTblAssets.FieldByName("DED1_TAX").AsFloat(), 2000);
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate(), QDate(2021, 1, 1));
    QStringList after;
    for (const QVariantList& row : data->absCompanyDB.Rows("select * from tblAssets"))
        for (const QVariant& v : row)
            after << v.toString();
    EXPECT_EQ(after, before);

    EXPECT_EQ(data->CalcOne("X9", 2022, 0, 1, "200DB", 0, 0), 0);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("ERROR: \"X9\" Asset Id not found!")) << messages.Texts()[0].toStdString();
}

// A six-month short year counts 180 days of a 360-day year, as the short-year command stores
// it; a company row without a stored length is counted the same way from its dates. The
// pre-1987 method takes months / 12 of its first-year rate (15% of 10,000 for a 5-year asset).
TEST_F(CalcDriverTest, ShortYearLengthInDaysOfA360DayYear)
{
    struct Case {
        QDate start, end;
        double stored;  // SYLEN; 0: not stored
        double deduction;
    };
    const Case cases[] = {
        {QDate(2021, 1, 1), QDate(2021, 6, 30), 180, 750.00},  // 6 months
        {QDate(2021, 1, 1), QDate(2021, 6, 30), 0, 750.00},    // 181 calendar days, still 6 months
        {QDate(2021, 1, 1), QDate(2021, 6, 30), 210, 1000.00}, // the stored length wins: 7.5 rounds to 8
        {QDate(2021, 1, 1), QDate(2021, 7, 15), 0, 875.00},    // not whole months: 196 calendar days
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.start.toString(Qt::ISODate).toStdString() + " " + std::to_string(k.stored));
        data->absCompanyDB.Execute("delete from tblAssets");
        data->absTblAssets.Refresh();
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("FYR_START").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("FYR_END").SetAsDate(QDate(2021, 12, 31));
        c.FieldByName("YEAR_USED").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("CALCYR1").SetAsDate(QDate(1650, 1, 1));
        c.FieldByName("SHORTYR").SetAsBoolean(true);
        c.FieldByName("RANGE").SetAsInteger(1);
        c.FieldByName("SHORTYEAR").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("SHORTYRST").SetAsDate(k.start);
        c.FieldByName("SHORTYREN").SetAsDate(k.end);
        if (k.stored > 0)
            c.FieldByName("SYLEN").SetAsFloat(k.stored);
        else
            c.FieldByName("SYLEN").Clear();
        c.Post();
        Asset("S1", QDate(2021, 3, 1), 2021, 10000, {{0, "PRE", "", 5}}, {{"TAX_CLASS", "05A"}, {"TABLES", false}});
        data->Cy = 2021;
        Calc();
        EXPECT_DOUBLE_EQ(Stored("S1", "DED1_TAX"), k.deduction);
    }
}

TEST_F(CalcDriverTest, NeverCalculatedCompanyStartsFromItsFirstYear)
{
    Asset("N1", QDate(2021, 9, 15), 2021, 10000, {{0, "200DB", "HY", 5}});
    data->Cy = 2021;
    Calc();
    tdb::Table& c = data->absTblClient;
    EXPECT_EQ(c.FieldByName("CALCYRLAST").AsDate(), QDate(2021, 1, 1));
    EXPECT_EQ(c.FieldByName("CALCYR1").AsDate(), QDate(2021, 1, 1));
    EXPECT_EQ(c.FieldByName("CALCYR2").AsDate(), QDate(2021, 7, 1));
    EXPECT_FALSE(c.FieldByName("RECALC").AsBoolean());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select CALCYR2 from tblClient").toString(), "2021-07-01");
}

TEST_F(CalcDriverTest, AChangedFirstYearClearsTheCompanyBeforeTheRun)
{
    Asset("F1", QDate(2021, 9, 15), 2021, 10000, {{0, "200DB", "HY", 5}});
    data->Cy = 2021;
    Calc();
    const double ded = Stored("F1", "DED1_TAX");
    const double accum = Stored("F1", "ACCUM_TAX");
    EXPECT_NEAR(ded, 2000, 0.001);

    // Stale figures and a changed first year: the run clears them first and computes afresh.
    data->absCompanyDB.Execute("update tblAssets set ACCUM_TAX = 99999, DED1_TAX = 5 where ASSET_ID = :id",
                               {{"id", "F1"}});
    tdb::Table& c = data->absTblClient;
    c.Edit();
    c.FieldByName("NEW_1ST_YR").SetAsBoolean(true);
    c.Post();
    data->absTblAssets.Refresh();
    data->Cy = 2021;
    Calc();
    EXPECT_FALSE(c.FieldByName("NEW_1ST_YR").AsBoolean());
    EXPECT_NEAR(Stored("F1", "DED1_TAX"), ded, 0.001);
    EXPECT_NEAR(Stored("F1", "ACCUM_TAX"), accum, 0.001);
}

// Partial-disposal rows belong to their asset whatever the letter case of their asset ID.
TEST_F(CalcDriverTest, PartialRowsAreMatchedToTheirAssetWithoutCase)
{
    Asset("P1", QDate(2021, 9, 15), 2021, 6000, {{0, "200DB", "HY", 5}});
    Asset("Q1", QDate(2021, 9, 15), 2021, 6000, {{0, "200DB", "HY", 5}});
    Asset("R1", QDate(2021, 9, 15), 2021, 6000, {{0, "200DB", "HY", 5}});
    tdb::Table& d = data->absTblDisposals;
    // One row spelled otherwise, an asset with rows under two spellings, and one after it as usual.
    for (auto [id, cost] : {std::pair{"p1", 4000.0}, std::pair{"q1", 2000.0}, std::pair{"Q1", 2000.0},
                            std::pair{"R1", 4000.0}}) {
        d.Append();
        d.FieldByName("Asset_ID").SetAsString(id);
        d.FieldByName("Disp_Date").SetAsDate(QDate(2023, 3, 15));
        d.FieldByName("Cost_Tax").SetAsFloat(cost);
        d.FieldByName("Basis_Tax").SetAsFloat(cost);
        d.Post();
    }
    data->Cy = 2021;
    Calc();
    // 20% of each row's 4,000 or 2,000 in the first year, as under an ID of the same case.
    const auto rows = data->absCompanyDB.Rows("select Asset_ID, Ded1_Tax, Accum_Tax from tblDisposals order by AID");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0].toString(), "p1");
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 800);
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 800);
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), 400);
    EXPECT_DOUBLE_EQ(rows[2][1].toDouble(), 400);
    EXPECT_DOUBLE_EQ(rows[3][1].toDouble(), 800);
    for (const char* id : {"P1", "Q1", "R1"})
        EXPECT_EQ(Stored(id, "DED1_TAX"), 1200) << id;
    // The next year, that of the disposal, takes half of 32%.
    data->Cy = 2022;
    Calc();
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("select Ded1_Tax from tblDisposals where Asset_ID = 'p1'").toDouble(), 640);
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("select Accum_Tax from tblDisposals where Asset_ID = 'p1'").toDouble(), 1440);
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("select Ded1_Tax from tblDisposals where Asset_ID = 'Q1'").toDouble(), 320);
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("select Ded1_Tax from tblDisposals where Asset_ID = 'q1'").toDouble(), 320);
    // The row tables are left as the run found them: no range, no filter.
    EXPECT_FALSE(d.HasRange());
    EXPECT_FALSE(d.Filtered());
    EXPECT_EQ(d.RecordCount(), 4);
}

// A partial disposal dated before its asset's service date is never depreciated; calculating
// the same year again on unchanged data gives the same figures.
TEST_F(CalcDriverTest, ARepeatedRunOfTheSameYearGivesTheSameFigures)
{
    Asset("D1", QDate(2021, 9, 15), 2021, 6000, {{0, "200DB", "HY", 5}, {2, "SL", "HY", 5}});
    tdb::Table& d = data->absTblDisposals;
    d.Append();
    d.FieldByName("Asset_ID").SetAsString("D1");
    d.FieldByName("Disp_Date").SetAsDate(QDate(2021, 8, 1));
    d.FieldByName("Cost_Tax").SetAsFloat(4000);
    d.FieldByName("Basis_Tax").SetAsFloat(4000);
    d.FieldByName("Cost_Fin").SetAsFloat(4000);
    d.FieldByName("Basis_Fin").SetAsFloat(4000);
    d.Post();
    for (int y : {2021, 2022}) {
        SCOPED_TRACE(y);
        data->Cy = std::uint16_t(y);
        Calc();
        const QStringList assets = Dump("tblAssets"), rows = Dump("tblDisposals"), client = Dump("tblClient");
        const double accum = Stored("D1", "ACCUM_TAX");
        for (int again = 0; again < 2; ++again) {
            data->Cy = std::uint16_t(y);
            Calc();
            EXPECT_EQ(Stored("D1", "ACCUM_TAX"), accum);
            EXPECT_EQ(Dump("tblAssets"), assets);
            EXPECT_EQ(Dump("tblDisposals"), rows);
            EXPECT_EQ(Dump("tblClient"), client);
        }
    }
    // 20% and 32% of 6,000 on the asset.
    EXPECT_DOUBLE_EQ(Stored("D1", "ACCUM_TAX"), 1200 + 1920);
}

// The shares of a partial disposal: prepared before the asset's years are calculated.
class PartialShares : public CalcDriverTest
{
protected:
    // An asset of 6,000 with one never-calculated partial disposal of 4,000; its books have
    // no method, so only the shares change.
    void Build(double accum, double ded1, double prior, int calcYr2)
    {
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("CALCYR1").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("CALCYR2").SetAsDate(QDate(calcYr2, 1, 1));
        c.FieldByName("CALCYRLAST").SetAsDate(QDate(2021, 1, 1));
        c.Post();
        Asset("S1", QDate(2021, 9, 15), 2021, 6000, {},
              {{"COST_TAX", 6000.0}, {"ACCUM_TAX", accum}, {"DED1_TAX", ded1}, {"PRIOR_TAX", prior}});
        tdb::Table& d = data->absTblDisposals;
        d.Append();
        d.FieldByName("Asset_ID").SetAsString("S1");
        d.FieldByName("Cost_Tax").SetAsFloat(4000);
        d.Post();
        data->Cy = 2021;
        Calc();
    }
    double Row(const char* column)
    {
        return data->absCompanyDB.ScalarValue(QString("select %1 from tblDisposals where Asset_ID = 'S1'").arg(column)).toDouble();
    }
};

TEST_F(PartialShares, FirstCalculationHandsOutThePriorDeductionByCost)
{
    Build(0, 0, 1000, 2021);
    EXPECT_EQ(Row("Prior_Tax"), 400);
    EXPECT_EQ(Stored("S1", "PRIOR_TAX"), 1000);
    EXPECT_EQ(Stored("S1", "ACCUM_TAX"), 0);
}

TEST_F(PartialShares, AccumulatedDepreciationIsSplitByCost)
{
    struct Case { int calcYr2; double row, asset; };
    for (const Case& k : {Case{2021, 800, 1200}, Case{2020, 400, 2600}}) {
        data->absCompanyDB.Execute("delete from tblAssets");
        data->absCompanyDB.Execute("delete from tblDisposals");
        data->absTblAssets.Refresh();
        data->absTblDisposals.Refresh();
        Build(3000, 1000, 0, k.calcYr2);
        EXPECT_EQ(Row("Accum_Tax"), k.row) << k.calcYr2;
        EXPECT_EQ(Stored("S1", "ACCUM_TAX"), k.asset) << k.calcYr2;
    }
}

TEST_F(PartialShares, RowsCalculatedBeforeAreNotSplitAgain)
{
    Asset("S2", QDate(2021, 9, 15), 2021, 6000, {}, {{"COST_TAX", 6000.0}, {"ACCUM_TAX", 3000.0}, {"DED1_TAX", 1000.0}});
    tdb::Table& d = data->absTblDisposals;
    d.Append();
    d.FieldByName("Asset_ID").SetAsString("S2");
    d.FieldByName("Cost_Tax").SetAsFloat(4000);
    d.FieldByName("Ded2_Tax").SetAsFloat(10);
    d.Post();
    data->Cy = 2021;
    Calc();
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select Accum_Tax from tblDisposals").toDouble(), 0);
    EXPECT_EQ(Stored("S2", "ACCUM_TAX"), 3000);
    EXPECT_FALSE(data->IsPartialRecalculationNeeded);
}

// Record locks on the current asset row.
class RecordLocks : public CalcDriverTest
{
protected:
    void SetUp() override
    {
        CalcDriverTest::SetUp();
        tdb::Table& c = data->absTblClient;
        c.Edit();
        c.FieldByName("YEAR1").SetAsFloat(2021);
        c.FieldByName("YEAR2").SetAsFloat(0);
        c.FieldByName("CALCYRLAST").SetAsDate(QDate(2021, 1, 1));
        c.FieldByName("YEAR_USED").SetAsDate(QDate(2021, 7, 1));
        c.Post();
    }
    void Current(const QString& id, int fiscalYr)
    {
        Asset(id, QDate(fiscalYr, 9, 1), fiscalYr, 5000, {}, {{"PRIOR_TAX", 1000.0}, {"ACCUM_TAX", 200.0}});
        ASSERT_TRUE(data->absTblAssets.Locate("ASSET_ID", id));
        data->absTblAssets.Edit();
    }
    tdb::Field& F(const char* name) { return data->absTblAssets.FieldByName(name); }
};

TEST_F(RecordLocks, LockFoldsThePriorDeductionInAndUnlockTakesItOut)
{
    Current("L1", 2015);
    EXPECT_TRUE(data->CalcFullRecordLocked(1, false));
    EXPECT_TRUE(F("LOCKRECORD").AsBoolean());
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 1200);
    EXPECT_FALSE(data->RecordLocked(1, true, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 200);
    EXPECT_FALSE(LockChangePosted);
    EXPECT_TRUE(data->RecordLocked(1, false, true));
    EXPECT_TRUE(LockChangePosted);
    LockChangePosted = false;
}

TEST_F(RecordLocks, WhoIsLocked)
{
    Current("L2", 2021);
    EXPECT_FALSE(data->CalcFullRecordLocked(1, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 200);
    data->absTblAssets.Cancel();

    // Forcing the unlock road on an unlocked asset: the calculation leaves it, the button tests it.
    Current("L3", 2015);
    EXPECT_FALSE(data->CalcFullRecordLocked(1, true));
    EXPECT_TRUE(data->RecordLocked(1, true, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 1200);
    data->absTblAssets.Cancel();

    // A row without an asset ID is never locked.
    Current("L4", 2015);
    F("ASSET_ID").SetAsString("");
    EXPECT_FALSE(data->CalcFullRecordLocked(1, false));
    EXPECT_FALSE(data->RecordLocked(1, false, false));
    data->absTblAssets.Cancel();
}

// The lock takes out the shares of the asset's rows whatever the case of their asset ID.
TEST_F(RecordLocks, SharesOfRowsSpelledOtherwiseStayOutOfTheLockedAmount)
{
    Current("L6", 2015);
    {
        Importing importing(*data);
        data->absTblAssets.Post();
    }
    tdb::Table& d = data->absTblDisposals;
    d.Append();
    d.FieldByName("Asset_ID").SetAsString("l6");
    d.FieldByName("Cost_Tax").SetAsFloat(4000);
    d.FieldByName("Prior_Tax").SetAsFloat(400);
    d.Post();
    data->absTblAssets.Edit();
    EXPECT_TRUE(data->RecordLocked(1, false, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 800);
    EXPECT_FALSE(data->RecordLocked(1, true, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 200);
    data->absTblAssets.Cancel();
}

TEST_F(RecordLocks, SharesHandedToPartialRowsStayOutOfTheLockedAmount)
{
    Current("L5", 2015);
    {
        Importing importing(*data);
        data->absTblAssets.Post();
    }
    tdb::Table& d = data->absTblDisposals;
    d.Append();
    d.FieldByName("Asset_ID").SetAsString("L5");
    d.FieldByName("Cost_Tax").SetAsFloat(4000);
    d.FieldByName("Prior_Tax").SetAsFloat(400);
    d.Post();
    data->absTblAssets.Edit();
    // Locked during a calculation or by the asset rules, unlocked by the button: one amount.
    EXPECT_TRUE(data->RecordLocked(1, false, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 800);
    EXPECT_FALSE(data->RecordLocked(1, true, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 200);
    EXPECT_TRUE(data->CalcFullRecordLocked(1, false));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 800);
    EXPECT_FALSE(data->CalcFullRecordLocked(1, true));
    EXPECT_EQ(F("ACCUM_TAX").AsFloat(), 200);
    data->absTblAssets.Cancel();
}
} // namespace
