// The month reports run from the options dialog on a small calculated company: the
// monthly and 12-month depreciation, the depreciation journal entry, the expensed assets
// and the quarterly report. Figures are read back from the PDF text and the XLSX cells
// and compared with hand figures.
#include "support/ReportFixtureMonthly.h"
#include "platform/shell/uFolders.h"

#include "engine/AssetCalc.h"

#include "reports/modules/uQuarerlyReport.h"
#include "support/ScriptedShell.h"

#include <QRegularExpression>

namespace {

// Calendar year 2024 (first year 2023), Tax book, straight line: a month is
// basis / (life x 12), counted from the month of service.
//   M1  2/1/2024  12,000 / 5 y  = 200.00 a month, Feb..Dec 11 months = 2,200.00
//   M2  5/10/2024  6,000 / 5 y  = 100.00 a month, May..Dec  8 months =   800.00
//   M3  8/1/2024   3,600 / 3 y  = 100.00 a month, Aug..Dec  5 months =   500.00
//   M4 11/1/2024   2,400 / 2 y  = 100.00 a month, Nov..Dec  2 months =   200.00
//   S1  3/1/2024  10,000, Section 179 4,000, basis 6,000 / 5 y = 100.00 a month,
//                 Mar..Dec 10 months = 1,000.00 + 179 4,000.00 = 5,000.00
//   P1  1/1/2023  24,000 / 10 y = 200.00 a month, 2,400.00 a year
//   E1  4/1/2024     900, expensed (acquired 3/20/2024)
class MonthReports : public MonthlyReportsTest
{
protected:
    void SetUp() override
    {
        MonthlyReportsTest::SetUp();
        Company(2024);
        Put("M1", QDate(2024, 2, 1), 2024, 12000, 5, {{"AGROUP", "Trucks"}, {"LOCATION", "North"}, {"GL_EXPENSE", "6100"}, {"GL_ACCUM", "1710"}});
        Put("M2", QDate(2024, 5, 10), 2024, 6000, 5, {{"AGROUP", "Trucks"}, {"LOCATION", "South"}, {"GL_EXPENSE", "6100"}, {"GL_ACCUM", "1710"}});
        Put("M3", QDate(2024, 8, 1), 2024, 3600, 3, {{"AGROUP", "Office"}, {"LOCATION", "North"}, {"GL_EXPENSE", "6200"}, {"GL_ACCUM", "1720"}});
        Put("M4", QDate(2024, 11, 1), 2024, 2400, 2, {{"AGROUP", "Office"}, {"LOCATION", "South"}});
        Put("S1", QDate(2024, 3, 1), 2024, 10000, 5,
            {{"SEC179TAX", 4000.0}, {"BASIS_TAX", 6000.0}, {"AGROUP", "Office"}, {"LOCATION", "North"}, {"GL_EXPENSE", "6200"}, {"GL_ACCUM", "1720"}});
        Put("P1", QDate(2023, 1, 1), 2023, 24000, 10, {{"AGROUP", "Trucks"}, {"LOCATION", "North"}, {"GL_EXPENSE", "6100"}, {"GL_ACCUM", "1710"}});
        Put("E1", QDate(2024, 4, 1), 2024, 900, 5, {{"EXPENSED", true}, {"ACQUIRED", QDate(2024, 3, 20)}, {"AGROUP", "Office"}});
        Account("tblGLExpense", "6100", "Depreciation - Vehicles");
        Account("tblGLExpense", "6200", "Depreciation - Office");
        Account("tblGLAccum", "1710", "Accum. Depr. - Vehicles");
        Account("tblGLAccum", "1720", "Accum. Depr. - Office");
        Calculate(2023, 2024);
        data->absTblClient.Refresh();
    }
};

TEST_F(MonthReports, MonthlyFiguresInThePdfAndTheSpreadsheetAreTheHandFigures)
{
    auto dlg = Report(9, 0, 2);   // March 2024
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "monthly-march-page1"));
    const QString text = PdfOf(*doc, "monthly-march");
    EXPECT_TRUE(text.contains("Monthly Depreciation Expense"));
    EXPECT_TRUE(text.contains("For the Month Ended 3/31/2024")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tax Book, Sort by Asset ID"));
    EXPECT_FALSE(text.contains("E1"));
    // Cost, basis, annual, March.
    struct Row { const char* id; double cost, basis, annual, month; };
    const Row rows[] = {{"M1", 12000, 12000, 2200, 200},  {"M2", 6000, 6000, 800, 0},   {"M3", 3600, 3600, 500, 0},
                        {"M4", 2400, 2400, 200, 0},       {"S1", 10000, 6000, 5000, 4100}, {"P1", 24000, 24000, 2400, 200}};
    double cost = 0, basis = 0, annual = 0, month = 0;
    for (const Row& r : rows) {
        const std::vector<double> n = NumbersOf(LineWith(text, QString("Asset %1").arg(r.id)));
        ASSERT_EQ(n.size(), 4u) << r.id << "\n" << text.toStdString();
        EXPECT_DOUBLE_EQ(n[0], r.cost) << r.id;
        EXPECT_DOUBLE_EQ(n[1], r.basis) << r.id;
        EXPECT_DOUBLE_EQ(n[2], r.annual) << r.id;
        EXPECT_DOUBLE_EQ(n[3], r.month) << r.id;
        cost += r.cost, basis += r.basis, annual += r.annual, month += r.month;
    }
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    ASSERT_EQ(grand.size(), 4u);
    EXPECT_DOUBLE_EQ(grand[0], cost);
    EXPECT_DOUBLE_EQ(grand[1], basis);
    EXPECT_DOUBLE_EQ(grand[2], annual);   // 11,100.00
    EXPECT_DOUBLE_EQ(grand[3], month);    // 4,500.00

    const QString xlsx = Export(*doc, "XLSReport", "monthly-march.xlsx");
    EXPECT_EQ(XlsxNumbers(xlsx, "Grand Total:"), (std::vector<double>{cost, basis, annual, month}));
    EXPECT_EQ(XlsxNumbers(xlsx, "S1", 1), (std::vector<double>{10000, 6000, 5000, 4100}));
}

TEST_F(MonthReports, GroupsSubtotalAndOnlySubtotalsLeavesTheRowsOut)
{
    struct Case { int sort; bool only; QStringList labels; };
    const Case cases[] = {
        {5, false, {"Office > North Total:", "Office > South Total:", "Trucks > North Total:", "Trucks > South Total:", "Office Total:", "Trucks Total:"}},
        {4, true, {"North Total:", "South Total:"}},
        {8, false, {"6100 Total:", "6200 Total:", "No GL Expense Total:"}},
        {13, false, {"No Department Total:", "No Department > North Total:"}},
        {16, false, {"No Department Total:"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sort);
        auto dlg = Report(9, k.sort, 11);
        dlg->ckPrintOnlySubtotals->setChecked(k.only);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        const QString text = doc->AllText();
        for (const QString& l : k.labels)
            EXPECT_TRUE(text.contains(l)) << l.toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(text.contains("Asset M1"), !k.only);
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(MonthReports, TwelveMonthsAddUpToTheAnnualAmount)
{
    auto dlg = Report(11, 0, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "twelve-month-page1"));
    const QString text = PdfOf(*doc, "twelve-month");
    EXPECT_TRUE(text.contains("For the 12 Months Ending 12/31/2024")) << text.toStdString();
    EXPECT_TRUE(text.contains("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec")) << text.toStdString();
    const QString xlsx = Export(*doc, "XLSReport", "twelve-month.xlsx");
    // Each row: twelve months then the year; the months add up to the year within a cent
    // a month, and the Section 179 deduction falls in the month of service only.
    int rows = 0;
    for (const char* id : {"M1", "M2", "M3", "M4", "S1", "P1"}) {
        const std::vector<double> n = XlsxNumbers(xlsx, id, 1);
        ASSERT_EQ(n.size(), 13u) << id;
        double sum = 0;
        for (int m = 0; m < 12; ++m)
            sum += n[size_t(m)];
        EXPECT_NEAR(sum, n[12], 12 * 0.005) << id;
        ++rows;
    }
    EXPECT_EQ(rows, 6);
    const std::vector<double> s1 = XlsxNumbers(xlsx, "S1", 1);
    EXPECT_DOUBLE_EQ(s1[1], 0.0);
    EXPECT_DOUBLE_EQ(s1[2], 4100.0);   // March: 100.00 + 4,000.00
    EXPECT_DOUBLE_EQ(s1[3], 100.0);
    EXPECT_DOUBLE_EQ(s1[12], 5000.0);
    const std::vector<double> m2 = XlsxNumbers(xlsx, "M2", 1);
    EXPECT_DOUBLE_EQ(m2[3], 0.0);      // April
    EXPECT_DOUBLE_EQ(m2[4], 100.0);    // May
    const std::vector<double> grand = XlsxNumbers(xlsx, "Grand Total:");
    ASSERT_EQ(grand.size(), 13u);
    EXPECT_DOUBLE_EQ(grand[12], 11100.0);
}

// Sorted by AMT type, each type is a group of its own, named by its description: types
// that begin with the same letters (NA, NR, NL) are not run together.
TEST_F(MonthReports, TwelveMonthsByAmtTypeGroupEachType)
{
    for (auto [id, type] : {std::pair{"M1", "NA"}, std::pair{"M2", "NR"}, std::pair{"M3", "NL"}, std::pair{"M4", "PP"},
                            std::pair{"S1", "PP"}, std::pair{"P1", "PP"}})
        data->absCompanyDB.Execute("update tblAssets set AMT_TYPE = :t where ASSET_ID = :id", {{"t", type}, {"id", id}});
    data->absTblAssets.Refresh();
    data->CreateMemTables();   // the code lists with their descriptions, as the program loads them
    TAssetCalc names;
    auto dlg = Report(11, 6, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    QStringList seen;
    for (const char* code : {"NA", "NR", "NL", "PP"}) {
        const QString name = names.LookupAMT(code).trimmed();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_NE(name, QString::fromLatin1(code)) << "a description, not the code";
        // The group's heading names it whole; its footer may be cut where the January total begins.
        EXPECT_TRUE(text.split('\n').contains(name)) << name.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.split('\n').filter(QRegularExpression("^" + QRegularExpression::escape(name.left(30)) + ".*\\.\\d\\d$")).isEmpty())
            << name.toStdString();
        seen << name;
    }
    EXPECT_EQ(seen.removeDuplicates(), 0);
    // A date beside the right-aligned January amount keeps its year.
    EXPECT_TRUE(text.contains("M1 Asset M1 02/01/2024")) << text.toStdString();
    EXPECT_FALSE(text.contains("NO Total:"));
    EXPECT_FALSE(text.contains("PR Total:"));
}

TEST_F(MonthReports, TheJournalEntryBalancesByAccount)
{
    struct Case { int monthIndex, period; double total; };
    // March: 200 (M1) + 4,100 (S1) + 200 (P1); the year: 11,100.00.
    const Case cases[] = {{2, 0, 4500}, {2, 1, 11100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.period);
        auto dlg = Report(-9, 0, k.monthIndex, k.period);
        dlg->Memo->setPlainText(k.period ? "Year-end entry" : "");
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        const auto lines = Journal(*doc);
        double debit = 0, credit = 0;
        for (const auto& l : lines) {
            debit += l.Debit;
            credit += l.Credit;
        }
        EXPECT_NEAR(debit, k.total, 0.001);
        EXPECT_NEAR(credit, k.total, 0.001);
        const QString text = PdfOf(*doc, QString("journal-depreciation-%1").arg(k.period));
        EXPECT_TRUE(text.contains(k.period ? "Annual Depreciation Journal Entry" : "Monthly Depreciation Journal Entry"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Page 1 of 1")) << text.toStdString();
        EXPECT_TRUE(text.contains(k.period ? "For the Year Ended 12/31/2024" : "For the Month Ended 3/31/2024")) << text.toStdString();
        EXPECT_TRUE(text.contains("Depreciation - Vehicles"));
        EXPECT_TRUE(text.contains("Accum. Depr. - Office"));
        EXPECT_EQ(text.contains("Year-end entry"), k.period == 1);
        // M4 has no accounts and nothing in March: no line then.
        EXPECT_EQ(text.contains("Depreciation Expense, no account"), k.period == 1);
        if (k.period == 1) {
            // M4 has no accounts: 200.00 on each side for the year.
            EXPECT_TRUE(text.contains("Depreciation Expense, no account"));
            EXPECT_TRUE(text.contains("Accumulated Depreciation, no account"));
            EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "journal-depreciation-page1"));
        }
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(MonthReports, ExpensedAssetsShowNoDisposalDateWhenNotDisposed)
{
    auto dlg = Dialog(19, ReportCaption(19));
    dlg->dtEditFrom->setDate(QDate(2024, 1, 1));
    dlg->dtEditTo->setDate(QDate(2024, 12, 31));
    dlg->rgSort->SetItemIndex(3);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "expensed-page1"));
    const QString text = PdfOf(*doc, "expensed");
    EXPECT_TRUE(text.contains("1/1/2024 to 12/31/2024")) << text.toStdString();
    const QString line = LineWith(text, "Asset E1");
    // Not disposed of: the "Disposal date" column stays empty.
    EXPECT_TRUE(line.contains("04/01/2024")) << line.toStdString();
    EXPECT_FALSE(line.contains("03/20/2024")) << line.toStdString();
    EXPECT_EQ(NumbersOf(line), std::vector<double>{900.0});
    EXPECT_TRUE(text.contains("Office Total:"));
    EXPECT_EQ(NumbersOf(LineWith(text, "Grand Total:")), std::vector<double>{900.0});
    EXPECT_FALSE(text.contains("Asset M1"));
    const QString xlsx = Export(*doc, "XLSReport", "expensed.xlsx");
    EXPECT_EQ(XlsxNumbers(xlsx, "Grand Total:"), std::vector<double>{900.0});
}

TEST_F(MonthReports, QuarterlyQuartersAddUpToTheYear)
{
    auto dlg = Report(17, 0, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "quarterly-page1"));
    const QString text = PdfOf(*doc, "quarterly");
    EXPECT_TRUE(text.contains("Quarterly Depreciation Expense"));
    EXPECT_TRUE(text.contains("For the 4 Quarters Ending 12/31/2024")) << text.toStdString();
    EXPECT_TRUE(text.contains("Q1 Q2 Q3 Q4")) << text.toStdString();
    struct Row { const char* id; double q1, q2, q3, q4, year; };
    const Row rows[] = {{"M1", 400, 600, 600, 600, 2200}, {"M2", 0, 200, 300, 300, 800},
                        {"M3", 0, 0, 200, 300, 500},      {"M4", 0, 0, 0, 200, 200},
                        {"S1", 4100, 300, 300, 300, 5000}, {"P1", 600, 600, 600, 600, 2400}};
    const QString xlsx = Export(*doc, "XLSReport", "quarterly.xlsx");
    for (const Row& r : rows) {
        const std::vector<double> want{r.q1, r.q2, r.q3, r.q4, r.year};
        EXPECT_EQ(NumbersOf(LineWith(text, QString("Asset %1").arg(r.id))), want) << r.id;
        EXPECT_EQ(XlsxNumbers(xlsx, r.id, 1), want) << r.id;
    }
    EXPECT_EQ(XlsxNumbers(xlsx, "Grand Total:"), (std::vector<double>{5100, 1700, 2000, 2300, 11100}));
}

TEST_F(MonthReports, EachReportProposesItsExportFileInTheExportFolder)
{
    struct Case { int number; const char* layout; const char* file; };
    const Case cases[] = {{9, "ppTaxPosting", "Monthly Depreciation.xlsx"},
                          {11, "pp12Month", "12-Month Depreciation Expense.xlsx"},
                          {-9, "ppJEReport", "JE Report.xlsx"},
                          {17, "ppQ3Month", "Quarterly Depreciation Expense Report.xlsx"},
                          {19, "ppExpensedAssets", "Expensed Assets.xlsx"},
                          {10, "ppAssetDispositions", "Annual Disposals.xlsx"},
                          {-10, "ppJEReport", "JE Report.xlsx"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        auto dlg = Report(k.number, 0, 11);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->ReportName, k.layout);
        EXPECT_EQ(doc->Print.TextFileName, QDir(AppProps()->ExportPath).filePath(k.file));
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(MonthReports, WithoutFullyDepreciatedAssetsAnAssetWithNothingThisYearIsLeftOut)
{
    // F1 1/1/2015, 1,000 over 5 years: nothing left to take in 2024.
    Put("F1", QDate(2015, 1, 1), 2015, 1000, 5, {{"ACCUM_TAX", 1000.0}});
    for (int number : {9, 11, 17}) {
        SCOPED_TRACE(number);
        for (bool include : {true, false}) {
            auto dlg = Report(number, 0, 11);
            ASSERT_TRUE(dlg->ckInclFullyDepr->isEnabled());
            dlg->ckInclFullyDepr->setChecked(include);
            auto doc = Run(*dlg);
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->AllText().contains("Asset F1"), include);
            dlg->done(QDialog::Rejected);
        }
    }
}

TEST_F(MonthReports, ARunLeavesEveryRowOfTheCompanyFileAsItWas)
{
    const QStringList tables = {"tblAssets", "tblClient", "tblDisposals", "tblAdjustmentsCalc"};
    QStringList before;
    for (const QString& t : tables)
        before << Dump(t);
    for (int number : {9, 11, -9, 17, 19}) {
        auto dlg = Report(number, 5, 2);
        Run(*dlg);
        dlg->done(QDialog::Rejected);
    }
    QStringList after;
    for (const QString& t : tables)
        after << Dump(t);
    EXPECT_EQ(before, after);
    EXPECT_FALSE(data->absCompanyDB.InTransaction());
}

// A July-to-June year: Q1 is July to September of the report year; and a straight-line
// asset whose life ended in an earlier year shows what is left of its cost in the quarter
// of the month after its life's end.
class JulyYear : public MonthlyReportsTest
{
protected:
    void SetUp() override
    {
        MonthlyReportsTest::SetUp();
        Company(2024, 7);
        //   J1  9/1/2024  6,000 / 5 y = 100.00 a month, Sep..Jun 10 months = 1,000.00
        Put("J1", QDate(2024, 9, 1), 2024, 6000, 5);
        //   J2  2/1/2025  2,400 / 2 y = 100.00 a month, Feb..Jun 5 months = 500.00 (Q3 200, Q4 300)
        Put("J2", QDate(2025, 2, 1), 2024, 2400, 2);
        Calculate(2024, 2024);
        data->absTblClient.Refresh();
    }
};

TEST_F(JulyYear, QuarterOneIsJulyToSeptember)
{
    auto dlg = Report(17, 0, 11);
    ASSERT_EQ(dlg->cboReportMonth->itemText(0), "July");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "quarterly-july");
    EXPECT_TRUE(text.contains("For the 4 Quarters Ending 6/30/2025")) << text.toStdString();
    EXPECT_EQ(NumbersOf(LineWith(text, "Asset J1")), (std::vector<double>{100, 300, 300, 300, 1000}));
    EXPECT_EQ(NumbersOf(LineWith(text, "Asset J2")), (std::vector<double>{0, 0, 200, 300, 500}));
}

TEST_F(JulyYear, TwelveMonthHeadingsRunFromJulyToJune)
{
    auto dlg = Report(11, 0, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "twelve-month-july");
    EXPECT_TRUE(text.contains("Jul Aug Sep Oct Nov Dec Jan Feb Mar Apr May Jun")) << text.toStdString();
    // July and August before the service month, then September to June.
    EXPECT_EQ(NumbersOf(LineWith(text, "Asset J1")),
              (std::vector<double>{0, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1000}));
}

TEST_F(JulyYear, AnAssetAfterItsEndOfLifeYearShowsTheRestInTheQuarterAfterItsLifeEnded)
{
    // L1 7/1/2019, 6,000 over 4 years: its life ends 6/30/2023, in fiscal 2022, before the
    // report year. 5,000 is accumulated and 500 was prior depreciation, so 6,000 - 5,000 =
    // 1,000.00 is left; the month after the life's end is July, the first fiscal month: Q1.
    // (With one calculated year only, the calculator leaves the accumulation as stored.)
    Put("L1", QDate(2019, 7, 1), 2019, 6000, 4, {{"PRIOR_TAX", 500.0}, {"ACCUM_TAX", 5000.0}});
    data->absCompanyDB.Execute("update tblClient set CALCYR2 = CALCYR1");
    data->absTblClient.Refresh();
    auto dlg = Report(17, 0, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "quarterly-end-of-life");
    EXPECT_EQ(NumbersOf(LineWith(text, "Asset L1")), (std::vector<double>{1000, 0, 0, 0, 1000})) << text.toStdString();
}

TEST_F(JulyYear, StoredMonthAmountsReplaceTheMonthsInTheirQuarters)
{
    // J1's September (fiscal month 3) is stored as 150.00 and its year as 1,050.00.
    auto add = [&](int month, double monthly, double annual) {
        data->absCompanyDB.Execute("insert into tblAdjustmentsCalc (Asset_ID, Adj_Calc_Date, Adj_Calc_Year, Adj_Calc_Month, "
                                   "Book, Adj_Monthly, Adj_ANNUAL, Cost, Basis) values ('J1', '2024-09-30', 2024, :m, 0, "
                                   ":mo, :an, 6000, 6000)",
                                   {{"m", month}, {"mo", monthly}, {"an", annual}});
    };
    add(3, 150, 1050);
    add(12, 100, 1050);
    // The quarters are the sums of the months the 12-month report prints: September's stored
    // 150.00 in the first.
    auto months = Report(11, 0, 11);
    auto monthsDoc = Run(*months);
    ASSERT_TRUE(monthsDoc);
    const std::vector<double> m = NumbersOf(LineWith(monthsDoc->AllText(), "Asset J1"));
    ASSERT_EQ(m.size(), 13u) << monthsDoc->AllText().toStdString();
    EXPECT_DOUBLE_EQ(m[2], 150.0);
    months->done(QDialog::Rejected);
    auto dlg = Report(17, 0, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    const std::vector<double> q = NumbersOf(LineWith(text, "Asset J1"));
    ASSERT_EQ(q.size(), 5u) << text.toStdString();
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(q[k], m[3 * k] + m[3 * k + 1] + m[3 * k + 2], 0.005) << k << text.toStdString();
    EXPECT_DOUBLE_EQ(q[0], 150.0);
    EXPECT_DOUBLE_EQ(q[4], 1050.0);
}

TEST(QuarterOfFiscalMonth, Bounds)
{
    const int expected[] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 1};
    for (int m = 0; m <= 13; ++m)
        EXPECT_EQ(TdmQuarerlyTotals::QuarterOfFiscalMonth(m), expected[m]) << m;
}

} // namespace

namespace {

// The shipped sample company: every report of this family runs on it and previews.
class SampleCompany : public MonthlyReportsTest
{
protected:
    void SetUp() override
    {
        MonthlyReportsTest::SetUp();
        const QString path = home.file("Sample data.ozra");
        ASSERT_TRUE(QFile::copy(QDir(BuiltDataFolder()).filePath("Sample Data.ozra"), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        data->absTblClient.Close();
        data->absTblAssets.Close();
        OpenCompany(path);
        data->absTblDisposals.Open();
        data->absTblAdjustments.Open();
    }
};

TEST_F(SampleCompany, EveryReportRunsAndPreviews)
{
    for (int number : {9, 11, -9, 17, 19, 10, -10}) {
        SCOPED_TRACE(number);
        for (int sort : {0, 5, 13}) {
            auto dlg = Report(number, sort, 11);
            auto doc = Run(*dlg);
            ASSERT_TRUE(doc);
            EXPECT_FALSE(doc->Pages.empty());
            if (sort == 5)
                PdfOf(*doc, QString("sample-%1").arg(number));
            EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
            dlg->done(QDialog::Rejected);
            if (number < 0)
                break;   // the journal entries have no sort
        }
    }
}

} // namespace

namespace {

// The sample calculated for 2024 as a user calculates it: the months of every asset add
// up to its year to the cent, so the 12-month and quarterly totals are the year's.
TEST_F(SampleCompany, MonthsAndQuartersAddUpToTheYearToTheCent)
{
    ScriptedShell shell;
    ASSERT_NO_FATAL_FAILURE(CalculateSample2024());
    {
        auto dlg = Report(11, 0, 11);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        const QString xlsx = Export(*doc, "XLSReport", "sample-twelve-month.xlsx");
        // 00012 in its last year: 2,513.30 over January to June.
        const std::vector<double> racking = XlsxNumbers(xlsx, "00012", 1);
        ASSERT_EQ(racking.size(), 13u);
        double half = 0;
        for (int m = 0; m < 6; ++m)
            half += racking[size_t(m)];
        EXPECT_NEAR(half, 2513.30, 0.001);
        EXPECT_NEAR(racking[12], 2513.30, 0.001);
        const std::vector<double> grand = XlsxNumbers(xlsx, "Grand Total:");
        ASSERT_EQ(grand.size(), 13u);
        double months = 0;
        for (int m = 0; m < 12; ++m)
            months += grand[size_t(m)];
        EXPECT_NEAR(months, 141926.18, 0.001);
        EXPECT_NEAR(grand[12], 141926.18, 0.001);
        dlg->done(QDialog::Rejected);
    }
    auto dlg = Report(17, 0, 11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const std::vector<double> grand = XlsxNumbers(Export(*doc, "XLSReport", "sample-quarterly.xlsx"), "Grand Total:");
    ASSERT_GE(grand.size(), 4u);
    double quarters = 0;
    for (size_t q = 0; q < 4; ++q)
        quarters += grand[q];
    EXPECT_NEAR(quarters, 141926.18, 0.001);
}

// Every book of the sample calculated for 2024: in the 12-month report each asset's months
// add up to its year to the cent (the last month of the spread carries the rounding rest),
// the grand total's months add up to its year, and the December of the monthly report is
// the 12-month report's December.
TEST_F(SampleCompany, EveryBooksMonthsAddUpToTheYearInBothMonthReports)
{
    ScriptedShell shell;
    ASSERT_NO_FATAL_FAILURE(CalculateSample2024());
    const char* const names[6] = {"tax", "amt", "fin", "ace", "st", "ot"};
    for (int book = 0; book < 6; ++book) {
        SCOPED_TRACE(names[book]);
        auto dlg = Report(11, 0, 11);
        dlg->rgBook->SetItemIndex(book);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc);
        const QString xlsx = Export(*doc, "XLSReport", QString("sample-twelve-month-%1.xlsx").arg(names[book]));
        int rows = 0;
        for (const QVariantList& row : XlsxRows(xlsx)) {
            const QString id = row.value(0).toString();
            if (id.size() != 5 || !id.startsWith("000"))
                continue;
            const std::vector<double> n = XlsxNumbers(xlsx, id, 1);
            ASSERT_EQ(n.size(), 13u) << id.toStdString();
            long long cents = 0;
            for (int m = 0; m < 12; ++m) {
                EXPECT_NEAR(n[size_t(m)], Cents(n[size_t(m)]), 0.00001) << id.toStdString() << " month " << m + 1;
                cents += std::llround(n[size_t(m)] * 100);
            }
            EXPECT_EQ(cents, std::llround(n[12] * 100)) << id.toStdString();
            ++rows;
        }
        EXPECT_GT(rows, 20);
        const std::vector<double> grand = XlsxNumbers(xlsx, "Grand Total:");
        ASSERT_EQ(grand.size(), 13u);
        long long months = 0;
        for (int m = 0; m < 12; ++m)
            months += std::llround(grand[size_t(m)] * 100);
        EXPECT_EQ(months, std::llround(grand[12] * 100));
        const double december = grand[11];
        dlg->done(QDialog::Rejected);

        auto monthly = Report(9, 0, 11);
        monthly->rgBook->SetItemIndex(book);
        auto m = Run(*monthly);
        ASSERT_TRUE(m);
        const std::vector<double> total =
            XlsxNumbers(Export(*m, "XLSReport", QString("sample-monthly-december-%1.xlsx").arg(names[book])), "Grand Total:");
        ASSERT_EQ(total.size(), 4u);
        EXPECT_NEAR(total[3], december, 0.001);
        monthly->done(QDialog::Rejected);
    }
}

} // namespace

namespace {

// Calendar year 2024, straight line over 4 years: 1,500.00 a year, 125.00 a month. Both
// assets went into service on 4/1/2020, so their lives end on 3/31/2024, and both came in
// with prior depreciation.
//   LE1  prior 5,625.00 (the schedule's): 375.00 are left, the three months January to March.
//   LE2  prior 5,000.00 (short of it): 1,000.00 are left; the month after the life's end,
//        April, takes what the three months before it did not: 1,000 - 3 x 125 = 625.00.
class LifeEndYear : public MonthlyReportsTest
{
protected:
    void SetUp() override
    {
        MonthlyReportsTest::SetUp();
        Company(2024);
        Put("LE1", QDate(2020, 4, 1), 2020, 6000, 4, {{"PRIOR_TAX", 5625.0}});
        Put("LE2", QDate(2020, 4, 1), 2020, 6000, 4, {{"PRIOR_TAX", 5000.0}});
        Calculate(2024, 2024);
        data->absTblClient.Refresh();
    }
};

TEST_F(LifeEndYear, TheMonthAfterTheLifeEndsTakesWhatIsLeftOfTheYear)
{
    auto twelve = Report(11, 0, 11);
    auto doc = Run(*twelve);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "twelve-month-life-end");
    // The last thirteen numbers of a row: twelve months and the year.
    auto months = [&](const char* id) {
        const std::vector<double> n = NumbersOf(LineWith(text, QString("Asset ") + id));
        return n.size() < 13 ? n : std::vector<double>(n.end() - 13, n.end());
    };
    EXPECT_EQ(months("LE1"), (std::vector<double>{125, 125, 125, 0, 0, 0, 0, 0, 0, 0, 0, 0, 375})) << text.toStdString();
    EXPECT_EQ(months("LE2"), (std::vector<double>{125, 125, 125, 625, 0, 0, 0, 0, 0, 0, 0, 0, 1000})) << text.toStdString();

    // The monthly report of March, April and May: the month's amount is the last number.
    struct Case
    {
        int month;  // index of the month item, 0 = January
        double le1, le2;
    };
    const Case cases[] = {{2, 125, 125}, {3, 0, 625}, {4, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        auto monthly = Report(9, 0, c.month);
        auto m = Run(*monthly);
        ASSERT_TRUE(m);
        const QString t = m->AllText();
        const std::vector<double> a = NumbersOf(LineWith(t, "Asset LE1")), b = NumbersOf(LineWith(t, "Asset LE2"));
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        EXPECT_DOUBLE_EQ(a.back(), c.le1) << LineWith(t, "Asset LE1").toStdString();
        EXPECT_DOUBLE_EQ(b.back(), c.le2) << LineWith(t, "Asset LE2").toStdString();
    }
}

} // namespace
