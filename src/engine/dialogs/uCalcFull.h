#pragma once
// "Calculate Full Year": calculates the company for a range of full years.

#include "store/uAppData.h"

#include <QDialog>
#include <QSpinBox>

#include <functional>

class QCheckBox;
class QPushButton;

// A year edit that tells when the user leaves it for another control of the dialog.
class TYearEdit : public QSpinBox
{
public:
    explicit TYearEdit(QWidget* parent = nullptr);
    std::function<void()> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

class TfrmCalcFull : public QDialog
{
public:
    explicit TfrmCalcFull(QWidget* parent = nullptr);
    ~TfrmCalcFull() override;

    static constexpr int HelpContext = 4001;

    TYearEdit* numedtStartYear;
    TYearEdit* numedtEndYear;
    QCheckBox* ckSkipAll;
    QPushButton* btnCalculate;
    QPushButton* btnClear;
    QPushButton* btnCancel;

    // The dialog could be prepared (tax tables open, assets to calculate).
    bool bCreateOK = true;
    // The company's book switches as they were when the dialog came up.
    TZelqData::TSaveR SaveState;

    void ProposeYears();
    bool CheckYears(bool ShowMessage);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormActivate();
    void YearExit();
    void EndNotBelowStart();
    // Puts the focus on the end year (true) or the start year, once pending events have run.
    void PostFocusYear(bool endYear);
    void FocusYear(bool endYear);
    void SetControlsEnabled(bool enabled);
    void btnCalculateClick();
    void btnClearClick();
    void ckSkipAllClick();
    void ShowError(const std::exception_ptr& error);

    bool m_activated = false;
    bool m_closed = false;
    bool m_running = false;
};

// Creates the dialog without an owner, shows it modally and releases it.
void ShowCalcFullDialog();
// Called once at start-up by the program.
void RegisterCalcFullDialog();
