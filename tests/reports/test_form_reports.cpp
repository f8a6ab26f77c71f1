// The Form 4562 and Form 4797 reports run from the options dialog on a small calculated
// company: every printed line against the form builders' figures and rows and against the
// hand-computed figures, read back from the PDF text and the spreadsheet cells; the
// fiscal-year bounds handed to the Form 4797 builder; an empty year; a run that leaves
// the company file as it was; the first pages against their approved images.
#include "support/ReportFixtureForms.h"

#include "engine/AssetCalc.h"
#include "engine/uForm4562.h"
#include "reports/modules/u4562Report.h"
#include "reports/modules/u4797Report.h"
#include "support/RenderCheck.h"
#include "support/ScriptedShell.h"

namespace {

// The lines of a text from the first line that contains from.
QStringList LinesFrom(const QString& text, const QString& from)
{
    const QStringList all = text.split('\n');
    for (int i = 0; i < all.size(); ++i)
        if (all[i].contains(from))
            return all.mid(i);
    return {};
}

// The first line of lines that starts with (or, failing that, contains) what.
QString Line(const QStringList& lines, const QString& what)
{
    for (const QString& l : lines)
        if (l.trimmed().startsWith(what))
            return l;
    for (const QString& l : lines)
        if (l.contains(what))
            return l;
    return {};
}

class FormReports : public FormReportsTest
{
protected:
    // Each row of a line table must print in its block, on a line that begins with the
    // row's text and ends with its amount.
    void ExpectRowsPrinted(const QString& text, const QString& blockTitle, tdb::MemTable& table, const QString& keyField,
                           const QString& amountField)
    {
        const QStringList block = LinesFrom(text, blockTitle);
        ASSERT_FALSE(block.isEmpty()) << blockTitle.toStdString();
        for (table.First(); !table.Eof(); table.Next()) {
            const QString key = table.FieldByName(keyField).AsString().trimmed();
            const QString line = Line(block, key);
            ASSERT_FALSE(line.isEmpty()) << blockTitle.toStdString() << ": " << key.toStdString();
            EXPECT_NEAR(Last(line), table.FieldByName(amountField).AsFloat(), 0.005)
                << blockTitle.toStdString() << ": " << line.toStdString();
        }
    }
};

TEST_F(FormReports, Form4562LinesAreTheBuildersAndTheHandFigures)
{
    FormsCompany();
    // The builder's own figures and rows for the year.
    Tdm4562 m;
    m.Fill4562(2023, 12, 0, 0, false, false, false);
    const T4562& f = *m.AssetCalc()->Form4562();
    EXPECT_DOUBLE_EQ(Column("BIG", "DED1_TAX"), 586000.00);   // 2,930,000 x 20%
    EXPECT_DOUBLE_EQ(Column("B1", "DED1_TAX"), 285.80);       // 2,000 x 14.29%
    EXPECT_DOUBLE_EQ(Column("CAR", "DED1_TAX"), 7320.00);     // 8,400 held to 12,200 x 60%
    EXPECT_DOUBLE_EQ(Column("L1", "DED1_TAX"), 3400.00);      // 17,000 x 20%

    auto dlg = Ready(2, "Tax Form 4562");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "form4562-page1"));
    const QString text = PdfOf(*doc, "form4562");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("Tax Year: 2023"));
    EXPECT_TRUE(text.contains("Form 4562 Report. Depreciation and Amortization"));
    EXPECT_TRUE(text.contains("Sample Company"));
    EXPECT_TRUE(text.contains("17 -- GDS and ADS deductions for assets placed in service in tax years beginning before 2023"));
    EXPECT_TRUE(text.contains("42 - Amortization of costs that begin during your 2023 tax year"));
    EXPECT_TRUE(text.contains("43 - Amortization of costs that began before 2023"));
    EXPECT_TRUE(text.contains("Please read Form 4562 instructions"));
    EXPECT_TRUE(text.contains("Review line 15 assets to include only assets subject to section 168(f)(1) election."));
    EXPECT_TRUE(text.contains("26 - property used more than 50% in a qualified business use"));
    EXPECT_TRUE(text.contains("27 - property used 50% or less in a qualified business use"));

    // Part I: the hand figures, which are the builder's.
    struct Fig { const char* line; double hand; double builder; };
    const Fig figures[] = {
        {"2 - Total Cost of Section 179", 3023000.00, f.Line2Value.ToDouble()},
        {"4 - Reduction in limitation (Line 2 - $2,890,000)", 133000.00, f.Line4Value.ToDouble()},
        {"5 - Dollar Limitation for tax year ($1,160,000 - Line 4)", 1027000.00, f.Line5Value.ToDouble()},
        {"7 - Listed Property.", 1000.00, f.Line7Value},
        {"12 - total elected cost", 21000.00, f.Line12Value},
        {"21 - Listed Property, Enter amount from line 28", 7320.00 + 3400.00, f.Line28Value},
        {"28 - Add deduction amounts.", 7320.00 + 3400.00, f.Line28Value},
        {"29 - Add section 179 elected cost.", 1000.00, f.Line27Value},
        {"22 - Total. Add deductions on Line 12, 14-17, 19-21", -1, f.Line22Value},
        {"44 - Total.", -1, f.Line42Value},
    };
    for (const Fig& k : figures) {
        SCOPED_TRACE(k.line);
        const QString line = LineWith(text, k.line);
        ASSERT_FALSE(line.isEmpty()) << text.toStdString();
        EXPECT_NEAR(Last(line), k.builder, 0.005) << line.toStdString();
        if (k.hand >= 0) {
            EXPECT_NEAR(Last(line), k.hand, 0.005) << line.toStdString();
        }
    }
    EXPECT_TRUE(LineWith(text, "2 - Total Cost").contains("$3,023,000.00"));

    // Every row of every line table, in its block.
    ExpectRowsPrinted(text, "PART I - Election To Expense", m.kbmMemSub1.Table, "Descript", "sec179Tax");
    ExpectRowsPrinted(text, "14 - Special Depreciation allowance", m.kbmMemSub2.Table, "Description", "Deduction");
    ExpectRowsPrinted(text, "15 - Property subject to section 168(f)", m.kbmMemSub3.Table, "Description", "Deduction");
    ExpectRowsPrinted(text, "16 - ACRS and other depreciation", m.kbmMemSub4.Table, "Description", "Deduction");
    ExpectRowsPrinted(text, "17 -- GDS and ADS", m.kbmMemSub5.Table, "Description", "Deduction");
    ExpectRowsPrinted(text, "Line 19 - Section B", m.kbmMemSub6.Table, "Description", "Deduction");
    ExpectRowsPrinted(text, "Line 20 - Section C", m.kbmMemSub7.Table, "Description", "Deduction");
    ExpectRowsPrinted(text, "26 - property used more than 50%", m.kbmMemSub10.Table, "Description", "Sec179");
    ExpectRowsPrinted(text, "27 - property used 50% or less", m.kbmMemSub13.Table, "Description", "Deduction");

    // The rows and totals computed by hand.
    const QStringList part1 = LinesFrom(text, "PART I - Election To Expense");
    EXPECT_EQ(NumbersOf(Line(part1, "Asset BIG")), (std::vector<double>{2950000.00, 20000.00}));
    EXPECT_EQ(NumbersOf(Line(part1, "Total:")), (std::vector<double>{20000.00}));
    const QStringList l14 = LinesFrom(text, "14 - Special Depreciation allowance");
    EXPECT_NEAR(Last(Line(l14, "Asset B1")), 8000.00, 0.005);   // 80% of 10,000
    EXPECT_NEAR(Last(Line(l14, "Total:")), 8000.00, 0.005);
    const QStringList l19 = LinesFrom(text, "Line 19 - Section B");
    EXPECT_NEAR(Last(Line(l19, "Asset BIG")), 586000.00, 0.005);
    EXPECT_NEAR(Last(Line(l19, "Asset B1")), 285.80, 0.005);
    // Basis 2,930,000 + 2,000 and deduction 586,000 + 285.80, one group per recovery class.
    EXPECT_EQ(NumbersOf(Line(l19, "Total:")), (std::vector<double>{2932000.00, 586285.80}));
    EXPECT_DOUBLE_EQ(f.Line19Total, 586285.80);
    const QString cls5 = m.AssetCalc()->LookUpTaxClass("05M").trimmed(), cls7 = m.AssetCalc()->LookUpTaxClass("07M").trimmed();
    EXPECT_FALSE(Line(l19, cls5).isEmpty()) << cls5.toStdString();
    EXPECT_FALSE(Line(l19, cls7).isEmpty()) << cls7.toStdString();
    const QStringList l26 = LinesFrom(text, "26 - property used more than 50%");
    EXPECT_NEAR(NumbersOf(Line(l26, "CAR Asset CAR")).at(4), 7320.00, 0.005);   // use, cost, basis, life, deduction
    EXPECT_EQ(NumbersOf(Line(l26, "Total:")), (std::vector<double>{10720.00, 1000.00}));

    // The spreadsheet carries the same figures as numbers.
    const auto rows = XlsxRows(Export(*doc, "XLSReport", "form4562.xlsx"));
    ASSERT_FALSE(rows.empty());
    const std::vector<double> line2 = XlsxNumbers(rows, "2 - Total Cost");
    ASSERT_FALSE(line2.empty());
    EXPECT_DOUBLE_EQ(line2.back(), 3023000.00);
    EXPECT_EQ(XlsxNumbers(rows, "Asset BIG"), (std::vector<double>{2950000.00, 20000.00}));
    const std::vector<double> line22 = XlsxNumbers(rows, "22 - Total.");
    ASSERT_FALSE(line22.empty());
    EXPECT_NEAR(line22.back(), f.Line22Value, 0.005);
}

TEST_F(FormReports, Form4797PartsAreTheBuildersRowsAndTheHandFigures)
{
    FormsCompany();
    Tdm4797 m;
    m.Fill4797(2023, 12, 0, 0, "", false, false, false);
    EXPECT_EQ(m.StartDateReport, "1/1/2023");
    EXPECT_EQ(m.EndDateReportReal, "12/31/2023");

    auto dlg = Ready(18, "Tax Form 4797");
    dlg->cboPreparer->setCurrentIndex(-1);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "form4797-page1"));
    const QString text = PdfOf(*doc, "form4797");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("Tax Year: 2023"));
    EXPECT_TRUE(text.contains("Form 4797 Report, Sales of Business Property"));

    // Every row of the printed parts, in its block, with its last amount.
    ExpectRowsPrinted(text, "Part I - Sales or Exchanges", m.Sub(1).Table, "Descript", "DisposalGainTax");
    ExpectRowsPrinted(text, "Part II - Ordinary Gains and Losses", m.Sub(2).Table, "Descript", "DisposalGainTax");
    ExpectRowsPrinted(text, "24 Total gain", m.Sub(4).Table, "Descript", "DisposalGainTax");

    // Part I: losses on property held more than a year, the share of PART among them.
    const QStringList p1 = LinesFrom(text, "Part I - Sales or Exchanges");
    // (d) 1,000, (e) 2,700, (f) 6,000, (g) 1,000 + 2,700 - 6,000 = -2,300.
    EXPECT_EQ(NumbersOf(Line(p1, "Asset LOSS")), (std::vector<double>{1000.00, 2700.00, 6000.00, -2300.00}));
    EXPECT_TRUE(Line(p1, "Asset LOSS").contains("01/01/2021"));
    EXPECT_TRUE(Line(p1, "Asset LOSS").contains("03/31/2023"));
    EXPECT_FALSE(Line(p1, "Asset PART").isEmpty());
    EXPECT_EQ(m.Sub(1).Table.RecordCount(), 2);
    // Part II: held a year or less: 3,500 + 300 - 3,000 = 800.
    const QStringList p2 = LinesFrom(text, "Part II - Ordinary Gains and Losses");
    EXPECT_EQ(NumbersOf(Line(p2, "Asset SHORT")), (std::vector<double>{3500.00, 300.00, 3000.00, 800.00}));
    EXPECT_EQ(NumbersOf(Line(p2, "Total:")), (std::vector<double>{3500.00, 300.00, 3000.00, 800.00}));
    // Part III, lines 20 to 24: section 1245 and 1250 gains.
    //   G1245: 7,000; 10,000 + 200; 2,000 + 4,928 = 6,928; 10,200 - 6,928 = 3,272; 3,728
    //   Z1250: 9,000; 12,000; 3,000; 9,000; 0
    const QStringList p3 = LinesFrom(text, "24 Total gain");
    EXPECT_EQ(NumbersOf(Line(p3, "Asset G1245")), (std::vector<double>{7000.00, 10200.00, 6928.00, 3272.00, 3728.00}));
    EXPECT_EQ(NumbersOf(Line(p3, "Asset Z1250")), (std::vector<double>{9000.00, 12000.00, 3000.00, 9000.00, 0.00}));
    EXPECT_EQ(NumbersOf(Line(p3, "Total:")), (std::vector<double>{16000.00, 22200.00, 9928.00, 12272.00, 3728.00}));
    const QStringList p19 = LinesFrom(text, "19 (a) Description of section 1245");
    EXPECT_TRUE(Line(p19, "Asset G1245").contains("01/15/2021"));
    EXPECT_TRUE(Line(p19, "Asset G1245").contains("06/30/2023"));
    // No casualty, like-kind or installment disposals: headings and zero totals.
    for (const char* t : {"Casualty & Theft: description of property", "Like-Kind Exchanges: description of property",
                          "Installment Sales: description of property"}) {
        const QStringList b = LinesFrom(text, t);
        ASSERT_FALSE(b.isEmpty()) << t;
        EXPECT_FALSE(NumbersOf(Line(b, "Total:")).empty()) << t;
        for (double v : NumbersOf(Line(b, "Total:")))
            EXPECT_DOUBLE_EQ(v, 0.0) << t;
    }
    // No preparer chosen: no "Prepared by:" line.
    EXPECT_FALSE(text.contains("Prepared by:"));

    const auto rows = XlsxRows(Export(*doc, "XLSReport", "form4797.xlsx"));
    EXPECT_EQ(XlsxAmounts(rows, "Asset SHORT", 4), (std::vector<double>{3500.00, 300.00, 3000.00, 800.00}));
    // G1245's first row is line 19's: its two dates, as date cells.
    const std::vector<double> g = XlsxNumbers(rows, "Asset G1245");
    EXPECT_EQ(g, (std::vector<double>{double(QDate(1899, 12, 30).daysTo(QDate(2021, 1, 15))),
                                      double(QDate(1899, 12, 30).daysTo(QDate(2023, 6, 30)))}));
}

// The gain kept on the asset row counts the expense of sale, as the form does: G1245 sold
// for 7,000 with 200 of sale expense: 7,000 - (10,000 + 200 - 2,000 - 4,928) = 3,728.
TEST_F(FormReports, TheAssetsStoredGainIsTheFormsGain)
{
    FormsCompany();
    Tdm4797 m;
    m.Fill4797(2023, 12, 0, 0, "", false, false, false);
    tdb::MemTable& p3 = m.Sub(4).Table;
    double formGain = -1;
    for (p3.First(); !p3.Eof(); p3.Next())
        if (p3.FieldByName("Asset_ID").AsString() == "G1245")
            formGain = p3.FieldByName("DisposalGainTax").AsFloat();
    EXPECT_DOUBLE_EQ(formGain, 3728.00);
    EXPECT_DOUBLE_EQ(Column("G1245", "Gain_TAX"), 3728.00);
    // Without an expense of sale the two agree as before: 1,000 - (6,000 - 2,700).
    EXPECT_DOUBLE_EQ(Column("LOSS", "Gain_TAX"), -2300.00);
}

// A disposal of the year that no part of the form takes is named at the end of the report
// with the reason; with every disposal placed there is no such list.
TEST_F(FormReports, Form4797NamesTheDisposalsItCannotPlace)
{
    FormsCompany();
    {
        Tdm4797 m;
        m.Fill4797(2023, 12, 0, 0, "", false, false, false);
        EXPECT_EQ(m.kbmMemUnplaced.Table.RecordCount(), 0);
        EXPECT_FALSE(m.BuildLayout().Render()->AllText().contains("Disposals Not Placed on This Form"));
    }
    data->absCompanyDB.Execute("update tblAssets set TaxDisposalType = NULL where ASSET_ID = 'LOSS'");
    data->absCompanyDB.Execute("update tblAssets set TaxPropertyType = '', TaxDisposalType = '' where ASSET_ID = 'SHORT'");
    data->absCompanyDB.Execute("update tblAssets set TaxPropertyType = 'OT12451250' where ASSET_ID = 'PART'");
    data->absTblAssets.Refresh();
    Tdm4797 m;
    m.Fill4797(2023, 12, 0, 0, "", false, false, false);
    struct Want { const char* id; QDate sold; const char* reason; };
    const Want wants[] = {
        {"LOSS", {2023, 3, 31}, "No Tax Disposal Type"},
        {"PART", {2023, 4, 30}, "Not Section 1245 or 1250 property"},
        {"SHORT", {2023, 6, 30}, "No Tax Property Type or Tax Disposal Type"},
    };
    tdb::MemTable& u = m.kbmMemUnplaced.Table;
    ASSERT_EQ(u.RecordCount(), 3);
    for (const Want& k : wants) {
        SCOPED_TRACE(k.id);
        bool found = false;
        for (u.First(); !u.Eof(); u.Next()) {
            if (u.FieldByName("Asset_ID").AsString() != k.id)
                continue;
            found = true;
            EXPECT_EQ(u.FieldByName("Date_Sold").AsDate(), k.sold);
            EXPECT_EQ(u.FieldByName("Reason").AsString(), k.reason);
        }
        EXPECT_TRUE(found);
    }
    // None of them is on the form's parts; the classified sales still are.
    EXPECT_EQ(m.Sub(1).Table.RecordCount(), 0);
    EXPECT_EQ(m.Sub(2).Table.RecordCount(), 0);
    EXPECT_EQ(m.Sub(4).Table.RecordCount(), 2);

    auto dlg = Ready(18, "Tax Form 4797");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "form4797-unplaced");
    const QStringList block = LinesFrom(text, "Disposals Not Placed on This Form");
    ASSERT_FALSE(block.isEmpty()) << text.toStdString();
    for (const Want& k : wants) {
        const QString line = Line(block, k.id);
        EXPECT_TRUE(line.contains("Asset " + QString(k.id)) && line.contains(k.reason) &&
                    line.contains(k.sold.toString("MM/dd/yyyy")))
            << line.toStdString();
    }
}

// The preparer typed or chosen in the dialog heads Form 4562, as it heads the other reports.
TEST_F(FormReports, Form4562PrintsThePreparerOfTheDialog)
{
    FormsCompany();
    auto dlg = Ready(2, "Tax Form 4562");
    dlg->cboPreparer->setEditText("Chris Preparer");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->AllText().contains("Prepared by: Chris Preparer")) << doc->AllText().toStdString();
}

TEST_F(FormReports, Form4797HoldingPeriodBoundsOfAJulyYear)
{
    struct Case { QDate start, end; int year; const char* from; const char* to; };
    const Case cases[] = {
        {{2022, 7, 1}, {2023, 6, 30}, 2022, "7/1/2022", "6/30/2023"},
        {{2022, 1, 1}, {2022, 12, 31}, 2022, "1/1/2022", "12/31/2022"},
        {{2022, 2, 1}, {2023, 1, 31}, 2022, "2/1/2022", "1/31/2023"},
    };
    for (const Case& k : cases) {
        QString s, e;
        Tdm4797::FiscalBounds(k.start, k.end, k.year, s, e);
        EXPECT_EQ(s, k.from);
        EXPECT_EQ(e, k.to);
    }

    // A July-to-June company: the disposals on the first and the last day of the fiscal
    // year 2022 are listed, those a day outside it are not.
    Company(2022, 7);
    const QVariantMap sale = {{"TaxPropertyType", "1245"}, {"TaxDisposalType", "Sale"}, {"COST_TAX", 1000.0},
                              {"SALE_PRICE", 1500.0}};
    auto sold = [&](const char* id, const QDate& d) {
        QVariantMap v = sale;
        v["DISP_DATE"] = d;
        Put(id, {2019, 7, 1}, v);
    };
    sold("FIRST", {2022, 7, 1});
    sold("LAST", {2023, 6, 30});
    sold("BEFORE", {2022, 6, 30});
    sold("AFTER", {2023, 7, 1});
    Tdm4797 m;
    m.Fill4797(2022, 12, 0, 0, "Pat Preparer", false, false, false);
    EXPECT_EQ(m.StartDateReport, "7/1/2022");
    EXPECT_EQ(m.EndDateReportReal, "6/30/2023");
    QStringList ids;
    tdb::MemTable& p3 = m.Sub(4).Table;
    for (p3.First(); !p3.Eof(); p3.Next())
        ids << p3.FieldByName("Asset_ID").AsString();
    EXPECT_EQ(ids, (QStringList{"FIRST", "LAST"}));
    auto doc = m.BuildLayout().Render();
    EXPECT_TRUE(doc->AllText().contains("Prepared by: Pat Preparer"));
}

TEST_F(FormReports, AYearWithoutSection179PropertyOrDisposals)
{
    Company(2021);
    Put("SL1", {2021, 1, 1}, {{"COST_TAX", 12000.0}, {"LIFE_TAX", 10.0}});
    Finish(2021, 2023);
    Tdm4562 m;
    m.Fill4562(2023, 12, 0, 0, false, false, false);
    const QString t4562 = m.BuildLayout().Render()->AllText();
    EXPECT_TRUE(LineWith(t4562, "2 - Total Cost").contains("$0.00")) << LineWith(t4562, "2 - Total Cost").toStdString();
    EXPECT_TRUE(LineWith(t4562, "4 - Reduction").contains("$0.00"));
    EXPECT_EQ(NumbersOf(Line(LinesFrom(t4562, "PART I - Election"), "Total:")), (std::vector<double>{0.0}));
    // The straight-line asset on line 16: 12,000 / 10.
    EXPECT_NEAR(Last(Line(LinesFrom(t4562, "16 - ACRS"), "SL1 Asset SL1")), 1200.00, 0.005);

    Tdm4797 f;
    f.Fill4797(2023, 12, 0, 0, "", false, false, false);
    const QString t4797 = f.BuildLayout().Render()->AllText();
    for (const char* title : {"Part I - Sales or Exchanges", "Part II - Ordinary Gains and Losses", "24 Total gain",
                              "Casualty & Theft", "Like-Kind Exchanges", "Installment Sales"}) {
        const QStringList b = LinesFrom(t4797, title);
        ASSERT_FALSE(b.isEmpty()) << title;
        for (double v : NumbersOf(Line(b, "Total:")))
            EXPECT_DOUBLE_EQ(v, 0.0) << title;
    }
    EXPECT_TRUE(t4797.contains("19 (a) Description of section 1245 and 1250 property"));
}

// A first short year that is the report year: line 2 takes the cost of the property placed in
// the short year (not the one placed after it) and the lines the short year's deductions.
TEST_F(FormReports, AShortYearTakesItsOwnTotalsAndDeductions)
{
    Company(2023, 1, {true, true, true, true, true, true},
            {{"SHORTYR", true}, {"SHORTYEAR", QDate(2023, 6, 30)}, {"SHORTYRST", QDate(2023, 1, 1)},
             {"SHORTYREN", QDate(2023, 6, 30)}});
    Put("SL1", {2021, 1, 1}, {{"COST_TAX", 12000.0}, {"LIFE_TAX", 10.0}});
    data->absCompanyDB.Execute("update tblAssets set DED1_TAX = 1200, SYDED_TAX = 600 where ASSET_ID = 'SL1'");
    Put("BIG", {2023, 2, 1}, {{"COST_TAX", 3000000.0}, {"LIFE_TAX", 10.0}});
    Put("LATE", {2023, 8, 1}, {{"COST_TAX", 10000.0}, {"LIFE_TAX", 10.0}});
    data->absCompanyDB.Execute("update tblClient set YEAR1 = 2023, COSTTOTAL1 = 10000, SYCOSTTOT = 3000000");
    data->absTblAssets.Refresh();
    data->absTblClient.Refresh();
    Tdm4562 m;
    m.Fill4562(2023, 12, 0, 0, false, true, false);
    const QString text = m.BuildLayout().Render()->AllText();
    // 3,000,000 - 2,890,000 = 110,000 of reduction; the six months of 12,000 / 10 = 600.
    EXPECT_NEAR(Last(LineWith(text, "2 - Total Cost")), 3000000.00, 0.005);
    EXPECT_NEAR(Last(LineWith(text, "4 - Reduction")), 110000.00, 0.005);
    EXPECT_NEAR(Last(Line(LinesFrom(text, "16 - ACRS"), "SL1 Asset SL1")), 600.00, 0.005);
}

// Line 2 leaves out expensed property, also one placed and sold in the year, and keeps the
// year's Section 179 property: 10,000, not 10,000 less the expensed 2,000.
TEST_F(FormReports, Line2LeavesOutExpensedPropertySoldInTheYear)
{
    Company(2021);
    const QVariantMap m5 = {{"TAX_CLASS", "05M"}, {"METHOD_TAX", "200DB"}, {"CONVID_TAX", "HY"}, {"TABLES", true}};
    QVariantMap s179 = m5;
    s179.insert({{"COST_TAX", 10000.0}, {"SEC179TAX", 10000.0}, {"BASIS_TAX", 0.0}});
    Put("S179", {2023, 2, 1}, s179);
    QVariantMap tools = m5;
    tools.insert({{"COST_TAX", 2000.0}, {"EXPENSED", true}, {"DISP_DATE", QDate(2023, 6, 30)}, {"SALE_PRICE", 100.0}});
    Put("TOOLS", {2023, 2, 1}, tools);
    Finish(2021, 2023);
    Tdm4562 m;
    m.Fill4562(2023, 12, 0, 0, false, false, false);
    const QString text = m.BuildLayout().Render()->AllText();
    EXPECT_NEAR(Last(LineWith(text, "2 - Total Cost")), 10000.00, 0.005) << text.toStdString();
}

TEST_F(FormReports, ARunLeavesEveryRowOfTheCompanyFileAsItWas)
{
    FormsCompany();
    const QStringList tables = {"tblAssets", "tblClient", "tblDisposals"};
    QStringList before;
    for (const QString& t : tables)
        before << Dump(t);
    for (auto [number, name] : {std::pair{2, "Tax Form 4562"}, std::pair{18, "Tax Form 4797"}}) {
        auto dlg = Ready(number, name);
        EXPECT_TRUE(Run(*dlg));
        dlg->done(QDialog::Rejected);
    }
    QStringList after;
    for (const QString& t : tables)
        after << Dump(t);
    EXPECT_EQ(before, after);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
}

} // namespace

namespace {

// The shipped sample company: each of the four reports runs from the dialog, renders its
// pages and shows no message.
TEST_F(FormReports, EachReportRunsOnTheSampleCompany)
{
    OpenShippedSample();
    if (HasFatalFailure())
        return;
    const std::pair<int, const char*> reports[] = {{2, "Tax Form 4562"},
                                                   {18, "Tax Form 4797"},
                                                   {14, "Annual Rollforward"},
                                                   {16, "UBIA for Section 199A Limitation"}};
    for (const auto& [number, name] : reports) {
        SCOPED_TRACE(name);
        messages.Clear();
        auto dlg = Ready(number, name, 5);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        EXPECT_GE(doc->PageCount(), 1);
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
        PdfOf(*doc, QString("sample-%1").arg(number));
        dlg->done(QDialog::Rejected);
    }
}

} // namespace

namespace {

// The sample calculated for 2024: its two sales are on Form 4797, the share of 00008 with
// its own accumulated depreciation, so that (d) + (e) - (f) is the (g) printed.
TEST_F(FormReports, TheSamplesSalesAreOnForm4797)
{
    OpenShippedSample();
    if (HasFatalFailure())
        return;
    ScriptedShell shell;
    ASSERT_NO_FATAL_FAILURE(CalculateSample2024());

    auto dlg = Ready(18, "Tax Form 4797");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "sample-4797-sales");
    // Four laptops bought 11/6/2023 and sold 8/15/2024, held a year or less (Part II):
    // 2,400 + 1,610 (280 before 2024, 1,330 in it) - 5,600 = -1,590.
    const QStringList p2 = LinesFrom(text, "Part II - Ordinary Gains and Losses");
    ASSERT_FALSE(Line(p2, "Laptops (12)").isEmpty()) << text.toStdString();
    // The part's one row: its total line carries the same figures on one line.
    const QString laptops = Line(p2, "Total:");
    const std::vector<double> n = NumbersOf(laptops);
    ASSERT_GE(n.size(), 4u) << laptops.toStdString();
    EXPECT_NEAR(n[n.size() - 4], 2400.00, 0.005);
    EXPECT_NEAR(n[n.size() - 3], 1610.00, 0.005);
    EXPECT_NEAR(n[n.size() - 2], 5600.00, 0.005);
    EXPECT_NEAR(n[n.size() - 1], -1590.00, 0.005);
    // The telephone system sold outright is on the form too.
    EXPECT_TRUE(text.contains("Telephone system")) << text.toStdString();
}

} // namespace
