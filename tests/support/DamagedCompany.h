#pragma once
// Company files damaged inside their records, where every page still reads: what the
// quick check of the engine lets through. Both start from a company file that opens.
#include "platform/data/Database.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <gtest/gtest.h>

namespace damaged {

// Adds 400 assets, enough for the asset table to need more than one page, and gives the
// table's root page and the file's page size.
inline void FillAssetPages(const QString& path, qint64& root, qint64& pageSize)
{
    tdb::Database db;
    db.Open(path, tdb::OpenMode::Exclusive);
    tdb::Transaction tx(db);
    for (int i = 0; i < 400; ++i)
        db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT) VALUES (?, ?)",
                   tdb::Params::Positional({QString("D%1").arg(i), QString(300, 'd')}));
    tx.Commit();
    root = db.ScalarValue("SELECT rootpage FROM sqlite_master WHERE name = 'tblAssets'").toLongLong();
    pageSize = db.ScalarValue("PRAGMA page_size").toLongLong();
}

// Writes 200 bytes of 0xFF over the records of one of the asset table's leaf pages (the
// right-most one below its root): the page's header and cell pointers stay as they were.
inline void OverwriteFilledRecords(const QString& path, qint64 root, qint64 pageSize)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    const QByteArray rootPage = f.read(pageSize);
    ASSERT_EQ(quint8(rootPage[0]), 0x05) << "400 assets need more than one page";
    const qint64 leaf = qFromBigEndian<quint32>(rootPage.constData() + 8);
    ASSERT_TRUE(f.seek((leaf - 1) * pageSize));
    const QByteArray leafPage = f.read(pageSize);
    ASSERT_EQ(quint8(leafPage[0]), 0x0D);
    const qint64 content = qFromBigEndian<quint16>(leafPage.constData() + 5);
    ASSERT_LT(content + 220, pageSize);
    ASSERT_TRUE(f.seek((leaf - 1) * pageSize + content + 20));
    f.write(QByteArray(200, char(0xFF)));
}

inline void OverwriteAssetRecords(const QString& path)
{
    qint64 root = 0, pageSize = 0;
    FillAssetPages(path, root, pageSize);
    OverwriteFilledRecords(path, root, pageSize);
}

// Leaves the description index holding descriptions the assets no longer have: the index
// is declared on another column for one update, then given back its own declaration.
inline void PutIndexOutOfStep(const QString& path, const QString& password)
{
    const auto declare = [&](const QString& sql) {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Exclusive, password);
        db.Execute("PRAGMA writable_schema = ON");
        db.Execute("UPDATE sqlite_master SET sql = ? WHERE name = 'tblAssets_DESCRIPT'", tdb::Params::Positional({sql}));
        db.Execute("PRAGMA writable_schema = OFF");
    };
    {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Exclusive, password);
        tdb::Transaction tx(db);
        for (int i = 0; i < 50; ++i)
            db.Execute("INSERT INTO tblAssets (ASSET_ID, DESCRIPT) VALUES (?, ?)",
                       tdb::Params::Positional({QString("X%1").arg(i), QString("Old %1").arg(i)}));
        tx.Commit();
    }
    declare("CREATE INDEX tblAssets_DESCRIPT ON tblAssets (LOCATION)");
    {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::Exclusive, password);
        db.Execute("UPDATE tblAssets SET DESCRIPT = 'New ' || ASSET_ID WHERE ASSET_ID LIKE 'X%'");
    }
    declare("CREATE INDEX tblAssets_DESCRIPT ON tblAssets (DESCRIPT)");
}

} // namespace damaged
