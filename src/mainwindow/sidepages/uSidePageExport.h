#pragma once
// Export of a side page's list through the exchange writers. Formats by the export
// menus' tags: 0 Excel (.xlsx), 1 comma-separated text, 3 HTML, 4 tab-separated text.
#include "platform/exchange/TableIO.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

struct TSidePageExportRow
{
    QVariantList values;
    exchange::RowKind kind = exchange::RowKind::Data;
};

// The file extension and dialog filter of a format; empty when the format is not offered.
QString SidePageExportExtension(int tag);
QString SidePageExportFilter(int tag);

// Writes the rows; false with *error set when the file could not be written.
bool SidePageExport(int tag, const QString& path, const QList<exchange::ColumnSpec>& columns,
                    const std::vector<TSidePageExportRow>& rows, const QString& title, QString* error);

// The file a list is exported to: the dialog's pick (filter, proposed name in the export
// folder), with the
// format's extension added when the name has none. Empty when the user cancelled or the
// format is not offered (the user is told).
QString AskSidePageExportPath(int tag, const QString& baseName,
                              const std::function<QString(const QString& filter, const QString& name)>& dialog);
