#pragma once
// A shell for tests: records what would be opened and never waits.
//     ScriptedShell shell;              // installs itself for the test's lifetime
//     ... SaveCalcWarnings(prefix) ...
//     EXPECT_EQ(shell.Opened.size(), 1);
#include "platform/shell/uShellOpen.h"

#include <QList>
#include <QUrl>

class ScriptedShell : public TShellService
{
public:
    ScriptedShell() : m_previous(SetShellService(this)) {}
    ~ScriptedShell() override { SetShellService(m_previous); }
    ScriptedShell(const ScriptedShell&) = delete;
    ScriptedShell& operator=(const ScriptedShell&) = delete;

    bool OpenUrl(const QUrl& url) override
    {
        Opened << url;
        return DesktopAvailable;
    }
    void Wait(int milliseconds) override { Waited += milliseconds; }

    bool DesktopAvailable = true;   // false: behaves like a machine without a desktop
    QList<QUrl> Opened;
    int Waited = 0;

private:
    TShellService* m_previous;
};
