/*
 * Answers messages when no user interface is installed, and holds the service in use. Calls go
 * through MessageService(), which returns the null service until SetMessageService installs
 * another.
 */
#include "store/uMessageService.h"

#include "app/uConstants.h"

#include <QCoreApplication>

int TNullMessageService::MessageBox(const QString&, const QString&, int flags)
{
    // The low four bits select the button set; masking drops the icon and modality bits.
    switch (flags & 0x0F) {
    case MB_YESNO:
        return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

int TNullMessageService::MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons buttons, int)
{
    // Cancel is preferred to No, so Yes, No and Cancel together give mrCancel.
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    return mrOk;
}

void TNullMessageService::ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

namespace {
TNullMessageService g_nullMessages;
TMessageService* g_messages = &g_nullMessages;
} // namespace

TMessageService& MessageService()
{
    return *g_messages;
}

TMessageService* SetMessageService(TMessageService* service)
{
    TMessageService* previous = g_messages;
    g_messages = service ? service : &g_nullMessages;
    return previous;
}
