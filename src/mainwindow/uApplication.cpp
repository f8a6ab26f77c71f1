#include "mainwindow/uApplication.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uMiscUtils.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowTopLevelError(std::current_exception());
    }
    return false;
}

void ShowTopLevelError(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const EAppError& e) {
        text = e.Message();
    } catch (const tdb::EngineError& e) {
        text = e.ErrorMessage();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error occurred.");
    }
    try {
        WriteLog(QStringLiteral("TApplication ERROR : ") + text);
    } catch (...) {
    }
    try {
        ShowAppMessage(text, MB_ICONERROR, true);
    } catch (...) {
    }
}
