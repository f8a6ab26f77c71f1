// The reports the options dialog lays out itself on a small calculated company: the
// annual and year-to-date depreciation summary and the acquisitions report (figures from
// the PDF text against the company file), the value filter with an expensed asset, and
// the acquisitions journal entry's lines.
#include "ReportFiles.h"
#include "ReportsFixture.h"

#include "platform/report/Devices.h"
#include "platform/report/Document.h"
#include "reports/uPreviewPlugin.h"
#include "reports/uReportControls.h"
#include "support/RenderCheck.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace {

// SetUp builds the company, a test sets the dialog's controls, Run returns the document, and the
// figures read back from its text or files are compared with sums taken from tblAssets. The
// expected amounts are therefore queried rather than typed in, apart from the journal entry's.
class DialogReports : public ReportsTest
{
protected:
    // The assets are chosen for how they fall in 2024, the last year calculated: A1 and A2 are
    // earlier purchases, A3 and A5 are acquisitions of the year, D1 is an old asset disposed of in
    // May, and E1 is bought in the year but expensed. A3 alone has a ledger account, and the
    // quotes in that account's name serve the journal export test. Changing a date or cost here
    // shifts the typed journal amounts and the approved images.
    void SetUp() override
    {
        ReportsTest::SetUp();
        Company(2021);
        Put("A1", QDate(2021, 1, 1), 2021, 6000, "Trucks");
        Put("A2", QDate(2022, 7, 1), 2022, 10000, "Trucks");
        Put("A3", QDate(2024, 6, 20), 2024, 1200, "Office", {{"GL_ASSET", "1500"}});
        Put("A5", QDate(2024, 9, 2), 2024, 800, "Office");
        Put("D1", QDate(2021, 1, 1), 2021, 3000, "Office", {{"DISP_DATE", QDate(2024, 5, 15)}});
        Put("E1", QDate(2024, 2, 1), 2024, 500, "Office", {{"EXPENSED", true}});
        data->absCompanyDB.Execute("insert into tblGLAsset (ACNUM, \"DESC\") values ('1500', 'Machinery \"heavy\"')");
        Calculate(2021, 2024);
        data->absTblClient.Refresh();
    }

    // Builds a straight-line, five-year, 100 % business-use asset in the Tax book. The extra
    // fields go in last, and inserting an existing key into the map replaces its value, so a
    // caller can override any of these defaults as well as add fields.
    void Put(const QString& id, const QDate& serv, int fy, double cost, const QString& group, const QVariantMap& more = {})
    {
        QVariantMap v{{"FISCALYR", fy}, {"COST_TAX", cost}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}, {"AGROUP", group},
                      {"BUS_TAX", 100}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v.insert(it.key(), it.value());
        PutAsset(id, serv, v);
    }

    // Both arguments are pasted into the SQL as they are, so text values in the condition need
    // their own single quotes. A condition that matches no row makes the SQL sum NULL, which reads
    // here as 0.
    double Sum(const QString& column, const QString& where)
    {
        return data->absCompanyDB.ScalarValue("select sum(" + column + ") from tblAssets where " + where).toDouble();
    }

    // The hook has to be set before the OK click, because the document is handed over during that
    // click and read straight after it. A missing document is reported with EXPECT, since ASSERT
    // cannot be used in a function that returns a value; callers assert on the result before using
    // it.
    std::shared_ptr<rep::Document> Run(TfrmReportSetup& dlg)
    {
        std::shared_ptr<rep::Document> shown;
        dlg.PreviewHook = [&](std::shared_ptr<rep::Document> doc) { shown = doc; };
        dlg.OkButtonClick();
        EXPECT_TRUE(shown) << "messages: " << messages.Texts().join("\n").toStdString();
        return shown;
    }

    // The old file is removed first, so that an export that writes nothing cannot pass on the text
    // of an earlier run. The first page is also rendered to an image under the same base name.
    QString PdfOf(const rep::Document& doc, const QString& name)
    {
        const QString path = QDir(TestHome::outputDir()).filePath(name + ".pdf");
        QFile::remove(path);
        rep::ExportDocument(doc, "PDF", path);
        PdfFirstPageImage(path, QDir(TestHome::outputDir()).filePath(name));
        return PdfText(path);
    }

    // The field is picked and its handler run before the value list is read. Each value is then
    // set explicitly, ticked or unticked, so earlier ticks do not survive. A requested value that
    // is not in the list is passed over silently.
    static void ChooseFilter(TfrmReportSetup& dlg, const QString& field, const QStringList& values)
    {
        dlg.cbRangeMulti->setCurrentIndex(dlg.cbRangeMulti->findText(field));
        dlg.cbRangeMultiSelEndOk(true);
        for (int i = 0; i < dlg.cbMultiSel->Count(); ++i)
            dlg.cbMultiSel->SetChecked(i, values.contains(dlg.cbMultiSel->Caption(i)));
    }
};

TEST_F(DialogReports, AnnualSummaryTotalsAreTheCompanyFilesSums)
{
    auto dlg = Dialog(0, "Annual and YTD Depreciation Expense");
    dlg->rgTaxYear->SetItemIndex(0);
    dlg->rgSort->SetItemIndex(3);   // Group > Date
    // The month list counts from 0, so 11 is December and the report covers all 12 months.
    dlg->cboReportMonth->setCurrentIndex(11);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "summary-annual-page1"));
    const QString text = PdfOf(*doc, "summary-annual");
    EXPECT_TRUE(text.contains("Depreciation Expense"));
    EXPECT_TRUE(text.contains("For the 12 Months Ended 12/31/2024"));
    EXPECT_TRUE(doc->AllText().contains("Annual Depreciation"));
    EXPECT_TRUE(text.contains("Tax Book, Sort by Group > Date"));
    EXPECT_FALSE(text.contains("E1"));
    // E1 is left out of the expected sums because it is expensed; D1 stays in, since its disposal
    // falls within the year. The cost total is 6,000 + 10,000 + 1,200 + 800 + 3,000 = 21,000.
    const QString all = "ASSET_ID in ('A1','A2','A3','A5','D1')";
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    // Asserted before the indexing below: the line must hold five figures, of which the first is
    // the cost and the last the year's depreciation.
    ASSERT_EQ(grand.size(), 5u) << LineWith(text, "Grand Total:").toStdString();
    EXPECT_DOUBLE_EQ(grand[0], Sum("COST_TAX", all));
    EXPECT_DOUBLE_EQ(grand[4], Sum("DED1_TAX", all));
    const double trucks = NumbersOf(LineWith(text, "Trucks Total:")).at(4);
    const double office = NumbersOf(LineWith(text, "Office Total:")).at(4);
    // Half a cent of tolerance, as the two group totals are added up from printed figures.
    EXPECT_NEAR(trucks + office, grand[4], 0.005);
    EXPECT_DOUBLE_EQ(trucks, Sum("DED1_TAX", "AGROUP = 'Trucks'"));
}

// The spreadsheets of the summary and the acquisitions report hold the company's figures:
// each asset's row its cost, basis and deduction under their headings, the grand total
// the file's sums.
TEST_F(DialogReports, TheSummaryAndAcquisitionsSheetsHoldTheCompanysSums)
{
    // Exports under the given name after removing any older workbook, then returns the cells row
    // by row with their types kept.
    auto sheetOf = [&](const rep::Document& doc, const QString& name) {
        const QString path = QDir(TestHome::outputDir()).filePath(name + ".xlsx");
        QFile::remove(path);
        rep::ExportDocument(doc, "XLSReport", path);
        return XlsxRows(path);
    };
    // The sheet's row whose first cell is first, and the column of a heading.
    auto rowOf = [](const std::vector<QVariantList>& rows, const QString& first) {
        // The first match wins, and no match gives an empty list, which the checks below use as
        // the sign that an asset is not listed.
        for (const QVariantList& row : rows)
            if (!row.isEmpty() && row.value(0).toString() == first)
                return row;
        return QVariantList();
    };
    // The heading row is the one that starts with "Asset ID". A heading that is not there gives
    // -1, hence the ASSERT_GE checks before a column is used.
    auto column = [&](const std::vector<QVariantList>& rows, const QString& heading) {
        return int(rowOf(rows, "Asset ID").indexOf(QVariant(heading)));
    };
    auto number = [](const QVariantList& row, int col) {
        const QVariant v = row.value(col);
        // The type is checked because a figure stored as text would convert to the same double and
        // go unnoticed.
        EXPECT_EQ(v.typeId(), QMetaType::Double) << col << " " << v.toString().toStdString();
        return v.toDouble();
    };
    const QString listed = "ASSET_ID in ('A1','A2','A3','A5','D1')";
    // A sum over a single ASSET_ID, so it is that asset's own value.
    auto of = [&](const QString& column, const QString& id) { return Sum(column, QString("ASSET_ID = '%1'").arg(id)); };

    auto summary = Dialog(0, "Annual and YTD Depreciation Expense");
    summary->rgTaxYear->SetItemIndex(0);
    summary->rgSort->SetItemIndex(0);
    summary->cboReportMonth->setCurrentIndex(11);
    auto doc = Run(*summary);
    ASSERT_TRUE(doc);
    const auto rows = sheetOf(*doc, "summary-annual");
    const int cost = column(rows, "Cost"), basis = column(rows, "Basis"), annual = column(rows, "Annual Depreciation");
    ASSERT_GE(cost, 0);
    ASSERT_GE(basis, 0);
    ASSERT_GE(annual, 0);
    for (const char* id : {"A1", "A2", "A3", "A5", "D1"}) {
        SCOPED_TRACE(id);
        const QVariantList row = rowOf(rows, id);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_DOUBLE_EQ(number(row, cost), of("COST_TAX", id));
        EXPECT_DOUBLE_EQ(number(row, basis), of("BASIS_TAX", id));
        EXPECT_DOUBLE_EQ(number(row, annual), of("DED1_TAX", id));
    }
    EXPECT_TRUE(rowOf(rows, "E1").isEmpty());
    const QVariantList grand = rowOf(rows, "Grand Total:");
    ASSERT_FALSE(grand.isEmpty());
    EXPECT_DOUBLE_EQ(number(grand, cost), Sum("COST_TAX", listed));
    EXPECT_DOUBLE_EQ(number(grand, basis), Sum("BASIS_TAX", listed));
    EXPECT_DOUBLE_EQ(number(grand, annual), Sum("DED1_TAX", listed));

    auto acquisitions = Dialog(1, "Acquisitions");
    acquisitions->rgTaxYear->SetItemIndex(0);
    // Period 1 is the whole year and 0 a single month. The click handler is called by hand after
    // the index is set, as it is wherever these tests change the period.
    acquisitions->rgReportPeriod->SetItemIndex(1);
    acquisitions->rgReportPeriodClick();
    auto acq = Run(*acquisitions);
    ASSERT_TRUE(acq);
    const auto acqRows = sheetOf(*acq, "acquisitions-annual");
    const int acqCost = column(acqRows, "Cost");
    ASSERT_GE(acqCost, 0);
    for (const char* id : {"A3", "A5"}) {
        SCOPED_TRACE(id);
        const QVariantList row = rowOf(acqRows, id);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_DOUBLE_EQ(number(row, acqCost), of("COST_TAX", id));
    }
    // A1, A2 and D1 were placed in service before 2024; E1 was placed in 2024 but is expensed.
    for (const char* id : {"A1", "A2", "D1", "E1"})
        EXPECT_TRUE(rowOf(acqRows, id).isEmpty()) << id;
    const QVariantList acqGrand = rowOf(acqRows, "Grand Total:");
    ASSERT_FALSE(acqGrand.isEmpty());
    EXPECT_DOUBLE_EQ(number(acqGrand, acqCost), Sum("COST_TAX", "ASSET_ID in ('A3','A5')"));
}

TEST_F(DialogReports, YearToDateSummaryNamesTheMonth)
{
    auto dlg = Dialog(0, "Annual and YTD Depreciation Expense");
    dlg->rgTaxYear->SetItemIndex(0);
    // Index 5 is June, so the same report that prints "Annual Depreciation" for December now
    // covers six months and changes its column heading and title.
    dlg->cboReportMonth->setCurrentIndex(5);
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    EXPECT_TRUE(text.contains("YTD Depreciation"));
    EXPECT_TRUE(text.contains("For the 6 Months Ended 6/30/2024"));
    EXPECT_EQ(dlg->SummaryTitle, "Depreciation For the Year-to-Date Ending June, 2024");
}

TEST_F(DialogReports, AcquisitionsOfTheYearAndATwoValueFilterStillLeavesOutTheExpensedAsset)
{
    auto dlg = Dialog(1, "Acquisitions");
    dlg->rgTaxYear->SetItemIndex(0);
    dlg->rgReportPeriod->SetItemIndex(1);
    dlg->rgReportPeriodClick();
    // Office and Trucks are the groups of all the fixture's assets, so E1 passes this filter and
    // has to be kept out by being expensed.
    ChooseFilter(*dlg, "Group", {"Office", "Trucks"});
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(MatchesApprovedImage(doc->Pages.at(0).ToImage(72), "acquisitions-annual-page1"));
    const QString text = PdfOf(*doc, "acquisitions-annual");
    EXPECT_TRUE(text.contains("Fixed Asset Acquisitions"));
    EXPECT_TRUE(text.contains("For the Year Ended 12/31/2024"));
    EXPECT_TRUE(text.contains("AGroup: Office, Trucks"));
    EXPECT_TRUE(text.contains("A3"));
    EXPECT_TRUE(text.contains("A5"));
    EXPECT_FALSE(text.contains("E1"));
    EXPECT_FALSE(text.contains("A1 "));
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_DOUBLE_EQ(grand[0], Sum("COST_TAX", "ASSET_ID in ('A3','A5')"));
}

TEST_F(DialogReports, AcquisitionsByAmtTypeBreakOnEachType)
{
    // A3 and A5 are both in the Office group, so two totals cannot come from a break on the group;
    // the types are set apart here to give the AMT sort something to break on.
    data->absCompanyDB.Execute("update tblAssets set AMT_TYPE = 'PP' where ASSET_ID = 'A3'");
    data->absCompanyDB.Execute("update tblAssets set AMT_TYPE = 'NR' where ASSET_ID = 'A5'");
    auto dlg = Dialog(1, "Acquisitions");
    dlg->rgTaxYear->SetItemIndex(0);
    dlg->rgReportPeriod->SetItemIndex(1);
    dlg->rgReportPeriodClick();
    dlg->rgSort->SetItemIndex(6);   // Amt > Date
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = PdfOf(*doc, "acquisitions-amt");
    // One group for each type, each with its own total.
    QStringList totals = text.split('\n').filter(" Total:");
    // The filter above also catches the grand total's line, which must go before the group totals
    // are counted.
    totals.removeIf([](const QString& l) { return l.contains("Grand Total:"); });
    EXPECT_EQ(totals.size(), 2) << text.toStdString();
    const std::vector<double> grand = NumbersOf(LineWith(text, "Grand Total:"));
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_DOUBLE_EQ(grand[0], Sum("COST_TAX", "ASSET_ID in ('A3','A5')"));
}

TEST_F(DialogReports, MonthlyAcquisitionsRunFromTheFirstOfTheMonth)
{
    auto dlg = Dialog(1, "Acquisitions");
    dlg->rgTaxYear->SetItemIndex(0);
    dlg->rgReportPeriod->SetItemIndex(0);
    dlg->rgReportPeriodClick();
    dlg->cboReportMonth->setCurrentIndex(8);   // September: A5 only
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QString text = doc->AllText();
    EXPECT_TRUE(text.contains("For the Month Ended 9/30/2024"));
    EXPECT_TRUE(text.contains("A5"));
    // A3 is an acquisition of the same year, placed in June, so its absence shows that the month
    // limits the list and not just the year.
    EXPECT_FALSE(text.contains("A3"));
}

TEST_F(DialogReports, AcquisitionJournalEntryLines)
{
    // Number -1 is the journal entry that goes with the acquisitions report, number 1.
    auto dlg = Dialog(-1, "Journal Entry: Acquisitions");
    dlg->rgTaxYear->SetItemIndex(0);
    dlg->rgReportPeriod->SetItemIndex(1);
    dlg->rgReportPeriodClick();
    // The quotes and the comma in the memo exercise the quoting of the export checked below.
    dlg->Memo->setPlainText("Year-end \"close\", 2024");
    auto doc = Run(*dlg);
    ASSERT_TRUE(doc);
    const QVariantList lines = doc->Extra.value("JEReport").toList();
    ASSERT_EQ(lines.size(), 3);
    // Joins a line's four fields for comparison. An empty side is written as NULL to tell it from
    // an amount of 0.00: an account line has no credit and the cash line no debit.
    auto line = [&](int i) {
        const QVariantMap m = lines[i].toMap();
        auto amount = [](const QVariant& v) { return v.isNull() ? QString("NULL") : QString::number(v.toDouble(), 'f', 2); };
        return QStringList{m["Location"].toString(), m["Descrip"].toString(), amount(m["Debit"]), amount(m["Credit"])}.join("|");
    };
    // The fiscal year's acquisitions by general-ledger asset account, then cash.
    EXPECT_EQ(line(0), "|Fixed Assets, no account|800.00|NULL");
    EXPECT_EQ(line(1), "1500|Machinery \"heavy\"|1200.00|NULL");
    // Cash balances the debits: 800 for A5, which has no account, and 1,200 for A3 make 2,000.
    // E1's 500 is not in it.
    EXPECT_EQ(line(2), "Cash|Cash|NULL|2000.00");
    EXPECT_TRUE(doc->Extra.value("JournalEntry").toBool());
    ASSERT_TRUE(IsJournalEntry(*doc));
    // The comma-separated export of the preview, line by line.
    const QStringList expected = {"\"Sample Company\"",
                                  "\"Fixed Asset Acquisition Journal Entry\"",
                                  "\"For the Year Ended 12/31/2024\"",
                                  "\"Tax Book\"",
                                  "\"Account Number\",\"Account Name\",\"Debit\",\"Credit\"",
                                  "\"\",\"Fixed Assets, no account\",\"800.00\",\"\",",
                                  "\"1500\",\"Machinery \"\"heavy\"\"\",\"1200.00\",\"\",",
                                  "\"Cash\",\"Cash\",\"\",\"2000.00\",",
                                  "\"Memo: Year-end \"\"close\"\", 2024\"",
                                  ""};
    // Quotes inside a field are doubled, empty amounts become "", and the account and cash lines
    // end in a comma while the others do not. The last expected element is empty because the text
    // ends with a line break.
    EXPECT_EQ(JournalEntryText(*doc, true).split("\r\n"), expected);
    const QString text = PdfOf(*doc, "journal-acquisitions");
    EXPECT_TRUE(text.contains("Fixed Asset Acquisition Journal Entry"));
    EXPECT_TRUE(text.contains("For the Year Ended 12/31/2024"));
    EXPECT_TRUE(text.contains("Memo:"));
    EXPECT_TRUE(text.contains("Year-end \"close\", 2024"));
}

} // namespace

namespace {

// Derives from the base fixture directly, so the calendar-year company and assets of DialogReports
// are not set up here.
class FiscalJulyReports : public ReportsTest {};

TEST_F(FiscalJulyReports, MonthlyAcquisitionsOfAMonthInTheNextCalendarYear)
{
    // The fiscal year 2023 runs from 7/1/2023 to 6/30/2024. M1 falls in its March, M0 in March of
    // the fiscal year before, and O1 in the same fiscal year but in August.
    Company(2023, 7);
    PutAsset("M1", QDate(2024, 3, 10), {{"FISCALYR", 2023}, {"COST_TAX", 900}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}});
    PutAsset("M0", QDate(2023, 3, 10), {{"FISCALYR", 2022}, {"COST_TAX", 700}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}});
    PutAsset("O1", QDate(2023, 8, 10), {{"FISCALYR", 2023}, {"COST_TAX", 500}, {"METHOD_TAX", "SL"}, {"LIFE_TAX", 5.0}});
    // The report and its journal entry are run over the same month, so both have to pick the same
    // assets.
    for (int number : {1, -1}) {
        SCOPED_TRACE(number);
        auto dlg = Dialog(number);
        dlg->rgTaxYear->SetItemIndex(0);
        ASSERT_EQ(dlg->GetReportYear(), 2023);
        dlg->rgReportPeriod->SetItemIndex(0);
        dlg->rgReportPeriodClick();
        // Found by name, so the test does not depend on where March stands in the list of a July
        // year.
        dlg->cboReportMonth->setCurrentIndex(dlg->cboReportMonth->findText("March"));
        // Checked before printing: March of fiscal 2023 must already resolve to the calendar year
        // 2024.
        ASSERT_EQ(dlg->GetDateHeader(false), "3/31/2024");
        std::shared_ptr<rep::Document> doc;
        dlg->PreviewHook = [&](std::shared_ptr<rep::Document> d) { doc = d; };
        dlg->OkButtonClick();
        ASSERT_TRUE(doc) << messages.Texts().join("\n").toStdString();
        const QString text = doc->AllText();
        EXPECT_TRUE(text.contains("For the Month Ended 3/31/2024"));
        if (number == 1) {
            // March of the fiscal year is March 2024 only, not March 2023 as well.
            EXPECT_TRUE(text.contains("M1"));
            EXPECT_FALSE(text.contains("M0"));
            EXPECT_FALSE(text.contains("O1"));
        } else {
            const QVariantList lines = doc->Extra.value("JEReport").toList();
            // One debit and the cash credit, 900 each for M1. Taking in M0 as well would make the
            // credit 1,600, and O1 would make it 1,400.
            ASSERT_EQ(lines.size(), 2);
            EXPECT_DOUBLE_EQ(lines[0].toMap()["Debit"].toDouble(), 900);
            EXPECT_DOUBLE_EQ(lines[1].toMap()["Credit"].toDouble(), 900);
        }
        dlg->done(QDialog::Rejected);
    }
}

} // namespace
