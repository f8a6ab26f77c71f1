#include "store/HTMLHelpViewer.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/shell/uFolders.h"
#include "platform/shell/uShellOpen.h"
#include "store/uMiscUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString g_helpFile;
}

QString ApplicationHelpFile()
{
    if (!g_helpFile.isEmpty())
        return g_helpFile;
    return QDir(GetSharedDataFolder()).filePath(QStringLiteral("HTML5 Help/Default.htm"));
}

void SetApplicationHelpFile(const QString& path)
{
    g_helpFile = path;
}

bool IsHTMLHelpFile(const QString& helpFile)
{
    return helpFile.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
           || helpFile.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// ---- the viewer

bool THTMLHelpViewer::UnderstandsKeyword(const QString&) const { return IsHTMLHelpFile(ApplicationHelpFile()); }
bool THTMLHelpViewer::UnderstandsTopic(const QString&) const { return IsHTMLHelpFile(ApplicationHelpFile()); }
bool THTMLHelpViewer::UnderstandsContext(int, const QString&) const { return IsHTMLHelpFile(ApplicationHelpFile()); }
bool THTMLHelpViewer::CanShowTableOfContents() const { return IsHTMLHelpFile(ApplicationHelpFile()); }

QStringList THTMLHelpViewer::GetHelpStrings(const QString& helpString) const
{
    QStringList list;
    if (UnderstandsKeyword(helpString))
        list << helpString;
    return list;
}

// The file URL encodes blanks as %20 (and '#', '?' of the path), so nothing in the
// path can pose as the anchor.
QUrl THTMLHelpViewer::KeywordAddress(const QString& helpFile, const QString& keyword)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    // The keyword is percent-encoded whole, so "&" or "#" in it stay part of the search.
    url.setFragment(QStringLiteral("search=") + QString::fromLatin1(QUrl::toPercentEncoding(keyword)),
                    QUrl::StrictMode);
    return url;
}

QUrl THTMLHelpViewer::TopicAddress(const QString& helpFile, const QString& topic)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    const QString part = topic.startsWith(QLatin1Char('/')) ? QStringLiteral("::") + topic : QStringLiteral("::/") + topic;
    url.setPath(url.path() + part);
    return url;
}

QUrl THTMLHelpViewer::ContextAddress(const QString& helpFile, int contextID)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile).absoluteFilePath());
    url.setFragment(QStringLiteral("cshid=") + QString::number(contextID));
    return url;
}

void THTMLHelpViewer::OpenHelpAddress(const QString& helpFile, const QUrl& address)
{
    // The page itself must be an existing document the shell may open; the anchor
    // only travels with it.
    if (!QFileInfo::exists(helpFile))
        throw EAppError(QStringLiteral("The help file \"%1\" is not installed.").arg(QDir::toNativeSeparators(helpFile)));
    if (ClassifyOpenTarget(helpFile) != TOpenTarget::LocalFile)
        throw EAppError(QStringLiteral("The help file \"%1\" cannot be opened.").arg(QDir::toNativeSeparators(helpFile)));
    if (!ShellService().OpenUrl(address))
        throw EAppError(QStringLiteral("Cannot find default browser for the help file"));
}

void THTMLHelpViewer::ShowHelp(const QString& keyword)
{
    const QString file = ApplicationHelpFile();
    OpenHelpAddress(file, KeywordAddress(file, keyword));
}

void THTMLHelpViewer::DisplayTopic(const QString& topic)
{
    if (topic.isEmpty())
        return;
    const QString file = ApplicationHelpFile();
    OpenHelpAddress(file, TopicAddress(file, topic));
}

void THTMLHelpViewer::DisplayHelpByContext(int contextID, const QString& helpFile)
{
    OpenHelpAddress(helpFile, ContextAddress(helpFile, contextID));
}

THTMLHelpViewer& HelpViewer()
{
    static THTMLHelpViewer viewer;
    return viewer;
}

// ---- the application's request

bool ApplicationHelpContext(int contextID)
{
    THTMLHelpViewer& v = HelpViewer();
    const QString file = ApplicationHelpFile();
    if (!v.UnderstandsContext(contextID, file)) {
        ShowAppMessage(QStringLiteral("No help viewer can show the help file \"%1\".").arg(QDir::toNativeSeparators(file)),
                       MB_ICONERROR);
        return false;
    }
    try {
        v.DisplayHelpByContext(contextID, file);
        return true;
    } catch (const EAppError& e) {
        ShowAppMessage(e.Message(), MB_ICONERROR);
        return false;
    }
}
