#include "mainwindow/shell/uSaveDatabase.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uProjectionCopy.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>

namespace {

struct RawConnection
{
    sqlite3* db = nullptr;
    ~RawConnection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

[[noreturn]] void fail(int sqliteCode, const QString& what)
{
    throw tdb::EngineError(tdb::code::General, what, sqliteCode);
}

} // namespace

void CopyOpenCompanyFile(const QString& target)
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        fail(0, QStringLiteral("No company file is open."));
    tdb::Database& source = d->absCompanyDB;
    const QFileInfo info(target);
    if (!QDir().mkpath(info.absolutePath()))
        fail(0, QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
    const QString tmp = info.absoluteFilePath() + QStringLiteral(".tmp-") +
                        QUuid::createUuid().toString(QUuid::Id128).left(8);
    QFile::remove(tmp);
    // The copy is its owner's alone while it is filled; once whole it takes the open
    // file's permissions.
    {
        QFile made(tmp);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            fail(0, QStringLiteral("Cannot create %1").arg(tmp));
    }
    try {
        RawConnection copy;
        int rc = sqlite3_open_v2(QFile::encodeName(tmp).constData(), &copy.db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, QStringLiteral("Cannot create %1").arg(tmp));
        // The copy is keyed as the open file is, in its page format, so it opens with the same
        // password (and the backup can copy its pages as they are).
        if (source.IsEncrypted()) {
            const QByteArray key = d->CompanyDBPassword().toUtf8();
            rc = tdb::KeyConnection(copy.db, "main", key, source.Format());
            if (rc != SQLITE_OK)
                fail(rc, QStringLiteral("Cannot key %1").arg(tmp));
        }
        sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.Handle(), "main");
        if (!backup)
            fail(sqlite3_errcode(copy.db), QString::fromUtf8(sqlite3_errmsg(copy.db)));
        do {
            rc = sqlite3_backup_step(backup, 256);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(20);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        const int finish = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            fail(rc, QStringLiteral("Copying %1: %2").arg(source.FileName(), QString::fromUtf8(sqlite3_errstr(rc))));
        if (finish != SQLITE_OK)
            fail(finish, QString::fromUtf8(sqlite3_errmsg(copy.db)));
        // A copy is only as good as its reading back.
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(copy.db, "PRAGMA quick_check", -1, &st, nullptr);
        const bool checked = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
                             QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
        sqlite3_finalize(st);
        if (!checked)
            fail(0, QStringLiteral("The copy %1 does not read back").arg(target));
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
    if (!tdb::Database::CopyFileMode(source.FileName(), tmp) ||
        std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        QFile::remove(tmp);
        fail(0, QStringLiteral("Cannot replace %1").arg(target));
    }
}

bool SaveDatabase(const QString& target, bool openAfter)
{
    try {
        CopyOpenCompanyFile(target);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("SaveDatabase ERROR : ") + QString::fromUtf8(e.what()));
        ShowAppMessage(QString::fromUtf8(e.what()), MB_ICONERROR, true);
        return false;
    }
    if (!openAfter)
        return true;
    if (ProjectionWindow().OpenDatabase) {
        ProjectionWindow().OpenDatabase(target);
        return true;
    }
    // Without a main window the data module opens the copy on its own.
    TZelqData* d = ZelqData();
    d->CloseCompanyDB();
    if (!d->OpenCompanyDB(target, false, false))
        return true;
    d->absTblClient.Open();
    d->absTblAssets.Open();
    return true;
}
