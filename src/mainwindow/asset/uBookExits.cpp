/*
 * Reacts as the user enters and leaves the fields of an asset, one handler per field, working on
 * the current row of the asset table. Books are numbered 1 to 6 and Suffix turns the number into
 * the tail of a column name, with book 1, the tax book, as the source for the others. The entry
 * handlers for cost, method and Section 179 remember the tax value, and the matching exit takes
 * it, clears it and uses it to decide what the other books receive. Exits then end in BasisStep,
 * which hands the row's current values to UpDateBasis, so fields must be written before it runs.
 * Steps that write generally do nothing unless the row is in edit, though ServiceDateExit may
 * start an edit itself.
 */
#include "mainwindow/asset/uBookExits.h"

#include "app/uConstants.h"
#include "engine/uMethodTable.h"
#include "engine/uOzraConst.h"
#include "engine/uTaxYear.h"
#include "engine/uVerifyAssetDataEntry.h"
#include "mainwindow/asset/uDeprMethod.h"
#include "mainwindow/asset/uTaxClass.h"
#include "platform/data/Field.h"
#include "store/Logs.h"
#include "store/uAppData.h"
#include "store/uAppState.h"
#include "store/uMiscUtils.h"

#include <cmath>

namespace {

// Position is the book number less one, so the order must agree with the cases in Kept and with
// the column names: book 4 gives METHOD_ACE, COST_ACE and so on.
const char* const kSuffix[6] = {"TAX", "AMT", "FIN", "ACE", "ST", "OT"};

// Methods that take a special allowance and so need business use above 50%.
const char* const kSpecialAllowance[] = {
    "30SDA", "30S15", "30SSL", "30SFW", "30LIP", "30LZ",  "30LZS", "30LZN", "30LZR", "30ASD", "30ALZ",
    "50SDA", "100SD", "40SDA", "40S15", "40SSL", "40SFW", "40LIP", "40ASD", "50S15", "50SSL", "50SFW",
    "50LIP", "50LZ",  "50LZS", "50LZN", "50LZR", "50ASD", "50ALZ", "80SDA", "80S15", "80SSL", "LZLIP",
    "60SDA", "60S15", "60SSL", "20SDA", "20S15", "20SSL"};

// Methods that the switch question concerns.
bool IsDecliningBalance(const QString& m)
{
    // The comparison is exact, which is why CheckSwitchToSL trims and upper-cases the method
    // before asking.
    return m == QLatin1String("DB125") || m == QLatin1String("DB150") || m == QLatin1String("DB175") ||
           m == QLatin1String("DDB");
}

int Ask(const QString& text) { return ShowAppMessage(text, MB_YESNO | MB_ICONQUESTION, true); }

} // namespace

TBookExits::TBookExits(TZelqData& data) : m_data(data) {}

// ---------------------------------------------------------------- rules

QString TBookExits::Suffix(int book)
{
    // A number outside 1 to 6 gives an empty string rather than reading past the table; a column
    // name built from it would then lack its book part.
    return book >= 1 && book <= 6 ? QString::fromLatin1(kSuffix[book - 1]) : QString();
}

QString TBookExits::LifeDisplayFormat(const QString& method)
{
    // One picture for every method, so lives read alike wherever they stand side by side:
    // a whole life with one decimal, a straight-line life in months with the decimals it has.
    (void)method;
    // One decimal is forced and up to five more appear when the value has them, so 7 reads as 7.0
    // and 27.5 stays 27.5.
    return QStringLiteral("##0.0#####");
}

bool TBookExits::IsAcceptedMethod(const QString& text) { return IsComputableMethod(text); }

bool TBookExits::IsSpecialAllowanceMethod(const QString& method)
{
    // Matches the code as given, with no trimming or change of case, so the caller must pass it in
    // the form the list uses.
    for (const char* m : kSpecialAllowance)
        if (method == QLatin1String(m))
            return true;
    return false;
}

// Any fraction becomes exactly a half, whichever side it lies on: 7.2 and 7.9 both give 7.5, while
// 7 stays 7. Running it again on its own result changes nothing. SL and AMORT lives are returned
// untouched.
double TBookExits::RoundedLife(const QString& method, double life)
{
    const QString m = method.trimmed().toUpper();
    if (m == QLatin1String("SL") || m == QLatin1String("AMORT"))
        return life;
    const double whole = std::trunc(life);
    return life != whole ? whole + 0.5 : life;
}

int TBookExits::FiscalYearOf(const QDate& serv, const QDate& fyrEnd)
{
    // Without a valid year end, or with one in December, the fiscal year is the calendar year.
    if (!fyrEnd.isValid() || fyrEnd.month() == 12)
        return serv.year();
    // A fiscal year is named after the calendar year it starts in. With a June 30 year end,
    // service in September 2020 falls after the end and gives 2020, while March 2020 gives 2019.
    // June 30 itself still belongs to the closing year, so it also gives 2019.
    if (fyrEnd.month() < serv.month() || (fyrEnd.month() == serv.month() && fyrEnd.day() < serv.day()))
        return serv.year();
    return serv.year() - 1;
}

QString TBookExits::InvalidMethodText(int book, const QString& method)
{
    // An out-of-range book falls back to the first name, which keeps the index into BookNames
    // valid.
    const int b = book >= 1 && book <= 6 ? book - 1 : 0;
    return QStringLiteral("The depreciation method \"") + method + QStringLiteral("\" of the ") +
           QString::fromLatin1(BookNames[size_t(b)]) +
           QStringLiteral(" book is not a valid method. Please select a valid method.");
}

// ---------------------------------------------------------------- row access

bool TBookExits::Editing() const { return entry::Editing(m_data); }
bool TBookExits::Inserting() const { return entry::Inserting(m_data); }

// Tells whether a book is switched on in the flags. The steps that carry tax values skip a book
// for which this is false, and an unknown number counts as not kept.
bool TBookExits::Kept(int book) const
{
    const TBookFlags& f = m_data.BookFlags;
    switch (book) {
    case 1: return f.Tax;
    case 2: return f.Amt;
    case 3: return f.Fin;
    case 4: return f.Ace;
    case 5: return f.St;
    case 6: return f.Ot;
    default: return false;
    }
}

// Returns a reference to the live field, so callers can write through it even though this method
// is const. Each call looks the column up by name again, so Num and Text see what earlier steps
// wrote.
tdb::Field& TBookExits::F(const QString& column) const { return m_data.absTblAssets.FieldByName(column); }
double TBookExits::Num(const QString& column) const { return F(column).AsFloat(); }
QString TBookExits::Text(const QString& column) const { return F(column).AsString(); }

QString TBookExits::Sec179Column(int book) const
{
    // A tax asset placed in service before 1981 uses another column: December 31, 1980 gives
    // FIRSTYRADD and January 1, 1981 gives SEC179TAX. A missing date also gives SEC179TAX. The
    // Section 179 handlers compare this result to decide whether the amount may be carried to
    // other books.
    if (book == 1) {
        const QDate serv = entry::ADate(m_data, QStringLiteral("SERV_DATE"));
        if (serv.isValid() && serv < QDate(1981, 1, 1))
            return QStringLiteral("FIRSTYRADD");
    }
    return QStringLiteral("SEC179") + Suffix(book);
}

// ---------------------------------------------------------------- shared steps

void TBookExits::BasisStep(int book)
{
    if (!Editing())
        return;
    // The arguments are read from the row at the moment of the call, so a handler that changes the
    // method, percentages, cost or Section 179 amount must store them first.
    const QString x = Suffix(book);
    m_data.UpDateBasis(Text(QStringLiteral("METHOD_") + x), book, true, Num(QStringLiteral("BUS_") + x),
                       Num(QStringLiteral("INV_") + x), Num(QStringLiteral("COST_") + x),
                       Num(QStringLiteral("SEC179") + x), false);
}

void TBookExits::UpDateAllBasis()
{
    if (!Editing())
        return;
    // Runs for all six numbers without asking Kept, so books that are switched off get the step
    // too.
    for (int b = 1; b <= 6; ++b)
        BasisStep(b);
}

bool TBookExits::BusInvExceeds(int book)
{
    const QString x = Suffix(book);
    // Exactly 100 passes: 60 business and 40 investment is accepted, 60 and 41 shows the message
    // and returns true. Callers then leave out the basis step.
    if (Num(QStringLiteral("BUS_") + x) + Num(QStringLiteral("INV_") + x) > 100) {
        m_data.ShowAssetEntryMessage(4);
        return true;
    }
    return false;
}

void TBookExits::ApplyLifeFormat(int book)
{
    // Only the way the life is shown changes, so this needs no edit state. The callback lets the
    // page apply the same format to its own editor and is skipped when none is set.
    const QString x = Suffix(book);
    const QString format = LifeDisplayFormat(Text(QStringLiteral("METHOD_") + x));
    F(QStringLiteral("LIFE_") + x).DisplayFormat = format;
    if (LifeFormatChanged)
        LifeFormatChanged(book, format);
}

void TBookExits::ApplyTaxLifeFormat() { ApplyLifeFormat(1); }

void TBookExits::CheckSwitchToSL(int book, bool ask)
{
    if (!Editing())
        return;
    const QString x = Suffix(book);
    const QString method = Text(QStringLiteral("METHOD_") + x);
    // An unknown method, or one that calculates nothing, leaves the stored switch mode alone.
    const int index = MethodCodeIndex(method);
    if (index == 0 || index == NoCalculation)
        return;
    tdb::Field& mode = F(QStringLiteral("EXTLIFE") + x);
    // For a method that is not declining balance the mode goes back to 0, so a choice made for an
    // earlier method does not linger.
    if (!IsDecliningBalance(method.trimmed().toUpper())) {
        mode.SetAsFloat(0);
        if (SwitchModeChanged)
            SwitchModeChanged(book, 0);
        return;
    }
    // Without permission to ask, a declining balance method keeps the mode it already has.
    if (!ask)
        return;
    SwitchToSL = true;
    // The mode stored below is -1 when the user will not switch, 99 for the automatic switch and
    // 22 when the year is entered by hand. The second question appears only after a yes to the
    // first.
    int value = -1;
    if (Ask(QStringLiteral("You may change from declining balance method to straight line method at any time "
                           "during the useful life of your property.\r\rWill you be switching to straight line?")) ==
        IDYES) {
        value = Ask(QStringLiteral("You may choose automatic switch to SL when SL exceeds DB or manually enter the "
                                   "year to switch to SL.\r\rExample of manual entry:\rFor a 10 year asset, enter [6] "
                                   "in \"Switch Year\" field to change to SL in the sixth year.\r\rUse automatic "
                                   "switch to SL?")) == IDYES
                    ? 99
                    : 22;
    }
    mode.SetAsFloat(value);
    if (SwitchModeChanged)
        SwitchModeChanged(book, value);
}

// ---------------------------------------------------------------- cost

void TBookExits::CarryTaxAmount(const QString& stem, const std::optional<double>& before, const std::vector<int>& books)
{
    if (!Editing())
        return;
    const double now = Num(stem + Suffix(1));
    // An unchanged amount has nothing to carry. A new asset goes on regardless, because its books
    // may still hold zero and need the tax amount.
    if (before && *before == now && !Inserting())
        return;
    for (int b : books) {
        if (!Kept(b))
            continue;
        tdb::Field& other = F(stem + Suffix(b));
        const double held = other.AsFloat();
        // A book follows only if it still held the old tax amount. If the tax cost goes from 1000
        // to 1200, a book at 1000 becomes 1200 and one set to 900 keeps it. On a new asset a book
        // at zero is filled as well. With no remembered amount, only that zero rule applies.
        if ((Inserting() && held == 0) || (before && held == *before && held != now))
            other.SetAsFloat(now);
    }
}

void TBookExits::CostEntry(int book)
{
    // Taken before typing starts, since CostExit needs the old cost to tell books that follow the
    // tax book from those with their own figure.
    if (book == 1 && m_data.absTblAssets.Active())
        m_taxCostAtEntry = Num(QStringLiteral("COST_TAX"));
}

void TBookExits::CostExit(int book)
{
    if (book == 1) {
        const std::optional<double> before = m_taxCostAtEntry;
        // Cleared as soon as it is copied, so a later exit without its own entry cannot compare
        // against a stale cost.
        m_taxCostAtEntry.reset();
        CarryTaxAmount(QStringLiteral("COST_"), before, {2, 3, 4, 5, 6});
        // The page shows before Save the business use and bases Save stores: the books the
        // cost reached are figured again with the use a new asset's books take.
        if (Editing()) {
            // The percentages must come first, because each basis step reads the BUS_ column.
            m_data.SetDefaultPercent();
            UpDateAllBasis();
        }
        return;
    }
    BasisStep(book);
}

// ---------------------------------------------------------------- method

void TBookExits::MethodButton(int book)
{
    // The page's own picker takes precedence over the modal dialog. MethodExit rereads the method
    // right after this returns, so a picker supplied here must have stored its choice by then.
    if (OpenMethodPicker) {
        OpenMethodPicker(book);
        return;
    }
    TfrmDeprMethod dlg;
    // The dialog is given the book counted from zero, not from one.
    dlg.SetCboMethodTypeIDX(LastMethodCategory, book - 1);
    dlg.exec();
}

void TBookExits::MethodEntry(int book)
{
    if (book == 1 && m_data.absTblAssets.Active())
        m_taxMethodAtEntry = Text(QStringLiteral("METHOD_TAX"));
}

// Returns false when book 1, 2 or 3 is left with an invalid method. Books 4 to 6 get the same
// warning or picker but carry on and return true. An empty method is accepted for every book.
bool TBookExits::MethodExit(int book, bool modified)
{
    const QString x = Suffix(book);
    const QString method = Text(QStringLiteral("METHOD_") + x);
    if (!method.isEmpty() && !IsAcceptedMethod(method)) {
        if (CollectWarnings) {
            // A batch check never stops for a dialog: the code stays as stored and is reported.
            QString id;
            m_data.CurrentAssetID(id);
            AddCalcWarning(InvalidMethodText(book, method), id);
            if (book <= 3)
                return false;
        } else {
            MethodButton(book);
            // A code picked in place of the invalid one goes on as the same code typed
            // does, so that both give the other books the same defaults and bases.
            if (book <= 3 && !IsAcceptedMethod(Text(QStringLiteral("METHOD_") + x)))
                return false;
        }
    }
    if (book == 1) {
        const std::optional<QString> before = m_taxMethodAtEntry;
        // The early returns above leave the remembered method in place, so a repeated exit can
        // still compare with it unless MethodEntry has run again meanwhile.
        m_taxMethodAtEntry.reset();
        if (modified)
            CheckSwitchToSL(1, true);
        if (before && Editing())
            m_data.TaxMethodChanged(*before);
        // Reads the method again, since the picker may have replaced it. The tax basis is figured
        // at the end of this call, so this branch has no basis step of its own.
        TaxMethodRules(Text(QStringLiteral("METHOD_TAX")));
        SwitchToSL = false;
    } else {
        if (modified)
            CheckSwitchToSL(book, true);
        BasisStep(book);
    }
    if (book <= 3)
        ApplyTaxLifeFormat();
    return true;
}

void TBookExits::SetTaxClassMethodLife(const QString& cls, const QString& method, double life)
{
    if (!Editing())
        return;
    // Replaces whatever class and life the row had: choosing RRP makes the asset class RR with a
    // life of 27.5. All three fields are in place before the rules run and the page is told.
    F(QStringLiteral("TAX_CLASS")).SetAsString(cls);
    F(QStringLiteral("METHOD_TAX")).SetAsString(method);
    F(QStringLiteral("LIFE_TAX")).SetAsFloat(life);
    m_data.CheckMethodRules(method, 1);
    if (TaxClassChanged)
        TaxClassChanged();
}

void TBookExits::TaxMethodRules(const QString& method)
{
    static const char* const special[] = {"30LIP", "30LZN", "30LZR", "50LIP", "50LZN", "50LZR", "LZLIP"};
    for (const char* s : special) {
        if (method != QLatin1String(s))
            continue;
        // The two LZR methods belong with class RR and the other five with NR. A mismatch, such as
        // 30LZR on an NR asset, only brings up advice; neither field is changed.
        const QString needed =
            method == QLatin1String("30LZR") || method == QLatin1String("50LZR") ? QStringLiteral("RR") : QStringLiteral("NR");
        if (Text(QStringLiteral("TAX_CLASS")) != needed)
            ShowAppMessage(QStringLiteral("Special Method ") + method + QStringLiteral(" is compatible with Tax Class of ") +
                               needed + QStringLiteral(".") + QStringLiteral("\r") +
                               QStringLiteral("We recommend changing the Method or Tax Class."),
                           MB_ICONINFORMATION, true);
        break;
    }
    if (method == QLatin1String("RRP")) {
        SetTaxClassMethodLife(QStringLiteral("RR"), QStringLiteral("RRP"), 27.5);
    } else if (method == QLatin1String("NRP")) {
        const QDate serv = entry::ADate(m_data, QStringLiteral("SERV_DATE"));
        // The 39 year life starts the day after May 12, 1993. That day itself, an earlier one or a
        // missing date gives 31.5.
        SetTaxClassMethodLife(QStringLiteral("NR"), QStringLiteral("NRP"),
                              serv.isValid() && serv > QDate(1993, 5, 12) ? 39 : 31.5);
    } else if (method == QLatin1String("RGB")) {
        SetTaxClassMethodLife(QStringLiteral("RGB"), QStringLiteral("RGB"), 50);
    }
    m_data.SetBookDefaults();
    // Each book's method is read after the defaults have been applied, so the rules see the method
    // that book ends up with.
    for (int b = 1; b <= 6; ++b)
        m_data.CheckMethodRules(Text(QStringLiteral("METHOD_") + Suffix(b)), b);
    BasisStep(1);
}

// ---------------------------------------------------------------- life

void TBookExits::LifeEntry(int book) { ApplyLifeFormat(book); }

void TBookExits::LifeExit(int book)
{
    if (Editing()) {
        const QString x = Suffix(book);
        tdb::Field& life = F(QStringLiteral("LIFE_") + x);
        const double rounded = RoundedLife(Text(QStringLiteral("METHOD_") + x), life.AsFloat());
        // Writes only when rounding changed something, such as 7.3 to 7.5, and before the basis
        // step below.
        if (rounded != life.AsFloat())
            life.SetAsFloat(rounded);
    }
    // The Amt book's life is no longer posted here: the row stays in edit for Save, whose
    // checks it must pass like every other change.
    BasisStep(book);
}

// ---------------------------------------------------------------- business use, investment, Section 179

void TBookExits::BusExit(int book)
{
    if (!Editing())
        return;
    // Leaving another book's field affects that book alone; only the tax book's use is passed on.
    if (book != 1) {
        if (!BusInvExceeds(book))
            BasisStep(book);
        return;
    }
    tdb::Field& bus = F(QStringLiteral("BUS_TAX"));
    // CarryFromTax sits in the loop condition, so when it is off no book is touched.
    for (int b = 2; b <= 6 && CarryFromTax; ++b)
        if (Kept(b))
            F(QStringLiteral("BUS_") + Suffix(b)).SetAsFloat(bus.AsFloat());
    const double value = bus.AsFloat();
    // Exactly 50 counts as too low, because the special allowance needs more than half.
    if (value <= 50) {
        const QString method = Text(QStringLiteral("METHOD_TAX"));
        const QString cls = Text(QStringLiteral("TAX_CLASS"));
        // Anything other than N counts as listed property, an empty value included.
        const bool listed = Text(QStringLiteral("LIST_PROP")) != QLatin1String("N");
        if (IsSpecialAllowanceMethod(method)) {
            m_data.ShowAssetEntryMessage(5);
            // The tax use goes back to 100 here, unlike in the class checks below, which leave the
            // typed figure.
            bus.SetAsFloat(100);
            return;
        }
        // The use typed stays: the method is what must change, and Save refuses until it has.
        if (IsMacrsClass(cls) && listed && method != QLatin1String("ADSSL"))
            m_data.ShowAssetEntryMessage(2);
        else if (IsAcrsClass(cls) && listed && method != QLatin1String("ASL"))
            m_data.ShowAssetEntryMessage(3);
        if (value + Num(QStringLiteral("INV_TAX")) > 100 && listed) {
            m_data.ShowAssetEntryMessage(4);
            return;
        }
    }
    m_data.SetDefaultPercent();
    // The use reached the other books: their bases are figured with it, as Save does.
    if (CarryFromTax)
        UpDateAllBasis();
    else
        BasisStep(1);
}

void TBookExits::InvExit(int book)
{
    if (!Editing())
        return;
    if (book == 1) {
        const double inv = Num(QStringLiteral("INV_TAX"));
        for (int b = 2; b <= 6 && CarryFromTax; ++b)
            if (Kept(b))
                F(QStringLiteral("INV_") + Suffix(b)).SetAsFloat(inv);
    }
    // The investment use is already stored at this point, so the check sees the new total; over
    // 100, the basis is left as it was.
    if (!BusInvExceeds(book))
        BasisStep(book);
}

void TBookExits::Sec179Entry(int book)
{
    // An asset that uses FIRSTYRADD remembers nothing, and Sec179Exit carries nothing for it.
    if (book == 1 && m_data.absTblAssets.Active() && Sec179Column(1) == QLatin1String("SEC179TAX"))
        m_taxSec179AtEntry = Num(QStringLiteral("SEC179TAX"));
}

// An amount already remembered is kept, so repeated calls during typing do not replace the
// original with a later one.
void TBookExits::Sec179Edited(int book)
{
    // The editor can take the focus without its entry, when the window comes back to the
    // front with the focus already in it (after a refusal's message): the amount the other
    // books were given is still the record's until the typed text reaches it.
    if (book == 1 && !m_taxSec179AtEntry && m_data.absTblAssets.Active() &&
        Sec179Column(1) == QLatin1String("SEC179TAX"))
        m_taxSec179AtEntry = Num(QStringLiteral("SEC179TAX"));
}

void TBookExits::Sec179Exit(int book)
{
    if (book == 1) {
        const std::optional<double> before = m_taxSec179AtEntry;
        m_taxSec179AtEntry.reset();
        if (Sec179Column(1) == QLatin1String("SEC179TAX")) {
            // The Amt book always, and the books the company uses Section 179 in.
            std::vector<int> books{2};
            // Books 3, 5 and 6 join only when their company flag is set. Book 4 is not a target,
            // and CarryTaxAmount still drops books that are not kept.
            const std::pair<int, const char*> flags[] = {{3, "SEC_FN_CHB"}, {5, "SEC_ST_CHB"}, {6, "SEC_OT_CHB"}};
            for (const auto& [b, flag] : flags)
                if (entry::CFlag(m_data, QLatin1String(flag)))
                    books.push_back(b);
            CarryTaxAmount(QStringLiteral("SEC179"), before, books);
        }
        if (Editing())
            m_data.SetDefaultPercent();
        m_data.SetBookDefaults();
        // The books the amount reached have a new basis too.
        for (int b = 2; b <= 6; ++b)
            BasisStep(b);
    }
    // For the tax book this follows the bases of books 2 to 6; for another book it is the only
    // step.
    BasisStep(book);
}

// ---------------------------------------------------------------- service and acquired dates

void TBookExits::ServiceDateExit()
{
    tdb::Table& a = m_data.absTblAssets;
    // An empty table has no row to work on unless one is just being inserted.
    if (!a.Active() || (a.IsEmpty() && !Inserting()))
        return;
    const QDate serv = entry::ADate(m_data, QStringLiteral("SERV_DATE"));
    if (serv.isValid()) {
        const int fy = TaxYearOf(m_data, serv);
        // Comparing first means that merely leaving the field does not put the row in edit when
        // the year is already right.
        if (Num(QStringLiteral("FISCALYR")) != fy) {
            if (!Editing())
                a.Edit();
            F(QStringLiteral("FISCALYR")).SetAsFloat(fy);
        }
    }
    // Also true when the edit was started just above, so a corrected fiscal year leads to new
    // bases as well.
    if (Editing()) {
        UpDateAllBasis();
        if (ITCOptionFill)
            ITCOptionFill();
    }
}

void TBookExits::AcquiredDateExit() { m_data.ValidateTblAssetEntries(2, -1); }

// ---------------------------------------------------------------- classification

void TBookExits::ListedPropertyExit() { UpDateAllBasis(); }

void TBookExits::ApplyITCOption(const QString& option)
{
    // Option O opens the ITC adjusted basis for typing and every other value closes it; the flag
    // in m_data and the page are kept in step.
    const bool manual = option == QLatin1String("O");
    m_data._Itc_Option = option;
    m_data.ITCAdjBasisEditEnabled = manual;
    if (ITCAdjBasisEnabled)
        ITCAdjBasisEnabled(manual);
}

void TBookExits::ITCOptionExit()
{
    tdb::Table& a = m_data.absTblAssets;
    if (!a.Active() || (a.IsEmpty() && !Inserting()))
        return;
    ApplyITCOption(Text(QStringLiteral("ITC_OPTION")));
    BasisStep(1);
}

QString TBookExits::InvalidClassText() const
{
    QString message = QStringLiteral(
        "The Tax Class you entered is invalid. Please enter or select a valid class or cancel the edit.");
    // Clearing is offered only when the tax book is not kept. TaxClassExit lets an empty class
    // pass.
    if (!m_data.BookFlags.Tax)
        message += QStringLiteral(" Or please clear the Tax Class.");
    return message;
}

// Returns false only for a class that is filled in but unknown. In a batch check that is reported
// without a dialog; otherwise the picker gets a chance first and the result is judged afterwards.
bool TBookExits::TaxClassExit()
{
    tdb::Table& a = m_data.absTblAssets;
    if (!a.Active() || (a.IsEmpty() && !Inserting()))
        return true;
    const QStringList& codes = TfrmTaxClass::ClassCodes();
    // Reads the field anew at each call, because the picker may change it between the first check
    // and the second.
    auto cls = [&] { return Text(QStringLiteral("TAX_CLASS")); };
    // 1. An invalid class: the picker, or in a batch check a finding.
    if (!cls().trimmed().isEmpty() && !codes.contains(cls())) {
        if (CollectWarnings) {
            QString id;
            m_data.CurrentAssetID(id);
            AddCalcWarning(InvalidClassText(), id);
            return false;
        }
        if (OpenTaxClassPicker) {
            OpenTaxClassPicker();
        } else {
            TfrmTaxClass picker;
            picker.SetCboClassTypeIDX(cls());
            picker.exec();
        }
    }
    const QString text = cls();
    // 2. No class.
    if (text.trimmed().isEmpty()) {
        // The message appears only while saving, for a kept tax book whose asset is neither
        // expensed nor on a manual method. The exit still succeeds.
        if (AppState == asSavingAsset && m_data.BookFlags.Tax && !F(QStringLiteral("EXPENSED")).AsBoolean() &&
            !entry::IsManualMethod(Text(QStringLiteral("METHOD_TAX"))))
            ShowAppMessage(
                QStringLiteral("The Tax Class you entered is empty. Please select a valid class or cancel the edit."),
                MB_ICONERROR, true);
        return true;
    }
    // 4. Still invalid.
    if (!codes.contains(text)) {
        ShowAppMessage(InvalidClassText(), MB_ICONERROR, true);
        return false;
    }
    // 3. A valid class.
    if (!Editing())
        return true;
    bool methodSet = false;
    // A stored asset without a Tax method has never had its books' defaults (an asset placed
    // in service from construction in progress): its class gives them as a new asset's does.
    const bool neverDefaulted = !Inserting() && Text(QStringLiteral("METHOD_TAX")).trimmed().isEmpty();
    if (ClassSetsMethod) {
        const QString method = Text(QStringLiteral("METHOD_TAX"));
        auto set = [&](const QString& m, double life) {
            F(QStringLiteral("METHOD_TAX")).SetAsString(m);
            F(QStringLiteral("LIFE_TAX")).SetAsFloat(life);
            methodSet = true;
        };
        // With class NR these methods stay, along with their life; any other method becomes NRP.
        // Class RR has no such list and always takes RRP with 27.5.
        static const QStringList keepNR = {"30LIP", "30LZN", "30LZR", "50LIP", "50LZN", "50LZR", "LZLIP", "NRP"};
        if (text == QLatin1String("RR")) {
            set(QStringLiteral("RRP"), 27.5);
        } else if (text == QLatin1String("NR") && !keepNR.contains(method)) {
            const QDate serv = entry::ADate(m_data, QStringLiteral("SERV_DATE"));
            set(QStringLiteral("NRP"), serv.isValid() && serv > QDate(1993, 5, 12) ? 39 : 31.5);
        } else if (text == QLatin1String("RGB")) {
            set(QStringLiteral("RGB"), 50);
        } else if (method.trimmed().isEmpty() && !entry::DefaultTaxMethod(text).isEmpty()) {
            // A class whose method the user has not chosen yet proposes its usual one.
            F(QStringLiteral("METHOD_TAX")).SetAsString(entry::DefaultTaxMethod(text));
            // Only the method is proposed in this case; the life in the row stays as it is.
            methodSet = true;
        }
    }
    m_data.CheckMethodRules(Text(QStringLiteral("METHOD_TAX")), 1);
    if (methodSet) {
        // The Tax method came from the class: the other books follow it as they follow a
        // typed one, and take their conventions.
        ApplyTaxLifeFormat();
        const bool saved = m_data.BookDefaultsAsNew;
        // The flag makes a stored asset take defaults as a new one does, and only for this block:
        // the destructor below puts the old value back on leaving it, even through an exception.
        m_data.BookDefaultsAsNew = saved || neverDefaulted;
        struct Restore
        {
            bool& f;
            bool v;
            ~Restore() { f = v; }
        } restore{m_data.BookDefaultsAsNew, saved};
        m_data.SetBookDefaults();
        // Starts at 2 because the tax method was checked just before this block.
        for (int b = 2; b <= 6; ++b)
            m_data.CheckMethodRules(Text(QStringLiteral("METHOD_") + Suffix(b)), b);
    }
    BasisStep(1);
    return true;
}

void TBookExits::AmtTypeExit()
{
    if (!Editing())
        return;
    m_data.CheckMethodRules(Text(QStringLiteral("METHOD_TAX")), 1);
    BasisStep(2);
}
