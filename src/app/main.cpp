#include "app/OnceOnly.h"
#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "app/uErrors.h"
#include "app/uStartUp.h"
#include "engine/dialogs/uCalcFull.h"
#include "engine/dialogs/uManualDed.h"
#include "mainwindow/shell/uAbout.h"
#include "mainwindow/shell/uNotesForm.h"
#include "mainwindow/uApplication.h"
#include "mainwindow/uNewMain.h"
#include "reports/uPreviewPlugin.h"
#include "store/dialogs/uFormStartUpdateDB.h"
#include "store/Logs.h"
#include "store/dialogs/uMessageDialogs.h"
#include "store/uAppData.h"
#include "store/uMessageService.h"
#include "store/uMiscUtils.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    // Static set-up: the program's own date formats, the trace-log folder, and the digest of
    // the company named on the command line begun.
    const QString namedFile = argc > 1 ? QFile::decodeName(argv[1]) : QString();
    BeginStart(namedFile);

    // The application object comes before the guard: the guard's socket needs it.
    TApplication app(argc, argv);  // errors no handler caught reach one display
    QCoreApplication::setOrganizationName(kSettingsOrganization);
    // Reports print in the program's own faces, whatever fonts this machine has: they are
    // loaded from their files the first time a report, an export or the designer asks for
    // them, not here, so the start does not wait for them.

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
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, kAppTitle, QString::fromStdString(e.what()));
            ReleaseInstanceGuard();
            FreeAppProps();
            return 1;
        }
        // Then one About window (never shown) and the notes pop-up the asset grid fills.
        auto aboutForm = std::make_unique<TfrmAbout>();
        auto notesForm = std::make_unique<TNotesForm>();
        QApplication::setApplicationName(kAppTitle);
        TNewMain* w = mainWindow.get();
        HashCompanyToReopen(namedFile, data);
        // The dialogs of the data store and the engine, which core opens through the registry.
        RegisterFormStartUpdateDB(w);
        RegisterManualDedDialog();
        RegisterCalcFullDialog();
        // Every report preview is ours: the preview plug-in, the printer device, number pictures.
        RegisterMyPreview();
        SetActivationHandler([w] { w->BringToFront(); });
        // Ended by the system: closed as Exit closes it, with nobody there to answer. Every
        // question gets the answer No, so an asset edit in progress is cancelled, not saved.
        app.HandleEndSignals([w] {
            TNullMessageService quiet;
            TMessageService* previous = SetMessageService(&quiet);
            w->Exit1Click();
            SetMessageService(previous);
        });
        w->show();

        // A check hook for runs without anyone at the screen: after a pause, save a
        // picture of the whole screen and close the program the normal way.
        const QString screenshot = qEnvironmentVariable("TESVARIN_SCREENSHOT");
        if (!screenshot.isEmpty()) {
            bool ok = false;
            int delay = qEnvironmentVariableIntValue("TESVARIN_SCREENSHOT_DELAY", &ok);
            QTimer::singleShot(ok ? delay : 1500, w, [w, screenshot] {
                if (QScreen* screen = QGuiApplication::primaryScreen())
                    screen->grabWindow(0).save(screenshot);
                w->close();
            });
        }

        result = app.exec();

        // Shut-down: the guard first, then the settings object; the window and the
        // data module go last, in reverse order of creation, writing the close banner.
        SetActivationHandler(nullptr);
        EndStart();
        ReleaseInstanceGuard();
        FreeAppProps();
        notesForm.reset();
        aboutForm.reset();
        mainWindow.reset();
    }
    SetMessageService(nullptr);
    return result;
}
