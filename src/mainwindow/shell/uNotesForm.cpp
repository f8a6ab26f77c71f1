#include "mainwindow/shell/uNotesForm.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
TNotesForm* g_notesForm = nullptr;
// The light blue of an active caption's gradient.
const QColor kActiveCaptionGradient(0xB9, 0xD1, 0xEA);
}

TNotesForm* NotesForm() { return g_notesForm; }

TNotesForm::TNotesForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("NotesForm"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    GBN = new QGroupBox(QStringLiteral("Notes"), Panel1);
    GBN->setObjectName(QStringLiteral("GBN"));
    cxMemo = new QPlainTextEdit(GBN);
    cxMemo->setObjectName(QStringLiteral("cxMemo"));
    cxMemo->setReadOnly(true);
    cxMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    cxMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (QWidget* w : {static_cast<QWidget*>(GBN), static_cast<QWidget*>(cxMemo)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, kActiveCaptionGradient);
        p.setColor(QPalette::Base, kActiveCaptionGradient);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    auto* memo = new QVBoxLayout(GBN);
    memo->addWidget(cxMemo);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(GBN);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    resize(320, 200);
    if (!g_notesForm)
        g_notesForm = this;
}

TNotesForm::~TNotesForm()
{
    if (g_notesForm == this)
        g_notesForm = nullptr;
}

void TNotesForm::ShowNotes(const QString& title, const QString& text, const QPoint& globalPos)
{
    GBN->setTitle(title);
    cxMemo->setPlainText(text);
    move(globalPos);
    show();
    raise();
}

void TNotesForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Another window of the program took the activation: the pop-up goes away.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
        QApplication::activeWindow() && QApplication::activeWindow() != this)
        hide();
}
