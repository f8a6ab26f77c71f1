#pragma once
// "Short Tax Year Options": defines one of the company's two short tax years and has it
// calculated.
#include <QDate>
#include <QDateEdit>
#include "platform/widgets/DateEdit.h"
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

// A date picker that may hold no date (shown empty): typed as in the other dialogs, or
// picked from a calendar that opens at the date shown (today while empty).
class TShortYearPicker : public TDateEdit
{
public:
    explicit TShortYearPicker(QWidget* parent = nullptr);
    bool HasDate() const { return !IsEmpty(); }
    void ClearDate() { Clear(); }
};

class TfrmCalcShortYear : public QDialog
{
public:
    explicit TfrmCalcShortYear(QWidget* parent = nullptr);
    ~TfrmCalcShortYear() override;

    static constexpr int HelpContext = 4005;
    enum { BeginningShortYear = 0, EndingShortYear = 1, CalendarToFiscal = 2, FiscalToCalendar = 3 };

    // The tax year taken for the range, a fiscal-year start and a fiscal-year end.
    int Y = 0, M = 0, D = 0, SY = 0, SM = 0, SD = 0, EY = 0, EM = 0, ED = 0;
    QDate ShortYear1, ShortYear2;

    QLabel* lblNote;
    TRadioGroup* grpShortYear;
    TRadioGroup* grpTaxYear;
    TRadioGroup* grpRange;
    TShortYearPicker* dtpBeginYrShort;
    TShortYearPicker* dtpEndShortYr;
    TShortYearPicker* dtpCyToFy;
    TShortYearPicker* dtpFyToCy;
    QLineEdit* lblDTPStartYr;
    QLineEdit* lblDTPShortYr;
    QLineEdit* lblDTPCyToFy;
    QLineEdit* lblDTPFyToCy;
    QLabel* lblBeginYr;
    QLabel* lblEndYr;
    QLabel* lblCyToFy;
    QLabel* lblFyToCy;
    QCheckBox* ckSkipAll;
    QPushButton* btnCalculate;
    QPushButton* btnCancel;

    TShortYearPicker* Picker(int kind) const;
    QLineEdit* PickerBox(int kind) const;

    // What the user's clicks run.
    void ShortYearChosen(int index);
    void TaxYearChosen(int index);
    void KindChosen(int kind);
    void btnCalculateClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormActivate();
    void SelectTaxYear(int index);
    void SelectKind(int kind);
    // Whether the second tax year is the one the stored short year (0 or 1) belongs to.
    bool StoredInSecondTaxYear(int shortYear) const;
    void LoadStoredDates(int shortYear);
    void ShowRangeLabels();
    void ShowPickedDates();
    bool FiscalYearEndsInDecember() const { return EM == 12; }

    bool m_activated = false;
    bool m_closed = false;
    bool m_running = false;
};

// Calculate, Short Year: the dialog over `owner`, shown modally and released.
int ShowCalcShortYear(QWidget* owner);
