// The construction-in-progress report run from the options dialog: projects filtered by
// status and by inclusive date ranges, ordered by name, with their invoice totals and the
// part not yet placed in service; the invoice and asset blocks on request; a run that
// starts from an empty cost table each time.
#include "support/ReportFixtureII.h"

#include "platform/report/Report.h"
#include "reports/modules/uCIPReport.h"

#include <QCheckBox>
#include <QDateEdit>

namespace {

class CIPReport : public ReportsIITest
{
protected:
    void SetUp() override
    {
        ReportsIITest::SetUp();
        Company(2023, 1, {true, true, true, true, true, true});
        // Warehouse: invoices 4,000 + 6,000 = 10,000.00; assets placed from it cost 6,000.00
        // in Tax and 6,500.00 in Financial, so 10,000.00 - 6,500.00 = 3,500.00 remains.
        warehouse = Project("Warehouse", QDate(2023, 1, 1), {}, {});
        Invoice(warehouse, "W-1", QDate(2023, 1, 20), 4000);
        Invoice(warehouse, "W-2", QDate(2023, 5, 20), 6000);
        Asset("W1", QDate(2023, 6, 1), 2023, 6000, {{"CIP", warehouse}, {"COST_FIN", 6500.0}});
        // Annex: started in mid-year, no invoices, still active.
        annex = Project("Annex", QDate(2023, 6, 15), {}, {});
        // Dock: started on the last day of the range, in service and completed on 3/15/2023.
        dock = Project("Dock", QDate(2023, 12, 31), QDate(2023, 3, 15), QDate(2023, 3, 15));
        Invoice(dock, "D-1", QDate(2023, 2, 1), 1200);
        // Berth: started before the range.
        berth = Project("Berth", QDate(2022, 12, 31), {}, {});
        Invoice(berth, "B-1", QDate(2022, 12, 31), 800);
    }

    qint64 Project(const QString& name, const QDate& started, const QDate& serviced, const QDate& completed)
    {
        data->absCompanyDB.Execute("insert into tblCIP (ProjectName, Started, Serviced, Completed) values (:n, :s, :v, :c)",
                                   {{"n", name}, {"s", started.toString(Qt::ISODate)},
                                    {"v", serviced.isValid() ? QVariant(serviced.toString(Qt::ISODate)) : QVariant()},
                                    {"c", completed.isValid() ? QVariant(completed.toString(Qt::ISODate)) : QVariant()}});
        return data->absCompanyDB.ScalarValue("select max(AID) from tblCIP").toLongLong();
    }
    void Invoice(qint64 cip, const QString& no, const QDate& date, double cost)
    {
        data->absCompanyDB.Execute("insert into tblInvoices (CIP, InvoiceNo, InvoiceDate, Created, Cost) values (:c, :n, :d, :d, :x)",
                                   {{"c", cip}, {"n", no}, {"d", date.toString(Qt::ISODate)}, {"x", cost}});
    }
    static QStringList Names(TdmCIPReport& m)
    {
        QStringList out;
        for (m.dbProjects.First(); !m.dbProjects.Eof(); m.dbProjects.Next())
            out << m.dbProjects.Value("ProjectName").toString();
        return out;
    }
    qint64 warehouse = 0, annex = 0, dock = 0, berth = 0;
};

TEST_F(CIPReport, AllProjectsWithTheirTotalsAndWhatRemains)
{
    auto dlg = Options(13, "Construction-in-Progress");
    dlg->ckInvoices->setChecked(false);
    dlg->ckAssets->setChecked(false);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "cip-page1"));
    const QString text = Pdf(*doc, "cip");
    EXPECT_TRUE(text.contains("Construction-In-Progress"));
    // By project name.
    EXPECT_LT(text.indexOf("Annex"), text.indexOf("Berth"));
    EXPECT_LT(text.indexOf("Berth"), text.indexOf("Dock"));
    EXPECT_LT(text.indexOf("Dock"), text.indexOf("Warehouse"));
    EXPECT_EQ(Figures(text, "Warehouse"), (std::vector<double>{3500, 10000}));
    EXPECT_TRUE(Figures(text, "Annex").empty()) << LineWith(text, "Annex").toStdString();   // no invoices: empty
    EXPECT_EQ(Figures(text, "Grand Total Cost"), (std::vector<double>{5500, 12000}));
    EXPECT_EQ(XlsxNumbers(Xlsx(*doc, "cip"), "Grand Total Cost"), (std::vector<double>{5500, 12000}));
}

TEST_F(CIPReport, DateRangesAreInclusiveAndAToDateAloneMeansOnOrBefore)
{
    struct Case { int status; QDate bStart, eStart, bComp, eComp; QStringList names; const char* what; };
    const Case cases[] = {
        {1, QDate(2023, 1, 1), QDate(2023, 12, 31), {}, {}, {"Annex", "Warehouse"}, "active, both bounds kept"},
        {0, QDate(2023, 1, 1), QDate(2023, 12, 31), {}, {}, {"Annex", "Dock", "Warehouse"}, "all, both bounds kept"},
        {0, {}, {}, QDate(2023, 3, 15), {}, {"Dock"}, "completed on the From date"},
        {0, {}, QDate(2022, 12, 31), {}, {}, {"Berth"}, "started on or before the To date"},
        {3, {}, {}, {}, {}, {"Dock"}, "completed"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TdmCIPReport m;
        m.FillReport(k.status, 0, false, false, k.bStart, {}, k.bComp, k.eStart, {}, k.eComp);
        EXPECT_EQ(Names(m), k.names);
    }
}

TEST_F(CIPReport, TheDialogsBlankDatesAreNotGiven)
{
    auto dlg = Options(13, "Construction-in-Progress");
    dlg->rgShowCIP->SetItemIndex(0);
    dlg->dtedCompleteFrom->setDate(QDate(2023, 3, 15));
    dlg->ckInvoices->setChecked(true);
    dlg->ckAssets->setChecked(true);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
    const QString text = Pdf(*doc, "cip-completed");
    EXPECT_TRUE(text.contains("Dock"));
    EXPECT_FALSE(text.contains("Warehouse"));
    EXPECT_TRUE(text.contains("D-1"));
    EXPECT_EQ(Figures(text, "Grand Total Cost"), (std::vector<double>{1200, 1200}));
}

TEST_F(CIPReport, InvoiceAndAssetBlocksOfAProject)
{
    TdmCIPReport m;
    m.FillReport(0, int(warehouse), true, true, {}, {}, {}, {}, {}, {});
    auto doc = m.BuildLayout().Render();
    EXPECT_EQ(m.Layout()->Name, "ppCIPAssetReport");
    const QString text = Pdf(*doc, "cip-blocks");
    EXPECT_TRUE(text.contains("Invoice No."));
    EXPECT_TRUE(text.contains("W-1"));
    EXPECT_TRUE(text.contains("W-2"));
    EXPECT_TRUE(text.contains("W1"));
    EXPECT_FALSE(text.contains("Dock"));
    const QString invoiceTotal = LineWith(text, "Total:");
    EXPECT_EQ(NumbersOf(invoiceTotal), std::vector<double>{10000}) << text.toStdString();
    EXPECT_EQ(Figures(text, "Grand Total Cost"), (std::vector<double>{3500, 10000}));
    // A second run sees the same costs: the cost table starts empty.
    TdmCIPReport again;
    again.FillReport(0, int(warehouse), false, false, {}, {}, {}, {}, {}, {});
    again.dbProjects.First();
    EXPECT_DOUBLE_EQ(again.dbProjects.Value("RemCost").toDouble(), 3500);
}

} // namespace
