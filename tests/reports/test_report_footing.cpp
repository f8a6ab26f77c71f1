// A new company's first year, calculated with the full-year run and printed through the
// options dialog in every book: the rollforward, net book value, 12-month, quarterly and
// annual reports add across and down; an adjustment reaches the books that carry it; an
// asset bought and sold in the year; Form 4562 line 2; the UBIA report and land; the
// annual report's rate on the basis it prints; the rollforward of a mid-year month and of a
// fiscal-year company.
#include "support/ReportFixtureForms.h"

#include "platform/widgets/RadioGroup.h"
#include "reports/modules/uRollforwardReport.h"
#include "reports/uReportNames.h"

#include <QCheckBox>
#include <QRegularExpression>

#include <map>

namespace {

const char* const Books[] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// The lines of a report's text that carry amounts: an asset's row (its ID first) or a total.
struct Line
{
    QString text;
    std::vector<double> n;
    bool total;
};

std::vector<Line> AmountLines(const QString& text, const QStringList& ids)
{
    std::vector<Line> out;
    for (const QString& l : text.split('\n')) {
        const bool total = l.contains("Total:");
        bool row = false;
        for (const QString& id : ids)
            row = row || l.startsWith(id + ' ');
        if (row || total)
            out.push_back({l, NumbersOf(l), total});
    }
    return out;
}

class Footing : public FormReportsTest
{
protected:
    // One asset in all six books: per book its method, life and convention; the cost and
    // basis the same in every book.
    struct BookSpec
    {
        const char* method;
        double life;
        const char* conv;
    };
    void Put6(const QString& id, const QDate& serv, double cost, const std::array<BookSpec, 6>& books, QVariantMap more = {})
    {
        QVariantMap v{{"FISCALYR", serv.year()}, {"LIST_PROP", "N"}};
        for (int b = 0; b < 6; ++b) {
            const QString x = QLatin1String(Books[b]);
            v["COST_" + x] = cost;
            v["BASIS_" + x] = more.value("BASIS_" + x, cost);
            v["BUS_" + x] = 100.0;
            v["METHOD_" + x] = books[size_t(b)].method;
            v["LIFE_" + x] = books[size_t(b)].life;
            v["CONVID_" + x] = books[size_t(b)].conv;
        }
        for (auto it = more.begin(); it != more.end(); ++it)
            v[it.key()] = it.value();
        PutAsset(id, serv, v);
    }
    void Adjust(const QString& id, const QDate& date, double amount)
    {
        QString cols, vals;
        for (const char* b : Books) {
            cols += QString(", Adj_%1").arg(b);
            vals += QString(", %1").arg(amount, 0, 'f', 2);
        }
        data->absCompanyDB.Execute(QString("insert into tblAdjustments (Asset_ID, Adj_Date, Adj_Type%1) values (:id, :d, "
                                           "'Improvement'%2)")
                                       .arg(cols, vals),
                                   {{"id", id}, {"d", date}});
    }

    // The new 2025 company:
    //   BLDG  building 500,000 placed 5/10/2025: Tax, AMT, ACE nonresidential real property
    //         (39 years, mid-month), Fin and Other straight line 40 years, State straight line
    //         39 years, no convention; improved by 20,000 in every book on 9/1/2025
    //   MACH  machine 10,000 placed 2/1/2025, sold 11/30/2025 for 9,000: Tax and AMT 7-year
    //         MACRS, the other books straight line 12 years without convention (10 months of
    //         69.44, the rest in the last)
    //   COMP  computers 6,000 placed 3/15/2025, 5-year MACRS, Section 179 of 2,000
    //   LATHE 20,000 placed 3/1/2025, 7 years with a 40% special allowance
    //   LAND  land 100,000 placed 1/15/2025, no depreciation
    //   OLD   12,000 placed 1/1/2022, straight line 5 years in every book; a share of 3,000
    //         sold 6/30/2025 (9,000 left)
    void Company2025()
    {
        Company(2022);
        const BookSpec nrp{"NRP", 39, "MM"}, sl40{"SL", 40, ""}, sl39{"SL", 39, ""};
        Put6("BLDG", {2025, 5, 10}, 500000, {nrp, nrp, sl40, nrp, sl39, sl40}, {{"TAX_CLASS", "NR"}});
        const BookSpec m7{"200DB", 7, "HY"}, sl12{"SL", 12, ""};
        Put6("MACH", {2025, 2, 1}, 10000, {m7, m7, sl12, sl12, sl12, sl12},
             {{"TAX_CLASS", "07M"}, {"TABLES", true}, {"DISP_DATE", QDate(2025, 11, 30)}, {"SALE_PRICE", 9000.0},
              {"TaxPropertyType", "1245"}, {"TaxDisposalType", "Sale"}});
        const BookSpec m5{"200DB", 5, "HY"}, sl5{"SL", 5, ""};
        Put6("COMP", {2025, 3, 15}, 6000, {m5, m5, sl5, sl5, sl5, sl5},
             {{"TAX_CLASS", "05M"}, {"TABLES", true}, {"SEC179TAX", 2000.0}, {"BASIS_TAX", 4000.0}});
        const BookSpec sda{"40SDA", 7, "HY"}, sl7{"SL", 7, ""};
        Put6("LATHE", {2025, 3, 1}, 20000, {sda, sda, sl7, sl7, sl7, sl7}, {{"TAX_CLASS", "07M"}});
        const BookSpec none{"NONE", 0, ""};
        Put6("LAND", {2025, 1, 15}, 100000, {none, none, none, none, none, none});
        Put6("OLD", {2022, 1, 1}, 9000, {sl5, sl5, sl5, sl5, sl5, sl5}, {{"TAX_CLASS", "05M"}});
        PutPartial("OLD", {2025, 6, 30}, 3000, 1500);
        for (const char* b : Books)
            data->absCompanyDB.Execute(QString("update tblDisposals set Cost_%1 = 3000, Basis_%1 = 3000").arg(b));
        Adjust("BLDG", {2025, 9, 1}, 20000);
        CalculateFullYear(2022, 2025);
    }

    // Calculate Full Year as a user runs it: the mid-quarter question answered No.
    void CalculateFullYear(int first, int last)
    {
        for (int i = 0; i < 4; ++i)
            messages.AnswerDlg(mrNo);
        ASSERT_TRUE(data->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
        messages.Clear();
        data->absTblAssets.Refresh();
        data->absTblClient.Refresh();
    }

    // The PDF text of a report of the first tax year in a book.
    QString Printed(int number, int book, const QString& name, std::function<void(TfrmReportSetup&)> more = {})
    {
        auto dlg = Dialog(number, ReportCaption(number));
        dlg->rgTaxYear->SetItemIndex(0);
        if (dlg->rgBook->isEnabled())
            dlg->rgBook->SetItemIndex(book);
        dlg->rgSort->SetItemIndex(0);
        dlg->cboReportMonth->setCurrentIndex(dlg->cboReportMonth->count() - 1);
        if (more)
            more(*dlg);
        auto doc = Run(*dlg);
        if (!doc)
            return {};
        return PdfOf(*doc, name);
    }

    const QStringList ids{"BLDG", "MACH", "COMP", "LATHE", "LAND", "OLD"};
};

// Every book: each row and each total of the rollforward, the net book value, the 12-month,
// the quarterly and the annual report adds across, each total is the sum of its rows, and the
// year's depreciation is the same in all five.
TEST_F(Footing, EveryRowAndTotalFootsInEveryBook)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    for (int book = 0; book < 6; ++book) {
        SCOPED_TRACE(Books[book]);
        std::map<int, double> yearDepreciation;
        // Rollforward: beginning + increase + decrease + other = ending cost; beginning
        // accumulation + the year + disposals = ending accumulation; cost - accumulation = NBV.
        {
            const QString text = Printed(14, book, QString("footing-rollforward-%1").arg(book));
            ASSERT_FALSE(text.isEmpty());
            std::vector<double> sum(10, 0.0);
            int rows = 0;
            for (const Line& l : AmountLines(text, ids)) {
                ASSERT_EQ(l.n.size(), 10u) << l.text.toStdString();
                EXPECT_NEAR(l.n[0] + l.n[1] + l.n[2] + l.n[3], l.n[4], 0.005) << l.text.toStdString();
                EXPECT_NEAR(l.n[5] + l.n[6] + l.n[7], l.n[8], 0.005) << l.text.toStdString();
                EXPECT_NEAR(l.n[4] - l.n[8], l.n[9], 0.005) << l.text.toStdString();
                if (!l.total) {
                    ++rows;
                    for (size_t i = 0; i < 10; ++i)
                        sum[i] += l.n[i];
                }
            }
            EXPECT_GE(rows, 7);
            const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
            ASSERT_EQ(grand.size(), 10u) << text.toStdString();
            for (size_t i = 0; i < 10; ++i)
                EXPECT_NEAR(grand[i], sum[i], 0.005) << i;
            yearDepreciation[14] = grand[6];
        }
        // Net book value: beginning + current = ending accumulation, cost - ending = NBV; the
        // disposed assets' depreciation is in the grand total's current column.
        {
            const QString text = Printed(5, book, QString("footing-nbv-%1").arg(book));
            ASSERT_FALSE(text.isEmpty());
            double disposed = 0;
            bool inDisposed = false;
            std::vector<double> sum(5, 0.0);
            for (const QString& l : text.split('\n')) {
                if (l.contains("Disposed Assets") && !l.contains("Total"))
                    inDisposed = true;
                std::vector<double> n = NumbersOf(l);
                bool row = false;
                for (const QString& id : ids)
                    row = row || l.startsWith(id + ' ');
                if (inDisposed && l.contains("Disposed Assets Depreciation Total")) {
                    ASSERT_FALSE(n.empty());
                    disposed = n.back();
                    inDisposed = false;
                    continue;
                }
                if (!row || inDisposed)
                    continue;
                ASSERT_GE(n.size(), 5u) << l.toStdString();
                n.erase(n.begin(), n.end() - 5);   // the life before the amounts
                EXPECT_NEAR(n[1] + n[2], n[3], 0.005) << l.toStdString();
                EXPECT_NEAR(n[0] - n[3], n[4], 0.005) << l.toStdString();
                for (size_t i = 0; i < 5; ++i)
                    sum[i] += n[i];
            }
            const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
            ASSERT_EQ(grand.size(), 5u) << text.toStdString();
            for (size_t i : {0, 1, 3, 4})
                EXPECT_NEAR(grand[i], sum[i], 0.005) << i;
            EXPECT_NEAR(grand[2], sum[2] + disposed, 0.005);
            EXPECT_NEAR(grand[1] + grand[2] - disposed, grand[3], 0.005);
            yearDepreciation[5] = grand[2];
        }
        // 12-month and quarterly: the months (quarters) add up to the year.
        for (const auto& [number, periods] : {std::pair{11, 12}, std::pair{17, 4}}) {
            SCOPED_TRACE(number);
            const QString text = Printed(number, book, QString("footing-%1-%2").arg(number).arg(book));
            ASSERT_FALSE(text.isEmpty());
            std::vector<double> sum(size_t(periods) + 1, 0.0);
            for (const Line& l : AmountLines(text, ids)) {
                ASSERT_EQ(l.n.size(), size_t(periods) + 1) << l.text.toStdString();
                double s = 0;
                for (int i = 0; i < periods; ++i)
                    s += l.n[size_t(i)];
                EXPECT_NEAR(s, l.n.back(), 0.005) << l.text.toStdString();
                if (!l.total)
                    for (size_t i = 0; i < l.n.size(); ++i)
                        sum[i] += l.n[i];
            }
            const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
            ASSERT_EQ(grand.size(), size_t(periods) + 1) << text.toStdString();
            for (size_t i = 0; i < grand.size(); ++i)
                EXPECT_NEAR(grand[i], sum[i], 0.005) << i;
            yearDepreciation[number] = grand.back();
        }
        // Annual report: its grand total's current depreciation is the sum of its rows.
        {
            const QString text = Printed(0, book, QString("footing-annual-%1").arg(book));
            ASSERT_FALSE(text.isEmpty());
            double sum = 0;
            for (const Line& l : AmountLines(text, ids))
                if (!l.total) {
                    ASSERT_FALSE(l.n.empty()) << l.text.toStdString();
                    sum += l.n.back();
                }
            const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
            ASSERT_FALSE(grand.empty()) << text.toStdString();
            EXPECT_NEAR(grand.back(), sum, 0.005);
            yearDepreciation[0] = grand.back();
        }
        for (const auto& [number, amount] : yearDepreciation)
            EXPECT_NEAR(amount, yearDepreciation[14], 0.005) << "report " << number;
    }
}

// The Fin book's building: the improvement of 9/1/2025 raises the cost carried to 520,000 as
// an other increase; May to August take 500,000 over 480 months, September to December the
// carrying amount of 515,833.32 over the 476 months left.
TEST_F(Footing, AnAdjustmentRaisesTheCostAndTheDepreciationAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    const QString rf = Printed(14, 2, "adjusted-rollforward-fin");
    const std::vector<double> row = NumbersOf(LineWith(rf, "BLDG "));
    const double year = 4 * 1041.67 + 4 * 1083.68;
    ASSERT_EQ(row.size(), 10u) << rf.toStdString();
    const std::vector<double> want{0.00, 500000.00, 0.00, 20000.00, 520000.00, 0.00, year, 0.00, year, 520000.00 - year};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(row[i], want[i], 0.005) << i << " " << LineWith(rf, "BLDG ").toStdString();
    const QString months = Printed(11, 2, "adjusted-12month-fin");
    const std::vector<double> m = NumbersOf(LineWith(months, "BLDG "));
    ASSERT_EQ(m.size(), 13u) << months.toStdString();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m[size_t(i)], i < 4 ? 0.0 : i < 8 ? 1041.67 : 1083.68, 0.005) << i;
    EXPECT_NEAR(m[12], year, 0.005);
    const QString nbv = Printed(5, 2, "adjusted-nbv-fin");
    const std::vector<double> n = NumbersOf(LineWith(nbv, "BLDG "));
    ASSERT_GE(n.size(), 5u) << nbv.toStdString();
    const std::vector<double> wantNbv{520000.00, 0.00, year, year, 520000.00 - year};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(n[n.size() - 5 + i], wantNbv[i], 0.005) << i;
}

// The State book (straight line) carries the building's improvement into its reports; the Tax
// book, whose method has no adjustment schedule, keeps the asset's own figures (the window
// says so when the adjustment is saved).
TEST_F(Footing, TheBooksThatCarryAnAdjustmentPrintIt)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    const std::vector<double> st = NumbersOf(LineWith(Printed(14, 4, "adjusted-rollforward-st"), "BLDG "));
    ASSERT_EQ(st.size(), 10u);
    EXPECT_NEAR(st[3], 20000.00, 0.005);
    EXPECT_NEAR(st[4], 520000.00, 0.005);
    const std::vector<double> annualSt = NumbersOf(LineWith(Printed(0, 4, "adjusted-annual-st"), "BLDG "));
    ASSERT_FALSE(annualSt.empty());
    EXPECT_NEAR(annualSt.front(), 520000.00, 0.005);
    const std::vector<double> tax = NumbersOf(LineWith(Printed(14, 0, "adjusted-rollforward-tax"), "BLDG "));
    ASSERT_EQ(tax.size(), 10u);
    EXPECT_NEAR(tax[4], 500000.00, 0.005);
    EXPECT_NEAR(tax[6], Column("BLDG", "DED1_TAX"), 0.005);
}

// The machine placed in service on 2/1/2025 and sold on 11/30/2025 begins the year with no
// cost: its 10,000 is an increase and a decrease, as the acquisitions report lists it.
TEST_F(Footing, AnAssetBoughtAndSoldInTheYearComesInAndGoesOut)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    for (int book : {0, 2}) {
        SCOPED_TRACE(book);
        const QString rf = Printed(14, book, QString("bought-sold-rollforward-%1").arg(book));
        const std::vector<double> row = NumbersOf(LineWith(rf, "MACH "));
        ASSERT_EQ(row.size(), 10u) << rf.toStdString();
        EXPECT_EQ(std::vector<double>(row.begin(), row.begin() + 5), (std::vector<double>{0.00, 10000.00, -10000.00, 0.00, 0.00}));
        EXPECT_NEAR(row[5] + row[6], -row[7], 0.005);
        EXPECT_NEAR(row[8], 0.00, 0.005);
        EXPECT_NEAR(row[9], 0.00, 0.005);
        const double increases = NumbersOf(LineWith(rf, "Grand Total:")).at(1);
        const QString acquisitions = Printed(1, book, QString("bought-sold-acquisitions-%1").arg(book),
                                             [](TfrmReportSetup& d) { d.rgReportPeriod->SetItemIndex(1); });
        const std::vector<double> listed = NumbersOf(LineWith(acquisitions, "Grand Total:"));
        ASSERT_FALSE(listed.empty()) << acquisitions.toStdString();
        EXPECT_NEAR(listed.front(), increases, 0.005) << acquisitions.toStdString();
        EXPECT_NEAR(increases, 500000.00 + 10000.00 + 6000.00 + 20000.00 + 100000.00, 0.005);
    }
}

// Fin: the machine's ten months are 69.44 each and 69.48 in November on the 12-month report;
// the quarters are the sums of those months, the last quarter 138.92.
TEST_F(Footing, TheQuartersAreTheSumsOfTheMonths)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    const std::vector<double> m = NumbersOf(LineWith(Printed(11, 2, "quarters-12month-fin"), "MACH "));
    ASSERT_EQ(m.size(), 13u);
    EXPECT_NEAR(m[10], 69.48, 0.005);
    EXPECT_NEAR(m[12], 694.44, 0.005);
    const std::vector<double> q = NumbersOf(LineWith(Printed(17, 2, "quarters-fin"), "MACH "));
    ASSERT_EQ(q.size(), 5u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(q[size_t(k)], m[size_t(3 * k)] + m[size_t(3 * k + 1)] + m[size_t(3 * k + 2)], 0.005) << k;
    EXPECT_NEAR(q[3], 138.92, 0.005);
    EXPECT_NEAR(q[4], 694.44, 0.005);
}

// Form 4562 line 2 is the cost of the year's Section 179 property, the machine sold in the
// year with it: 10,000 + 6,000 + 20,000. The building is real property, the land none.
TEST_F(Footing, Form4562Line2CountsPropertySoldInTheYear)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    const QString text = Printed(2, 0, "line2-4562");
    const QString line = LineWith(text, "2 - Total Cost of Section 179 Property");
    ASSERT_FALSE(line.isEmpty()) << text.toStdString();
    EXPECT_NEAR(Last(line), 36000.00, 0.005) << line.toStdString();
}

// The land (no method, no life) is no qualified property; every depreciable asset on the book
// at the year's end is, the machine sold in the year not.
TEST_F(Footing, UbiaLeavesOutLand)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    const QString text = Printed(16, 0, "ubia-land");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(LineWith(text, "LAND ").isEmpty()) << text.toStdString();
    EXPECT_FALSE(LineWith(text, "BLDG ").isEmpty()) << text.toStdString();
    EXPECT_NEAR(Last(LineWith(text, "Grand Total:")), 500000.00 + 6000.00 + 20000.00 + 9000.00, 0.005) << text.toStdString();
}

// The lathe's row prints the basis left after its 40% allowance, 12,000, and its rate on it:
// 1,714.29 of 12,000 is 14.2857%, not the 8.5714% of the whole cost.
TEST_F(Footing, TheAnnualRateIsOnThePrintedBasis)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    const QString text = Printed(0, 0, "annual-rate");
    const QString lathe = LineWith(text, "LATHE ");
    ASSERT_FALSE(lathe.isEmpty()) << text.toStdString();
    EXPECT_TRUE(lathe.contains("12,000.00")) << lathe.toStdString();
    EXPECT_TRUE(lathe.contains("14.2857")) << lathe.toStdString();
    EXPECT_FALSE(lathe.contains("8.571")) << lathe.toStdString();
}

// The rollforward's period: the fiscal year up to the end of its report month. As of June a
// November sale has not happened yet (the machine is still on the book); in a short year in
// which the machine was placed and sold, it comes in and goes out.
TEST_F(Footing, TheRollforwardCountsTheDisposalsOfItsPeriod)
{
    ASSERT_NO_FATAL_FAILURE(Company2025());
    auto rowOf = [](TdmRollforward& m, const QString& id) {
        rep::TablePipeline& t = m.kbmMemTableRf;
        for (t.First(); !t.Eof(); t.Next())
            if (t.Value("Asset_ID").toString() == id && t.Value("Partial").toInt() == 0) {
                std::vector<double> v;
                for (const char* f : {"BegCost", "IncDec", "DecCost", "EndCost", "EndAccum"})
                    v.push_back(t.Value(f).toDouble());
                return v;
            }
        return std::vector<double>{};
    };
    {
        TdmRollforward m;
        m.FillRollforward(2025, 6, 0, 0, false, false, false, "", TReportMonths{}, "6/30/2025", "", "");
        const std::vector<double> mach = rowOf(m, "MACH");
        ASSERT_EQ(mach.size(), 5u);
        EXPECT_EQ(std::vector<double>(mach.begin(), mach.begin() + 4), (std::vector<double>{0, 10000, 0, 10000}));
    }
    {
        data->absCompanyDB.Execute("update tblClient set SHORTYRST = '2025-01-01', SHORTYREN = '2025-12-31'");
        data->absTblClient.Refresh();
        TdmRollforward m;
        m.FillRollforward(2025, 12, 0, 0, false, true, false, "", TReportMonths{}, "12/31/2025", "", "");
        EXPECT_EQ(rowOf(m, "MACH"), (std::vector<double>{0, 10000, -10000, 0, 0}));
    }
}

class FiscalFooting : public Footing
{
};

// A July-to-June company, fiscal year 2024 (7/1/2024 to 6/30/2025): a share sold in September
// 2024 is a decrease of the year though the report's calendar year is 2025; an asset sold in
// August 2025 (the next fiscal year) keeps its cost; one sold in March 2025 is a decrease.
TEST_F(FiscalFooting, AFiscalYearsRollforwardTakesTheDisposalsOfItsYear)
{
    Company(2022, 7);
    const BookSpec sl5{"SL", 5, ""};
    const std::array<BookSpec, 6> all{sl5, sl5, sl5, sl5, sl5, sl5};
    Put6("F1", {2023, 1, 1}, 4000, all, {{"FISCALYR", 2022}});
    PutPartial("F1", {2024, 9, 30}, 2000, 1000);
    Put6("F2", {2023, 1, 1}, 6000, all, {{"FISCALYR", 2022}, {"DISP_DATE", QDate(2025, 8, 15)}, {"SALE_PRICE", 100.0}});
    Put6("F3", {2023, 1, 1}, 6000, all, {{"FISCALYR", 2022}, {"DISP_DATE", QDate(2025, 3, 31)}, {"SALE_PRICE", 100.0}});
    Put6("F4", {2024, 10, 1}, 3000, all, {{"FISCALYR", 2024}, {"DISP_DATE", QDate(2025, 2, 28)}, {"SALE_PRICE", 100.0}});
    ASSERT_NO_FATAL_FAILURE(CalculateFullYear(2022, 2024));
    TdmRollforward m;
    m.FillRollforward(2024, 12, 0, 0, false, false, false, "", TReportMonths{}, "6/30/2025", "", "");
    std::map<QString, std::vector<double>> rows;
    rep::TablePipeline& t = m.kbmMemTableRf;
    for (t.First(); !t.Eof(); t.Next()) {
        std::vector<double> v;
        for (const char* f : {"BegCost", "IncDec", "DecCost", "OtherIncDec", "EndCost", "BegAccum", "AnnualDepr", "AccumDisp",
                              "EndAccum", "NetBookValue"})
            v.push_back(t.Value(f).toDouble());
        EXPECT_NEAR(v[0] + v[1] + v[2] + v[3], v[4], 0.005);
        EXPECT_NEAR(v[5] + v[6] + v[7], v[8], 0.005);
        EXPECT_NEAR(v[4] - v[8], v[9], 0.005);
        rows[t.Value("Asset_ID").toString() + (t.Value("Partial").toInt() ? "/share" : "")] = v;
    }
    ASSERT_TRUE(rows.count("F1/share")) << "the September 2024 share";
    EXPECT_NEAR(rows["F1/share"][2], -2000.00, 0.005);
    EXPECT_NEAR(rows["F2"][2], 0.00, 0.005);
    EXPECT_NEAR(rows["F2"][4], 6000.00, 0.005);
    EXPECT_NEAR(rows["F3"][2], -6000.00, 0.005);
    EXPECT_EQ(std::vector<double>(rows["F4"].begin(), rows["F4"].begin() + 5), (std::vector<double>{0, 3000, -3000, 0, 0}));
}

class MidQuarterQuestion : public Footing
{
};

// More than 40% of the year's MACRS basis placed in the last quarter: the question counts the
// assets the switch changes, not the one already mid-quarter nor the expensed one.
TEST_F(MidQuarterQuestion, CountsTheAssetsItWillChange)
{
    Company(2025);
    const BookSpec m5{"200DB", 5, "HY"}, mq{"200DB", 5, "MQ"}, sl5{"SL", 5, ""};
    Put6("Q1", {2025, 11, 1}, 50000, {m5, m5, sl5, sl5, sl5, sl5}, {{"TAX_CLASS", "05M"}, {"TABLES", true}});
    Put6("Q2", {2025, 2, 1}, 10000, {m5, m5, sl5, sl5, sl5, sl5}, {{"TAX_CLASS", "05M"}, {"TABLES", true}});
    Put6("Q3", {2025, 12, 1}, 10000, {mq, mq, sl5, sl5, sl5, sl5}, {{"TAX_CLASS", "05M"}, {"TABLES", true}});
    Put6("Q4", {2025, 10, 1}, 2000, {m5, m5, sl5, sl5, sl5, sl5},
         {{"TAX_CLASS", "05M"}, {"TABLES", true}, {"EXPENSED", true}});
    messages.AnswerDlg(mrNo);
    int first = 2025, last = 2025;
    ASSERT_TRUE(data->CalcFullYears(first, last, {})) << messages.Texts().join("\n").toStdString();
    QString question;
    for (const QString& t : messages.Texts())
        if (t.contains("Mid-Quarter"))
            question = t;
    ASSERT_FALSE(question.isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(question.contains("for all eligible 2 assets")) << question.toStdString();
}

} // namespace
