// The reports of the year after a short year that changes a calendar company to a July fiscal
// year: the short year 1/1/2025 - 6/30/2025 is 2025, the fiscal year 7/1/2025 - 6/30/2026 is
// 2026. Printed from the options dialog, the year 2026 holds that fiscal year's assets,
// figures and dates, and nothing of the fiscal year 7/1/2026 - 6/30/2027.
#include "support/ReportFixtureForms.h"

#include "platform/widgets/RadioGroup.h"
#include "reports/uReportNames.h"

#include <QComboBox>

namespace {

class ShortYearReports : public FormReportsTest
{
protected:
    // Straight line over five years without a convention: 1/60 of the cost a month.
    //   LATHE 12,000 placed 3/1/2025 (the short year): 200 a month, 2,400 in 2026
    //   PRESS  6,000 placed 9/1/2025: 100 a month, September to June = 1,000 in 2026
    //   SAW    6,000 placed 9/1/2026: the year 2027
    void Books()
    {
        Company(2025);
        Put("LATHE", {2025, 3, 1}, {{"COST_TAX", 12000.0}, {"FISCALYR", 2025}});
        Put("PRESS", {2025, 9, 1}, {{"COST_TAX", 6000.0}, {"FISCALYR", 2025}});
        Put("SAW", {2026, 9, 1}, {{"COST_TAX", 6000.0}, {"FISCALYR", 2026}});
        data->RecalcTotals();
        {
            tdb::Table& c = data->absTblClient;
            c.Edit();
            c.FieldByName("SHORTYR").SetAsBoolean(true);
            c.FieldByName("RANGE").SetAsInteger(2);
            c.FieldByName("SHORTYEAR").SetAsDate(QDate(2025, 1, 1));
            c.FieldByName("SHORTYRST").SetAsDate(QDate(2025, 1, 1));
            c.FieldByName("SHORTYREN").SetAsDate(QDate(2025, 6, 30));
            c.Post();
            data->_ShortYrGroup = 0;
            RulesDetached detached(*data);
            data->CalcShortYr();
            ASSERT_TRUE(data->RecalcAfterShortYr());
        }
        data->absTblAssets.Refresh();
        data->absTblClient.Active() ? data->absTblClient.Refresh() : data->absTblClient.Open();
        ASSERT_EQ(data->absCompanyDB.ScalarValue("select FYR_START from tblClient").toString().left(10), "2025-07-01");
        ASSERT_DOUBLE_EQ(Column("LATHE", "DED1_TAX"), 2400.00);
        ASSERT_DOUBLE_EQ(Column("PRESS", "DED1_TAX"), 1000.00);
    }

    // The PDF text of a report of the year 2026 in the Tax book, the year's last month chosen.
    QString Printed(int number, const QString& name)
    {
        auto dlg = Dialog(number, ReportCaption(number));
        EXPECT_EQ(dlg->rgTaxYear->ItemText(0).simplified(), "Year 1 2026");
        dlg->rgTaxYear->SetItemIndex(0);
        if (dlg->rgBook->isEnabled())
            dlg->rgBook->SetItemIndex(0);
        dlg->rgSort->SetItemIndex(0);
        dlg->cboReportMonth->setCurrentIndex(dlg->cboReportMonth->count() - 1);
        auto doc = Run(*dlg);
        return doc ? PdfOf(*doc, name) : QString();
    }
};

} // namespace

TEST_F(ShortYearReports, TheYearAfterTheShortYearPrintsItsOwnAssetsFiguresAndDates)
{
    ASSERT_NO_FATAL_FAILURE(Books());
    using Numbers = std::vector<double>;
    struct Case
    {
        int number;
        const char* name;
        const char* dateLine;
        Numbers lathe, press;
    };
    const Case cases[] = {
        // Cost, Section 179, bonus, basis, life, rate, the year's depreciation (12 and 10 months).
        {0, "annual", "For the 12 Months Ended 6/30/2026", {12000, 0, 0, 12000, 5, 20, 2400},
         {6000, 0, 0, 6000, 5, 16.6667, 1000}},
        // Beginning cost, acquisitions, disposals, other, ending cost; beginning accumulation
        // (the short year's 4 x 200), the year, disposals, ending accumulation, net book value.
        {14, "rollforward", "For the Year Ended 6/30/2026", {12000, 0, 0, 0, 12000, 800, 2400, 0, 3200, 8800},
         {0, 6000, 0, 0, 6000, 0, 1000, 0, 1000, 5000}},
        // July to June: the press from September.
        {11, "twelve-month", "For the 12 Months Ending 6/30/2026",
         {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 2400},
         {0, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1000}},
        // Line 16: basis, period, deduction.
        {2, "form4562", "Tax Year: 2026", {12000, 5, 2400}, {6000, 5, 1000}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString text = Printed(k.number, QString("shortyear-2026-%1").arg(k.name));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(text.contains(k.dateLine)) << text.toStdString();
        EXPECT_FALSE(text.contains("SAW")) << text.toStdString();
        for (const auto& [id, expected] : {std::pair{"LATHE", k.lathe}, std::pair{"PRESS", k.press}}) {
            const Numbers n = NumbersOf(LineWith(text, QString("%1 Asset %1").arg(id)));
            ASSERT_EQ(n.size(), expected.size()) << id << "\n" << text.toStdString();
            for (size_t i = 0; i < n.size(); ++i)
                EXPECT_NEAR(n[i], expected[i], 0.005) << id << " column " << i;
        }
    }
}
