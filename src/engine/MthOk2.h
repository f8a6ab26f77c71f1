#pragma once
// The month split of a book's yearly deduction: how much of the stored deduction of
// one fiscal year falls in one fiscal month, with the end-of-life year, the disposal
// year (recalculated through the data module) and the short years worked out.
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
int MonthOk(tdb::DataSet& AssetTable, tdb::DataSet& ClientTable, int BookType, int ReportYear, int ReportMonth,
            tdb::Currency& Annual, tdb::Currency& Period, bool SecYear, bool ShortYr1, bool ShortYr2,
            tdb::DataSet* Disposals, int AReportType);
