#pragma once
// Whether a stored date is set: the one rule every window, editor, report, export and
// check uses. A date never set is stored as 1 January 1650 (older files hold NULL or
// empty text); nothing in or before the year 1650 is a real date here.
#include "platform/data/Field.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace tdb {

inline bool IsDateSet(const QDate& d) { return d.isValid() && d.year() > 1650; }
// A stored value as a query returns it: NULL, empty or ISO text, a QDate or a QDateTime.
bool IsDateSet(const QVariant& stored);
// A field of a row: NULL, empty text and the never-set date all count as not set.
inline bool IsDateSet(const Field& f) { return !f.IsNull() && IsDateSet(f.AsDate()); }

// The date when it is set, else an invalid date (what editors show empty).
inline QDate SetDateOrNone(const QDate& d) { return IsDateSet(d) ? d : QDate(); }
QDate SetDateOrNone(const QVariant& stored);
inline QDate SetDateOrNone(const Field& f) { return IsDateSet(f) ? f.AsDate() : QDate(); }

// The same rule in SQL, as conditions on a stored date column. The column is a name
// (optionally "alias.name") from the code, never from data.
QString SqlDateIsSet(const QString& column);
QString SqlDateNotSet(const QString& column);

} // namespace tdb
