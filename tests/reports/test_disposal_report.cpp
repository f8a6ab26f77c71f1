// The disposals and gain (loss) report and its journal entry, run from the options
// dialog on a small calculated company: hand figures from the PDF text and the XLSX
// cells, the investment credit in the entry, partial disposals, a monthly run.
#include "support/ReportFixtureMonthly.h"

namespace {

// Calendar year 2024 (first year 2020), Tax book. D1 and D2 carry their stored years
// (posted after the calculation), so their accumulation is the hand figure:
//   D1 1/1/2020 10,000 / 5 y, sale expense 100, sold 6/30/2024 for 6,000:
//      accumulated 4 x 2,000 (2020-2023; the first and last half years together) + 6 months
//      of 2024 at 166.67 = 9,000.00; gain 6,000 - (10,100 - 9,000) = 4,900.00   (§1245)
//   D2 1/1/2022 8,000 / 8 y, investment credit 400, sold 3/31/2024 for 2,000:
//      accumulated 2 x 1,000 + 3 months at 83.33 = 2,250.00
//      gain 2,000 - (8,000 - 0 - 400 - 2,250) = -3,350.00
//   B1 1/1/2020 building 39,000 / 39 y, calculated; a quarter (9,750) sold 9/15/2024 for
//      12,000: gain 12,000 - (9,750 - its share of the accumulation)            (§1250)
//   O1 sold in 2023: not listed
class Disposals : public MonthlyReportsTest
{
protected:
    // The base fixture runs first, then the company, its assets and its accounts are built up. B1
    // and O1 go in ahead of Calculate() so their depreciation comes from the engine.
    void SetUp() override
    {
        MonthlyReportsTest::SetUp();
        Company(2024);
        Put("B1", QDate(2020, 1, 1), 2020, 39000, 39,
            {{"TAX_CLASS", "39N"}, {"GL_ASSET", "1600"}, {"GL_ACCUM", "1760"}, {"AGROUP", "Buildings"}, {"LOCATION", "North"}});
        Put("O1", QDate(2020, 1, 1), 2020, 5000, 5, {{"DISP_DATE", QDate(2023, 5, 1)}, {"SALE_PRICE", 100.0}});
        // The sale is a partial disposal of 9,750 out of 39,000, a quarter of the cost. B1 itself
        // gets no DISP_DATE, so this entry is the only thing that puts it on the report.
        PutPartial("B1", QDate(2024, 9, 15), 9750, 12000);
        Account("tblGLAsset", "1500", "Vehicles");
        Account("tblGLAsset", "1600", "Buildings");
        Account("tblGLAccum", "1710", "Accum. Depr. - Vehicles");
        Account("tblGLAccum", "1760", "Accum. Depr. - Buildings");
        Calculate(2020, 2024);
        // D1 and D2 must stay below Calculate(): their stored figures are the expected results,
        // and a calculation over them could replace them. DED1_TAX fits the months of 2024 up to
        // the sale, 6 x 166.67 = 1,000 here and 3 x 83.33 = 250 for D2, and DED2_TAX fits a full
        // earlier year.
        Put("D1", QDate(2020, 1, 1), 2020, 10000, 5,
            {{"DISP_DATE", QDate(2024, 6, 30)}, {"SALE_PRICE", 6000.0}, {"SaleExpense", 100.0}, {"GL_ASSET", "1500"},
             {"GL_ACCUM", "1710"}, {"AGROUP", "Trucks"}, {"LOCATION", "North"}, {"ACCUM_TAX", 9000.0},
             {"DED1_TAX", 1000.0}, {"DED2_TAX", 2000.0}});
        Put("D2", QDate(2022, 1, 1), 2022, 8000, 8,
            {{"DISP_DATE", QDate(2024, 3, 31)}, {"SALE_PRICE", 2000.0}, {"ITC_TAKEN", 400.0}, {"GL_ASSET", "1500"},
             {"GL_ACCUM", "1710"}, {"AGROUP", "Trucks"}, {"LOCATION", "South"}, {"ACCUM_TAX", 2250.0},
             {"DED1_TAX", 250.0}, {"DED2_TAX", 1000.0}});
        data->absTblClient.Refresh();
    }
};

TEST_F(Disposals, FiguresInThePdfAndTheSpreadsheetAreTheHandFigures)
{
    // The third argument is a zero-based position in the month list, so 11 is the last month of
    // the year. The fourth is 1 for a whole-year run and 0 for a single month.
    auto dlg = Report(10, 0, 11, 1);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "disposals-annual-page1"));
    const QString text = PdfOf(*doc, "disposals-annual");
    EXPECT_TRUE(text.contains("Fixed Asset Disposals and Gain (Loss)"));
    EXPECT_TRUE(text.contains("For the Year Ended 12/31/2024")) << text.toStdString();
    EXPECT_TRUE(text.contains("ITC Taken"));
    EXPECT_FALSE(text.contains("Asset O1"));
    // Cost + sale expense, 179 + bonus, accumulated, ITC, price, gain.
    EXPECT_EQ(NumbersOf(LineWith(text, "Asset D1")), (std::vector<double>{10100, 0, 9000, 0, 6000, 4900}))
        << LineWith(text, "Asset D1").toStdString();
    EXPECT_EQ(NumbersOf(LineWith(text, "Asset D2")), (std::vector<double>{8000, 0, 2250, 400, 2000, -3350}))
        << LineWith(text, "Asset D2").toStdString();
    // NumbersOf yields plain values, so the printed form, with its minus sign and thousands
    // separator, is checked separately.
    EXPECT_TRUE(LineWith(text, "Asset D2").contains("-3,350.00"));
    // B1's accumulation comes from the calculation, not from a hand figure, so the gain is checked
    // against the accumulation printed on the same line, to within half a cent. The size check
    // guards the indexing that follows.
    const std::vector<double> b1 = NumbersOf(LineWith(text, "Asset B1"));
    ASSERT_EQ(b1.size(), 6u) << text.toStdString();
    EXPECT_DOUBLE_EQ(b1[0], 9750);
    EXPECT_DOUBLE_EQ(b1[4], 12000);
    EXPECT_NEAR(b1[5], 12000 - (9750 - b1[2]), 0.005);
    // The partial disposal prints in italics.
    bool italic = false;
    // The font is not part of the extracted text, so the draw items are searched by component name
    // and asset ID. If nothing matches, the flag stays false and the test fails.
    for (const rep::Page& p : doc->Pages)
        for (const rep::DrawItem& it : p.Items)
            if (it.Component == "ppDBText_Asset_ID" && it.Text == "B1")
                italic = it.Font.italic();
    EXPECT_TRUE(italic);
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    ASSERT_EQ(grand.size(), 6u);
    // The total is 27,850: D1 with its 100 of sale expense, D2 at full cost and only the sold
    // quarter of B1.
    EXPECT_DOUBLE_EQ(grand[0], 10100 + 8000 + 9750);
    EXPECT_DOUBLE_EQ(grand[3], 400);
    EXPECT_DOUBLE_EQ(grand[4], 6000 + 2000 + 12000);
    EXPECT_NEAR(grand[5], 4900 - 3350 + b1[5], 0.005);

    const QString xlsx = Export(*doc, "XLSReport", "disposals-annual.xlsx");
    EXPECT_EQ(XlsxNumbers(xlsx, "D2", 2), (std::vector<double>{8000, 0, 2250, 400, 2000, -3350}));
    // The expected row is the one read from the PDF, so this ties the two outputs together,
    // including the columns that have no hand total above.
    EXPECT_EQ(XlsxNumbers(xlsx, "Grand Total:"), grand);
}

TEST_F(Disposals, WithoutACreditTheColumnIsNotThere)
{
    // D2 is the only asset given a credit, so clearing it leaves none in the whole company.
    data->absCompanyDB.Execute("update tblAssets set ITC_TAKEN = 0 where ASSET_ID = 'D2'");
    // Grouping choice 4 gives the location subtotals checked below: D1 and B1 are in North, D2 is
    // in South.
    auto dlg = Report(10, 4, 11, 1);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    EXPECT_FALSE(text.contains("ITC Taken"));
    EXPECT_TRUE(text.contains("North Total:"));
    EXPECT_TRUE(text.contains("South Total:"));
}

TEST_F(Disposals, TheJournalEntryBalancesWithTheInvestmentCredit)
{
    // The negative report number selects the journal entry that belongs to report 10.
    auto dlg = Report(-10, 0, 11, 1);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "journal-disposals-page1"));
    const QString text = PdfOf(*doc, "journal-disposals");
    EXPECT_TRUE(text.contains("Fixed Asset Disposals and Gain (Loss) Journal Entry"));
    const auto lines = Journal(*doc);
    double debit = 0, credit = 0;
    QStringList names;
    for (const auto& l : lines) {
        debit += l.Debit;
        credit += l.Credit;
        names << l.Account + "/" + l.Name;
    }
    // With A as B1's accumulation, debits are 20,000 + 400 + 11,250 + A = 31,650 + A. Credits are
    // 18,100 + 9,750 plus a net gain of 4,900 - 3,350 + 2,250 + A, which comes to the same sum.
    EXPECT_NEAR(Cents(debit), Cents(credit), 0.001) << names.join(", ").toStdString();
    // These name checks also keep the loop below from passing without testing anything, since it
    // skips a line that is absent.
    EXPECT_TRUE(names.contains("Cash/Cash"));
    EXPECT_TRUE(names.contains("1710/Accum. Depr. - Vehicles"));
    EXPECT_TRUE(names.contains("1710/ITC basis reduction")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("1500/Vehicles"));
    EXPECT_TRUE(names.contains("1600/Buildings"));
    for (const auto& l : lines) {
        // The order of the branches matters. The credit line also carries account 1710, so it has
        // to be recognised by name first, or its 400 would be compared with the 11,250 of
        // accumulation.
        if (l.Name == "Cash") {
            EXPECT_DOUBLE_EQ(l.Debit, 20000);
        } else if (l.Name == "ITC basis reduction") {
            EXPECT_DOUBLE_EQ(l.Debit, 400);
        } else if (l.Account == "1500") {
            // The credit is D1's 10,100, sale expense included, plus D2's 8,000. D2's investment
            // credit is not netted here but stands on its own debit line.
            EXPECT_DOUBLE_EQ(l.Credit, 18100);
        } else if (l.Account == "1710") {
            EXPECT_DOUBLE_EQ(l.Debit, 9000 + 2250);
        }
    }
    // D2's loss is outweighed by the gains on D1 and B1, so the net result is a gain.
    EXPECT_TRUE(text.contains("Gain on Disposal of Fixed Assets"));
}

TEST_F(Disposals, OneSaleJournalEntry)
{
    // Only D1's figures: cash 6,000 + accumulation 9,000 = asset 10,100 + gain 4,900.
    data->absCompanyDB.Execute("update tblAssets set DISP_DATE = NULL where ASSET_ID = 'D2'");
    // B1's partial sale is removed here and D2's sale by the update above, which leaves D1 as the
    // only disposal of 2024.
    data->absCompanyDB.Execute("delete from tblDisposals");
    auto dlg = Report(-10, 0, 11, 1);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    std::vector<std::tuple<QString, double, double>> got;
    for (const auto& l : Journal(*doc))
        got.emplace_back(l.Account, l.Debit, l.Credit);
    const std::vector<std::tuple<QString, double, double>> want{
        {"Cash", 6000, 0}, {"1710", 9000, 0}, {"1500", 0, 10100}, {"Gain", 0, 4900}};
    // Comparing whole vectors also fixes the order of the lines and rules out extra ones, such as
    // a credit line with nothing in it.
    EXPECT_EQ(got, want);
}

TEST_F(Disposals, AccountsMissingGiveTheNoAccountLines)
{
    // The accounts are blanked on the assets only; the account tables keep their entries. Amounts
    // without an account must still be posted, or the entry would not balance.
    data->absCompanyDB.Execute("update tblAssets set GL_ASSET = '', GL_ACCUM = ''");
    auto dlg = Report(-10, 0, 11, 1);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    QStringList names;
    double debit = 0, credit = 0;
    for (const auto& l : Journal(*doc)) {
        names << l.Name;
        debit += l.Debit;
        credit += l.Credit;
    }
    EXPECT_TRUE(names.contains("Accumulated Depreciation, no account"));
    EXPECT_TRUE(names.contains("Fixed Assets, no account"));
    EXPECT_NEAR(Cents(debit), Cents(credit), 0.001);
}

TEST_F(Disposals, ARunLeavesEveryRowOfTheCompanyFileAsItWas)
{
    const QStringList tables = {"tblAssets", "tblClient", "tblDisposals"};
    QStringList before;
    for (const QString& t : tables)
        before << Dump(t);
    // Both the report and its journal entry run between the two dumps, so a change made by either
    // one shows up.
    for (int number : {10, -10}) {
        auto dlg = Report(number, 5, 11, 1);
        Run(*dlg);
        // The dialog is closed before the second dump, so anything written on closing would be
        // caught too.
        dlg->done(QDialog::Rejected);
    }
    QStringList after;
    for (const QString& t : tables)
        after << Dump(t);
    EXPECT_EQ(before, after);
}

// A July-to-June year: March is the ninth fiscal month and lies in the next calendar year.
class DisposalsJulyYear : public MonthlyReportsTest
{
protected:
    void SetUp() override
    {
        MonthlyReportsTest::SetUp();
        // The second argument is the first month of the fiscal year, so 2024 runs from July 2024
        // through June 2025.
        Company(2024, 7);
        // X1 and X2 are sold in the same fiscal year but in different months and calendar years,
        // which is what separates the monthly run from the yearly one.
        Put("X1", QDate(2023, 7, 1), 2023, 1200, 1, {{"DISP_DATE", QDate(2025, 3, 10)}, {"SALE_PRICE", 300.0}});
        Put("X2", QDate(2023, 7, 1), 2023, 2400, 2, {{"DISP_DATE", QDate(2024, 8, 5)}, {"SALE_PRICE", 900.0}});
        Put("X3", QDate(2023, 7, 1), 2023, 6000, 5);
        // Two partial sales of one asset, in March and in October, show whether the period is
        // applied to each sale and not just to the asset.
        PutPartial("X3", QDate(2025, 3, 20), 1200, 800);
        PutPartial("X3", QDate(2024, 10, 1), 600, 100);
        Calculate(2023, 2024);
        data->absTblClient.Refresh();
    }
};

TEST_F(DisposalsJulyYear, AMonthlyRunForMarchOfTheNextCalendarYear)
{
    auto dlg = Report(10, 0, 8, 0);   // the ninth item: March
    // This confirms that the list starts at the fiscal year's first month; in a list starting in
    // January, position 8 would be September.
    ASSERT_EQ(dlg->cboReportMonth->currentText(), "March");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "disposals-july-march");
    EXPECT_TRUE(text.contains("For the Month Ended 3/31/2025")) << text.toStdString();
    EXPECT_FALSE(LineWith(text, "Asset X1").isEmpty()) << text.toStdString();
    EXPECT_TRUE(LineWith(text, "Asset X2").isEmpty());
    // Of X3's partial disposals only March's.
    EXPECT_TRUE(LineWith(text, "03/20/2025").contains("Asset X3")) << text.toStdString();
    // The search is by date because X3 does have a line in this run, the March one, so a search by
    // asset would find it.
    EXPECT_TRUE(LineWith(text, "10/01/2024").isEmpty());
    // The whole year lists all four disposals.
    auto year = Report(10, 0, 11, 1);
    auto all = Run(*year);
    ASSERT_TRUE(all);
    const QString t2 = all->AllText();
    EXPECT_TRUE(t2.contains("X2"));
    EXPECT_TRUE(t2.contains("10/01/2024"));
}

TEST_F(DisposalsJulyYear, NoDisposalsPrintTheMessage)
{
    // The first sale of the fiscal year is on 8/5/2024, so July is empty. The run must still
    // return a document, with the message on it.
    auto dlg = Report(10, 0, 0, 0);   // July 2024: nothing sold
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->AllText().contains("No fixed asset disposals to report"));
}

} // namespace
