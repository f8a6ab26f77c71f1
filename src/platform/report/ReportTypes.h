#pragma once
// Basic types of the report engine: units, paper, band kinds.
// All geometry of layouts and rendered pages is in millimetres from the page's top left.
#include <QSizeF>
#include <QString>

namespace rep {

enum class Orientation { Portrait, Landscape };

// Paper and margins of a layout (millimetres).
struct PageSetup
{
    QString PaperName = QStringLiteral("Letter");  // "Letter", "Legal" or "A4"
    Orientation PaperOrientation = Orientation::Portrait;
    double MarginTop = 6.35;
    double MarginBottom = 6.35;
    double MarginLeft = 6.35;
    double MarginRight = 6.35;

    QSizeF PaperSize() const;            // oriented size in mm
    double PrintableWidth() const { return PaperSize().width() - MarginLeft - MarginRight; }
};

enum class BandType { Title, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary };
QString BandTypeName(BandType t);

// How a value prints and what kind of cell it is in a spreadsheet.
enum class ValueKind { Text, Number, Date, DateTime, Boolean };

} // namespace rep
