#pragma once
// Small pieces the company dialogs share: the dialog font rule, a radio group with
// an item index, and plain Qt controls tied to the fields of a dataset.
#include "platform/data/DataSource.h"
#include "platform/widgets/RadioGroup.h"

#include <QGroupBox>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace tdb {
class DataSet;
class Field;
}

// Dialogs of the main window take 8-point fonts unless the screen runs at 120 pixels per inch.
void ApplyDialogFont(QWidget* form);

// The text of an exception for a message.
QString ErrorText(const std::exception_ptr& error);

// The OK step of a dialog, traced as "<where> BEGIN" and, when step returns true, "<where>
// END". An error is traced as "<where> ERROR : <message>" and shown. True when the step
// ran through and returned true.
bool RunTracedStep(const QString& where, const std::function<bool()>& step, bool withAssetID = false);

// A button of a window's button row, named; Return never presses it for the window.
QPushButton* AddRowButton(QWidget* parent, QBoxLayout* row, const char* name, const char* caption);

// True while the dataset holds a pending edit or insert.
bool IsEditing(const tdb::DataSet& ds);

// Plain controls bound to fields of the data source's dataset: each shows the current
// row's value; a user's change puts the dataset into edit and writes the field at once.
class TBoundControls : public QObject
{
public:
    explicit TBoundControls(tdb::DataSource* source, QObject* parent = nullptr);
    ~TBoundControls() override;

    void BindText(QLineEdit* edit, const QString& field, bool upperCase = false);
    void BindCheck(QCheckBox* box, const QString& field);
    void BindNumber(QDoubleSpinBox* edit, const QString& field);
    // The item index is the stored number.
    void BindIndex(QComboBox* combo, const QString& field);

    // Every control from its field (the dataset closed: empty controls).
    void Reload();
    // Called after a user's change was written to its field.
    std::function<void(const QString& field)> OnUserChange;
    bool Loading() const { return m_loading; }

private:
    enum class Kind { Text, Check, Number, Index };
    struct Link
    {
        QWidget* widget;
        QString field;
        Kind kind;
    };
    tdb::Field* FieldOf(const QString& name) const;
    void Write(const Link& link);
    void Load(const Link& link);

    tdb::DataSource* m_source;
    std::vector<Link> m_links;
    QList<QMetaObject::Connection> m_connections;
    bool m_loading = false;
    QWidget* m_writing = nullptr;
};
