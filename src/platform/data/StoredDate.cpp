/*
 * Reduces a stored value, whether date, date-time or text, to a real date or an invalid one, and
 * states the same rule as SQL conditions. IsDateSet rests on SetDateOrNone, so the two agree.
 */
#include "platform/data/StoredDate.h"

#include "platform/data/DataTypes.h"

namespace tdb {

bool IsDateSet(const QVariant& stored)
{
    return SetDateOrNone(stored).isValid();
}

QDate SetDateOrNone(const QVariant& stored)
{
    if (stored.isNull() || !stored.isValid())
        return QDate();
    QDate d;
    switch (stored.typeId()) {
    case QMetaType::QDate: d = stored.toDate(); break;
    case QMetaType::QDateTime: d = stored.toDateTime().date(); break;
    default: {
        const QString t = stored.toString().trimmed();
        if (t.isEmpty())
            return QDate();
        // A time after the date is cut off: "2024-03-05 10:20" is read as "2024-03-05".
        d = QDate::fromString(t.left(10), Qt::ISODate);
        if (!d.isValid()) {
            const QString iso = DateTextToIso(t, QStringLiteral("m/d/yyyy"));
            if (!iso.isEmpty())
                d = QDate::fromString(iso, Qt::ISODate);
        }
    }
    }
    // The QDate overload turns dates up to the end of 1650 into an invalid date.
    return SetDateOrNone(d);
}

// Dates are stored as ISO text, so the year is the first four characters.
QString SqlDateIsSet(const QString& column)
{
    // The years compare as text: '1650-01-01' gives '1650', which is not greater, so it is not
    // set.
    return QStringLiteral("(%1 is not null and %1 <> '' and substr(%1, 1, 4) > '1650')").arg(column);
}

QString SqlDateNotSet(const QString& column)
{
    return QStringLiteral("(%1 is null or %1 = '' or substr(%1, 1, 4) <= '1650')").arg(column);
}

} // namespace tdb
