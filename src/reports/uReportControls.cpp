#include "reports/uReportControls.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStylePainter>

// ---- check combo

TCheckComboBox::TCheckComboBox(QWidget* parent) : QComboBox(parent), m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    view()->viewport()->installEventFilter(this);
}

void TCheckComboBox::ClearItems() { m_model->clear(); update(); }

void TCheckComboBox::AddItem(const QString& caption, const QString& shortCaption)
{
    auto* item = new QStandardItem(caption);
    item->setData(shortCaption, Qt::UserRole + 1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    m_model->appendRow(item);
    update();
}

int TCheckComboBox::Count() const { return m_model->rowCount(); }

QString TCheckComboBox::Caption(int i) const
{
    const QStandardItem* it = m_model->item(i);
    return it ? it->text() : QString();
}

bool TCheckComboBox::Checked(int i) const
{
    const QStandardItem* it = m_model->item(i);
    return it && it->checkState() == Qt::Checked;
}

void TCheckComboBox::SetChecked(int i, bool on)
{
    if (QStandardItem* it = m_model->item(i))
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    update();
}

QStringList TCheckComboBox::CheckedCaptions() const
{
    QStringList out;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            out << Caption(i);
    return out;
}

int TCheckComboBox::CheckedCount() const { return int(CheckedCaptions().size()); }

QString TCheckComboBox::DisplayText() const
{
    QStringList out;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            out << m_model->item(i)->data(Qt::UserRole + 1).toString();
    return out.join(QStringLiteral(", "));
}

void TCheckComboBox::showPopup() { QComboBox::showPopup(); }

void TCheckComboBox::hidePopup()
{
    // A click on an item toggles its check and leaves the list open.
    if (m_keepOpen) {
        m_keepOpen = false;
        return;
    }
    QComboBox::hidePopup();
}

bool TCheckComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex idx = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (idx.isValid()) {
            SetChecked(idx.row(), !Checked(idx.row()));
            m_keepOpen = true;
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TCheckComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TCheckComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText = DisplayText();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
