// The adjustments report printed from the asset adjustments window: three adjustments in
// date order with their types, each book's amount (negative ones included) and the
// totals, and its PDF and spreadsheet exports read back.
#include "support/ReportFixtureII.h"

#include "platform/report/Report.h"
#include "reports/modules/uAdjustmentsReport.h"
#include "support/AmountRowsTesting.h"
#include "tools/uAdjustmentsAsset.h"

#include <QPushButton>

namespace {

class AdjustmentsReport : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        Company(2024, 1, {true, true, true, false, false, false});
        Asset("A1", QDate(2022, 7, 1), 2022, 10000,
              {{"DESCRIPT", "Warehouse roof"}, {"COST_AMT", 10000.0}, {"COST_FIN", 10000.0}});
        data->absCompanyDB.Execute("insert into tblAdjAssetVals (Asset_ID, Adj_Date, Adj_TAX, Adj_AMT, Adj_FIN) "
                                   "values ('A1', '2024-02-15', 10000, 10000, 10000)");
        // Entered out of date order; two on the same date keep the order they were entered in.
        Adjust("2024-09-30", "Improvement", 2500, 2500, 2000);
        Adjust("2024-02-15", "Impairment", -1500, -1500, -1200);
        Adjust("2024-09-30", "Correction", 100, 0, 100);
        data->absTblClient.Refresh();
    }

    void Adjust(const char* date, const char* type, double tax, double amt, double fin)
    {
        data->absCompanyDB.Execute("insert into tblAdjustments (Asset_ID, Adj_Date, Adj_Type, Adj_TAX, Adj_AMT, Adj_FIN) "
                                   "values ('A1', :d, :t, :x, :a, :f)",
                                   {{"d", date}, {"t", type}, {"x", tax}, {"a", amt}, {"f", fin}});
    }
};

TEST_F(AdjustmentsReport, ThreeAdjustmentsInDateOrderWithTheirTotals)
{
    TdmAdjustmentsReport m;
    m.FillAdjustments("a1");
    auto doc = m.BuildLayout().Render();
    ASSERT_EQ(doc->PageCount(), 1);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "adjustments-asset-page1"));
    EXPECT_EQ(doc->ReportName, "ppAdjustmentsReport");
    // A negative amount's sign may stand before the dollar sign; the figures keep it either way.
    const QString text = Pdf(*doc, "adjustments-asset").replace("-$", "$-");
    for (const char* caption : {"Adjustments", "Report Created:", "Page: 1", "Asset Id:", "Service Date:",
                                "Description:", "Type", "Tax", "AMT", "Financial", "Ace", "State", "Other"})
        EXPECT_TRUE(text.contains(caption)) << caption;
    EXPECT_TRUE(text.contains("Warehouse roof"));
    EXPECT_TRUE(text.contains("07/01/2022"));
    EXPECT_LT(text.indexOf("Impairment"), text.indexOf("Improvement"));
    EXPECT_LT(text.indexOf("Improvement"), text.indexOf("Correction"));
    EXPECT_EQ(Figures(text, "Impairment"), (std::vector<double>{-1500, -1500, -1200, 0, 0, 0}));
    EXPECT_EQ(Figures(text, "Total:"), (std::vector<double>{1100, 1000, 900, 0, 0, 0}));

    EXPECT_EQ(XlsxNumbers(Xlsx(*doc, "adjustments-asset"), "Total:"), (std::vector<double>{1100, 1000, 900, 0, 0, 0}));
    const rep::Report& r = *m.ppAdjustmentsReport();
    EXPECT_EQ(r.DocumentName, "Adjustments Report");
    EXPECT_TRUE(r.AllowPrintToFile);
    EXPECT_EQ(r.DefaultFileDeviceType, "XLSReport");
    // The design's "Adjustments Report.xls" is written as a workbook of today's format.
    EXPECT_TRUE(r.TextFileName.endsWith("Adjustments Report.xlsx")) << r.TextFileName.toStdString();
}

TEST_F(AdjustmentsReport, PrintedFromTheWindowsPrintButton)
{
    TfrmAdjustmentsAsset w(*data);
    AmountRowsDriver::Open(w, "A1");
    ASSERT_TRUE(w.btnPrint->isEnabled());   // the asset has its pre-change row
    std::vector<std::shared_ptr<rep::Document>> docs;
    {
        rep::DocumentCollector collect;
        w.btnPrint->click();
        docs = collect.Take();
    }
    ASSERT_EQ(docs.size(), 1u) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(docs[0]->ReportName, "ppAdjustmentsReport");
    EXPECT_TRUE(docs[0]->AllText().contains("Improvement"));
    EXPECT_TRUE(w.grab().save(OutFile("adjustments-window.png")));
    w.close();
}

} // namespace
