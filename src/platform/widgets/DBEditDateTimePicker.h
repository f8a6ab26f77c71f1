#pragma once
// A date picker bound to a date field of a dataset. The date is typed into a masked
// edit that lies over the picker's text area, or picked from the drop-down calendar;
// the inner edit does all the data binding.
#include "platform/data/DataSource.h"

#include <QDate>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>

class QCalendarWidget;
class QToolButton;

namespace tdb {
class DataSet;
class Field;
}

class TDBEditDateTimePicker;

// The data-aware edit: shows the field's value, writes its text back when the
// dataset asks the controls for their pending text and when the user leaves it.
class TDateTimePickerDBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDateTimePickerDBEdit(TDBEditDateTimePicker* picker);

    tdb::DataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(tdb::DataSource* source);
    const QString& DataField() const { return m_dataField; }
    void SetDataField(const QString& name);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);

    // The bound field, or null when no field of that name is open.
    tdb::Field* Field() const;
    // True when the field exists and both it and its dataset may be changed.
    bool CanModify() const;
    // True while the text holds a change the field has not taken yet.
    bool Modified() const { return m_modified; }
    // Writes the pending text to the field (putting the dataset into edit mode).
    void UpdateRecord();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();
    void UpdateData();
    void ApplyFieldMask();
    bool EnsureEditing();
    QString DateFormatOfMask() const;   // "mm/dd/yyyy" for the mask "99/99/9999", empty without mask
    void ShowError(const std::exception& e);

    TDBEditDateTimePicker* m_picker;
    QPointer<tdb::DataSource> m_dataSource;
    QString m_dataField;
    bool m_readOnly = false;
    bool m_modified = false;
    QList<QMetaObject::Connection> m_links;
};

class TDBEditDateTimePicker : public QFrame
{
    Q_OBJECT
public:
    explicit TDBEditDateTimePicker(QWidget* parent = nullptr);
    ~TDBEditDateTimePicker() override;

    // Passed through to the inner edit.
    tdb::DataSource* DataSource() const { return FDBEdit->DataSource(); }
    void SetDataSource(tdb::DataSource* source) { FDBEdit->SetDataSource(source); }
    const QString& DataField() const { return FDBEdit->DataField(); }
    void SetDataField(const QString& name) { FDBEdit->SetDataField(name); }
    bool ReadOnly() const { return FDBEdit->ReadOnly(); }
    void SetReadOnly(bool on) { FDBEdit->SetReadOnly(on); }

    bool WeekNumbers = false;
    // Given to the bound field, when it has no mask of its own, as the edit is entered.
    QString DefaultEditMask() const { return FDefaultEditMask; }
    void SetDefaultEditMask(const QString& mask) { FDefaultEditMask = mask; }
    bool AutoApplyEditMask() const { return FAutoApplyEditMask; }
    void SetAutoApplyEditMask(bool on) { FAutoApplyEditMask = on; }

    void ToggleCalendar();
    bool CalendarOpen() const;
    bool Focused() const;
    void SetFocus();

    TDateTimePickerDBEdit* DBEdit() const { return FDBEdit; }
    // The drop-down calendar (made on first use).
    QCalendarWidget* Calendar() const;
    QToolButton* DropDownButton() const { return m_btnDropDown; }

    // A date picked in the calendar: replaces the date part of the field's value.
    void DatePicked(const QDate& date);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void DropDown();
    void CloseUp();
    int ButtonWidth() const;

    TDateTimePickerDBEdit* FDBEdit;
    QString FDefaultEditMask = QStringLiteral("!99/99/9999;1;_");
    bool FAutoApplyEditMask = true;
    bool IgnoreChange = false;   // set while the calendar is positioned, so its change is not written back
    QToolButton* m_btnDropDown;
    QFrame* m_popup;
    mutable QCalendarWidget* m_calendar = nullptr;
};
