#include "app/OnceOnly.h"
#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "mainwindow/uNewMain.h"
#include "store/Logs.h"
#include "store/dialogs/uMessageDialogs.h"
#include "store/uAppData.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

int main(int argc, char** argv)
{
    // Static set-up: the program's own date formats and the trace-log folder.
    FormatSettings() = TFormatSettings();
    InitLogFolder();

    // The application object comes before the guard: the guard's socket needs it.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(kSettingsOrganization);

    CreateAppProps();
    if (IsAnotherInstanceRunning(kAppTitle)) {
        ReleaseInstanceGuard();
        FreeAppProps();
        return 0;
    }

    TGuiMessageService messages;
    SetMessageService(&messages);

    int result = 0;
    {
        TZelqData data;
        std::unique_ptr<TNewMain> mainWindow;
        try {
            mainWindow = std::make_unique<TNewMain>();
        } catch (const EAppError& e) {
            QMessageBox::critical(nullptr, kAppTitle, e.Message());
            ReleaseInstanceGuard();
            FreeAppProps();
            return 1;
        }
        QApplication::setApplicationName(kAppTitle);
        TNewMain* w = mainWindow.get();
        SetActivationHandler([w] { w->BringToFront(); });
        w->show();

        result = app.exec();

        // Shut-down: the guard first, then the settings object; the window and the
        // data module go last, in reverse order of creation, writing the close banner.
        SetActivationHandler(nullptr);
        ReleaseInstanceGuard();
        FreeAppProps();
        mainWindow.reset();
    }
    SetMessageService(nullptr);
    return result;
}
