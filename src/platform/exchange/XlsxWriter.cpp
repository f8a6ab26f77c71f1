/*
 * Writes a list of columns and rows as a one-sheet workbook, in two ways. XlsxWriter hands cells
 * to libxlsxwriter, while XlsxFastWriter builds the sheet XML itself, deflates the rows block by
 * block into a temporary file and packs the parts with minizip at the end. Calls run Open, then
 * WriteHeader, then WriteRow per row, then Finish; an earlier failure makes the later calls return
 * false. Both share the helpers for sheet names, number formats and dates, and both build the file
 * under a temporary name that Finish renames over the target. A writer that fails or is destroyed
 * before Finish removes its temporary files.
 */
#include "XlsxWriter.h"

#include "TextCodec.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>
#include <zlib.h>

namespace exchange {

namespace {

// The order matters: a kind is the offset of its slot within a column's group in the format
// caches, and kKinds, which must stay last, is the size of that group. A new kind goes before it.
enum CellKind { kText, kNumber, kDate, kDateTime, kBool, kBlank, kKinds };

// Turns the wanted name into one a spreadsheet accepts. "Q1/Q2" becomes "Q1_Q2"; an empty name, or
// one that starts or ends with an apostrophe, becomes "Sheet1".
QString sheetNameFrom(const QString& wanted)
{
    QString name = wanted.trimmed();
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = u'_';
    // 31 characters is the longest sheet name Excel takes. The cut comes before the apostrophe
    // test, since it can leave an apostrophe at the end that was in the middle before.
    name = name.left(31);
    if (name.isEmpty() || name.startsWith(u'\'') || name.endsWith(u'\''))
        name = QStringLiteral("Sheet1");
    return name;
}

// Two decimals give "0.00"; zero or fewer give "0" without a point.
QString fixedFormat(int decimals)
{
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
}

// The number format of a cell of col (null past the described columns) holding what: a
// date or date-time takes the column's own or the workbook's; a figure the column's own,
// "0" for whole numbers, or its decimals; anything else none.
QString numberFormatFor(const ColumnSpec* col, CellKind what, const XlsxWriter::Options& options)
{
    // The column's own format counts only when the column is of the same type as the cell. A date
    // that turns up in a number column would otherwise be shown through a format made for figures.
    if (what == kDate)
        return col && !col->numberFormat.isEmpty() && col->type == ValueType::Date ? col->numberFormat
                                                                                   : options.dateFormat;
    if (what == kDateTime)
        return col && !col->numberFormat.isEmpty() && col->type == ValueType::DateTime ? col->numberFormat
                                                                                       : options.dateTimeFormat;
    if (what != kNumber || !col)
        return QString();
    // The reverse case: a figure in a date column does not take the column's date format, which
    // would show it as a day.
    if (!col->numberFormat.isEmpty() && col->type != ValueType::Date && col->type != ValueType::DateTime)
        return col->numberFormat;
    if (col->type == ValueType::Integer)
        return QStringLiteral("0");
    // Negative decimals mean that the column states none, so the figure goes without a format and
    // the spreadsheet shows it in its general form.
    return col->decimals >= 0 ? fixedFormat(col->decimals) : QString();
}

// The day and time of day of a date or date-time value (a date is taken as it is: a
// date-time in local time would cost a time-zone look-up a cell). Sheets have no days
// before 1900, "never set" dates among them: those are not serial days and go as text.
struct SheetDay
{
    QDate day;
    QTime time;
    // Chooses between the date format and the date-time format.
    bool withTime = false;
    // False for an invalid value and for years outside 1900 to 9999; the writers then put the
    // value down as text.
    bool serial = false;
};

SheetDay sheetDayOf(const QVariant& v)
{
    const bool isDate = v.typeId() == QMetaType::QDate;
    const QDateTime dt = isDate ? QDateTime() : v.toDateTime();
    SheetDay d{isDate ? v.toDate() : dt.date(), isDate ? QTime(0, 0) : dt.time()};
    // A date-time at exactly midnight counts as a plain date, so it is shown without a time and
    // takes the date format even in a date-time column.
    d.withTime = !isDate && d.time != QTime(0, 0);
    d.serial = (isDate ? d.day.isValid() : dt.isValid()) && d.day.year() >= 1900 && d.day.year() <= 9999;
    return d;
}

// A workbook is written to a temporary file beside its target and renamed over it only
// when whole. Makes the temporary (its name in temp, the target's absolute path in target);
// the reason when it cannot, else empty.
QString startBeside(const QString& path, QString& target, QString& temp)
{
    // The absolute path fixes the directory now, so a later change of the working directory does
    // not move the target between Open and Finish.
    target = QFileInfo(path).absoluteFilePath();
    const QFileInfo info(target);
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return QStringLiteral("The file \"%1\" cannot be replaced: it is not a writable file.").arg(path);
    // The temporary stands in the target's own directory, which keeps the final rename within one
    // file system. QTemporaryFile replaces the X's with characters that make the name unique.
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName()
                         + QStringLiteral("-XXXXXX.xlsx"));
    // The file has to outlive this object, because only its name is handed on. From here the
    // caller owns it and must rename or remove it.
    probe.setAutoRemove(false);
    if (!probe.open())
        return QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, probe.errorString());
    temp = probe.fileName();
    probe.close();
    return QString();
}

// The whole workbook takes the target's place; the reason when it cannot, else empty.
QString putInPlace(const QString& temp, const QString& target)
{
    // QTemporaryFile creates its file for the owner alone. The finished workbook gets the usual
    // rights: the owner reads and writes, others read.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    // std::rename is used because on POSIX systems it replaces an existing target in one step, so
    // a reader sees the old workbook or the new one and no half of either. QFile::rename refuses
    // when the target exists.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
        return QStringLiteral("The workbook \"%1\" cannot be put in place: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

} // namespace

XlsxWriter::~XlsxWriter()
{
    discard();
}

// Drops an unfinished workbook. It can run more than once, since the book pointer and the
// temporary's name are cleared as they are dealt with.
void XlsxWriter::discard()
{
    if (m_book) {
        // libxlsxwriter frees its workbook only through close; the half-written temporary goes after.
        workbook_close(m_book);
        m_book = nullptr;
    }
    // After a successful Finish the name is empty, so the destructor has nothing to remove.
    if (!m_temp.isEmpty()) {
        QFile::remove(m_temp);
        m_temp.clear();
    }
}

// Makes the temporary, the workbook, its sheet and the title format. When a later step fails, what
// was made so far stays in the members until discard clears it.
bool XlsxWriter::Open(const QString& path)
{
    if (const QString why = startBeside(path, m_target, m_temp); !why.isEmpty())
        return fail(why);

    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes out a row once the next one starts and puts
    // strings in the sheet itself; rows must then come in order, as WriteRow gives them. Shared
    // strings need the sheet kept in memory until it is closed.
    options.constant_memory = m_options.sharedStrings ? 0 : 1;
    // Zip64 records let the package and its parts pass 4 GB.
    options.use_zip64 = 1;
    const QByteArray tempName = QFile::encodeName(m_temp);
    m_book = workbook_new_opt(tempName.constData(), &options);
    if (!m_book)
        return fail(QStringLiteral("The workbook \"%1\" cannot be started.").arg(path));
    const QByteArray sheet = sheetNameFrom(m_options.sheetName).toUtf8();
    m_sheet = workbook_add_worksheet(m_book, sheet.constData());
    if (!m_sheet)
        return fail(QStringLiteral("The sheet of the workbook \"%1\" cannot be added.").arg(path));
    // With no columns described yet, one group of kKinds slots is enough. It lets WriteRow run
    // without a WriteHeader, as formatFor then places its cells in the group for undescribed
    // columns.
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
    // One group of kKinds slots for a column, and one more at the end that the cells past the
    // described columns share. The formats themselves belong to the workbook; the lists hold only
    // pointers to them.
    for (auto& list : m_formats)
        list = QList<lxw_format*>((columns.size() + 1) * kKinds, nullptr);
    for (int c = 0; c < columns.size(); ++c) {
        const ColumnSpec& col = columns[c];
        double width = col.width;
        // A column without a width gets one by its type. Text, whole numbers and memos go by the
        // title: 3 characters give 10, 20 give 22 and 60 give 40. XlsxFastWriter::sheetHead has
        // the same table, and the two must change together for both writers to give alike sheets.
        if (width <= 0) {
            switch (col.type) {
            case ValueType::Date: width = 11; break;
            case ValueType::DateTime: width = 19; break;
            case ValueType::Number: width = 14; break;
            case ValueType::Boolean: width = 8; break;
            default: width = qBound(10, int(col.name.size()) + 2, 40); break;
            }
        }
        // 255 characters is the widest column a spreadsheet allows.
        worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), qMin(width, 255.0), nullptr);
    }
    if (m_options.writeTitles && !columns.isEmpty()) {
        for (int c = 0; c < columns.size(); ++c) {
            // The cut counts UTF-16 units and is made before the conversion, so the limit is on
            // characters and not on UTF-8 bytes.
            const QByteArray name = columns[c].name.left(MaxTextLength).toUtf8();
            const lxw_error e = worksheet_write_string(m_sheet, 0, lxw_col_t(c), name.constData(), m_title);
            if (e != LXW_NO_ERROR)
                return fail(QStringLiteral("The titles cannot be written: %1").arg(QString::fromUtf8(lxw_strerror(e))));
        }
        if (m_options.freezeTitles)
            worksheet_freeze_panes(m_sheet, 1, 0);
        // m_row is the zero-based number of the next row. Titles take row 0; without them the data
        // starts there.
        m_row = 1;
    }
    return true;
}

// Gives the format of a cell, making it on first use, or null when the cell needs none. Formats
// are kept per kind of row, column and kind of cell, because making one for each cell would fill
// the workbook with copies of the same format.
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
    // Data cells past the described columns need no format, except dates: a date is stored as a
    // day number and would be shown as a bare figure without one.
    if (column >= m_columns.size()) {
        if (kind == RowKind::Data && cell != kDate && cell != kDateTime)
            return nullptr;
    }
    // Cells past the described columns share one format per kind of row and cell.
    const int slot = column < m_columns.size() ? column * kKinds + cell : int(m_columns.size()) * kKinds + cell;
    // With three columns and six kinds, a date in column 1 has slot 1 * 6 + 2 = 8, and a number in
    // column 7, past the end, has slot 3 * 6 + 1 = 19.
    QList<lxw_format*>& cache = m_formats[int(kind)];
    if (cache[slot])
        return cache[slot];

    const ColumnSpec* col = column < m_columns.size() ? &m_columns[column] : nullptr;
    const QString numFormat = numberFormatFor(col, CellKind(cell), m_options);
    // The slot stays null here, so the same answer is worked out again for the next such cell.
    // Group and footer cells go on, since they have a look of their own even without a number
    // format.
    if (kind == RowKind::Data && numFormat.isEmpty())
        return nullptr;
    lxw_format* f = workbook_add_format(m_book);
    if (!numFormat.isEmpty())
        format_set_num_format(f, numFormat.toUtf8().constData());
    // The look of group and footer rows is written a second time in XlsxFastWriter::stylesPart; a
    // change here needs the same change there.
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

// Writes one row from left to right, choosing the cell's type by the type of the value and not by
// that of the column. The first cell that fails ends the row and records the error, and m_row does
// not move on.
bool XlsxWriter::WriteRow(const QVariantList& values, RowKind kind)
{
    if (HasError())
        return false;
    if (!m_sheet)
        return fail(QStringLiteral("The workbook is not open."));
    if (m_row >= MaxRows)
        return fail(QStringLiteral("A sheet holds at most %1 rows; the export has more.").arg(MaxRows));
    // The row reaches over at least the described columns. Values missing at the end count as
    // null, which matters in group and footer rows: their fill or line then runs the full width.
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
            // An empty text leaves no cell in a data row. In a group or footer row a blank cell
            // still carries the format.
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
                const auto [day, time, withTime, serial] = sheetDayOf(v);
                if (!serial) {
                    // Days a sheet cannot count, such as one in 1899, are written as text with the
                    // month first.
                    e = writeText(ValueToText(v, -1, QStringLiteral("MM/dd/yyyy")), kind);
                    break;
                }
                lxw_datetime d{};
                d.year = day.year();
                d.month = day.month();
                d.day = day.day();
                d.hour = time.hour();
                d.min = time.minute();
                // Milliseconds go in as a fraction of the second: 5 s and 250 ms give 5.25.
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
                // Cells hold doubles, so whole numbers are converted too; beyond 2^53 a 64-bit
                // value is rounded to the nearest double.
                const double d = v.toDouble();
                // A sheet has no figure for infinity or NaN. The data cell is left out, and a
                // group or footer cell becomes a formatted blank.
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
    // Counted even when no cell was written, so a row of nulls leaves an empty row in the sheet.
    ++m_row;
    return true;
}

// Closes the workbook, which is when libxlsxwriter puts the package together, and moves it over
// the target. On failure the target stays as it was and the temporary is removed.
bool XlsxWriter::Finish()
{
    if (!m_book)
        return fail(QStringLiteral("The workbook is not open."));
    // An error in an earlier row means the sheet is incomplete, so the workbook is dropped and not
    // put in place.
    if (HasError()) {
        discard();
        return false;
    }
    const lxw_error e = workbook_close(m_book);
    // workbook_close frees the book whether or not it succeeds. The pointer must be cleared before
    // discard runs, which would close the book a second time.
    m_book = nullptr;
    m_sheet = nullptr;
    if (e != LXW_NO_ERROR) {
        fail(QStringLiteral("The workbook \"%1\" cannot be written: %2").arg(m_target, QString::fromUtf8(lxw_strerror(e))));
        discard();
        return false;
    }
    if (const QString why = putInPlace(m_temp, m_target); !why.isEmpty()) {
        fail(why);
        discard();
        return false;
    }
    // The temporary now is the target. Without its name, discard has nothing left to delete.
    m_temp.clear();
    return true;
}

} // namespace exchange

// ---- XlsxFastWriter

namespace exchange {

namespace {

constexpr size_t kFlushAt = size_t(256) << 10;   // rows kept in memory before they are deflated

// Raw deflate by ISA-L at its fastest level (about four times zlib's fastest here, and as
// small). Parts of one zip entry are deflated by streams of their own and put one after the
// other: every part but the last ends in a sync flush (an empty stored block, byte-aligned,
// not final), which makes them one deflate stream, as a reader inflates it.
class Deflater
{
public:
    explicit Deflater(bool last) : m_level(ISAL_DEF_LVL1_DEFAULT), m_out(size_t(256) << 10)
    {
        isal_deflate_init(&m_z);
        m_z.level = 1;
        // ISA-L needs a work buffer from its caller for levels above 0. The stream keeps this
        // pointer, so m_level must stay in place as long as m_z is in use.
        m_z.level_buf = m_level.data();
        m_z.level_buf_size = uint32_t(m_level.size());
        // Raw deflate without a gzip header or trailer, which is the form a zip entry holds.
        m_z.gzip_flag = IGZIP_DEFLATE;
        m_last = last;
    }
    // A copy's m_z would still point into the first object's buffers.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates the bytes, giving sink the output as it comes; end: the part's last bytes.
    template <typename Sink>
    bool Add(const char* data, size_t size, bool end, Sink&& sink)
    {
        // The API takes a plain pointer but only reads the input, hence the const_cast. The size
        // goes into 32 bits, so a block must stay below 4 GB.
        m_z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
        m_z.avail_in = uint32_t(size);
        // The end of a part closes the stream in the last part and only flushes it in the others.
        // Blocks within a part do neither and may leave output waiting inside the stream until
        // later.
        m_z.end_of_stream = end && m_last ? 1 : 0;
        m_z.flush = end && !m_last ? SYNC_FLUSH : NO_FLUSH;
        for (;;) {
            m_z.next_out = m_out.data();
            m_z.avail_out = uint32_t(m_out.size());
            if (isal_deflate(&m_z) != COMP_OK)
                return false;
            const size_t n = m_out.size() - m_z.avail_out;
            if (n > 0 && !sink(reinterpret_cast<const char*>(m_out.data()), n))
                return false;
            // Input is left over, or the output buffer was filled to the brim and more may be
            // waiting. Both need another round with an empty output buffer.
            if (m_z.avail_in > 0 || m_z.avail_out == 0)
                continue;
            // At the end of a part, used-up input is not enough: the closing block or the flush
            // marker must be out as well. The state tells this, being ZSTATE_END after the last
            // part and ZSTATE_NEW_HDR after a completed flush.
            if (end && m_z.internal_state.state != (m_last ? ZSTATE_END : ZSTATE_NEW_HDR))
                continue;
            return true;
        }
    }

private:
    isal_zstream m_z{};
    std::vector<uint8_t> m_level;
    std::vector<uint8_t> m_out;
    bool m_last = false;
};

// One whole part deflated.
QByteArray deflated(const QByteArray& data, bool last)
{
    // On the heap, because the stream state contains its own history buffers and is large for a
    // stack.
    const auto d = std::make_unique<Deflater>(last);
    QByteArray out;
    const bool ok = d->Add(data.constData(), size_t(data.size()), true, [&](const char* p, size_t n) {
        out.append(p, qsizetype(n));
        return true;
    });
    // Empty stands for failure. A part that succeeds is not empty even without data, since the end
    // of the stream or the flush marker takes some bytes; writePackage relies on this.
    return ok ? out : QByteArray();
}

void appendInt(std::string& out, long long n);

// A number in its shortest exact form, as std::to_chars gives it. Most figures of a register
// are whole cents well below ten billion: such a figure's shortest form is its cents written
// out (no other text of as few digits comes as close), and it is written straight. Others,
// and whole numbers from 100,000 up (which may be shorter in exponent form), go through
// to_chars.
void appendNumber(std::string& out, double d)
{
    // Zero is handled apart because the cents path would lose the sign of -0.0.
    if (d == 0) {
        out += std::signbit(d) ? "-0" : "0";
        return;
    }
    const double magnitude = std::fabs(d);
    if (magnitude < 1e10) {
        // 1234.5 gives 123450 cents, and 123450 / 100 is the same double again, so it is written
        // as 1234 and ".5". 0.125 gives 13 cents, 0.13 is not 0.125, and it goes to to_chars. So
        // does 100000, which has no cents and whose shortest form is "1e+05".
        const long long cents = std::llround(d * 100.0);
        if (double(cents) / 100.0 == d && (cents % 100 != 0 || magnitude < 1e5)) {
            const long long whole = cents / 100;
            const int fraction = int(std::llabs(cents % 100));
            // The whole part of -0.25 is 0 and has no sign, so the minus is written here. For
            // -3.25 it comes with the -3.
            if (cents < 0 && whole == 0)
                out += '-';
            appendInt(out, whole);
            if (fraction != 0) {
                out += '.';
                // The tens digit is written even when it is 0, so 5 cents give "0.05". A units
                // digit of 0 is dropped, so 50 cents give "0.5".
                out += char('0' + fraction / 10);
                if (fraction % 10 != 0)
                    out += char('0' + fraction % 10);
            }
            return;
        }
    }
    // The longest shortest form of a double has 24 characters, so to_chars cannot run out of room.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

void appendInt(std::string& out, long long n)
{
    // The longest 64-bit number has 20 characters with its sign.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// Writes the code as four hex digits, the high one first: a carriage return, 13, becomes
// "_x000D_".
void appendHexEscape(std::string& out, unsigned code)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "_x";
    out += hex[(code >> 12) & 15];
    out += hex[(code >> 8) & 15];
    out += hex[(code >> 4) & 15];
    out += hex[code & 15];
    out += '_';
}

// True when the reader would take text[i..i+6] for an escaped character ("_xHHHH_").
bool looksEscaped(const QChar* text, qsizetype i, qsizetype n)
{
    // The length test comes first, so the characters up to i + 6 can be read. "_x0041_" passes at
    // its first character; "_x00G1_" does not, as G is no hex digit.
    if (i + 6 >= n || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    bool ok = false;
    const uint code = QStringView(text + i + 2, 4).toUInt(&ok, 16);
    Q_UNUSED(code);
    return ok;
}

// Text as sheet XML carries it: UTF-8, markup characters as entities, characters XML cannot
// hold (control characters but tab and line feed, U+FFFE, U+FFFF) as "_xHHHH_", and an
// underscore that would read as the start of such an escape as "_x005F_".
void appendEscaped(std::string& out, const QString& text, bool attribute)
{
    // Goes through the UTF-16 units and writes UTF-8 straight into the buffer, which spares a
    // converted copy of each text.
    const QChar* d = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = d[i].unicode();
        if (u < 0x80) {
            // In this switch, continue means that the character is written and the loop goes on,
            // while break leads to the plain output below.
            switch (u) {
            case u'&': out += "&amp;"; continue;
            case u'<': out += "&lt;"; continue;
            case u'>': out += "&gt;"; continue;
            // A quote would end an attribute's value but is ordinary text between tags.
            case u'"':
                if (attribute) {
                    out += "&quot;";
                    continue;
                }
                break;
            case u'_':
                // The text "_x0041_" goes out as "_x005F_x0041_" and is read back as typed. Left
                // alone, it would come back as "A".
                if (looksEscaped(d, i, n)) {
                    out += "_x005F_";
                    continue;
                }
                break;
            default: break;
            }
            // A carriage return is escaped as well, because an XML parser turns a bare one into a
            // line feed.
            if (u < 0x20 && u != u'\t' && u != u'\n')
                appendHexEscape(out, u);
            else
                out += char(u);
        } else if (u < 0x800) {
            // Two bytes: U+00E9 gives C3 A9.
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(d[i + 1].unicode())) {
            // A surrogate pair is one character beyond U+FFFF and takes four bytes. The extra step
            // of i skips the low half, which would otherwise be written again as a lone one.
            const char32_t c = QChar::surrogateToUcs4(u, d[i + 1].unicode());
            ++i;
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            out += "\xEF\xBF\xBD";   // a lone half of a pair, as Qt's own UTF-8 writes it
        } else if (u == 0xFFFE || u == 0xFFFF) {
            appendHexEscape(out, u);
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
}

// Takes a zero-based column. The letters have no zero digit, hence the c - 1 in both places: 0
// gives A, 25 gives Z, 26 gives AA and 16383, the last column, gives XFD.
std::string columnLetters(int column)
{
    std::string s;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        s.insert(s.begin(), char('A' + (c - 1) % 26));
    return s;
}

// The sheet's column width as the file states it: the characters asked for plus the cell's
// padding, in the units of a 7-pixel digit (as libxlsxwriter converts it).
double fileWidth(double width)
{
    constexpr double digit = 7, padding = 5;
    // The casts to quint16 cut the fraction off and are part of the result. A width of 14 gives 98
    // pixels, 103 with the padding, then 3766 steps of 1/256, which is 14.7109375.
    if (width <= 0)
        return 0;
    // Below one character the padding shrinks along with the width: 0.5 gives 6 pixels and about
    // 0.855.
    if (width < 1)
        return double(quint16(quint16(width * (digit + padding) + 0.5) / digit * 256.0)) / 256.0;
    return double(quint16((quint16(width * digit + 0.5) + padding) / digit * 256.0)) / 256.0;
}

// The spreadsheet serial day of a date: days since 1899-12-30, one fewer before March 1900
// (the 1900 date system counts a February 29 that never was).
long long serialDay(const QDate& day)
{
    // 1900-01-01 lies 2 days after the base and gets 1; 1900-02-28 lies 60 after and gets 59;
    // 1900-03-01 lies 61 after and keeps 61. The number 60 belongs to the day that never was and
    // is not given out.
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    const long long serial = day.toJulianDay() - base;
    return serial < 61 ? serial - 1 : serial;
}

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves as the namespace of r:id and also as the beginning of the relationship types in
// writePackage.
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

} // namespace

// The sheet's rows deflated as they come (the head and tail of the sheet go around them at
// Finish), with the size and check sum of the XML they hold.
struct XlsxFastWriter::Packer
{
    // Made with false because the tail of the sheet follows the rows, so their stream must end
    // open.
    Deflater rows{false};
    // Taken over the XML before it is deflated, as a zip entry states it.
    uint32_t crc = 0;
    // Also in bytes before deflating. Zero means that no block of rows has been packed yet, which
    // flush relies on.
    quint64 size = 0;
};

XlsxFastWriter::XlsxFastWriter() = default;

XlsxFastWriter::XlsxFastWriter(const Options& options) : m_options(options) {}

XlsxFastWriter::~XlsxFastWriter()
{
    discard();
}

// Dropping m_rows deletes the rows' temporary file, since QTemporaryFile removes its file by
// default. A null m_rows is also what the other methods take for a workbook that is not open.
void XlsxFastWriter::discard()
{
    m_rows.reset();
    m_packer.reset();
    if (!m_temp.isEmpty()) {
        QFile::remove(m_temp);
        m_temp.clear();
    }
}

bool XlsxFastWriter::Open(const QString& path)
{
    if (const QString why = startBeside(path, m_target, m_temp); !why.isEmpty())
        return fail(why);
    // The rows go to a second temporary file until the package is written, which needs the
    // sheet's extent before its rows.
    auto rows = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tesvarin-sheet-XXXXXX.xml"));
    if (!rows->open())
        return fail(QStringLiteral("The workbook \"%1\" cannot be started: %2").arg(path, rows->errorString()));
    // Kept only once the file is open, so a non-null m_rows can be written to.
    m_rows = std::move(rows);
    m_packer = std::make_unique<Packer>();
    // The buffer is checked after whole rows, so it passes kFlushAt by up to one row. The extra 64
    // KiB spare a reallocation for rows of ordinary length.
    m_buf.reserve(kFlushAt + 64 * 1024);
    m_row = 0;
    m_xfs.clear();
    m_numFormats.clear();
    return true;
}

bool XlsxFastWriter::WriteHeader(const QList<ColumnSpec>& columns)
{
    if (HasError())
        return false;
    if (!m_rows)
        return fail(QStringLiteral("The workbook is not open."));
    if (columns.size() > XlsxWriter::MaxColumns)
        return fail(QStringLiteral("A sheet holds at most %1 columns; this export has %2.")
                        .arg(XlsxWriter::MaxColumns)
                        .arg(columns.size()));
    m_columns = columns;
    // In these caches -1 means not worked out yet, while 0 is a real answer: the cell needs no
    // style.
    for (auto& list : m_styles)
        list.assign(size_t(columns.size() + 1) * kKinds, -1);
    if (m_options.writeTitles && !columns.isEmpty()) {
        const int title = styleOf(QString(), kTitle);
        // cellStart puts this text after the column's letters to form references such as "B1", so
        // it must be set before the first cell of a row.
        m_rowNumber = "1";
        m_buf += "<row r=\"1\">";
        for (int c = 0; c < columns.size(); ++c)
            text(c, columns[c].name, title);
        m_buf += "</row>";
        // m_row counts from zero and names the next row; m_lastRow counts from one and names the
        // last row that has cells.
        m_row = 1;
        m_lastRow = 1;
    }
    return true;
}

// Gives the number of a style, adding it when it is new. The linear search is cheap enough because
// styleFor keeps its answers and asks again only for an empty slot.
int XlsxFastWriter::styleOf(const QString& numFormat, int styleKind)
{
    for (size_t i = 0; i < m_xfs.size(); ++i)
        if (m_xfs[i].second == styleKind && m_xfs[i].first == numFormat)
            return int(i) + 1;
    // The default format takes place 0 in the styles part, so the entry at index i has number i +
    // 1. Entries may be added but not moved, since cells already written refer to their numbers.
    m_xfs.emplace_back(numFormat, styleKind);
    // The format text is kept once, however many styles use it; its place in the list becomes its
    // id in stylesPart.
    if (!numFormat.isEmpty() && std::find(m_numFormats.begin(), m_numFormats.end(), numFormat) == m_numFormats.end())
        m_numFormats.push_back(numFormat);
    return int(m_xfs.size());
}

// The counterpart of XlsxWriter::formatFor, giving a style number in place of a format, with 0 for
// none.
int XlsxFastWriter::styleFor(int column, int cell, RowKind kind)
{
    const int described = int(m_columns.size());
    if (column >= described && kind == RowKind::Data && cell != kDate && cell != kDateTime)
        return 0;
    const size_t slot = size_t(column < described ? column : described) * kKinds + size_t(cell);
    std::vector<int>& cache = m_styles[int(kind)];
    // Without a WriteHeader the caches have no slots yet and grow here on demand.
    if (slot >= cache.size())
        cache.resize(slot + 1, -1);
    if (cache[slot] >= 0)
        return cache[slot];
    const ColumnSpec* col = column < described ? &m_columns[column] : nullptr;
    // Boolean and blank cells are passed on as text, since only dates and figures get a number
    // format.
    const QString numFormat = numberFormatFor(col, cell == kDate ? exchange::kDate : cell == kDateTime ? exchange::kDateTime
                                                       : cell == kNumber ? exchange::kNumber : exchange::kText, m_options);
    int style = 0;
    if (kind != RowKind::Data || !numFormat.isEmpty())
        style = styleOf(numFormat, kind == RowKind::Group ? kGroup : kind == RowKind::Footer ? kFooter : kPlain);
    cache[slot] = style;
    return style;
}

// Writes the opening tag of a cell but leaves off its closing bracket. The caller goes on with
// "/>" for a blank or "><v>" for a value.
void XlsxFastWriter::cellStart(int column, int style, const char* type)
{
    // The letters of a column are worked out once and kept, as they are needed again in later
    // rows.
    if (size_t(column) >= m_refs.size())
        for (int c = int(m_refs.size()); c <= column; ++c)
            m_refs.push_back(columnLetters(c));
    m_buf += "<c r=\"";
    m_buf += m_refs[size_t(column)];
    m_buf += m_rowNumber;
    m_buf += '"';
    if (style > 0) {
        m_buf += " s=\"";
        appendInt(m_buf, style);
        m_buf += '"';
    }
    if (type) {
        m_buf += " t=\"";
        m_buf += type;
        m_buf += '"';
    }
    // The widest row decides the sheet's extent in sheetHead.
    m_maxColumn = qMax(m_maxColumn, column + 1);
}

void XlsxFastWriter::blank(int column, int style)
{
    cellStart(column, style, nullptr);
    m_buf += "/>";
}

void XlsxFastWriter::text(int column, const QString& value, int style)
{
    if (value.isEmpty()) {
        if (style > 0)
            blank(column, style);
        return;
    }
    // The cut counts UTF-16 units, as in XlsxWriter. A temporary bound to this reference lives
    // until the end of the method.
    const QString& t = value.size() > XlsxWriter::MaxTextLength ? value.left(XlsxWriter::MaxTextLength) : value;
    // An inline string holds its text in the sheet itself, so the package needs no shared strings
    // part and the rows can be packed as they come.
    cellStart(column, style, "inlineStr");
    const auto space = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    // Without this mark a reader may drop blanks at the ends of the text. The front and back
    // exist, since empty text returned above.
    m_buf += space(t.front()) || space(t.back()) ? "><is><t xml:space=\"preserve\">" : "><is><t>";
    appendEscaped(m_buf, t, false);
    m_buf += "</t></is></c>";
}

bool XlsxFastWriter::WriteRow(const QVariantList& values, RowKind kind)
{
    if (HasError())
        return false;
    if (!m_rows)
        return fail(QStringLiteral("The workbook is not open."));
    if (m_row >= XlsxWriter::MaxRows)
        return fail(QStringLiteral("A sheet holds at most %1 rows; the export has more.").arg(XlsxWriter::MaxRows));
    const int count = qMax<int>(values.size(), m_columns.size());
    if (count > XlsxWriter::MaxColumns)
        return fail(QStringLiteral("A sheet holds at most %1 columns; this row has %2.")
                        .arg(XlsxWriter::MaxColumns)
                        .arg(count));
    m_rowNumber.clear();
    appendInt(m_rowNumber, m_row + 1);
    // The two marks show afterwards whether a cell was added, and where to cut the buffer back to
    // when none was.
    const size_t rowStart = m_buf.size();
    m_buf += "<row r=\"";
    m_buf += m_rowNumber;
    m_buf += "\">";
    const size_t cellsStart = m_buf.size();
    const bool data = kind == RowKind::Data;
    for (int c = 0; c < count; ++c) {
        static const QVariant none;
        const QVariant& v = c < values.size() ? values[c] : none;
        if (!v.isValid() || v.isNull()) {
            if (!data)
                blank(c, styleFor(c, kText, kind));
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            cellStart(c, styleFor(c, kBool, kind), "b");
            m_buf += v.toBool() ? "><v>1</v></c>" : "><v>0</v></c>";
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            const auto [day, time, withTime, serial] = sheetDayOf(v);
            if (!serial) {
                text(c, ValueToText(v, -1, QStringLiteral("MM/dd/yyyy")), data ? 0 : styleFor(c, kText, kind));
                break;
            }
            cellStart(c, styleFor(c, withTime ? kDateTime : kDate, kind), nullptr);
            m_buf += "><v>";
            if (withTime) {
                // The time is a fraction of the day: 2024-01-01 at noon is 45292 + 43200 / 86400 =
                // 45292.5.
                const double seconds = time.hour() * 3600 + time.minute() * 60 + time.second() + time.msec() / 1000.0;
                appendNumber(m_buf, double(serialDay(day)) + seconds / 86400.0);
            } else {
                appendInt(m_buf, serialDay(day));
            }
            m_buf += "</v></c>";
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
                if (!data)
                    blank(c, styleFor(c, kText, kind));
                break;
            }
            cellStart(c, styleFor(c, kNumber, kind), nullptr);
            m_buf += "><v>";
            appendNumber(m_buf, d);
            m_buf += "</v></c>";
            break;
        }
        default:
            text(c, v.toString(), data ? 0 : styleFor(c, kText, kind));
            break;
        }
    }
    if (m_buf.size() == cellsStart)
        m_buf.resize(rowStart);   // a row without cells is left out, as libxlsxwriter leaves it
    else {
        m_buf += "</row>";
        m_lastRow = m_row + 1;
    }
    // A row that was left out still counts, so the rows after it keep their numbers.
    ++m_row;
    return flush(false);
}

// Packs the buffered rows into the temporary file. WriteRow calls it after its row, and it waits
// until enough has gathered; Finish forces out the rest. An empty buffer is still sent then if
// earlier blocks exist, because the rows' stream needs its flush marker.
bool XlsxFastWriter::flush(bool force)
{
    // The last block ends the rows' stream; a sheet without rows has none.
    if ((!force && m_buf.size() < kFlushAt) || (force && m_buf.empty() && m_packer->size == 0))
        return true;
    // The check sum uses the same polynomial as zlib's crc32, which lets writePackage combine the
    // two.
    m_packer->crc = crc32_gzip_refl(m_packer->crc, reinterpret_cast<const unsigned char*>(m_buf.data()), m_buf.size());
    m_packer->size += m_buf.size();
    const bool ok = m_packer->rows.Add(m_buf.data(), m_buf.size(), force, [&](const char* p, size_t n) {
        return m_rows->write(p, qint64(n)) == qint64(n);
    });
    m_buf.clear();
    return ok || fail(QStringLiteral("The workbook \"%1\" cannot be written: %2").arg(m_target, m_rows->errorString()));
}

// Built at the end, once the last row and the widest column are known.
QByteArray XlsxFastWriter::sheetHead() const
{
    std::string s = kXmlHead;
    s += "<worksheet xmlns=\"";
    s += kMainNs;
    s += "\" xmlns:r=\"";
    s += kRelNs;
    s += "\"><dimension ref=\"A1";
    // Ten rows of three columns give "A1:C10". A sheet with one cell or none keeps plain "A1".
    if (m_lastRow > 1 || m_maxColumn > 1) {
        s += ':';
        s += columnLetters(qMax(0, m_maxColumn - 1));
        appendInt(s, qMax(1, m_lastRow));
    }
    s += "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">";
    if (m_options.writeTitles && m_options.freezeTitles && !m_columns.isEmpty())
        s += "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
             "<selection pane=\"bottomLeft\"/>";
    s += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    // The cols element must hold at least one column, so it is left out when none is described.
    if (!m_columns.isEmpty()) {
        s += "<cols>";
        for (int c = 0; c < m_columns.size(); ++c) {
            const ColumnSpec& col = m_columns[c];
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
            s += "<col min=\"";
            // Columns count from one here; the same min and max make the entry cover a single
            // column.
            appendInt(s, c + 1);
            s += "\" max=\"";
            appendInt(s, c + 1);
            s += "\" width=\"";
            appendNumber(s, fileWidth(qMin(width, 255.0)));
            s += "\" customWidth=\"1\"/>";
        }
        s += "</cols>";
    }
    s += "<sheetData>";
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray XlsxFastWriter::stylesPart() const
{
    std::string s = kXmlHead;
    s += "<styleSheet xmlns=\"";
    s += kMainNs;
    s += "\">";
    if (!m_numFormats.empty()) {
        s += "<numFmts count=\"";
        appendInt(s, qsizetype(m_numFormats.size()));
        s += "\">";
        for (size_t i = 0; i < m_numFormats.size(); ++i) {
            s += "<numFmt numFmtId=\"";
            // Ids below 164 are kept for the built-in formats, so the first custom one gets 164.
            appendInt(s, 164 + qsizetype(i));
            s += "\" formatCode=\"";
            appendEscaped(s, m_numFormats[i], true);
            s += "\"/>";
        }
        s += "</numFmts>";
    }
    // Styles refer to these lists by position. Font 1 is bold; fill 2 is the grey of group rows,
    // as spreadsheets keep fills 0 and 1 for themselves; border 1 is the line below titles and
    // border 2 the one above footers.
    s += "<fonts count=\"2\">"
         "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
         "</fonts>"
         "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
         "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFE8E8E8\"/><bgColor indexed=\"64\"/></patternFill></fill>"
         "</fills>"
         "<borders count=\"3\"><border><left/><right/><top/><bottom/><diagonal/></border>"
         "<border><left/><right/><top/><bottom style=\"thin\"><color auto=\"1\"/></bottom><diagonal/></border>"
         "<border><left/><right/><top style=\"thin\"><color auto=\"1\"/></top><bottom/><diagonal/></border>"
         "</borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"";
    appendInt(s, qsizetype(m_xfs.size()) + 1);
    s += "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    // The order must be that of m_xfs, as the cells already hold these positions. A format that is
    // not empty is found in m_numFormats, because styleOf put it there.
    for (const auto& [numFormat, kind] : m_xfs) {
        const auto at = std::find(m_numFormats.begin(), m_numFormats.end(), numFormat);
        const long long id = numFormat.isEmpty() ? 0 : 164 + (at - m_numFormats.begin());
        const bool bold = kind != kPlain;
        const int fill = kind == kGroup ? 2 : 0;
        const int border = kind == kTitle ? 1 : kind == kFooter ? 2 : 0;
        s += "<xf numFmtId=\"";
        appendInt(s, id);
        s += "\" fontId=\"";
        appendInt(s, bold ? 1 : 0);
        s += "\" fillId=\"";
        appendInt(s, fill);
        s += "\" borderId=\"";
        appendInt(s, border);
        s += "\" xfId=\"0\"";
        if (id)
            s += " applyNumberFormat=\"1\"";
        if (bold)
            s += " applyFont=\"1\"";
        if (fill)
            s += " applyFill=\"1\"";
        if (border)
            s += " applyBorder=\"1\"";
        s += "/>";
    }
    s += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Writes the small parts first and the sheet last. ok carries the first failure along: later steps
// are skipped, but the archive is still closed.
bool XlsxFastWriter::writePackage()
{
    const QByteArray tempName = QFile::encodeName(m_temp);
    zipFile zip = zipOpen64(tempName.constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return fail(QStringLiteral("The workbook \"%1\" cannot be written.").arg(m_target));
    bool ok = true;
    // One part: its name, whether it may pass 4 GB, and its bytes given by feed until it
    // returns an empty block.
    const auto part = [&](const char* name, bool large, const std::function<bool(QByteArray&)>& feed) {
        if (!ok)
            return;
        zip_fileinfo info{};
        // A fixed date, the first day a zip entry can state; the month stays 0, which is January.
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        // The negative window size asks for raw deflate without a zlib header, as zip entries
        // need.
        ok = zipOpenNewFileInZip3_64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED, 0,
                                     -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, large ? 1 : 0)
            == ZIP_OK;
        QByteArray block;
        while (ok && feed(block) && !block.isEmpty())
            ok = zipWriteInFileInZip(zip, block.constData(), unsigned(block.size())) == ZIP_OK;
        if (zipCloseFileInZip(zip) != ZIP_OK)
            ok = false;
    };
    // Makes a feed that gives the data at the first call and an empty block at the second, which
    // ends the loop in part.
    const auto bytes = [](QByteArray data) {
        return [data, done = false](QByteArray& block) mutable {
            block = done ? QByteArray() : data;
            done = true;
            return true;
        };
    };
    const QByteArray head = QByteArray(kXmlHead);
    part("[Content_Types].xml", false,
         bytes(head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                      "<Override PartName=\"/xl/styles.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                      "</Types>"));
    part("_rels/.rels", false,
         bytes(head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                      "</Relationships>"));
    std::string sheetName;
    appendEscaped(sheetName, sheetNameFrom(m_options.sheetName), true);
    part("xl/workbook.xml", false,
         bytes(head + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">"
                      "<bookViews><workbookView/></bookViews><sheets><sheet name=\"" + QByteArray::fromStdString(sheetName)
               + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
    // rId1 must match the r:id of the sheet in xl/workbook.xml, and the targets must match the
    // names under which the parts are stored.
    part("xl/_rels/workbook.xml.rels", false,
         bytes(head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                      "<Relationship Id=\"rId2\" Type=\"" + kRelNs + "/styles\" Target=\"styles.xml\"/>"
                      "</Relationships>"));
    part("xl/styles.xml", false, bytes(stylesPart()));
    // The sheet, deflated already: its head, the rows from their file, its tail, each a
    // deflate stream of its own that runs on into the next.
    if (ok) {
        const QByteArray head = sheetHead();
        const QByteArray tail = QByteArrayLiteral("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                                                  "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>");
        // The tail alone is packed as the last part; its final block ends the stream for the whole
        // entry.
        const QByteArray packedHead = deflated(head, false);
        const QByteArray packedTail = deflated(tail, true);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.constData()), uInt(head.size()));
        // Joins the sums of head and rows without reading the rows again, for which it needs the
        // rows' length. A sheet without rows has sum 0 and length 0 and leaves the head's sum as
        // it is.
        crc = crc32_combine64(crc, m_packer->crc, z_off64_t(m_packer->size));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(tail.constData()), uInt(tail.size()));
        const quint64 size = quint64(head.size()) + m_packer->size + quint64(tail.size());
        zip_fileinfo info{};
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        // The entry is opened raw, so minizip stores the deflated bytes as they come and the level
        // is only noted. Zip64 is chosen from 0xF0000000 bytes of rows on, somewhat below 4 GB,
        // which leaves room for head and tail.
        ok = !packedHead.isEmpty() && !packedTail.isEmpty() && m_rows->seek(0)
            && zipOpenNewFileInZip3_64(zip, "xl/worksheets/sheet1.xml", &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_BEST_SPEED, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                       nullptr, 0, m_packer->size > quint64(0xF0000000) ? 1 : 0)
                   == ZIP_OK;
        const auto write = [&](const QByteArray& block) {
            return zipWriteInFileInZip(zip, block.constData(), unsigned(block.size())) == ZIP_OK;
        };
        ok = ok && write(packedHead);
        while (ok) {
            const QByteArray block = m_rows->read(qint64(1) << 20);
            if (block.isEmpty()) {
                // An empty block is the proper end only when the file has been read to its end;
                // otherwise the read failed.
                ok = m_rows->atEnd();
                break;
            }
            ok = write(block);
        }
        ok = ok && write(packedTail);
        // For a raw entry minizip does not know the unpacked size or the check sum, so both are
        // given here.
        if (zipCloseFileInZipRaw64(zip, ZPOS64_T(size), crc) != ZIP_OK)
            ok = false;
    }
    // Writes the archive's directory and frees the handle, so it runs after a failure too.
    if (zipClose(zip, nullptr) != ZIP_OK)
        ok = false;
    return ok || fail(QStringLiteral("The workbook \"%1\" cannot be written.").arg(m_target));
}

bool XlsxFastWriter::Finish()
{
    if (!m_rows)
        return fail(QStringLiteral("The workbook is not open."));
    // The order counts: flush must end the rows' stream and complete their size and check sum
    // before writePackage reads them.
    if (HasError() || !flush(true) || !writePackage()) {
        discard();
        return false;
    }
    // The rows are in the package now, so their temporary file goes; from here on the writer
    // counts as not open.
    m_rows.reset();
    if (const QString why = putInPlace(m_temp, m_target); !why.isEmpty()) {
        fail(why);
        discard();
        return false;
    }
    m_temp.clear();
    return true;
}

} // namespace exchange
