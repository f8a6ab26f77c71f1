/*
 * Resolves the program's folders afresh on each call and creates them on request. The writable
 * locations first try the TESVARIN_HOME override through underHome, whose empty result sends them
 * on to the Qt standard paths. Shared data has its own variable and search order. The lookups
 * create nothing, so a caller that needs a folder to exist must ask for that separately.
 */
#include "platform/shell/uFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

#include "uBuildPaths.h"

namespace {

QString underHome(const QString& sub)
{
    const QString home = TesvarinHome();
    return home.isEmpty() ? QString() : QDir(home).filePath(sub);
}

QString genericData()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        dir = QDir::home().filePath(".local/share");
    return dir;
}

} // namespace

QString TesvarinHome()
{
    const QString home = qEnvironmentVariable("TESVARIN_HOME");
    return home.isEmpty() ? QString() : QDir::cleanPath(QDir(home).absolutePath());
}

QString GetDocumentsFolder()
{
    if (const QString p = underHome("Documents"); !p.isEmpty())
        return p;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return dir;
}

QString GetSharedDataFolder()
{
    const QString fromEnv = qEnvironmentVariable("TESVARIN_DATA_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir(fromEnv).absolutePath());
    // The executable's path needs a live application object, so a call made before one exists goes
    // straight to the build folder. With the program in /usr/bin, the candidate is
    // /usr/share/tesvarin.
    if (QCoreApplication::instance()) {
        const QString installed =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/tesvarin");
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return BuiltDataFolder();
}

QString BuiltDataFolder()
{
    return QDir::cleanPath(QStringLiteral(TESVARIN_BUILD_DATA_DIR));
}

QString GetUserDataFolder()
{
    if (const QString p = underHome("Quorvane"); !p.isEmpty())
        return p;
    return QDir(genericData()).filePath("Quorvane");
}

QString GetLogFolder()
{
    // With the override set, the logs lie directly below it, not inside the Quorvane folder as
    // they do otherwise.
    if (const QString p = underHome("Logs"); !p.isEmpty())
        return p;
    return QDir(GetUserDataFolder()).filePath("Logs");
}

QString GetSettingsFilePath()
{
    if (const QString p = underHome("config/Quorvane/Tesvarin.ini"); !p.isEmpty())
        return p;
    // This object serves only to learn which path QSettings would use; no value is read or written
    // through it.
    QSettings probe(QSettings::IniFormat, QSettings::UserScope, "Quorvane", "Tesvarin");
    return probe.fileName();
}

QString GetRuntimeFolder()
{
    if (const QString p = underHome("run"); !p.isEmpty())
        return p;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QFileInfo(GetSettingsFilePath()).absolutePath();
    return dir;
}

QString GetWindowsFolder()
{
    return GetSharedDataFolder();
}

bool EnsurePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The missing folders from the nearest one that exists down to path.
    QStringList missing;
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    // Climbs until a folder exists, putting each missing one in front so that parents come first.
    // If only /a exists, the path /a/b/c gives /a/b, then /a/b/c. The root is its own parent,
    // which ends the climb.
    while (!QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            break;
        at = up;
    }
    for (const QString& folder : missing) {
        const QByteArray name = QFile::encodeName(folder);
        // mkdir makes a single level, hence the parent-first order. The umask can take bits away
        // from its mode, so chmod then sets exactly 0700.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        ::chmod(name.constData(), 0700);
    }
    return QFileInfo(path).isDir();
}

bool MakePrivateFile(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

bool EnsureFolderExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir dir(path);
    return dir.exists() || QDir().mkpath(path);
}
