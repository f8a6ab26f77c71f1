// Short tax years: preparing one of the company's two short years and calculating it.
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uCalcDriverRun.h"

#include "store/uAssetFields.h"

#include <QLatin1String>
#include <cmath>
#include <optional>

using tdb::Field;
using tdb::Table;

namespace {
bool editing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}
QDate servDate()
{
    const TAssetFieldRefs& r = AssetFields();
    return r.SERV_DATE ? FieldDate(*r.SERV_DATE) : QDate();
}
// Moves to the first asset (in service-date order) placed in service on or after d; false at the end.
bool firstServedFrom(Table& a, const QDate& d)
{
    a.First();
    while (!a.Eof()) {
        const QDate s = servDate();
        if (s.isValid() && s >= d)
            return true;
        a.Next();
    }
    return false;
}
QDate ValueDate(TDateValue v) { return v ? ValueToDate(v) : QDate(); }
} // namespace

int TZelqData::_SyLen() const { return CalcContext._SyLen; }
void TZelqData::Set_SyLen(int days) { CalcContext._SyLen = days; }
std::uint16_t TZelqData::_SYLen2() const { return std::uint16_t(CalcContext._SYLen2); }
void TZelqData::Set_SYLen2(std::uint16_t days) { CalcContext._SYLen2 = days; }
QDate TZelqData::_ShortYrSt() const { return ValueDate(CalcContext._ShortYrSt); }
QDate TZelqData::_ShortYrEn() const { return ValueDate(CalcContext._ShortYrEn); }
QDate TZelqData::_ShortYrSt2() const { return ValueDate(CalcContext._ShortYrSt2); }
QDate TZelqData::_ShortYrEn2() const { return ValueDate(CalcContext._ShortYrEn2); }

bool TZelqData::CountsForShortYearSec179() const
{
    const TAssetFieldRefs& r = AssetFields();
    if (r.FISCALYR && r.FISCALYR->AsFloat() <= 1981)
        return true;
    const int m = MethodCodeIndex(r.METHOD_[0] ? r.METHOD_[0]->AsString() : QString());
    const double life = r.LIFE_[0] ? r.LIFE_[0]->AsFloat() : 0;
    switch (m) {
    case 1: case 2: case 3: case 6: case 7: case 9: case 10: case 11: case 12: case 14: case 18: case 19:
    case 21: case 22: case 23: case 26: case 27: case 28: case 29: case 30: case 31: case 33: case 37: case 38:
    case 41: case 44: case 45: case 46: case 47: case 48: case 49: case 51: case 79: case 80: case 81: case 82:
    case 83: case 86: case 88: case 89: case 90:
        return true;
    case 8:
        return life < 40;
    case 52: {
        const int cls = TaxClassIndex(r.TAX_CLASS ? r.TAX_CLASS->AsString() : QString());
        return life < 36 && cls != 18 && cls != 20 && cls != 21;
    }
    default:
        return false;
    }
}

void TZelqData::CalcShortYr()
{
    Table& a = absTblAssets;
    Table& c = absTblClient;
    const TAssetFieldRefs& r = AssetFields();
    const bool second = _ShortYrGroup == 1;

    const QString keptIndex = a.IndexName(), keptFields = a.IndexFieldNames();
    auto restoreIndex = [&] {
        if (!a.Active())
            return;
        if (!keptIndex.isEmpty())
            a.SetIndexName(keptIndex);
        else
            a.SetIndexFieldNames(keptFields);
    };

    const bool keptShift = FiscalMonthShift, keptShortYr = _ShortYr;
    // The preparation and the calculation are one run for the other users' row locks: an asset
    // another user holds (or one of its partial-disposal or adjustment rows) is left out of both
    // and named once; the assets taken stay the run's to its end. Called within a longer run
    // (the short-year command's), that run's guard holds them.
    std::optional<TCalcRowLocks> rowLocks;
    if (!TCalcRowLocks::Run())
        rowLocks.emplace(*this);
    TCalcRowLocks* const held = TCalcRowLocks::Run();
    // Every change of the preparation and the calculation is one transaction.
    tdb::Transaction tx(absCompanyDB);
    try {
        // 1, 2. What the dialog stored is read back from the file.
        if (!c.Active())
            c.Open();
        c.CheckBrowseMode();
        c.Refresh();
        double B = 0, L = 0;
        bool lastMonthsWalked = false;
        QString conv;
        _SYCostTotal = 0;
        const QDate S = RowDate(c, second ? "SHORTYRST2" : "SHORTYRST");
        const QDate E = RowDate(c, second ? "SHORTYREN2" : "SHORTYREN");
        const int R = c.FieldByName(second ? QStringLiteral("RANGE2") : QStringLiteral("RANGE")).AsInteger();
        const int Y = RowDate(c, second ? "SHORTYEAR2" : "SHORTYEAR").year();
        if (!S.isValid() || !E.isValid() || E < S)
            throw EEngineError(QStringLiteral("The short year's first and last days are not set."));
        const int EM = E.month(), ED = E.day();
        CalcDate = QString::number(Y);
        Cy = std::uint16_t(Y);
        a.SetIndexName(QStringLiteral("Serv_Date"));

        // 3. The fiscal year after the short year.
        QDate nextStart, nextEnd;
        if (R == 1) {
            nextStart = RowDate(c, "FYR_START");
            nextEnd = RowDate(c, "FYR_END");
        } else {
            nextStart = E.addDays(1);
            nextEnd = nextStart.addYears(1).addDays(-1);
        }
        FiscalMonthShift = nextStart.isValid() && nextEnd.isValid() && nextStart.month() == nextEnd.month();

        // 4. Fiscal years of the assets placed in service after the short year. When the year
        // after it begins in the calendar year the short year is numbered by, that year and
        // the later ones take the next number: a short year is a tax year of its own.
        const int after = R != 1 && E.addDays(1).year() == Y ? 1 : 0;
        if (firstServedFrom(a, E.addDays(1)) && !(servDate() < E)) {
            while (!a.Eof()) {
                const QDate s = servDate();
                if (s.isValid() && held->Admit(a)) {
                    const int SY = s.year(), SM = s.month();
                    const bool same = EM == 12 || EM < SM || (SM == EM && ED < s.day());
                    a.Edit();
                    r.FISCALYR->SetAsFloat((same ? SY : SY - 1) + after);
                    a.Post();
                }
                a.Next();
            }
        }

        // 5. The first asset in the short year.
        QDate D0;
        int Y0 = 0;
        if (firstServedFrom(a, S) && servDate() <= E) {
            D0 = servDate();
            Y0 = D0.year();
        }

        const int N = int(S.daysTo(E)) + 1;
        if (D0.isValid()) {
            // 6. The mid-quarter test.
            if (N <= 90) {
                if (AskConvertToMQ(quint16(Y0), QString()))
                    conv = QStringLiteral("MQ");
            } else {
                int wm = EM - 2, wy = Cy;
                if (wm < 1) {
                    wm += 12;
                    --wy;
                }
                const QDate window(wy, wm, 1);
                lastMonthsWalked = true;
                firstServedFrom(a, D0);
                while (!a.Eof() && servDate() <= E) {
                    if (IsMacrsClass(r.TAX_CLASS->AsString()) && Included()) {
                        const double basis = r.BASIS_[0]->AsFloat();
                        B = Cents(B + basis);
                        if (servDate() >= window)
                            L = Cents(L + basis);
                    }
                    a.Next();
                }
                conv = QStringLiteral("HY");
                if (!Included())
                    conv = QStringLiteral("MM");
                else if (B > 0 && L / B > 0.4 && AskConvertToMQ(quint16(Y0), QString()))
                    conv = QStringLiteral("MQ");
            }

            // 7. Section 179 cost total; no percentage tables for MACRS assets in a short year.
            // An asset left out of the run counts in neither. (The mid-quarter test above
            // only reads: it decides every other asset's convention, and counts them all.)
            firstServedFrom(a, D0);
            while (!a.Eof() && servDate() <= E) {
                if (!held->Admit(a)) {
                    a.Next();
                    continue;
                }
                a.Edit();
                if (CountsForShortYearSec179())
                    _SYCostTotal = Cents(_SYCostTotal + r.COST_[0]->AsFloat() * r.BUS_[0]->AsFloat() / 100.0);
                if (IsMacrsClass(r.TAX_CLASS->AsString()))
                    r.TABLES->SetAsBoolean(false);
                a.Post();
                a.Next();
            }
        }

        // 8. Length (days of a 360-day year) and quarter dates.
        const int SM = S.month();
        const bool startEdge = S.day() == 1;
        const bool endEdge = ED == DaysInMonth(EM, E.year());
        const int M0 = RowDate(c, "SHORTYREN").isValid() ? RowDate(c, "SHORTYREN").month() : EM;
        const int W = (FiscalMonthOf(EM, EM) - FiscalMonthOf(EM, SM) + 1) * 30;
        const int M = startEdge && endEdge ? FiscalMonthOf(M0, EM) - FiscalMonthOf(M0, SM) + 1 : 0;
        int length;
        QDate quarters[3];
        if (M == 8 || M == 4) {
            length = W;
            for (int i = 1; i <= 3; ++i)
                quarters[i - 1] = QDate(S.year(), SM, 1).addMonths(i * M / 4);
        } else {
            if (startEdge && endEdge)
                length = W;
            else if (!startEdge && !endEdge)
                length = N;
            else
                length = (conv != QLatin1String("FHY") && conv != QLatin1String("HY") && D0.isValid()) ? N : W;
            long double Q = length;
            if (startEdge && endEdge && W == 30) {
                Q = 0;
                for (int m = FiscalMonthOf(EM, SM); m <= FiscalMonthOf(EM, EM); ++m)
                    Q += DaysInMonth(m, E.year());
            }
            for (int i = 1; i <= 3; ++i)
                quarters[i - 1] = S.addDays(qint64(std::trunc(static_cast<double>(Q / 4 * i))));
        }

        // 9.
        if (second)
            Set_SYLen2(std::uint16_t(length));
        else
            Set_SyLen(length);
        _SYRate = 1;

        // 10, 11. The fiscal year in force before the short years is kept once.
        c.Edit();
        if (!c.FieldByName(QStringLiteral("ACTIVE_SY")).AsBoolean()) {
            c.FieldByName(QStringLiteral("ORIG_START")).SetValue(c.FieldByName(QStringLiteral("FYR_START")).Value());
            c.FieldByName(QStringLiteral("ORIG_END")).SetValue(c.FieldByName(QStringLiteral("FYR_END")).Value());
            c.FieldByName(QStringLiteral("ACTIVE_SY")).SetAsBoolean(true);
        }
        if (R == 0 || R == 2 || R == 3) {
            const QDate fs = E.addDays(1), fe = fs.addYears(1).addDays(-1);
            c.FieldByName(QStringLiteral("FYR_START")).SetAsDate(fs);
            c.FieldByName(QStringLiteral("FYR_END")).SetAsDate(fe);
            const QDate used(fs.year() + after, fe.month(), 1);
            c.FieldByName(QStringLiteral("YEAR_USED")).SetAsDate(used);
            c.FieldByName(QStringLiteral("CALCYR1")).SetAsDate(used);
            c.FieldByName(QStringLiteral("CALCYRLAST")).SetAsDate(QDate(fs.year(), 1, 1));
        }

        // 12. The stored short year; the core reads the group's quarter dates from its table
        // (entries 1..3 for the first short year, 4..6 for the second).
        const QString sfx = second ? QStringLiteral("2") : QString();
        c.FieldByName(QStringLiteral("SYQTR2") + sfx).SetAsDate(quarters[0]);
        c.FieldByName(QStringLiteral("SYQTR3") + sfx).SetAsDate(quarters[1]);
        c.FieldByName(QStringLiteral("SYQTR4") + sfx).SetAsDate(quarters[2]);
        c.FieldByName(QStringLiteral("SYLEN") + sfx).SetAsFloat(length);
        c.FieldByName(QStringLiteral("SYSEC179") + sfx).SetAsFloat(lastMonthsWalked ? L : 0);
        c.FieldByName(QStringLiteral("SYUSEDTOT") + sfx).SetAsFloat(lastMonthsWalked ? B : 0);
        const int base = second ? 4 : 1;
        for (int i = 0; i < 3; ++i)
            CalcContext.SYQuarterBounds[base + i] = DateToValue(quarters[i]);
        const int other = second ? 1 : 4;
        const QString otherSfx = second ? QString() : QStringLiteral("2");
        const char* const names[3] = {"SYQTR2", "SYQTR3", "SYQTR4"};
        for (int i = 0; i < 3; ++i) {
            const QDate d = FieldDate(c.FieldByName(QLatin1String(names[i]) + otherSfx));
            CalcContext.SYQuarterBounds[other + i] = DateIsSet(d) ? DateToValue(d) : 0;
        }

        // 13.
        _ShortYr = true;
        CalcContext._ShortYrSt = DateIsSet(RowDate(c, "SHORTYRST")) ? DateToValue(RowDate(c, "SHORTYRST")) : 0;
        CalcContext._ShortYrEn = DateIsSet(RowDate(c, "SHORTYREN")) ? DateToValue(RowDate(c, "SHORTYREN")) : 0;
        CalcContext._ShortYrSt2 = DateIsSet(RowDate(c, "SHORTYRST2")) ? DateToValue(RowDate(c, "SHORTYRST2")) : 0;
        CalcContext._ShortYrEn2 = DateIsSet(RowDate(c, "SHORTYREN2")) ? DateToValue(RowDate(c, "SHORTYREN2")) : 0;

        // 14. The short year itself.
        struct Flag {
            bool& a;
            explicit Flag(bool& x) : a(x) { a = true; }
            ~Flag() { a = false; }
        };
        {
            Flag running(CalcRunFlags.CalcShortYear);
            CalcFull(false, false, false, -1);
        }

        // 15.
        restoreIndex();
        c.Close();
        c.Open();
        c.Edit();
        c.FieldByName(QStringLiteral("SYCOSTTOT") + sfx).SetAsFloat(_SYCostTotal);
        c.Post();
        c.Close();
        tx.Commit();
    } catch (...) {
        try {
            if (a.Active() && editing(a))
                a.Cancel();
            if (c.Active() && editing(c))
                c.Cancel();
            tx.Rollback();
            if (a.Active())
                a.Refresh();
            restoreIndex();
            if (c.Active())
                c.Refresh();
        } catch (...) {
            // The first error is the one to report.
        }
        FiscalMonthShift = keptShift;
        _ShortYr = keptShortYr;
        throw;
    }
}

bool TZelqData::RecalcAfterShortYr()
{
    Table& c = absTblClient;
    if (!c.Active())
        c.Open();
    if (_ShortYrGroup != 0 || !c.FieldByName(QStringLiteral("SHORTYR")).AsBoolean())
        return false;
    const int R = c.FieldByName(QStringLiteral("RANGE")).AsInteger();
    if (R != 0 && R != 2)
        return false;
    _ShortYr = false;
    Cy = std::uint16_t(RowDate(c, "CALCYR1").year());
    CalcLong(false, false, true, -1, false);
    return true;
}
