#pragma once
#include <QString>

// How code below the windows reaches the user. The program installs the dialog implementation
// at start-up; tests install a scripted one. Without either, the null service shows
// nothing and gives the safe answer (No, Cancel, OK).

// Message-box style bits and results (the values the message routine's callers pass).
enum : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_SYSTEMMODAL = 0x1000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of the message dialog, combined as bits.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using TMsgDlgButtons = unsigned;

// Results of the message dialog.
enum : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

// Screen cursors the program switches between.
enum class TCursorShape { crDefault, crArrow, crHourGlass };

class TMessageService
{
public:
    virtual ~TMessageService() = default;

    // A message box: flags are the style bits above (buttons in the low
    // four bits, icon in bits 4 to 7); returns IDOK, IDCANCEL, IDYES, IDNO ...
    virtual int MessageBox(const QString& text, const QString& caption, int flags) = 0;
    // The message dialog with free button sets; returns mrOk, mrYes, mrYesToAll ...
    virtual int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) = 0;
    // Asks for one line of text (a password when secret); false when cancelled.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool secret) = 0;

    virtual void Beep() = 0;
    virtual TCursorShape Cursor() const = 0;
    virtual void SetCursor(TCursorShape shape) = 0;
    // Lets pending window events run.
    virtual void ProcessMessages() = 0;
};

class TNullMessageService : public TMessageService
{
public:
    int MessageBox(const QString&, const QString&, int flags) override;
    int MessageDlg(const QString&, TMsgDlgType, TMsgDlgButtons buttons, int) override;
    bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    void Beep() override {}
    TCursorShape Cursor() const override { return m_cursor; }
    void SetCursor(TCursorShape shape) override { m_cursor = shape; }
    void ProcessMessages() override;

private:
    TCursorShape m_cursor = TCursorShape::crDefault;
};

// The service in use; never null.
TMessageService& MessageService();
// Installs a service (null puts the null service back); returns the previous one.
TMessageService* SetMessageService(TMessageService* service);

// ---- the program's message routine
//
// Code of this layer shows a message with style bits (MB_ICONERROR ...) through
// ShowPlatformMessage, which calls the routine the program installs (its ShowAppMessage,
// with the collect mode of a batch run). Until one is installed: the arrow cursor and a
// beep around a message box captioned with the application title.
using TAppMessageRoutine = int (*)(const QString& text, int flags);
int ShowPlatformMessage(const QString& text, int flags);
// Installs the routine (null puts the message box back); returns the previous one.
TAppMessageRoutine SetAppMessageRoutine(TAppMessageRoutine routine);

// Arrow cursor and a beep around a dialog; the previous cursor comes back afterwards.
class TDialogCursor
{
public:
    TDialogCursor();
    ~TDialogCursor();
    TDialogCursor(const TDialogCursor&) = delete;
    TDialogCursor& operator=(const TDialogCursor&) = delete;

private:
    TCursorShape m_saved;
};
