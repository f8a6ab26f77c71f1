// Basis of a book, the investment tax credit, the method and class rules, the
// special-allowance windows and the first-year additional check.
#include "engine/uVerifyAssetDataEntry.h"

#include "app/uConstants.h"
#include "engine/uCalcCore.h"
#include "store/Logs.h"
#include "store/uAssetFields.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <algorithm>
#include <cmath>

using namespace entry;

namespace {

const QString kBasisLog = QStringLiteral("Module uVerifyAssetDataEntry -> UpDateBasis");
const QString kItcLog = QStringLiteral("Module uVerifyAssetDataEntry -> Itc_Ok");

// The entry is only put together when the log is on: these run for every book of every
// asset a batch changes.
void Trace(const QString& module, const QString& step)
{
    if (LogEnabled())
        WriteLog(module + step);
}

TAssetFieldRefs& Refs(TZelqData& d)
{
    // The references are shared and bound on first use; a null BASIS_[0] stands for the whole set
    // being unbound.
    TAssetFieldRefs& r = AssetFields();
    if (!r.BASIS_[0])
        d.AssignFields();
    return r;
}

QString Num(double v, const char* picture) { return FormatFloat(QLatin1String(picture), v); }

// The part of the credit by which the credit's rules lowered the basis.
double CreditBasisReduction(const QString& election, int SY, double credit)
{
    // For 1983 to 1985 election H gives up half the credit: a credit of 1,000 lowers the basis by
    // 500. Other elections of those years lower nothing.
    if (SY >= 1983 && SY <= 1985)
        return Same(election, "H") ? Cents(credit * 0.5L) : 0.0;
    // From 1986 the whole credit comes off, except under O, where the reduction is the amount in
    // ADJUST_BAS. These rules must match what Itc_Ok takes from Basis, or a refusal gives back the
    // wrong sum.
    if (SY >= 1986 && !Same(election, "O"))
        return credit;
    return 0.0;
}

// What the credit took from the Tax and Amt bases at their last basis update, so that a
// credit taken back gives it back to both books. Kept for the row it was taken from.
struct TItcBasisCut
{
    // The data module and the asset together identify the row; both must match before a cut is
    // given back.
    const TZelqData* data = nullptr;
    QString assetID;
    double cut = 0;
    // The basis as written along with the cut. If the field holds another value later, it was
    // changed since and the cut no longer applies to it.
    double basisAfter = 0;
};
// Slot 0 is the Tax book and slot 1 the Amt book. The slots are shared by the whole module, so
// each update of a book replaces what its slot held for an earlier asset.
TItcBasisCut itcBasisCut[2];

} // namespace

// ---------------------------------------------------------------- basis

void TZelqData::UpDateBasis(const QString& Method, int Book, bool Compute, long double Bus, long double Inv,
                            double Cost, double Sec179, bool AutoAnswer)
{
    // Nothing happens outside an edit or for a book other than 1 to 6, which also keeps the array
    // index below in range.
    if (!Editing(*this) || Book < 1 || Book > 6)
        return;
    Trace(kBasisLog, QStringLiteral(" BEGIN"));
    try {
        TAssetFieldRefs& r = Refs(*this);
        const int b = Book - 1;
        const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
        Trace(kBasisLog, QStringLiteral(" 1"));
        // For an existing asset, book 4 keeps its stored basis when CALCYR2 lies after 1989 and
        // the Ace type is 2b(3) or 2b(4). The return comes before the basis is written.
        if (Book == 4 && !Inserting(*this)) {
            const QDate cy2 = CDate(*this, QStringLiteral("CALCYR2"));
            const QString ace = AText(*this, QStringLiteral("ACE_TYPE")).trimmed();
            if (cy2.isValid() && cy2 > QDate(1989, 12, 31) && (Same(ace, "2b(3)") || Same(ace, "2b(4)"))) {
                Trace(kBasisLog, QStringLiteral(" END"));
                return;
            }
        }
        // A zero cost skips the whole calculation, and the basis is then written as 0.
        double B = 0, beforeCredit = 0;
        Trace(kBasisLog, QStringLiteral(" 2"));
        if (Cost != 0) {
            Trace(kBasisLog, QStringLiteral(" 3"));
            // A negative percentage is set to 0 both in the local value and in the field, so that
            // the stored row agrees with the basis figured from it.
            if (Bus < 0) {
                Bus = 0;
                r.BUS_[b]->SetAsFloat(0);
            }
            if (Inv < 0) {
                Inv = 0;
                r.INV_[b]->SetAsFloat(0);
            }
            Trace(kBasisLog, QStringLiteral(" 4"));
            // Business and investment use are added and capped at the whole: 80 and 30 give 1, not
            // 1.1.
            const long double R = std::min((Bus + Inv) / 100.0L, 1.0L);
            Trace(kBasisLog, QStringLiteral(" 5"));
            // Salvage value lowers the basis under SL, SYD and NONE; other methods ignore it.
            const double S = OneOf(Method, {"SL", "SYD", "NONE"}) ? r.SALV_VAL->AsFloat() : 0.0;
            Trace(kBasisLog, QStringLiteral(" 6"));
            // Cost 10,000, land 1,000, salvage 500 and 80% use give 8,500 * 0.8 = 6,800. Land and
            // salvage come off before the use percentage is applied.
            B = Cents((Cost - r.LAND_VAL->AsFloat() - S) * R);
            Trace(kBasisLog, QStringLiteral(" 7"));
            if (!Same(Method, "AMORT")) {
                // For books 1, 2 and 4 the service date chooses the deduction: from 1/1/1981 the
                // Sec179 argument, before that or without a date the FIRSTYRADD field. AMORT takes
                // neither.
                if (Book == 1 || Book == 2 || Book == 4) {
                    if (serv.isValid() && serv >= QDate(1981, 1, 1))
                        B = Cents(B - Sec179);
                    else
                        B = Cents(B - ANum(*this, QStringLiteral("FIRSTYRADD")));
                } else if ((Book == 3 && CFlag(*this, QStringLiteral("SEC_FN_CHB"))) ||
                           (Book == 5 && CFlag(*this, QStringLiteral("SEC_ST_CHB"))) ||
                           (Book == 6 && CFlag(*this, QStringLiteral("SEC_OT_CHB")))) {
                    // Books 3, 5 and 6 take the deduction when the company's own flag for that
                    // book is set, whatever the service date.
                    B = Cents(B - Sec179);
                }
            }
            Trace(kBasisLog, QStringLiteral(" 8"));
            // Books 1 and 2 carry the credit; the others are finished at this point.
            if (Book <= 2) {
                // A credit entered by hand brings its own basis reduction in ADJUST_BAS. It comes
                // off before beforeCredit is noted, so it is not part of the cut recorded below.
                if (Same(r.ITC_OPTION->AsString(), "O") && serv.isValid() && serv > QDate(1982, 12, 31))
                    B = Cents(B - ANum(*this, QStringLiteral("ADJUST_BAS")));
                // Itc_Ok works on a copy. When it answers false, B still holds the basis before
                // the credit, and that is what gets written.
                double withCredit = B;
                beforeCredit = B;
                if (Itc_Ok(Method, quint8(Book), Compute, Bus, Inv, Cost, Sec179, AutoAnswer, withCredit))
                    B = withCredit;
                else
                    Trace(kBasisLog, QStringLiteral(" ERROR 1 : Unable to calculate ITC"));
            }
        }
        Trace(kBasisLog, QStringLiteral(" 9"));
        r.BASIS_[b]->SetAsFloat(B);
        // The cut is the difference the credit made, noted together with the basis just written.
        // After a refusal B equals beforeCredit, so the recorded cut is 0 and nothing can be given
        // back later.
        if (Book <= 2)
            itcBasisCut[b] = {this, AText(*this, QStringLiteral("ASSET_ID")), Cents(beforeCredit - B), B};
    } catch (const tdb::AbortError&) {
        // An abort passes on without an error entry in the log; its handler has to stand before
        // the general one for that.
        throw;
    } catch (const std::exception&) {
        // The user's entries stay as typed and the basis as it was; the caller (the save's
        // guard, or the editor) reports the failure, so no save goes on with a stale basis.
        Trace(kBasisLog, QStringLiteral(" ERROR 2 : Unable to calculate ITC"));
        throw;
    }
    Trace(kBasisLog, QStringLiteral(" END"));
}

// ---------------------------------------------------------------- investment tax credit

bool TZelqData::Itc_Ok(const QString& Method, int Book, bool Compute, long double Bus, long double Inv, double Cost,
                       double Sec179, bool AutoAnswer, double& Basis)
{
    // Figures the credit into ITC_TAKEN, or checks one already there, and adjusts Basis in place.
    // True means the caller may use Basis; false means the credit was refused or no edit is open,
    // and UpDateBasis then keeps its own value.
    Q_UNUSED(Method);
    Q_UNUSED(Cost);
    if (!Editing(*this))
        return false;
    Trace(kItcLog, QStringLiteral(" BEGIN"));
    TAssetFieldRefs& r = Refs(*this);
    tdb::Field& itcTaken = *r.ITC_TAKEN;
    // Trimmed and upper-cased once, since the comparisons below are exact.
    const QString election = r.ITC_OPTION->AsString().trimmed().toUpper();
    const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
    // Without a service date the parts are 0, so the year tests below treat the asset as placed in
    // service before 1981.
    const int SY = serv.isValid() ? serv.year() : 0, SM = serv.isValid() ? serv.month() : 0,
              SD = serv.isValid() ? serv.day() : 0;
    int FM = 0, FD = 0;
    FiscalEnd(*this, serv, FM, FD);
    // The fiscal year is numbered by the calendar year it begins in: with a June year end, service
    // on 3/15/1986 belongs to 1985. It is compared with YEAR1 and YEAR2 for the used-property
    // total.
    const int FY = (FM != 12 && (FM > SM || (FM == SM && FD >= SD))) ? SY - 1 : SY;
    const double lifeTax = ANum(*this, QStringLiteral("LIFE_TAX"));

    // 1.
    if (Compute && election != QLatin1String("O") && lifeTax > 0)
        itcTaken.SetAsFloat(0);
    // 2.
    if (FM == 0 && !Compute)
        Msg(QStringLiteral("Invalid Fiscal Month."), MB_ICONERROR);
    // A disposal date that is filled in but does not read as a date is reported here. The checks
    // go on, and the year-of-disposal test further down skips a date that is not valid.
    tdb::Field& disp = A(*this, QStringLiteral("DISP_DATE"));
    const QDate dispDate = ADate(*this, QStringLiteral("DISP_DATE"));
    if (!disp.IsNull() && !disp.AsDate().isValid() && !Compute)
        Msg(QStringLiteral("Invalid Disposal Date.  Asset Id: ") + AText(*this, QStringLiteral("ASSET_ID")),
            MB_ICONERROR);
    // 3.
    double U = 0;
    // U starts as the used-property cost the company row holds for the asset's fiscal year. A year
    // that matches neither YEAR1 nor YEAR2 starts from 0.
    if (int(std::lround(CNum(*this, QStringLiteral("YEAR1")))) == FY)
        U = CNum(*this, QStringLiteral("USEDCOST1"));
    else if (int(std::lround(CNum(*this, QStringLiteral("YEAR2")))) == FY)
        U = CNum(*this, QStringLiteral("USEDCOST2"));
    // 4.
    const long double K = std::min((Bus + Inv) / 100.0L, 1.0L);
    // Q is the amount the credit is figured on, and it comes from COST_TAX for either book. Cost
    // 12,000, land 2,000 and 90% use give 9,000; a Section 179 amount of 1,000 leaves 8,000 from
    // 1982 on.
    double Q = Cents((ANum(*this, QStringLiteral("COST_TAX")) - r.LAND_VAL->AsFloat()) * K);
    if (SY >= 1982)
        Q = Q - Sec179;
    // 5.
    const bool reduced = election == QLatin1String("E");
    // The vehicle limits shrink with business use. At 80% A1 is 800, or 533.60 under E, and A2 is
    // 540, or 360 under E.
    const double A1 = Cents((reduced ? 667.0L : 1000.0L) * K);
    const double A2 = Cents((reduced ? 450.0L : 675.0L) * K);
    // 6.
    const bool used = !r.NEW_USED->AsBoolean();
    // The asset's own share is added to the company's used-property total. A new row, or one whose
    // fiscal year differs from _FiscalYr, has nothing to take out first.
    if (Inserting(*this)) {
        if (used && election != QLatin1String("N"))
            U += Q;
    } else if (ANum(*this, QStringLiteral("FISCALYR")) != _FiscalYr) {
        if (used && election != QLatin1String("N"))
            U += Q;
    } else {
        // Within the same year the earlier share is taken out before the present one goes in, or
        // the asset would count twice. From U 100,000, _Cost_Tax 20,000, _Sec179Tax 5,000 and a
        // new Q of 18,000 the total becomes 103,000.
        if (!_NEW_USED && !Same(_Itc_Option, "N")) {
            U -= _Cost_Tax;
            if (_Serv_Date.isValid() && _Serv_Date > QDate(1981, 12, 31))
                U += _Sec179Tax;
        }
        if (used && election != QLatin1String("N"))
            U += Q;
    }
    // 7.
    if (SY < 1983 || ITCAdjBasisEditEnabled) {
        // ADJUST_BAS goes with a credit entered by hand, so in this branch any other election
        // clears it.
        if (election != QLatin1String("O"))
            A(*this, QStringLiteral("ADJUST_BAS")).SetAsFloat(0);
    } else if (election == QLatin1String("O")) {
        // Reached for service from 1983 under O while ITCAdjBasisEditEnabled is still off, so the
        // notice does not come up once the field is open.
        Msg(QStringLiteral("You have selected to manually enter ITC. \rYou must also enter the amount to adjust the "
                           "Basis. \r\rThe ITC Adj Basis field will be unprotected."),
            MB_ICONINFORMATION);
    }
    // 8. No election (old data without one) is no credit, as "N" is.
    if (election == QLatin1String("N") || election.isEmpty() || lifeTax == 0) {
        // Basis goes back untouched and the checks further down are skipped, since there is no
        // credit to judge.
        Trace(kItcLog, QStringLiteral(" EXIT 1"));
        return true;
    }

    // BasisUpDate: the credit by year and election.
    bool ran = false;
    // With neither flag set the credit in ITC_TAKEN stays as entered and goes straight to the
    // checks; ran remembers which of the two happened.
    if (Compute || AutoAnswer) {
        ran = true;
        Trace(kItcLog, QStringLiteral(" -> BasisUpDate BEGIN"));
        // The brackets below are whole years, so the life is made an integer first. A life outside
        // the brackets gives no credit.
        const int L = int(RoundHalfEven(lifeTax));
        auto set = [&](long double v) { itcTaken.SetAsFloat(Cents(v)); };
        if (SY < 1983) {
            // Before 1981, election C gives a third of the rate for 3 and 4 years and two thirds
            // for 5 and 6. On Q of 9,000 that is 300 for L 3, 600 for L 5 and 900 for L 7.
            if (election == QLatin1String("C")) {
                if (SY < 1981) {
                    if (L == 3 || L == 4)
                        set(Q / 3.0L * 0.1L);
                    else if (L == 5 || L == 6)
                        set(Q / 3.0L * 0.2L);
                    else if (L >= 7 && L <= 99)
                        set(Q * 0.1L);
                    else
                        set(0);
                }
            } else if (L == 3) {
                set(Q * 0.06L);
            } else if (L >= 4 && L <= 99) {
                set(Q * 0.1L);
            } else {
                set(0);
            }
        } else if (SY <= 1985) {
            // Under H the full rate is paid for with basis: Q of 10,000 and a life of 5 give a
            // credit of 1,000 and a basis lower by 500.
            if (election == QLatin1String("H")) {
                if (L == 3 || (L >= 4 && L <= 99)) {
                    set(Q * (L == 3 ? 0.06L : 0.1L));
                    // The credit is read back from the field, so the half is taken of the amount
                    // as stored after rounding to cents.
                    Basis = Cents(Basis - itcTaken.AsFloat() * 0.5L);
                } else {
                    set(0);
                }
            } else if (election == QLatin1String("E")) {
                // Under E the rates are two points lower and Basis stays whole: 400 or 800 on Q of
                // 10,000.
                if (L == 3)
                    set(Q * 0.04L);
                else if (L >= 4 && L <= 99)
                    set(Q * 0.08L);
                else
                    set(0);
            }
        } else if (SY >= 1988 && election != QLatin1String("O") && election != QLatin1String("T")) {
            // The credit was repealed for property placed in service after 1987: only
            // property the user elected as transition property still carries one.
            set(0);
        } else if (election != QLatin1String("O")) {
            // Full rates apply through June 1987. For later service nothing is set here, and the
            // steps below decide the credit from what the field holds.
            if (SY == 1986 || (SY == 1987 && SM < 7)) {
                if (L == 3)
                    set(Q * 0.06L);
                else if (L >= 4 && L <= 99)
                    set(Q * 0.1L);
                else
                    set(0);
            }
            // C0 keeps the credit before the phase-down, because set() overwrites the field it is
            // read from.
            const double C0 = itcTaken.AsFloat();
            // T is the starting year of the fiscal year that contains 7/1/1987. A September year
            // end gives 1986, as that year runs from 10/1/1986 to 9/30/1987; a March or December
            // year end gives 1987.
            const int T = (FM != 12 && FM >= 7) ? 1986 : 1987;
            // Y is the fiscal year of service, numbered by its starting year as T is, so the two
            // can be compared.
            const int Y = (FM != 12 && (SM < FM || (SM == FM && SD <= FD))) ? SY - 1 : SY;
            // The year that contains 7/1/1987 loses 35% for n twelfths of the year; with n at 6 a
            // credit of 1,000 becomes 825. In later years a life of 5 or less gets nothing and a
            // longer one 6.5%, which is 650 on Q of 10,000. Earlier years keep the credit as it
            // stands.
            if (Y == T) {
                const long double n = FiscalMonthOf(12 - FM, 6);
                if (L <= 5) {
                    if (itcTaken.AsFloat() > 0)
                        set(C0 - C0 * n / 12.0L * 0.35L);
                } else {
                    set(Q * 0.1L - n / 12.0L * 0.35L * Q * 0.1L);
                }
            } else if (Y > T) {
                set(L <= 5 ? 0.0L : Q * 0.065L);
            }
            // In this branch the whole credit comes off the basis, after the phase-down, so that
            // only the credit really given is charged. CreditBasisReduction returns the same
            // amount when it is refused.
            Basis = Cents(Basis - itcTaken.AsFloat());
        }
        Trace(kItcLog, QStringLiteral(" -> BasisUpDate END"));
    }

    // The checks below are for a credit that was entered, or for one figured under AutoAnswer.
    // With Compute alone the new credit is returned here, as is a credit of 0.
    if (!((!ran || AutoAnswer) && itcTaken.AsFloat() != 0)) {
        Trace(kItcLog, QStringLiteral(" EXIT 2"));
        return true;
    }

    // A credit taken back whole: the other book of the credit (Tax or Amt) gets back what its
    // last basis update took for it; this book's basis is the caller's.
    auto giveBackOtherBook = [&]() {
        // The slots are module-wide and may hold another asset's cut, so the present ID is read
        // for the comparison.
        const QString id = AText(*this, QStringLiteral("ASSET_ID"));
        for (int o = 0; o < 2; ++o) {
            TItcBasisCut& cut = itcBasisCut[o];
            // The other book's basis is raised only while it still holds the value written with
            // the cut. A basis of 9,000 after a cut of 500 goes back to 9,500; one edited since
            // then is left alone.
            if (o != Book - 1 && cut.data == this && cut.cut != 0 && cut.assetID == id && r.BASIS_[o] &&
                r.BASIS_[o]->AsFloat() == cut.basisAfter)
                r.BASIS_[o]->SetAsFloat(Cents(cut.basisAfter + cut.cut));
            // Both slots are cleared, this book's too, so a second refusal cannot give the same
            // cut back again.
            cut = TItcBasisCut();
        }
    };
    // A refused credit is taken back whole: no credit, and the bases without the credit's reduction.
    auto refuse = [&]() {
        // The reduction is worked out from ITC_TAKEN and must be added back before the next line
        // sets that field to 0.
        Basis = Cents(Basis + CreditBasisReduction(election, SY, itcTaken.AsFloat()));
        itcTaken.SetAsFloat(0);
        // The restored basis also goes to the field, which matters for a caller that does not
        // write the basis itself.
        if (Book >= 1 && Book <= 6)
            r.BASIS_[Book - 1]->SetAsFloat(Basis);
        giveBackOtherBook();
        return false;
    };

    // 8.1 the year of disposal: the disposal falls in the fiscal year of service.
    if (dispDate.isValid() && FiscalYearOf(dispDate, FM, FD) == FiscalYearOf(serv, FM, FD)) {
        // Both dates are placed in fiscal years by the year end in force at service, so a disposal
        // in the next calendar year can still fall in the year of service.
        Msg(QStringLiteral("Investment Tax Credit not allowed in Year of Disposal"), MB_ICONINFORMATION);
        Trace(kItcLog, QStringLiteral(" EXIT 3"));
        return refuse();
    }
    // 8.2 vehicles.
    const QString listProp = AText(*this, QStringLiteral("LIST_PROP")).trimmed().toUpper();
    // The vehicle limits apply to list types A and T; other property goes on to the business-use
    // check.
    if (listProp == QLatin1String("A") || listProp == QLatin1String("T")) {
        auto cap = [&](double capAmount, const QString& text) {
            if (!AutoAnswer)
                Msg(text + Num(capAmount, "#,##00") + QStringLiteral(" Investment Tax Credit."), MB_ICONINFORMATION);
            // Under H the basis already carries half the old credit. A credit of 1,500 capped at
            // 1,000 gives back 750 and takes 500, so the basis rises by 250. This has to run
            // before the field gets the capped amount.
            if (election == QLatin1String("H"))
                Basis = Basis + Cents(itcTaken.AsFloat() / 2.0) - Cents(capAmount / 2.0);
            itcTaken.SetAsFloat(capAmount);
        };
        // The strict comparisons make unbroken spans: 6/19/1984 through 4/2/1985 uses A1, 4/3/1985
        // through 12/31/1985 uses A2, and from 1/1/1986 no credit is left. A credit at or below
        // its limit passes unchanged.
        if (serv > QDate(1984, 6, 18) && serv < QDate(1985, 4, 3) && itcTaken.AsFloat() > A1)
            cap(A1, QStringLiteral("An auto placed in service after 6/18/84 and before 4/3/85 is limited to $"));
        else if (serv > QDate(1985, 4, 2) && serv < QDate(1986, 1, 1) && itcTaken.AsFloat() > A2)
            cap(A2, QStringLiteral("An auto placed in service after 4/2/85 and before 1/1/86 is limited to $"));
        else if (serv > QDate(1985, 12, 31)) {
            if (!AutoAnswer)
                Msg(QStringLiteral("An auto placed in service after 12/31/85 is not allowed Investment Tax Credit."),
                    MB_ICONINFORMATION);
            // The basis is restored while ITC_TAKEN still holds the credit. Unlike refuse(), this
            // does not return: the election becomes N and the remaining checks run with a credit
            // of 0, so the caller can still receive true and the raised Basis.
            Basis = Cents(Basis + CreditBasisReduction(election, SY, itcTaken.AsFloat()));
            r.ITC_OPTION->SetAsString(QStringLiteral("N"));
            itcTaken.SetAsFloat(0);
            giveBackOtherBook();
        }
    }
    // 8.3 business use, for all property.
    if (Bus < 50 && election != QLatin1String("O")) {
        // The test reads business use alone, without investment use. Exactly 50% passes, and a
        // credit entered by hand under O is exempt.
        Msg(QStringLiteral("Business use percentage must be 50% or over  for ITC Credit."), MB_ICONINFORMATION);
        Trace(kItcLog, QStringLiteral(" EXIT 4"));
        return refuse();
    }
    // 8.4 used property.
    if (used) {
        const bool early = SY <= 1987;
        // The addend lets a total of exactly 125,000 or 150,000 pass in spite of floating-point
        // noise.
        const double limit = early ? 125000.001 : 150000.001;
        if (U > limit) {
            const QString y = Num(SY, "0");
            const QString amount = early ? QStringLiteral("$125,0000") : QStringLiteral("$150,0000");
            // Over the limit the credit is refused, except under O, where the user chose the
            // amount and gets a notice at most.
            if (election != QLatin1String("O")) {
                Msg(QStringLiteral("Total investment in used property for ") + y + QStringLiteral(" exceeds ") +
                        amount + QStringLiteral(" allowed for Investment Credit.\r\rUse Option <O> to take the credit "
                                                "on less than 100% of any asset") +
                        (early ? QStringLiteral(".") : QString()),
                    MB_ICONINFORMATION);
                Trace(kItcLog, QStringLiteral(" EXIT 5"));
                return refuse();
            }
            // AutoAnswer silences this notice, as it does the vehicle notices; the credit stays
            // either way.
            if (!AutoAnswer)
                Msg(QStringLiteral("Total investment in used property for ") + y +
                        (early ? QStringLiteral("\r") : QStringLiteral(" ")) + QStringLiteral("exceeds ") + amount +
                        QStringLiteral(" allowed for Investment Credit."),
                    MB_ICONINFORMATION);
        }
    }
    Trace(kItcLog, QStringLiteral(" END"));
    return true;
}

// ---------------------------------------------------------------- method and class rules

void TZelqData::CheckMethodRules(const QString& Method, int Book)
{
    if (!Editing(*this))
        return;
    const QString taxClass = AText(*this, QStringLiteral("TAX_CLASS"));
    // Books 1 and 2 are asked for separately, because each life below may be written only for a
    // book the company keeps.
    const bool keepsTax = Kept(*this, 1);
    const bool keepsAmt = Kept(*this, 2);
    // 1. class life
    long double D = 0;
    if (keepsTax) {
        // The warning changes nothing: the class life is still set and the method stays as
        // entered.
        auto warn200 = [&](const char* cls) {
            if (Same(Method, "200DB"))
                Msg(QStringLiteral("200% Declining Balance is not  allowed for ") + QLatin1String(cls) +
                        QStringLiteral(" property class.\rUse 150% Declining Balance or elect another method."),
                    MB_ICONWARNING);
        };
        // D is the life that goes with the tax class, and it stays 0 for a class not listed or
        // when the Tax book is not kept. It is used in step 4 for a life that is still 0.
        switch (TaxClassIndex(taxClass)) {
        case 1: case 15: D = 3; break;
        case 2: case 16: D = 5; break;
        case 3: D = 7; break;
        case 4: case 17: D = 10; break;
        case 5: D = 15; warn200("15M"); break;
        case 6: D = 20; warn200("20M"); break;
        case 18: case 19: D = 15; break;
        case 20: D = 18; break;
        case 21: D = 19; break;
        case 10: D = 50; break;
        // This class has a life of its own under the four listed methods alone; with another
        // method D is 0.
        case 24: D = OneOf(Method, {"30SFW", "30LZS", "50SFW", "50LZS"}) ? 3 : 0; break;
        default: D = 0; break;
        }
    }
    // 2. and 3. fixed lives of the low-income housing methods
    if (Same(Method, "LZLIP")) {
        // The method fixes this life, so a value already entered is replaced, unlike the defaults
        // of step 4.
        if (keepsTax)
            A(*this, QStringLiteral("LIFE_TAX")).SetAsFloat(5);
        // The Amt life is set while the asset is being added; on a later edit the stored life
        // stays.
        if (keepsAmt && Inserting(*this))
            A(*this, QStringLiteral("LIFE_AMT")).SetAsFloat(5);
    }
    if (keepsTax && Same(Method, "GOLIP"))
        A(*this, QStringLiteral("LIFE_TAX")).SetAsFloat(15);
    // 4. the book's life when still 0
    if (Book >= 1 && Book <= 6 && Kept(*this, Book) && (Book != 2 || Inserting(*this))) {
        // The life column is found by the book's suffix. Book 2 comes here just for a new asset,
        // the other kept books on an edit as well.
        tdb::Field& life = A(*this, QStringLiteral("LIFE_") + Sfx(Book));
        if (life.AsFloat() == 0) {
            // A company default that is not 0 wins over the class life: with D at 5 and D_LIFE_FIN
            // at 7, book 3 gets 7. Books 1 and 4 have no such default and take D.
            long double v = D;
            const char* def = Book == 2 ? "DEF_LIFE" : Book == 3 ? "D_LIFE_FIN" : Book == 5 ? "D_LIFE_ST"
                                                     : Book == 6 ? "D_LIFE_OT" : nullptr;
            if (def && CNum(*this, QLatin1String(def)) != 0)
                v = CNum(*this, QLatin1String(def));
            life.SetAsFloat(double(v));
        }
    }
    // 5. AMT type of MACRS personal property
    tdb::Field& amtType = A(*this, QStringLiteral("AMT_TYPE"));
    // MACRS classes other than RR, NR and RGB should have type PP. An NA is changed without
    // asking, while another type is the user's choice and is changed after a Yes.
    if (IsMacrsClass(taxClass) && !OneOf(taxClass, {"RR", "NR", "RGB"})) {
        if (Same(amtType.AsString(), "NA"))
            amtType.SetAsString(QStringLiteral("PP"));
        else if (!Same(amtType.AsString(), "PP") &&
                 Msg(QStringLiteral("The AMT Type for MACRS property is 'PP'.\r\rShould I make the change for you?"),
                     MB_YESNO | MB_ICONQUESTION) == IDYES)
            amtType.SetAsString(QStringLiteral("PP"));
    } else if (OneOf(taxClass, {"RR", "NR"}) && Same(amtType.AsString(), "NA")) {
        // MACRS real property is entered as the sample's buildings are, so that its Amt and Ace
        // books take their defaults; a type the user chose stays.
        amtType.SetAsString(QStringLiteral("PP"));
    }
    // 6. Ace defaults by the fiscal year of service
    if (!Same(amtType.AsString(), "NA") && CFlag(*this, QStringLiteral("OPT_BK_ACE"))) {
        const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
        int FM = 0, FD = 0;
        FiscalEnd(*this, serv, FM, FD);
        // A month of 0 would make no usable year end, so the calendar year is assumed.
        if (FM == 0)
            FM = 12;
        // The fiscal year of service, not the calendar year, picks the Ace type.
        const int FY = FiscalYearOf(serv, FM, FD);
        const QString mTax = AText(*this, QStringLiteral("METHOD_TAX")), mAmt = AText(*this, QStringLiteral("METHOD_AMT"));
        const QString cTax = AText(*this, QStringLiteral("CONVID_TAX")), cAmt = AText(*this, QStringLiteral("CONVID_AMT"));
        const double lTax = ANum(*this, QStringLiteral("LIFE_TAX")), lAmt = ANum(*this, QStringLiteral("LIFE_AMT"));
        // The first match wins, so the order matters: service in fiscal 1995 gives 2b(1) even when
        // the method is NONE. The arguments show which book the defaults come from. From 1994 they
        // are the Amt values, while 2b(2) mixes ADSSL with the Tax convention and the Amt life.
        if (serv.isValid() && FY >= 1994)
            SetAceDefaults(QStringLiteral("2b(1)"), mAmt, cAmt, lAmt);
        else if (serv.isValid() && FY >= 1990)
            SetAceDefaults(QStringLiteral("2b(2)"), QStringLiteral("ADSSL"), cTax, lAmt);
        else if (serv.isValid() && FY >= 1987 && IsMacrsClass(taxClass))
            SetAceDefaults(QStringLiteral("2b(3)"), mAmt, cTax, lAmt);
        else if (serv.isValid() && FY >= 1981 && FY <= 1986 && IsAcrsClass(taxClass))
            SetAceDefaults(QStringLiteral("2b(4)"), mTax,
                           OneOf(taxClass, {"03A", "05A", "10A", "LA"}) ? QStringLiteral("HY ") : QStringLiteral("MM "),
                           lTax);
        else if (Same(mTax, "NONE") || Same(mAmt, "NONE"))
            SetAceDefaults(QStringLiteral("2b(5)"), mTax, cTax, lTax);
        else if ((!serv.isValid() || serv.year() < 1981 || FY < 1990) && Same(taxClass, "P81"))
            SetAceDefaults(QStringLiteral("2b(6)"), mTax, cTax, lTax);
    }
}

void TZelqData::SetAceDefaults(const QString& AceType, const QString& Method, const QString& Convention, long double Life)
{
    // The option is tested again here, so the method does nothing when called directly for a
    // company without the Ace book.
    if (!Editing(*this) || !CFlag(*this, QStringLiteral("OPT_BK_ACE")))
        return;
    auto fill = [&](const char* column, const QString& value) {
        // A column is filled while it is blank, so what the user entered stays and a second call
        // changes nothing.
        tdb::Field& f = A(*this, QLatin1String(column));
        if (f.AsString().trimmed().isEmpty())
            f.SetAsString(value);
    };
    fill("ACE_TYPE", AceType);
    fill("METHOD_ACE", Method);
    fill("CONVID_ACE", Convention);
    tdb::Field& life = A(*this, QStringLiteral("LIFE_ACE"));
    // A life of 0 counts as not entered.
    if (life.AsFloat() == 0)
        life.SetAsFloat(double(Life));
}

void TZelqData::CheckAmtTypeRP()
{
    // An exception and not a notice, so the caller cannot go on with the type. A life of exactly
    // 19 passes.
    if (Editing(*this) && Same(AText(*this, QStringLiteral("AMT_TYPE")), "RP") &&
        ANum(*this, QStringLiteral("LIFE_TAX")) > 19)
        throw EBadAmtPeriod(QStringLiteral("AMT Type <RP> is not applicable for ACRS property with Recovery Period "
                                           "greater than 19 years.\r\rPlease Correct."));
}

void TZelqData::ShowAssetEntryMessage(int Code)
{
    QString text;
    // The codes are part of the callers' interface; CheckListedPropertyMethod uses 2 and 3. An
    // unknown code returns without a message box.
    switch (Code) {
    case 2: text = QStringLiteral("Macrs Listed Property used less than 51% for business. You must use ADSSL Method"); break;
    case 3:
        text = QStringLiteral("Acrs Listed Property used less than 51% for business. You must use Earnings & Profit "
                              "Life with ASL Method");
        break;
    case 4: text = QStringLiteral("Business Use Percentage + Investment Percentage EXCEEDS 100%"); break;
    case 5:
        text = QStringLiteral("All \"30%/50% Special Asset Depreciation Methods\" require business percentage of 51% "
                              "or more.Please change to a MACRS Method.");
        break;
    case 6:
        text = QStringLiteral("All \"50% Special Gulf Zone Asset Depreciation Methods\"\rrequire business percentage "
                              "of 80% or more.\rPlease change to a MACRS Method.");
        break;
    default: return;
    }
    Msg(text, MB_ICONERROR);
}

// ---------------------------------------------------------------- special-allowance windows

namespace {

// A window is open at both ends. One without an end date is still open today; one that
// reads the acquired date stands for property the law names by when it was acquired (the
// service date stands in when no acquired date is kept).
struct Window
{
    // Both days are outside the window: {12/31/2007, 1/1/2018} admits 1/1/2008 through 12/31/2017.
    QDate after, before;
    bool byAcquired = false;
    // Property the law names as acquired before a day (the acquired date, when one is kept).
    QDate acquiredBefore = {};
};

// Each value says how the NEW_USED box must stand. Required and SydRequired need it set and differ
// in their message, MustBeOff refuses it, and FirstWindowOnly needs it set when the date falls in
// the family's first window.
enum class NewRule { Required, MustBeOff, NotTested, FirstWindowOnly, SydRequired };

struct Family
{
    // The first code also serves as the family's identity: the 2025 rule looks for "40SDA" at the
    // front, so that entry must stay first.
    std::vector<const char*> methods;
    NewRule rule;
    std::vector<Window> windows;
    int lifeRule;            // 0 none, 25, 20, or 3 for "message 1 when below 3"
    // Null when the life rule applies to the entire family.
    const char* lifeExempt;  // a method of the family the life rule skips
    int windowMessage;       // 4, 6, 9 or 0 (no windows)
};

QString DateText(const QDate& d)
{
    return QString::number(d.month()) + QLatin1Char('/') + QString::number(d.day()) + QLatin1Char('/') +
           QString::number(d.year());
}

const std::vector<Family>& Families()
{
    using W = Window;
    // The check stops at the first family that holds the method, so a code belongs in one entry.
    // The order of windows matters for FirstWindowOnly, which treats index 0 in its own way.
    static const std::vector<Family> f = {
        {{"30SDA", "30S15", "30SSL", "30SFW", "30ASD"}, NewRule::Required, {W{{2001, 9, 10}, {2005, 1, 1}}}, 25, nullptr, 4},
        {{"30LIP"}, NewRule::Required, {W{{2001, 9, 10}, {2005, 1, 1}}}, 0, nullptr, 4},
        {{"30LZ", "30LZS", "30ALZ"}, NewRule::MustBeOff, {W{{2001, 9, 10}, {2007, 1, 1}}}, 25, "30LZS", 6},
        {{"30LZN", "30LZR"}, NewRule::NotTested, {W{{2001, 9, 10}, {2010, 1, 1}}}, 0, nullptr, 6},
        {{"LZLIP"}, NewRule::NotTested, {W{{2001, 9, 10}, {2007, 1, 1}}}, 0, nullptr, 6},
        // 40% again for property placed in service in 2025: acquired before 1/20/2025, or elected
        // for the first tax year ending after 1/19/2025 in place of 100%.
        {{"40SDA", "40S15", "40SSL", "40SFW", "40LIP", "40ASD"}, NewRule::Required, {W{{2017, 12, 31}, {2019, 1, 1}}, W{{2024, 12, 31}, {2026, 1, 1}}}, 0, nullptr, 4},
        {{"50SDA"}, NewRule::Required, {W{{2007, 12, 31}, {2010, 9, 9}}, W{{2011, 12, 31}, {2018, 1, 1}}}, 25, nullptr, 4},
        {{"50S15", "50SSL", "50SFW", "50ASD"}, NewRule::Required, {W{{2003, 5, 5}, {2005, 1, 1}}, W{{2007, 12, 31}, {2018, 1, 1}}}, 25, nullptr, 4},
        // 100% for good for property acquired after 1/19/2025.
        {{"100SD"}, NewRule::FirstWindowOnly, {W{{2010, 9, 8}, {2012, 1, 1}}, W{{2017, 9, 27}, {2023, 1, 1}}, W{{2025, 1, 19}, {}, true}}, 25, nullptr, 4},
        {{"50LIP"}, NewRule::Required, {W{{2003, 5, 5}, {2005, 1, 1}}, W{{2007, 12, 31}, {2024, 1, 1}}}, 0, nullptr, 4},
        {{"50LZ", "50LZS", "50ALZ"}, NewRule::MustBeOff, {W{{2003, 5, 5}, {2024, 1, 1}}}, 25, "50LZS", 6},
        {{"50LZN", "50LZR"}, NewRule::NotTested, {W{{2003, 5, 5}, {2024, 1, 1}}}, 0, nullptr, 6},
        {{"GOLIP"}, NewRule::Required, {W{{2005, 8, 27}, {2011, 1, 1}}}, 0, nullptr, 4},
        {{"50GO", "50GOS"}, NewRule::NotTested, {W{{2005, 8, 27}, {2011, 1, 1}}}, 20, "50GOS", 9},
        {{"50GON", "50GOR"}, NewRule::NotTested, {W{{2005, 8, 27}, {2011, 1, 1}}}, 0, nullptr, 9},
        {{"80SDA", "80S15", "80SSL"}, NewRule::Required, {W{{2022, 12, 31}, {2024, 1, 1}}}, 0, nullptr, 4},
        {{"60SDA", "60S15", "60SSL"}, NewRule::Required, {W{{2023, 12, 31}, {2025, 1, 1}}}, 0, nullptr, 4},
        // 20% for property acquired before 1/20/2025 and placed in service in 2026.
        {{"20SDA", "20S15", "20SSL"}, NewRule::Required, {W{{2025, 12, 31}, {2027, 1, 1}, false, {2025, 1, 20}}}, 0, nullptr, 4},
        {{"DB125", "DB150", "DB175", "DDB"}, NewRule::NotTested, {}, 3, nullptr, 0},
        {{"SYD"}, NewRule::SydRequired, {}, 3, nullptr, 0},
    };
    return f;
}

QString RateLabel(const QString& method)
{
    // The label opens a quotation mark and leaves it open; the message texts close it after the
    // words that follow.
    const QString q = QStringLiteral("\"");
    // The ranges are positions in the method code list, so moving codes there means changing them
    // here. A code outside the ranges is labelled 30%.
    const int slot = MethodCodeIndex(method);
    if (Same(method, "100SD"))
        return q + QStringLiteral("100%");
    if (slot >= 27 && slot <= 43)
        return q + QStringLiteral("50%");
    if (slot >= 21 && slot <= 26)
        return q + QStringLiteral("40%");
    if (slot >= 44 && slot <= 46)
        return q + QStringLiteral("80%");
    if (slot >= 47 && slot <= 49)
        return q + QStringLiteral("60%");
    if (slot >= 88 && slot <= 90)
        return q + QStringLiteral("20%");
    return q + QStringLiteral("30%");
}

// A tax year of the company: its first and last day.
struct TTaxYear
{
    // Both days belong to the year, unlike the bounds of a Window.
    QDate first, last;
};

// The company's tax year that holds a day: a short year when the day falls in one, else the
// twelve months that end on the fiscal-year end in force then (after a short year, from the
// day after it).
TTaxYear TaxYearHolding(TZelqData& d, const QDate& day)
{
    // Short years are tried first, because their dates override the regular twelve months.
    for (const char* n : {"", "2"}) {
        const QString x = QLatin1String(n);
        const QDate st = CDate(d, QStringLiteral("SHORTYRST") + x), en = CDate(d, QStringLiteral("SHORTYREN") + x);
        if (CFlag(d, QStringLiteral("SHORTYR") + x) && st.isValid() && en.isValid() && st <= day && day <= en)
            return {st, en};
    }
    int FM = 0, FD = 0;
    FiscalEnd(d, day, FM, FD);
    // An unusable month falls back to the calendar year; the dates built below need a month from 1
    // to 12.
    if (FM < 1 || FM > 12) {
        FM = 12;
        FD = 31;
    }
    // A year that ends on the last of a month ends on the last of that month every year.
    const bool monthEnd = FD >= QDate(2001, FM, 1).daysInMonth();
    // The month-end test uses 2001, a common year, so a year end of 2/28 counts as the end of
    // February and becomes 2/29 in 2024. Another day is cut to the month's length.
    auto endIn = [&](int year) {
        const QDate m(year, FM, 1);
        return monthEnd ? QDate(year, FM, m.daysInMonth()) : QDate(year, FM, std::min(FD, m.daysInMonth()));
    };
    // The year end of the day's own calendar year is tried first, then the next. With a 6/30 year
    // end, 8/10/2025 gives 6/30/2026 as the last day and 7/1/2025 as the first.
    QDate last = endIn(day.year());
    if (last < day)
        last = endIn(day.year() + 1);
    QDate first = endIn(last.year() - 1).addDays(1);
    for (const char* n : {"", "2"}) {
        const QDate en = CDate(d, QStringLiteral("SHORTYREN") + QLatin1String(n));
        // A short year that ended inside these twelve months moves the first day. With a 12/31
        // year end and a short year ended 3/31/2025, 8/1/2025 belongs to a year that starts on
        // 4/1/2025.
        if (CFlag(d, QStringLiteral("SHORTYR") + QLatin1String(n)) && en.isValid() && en >= first && en < day)
            first = en.addDays(1);
    }
    return {first, last};
}

// The first day the company's books know of: its fiscal year as set up (or before its short
// years), its short years, and the earliest service date of its assets.
QDate BooksBegin(TZelqData& d)
{
    QDate begin = CDate(d, QStringLiteral("FYR_START"));
    // Keeps the earliest valid day, so the sources below may come in any order and a missing date
    // is passed over.
    auto take = [&](const QDate& day) {
        if (day.isValid() && (!begin.isValid() || day < begin))
            begin = day;
    };
    if (CFlag(d, QStringLiteral("ACTIVE_SY")))
        take(CDate(d, QStringLiteral("ORIG_START")));
    for (const char* n : {"", "2"})
        if (CFlag(d, QStringLiteral("SHORTYR") + QLatin1String(n)))
            take(CDate(d, QStringLiteral("SHORTYRST") + QLatin1String(n)));
    // Dates up to 1/1/1900 are left out so that a placeholder date cannot pull the start back. The
    // query runs on each call.
    const QVariant first = d.absCompanyDB.ScalarValue(
        QStringLiteral("select min(SERV_DATE) from tblAssets where SERV_DATE is not null and SERV_DATE > '1900-01-01'"));
    // The first ten characters are the date part; an empty result parses to an invalid date, which
    // take() passes over.
    take(QDate::fromString(first.toString().left(10), Qt::ISODate));
    return begin;
}

// The 40% allowance of 2025. Property acquired before 1/20/2025 takes it when placed in
// service in calendar 2025 (the phase-down rate). Property acquired after 1/19/2025 takes it
// by the election of 40% in place of 100%, which the law allows for the company's first tax
// year ending after 1/19/2025 and which covers the whole of that tax year. The service date
// stands in for an acquired date that is not kept.
const QDate kPhaseDownAfter(2024, 12, 31), kPhaseDownBefore(2026, 1, 1), kElectionAcquiredAfter(2025, 1, 19);

TTaxYear FortyPercentElectionYear(TZelqData& d)
{
    // A company whose books begin after 1/20/2025 gets the tax year of its own first day. Others
    // get the year that holds 1/20/2025, such as 7/1/2024-6/30/2025 for a June year end.
    const QDate begin = BooksBegin(d);
    const QDate firstDay = kElectionAcquiredAfter.addDays(1);
    return TaxYearHolding(d, begin.isValid() && begin > firstDay ? begin : firstDay);
}

bool FortyPercentOf2025(TZelqData& d, const QDate& serv, const QDate& acquired)
{
    if (!serv.isValid())
        return false;
    // The acquired day decides which of the two rules applies, with 1/19/2025 itself still on the
    // earlier side.
    const QDate bought = acquired.isValid() ? acquired : serv;
    if (bought <= kElectionAcquiredAfter)
        return serv > kPhaseDownAfter && serv < kPhaseDownBefore;
    const TTaxYear e = FortyPercentElectionYear(d);
    // Service must lie in the election year and also after 1/19/2025. For the June year end above
    // that leaves 1/20/2025 through 6/30/2025.
    return serv > kElectionAcquiredAfter && serv >= e.first && serv <= e.last;
}

QString FortyPercentOf2025Text(TZelqData& d)
{
    const QString calendar = DateText(kPhaseDownAfter) + QStringLiteral(" and before ") + DateText(kPhaseDownBefore);
    const TTaxYear e = FortyPercentElectionYear(d);
    // When the election year is calendar 2025 both rules admit the same service dates, and one
    // range says it all. Otherwise both are shown, with each end moved a day because the text
    // reads "after" and "before".
    if (e.first == kPhaseDownAfter.addDays(1) && e.last == kPhaseDownBefore.addDays(-1))
        return calendar;
    return calendar + QStringLiteral(" and acquired before ") + DateText(kElectionAcquiredAfter.addDays(1)) +
           QStringLiteral("\rOR\rafter ") + DateText(e.first.addDays(-1)) + QStringLiteral(" and before ") +
           DateText(e.last.addDays(1)) + QStringLiteral(" and acquired after ") + DateText(kElectionAcquiredAfter);
}

} // namespace

bool TZelqData::CheckSpecialAllowanceDates(const QString& Method, long double Life, bool Quiet)
{
    if (!Editing(*this))
        return true;
    // message() is the way the result turns false before the last test. It does so under Quiet
    // too, where just the box is left out.
    bool result = true;
    const QString M = Method;
    const QString Q = QStringLiteral("\"");
    const QString CR = QStringLiteral("\r");
    const QString L = RateLabel(Method);
    // W carries the dates for the window messages and is empty for the others.
    auto message = [&](int kind, const QString& W) {
        QString t;
        switch (kind) {
        case 1: t = QStringLiteral("To use Declining Balance or Sum of Years Digits method life must be 3 years or more."); break;
        case 2: t = QStringLiteral("Sum of Years Digits assets must be ") + Q + QStringLiteral("NEW") + Q + QStringLiteral("."); break;
        case 3: t = QStringLiteral("To use ") + M + QStringLiteral(" Method the asset life must be 25 years or less."); break;
        case 4:
            t = QStringLiteral("Service Date for ") + M + QStringLiteral(" ") + L + QStringLiteral(" Special Depreciation") +
                Q + QStringLiteral(" Methods must be after ") + W + QStringLiteral(".");
            break;
        case 5:
            t = QStringLiteral("The ") + Q + QStringLiteral("NEW") + Q + QStringLiteral(" Condition check box must be set for ") +
                M + QStringLiteral(" ") + L + QStringLiteral(" Special Depreciation") + Q + QStringLiteral(" method.");
            break;
        case 6:
            t = QStringLiteral("Service Date for ") + M + QStringLiteral(" ") + CR + L +
                QStringLiteral(" Special Liberty Zone Depreciation Allowance") + Q + QStringLiteral(" method must be after ") +
                W + QStringLiteral(".");
            break;
        case 7:
            t = QStringLiteral("The condition for ") + M + QStringLiteral(" ") + CR + L +
                QStringLiteral(" Special Liberty Zone Depreciation Allowance") + Q + QStringLiteral(" method must be used.") +
                CR + CR + QStringLiteral("Please uncheck the ") + Q + QStringLiteral("NEW") + Q +
                QStringLiteral(" box or change method.");
            break;
        case 8: t = QStringLiteral("To use ") + M + QStringLiteral(" Method the asset life must be") + CR + QStringLiteral("20 years or less."); break;
        case 9:
            t = QStringLiteral("Service Date for ") + M + QStringLiteral(" ") + CR + L +
                QStringLiteral(" Special Gulf Zone Depreciation Allowance") + Q + QStringLiteral(" method") + CR +
                QStringLiteral("must be after ") + W + QStringLiteral(".");
            break;
        case 10: t = QStringLiteral("The asset life must be 100 years or less."); break;
        default: return;
        }
        if (!Quiet)
            ShowInfoMessage(t, true);
        result = false;
    };

    // Tested for every method, also one in no family, and the family rules still run after it, so
    // two messages can appear.
    if (Life > 100)
        message(10, QString());
    const bool isNew = A(*this, QStringLiteral("NEW_USED")).AsBoolean();
    const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
    const QDate acquired = ADate(*this, QStringLiteral("Acquired"));
    // One family at most is judged. Within it the tests run in the order new or used, window,
    // first window, life, and each of the first three ends the check when it fails.
    for (const Family& f : Families()) {
        bool member = false;
        for (const char* m : f.methods)
            member = member || Same(Method, m);
        if (!member)
            continue;
        if (f.rule == NewRule::Required && !isNew) {
            message(5, QString());
            break;
        }
        if (f.rule == NewRule::SydRequired && !isNew) {
            message(2, QString());
            break;
        }
        if (f.rule == NewRule::MustBeOff && isNew) {
            message(7, QString());
            break;
        }
        // The declining balance and SYD families have no dates to meet, just a life of at least 3
        // years.
        if (f.windows.empty()) {
            if (f.lifeRule == 3 && Life < 3)
                message(1, QString());
            break;
        }
        // The 40% family's 2025 window is the law's own: judged below.
        const bool forty = Same(QLatin1String(f.methods.front()), "40SDA");
        // Picks out the window that starts on 12/31/2024; the family's 2018 window starts earlier
        // and is tested like the others.
        auto of2025 = [&](const Window& w) { return forty && w.after >= kPhaseDownAfter; };
        // The index of the window the dates fall in, or -1. The number itself is needed afterwards
        // for FirstWindowOnly.
        int inside = -1;
        for (size_t i = 0; i < f.windows.size(); ++i) {
            const Window& w = f.windows[i];
            if (of2025(w)) {
                if (FortyPercentOf2025(*this, serv, acquired))
                    inside = int(i);
                continue;
            }
            // For the open-ended 100% window the acquired date counts: bought 1/10/2025 and placed
            // in service 3/1/2025 is outside, since 1/10 is not after 1/19/2025. The service date
            // must come after that day as well.
            const QDate d = w.byAcquired && acquired.isValid() ? acquired : serv;
            // A missing acquired date does not fail the acquiredBefore test, so the 20% family
            // then rests on the service date alone.
            if (d.isValid() && d > w.after && (!w.before.isValid() || d < w.before) &&
                (!w.byAcquired || (serv.isValid() && serv > w.after)) &&
                (!w.acquiredBefore.isValid() || !acquired.isValid() || acquired < w.acquiredBefore))
                inside = int(i);
        }
        if (inside < 0) {
            QString W;
            // The windows are spelled out from the table, so a change to a window also changes the
            // message.
            const QString joint = Same(Method, "100SD") ? QStringLiteral("; or after ")
                                                        : CR + QStringLiteral("OR") + CR + QStringLiteral("after ");
            for (size_t i = 0; i < f.windows.size(); ++i) {
                if (i > 0)
                    W += joint;
                const Window& w = f.windows[i];
                if (of2025(w)) {
                    W += FortyPercentOf2025Text(*this);
                    continue;
                }
                W += DateText(w.after);
                if (w.before.isValid())
                    W += QStringLiteral(" and before ") + DateText(w.before);
                if (w.byAcquired)
                    W += QStringLiteral(" and acquired after ") + DateText(w.after);
                if (w.acquiredBefore.isValid())
                    W += QStringLiteral(" and acquired before ") + DateText(w.acquiredBefore);
            }
            // A date outside every window is refused for 50SDA too: its allowance would not be allowed.
            message(f.windowMessage, W);
            break;
        }
        // In the first 100% window, 9/9/2010 through 12/31/2011, the property must be new. The
        // later windows take used property too, which is why this test waits until the window is
        // known.
        if (f.rule == NewRule::FirstWindowOnly && inside == 0 && !isNew) {
            message(5, QString());
            break;
        }
        // 30LZS, 50LZS and 50GOS share their family's dates and skip its life limit.
        const bool exempt = f.lifeExempt && Same(Method, f.lifeExempt);
        // A life equal to the limit passes.
        if (!exempt && f.lifeRule == 25 && Life > 25)
            message(3, QString());
        else if (!exempt && f.lifeRule == 20 && Life > 20)
            message(8, QString());
        break;
    }
    // 15- and 20-year property is recovered by 150% declining balance: each allowance family's
    // 200% code is for property of 10 years or less, and the family's 150% code is named.
    if (result) {
        // Runs when nothing was refused so far, so the user gets one message at a time. The
        // right-hand code is the one the message proposes.
        static const std::pair<const char*, const char*> db150[] = {
            {"30SDA", "30S15"}, {"40SDA", "40S15"}, {"50SDA", "50S15"},
            {"80SDA", "80S15"}, {"60SDA", "60S15"}, {"20SDA", "20S15"}};
        const QString cls = AText(*this, QStringLiteral("TAX_CLASS")).trimmed();
        // The class or the life is enough: 50SDA with a life of 15 is refused in favor of 50S15,
        // while a life of 10 passes unless the class is 15M or 20M.
        const bool fifteenOrTwenty = Same(cls, "15M") || Same(cls, "20M") || (Life >= 15 && Life <= 20);
        for (const auto& [db200, code150] : db150)
            if (fifteenOrTwenty && Same(Method, db200)) {
                if (!Quiet)
                    ShowInfoMessage(QStringLiteral("To use ") + M + QStringLiteral(" Method the asset life must be 10 years or less.") +
                                        CR + QStringLiteral("Use ") + QLatin1String(code150) +
                                        QStringLiteral(" for 15- and 20-year property."),
                                    true);
                result = false;
            }
    }
    return result;
}

bool TZelqData::CheckListedPropertyMethod()
{
    // An expensed asset, or a company without the Tax book, has no method to check here.
    if (!Editing(*this) || !Kept(*this, 1) || A(*this, QStringLiteral("EXPENSED")).AsBoolean())
        return true;
    const QString listed = AText(*this, QStringLiteral("LIST_PROP")).trimmed().toUpper();
    // Business use above 50% frees the method; exactly 50% does not, and investment use is not
    // counted.
    if (listed.isEmpty() || listed == QLatin1String("N") || ANum(*this, QStringLiteral("BUS_TAX")) > 50)
        return true;
    const QString taxClass = AText(*this, QStringLiteral("TAX_CLASS"));
    const QString method = AText(*this, QStringLiteral("METHOD_TAX"));
    // MACRS classes need ADSSL and ACRS classes ASL. Property in neither group passes.
    if (IsMacrsClass(taxClass) && !Same(method, "ADSSL")) {
        ShowAssetEntryMessage(2);
        return false;
    }
    if (IsAcrsClass(taxClass) && !Same(method, "ASL")) {
        ShowAssetEntryMessage(3);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- first-year additional

double TZelqData::CheckFirstYearAdditional(const QString& Method, int Book, long double Bus, long double Inv,
                                           long double Life, double Amount, double Cost)
{
    if (!Editing(*this))
        return Amount;
    if (Life >= 6) {
        // Cost 10,000 with 80% business and 10% investment use gives a limit of 10,000 * 0.9 * 0.2
        // = 1,800.
        const long double K = std::min((Bus + Inv) / 100.0L, 1.0L);
        const double Max = Cents(Cost * K * 0.2L);
        // Compared as rounded units, so a difference below a cent does not raise the question. The
        // question comes second in the condition and is asked when the amount is over the limit.
        if (RoundToCents(Amount).units > RoundToCents(Max).units &&
            Msg(QStringLiteral("First Year Additional is limited to 20% of Cost reduced by Business & Investment "
                               "Percentage.\rShould I change it for you?\r\rIf you answer No, the amount entered will "
                               "be used."),
                MB_YESNO | MB_ICONQUESTION) == IDYES) {
            // The amount changes first, because the basis update below is passed the new value.
            Amount = Max;
            UpDateBasis(Method, Book, true, Bus, Inv, Cost, Amount, false);
        }
    } else if (Amount != 0) {
        Msg(QStringLiteral("First Year Additional is not allowed for Assets with a Life less than 6 years."),
            MB_ICONWARNING);
        // Not allowed means not kept: the amount goes and the basis is figured without it.
        Amount = 0;
        UpDateBasis(Method, Book, true, Bus, Inv, Cost, 0, false);
    }
    // The amount to keep: the limit after a Yes, 0 for a life under 6 years, otherwise the amount
    // as given.
    return Amount;
}
