#include "uUpdateHostApp.h"

#include "app/uConstants.h"
#include "store/Logs.h"
#include "store/uDialogRegistry.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QString>

void TAppUpdateHost::Trace(const std::string& line)
{
    try {
        WriteLog(QString::fromStdString(line));
    } catch (...) {
        // A trace log that cannot be written never stops an upgrade.
    }
}

void TAppUpdateHost::DisplayStatus(const std::string& text)
{
    Host().DisplayStatus(QString::fromStdString(text));
}

void TAppUpdateHost::ShowMessage(const std::string& text, TUpdateMsgIcon icon)
{
    const int flags = icon == TUpdateMsgIcon::Error     ? MB_ICONERROR
                      : icon == TUpdateMsgIcon::Warning ? MB_ICONWARNING
                                                        : MB_ICONINFORMATION;
    ShowAppMessage(QString::fromStdString(text), flags, true);
}

void TAppUpdateHost::ShowProgress()
{
    if (Dialogs().UpgradeProgress)
        Dialogs().UpgradeProgress(true);
}

void TAppUpdateHost::CloseProgress()
{
    if (Dialogs().UpgradeProgress)
        Dialogs().UpgradeProgress(false);
}

void TAppUpdateHost::ProcessEvents()
{
    MessageService().ProcessMessages();
}

void TAppUpdateHost::SetBusyCursor(bool busy)
{
    ::SetBusyCursor(busy ? crBusyPush : crBusyPop);
}
