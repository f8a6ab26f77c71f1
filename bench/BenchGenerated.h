#pragma once
// The generated company of a size (plain, or keyed with a benchmark password), written once
// per program run from the shipped master (writing 100,000 assets takes longer than most
// of what the benchmarks time); benchmarks that change it work on a copy.
#include "../tests/support/GeneratedCompany.h"
#include "platform/data/Database.h"
#include "platform/shell/uFolders.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

inline QString GeneratedCompanyFile(int assets, bool keyed = false)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Generated%1%2.ozra").arg(assets).arg(keyed ? "k" : ""));
    if (!QFile::exists(path)) {
        const QString work = path + QStringLiteral(".part");
        QFile::remove(work);
        QFile::copy(QDir(BuiltDataFolder()).filePath(QStringLiteral("master.ozram")), work);
        QFile(work).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        generated::GenerateCompany(work, assets);
        if (keyed)
            tdb::Database::ChangePassword(work, QString(), QStringLiteral("bench-password"));
        QFile::rename(work, path);
        ::sync();  // so a benchmark's first run does not pay for writing the file back
    }
    return path;
}
