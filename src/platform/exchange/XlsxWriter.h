#pragma once
// An .xlsx workbook of one sheet through libxlsxwriter: numbers as numbers, dates as dates
// with a format, text, booleans; column widths; a bold title row kept in view; group rows
// (bold on a light fill) and footer rows (bold over a rule).
// The workbook is written to a temporary file beside the target and renamed over it when
// Finish succeeds, so a failed export leaves the target as it was.
#include "TableIO.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace exchange {

class XlsxWriter : public TableWriter
{
public:
    struct Options
    {
        QString sheetName = QStringLiteral("Sheet1");
        bool writeTitles = true;
        bool freezeTitles = true;
        bool sharedStrings = false;   // false streams rows (little memory, inline strings)
        QString dateFormat = QStringLiteral("mm/dd/yyyy");
        QString dateTimeFormat = QStringLiteral("mm/dd/yyyy hh:mm:ss");
    };
    XlsxWriter() = default;
    explicit XlsxWriter(const Options& options) : m_options(options) {}
    ~XlsxWriter() override;

    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxTextLength = 32767;

private:
    lxw_format* formatFor(int column, ValueType type, RowKind kind);
    void discard();

    Options m_options;
    QString m_target;
    QString m_temp;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    int m_row = 0;
    lxw_format* m_title = nullptr;
    // Formats by (column, kind): created once per column as the column's type asks.
    QList<lxw_format*> m_formats[3];
};

} // namespace exchange
