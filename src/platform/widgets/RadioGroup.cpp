#include "platform/widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent) : TRadioGroup(caption, 1, parent) {}

TRadioGroup::TRadioGroup(const QString& caption, int columns, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)), m_grid(new QGridLayout(this)),
      m_columns(std::max(1, columns))
{
    m_group->setExclusive(true);
    m_grid->setContentsMargins(6, 4, 6, 4);
    m_grid->setVerticalSpacing(2);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        emit clicked(id);
        if (OnClick)
            OnClick();
    });
}

void TRadioGroup::SetItems(const QStringList& items)
{
    const int keep = ItemIndex();
    ClearItems();
    for (const QString& item : items)
        AddItem(item);
    SetItemIndex(keep < Count() ? keep : -1);
}

void TRadioGroup::AddItem(const QString& item)
{
    auto* b = new QRadioButton(item, this);
    b->setObjectName(objectName() + QStringLiteral("_item%1").arg(m_buttons.size()));
    m_group->addButton(b, int(m_buttons.size()));
    m_buttons << b;
    Arrange();
}

void TRadioGroup::ClearItems()
{
    for (QRadioButton* b : m_buttons) {
        m_group->removeButton(b);
        delete b;
    }
    m_buttons.clear();
}

void TRadioGroup::SetColumns(int columns)
{
    m_columns = std::max(1, columns);
    Arrange();
}

void TRadioGroup::Arrange()
{
    const int perColumn = std::max(1, (int(m_buttons.size()) + m_columns - 1) / m_columns);
    for (QRadioButton* b : m_buttons)
        m_grid->removeWidget(b);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_grid->addWidget(m_buttons[i], i % perColumn, i / perColumn);
}

QStringList TRadioGroup::Items() const
{
    QStringList out;
    for (QRadioButton* b : m_buttons)
        out << b->text();
    return out;
}

QString TRadioGroup::ItemText(int i) const { return i >= 0 && i < Count() ? m_buttons[i]->text() : QString(); }

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TRadioGroup::SetItemIndex(int i)
{
    if (i >= 0 && i < Count()) {
        m_buttons[i]->setChecked(true);
        return;
    }
    // No item: an exclusive group has to let go of its check for a moment.
    m_group->setExclusive(false);
    for (QRadioButton* b : m_buttons)
        b->setChecked(false);
    m_group->setExclusive(true);
}

void TRadioGroup::SetItemEnabled(int i, bool on)
{
    if (i >= 0 && i < Count())
        m_buttons[i]->setEnabled(on);
}

bool TRadioGroup::ItemEnabled(int i) const { return i >= 0 && i < Count() && m_buttons[i]->isEnabled(); }

QRadioButton* TRadioGroup::Button(int i) const { return i >= 0 && i < Count() ? m_buttons[i] : nullptr; }
