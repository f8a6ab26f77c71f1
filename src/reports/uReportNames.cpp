/*
 * Looks up a report's fixed data by its number and builds the file name of an export from the
 * design-time one. The lookups rest on two constant tables, one searched by number and the other
 * indexed by sort id. An unknown number or id gives a null pointer or an empty text, so callers
 * test the result instead of catching errors. The export folder is read from the application
 * properties at the time of the call.
 */
#include "reports/uReportNames.h"

#include "app/uAppProps.h"

#include <QDir>
#include <QFileInfo>
#include <iterator>

namespace {

// Rows are matched by their number, so their order matters only to callers that walk the list. A
// negative number shares its runner with the positive one, as -9 and 9 do.
const TReportInfo Reports[] = {
    {0, "Annual and YTD Depreciation Expense", "GenSummaryReport", "Annual and YTD Depreciation.xls"},
    {1, "Acquisitions", "GenAnualActivityReport", "Annual Acquisitions.xls"},
    {-1, "Journal Entry: Acquisitions", "GenAnualActivityReport", "JE Report.xls"},
    {2, "Tax Form 4562", "Gen4562", "Tax Form 4562 Report.xls"},
    {3, "Alternative Minimum Tax", "GenMinTaxReport", "Alternative Minimum Tax.xls"},
    {4, "ACE", "GenAceReport", "Adjusted Current Earnings ACE.xls"},
    {5, "Net Book Value", "GenBookReport", "Net Book Value.xls"},
    {6, "Personal Property Tax", "GenPersonalPropertyTax", "Personal Property Tax.xls"},
    {7, "Fixed Asset Card", "GenFixedAssetCardReport", "Fixed Asset Card.xls"},
    {8, "Projection", "GenProjection", "Projection.xls"},
    {9, "Monthly Depreciation Expense", "GenMonthTotalsReport", "Monthly Depreciation.xls"},
    {-9, "Journal Entry: Depreciation", "GenMonthTotalsReport", "JE Report.xls"},
    {10, "Disposals and Gain/Loss", "GenAssetDispositions", "Annual Disposals.xls"},
    {-10, "Journal Entry: Disposals and Gain/Loss", "GenAssetDispositions", "JE Report.xls"},
    {11, "12-Month Depreciation Expense", "GenMonthTotalsReport", "12-Month Depreciation Expense.xls"},
    {12, "Lifetime Depreciation", "GenLifetimeDep", "Lifetime Depreciation.xls"},
    {13, "Construction-in-Progress", "GenCIPReport", "Construction in Progress.xls"},
    {14, "Annual Rollforward", "GenRollforwardReport", "Annual Rollforward.xls"},
    {15, "Annual Adjustments", "GenAnnualAdjustmentsReport", "Annual Adjustments.xls"},
    {16, "UBIA for Section 199A Limitation", "GenAnnualUBIAReport", "UBIA for 199A Deduction.xls"},
    {17, "Quarterly Depreciation Expense", "GenQuarterlyDepreciationExpenseReport",
     "Quarterly Depreciation Expense Report.xls"},
    {18, "Tax Form 4797", "Gen4797", "Tax Form 4797 Report.xls"},
    {19, "Expensed Assets", "GenExpensedAssetsReport", "Expensed Assets.xls"},
};

// The position is the sort id and must stay in step with the rgSort items of the options dialog: 4
// is "Location > Date" here and "Location, Date" there.
const char* const SortCaptions[] = {
    "Asset ID", "Date", "Class > Date", "Group > Date", "Location > Date", "Group > Location", "Amt > Date",
    "Date Subtotal each Year", "GL Expense", "Location > Group", "GL Asset", "GL Accumulated",
    "Department > Group", "Department > Location", "Group > Department", "Location > Department",
    "Department > Date"};

} // namespace

// The array is static: the pointer stays valid and is not the caller's to free.
const TReportInfo* ReportInfos(int& count)
{
    count = int(std::size(Reports));
    return Reports;
}

const TReportInfo* FindReportInfo(int number)
{
    for (const TReportInfo& r : Reports)
        if (r.Number == number)
            return &r;
    return nullptr;
}

QString ReportCaption(int number)
{
    const TReportInfo* r = FindReportInfo(number);
    return r ? QString::fromLatin1(r->Caption) : QString();
}

void GetSortCaption(int SortID, QString& Caption)
{
    Caption = (SortID >= 0 && SortID < int(std::size(SortCaptions))) ? QString::fromLatin1(SortCaptions[SortID])
                                                                       : QString();
}

QString GetSortCaption(int SortID)
{
    QString c;
    GetSortCaption(SortID, c);
    return c;
}

QString ExportFileName(const QString& exportPath, const QString& designName)
{
    // Folder parts carried by the design name are dropped.
    QString name = QFileInfo(designName).fileName();
    // "Net Book Value.xls" becomes "Net Book Value.xlsx"; a name that already ends in ".xlsx" does
    // not match and stays as it is.
    if (name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) {
        name.chop(4);
        name += QLatin1String(".xlsx");
    }
    if (exportPath.isEmpty())
        return name;
    return QDir(exportPath).filePath(name);
}

QString ExportFileName(const QString& designName)
{
    // Without application properties the folder is empty and the bare file name comes back.
    return ExportFileName(AppProps() ? AppProps()->ExportPath : QString(), designName);
}

bool ReportIsBuilt(int tag)
{
    // Every report of the menus has its module.
    return (tag >= 0 && tag <= 19) || tag == -1 || tag == -9 || tag == -10;
}
