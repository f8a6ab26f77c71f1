#pragma once
// The month split of a book's yearly deduction: how much of the stored deduction of
// one fiscal year falls in one fiscal month, with the end-of-life year, the disposal
// year (recalculated through the data module) and the short years worked out.
#include "engine/uTaxYear.h"
#include "platform/data/DataTypes.h"

namespace tdb {
class DataSet;
}

// AssetTable stands on the asset, ClientTable on the company row; Disposals, when
// given, stands on the partial-disposal row whose figures are split. BookType 0..5,
// ReportMonth a fiscal month 1..12. Annual gets the year's deduction, Period the
// report month's own share (both in cents). Returns the month divisor in force, -1
// when the report month carries nothing of the year, 0 when the asset is not in
// service by the end of the report year. AReportType goes to the recalculation
// unchanged (-1 for reports, 12 for projections).
// What the month split reads of the company row. A report run reads it once and
// hands it to every call; without it each call reads the row itself.
struct TMonthOkCompany
{
    TTaxCalendar Cal;  // the company's tax-year numbering
    int FYEm = 12, FYEd = 31;
    int CY1 = 0, CY2 = 0;
    double SyStart1 = 0, SyEnd1 = 0, SyStart2 = 0, SyEnd2 = 0;  // day numbers, 0 when not set
    bool ShortYr = false, ShortYrB = false;
    int Range = 0, Range2 = 0;
    bool SecFn = false, AppFn = false, SecSt = false, AppSt = false, SecOt = false, AppOt = false;
};
TMonthOkCompany ReadMonthOkCompany(tdb::DataSet& ClientTable);

int MonthOk(tdb::DataSet& AssetTable, tdb::DataSet& ClientTable, int BookType, int ReportYear, int ReportMonth,
            tdb::Currency& Annual, tdb::Currency& Period, bool SecYear, bool ShortYr1, bool ShortYr2,
            tdb::DataSet* Disposals, int AReportType, const TMonthOkCompany& Company);
int MonthOk(tdb::DataSet& AssetTable, tdb::DataSet& ClientTable, int BookType, int ReportYear, int ReportMonth,
            tdb::Currency& Annual, tdb::Currency& Period, bool SecYear, bool ShortYr1, bool ShortYr2,
            tdb::DataSet* Disposals, int AReportType);
