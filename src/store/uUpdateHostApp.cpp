/*
 * Connects the upgrade checker's host calls to the running program. Trace, status, message,
 * progress, event and cursor calls go straight to the program's own services. ConnectToDataModule
 * fills the function members behind the company database calls, which the header's overrides run
 * when set. OthersHaveFile stands apart from both and answers whether another connection has a
 * given file open.
 */
#include "uUpdateHostApp.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "platform/data/LockFile.h"
#include "store/uAppData.h"
#include "store/Logs.h"
#include "store/uDialogRegistry.h"
#include "store/uMainHost.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QFileInfo>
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

void TAppUpdateHost::ConnectToDataModule()
{
    // The lambdas ask ZelqData() again at call time, so they hold no pointer that could outlive
    // the data module. Without a data module, closing counts as done (true) and opening as failed
    // (false).
    closeCompanyDB = [] { return ZelqData() ? ZelqData()->CloseCompanyDB() : true; };
    openCompanyDB = [](const std::string& path) {
        return ZelqData() && ZelqData()->OpenCompanyDB(QString::fromStdString(path), false, false);
    };
    compactDB = [] {
        if (ZelqData())
            ZelqData()->CompactDB();
    };
    disableCons = [] {
        if (ZelqData())
            ZelqData()->DisableCons(false);
    };
    enableCons = [] {
        if (ZelqData())
            ZelqData()->EnableCons(false);
    };
    makerContactText = [] { return AppProps() ? AppProps()->MakerContactText.toStdString() : std::string(); };
}

bool TAppUpdateHost::OthersHaveFile(const std::string& path)
{
    if (path.empty())
        return false;
    const QString file = QString::fromStdString(path);
    const TZelqData* d = ZelqData();
    // The data module's own connection does not count; any other one does.
    if (d && d->absCompanyDB.IsOpen() &&
        QFileInfo(d->absCompanyDB.FileName()).absoluteFilePath() == QFileInfo(file).absoluteFilePath())
        return d->absCompanyDB.OthersPresent();
    // A probe that cannot be opened counts as nobody else being present.
    const auto probe = tdb::LockFile::Open(file, false);
    return probe && probe->OthersPresent();
}
