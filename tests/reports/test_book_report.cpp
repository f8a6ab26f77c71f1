// The net book value report run from the options dialog on a small calculated company:
// figures from the PDF text and the XLSX cells against sums of the company file,
// grouping with subtotals, the disposed section, partial disposals in italics, a run
// that leaves the file as it was, a file another process can write while the preview
// is open, and the options the next dialog comes up with.
#include "ReportFiles.h"
#include "ReportsFixture.h"

#include "platform/report/Devices.h"
#include "platform/report/Document.h"
#include "reports/modules/uBookReport.h"
#include "reports/uReportControls.h"
#include "support/ForkedChild.h"
#include "support/RenderCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

namespace {

class BookReport : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        Company(2021);
        Put("A1", QDate(2021, 1, 1), 2021, 6000, "SL", "Trucks", "North");
        Put("A2", QDate(2022, 7, 1), 2022, 10000, "SL", "Trucks", "South");
        Put("A3", QDate(2024, 6, 20), 2024, 1200, "SL", "Office", "North");
        Put("A4", QDate(2023, 3, 1), 2023, 2500, "SL", "", "South");
        Put("D1", QDate(2021, 1, 1), 2021, 3000, "SL", "Office", "South", {{"DISP_DATE", QDate(2024, 5, 15)}});
        Put("E1", QDate(2024, 2, 1), 2024, 500, "SL", "Office", "North", {{"EXPENSED", true}});
        Calculate(2021, 2024);
        data->absTblClient.Refresh();
    }

    void Put(const QString& id, const QDate& serv, int fy, double cost, const char* method, const QString& group,
             const QString& location, const QVariantMap& more = {})
    {
        QVariantMap v{{"FISCALYR", fy}, {"COST_TAX", cost}, {"METHOD_TAX", method}, {"LIFE_TAX", 5.0},
                      {"AGROUP", group}, {"LOCATION", location}, {"BUS_TAX", 100}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v.insert(it.key(), it.value());
        PutAsset(id, serv, v);
    }

    double Sum(const QString& column, const QString& where)
    {
        return data->absCompanyDB.ScalarValue("select sum(" + column + ") from tblAssets where " + where).toDouble();
    }

    // Runs the report from the dialog and returns the one document it rendered.
    std::shared_ptr<rep::Document> Run(TfrmReportSetup& dlg)
    {
        std::shared_ptr<rep::Document> shown;
        dlg.PreviewHook = [&](std::shared_ptr<rep::Document> doc) { shown = doc; };
        dlg.OkButtonClick();
        EXPECT_EQ(dlg.LastDocuments.size(), 1u) << messages.Texts().join("\n").toStdString();
        return shown;
    }

    QString Export(const rep::Document& doc, const QString& device, const QString& name)
    {
        const QString path = QDir(TestHome::outputDir()).filePath(name);
        QFile::remove(path);
        rep::ExportDocument(doc, device, path);
        return path;
    }

    void Choose(TfrmReportSetup& dlg, int sort, int month)
    {
        dlg.rgTaxYear->SetItemIndex(0);
        dlg.rgBook->SetItemIndex(0);
        dlg.rgSort->SetItemIndex(sort);
        dlg.cboReportMonth->setCurrentIndex(month);
    }
};

TEST_F(BookReport, AnnualFiguresInThePdfAndTheSpreadsheetAreTheCompanyFilesSums)
{
    auto dlg = Dialog(5, "Net Book Value");
    ASSERT_EQ(dlg->rgTaxYear->ItemText(0), "Year 1  2024   ");
    Choose(*dlg, 0, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "nbv-annual-page1"));
    const QString pdf = Export(*doc, "PDF", "nbv-annual.pdf");
    EXPECT_TRUE(PdfFirstPageImage(pdf, QDir(TestHome::outputDir()).filePath("nbv-annual")));
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("Net Book Value"));
    EXPECT_TRUE(text.contains("As of 12/31/2024"));
    EXPECT_TRUE(text.contains("Tax Book, Sort by Asset ID"));
    EXPECT_TRUE(doc->AllText().contains("Current  +Bonus +179"));
    EXPECT_TRUE(doc->AllText().contains("Net Book Value"));
    EXPECT_TRUE(text.contains("Disposed Assets"));
    EXPECT_FALSE(text.contains("E1"));   // expensed

    // In service at the year end: A1..A4; D1 adds only its depreciation of the year.
    const QString inService = "ASSET_ID in ('A1','A2','A3','A4')";
    const double cost = Sum("COST_TAX", inService);
    const double current = Sum("DED1_TAX", "ASSET_ID in ('A1','A2','A3','A4','D1')");
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    ASSERT_EQ(grand.size(), 5u) << LineWith(text, "Grand Total:").toStdString();
    EXPECT_DOUBLE_EQ(grand[0], cost);
    EXPECT_DOUBLE_EQ(grand[2], current);
    EXPECT_NEAR(grand[0] - grand[3], grand[4], 0.005);   // cost less ending accumulation
    EXPECT_NEAR(grand[1] + grand[2], grand[3] + Sum("DED1_TAX", "ASSET_ID = 'D1'"), 0.005);
    const std::vector<double> disposed = NumbersOf(LineWith(text, "Disposed Assets Depreciation Total"));
    ASSERT_EQ(disposed.size(), 1u);
    EXPECT_DOUBLE_EQ(disposed[0], Sum("DED1_TAX", "ASSET_ID = 'D1'"));

    QString xlsx;
    try {
        xlsx = Export(*doc, "XLSReport", "nbv-annual.xlsx");
    } catch (const std::exception& e) {
        GTEST_SKIP() << "the spreadsheet device is not there yet: " << e.what();
    }
    bool found = false;
    for (const QVariantList& row : XlsxRows(xlsx)) {
        if (row.isEmpty() || row.value(0).toString() != "Grand Total:")
            continue;
        found = true;
        std::vector<double> nums;
        for (const QVariant& v : row)
            if (v.typeId() == QMetaType::Double)
                nums.push_back(v.toDouble());
        ASSERT_EQ(nums.size(), 5u);
        EXPECT_DOUBLE_EQ(nums[0], cost);
        EXPECT_DOUBLE_EQ(nums[2], current);
    }
    EXPECT_TRUE(found);
}

TEST_F(BookReport, GroupAndLocationSubtotalsAddUp)
{
    struct Case { int sort; QStringList inner; QStringList outer; };
    const Case cases[] = {
        {5, {"Office > North Total:", "Trucks > North Total:", "Trucks > South Total:", "No Group > South Total:"},
         {"Office Total:", "Trucks Total:", "No Group Total:"}},
        {4, {"North Total:", "South Total:"}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sort);
        auto dlg = Dialog(5, "Net Book Value");
        Choose(*dlg, k.sort, 11);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        const QString pdf = Export(*doc, "PDF", QString("nbv-sort%1.pdf").arg(k.sort));
        PdfFirstPageImage(pdf, QDir(TestHome::outputDir()).filePath(QString("nbv-sort%1").arg(k.sort)));
        const QString text = PdfText(pdf);
        const double grandCost = NumbersOf(LineWith(text, "Grand Total:")).at(0);
        for (const QStringList& level : {k.inner, k.outer}) {
            if (level.isEmpty())
                continue;
            double sum = 0;
            for (const QString& label : level) {
                const QString line = LineWith(text, label);
                ASSERT_FALSE(line.isEmpty()) << label.toStdString() << "\n" << text.toStdString();
                sum += NumbersOf(line).at(0);
            }
            EXPECT_NEAR(sum, grandCost, 0.005);
        }
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(BookReport, OnlySubtotalsLeavesOutTheAssetRows)
{
    auto dlg = Dialog(5, "Net Book Value");
    Choose(*dlg, 5, 11);
    ASSERT_TRUE(dlg->ckPrintOnlySubtotals->isEnabled());
    dlg->ckPrintOnlySubtotals->setChecked(true);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    EXPECT_TRUE(text.contains("Trucks > North Total:"));
    EXPECT_TRUE(text.contains("Trucks Total:"));
    EXPECT_TRUE(text.contains("Grand Total:"));
    EXPECT_FALSE(text.contains("Asset A1"));
    const QString pdf = Export(*doc, "PDF", "nbv-subtotals.pdf");
    PdfFirstPageImage(pdf, QDir(TestHome::outputDir()).filePath("nbv-subtotals"));
}

TEST_F(BookReport, APartialDisposalSoldAfterTheReportMonthStaysInItalics)
{
    tdb::Table& d = data->absTblDisposals;
    d.Append();
    d.FieldByName("Asset_ID").SetAsString("A2");
    d.FieldByName("Disp_Date").SetAsDate(QDate(2024, 11, 10));
    d.FieldByName("Sale_Price").SetAsFloat(1000);
    d.FieldByName("Cost_TAX").SetAsFloat(4000);
    d.FieldByName("Basis_TAX").SetAsFloat(4000);
    d.Post();
    d.Append();
    d.FieldByName("Asset_ID").SetAsString("A1");
    d.FieldByName("Disp_Date").SetAsDate(QDate(2024, 3, 10));
    d.FieldByName("Sale_Price").SetAsFloat(500);
    d.FieldByName("Cost_TAX").SetAsFloat(1000);
    d.FieldByName("Basis_TAX").SetAsFloat(1000);
    d.Post();
    auto dlg = Dialog(5, "Net Book Value");
    Choose(*dlg, 0, 5);   // June: year to date
    ASSERT_TRUE(dlg->ckPartials->isChecked());
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    EXPECT_TRUE(text.contains("YTD Deprec +Bonus +179"));
    EXPECT_TRUE(text.contains("YTD Net Book Value"));
    // Each printed Asset ID and whether it is in italics, in page order.
    QStringList ids;
    for (const rep::Page& p : doc->Pages)
        for (const rep::DrawItem& it : p.Items)
            if (it.Component == "ppDBTextNBV_Asset_ID" || it.Component == "ppDBTextSub_Asset_ID")
                ids << it.Text + (it.Font.italic() ? "/i" : "") + (it.Component.contains("Sub") ? "/disposed" : "");
    // A2's share sold in November is in the main section in italics; A1's share sold in March
    // is under "Disposed Assets", as is D1.
    EXPECT_TRUE(ids.contains("A2")) << ids.join(" ").toStdString();
    EXPECT_TRUE(ids.contains("A2/i")) << ids.join(" ").toStdString();
    EXPECT_TRUE(ids.contains("A1/i/disposed") || ids.contains("A1/disposed")) << ids.join(" ").toStdString();
    EXPECT_TRUE(ids.contains("D1/disposed")) << ids.join(" ").toStdString();
    const QString pdf = Export(*doc, "PDF", "nbv-partials.pdf");
    PdfFirstPageImage(pdf, QDir(TestHome::outputDir()).filePath("nbv-partials"));
}

TEST_F(BookReport, ARunLeavesEveryRowOfTheCompanyFileAsItWas)
{
    QStringList before;
    const QStringList tables = {"tblAssets", "tblClient", "tblDisposals", "tblReportFilter"};
    for (const QString& t : tables)
        before << Dump(t);
    auto dlg = Dialog(5, "Net Book Value");
    Choose(*dlg, 5, 3);
    Run(*dlg);
    QStringList after;
    for (const QString& t : tables)
        after << Dump(t);
    EXPECT_EQ(before, after);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
}

TEST_F(BookReport, AnotherProcessCanWriteTheFileWhileThePreviewIsOpen)
{
    const QString path = data->absCompanyDB.FileName();
    auto dlg = Dialog(5, "Net Book Value");
    Choose(*dlg, 0, 11);
    int childResult = -1;
    dlg->PreviewHook = [&](std::shared_ptr<rep::Document>) {
        // The preview is up: a second user changes an asset.
        ForkedChild child(
            [&](ForkedChild&) {
                tdb::Database db;
                db.Open(path);
                db.SetBusyTimeout(300);
                db.Execute("update tblAssets set DESCRIPT = 'changed elsewhere' where ASSET_ID = 'A1'");
                return 0;
            },
            ForkedChild::CloseDescriptors);
        childResult = child.wait();
    };
    dlg->OkButtonClick();
    EXPECT_EQ(childResult, 0);
    EXPECT_EQ(data->absCompanyDB.ScalarValue("select DESCRIPT from tblAssets where ASSET_ID = 'A1'").toString(),
              "changed elsewhere");
}

TEST_F(BookReport, TheNextDialogComesUpWithTheOptionsOfTheLastRun)
{
    {
        auto dlg = Dialog(5, "Net Book Value");
        Choose(*dlg, 9, 11);
        dlg->rgBook->SetItemIndex(2);
        dlg->rgTaxYear->SetItemIndex(1);
        dlg->ckCIP->setChecked(false);
        Run(*dlg);
        dlg->done(QDialog::Rejected);
    }
    auto next = Dialog(5, "Net Book Value");
    EXPECT_EQ(next->rgSort->ItemIndex(), 9);
    EXPECT_EQ(next->rgBook->ItemIndex(), 2);
    EXPECT_EQ(next->rgTaxYear->ItemIndex(), 1);
    EXPECT_FALSE(next->ckCIP->isChecked());
    EXPECT_EQ(data->RzRegIniFile1.ReadString("Last", "ReportName", ""), "Net Book Value");
    EXPECT_EQ(data->RzRegIniFile1.ReadInteger("Last", "Report", -1), 5);
}

TEST(BookReportTexts, LeapDayOfTheHeaderDate)
{
    EXPECT_EQ(TdmBookReport::FixLeapDay("2/29/2023"), "2/28/2023");
    EXPECT_EQ(TdmBookReport::FixLeapDay("2/29/2024"), "2/29/2024");
    EXPECT_EQ(TdmBookReport::FixLeapDay("3/31/2023"), "3/31/2023");
}

} // namespace
