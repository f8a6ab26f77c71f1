#pragma once
// A rendered document: pages of drawn items, each page also held as a QPicture.
// It is self-contained: the preview, the printer and every exporter use it without
// the layout, its pipelines or the database.
#include "ReportTypes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace rep {

enum class ItemKind : quint8 { Text, Line, Rectangle, RoundRect, Ellipse, Image };

// How a line, shape or image is drawn. Texts have none of it: a document holds a hundred
// thousand texts, so they carry only a null pointer to it.
struct ItemStyle
{
    double PenWidth = 0.75;   // points; 0 no outline
    QColor PenColor = Qt::black;
    Qt::PenStyle PenStyle = Qt::SolidLine;
    QColor BrushColor;        // invalid: not filled
    QImage Picture;
    bool KeepAspect = true;
};

// One drawn thing of a page; rect in millimetres on the page.
struct DrawItem
{
    DrawItem() = default;
    DrawItem(const DrawItem&) = default;
    DrawItem& operator=(const DrawItem&) = default;
    // QFont's copy is its move (a shared reference) and never throws: a page's item list
    // then grows by moving its items, not by copying each one.
    DrawItem(DrawItem&&) noexcept = default;
    DrawItem& operator=(DrawItem&&) noexcept = default;
    // An item in a font: made without the application's default font first.
    explicit DrawItem(const QFont& font) : Font(font) {}

    QRectF Rect;
    // text
    QString Text;
    QFont Font;
    // what a spreadsheet cell holds: a number (double), a date (QDate) or null for text
    QVariant Value;
    QString NumberFormat;   // the picture the text was made with
    // where it came from
    QString Component;
    // lines, shapes and images (null: the defaults)
    std::shared_ptr<const ItemStyle> Style;
    QColor Color = Qt::black;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    BandType Band = BandType::Detail;
    ItemKind Kind = ItemKind::Text;
    bool WordWrap = false;

    const ItemStyle& Shape() const
    {
        static const ItemStyle defaults;
        return Style ? *Style : defaults;
    }
};

class Page
{
public:
    Page() = default;
    Page(const Page&) = default;
    Page& operator=(const Page&) = default;
    Page(Page&&) noexcept = default;
    Page& operator=(Page&&) noexcept = default;

    QSizeF Size;   // mm
    std::vector<DrawItem> Items;

    // The page as a picture in units of 1/100 mm, recorded from Items when first asked for.
    const QPicture& Picture() const;
    // Paints the page with its top left at the painter's origin, pxPerMm device pixels a mm.
    void Paint(QPainter& painter, double pxPerMm) const;
    void RecordPicture();   // records the picture again (after Items changed)
    QImage ToImage(double dpi, QColor background = Qt::white) const;

private:
    mutable QPicture m_picture;
    mutable bool m_recorded = false;
};

// What the user chose in the print dialog (the dialog's creation and closing hooks see it).
struct PrintDialogChoice
{
    QString DeviceType;     // "Printer", "PDF", "XLSReport" ...
    QString FileName;
    bool PrintToFile = false;
    int FromPage = 0, ToPage = 0;   // 0: all
    int Copies = 1;
    bool Accepted = false;
};

// Print settings of the layout, kept with the document.
struct PrintSettings
{
    QString DocumentName;
    QString DeviceType = QStringLiteral("Screen");
    bool AllowPrintToFile = true;
    QString DefaultFileDeviceType = QStringLiteral("XLSReport");
    QString TextFileName;
    bool OpenFile = true;
    std::function<void(PrintDialogChoice&)> OnPrintDialogCreate;
    std::function<void(const PrintDialogChoice&)> OnPrintDialogClose;
};

class Document
{
public:
    QString ReportName;
    PageSetup Setup;
    PrintSettings Print;
    std::vector<Page> Pages;
    // Whatever a producer attaches for later (e.g. the journal-entry export's rows).
    QVariantMap Extra;
    // Spreadsheet exports: write the page header's lines once, below the title of page 1
    // (the preview's header move sets it for the time of one export).
    bool HeaderOnce = false;

    int PageCount() const { return int(Pages.size()); }
    QStringList PageTexts(int page) const;   // texts of a page in reading order (tests)
    QString AllText() const;                 // every page's texts, lines joined by '\n'

    // Archive: the rendered pages in a file our preview reopens.
    void SaveArchive(const QString& fileName) const;                 // throws DeviceError
    static std::shared_ptr<Document> LoadArchive(const QString& fileName);  // throws DeviceError
};

// Printed lines of a page for line-oriented exports: items whose text boxes share a
// vertical band (centres within half of the smaller height) form one line, left to right.
struct PrintedLine
{
    double Top = 0, Bottom = 0;
    std::vector<const DrawItem*> Items;
};
std::vector<PrintedLine> PrintedLines(const Page& page, bool textOnly = true);

} // namespace rep
