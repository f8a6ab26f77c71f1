#include "platform/shell/uShellOpen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

bool TDesktopShellService::OpenUrl(const QUrl& url)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}

void TDesktopShellService::Wait(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

namespace {
TDesktopShellService g_desktopShell;
TShellService* g_shell = &g_desktopShell;
} // namespace

TShellService& ShellService()
{
    return *g_shell;
}

TShellService* SetShellService(TShellService* service)
{
    TShellService* previous = g_shell;
    g_shell = service ? service : &g_desktopShell;
    return previous;
}

TOpenTarget ClassifyOpenTarget(const QString& pathOrAddress, QUrl* url)
{
    const QString text = pathOrAddress.trimmed();
    if (text.isEmpty())
        return TOpenTarget::Refused;

    const QUrl asUrl(text, QUrl::StrictMode);
    const QString scheme = asUrl.scheme().toLower();
    if (asUrl.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto")) {
        if (scheme != "mailto" && asUrl.host().isEmpty())
            return TOpenTarget::Refused;
        if (url)
            *url = asUrl;
        return TOpenTarget::WebAddress;
    }

    QString localPath;
    if (scheme == "file")
        localPath = asUrl.toLocalFile();
    else if (scheme.isEmpty() || QFileInfo(text).isAbsolute())
        localPath = text;
    else
        return TOpenTarget::Refused;

    const QFileInfo info(localPath);
    if (!info.exists())
        return TOpenTarget::Refused;
    if (info.isFile()) {
        if (info.isExecutable() || info.suffix().compare("desktop", Qt::CaseInsensitive) == 0)
            return TOpenTarget::Refused;
    } else if (!info.isDir()) {
        return TOpenTarget::Refused;
    }
    if (url)
        *url = QUrl::fromLocalFile(info.absoluteFilePath());
    return TOpenTarget::LocalFile;
}

TOpenResult OpenDocument(const QString& pathOrAddress)
{
    QUrl url;
    if (ClassifyOpenTarget(pathOrAddress, &url) == TOpenTarget::Refused)
        return TOpenResult::Refused;
    return ShellService().OpenUrl(url) ? TOpenResult::Opened : TOpenResult::NotOpened;
}
