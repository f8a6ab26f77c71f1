#pragma once
// Reads one sheet of an .xlsx workbook: minizip opens the package, QXmlStreamReader reads
// the workbook, its relationships, the shared strings, the styles (which cells are dates)
// and the sheet, which is parsed as it is read, row by row.
// Values: double for numbers, bool, QString (shared, inline and formula strings, error
// codes), QDate / QDateTime / QTime for numbers whose cell style has a date or time format.
#include "TableIO.h"

#include <QHash>
#include <QXmlStreamReader>

namespace exchange {

class XlsxReader : public TableReader
{
public:
    struct Options
    {
        QString sheetName;   // empty = the first sheet
        bool firstRowHasNames = true;
    };
    XlsxReader() = default;
    explicit XlsxReader(const Options& options) : m_options(options) {}
    ~XlsxReader() override;

    bool Open(const QString& path);
    QStringList SheetNames() const { return m_sheetNames; }
    qint64 RowCount() const override { return m_rowCount; }
    bool Next(QVariantList& row) override;

    // Limits on what a package may ask of us.
    static constexpr qint64 MaxPartSize = qint64(256) * 1024 * 1024;   // an XML part held in memory
    static constexpr qint64 MaxSheetSize = qint64(2048) * 1024 * 1024; // the streamed sheet
    static constexpr int MaxColumns = 16384;
    static constexpr qint64 MaxRows = 1048576;
    // The longest text or tag of a sheet: a cell holds at most 32,767 characters, which
    // its markup may spell in up to ten bytes each.
    static constexpr qint64 MaxTokenBytes = qint64(1) << 20;

private:
    bool readPart(const QString& name, QByteArray& out, bool required);
    bool openSheetStream(const QString& name);
    bool feed();
    bool readRawRow(QVariantList& cells, qint64& rowNumber);
    QVariant cellValue(const QString& type, int style, const QString& raw, const QString& inlineText);
    void close();

    Options m_options;
    QString m_fileName;
    void* m_zip = nullptr;
    bool m_entryOpen = false;
    qint64 m_entryLeft = 0;
    qint64 m_entryRead = 0;
    qint64 m_tokenBytes = 0;   // bytes of the sheet's text or tag fed so far
    QXmlStreamReader m_xml;
    QStringList m_sheetNames;
    QStringList m_sharedStrings;
    QList<int> m_styleKind;   // per cell style: 0 number, 1 date, 2 date-time, 3 time
    bool m_date1904 = false;
    qint64 m_rowCount = -1;
    qint64 m_lastRow = 0;
    bool m_done = false;
    bool m_pending = false;
    QVariantList m_pendingRow;
    qint64 m_pendingNumber = 0;
};

// A spreadsheet serial day number as a date (1900 or 1904 date system); kind 1 date,
// 2 date and time, 3 time of day.
QVariant SerialToDate(double serial, bool date1904, int kind);
// True when a number format code shows a date or a time (y m d h s outside quotes and brackets).
bool IsDateFormatCode(const QString& code, bool* hasDate = nullptr, bool* hasTime = nullptr);

} // namespace exchange
