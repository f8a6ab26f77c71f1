#pragma once
// A captioned group of radio buttons addressed by item index, laid out in columns that
// fill top to bottom, then left to right. Setting the index from code never reports a click.
#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);
    TRadioGroup(const QString& caption, int columns, QWidget* parent = nullptr);

    // Replaces the items; the chosen index is kept while it is still an item.
    void SetItems(const QStringList& items);
    void AddItem(const QString& item);
    void ClearItems();
    QStringList Items() const;
    int Count() const { return int(m_buttons.size()); }
    QString ItemText(int i) const;
    // -1 when none is chosen; -1 (or any index out of range) clears the choice.
    int ItemIndex() const;
    void SetItemIndex(int i);
    void SetItemEnabled(int i, bool on);
    bool ItemEnabled(int i) const;
    QRadioButton* Button(int i) const;
    void SetColumns(int columns);

    // Called when the user chooses an item (as is the clicked signal).
    std::function<void()> OnClick;

signals:
    void clicked(int index);

private:
    void Arrange();

    QButtonGroup* m_group;
    QGridLayout* m_grid;
    int m_columns = 1;
    QList<QRadioButton*> m_buttons;
};
