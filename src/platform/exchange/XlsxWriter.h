#pragma once
// An .xlsx workbook of one sheet through libxlsxwriter: numbers as numbers, dates as dates
// with a format, text, booleans; column widths; a bold title row kept in view; group rows
// (bold on a light fill) and footer rows (bold over a rule).
// The workbook is written to a temporary file beside the target and renamed over it when
// Finish succeeds, so a failed export leaves the target as it was.
#include "TableIO.h"

#include <QFile>
#include <memory>
#include <string>
#include <vector>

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

// The same workbook for a large table written fast: the sheet's XML made straight into a
// buffer (numbers in their shortest exact form, dates as serial days, inline strings), its
// rows deflated as they come by ISA-L at its fastest level and the package zipped by
// minizip. libxlsxwriter writes each cell through its own calls and packs at a level fixed
// inside it, which at a hundred thousand rows is most of an export's time. Cells, types,
// number formats, widths and the frozen titles are those XlsxWriter gives.
class XlsxFastWriter : public TableWriter
{
public:
    using Options = XlsxWriter::Options;
    XlsxFastWriter();
    explicit XlsxFastWriter(const Options& options);
    ~XlsxFastWriter() override;

    bool Open(const QString& path) override;
    bool WriteHeader(const QList<ColumnSpec>& columns) override;
    bool WriteRow(const QVariantList& values, RowKind kind = RowKind::Data) override;
    bool Finish() override;

private:
    enum CellKind { kText, kNumber, kDate, kDateTime, kBool, kKinds };
    enum StyleKind { kPlain, kGroup, kFooter, kTitle };
    int styleFor(int column, int cell, RowKind kind);
    int styleOf(const QString& numFormat, int styleKind);
    void cellStart(int column, int style, const char* type);
    void text(int column, const QString& value, int style);
    void blank(int column, int style);
    bool flush(bool force);
    bool writePackage();
    QByteArray sheetHead() const;
    QByteArray stylesPart() const;
    void discard();

    struct Packer;
    Options m_options;
    QString m_target;
    QString m_temp;
    std::unique_ptr<QFile> m_rows;   // the sheet's rows deflated, kept outside memory until Finish
    std::unique_ptr<Packer> m_packer;   // the rows' deflate stream, their size and check sum
    std::string m_buf;               // rows not yet deflated
    int m_row = 0;                   // rows written (the titles among them)
    int m_lastRow = 0;               // the last row that holds a cell
    int m_maxColumn = 0;             // cells in the widest row
    std::vector<std::string> m_refs; // column letters by column
    std::string m_rowNumber;         // the current row's number, as text
    std::vector<int> m_styles[3];    // (column, cell kind) -> style; -1 not yet made
    std::vector<std::pair<QString, int>> m_xfs;   // the styles: number format and kind
    std::vector<QString> m_numFormats;            // custom number formats, ids from 164
};

} // namespace exchange
