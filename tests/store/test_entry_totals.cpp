// Convention totals kept on save, the mid-quarter test, the method election of new
// assets and the totals pass over a small company.
#include "EntryFixture.h"

#include "engine/uCalcCore.h"
#include "store/uMiscUtils.h"

namespace {

class EntryTotals : public EntryTest
{
protected:
    // Adds a new asset the way a save does: its share staged, written and the row posted.
    void Save(const QString& id, const QDate& serv, double cost, const QString& method = "200DB",
              const QDate& disp = QDate())
    {
        NewAsset(id, serv, method, cost);
        if (disp.isValid())
            A().FieldByName("DISP_DATE").SetAsDate(disp);
        ASSERT_TRUE(data->UpdateConTotals('A')) << messages.Texts().join("|").toStdString();
        data->SumRecordTotal();
        // Posted past the record rules, which would stage the share a second time.
        data->fImporting = true;
        A().Post();
        data->fImporting = false;
        C().Post();
    }
    void SetClient(const char* column, double v)
    {
        C().Edit();
        C().FieldByName(column).SetAsFloat(v);
        C().Post();
    }
};

TEST_F(EntryTotals, SavesKeepTheYearColumnsCurrent)
{
    Save("T1", {2023, 11, 15}, 10000);
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL1"), 10000);
    EXPECT_DOUBLE_EQ(CF("LASTQTR1"), 10000);
    EXPECT_DOUBLE_EQ(CF("COSTTOTAL1"), 10000);
    Save("T2", {2023, 3, 15}, 5000);
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL1"), 15000);
    EXPECT_DOUBLE_EQ(CF("LASTQTR1"), 10000);
    // Placed in service and disposed of in the same year: no share.
    Save("T3", {2023, 4, 1}, 7000, "200DB", {2023, 9, 1});
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL1"), 15000);
    // A new year moves column 1 to column 2.
    Save("T4", {2024, 2, 1}, 3000);
    EXPECT_DOUBLE_EQ(CF("YEAR1"), 2024);
    EXPECT_DOUBLE_EQ(CF("YEAR2"), 2023);
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL1"), 3000);
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL2"), 15000);
    EXPECT_DOUBLE_EQ(CF("LASTQTR2"), 10000);

    // Taking an asset out and adding it back unchanged restores every total.
    ASSERT_TRUE(A().Locate("ASSET_ID", "T1"));
    const double before[4] = {CF("YEARTOTAL2"), CF("LASTQTR2"), CF("COSTTOTAL2"), CF("SEC179TOT2")};
    A().Edit();
    data->TakeAssetSnapshot();
    ASSERT_TRUE(data->UpdateConTotals('R'));
    data->SumRecordTotal();
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL2"), 5000);
    ASSERT_TRUE(data->UpdateConTotals('A'));
    data->SumRecordTotal();
    const double after[4] = {CF("YEARTOTAL2"), CF("LASTQTR2"), CF("COSTTOTAL2"), CF("SEC179TOT2")};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(after[i], before[i]) << i;
    A().Cancel();
    C().Cancel();
}

TEST_F(EntryTotals, MidQuarterTestIsStrictlyAboveFortyPercent)
{
    const QString question =
        "Detected 40% or more of the Total Cost of eligible assets for the Tax Year of 2023 have Service Dates in the "
        "4th Quarter. Would you like to switch the Convention to Mid-Quarter (MQ)?\r\rIf you answer Yes, the Convention "
        "will be set to MQ for all eligible 1 assets included in this calculation. Please note that if you answer "
        "Yes, you cannot undo the switch to MQ Convention.";
    CalcRunFlags.Cy = 2023;
    struct Case { double lastQuarter; bool asked; const char* conv; };
    for (Case c : {Case{4000, false, "HY"}, Case{4001, true, "MQ"}}) {
        data->AskedConvertToMQ = false;
        data->ConvertToMQ = false;
        SetClient("YEARTOTAL1", 10000);
        SetClient("LASTQTR1", c.lastQuarter);
        NewAsset("Q1", {2023, 5, 1}, "200DB", 1000);
        A().FieldByName("FISCALYR").SetAsFloat(2023);
        messages.Clear();
        messages.AnswerDlg(mrYes);
        int year = 0;
        bool yes = false;
        data->CalcConvention(year, yes);
        EXPECT_EQ(messages.Texts(), c.asked ? QStringList{question} : QStringList()) << c.lastQuarter;
        EXPECT_EQ(S("CONVID_TAX"), c.conv) << c.lastQuarter;
        A().Cancel();
        // Asked once per run: the next asset takes the answer without a question.
        NewAsset("Q2", {2023, 6, 1}, "200DB", 1000);
        A().FieldByName("FISCALYR").SetAsFloat(2023);
        messages.Clear();
        data->CalcConvention(year, yes);
        EXPECT_TRUE(messages.Texts().isEmpty() || !c.asked);
        EXPECT_EQ(S("CONVID_TAX"), c.conv);
        A().Cancel();
    }
    // Under the switch, real property of the year gets the mid-month convention.
    NewAsset("Q3", {2023, 6, 1}, "NRP", 100000, "NR", 39);
    A().FieldByName("FISCALYR").SetAsFloat(2023);
    int year = 0;
    bool yes = false;
    data->CalcConvention(year, yes);
    EXPECT_EQ(S("CONVID_TAX"), "MM");
    A().Cancel();
}

TEST_F(EntryTotals, MethodElectionOfANewAsset)
{
    Save("E1", {2023, 2, 1}, 1000, "200DB");
    NewAsset("E2", {2023, 6, 1}, "150DB", 1000);
    messages.Clear();
    messages.Answer(IDYES);
    EXPECT_FALSE(data->UpdateConTotals('A'));
    QStringList texts;
    for (const QString& t : messages.Texts())
        texts << t.mid(t.indexOf("\r\r") + 2);
    EXPECT_EQ(texts, (QStringList{
                         "The election to use 200DB Method for one item in a property class applies to all property in "
                         "that class placed in service in the year.\r\rWould you like information on changing the "
                         "method?",
                         "You must set its method to [200DB].\rFor asset E2\rIf you want to elect [150DB] use the Edit "
                         "option to change the method for all property in this class."}));
    EXPECT_EQ(S("METHOD_TAX"), "200DB");
    EXPECT_EQ(S("METHOD_AMT"), "");  // AMT type NA: the Amt method stays for the user
    EXPECT_EQ(S("METHOD_FIN"), "SL");
    A().Cancel();
    // A class outside the rule, and NONE, pass.
    for (const char* m : {"NONE"}) {
        NewAsset("E3", {2023, 6, 1}, m, 1000);
        messages.Clear();
        EXPECT_TRUE(data->UpdateConTotals('A'));
        EXPECT_TRUE(messages.Shown().empty());
        A().Cancel();
    }
    C().Cancel();
}

TEST_F(EntryTotals, RecalcTotalsOverASmallCompany)
{
    Save("R1", {2023, 11, 15}, 10000);
    Save("R2", {2023, 3, 15}, 5000);
    Save("R3", {2022, 7, 1}, 2000);
    // Spoil the stored totals; the pass rebuilds them from the register.
    SetClient("YEARTOTAL1", 123);
    SetClient("LASTQTR1", 45);
    ASSERT_TRUE(A().Locate("ASSET_ID", "R2"));
    data->RecalcTotals();
    EXPECT_DOUBLE_EQ(CF("YEAR1"), 2023);
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL1"), 15000);
    EXPECT_DOUBLE_EQ(CF("LASTQTR1"), 10000);
    EXPECT_DOUBLE_EQ(CF("COSTTOTAL1"), 15000);
    EXPECT_TRUE(C().FieldByName("RECALC").AsBoolean());
    EXPECT_EQ(S("ASSET_ID"), "R2");
    EXPECT_EQ(A().IndexName(), "Asset_Id");
    EXPECT_TRUE(host.Statuses.contains("Recalculating Totals..."));
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT YEARTOTAL1 FROM tblClient").toDouble(), 15000);

    // A failing company-row post leaves the file as it was before the pass.
    SetClient("YEARTOTAL1", 777);
    data->absCompanyDB.Execute("UPDATE tblAssets SET FISCALYR = 1 WHERE ASSET_ID = 'R1'");
    A().Refresh();
    C().BeforePost = [](tdb::DataSet&) { throw std::runtime_error("held"); };
    EXPECT_THROW(data->RecalcTotals(), std::runtime_error);
    C().BeforePost = nullptr;
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT YEARTOTAL1 FROM tblClient").toDouble(), 777);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT FISCALYR FROM tblAssets WHERE ASSET_ID = 'R1'").toDouble(), 1);
    EXPECT_DOUBLE_EQ(CF("YEARTOTAL1"), 777);
    EXPECT_FALSE(RecalculatingTotals);
}

} // namespace

namespace {

TEST_F(EntryTotals, RefusalsAndQuestionsOfTheTotals)
{
    // An early MACRS asset without a convention: the convention cannot be figured.
    NewAsset("OLD", {2020, 5, 1}, "200DB", 1000);
    A().FieldByName("CONVID_TAX").SetAsString("");
    messages.Clear();
    EXPECT_THROW(data->UpdateConTotals('A'), tdb::AbortError);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.endsWith(
        "The last year that Zelq can figure convention for is 2023\r\rYou will have to set the convention for asset OLD"));
    EXPECT_EQ(messages.Shown()[0].flags & 0xF0, MB_ICONERROR);
    // While warnings are collected the failure is only reported.
    {
        TCollectWarnings collect;
        EXPECT_FALSE(data->UpdateConTotals('A'));
    }
    A().Cancel();

    // Real property with a Section 179 amount: No takes the amount away.
    NewAsset("RP", {2023, 5, 1}, "NRP", 100000, "NR", 39);
    A().FieldByName("SEC179TAX").SetAsFloat(500);
    messages.Clear();
    messages.Answer(IDNO);
    EXPECT_TRUE(data->UpdateConTotals('A'));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.endsWith("**** WARNING ****\rIf this is Real Property, Section 179 Deduction "
                                                  "is not allowed. Do you wish to take Section 179 Deduction?"));
    EXPECT_DOUBLE_EQ(F("SEC179TAX"), 0);
    EXPECT_DOUBLE_EQ(data->ConventionTotals.Sec179Tot1, 0);
    A().Cancel();
    C().Cancel();
}

TEST_F(EntryTotals, RecaptureNoticeForEarlierYearListedProperty)
{
    C().Edit();
    C().FieldByName("YEAR2").SetAsFloat(2022);
    C().FieldByName("CALCYRLAST").SetAsDate(QDate(2021, 1, 1));
    C().Post();
    NewAsset("L1", {2021, 5, 1}, "200DB", 10000);
    A().FieldByName("LIST_PROP").SetAsString("O");
    A().FieldByName("BUS_TAX").SetAsFloat(80);
    A().FieldByName("SEC179TAX").SetAsFloat(1000);
    A().Post();
    A().Edit();
    data->TakeAssetSnapshot();
    A().FieldByName("BUS_TAX").SetAsFloat(40);
    messages.Clear();
    EXPECT_TRUE(data->CheckSection179Limits(1, 1000, 10000));
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_TRUE(messages.Shown()[0].text.endsWith(
        "Business Use Percentage was 80%. It is now 40%.\rSection 179 Deduction & Depreciation must be recaptured."));
    A().Cancel();
}

} // namespace

// Summing the totals again over an unchanged register changes nothing, so nothing asks for
// a new calculation; a register whose totals come out different does.
TEST_F(EntryTotals, RecalcTotalsMarksTheCompanyChangedOnlyWhenTheTotalsChange)
{
    Save("R1", {2023, 11, 15}, 10000);
    Save("R2", {2023, 3, 15}, 5000);
    data->RecalcTotals();
    data->absCompanyDB.Execute("update tblClient set RECALC = 0");
    C().Refresh();
    data->RecalcTotals();
    EXPECT_FALSE(C().FieldByName("RECALC").AsBoolean());
    EXPECT_EQ(data->absCompanyDB.ScalarValue("SELECT RECALC FROM tblClient").toInt(), 0);
    EXPECT_DOUBLE_EQ(CF("COSTTOTAL1"), 15000);

    data->absCompanyDB.Execute("update tblAssets set COST_TAX = 7000 where ASSET_ID = 'R2'");
    A().Refresh();
    data->RecalcTotals();
    EXPECT_DOUBLE_EQ(CF("COSTTOTAL1"), 17000);
    EXPECT_TRUE(C().FieldByName("RECALC").AsBoolean());
}
