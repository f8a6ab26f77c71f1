#pragma once
// Pieces the smaller report modules share: the company name and preparer line of their
// headers, the font sizes set by component tag, columns of heading and data texts, and
// the run's calculator configured from the common run values.
#include "platform/data/Database.h"
#include "platform/report/Report.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class TAssetCalc;
namespace tdb {
class Query;
}
namespace rep {
class TablePipeline;
}

namespace rk {

// CO_NAME of the company row; empty when no company is open.
QString CompanyName();
// "Prepared by: " and the name, or nothing when the name is empty.
QString PreparedBy(const QString& name);
// The day of a month, or the month's last day where it has fewer (a fiscal year's end on
// the 29th of February in a common year).
QDate DayIn(int y, int m, int d);
// Components tagged 1 take the label font size setting, those tagged 2 the data font size.
void ApplyFontSizes(rep::Layout& r);

// "Report Created: " and the print date ("mm/dd/yyyy") at the band's left edge, 70 mm wide,
// 8 points, tagged as a label (ppSystemVariableCreated).
rep::SystemVariable& AddCreatedDate(rep::Band& band, double top);
// The page text of a kind, right-aligned in width at left, 8 points, tagged as a label
// (ppSystemVariablePage).
rep::SystemVariable& AddPageText(rep::Band& band, rep::SystemVarType type, double left, double top, double width);

// A letter-portrait report of one pipeline, printed as the program's reports print
// (preview first, the export file proposed in the export folder, single pass).
std::unique_ptr<rep::Report> NewListReport(const QString& name, const QString& documentName, const QString& exportFile,
                                           rep::TablePipeline& pipeline, const QString& pipelineName);
// One asset's identity in a group header: "Asset Id:" and "Service Date:" on the first
// line, "Description:" on the second (components ppDBTextAssetID, ppDBTextServDate,
// ppDBTextDescript and their captions).
void AddAssetIdentity(rep::Band& band, const QString& id, const QDate& serv, const QString& descript);

// A calculator on the company file for one run.
std::unique_ptr<TAssetCalc> NewCalc(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                    bool ShortYr1, bool ShortYr2);

// A column of a list report: its heading and the data text under it.
struct Col
{
    const char* Caption;
    const char* Field;
    double Width;
    bool Right;           // numbers and amounts align right
    const char* Format;   // number or date picture, or empty
};
// Headings in head at top y and data texts in det at top 0, left to right from x0; the
// left edges are written to lefts when given. Heading labels are named prefix + "Head" +
// field, data texts prefix + field.
void AddColumns(rep::Band& head, double y, rep::Band& det, const std::vector<Col>& cols, const QString& prefix,
                double x0 = 0, std::vector<double>* lefts = nullptr);
// The left edge of column i of any list of columns with a Width: the widths before it
// added up (the whole width for i past the end).
template <class Cols>
double LeftEdge(const Cols& cols, size_t i)
{
    double x = 0;
    size_t k = 0;
    for (const auto& c : cols) {
        if (k++ >= i)
            break;
        x += c.Width;
    }
    return x;
}
// The left edge of the column that shows field (0 when none does).
double LeftOf(const std::vector<Col>& cols, const char* field, double x0 = 0);
double WidthOf(const std::vector<Col>& cols, const char* field);

// The year a report groups an asset under (the "Date (Subtotal each Year)" sort, the
// personal property tax report): the year of the date shown, the calendar year for a
// company on the calendar year, else the fiscal year that holds the date, named by the
// year it ends in. Without a date, fallback.
int YearOfDate(const QDate& shown, int fallback);
// A tax class as a group names it: its category and its description ("MACRS 7yr property"),
// so that classes of one description (ACRS and MACRS 5-year property) are told apart.
QString ClassGroupName(const QString& code);

// Gives the query every parameter of its SQL that params names.
void BindParams(tdb::Query& q, const tdb::Params& params);
// Date texts of a pipeline's field print nothing for "never set" dates (before 1900).
void BlankOldDates(rep::DBText& text, rep::Pipeline* pipeline);

} // namespace rk
