#pragma once
// Basic types of the data layer: errors with engine codes, the Currency value,
// field types, dataset states and the actions an error handler can choose.
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace tdb {

// Engine error codes. The first group is what the lock and constraint handlers
// of the data module recognise; the rest are the layer's own (never reused).
namespace code {
constexpr int TableLocked = -13;       // table opened exclusively by another process, or the file is busy
constexpr int RowLocked = -12;         // another process is editing the row
constexpr int ConstraintViolated = -8; // a unique/not-null/check constraint failed on post
constexpr int DeleteRowDeleted = -7;   // delete: the row was deleted by another process
constexpr int EditRowDeleted = -6;     // edit: the row was deleted by another process
constexpr int DeleteRowModified = -5;  // delete: the row was modified by another process
constexpr int EditRowModified = -4;    // edit: the row was modified by another process
constexpr int General = -1;            // any other engine failure (see sqliteCode())
constexpr int FileNotFound = -101;
constexpr int NotADatabase = -102;     // not a database, or damaged beyond opening
constexpr int WrongPassword = -103;    // encrypted file, the key does not fit
constexpr int PasswordRequired = -104; // encrypted file, no password given
constexpr int FileInUse = -105;        // held exclusively by another process ("being used")
constexpr int FieldNotFound = -106;
constexpr int ReadOnly = -107;         // dataset or file cannot be modified
constexpr int NotActive = -108;        // dataset closed / wrong state
constexpr int Corrupt = -109;          // integrity failure while reading
constexpr int RecordNotFound = -110;   // bookmark or key no longer present
constexpr int CannotRead = -111;       // the file is there but cannot be read (permissions, a folder)
} // namespace code

// Every failure of the data layer. The message is the engine's own text.
class EngineError : public std::runtime_error
{
public:
    EngineError(int errorCode, const QString& message, int sqliteCode = 0)
        : std::runtime_error(message.toStdString()), m_code(errorCode), m_sqlite(sqliteCode), m_message(message) {}
    int ErrorCode() const { return m_code; }
    int SqliteCode() const { return m_sqlite; }   // SQLite's extended result code, 0 when none
    const QString& ErrorMessage() const { return m_message; }

private:
    int m_code;
    int m_sqlite;
    QString m_message;
};

// The silent exception: cancels the running operation without any message
// (event handlers call Abort(); callers that show errors ignore it).
class AbortError : public std::exception
{
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
[[noreturn]] inline void Abort() { throw AbortError(); }

// Fixed-point money: signed 64-bit in units of 1/10000.
struct Currency
{
    std::int64_t units = 0;

    static constexpr std::int64_t Scale = 10000;
    static Currency FromUnits(std::int64_t u) { Currency c; c.units = u; return c; }
    // Rounds half away from zero to 4 decimals.
    static Currency FromDouble(double d);
    double ToDouble() const { return double(units) / Scale; }
    QString ToString() const;  // plain decimal text, no thousands separators

    friend Currency operator+(Currency a, Currency b) { return FromUnits(a.units + b.units); }
    friend Currency operator-(Currency a, Currency b) { return FromUnits(a.units - b.units); }
    friend Currency operator-(Currency a) { return FromUnits(-a.units); }
    // Products and quotients are rounded half away from zero to 4 decimals.
    friend Currency operator*(Currency a, Currency b);
    friend Currency operator/(Currency a, Currency b);
    Currency& operator+=(Currency b) { units += b.units; return *this; }
    Currency& operator-=(Currency b) { units -= b.units; return *this; }
    friend auto operator<=>(Currency a, Currency b) = default;
};

enum class FieldType {
    Unknown, String, Memo, Integer, SmallInt, Word, Byte, LargeInt, AutoInc,
    Boolean, Float, Currency, Date, Time, DateTime, Blob
};
bool IsNumericType(FieldType t);
bool IsIntegerType(FieldType t);
QString FieldTypeName(FieldType t);
// Field type from an SQL declared type ("VARCHAR(20)", "FLOAT", "DATE", "LOGICAL" ...); size gets n of (n).
FieldType FieldTypeFromDecl(const QString& decl, int* size = nullptr);
// SQL column type written for a field type (used when tables are created from field definitions).
QString SqlTypeFor(FieldType t, int size);

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

// What a dataset tells its data sources.
enum class DataEvent { ActiveChanged, DataSetChanged, Scrolled, RecordChanged, FieldChanged, StateChanged, UpdateData };

// What an edit/post/delete error handler tells the dataset to do.
enum class DataAction { Fail, Abort, Retry };

// Short date format of the program (dates shown and typed as text).
inline const QString& ShortDateFormat() { static const QString f = QStringLiteral("M/d/yyyy"); return f; }
// Stored form of a date that was never set.
inline const QString& NeverSetDate() { static const QString d = QStringLiteral("1650-01-01"); return d; }

// Converts text in a date format made of m, mm, d, dd, yy, yyyy and separators
// ("m/d/yyyy") into ISO "YYYY-MM-DD"; empty when the text is no valid date.
QString DateTextToIso(const QString& text, const QString& format);

} // namespace tdb

Q_DECLARE_METATYPE(tdb::Currency)
