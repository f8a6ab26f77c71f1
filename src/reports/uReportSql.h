#pragma once
// Pieces of SQL the report runs share: the asset rows with their earlier of service and
// acquisition date, and the joining of conditions onto a filter.
#include <QDate>
#include <QString>

// "select * from (<tblAssets with SERVORACQDate and YearSERVORACQDate>) as a"; a filter
// condition beginning with " where " can follow it directly.
QString AssetsWithServOrAcq(const QString& columns = QStringLiteral("*"));
// where + " and " + condition, or " where " + condition when where is empty.
QString AndCondition(const QString& where, const QString& condition);
// A date as the ISO text the company file stores.
inline QString IsoDate(const QDate& d) { return d.toString(Qt::ISODate); }
// A condition that a date column is empty (null, blank or a date before 1900).
QString DateEmpty(const QString& column);
