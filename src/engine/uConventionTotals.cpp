// Convention totals of the company row, the mid-quarter test, the method election of
// new assets and the totals pass over the whole register.
#include "engine/uTaxYear.h"
#include "engine/uVerifyAssetDataEntry.h"

#include "app/uConstants.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uSection179Tables.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace entry;

namespace {

// Years are stored in floating fields; rounding to nearest reads 2019.9999 as 2020, where a cast
// would give 2019.
int Round(double v) { return int(std::lround(v)); }

bool CountsForTest(const QString& taxClass) { return !OneOf(taxClass, {"RR", "NR", "RGB", "ADR", "LM"}); }

// ClearTotals, SumRecordTotal, LoadTotals and StoreTotals address these columns by position: the
// two years, then five pairs of amounts, the YEAR1 figure of a pair before the YEAR2 one. Moving a
// name here without moving the matching array entry there would write one total into another's
// column.
const char* const kTotalColumns[12] = {"YEAR1",      "YEAR2",      "LASTQTR1",   "LASTQTR2",
                                       "YEARTOTAL1", "YEARTOTAL2", "SEC179TOT1", "SEC179TOT2",
                                       "COSTTOTAL1", "COSTTOTAL2", "USEDCOST1",  "USEDCOST2"};

// An edit already under way is kept, so values set earlier in the same edit stay in it. The caller
// has to post.
void EditRow(tdb::DataSet& ds)
{
    if (ds.State() != tdb::DataSetState::Edit && ds.State() != tdb::DataSetState::Insert)
        ds.Edit();
}

} // namespace

// ---------------------------------------------------------------- staging and the company row

void TZelqData::ZeroTempTotals() { ConventionTotals = TotalsRecord(); }

void TZelqData::ClearTotals()
{
    // Starts at index 2, so YEAR1 and YEAR2 keep their values; RecalcTotals sets them itself right
    // after this call. The row is left in edit.
    tdb::Table& c = Client(*this);
    EditRow(c);
    for (int i = 2; i < 12; ++i)
        c.FieldByName(QLatin1String(kTotalColumns[i])).SetAsFloat(0);
}

void TZelqData::SumRecordTotal()
{
    // Moves the staged figures into the company row and empties the stage, so calling it twice
    // does not count an asset twice. A nonzero staged Year1 marks a new year: the stage then holds
    // complete columns, which replace the row's. Otherwise it holds differences, which are added.
    // With YEARTOTAL1 at 5,000 and 1,200 staged, the row gets 6,200 in the normal case and 1,200
    // when a new year begins.
    tdb::Table& c = Client(*this);
    EditRow(c);
    const TotalsRecord& t = ConventionTotals;
    const double amounts[10] = {t.LastQtr1,   t.LastQtr2,   t.YearTotal1, t.YearTotal2, t.Sec179Tot1,
                                t.Sec179Tot2, t.CostTotal1, t.CostTotal2, t.UsedCost1,  t.UsedCost2};
    const bool replace = t.Year1 != 0;
    if (replace) {
        c.FieldByName(QStringLiteral("YEAR1")).SetAsFloat(double(t.Year1));
        c.FieldByName(QStringLiteral("YEAR2")).SetAsFloat(double(t.Year2));
    }
    for (int i = 0; i < 10; ++i) {
        tdb::Field& f = c.FieldByName(QLatin1String(kTotalColumns[i + 2]));
        f.SetAsFloat(replace ? amounts[i] : f.AsFloat() + amounts[i]);
    }
    ZeroTempTotals();
}

// Does not post the company row: the figures stay in its edit. RecalcTotals relies on this and
// posts once, after the last asset.
void TZelqData::PostClientTotals() { SumRecordTotal(); }

void TZelqData::LoadTotals()
{
    TTotals = TotalsRecord();
    tdb::Table& c = Client(*this);
    auto v = [&](int i) { return c.FieldByName(QLatin1String(kTotalColumns[i])).AsFloat(); };
    // The values fill TotalsRecord by position, so its members have to stay in the order of
    // kTotalColumns.
    TTotals = {v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11)};
}

void TZelqData::StoreTotals()
{
    // Overwrites the twelve columns with TTotals, the years included, where SumRecordTotal may add
    // to them. The row is left in edit.
    tdb::Table& c = Client(*this);
    EditRow(c);
    const TotalsRecord& t = TTotals;
    const double values[12] = {double(t.Year1), double(t.Year2), t.LastQtr1,  t.LastQtr2,  t.YearTotal1, t.YearTotal2,
                               t.Sec179Tot1,    t.Sec179Tot2,    t.CostTotal1, t.CostTotal2, t.UsedCost1,  t.UsedCost2};
    for (int i = 0; i < 12; ++i)
        c.FieldByName(QLatin1String(kTotalColumns[i])).SetAsFloat(values[i]);
}

// ---------------------------------------------------------------- Section 179 property

bool IsSection179PropertyOf(double fiscalYr, double lifeTax, const QString& methodTax, const QString& taxClass)
{
    // The year is tested before the method, so up to 1981 even a method that depreciates nothing
    // qualifies.
    if (fiscalYr <= 1981)
        return true;
    const double life = lifeTax;
    // Property that is not depreciated at all (land) is never Section 179 property.
    if (NotDepreciated(methodTax, life))
        return false;
    const int k = MethodCodeIndex(methodTax);
    bool yes = false;
    switch (k) {
    case 1: case 2: case 3: case 6: case 7: case 9: case 10: case 11: case 12: case 14: case 18: case 19:
    case 21: case 22: case 23: case 26: case 27: case 28: case 29: case 30: case 31: case 33: case 37: case 38:
    case 40: case 41: case 44: case 45: case 46: case 47: case 48: case 49: case 51:
    case 79: case 80: case 81: case 82: case 83: case 86: case 88: case 89: case 90:
        yes = true;
        break;
    // Here the life decides as well: under method 8 a life of 39 qualifies and 40 does not; under
    // method 52 the life must be below 36 and the class none of the three listed.
    case 8: yes = life < 40; break;
    case 52: yes = life < 36 && !OneOf(taxClass, {"15A", "18A", "19A"}); break;
    default: yes = false; break;
    }
    return yes;
}

bool TZelqData::IsSection179Property()
{
    return IsSection179PropertyOf(ANum(*this, QStringLiteral("FISCALYR")), ANum(*this, QStringLiteral("LIFE_TAX")),
                                  AText(*this, QStringLiteral("METHOD_TAX")), AText(*this, QStringLiteral("TAX_CLASS")));
}

// ---------------------------------------------------------------- UpdateConTotals

bool TZelqData::UpdateConTotals(QChar Mode)
{
    // Stages one asset's share of the company totals in ConventionTotals; SumRecordTotal then
    // carries it to the company row. Mode A adds the share of the asset row as it stands, and R
    // takes off the share described by the underscore members. The asset row must be in edit,
    // because an add writes FISCALYR and may change the method, Section 179 amount and basis. True
    // does not mean that something was staged: an asset outside the two years kept also returns
    // true.
    if (!Editing(*this))
        return false;
    const QChar m = Mode.toUpper();
    const bool add = m == QLatin1Char('A'), remove = m == QLatin1Char('R');
    try {
        // The company row is read afresh and held before its years and totals are taken:
        // another user's save may have moved them since this copy was read, and the staged
        // figures replace the row's when a new year begins.
        if (add || remove)
            EditRow(Client(*this));
        // Only an add empties the stage. A removal therefore has to reach the company row through
        // SumRecordTotal before the next add, or it is lost.
        if (add)
            ZeroTempTotals();
        const QString id = AText(*this, QStringLiteral("ASSET_ID"));
        // A removal takes its dates from the members and not from the row, so a date just changed
        // in the row does not shift what is taken off.
        const QDate sd = remove ? _Serv_Date : ADate(*this, QStringLiteral("SERV_DATE"));
        const QDate dd = remove ? _DISP_DATE : ADate(*this, QStringLiteral("DISP_DATE"));
        if (!sd.isValid()) {
            if (remove)
                return true;  // a row without a service date never entered the totals
            throw EEngineError(QStringLiteral("You have entered an invalid Service Date for asset ") + id);
        }
        int FM = 0, FD = 0;
        FiscalEnd(*this, ADate(*this, QStringLiteral("SERV_DATE")), FM, FD);
        // The quarter arithmetic below needs a real month, so a year end of 0 is read as December,
        // the calendar year.
        if (FM == 0)
            FM = 12;
        // SY is the calendar year and F the company's tax year. The totals go by F; SY serves only
        // the 1982 rule for used property further down.
        const int SY = sd.year(), SM = sd.month();
        const TTaxCalendar calendar = TTaxCalendar::Of(Client(*this));
        const int F = calendar.TaxYearOf(sd);
        if (add)
            A(*this, QStringLiteral("FISCALYR")).SetAsFloat(F);
        const int year1 = Round(CNum(*this, QStringLiteral("YEAR1")));
        const int year2 = Round(CNum(*this, QStringLiteral("YEAR2")));
        const QDate cy1 = CDate(*this, QStringLiteral("CALCYR1"));
        const int calcYear1 = cy1.isValid() ? cy1.year() : 0;
        // The latest year with totals, but not earlier than the year before CALCYR1. With YEAR2 at
        // 2018 and CALCYR1 in 2021, L becomes 2020. It is used only in the message below.
        int L = year2 != 0 ? year2 : year1;
        if (L < calcYear1 - 1)
            L = calcYear1 - 1;
        // A mode other than A or R ends here: the service date has been checked and nothing is
        // written.
        if (!add && !remove)
            return true;
        const QString taxClass = remove ? _TAX_CLASS : AText(*this, QStringLiteral("TAX_CLASS"));
        if (add && !RecalculatingTotals) {
            // False means that ElectionMessage has just replaced the asset's method and refigured
            // its books. Nothing has been staged for the asset at that point.
            if (!CheckMethodElection())
                return false;
            if (((year2 == 0 && F < year1) || F < year2 || F < calcYear1 - 1) && IsMacrsClass(taxClass)) {
                // There are no totals to test so early a year with, so a MACRS asset must bring
                // its own convention. The first book that is kept decides, and the loop ends with
                // it.
                for (int b = 1; b <= 6; ++b) {
                    if (!Kept(*this, b))
                        continue;
                    if (AText(*this, QStringLiteral("CONVID_") + Sfx(b)).trimmed().isEmpty())
                        throw EEngineError(QStringLiteral("The last year that Zelq can figure convention for is ") +
                                           QString::number(L) + QStringLiteral("\r\r") +
                                           QStringLiteral("You will have to set the convention for asset ") + id);
                    break;
                }
            }
        }
        // A removal goes to the fiscal year in _FiscalYr, since the service date may give another
        // year under the present calendar. The computed year stands in when _FiscalYr is 0.
        const int fy = remove ? (_FiscalYr != 0 ? Round(_FiscalYr) : F) : F;
        int column = 0;  // 1, 2, or 3 for a new year
        // With YEAR1 at 2021 and YEAR2 at 2020, an asset of 2021 goes to column 1 and one of 2020
        // to column 2. One of 2022 opens a new year on an add, unless NeverNewYear is set, and is
        // ignored on a removal. One of 2018 has no column and stages nothing. When both years are
        // equal, column 1 wins.
        if (fy == year1)
            column = 1;
        else if (fy == year2)
            column = 2;
        else if (fy > year1)
            column = (remove || NeverNewYear) ? 0 : 3;
        if (column == 0)
            return true;
        // Disposed of in the year placed in service: no share.
        if ((F > 1988 || (F == 1988 && FM >= 3 && FM <= 11)) && IsMacrsClass(taxClass) && dd.isValid()) {
            // The disposal date is also turned into a tax year, so service in November and
            // disposal in February match when one fiscal year covers both.
            const int dfy = calendar.TaxYearOf(dd);
            if (dfy == (remove ? Round(_FiscalYr) : F))
                return true;
        }
        TotalsRecord& t = ConventionTotals;
        // Months are counted from the start of the fiscal year, so 10 to 12 are its last quarter:
        // April to June for a year ending in June.
        const bool lastQuarter = FiscalMonthOf(FM, SM) >= 10;
        const bool counts = CountsForTest(taxClass);
        const bool macrs = IsMacrsClass(taxClass);
        if (add) {
            const double cost = ANum(*this, QStringLiteral("COST_TAX"));
            const double bus = ANum(*this, QStringLiteral("BUS_TAX"));
            const bool used = !A(*this, QStringLiteral("NEW_USED")).AsBoolean() &&
                              !Same(AText(*this, QStringLiteral("ITC_OPTION")), "N");
            bool is179 = IsSection179Property();
            // An amount typed on an asset that does not qualify is put to the user. Any answer but
            // No counts the asset as Section 179 property. No clears the amount and refigures the
            // Tax basis. The totals pass does not ask; there the asset adds nothing to the Section
            // 179 and cost totals.
            if (!is179 && !RecalculatingTotals && ANum(*this, QStringLiteral("SEC179TAX")) != 0) {
                if (Msg(QStringLiteral("**** WARNING ****\rIf this is Real Property, Section 179 Deduction is not "
                                       "allowed. Do you wish to take Section 179 Deduction?"),
                        MB_YESNO | MB_ICONQUESTION) != IDNO) {
                    is179 = true;
                } else {
                    A(*this, QStringLiteral("SEC179TAX")).SetAsFloat(0);
                    UpDateBasis(AText(*this, QStringLiteral("METHOD_TAX")), 1, true, bus,
                                ANum(*this, QStringLiteral("INV_TAX")), cost, 0, false);
                }
            }
            const double s179 = is179 ? ANum(*this, QStringLiteral("SEC179TAX")) : 0;
            // Only the business share of the cost counts: 10,000 at 80% adds 8,000.
            const double costTotal = is179 ? Cents(cost * bus / 100.0) : 0;
            // Read after the question above, because a No has just changed the basis.
            const double basisNow = ANum(*this, QStringLiteral("BASIS_TAX"));
            const double yearTotal = macrs && counts ? basisNow : 0;
            const double lastQtr = macrs && counts && lastQuarter ? basisNow : 0;
            const double sec179Now = ANum(*this, QStringLiteral("SEC179TAX"));
            // A new year moves the row's YEAR1 figures into the staged second column, and this
            // asset starts the first. With 2021 at 9,000 and an asset of 2022 with a basis of 500,
            // the row ends up with 500 for 2022 and 9,000 for 2021. The former YEAR2 figures drop
            // out, since SumRecordTotal replaces the row when Year1 is staged.
            if (column == 3) {
                tdb::Table& c = Client(*this);
                t.Year2 = CNum(*this, QStringLiteral("YEAR1"));
                t.Year1 = ANum(*this, QStringLiteral("FISCALYR"));
                t.LastQtr2 = c.FieldByName(QStringLiteral("LASTQTR1")).AsFloat();
                t.YearTotal2 = c.FieldByName(QStringLiteral("YEARTOTAL1")).AsFloat();
                t.Sec179Tot2 = c.FieldByName(QStringLiteral("SEC179TOT1")).AsFloat();
                t.CostTotal2 = c.FieldByName(QStringLiteral("COSTTOTAL1")).AsFloat();
                t.UsedCost2 = c.FieldByName(QStringLiteral("USEDCOST1")).AsFloat();
            }
            double usedCost = 0;
            // Used property counts at full cost up to 1981 and less its Section 179 amount from
            // 1982 on: 10,000 with 2,000 expensed counts as 10,000 in 1981 and as 8,000 in 1982.
            if (used)
                usedCost = SY < 1982 ? cost : (column == 2 ? cost - sec179Now : Cents(cost - sec179Now));
            // The else branch serves columns 1 and 3 alike, because the first asset of a new year
            // belongs in the first column.
            if (column == 2) {
                t.Sec179Tot2 += s179;
                t.CostTotal2 += costTotal;
                t.UsedCost2 += usedCost;
                t.YearTotal2 += yearTotal;
                t.LastQtr2 += lastQtr;
            } else {
                t.Sec179Tot1 += s179;
                t.CostTotal1 += costTotal;
                t.UsedCost1 += usedCost;
                t.YearTotal1 += yearTotal;
                t.LastQtr1 += lastQtr;
            }
        } else {
            // A removal leaves negative amounts in the stage, which SumRecordTotal adds to the
            // row. Column 3 cannot occur here, so anything but 2 means the first column.
            const bool oldLastQuarter = FiscalMonthOf(FM, _Serv_Date.month()) >= 10;
            double& s179 = column == 2 ? t.Sec179Tot2 : t.Sec179Tot1;
            double& costT = column == 2 ? t.CostTotal2 : t.CostTotal1;
            double& usedT = column == 2 ? t.UsedCost2 : t.UsedCost1;
            double& yearT = column == 2 ? t.YearTotal2 : t.YearTotal1;
            double& lastT = column == 2 ? t.LastQtr2 : t.LastQtr1;
            if (IsSection179Property()) {
                s179 -= _Sec179Tax;
                costT -= Cents(_Bus_Tax / 100.0 * _Cost_Tax);
            }
            if (!_NEW_USED && !Same(_Itc_Option, "N")) {
                // Undoes the used cost of an add in two steps. For 10,000 with 2,000 expensed,
                // 10,000 comes off and, for service after 1981, 2,000 goes back, a net 8,000.
                usedT -= column == 2 ? Cents(_Cost_Tax) : _Cost_Tax;
                if (_Serv_Date > QDate(1981, 12, 31))
                    usedT += _Sec179Tax;
            }
            if (macrs && counts) {
                yearT -= _BASIS_TAX;
                if (oldLastQuarter)
                    lastT -= _BASIS_TAX;
            }
        }
        return true;
    } catch (const tdb::AbortError&) {
        // An abort passes through without a message; the handler below would otherwise report it
        // as an error.
        throw;
    } catch (const std::exception& e) {
        // EEngineError carries its text as a QString in Message; other exceptions have only
        // what().
        const QString text = dynamic_cast<const EEngineError*>(&e) ? static_cast<const EEngineError&>(e).Message
                                                                   : QString::fromUtf8(e.what());
        Msg(text, MB_ICONERROR);
        // During a batch the failure is only a false result, so the loop over the assets can go
        // on. In single entry tdb::Abort leaves by exception and stops the operation in progress.
        if (CollectWarnings || absTblAssets.ControlsDisabled() || ConsDisabled())
            return false;
        tdb::Abort();
    }
}

// ---------------------------------------------------------------- the mid-quarter test

namespace {
// The assets the switch changes for a fiscal year: its MACRS property not expensed whose Tax
// or AMT book (kept, under a MACRS method) has a convention other than MQ or a forced one,
// the stored rows and the current one as it stands in its edit.
int MidQuarterAssetCount(TZelqData& d, int fiscalYear)
{
    // One book that qualifies is enough, and the lambda returns at the first, so an asset with
    // both books counts once.
    auto changes = [&](const QString& taxClass, bool expensed, const QString (&method)[2], const QString (&conv)[2]) {
        if (!IsMacrsClass(taxClass) || expensed)
            return false;
        for (int b = 1; b <= 2; ++b) {
            if (!Kept(d, b))
                continue;
            const int m = MethodCodeIndex(method[b - 1]);
            const QString c = conv[b - 1].trimmed();
            if (m >= 1 && m <= 49 && !c.startsWith(QLatin1Char('F'), Qt::CaseInsensitive) && !Same(c, "MQ"))
                return true;
        }
        return false;
    };
    const QString current = AText(d, QStringLiteral("ASSET_ID"));
    int n = 0;
    // The year is asked for as a range, from y up to but not including y + 1. That matches the
    // truncation applied to the current asset's FISCALYR below.
    for (const QVariantList& row : d.absCompanyDB.Rows(
             QStringLiteral("select ASSET_ID, TAX_CLASS, EXPENSED, METHOD_TAX, METHOD_AMT, CONVID_TAX, CONVID_AMT from "
                            "tblAssets where FISCALYR >= :y and FISCALYR < :next and SERV_DATE is not null"),
             {{QStringLiteral("y"), fiscalYear}, {QStringLiteral("next"), fiscalYear + 1}})) {
        // The current asset is counted from its edit further down. Its stored row may hold older
        // values, and counting both would count it twice.
        if (row.value(0).toString().compare(current, Qt::CaseInsensitive) == 0)
            continue;
        const QString method[2] = {row.value(3).toString(), row.value(4).toString()};
        const QString conv[2] = {row.value(5).toString(), row.value(6).toString()};
        if (changes(row.value(1).toString(), row.value(2).toInt() != 0, method, conv))
            ++n;
    }
    if (int(std::trunc(ANum(d, QStringLiteral("FISCALYR")))) == fiscalYear) {
        const QString method[2] = {AText(d, QStringLiteral("METHOD_TAX")), AText(d, QStringLiteral("METHOD_AMT"))};
        const QString conv[2] = {AText(d, QStringLiteral("CONVID_TAX")), AText(d, QStringLiteral("CONVID_AMT"))};
        if (changes(AText(d, QStringLiteral("TAX_CLASS")), A(d, QStringLiteral("EXPENSED")).AsBoolean(), method, conv))
            ++n;
    }
    return n;
}
} // namespace

bool TZelqData::AskConvertToMQ(quint16 Year, const QString& YearText)
{
    // The question is put once; later calls, from CalcShortYr or CalcConvention, get the first
    // answer back even for another year. Asking again needs AskedConvertToMQ cleared first. The
    // flag is set before the dialog opens, so a call made while it is showing does not open a
    // second one.
    if (!AskedConvertToMQ) {
        AskedConvertToMQ = true;
        const QString subject = YearText.isEmpty() ? QString::number(Year) : YearText;
        const int eligible = MidQuarterAssetCount(*this, int(std::trunc(ANum(*this, QStringLiteral("FISCALYR")))));
        ConvertToMQ = ShowMessageDlg(QStringLiteral("Detected 40% or more of the Total Cost of eligible assets for ") +
                                         subject +
                                         QStringLiteral(" have Service Dates in the 4th Quarter. Would you like to "
                                                        "switch the Convention to Mid-Quarter (MQ)?\r\rIf you answer Yes, "
                                                        "the Convention will be set to MQ for all eligible ") +
                                         QString::number(eligible) +
                                         QStringLiteral(" assets included in this calculation. Please note that if "
                                                        "you answer Yes, you cannot undo the switch to MQ Convention."),
                                     TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
    }
    return ConvertToMQ;
}

void TZelqData::CalcConvention(int& AConventionCalculatedForYear, bool& AQuestionAnsweredYes)
{
    // Runs the mid-quarter test on the current asset's fiscal year and, once the user has agreed
    // to the switch, writes the convention into the asset's Tax and AMT books. Without that
    // consent no convention changes. The two reference parameters are left as they came.
    Q_UNUSED(AConventionCalculatedForYear);
    Q_UNUSED(AQuestionAnsweredYes);
    const int fiscalYr = int(std::trunc(ANum(*this, QStringLiteral("FISCALYR"))));
    const bool shortYr = CFlag(*this, QStringLiteral("SHORTYR"));
    // What a short year contributes, taken out of the year's totals before the test. CalcShortYr
    // stores the MACRS basis of the short year's last three months in SYSEC179 and its whole MACRS
    // basis in SYUSEDTOT, whatever the column names suggest. Both stay 0 for a year that is not a
    // short one.
    double Q = 0, T = 0;
    const QDate sy1 = CDate(*this, QStringLiteral("SHORTYEAR")), sy2 = CDate(*this, QStringLiteral("SHORTYEAR2"));
    if (shortYr && sy1.isValid() && fiscalYr == sy1.year()) {
        Q = CNum(*this, QStringLiteral("SYSEC179"));
        T = CNum(*this, QStringLiteral("SYUSEDTOT"));
    } else if (sy2.isValid() && fiscalYr == sy2.year()) {
        Q = CNum(*this, QStringLiteral("SYSEC1792"));
        T = CNum(*this, QStringLiteral("SYUSEDTOT2"));
    }
    const QString subject = QStringLiteral("the Tax Year of ") + QString::number(fiscalYr);
    QString C = QStringLiteral("HY");
    const QString taxClass = AText(*this, QStringLiteral("TAX_CLASS"));
    // Under the LZLIP method an asset takes the test even if its class is one that CountsForTest
    // leaves out. The others of those classes go straight to MM.
    if (Same(AText(*this, QStringLiteral("METHOD_TAX")), "LZLIP") || CountsForTest(taxClass)) {
        const int year1 = Round(CNum(*this, QStringLiteral("YEAR1"))), year2 = Round(CNum(*this, QStringLiteral("YEAR2")));
        const double total1 = CNum(*this, QStringLiteral("YEARTOTAL1")), total2 = CNum(*this, QStringLiteral("YEARTOTAL2"));
        double last = 0, total = 0;
        // Without a matching year and a positive total there is no test and HY stands. With 50,000
        // of 120,000 in the last quarter and a short-year part of 10,000 and 20,000, the share is
        // 40,000 / 100,000 = 0.4, which is not above the limit. Unless the company has a short
        // year, only the year being calculated can raise the question.
        bool test = false;
        if (fiscalYr == year1 && total1 > 0) {
            last = CNum(*this, QStringLiteral("LASTQTR1"));
            total = total1;
            test = true;
        } else if (fiscalYr == year2 && total2 > 0) {
            last = CNum(*this, QStringLiteral("LASTQTR2"));
            total = total2;
            test = true;
        }
        // Strictly more than 40%: exactly 40% does not call for the mid-quarter convention.
        if (test && total - T != 0 && (last - Q) / (total - T) > 0.4 && (shortYr || fiscalYr == CalcRunFlags.Cy)) {
            const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
            // The subject text is never empty here, so the dialog shows that and not the year
            // passed.
            if (AskConvertToMQ(quint16(serv.isValid() ? serv.year() : fiscalYr), subject))
                C = QStringLiteral("MQ");
        }
    } else {
        C = QStringLiteral("MM");  // real property keeps the mid-month convention
    }
    // ConvertToMQ may also be true from an earlier asset's answer. C can then still be HY or MM,
    // and that is what gets written.
    if (ConvertToMQ && IsMacrsClass(taxClass)) {
        // The mid-quarter test is a rule of the Tax and AMT books, and only for a book that
        // depreciates by a MACRS method: the other books, and a book whose deduction is typed
        // or expensed, keep the convention they have.
        for (int b = 1; b <= 2; ++b) {
            if (!Kept(*this, b))
                continue;
            const int method = MethodCodeIndex(AText(*this, QStringLiteral("METHOD_") + Sfx(b)));
            if ((method < 1 || method > 49) && (method < 88 || method > 90))
                continue;
            tdb::Field& conv = A(*this, QStringLiteral("CONVID_") + Sfx(b));
            const QString cur = conv.AsString().trimmed();
            // A convention beginning with F is a forced one and stays. One that is already MQ is
            // skipped too, so the asset is not put into edit for nothing.
            if (!cur.startsWith(QLatin1Char('F'), Qt::CaseInsensitive) && !Same(cur, "MQ")) {
                EditRow(absTblAssets);
                conv.SetAsString(C);
            }
        }
    }
}

// ---------------------------------------------------------------- method election of new assets

namespace {

// What a taxpayer elects for a class and year: the recovery method and whether the special
// allowance is taken. The allowance's rate is not elected with them: the law sets it by the
// dates an asset was acquired and placed in service. A code outside the families below
// stands for itself.
struct TClassChoice
{
    QString code;      // the method code, trimmed and upper-cased
    QString recovery;  // "200DB", "150DB", "SL", "ADS", "ADSDB", "SFW", "LIP"; empty for any
    bool allowance = false;
    // False for a code outside the families; SameChoice then compares the codes themselves.
    bool known = false;
};

// The allowance codes: a rate followed by the recovery method's letters.
const QRegularExpression& AllowanceCode()
{
    // Group 1 is the rate and group 2 the letters: 50SDA gives 50 and SDA. The anchors keep out
    // codes with anything further, such as 30LZN.
    static const QRegularExpression re(QStringLiteral("^(\\d+)(SDA|SD|S15|SSL|ASD|SFW|LIP)$"));
    return re;
}

TClassChoice ChoiceOf(const QString& method)
{
    // 200DB gives recovery 200DB without an allowance, and 50SDA the same recovery with one. 100SD
    // gives an allowance with an empty recovery. 30LZ fits no family and comes back with only its
    // code.
    TClassChoice c;
    c.code = method.trimmed().toUpper();
    static const std::pair<const char*, const char*> plain[] = {
        {"200DB", "200DB"}, {"150DB", "150DB"}, {"GDSSL", "SL"}, {"ADSSL", "ADS"}, {"ADSDB", "ADSDB"}};
    for (const auto& [code, recovery] : plain)
        if (c.code == QLatin1String(code)) {
            c.recovery = QLatin1String(recovery);
            c.known = true;
            return c;
        }
    const QRegularExpressionMatch m = AllowanceCode().match(c.code);
    if (!m.hasMatch())
        return c;
    static const std::pair<const char*, const char*> families[] = {{"SDA", "200DB"}, {"SD", "200DB"}, {"S15", "150DB"},
                                                                   {"SSL", "SL"},    {"ASD", "ADS"},  {"SFW", "SFW"},
                                                                   {"LIP", "LIP"}};
    for (const auto& [suffix, recovery] : families)
        if (m.captured(2) == QLatin1String(suffix))
            c.recovery = QLatin1String(recovery);
    // A 100% allowance leaves nothing to recover: it goes with any recovery method.
    if (m.captured(1) == QLatin1String("100"))
        c.recovery.clear();
    c.allowance = c.known = true;
    return c;
}

// A code without a rate gives an empty capture, which reads as 0.
int AllowanceRate(const QString& code) { return AllowanceCode().match(code).captured(1).toInt(); }

bool SameChoice(const TClassChoice& a, const TClassChoice& b)
{
    // The rate is not compared, so 30SDA and 50SDA are the same choice. An empty recovery matches
    // any other: 100SD agrees with 50S15, but not with 200DB, which takes no allowance. If either
    // code is unknown, only identical codes agree.
    if (!a.known || !b.known)
        return a.code == b.code;
    return a.allowance == b.allowance &&
           (a.recovery.isEmpty() || b.recovery.isEmpty() || a.recovery == b.recovery);
}

// The codes that carry the elected choice for the new asset, the elected row's own code
// first, then from the highest rate down; the date checks pick among them the rate the
// asset's own dates give.
QStringList CodesFor(const TClassChoice& elected, const TClassChoice& own)
{
    // An elected 100% code names no recovery, so the new asset's own is used. With 100SD elected
    // and 150DB typed, the list starts with 100SD and goes on with the other 100% codes and the
    // S15 codes.
    const QString recovery = elected.recovery.isEmpty() ? own.recovery : elected.recovery;
    QStringList codes;
    // Without an allowance there is no rate to choose, so each recovery has a single code: SL
    // gives GDSSL and ADS gives ADSSL.
    if (!elected.allowance) {
        static const std::pair<const char*, const char*> plain[] = {
            {"200DB", "200DB"}, {"150DB", "150DB"}, {"SL", "GDSSL"}, {"ADS", "ADSSL"}, {"ADSDB", "ADSDB"}};
        for (const auto& [r, code] : plain)
            if (recovery == QLatin1String(r))
                codes << QLatin1String(code);
        if (codes.isEmpty())
            codes << elected.code;
        return codes;
    }
    QStringList others;
    for (const char* code : MethodCodes) {
        const TClassChoice c = ChoiceOf(QLatin1String(code));
        if (c.allowance && c.code != elected.code && (c.recovery.isEmpty() || c.recovery == recovery))
            others << c.code;
    }
    // The sort is stable, so codes with equal rates keep their order in MethodCodes and the pick
    // stays predictable.
    std::stable_sort(others.begin(), others.end(),
                     [](const QString& a, const QString& b) { return AllowanceRate(a) > AllowanceRate(b); });
    if (elected.recovery.isEmpty() || elected.recovery == recovery)
        codes << elected.code;
    return codes + others;
}

// Listed property used 50% or less in business: the law requires ADS of it, so its method
// is no election.
bool LowUseListed(const QString& listProp, double busTax)
{
    return OneOf(listProp, {"A", "O", "T"}) && busTax < 51;
}

} // namespace


bool TZelqData::ElectionMessage(const QString& Subject, const QString& M)
{
    // Explains the election, then sets the Tax method to M whatever the user answers: Yes only
    // brings a second message. The result is always false, which CheckMethodElection hands on so
    // that UpdateConTotals stops the add.
    const QString id = AText(*this, QStringLiteral("ASSET_ID"));
    // Has to be read before METHOD_TAX is overwritten below, since the second message quotes the
    // method typed.
    const QString own = AText(*this, QStringLiteral("METHOD_TAX")).trimmed();
    if (Msg(QStringLiteral("The election to use ") + Subject +
                QStringLiteral(" for one item in a property class applies to all property in that class placed in "
                               "service in the year.\r\rWould you like information on changing the method?"),
            MB_YESNO | MB_ICONQUESTION) == IDYES)
        Msg(QStringLiteral("You must set its method to [") + M + QStringLiteral("].") + QStringLiteral("\rFor asset ") +
                id + QStringLiteral("\r") + QStringLiteral("If you want to elect [") + own +
                QStringLiteral("] use the Edit option to change the method for all property in this class."),
            MB_ICONINFORMATION);
    A(*this, QStringLiteral("METHOD_TAX")).SetAsString(M);
    // The other books' methods and the lives of all six books are emptied before SetBookDefaults
    // runs, so nothing from the rejected method stays behind.
    for (int b = 2; b <= 6; ++b)
        A(*this, QStringLiteral("METHOD_") + Sfx(b)).SetAsString(QString());
    for (int b = 1; b <= 6; ++b)
        A(*this, QStringLiteral("LIFE_") + Sfx(b)).SetAsFloat(0);
    SetBookDefaults();
    for (int b = 1; b <= 6; ++b)
        CheckMethodRules(AText(*this, QStringLiteral("METHOD_") + Sfx(b)), b);
    // The bases come last because UpDateBasis is given the method, and the steps above have to
    // settle that first.
    for (int b = 1; b <= 6; ++b) {
        const QString x = Sfx(b);
        UpDateBasis(AText(*this, QStringLiteral("METHOD_") + x), b, true, ANum(*this, QStringLiteral("BUS_") + x),
                    ANum(*this, QStringLiteral("INV_") + x), ANum(*this, QStringLiteral("COST_") + x),
                    ANum(*this, QStringLiteral("SEC179") + x), false);
    }
    return false;
}

bool TZelqData::CheckMethodElection()
{
    // Holds a new asset to the method already elected for its class and fiscal year. True lets the
    // asset keep its method; false means that ElectionMessage has changed it. The tests before the
    // walk return true for assets to which no election applies.
    const QString method = AText(*this, QStringLiteral("METHOD_TAX")).trimmed();
    if (Same(method, "NONE"))
        return true;
    const QString taxClass = AText(*this, QStringLiteral("TAX_CLASS"));
    const int K = TaxClassIndex(taxClass);
    const double fiscalYr = ANum(*this, QStringLiteral("FISCALYR"));
    if (K >= 23 && K <= 25 && fiscalYr > 1980 && Same(method, "SYD")) {
        // This is only a warning: the method stays as typed.
        Msg(QStringLiteral("   **** Warning Notice ****\rFor asset ") + AText(*this, QStringLiteral("ASSET_ID")) +
                QStringLiteral(" the IRS considers STRAIGHT LINE and DECLINING BALANCE the only reasonable methods") +
                QStringLiteral(" for property placed in service after 1980"),
            MB_ICONWARNING);
        return true;
    }
    if (!((K >= 1 && K <= 7) || (K >= 15 && K <= 17)))
        return true;
    // Only a new asset is checked. An edit passes, which is what lets the user change the method
    // of the whole class, as the message in ElectionMessage advises.
    if (!Inserting(*this))
        return true;
    if (LowUseListed(AText(*this, QStringLiteral("LIST_PROP")), ANum(*this, QStringLiteral("BUS_TAX"))))
        return true;

    const QDate SD = ADate(*this, QStringLiteral("SERV_DATE"));
    QString mismatch;
    bool found = false;
    {
        // The enclosing block ends the walk before the date checks and ElectionMessage go to work
        // on the new asset.
        TFiscalYearWalk walk(*this, fiscalYr, true);
        tdb::Table& lk = walk.Table();
        // Both comparisons are strict, so after(2004, 12, 31) begins on 1 January 2005. Without a
        // valid service date both are false and none of the date windows applies.
        auto after = [&](int y, int m, int d) { return SD.isValid() && SD > QDate(y, m, d); };
        auto before = [&](int y, int m, int d) { return SD.isValid() && SD < QDate(y, m, d); };
        // The loop ends at the first row of another fiscal year, so it depends on the walk keeping
        // the rows of one year together.
        while (!found && !lk.Eof() && lk.FieldByName(QStringLiteral("FiscalYr")).AsFloat() == fiscalYr) {
            const QString M = lk.FieldByName(QStringLiteral("Method_Tax")).AsString().trimmed().toUpper();
            // The window is chosen by the new asset's service date, but the code tested is that of
            // the row being walked. For an asset placed in service in March 2006, a 50SDA row is
            // passed over as no election.
            bool exempt = false;
            if (after(2004, 12, 31) && before(2007, 1, 1))
                exempt = OneOf(M, {"30SDA", "30S15", "30SSL", "30SFW", "30LIP", "30ASD", "50SDA", "100SD", "40SDA",
                                   "40S15", "40SSL", "40SFW", "40LIP", "40ASD", "50S15", "50SSL", "50SFW", "50LIP",
                                   "50ASD"});
            else if (after(2006, 12, 31) && before(2010, 1, 1))
                exempt = OneOf(M, {"30LZ", "30LZS", "30ALZ", "50LZ", "50LZS", "50ALZ", "LZLIP"});
            else if (after(2009, 12, 31))
                exempt = OneOf(M, {"30LZN", "30LZR", "50LZN", "50LZR"});
            if (!exempt && after(2005, 8, 27) && before(2011, 1, 1))
                exempt = OneOf(method, {"GOLIP", "50GO", "50GOS"});
            // An expensed asset, or one whose deduction is typed ("NONE"), elected no method for
            // its class: the new asset keeps its own. Nor did listed property whose low
            // business use leaves it no choice but ADS.
            if (!exempt) {
                // FindField may return null, so a table without this column counts as having no
                // expensed asset.
                const tdb::Field* expensed = lk.FindField(QStringLiteral("EXPENSED"));
                exempt = M == QLatin1String("NONE") || (expensed && expensed->AsBoolean()) ||
                         LowUseListed(lk.FieldByName(QStringLiteral("LIST_PROP")).AsString(),
                                      lk.FieldByName(QStringLiteral("BUS_TAX")).AsFloat());
            }
            if (!exempt && lk.FieldByName(QStringLiteral("Tax_Class")).AsString().trimmed().compare(
                               taxClass.trimmed(), Qt::CaseInsensitive) == 0 &&
                !SameChoice(ChoiceOf(method), ChoiceOf(M))) {
                // The first row that disagrees settles the matter, and the rest of the year is not
                // read.
                mismatch = M;
                found = true;
                break;
            }
            lk.Next();
        }
    }
    if (!found)
        return true;
    // The method the election gives this asset passes the checks a typed one does, at the
    // rate its own dates give; when none passes, the asset keeps the method typed.
    QString target;
    const double life = ANum(*this, QStringLiteral("LIFE_TAX"));
    for (const QString& code : CodesFor(ChoiceOf(mismatch), ChoiceOf(method)))
        if (CheckSpecialAllowanceDates(code, life, true)) {
            target = code;
            break;
        }
    if (target.isEmpty())
        return true;
    const QString subject = (K >= 15 && K <= 17) ? QStringLiteral("an Alternative Recovery Percentage (SL)")
                                                 : mismatch + QStringLiteral(" Method");
    return ElectionMessage(subject, target);
}

// ---------------------------------------------------------------- the totals pass

void TZelqData::RecalcTotals()
{
    // Rebuilds the company totals from the register: each asset goes through UpdateConTotals as an
    // add, and its share is moved into the company row before the next one. An empty register
    // returns early and leaves the totals as they are.
    if (!absTblAssets.Active())
        absTblAssets.Open();
    Client(*this);
    if (absTblAssets.IsEmpty())
        return;
    // Taken before ClearTotals, so TTotals holds the figures from before the pass.
    LoadTotals();
    ZeroTempTotals();
    const QString currentID = absTblAssets.FieldByName(QStringLiteral("ASSET_ID")).AsString();
    // The record rules stay detached while the pass posts every row.
    DisableCons(false);
    Host().SetText(QStringLiteral("Recalculating Totals..."));
    // Keeps UpdateConTotals from checking the method election and from asking about Section 179
    // while the pass runs.
    RecalculatingTotals = true;
    bool ended = false;
    auto finish = [&]() {
        if (ended)
            return;
        // Set before the work, so the later call from TEnd's destructor does nothing, even if a
        // step below throws.
        ended = true;
        try {
            EnableCons(false);
        } catch (...) {
        }
        RecalculatingTotals = false;
        Host().SetText(QString());
        Host().SetProgress(-1);
        // Back in ID order on the asset that was current.
        absTblAssets.SetIndexName(QStringLiteral("Asset_Id"));
        absTblAssets.Locate(QStringLiteral("ASSET_ID"), currentID, {.caseInsensitive = true});
    };
    // Declared before the transaction and so destroyed after it: finish runs even when the handler
    // below throws, and then with the transaction already gone. The catch is needed because an
    // exception leaving a destructor would end the program.
    struct TEnd
    {
        std::function<void()> f;
        ~TEnd()
        {
            try {
                f();
            } catch (...) {
            }
        }
    } end{finish};
    // The whole pass is one transaction: a failure leaves the file as it was.
    tdb::Transaction tx(absCompanyDB);
    try {
        // Date order matters. A later year pushes YEAR1 into YEAR2, and an asset older than both
        // columns gets no share, so earlier assets have to come first.
        absTblAssets.SetIndexName(QStringLiteral("Serv_Date"));
        absTblAssets.First();
        tdb::Table& c = absTblClient;
        c.First();
        // The company row stays in this one edit until the Post after the loop, so each asset sees
        // the years and totals left by the one before.
        EditRow(c);
        // The pass re-sums what the register holds; only a total or a fiscal year that comes
        // out different is a change the calculation has to catch up with.
        double before[12];
        for (int i = 0; i < 12; ++i)
            before[i] = c.FieldByName(QLatin1String(kTotalColumns[i])).AsFloat();
        bool changed = false;
        ClearTotals();
        const QDate start = CDate(*this, QStringLiteral("FYR_START"));
        // Both columns start at the tax year in which FYR_START falls. Assets of that year go to
        // column 1, earlier ones count in neither, and the first later one opens a new year.
        // Without a start date, 1850 is low enough for later assets to open their own years.
        const int y = start.isValid() && start.year() != 0 ? TaxYearOf(*this, start) : 1850;
        c.FieldByName(QStringLiteral("YEAR1")).SetAsFloat(y);
        c.FieldByName(QStringLiteral("YEAR2")).SetAsFloat(y);
        const int count = absTblAssets.RecordCount();
        int k = 0;
        while (!absTblAssets.Eof()) {
            ++k;
            // The count is not zero here, because an empty register returned above.
            Host().SetProgress(int(double(k) / count * 100));
            // An asset another user is editing counts in the totals as the file holds it,
            // but is not written: its save brings its own share up to date.
            bool heldByOther = absTblAssets.CurrentRowLockedByOther();
            // UpdateConTotals refuses a row that is not in edit, so a row held by another user is
            // edited without taking its lock and cancelled afterwards. Off turns the setting back
            // even when Edit throws; otherwise later rows would be edited without a lock too.
            auto editUnlocked = [this] {
                struct Off {
                    tdb::Table& t;
                    ~Off() { t.SetEditWithoutRowLock(false); }
                } off{absTblAssets};
                absTblAssets.SetEditWithoutRowLock(true);
                absTblAssets.Edit();
            };
            if (heldByOther) {
                editUnlocked();
            } else {
                // Another user can take the row between the test above and this Edit. That failure
                // is treated like a row already held; any other ends the pass.
                try {
                    absTblAssets.Edit();
                } catch (const std::exception& e) {
                    if (!IsRowLockedByOther(e))
                        throw;
                    heldByOther = true;
                    editUnlocked();
                }
            }
            const double fiscalYear = absTblAssets.FieldByName(QStringLiteral("FISCALYR")).AsFloat();
            UpdateConTotals(QLatin1Char('A'));
            // Compared before the row is posted or cancelled, so a different fiscal year on a row
            // held by another user also counts as a change.
            changed = changed || absTblAssets.FieldByName(QStringLiteral("FISCALYR")).AsFloat() != fiscalYear;
            PostClientTotals();
            if (heldByOther)
                absTblAssets.Cancel();
            else
                absTblAssets.Post();
            absTblAssets.Next();
        }
        // Re-adding the same amounts can differ in the last binary digits. The tolerance is far
        // below a cent, so only a real difference sets RECALC.
        for (int i = 0; i < 12 && !changed; ++i)
            changed = std::fabs(c.FieldByName(QLatin1String(kTotalColumns[i])).AsFloat() - before[i]) > 0.0001;
        if (changed)
            c.FieldByName(QStringLiteral("RECALC")).SetAsBoolean(true);
        c.Post();
        tx.Commit();
    } catch (...) {
        // The rollback comes first, then the open edits are dropped, and the refreshes make both
        // tables show the restored file before finish looks for the current asset again.
        tx.Rollback();
        if (Editing(*this))
            absTblAssets.Cancel();
        if (absTblClient.State() == tdb::DataSetState::Edit || absTblClient.State() == tdb::DataSetState::Insert)
            absTblClient.Cancel();
        absTblClient.Refresh();
        absTblAssets.Refresh();
        finish();
        throw;
    }
    finish();
}
