// The partial disposals report printed from the partial disposals window: three disposals
// in date order with their totals, the costs before the disposals and what remains (0 for
// a book the company does not keep), and its spreadsheet, PDF and text exports read back.
#include "support/ReportFixtureII.h"

#include "mainwindow/sidepages/uPartialDisposal.h"
#include "platform/report/Report.h"
#include "reports/modules/uPartialDisposalsReport.h"
#include "support/AmountRowsTesting.h"

#include <QPushButton>
#include <QTextStream>

namespace {

class PartialsReport : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        // Tax, Amt and Fin kept; Ace, State and Other not.
        Company(2024, 1, {true, true, true, false, false, false});
        // 12,000.00 in each kept book; three disposals take 1,000 + 2,000 + 3,000 of each,
        // leaving 6,000.00; sales prices 500 + 1,500 + 2,000 = 4,000.00.
        Asset("A1", QDate(2023, 3, 1), 2023, 6000,
              {{"COST_AMT", 6000.0}, {"COST_FIN", 6000.0}, {"COST_ACE", 12000.0}});
        data->absCompanyDB.Execute("insert into tblDispAssetVals (Asset_ID, Cost_TAX, Cost_AMT, Cost_FIN, Cost_ACE) "
                                   "values ('A1', 12000, 12000, 12000, 12000)");
        Dispose(QDate(2024, 9, 1), 3000, 2000, "third");
        Dispose(QDate(2024, 2, 1), 1000, 500, "first");
        Dispose(QDate(2024, 5, 1), 2000, 1500, "second");
        data->absTblClient.Refresh();
    }

    void Dispose(const QDate& date, double cost, double price, const QString& notes)
    {
        data->absCompanyDB.Execute("insert into tblDisposals (Asset_ID, Disp_Date, Sale_Price, Cost_TAX, Cost_AMT, Cost_FIN, "
                                   "Notes) values ('A1', :d, :p, :c, :c, :c, :n)",
                                   {{"d", date.toString(Qt::ISODate)}, {"p", price}, {"c", cost}, {"n", notes}});
    }
};

TEST_F(PartialsReport, ThreeDisposalsInDateOrderWithTheirTotals)
{
    TdmPartialsReport m;
    m.FillPartials("a1");
    auto doc = m.BuildLayout().Render();
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "partials-page1"));
    const QString text = Pdf(*doc, "partials");
    EXPECT_TRUE(text.contains("Partial Disposals"));
    EXPECT_TRUE(text.contains("Sample Company"));
    EXPECT_LT(text.indexOf("02/01/2024"), text.indexOf("05/01/2024"));
    EXPECT_LT(text.indexOf("05/01/2024"), text.indexOf("09/01/2024"));
    EXPECT_LT(text.indexOf("first"), text.indexOf("second"));
    // Cost before the disposals and remaining: Tax, Amt, Fin, then 0 for the books not kept.
    EXPECT_EQ(Figures(text, "Cost:"), (std::vector<double>{12000, 12000, 12000, 0, 0, 0}));
    EXPECT_EQ(Figures(text, "Cost Remaining:"), (std::vector<double>{6000, 6000, 6000, 0, 0, 0}));
    EXPECT_EQ(Figures(text, "Total:"), (std::vector<double>{6000, 6000, 6000, 0, 0, 0, 4000}));
    EXPECT_TRUE(text.contains("$12000.00"));

    EXPECT_EQ(XlsxNumbers(Xlsx(*doc, "partials"), "Total:"), (std::vector<double>{6000, 6000, 6000, 0, 0, 0, 4000}));
    // The text export puts each text at its left edge.
    const QString txt = Export(*doc, "TextFile", "partials.txt");
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString plain = QTextStream(&f).readAll();
    const QString total = LineWith(plain, "Total:");
    const QString cost = LineWith(plain, "Cost Remaining:");
    EXPECT_TRUE(total.startsWith("Total:")) << total.toStdString();
    EXPECT_EQ(total.indexOf("$6000.00"), cost.indexOf("$6000.00")) << (total + "\n" + cost).toStdString();
}

TEST_F(PartialsReport, PrintedFromTheWindowsPrintButton)
{
    TfrmPartialDisposal w(*data);
    AmountRowsDriver::Open(w, "A1");
    std::vector<std::shared_ptr<rep::Document>> docs;
    {
        rep::DocumentCollector collect;
        w.btnPrint->click();
        docs = collect.Take();
    }
    ASSERT_EQ(docs.size(), 1u) << messages.Texts().join("\n").toStdString();
    EXPECT_EQ(docs[0]->ReportName, "ppPartialsReport");
    EXPECT_TRUE(docs[0]->AllText().contains("Cost Remaining:"));
    EXPECT_TRUE(rep::DeviceRegistry::Instance().IsOffered("TextFile"));
    EXPECT_TRUE(w.grab().save(OutFile("partials-window.png")));
    w.close();
}

} // namespace
