/*
 * Converts values and type names between numeric, text and SQL forms. Money is held as whole units
 * of 1/Scale, and its products and quotients share one 128-bit rounding division, so they avoid
 * floating point. Column declarations are matched by keyword to a field type and cached per
 * thread. Date text is read against a format pattern and comes back as ISO, or as a null string
 * when it does not fit.
 */
#include "DataTypes.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace tdb {

// The sign is set aside while rounding, so a scaled 2.5 becomes 3 and -2.5 becomes -3. The scaled
// value must be finite and fit 64 bits, since the cast checks neither.
Currency Currency::FromDouble(double d)
{
    const double scaled = d * Scale;
    // Half away from zero; the tiny nudge absorbs binary noise such as 0.30000000000000004.
    const double r = scaled >= 0 ? std::floor(scaled + 0.5 + 1e-9) : -std::floor(-scaled + 0.5 + 1e-9);
    return FromUnits(static_cast<std::int64_t>(r));
}

QString Currency::ToString() const
{
    const bool neg = units < 0;
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing: -5 goes to -4, 4,
    // then 5.
    const std::uint64_t a = neg ? std::uint64_t(-(units + 1)) + 1 : std::uint64_t(units);
    QString s = QString::number(a / Scale);
    const std::uint64_t frac = a % Scale;
    if (frac) {
        // Padding keeps the place value: with a Scale of 10000, 10500 units leave 500, padded to
        // 0500 and trimmed to 05, giving 1.05.
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return neg ? QLatin1Char('-') + s : s;
}

// Adding half the divisor rounds halves away from zero: -5 by 2 becomes (5 + 1) / 2 = 3, then -3.
// The divisor must not be zero.
static std::int64_t roundDiv(__int128 num, __int128 den)
{
    const bool neg = (num < 0) != (den < 0);
    if (num < 0) num = -num;
    if (den < 0) den = -den;
    __int128 q = (num + den / 2) / den;
    return static_cast<std::int64_t>(neg ? -q : q);
}

Currency operator*(Currency a, Currency b)
{
    // The raw product carries Scale twice, so one is divided out. With a Scale of 10000, 1.5 times
    // 2 is 15000 * 20000 / 10000 = 30000 units, or 3.
    return Currency::FromUnits(roundDiv(__int128(a.units) * b.units, Currency::Scale));
}

Currency operator/(Currency a, Currency b)
{
    if (b.units == 0)
        throw EngineError(code::General, QStringLiteral("Division by zero"));
    // Scale would cancel out of a plain quotient, so it is multiplied in first, which also keeps
    // the fraction.
    return Currency::FromUnits(roundDiv(__int128(a.units) * Currency::Scale, b.units));
}

bool IsIntegerType(FieldType t)
{
    switch (t) {
    case FieldType::Integer: case FieldType::SmallInt: case FieldType::Word: case FieldType::Byte:
    case FieldType::LargeInt: case FieldType::AutoInc:
        return true;
    default:
        return false;
    }
}

bool IsNumericType(FieldType t)
{
    return IsIntegerType(t) || t == FieldType::Float || t == FieldType::Currency;
}

QString FieldTypeName(FieldType t)
{
    // Indexed by the numeric value of FieldType, so the order must match the enum.
    static const char* names[] = {"Unknown", "String", "Memo", "Integer", "SmallInt", "Word", "Byte", "LargeInt",
                                  "AutoInc", "Boolean", "Float", "Currency", "Date", "Time", "DateTime", "Blob"};
    return QString::fromLatin1(names[int(t)]);
}

namespace {
FieldType fieldTypeOfDecl(const QString& decl, int* size);
}

FieldType FieldTypeFromDecl(const QString& decl, int* size)
{
    // A file declares a few types over and over (every open reads every column's): each
    // is worked out once.
    thread_local QHash<QString, std::pair<FieldType, int>> known;
    const auto it = known.constFind(decl);
    if (it != known.constEnd()) {
        if (size)
            *size = it->second;
        return it->first;
    }
    // The size is worked out and cached even when this caller passes null, as a later one may ask
    // for it.
    int n = 0;
    const FieldType type = fieldTypeOfDecl(decl, &n);
    if (known.size() >= 1024)
        known.clear();
    known.insert(decl, {type, n});
    if (size)
        *size = n;
    return type;
}

namespace {
// The first matching keyword wins, so longer names must be tested before the names inside them:
// TINYINT and BIGINT before INT, DATETIME before DATE, TIMESTAMP before TIME. Unrecognised text
// counts as String.
FieldType fieldTypeOfDecl(const QString& decl, int* size)
{
    const QString u = decl.trimmed().toUpper();
    if (size) {
        *size = 0;
        // Takes the first number after a bracket: VARCHAR(30) gives 30, DECIMAL(10,2) gives 10.
        static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)"));
        const auto m = re.match(u);
        if (m.hasMatch())
            *size = m.captured(1).toInt();
    }
    if (u.isEmpty())
        return FieldType::Unknown;
    if (u.contains(QLatin1String("CHAR")) || u.startsWith(QLatin1String("STRING")))
        return FieldType::String;
    if (u.contains(QLatin1String("TEXT")) || u.contains(QLatin1String("CLOB")) || u.contains(QLatin1String("MEMO")))
        return FieldType::Memo;
    if (u.contains(QLatin1String("BOOL")) || u.contains(QLatin1String("LOGICAL")))
        return FieldType::Boolean;
    if (u.contains(QLatin1String("AUTOINC")))
        return FieldType::AutoInc;
    if (u.contains(QLatin1String("BYTE")) || u.contains(QLatin1String("TINYINT")))
        return FieldType::Byte;
    if (u.contains(QLatin1String("SMALLINT")) || u.contains(QLatin1String("SHORTINT")))
        return FieldType::SmallInt;
    if (u.startsWith(QLatin1String("WORD")))
        return FieldType::Word;
    if (u.contains(QLatin1String("BIGINT")) || u.contains(QLatin1String("LARGEINT")))
        return FieldType::LargeInt;
    if (u.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (u.contains(QLatin1String("CURRENCY")) || u.contains(QLatin1String("MONEY")))
        return FieldType::Currency;
    if (u.contains(QLatin1String("FLOA")) || u.contains(QLatin1String("REAL")) || u.contains(QLatin1String("DOUB"))
        || u.contains(QLatin1String("NUMERIC")) || u.contains(QLatin1String("DECIMAL")))
        return FieldType::Float;
    if (u.contains(QLatin1String("DATETIME")) || u.contains(QLatin1String("TIMESTAMP")))
        return FieldType::DateTime;
    if (u.contains(QLatin1String("DATE")))
        return FieldType::Date;
    if (u.contains(QLatin1String("TIME")))
        return FieldType::Time;
    if (u.contains(QLatin1String("BLOB")) || u.contains(QLatin1String("GRAPHIC")) || u.contains(QLatin1String("BINARY")))
        return FieldType::Blob;
    return FieldType::String;
}
} // namespace

QString SqlTypeFor(FieldType t, int size)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case FieldType::Memo: return QStringLiteral("TEXT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Word: return QStringLiteral("WORD");
    case FieldType::Byte: return QStringLiteral("BYTE");
    case FieldType::LargeInt: return QStringLiteral("BIGINT");
    // Reading this name back gives Integer, not AutoInc.
    case FieldType::AutoInc: return QStringLiteral("INTEGER");
    case FieldType::Boolean: return QStringLiteral("LOGICAL");
    case FieldType::Float: return QStringLiteral("FLOAT");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Time: return QStringLiteral("TIME");
    case FieldType::DateTime: return QStringLiteral("DATETIME");
    case FieldType::Blob: return QStringLiteral("BLOB");
    default: return QString();
    }
}

QString DateTextToIso(const QString& text, const QString& format)
{
    // Tokenise the format into runs of letters (field codes) and separators.
    const QString f = format.isEmpty() ? QStringLiteral("m/d/yyyy") : format.toLower();
    const QString t = text.trimmed();
    int y = -1, m = -1, d = -1;
    int fi = 0, ti = 0;
    while (fi < f.size()) {
        const QChar c = f[fi];
        if (c == QLatin1Char('m') || c == QLatin1Char('d') || c == QLatin1Char('y')) {
            int run = 0;
            while (fi < f.size() && f[fi] == c) { ++fi; ++run; }
            // Only for years does the run length matter; m and mm both take one or two digits. The
            // limit lets mmddyyyy split 03072024 into 03, 07 and 2024 without separators.
            int maxDigits = (c == QLatin1Char('y')) ? (run <= 2 ? 2 : 4) : 2;
            int start = ti;
            while (ti < t.size() && t[ti].isDigit() && ti - start < maxDigits) ++ti;
            if (ti == start)
                return QString();
            // Short years are widened only when the format has one or two y's: 49 becomes 2049 and
            // 50 becomes 1950. Under yyyy the digits stand as typed.
            const int v = t.mid(start, ti - start).toInt();
            if (c == QLatin1Char('m')) m = v;
            else if (c == QLatin1Char('d')) d = v;
            else y = (run <= 2 && ti - start <= 2) ? (v < 50 ? 2000 + v : 1900 + v) : v;
        } else {
            if (ti >= t.size() || t[ti] != f[fi])
                return QString();
            ++fi; ++ti;
        }
    }
    // Text left over after the format, such as a time, is refused.
    if (ti != t.size())
        return QString();
    // QDate checks the calendar, so 30 February gives a null string.
    const QDate date(y, m, d);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace tdb
