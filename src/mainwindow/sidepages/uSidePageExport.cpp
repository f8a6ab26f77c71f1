/*
 * Writes a side page's list to a file in one of four formats and settles where that file goes.
 * AskSidePageExportPath turns a tag into a path through the caller's dialog, and SidePageExport
 * writes columns and rows to a path. Both read the format from the tag and not from the file name,
 * so the same tag has to reach both calls.
 */
#include "uSidePageExport.h"

#include "app/uConstants.h"
#include "mainwindow/grid/uGridExport.h"
#include "mainwindow/io/uExportData.h"
#include "store/uMiscUtils.h"

#include <QFileInfo>

#include <memory>

QString SidePageExportExtension(int tag)
{
    switch (tag) {
    case 0: return QStringLiteral("xlsx");
    case 1: return QStringLiteral("csv");
    case 3: return QStringLiteral("htm");
    case 4: return QStringLiteral("txt");
    default: return QString();
    }
}

QString SidePageExportFilter(int tag)
{
    switch (tag) {
    case 0: return QStringLiteral("Excel files (*.xlsx)");
    case 1: return QStringLiteral("CSV files (*.csv)");
    case 3: return QStringLiteral("HTML files (*.htm *.html)");
    case 4: return QStringLiteral("Text files (*.txt)");
    default: return QString();
    }
}

bool SidePageExport(int tag, const QString& path, const QList<exchange::ColumnSpec>& columns,
                    const std::vector<TSidePageExportRow>& rows, const QString& title, QString* error)
{
    // The tags are the grid export's format numbers.
    const std::unique_ptr<exchange::TableWriter> w = gridio::NewTableWriter(tag, false, title);
    // No file has been opened at this point, so an unknown tag leaves the disk alone. The error
    // pointer may be null.
    if (!w) {
        if (error)
            *error = QStringLiteral("This export format is not available.");
        return false;
    }
    // Each step runs only if the one before succeeded: a failed header skips the rows, a failed
    // row ends the loop, and Finish is not called after a failure.
    bool ok = w->Open(path) && w->WriteHeader(columns);
    for (size_t i = 0; ok && i < rows.size(); ++i)
        ok = w->WriteRow(rows[i].values, rows[i].kind);
    ok = ok && w->Finish();
    if (!ok && error)
        *error = w->ErrorString().isEmpty() ? QStringLiteral("Could not write ") + path : w->ErrorString();
    return ok;
}

QString AskSidePageExportPath(int tag, const QString& baseName,
                              const std::function<QString(const QString& filter, const QString& name)>& dialog)
{
    const QString ext = SidePageExportExtension(tag);
    if (ext.isEmpty()) {
        ShowAppMessage(QStringLiteral("This export format is not available."), MB_ICONWARNING);
        return QString();
    }
    // The dialog starts in the export folder, as every export does.
    const QString proposal = exportdata::ExportFolder() + baseName + QLatin1Char('.') + ext;
    // A missing dialog callback gives an empty path, the same result as a cancelled dialog.
    QString path = dialog ? dialog(SidePageExportFilter(tag), proposal) : QString();
    // With tag 1, "list" becomes "list.csv", but "list.txt" stays as typed and still gets
    // comma-separated content.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + ext;
    return path;
}
