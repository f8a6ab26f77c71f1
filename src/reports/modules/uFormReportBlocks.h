#pragma once
// What the two tax-form reports share: a block of the form (titles, column headings, one
// row per entry of a line table, the "Total:" line) laid out as a sub-report of the
// report's body, and the header every form report prints.
#include "platform/data/MemTable.h"
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace formrep {

// How a column prints its field.
enum class Kind { Text, MonthYear, Date, Money, Period, Percent };

struct Col
{
    const char* Caption;
    const char* Field;
    double Width;   // mm
    Kind How;
    bool Sum;       // summed on the block's "Total:" line
};

// A line table: an in-memory table the form builder fills, and the pipeline the layout walks.
struct LineTable
{
    tdb::MemTable Table;
    rep::DataSetPipeline Pipe{&Table};
    // Defines the fields (name, type, size) and opens the table empty.
    void Define(const std::vector<tdb::MemTable::FieldDef>& fields);
};

// The block's sub-report in host, after the blocks added before it (order). With a table,
// the detail prints its rows and the summary "Total:" with the sums of the Sum columns;
// without one, only the titles print. Returns the sub-report's layout so a caller can add
// label lines to its title or summary.
rep::Layout& AddBlock(rep::Band& host, int order, const QString& name, const QStringList& titles,
                      LineTable* table, const std::vector<Col>& cols, double width,
                      const QString& totalCaption = QStringLiteral("Total:"), double headingHeight = 7.6);

// A line of the form with its figure at the right: "2 - Total Cost ..." and "$93,900.00".
// Returns the next free top.
double AddFigureLine(rep::Band& band, const QString& name, const QString& caption, const QString& figure,
                     double top, double width);

// The page header of a form report: "Tax Year: ", the title, the company, "Prepared by: ",
// "Report Created:" and the page description. Returns the band's height.
double AddFormHeader(rep::Report& r, const QString& title, int year, const QString& company,
                     const QString& preparer);

// The number pictures of the form reports.
QString Money(double v);         // "#,#.00"
QString DollarFigure(double v);  // "$" and "#,##0.00", so that zero prints "$0.00"
// "%9.0m": a money amount without decimals, right-aligned in nine characters.
QString WholeDollars(double v);

} // namespace formrep
