#pragma once
// The program's help is an HTML page, "Default.htm" in the folder "HTML5 Help" beside
// the program's data, shown in the user's web browser instead of a help window. A
// context request opens it at "#cshid=<number>", a keyword at "#search=<keyword>".
#include <QString>
#include <QStringList>
#include <QUrl>

// The application's help file. Until one is set it is "HTML5 Help/Default.htm" in the
// folder of the shipped data files; an empty path goes back to that.
QString ApplicationHelpFile();
void SetApplicationHelpFile(const QString& path);

// Serves the application's help requests while the help file is an HTML page. The
// Display/Show operations throw EAppError when the page cannot be opened; the
// application's help requests below show that message.
class THTMLHelpViewer
{
public:
    QString GetViewerName() const { return QStringLiteral("HTMLHelp Viewer"); }
    bool UnderstandsKeyword(const QString& keyword) const;
    bool UnderstandsTopic(const QString& topic) const;
    bool UnderstandsContext(int contextID, const QString& helpFile) const;
    bool CanShowTableOfContents() const;
    // A list holding the text when the viewer understands the help file, else an empty one.
    QStringList GetHelpStrings(const QString& helpString) const;

    void ShowHelp(const QString& keyword);
    void DisplayTopic(const QString& topic);
    void DisplayHelpByContext(int contextID, const QString& helpFile);
    void ShowTableOfContents() {}

    // The address a request opens: the help file as a file URL and the request's part.
    static QUrl KeywordAddress(const QString& helpFile, const QString& keyword);
    static QUrl TopicAddress(const QString& helpFile, const QString& topic);
    static QUrl ContextAddress(const QString& helpFile, int contextID);

private:
    static void OpenHelpAddress(const QString& helpFile, const QUrl& address);
};

// The one viewer of the program run.
THTMLHelpViewer& HelpViewer();

// True when the file name ends in ".htm" or ".html", in any letter case.
bool IsHTMLHelpFile(const QString& helpFile);

// The application's context-help request: the viewer opens the help file when it
// understands it; otherwise, or when opening fails, the user is told why. True when opened.
bool ApplicationHelpContext(int contextID);
