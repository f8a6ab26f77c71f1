#pragma once
// "Manual Entry": asks the deduction of a book whose method is "NONE".

#include "engine/uManualDedHost.h"

#include <QDialog>
#include <QDoubleSpinBox>

class QLabel;
class QLineEdit;
class QPushButton;

// Numeric edit that shows negative amounts in parentheses ("#0.00;(#0.00)").
class TDeductionEdit : public QDoubleSpinBox
{
public:
    explicit TDeductionEdit(QWidget* parent = nullptr);
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

class TfrmManualDed : public QDialog
{
public:
    explicit TfrmManualDed(QWidget* parent = nullptr);
    ~TfrmManualDed() override;

    // Modal result of "&Skip All".
    static constexpr int SkipAllResult = 5;

    QLineEdit* BookName;
    QLineEdit* edtAssetID;
    QLineEdit* edtDescript;
    QLabel* lblManualDed;
    QLabel* lblYear;
    TDeductionEdit* CurrentDed;
    QPushButton* btnOK;
    QPushButton* btnSkipAll;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void OkClick();
    void SkipAllClick();
};

// The registered implementation of the engine's question.
class TManualDedDialogHost : public IManualDeductionDialog
{
public:
    void ShowModal() override;
};

// Called once at start-up by the program.
void RegisterManualDedDialog();
