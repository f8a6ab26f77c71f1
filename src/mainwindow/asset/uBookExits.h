#pragma once
// What happens when the user leaves a per-book editor of the current asset: checks
// with their messages, values carried from the Tax book into the other kept books, the
// switch-to-straight-line question, the rounding of lives and the book's basis.
//
// Everything here works on the asset row of the data module (absTblAssets): the editors
// write the typed value into the row before their exit fires, so the same exits run
// with the controls detached (Verify Data). Messages go through the message routine,
// the main window through the host; what the page must redraw it learns through the
// hooks below. Books are numbered 1..6: Tax, Amt, Fin, Ace, State, Other.
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class TZelqData;
namespace tdb {
class Field;
}

class TBookExits
{
public:
    explicit TBookExits(TZelqData& data);

    // ---- hooks (all optional)
    // Opens the book's method picker; the picker writes the chosen code into the row.
    // Unset: the method dialog, modal. Never called while warnings are collected.
    std::function<void(int book)> OpenMethodPicker;
    // The book's life display format changed ("##0.00000#" or "##0.0#").
    std::function<void(int book, const QString& format)> LifeFormatChanged;
    // The book's switch mode was stored: -1 no switch, 22 user's year, 99 automatic, 0 none.
    std::function<void(int book, int mode)> SwitchModeChanged;
    // The Tax method set the tax class (the class editor shows it again).
    std::function<void()> TaxClassChanged;
    // The service date's exit refills the investment-credit list.
    std::function<void()> ITCOptionFill;
    // Opens the tax-class picker; the picker writes the chosen class into the row.
    // Unset: the class dialog, modal. Never called while warnings are collected.
    std::function<void()> OpenTaxClassPicker;
    // The investment-credit option decided whether its adjusted basis is typed by hand ("O").
    std::function<void(bool manual)> ITCAdjBasisEnabled;

    // Set while the switch question was asked; the Tax method exit clears it.
    bool SwitchToSL = false;
    // Whether leaving the Tax business or investment percentage copies it into the other
    // kept books. A user's entry does; a re-check of stored assets must not, or a book's
    // own percentage set apart from Tax would be overwritten.
    bool CarryFromTax = true;
    // Whether leaving a real-property tax class (RR, NR, RGB) sets the class's Tax method
    // and life. A user's entry does; a re-check of stored assets must not, or a method
    // the class allows (30LZR with RR) would be overwritten.
    bool ClassSetsMethod = true;

    // ---- the exits
    // Entering a cost or Section 179 editor remembers the Tax amount it held, so that its
    // exit can carry a corrected Tax amount into the books that held the old one.
    void CostEntry(int book);
    void CostExit(int book);
    // Opens the method picker as the editor's button does.
    void MethodButton(int book);
    // `modified`: the user changed the editor's text since entering it. An invalid code
    // opens the picker (or is recorded); a code picked there goes on as if typed. Returns
    // false when the exit ended on a code still invalid (Tax, Amt and Fin).
    bool MethodExit(int book, bool modified);
    // The method as the editor was entered: a Tax method changed from it gives the other
    // books their defaults again.
    void MethodEntry(int book);
    void LifeEntry(int book);
    void LifeExit(int book);
    void BusExit(int book);
    void InvExit(int book);
    void Sec179Entry(int book);
    // The first keystroke in a Section 179 editor, before its text reaches the record.
    void Sec179Edited(int book);
    void Sec179Exit(int book);
    // The service date and acquired date exits (run by Verify Data; the General page's editors).
    void ServiceDateExit();
    void AcquiredDateExit();

    // ---- the classification exits of the General page, on the same row
    // Listed property: every book's basis again.
    void ListedPropertyExit();
    // Investment credit: the stored option decides the adjusted-basis editor, then the Tax basis.
    void ITCOptionExit();
    // The option shown (the list's current item, before it reaches the row).
    void ApplyITCOption(const QString& option);
    // Tax class: an invalid class opens the picker (or, collecting, is recorded); a real-
    // property class sets its Tax method and life; then the Tax method's rules and basis.
    // False when the class stays invalid.
    bool TaxClassExit();
    // AMT type (and the tax property type, which shares it): the Tax method's rules and the Amt basis.
    void AmtTypeExit();
    // The text shown or recorded for a tax class that is not one of the picker's.
    QString InvalidClassText() const;

    // ---- steps the exits share, public for the page and Verify Data
    void CheckSwitchToSL(int book, bool ask);
    // Every book's basis from its stored values, while the asset is in edit or insert.
    void UpDateAllBasis();
    // The column the Tax book's Section 179 editor holds: SEC179TAX from 1981 on, FIRSTYRADD before.
    QString Sec179Column(int book) const;

    // ---- rules, as plain functions
    static QString LifeDisplayFormat(const QString& method);
    // The whole text is a code the engine computes (the one method table).
    static bool IsAcceptedMethod(const QString& text);
    static bool IsSpecialAllowanceMethod(const QString& method);
    // A life of a method other than SL/AMORT with a fractional part becomes its whole part + 0.5.
    static double RoundedLife(const QString& method, double life);
    // The fiscal year of a service date for a company whose fiscal year ends on fyrEnd.
    static int FiscalYearOf(const QDate& serv, const QDate& fyrEnd);
    // Column suffix of a book (1..6): "TAX" .. "OT".
    static QString Suffix(int book);

    // The text recorded when a stored method is not a code the engine computes.
    static QString InvalidMethodText(int book, const QString& method);

private:
    bool Editing() const;
    bool Inserting() const;
    bool Kept(int book) const;
    tdb::Field& F(const QString& column) const;
    double Num(const QString& column) const;
    QString Text(const QString& column) const;
    void BasisStep(int book);
    // Business + investment above 100: message 4, true.
    bool BusInvExceeds(int book);
    void ApplyTaxLifeFormat();
    void ApplyLifeFormat(int book);
    void TaxMethodRules(const QString& method);
    void SetTaxClassMethodLife(const QString& cls, const QString& method, double life);
    // The Tax amount of `column` into the other books named: each that holds `before` (the
    // Tax amount when its editor was entered), and while the asset is new each that holds 0.
    void CarryTaxAmount(const QString& stem, const std::optional<double>& before, const std::vector<int>& books);

    TZelqData& m_data;
    std::optional<double> m_taxCostAtEntry, m_taxSec179AtEntry;
    std::optional<QString> m_taxMethodAtEntry;
};
