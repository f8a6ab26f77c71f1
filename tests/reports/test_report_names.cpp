// Report numbers and names, the sort captions of report headings and the export
// folder's file names of a layout.
#include "reports/uReportNames.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportNames, NumbersCaptionsAndExportFiles)
{
    struct Case { int number; const char* caption; const char* file; };
    // Caption and file name are listed separately because neither gives the other: report 0 drops
    // "Expense" from its file name, and the journal entries -1 and -10 both export to JE
    // Report.xls.
    const Case cases[] = {
        {0, "Annual and YTD Depreciation Expense", "Annual and YTD Depreciation.xls"},
        {1, "Acquisitions", "Annual Acquisitions.xls"},
        {-1, "Journal Entry: Acquisitions", "JE Report.xls"},
        {5, "Net Book Value", "Net Book Value.xls"},
        {-10, "Journal Entry: Disposals and Gain/Loss", "JE Report.xls"},
        {17, "Quarterly Depreciation Expense", "Quarterly Depreciation Expense Report.xls"},
        {19, "Expensed Assets", "Expensed Assets.xls"},
    };
    for (const Case& c : cases) {
        const TReportInfo* r = FindReportInfo(c.number);
        // Stops here on a missing number, since the next lines read through the pointer.
        ASSERT_NE(r, nullptr) << c.number;
        EXPECT_STREQ(r->Caption, c.caption);
        EXPECT_STREQ(r->ExportFile, c.file);
    }
    int count = 0;
    ReportInfos(count);
    EXPECT_EQ(count, 23);
    // Numbers without an entry give a null pointer here and an empty caption below, so a caller
    // has to test the pointer.
    EXPECT_EQ(FindReportInfo(20), nullptr);
    EXPECT_TRUE(ReportCaption(-2).isEmpty());
}

TEST(ReportNames, SortCaptionsOfHeadings)
{
    const char* const captions[] = {"Asset ID", "Date", "Class > Date", "Group > Date", "Location > Date",
                                    "Group > Location", "Amt > Date", "Date Subtotal each Year", "GL Expense",
                                    "Location > Group", "GL Asset", "GL Accumulated", "Department > Group",
                                    "Department > Location", "Group > Department", "Location > Department",
                                    "Department > Date"};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(GetSortCaption(i), QString::fromLatin1(captions[i])) << i;
    // Starts filled, so the empty result shows that an index past the last sort, 16, clears the
    // string instead of leaving the old text.
    QString c = "x";
    GetSortCaption(17, c);
    EXPECT_TRUE(c.isEmpty());
    EXPECT_TRUE(GetSortCaption(-1).isEmpty());
}

TEST(ReportNames, ExportFilesGoToTheExportFolderAsXlsx)
{
    // An .xls ending, in capitals or not, turns into .xlsx, while Cards.pdf keeps its name. An
    // empty folder adds no slash, so the name stays relative.
    EXPECT_EQ(ExportFileName("/home/u/Documents/Tesvarin/Export", "Net Book Value.xls"),
              "/home/u/Documents/Tesvarin/Export/Net Book Value.xlsx");
    EXPECT_EQ(ExportFileName("/tmp/e", "JE Report.XLS"), "/tmp/e/JE Report.xlsx");
    EXPECT_EQ(ExportFileName("/tmp/e", "Cards.pdf"), "/tmp/e/Cards.pdf");
    EXPECT_EQ(ExportFileName("", "Net Book Value.xls"), "Net Book Value.xlsx");
}

} // namespace
