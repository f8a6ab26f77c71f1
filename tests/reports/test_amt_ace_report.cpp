// The Alternative Minimum Tax and ACE reports run from the options dialog on stored
// figures of a calculated year: pre- and post-1990 property with their adjustments, the
// assets the reports leave out, the second calculation year, the totals in the PDF text
// and the spreadsheet.
#include "support/ReportFixtureII.h"

namespace {

class AmtAceReport : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        Company(2024);
        // Pre-1990 real property, 100,000.00: Tax 31.5-year straight line 3,174.60 a year,
        // Amt 40-year straight line 2,500.00 a year; 36 Amt years to the end of 2024 = 90,000.00,
        // so 87,500.00 before 2024; adjustment 3,174.60 - 2,500.00 = 674.60. ACE as Amt.
        Asset("R89", QDate(1989, 1, 1), 1989, 100000,
              {{"METHOD_TAX", "SL"}, {"LIFE_TAX", 31.5}, {"AMT_TYPE", "RP"}, {"ACE_TYPE", "RP"}, {"BASIS_AMT", 100000.0},
               {"METHOD_AMT", "SL"}, {"LIFE_AMT", 40.0}, {"DED1_TAX", 3174.60}, {"DED1_AMT", 2500.0},
               {"ACCUM_AMT", 90000.0}, {"DED1_ACE", 2500.0}, {"DED2_ACE", 2500.0}, {"DED2_TAX", 3174.60},
               {"DED2_AMT", 2500.0}});
        // Post-1990 7-year property, 10,000.00 in 2024: Tax 200% DB 14.29 % = 1,429.00, Amt
        // 150% DB 10.71 % = 1,071.00; adjustment 358.00; ACE 1,071.00 (2023: nothing yet).
        Asset("P24", QDate(2024, 3, 1), 2024, 10000,
              {{"AMT_TYPE", "PP"}, {"ACE_TYPE", "PP"}, {"BASIS_AMT", 10000.0}, {"METHOD_AMT", "150DB"},
               {"LIFE_AMT", 7.0}, {"DED1_TAX", 1429.0}, {"DED1_AMT", 1071.0}, {"ACCUM_AMT", 1071.0},
               {"DED1_ACE", 1071.0}, {"DED2_ACE", 0.0}});
        // Left out of both: no Amt basis and no ACE type; in service after the year; expensed.
        Asset("N1", QDate(2024, 2, 1), 2024, 2000, {{"DED1_TAX", 400.0}});
        Asset("F25", QDate(2025, 2, 1), 2025, 3000,
              {{"AMT_TYPE", "PP"}, {"ACE_TYPE", "PP"}, {"BASIS_AMT", 3000.0}, {"DED1_ACE", 300.0}});
        Asset("E1", QDate(2024, 2, 1), 2024, 500,
              {{"EXPENSED", true}, {"ACE_TYPE", "PP"}, {"AMT_TYPE", "PP"}, {"BASIS_AMT", 500.0}, {"DED1_ACE", 500.0}});
        data->absTblClient.Refresh();
    }
};

TEST_F(AmtAceReport, AdjustmentsOfPreAndPost1990Property)
{
    auto dlg = Options(3, "Alternative Minimum Tax");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "amt-page1"));
    const QString text = Pdf(*doc, "amt");
    EXPECT_TRUE(text.contains("Adjustments For Alternative Minimum Tax"));
    EXPECT_TRUE(text.contains("Tax Year: 2024"));
    EXPECT_TRUE(text.contains("Asset R89"));
    EXPECT_TRUE(text.contains("Asset P24"));
    for (const char* out : {"Asset N1", "Asset F25", "Asset E1"})
        EXPECT_FALSE(text.contains(out)) << out;
    // Basis, Amt accumulated, Amt deduction, Tax deduction, adjustment (life in between).
    const std::vector<double> r89 = Figures(text, "Asset R89");
    ASSERT_GE(r89.size(), 5u) << LineWith(text, "Asset R89").toStdString();
    EXPECT_DOUBLE_EQ(r89[r89.size() - 1], 674.60);
    EXPECT_DOUBLE_EQ(r89[r89.size() - 2], 3174.60);
    EXPECT_DOUBLE_EQ(r89[r89.size() - 3], 2500);
    EXPECT_DOUBLE_EQ(r89[r89.size() - 4], 87500);
    const std::vector<double> total = Figures(text, "Adjustments Total:");
    ASSERT_EQ(total.size(), 5u) << LineWith(text, "Adjustments Total:").toStdString();
    EXPECT_DOUBLE_EQ(total[0], 110000);
    EXPECT_DOUBLE_EQ(total[1], 87500);
    EXPECT_DOUBLE_EQ(total[2], 3571);
    EXPECT_DOUBLE_EQ(total[3], 4603.60);
    EXPECT_DOUBLE_EQ(total[4], 1032.60);
    const std::vector<double> cells = XlsxNumbers(Xlsx(*doc, "amt"), "Adjustments Total:");
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_DOUBLE_EQ(cells[4], 1032.60);
}

TEST_F(AmtAceReport, AceDepreciationOfTheChosenYear)
{
    struct Case { int year; double total; const char* name; };
    for (const Case& k : {Case{0, 3571, "ace"}, Case{1, 2500, "ace-year2"}}) {
        SCOPED_TRACE(k.name);
        auto dlg = Options(4, "ACE", 0, 0, k.year);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        if (k.year == 0) {
            EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "ace-page1"));
        }
        const QString text = Pdf(*doc, k.name);
        EXPECT_TRUE(text.contains("Adjusted Current Earnings Worksheet"));
        EXPECT_TRUE(text.contains("Transfer the ACE Depreciation from this worksheet to IRS Form 4626 ACE Worksheet"));
        EXPECT_TRUE(text.contains(k.year == 0 ? "Tax Year: 2024" : "Tax Year: 2023"));
        for (const char* out : {"Asset N1", "Asset F25", "Asset E1"})
            EXPECT_FALSE(text.contains(out)) << out;
        const std::vector<double> total = Figures(text, "Total");
        ASSERT_EQ(total.size(), 1u) << LineWith(text, "Total").toStdString();
        EXPECT_DOUBLE_EQ(total[0], k.total);
        const std::vector<double> cells = XlsxNumbers(Xlsx(*doc, k.name), "Total");
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_DOUBLE_EQ(cells[0], k.total);
        dlg->done(QDialog::Rejected);
    }
}

} // namespace

namespace {

// A share of P24 sold in the year is calculated on its own row: its deductions and its
// adjustment are on both reports, beside the asset's.
TEST_F(AmtAceReport, ASharePartlyDisposedOfInTheYearHasItsOwnRow)
{
    data->absCompanyDB.Execute(
        "insert into tblDisposals (Asset_ID, Disp_Date, Sale_Price, Cost_TAX, Basis_TAX, Cost_AMT, Basis_AMT, Ded1_TAX, "
        "Ded1_AMT, Accum_AMT, Ded1_ACE) values ('P24', '2024-09-16', 500, 2000, 2000, 2000, 2000, 300, 200, 200, 200)");
    data->absTblDisposals.Refresh();
    {
        auto dlg = Options(3, "Alternative Minimum Tax");
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        const QString text = Pdf(*doc, "amt-partial");
        const std::vector<double> share = Figures(text, "Asset P24 - part disposed");
        ASSERT_GE(share.size(), 3u) << text.toStdString();
        EXPECT_DOUBLE_EQ(share[share.size() - 1], 100.00);   // 300 - 200
        EXPECT_DOUBLE_EQ(share[share.size() - 2], 300.00);
        EXPECT_DOUBLE_EQ(share[share.size() - 3], 200.00);
        const std::vector<double> total = Figures(text, "Adjustments Total:");
        ASSERT_EQ(total.size(), 5u) << LineWith(text, "Adjustments Total:").toStdString();
        EXPECT_DOUBLE_EQ(total[2], 3571 + 200);
        EXPECT_DOUBLE_EQ(total[3], 4603.60 + 300);
        EXPECT_DOUBLE_EQ(total[4], 1032.60 + 100);
        dlg->done(QDialog::Rejected);
    }
    auto dlg = Options(4, "ACE");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    const QString text = Pdf(*doc, "ace-partial");
    const std::vector<double> share = Figures(text, "Asset P24 - part disposed");
    ASSERT_FALSE(share.empty()) << text.toStdString();
    EXPECT_DOUBLE_EQ(share.back(), 200.00);
    EXPECT_EQ(Figures(text, "Total"), (std::vector<double>{3571 + 200}));
}

} // namespace
