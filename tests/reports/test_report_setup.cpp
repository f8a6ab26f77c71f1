// The report options dialog on a real company: the month list and date headers of a
// fiscal year, the tax-year items, the book check, the rules per report, the value
// filter with its history and the stored filter.
#include "ReportsFixture.h"

#include "reports/uReportControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

namespace {

class ReportSetup_ : public ReportsTest {};

TEST_F(ReportSetup_, FiscalYearJulyToJuneMonthsAndDateHeaders)
{
    Company(2023, 7);
    auto dlg = Dialog(5, "Net Book Value");
    QComboBox* months = dlg->findChild<QComboBox*>("cboReportMonth");
    ASSERT_NE(months, nullptr);
    ASSERT_EQ(months->count(), 12);
    EXPECT_EQ(months->itemText(0), "July");
    EXPECT_EQ(months->itemText(11), "June");
    // The item data is the month's place in the fiscal year, not its calendar number: July carries
    // 1 and June 12.
    EXPECT_EQ(months->itemData(0).toString(), "1");
    EXPECT_EQ(months->itemData(11).toString(), "12");
    EXPECT_EQ(dlg->rgTaxYear->ItemText(0), "Year 1  2023   ");
    dlg->rgTaxYear->SetItemIndex(0);
    // Year 2023 runs from July 2023 to June 2024, so March belongs to 2024 and September to 2023.
    // With true the header is the end of the fiscal year, whatever month is chosen.
    months->setCurrentIndex(months->findText("March"));
    EXPECT_EQ(dlg->GetDateHeader(false), "3/31/2024");
    EXPECT_EQ(dlg->GetDateHeader(true), "6/30/2024");
    months->setCurrentIndex(months->findText("September"));
    EXPECT_EQ(dlg->GetDateHeader(false), "9/30/2023");
    // Counted from the start of the fiscal year: July, August and September make 3 months, where
    // the calendar number would give 9.
    EXPECT_EQ(dlg->GetForMonthsHeader(), "For the 3 Months Ended 9/30/2023");
    Shot(*dlg, "report-options-nbv");
}

TEST_F(ReportSetup_, CalendarYearHeadersAndTheTwoYears)
{
    Company(2024);
    auto dlg = Dialog(0);
    ASSERT_EQ(dlg->rgTaxYear->Count(), 2);
    EXPECT_EQ(dlg->rgTaxYear->ItemText(1), "Year 2  2023    ");
    dlg->rgTaxYear->SetItemIndex(0);
    // Index 1 is February, chosen because its last day depends on the year: the 29th in 2024 and
    // the 28th in 2023, once the second item is selected.
    dlg->cboReportMonth->setCurrentIndex(1);
    EXPECT_EQ(dlg->GetDateHeader(false), "2/29/2024");
    dlg->rgTaxYear->SetItemIndex(1);
    EXPECT_EQ(dlg->GetReportYear(), 2023);
    EXPECT_EQ(dlg->GetDateHeader(false), "2/28/2023");
    EXPECT_EQ(dlg->GetDateHeader(true), "12/31/2023");
    // With no year selected the dialog shows a message and falls back to the company's year, 2024.
    // The messages are cleared first so that the text found comes from this call.
    dlg->rgTaxYear->SetItemIndex(-1);
    messages.Clear();
    EXPECT_EQ(dlg->GetReportYear(), 2024);
    EXPECT_TRUE(messages.Texts().contains("Please select a Tax Year."));
}

TEST_F(ReportSetup_, ShortYearOneInTheFirstCalculationYear)
{
    // The short year, 1/1 to 6/30/2024, lies in the calculation year itself. The second item is
    // therefore the short year 2024 and not the year before, as it is for an ordinary company.
    Company(2024, 1, {true, true, true, true, true, true},
            {{"SHORTYR", true}, {"SHORTYEAR", QDate(2024, 6, 30)}, {"SHORTYRST", QDate(2024, 1, 1)},
             {"SHORTYREN", QDate(2024, 6, 30)}});
    auto dlg = Dialog(0);
    ASSERT_EQ(dlg->rgTaxYear->Count(), 2);
    EXPECT_EQ(dlg->rgTaxYear->ItemText(0), "Year 1  2024   ");
    EXPECT_EQ(dlg->rgTaxYear->ItemText(1), "Short Year 1   2024    ");
    dlg->rgTaxYear->SetItemIndex(1);
    // Both flags start false, so a true s1 can only come from the call.
    bool s1 = false, s2 = false;
    dlg->GetShortYearFlags(s1, s2);
    EXPECT_TRUE(s1);
    EXPECT_FALSE(s2);
}

TEST_F(ReportSetup_, ACompanyWithOnlyTheFinancialBookRefusesTheOthers)
{
    // Only the third of the six flags is set, which makes index 2 the book the dialog starts on
    // and returns to.
    Company(2024, 1, {false, false, true, false, false, false});
    auto dlg = Dialog(5);
    EXPECT_EQ(dlg->DefaultBookIdx, 2);
    EXPECT_EQ(dlg->rgBook->ItemIndex(), 2);
    for (int b : {0, 1}) {
        messages.Clear();
        // A real mouse click runs the button's own handling: the refused book gives exactly one
        // message and the selection is back on index 2 afterwards. Clearing the messages in each
        // round keeps that count at one.
        QTest::mouseClick(dlg->rgBook->Button(b), Qt::LeftButton);
        EXPECT_EQ(dlg->rgBook->ItemIndex(), 2);
        ASSERT_EQ(messages.Texts().size(), 1);
        EXPECT_EQ(messages.Texts()[0], b == 0 ? "Tax Book option is not available" : "Amt Book option is not available");
    }
}

TEST_F(ReportSetup_, RulesPerReportNumber)
{
    Company(2024);
    PutAsset("A1", QDate(2024, 1, 5), {{"COST_TAX", 100}});
    PutAsset("E1", QDate(2024, 1, 5), {{"COST_TAX", 100}, {"EXPENSED", true}});
    {
        // Report 8 works on a single asset: the choice is fixed on item 2, the other two are
        // disabled, and the asset list is what the user picks from.
        auto dlg = Dialog(8, "Projection");
        EXPECT_TRUE(dlg->rgAsset->isEnabled());
        EXPECT_EQ(dlg->rgAsset->ItemIndex(), 2);
        EXPECT_FALSE(dlg->rgAsset->ItemEnabled(0));
        EXPECT_FALSE(dlg->rgAsset->ItemEnabled(1));
        EXPECT_TRUE(dlg->cboAssetIDs->isEnabled());
        ASSERT_EQ(dlg->cboAssetIDs->count(), 1);   // the expensed asset is not offered
        EXPECT_EQ(dlg->cboAssetIDs->itemText(0), "A1         | Asset A1");
        EXPECT_FALSE(dlg->rgBook->isEnabled());
        EXPECT_FALSE(dlg->rgSort->isEnabled());
        dlg->done(QDialog::Rejected);
    }
    {
        auto dlg = Dialog(12, "Lifetime Depreciation");
        EXPECT_TRUE(dlg->rgBook->isEnabled());
        dlg->done(QDialog::Rejected);
    }
    {
        auto dlg = Dialog(-1, "Journal Entry: Acquisitions");
        EXPECT_FALSE(dlg->rgSort->isVisible());
        // In Qt a child is visible only while its parents are, so this check also needs Dialog to
        // return a dialog that is already shown.
        EXPECT_TRUE(dlg->gbMemo->isVisible());
        EXPECT_FALSE(dlg->gbReportFilters->isEnabled());
        EXPECT_TRUE(dlg->rgReportPeriod->isEnabled());
        Shot(*dlg, "report-options-je");
        dlg->done(QDialog::Rejected);
    }
    {
        auto dlg = Dialog(6);
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(dlg->rgSort->ItemEnabled(i), i == 0 || i == 4) << i;
        // The selection has to be one of the two enabled sorts; a disabled one left selected would
        // be a sort this report does not offer.
        EXPECT_TRUE(dlg->rgSort->ItemIndex() == 0 || dlg->rgSort->ItemIndex() == 4);
        dlg->done(QDialog::Rejected);
    }
    {
        auto dlg = Dialog(13);
        EXPECT_TRUE(dlg->gbCIP->isVisible());
        EXPECT_FALSE(dlg->pnlRptOpts->isVisible());
        dlg->done(QDialog::Rejected);
    }
    {
        auto dlg = Dialog(0);
        EXPECT_TRUE(dlg->cboReportMonth->isEnabled());
        EXPECT_EQ(dlg->cboReportMonth->currentIndex(), 11);   // LastMonth's default
        EXPECT_TRUE(dlg->lblYTDM->isVisible());
        EXPECT_TRUE(dlg->ckPrintOnlySubtotals->isEnabled());
        EXPECT_TRUE(dlg->ckPartials->isEnabled());
        Shot(*dlg, "report-options-summary");
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(ReportSetup_, ChangedOptionsGoToTheSettingsObject)
{
    Company(2024);
    auto dlg = Dialog(1);
    // The settings object is read while the dialog is still open, so each click has to write its
    // option at once. Period 0 needs a month and enables the list; period 1 disables it.
    QTest::mouseClick(dlg->rgReportPeriod->Button(0), Qt::LeftButton);
    EXPECT_EQ(AppProps()->ReportPeriodIndex, 0);
    EXPECT_TRUE(dlg->cboReportMonth->isEnabled());
    QTest::mouseClick(dlg->rgReportPeriod->Button(1), Qt::LeftButton);
    EXPECT_EQ(AppProps()->ReportPeriodIndex, 1);
    EXPECT_FALSE(dlg->cboReportMonth->isEnabled());
    // A click toggles the box, so the expected true relies on it having started unchecked.
    dlg->ckPrintOnlySubtotals->click();
    EXPECT_TRUE(AppProps()->PrintOnlySubtotals);
}

// The values of the filter, checked by caption.
void CheckValues(TfrmReportSetup& dlg, const QStringList& values)
{
    // Goes through the whole list, so values not named are unchecked as well. A name that is not
    // in the list is passed over silently.
    for (int i = 0; i < dlg.cbMultiSel->Count(); ++i)
        dlg.cbMultiSel->SetChecked(i, values.contains(dlg.cbMultiSel->Caption(i)));
}

void ChooseField(TfrmReportSetup& dlg, const QString& caption)
{
    // Setting the index from code is followed by the handler call that stands for the user closing
    // the list, which the tests rely on to load the field's values. A caption that is not found
    // gives -1 and leaves no field selected.
    dlg.cbRangeMulti->setCurrentIndex(dlg.cbRangeMulti->findText(caption));
    dlg.cbRangeMultiSelEndOk(true);
}

TEST_F(ReportSetup_, ValueFilterIsStoredRestoredAndRemembersItsHistory)
{
    Company(2024);
    PutAsset("A1", QDate(2024, 1, 5), {{"AGROUP", "Trucks"}, {"LOCATION", "North"}});
    PutAsset("A2", QDate(2024, 1, 5), {{"AGROUP", "Office"}, {"LOCATION", "South"}});
    PutAsset("A3", QDate(2024, 1, 5), {{"AGROUP", "Buildings and land"}, {"LOCATION", "North"}});
    {
        auto dlg = Dialog(5);
        ASSERT_EQ(dlg->cbRangeMulti->count(), 10);
        EXPECT_EQ(dlg->cbRangeMulti->itemText(9), "Condition");
        ChooseField(*dlg, "Group");
        EXPECT_TRUE(dlg->cbMultiSel->isEnabled());
        ASSERT_EQ(dlg->cbMultiSel->Count(), 3);
        CheckValues(*dlg, {"Trucks", "Buildings and land"});
        // The display text shortens long values: "Buildings and land" becomes its first six
        // characters and three dots, while "Trucks", with just six, stays whole.
        EXPECT_EQ(dlg->cbMultiSel->DisplayText(), "Buildi..., Trucks");
        // Another field keeps the group's values in the history.
        ChooseField(*dlg, "Location");
        CheckValues(*dlg, {"North"});
        ChooseField(*dlg, "Group");
        EXPECT_EQ(dlg->cbMultiSel->CheckedCaptions(), QStringList({"Buildings and land", "Trucks"}));
        EXPECT_EQ(dlg->cbMultiSel->Tag, 1);
        Shot(*dlg, "report-options-filter");
        dlg->done(QDialog::Rejected);
    }
    // One row for each checked value, written although the dialog was rejected. Only the field
    // selected at the end is stored, so Location's "North" is absent.
    EXPECT_EQ(Dump("tblReportFilter"), QStringList({"AGroup||Buildings and land|2", "AGroup||Trucks|2"}));
    {
        auto dlg = Dialog(5);
        EXPECT_EQ(dlg->cbRangeMulti->currentText(), "Group");
        EXPECT_EQ(dlg->cbMultiSel->CheckedCaptions(), QStringList({"Buildings and land", "Trucks"}));
        QString caption, where;
        // Each checked value becomes a numbered parameter, :rf0 and :rf1, and the values
        // themselves appear only in the caption.
        dlg->BuildWhereClause(caption, "2024", false, false, where);
        EXPECT_EQ(caption, "AGroup: Buildings and land, Trucks");
        EXPECT_EQ(where, " Where ((\"AGroup\" Like :rf0) or (\"AGroup\" Like :rf1))");
        // A field with no value checked: no condition, and the stored filter stays.
        ChooseField(*dlg, "Department");
        // Both strings still hold the results of the Group filter, so finding them empty shows
        // that the call clears them.
        dlg->BuildWhereClause(caption, "2024", false, false, where);
        EXPECT_TRUE(where.isEmpty());
        EXPECT_TRUE(caption.isEmpty());
        dlg->done(QDialog::Rejected);
    }
    EXPECT_EQ(Dump("tblReportFilter").size(), 2);
    {
        auto dlg = Dialog(5);
        // Selecting the first entry removes the stored rows, unlike a field that merely has no
        // value checked.
        dlg->cbRangeMulti->setCurrentIndex(0);
        dlg->cbRangeMultiSelEndOk(true);
        dlg->done(QDialog::Rejected);
    }
    EXPECT_TRUE(Dump("tblReportFilter").isEmpty());
}

TEST_F(ReportSetup_, TwoValueFilterKeepsTheOtherConditions)
{
    Company(2024);
    PutAsset("A1", QDate(2024, 1, 5), {{"AGROUP", "Trucks"}});
    PutAsset("A2", QDate(2024, 1, 5), {{"AGROUP", "Office"}});
    // E1 belongs to a checked group, so only the added EXPENSED condition can keep it out of the
    // result.
    PutAsset("E1", QDate(2024, 1, 5), {{"AGROUP", "Office"}, {"EXPENSED", true}});
    auto dlg = Dialog(1);
    ChooseField(*dlg, "Group");
    CheckValues(*dlg, {"Trucks", "Office"});
    QString caption, where;
    dlg->BuildWhereClause(caption, "2024", false, false, where);
    // The outer parentheses around the "or" terms matter here. SQL binds "and" more tightly, so
    // without them the EXPENSED condition would apply to the last term alone, and E1 could come in
    // through the other. FilterParams supplies the values for :rf0 and :rf1.
    const auto rows = data->absCompanyDB.Rows(
        "select ASSET_ID from tblAssets" + where + " and ( (EXPENSED is null) or (EXPENSED = 0) ) order by ASSET_ID",
        dlg->FilterParams());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), "A1");
    EXPECT_EQ(rows[1][0].toString(), "A2");
    // The year window joins the filter with "and".
    dlg->BuildWhereClause(caption, "2024", true, false, where);
    EXPECT_TRUE(where.startsWith(" Where ((\"AGroup\" Like :rf0) or (\"AGroup\" Like :rf1)) and ((date(SERVORACQDate"));
}

} // namespace

// After a short year from the calendar year to a July fiscal year (1/1 - 6/30/2025), the
// first fiscal year, July 2025 to June 2026, is the year 2026 and ends in June 2026.
TEST_F(ReportSetup_, TheYearAfterACalendarToFiscalShortYearEndsInItsNumber)
{
    // The fiscal year is given by its own dates, July 2025 to June 2026, and is numbered by the
    // year it ends in. In the first July test the number 2023 is the year it starts in, so March
    // fell in the following year; here March falls in 2026 and September in 2025.
    Company(2026, 7, {true, true, true, true, true, true},
            {{"FYR_START", QDate(2025, 7, 1)}, {"FYR_END", QDate(2026, 6, 30)}, {"SHORTYR", true}, {"RANGE", 2},
             {"SHORTYEAR", QDate(2025, 1, 1)}, {"SHORTYRST", QDate(2025, 1, 1)}, {"SHORTYREN", QDate(2025, 6, 30)},
             {"CALCYR2", QDate(2025, 1, 1)}});
    auto dlg = Dialog(5, "Net Book Value");
    EXPECT_EQ(dlg->rgTaxYear->ItemText(0), "Year 1  2026   ");
    dlg->rgTaxYear->SetItemIndex(0);
    QComboBox* months = dlg->findChild<QComboBox*>("cboReportMonth");
    ASSERT_NE(months, nullptr);
    EXPECT_EQ(months->itemText(0), "July");
    EXPECT_EQ(dlg->GetDateHeader(true), "6/30/2026");
    months->setCurrentIndex(months->findText("September"));
    EXPECT_EQ(dlg->GetDateHeader(false), "9/30/2025");
    months->setCurrentIndex(months->findText("March"));
    EXPECT_EQ(dlg->GetDateHeader(false), "3/31/2026");
}
