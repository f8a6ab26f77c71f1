#include "XlsxWriter.h"

#include "TextCodec.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace exchange {

namespace {

enum CellKind { kText, kNumber, kDate, kDateTime, kBool, kBlank, kKinds };

QString sheetNameFrom(const QString& wanted)
{
    QString name = wanted.trimmed();
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    name = name.left(31);
    if (name.isEmpty() || name.startsWith(u'\'') || name.endsWith(u'\''))
        name = QStringLiteral("Sheet1");
    return name;
}

QString fixedFormat(int decimals)
{
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
}

} // namespace

XlsxWriter::~XlsxWriter()
{
    discard();
}

void XlsxWriter::discard()
{
    if (m_book) {
        // libxlsxwriter frees its workbook only through close; the half-written temporary goes after.
        workbook_close(m_book);
        m_book = nullptr;
    }
    if (!m_temp.isEmpty()) {
        QFile::remove(m_temp);
        m_temp.clear();
    }
}

bool XlsxWriter::Open(const QString& path)
{
    m_target = QFileInfo(path).absoluteFilePath();
    const QFileInfo target(m_target);
    if (target.exists() && (!target.isFile() || !target.isWritable()))
        return fail(QStringLiteral("The file \"%1\" cannot be replaced: it is not a writable file.").arg(path));
    QTemporaryFile probe(target.absolutePath() + QStringLiteral("/.") + target.completeBaseName()
                         + QStringLiteral("-XXXXXX.xlsx"));
    probe.setAutoRemove(false);
    if (!probe.open())
        return fail(QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, probe.errorString()));
    m_temp = probe.fileName();
    probe.close();

    lxw_workbook_options options{};
    options.constant_memory = m_options.sharedStrings ? 0 : 1;
    options.use_zip64 = 1;
    const QByteArray tempName = QFile::encodeName(m_temp);
    m_book = workbook_new_opt(tempName.constData(), &options);
    if (!m_book)
        return fail(QStringLiteral("The workbook \"%1\" cannot be started.").arg(path));
    const QByteArray sheet = sheetNameFrom(m_options.sheetName).toUtf8();
    m_sheet = workbook_add_worksheet(m_book, sheet.constData());
    if (!m_sheet)
        return fail(QStringLiteral("The sheet of the workbook \"%1\" cannot be added.").arg(path));
    for (auto& list : m_formats)
        list = QList<lxw_format*>(kKinds, nullptr);
    m_title = workbook_add_format(m_book);
    format_set_bold(m_title);
    format_set_bottom(m_title, LXW_BORDER_THIN);
    return true;
}

bool XlsxWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (HasError())
        return false;
    if (!m_sheet)
        return fail(QStringLiteral("The workbook is not open."));
    if (columns.size() > MaxColumns)
        return fail(QStringLiteral("A sheet holds at most %1 columns; this export has %2.").arg(MaxColumns).arg(columns.size()));
    m_columns = columns;
    for (auto& list : m_formats)
        list = QList<lxw_format*>((columns.size() + 1) * kKinds, nullptr);
    for (int c = 0; c < columns.size(); ++c) {
        const ColumnSpec& col = columns[c];
        double width = col.width;
        if (width <= 0) {
            switch (col.type) {
            case ValueType::Date: width = 11; break;
            case ValueType::DateTime: width = 19; break;
            case ValueType::Number: width = 14; break;
            case ValueType::Boolean: width = 8; break;
            default: width = qBound(10, int(col.name.size()) + 2, 40); break;
            }
        }
        worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), qMin(width, 255.0), nullptr);
    }
    if (m_options.writeTitles && !columns.isEmpty()) {
        for (int c = 0; c < columns.size(); ++c) {
            const QByteArray name = columns[c].name.left(MaxTextLength).toUtf8();
            const lxw_error e = worksheet_write_string(m_sheet, 0, lxw_col_t(c), name.constData(), m_title);
            if (e != LXW_NO_ERROR)
                return fail(QStringLiteral("The titles cannot be written: %1").arg(QString::fromUtf8(lxw_strerror(e))));
        }
        if (m_options.freezeTitles)
            worksheet_freeze_panes(m_sheet, 1, 0);
        m_row = 1;
    }
    return true;
}

lxw_format* XlsxWriter::formatFor(int column, ValueType valueKind, RowKind kind)
{
    // valueKind here is the kind of cell written, mapped onto CellKind below.
    int cell = kText;
    switch (valueKind) {
    case ValueType::Number:
    case ValueType::Integer: cell = kNumber; break;
    case ValueType::Date: cell = kDate; break;
    case ValueType::DateTime: cell = kDateTime; break;
    case ValueType::Boolean: cell = kBool; break;
    case ValueType::Memo: cell = kBlank; break;
    case ValueType::Text: cell = kText; break;
    }
    if (column >= m_columns.size()) {
        if (kind == RowKind::Data && cell != kDate && cell != kDateTime)
            return nullptr;
    }
    // Cells past the described columns share one format per kind of row and cell.
    const int slot = column < m_columns.size() ? column * kKinds + cell : int(m_columns.size()) * kKinds + cell;
    QList<lxw_format*>& cache = m_formats[int(kind)];
    if (cache[slot])
        return cache[slot];

    QString numFormat;
    const ColumnSpec* col = column < m_columns.size() ? &m_columns[column] : nullptr;
    if (cell == kDate)
        numFormat = col && !col->numberFormat.isEmpty() && col->type == ValueType::Date ? col->numberFormat : m_options.dateFormat;
    else if (cell == kDateTime)
        numFormat = col && !col->numberFormat.isEmpty() && col->type == ValueType::DateTime ? col->numberFormat
                                                                                            : m_options.dateTimeFormat;
    else if (cell == kNumber && col) {
        if (!col->numberFormat.isEmpty() && col->type != ValueType::Date && col->type != ValueType::DateTime)
            numFormat = col->numberFormat;
        else if (col->type == ValueType::Integer)
            numFormat = QStringLiteral("0");
        else if (col->decimals >= 0)
            numFormat = fixedFormat(col->decimals);
    }
    if (kind == RowKind::Data && numFormat.isEmpty())
        return nullptr;
    lxw_format* f = workbook_add_format(m_book);
    if (!numFormat.isEmpty())
        format_set_num_format(f, numFormat.toUtf8().constData());
    if (kind == RowKind::Group) {
        format_set_bold(f);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, 0xE8E8E8);
    } else if (kind == RowKind::Footer) {
        format_set_bold(f);
        format_set_top(f, LXW_BORDER_THIN);
    }
    cache[slot] = f;
    return f;
}

bool XlsxWriter::WriteRow(const QVariantList& values, RowKind kind)
{
    if (HasError())
        return false;
    if (!m_sheet)
        return fail(QStringLiteral("The workbook is not open."));
    if (m_row >= MaxRows)
        return fail(QStringLiteral("A sheet holds at most %1 rows; the export has more.").arg(MaxRows));
    const int count = qMax<int>(values.size(), m_columns.size());
    if (count > MaxColumns)
        return fail(QStringLiteral("A sheet holds at most %1 columns; this row has %2.").arg(MaxColumns).arg(count));
    const lxw_row_t row = lxw_row_t(m_row);
    for (int c = 0; c < count; ++c) {
        static const QVariant none;
        const QVariant& v = c < values.size() ? values[c] : none;
        const lxw_col_t col = lxw_col_t(c);
        lxw_error e = LXW_NO_ERROR;
        auto writeText = [&](const QString& text, RowKind k) {
            const QByteArray utf8 = text.size() > MaxTextLength ? text.left(MaxTextLength).toUtf8() : text.toUtf8();
            if (utf8.isEmpty())
                return k == RowKind::Data ? LXW_NO_ERROR : worksheet_write_blank(m_sheet, row, col, formatFor(c, ValueType::Text, k));
            return worksheet_write_string(m_sheet, row, col, utf8.constData(), formatFor(c, ValueType::Text, k));
        };
        if (!v.isValid() || v.isNull()) {
            if (kind != RowKind::Data)
                e = worksheet_write_blank(m_sheet, row, col, formatFor(c, ValueType::Text, kind));
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                e = worksheet_write_boolean(m_sheet, row, col, v.toBool() ? 1 : 0, formatFor(c, ValueType::Boolean, kind));
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                // A date is taken as it is (a date-time in local time would cost a time-zone
                // look-up a cell); a date-time keeps its time of day.
                const bool isDate = v.typeId() == QMetaType::QDate;
                const QDateTime dt = isDate ? QDateTime() : v.toDateTime();
                const QDate day = isDate ? v.toDate() : dt.date();
                const QTime time = isDate ? QTime(0, 0) : dt.time();
                const bool withTime = !isDate && time != QTime(0, 0);
                if ((isDate ? !day.isValid() : !dt.isValid()) || day.year() < 1900 || day.year() > 9999) {
                    // Sheets have no days before 1900 ("never set" dates among them): kept as text.
                    e = writeText(ValueToText(v, -1, QStringLiteral("MM/dd/yyyy")), kind);
                    break;
                }
                lxw_datetime d{};
                d.year = day.year();
                d.month = day.month();
                d.day = day.day();
                d.hour = time.hour();
                d.min = time.minute();
                d.sec = time.second() + time.msec() / 1000.0;
                e = worksheet_write_datetime(m_sheet, row, col, &d,
                                             formatFor(c, withTime ? ValueType::DateTime : ValueType::Date, kind));
                break;
            }
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong: {
                const double d = v.toDouble();
                if (!std::isfinite(d)) {
                    if (kind != RowKind::Data)
                        e = worksheet_write_blank(m_sheet, row, col, formatFor(c, ValueType::Text, kind));
                    break;
                }
                e = worksheet_write_number(m_sheet, row, col, d, formatFor(c, ValueType::Number, kind));
                break;
            }
            default:
                e = writeText(v.toString(), kind);
                break;
            }
        }
        if (e != LXW_NO_ERROR)
            return fail(QStringLiteral("Row %1, column %2 cannot be written: %3")
                            .arg(m_row + 1)
                            .arg(c + 1)
                            .arg(QString::fromUtf8(lxw_strerror(e))));
    }
    ++m_row;
    return true;
}

bool XlsxWriter::Finish()
{
    if (!m_book)
        return fail(QStringLiteral("The workbook is not open."));
    if (HasError()) {
        discard();
        return false;
    }
    const lxw_error e = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    if (e != LXW_NO_ERROR) {
        fail(QStringLiteral("The workbook \"%1\" cannot be written: %2").arg(m_target, QString::fromUtf8(lxw_strerror(e))));
        discard();
        return false;
    }
    QFile::setPermissions(m_temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
        fail(QStringLiteral("The workbook \"%1\" cannot be put in place: %2").arg(m_target, QString::fromLocal8Bit(std::strerror(errno))));
        discard();
        return false;
    }
    m_temp.clear();
    return true;
}

} // namespace exchange
