#pragma once
// Controls of the report options dialog: the radio group, and a drop-down list of check
// boxes that shows the checked captions.
#include "platform/widgets/RadioGroup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGridLayout;
class QRadioButton;
class QStandardItemModel;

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
