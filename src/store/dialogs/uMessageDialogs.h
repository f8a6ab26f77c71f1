#pragma once
#include "store/uMessageService.h"

// The message routine's dialogs: QMessageBox, application-modal, with the program's
// texts and buttons.
class TGuiMessageService : public TMessageService
{
public:
    int MessageBox(const QString& text, const QString& caption, int flags) override;
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool secret) override;
    void Beep() override;
    TCursorShape Cursor() const override { return m_cursor; }
    void SetCursor(TCursorShape shape) override;
    void ProcessMessages() override;

private:
    TCursorShape m_cursor = TCursorShape::crDefault;
};

// Message texts use CR, LF or CRLF for line breaks; Qt wants LF.
QString ToDisplayText(const QString& text);
