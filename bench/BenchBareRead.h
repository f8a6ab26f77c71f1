#pragma once
// The bare read of a company file's pages: a connection opened on it (with its key, which
// pays the key derivation as the first open of a keyed file in a run does) and every row of
// every table read whole, with no layer of the program between. Plain and keyed side by
// side, it gives the engine's own cost of encryption on this machine: the floor of any
// keyed ÷ plain ratio.
#include "BenchMain.h"
#include "platform/data/Database.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>

// Best processor seconds of several reads of the whole file (the first read untimed, so the
// file comes from the system's cache as it does for the steps measured beside it). With
// derivePerRead, each read keys its own engine connection with the password, so each pays the
// derivation of the key, as a step that starts a process of its own does (the program derives
// it once per run, which a read through it would hide). Without, the page key is derived once
// before the reads, as the codec derives it, and each read's connection is given that key with
// the same cipher settings, as the program keys every connection after its first: the floor of
// a step timed on connections opened after the key's first derivation in the run.
// With firstColumnOnly, each row's first column is read instead of its last: every page of every
// table is still read (a row that spills into overflow pages excepted), with the least work per
// row, which shows the engine's own cost of the key beside a step that reads few columns of each.
inline double BareReadSeconds(const QString& path, const QString& key, int reads = 3, bool derivePerRead = true,
                              bool firstColumnOnly = false)
{
    tdb::CipherFormat format = tdb::CipherFormat::Plain;
    if (!key.isEmpty()) {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::ReadOnly, key);
        format = db.Format();
    }
    const QByteArray file = QFile::encodeName(path);
    QByteArray password = key.toUtf8();
    if (format != tdb::CipherFormat::Plain && !derivePerRead) {
        QFile f(path);
        const QByteArray salt = f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
        const bool v4 = format == tdb::CipherFormat::Sqlcipher4;
        unsigned char raw[32];
        if (salt.size() != 16
            || PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                                 16, v4 ? 256000 : 64000, v4 ? EVP_sha512() : EVP_sha1(), int(sizeof raw), raw) != 1)
            throw tdb::EngineError(tdb::code::CannotRead, QStringLiteral("Cannot derive the key of ") + path);
        password.fill('\0');
        password = "x'" + QByteArray(reinterpret_cast<const char*>(raw), int(sizeof raw)).toHex() + "'";
        OPENSSL_cleanse(raw, sizeof raw);
    }
    double best = 1e9;
    for (int r = -1; r < reads; ++r) {
        const double c0 = ProcessCpuSeconds();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw tdb::EngineError(tdb::code::CannotRead, QStringLiteral("Cannot read ") + path);
        if (format != tdb::CipherFormat::Plain) {
            sqlite3_key_v2(db, "main", password.constData(), int(password.size()));
            sqlite3_exec(db, format == tdb::CipherFormat::Sqlcipher4 ? "PRAGMA cipher_compatibility = 4"
                                                                      : "PRAGMA cipher_compatibility = 3",
                         nullptr, nullptr, nullptr);
        }
        QList<QByteArray> tables;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            tables << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (tables.isEmpty()) {
            sqlite3_close(db);
            throw tdb::EngineError(tdb::code::CannotRead, QStringLiteral("Cannot read the tables of ") + path);
        }
        qint64 cells = 0;
        for (const QByteArray& t : tables) {
            const QByteArray sql = "SELECT * FROM \"" + QByteArray(t).replace('"', "\"\"") + "\"";
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
                continue;
            // The last column of each row: the engine walks the whole record to reach it.
            const int last = firstColumnOnly ? 0 : sqlite3_column_count(st) - 1;
            while (sqlite3_step(st) == SQLITE_ROW)
                cells += sqlite3_column_type(st, last) == SQLITE_NULL ? 0 : 1;
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(cells);
        if (r >= 0)
            best = std::min(best, ProcessCpuSeconds() - c0);
    }
    password.fill('\0');
    return best;
}
