#pragma once
// The shipped sample company for tests: where the build keeps it, and a writable copy of
// it in a test's home.
#include "support/TestHome.h"
#include "platform/shell/uFolders.h"

#include <QDir>
#include <QFile>
#include <QString>

inline QString ShippedSample()
{
    return QDir(BuiltDataFolder()).filePath(QStringLiteral("Sample Data.ozra"));
}

// A writable copy of the shipped sample named name in home; empty when it could not be made.
inline QString CopyShippedSample(const TestHome& home, const QString& name)
{
    const QString path = home.file(name);
    if (!QFile::copy(ShippedSample(), path))
        return QString();
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}
