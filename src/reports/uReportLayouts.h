#pragma once
// Building blocks of the program's report layouts: the title area every report shows,
// columns of labels and data texts, the print settings of a printed layout.
#include "platform/report/Report.h"

#include <QString>

namespace rl {

// Letter portrait, the margins of the program's reports.
void LetterPortrait(rep::Report& r);
// The settings of a printed layout: preview first, print to file allowed, "XLSReport"
// proposed, the export file named into the export folder, the print-device hooks.
void PrintSettings(rep::Report& r, const QString& designExportFile, bool twoPass);
// The engine prints numbers with the program's one formatter.
void InstallNumberFormatter();

rep::Label& AddLabel(rep::Band& band, const QString& name, const QString& caption, double left, double top,
                     double width, Qt::Alignment align = Qt::AlignLeft, bool bold = false, double size = 8,
                     int tag = 1);
rep::DBText& AddText(rep::Band& band, const QString& name, const QString& field, double left, double top,
                     double width, Qt::Alignment align = Qt::AlignLeft, const QString& format = {}, int tag = 2);
rep::DBCalc& AddSum(rep::Band& band, const QString& name, const QString& field, double left, double top,
                    double width, const QString& format = QStringLiteral("#,#.00"));
rep::Line& AddLine(rep::Band& band, const QString& name, double left, double top, double width,
                   bool doubleLine = false);
// "Page n of m" at the right of a title area's book line.
rep::SystemVariable& AddPageText(rep::Band& band, double pageWidth);

// The title area: centred company, title and date line; at the left the book line,
// "Report Created:" with the print date and the preparer line; the page text at the right;
// the filter caption under the date. Returns the band's next free top.
struct TitleLabels
{
    rep::Label* Company = nullptr;
    rep::Label* Title = nullptr;
    rep::Label* Date = nullptr;
    rep::Label* Book = nullptr;
    rep::Label* Preparer = nullptr;
    rep::Label* Filter = nullptr;
};
double AddTitleArea(rep::Report& r, rep::Band& band, TitleLabels& out, const QString& companyName,
                    const QString& titleName, const QString& dateName, const QString& bookName,
                    const QString& preparerName, const QString& filterName);

// A column: heading label in the header band, data text in the detail band.
struct Column
{
    const char* Caption;
    const char* Field;
    double Width;
    bool Number;
    const char* Format;
};

} // namespace rl
