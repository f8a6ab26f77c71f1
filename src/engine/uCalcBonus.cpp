/*
 * Works out the first-year special allowance of one asset at a rate set by the routine called. The
 * 20, 40, 50, 60 and 80 percent routines and the Gulf zone one each pass a fixed rule record to a
 * shared calculation. The 30 and 100 percent routines carry their own rules, and code 100SD is
 * routed from the 50 percent routine to the 100 percent one. Vehicle caps depend on the service
 * date of the current row, so that row must be the asset whose basis is passed in.
 */
#include "engine/uCalcBonus.h"

#include "engine/uCalcAutoLimits.h"

namespace {

TDateValue D(int y, int m, int d) { return DateToValue(QDate(y, m, d)); }

// A code is in a list when code + "," occurs in it, or, for a list that
// begins with a comma, when the comma-framed code does.
bool InBonusList(const QString& list, const QString& code)
{
    // Framing both sides makes the match exact: "50S" is not found in ",50SDA,50S15," because
    // ",50S," does not occur there. An empty code looks for ",," and is not found either.
    if (list.startsWith(QLatin1Char(',')))
        return list.contains(QLatin1Char(',') + code + QLatin1Char(','));
    return list.contains(code + QLatin1Char(','));
}

int YearOf(TDateValue v)
{
    int y = 0, m = 0, d = 0;
    SplitDateValue(v, y, m, d);
    return y;
}

// The rules by which one allowance family differs from the next. The extras are functions, not
// amounts, because they change with the service date.
struct Member
{
    double rate;
    const char* list;
    double (*autoExtra)(TDateValue serv, double A, const QString& book);
    double (*truckExtra)(TDateValue serv, double A, const QString& book);
    bool zoneMode0;  // Mode 0 takes the smaller of P and K (no limit added)
};

// Both bounds are exclusive, so the extra applies to service dates from January 1 through December
// 31, 2023. Outside that span it is zero, and a vehicle's Mode 0 result cannot exceed the plain
// first-year limit.
double Extra80(TDateValue s) { return (s > D(2022, 12, 31) && s < D(2024, 1, 1)) ? 8000 : 0; }
double Extra60(TDateValue s) { return (s > D(2023, 12, 31) && s < D(2025, 1, 1)) ? 8000 : 0; }
// 20% for property acquired before 1/20/2025 and placed in service in 2026: the first-year
// limit rises by 8,000 (Rev. Proc. 2026-15: 12,300 without, 20,300 with the allowance).
double Extra20(TDateValue s) { return (s > D(2025, 12, 31) && s < D(2027, 1, 1)) ? 8000 : 0; }

// Takes the rate times the basis, then narrows it only for a listed vehicle whose method code is
// in the family's list. P stays unrounded for the comparisons, while A is the same amount in
// cents.
double Model(const Member& m, bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
             std::uint8_t Mode, TDateValue DisposalDate, int FiscalYear, double Sec179Amount,
             const QString& ListProp, double Basis)
{
    // This test comes before Mode is looked at, so an asset disposed of in the fiscal year gets
    // zero in all modes.
    if (CheckDisposal && YearOf(DisposalDate) == FiscalYear)
        return 0;
    const QString lp = TidyCode(ListProp);
    const long double P = m.rate * Basis;
    const double A = Cents(P);
    // Only listed property (autos, trucks) is limited.
    const bool isAuto = SameCode(lp, "A"), isTruck = SameCode(lp, "T");
    if (!isAuto && !isTruck)
        return A;
    const QString code = TidyCode(MethodCode);
    const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);

    const auto limited = [&](bool truck) -> double {
        const double K = truck ? m.truckExtra(serv, A, Book) : m.autoExtra(serv, A, Book);
        const double L =
            VehicleLimit(1, VehicleLimitYear(serv), truck ? QStringLiteral("TRUCK") : QStringLiteral("AUTO"), serv);
        double s179 = Sec179Amount;
        // Only one fifth of the Section 179 amount counts against this year: 10,000 becomes 2,000.
        if (FiveYear)
            s179 = Cents(s179 / 5.0);
        const double C = std::min(A, K);
        if (Mode == 2 && !m.zoneMode0)
            return A;
        // The amount passed on is already reduced to one fifth where FiveYear applies, so the
        // callee must not divide it again.
        if (Mode == 1 && !m.zoneMode0)
            return VehicleAllowanceTaken(A, K, s179, truck, Book, serv);
        // Only the zone family gets here: its allowance is held to the extra amount alone, with
        // neither the first-year limit nor Section 179 entering.
        if (Mode == 1)
            return C;
        // The cap is the limit plus the extra. With K 8,000, L 3,000 and P 15,000, X is 11,000,
        // and a Section 179 part of 2,000 then leaves 9,000.
        long double X = (K + L < P) ? K + L : P;
        if (m.zoneMode0)
            X = std::min<long double>(P, K);
        // Once Section 179 exceeds the limit, only the excess reduces the allowance, which is then
        // held to K. With C 8,000, L 3,000 and Section 179 of 5,000, the result is 6,000.
        const double R = L >= s179 ? Cents(X - s179) : Cents(C - (s179 - L));
        // A Section 179 part larger than the capped allowance gives zero, not a negative
        // deduction.
        return R > 0 ? R : 0;
    };

    if (InBonusList(QString::fromLatin1(m.list), code))
        return limited(isTruck);
    return A;
}

// These adapters give the date-only functions the signature that the rule record's pointers
// require.
double Auto40(TDateValue s, double, const QString&) { return BonusAutoExtra40(s); }
double Truck40(TDateValue s, double, const QString&) { return BonusTruckExtra40(s); }
double Auto80(TDateValue s, double, const QString&) { return Extra80(s); }
double Auto60(TDateValue s, double, const QString&) { return Extra60(s); }
double Auto20(TDateValue s, double, const QString&) { return Extra20(s); }

} // namespace

// For property placed in service after 2007 the first-year limit of a vehicle that takes
// the special allowance rises by 8,000 (section 168(k)(2)(F)(i)); it still does for 2024
// (Rev. Proc. 2024-13: 12,400 without, 20,400 with the allowance) and for 2025
// (Rev. Proc. 2025-16: 12,200 and 20,200).
double BonusAutoExtra40(TDateValue s)
{
    return s <= D(2007, 12, 31) ? 7650 : 8000;
}

// The tests run from the earliest date up, so each return covers only what the previous one left.
// Trucks get no extra for 2005 through 2007, while cars keep 7,650 in those years.
double BonusTruckExtra40(TDateValue s)
{
    if (s <= D(2004, 12, 31)) return 7650;
    if (s <= D(2007, 12, 31)) return 0;
    return 8000;
}

// Kept apart from the shared calculation because its extra follows other dates and depends on the
// book. For vehicles, any Mode other than 0 returns the full 30 percent.
double Bonus30(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis)
{
    if (CheckDisposal && YearOf(DisposalDate) == FiscalYear)
        return 0;
    const QString lp = TidyCode(ListProp);
    const QString code = TidyCode(MethodCode);
    const bool fin = Book.trimmed().compare(QLatin1String("FIN"), Qt::CaseInsensitive) == 0;
    const long double P = 0.30L * Basis;
    const double A = Cents(P);
    const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
    const auto extra = [&](bool truck) -> double {
        // For the FIN book the extra equals the allowance itself, so the cap below does not bind.
        if (fin) return A;
        if (serv <= D(2001, 9, 11)) return 0;
        // Must precede the 7,650 return, which would otherwise also cover trucks of these three
        // years.
        if (truck && serv >= D(2005, 1, 1) && serv <= D(2007, 12, 31)) return 0;
        if (serv <= D(2003, 5, 5)) return 4600;
        return 7650;
    };
    const auto limited = [&](bool truck) -> double {
        if (Mode != 0)
            return A;
        const double K = extra(truck);
        const double L =
            VehicleLimit(1, VehicleLimitYear(serv), truck ? QStringLiteral("TRUCK") : QStringLiteral("AUTO"), serv);
        double s179 = Sec179Amount;
        if (FiveYear)
            s179 = Cents(s179 / 5.0);
        // The first-year limit is not added to the extra here, unlike in the shared calculation.
        const long double X = std::min<long double>(P, K);
        const double R = (!fin && L < s179) ? Cents(X - (s179 - L)) : Cents(X - s179);
        return R > 0 ? R : 0;
    };
    static const QString list = QStringLiteral(",30SDA,30LZ,30ASD,30ALZ,");
    if (lp == QLatin1String("A") && InBonusList(list, code))
        return limited(false);
    if (lp != QLatin1String("T"))
        return A;
    if (InBonusList(list, code))
        return limited(true);
    return A;
}

double Bonus40(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis)
{
    static const Member m{0.40, ",40SDA,40S15,40SSL,40ASD,", Auto40, Truck40, false};
    return Model(m, CheckDisposal, FiveYear, MethodCode, Book, Mode, DisposalDate, FiscalYear, Sec179Amount,
                 ListProp, Basis);
}

double Bonus50(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue ServiceDate, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis)
{
    // This code takes the whole basis, not half. FiveYear and the Section 179 amount are not
    // handed on, so they have no effect on it.
    if (MethodCode.trimmed().compare(QLatin1String("100SD"), Qt::CaseInsensitive) == 0)
        return Bonus100(CheckDisposal, ListProp, FiscalYear, Mode, DisposalDate, ServiceDate, Basis, Book);
    static const Member m{0.50, ",50SDA,100SD,50S15,50SSL,50LZ,50ASD,50ALZ,", Auto40, Truck40, false};
    return Model(m, CheckDisposal, FiveYear, MethodCode, Book, Mode, DisposalDate, FiscalYear, Sec179Amount,
                 ListProp, Basis);
}

double Bonus80(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis)
{
    // The same function fills both slots, so cars and trucks get the same extra; they can still
    // differ through the first-year limit.
    static const Member m{0.80, ",80SDA,80S15,80SSL,", Auto80, Auto80, false};
    return Model(m, CheckDisposal, FiveYear, MethodCode, Book, Mode, DisposalDate, FiscalYear, Sec179Amount,
                 ListProp, Basis);
}

double Bonus60(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis)
{
    static const Member m{0.60, ",60SDA,60S15,60SSL,", Auto60, Auto60, false};
    return Model(m, CheckDisposal, FiveYear, MethodCode, Book, Mode, DisposalDate, FiscalYear, Sec179Amount,
                 ListProp, Basis);
}

double Bonus20(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
               std::uint8_t Mode, TDateValue DisposalDate, TDateValue, int FiscalYear,
               double Sec179Amount, const QString& ListProp, double Basis)
{
    static const Member m{0.20, ",20SDA,20S15,20SSL,", Auto20, Auto20, false};
    return Model(m, CheckDisposal, FiveYear, MethodCode, Book, Mode, DisposalDate, FiscalYear, Sec179Amount,
                 ListProp, Basis);
}

double BonusGOZone(bool CheckDisposal, bool FiveYear, const QString& MethodCode, const QString& Book,
                   std::uint8_t Mode, TDateValue DisposalDate, TDateValue, int FiscalYear,
                   double Sec179Amount, const QString& ListProp, double Basis)
{
    // The last flag selects the zone rules. For a car placed in service in 2006 with a basis of
    // 20,000, the 10,000 allowance is held to 7,650 before Section 179.
    static const Member m{0.50, ",50GO,", Auto40, Truck40, true};
    return Model(m, CheckDisposal, FiveYear, MethodCode, Book, Mode, DisposalDate, FiscalYear, Sec179Amount,
                 ListProp, Basis);
}

double Bonus100(bool CheckDisposal, const QString& ListProp, int FiscalYear, std::uint8_t Mode,
                TDateValue DisposalDate, TDateValue ServiceDate, double Basis, const QString& Book)
{
    // A zero disposal date counts as not disposed of. Unlike the other routines, this one compares
    // the disposal year with the year placed in service, not with the fiscal year.
    if (CheckDisposal && DisposalDate != 0 && YearOf(DisposalDate) == YearOf(ServiceDate))
        return 0;
    const QString lp = TidyCode(ListProp);
    if (lp != QLatin1String("A") && lp != QLatin1String("T"))
        return Basis;
    const bool truck = lp == QLatin1String("T");
    // The caps use the current row's date; the ServiceDate argument serves only the disposal test
    // above.
    const TDateValue serv = AssetDate(TAssetCol::SERV_DATE);
    const double K = truck ? BonusTruckExtra40(serv) : BonusAutoExtra40(serv);
    if (Mode == 2)
        return Basis;
    if (Mode == 1)
        return VehicleAllowanceTaken(Basis, K, 0, truck, Book, serv);
    const double L =
        VehicleLimit(1, VehicleLimitYear(serv), truck ? QStringLiteral("TRUCK") : QStringLiteral("AUTO"), serv);
    // With K 8,000 and L 12,400, a basis of 50,000 gives 20,400, while a basis of 15,000 is taken
    // whole.
    const double r = (K + L < Basis) ? K + L : Basis;
    return std::max(0.0, r);
}
