// The Section 179 entry checks: the year's totals against the law's limits, the
// vehicle caps and the current-year rules.
#include "engine/uVerifyAssetDataEntry.h"

#include "app/uConstants.h"
#include "engine/uCalcAutoLimits.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uCalcTruckLimits.h"
#include "engine/uSection179Tables.h"
#include "store/uAssetFields.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <algorithm>
#include <cmath>

using namespace entry;

// Decides whether a Section 179 amount entered on the asset being edited may stand.
// CheckSection179Limits fills one TSec179Check from the asset and company rows, works the row into
// the year's totals, then tests dollar limits, vehicle caps and current-year rules in that order.
// CheckSection179YearLimit receives the same record up to three times, and its first call loads
// the limit and makes the zone adjustments that the later calls and the caller's own threshold
// test rely on. The two answer in opposite senses: true from CheckSection179Limits lets the amount
// stand, true from CheckSection179YearLimit means a limit was exceeded and the message
// acknowledged.
struct TZelqData::TSec179Check
{
    int Book = 1;
    double Sec179 = 0, Cost = 0;
    long double Bus = 0, Inv = 0, Life = 0, OldBus = 0;
    QString Method;
    // Y picks the dollar limit, FY the company totals and the phase-out threshold. With a June
    // year end, service in February 2005 gives Y 2005 and FY 2004; in February 2009 both are 2008.
    int Y = 0, FY = 0;
    bool early = false;
    // S and C are the year's Section 179 and cost totals, T the phase-out threshold, L the dollar
    // limit; PLZ and PGO collect the cost of LZ and GO method assets.
    long double S = 0, C = 0, T = 0, L = 0, PLZ = 0, PGO = 0;
    bool sawLZ = false, sawGO = false, zoneDone = false, limitLoaded = false;
};

namespace {

QString Amt(long double v) { return FormatFloat(QStringLiteral("#,##00"), double(v)); }
// Whole cents, so that binary fractions in the sums cannot tip a comparison.
std::int64_t CentsOf(long double v) { return RoundToCents(double(v)).units; }

} // namespace

// Method and life come from the caller, but the service date and tax class are read from the
// current asset row.
bool TZelqData::QualifiesForSection179(const QString& Method, long double Life)
{
    const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
    int FM = 0, FD = 0;
    FiscalEnd(*this, serv, FM, FD);
    const bool early = EarlyInYear(serv, FM, FD);
    const int SY = serv.isValid() ? serv.year() : 0;
    const int FY = early ? SY - 1 : SY;
    const int Y = serv.isValid() && serv >= QDate(2008, 1, 1) ? FY : SY;
    // Property of fiscal 1981 or earlier qualifies whatever its method. An invalid service date
    // gives year 0 and ends here too.
    if (Y <= 1981 || (Y == 1982 && early))
        return true;
    if (OneOf(Method, {"200DB", "150DB", "GDSSL", "RGB",   "ADSDB", "30SDA", "30S15", "30SSL", "30LZ",
                       "30ASD", "30ALZ", "40SDA", "40S15", "40SSL", "40ASD", "50SDA", "100SD", "50S15",
                       "50SSL", "50LZ",  "50ASD", "50ALZ", "50GO",  "80SDA", "80S15", "80SSL", "PRE",
                       "SL",    "DB125", "DB150", "DB175", "DDB",   "NONE",  "20SDA", "20S15", "20SSL"}))
        return true;
    // A life of 39 qualifies, 40 does not.
    if (Same(Method, "ADSSL"))
        return Life < 40;
    if (Same(Method, "ASL")) {
        const int k = TaxClassIndex(AText(*this, QStringLiteral("TAX_CLASS")));
        // A life of 35 qualifies and 36 does not; three class indexes are excluded at any life.
        return Life < 36 && k != 18 && k != 20 && k != 21;
    }
    // Any other method, an empty one included, keeps the row out of the totals in
    // CheckSection179Limits.
    return false;
}

// Mode 1 tests the total against the limit, mode 2 whether the phase-out leaves nothing, mode 3
// whether the total fits what is left. Mode 1 must come first, because the later modes assume that
// S is within L.
bool TZelqData::CheckSection179YearLimit(TSec179Check& w, int Mode)
{
    const QString CR = QStringLiteral("\r");
    // Loaded once only: the zone step below adds to L, and a second load would lose that addition.
    if (!w.limitLoaded) {
        w.L = Section179Limit(w.Y);
        w.limitLoaded = true;
    }
    const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
    // Covers service from 11 September 2001 to 31 December 2009. The flag keeps a later mode from
    // halving PLZ or raising T and L a second time.
    if (!w.zoneDone && w.S > 0 && serv > QDate(2001, 9, 10) && serv < QDate(2010, 1, 1)) {
        w.zoneDone = true;
        const double fiscalYr = ANum(*this, QStringLiteral("FISCALYR"));
        const QString ownID = AText(*this, QStringLiteral("ASSET_ID"));
        bool metOwn = false;
        // The flags record that a zone method occurs at all; the cost is added only if the method
        // also qualifies.
        auto count = [&](const QString& method, double cost) {
            if (OneOf(method, {"30LZ", "50LZ"})) {
                w.sawLZ = true;
                if (QualifiesForSection179(method, w.Life))
                    w.PLZ += cost;
            } else if (OneOf(method, {"50GO", "50GOS"})) {
                w.sawGO = true;
                if (QualifiesForSection179(method, w.Life))
                    w.PGO += cost;
            }
        };
        {
            // The inner block ends the walk, which puts the lookup table's index and open state
            // back before the row's own fields are read.
            TFiscalYearWalk walk(*this, fiscalYr, false);
            tdb::Table& lk = walk.Table();
            // Rows come in service-date order from the start of the year, so the first row of
            // another fiscal year ends the count.
            while (!lk.Eof() && lk.FieldByName(QStringLiteral("FiscalYr")).AsFloat() == fiscalYr) {
                count(lk.FieldByName(QStringLiteral("Method_Tax")).AsString().trimmed(),
                      lk.FieldByName(QStringLiteral("Cost_Tax")).AsFloat());
                if (lk.FieldByName(QStringLiteral("Asset_Id")).AsString().compare(ownID, Qt::CaseInsensitive) == 0)
                    metOwn = true;
                lk.Next();
            }
        }
        // A row not yet in the lookup table, such as a new one, is counted from the fields being
        // edited; one already met must not count twice.
        if (!metOwn)
            count(AText(*this, QStringLiteral("METHOD_TAX")).trimmed(), ANum(*this, QStringLiteral("COST_TAX")));
        // The limit rises only when this row itself uses a zone method, by the cost total up to
        // 100,000 if a GO method was seen, otherwise up to 35,000. With LZ only, a total of 20,000
        // adds 20,000 and one of 60,000 adds 35,000.
        if (OneOf(w.Method, {"30LZ", "50LZ", "50GO", "50GOS"})) {
            if (w.sawGO)
                w.L += w.C <= 100000.009L ? w.C : std::min(w.C, 100000.0L);
            else if (w.sawLZ)
                w.L += w.C <= 35000.009L ? w.C : std::min(w.C, 35000.0L);
        }
        // Must run before T is raised below. With T 400,000, C 500,000 and PLZ 80,000, PLZ becomes
        // 40,000; with C at or under T it becomes 0.
        if (w.sawLZ)
            w.PLZ = w.T >= w.C ? 0 : w.PLZ / 2;
        if (w.sawGO) {
            // The higher threshold stays in the record, so the caller's comparison of T with C
            // after mode 1 uses it as well.
            w.T = Cents(w.T + 600000);
            if (w.T > w.C)
                w.PGO = 0;
        }
    }
    // A year without a positive limit is not tested in any mode.
    if (w.L <= 0)
        return false;
    const long double E = Cents(w.C - w.PLZ - w.PGO);
    const QString y = QString::number(w.Y);
    QString text;
    if (Mode == 1) {
        if (w.S > w.L)
            text = QStringLiteral("Total Section 179 for ") + y + QStringLiteral(" Exceeds $") + Amt(w.L) + CR +
                   QStringLiteral("The Current Total (with this record) is $") + Amt(w.S) + CR + CR +
                   QStringLiteral("Please Correct.");
    } else if (Mode == 2) {
        // Eligible cost beyond threshold plus limit uses up the whole deduction: with T 400,000
        // and L 100,000, an E of 510,000 is over 500,000.
        if (CentsOf(E) > CentsOf(w.T + w.L))
            text = QStringLiteral("Section 179 Deduction not Allowed!") + CR +
                   QStringLiteral("Total Section 179 Eligible Property for ") + y + QStringLiteral(" Exceeds $") +
                   Amt(Cents(std::trunc(w.T) + w.L)) + CR + QStringLiteral("The Current Total (with this record) is $") +
                   Amt(E) + CR + CR + CR + QStringLiteral("Please Edit records with Section 179 amounts.");
    } else {
        // The limit shrinks by each dollar of eligible cost over the threshold: T 400,000, L
        // 100,000 and E 430,000 leave 70,000, so a total of 80,000 is reported. The second figure,
        // with the cents of T dropped, serves only the message text.
        const long double a = Cents(w.T + w.L - E);
        const long double a2 = Cents(std::trunc(w.T) + w.L - E);
        if (CentsOf(w.S) > CentsOf(a))
            text = QStringLiteral("Total Section 179 Allowed for ") + y + QStringLiteral(" is $") + Amt(a2) + CR +
                   QStringLiteral("The Current Total (with this record) is $") + Amt(w.S) + CR + CR +
                   QStringLiteral("Please Edit records with Section 179 amounts.") + CR +
                   QStringLiteral("Total Section 179 may not exceed $") + Amt(a2) + CR + CR;
    }
    if (text.isEmpty())
        return false;
    return Msg(text, MB_ICONWARNING) == IDOK;
}

bool TZelqData::CheckSection179Limits(int Book, double Sec179, double Cost)
{
    // Outside an edit, or for a book outside 1 to 6, nothing is tested and the amount stands. This
    // also keeps the index into oldBus within its six entries.
    if (!Editing(*this) || Book < 1 || Book > 6)
        return true;
    const QString CR = QStringLiteral("\r");
    const QString id = AText(*this, QStringLiteral("ASSET_ID"));
    TSec179Check w;
    w.Book = Book;
    w.Sec179 = Sec179;
    w.Cost = Cost;
    const QString x = Sfx(Book);
    w.Bus = ANum(*this, QStringLiteral("BUS_") + x);
    w.Inv = ANum(*this, QStringLiteral("INV_") + x);
    w.Method = AText(*this, QStringLiteral("METHOD_") + x).trimmed();
    w.Life = ANum(*this, QStringLiteral("LIFE_") + x);
    const double oldBus[6] = {_Bus_Tax, _Bus_Amt, _BUS_FIN, _BUS_ACE, _BUS_ST, _BUS_OT};
    w.OldBus = oldBus[Book - 1];

    // 2. dates
    const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
    int FM = 0, FD = 0;
    FiscalEnd(*this, serv, FM, FD);
    // Bad dates and a missing fiscal month are reported but do not stop the checks; an invalid
    // service date goes on as year 0.
    if (!serv.isValid())
        Msg(QStringLiteral("Invalid Service Date.  Asset Id: ") + id, MB_ICONERROR);
    if (FM == 0)
        Msg(QStringLiteral("Invalid Fiscal Month."), MB_ICONERROR);
    tdb::Field& disp = A(*this, QStringLiteral("DISP_DATE"));
    const QDate dispDate = ADate(*this, QStringLiteral("DISP_DATE"));
    // An empty disposal date is normal and passes silently; only a filled field that yields no
    // valid date is reported.
    if (!disp.IsNull() && !disp.AsDate().isValid())
        Msg(QStringLiteral("Invalid Disposal Date.  Asset Id: ") + id, MB_ICONERROR);
    const int SY = serv.isValid() ? serv.year() : 0;
    w.early = EarlyInYear(serv, FM, FD);
    w.FY = w.early ? SY - 1 : SY;
    w.Y = serv.isValid() && serv >= QDate(2008, 1, 1) ? w.FY : SY;

    // 3. the year's totals
    if (int(std::lround(CNum(*this, QStringLiteral("YEAR1")))) == w.FY) {
        w.S = CNum(*this, QStringLiteral("SEC179TOT1"));
        w.C = CNum(*this, QStringLiteral("COSTTOTAL1"));
    } else if (int(std::lround(CNum(*this, QStringLiteral("YEAR2")))) == w.FY) {
        w.S = CNum(*this, QStringLiteral("SEC179TOT2"));
        w.C = CNum(*this, QStringLiteral("COSTTOTAL2"));
    }
    // 4.
    w.T = Section179PhaseOutThreshold(w.FY);
    // 5. the row enters the totals
    const double fiscalYr = ANum(*this, QStringLiteral("FISCALYR"));
    if (QualifiesForSection179(w.Method, w.Life)) {
        // An edit within the same fiscal year swaps the old amounts for the new: a total of 90,000
        // with 20,000 replaced by 35,000 becomes 105,000. A new row, or one moved to another year,
        // has nothing to take out and is just added.
        if (!Inserting(*this) && fiscalYr == _FiscalYr) {
            w.S = w.S - _Sec179Tax + Sec179;
            w.C = w.C - _Cost_Tax + Cost;
        } else {
            w.S += Sec179;
            w.C += Cost;
        }
    }
    // 6. dollar limits
    const bool ownAmountRefused = Sec179 > 0;
    if (w.S > 0) {
        if (fiscalYr > 1992) {
            if (CheckSection179YearLimit(w, 1))
                return false;
            // Read after mode 1, which may have raised T. Mode 3 runs only if mode 2 reported
            // nothing.
            if (w.T < w.C) {
                if (CheckSection179YearLimit(w, 2) || CheckSection179YearLimit(w, 3))
                    return !ownAmountRefused;
            }
        } else if (w.Y >= 1987) {
            const QString y = QString::number(w.Y);
            if (w.S > 10000.001L) {
                Msg(QStringLiteral("Total Section 179 for ") + y + QStringLiteral(" Exceeds $10000.") + CR +
                        QStringLiteral("The Current Total (with this record) is $") + CR + Amt(w.S) + CR + CR +
                        QStringLiteral("Please Correct."),
                    MB_ICONINFORMATION);
                return false;
            }
            // Stays 0 when neither cost test fires, so control goes on to the vehicle caps.
            int answer = 0;
            if (w.C > 210000.001L) {
                answer = Msg(QStringLiteral("Section 179 Deduction is not Allowed !") + CR +
                                 QStringLiteral("Total Section 179 Eligible Property for ") + y +
                                 QStringLiteral(" Exceeds $210000.") + CR +
                                 QStringLiteral("The Current Total (with this record) is $") + CR + Amt(w.C) + CR + CR +
                                 QStringLiteral("Please Edit records with Section 179 amounts."),
                             MB_ICONINFORMATION);
            } else if (w.C > 200000.001L && w.S > 210000.001L - w.C) {
                // Between 200,000 and 210,000 of cost the 10,000 limit falls dollar for dollar: a
                // cost total of 204,000 leaves 6,000.
                const QString a = Amt(210000.0L - w.C);
                answer = Msg(QStringLiteral("Total Section 179 Allowed for ") + y + QStringLiteral(" is $") + a + CR +
                                 QStringLiteral("The Current Total (with this record) is $") + Amt(w.S) + CR + CR +
                                 QStringLiteral("Please Edit records with Section 179 amounts.") + CR +
                                 QStringLiteral("Total Section 179 may not exceed $") + a,
                             MB_ICONINFORMATION);
            }
            if (answer == IDOK)
                return !ownAmountRefused;
        } else if (w.S > 5000.001L) {
            // Before 1987 the cap is a flat 5,000, with no reduction for the cost total.
            if (Msg(QStringLiteral("Total Section 179 for ") + QString::number(w.Y) + QStringLiteral(" Exceeds $5000") +
                        CR + QStringLiteral("The Current Total (with this record) is $") + Amt(w.S) + CR + CR +
                        QStringLiteral("Please Correct."),
                    MB_ICONINFORMATION) == IDOK)
                return !ownAmountRefused;
        }
    }
    // 7. vehicle caps
    const QString listProp = AText(*this, QStringLiteral("LIST_PROP")).trimmed().toUpper();
    // Stands ahead of the zero-amount exit, so the vehicle checks also run when nothing is
    // claimed.
    if (listProp == QLatin1String("A") || listProp == QLatin1String("T")) {
        TDataSetRowsGuard rows(&absTblAssets, &Client(*this));
        const bool ok = listProp == QLatin1String("A") ? CheckAutoSection179Limit(Sec179, w.Bus, w.Inv)
                                                       : CheckTruckSection179Limit(Sec179, w.Bus, w.Inv);
        if (!ok)
            return false;
    }
    // 8.
    if (Sec179 == 0)
        return true;
    // 9. current-year rules
    const int year2 = int(std::lround(CNum(*this, QStringLiteral("YEAR2"))));
    // Before 2008 an early date keeps its calendar year in Y, hence the second test: with YEAR2
    // 2005 and a June year end, September 2005 is current but March 2005 belongs to fiscal 2004.
    if (w.Y > year2 || (w.Y == year2 && !w.early)) {
        if (w.Y <= 1981 || (w.Y == 1982 && w.early)) {
            Msg(QStringLiteral("Section 179 Deduction not allowed.") + CR +
                    QStringLiteral("Property must be placed in service after fiscal 1981"),
                MB_ICONINFORMATION);
            return false;
        }
        // The disposal falls in the fiscal year of service.
        if (dispDate.isValid() && FiscalYearOf(dispDate, FM, FD) == w.FY) {
            Msg(QStringLiteral("Section 179 amounts not allowed in Year of Disposal"), MB_ICONINFORMATION);
            return false;
        }
        // Exactly 50% is refused too.
        if (w.Bus <= 50) {
            if (Msg(QStringLiteral("Business use percentage must be over 50% for Section 179 Deductions."),
                    MB_ICONINFORMATION) == IDOK) {
                const QString taxClass = AText(*this, QStringLiteral("TAX_CLASS"));
                // Only N counts as not listed, so an empty value gets the method advice as well.
                // The advice does not alter the refusal that follows.
                if (listProp != QLatin1String("N")) {
                    if (IsMacrsClass(taxClass)) {
                        if (!Same(w.Method, "ADSSL"))
                            Msg(QStringLiteral("Macrs Listed Property used less than 51% for business must use ADSSL "
                                               "Method."),
                                MB_ICONINFORMATION);
                    } else if (IsAcrsClass(taxClass) && !Same(w.Method, "ASL")) {
                        Msg(QStringLiteral("Acrs Listed Property used less than 51% for business must use Earnings & "
                                           "Profit Life with ASL Method"),
                            MB_ICONINFORMATION);
                    }
                }
                return false;
            }
        }
        // A cost of 12,000 at 60% allows 7,200.00; 7,200.01 is refused.
        const double M = Cents(Cost * w.Bus / 100.0L);
        if (RoundToCents(Sec179).units > RoundToCents(M).units) {
            Msg(QStringLiteral("Section 179 Deduction may NOT exceed Cost x Business use Percentage = $") +
                    FormatFloat(QStringLiteral("#,##00.00"), M),
                MB_ICONINFORMATION);
            return false;
        }
        return true;
    }
    // 10. earlier-year property: recapture notice
    const QDate last = CDate(*this, QStringLiteral("CALCYRLAST"));
    const int lastYear = last.isValid() ? last.year() : 0;
    // Needs a saved row whose business use fell from above 50% to 50% or less, last calculated in
    // its service year, or one calendar year later for an early date. It only informs; the amount
    // still stands.
    if (listProp != QLatin1String("N") && !Inserting(*this) && w.Bus <= 50 && w.OldBus > 50 &&
        (lastYear == w.Y || (lastYear == w.Y + 1 && w.early)))
        Msg(QStringLiteral("Business Use Percentage was ") + QString::number(double(w.OldBus)) +
                QStringLiteral("%. It is now ") + QString::number(double(w.Bus)) + QStringLiteral("%.") + CR +
                QStringLiteral("Section 179 Deduction & Depreciation must be recaptured."),
            MB_ICONINFORMATION);
    return true;
}
