#pragma once
// The field editors of the mass-edit wizard's column page: each knows the asset column
// it changes, the new value, and optionally the value a row must hold to be changed.
#include "tools/massedit/uMassEditRun.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
#include <QDoubleSpinBox>
class QLabel;
class QLineEdit;
class QSpinBox;
class TRadioGroup;

class TfrmMassEditFieldBASE : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMassEditFieldBASE(QWidget* parent = nullptr);

    // "Any Value" ticked: every row changes.
    virtual bool All() const;
    virtual QString FieldName() const = 0;
    virtual void Reset() = 0;
    // The change as the run applies it.
    virtual TMassEditChange Change() const = 0;

    QCheckBox* bxckAll = nullptr;
    QWidget* CurrentValueControl = nullptr;
    void bxckAllClick();

protected:
    // The editor's rows: new value, then "Where current value is:" with "Any Value".
    void Build(const QString& newCaption, QWidget* newValue, QWidget* currentValue, TRadioGroup* books = nullptr);
    TRadioGroup* rgBook = nullptr;

public:
    // The column suffix of the chosen book (TAX .. OT).
    QString BookSuffix() const;
};

class TfrmMassEditDisposalDate : public TfrmMassEditFieldBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditDisposalDate(QWidget* parent = nullptr);
    QString FieldName() const override { return QStringLiteral("DISP_DATE"); }
    void Reset() override;
    TMassEditChange Change() const override;
    QDate NewDate() const;

    QDateEdit* dtpNewValue;
    QDateEdit* dtpCurrentValue;
    QDoubleSpinBox* eTotalSalesPrice;
    QDoubleSpinBox* eTotalSaleExpense;
    // Each change of a total is copied into the wizard.
    std::function<void(double)> OnTotalSalesPriceChange;
    std::function<void(double)> OnTotalSaleExpenseChange;
};

class TfrmMassEditServiceDate : public TfrmMassEditFieldBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditServiceDate(QWidget* parent = nullptr);
    QString FieldName() const override { return QStringLiteral("SERV_DATE"); }
    void Reset() override;
    TMassEditChange Change() const override;

    QDateEdit* dtpNewValue;
    QDateEdit* dtpCurrentValue;
};

class TfrmMassEditMethod : public TfrmMassEditFieldBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditMethod(QWidget* parent = nullptr);
    QString FieldName() const override;
    void Reset() override;
    TMassEditChange Change() const override;

    QLineEdit* edtbtnNewMethod;
    QLineEdit* edtbtnCurrentValue;
    // The method picker for one of the two texts (replaceable for tests); returns the code or empty.
    std::function<QString(int book)> PickMethod;
    void edtbtnNewMethodButtonClick();
    void edtbtnCurrentValueButtonClick();
};

// A useful life: decimals as the asset pages take them, shown through the life picture.
class TLifeSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit TLifeSpinBox(QWidget* parent = nullptr);
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

class TfrmMassEditUsefulLife : public TfrmMassEditFieldBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditUsefulLife(QWidget* parent = nullptr);
    QString FieldName() const override;
    void Reset() override;
    TMassEditChange Change() const override;

    TLifeSpinBox* eNewValue;
    TLifeSpinBox* eCurrentValue;
};

class TfrmMassEditConvention : public TfrmMassEditFieldBASE
{
    Q_OBJECT
public:
    explicit TfrmMassEditConvention(QWidget* parent = nullptr);
    QString FieldName() const override;
    void Reset() override;
    TMassEditChange Change() const override;

    QComboBox* cbNewValue;
    QComboBox* cbCurrentValue;
};

// The editor of an item of "Select Field To Edit" (0 disposal date .. 4 convention).
TfrmMassEditFieldBASE* CreateMassEditField(int item, QWidget* parent);
