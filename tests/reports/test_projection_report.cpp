// The individual asset projection report run from the options dialog: a seven-year asset
// projected to the end of its life, its years adding up to its basis in the PDF text and
// the spreadsheet, the Amt column empty without an Amt method, and an asset whose
// projection gives no years named in a message instead of an empty run.
#include "support/ReportFixtureII.h"

#include "reports/modules/uAssetReport.h"
#include "support/ScriptedShell.h"

#include <QRegularExpression>

namespace {

class ProjectionReport : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        Company(2024);
        // 7-year MACRS, half year, 10,000.00: 14.29, 24.49, 17.49, 12.49, 8.93, 8.92, 8.93, 4.46 %
        // = 1,429 + 2,449 + 1,749 + 1,249 + 893 + 892 + 893 + 446 = 10,000.00 over eight years.
        Asset("P7", QDate(2024, 3, 1), 2024, 10000, {{"LIFE_TAX", 7.0}, {"TAX_CLASS", "07M"}});
        // A declining-balance book without a life gives the projection nothing to write.
        Asset("Q1", QDate(2024, 3, 1), 2024, 5000, {{"METHOD_TAX", "DB150"}, {"LIFE_TAX", 0.0}});
        data->absTblClient.Refresh();
    }
};

TEST_F(ProjectionReport, ASevenYearAssetIsProjectedToTheEndOfItsLife)
{
    auto dlg = Options(8, "Projection");
    ChooseAsset(*dlg, "P7");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "projection-page1"));
    const QString text = Pdf(*doc, "projection");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("Individual Asset Depreciation Projection Report"));
    EXPECT_TRUE(text.contains("Sample Company"));
    EXPECT_TRUE(text.contains("03/01/2024"));
    EXPECT_TRUE(doc->AllText().contains("Straight Line Deduction"));

    const double tax[] = {1429, 2449, 1749, 1249, 893, 892, 893, 446};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(2024 + i);
        const std::vector<double> row = Figures(text, QString("12/%1").arg(2024 + i));
        ASSERT_EQ(row.size(), 4u) << LineWith(text, QString("12/%1").arg(2024 + i)).toStdString();
        EXPECT_DOUBLE_EQ(row[0], tax[i]);
        EXPECT_DOUBLE_EQ(row[2], 0);   // no Amt method: the Amt column is 0
        EXPECT_DOUBLE_EQ(row[3], 0);
    }
    // Tax, State (straight line), Amt and Financial totals: both used books add up to the basis.
    const std::vector<double> total = Figures(text, "Total");
    ASSERT_EQ(total.size(), 4u) << LineWith(text, "Total").toStdString();
    EXPECT_DOUBLE_EQ(total[0], 10000);
    EXPECT_DOUBLE_EQ(total[1], 10000);
    EXPECT_DOUBLE_EQ(total[2], 0);
    EXPECT_DOUBLE_EQ(total[3], 0);

    const std::vector<double> cells = XlsxNumbers(Xlsx(*doc, "projection"), "Total");
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_DOUBLE_EQ(cells[0], 10000);
    EXPECT_DOUBLE_EQ(cells[1], 10000);
    EXPECT_DOUBLE_EQ(cells[2], 0);
}

TEST_F(ProjectionReport, NoProjectedYearsIsSaidWithTheAssetID)
{
    auto dlg = Options(8, "Projection");
    ChooseAsset(*dlg, "Q1");
    messages.Clear();
    auto doc = Run(*dlg);
    EXPECT_FALSE(doc);
    EXPECT_TRUE(dlg->LastDocuments.empty());
    ASSERT_EQ(messages.Texts().size(), 1) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(messages.Texts()[0].contains("Asset ID \"Q1\"")) << messages.Texts()[0].toStdString();
}

TEST_F(ProjectionReport, AnExpensedAssetPrintsWithoutRows)
{
    data->absCompanyDB.Execute("update tblAssets set EXPENSED = 1 where ASSET_ID = 'P7'");
    TdmAssetReport m;
    m.WhereParams.Set("id", "P7");
    ASSERT_TRUE(m.FillAssetReport(2024, 12, 0, 0, false, false, false, " where ASSET_ID = :id"));
    EXPECT_FALSE(m.AssetFound);
    EXPECT_EQ(m.kbmMemTable5.RowCount(), 0);
    EXPECT_TRUE(messages.Texts().isEmpty());
}

} // namespace

namespace {

// The shipped sample calculated for 2024: the office building 00001, placed in service in
// March 2015 while the company kept July-June years, printed as a user prints it. The
// lifetime report runs by the old years, the short year of 2019 and calendar years, and
// meets the 2024 figures; the projection labels the same years.
TEST_F(ReportsIITest, TheSamplesBuildingPrintsByTheYearsTheCompanyHad)
{
    OpenShippedSample();
    if (HasFatalFailure())
        return;
    ScriptedShell shell;
    ASSERT_NO_FATAL_FAILURE(CalculateSample2024());

    {
        auto dlg = Options(12, "Lifetime Depreciation");
        ChooseAsset(*dlg, "00001");
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        const QString text = Pdf(*doc, "sample-lifetime-00001");
        EXPECT_TRUE(LineWith(text, "Jan-13").isEmpty());
        EXPECT_TRUE(LineWith(text, "Jan-15").isEmpty() == false);
        const std::vector<double> feb15 = Figures(text, "Feb-15"), mar15 = Figures(text, "Mar-15");
        ASSERT_EQ(feb15.size(), 3u) << LineWith(text, "Feb-15").toStdString();
        EXPECT_DOUBLE_EQ(feb15[0], 0);
        ASSERT_EQ(mar15.size(), 3u) << LineWith(text, "Mar-15").toStdString();
        EXPECT_GT(mar15[0], 0);
        EXPECT_DOUBLE_EQ(Figures(text, "Jun-15")[1], 5235.05);
        // The short year starts its own year-to-date in July 2019.
        const std::vector<double> jul19 = Figures(text, "Jul-19");
        ASSERT_EQ(jul19.size(), 3u) << LineWith(text, "Jul-19").toStdString();
        EXPECT_DOUBLE_EQ(jul19[0], jul19[1]);
        const std::vector<double> dec23 = Figures(text, "Dec-23"), dec24 = Figures(text, "Dec-24");
        ASSERT_EQ(dec23.size(), 3u) << LineWith(text, "Dec-23").toStdString();
        EXPECT_DOUBLE_EQ(dec23[2], 162755.64);
        ASSERT_EQ(dec24.size(), 3u) << LineWith(text, "Dec-24").toStdString();
        EXPECT_DOUBLE_EQ(dec24[1], 17784.64);
        EXPECT_DOUBLE_EQ(dec24[2], 180540.28);
        // Each year's headings print once over its months, also where a year begins a page.
        int headingsInARow = 0, years = 0;
        for (const QString& line : text.split(u'\n')) {
            if (line.contains("Monthly Depreciation")) {
                ++headingsInARow;
                EXPECT_EQ(headingsInARow, 1) << "headings twice over one year's months";
            } else if (QRegularExpression("^\\s*Jan-\\d\\d ").match(line).hasMatch()) {
                ++years;
                headingsInARow = 0;
            } else if (QRegularExpression("^\\s*[A-Z][a-z][a-z]-\\d\\d ").match(line).hasMatch()) {
                headingsInARow = 0;
            }
        }
        EXPECT_EQ(years, 40);   // January 2015 to January 2054
        dlg->done(QDialog::Rejected);
    }

    auto dlg = Options(8, "Projection");
    ChooseAsset(*dlg, "00001");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    const QString text = Pdf(*doc, "sample-projection-00001");
    for (const char* label : {"6/2015", "6/2019", "12/2019", "12/2020", "12/2024"})
        EXPECT_FALSE(LineWith(text, label).isEmpty()) << label;
    EXPECT_TRUE(LineWith(text, "6/2020").isEmpty());
    EXPECT_TRUE(LineWith(text, "6/2024").isEmpty());
    const std::vector<double> y2024 = Figures(text, "12/2024");
    ASSERT_EQ(y2024.size(), 4u) << LineWith(text, "12/2024").toStdString();
    EXPECT_DOUBLE_EQ(y2024[0], 17784.64);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
}

} // namespace
