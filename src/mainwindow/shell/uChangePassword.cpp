#include "mainwindow/shell/uChangePassword.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "store/uAppData.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmChangePassword::TfrmChangePassword(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangePassword"));
    setWindowTitle(QStringLiteral("Set database password"));
    setProperty("helpContext", HelpContext);
    ApplyDialogFont(this);

    lblNote = new QLabel(QStringLiteral("To remove the password, leave the New Password and  Confirm fields blank and "
                                        "click on the Set Password button."),
                         this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit2 = new QLineEdit(this);
    RzEdit2->setObjectName(QStringLiteral("RzEdit2"));
    for (QLineEdit* e : {RzEdit1, RzEdit2}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 28);
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateButton(); });
        connect(e, &QLineEdit::editingFinished, this, [this] { UpdateButton(); });
    }
    btnSetPW = new QPushButton(QStringLiteral("Set Password"), this);
    btnSetPW->setObjectName(QStringLiteral("btnSetPW"));
    btnSetPW->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Cancel"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("New Password"), RzEdit1);
    fields->addRow(QStringLiteral("Confirm"), RzEdit2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSetPW);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblNote);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnSetPW, &QPushButton::clicked, this, [this] { btnSetPWClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    UpdateButton();
}

bool TfrmChangePassword::eventFilter(QObject* watched, QEvent* event)
{
    // Enter moves on to the next control rather than pressing the default button.
    if (event->type() == QEvent::KeyPress && (watched == RzEdit1 || watched == RzEdit2)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The entries count as equal only character for character: the text typed is the
// password, blanks included, so both entries must hold the same blanks.
bool TfrmChangePassword::EntriesMatch() const
{
    return RzEdit1->text() == RzEdit2->text();
}

void TfrmChangePassword::UpdateButton()
{
    btnSetPW->setEnabled(EntriesMatch());
}

void TfrmChangePassword::btnSetPWClick()
{
    if (!EntriesMatch()) {
        ShowAppMessage(QStringLiteral("New Password and Confirm do not match"), MB_ICONINFORMATION, true);
        return;
    }
    Host().DisplayStatus(QStringLiteral("Setting database password, please wait..."));
    {
        TBusyCursor busy;
        if (TZelqData* d = ZelqData())
            m_changed = d->SetDBPassword(RzEdit1->text());
    }
    Host().DisplayStatus(QString());
    accept();
}

int ShowChangePassword(QWidget* owner)
{
    TfrmChangePassword dialog(owner);
    return dialog.exec();
}
