// The short tax year dialog over a real company: what it offers, a short year defined,
// calculated and read back, the ranges it stores, and a Cancel after a failed calculation.
#include "store/AppDataFixture.h"

#include "DialogTestSupport.h"
#include "mainwindow/shell/uCalcShortYr.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "store/uMiscUtils.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

class ShortYearDialogTest : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        ResetMessageRoutine();
        data->AskedConvertToMQ = false;
        data->ConvertToMQ = false;
        data->_ShortYr = false;
    }

    void CalendarCompany(const QVariantMap& more = {})
    {
        QVariantMap m{{"CALCYR1", QDate(1650, 1, 1)}, {"CALCYR2", QDate(1650, 1, 1)}, {"OPT_BK_TAX", true}};
        for (auto it = more.begin(); it != more.end(); ++it)
            m[it.key()] = it.value();
        OpenCalcCompany("Calendar Company", QDate(2021, 1, 1), QDate(2021, 12, 31), QDate(2021, 1, 1), m);
        TaxAsset("A1", QDate(2021, 3, 1), 2021, 10000, "200DB");
        data->absTblClient.Close();
    }

    QString Client(const QString& column)
    {
        return data->absCompanyDB.ScalarValue("select " + column + " from tblClient").toString();
    }

    // Clicks an item of a radio group as the user does.
    static void Choose(TRadioGroup* group, int index)
    {
        ASSERT_TRUE(group->Button(index));
        group->Button(index)->click();
        Settle();
    }

    ScriptedHost host2;
};

TEST_F(ShortYearDialogTest, OffersOneShortYearAndTheCalculationYears)
{
    CalendarCompany();
    TfrmCalcShortYear dlg;
    ShowActive(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Short Tax Year Options");
    EXPECT_EQ(dlg.property("helpContext").toInt(), 4005);
    EXPECT_EQ(dlg.lblNote->text(), "Only calculate a short year when switching from a calendar year to a fiscal year "
                                   "(or vice versa) or for the first or last year of business. Use the Monthly Posting "
                                   "Totals report to view partial information.");
    EXPECT_EQ(dlg.grpShortYear->Items(), QStringList{" 1st"});
    EXPECT_EQ(dlg.grpTaxYear->Items(), QStringList{" 2021"});
    EXPECT_EQ(dlg.grpShortYear->ItemIndex(), 0);
    EXPECT_EQ(dlg.grpTaxYear->ItemIndex(), 0);
    EXPECT_EQ(dlg.grpRange->ItemIndex(), -1);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(dlg.Picker(k)->isVisible()) << k;
    EXPECT_EQ(dlg.lblBeginYr->text(), "To:   12/31/2021");
    EXPECT_EQ(dlg.lblEndYr->text(), "From:   1/1/2021");
    EXPECT_EQ(dlg.lblCyToFy->text(), "From:   1/1/2021");
    EXPECT_EQ(dlg.lblFyToCy->text(), "To:   12/31/2021");
    Choose(dlg.grpRange, TfrmCalcShortYear::EndingShortYear);
    EXPECT_TRUE(dlg.dtpEndShortYr->isVisible());
    EXPECT_FALSE(dlg.lblDTPShortYr->isVisible());
    EXPECT_TRUE(dlg.lblDTPStartYr->isVisible());
    dlg.dtpEndShortYr->setDate(QDate(2021, 6, 30));
    Screenshot(dlg, "shortyear");
    dlg.reject();
    EXPECT_FALSE(data->absTblClient.Active());

    // Two different calculation years: both are offered.
    data->absCompanyDB.Execute("update tblClient set CALCYR1 = '2022-01-01', CALCYR2 = '2021-01-01'");
    TfrmCalcShortYear two;
    ShowActive(two);
    EXPECT_EQ(two.grpTaxYear->Items(), (QStringList{" 2022", " 2021"}));
    two.reject();
}

TEST_F(ShortYearDialogTest, AShortYearDefinedCalculatedAndReadBack)
{
    CalendarCompany();
    SkipMessages = false;
    TfrmCalcShortYear dlg;
    ShowActive(dlg);
    Choose(dlg.grpRange, TfrmCalcShortYear::EndingShortYear);
    dlg.dtpEndShortYr->setDate(QDate(2021, 6, 30));
    EXPECT_EQ(dlg.lblDTPShortYr->text(), "6/30/2021");
    dlg.ckSkipAll->click();
    EXPECT_TRUE(SkipMessages);
    dlg.btnCalculate->click();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(data->absTblClient.Active());
    EXPECT_FALSE(data->ConsDisabled());
    EXPECT_EQ(Client("SHORTYR").toInt(), 1);
    EXPECT_EQ(Client("RANGE").toInt(), 1);
    EXPECT_EQ(Client("SHORTYRST"), "2021-01-01");
    EXPECT_EQ(Client("SHORTYREN"), "2021-06-30");
    EXPECT_EQ(Client("SHORTYEAR"), "2021-01-01");
    EXPECT_EQ(Client("SHORTYR2").toInt(), 0);
    // The short year was calculated: the asset has its share of a short first year.
    const double shortDed =
        data->absCompanyDB.ScalarValue("select SYDED_TAX from tblAssets where ASSET_ID = 'A1'").toDouble();
    EXPECT_GT(shortDed, 0);
    EXPECT_LT(shortDed, 2000);

    // Opened again, the dialog shows the stored short year.
    TfrmCalcShortYear again;
    ShowActive(again);
    EXPECT_EQ(again.grpRange->ItemIndex(), TfrmCalcShortYear::EndingShortYear);
    EXPECT_EQ(again.dtpEndShortYr->date(), QDate(2021, 6, 30));
    EXPECT_TRUE(again.dtpEndShortYr->isVisible());
    EXPECT_EQ(again.lblEndYr->text(), "From:   1/1/2021");
    again.reject();
    EXPECT_EQ(Client("SHORTYREN"), "2021-06-30");
}

// The short year's date typed as in the other dialogs is the one calculated.
TEST_F(ShortYearDialogTest, ATypedDateIsTheOneCalculated)
{
    CalendarCompany();
    TfrmCalcShortYear dlg;
    ShowActive(dlg);
    Choose(dlg.grpRange, TfrmCalcShortYear::EndingShortYear);
    QLineEdit* typing = dlg.dtpEndShortYr->TypingEdit();
    ASSERT_TRUE(typing);
    dlg.dtpEndShortYr->setFocus();
    Settle();
    QTest::keyClicks(typing, "06302021");
    QTest::mouseClick(dlg.btnCalculate, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Client("SHORTYRST"), "2021-01-01");
    EXPECT_EQ(Client("SHORTYREN"), "2021-06-30");
}

// The other end of each kind of range follows from the fiscal year and the tax year.
TEST_F(ShortYearDialogTest, TheRangesStored)
{
    const struct {
        QDate fyStart, fyEnd;
        int kind;
        QDate picked;
        const char* start;
        const char* end;
    } cases[] = {
        {QDate(2022, 7, 1), QDate(2023, 6, 30), TfrmCalcShortYear::BeginningShortYear, QDate(2023, 3, 1), "2023-03-01",
         "2024-06-30"},
        {QDate(2023, 1, 1), QDate(2023, 12, 31), TfrmCalcShortYear::BeginningShortYear, QDate(2023, 3, 1), "2023-03-01",
         "2023-12-31"},
        {QDate(2023, 1, 1), QDate(2023, 12, 31), TfrmCalcShortYear::FiscalToCalendar, QDate(2023, 7, 1), "2023-07-01",
         "2023-12-31"},
        {QDate(2023, 1, 1), QDate(2023, 12, 31), TfrmCalcShortYear::CalendarToFiscal, QDate(2023, 6, 30), "2023-01-01",
         "2023-06-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + std::string(" ") + c.end);
        OpenCalcCompany("Company", c.fyStart, c.fyEnd, QDate(c.fyStart.year(), c.fyEnd.month(), 1),
                        {{"CALCYR1", QDate(2023, 1, 1)}, {"CALCYR2", QDate(2023, 1, 1)}, {"CALCYRLAST", QDate(2023, 1, 1)},
                         {"OPT_BK_TAX", true}});
        TaxAsset("A1", QDate(2023, 3, 15), 2023, 5000, "200DB");
        data->absTblClient.Close();
        TfrmCalcShortYear dlg;
        ShowActive(dlg);
        ASSERT_EQ(dlg.grpTaxYear->Items(), QStringList{" 2023"});
        Choose(dlg.grpRange, c.kind);
        dlg.Picker(c.kind)->setDate(c.picked);
        messages.DefaultBoxAnswer = IDNO;
        dlg.btnCalculate->click();
        EXPECT_FALSE(dlg.isVisible()) << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(Client("RANGE").toInt(), c.kind);
        EXPECT_EQ(Client("SHORTYRST"), c.start);
        EXPECT_EQ(Client("SHORTYREN"), c.end);
        EXPECT_EQ(Client("SHORTYEAR"), "2023-01-01");
        messages.Clear();
        data->CloseCompanyDB();
    }
}

TEST_F(ShortYearDialogTest, CancelAfterAFailedCalculationLeavesTheCompanyRowAsItWas)
{
    CalendarCompany();
    // Every change of an asset fails, as a full disk or a damaged page would.
    data->absCompanyDB.Execute(
        "create trigger fail_assets before update on tblAssets begin select raise(abort, 'disk I/O error'); end");
    const QStringList clientBefore = Dump("tblClient");
    const QStringList assetsBefore = Dump("tblAssets");
    TfrmCalcShortYear dlg;
    ShowActive(dlg);
    Choose(dlg.grpRange, TfrmCalcShortYear::CalendarToFiscal);
    dlg.dtpCyToFy->setDate(QDate(2021, 6, 30));
    dlg.btnCalculate->click();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_FALSE(messages.Texts().isEmpty());
    EXPECT_TRUE(messages.Texts().join("\n").contains("disk I/O error")) << messages.Texts().join("\n").toStdString();
    // The picker's typing edit holds the focus, for the date to be put right.
    EXPECT_EQ(QApplication::focusWidget(), dlg.dtpCyToFy->TypingEdit());
    EXPECT_FALSE(data->ConsDisabled());
    EXPECT_EQ(Dump("tblClient"), clientBefore);
    dlg.btnCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(data->absTblClient.Active());
    EXPECT_EQ(Dump("tblClient"), clientBefore);
    EXPECT_EQ(Dump("tblAssets"), assetsBefore);
}

TEST_F(ShortYearDialogTest, OnlyTheSecondShortYearSetOffersBoth)
{
    CalendarCompany({{"CALCYR1", QDate(2023, 1, 1)}, {"CALCYR2", QDate(2023, 1, 1)}, {"SHORTYR2", true},
                     {"SHORTYEAR2", QDate(2022, 1, 1)}, {"RANGE2", 3}, {"SHORTYRST2", QDate(2022, 7, 1)},
                     {"SHORTYREN2", QDate(2022, 12, 31)}});
    TfrmCalcShortYear dlg;
    ShowActive(dlg);
    EXPECT_EQ(dlg.grpShortYear->Items(), (QStringList{" 1st", " 2nd"}));
    EXPECT_EQ(dlg.grpShortYear->ItemIndex(), 1);
    EXPECT_EQ(dlg.grpTaxYear->Items(), (QStringList{" 2022", " 2023"}));
    EXPECT_EQ(dlg.grpTaxYear->ItemIndex(), 0);
    EXPECT_EQ(dlg.grpRange->ItemIndex(), TfrmCalcShortYear::FiscalToCalendar);
    EXPECT_EQ(dlg.dtpFyToCy->date(), QDate(2022, 7, 1));
    EXPECT_EQ(dlg.lblFyToCy->text(), "To:   12/31/2022");
    // The first short year is not set: choosing it starts from nothing.
    Choose(dlg.grpShortYear, 0);
    EXPECT_EQ(dlg.grpRange->ItemIndex(), -1);
    EXPECT_EQ(dlg.lblDTPFyToCy->text(), "");
    Choose(dlg.grpShortYear, 1);
    EXPECT_EQ(dlg.grpRange->ItemIndex(), TfrmCalcShortYear::FiscalToCalendar);
    EXPECT_EQ(dlg.lblDTPFyToCy->text(), "7/1/2022");
    dlg.reject();
}

} // namespace

namespace {

// A date typed and not yet left is the one taken when Calculate is pressed without the focus
// moving (its mnemonic, a screen reader's press); without a date the message is the
// dialog's and names no asset.
TEST_F(ShortYearDialogTest, ADateTypedAndNotLeftIsTakenAndAMissingOneNamesNoAsset)
{
    CalendarCompany();
    {
        TfrmCalcShortYear dlg;
        ShowActive(dlg);
        Choose(dlg.grpRange, TfrmCalcShortYear::EndingShortYear);
        messages.Clear();
        dlg.btnCalculate->click();
        Settle();
        ASSERT_EQ(messages.Texts().size(), 1);
        EXPECT_EQ(messages.Texts().front(), "Please choose the type of the short year and its date.");
        dlg.reject();
    }
    TfrmCalcShortYear dlg;
    ShowActive(dlg);
    Choose(dlg.grpRange, TfrmCalcShortYear::EndingShortYear);
    dlg.dtpEndShortYr->setFocus();
    Settle();
    messages.Clear();
    QTest::keyClicks(dlg.dtpEndShortYr->TypingEdit(), "06302021");
    dlg.btnCalculate->click();
    Settle();
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Client("SHORTYREN"), "2021-06-30");
}

} // namespace
