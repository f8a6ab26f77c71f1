/*
 * Decides whether a path or address may go to the desktop, and passes it on as a URL. OpenDocument
 * first asks ClassifyOpenTarget, which sorts web and mail addresses from local paths and fills in
 * the URL; a refused target never reaches the shell service. That service sits behind one
 * process-wide pointer, which SetShellService swaps.
 */
#include "platform/shell/uShellOpen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>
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
    // Each round handles events for up to 20 ms and then sleeps 10, so the pause can overrun a
    // little. Slots run meanwhile and may call back into the caller.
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
    // Null goes back to the built-in service, which keeps the pointer valid for ShellService. The
    // caller still owns what it installs.
    g_shell = service ? service : &g_desktopShell;
    return previous;
}

namespace {

// Files a desktop would run rather than show, whatever their permission bits say.
bool isProgramName(const QString& fileName)
{
    static const QStringList kinds = {
        "desktop", "jar", "exe", "com", "bat", "cmd", "msi", "scr", "pif", "appimage", "sh", "bash", "csh", "ksh",
        "zsh", "fish", "run", "bin", "elf", "out", "py", "pyc", "pl", "rb", "php", "ps1", "vbs", "vbe", "wsf", "wsh",
        "jnlp", "deb", "rpm", "snap", "flatpakref", "flatpak", "apk", "dll", "so", "ko", "lnk",
    };
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return !suffix.isEmpty() && kinds.contains(suffix);
}

// A program by its first bytes: an ELF or Windows executable, a script with its
// interpreter line, a desktop launcher.
bool isProgramContent(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(64);
    // The first literal is split because E is a hex digit and would be read as part of the \x7F
    // escape.
    return head.startsWith("\x7F" "ELF") || head.startsWith("MZ") || head.startsWith("#!") ||
           head.trimmed().startsWith("[Desktop Entry]");
}

// A mail link may name files to attach: a link from data must not send them.
QUrl withoutAttachments(const QUrl& mail)
{
    QUrlQuery query(mail);
    QUrlQuery kept;
    for (const auto& item : query.queryItems(QUrl::FullyEncoded)) {
        // Decoded just for the comparison, so %61ttach is caught like attach; kept items stay in
        // their encoded form.
        const QString key = QUrl::fromPercentEncoding(item.first.toUtf8()).trimmed().toLower();
        if (key == u"attach" || key == u"attachment" || key == u"attachments")
            continue;
        kept.addQueryItem(item.first, item.second);
    }
    QUrl out = mail;
    out.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (kept.isEmpty())
        out.setQuery(QString());
    return out;
}

} // namespace

TOpenTarget ClassifyOpenTarget(const QString& pathOrAddress, QUrl* url, const QString& baseFolder)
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
            *url = scheme == "mailto" ? withoutAttachments(asUrl) : asUrl;
        return TOpenTarget::WebAddress;
    }

    QString localPath;
    // With base folder /data, scans/a.pdf becomes /data/scans/a.pdf, while text with another
    // scheme, such as ftp, is refused.
    if (scheme == "file")
        localPath = asUrl.toLocalFile();
    else if (QFileInfo(text).isAbsolute())
        localPath = text;
    else if (scheme.isEmpty() && !baseFolder.isEmpty())
        localPath = QDir(baseFolder).absoluteFilePath(text);
    else
        return TOpenTarget::Refused;
    // A file URL can still hold a relative path, as file:notes.txt does, which would depend on the
    // current folder.
    if (!QFileInfo(localPath).isAbsolute())
        return TOpenTarget::Refused;

    // Judged by what it is: the name shown, and the file a link leads to.
    const QFileInfo named(localPath);
    if (!named.exists())
        return TOpenTarget::Refused;
    const QString real = named.canonicalFilePath();
    const QFileInfo info(real);
    if (real.isEmpty() || !info.exists())
        return TOpenTarget::Refused;
    // Folders skip these checks, since their execute bit means entering them. For a file both
    // names count: a link report.pdf leading to setup.run is refused by the second name, tool.sh
    // leading to notes.txt by the first.
    if (info.isFile()) {
        if (info.isExecutable() || isProgramName(named.fileName()) || isProgramName(info.fileName()) ||
            isProgramContent(real))
            return TOpenTarget::Refused;
    } else if (!info.isDir()) {
        return TOpenTarget::Refused;
    }
    // The resolved path is handed on, so the desktop gets the file that was examined and not the
    // link.
    if (url)
        *url = QUrl::fromLocalFile(real);
    return TOpenTarget::LocalFile;
}

TOpenResult OpenDocument(const QString& pathOrAddress, const QString& baseFolder)
{
    QUrl url;
    if (ClassifyOpenTarget(pathOrAddress, &url, baseFolder) == TOpenTarget::Refused)
        return TOpenResult::Refused;
    return ShellService().OpenUrl(url) ? TOpenResult::Opened : TOpenResult::NotOpened;
}
