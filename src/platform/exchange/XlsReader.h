#pragma once
// Reads one sheet of an .xls workbook (BIFF) through FreeXL.
// Values: double for numbers, QString for text, QDate / QDateTime / QTime for dates.
//
// FreeXL is not safe on every damaged file, so the workbook is read in a child process
// that hands the sheet over through a pipe: a file that brings the library down ends in
// a clear error here, never in a crash of the program.
#include "TableIO.h"

namespace exchange {

class XlsReader : public TableReader
{
public:
    struct Options
    {
        QString sheetName;   // empty = the first sheet
        bool firstRowHasNames = true;
    };
    XlsReader() = default;
    explicit XlsReader(const Options& options) : m_options(options) {}

    bool Open(const QString& path);
    QStringList SheetNames() const { return m_sheetNames; }
    qint64 RowCount() const override { return m_rows.size(); }
    bool Next(QVariantList& row) override;

    // Cells a sheet may hold before it is refused (the whole sheet is held in memory).
    static constexpr qint64 MaxCells = 20'000'000;

    struct Sheet
    {
        QString error;
        QStringList sheetNames, names;
        QList<QVariantList> rows;
        QList<qint64> sourceRows;
    };

private:
    Options m_options;
    QStringList m_sheetNames;
    QList<QVariantList> m_rows;
    QList<qint64> m_sourceRows;
    qsizetype m_next = 0;
};

} // namespace exchange
