#pragma once
// "Set database password": a new password for the open company file, typed twice.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmChangePassword : public QDialog
{
public:
    explicit TfrmChangePassword(QWidget* parent = nullptr);

    static constexpr int HelpContext = 7001;

    QLabel* lblNote;
    QLineEdit* RzEdit1;
    QLineEdit* RzEdit2;
    QPushButton* btnSetPW;
    QPushButton* btnClose;

    // Whether the data module changed the password (the dialog closes with OK either way).
    bool PasswordChanged() const { return m_changed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool EntriesMatch() const;
    void UpdateButton();
    void btnSetPWClick();

    bool m_changed = false;
};

// Shows the dialog modally over `owner` and releases it; the result is the dialog's.
int ShowChangePassword(QWidget* owner);
