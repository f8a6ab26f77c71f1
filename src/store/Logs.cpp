#include "store/Logs.h"

#include "app/uConstants.h"
#include "platform/shell/uFolders.h"
#include "store/uAppData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString g_logFolder;

QString logPath(const char* ext)
{
    return QDir(LogFolder()).filePath(QStringLiteral("OZRALog") + QLatin1String(ext));
}

// Name for an older backup: "OZRALog <date time>.bak" with the characters that cannot
// stand in a file name replaced, so the old backup is kept rather than lost.
QString olderBackupName()
{
    QString stamp = DateTimeToStr(QDateTime::currentDateTime());
    for (QChar c : {QLatin1Char(':'), QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('\\')})
        stamp.replace(c, QLatin1Char('_'));
    return QDir(LogFolder()).filePath(QStringLiteral("OZRALog ") + stamp + QStringLiteral(".bak"));
}

void rollOverWhenLarge()
{
    const QFileInfo info(LogFileName());
    if (!info.exists() || info.size() <= kLogRollOverSize)
        return;
    const QString backup = LogBackupName();
    if (QFile::exists(backup)) {
        const QString older = olderBackupName();
        if (QFile::exists(older) || !QFile::rename(backup, older))
            QFile::remove(backup);
    }
    QFile::rename(LogFileName(), backup); // on failure the entry goes on to the large file
}
} // namespace

void InitLogFolder()
{
    g_logFolder = GetLogFolder();
    EnsurePrivateFolder(g_logFolder);
}

QString LogFolder()
{
    if (g_logFolder.isEmpty())
        InitLogFolder();
    return g_logFolder;
}

void SetLogFolder(const QString& folder)
{
    g_logFolder = folder;
}

QString LogFileName()
{
    return logPath(".log");
}

QString LogBackupName()
{
    return logPath(".bak");
}

bool LogEnabled()
{
    const TZelqData* data = ZelqData();
    return data && data->vEnableLog;
}

void WriteLog(const QString& text)
{
    if (!LogEnabled())
        return;
    rollOverWhenLarge();
    QFile file(LogFileName());
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EInOutError(QStringLiteral("I/O error: cannot open %1: %2")
                              .arg(QDir::toNativeSeparators(file.fileName()), file.errorString())
                              .toStdString());
    const QString entry = DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral(": ") + text +
                          QStringLiteral("\r\n\r\n");
    // The log names the user's companies: it is the user's alone.
    if (fresh)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(entry.toUtf8());
    file.flush();
    file.close();
}

QString LogDashLine()
{
    return QString(85, QLatin1Char('-'));
}

void WriteStartBanner(const QString& osName, const QString& programVersion)
{
    const QString dash = LogDashLine();
    WriteLog(dash);
    WriteLog(QString(30, QLatin1Char('/')) + QStringLiteral(" START PROGRAM ") + QString(40, QLatin1Char('/')));
    WriteLog(dash);
    WriteLog(QStringLiteral("Version OS: ") + osName);
    WriteLog(dash);
    WriteLog(QStringLiteral("Installed work version OZRA application : ") + programVersion);
    WriteLog(dash);
}

void WriteCloseBanner()
{
    const QString dash = LogDashLine();
    WriteLog(dash);
    WriteLog(QString(30, QLatin1Char('/')) + QStringLiteral(" CLOSE PROGRAM ") + QString(40, QLatin1Char('/')));
    WriteLog(dash);
}
