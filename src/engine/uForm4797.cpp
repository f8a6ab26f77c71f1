#include "engine/uForm4797.h"

#include "engine/AssetCalc.h"
#include "engine/uCalcDriverRows.h"
#include "platform/data/DataTypes.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "store/uMiscUtils.h"

#include <algorithm>
#include <cstdlib>

namespace {

using tdb::Currency;

bool DateSet(const QDate& d) { return tdb::IsDateSet(d); }

class EBadDate : public std::runtime_error
{
public:
    explicit EBadDate(const QString& text) : std::runtime_error(("'" + text + "' is not a valid date").toStdString()) {}
};

} // namespace


QString T4797::text(const char* column) const { return fAssetTable->FieldByName(QLatin1String(column)).AsString(); }
double T4797::num(const char* column) const { return fAssetTable->FieldByName(QLatin1String(column)).AsFloat(); }

QDate T4797::date(const char* column) const
{
    const QDate d = fAssetTable->FieldByName(QLatin1String(column)).AsDate();
    return DateSet(d) ? d : QDate();
}

QDate T4797::startDate() const
{
    const QDate acquired = date("Acquired"), serv = date("SERV_DATE");
    if (acquired.isValid() && serv.isValid())
        return std::min(acquired, serv);
    return acquired.isValid() ? acquired : serv;
}

QDate T4797::reportDate(const QString& text) const
{
    const QDate d = QDate::fromString(text.trimmed(), tdb::ShortDateFormat());
    if (!d.isValid())
        throw EBadDate(text);
    return d;
}

// ============================================================ the parts

void T4797::Init(TAssetCalc* AssetCalc, bool bTesting, const QString& StartDateReport, const QString& EndDateReportReal)
{
    Testing = bTesting;
    fAssetCalc = AssetCalc;
    fStartDateReport = StartDateReport;
    fEndDateReportReal = EndDateReportReal;
    openTables();
    for (Part p : {Part::One, Part::Two, Part::ThreeFirst, Part::ThreeSecond, Part::Casualty, Part::LikeKind,
                   Part::Installment})
        build(p);
    collectUnplaced();
}

namespace {
bool HoldingPeriodPart(int p) { return p <= 3; }
} // namespace

// Which disposals of the current asset's rows belong to the part: the tests that do not
// depend on the row (something disposed, property type, kind of disposal).
bool T4797::selected(Part part)
{
    if (Testing)
        return true;
    if (!date("Disp_Date").isValid() && fAssetCalc->GetPartialDisposalsCount() <= 0)
        return false;
    const QString property = text("TaxPropertyType").trimmed();
    const QString kind = text("TaxDisposalType").trimmed();
    if (property.isEmpty() || kind.isEmpty())
        return false;
    if (property != QLatin1String("1245") && property != QLatin1String("1250"))
        return false;
    switch (part) {
    case Part::One:
    case Part::Two:
    case Part::ThreeFirst:
    case Part::ThreeSecond:
        return kind == QLatin1String("Sale") || kind == QLatin1String("Exchange") || kind == QLatin1String("InvConv");
    case Part::Casualty: return kind == QLatin1String("InvConvCT");
    case Part::LikeKind: return kind == QLatin1String("LKExchange");
    case Part::Installment: return kind == QLatin1String("InstallmentSale");
    }
    return false;
}

void T4797::build(Part part)
{
    tdb::DataSet* target = nullptr;
    const char* name = "Function T4797.Line17 ";
    switch (part) {
    case Part::One: target = Sub1Dataset; name = "Function T4797.Line6 "; break;
    case Part::Two: target = Sub2Dataset; name = "Function T4797.Line14 "; break;
    case Part::ThreeFirst: target = Sub5Dataset; break;
    case Part::ThreeSecond: target = Sub4Dataset; break;
    case Part::Casualty: target = Sub3Dataset; break;
    case Part::LikeKind: target = Sub8Dataset; break;
    case Part::Installment: target = Sub10Dataset; break;
    }
    TAssetCalc& calc = *fAssetCalc;
    try {
        if (!target)
            throw std::runtime_error("No dataset is set for the part.");
        tdb::DataSet& ds = *target;
        const int p = int(part);
        // The holding period and the report period, tested on the date of each disposal.
        auto inPart = [&](const QDate& disposed) {
            if (Testing)
                return true;
            if (!disposed.isValid())
                return false;
            if (HoldingPeriodPart(p)) {
                const QDate start = startDate();
                const qint64 days = start.isValid() ? std::llabs(start.daysTo(disposed)) : 0;
                if (part == Part::Two ? days > 365 : days <= 365)
                    return false;
            }
            return reportDate(fStartDateReport) <= disposed && disposed <= reportDate(fEndDateReportReal);
        };
        tdb::Table& a = *fAssetTable;
        for (a.First(); !a.Eof(); a.Next()) {
            if (a.FieldByName(QStringLiteral("EXPENSED")).AsBoolean())
                continue;
            calc.SetAssetID(text("Asset_ID"));
            if (!selected(part))
                continue;
            // A row for each share of the asset sold off in the part, then one for the rest
            // when the asset itself was disposed of in it.
            if (calc.GetPartialDisposalsCount() > 0 && calc.PartialDisposalsFirst()) {
                calc.SetReturnDisposals(true);
                do {
                    if (inPart(calc.DisposedDate()))
                        emitRow(part, ds);
                } while (calc.PartialDisposalsNext());
            }
            calc.SetReturnDisposals(false);
            if (date("Disp_Date").isValid() && inPart(date("Disp_Date")))
                emitRow(part, ds);
        }
    } catch (...) {
        const QString message = CalcErrorText(std::current_exception());
        if (target && (target->State() == tdb::DataSetState::Insert || target->State() == tdb::DataSetState::Edit))
            target->Cancel();
        calc.SetReturnDisposals(false);
        ShowInfoMessage(QLatin1String(name) + message, true);
    }
}

// One row of the part from the calculator's disposal values of the current asset or share.
void T4797::emitRow(Part part, tdb::DataSet& ds)
{
    const QDate acquired = startDate();
    if (!acquired.isValid())
        return;  // neither acquired nor placed in service: no row
    TAssetCalc& calc = *fAssetCalc;
    auto set = [&](const char* field) -> tdb::Field& { return ds.FieldByName(QLatin1String(field)); };
    auto money = [](double v) { return TAssetCalc::Fixed(v); };

    ds.Append();
    if (part == Part::One)
        set("Partial").SetAsInteger(calc.IsPartial() ? 1 : 0);
    set("Asset_ID").SetAsString(text("Asset_ID"));
    set("Descript").SetAsString(text("Descript"));
    set("Date_acquired").SetAsDate(acquired);
    const double ratio = calc.DisposedAnnualRatio() > 0 ? calc.DisposedRatio() : 0.0;
    const Currency accumulated = money(calc.Accumulated().ToDouble() * ratio);
    set("Accumulated").SetAsCurrency(accumulated);
    if (part != Part::ThreeSecond) {
        const QDate sold = calc.DisposedDate();
        if (sold.isValid())
            set("Date_sold").SetAsDate(sold);
    }
    const Currency price = calc.DisposedSalesPrice();
    switch (part) {
    case Part::One:
        set("Sale_Price").SetAsCurrency(Currency::FromDouble(num("Sale_Price")));
        set("SalePrice").SetAsCurrency(price);
        break;
    case Part::ThreeFirst: set("SalePrice").SetAsCurrency(price); break;
    case Part::Two:
    case Part::ThreeSecond:
    case Part::Casualty: set("Sale_Price").SetAsCurrency(price); break;
    case Part::LikeKind:
    case Part::Installment: break;
    }
    const bool withCredits = part != Part::LikeKind && part != Part::Installment;
    const Currency itc = withCredits ? money(num("ITC_TAKEN") * ratio) : Currency{};
    if (withCredits)
        set("ITC").SetAsCurrency(itc);
    const Currency cost = calc.DisposedCost() + Currency::FromDouble(num("SaleExpense"));
    set(part == Part::Two || part == Part::ThreeSecond ? "Cost_TAX" : "Cost").SetAsCurrency(cost);
    if (part == Part::One) {
        set("Cost_Tax").SetAsFloat(num("Cost_Tax") + num("SaleExpense"));
        set("SEC179TAX").SetAsCurrency(Currency::FromDouble(num("SEC179TAX")));
    }
    const Currency sec179 = withCredits ? money(calc.Sec179bonus().ToDouble() * ratio) : Currency{};
    if (withCredits)
        set("SEC179").SetAsCurrency(sec179);
    // A share sold off the asset carries its own accumulated depreciation at its disposal.
    tdb::DataSet* rows = calc.ReturnDisposals() ? calc.CalcData() : nullptr;
    const tdb::Field* shareAccum = rows && rows != fAssetTable.get() ? rows->FindField(QStringLiteral("AccumEnd_TAX")) : nullptr;
    const double accumEnd = shareAccum ? shareAccum->AsFloat() : num("AccumEnd_TAX");
    if (part == Part::One || part == Part::Two || part == Part::ThreeSecond)
        set("EndingAccumTax").SetAsFloat(accumEnd);
    else if (part != Part::ThreeFirst)
        set("Depreciation").SetAsFloat(accumEnd);
    if (part == Part::ThreeSecond)
        set("Adjusted_Basis").SetAsFloat(cost.ToDouble() - accumEnd);

    bool post = true;
    if (part == Part::One || part == Part::Two || part == Part::ThreeFirst || part == Part::ThreeSecond) {
        Currency gain;
        if (date("Disp_Date").isValid() || (calc.PartialDisposals() && calc.IsPartial()))
            gain = money(price.ToDouble() - (cost.ToDouble() - sec179.ToDouble() - itc.ToDouble() - accumulated.ToDouble()));
        set("DisposalGainTax").SetAsCurrency(gain);
        // Section 1245 recapture (lines 25a and 25b): the depreciation of line 22, and the
        // part of the gain it makes ordinary. Section 1250 property leaves both empty.
        if (part == Part::ThreeSecond && text("TaxPropertyType").trimmed() == QLatin1String("1245")) {
            const Currency depreciation = Currency::FromDouble(accumEnd);
            if (tdb::Field* a = ds.FindField(QStringLiteral("Line25a")))
                a->SetAsCurrency(depreciation);
            if (tdb::Field* b = ds.FindField(QStringLiteral("Line25b")))
                b->SetAsCurrency(std::min(gain, depreciation));
        }
        if (part == Part::One)
            post = gain < Currency{};
        else if (part != Part::Two)
            post = gain >= Currency{};
    }
    if (post)
        ds.Post();
    else
        ds.Cancel();
}

// The disposals of the period that no part takes: the report names them, so a sale left
// off the form for want of its property type or kind of disposal is not missed.
void T4797::collectUnplaced()
{
    Unplaced.clear();
    if (Testing)
        return;
    TAssetCalc& calc = *fAssetCalc;
    try {
        const QDate from = reportDate(fStartDateReport), to = reportDate(fEndDateReportReal);
        auto inPeriod = [&](const QDate& d) { return d.isValid() && from <= d && d <= to; };
        tdb::Table& a = *fAssetTable;
        for (a.First(); !a.Eof(); a.Next()) {
            if (a.FieldByName(QStringLiteral("EXPENSED")).AsBoolean())
                continue;
            calc.SetAssetID(text("Asset_ID"));
            std::vector<QDate> dates;
            const QDate own = date("Disp_Date");
            if (fAssetCalc->GetPartialDisposalsCount() > 0 && calc.PartialDisposalsFirst()) {
                calc.SetReturnDisposals(true);
                do {
                    if (inPeriod(calc.DisposedDate()))
                        dates.push_back(calc.DisposedDate());
                } while (calc.PartialDisposalsNext());
                calc.SetReturnDisposals(false);
            }
            if (inPeriod(own))
                dates.push_back(own);
            if (dates.empty())
                continue;
            QString reason;
            const QString property = text("TaxPropertyType").trimmed();
            const QString kind = text("TaxDisposalType").trimmed();
            bool placed = false;
            for (Part p : {Part::One, Part::Two, Part::ThreeFirst, Part::ThreeSecond, Part::Casualty, Part::LikeKind,
                           Part::Installment})
                placed = placed || selected(p);
            if (property.isEmpty() && kind.isEmpty())
                reason = QStringLiteral("No Tax Property Type or Tax Disposal Type");
            else if (property.isEmpty())
                reason = QStringLiteral("No Tax Property Type");
            else if (kind.isEmpty())
                reason = QStringLiteral("No Tax Disposal Type");
            else if (property != QLatin1String("1245") && property != QLatin1String("1250"))
                reason = QStringLiteral("Not Section 1245 or 1250 property");
            else if (!placed)
                reason = QStringLiteral("Tax Disposal Type \"") + kind + QStringLiteral("\" is not one the form takes");
            else if (!startDate().isValid())
                reason = QStringLiteral("No Date Placed in Service or Date Acquired");
            else
                continue;
            for (const QDate& d : dates)
                Unplaced.push_back({text("Asset_ID"), text("Descript"), d, reason});
        }
    } catch (...) {
        calc.SetReturnDisposals(false);
        ShowInfoMessage(QStringLiteral("Function T4797.Unplaced ") + CalcErrorText(std::current_exception()), true);
    }
}
