#include "XlsReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QDataStream>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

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

namespace {

bool readRow(const void* handle, unsigned row, unsigned short columns, QVariantList& out, QString& error)
{
    out.clear();
    for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue cell;
        const int rc = freexl_get_cell_value(handle, row, c, &cell);
        if (rc != FREEXL_OK) {
            error = QStringLiteral("Row %1, column %2 of the workbook cannot be read: %3.").arg(row + 1).arg(c + 1).arg(freexlReason(rc));
            return false;
        }
        const QString text = (cell.type == FREEXL_CELL_TEXT || cell.type == FREEXL_CELL_SST_TEXT || cell.type == FREEXL_CELL_DATE
                              || cell.type == FREEXL_CELL_DATETIME || cell.type == FREEXL_CELL_TIME)
                                 && cell.value.text_value
            ? QString::fromUtf8(cell.value.text_value)
            : QString();
        switch (cell.type) {
        case FREEXL_CELL_INT: out << double(cell.value.int_value); break;
        case FREEXL_CELL_DOUBLE: out << cell.value.double_value; break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: out << text; break;
        case FREEXL_CELL_DATE: {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            out << (d.isValid() ? QVariant(d) : QVariant(text));
            break;
        }
        case FREEXL_CELL_DATETIME: {
            const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            out << (dt.isValid() ? QVariant(dt) : QVariant(text));
            break;
        }
        case FREEXL_CELL_TIME: {
            const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
            out << (t.isValid() ? QVariant(t) : QVariant(text));
            break;
        }
        default: out << QVariant(); break;
        }
    }
    return true;
}

bool anyValue(const QVariantList& row)
{
    for (const QVariant& v : row)
        if (v.isValid() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            return true;
    return false;
}

// The whole reading through FreeXL; runs in the child process.
void readWorkbook(const QString& path, const XlsReader::Options& options, XlsReader::Sheet& out)
{
    const QString fileName = QFileInfo(path).fileName();
    const void* handle = nullptr;
    int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    struct Closer { const void*& h; ~Closer() { if (h) freexl_close(h); } } closer{handle};
    if (rc != FREEXL_OK) {
        out.error = QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(fileName, freexlReason(rc));
        return;
    }
    unsigned info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN) {
        out.error = QStringLiteral("The workbook \"%1\" is protected by a password and cannot be read.").arg(fileName);
        return;
    }
    unsigned sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        out.error = QStringLiteral("The workbook \"%1\" has no sheets.").arg(fileName);
        return;
    }
    int chosen = options.sheetName.isEmpty() ? 0 : -1;
    for (unsigned i = 0; i < sheets && i < 4096; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
            out.error = QStringLiteral("The workbook \"%1\" is damaged: its sheet names cannot be read.").arg(fileName);
            return;
        }
        out.sheetNames << QString::fromUtf8(name ? name : "");
        if (chosen < 0 && out.sheetNames.last().compare(options.sheetName, Qt::CaseInsensitive) == 0)
            chosen = int(i);
    }
    if (chosen < 0) {
        out.error = QStringLiteral("The workbook \"%1\" has no sheet \"%2\".").arg(fileName, options.sheetName);
        return;
    }
    unsigned rows = 0;
    unsigned short columns = 0;
    rc = freexl_select_active_worksheet(handle, static_cast<unsigned short>(chosen));
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        out.error = QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(fileName, freexlReason(rc));
        return;
    }
    if (qint64(rows) * columns > XlsReader::MaxCells) {
        out.error = QStringLiteral("The sheet of the workbook \"%1\" is too large to import (%2 rows of %3 columns).")
                        .arg(fileName)
                        .arg(rows)
                        .arg(columns);
        return;
    }
    bool named = false;
    QVariantList row;
    for (unsigned r = 0; r < rows; ++r) {
        if (!readRow(handle, r, columns, row, out.error))
            return;
        if (!anyValue(row))
            continue;
        if (!named) {
            // The first row holding anything names (or counts) the columns.
            named = true;
            int last = int(row.size());
            while (last > 0 && (!row[last - 1].isValid() || row[last - 1].toString().isEmpty()))
                --last;
            for (int i = 0; i < last; ++i) {
                const QString name = options.firstRowHasNames ? row[i].toString().trimmed() : QString();
                out.names << (name.isEmpty() ? DefaultColumnName(i) : name);
            }
            if (options.firstRowHasNames)
                continue;
        }
        out.rows << row;
        out.sourceRows << qint64(r) + 1;
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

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

    int fds[2];
    if (::pipe(fds) != 0)
        return fail(QStringLiteral("The workbook \"%1\" cannot be read: no pipe to its reader (%2).")
                        .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(QStringLiteral("The workbook \"%1\" cannot be read: its reader cannot be started (%2).")
                        .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (child == 0) {
        ::close(fds[0]);
        Sheet sheet;
        readWorkbook(path, m_options, sheet);
        QByteArray bytes;
        {
            QDataStream s(&bytes, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_6_4);
            s << quint32(0x584C5331) << sheet.error << sheet.sheetNames << sheet.names << sheet.rows << sheet.sourceRows;
        }
        const bool ok = writeAll(fds[1], bytes);
        ::close(fds[1]);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray received;
    bool stalled = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 120000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            stalled = true;   // two minutes without a byte: the reader hangs
            break;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    ::close(fds[0]);
    if (stalled)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (stalled)
        return fail(QStringLiteral("The workbook \"%1\" cannot be read: reading it does not end, so it is damaged.").arg(fileName));
    if (WIFSIGNALED(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(QStringLiteral("The workbook \"%1\" is damaged: reading it failed.").arg(fileName));

    QDataStream s(received);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    Sheet sheet;
    s >> magic >> sheet.error >> sheet.sheetNames >> sheet.names >> sheet.rows >> sheet.sourceRows;
    if (s.status() != QDataStream::Ok || magic != 0x584C5331 || sheet.rows.size() != sheet.sourceRows.size())
        return fail(QStringLiteral("The workbook \"%1\" is damaged: its reader handed over no sheet.").arg(fileName));
    m_sheetNames = sheet.sheetNames;
    if (!sheet.error.isEmpty())
        return fail(sheet.error);
    m_names = sheet.names;
    m_rows = std::move(sheet.rows);
    m_sourceRows = std::move(sheet.sourceRows);
    m_next = 0;
    return true;
}

bool XlsReader::Next(QVariantList& row)
{
    row.clear();
    if (HasError() || m_next >= m_rows.size())
        return false;
    row = m_rows[m_next];
    while (row.size() < m_names.size())
        row << QVariant();
    m_sourceRow = m_sourceRows[m_next];
    ++m_next;
    return true;
}

} // namespace exchange
