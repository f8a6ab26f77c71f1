// Calculating a small company for a range of full years: the proposed years, the
// check that no year is skipped, the run (totals, every year, report fields,
// schedules, warnings file), a failing year, and what the run keeps around it.
#include "AssetCalcFixture.h"
#include "platform/shell/uFolders.h"

#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uOzraConst.h"
#include "store/uMiscUtils.h"
#include "support/ScriptedShell.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>

namespace {

class CalcFullYears : public AssetCalcTest
{
protected:
    void SetUp() override
    {
        AssetCalcTest::SetUp();
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
        SetCompany(2021);
        AskManualDeduction = false;
        FinalCalcYear = false;
        ResetMessageRoutine();
    }

    // A 5-year MACRS asset placed in service in September 2021 (20%, 32%, 19.2% ...), one with
    // a life no rate table has (a calculation warning), and one with a partial disposal.
    void BuildCompany()
    {
        PutAsset("A01", QDate(2021, 9, 15), Tax("200DB", "HY", 5, 10000));
        PutAsset("W1", QDate(2021, 9, 15), Tax("200DB", "HY", 6, 6000));
        PutAsset("P1", QDate(2021, 9, 15), Tax("200DB", "HY", 5, 6000));
        tdb::Table& d = data->absTblDisposals;
        d.Append();
        d.FieldByName("Asset_ID").SetAsString("P1");
        d.FieldByName("Disp_Date").SetAsDate(QDate(2023, 3, 15));
        d.FieldByName("Cost_Tax").SetAsFloat(4000);
        d.FieldByName("Basis_Tax").SetAsFloat(4000);
        d.Post();
    }

    static QVariantMap Tax(const char* method, const char* conv, double life, double cost)
    {
        return {{"FISCALYR", 2021}, {"TAX_CLASS", "05M"}, {"LIST_PROP", "N"}, {"TABLES", true},
                {"COST_TAX", cost}, {"METHOD_TAX", method}, {"CONVID_TAX", conv}, {"LIFE_TAX", life},
                {"BUS_TAX", 100}};
    }

    void SetClient(const QVariantMap& values)
    {
        tdb::Table& c = data->absTblClient;
        c.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            c.FieldByName(it.key()).SetValue(it.value());
        c.Post();
    }

    QDate ClientDate(const char* column) { return data->absTblClient.FieldByName(column).AsDate(); }


    // Runs the years and records what the run asked of the dialog's controls.
    bool Run(int& first, int& last)
    {
        return data->CalcFullYears(first, last, [this](bool enable) { controls.push_back(enable); });
    }

    QString WarningsFile() const { return data->CompanyDBFileName() + "_CalcWarnings.txt"; }

    ScriptedShell shell;
    std::vector<bool> controls;
};

TEST_F(CalcFullYears, ProposedYearComesFromTheCompanyRow)
{
    struct Case { bool new1st; QDate yearUsed, lastYear, fyStart; int expected; };
    const Case cases[] = {
        {false, QDate(2021, 12, 1), QDate(2023, 1, 1), QDate(2021, 1, 1), 2023},
        {false, QDate(2021, 12, 1), QDate(2020, 1, 1), QDate(2021, 1, 1), 2021},  // raised to the first year
        {true, QDate(2019, 12, 1), QDate(2023, 1, 1), QDate(2018, 1, 1), 2019},   // a new first year
        {true, QDate(2019, 12, 1), QDate(2023, 1, 1), QDate(2021, 1, 1), 2021},
    };
    for (const Case& c : cases) {
        SetClient({{"NEW_1ST_YR", c.new1st}, {"YEAR_USED", c.yearUsed}, {"CALCYRLAST", c.lastYear},
                   {"FYR_START", c.fyStart}});
        EXPECT_EQ(data->ProposedCalcYear(), c.expected) << c.yearUsed.year() << " " << c.lastYear.year();
    }
}

TEST_F(CalcFullYears, OnlyYearsThatSkipNothingAreAccepted)
{
    // Last calculated 2022, the year before 2021.
    SetClient({{"CALCYR1", QDate(2022, 1, 1)}, {"CALCYR2", QDate(2021, 1, 1)}, {"CALCYRLAST", QDate(2022, 1, 1)}});
    const QString refusal =
        "You can not skip years. Last calculation year was 2022.\rYou may calculate for 2021, 2022 or 2023";
    struct Case { int start, end; bool ok; int startAfter, endAfter; };
    const Case cases[] = {
        {2021, 2021, true, 2021, 2021}, {2022, 2025, true, 2022, 2025}, {2023, 2023, true, 2023, 2023},
        {2024, 2022, true, 2022, 2024},  // an end year below the start is swapped
        {2020, 2022, false, 2022, 2021}, {2024, 2024, false, 2022, 2021},
    };
    for (const Case& c : cases) {
        messages.Clear();
        int start = c.start, end = c.end;
        EXPECT_EQ(data->CheckCalcYears(start, end, true), c.ok) << c.start;
        EXPECT_EQ(start, c.startAfter) << c.start;
        EXPECT_EQ(end, c.endAfter) << c.start;
        if (c.ok) {
            EXPECT_TRUE(messages.Shown().empty()) << c.start;
        } else {
            ASSERT_EQ(messages.Shown().size(), 1u) << c.start;
            EXPECT_EQ(messages.Shown()[0].text, refusal);
            EXPECT_EQ(messages.Shown()[0].flags & 0xFF, MB_OK | MB_ICONWARNING);
        }
    }
    // Without the message the answer is the same and nothing is shown.
    messages.Clear();
    int start = 2020, end = 2020;
    EXPECT_FALSE(data->CheckCalcYears(start, end, false));
    EXPECT_TRUE(messages.Shown().empty());

    // A company never calculated takes any start year.
    SetClient({{"CALCYR1", QDate(1650, 1, 1)}, {"CALCYR2", QDate(1650, 1, 1)}});
    start = 1990, end = 1995;
    EXPECT_TRUE(data->CheckCalcYears(start, end, true));
    EXPECT_EQ(start, 1990);
    EXPECT_EQ(end, 1995);
}

TEST_F(CalcFullYears, ARangeOfYearsIsCalculatedWithTotalsReportFieldsAndWarnings)
{
    BuildCompany();
    SetClient({{"COSTTOTAL1", 999999.0}});
    // The asset record rules stay detached for the whole run, the totals pass included.
    int rulesRun = 0;
    data->AssetEvents.BeforePost = [&rulesRun](tdb::DataSet&) { ++rulesRun; };

    int first = 2021, last = 2023;
    ASSERT_TRUE(Run(first, last)) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(rulesRun, 0);
    EXPECT_FALSE(data->ConsDisabled());
    EXPECT_EQ(controls, (std::vector<bool>{false, true}));

    // Every year was calculated in turn.
    EXPECT_DOUBLE_EQ(Column("A01", "DED1_TAX"), 1920);
    EXPECT_DOUBLE_EQ(Column("A01", "DED2_TAX"), 3200);
    EXPECT_DOUBLE_EQ(Column("A01", "ACCUM_TAX"), 7120);
    EXPECT_EQ(ClientDate("CALCYR1"), QDate(2023, 1, 1));
    EXPECT_EQ(ClientDate("CALCYR2"), QDate(2022, 1, 1));
    EXPECT_EQ(ClientDate("CALCYRLAST"), QDate(2023, 1, 1));
    EXPECT_FALSE(data->absTblClient.FieldByName("RECALC").AsBoolean());
    // The totals were summed again from the assets.
    EXPECT_DOUBLE_EQ(data->absTblClient.FieldByName("COSTTOTAL1").AsFloat(), 22000);
    EXPECT_DOUBLE_EQ(data->absTblClient.FieldByName("YEAR1").AsFloat(), 2021);

    // The report fields as of the end of the last year, on the assets and the partial disposal.
    EXPECT_DOUBLE_EQ(Column("A01", "AccumBeg_TAX"), 5200);
    EXPECT_DOUBLE_EQ(Column("A01", "AccumEnd_TAX"), 7120);
    EXPECT_DOUBLE_EQ(Column("A01", "NetBV_TAX"), 2880);
    EXPECT_DOUBLE_EQ(data->absTblAssets.FieldByName("AccumEnd_TAX").AsFloat(),
                     Column(data->absTblAssets.FieldByName("ASSET_ID").AsString(), "AccumEnd_TAX"));
    // The disposed share: 800 + 1,280 + half of 768 in the year of disposal.
    EXPECT_DOUBLE_EQ(data->absCompanyDB.ScalarValue("select AccumEnd_TAX from tblDisposals where Asset_ID = 'P1'").toDouble(),
                     2464);

    // The progress went through the main window, which is left without status or bar.
    for (const char* status : {"Calculating year 2021", "Calculating year 2022", "Calculating year 2023",
                               "Calculating report fields"})
        EXPECT_TRUE(host.Statuses.contains(status)) << status;
    EXPECT_TRUE(host.Statuses.indexOf("Calculating year 2023") < host.Statuses.indexOf("Calculating report fields"));
    EXPECT_TRUE(host.Statuses.last().isEmpty());
    EXPECT_FALSE(host.ProgressVisible);

    // The warnings of the run went to the company file's warnings file, which was opened.
    QFile file(WarningsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString warnings = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(warnings.contains("No matching table found for Asset Id W1"));
    // The share of P1 sold in 2023 has no property type or kind of disposal for Form 4797.
    EXPECT_TRUE(warnings.contains("P1\t\"Asset P1 was disposed of without a Tax Property Type and Tax Disposal Type; "
                                  "Form 4797 does not list it.\""))
        << warnings.toStdString();
    EXPECT_FALSE(warnings.contains("A01\t"));
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(WarningsFile()));
    EXPECT_TRUE(CalcWarnings().isEmpty());
    EXPECT_FALSE(CollectWarnings);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());

    // The run leaves the engine's flags set for the calculation.
    EXPECT_TRUE(AskManualDeduction);
    EXPECT_DOUBLE_EQ(ManualDeduction, 0);
    EXPECT_FALSE(data->AskedConvertToMQ);
}

TEST_F(CalcFullYears, ARangeThatSkipsYearsIsRefusedAndChangesNothing)
{
    BuildCompany();
    int first = 2021, last = 2022;
    ASSERT_TRUE(Run(first, last));
    const QStringList assets = Dump("tblAssets"), client = Dump("tblClient");
    controls.clear();
    messages.Clear();
    host.Statuses.clear();

    first = 2024, last = 2025;
    EXPECT_FALSE(Run(first, last));
    EXPECT_EQ(messages.Texts(),
              QStringList{"You can not skip years. Last calculation year was 2022.\rYou may calculate for 2021, 2022 or 2023"});
    EXPECT_EQ(first, 2022);
    EXPECT_EQ(last, 2021);
    EXPECT_TRUE(controls.empty());
    EXPECT_TRUE(host.Statuses.isEmpty());
    EXPECT_EQ(Dump("tblAssets"), assets);
    EXPECT_EQ(Dump("tblClient"), client);
}

TEST_F(CalcFullYears, AFailingYearIsNamedAndTheWholeRunIsRolledBack)
{
    BuildCompany();
    int first = 2021, last = 2021;
    ASSERT_TRUE(Run(first, last));
    const QStringList assets = Dump("tblAssets"), client = Dump("tblClient"), rows = Dump("tblDisposals");
    controls.clear();
    const qsizetype opened = shell.Opened.size();

    // The company row refuses to be saved at the end of 2023's calculation.
    tdb::DataSetEvent previous = data->absTblClient.BeforePost;
    data->absTblClient.BeforePost = [&](tdb::DataSet& ds) {
        if (data->Cy == 2023)
            throw tdb::EngineError(tdb::code::General, QStringLiteral("refused"));
        if (previous)
            previous(ds);
    };
    first = 2022, last = 2023;
    try {
        Run(first, last);
        FAIL() << "the run should fail";
    } catch (const ECalcRunError& e) {
        EXPECT_TRUE(e.Message.startsWith("Error calculating year: 2023\r\n\r\n")) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.contains("refused")) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.endsWith("Nothing of this calculation was saved: the company file is as it was before."))
            << e.Message.toStdString();
    }
    data->absTblClient.BeforePost = previous;

    // 2022, calculated before the failure, went with the rest of the run.
    EXPECT_EQ(Dump("tblAssets"), assets);
    EXPECT_EQ(Dump("tblClient"), client);
    EXPECT_EQ(Dump("tblDisposals"), rows);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
    EXPECT_EQ(data->absTblClient.FieldByName("CALCYR1").AsDate(), QDate(2021, 1, 1));
    EXPECT_EQ(data->absTblAssets.State(), tdb::DataSetState::Browse);
    // Everything the run took is given back.
    EXPECT_EQ(controls, (std::vector<bool>{false, true}));
    EXPECT_FALSE(data->ConsDisabled());
    EXPECT_FALSE(host.ProgressVisible);
    EXPECT_TRUE(host.Statuses.last().isEmpty());
    EXPECT_FALSE(CollectWarnings);
    EXPECT_EQ(shell.Opened.size(), opened);
}

// What a failed run collected goes with it: the next run's warnings file has only its own.
TEST_F(CalcFullYears, AFailedRunLeavesNoWarningsBehind)
{
    BuildCompany();
    tdb::DataSetEvent previous = data->absTblClient.BeforePost;
    data->absTblClient.BeforePost = [&](tdb::DataSet& ds) {
        if (data->Cy == 2021)
            throw tdb::EngineError(tdb::code::General, QStringLiteral("refused"));
        if (previous)
            previous(ds);
    };
    int first = 2021, last = 2021;
    EXPECT_THROW(Run(first, last), ECalcRunError);
    data->absTblClient.BeforePost = previous;
    EXPECT_TRUE(CalcWarnings().isEmpty()) << CalcWarnings().join("\n").toStdString();
    EXPECT_TRUE(shell.Opened.isEmpty());

    // The next run, of a company without the asset that has no rate table, writes no file.
    data->absCompanyDB.Execute("delete from tblAssets where ASSET_ID = 'W1'");
    data->absCompanyDB.Execute("update tblAssets set TaxPropertyType = '1245', TaxDisposalType = 'Sale' where ASSET_ID = 'P1'");
    data->absTblAssets.Refresh();
    first = 2021, last = 2021;
    ASSERT_TRUE(Run(first, last)) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(shell.Opened.isEmpty()) << shell.Opened.value(0).toString().toStdString();
    EXPECT_FALSE(QFile::exists(WarningsFile()));
}

TEST_F(CalcFullYears, PreparingNeedsAssetsAndStartsANeverCalculatedCompanyAtItsFirstYear)
{
    CalcRunFlags.CalcShortYear = true;
    SetClient({{"CALCYRLAST", QDate(1650, 1, 1)}, {"FYR_START", QDate(2021, 1, 1)}});
    EXPECT_FALSE(data->PrepareCalcFullYears());
    EXPECT_EQ(messages.Texts(),
              QStringList{"The assets table is empty.\rPlease enter one or more assets and then calculate."});
    EXPECT_TRUE(data->absTblTables.Active());
    data->absTblClient.Cancel();

    BuildCompany();
    messages.Clear();
    EXPECT_TRUE(data->PrepareCalcFullYears());
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_FALSE(CalcRunFlags.CalcShortYear);
    EXPECT_EQ(data->absTblClient.State(), tdb::DataSetState::Edit);
    EXPECT_EQ(ClientDate("CALCYRLAST"), QDate(2021, 1, 1));
    data->absTblClient.Cancel();
    // A calculated company keeps its last year.
    SetClient({{"CALCYRLAST", QDate(2023, 1, 1)}});
    EXPECT_TRUE(data->PrepareCalcFullYears());
    EXPECT_EQ(data->absTblClient.State(), tdb::DataSetState::Browse);
}

TEST_F(CalcFullYears, BookSwitchesAreGivenBackWhenTheRunCloses)
{
    SetClient({{"OPT_BK_TAX", true}, {"OPT_BK_AMT", false}, {"OPT_BK_FIN", true},
               {"OPT_BK_ACE", false}, {"OPT_BK_ST", true}, {"OPT_BK_OT", false}});
    EXPECT_FALSE(data->PrepareCalcFullYears());  // no assets; the tax tables are open all the same
    const TZelqData::TSaveR saved = data->SaveBookSwitches();
    SetClient({{"OPT_BK_TAX", false}, {"OPT_BK_AMT", true}, {"OPT_BK_FIN", false},
               {"OPT_BK_ACE", true}, {"OPT_BK_ST", false}, {"OPT_BK_OT", true}});
    data->RestoreBookSwitches(saved);
    EXPECT_FALSE(data->absTblClient.Active());
    EXPECT_FALSE(data->absTblTables.Active());
    const QVariantList row = data->absCompanyDB
                                 .Rows("select OPT_BK_TAX, OPT_BK_AMT, OPT_BK_FIN, OPT_BK_ACE, OPT_BK_ST, OPT_BK_OT "
                                       "from tblClient")
                                 .at(0);
    EXPECT_EQ(row, (QVariantList{1, 0, 1, 0, 1, 0}));
    const TBookFlags& f = data->BookFlags;
    EXPECT_EQ((std::vector<bool>{f.Tax, f.Amt, f.Fin, f.Ace, f.St, f.Ot}),
              (std::vector<bool>{true, false, true, false, true, false}));
}

// A run's last year tests the mid-quarter convention against that year from its first asset on:
// the year's only placement, 10,000 of 7-year property on 5 November, is the first row of the run.
TEST_F(CalcFullYears, TheMidQuarterTestOfARunLooksAtTheRunsOwnYear)
{
    SetCompany(2020);
    // The walk goes by asset ID: M1 comes first, the earlier year's asset after it.
    QVariantMap m1 = Tax("200DB", "HY", 7, 10000);
    m1["TAX_CLASS"] = "07M";
    PutAsset("M1", QDate(2021, 11, 5), m1);
    QVariantMap a0 = Tax("200DB", "HY", 5, 5000);
    a0["FISCALYR"] = 2020;
    PutAsset("Z0", QDate(2020, 3, 1), a0);
    messages.AnswerDlg(mrYes);
    int first = 2020, last = 2021;
    ASSERT_TRUE(Run(first, last)) << messages.Texts().join("\n").toStdString();
    const QStringList asked = messages.Texts().filter("Mid-Quarter");
    EXPECT_EQ(asked.size(), 1) << messages.Texts().join("\n").toStdString();
    const QString question = asked.value(0);
    EXPECT_TRUE(question.startsWith("Detected 40% or more of the Total Cost of eligible assets for the Tax Year of 2021 "))
        << question.toStdString();
    // The question names how many assets the switch takes: the one of the year.
    EXPECT_TRUE(question.contains("set to MQ for all eligible 1 assets included")) << question.toStdString();
    EXPECT_FALSE(question.contains("%0")) << question.toStdString();
    // Table A-5, fourth quarter, 7-year: 3.57% (the half-year table would give 14.29%).
    EXPECT_DOUBLE_EQ(Column("M1", "DED1_TAX"), 357);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select CONVID_TAX from tblAssets where ASSET_ID = 'M1'").toString().trimmed(),
              "MQ");
    // The earlier year's asset keeps its half-year figures: 32% in its second year.
    EXPECT_DOUBLE_EQ(Column("Z0", "DED1_TAX"), 1600);
}

// Recalculating a range of years calculates, in every year, every asset in service in it,
// also an asset placed in service after the range's first year and standing last in the walk.
TEST_F(CalcFullYears, ARecalculatedRangeTakesAssetsPlacedInItsLaterYears)
{
    PutAsset("A01", QDate(2021, 9, 15), Tax("200DB", "HY", 5, 10000));
    QVariantMap n2 = Tax("200DB", "HY", 5, 10000);
    n2["FISCALYR"] = 2022;
    PutAsset("N2", QDate(2022, 3, 1), n2);
    int first = 2021, last = 2022;
    ASSERT_TRUE(Run(first, last)) << messages.Texts().join("\n").toStdString();
    EXPECT_DOUBLE_EQ(Column("N2", "DED1_TAX"), 2000);

    // The cost of the later asset is raised, then the years are calculated again from 2021: the
    // run goes on to the last calculated year, 2022, with every asset. Calculating 2021 alone,
    // or both years, gives the same figures.
    struct Case { int first, last; double cost; };
    for (const Case& k : {Case{2021, 2021, 20000}, Case{2021, 2022, 30000}}) {
        SCOPED_TRACE(k.last);
        data->absCompanyDB.Execute("update tblAssets set COST_TAX = :c, BASIS_TAX = :c where ASSET_ID = 'N2'",
                                   {{"c", k.cost}});
        data->absTblAssets.Refresh();
        first = k.first, last = k.last;
        ASSERT_TRUE(Run(first, last)) << messages.Texts().join("\n").toStdString();
        EXPECT_DOUBLE_EQ(Column("N2", "DED1_TAX"), k.cost * 0.2);
        EXPECT_DOUBLE_EQ(Column("N2", "DED2_TAX"), 0);
        EXPECT_DOUBLE_EQ(Column("N2", "ACCUM_TAX"), k.cost * 0.2);
        EXPECT_DOUBLE_EQ(Column("A01", "DED1_TAX"), 3200);
        EXPECT_DOUBLE_EQ(Column("A01", "DED2_TAX"), 2000);
        EXPECT_DOUBLE_EQ(Column("A01", "ACCUM_TAX"), 5200);
        EXPECT_EQ(ClientDate("CALCYR1"), QDate(2022, 1, 1));
        EXPECT_EQ(ClientDate("CALCYR2"), QDate(2021, 1, 1));
        EXPECT_EQ(ClientDate("CALCYRLAST"), QDate(2022, 1, 1));
    }
}

TEST_F(CalcFullYears, AFullYearRunHasNoShortYear)
{
    SetClient({{"SYQTR2", QDate(2020, 3, 1)}, {"SYQTR3", QDate(2020, 4, 1)}, {"SYQTR4", QDate(2020, 5, 1)},
               {"SYQTR22", QDate(2021, 3, 1)}, {"SYQTR32", QDate(2021, 4, 1)}, {"SYQTR42", QDate(2021, 5, 1)},
               {"SYLEN", 150.9}, {"SYLEN2", 90.2}, {"SHORTYRST", QDate(2020, 2, 1)}, {"SHORTYREN", QDate(2020, 6, 30)},
               {"SHORTYRST2", QDate(2021, 2, 1)}, {"SHORTYREN2", QDate(2021, 6, 30)}});
    data->_SYRate = 0.5;
    data->_ShortYr = true;
    data->_ShortYrGroup = 1;
    data->ResetFullYearShortYearContext();
    EXPECT_EQ(double(data->_SYRate), 1.0);
    EXPECT_FALSE(data->_ShortYr);
    EXPECT_EQ(data->_ShortYrGroup, -1);
    const TCalcContext& x = CalcContext;
    const QDate quarters[6] = {QDate(2020, 3, 1), QDate(2020, 4, 1), QDate(2020, 5, 1),
                               QDate(2021, 3, 1), QDate(2021, 4, 1), QDate(2021, 5, 1)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ValueToDate(x.SYQuarterBounds[i + 1]), quarters[i]) << i;
    EXPECT_EQ(x._SyLen, 150);
    EXPECT_EQ(x._SYLen2, 90);
    EXPECT_EQ(ValueToDate(x._ShortYrSt), QDate(2020, 2, 1));
    EXPECT_EQ(ValueToDate(x._ShortYrEn), QDate(2020, 6, 30));
    EXPECT_EQ(ValueToDate(x._ShortYrSt2), QDate(2021, 2, 1));
    EXPECT_EQ(ValueToDate(x._ShortYrEn2), QDate(2021, 6, 30));
}

} // namespace

namespace {

// Scripted answers that can also do something when a question comes.
class AnsweringMessages : public ScriptedMessages
{
public:
    std::function<void()> OnDialog;
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int help) override
    {
        if (OnDialog)
            OnDialog();
        return ScriptedMessages::MessageDlg(text, type, buttons, help);
    }
};

} // namespace

TEST_F(CalcFullYears, ARunWhileAnotherUserWritesTheFileAsksTheTableLockQuestion)
{
    BuildCompany();
    // Another user's long run has the file: it is writing and has not finished.
    tdb::Database other;
    other.Open(data->CompanyDBFileName());
    std::optional<tdb::Transaction> held(std::in_place, other);
    other.Execute("update tblClient set CO_NAME = 'the other run'");
    data->absCompanyDB.SetBusyTimeout(20);
    const QString question = "The table you are trying to edit is locked. \rDo you want to try again?";

    // No: nothing is calculated, and the user is not shown the engine's words.
    AnsweringMessages asked;
    asked.AnswerDlg(mrNo);
    int first = 2021, last = 2021;
    try {
        Run(first, last);
        FAIL() << "the run should not go ahead";
    } catch (const ECalcRunError& e) {
        EXPECT_FALSE(e.Message.contains("database is locked")) << e.Message.toStdString();
        EXPECT_TRUE(e.Message.endsWith("Nothing of this calculation was saved: the company file is as it was before."));
    }
    EXPECT_EQ(asked.Texts(), QStringList{question});
    EXPECT_DOUBLE_EQ(Column("A01", "DED1_TAX"), 0);

    // Yes once the other run has ended: the run goes ahead.
    asked.Clear();
    asked.AnswerDlg(mrYes);
    asked.OnDialog = [&] { held.reset(); };
    first = 2021, last = 2021;
    ASSERT_TRUE(Run(first, last)) << asked.Texts().join("\n").toStdString();
    EXPECT_EQ(asked.Texts(), QStringList{question});
    EXPECT_DOUBLE_EQ(Column("A01", "DED1_TAX"), 2000);
}

namespace {

// A copy of the shipped tax tables, damaged in one of two places: the file's first page
// (its catalogue), or the root page of the rate table itself.
enum class TablesDamage { Catalogue, RateTable };

QString DamagedTaxTables(const QString& folder, TablesDamage where, const QString& key)
{
    const QString path = QDir(folder).filePath("zelq.dat");
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QDir(BuiltDataFolder()).filePath("zelq.dat"), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qint64 page = 1, pageSize = 0;
    {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::ReadOnly, key);
        pageSize = db.ScalarValue("PRAGMA page_size").toLongLong();
        if (where == TablesDamage::RateTable)
            page = db.ScalarValue("select rootpage from sqlite_master where name = 'tblTables'").toLongLong();
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.seek((page - 1) * pageSize + 200));
    f.write(QByteArray(200, char(0xFF)));
    return path;
}

class DamagedTaxTablesRun : public CalcFullYears, public ::testing::WithParamInterface<TablesDamage>
{
protected:
    void SetUp() override
    {
        CalcFullYears::SetUp();
        BuildCompany();
        QDir().mkpath(home.file("shared"));
        tables = DamagedTaxTables(home.file("shared"), GetParam(), data->BuiltInDBPassword);
        // Nothing of the sound tables stays open or in memory.
        data->CloseTablesDB();
        if (data->kbmTblTable.Active())
            data->kbmTblTable.Close();
        AppProps()->TablesDBPath = tables;
        messages.Clear();
    }
    QString Refusal() const
    {
        return "The tax tables file " + tables + " is damaged: its depreciation rates cannot be read. "
               "Reinstall the program to restore it.";
    }
    QString tables;
};

} // namespace

// Without its rates no figure of a table method is right: the run is refused, naming the
// tables file and no asset, and the company file is as it was.
TEST_P(DamagedTaxTablesRun, IsRefusedNamingTheTablesFileAndChangesNothing)
{
    const QStringList assets = Dump("tblAssets"), client = Dump("tblClient"), rows = Dump("tblDisposals");
    int first = 2021, last = 2023;
    try {
        Run(first, last);
        FAIL() << "the run reported success: " << messages.Texts().join("\n").toStdString();
    } catch (const ECalcRunError& e) {
        EXPECT_EQ(e.Message, "Error calculating year: 2021\r\n\r\n" + Refusal() +
                                 "\r\rNothing of this calculation was saved: the company file is as it was before.");
    }
    // The file was tried once: no message for each asset or disposal on the way.
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(data->absTablesDB.IsOpen());
    EXPECT_EQ(Dump("tblAssets"), assets);
    EXPECT_EQ(Dump("tblClient"), client);
    EXPECT_EQ(Dump("tblDisposals"), rows);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
    EXPECT_FALSE(QFile::exists(WarningsFile()));
}

// The dialog's road refuses before the run, with the same words.
TEST_P(DamagedTaxTablesRun, PreparingSaysWhatIsWrongWithoutNamingAnAsset)
{
    data->absTblAssets.First();
    EXPECT_FALSE(data->PrepareCalcFullYears());
    ASSERT_EQ(messages.Shown().size(), 1u) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(messages.Shown()[0].text, Refusal());
    EXPECT_EQ(messages.Shown()[0].flags & 0xF0, MB_ICONERROR);
}

INSTANTIATE_TEST_SUITE_P(Where, DamagedTaxTablesRun, ::testing::Values(TablesDamage::Catalogue, TablesDamage::RateTable),
                         [](const auto& info) { return info.param == TablesDamage::Catalogue ? "Catalogue" : "RateTable"; });
