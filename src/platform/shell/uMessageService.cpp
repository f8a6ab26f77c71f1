/*
 * Routes messages to a replaceable service, and platform messages first to an optional routine.
 * Both start out unset: the service pointer refers to a built-in silent object, and the null
 * routine means a plain message box through that service.
 */
#include "platform/shell/uMessageService.h"

#include "platform/shell/uAppTitle.h"

#include <QCoreApplication>

int TNullMessageService::MessageBox(const QString&, const QString&, int flags)
{
    // Only the button bits decide, so MB_YESNO with MB_ICONQUESTION, 0x24, is reduced to 4 and
    // answers IDNO.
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
    // Cancel is tested before No, so a Yes, No and Cancel set answers mrCancel.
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
    // The result may be the built-in service; passing it back later restores that state.
    TMessageService* previous = g_messages;
    g_messages = service ? service : &g_nullMessages;
    return previous;
}

namespace {
TAppMessageRoutine g_appMessageRoutine = nullptr;

int showMessageBox(const QString& text, int flags)
{
    // Lives until the box has been answered, so its destructor puts the cursor back afterwards.
    TDialogCursor cursor;
    return MessageService().MessageBox(text, kAppTitle, flags | MB_SYSTEMMODAL);
}
} // namespace

int ShowPlatformMessage(const QString& text, int flags)
{
    return g_appMessageRoutine ? g_appMessageRoutine(text, flags) : showMessageBox(text, flags);
}

TAppMessageRoutine SetAppMessageRoutine(TAppMessageRoutine routine)
{
    TAppMessageRoutine previous = g_appMessageRoutine;
    g_appMessageRoutine = routine;
    return previous;
}

// The old shape must be saved before the arrow replaces it.
TDialogCursor::TDialogCursor() : m_saved(MessageService().Cursor())
{
    MessageService().SetCursor(TCursorShape::crArrow);
    MessageService().ProcessMessages();
    MessageService().Beep();
}

TDialogCursor::~TDialogCursor()
{
    MessageService().SetCursor(m_saved);
}
