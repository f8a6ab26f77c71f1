#include "tools/uCIPFormBase.h"

#include "app/uConstants.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

#include <utility>

void CIPErrorDlg(const QString& text) { ShowMessageDlg(text, TMsgDlgType::mtError, mbOK); }

bool ParseCIPAmount(QString text, double& value, bool blankIsZero)
{
    text = text.trimmed();
    text.remove(u',');
    bool negative = false;
    if (text.startsWith(u'(') && text.endsWith(u')')) {
        negative = true;
        text = text.mid(1, text.size() - 2);
    }
    if (blankIsZero && text.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    if (negative)
        value = -value;
    return ok;
}

TCIPFormBase::TCIPFormBase(TZelqData& data, const QString& name, const QString& title, QWidget* parent)
    : QDialog(parent), m_data(data)
{
    bCreateOK = true;
    SetBusyCursor(crBusyPush);
    m_busy = true;
    iCIP = -1;
    setObjectName(name);
    setWindowTitle(title);
    if (!(screen() && qRound(screen()->logicalDotsPerInch()) == 120)) {
        QFont f = font();
        f.setPointSize(8);
        setFont(f);
    }
    Start = new QTimer(this);
    Start->setObjectName(QStringLiteral("Start"));
    Start->setSingleShot(true);
    Start->setInterval(100);
    connect(Start, &QTimer::timeout, this, [this] { StartTimer(); });
}

TCIPFormBase::~TCIPFormBase()
{
    if (m_busy)
        SetBusyCursor(crBusyReset);
}

void TCIPFormBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!std::exchange(m_shown, true))
        FormShow();
}

void TCIPFormBase::CheckClient()
{
    try {
        if (!m_data.absTblClient.Active())
            m_data.absTblClient.Open();
        if (m_data.absTblClient.IsEmpty())
            bCreateOK = false;
    } catch (const std::exception& e) {
        CreateFailed(e);
    }
}

void TCIPFormBase::CreateFailed(const std::exception& e)
{
    bCreateOK = false;
    CIPErrorDlg(QStringLiteral("Error creating CIP window: ") + QString::fromUtf8(e.what()));
}

void TCIPFormBase::CloseLater()
{
    QTimer::singleShot(0, this, [this] {
        m_closed = true;
        done(QDialog::Rejected);
    });
}

void TCIPFormBase::EndBusy()
{
    if (m_busy) {
        SetBusyCursor(crBusyReset);
        m_busy = false;
    }
}

QHBoxLayout* TCIPFormBase::BuildButtons(const QString& postText, const QString& what, QPushButton** extra,
                                        const QString& extraText, const QString& extraName)
{
    auto* buttons = new QHBoxLayout;
    btnPost = new QPushButton(postText, this);
    btnPost->setObjectName(QStringLiteral("btnPost"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setVisible(false);
    btnEdit = new QPushButton(QStringLiteral("&Edit ") + what, this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnDelete = new QPushButton(QStringLiteral("&Delete ") + what, this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    if (extra) {
        *extra = new QPushButton(extraText, this);
        (*extra)->setObjectName(extraName);
    }
    btnClose = new QPushButton(QStringLiteral("Cl&ose"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnPost, btnCancel, btnEdit, btnDelete})
        buttons->addWidget(b);
    buttons->addStretch();
    if (extra)
        buttons->addWidget(*extra);
    buttons->addWidget(btnClose);
    btnEdit->setVisible(false);
    btnDelete->setVisible(false);
    return buttons;
}

void TCIPFormBase::SetUpList(QTableWidget* list)
{
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->verticalHeader()->setVisible(false);
}
