/*
 * Reads and writes one column of a dataset's rows, converting between the loosely typed values
 * held in the rows and the type declared for the column. For a read, the dataset points either at
 * a cell in a row buffer or at a QVariant; Raw wraps that source and the accessor converts it by
 * declared type. Writes run the other way: the setters lead to SetValue, which normalises through
 * Canonical and hands the result to the dataset, except that a double set on a Float field goes
 * straight there. Reads tolerate stored dates they cannot parse, while writes reject text that is
 * no number or date where one is required.
 */
#include "Field.h"

#include "DataSet.h"

#include <QLocale>

#include <cmath>

namespace tdb {

namespace {

// A borrowed view of one value, owning nothing, with two possible sources: a QVariant (var) or
// column col of a row buffer (rb). Each accessor tests var first, so the cell counts only when var
// is null.
struct Raw
{
    const RowBuffer* rb = nullptr;
    int col = -1;
    const QVariant* var = nullptr;

    const Cell* cell() const
    {
        // A column beyond the cells the buffer holds gives no cell, which the callers treat as
        // null, zero or false instead of reading out of bounds.
        if (!rb || col < 0 || col >= int(rb->cells.size()))
            return nullptr;
        return &rb->cells[col];
    }
    bool isNull() const
    {
        if (var)
            return !var->isValid() || var->isNull();
        const Cell* c = cell();
        return !c || c->kind == Cell::Null;
    }
    QString text() const
    {
        if (var) {
            // Fifteen significant digits hide binary noise: 0.1 + 0.2 is held as
            // 0.30000000000000004 but reads as "0.3".
            if (var->metaType().id() == QMetaType::Double)
                return QString::number(var->toDouble(), 'g', 15);
            return var->toString();
        }
        return rb ? rb->Text(col) : QString();
    }
    // Lenient conversion: null and text that is no number give 0. Callers that must report bad
    // text parse it themselves, as AsFloat does for String and Memo fields.
    double toDouble() const
    {
        if (var) {
            // A figure written in this edit: read in place.
            if (var->metaType() == QMetaType::fromType<double>())
                return *static_cast<const double*>(var->constData());
            if (var->metaType() == QMetaType::fromType<Currency>())
                return var->value<Currency>().ToDouble();
            if (var->metaType().id() == QMetaType::QString)
                return var->toString().trimmed().toDouble();
            return var->toDouble();
        }
        const Cell* c = cell();
        if (!c) return 0;
        switch (c->kind) {
        case Cell::Int: return double(c->i);
        case Cell::Real: return c->d;
        case Cell::Text: return rb->Text(col).trimmed().toDouble();
        default: return 0;
        }
    }
    qint64 toInt64() const
    {
        if (var) {
            // nearbyint rounds halves to the even neighbour under the default rounding mode, so
            // 2.5 gives 2 and 3.5 gives 4. A plain cast would cut the fraction off.
            if (var->metaType().id() == QMetaType::Double)
                return qint64(std::nearbyint(var->toDouble()));
            if (var->metaType().id() == QMetaType::QString) {
                bool ok = false;
                const QString s = var->toString().trimmed();
                // The integer parse comes first because a double holds whole numbers exactly only
                // up to 2^53; longer ids would lose digits. Text such as "12.7" fails here and is
                // rounded to 13 through the double.
                const qint64 v = s.toLongLong(&ok);
                return ok ? v : qint64(std::nearbyint(s.toDouble()));
            }
            return var->toLongLong();
        }
        const Cell* c = cell();
        if (!c) return 0;
        switch (c->kind) {
        case Cell::Int: return c->i;
        case Cell::Real: return qint64(std::nearbyint(c->d));
        case Cell::Text: {
            bool ok = false;
            const QString s = rb->Text(col).trimmed();
            const qint64 v = s.toLongLong(&ok);
            return ok ? v : qint64(std::nearbyint(s.toDouble()));
        }
        default: return 0;
        }
    }
    bool toBool() const
    {
        if (var) {
            if (var->metaType().id() == QMetaType::QString)
                return textTrue(var->toString());
            return var->toBool();
        }
        const Cell* c = cell();
        if (!c) return false;
        switch (c->kind) {
        case Cell::Int: return c->i != 0;
        case Cell::Real: return c->d != 0;
        case Cell::Text: return textTrue(rb->Text(col));
        default: return false;
        }
    }
    // Ignores case and surrounding blanks. Besides the listed words, a non-zero number counts as
    // true, so " 2 " is true while "0", "no" and an empty text are false.
    static bool textTrue(const QString& s)
    {
        const QString t = s.trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("yes") || t == QLatin1String("y")
            || t == QLatin1String("1") || (t.toDouble() != 0);
    }
};

// "yyyy-MM-dd" at the start of a text read digit by digit (the common case, with no format
// string to interpret); invalid when the text is not of that shape.
template <class Ch> QDate isoDigits(const Ch* p, qsizetype n)
{
    // The checks below index up to position 9, and the text need not be terminated, so a shorter
    // one is turned away first.
    if (n < 10)
        return QDate();
    auto digit = [&](int i) { return p[i] >= Ch('0') && p[i] <= Ch('9'); };
    auto value = [&](int i) { return int(p[i] - Ch('0')); };
    if (!(digit(0) && digit(1) && digit(2) && digit(3) && p[4] == Ch('-') && digit(5) && digit(6) && p[7] == Ch('-')
          && digit(8) && digit(9)))
        return QDate();
    const int y = value(0) * 1000 + value(1) * 100 + value(2) * 10 + value(3);
    // The right shape does not make a real date: QDate rejects "2023-02-29" by the calendar and
    // the result is invalid.
    const QDate d(y, value(5) * 10 + value(6), value(8) * 10 + value(9));
    return y > 0 ? d : QDate();
}

// Looks at the first ten characters, so "2024-03-05 14:30:00" gives 2024-03-05. The text must
// start with the date, as leading blanks are not skipped here.
QDate parseIsoDate(const QString& s)
{
    const QDate d = isoDigits(reinterpret_cast<const char16_t*>(s.constData()), s.size());
    if (d.isValid())
        return d;
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

// Accepts a blank or a "T" between date and time. Cutting at 19 characters drops fractions of a
// second, which the formats would not match, and a date alone becomes midnight of that day.
QDateTime parseIsoDateTime(const QString& s)
{
    const QString t = s.trimmed();
    QDateTime dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = parseIsoDate(t);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// Throws a message such as "'12x' is not a valid integer value"; it does not return, so callers
// need no fallback value after it.
[[noreturn]] void conversionError(const QString& text, const char* what)
{
    throw EngineError(code::General, QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

} // namespace

Field::Field(const QString& fieldName, FieldType type, int size, FieldKind kind)
    : m_fieldName(fieldName), m_type(type), m_size(size), m_kind(kind)
{
    if (IsNumericType(type))
        Alignment = Qt::AlignRight;
}

// Has the dataset fill in where the value lies. The field needs a dataset and either a column
// index or a calculated-field index; without them it throws FieldNotFound.
void Field::readRaw(const RowBuffer*& rb, int& col, const QVariant*& var) const
{
    if (!m_dataSet || (m_col < 0 && m_calc < 0))
        throw EngineError(code::FieldNotFound, QStringLiteral("Field '%1' is not bound to an open dataset").arg(m_fieldName));
    m_dataSet->readValue(*this, rb, col, var);
}

// Declares a local named r and fills it, so it fits once per scope. It throws when the field is
// not bound.
#define TDB_RAW Raw r; readRaw(r.rb, r.col, r.var)

bool Field::IsNull() const
{
    TDB_RAW;
    return r.isNull();
}

QVariant Field::Value() const
{
    TDB_RAW;
    // Past this test a null r.var means that a cell was found, so r.rb can be dereferenced below
    // without another check.
    if (r.isNull())
        return QVariant();
    switch (m_type) {
    case FieldType::Boolean: return QVariant(r.toBool());
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Word: case FieldType::Byte:
    case FieldType::LargeInt: case FieldType::AutoInc:
        return QVariant(qlonglong(r.toInt64()));
    case FieldType::Float: case FieldType::Currency: return QVariant(r.toDouble());
    // A stored text that is no date is returned as text, so the caller still sees what the row
    // holds. DateTime does the same.
    case FieldType::Date: { const QDate d = parseIsoDate(r.text()); return d.isValid() ? QVariant(d) : QVariant(r.text()); }
    case FieldType::DateTime: { const QDateTime d = parseIsoDateTime(r.text()); return d.isValid() ? QVariant(d) : QVariant(r.text()); }
    case FieldType::Blob:
        if (r.var) return QVariant(r.var->toByteArray());
        return r.rb->Variant(r.col);
    default:
        if (r.var) return *r.var;
        if (const Cell* c = r.cell(); c && c->kind == Cell::Text) return QVariant(r.text());
        return r.rb->Variant(r.col);
    }
}

QString Field::AsString() const
{
    TDB_RAW;
    if (r.isNull())
        return QString();
    switch (m_type) {
    case FieldType::Boolean: return r.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date: {
        const QString t = r.text();
        const QDate d = parseIsoDate(t);
        return d.isValid() ? d.toString(ShortDateFormat()) : t;
    }
    case FieldType::DateTime: {
        const QString t = r.text();
        const QDateTime d = parseIsoDateTime(t);
        if (!d.isValid()) return t;
        // Midnight is taken as a date without a time, so "2024-03-05 00:00:00" shows the date
        // alone.
        if (d.time() == QTime(0, 0)) return d.date().toString(ShortDateFormat());
        return d.toString(ShortDateFormat() + QStringLiteral(" h:mm:ss AP"));
    }
    case FieldType::Float: case FieldType::Currency: {
        const Cell* c = r.cell();
        // Numbers are formatted to fifteen digits, but text stored in a numeric column is shown as
        // it stands, even when it is no number.
        if (r.var || (c && c->kind != Cell::Text))
            return QString::number(r.toDouble(), 'g', 15);
        return r.text();
    }
    default:
        return r.text();
    }
}

// Text fields are strict: blank text gives 0, but "12.7" or "abc" throws. In other field types the
// same stored text passes through Raw::toInt64, giving 13 and 0.
qint64 Field::AsLargeInt() const
{
    TDB_RAW;
    if (m_type == FieldType::String || m_type == FieldType::Memo) {
        const QString s = r.text().trimmed();
        if (s.isEmpty()) return 0;
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        if (!ok) conversionError(s, "integer value");
        return v;
    }
    return r.toInt64();
}

// String and Memo fields skip the quick path because their text must be checked and may throw.
// Boolean fields skip it because a stored 5 has to read as 1, not 5. A null or text cell falls
// through to the general path.
double Field::AsFloat() const
{
    // The common read: a stored number of the current row, taken where it lies.
    if (m_dataSet && m_type != FieldType::String && m_type != FieldType::Memo && m_type != FieldType::Boolean) {
        if (const Cell* c = m_dataSet->plainCell(*this)) {
            if (c->kind == Cell::Real)
                return c->d;
            if (c->kind == Cell::Int)
                return double(c->i);
        }
    }
    TDB_RAW;
    if (m_type == FieldType::String || m_type == FieldType::Memo) {
        const QString s = r.text().trimmed();
        if (s.isEmpty()) return 0;
        bool ok = false;
        const double v = s.toDouble(&ok);
        if (!ok) conversionError(s, "floating point value");
        return v;
    }
    if (m_type == FieldType::Boolean)
        return r.toBool() ? 1 : 0;
    return r.toDouble();
}

Currency Field::AsCurrency() const { return Currency::FromDouble(AsFloat()); }

bool Field::AsBoolean() const
{
    TDB_RAW;
    return r.toBool();
}

QDate Field::AsDate() const
{
    TDB_RAW;
    if (r.isNull()) return QDate();
    if (!r.var) {
        // Stored ISO text straight from the row's bytes.
        const Cell* c = r.cell();
        // The digits are tested on the raw bytes, which spares building a QString for each date
        // read. Text of another shape goes on to the slower parses below.
        if (c && c->kind == Cell::Text) {
            const QDate d = isoDigits(r.rb->bytes.data() + c->off, qsizetype(c->len));
            if (d.isValid())
                return d;
        }
    }
    const QString t = r.text();
    QDate d = parseIsoDate(t);
    if (!d.isValid()) {
        // Text that is not ISO gets a second chance as month/day/year; if that fails too, the
        // result is an invalid date, not an error.
        const QString iso = DateTextToIso(t, QStringLiteral("m/d/yyyy"));
        if (!iso.isEmpty()) d = parseIsoDate(iso);
    }
    return d;
}

QDateTime Field::AsDateTime() const
{
    TDB_RAW;
    if (r.isNull()) return QDateTime();
    QDateTime dt = parseIsoDateTime(r.text());
    if (!dt.isValid()) {
        // parseIsoDateTime has already tried the ISO forms, so this call matters for
        // month/day/year text, which becomes midnight of that day.
        const QDate d = AsDate();
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QByteArray Field::AsBytes() const
{
    TDB_RAW;
    if (r.var) return r.var->toByteArray();
    const Cell* c = r.cell();
    if (!c || c->kind == Cell::Null) return QByteArray();
    // Text and blob cells are copied byte for byte, zero bytes included, since the length comes
    // from the cell. Numbers are turned into text first.
    if (c->kind == Cell::Text || c->kind == Cell::Blob)
        return QByteArray(r.rb->bytes.data() + c->off, int(c->len));
    return r.rb->Text(r.col).toUtf8();
}

// Lends a pointer into the row buffer without copying, so it must be used before that buffer
// changes. False means there are no such bytes (null, a number, or a value held in a QVariant),
// with data and size left untouched; AsBytes handles those cases.
bool Field::StoredBytes(const char*& data, qsizetype& size) const
{
    if (m_dataSet) {
        if (const Cell* c = m_dataSet->plainCell(*this); c && (c->kind == Cell::Text || c->kind == Cell::Blob)) {
            data = m_dataSet->m_cur.bytes.data() + c->off;
            size = qsizetype(c->len);
            return true;
        }
    }
    TDB_RAW;
    if (r.var)
        return false;
    const Cell* c = r.cell();
    if (!c || (c->kind != Cell::Text && c->kind != Cell::Blob))
        return false;
    data = r.rb->bytes.data() + c->off;
    size = qsizetype(c->len);
    return true;
}

QString Field::DisplayText() const
{
    QString t = AsString();
    // The handler receives the text by reference and may replace it. It takes a non-const Field,
    // hence the cast in this const method.
    if (OnGetText)
        OnGetText(const_cast<Field&>(*this), t, true);
    return t;
}

// Turns a value into the form in which the field's type is stored: dates and times as ISO text,
// integers as 64-bit, floats as double. Null stays null, and blank text becomes null in Boolean,
// number, date and time fields. Text that cannot be read as the required number or date throws
// before SetValue passes anything to the dataset.
QVariant Field::Canonical(const QVariant& v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    const int id = v.metaType().id();
    const bool isText = id == QMetaType::QString;
    switch (m_type) {
    case FieldType::String: case FieldType::Memo: case FieldType::Unknown: {
        QString s;
        if (id == QMetaType::QDate) s = v.toDate().toString(ShortDateFormat());
        else if (id == QMetaType::Double) s = QString::number(v.toDouble(), 'g', 15);
        else if (v.metaType() == QMetaType::fromType<Currency>()) s = v.value<Currency>().ToString();
        else if (id == QMetaType::Bool) s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else s = v.toString();
        if (m_size > 0 && m_type == FieldType::String && s.size() > m_size) {
            // The declared size holds even though SQLite ignores it; the cut falls between
            // characters, never inside one (half of an emoji is stored as "?").
            int keep = m_size;
            // Sizes count UTF-16 units, and an emoji takes two. With size 3, "ab" plus an emoji
            // has four units; unit 2 is the first half of the pair, so the cut moves back and
            // leaves "ab".
            if (s.at(keep - 1).isHighSurrogate())
                --keep;
            s.truncate(keep);
        }
        return s;
    }
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Word: case FieldType::Byte:
    case FieldType::LargeInt: case FieldType::AutoInc: {
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            bool ok = false;
            qint64 n = s.toLongLong(&ok);
            // Text must be a whole number: "12.5" is refused, whereas a double 12.5 is accepted
            // below and rounded to 12.
            if (!ok) conversionError(s, "integer value");
            return QVariant(qlonglong(n));
        }
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QVariant(qlonglong(std::nearbyint(v.toDouble())));
        if (v.metaType() == QMetaType::fromType<Currency>())
            return QVariant(qlonglong(std::nearbyint(v.value<Currency>().ToDouble())));
        return QVariant(qlonglong(v.toLongLong()));
    }
    case FieldType::Boolean:
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            // Unrecognised text is stored as false and raises no error, unlike in the number and
            // date fields.
            return QVariant(Raw::textTrue(s));
        }
        return QVariant(v.toBool());
    case FieldType::Float: case FieldType::Currency: {
        double d;
        if (isText) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            bool ok = false;
            d = s.toDouble(&ok);
            if (!ok) {
                // The plain form with a decimal point is tried first, then the default locale's.
                // "1,234" fails the first parse; an English locale then reads 1234, a German one
                // 1.234.
                d = QLocale().toDouble(s, &ok);
                if (!ok) conversionError(s, "floating point value");
            }
        } else if (v.metaType() == QMetaType::fromType<Currency>()) {
            d = v.value<Currency>().ToDouble();
        } else {
            d = v.toDouble();
        }
        // The detour through Currency leaves a figure that type can represent, so what is stored
        // agrees with what AsCurrency reads back.
        if (m_type == FieldType::Currency)
            d = Currency::FromDouble(d).ToDouble();
        return QVariant(d);
    }
    case FieldType::Date: {
        if (id == QMetaType::QDate) { const QDate d = v.toDate(); return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(); }
        if (id == QMetaType::QDateTime) { const QDateTime d = v.toDateTime(); return d.isValid() ? QVariant(d.date().toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(); }
        const QString s = v.toString().trimmed();
        if (s.isEmpty()) return QVariant();
        // A time after the date is dropped: "2024-03-05 14:30:00" is stored as "2024-03-05".
        if (parseIsoDate(s).isValid()) return QVariant(s.left(10));
        const QString iso = DateTextToIso(s, QStringLiteral("m/d/yyyy"));
        if (iso.isEmpty()) conversionError(s, "date");
        return QVariant(iso);
    }
    case FieldType::DateTime: case FieldType::Time: {
        QDateTime dt;
        if (id == QMetaType::QDateTime) dt = v.toDateTime();
        else if (id == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0));
        else {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            dt = parseIsoDateTime(s);
            if (!dt.isValid()) {
                // Handles text like "3/5/2024 2:30:00 PM": the first part is the date, and the
                // rest is joined again because the AM/PM mark was split off with the blanks.
                const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                const QString iso = DateTextToIso(parts.value(0), QStringLiteral("m/d/yyyy"));
                if (!iso.isEmpty()) {
                    QTime t(0, 0);
                    if (parts.size() > 1) {
                        t = QTime::fromString(parts.mid(1).join(QLatin1Char(' ')), QStringLiteral("h:mm:ss AP"));
                        // The 24-hour form has no AM/PM mark, so the second part alone is enough
                        // here.
                        if (!t.isValid()) t = QTime::fromString(parts.value(1), QStringLiteral("H:mm:ss"));
                        if (!t.isValid()) t = QTime(0, 0);
                    }
                    dt = QDateTime(parseIsoDate(iso), t);
                }
            }
            if (!dt.isValid()) conversionError(s, "date and time");
        }
        if (!dt.isValid()) return QVariant();
        // The date part served the parsing; a Time field stores the time of day alone.
        if (m_type == FieldType::Time) return QVariant(dt.time().toString(QStringLiteral("HH:mm:ss")));
        return QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    case FieldType::Blob:
        return QVariant(v.toByteArray());
    }
    return v;
}

// Conversion comes before the write, so when Canonical throws the dataset is not called and the
// row keeps its previous value.
void Field::SetValue(const QVariant& v)
{
    if (!m_dataSet)
        throw EngineError(code::NotActive, QStringLiteral("Field '%1' has no dataset").arg(m_fieldName));
    m_dataSet->writeValue(*this, Canonical(v));
}

// Empty text means null for numbers, dates and the like, but in String and Memo fields it stays an
// empty text.
void Field::SetAsString(const QString& s) { SetValue(s.isEmpty() && m_type != FieldType::String && m_type != FieldType::Memo ? QVariant() : QVariant(s)); }
void Field::SetAsInteger(qint64 v) { SetValue(QVariant(qlonglong(v))); }
void Field::SetAsFloat(double v)
{
    // A number is its own canonical form in a float field.
    if (m_type == FieldType::Float && m_dataSet) {
        // Skips Canonical and the QVariant. A Currency field must not come this way, as it needs
        // the rounding done there; without a dataset the call falls through to SetValue, which
        // throws NotActive.
        m_dataSet->writeFigure(*this, v);
        return;
    }
    SetValue(QVariant(v));
}
void Field::SetAsCurrency(Currency v) { SetValue(QVariant::fromValue(v)); }
void Field::SetAsBoolean(bool v) { SetValue(QVariant(v)); }
// An invalid date clears the field to null, as an invalid date and time does below.
void Field::SetAsDate(const QDate& d) { SetValue(d.isValid() ? QVariant(d) : QVariant()); }
void Field::SetAsDateTime(const QDateTime& dt) { SetValue(dt.isValid() ? QVariant(dt) : QVariant()); }

} // namespace tdb
