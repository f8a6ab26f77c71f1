#pragma once
// A company-like file for the database tests: a table of assets with `rows` rows of wide text,
// keyed with the password when one is given.
#include "platform/data/Database.h"

#include <QString>

inline void makeFile(const QString& path, int rows, const QString& password = {})
{
    tdb::Database db;
    db.Open(path, tdb::OpenMode::Shared, password, true);
    db.Execute("CREATE TABLE tblAssets (ASSET_ID VARCHAR(10), DESCRIPT VARCHAR(600))");
    tdb::Transaction tx(db);
    for (int i = 0; i < rows; ++i)
        db.Execute("INSERT INTO tblAssets VALUES (?, ?)",
                   tdb::Params::Positional({QStringLiteral("A%1").arg(i), QString(400, QLatin1Char('x'))}));
    tx.Commit();
}
