#pragma once
// Writing a grid to a file as it is shown: its shown columns in their order, every group
// expanded, each group's heading row and its footer with the group's caption and sums, and
// a "Grand Total" line. XLSX keeps numbers as numbers and dates as dates; CSV (RFC 4180,
// every value quoted), tab text and HTML carry the display texts; PDF draws the rows on
// letter pages. The grid itself is never touched: its widths, expansion and focus stay.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace exchange {
class TableWriter;
}

namespace tgrid {
class GridView;
}

namespace gridio {

// The format numbers the settings keep ("Options" "ExportTo").
enum ExportFormat { fmtXlsx = 0, fmtCsv = 1, fmtPdf = 2, fmtHtm = 3, fmtTsv = 4 };

struct GridExportOptions
{
    // While the grid is grouped this column comes first and carries the group totals'
    // captions, shown in the grid or not (the asset grid: "asset_id"). Without grouping,
    // or when empty, the first shown column carries them.
    QString summaryColumn;
    // Shown columns written as another column (the short notes as the full notes).
    QList<QPair<QString, QString>> replacements;
    // Shown columns that are the grid's own markers, not data, and stay out of the file.
    QStringList skipped;
    QString title = QStringLiteral("OZRA Grid Export");   // the PDF's document name
};

enum class ExportResult { Written, CannotCreate, Failed };

// The writer of a table format (XLSX, CSV, tab text, HTML); null for PDF and any other
// number. quoteAllText: CSV quotes every value; title: the HTML page's title (none when empty).
std::unique_ptr<exchange::TableWriter> NewTableWriter(int format, bool quoteAllText, const QString& title = QString());

// Writes the grid to path in a format; *error gets the real cause of a failure.
ExportResult WriteGridExport(const tgrid::GridView& grid, int format, const QString& path,
                             const GridExportOptions& options, QString* error = nullptr);

// The extension (without the dot) and the save dialog's filter of a format.
QString ExportExtension(int format);
QString ExportFilter(int format);
// A typed file name without its double quotes and with the format's extension in place of its own;
// a name that already ends in the format's extension (any case) is kept as typed.
QString ExportFileName(const QString& typed, int format);

// The whole command: the save dialog "Save export as..." in the export folder, the file
// written, a failure shown ("in use" when the file could not be created, with its real cause
// traced), the written file opened with the desktop. False when nothing was written.
bool ExportGrid(QWidget* parent, const tgrid::GridView& grid, int format, const GridExportOptions& options);

// Hooks the tests replace: the file the user chooses (empty = cancelled) and opening the result.
using ChooseFileHook = std::function<QString(QWidget* parent, const QString& folder, const QString& filter,
                                             const QString& extension)>;
ChooseFileHook& ExportFileChooser();
std::function<void(const QString& path)>& ExportFileOpener();

} // namespace gridio
