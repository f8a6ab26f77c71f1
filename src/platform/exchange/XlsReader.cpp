#include "XlsReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace exchange {

namespace {

QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("it does not exist or cannot be opened");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("there is not enough memory");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return QStringLiteral("it is not an Excel 97-2003 workbook");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return QStringLiteral("it ends too early");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("its text is in a character set that cannot be read");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("it holds no workbook");
    default: return QStringLiteral("it is damaged (code %1)").arg(code);
    }
}

} // namespace

XlsReader::~XlsReader()
{
    if (m_handle)
        freexl_close(m_handle);
}

bool XlsReader::Open(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The file \"%1\" cannot be opened: it does not exist.").arg(fileName));
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("The file \"%1\" cannot be opened: %2").arg(fileName, probe.errorString()));
        if (probe.read(8) != QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            return fail(QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(fileName, freexlReason(FREEXL_INVALID_CFBF_HEADER)));
    }
    int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    if (rc != FREEXL_OK) {
        if (m_handle) {
            freexl_close(m_handle);
            m_handle = nullptr;
        }
        return fail(QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(fileName, freexlReason(rc)));
    }
    unsigned info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN)
        return fail(QStringLiteral("The workbook \"%1\" is protected by a password and cannot be read.").arg(fileName));
    unsigned sheets = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return fail(QStringLiteral("The workbook \"%1\" has no sheets.").arg(fileName));
    int chosen = m_options.sheetName.isEmpty() ? 0 : -1;
    for (unsigned i = 0; i < sheets && i < 4096; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK)
            return fail(QStringLiteral("The workbook \"%1\" is damaged: its sheet names cannot be read.").arg(fileName));
        m_sheetNames << QString::fromUtf8(name ? name : "");
        if (chosen < 0 && m_sheetNames.last().compare(m_options.sheetName, Qt::CaseInsensitive) == 0)
            chosen = int(i);
    }
    if (chosen < 0)
        return fail(QStringLiteral("The workbook \"%1\" has no sheet \"%2\".").arg(fileName, m_options.sheetName));
    rc = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(chosen));
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(m_handle, &m_rows, &m_columns);
    if (rc != FREEXL_OK)
        return fail(QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(fileName, freexlReason(rc)));

    // The first row holding anything names (or counts) the columns.
    QVariantList first;
    for (m_next = 0; m_next < m_rows; ++m_next) {
        if (!readRow(m_next, first))
            return false;
        bool any = false;
        for (const QVariant& v : first)
            any = any || (v.isValid() && !v.toString().isEmpty());
        if (any)
            break;
    }
    if (m_next >= m_rows)
        return true;
    int last = int(first.size());
    while (last > 0 && (!first[last - 1].isValid() || first[last - 1].toString().isEmpty()))
        --last;
    for (int i = 0; i < last; ++i) {
        const QString name = m_options.firstRowHasNames ? first[i].toString().trimmed() : QString();
        m_names << (name.isEmpty() ? DefaultColumnName(i) : name);
    }
    if (m_options.firstRowHasNames)
        ++m_next;
    m_firstData = m_next;
    return true;
}

qint64 XlsReader::RowCount() const
{
    return m_rows > m_firstData ? qint64(m_rows - m_firstData) : 0;
}

bool XlsReader::readRow(unsigned row, QVariantList& out)
{
    out.clear();
    for (unsigned short c = 0; c < m_columns; ++c) {
        FreeXL_CellValue cell;
        const int rc = freexl_get_cell_value(m_handle, row, c, &cell);
        if (rc != FREEXL_OK)
            return fail(QStringLiteral("Row %1, column %2 of the workbook cannot be read: %3.").arg(row + 1).arg(c + 1).arg(freexlReason(rc)));
        switch (cell.type) {
        case FREEXL_CELL_INT: out << double(cell.value.int_value); break;
        case FREEXL_CELL_DOUBLE: out << cell.value.double_value; break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: out << QString::fromUtf8(cell.value.text_value ? cell.value.text_value : ""); break;
        case FREEXL_CELL_DATE: {
            const QString t = QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
            const QDate d = QDate::fromString(t, Qt::ISODate);
            out << (d.isValid() ? QVariant(d) : QVariant(t));
            break;
        }
        case FREEXL_CELL_DATETIME: {
            const QString t = QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
            QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            out << (dt.isValid() ? QVariant(dt) : QVariant(t));
            break;
        }
        case FREEXL_CELL_TIME: {
            const QString t = QString::fromUtf8(cell.value.text_value ? cell.value.text_value : "");
            const QTime tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
            out << (tm.isValid() ? QVariant(tm) : QVariant(t));
            break;
        }
        default: out << QVariant(); break;
        }
    }
    return true;
}

bool XlsReader::Next(QVariantList& row)
{
    row.clear();
    if (HasError() || !m_handle)
        return false;
    while (m_next < m_rows) {
        const unsigned current = m_next++;
        if (!readRow(current, row))
            return false;
        bool any = false;
        for (const QVariant& v : row)
            any = any || (v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty()));
        if (!any)
            continue;
        while (row.size() < m_names.size())
            row << QVariant();
        m_sourceRow = current + 1;
        return true;
    }
    return false;
}

} // namespace exchange
