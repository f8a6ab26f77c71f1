#include "uFormStartUpdateDB.h"

#include "store/uDialogRegistry.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

TFormStartUpdateDB::TFormStartUpdateDB(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("FormStartUpdateDB");
    setWindowTitle("Please do not interrupt the database update process!!!");
    setFixedSize(794, 168);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    // An indeterminate bar animates on its own: the busy indicator.
    m_busy = new QProgressBar(this);
    m_busy->setObjectName("ActivityIndicator");
    m_busy->setRange(0, 0);
    m_busy->setFixedWidth(120);
    m_text = new QLabel("Update Database", this);
    m_text->setObjectName("lblUpdate");
    row->addStretch();
    row->addWidget(m_busy);
    row->addWidget(m_text);
    row->addStretch();
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("ProgressBar");
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);

    m_timer = new QTimer(this);
    m_timer->setObjectName("Timer");
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TFormStartUpdateDB::TimerTick);
}

void TFormStartUpdateDB::TimerTick()
{
    const int next = m_bar->value() + 1;
    m_bar->setValue(next > 100 ? 0 : next);
}

void TFormStartUpdateDB::showEvent(QShowEvent* e)
{
    // Centred on the main window (the parent) when there is one.
    if (QWidget* p = parentWidget())
        move(p->geometry().center() - rect().center());
    m_bar->setValue(0);
    m_timer->start();
    QDialog::showEvent(e);
}

void TFormStartUpdateDB::closeEvent(QCloseEvent* e)
{
    m_timer->stop();
    QDialog::closeEvent(e);
}

void TFormStartUpdateDB::hideEvent(QHideEvent* e)
{
    m_timer->stop();
    QDialog::hideEvent(e);
}

void RegisterFormStartUpdateDB(QWidget* mainWindow)
{
    QPointer<QWidget> owner(mainWindow);
    auto form = std::make_shared<QPointer<TFormStartUpdateDB>>();
    Dialogs().UpgradeProgress = [owner, form](bool show) {
        if (show) {
            if (!*form)
                *form = new TFormStartUpdateDB(owner.data());
            (*form)->show();
            QCoreApplication::processEvents();
        } else if (*form) {
            (*form)->close();
        }
    };
}
