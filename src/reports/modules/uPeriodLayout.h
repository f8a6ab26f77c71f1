#pragma once
// The banded layout the period reports share (monthly, 12-month, expensed assets,
// quarterly, disposals): the title area, one line of column headings, detail rows with
// partial rows in italics, up to three group levels with their sums, and a grand total.
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TAssetCalc;

namespace prl {

enum class Kind { Text, Date, Amount };

struct Col
{
    QString Caption;
    QString Field;
    double Width;   // mm
    Kind Type;
    bool Sum;       // summed in the footers and the grand total
    QString Format = {};   // the amount picture when not the layout's
};

// One group level: its break field (empty: off), which bands show and their texts.
struct Level
{
    QString Field;
    bool Header = false;
    bool Footer = false;
    std::function<QString()> HeaderText;
    std::function<QString()> FooterText;
};

struct Spec
{
    QString Name, DocumentName, ExportFile;
    bool Landscape = false;
    QString Company, Title, DateLine, BookSort, Preparer, Filter;
    std::vector<Col> Cols;
    Level Outer, Middle, Inner;
    bool OnlySubtotals = false;
    QString AmountFormat = QStringLiteral("#,#.00");
    // Printed under the headings when the report has no row (empty: none).
    QString NoRowsMessage;
    QString GrandTotalCaption = QStringLiteral("Grand Total:");
    double HeadingHeight = 8;
    double FontSize = 7.5;
    // Font sizes of the components tagged 1 (labels) and 2 (data); 0: the program's settings.
    double TagLabelSize = 0, TagDataSize = 0;
};

// Builds the layout over pipe (whose fields are the columns' fields plus "Partial").
std::unique_ptr<rep::Report> Build(const Spec& s, rep::TablePipeline& pipe);

// The group texts of the month reports: the value of a break field as the group
// labels print it, the path of the levels and the footer captions.
class GroupTexts
{
public:
    int SortID = 0;
    QString GL_label;
    TAssetCalc* AssetCalc = nullptr;

    // The value text of a break field; "No ..." texts for empty values.
    QString ValueText(const QString& field, const QVariant& value) const;
    // outer > middle > inner over the non-empty value texts.
    QString Path(const rep::Pipeline& p, const QString& inner, const QString& middle, const QString& outer) const;
    // A footer's caption for its break field's value.
    QString Total(const QString& field, const QVariant& value) const;
};

// The levels of a sort option in the month reports: outer, middle, inner break fields
// (Location, AGroup, TAX_CLASS, AMT_TYPE, Year, GL_EXPENSE), the outer one footer-only.
void MonthLevels(int SortID, QString& outer, QString& middle, QString& inner);

} // namespace prl
