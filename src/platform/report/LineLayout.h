#pragma once
// The printed lines of a document as line-oriented devices (spreadsheet, RTF, Word) write them.
#include "Document.h"

#include <vector>

namespace rep::detail {

struct LineCell
{
    const DrawItem* Item = nullptr;
    int Column = 0;   // index into Columns (left edges)
};

struct DocLine
{
    int Page = 0;          // 0-based
    double Top = 0, Bottom = 0;
    bool FirstOfPage = false;
    std::vector<LineCell> Cells;
};

struct LineModel
{
    std::vector<double> Columns;   // anchors of the texts (mm), ascending: left, right or centre by alignment
    std::vector<DocLine> Lines;
};

// pages: 0-based indexes; headerOnce leaves out the page-header lines after the first page.
// Where a text is anchored: right-aligned texts (amounts and their headings) line up at their
// right edges, centred ones at their centres, the rest at their left edges.
double TextAnchor(const DrawItem& it);

LineModel BuildLineModel(const Document& doc, const std::vector<int>& pages, bool headerOnce);

// Excel number format for a number picture ("#,#.00" -> "#,##0.00"); empty for none.
QString ExcelNumberFormat(const QString& picture);

} // namespace rep::detail
