#pragma once
#include <QString>
#include <QUrl>

// Opening documents and addresses through the desktop. Only existing local files
// and folders (as file URLs) and http, https and mailto addresses are handed on;
// programs and .desktop launchers are never started from data.
class TShellService
{
public:
    virtual ~TShellService() = default;
    // Hands the URL to the desktop; false when no desktop took it.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Pauses the caller while still handling window events.
    virtual void Wait(int milliseconds) = 0;
};

// The desktop implementation (QDesktopServices); does nothing without a GUI application.
class TDesktopShellService : public TShellService
{
public:
    bool OpenUrl(const QUrl& url) override;
    void Wait(int milliseconds) override;
};

// The service in use; never null. Tests install their own and put back the previous one.
TShellService& ShellService();
TShellService* SetShellService(TShellService* service);

enum class TOpenTarget { Refused, LocalFile, WebAddress };

// Decides how a path or address may be opened, and the URL to hand on. A relative path is
// taken from baseFolder (the company file's folder for stored links), and refused without
// one. A link is judged by what it points to; a program (by its extension or its first
// bytes) is refused; a mail address loses the attachments it would add.
TOpenTarget ClassifyOpenTarget(const QString& pathOrAddress, QUrl* url = nullptr, const QString& baseFolder = {});

enum class TOpenResult { Opened, Refused, NotOpened };

// Opens a path or address when it may be opened at all.
TOpenResult OpenDocument(const QString& pathOrAddress, const QString& baseFolder = {});
