#include "RowBuffer.h"

#include <type_traits>

#include "DataTypes.h"

#include <sqlite3.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tdb {

namespace {
// Buffers are kept by their column count (a walk over a wide table and reads of a narrow
// one interleave; a narrow buffer would have to grow again for a wide row).
constexpr size_t SparePoolLimit = 2304;
struct SparePool
{
    struct Shelf { size_t columns = 0; std::vector<RowBuffer> buffers; };
    std::vector<Shelf> shelves;
    size_t total = 0;
    Shelf* shelf(size_t columns, bool create)
    {
        for (Shelf& s : shelves)
            if (s.columns == columns)
                return &s;
        if (!create || shelves.size() >= 16)
            return nullptr;
        shelves.push_back(Shelf{columns, {}});
        return &shelves.back();
    }
};
// Set when the thread's pool is gone: datasets closed by static destructors (after the
// thread's own objects are destroyed) must not hand their buffers to it.
thread_local bool sparePoolGone = false;
struct SparePoolOwner
{
    SparePool pool;
    ~SparePoolOwner() { sparePoolGone = true; }
};
SparePool* sparePool()
{
    if (sparePoolGone)
        return nullptr;
    thread_local SparePoolOwner owner;
    return &owner.pool;
}
} // namespace

RowBuffer TakeRowBuffer(int columns)
{
    SparePool* pool = sparePool();
    SparePool::Shelf* s = pool && columns > 0 ? pool->shelf(size_t(columns), false) : nullptr;
    if (!s || s->buffers.empty())
        return RowBuffer();
    RowBuffer b = std::move(s->buffers.back());
    s->buffers.pop_back();
    --pool->total;
    return b;
}

void RecycleRowBuffer(RowBuffer&& b)
{
    SparePool* pool = sparePool();
    if (!pool || pool->total >= SparePoolLimit || b.cells.empty())
        return;
    if (SparePool::Shelf* s = pool->shelf(b.cells.size(), true)) {
        s->buffers.push_back(std::move(b));
        ++pool->total;
    }
}

namespace {
// One look-up of the column's value serves its type and its contents.
// Rows are copied and reset as blocks of cells.
static_assert(std::is_trivially_copyable_v<Cell> && sizeof(Cell) == 16);

inline void ReadCell(sqlite3_stmt* st, int column, Cell& cell, std::string& bytes)
{
    sqlite3_value* v = sqlite3_column_value(st, column);
    const int type = sqlite3_value_type(v);
    // Figures first: most cells read are.
    if (type == SQLITE_FLOAT) {
        cell.kind = Cell::Real;
        cell.d = sqlite3_value_double(v);
        return;
    }
    switch (type) {
    case SQLITE_INTEGER:
        cell.kind = Cell::Int;
        cell.i = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT:
        cell.kind = Cell::Real;
        cell.d = sqlite3_value_double(v);
        break;
    case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        cell.kind = Cell::Text;
        cell.off = std::uint32_t(bytes.size());
        cell.len = std::uint32_t(n);
        bytes.append(p, n);
        break;
    }
    case SQLITE_BLOB: {
        const char* p = static_cast<const char*>(sqlite3_value_blob(v));
        const int n = sqlite3_value_bytes(v);
        cell.kind = Cell::Blob;
        cell.off = std::uint32_t(bytes.size());
        cell.len = std::uint32_t(n);
        if (n)
            bytes.append(p, n);
        break;
    }
    default:
        cell.kind = Cell::Null;
        cell.i = 0;
    }
}
} // namespace

void RowBuffer::ReadStatement(sqlite3_stmt* st, int first, int count)
{
    cells.resize(count);
    bytes.clear();
    partial = false;
    for (int c = 0; c < count; ++c)
        ReadCell(st, first + c, cells[c], bytes);
}

void RowBuffer::ReadStatementColumns(sqlite3_stmt* st, int first, const std::vector<int>& columns, int count)
{
    // Every cell starts absent, copied from a row of absent cells (one block copy is
    // cheaper than a store per cell); only the columns read are then filled.
    thread_local std::vector<Cell> absentRow;
    if (int(absentRow.size()) != count) {
        Cell absent;
        absent.kind = Cell::Absent;
        absentRow.assign(count, absent);
    }
    cells.assign(absentRow.begin(), absentRow.end());
    bytes.clear();
    partial = int(columns.size()) < count;
    // Plain pointers: appending to bytes could otherwise make the compiler reload both
    // vectors on every column.
    Cell* out = cells.data();
    const int* col = columns.data();
    const int n = int(columns.size());
    for (int i = 0; i < n; ++i)
        ReadCell(st, first + i, out[col[i]], bytes);
}

void RowBuffer::FillAbsent(const RowBuffer& full)
{
    if (!partial)
        return;
    const size_t n = std::min(cells.size(), full.cells.size());
    for (size_t c = 0; c < n; ++c) {
        Cell& mine = cells[c];
        if (mine.kind != Cell::Absent)
            continue;
        mine = full.cells[c];
        if (mine.kind == Cell::Text || mine.kind == Cell::Blob) {
            mine.off = std::uint32_t(bytes.size());
            bytes.append(full.bytes.data() + full.cells[c].off, full.cells[c].len);
        }
    }
    // A row that is gone from the store reads as empty where it was not seen.
    for (Cell& c : cells)
        if (c.kind == Cell::Absent)
            c = Cell();
    partial = false;
}

void RowBuffer::SetVariant(int col, const QVariant& v)
{
    if (col >= int(cells.size()))
        cells.resize(col + 1);
    Cell& c = cells[col];
    c = Cell();
    if (!v.isValid() || v.isNull())
        return;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        c.kind = Cell::Int; c.i = v.toBool() ? 1 : 0; return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong:
        c.kind = Cell::Int; c.i = v.toLongLong(); return;
    case QMetaType::Double: case QMetaType::Float:
        c.kind = Cell::Real; c.d = v.toDouble(); return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        c.kind = Cell::Blob; c.off = std::uint32_t(bytes.size()); c.len = std::uint32_t(b.size());
        bytes.append(b.constData(), b.size());
        return;
    }
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<Currency>()) {
        c.kind = Cell::Real; c.d = v.value<Currency>().ToDouble(); return;
    }
    QString s;
    if (v.metaType().id() == QMetaType::QDate)
        s = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else if (v.metaType().id() == QMetaType::QDateTime)
        s = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else
        s = v.toString();
    const QByteArray b = s.toUtf8();
    c.kind = Cell::Text; c.off = std::uint32_t(bytes.size()); c.len = std::uint32_t(b.size());
    bytes.append(b.constData(), b.size());
}

QVariant RowBuffer::Variant(int col) const
{
    if (col < 0 || col >= int(cells.size()))
        return QVariant();
    const Cell& c = cells[col];
    switch (c.kind) {
    case Cell::Int: return QVariant(qlonglong(c.i));
    case Cell::Real: return QVariant(c.d);
    case Cell::Text: return QVariant(QString::fromUtf8(bytes.data() + c.off, int(c.len)));
    case Cell::Blob: return QVariant(QByteArray(bytes.data() + c.off, int(c.len)));
    default: return QVariant();
    }
}

QString RowBuffer::Text(int col) const
{
    if (col < 0 || col >= int(cells.size()))
        return QString();
    const Cell& c = cells[col];
    switch (c.kind) {
    case Cell::Int: return QString::number(c.i);
    case Cell::Real: return QString::number(c.d, 'g', 15);
    case Cell::Text: case Cell::Blob: return QString::fromUtf8(bytes.data() + c.off, int(c.len));
    default: return QString();
    }
}

bool RowBuffer::operator==(const RowBuffer& o) const
{
    if (cells.size() != o.cells.size())
        return false;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& a = cells[i];
        const Cell& b = o.cells[i];
        if (a.kind == Cell::Absent || b.kind == Cell::Absent)
            continue;
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Cell::Int: if (a.i != b.i) return false; break;
        case Cell::Real: if (!(a.d == b.d)) return false; break;
        case Cell::Text: case Cell::Blob:
            if (a.len != b.len || std::memcmp(bytes.data() + a.off, o.bytes.data() + b.off, a.len) != 0)
                return false;
            break;
        default: break;
        }
    }
    return true;
}

bool SameStoredCell(const RowBuffer& a, const RowBuffer& b, int col)
{
    const Cell& x = a.cells[col];
    const Cell& y = b.cells[col];
    if (x.kind != y.kind || x.kind == Cell::Absent)
        return false;
    switch (x.kind) {
    case Cell::Int: return x.i == y.i;
    case Cell::Real: return std::memcmp(&x.d, &y.d, sizeof x.d) == 0;  // -0 and 0 apart
    case Cell::Text: case Cell::Blob:
        return x.len == y.len && std::memcmp(a.bytes.data() + x.off, b.bytes.data() + y.off, x.len) == 0;
    default: return true;
    }
}

Affinity AffinityOfDecl(const QString& declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return AffinityInteger;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return AffinityText;
    if (t.trimmed().isEmpty() || t.contains(QLatin1String("BLOB")))
        return AffinityBlob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return AffinityReal;
    return AffinityNumeric;
}

namespace {

// True when SQLite's numeric affinity might turn the text into a number: it has the
// characters and shape of one (a superset of what SQLite accepts, so a miss is never wrong).
bool MayBeNumber(const QByteArray& b)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    int from = 0, to = int(b.size());
    while (from < to && space(b[from]))
        ++from;
    while (to > from && space(b[to - 1]))
        --to;
    if (from == to)
        return false;
    bool digit = false;
    for (int i = from; i < to; ++i) {
        const char c = b[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '+' || c == '-') {
            if (i != from && b[i - 1] != 'e' && b[i - 1] != 'E')
                return false;
        } else if (c != '.' && c != 'e' && c != 'E') {
            return false;
        }
    }
    return digit;
}

void setText(RowBuffer& row, Cell& c, std::uint8_t kind, const QByteArray& b)
{
    c.kind = kind;
    c.off = std::uint32_t(row.bytes.size());
    c.len = std::uint32_t(b.size());
    row.bytes.append(b.constData(), b.size());
}

} // namespace

namespace {

// SetStoredCell of any value but a figure in a REAL column: kept apart so that the common
// case does not set up this one's frame (a byte array to let go) for every figure.
Q_NEVER_INLINE bool storeValue(RowBuffer& row, int col, const QVariant& v, Affinity aff, bool figure)
{
    Cell c;
    if (!figure && (!v.isValid() || v.isNull())) {
        row.cells[col] = c;
        return true;
    }
    enum { Integer, Float, Text, Blob } bound;
    qint64 i = 0;
    double d = 0;
    QByteArray b;
    if (figure) {
        bound = Float;
        d = *static_cast<const double*>(v.constData());
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            bound = Integer; i = v.toBool() ? 1 : 0; break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
        case QMetaType::Long: case QMetaType::ULong:
            bound = Integer; i = v.toLongLong(); break;
        case QMetaType::Double: case QMetaType::Float:
            bound = Float; d = v.toDouble(); break;
        case QMetaType::QDate:
            bound = Text; b = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8(); break;
        case QMetaType::QDateTime:
            bound = Text; b = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8(); break;
        case QMetaType::QByteArray:
            bound = Blob; b = v.toByteArray(); break;
        default:
            if (v.metaType() == QMetaType::fromType<Currency>()) {
                bound = Float;
                d = v.value<Currency>().ToDouble();
            } else {
                bound = Text;
                b = v.toString().toUtf8();
            }
        }
    }
    constexpr double Exact = 9007199254740992.0;  // 2^53: whole numbers below are exact in both forms
    switch (bound) {
    case Integer:
        if (aff == AffinityText)
            return false;
        if (aff == AffinityReal) {
            if (i >= qint64(Exact) || i <= -qint64(Exact))
                return false;
            c.kind = Cell::Real;
            c.d = double(i);
        } else {
            c.kind = Cell::Int;
            c.i = i;
        }
        break;
    case Float:
        if (std::isnan(d) || std::isinf(d) || aff == AffinityText)
            return false;
        if (aff == AffinityNumeric || aff == AffinityInteger) {
            if (d == std::floor(d)) {
                if (!(d < Exact && d > -Exact))
                    return false;
                c.kind = Cell::Int;
                c.i = qint64(d);
            } else {
                c.kind = Cell::Real;
                c.d = d;
            }
        } else {
            // A whole REAL is kept as an integer in the file and read back as a float: -0 comes back as 0.
            c.kind = Cell::Real;
            c.d = d == 0 ? 0.0 : d;
            if (aff == AffinityBlob && d == 0 && std::signbit(d))
                return false;
        }
        break;
    case Text:
        if (aff != AffinityText && aff != AffinityBlob && MayBeNumber(b))
            return false;
        break;
    case Blob:
        break;
    }
    if (bound == Text || bound == Blob) {
        // Appending moves no other cell: cells address the byte buffer by offset.
        setText(row, c, bound == Text ? Cell::Text : Cell::Blob, b);
    }
    row.cells[col] = c;
    return true;
}

} // namespace

bool SetStoredCell(RowBuffer& row, int col, const QVariant& v, Affinity aff)
{
    if (aff == AffinityUnknown || col < 0 || col >= int(row.cells.size()))
        return false;
    // Most values written are figures: known by the variant's type and null bit, without
    // the general null test (a double of another type record takes the general way).
    const QVariant::Private& vp = v.data_ptr();
    const bool figure = !vp.is_null && vp.typeInterface() == QMetaType::fromType<double>().iface();
    if (figure && aff == AffinityReal) {
        // The common case, stored as the general way stores it (-0 as 0).
        const double d = *static_cast<const double*>(v.constData());
        if (!std::isfinite(d))
            return false;
        Cell c;
        c.kind = Cell::Real;
        c.d = d == 0 ? 0.0 : d;
        row.cells[col] = c;
        return true;
    }
    return storeValue(row, col, v, aff, figure);
}

static int classOf(std::uint8_t k)
{
    switch (k) {
    case Cell::Null: case Cell::Absent: return 0;
    case Cell::Int: case Cell::Real: return 1;
    case Cell::Text: return 2;
    default: return 3;
    }
}

// ---- tables2: the comparison of two cells whose bytes live anywhere (an in-memory
// table keeps its rows' texts in one store); CompareCells is this on two rows.
int CompareCellValues(const Cell& a, const char* bytesA, const Cell& b, const char* bytesB, bool noCase)
{
    const int ka = classOf(a.kind), kb = classOf(b.kind);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (ka == 0)
        return 0;
    if (ka == 1) {
        if (a.kind == Cell::Int && b.kind == Cell::Int)
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        const double x = a.kind == Cell::Int ? double(a.i) : a.d;
        const double y = b.kind == Cell::Int ? double(b.i) : b.d;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(bytesA + a.off);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(bytesB + b.off);
    const std::uint32_t n = a.len < b.len ? a.len : b.len;
    if (noCase && ka == 2) {
        for (std::uint32_t i = 0; i < n; ++i) {
            unsigned char x = pa[i], y = pb[i];
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
            if (x != y)
                return x < y ? -1 : 1;
        }
    } else if (n) {
        const int r = std::memcmp(pa, pb, n);
        if (r)
            return r < 0 ? -1 : 1;
    }
    return a.len < b.len ? -1 : (a.len > b.len ? 1 : 0);
}

int CompareCells(const RowBuffer& ra, int ca, const RowBuffer& rb, int cb, bool noCase)
{
    static const Cell nullCell;
    const Cell& a = ca < int(ra.cells.size()) ? ra.cells[ca] : nullCell;
    const Cell& b = cb < int(rb.cells.size()) ? rb.cells[cb] : nullCell;
    return CompareCellValues(a, ra.bytes.data(), b, rb.bytes.data(), noCase);
}
// ---- end tables2

} // namespace tdb
