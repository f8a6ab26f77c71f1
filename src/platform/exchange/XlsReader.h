#pragma once
// Reads one sheet of an .xls workbook (BIFF) through FreeXL.
// Values: double for numbers, QString for text, QDate / QDateTime / QTime for dates.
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
    ~XlsReader() override;

    bool Open(const QString& path);
    QStringList SheetNames() const { return m_sheetNames; }
    qint64 RowCount() const override;
    bool Next(QVariantList& row) override;

private:
    bool readRow(unsigned row, QVariantList& out);

    Options m_options;
    const void* m_handle = nullptr;
    QStringList m_sheetNames;
    unsigned m_rows = 0;
    unsigned short m_columns = 0;
    unsigned m_next = 0;
    unsigned m_firstData = 0;
};

} // namespace exchange
