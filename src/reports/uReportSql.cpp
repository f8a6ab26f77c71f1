#include "reports/uReportSql.h"

#include "platform/data/StoredDate.h"

QString AssetsWithServOrAcq(const QString& columns)
{
    static const QString earlier = QStringLiteral("case when ") + tdb::SqlDateNotSet(QStringLiteral("t.SERV_DATE")) +
                                   QStringLiteral(" then t.Acquired when ") +
                                   tdb::SqlDateNotSet(QStringLiteral("t.Acquired")) +
                                   QStringLiteral(" then t.SERV_DATE "
                                                  "when t.Acquired < t.SERV_DATE then t.Acquired else t.SERV_DATE end");
    return QStringLiteral("select %2 from (select %1 as SERVORACQDate, cast(strftime('%Y', %1) as integer) as "
                          "YearSERVORACQDate, t.* from tblAssets t) as a")
        .arg(earlier, columns);
}

QString AndCondition(const QString& where, const QString& condition)
{
    if (where.trimmed().isEmpty())
        return QStringLiteral(" where ") + condition;
    return where + QStringLiteral(" and ") + condition;
}

QString DateEmpty(const QString& column)
{
    return tdb::SqlDateNotSet(column);
}
