#pragma once
// Two controls of the report options dialog: a radio group laid out in columns whose
// item index the code reads and sets, and a drop-down list of check boxes that shows
// the checked captions.
#include <QComboBox>
#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGridLayout;
class QRadioButton;
class QStandardItemModel;

class TRadioGroup : public QGroupBox
{
public:
    TRadioGroup(const QString& caption, int columns, QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    QStringList Items() const;
    int Count() const;
    QString ItemText(int i) const;
    // -1 when none is chosen; setting does not call OnClick.
    int ItemIndex() const;
    void SetItemIndex(int i);
    void SetItemEnabled(int i, bool on);
    bool ItemEnabled(int i) const;
    QRadioButton* Button(int i) const;

    // Called when the user chooses an item.
    std::function<void()> OnClick;

private:
    QButtonGroup* m_group;
    QGridLayout* m_grid;
    int m_columns;
    QList<QRadioButton*> m_buttons;
};

class TCheckComboBox : public QComboBox
{
public:
    explicit TCheckComboBox(QWidget* parent = nullptr);

    void ClearItems();
    void AddItem(const QString& caption, const QString& shortCaption);
    int Count() const;
    QString Caption(int i) const;
    bool Checked(int i) const;
    void SetChecked(int i, bool on);
    QStringList CheckedCaptions() const;
    int CheckedCount() const;
    // The text shown in the closed box: the checked short captions joined by ", ".
    QString DisplayText() const;

    int Tag = 0;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter moves on to the next control (Shift+Enter to the previous one).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStandardItemModel* m_model;
    bool m_keepOpen = false;
};
