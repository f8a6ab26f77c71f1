#include "store/dialogs/uMessageDialogs.h"

#include "app/uConstants.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

QString ToDisplayText(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

namespace {

QMessageBox::Icon iconFor(int flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

int TGuiMessageService::MessageBox(const QString& text, const QString& caption, int flags)
{
    QMessageBox box(iconFor(flags), caption, ToDisplayText(text), QMessageBox::NoButton, dialogParent());
    box.setWindowModality(Qt::ApplicationModal);
    struct Choice { QMessageBox::StandardButton button; int result; };
    std::vector<Choice> choices;
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        choices = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    box.setDefaultButton(choices.front().button);
    const auto pressed = QMessageBox::StandardButton(box.exec());
    for (const Choice& c : choices)
        if (c.button == pressed)
            return c.result;
    // Closed with Escape or the window button: what that means for each button set.
    if (buttons & QMessageBox::Cancel)
        return IDCANCEL;
    if ((flags & 0x0F) == MB_YESNO)
        return IDNO;
    return choices.front().result;
}

int TGuiMessageService::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    switch (type) {
    case TMsgDlgType::mtWarning:
        icon = QMessageBox::Warning;
        caption = QStringLiteral("Warning");
        break;
    case TMsgDlgType::mtError:
        icon = QMessageBox::Critical;
        caption = QStringLiteral("Error");
        break;
    case TMsgDlgType::mtInformation:
        icon = QMessageBox::Information;
        caption = QStringLiteral("Information");
        break;
    case TMsgDlgType::mtConfirmation:
        icon = QMessageBox::Question;
        caption = QStringLiteral("Confirm");
        break;
    case TMsgDlgType::mtCustom:
        caption = kAppTitle;
        break;
    }
    QMessageBox box(icon, caption, ToDisplayText(text), QMessageBox::NoButton, dialogParent());
    box.setWindowModality(Qt::ApplicationModal);

    struct Choice { TMsgDlgBtn bit; const char* label; QMessageBox::ButtonRole role; int result; };
    static const Choice all[] = {
        {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
        {mbNo, "&No", QMessageBox::NoRole, mrNo},
        {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
        {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
        {mbAbort, "&Abort", QMessageBox::RejectRole, mrAbort},
        {mbRetry, "&Retry", QMessageBox::AcceptRole, mrRetry},
        {mbIgnore, "&Ignore", QMessageBox::AcceptRole, mrIgnore},
        {mbAll, "&All", QMessageBox::AcceptRole, mrAll},
        {mbNoToAll, "N&o to All", QMessageBox::NoRole, mrNoToAll},
        {mbYesToAll, "Yes to &All", QMessageBox::YesRole, mrYesToAll},
        {mbHelp, "&Help", QMessageBox::HelpRole, mrNone},
    };
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const Choice& c : all) {
        if (!(buttons & c.bit))
            continue;
        QPushButton* b = box.addButton(QString::fromLatin1(c.label), c.role);
        made.emplace_back(b, c.result);
        if (made.size() == 1)
            box.setDefaultButton(b);
        if (c.bit == mbCancel)
            box.setEscapeButton(b);
    }
    box.exec();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button)
            return result;
    return (buttons & mbCancel) ? mrCancel : mrNone;
}

bool TGuiMessageService::InputQuery(const QString& caption, const QString& prompt, QString& value, bool secret)
{
    QInputDialog dialog(dialogParent());
    dialog.setObjectName(QStringLiteral("InputQuery"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(ToDisplayText(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(value);
    // Wide enough for the whole title beside the window manager's icon and buttons.
    QFont titleFont = dialog.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(caption);
    // The dialog's layout sets its size from its children: the entry carries the width.
    if (auto* entry = dialog.findChild<QLineEdit*>())
        entry->setMinimumWidth(titleWidth + 140);
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok)
        value = dialog.textValue();
    return ok;
}

void TGuiMessageService::Beep()
{
    QApplication::beep();
}

void TGuiMessageService::SetCursor(TCursorShape shape)
{
    m_cursor = shape;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    switch (shape) {
    case TCursorShape::crDefault:
        break;
    case TCursorShape::crArrow:
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        break;
    case TCursorShape::crHourGlass:
        QApplication::setOverrideCursor(Qt::WaitCursor);
        break;
    }
}

void TGuiMessageService::ProcessMessages()
{
    QApplication::processEvents();
}
