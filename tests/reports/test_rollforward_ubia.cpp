// The annual rollforward and the UBIA report run from the options dialog on small
// calculated companies: the rows and totals against hand figures, read back from the PDF
// text and the spreadsheet cells; acquisitions, disposals, a single partial disposal, an
// adjustment row; group subtotals; what UBIA leaves out; a run that leaves the company
// file as it was; the first pages against their approved images.
#include "support/ReportFixtureForms.h"

#include "reports/modules/uRollforwardReport.h"
#include "reports/modules/uUbiaReport.h"
#include "platform/report/Report.h"
#include "support/RenderCheck.h"

#include <QCheckBox>

#include <map>

namespace {

class Rollforward : public FormReportsTest
{
protected:
    // A calendar year from 2021, calculated to the report year 2023. Straight line over
    // five years with no convention: a fifth of the cost a year, a sixtieth a month.
    //   OLD   1/1/2021, 6,000: begins 6,000 and 2,400 (two years of 1,200), 1,200 in 2023
    //   NEW   7/1/2023, 12,000: an increase of 12,000; six months of 200 = 1,200
    //   SOLD  1/1/2021, 6,000, sold 3/31/2023: a decrease of 6,000; three months = 300;
    //         ending accumulation and net book value 0
    //   GONE  sold 12/31/2022: not listed
    //   PART  1/1/2021, 6,000 left after its one partial disposal, a share of 4,000 sold
    //         4/30/2023: the share's row decreases the cost by 4,000
    //   PART2 1/1/2021, 9,000 left after its one partial disposal in 2022: no share row
    //   ADJ   1/1/2021, 5,000, with an adjustment row for month 12 of 2023
    //   EXP   expensed: not listed
    void SetUp() override
    {
        FormReportsTest::SetUp();
        Company(2021);
        Put("OLD", {2021, 1, 1}, {{"COST_TAX", 6000.0}, {"AGROUP", "Trucks"}, {"LOCATION", "North"}});
        Put("NEW", {2023, 7, 1}, {{"COST_TAX", 12000.0}, {"AGROUP", "Trucks"}, {"LOCATION", "South"}});
        Put("SOLD", {2021, 1, 1}, {{"COST_TAX", 6000.0}, {"AGROUP", "Office"}, {"LOCATION", "North"},
                                   {"DISP_DATE", QDate(2023, 3, 31)}, {"SALE_PRICE", 1000.0}});
        Put("GONE", {2021, 1, 1}, {{"COST_TAX", 3000.0}, {"DISP_DATE", QDate(2022, 12, 31)}});
        Put("PART", {2021, 1, 1}, {{"COST_TAX", 6000.0}, {"AGROUP", "Office"}, {"LOCATION", "South"}});
        PutPartial("PART", {2023, 4, 30}, 4000, 1000);
        Put("PART2", {2021, 1, 1}, {{"COST_TAX", 9000.0}, {"AGROUP", "Office"}, {"LOCATION", "South"}});
        PutPartial("PART2", {2022, 10, 31}, 1000, 900);
        Put("ADJ", {2021, 1, 1}, {{"COST_TAX", 5000.0}, {"AGROUP", "Trucks"}, {"LOCATION", "North"}});
        Put("EXP", {2023, 2, 1}, {{"COST_TAX", 500.0}, {"EXPENSED", true}});
        Finish(2021, 2023);
        data->absCompanyDB.Execute(
            "insert into tblAdjustmentsCalc (Asset_ID, Adj_Calc_Year, Adj_Calc_Month, Book, Adj_Calc_Date, BeginingCost, "
            "Increase, EndingCost, BeginingAccum, Adj_ANNUAL, IncreaseOther, EndingAccum, EndingNBV) values "
            "('ADJ', 2023, 12, 0, '2023-12-31', 5000, 500, 5500, 2000, 1100, 250, 3100, 2400)");
    }

    std::unique_ptr<TfrmReportSetup> Ready14(int sort = 0)
    {
        auto dlg = Ready(14, "Annual Rollforward", sort);
        dlg->cboReportMonth->setCurrentIndex(3);   // the run moves it to the last month
        return dlg;
    }
};

// Asset ID, description, date, then the ten amounts.
std::vector<double> Amounts(const QString& line) { return NumbersOf(line); }

TEST_F(Rollforward, RowsAndTotalsAreTheHandFigures)
{
    EXPECT_DOUBLE_EQ(Column("OLD", "DED1_TAX"), 1200.00);
    EXPECT_DOUBLE_EQ(Column("NEW", "DED1_TAX"), 1200.00);
    auto dlg = Ready14();
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_EQ(dlg->cboReportMonth->currentIndex(), dlg->cboReportMonth->count() - 1);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "rollforward-page1"));
    const QString text = PdfOf(*doc, "rollforward");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("Annual Fixed Asset Rollforward"));
    EXPECT_TRUE(text.contains("For the Year Ended 12/31/2023"));
    EXPECT_TRUE(text.contains("Tax Book, Sort by Asset ID"));

    // Beginning cost, increase, decrease, other, ending cost, beginning accumulation, annual,
    // the accumulation taken off by a disposal, ending accumulation, net book value.
    struct Row { const char* id; std::vector<double> amounts; };
    const Row rows[] = {
        {"OLD Asset OLD", {6000, 0, 0, 0, 6000, 2400, 1200, 0, 3600, 2400}},
        {"NEW Asset NEW", {0, 12000, 0, 0, 12000, 0, 1200, 0, 1200, 10800}},
        {"SOLD Asset SOLD", {6000, 0, -6000, 0, 0, 2400, 300, -2700, 0, 0}},
        // the adjustment row replaces all eight of its figures
        {"ADJ Asset ADJ", {5000, 500, 0, 250, 5500, 2000, 1100, 0, 3100, 2400}},
    };
    for (const Row& r : rows) {
        const QString line = LineWith(text, r.id);
        ASSERT_FALSE(line.isEmpty()) << r.id << "\n" << text.toStdString();
        EXPECT_EQ(Amounts(line), r.amounts) << line.toStdString();
    }
    EXPECT_TRUE(LineWith(text, "NEW Asset NEW").contains("07/01/2023"));
    EXPECT_TRUE(LineWith(text, "GONE").isEmpty());
    EXPECT_TRUE(LineWith(text, "EXP").isEmpty());

    // PART's own row keeps its 6,000; its one partial disposal, sold in the year, has a row
    // of its own (italic) that takes its 4,000 out. PART2's share went in 2022: no row.
    QStringList partLines;
    for (const QString& l : text.split('\n'))
        if (l.startsWith("PART Asset PART"))
            partLines << l;
    ASSERT_EQ(partLines.size(), 2) << text.toStdString();
    const std::vector<double> own = Amounts(partLines[0]), share = Amounts(partLines[1]);
    EXPECT_EQ(std::vector<double>(own.begin(), own.begin() + 5), (std::vector<double>{6000, 0, 0, 0, 6000}));
    EXPECT_EQ(std::vector<double>(share.begin(), share.begin() + 5), (std::vector<double>{4000, 0, -4000, 0, 0}));
    EXPECT_DOUBLE_EQ(share[7], -(share[5] + share[6]));
    EXPECT_DOUBLE_EQ(share[8], 0.0);
    EXPECT_DOUBLE_EQ(share[9], 0.0);
    int part2 = 0;
    for (const QString& l : text.split('\n'))
        part2 += l.startsWith("PART2 Asset PART2") ? 1 : 0;
    EXPECT_EQ(part2, 1);
    QStringList italic;
    for (const rep::Page& p : doc->Pages)
        for (const rep::DrawItem& it : p.Items)
            if (it.Component == "ppDBTextRf_Asset_ID" && it.Font.italic())
                italic << it.Text;
    EXPECT_EQ(italic, QStringList{"PART"});

    // Beginning cost 5,000 + 6,000 + 6,000 + 4,000 + 9,000 + 6,000 = 36,000; increases
    // 500 + 12,000 = 12,500; decreases -4,000 - 6,000 = -10,000; other 250; ending 5,500 +
    // 12,000 + 6,000 + 9,000 + 6,000 = 38,500.
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    ASSERT_EQ(grand.size(), 10u) << LineWith(text, "Grand Total:").toStdString();
    EXPECT_DOUBLE_EQ(grand[0], 36000.00);
    EXPECT_DOUBLE_EQ(grand[1], 12500.00);
    EXPECT_DOUBLE_EQ(grand[2], -10000.00);
    EXPECT_DOUBLE_EQ(grand[3], 250.00);
    EXPECT_DOUBLE_EQ(grand[4], 38500.00);
    // The other five are the sums of the rows.
    std::vector<double> sums(10, 0.0);
    for (const QString& l : text.split('\n')) {
        if (!l.contains(" Asset "))
            continue;
        const std::vector<double> n = Amounts(l);
        if (n.size() == 10)
            for (size_t i = 0; i < 10; ++i)
                sums[i] += n[i];
    }
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(sums[i], grand[i], 0.005) << i;

    const auto cells = XlsxRows(Export(*doc, "XLSReport", "rollforward.xlsx"));
    EXPECT_EQ(XlsxAmounts(cells, "OLD", 10), (std::vector<double>{6000, 0, 0, 0, 6000, 2400, 1200, 0, 3600, 2400}));
    const std::vector<double> xgrand = XlsxNumbers(cells, "Grand Total:");
    ASSERT_EQ(xgrand.size(), 10u);
    EXPECT_DOUBLE_EQ(xgrand[0], 36000.00);
    EXPECT_DOUBLE_EQ(xgrand[4], 38500.00);
}

TEST_F(Rollforward, GroupAndLocationSubtotalsAddUp)
{
    auto dlg = Ready14(5);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "rollforward-sort5");
    const double grand = NumbersOf(LineWith(text, "Grand Total:")).at(4);
    // Ending cost: Office > North 0 (SOLD), Office > South 6,000 + 0 + 9,000,
    // Trucks > North 6,000 + 5,500, Trucks > South 12,000.
    struct Sub { const char* label; double endCost; };
    const Sub inner[] = {{"Office > North Total:", 0}, {"Office > South Total:", 15000}, {"Trucks > North Total:", 11500},
                         {"Trucks > South Total:", 12000}};
    double sum = 0;
    for (const Sub& s : inner) {
        const QString line = LineWith(text, s.label);
        ASSERT_FALSE(line.isEmpty()) << s.label << "\n" << text.toStdString();
        EXPECT_DOUBLE_EQ(NumbersOf(line).at(4), s.endCost) << line.toStdString();
        sum += NumbersOf(line).at(4);
    }
    EXPECT_DOUBLE_EQ(sum, grand);
    EXPECT_DOUBLE_EQ(NumbersOf(LineWith(text, "Office Total:")).at(4), 15000.00);
    EXPECT_DOUBLE_EQ(NumbersOf(LineWith(text, "Trucks Total:")).at(4), 23500.00);
    EXPECT_TRUE(text.contains("Trucks > North\n") || LineWith(text, "Trucks > North").trimmed() == "Trucks > North");

    // Only subtotals: no asset rows, the same subtotals.
    dlg->ckPrintOnlySubtotals->setChecked(true);
    auto sub = Run(*dlg);
    ASSERT_TRUE(sub);
    const QString t2 = sub->AllText();
    EXPECT_FALSE(t2.contains("Asset OLD"));
    EXPECT_TRUE(t2.contains("Trucks > North Total:"));
    EXPECT_TRUE(t2.contains("Grand Total:"));
}

// Projects still under construction at the year's end follow the assets, in italics, each
// as an acquisition of the year: its cost invoiced by the year's end, no depreciation.
TEST_F(Rollforward, ConstructionProjectsFollowTheAssetsAsAcquisitionsOfTheirCostToDate)
{
    tdb::Database& db = data->absCompanyDB;
    // Plant: 4,000 invoiced in 2022 and 6,000 in 2023; the 1,500 of January 2024 comes after the year.
    db.Execute("insert into tblCIP (AID, ProjectName, Started) values (1, 'Plant', '2022-03-01')");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (1, 'P-1', '2022-05-02', 4000)");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (1, 'P-2', '2023-08-01', 6000)");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (1, 'P-3', '2024-01-15', 1500)");
    // Wing: completed in 2023, no longer under construction.
    db.Execute("insert into tblCIP (AID, ProjectName, Started, Completed) values (2, 'Wing', '2022-01-10', '2023-11-30')");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (2, 'W-1', '2023-02-01', 3000)");
    // Yard: nothing invoiced by the year's end.
    db.Execute("insert into tblCIP (AID, ProjectName, Started) values (3, 'Yard', '2023-12-01')");
    db.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Cost) values (3, 'Y-1', '2024-02-01', 800)");

    auto dlg = Ready14();
    dlg->ckCIP->setChecked(true);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "rollforward-cip");
    const QString plant = LineWith(text, "Plant");
    ASSERT_FALSE(plant.isEmpty()) << text.toStdString();
    EXPECT_TRUE(plant.startsWith("{ CIP } Plant")) << plant.toStdString();
    EXPECT_EQ(Amounts(plant), (std::vector<double>{0, 10000, 0, 0, 10000, 0, 0, 0, 0, 10000})) << plant.toStdString();
    EXPECT_TRUE(LineWith(text, "Wing").isEmpty());
    EXPECT_TRUE(LineWith(text, "Yard").isEmpty());
    // After the last asset.
    for (const QString& l : text.split('\n'))
        if (l.contains(" Asset "))
            EXPECT_LT(text.indexOf(l), text.indexOf(plant)) << l.toStdString();
    QStringList italic;
    for (const rep::Page& p : doc->Pages)
        for (const rep::DrawItem& it : p.Items)
            if (it.Component == "ppDBTextRf_Asset_ID" && it.Font.italic())
                italic << it.Text;
    EXPECT_EQ(italic, QStringList({"PART", "{ CIP }"}));
    // The grand total takes the project in: increases 12,500 + 10,000, ending cost 38,500 + 10,000.
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    ASSERT_EQ(grand.size(), 10u);
    EXPECT_DOUBLE_EQ(grand[1], 22500.00);
    EXPECT_DOUBLE_EQ(grand[4], 48500.00);

    const auto cells = XlsxRows(Export(*doc, "XLSReport", "rollforward-cip.xlsx"));
    EXPECT_EQ(XlsxAmounts(cells, "{ CIP }", 10), (std::vector<double>{0, 10000, 0, 0, 10000, 0, 0, 0, 0, 10000}));
    const std::vector<double> xgrand = XlsxNumbers(cells, "Grand Total:");
    ASSERT_EQ(xgrand.size(), 10u);
    EXPECT_DOUBLE_EQ(xgrand[4], 48500.00);

    // Without the projects the report is as before.
    dlg->ckCIP->setChecked(false);
    auto without = Run(*dlg);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->AllText().contains("Plant"));
    EXPECT_DOUBLE_EQ(NumbersOf(LineWith(PdfOf(*without, "rollforward-nocip"), "Grand Total:")).at(4), 38500.00);
}

TEST_F(Rollforward, ARunLeavesEveryRowOfTheCompanyFileAsItWas)
{
    const QStringList tables = {"tblAssets", "tblClient", "tblDisposals", "tblAdjustmentsCalc"};
    QStringList before;
    for (const QString& t : tables)
        before << Dump(t);
    for (int number : {14, 16}) {
        auto dlg = Ready(number, number == 14 ? "Annual Rollforward" : "UBIA for Section 199A Limitation");
        EXPECT_TRUE(Run(*dlg));
        dlg->done(QDialog::Rejected);
    }
    QStringList after;
    for (const QString& t : tables)
        after << Dump(t);
    EXPECT_EQ(before, after);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
}

class Ubia : public FormReportsTest
{
protected:
    // A calendar year from 2021, report year 2023:
    //   U1     cost 10,000, land 2,000, 100% business:            8,000.00
    //   MIX    cost 5,000, 60% business + 20% investment use:     (60 + 20) / 100 x 5,000 = 4,000.00
    //   OLDD   placed 2011, with a deduction in 2023:             3,000.00
    //   LATER  sold in 2024, after the report year:               2,000.00
    //   AM1    class "AM"; LAND cost not above land value; OLD0 placed 2011 with no deduction;
    //   SOLD   sold in 2023; NODATE no service or acquisition date: all left out
    void SetUp() override
    {
        FormReportsTest::SetUp();
        Company(2021);
        Put("U1", {2023, 2, 1}, {{"COST_TAX", 10000.0}, {"LAND_VAL", 2000.0}, {"AGROUP", "Plant"}});
        Put("MIX", {2022, 5, 1}, {{"COST_TAX", 5000.0}, {"BUS_TAX", 60.0}, {"INV_TAX", 20.0}, {"AGROUP", "Plant"}});
        Put("OLDD", {2011, 1, 1}, {{"COST_TAX", 3000.0}, {"METHOD_TAX", "NONE"}, {"AGROUP", "Office"}});
        Put("LATER", {2021, 6, 1}, {{"COST_TAX", 2000.0}, {"DISP_DATE", QDate(2024, 2, 1)}, {"AGROUP", "Office"}});
        Put("AM1", {2023, 1, 1}, {{"TAX_CLASS", "AM"}, {"METHOD_TAX", "AMORT"}, {"LIFE_TAX", 15.0}, {"COST_TAX", 15000.0}});
        Put("LAND", {2021, 1, 1}, {{"COST_TAX", 5000.0}, {"LAND_VAL", 5000.0}});
        Put("OLD0", {2011, 1, 1}, {{"COST_TAX", 7000.0}, {"PRIOR_TAX", 7000.0}});
        Put("SOLD", {2021, 1, 1}, {{"COST_TAX", 4000.0}, {"DISP_DATE", QDate(2023, 6, 30)}});
        Put("NODATE", {2021, 1, 1}, {{"COST_TAX", 1000.0}});
        Finish(2021, 2023);
        data->absCompanyDB.Execute("update tblAssets set DED1_TAX = 100 where ASSET_ID = 'OLDD'");
        data->absCompanyDB.Execute("update tblAssets set DED1_TAX = 0, DED2_TAX = 0 where ASSET_ID = 'OLD0'");
        data->absCompanyDB.Execute("update tblAssets set SERV_DATE = NULL, Acquired = NULL where ASSET_ID = 'NODATE'");
        data->absTblAssets.Refresh();
    }
};

TEST_F(Ubia, QualifiedPropertyAndItsBasis)
{
    auto dlg = Ready(16, "UBIA for Section 199A Limitation");
    dlg->cboReportMonth->setCurrentIndex(2);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_EQ(dlg->cboReportMonth->currentIndex(), dlg->cboReportMonth->count() - 1);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "ubia-page1"));
    const QString text = PdfOf(*doc, "ubia");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("Unadjusted Basis Immediately after Acquisition (UBIA)"));
    EXPECT_TRUE(text.contains("of Qualified Property for Section 199A Deduction Limitation"));
    EXPECT_TRUE(text.contains("For the Tax Year Ended: 12/31/2023"));
    EXPECT_TRUE(text.contains("Tax Book, Sort by Asset ID"));

    // Life 5.00 and the basis.
    struct Row { const char* id; double basis; };
    for (const Row& r : {Row{"U1", 8000.00}, Row{"MIX", 4000.00}, Row{"OLDD", 3000.00}, Row{"LATER", 2000.00}}) {
        const QString line = LineWith(text, QString("Asset ") + r.id);
        ASSERT_FALSE(line.isEmpty()) << r.id << "\n" << text.toStdString();
        EXPECT_EQ(NumbersOf(line), (std::vector<double>{5.00, r.basis})) << line.toStdString();
    }
    for (const char* out : {"AM1", "Asset LAND", "OLD0", "Asset SOLD", "NODATE"})
        EXPECT_TRUE(LineWith(text, out).isEmpty()) << out;
    // Sort 0: no subtotals, but one footer around all the rows.
    EXPECT_EQ(NumbersOf(LineWith(text, "Grand Total:")), (std::vector<double>{17000.00}));
    const QString total = LineWith(text, "Total:");
    EXPECT_TRUE(total.trimmed().startsWith("Total:")) << total.toStdString();
    EXPECT_EQ(NumbersOf(total), (std::vector<double>{17000.00}));

    const auto cells = XlsxRows(Export(*doc, "XLSReport", "ubia.xlsx"));
    EXPECT_EQ(XlsxAmounts(cells, "U1", 2), (std::vector<double>{5.00, 8000.00}));
    EXPECT_EQ(XlsxNumbers(cells, "Grand Total:"), (std::vector<double>{17000.00}));
}

TEST_F(Ubia, TheHeaderNamesTheTaxBookWhateverBookTheDialogLastHeld)
{
    // The book choice is off for this report; the figures are the Tax book's either way.
    for (int book : {2, 4, 0}) {
        SCOPED_TRACE(book);
        auto dlg = Ready(16, "UBIA for Section 199A Limitation");
        dlg->rgBook->SetItemIndex(book);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        const QString text = PdfOf(*doc, QString("ubia-book-%1").arg(book));
        EXPECT_TRUE(text.contains("Tax Book, Sort by Asset ID")) << text.toStdString();
        EXPECT_FALSE(text.contains("Financial Book"));
        EXPECT_FALSE(text.contains("State Book"));
        EXPECT_EQ(NumbersOf(LineWith(text, "Grand Total:")), (std::vector<double>{17000.00}));
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(Ubia, GroupSubtotals)
{
    auto dlg = Ready(16, "UBIA for Section 199A Limitation", 3);   // Group > Date
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "ubia-sort3");
    EXPECT_EQ(NumbersOf(LineWith(text, "Plant Total:")), (std::vector<double>{12000.00}));
    EXPECT_EQ(NumbersOf(LineWith(text, "Office Total:")), (std::vector<double>{5000.00}));
    EXPECT_EQ(NumbersOf(LineWith(text, "Grand Total:")), (std::vector<double>{17000.00}));
}

TEST_F(Ubia, AFiscalYearKeepsADisposalOfTheYearAfter)
{
    // July to June from 2022: the tax year ends 6/30/2024 for report year 2023; a disposal
    // in 2024 is within that year and leaves the asset out, one in 2025 keeps it.
    Company(2022, 7);
    Put("IN24", {2022, 8, 1}, {{"COST_TAX", 1000.0}, {"DISP_DATE", QDate(2024, 3, 1)}});
    Put("IN25", {2022, 8, 1}, {{"COST_TAX", 1000.0}, {"DISP_DATE", QDate(2025, 3, 1)}});
    TdmAnnualUBIA m;
    m.FillAnnualUBIA(2023, 12, 0, 0, false, false, false, "", "6/30/2024");
    EXPECT_EQ(m.TaxYearEndedText, "For the Tax Year Ended: 6/30/2024");
    QStringList ids;
    rep::TablePipeline& t = m.kbmMemTableAnnual_UBIA;
    for (t.First(); !t.Eof(); t.Next())
        ids << t.Value("Asset_ID").toString();
    EXPECT_TRUE(ids.contains("IN25"));
    EXPECT_FALSE(ids.contains("IN24"));
}

} // namespace

namespace {

class ShortYearRollforward : public FormReportsTest
{
};

// A first short year from 1/1/2023 to 6/30/2023: an asset placed in it is an increase, one
// disposed of in it a decrease; an asset of earlier years moves nothing.
TEST_F(ShortYearRollforward, PlacementsAndDisposalsOfTheShortYear)
{
    Company(2023, 1, {true, true, true, true, true, true},
            {{"SHORTYR", true}, {"SHORTYEAR", QDate(2023, 6, 30)}, {"SHORTYRST", QDate(2023, 1, 1)},
             {"SHORTYREN", QDate(2023, 6, 30)}});
    Put("OLD", {2021, 1, 1}, {{"COST_TAX", 6000.0}});
    Put("NEWS", {2023, 3, 1}, {{"COST_TAX", 2000.0}});
    Put("DSOLD", {2021, 1, 1}, {{"COST_TAX", 3000.0}, {"DISP_DATE", QDate(2023, 5, 31)}});
    TdmRollforward m;
    m.FillRollforward(2023, 12, 0, 0, false, true, false, "", TReportMonths{}, "6/30/2023", "", "");
    std::map<QString, std::vector<double>> costs;   // beginning, increase, ending
    rep::TablePipeline& t = m.kbmMemTableRf;
    for (t.First(); !t.Eof(); t.Next())
        costs[t.Value("Asset_ID").toString()] = {t.Value("BegCost").toDouble(),
                                                 t.Value("IncDec").toDouble() + t.Value("DecCost").toDouble(),
                                                 t.Value("EndCost").toDouble()};
    EXPECT_EQ(costs["OLD"], (std::vector<double>{6000, 0, 6000}));
    EXPECT_EQ(costs["NEWS"], (std::vector<double>{0, 2000, 2000}));
    EXPECT_EQ(costs["DSOLD"], (std::vector<double>{3000, -3000, 0}));
    const QString text = m.BuildLayout().Render()->AllText();
    EXPECT_TRUE(text.contains("For the Year Ended 6/30/2023"));
}

} // namespace
