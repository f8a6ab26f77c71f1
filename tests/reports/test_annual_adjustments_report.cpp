// The annual adjustments report run from the options dialog on a July fiscal year: the
// lines are the adjustments dated in the fiscal year the heading names, of the chosen
// book, without expensed assets; an adjustment whose asset is gone keeps its asset ID;
// the two sorts and the heading's sort name; the total in the PDF text and the spreadsheet.
#include "support/ReportFixtureII.h"

namespace {

class AnnualAdjustments : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        Company(2023, 7);   // fiscal year 7/1/2023 - 6/30/2024
        Asset("B1", QDate(2022, 8, 1), 2022, 5000);
        Asset("A1", QDate(2022, 8, 1), 2022, 5000);
        Asset("X1", QDate(2022, 8, 1), 2022, 5000, {{"EXPENSED", true}});
        Adjust("A1", QDate(2023, 6, 30), 111, 0);     // the year before
        Adjust("B1", QDate(2023, 7, 1), 200, 0);      // first day: Tax only
        Adjust("A1", QDate(2024, 2, 10), 300, 40);
        Adjust("GONE", QDate(2023, 9, 5), 50, 0);     // its asset no longer exists
        Adjust("A1", QDate(2024, 6, 30), 25.5, 0);    // last day
        Adjust("B1", QDate(2024, 7, 1), 999, 0);      // the year after
        Adjust("X1", QDate(2023, 8, 1), 77, 0);       // an expensed asset
        data->absTblClient.Refresh();
    }

    void Adjust(const QString& id, const QDate& date, double tax, double amt)
    {
        tdb::Table& a = data->absTblAdjustments;
        a.Append();
        a.FieldByName("Asset_ID").SetAsString(id);
        a.FieldByName("Adj_Date").SetAsDate(date);
        a.FieldByName("Adj_Type").SetAsString("Improvement");
        a.FieldByName("Adj_TAX").SetAsFloat(tax);
        a.FieldByName("Adj_AMT").SetAsFloat(amt);
        a.Post();
    }

    // The asset IDs of the printed lines, in order.
    static QStringList Lines(const QString& text)
    {
        QStringList ids;
        for (const QString& line : text.split('\n')) {
            const QString first = line.trimmed().section(' ', 0, 0);
            if (line.contains("Improvement"))
                ids << first;
        }
        return ids;
    }
};

TEST_F(AnnualAdjustments, TheFiscalYearOfTheHeadingChoosesTheLines)
{
    struct Case { int book; int sort; QStringList ids; double total; const char* sortName; const char* name; };
    const Case cases[] = {
        // 200 + 300 + 50 + 25.50 = 575.50, by asset then date.
        {0, 0, {"A1", "A1", "B1", "GONE"}, 575.50, "Asset ID", "adjustments-tax"},
        // By date, then asset.
        {0, 1, {"B1", "GONE", "A1", "A1"}, 575.50, "Date", "adjustments-date"},
        // Any other sort is headed "Asset ID".
        {0, 4, {"A1", "A1", "B1", "GONE"}, 575.50, "Asset ID", "adjustments-sort4"},
        // The Amt book lists only its non-zero amount.
        {1, 0, {"A1"}, 40, "Asset ID", "adjustments-amt"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto dlg = Options(15, "Annual Adjustments", k.book, k.sort);
        auto doc = Run(*dlg);
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        EXPECT_EQ(dlg->cboReportMonth->currentIndex(), dlg->cboReportMonth->count() - 1);
        if (k.sort == 0 && k.book == 0) {
            EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "adjustments-page1"));
        }
        const QString text = Pdf(*doc, k.name);
        EXPECT_TRUE(text.contains("Annual Asset Adjustments Report"));
        EXPECT_TRUE(text.contains("For the Year Ended 6/30/2024")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString(" Book, Sort by ") + k.sortName));
        EXPECT_EQ(Lines(text), k.ids) << text.toStdString();
        EXPECT_EQ(Figures(text, "Total Adjustments:"), std::vector<double>{k.total});
        EXPECT_EQ(XlsxNumbers(Xlsx(*doc, k.name), "Total Adjustments:"), std::vector<double>{k.total});
        dlg->done(QDialog::Rejected);
    }
}

TEST_F(AnnualAdjustments, AYearWithoutAdjustmentsPrintsAZeroTotal)
{
    data->absCompanyDB.Execute("delete from tblAdjustments");
    auto dlg = Options(15, "Annual Adjustments");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    EXPECT_TRUE(text.contains("Asset Description"));
    EXPECT_EQ(NumbersOf(LineWith(text, "Total Adjustments:")), std::vector<double>{0});
}

} // namespace
