#include "engine/uForm4562.h"

#include "engine/AssetCalc.h"
#include "engine/uCalcCore.h"
#include "engine/uCalcDriverRows.h"
#include "engine/uOzraConst.h"
#include "engine/uSection179Tables.h"
#include "platform/data/StoredDate.h"
#include "platform/data/Table.h"
#include "store/uMiscUtils.h"

#include <cmath>

namespace {

bool DateSet(const QDate& d) { return tdb::IsDateSet(d); }

// The method codes of each line: a code belongs to a list when ",code," occurs in it.
const char* const List14 =
    ",40SDA,40S15,40SSL,40LIP,40SFW,40ASD,30SDA,30S15,30SSL,30LZS,30LIP,30SFW,30LZ,30LZN,30LZR,30ASD,30ALZ,50SDA,"
    "100SD,50S15,50SSL,50LZS,50LIP,50SFW,50LZ,50LZN,50LZR,80SDA,80S15,80SSL,60SDA,60S15,60SSL,50ASD,50ALZ,GOLIP,20ALR,"
    "50GOS,50GO,50GON,50GOR,"
    "20SDA,20S15,20SSL,";
const char* const List16 =
    ",200DB,150DB,GDSSL,RRP,NRP,ADSDB,ADSSL,RGB,NONE,AMORT,40SDA,40S15,40SSL,40LIP,40ASD,30SDA,30S15,30SSL,30LIP,30LZ,"
    "30LZN,30LZR,LZLIP,30ASD,30ALZ,50SDA,100SD,50S15,50SSL,50LIP,50LZ,50LZN,50LZR,50ASD,50ALZ,80SDA,80S15,80SSL,60SDA,"
    "60S15,60SSL,GOLIP,50GO,50GON,50GOR,"
    "20SDA,20S15,20SSL,";
const char* const List17 =
    ",200DB,150DB,GDSSL,ADSSL,RRP,NRP,ADSDB,40SDA,40S15,40SSL,40LIP,40ASD,30SDA,30S15,30SSL,30LIP,30LZ,30LZN,30LZR,"
    "30ASD,30ALZ,LZLIP,50SDA,100SD,50S15,50SSL,50LIP,50LZ,50LZN,50LZR,50ASD,50ALZ,80SDA,80S15,80SSL,60SDA,60S15,60SSL,"
    "GOLIP,50GO,50GON,50GOR,"
    "20SDA,20S15,20SSL,";
const char* const List19 =
    ",40SDA,40S15,40SSL,40LIP,200DB,150DB,GDSSL,RRP,NRP,ADSDB,30SDA,30S15,30SSL,30LIP,30LZ,30LZN,30LZR,LZLIP,80SDA,"
    "80S15,80SSL,60SDA,60S15,60SSL,50SDA,100SD,50S15,50SSL,50LIP,50LZ,50LZN,50LZR,50GO,50GON,GOLIP,50GOR,"
    "20SDA,20S15,20SSL,";
const char* const List20 = ",ADSSL,30ASD,30ALZ,40ASD,50ASD,50ALZ,";
const char* const List25 =
    ",40SDA,40S15,40SSL,40LIP,40SFW,40ASD,30SDA,30S15,30SSL,30LZS,30LIP,30SFW,30LZ,30LZN,30LZR,30ASD,30ALZ,80SDA,80S15,"
    "80SSL,60SDA,60S15,60SSL,50SDA,100SD,50S15,50SSL,50LZS,50LIP,50SFW,50LZ,50LZN,50LZR,50ASD,50ALZ,50GO,"
    "20SDA,20S15,20SSL,";

Currency Money(double v) { return Currency::FromDouble(v); }

} // namespace


// ============================================================ the current row

QString T4562::deductionColumn() const
{
    if (ShortYear1)
        return QStringLiteral("SYDed_Tax");
    if (ShortYear2)
        return QStringLiteral("SYDed2_Tax");
    return SecondYear ? QStringLiteral("DED2_TAX") : QStringLiteral("DED1_TAX");
}

QString T4562::text(const char* column) const
{
    const QString v = fAssetTable->FieldByName(QLatin1String(column)).AsString();
    if (fPart && QLatin1String(column).compare(QLatin1String("Descript"), Qt::CaseInsensitive) == 0)
        return v.trimmed() + QStringLiteral(" - part disposed ") +
               (fPart->disposed.isValid() ? fPart->disposed.toString(QStringLiteral("MM/dd/yyyy")) : QString());
    return v;
}

double T4562::num(const char* column) const
{
    if (fPart) {
        const QLatin1String c(column);
        if (c.compare(QLatin1String("Cost_Tax"), Qt::CaseInsensitive) == 0)
            return fPart->cost;
        if (c.compare(QLatin1String("Basis_Tax"), Qt::CaseInsensitive) == 0)
            return fPart->basis;
        // The Section 179 election stays with the asset's own row.
        if (c.compare(QLatin1String("SEC179TAX"), Qt::CaseInsensitive) == 0)
            return 0;
    }
    return fAssetTable->FieldByName(QLatin1String(column)).AsFloat();
}

QDate T4562::date(const char* column) const
{
    const QDate d = fAssetTable->FieldByName(QLatin1String(column)).AsDate();
    return DateSet(d) ? d : QDate();
}

double T4562::deduction() const
{
    if (fPart)
        return fPart->deduction;
    const tdb::Field* f = fAssetTable->FindField(DedField);
    return f ? f->AsFloat() : 0.0;
}

bool T4562::expensed() const { return fAssetTable->FieldByName(QStringLiteral("EXPENSED")).AsBoolean(); }

namespace {
QDate ClientDateOf(tdb::Table& c, const char* column)
{
    const QDate d = c.FieldByName(QLatin1String(column)).AsDate();
    return DateSet(d) ? d : QDate();
}
} // namespace

bool T4562::inReportYear() const
{
    const QDate s = date("Serv_Date");
    if (ShortYear1 || ShortYear2) {
        const QDate st = ClientDateOf(*fClientTable, ShortYear1 ? "ShortYrSt" : "ShortYrSt2");
        const QDate en = ClientDateOf(*fClientTable, ShortYear1 ? "ShortYrEn" : "ShortYrEn2");
        return s.isValid() && st.isValid() && en.isValid() && st <= s && s <= en;
    }
    return int(std::trunc(num("FISCALYR"))) == ReportYear;
}

bool T4562::beforeReportYear() const
{
    if (ShortYear1 || ShortYear2) {
        const QDate s = date("Serv_Date");
        const QDate st = ClientDateOf(*fClientTable, ShortYear1 ? "ShortYrSt" : "ShortYrSt2");
        return s.isValid() && st.isValid() && s < st;
    }
    return int(std::trunc(num("FISCALYR"))) < ReportYear;
}

bool T4562::afterReportYear() const
{
    if (ShortYear1 || ShortYear2) {
        const QDate s = date("Serv_Date");
        const QDate en = ClientDateOf(*fClientTable, ShortYear1 ? "ShortYrEn" : "ShortYrEn2");
        return s.isValid() && en.isValid() && s > en;
    }
    return int(std::trunc(num("FISCALYR"))) > ReportYear;
}

bool T4562::withoutTaxAmounts() const { return deduction() == 0 && num("SEC179TAX") == 0; }

bool T4562::listed() const
{
    const QString p = text("List_Prop").trimmed();
    return !p.isEmpty() && p.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0;
}

bool T4562::disposedBeforeTaxYear() const
{
    const QDate d = fPart ? fPart->disposed : date("DISP_DATE");
    return d.isValid() && d > QDate(1899, 12, 30) && d.year() < fTaxYear;
}

bool T4562::inMethodList(const char* list) const
{
    const QString m = text("Method_Tax").trimmed().toUpper();
    return !m.isEmpty() && QLatin1String(list).contains(QLatin1Char(',') + m + QLatin1Char(','));
}

QString T4562::taxClass() const { return text("Tax_Class").trimmed().toUpper(); }

// Software is depreciation (line 16), not amortization (Part VI): the form's instructions
// put section 167 software, straight line over 36 months, on line 16.
bool T4562::software() const
{
    return taxClass() == QLatin1String("AM") &&
           text("Method_Tax").trimmed().compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0 &&
           std::fabs(num("LIFE_TAX") - 3.0) < 0.001;
}

// The six special allowances of the current asset, as the calculator works them out
// for the same row.
T4562::Allowances T4562::allowances()
{
    Allowances a;
    // The special allowances are the asset's, taken on its own row.
    if (!fAssetCalc || fPart)
        return a;
    if (fAllowancesRead)
        return fAllowances;
    fAssetCalc->SetAssetID(text("Asset_ID"));
    a.a30 = fAssetCalc->v30perc();
    a.a40 = fAssetCalc->v40perc();
    a.a50 = fAssetCalc->v50perc();
    a.a80 = fAssetCalc->v80perc();
    a.a60 = fAssetCalc->v60perc();
    a.aGO = fAssetCalc->vGOperc();
    a.a20 = fAssetCalc->v20perc();
    fAllowances = a;
    fAllowancesRead = true;
    return a;
}

double T4562::basisAllowances()
{
    if (!fAssetCalc || fPart)
        return 0;
    fAssetCalc->SetAssetID(text("Asset_ID"));
    return fAssetCalc->vBonusOfBasis();
}

// ============================================================ rows

void T4562::setDate(tdb::DataSet& ds, const char* field, const char* column) const
{
    const QDate d = date(column);
    tdb::Field& f = ds.FieldByName(QLatin1String(field));
    if (!d.isValid())
        f.Clear();
    else if (f.DataType() == tdb::FieldType::DateTime)
        f.SetAsDateTime(QDateTime(d, QTime(0, 0), Qt::UTC));   // the same stored text, no time zone looked up
    else
        f.SetAsDate(d);
}

// The common detail line of lines 15, 16, 17, 20 and the railroad line.
void T4562::detailLine(tdb::DataSet& ds, double allowance, bool withAssetID, bool reportBadColumn)
{
    ds.Append();
    ds.FieldByName(QStringLiteral("Period")).SetAsFloat(num("LIFE_TAX"));
    ds.FieldByName(QStringLiteral("Description"))
        .SetAsString(withAssetID ? text("Asset_ID") + QLatin1Char(' ') + text("Descript") : text("Descript"));
    setDate(ds, "ServiceDate", "Serv_Date");
    ds.FieldByName(QStringLiteral("Basis")).SetAsCurrency(Money(num("Basis_Tax") - allowance));
    ds.FieldByName(QStringLiteral("convention")).SetAsString(text("convid_tax"));
    ds.FieldByName(QStringLiteral("Method")).SetAsString(text("Method_Tax"));
    if (fPart)
        ds.FieldByName(QStringLiteral("deduction")).SetAsCurrency(Money(fPart->deduction));
    else if (const tdb::Field* f = fAssetTable->FindField(DedField))
        ds.FieldByName(QStringLiteral("deduction")).SetAsCurrency(f->AsCurrency());
    else if (reportBadColumn)
        ShowInfoMessage(QStringLiteral("Bad DedField - DetailLine A ") + DedField, true);
    ds.Post();
}

template <typename F>
void T4562::walk(F&& perAsset)
{
    DedField = deductionColumn();
    tdb::Table& a = *fAssetTable;
    const tdb::Field& expensedField = a.FieldByName(QStringLiteral("EXPENSED"));
    for (a.First(); !a.Eof(); a.Next()) {
        if (expensedField.AsBoolean())
            continue;
        fPart = nullptr;
        fAllowancesRead = false;
        perAsset();
        // The shares sold off the asset in the year carry their own depreciation of it.
        if (fParts.isEmpty())
            continue;
        const auto it = fParts.constFind(text("Asset_ID").trimmed().toUpper());
        if (it == fParts.constEnd())
            continue;
        for (const PartRow& p : *it) {
            fPart = &p;
            if (!disposedBeforeTaxYear() && p.deduction != 0)
                perAsset();
        }
        fPart = nullptr;
    }
}

void T4562::readPartialDisposals()
{
    fParts.clear();
    fPart = nullptr;
    tdb::Database* db = fAssetTable->GetDatabase();
    if (!db)
        return;
    tdb::Table d(db, QStringLiteral("tbldisposals"));
    d.Open();
    const QString column = deductionColumn();
    const tdb::Field* ded = d.FindField(column);
    for (d.First(); !d.Eof(); d.Next()) {
        PartRow p;
        const QDate disp = d.FieldByName(QStringLiteral("Disp_Date")).AsDate();
        p.disposed = DateSet(disp) ? disp : QDate();
        p.cost = d.FieldByName(QStringLiteral("Cost_Tax")).AsFloat();
        p.basis = d.FieldByName(QStringLiteral("Basis_Tax")).AsFloat();
        p.deduction = ded ? ded->AsFloat() : 0.0;
        fParts[d.FieldByName(QStringLiteral("Asset_ID")).AsString().trimmed().toUpper()].push_back(p);
    }
    d.Close();
}

// ============================================================ lines

void T4562::Init(bool bTesting)
{
    openTables();
    Testing = bTesting;
    resetLines();
    // The fiscal-year tests of the calculation core read this company row and asset row.
    TDataSetRowsGuard rows(fAssetTable.get(), fClientTable.get());
    // The lines are Tax-book figures whatever book the calculator was set to.
    struct BookBack
    {
        TAssetCalc* c;
        int book;
        ~BookBack()
        {
            if (c)
                c->SetBookType(book);
        }
    } back{fAssetCalc, fAssetCalc ? fAssetCalc->BookType() : 0};
    if (fAssetCalc)
        fAssetCalc->SetBookType(0);
    fClientTable->First();
    readPartialDisposals();
    // The lines read a few of the asset table's many columns: the walks read only those
    // (the table is only read here).
    struct NarrowWalks
    {
        tdb::Table* t;
        explicit NarrowWalks(tdb::Table* table) : t(table) { t->BeginNarrowReads(); }
        ~NarrowWalks()
        {
            try {
                t->EndNarrowReads();
            } catch (...) {
            }
        }
    } narrow{fAssetTable.get()};

    line2();
    line4And5();
    // One walk feeds every line: each line takes its rows in the table's order, as it would
    // walking alone, and its total adds them up in the same order.
    TDateValue yearStart = 0;
    FiscalYearDates(ReportYear, yearStart, fYearEnd);
    walk([&] {
        line6();
        line25();
        line27();
        line26();
        line14();
        line15();
        line16();
        line17();
        line19();
        line20();
        railroadLine();
        line42();
        line43();
    });
    Line26Total = Line26Ded;
    // Line 29, then lines 7 and 12.
    Line27Value = Line24Sec179;
    Line7Value = Line24Sec179;
    Line12Value = Line24Sec179 + Line6Total;
    Line26Value = Line28Value = Line25Ded + Line26Ded + Line27Ded;
    Line22Value = Line12Value + Line14Total + Line15Total + Line16Total + Line17Total + Line19Total + Line20Total +
                  Line23Value + Line28Value;
}

void T4562::resetLines()
{
    TotalLimit = 0;
    LL = 0;
    Line2Value = Line4Value = Line5Value = Currency{};
    Line6Total = Line7Value = Line12Value = 0;
    Line14Total = Line15Total = Line16Total = Line17Total = 0;
    Line19Total = Line20Total = Line21Total = 0;
    Line23Value = 0;
    Line25Total = Line26Total = Line27Total = 0;
    Line26Ded = Line24Sec179 = Line27Ded = Line25Ded = 0;
    Line21Value = Line22Value = 0;
    Line26Value = Line27Value = Line28Value = 0;
    Line42Value = 0;
}

// Line 2: the cost of Section 179 property placed in service in the year (the report year
// being a calculation year or short year of the company), the business share of each cost.
// Property placed in service and disposed of in the same year counts, and so do the shares
// already sold off an asset; expensed property, written off outside Section 179, and listed
// property used 50% or less for business, which is no Section 179 property, do not.
void T4562::line2()
{
    tdb::Table& c = *fClientTable;
    const QString year = QString::number(ReportYear);
    // A short year that is the report year counts its own placements, else the fiscal year.
    const bool shortYear =
        (ShortYear1 && ClientDateOf(c, "ShortYear").isValid() && ClientDateOf(c, "ShortYear").year() == ReportYear) ||
        (ShortYear2 && ClientDateOf(c, "ShortYear2").isValid() && ClientDateOf(c, "ShortYear2").year() == ReportYear);
    const bool yearKnown = shortYear || c.FieldByName(QStringLiteral("Year1")).AsString() == year ||
                           c.FieldByName(QStringLiteral("Year2")).AsString() == year;
    Line2Value = Currency{};
    if (!yearKnown)
        return;
    tdb::Table& a = *fAssetTable;
    for (a.First(); !a.Eof(); a.Next()) {
        const bool placed = shortYear ? inReportYear() : int(std::trunc(num("FISCALYR"))) == ReportYear;
        if (expensed() || (listed() && num("BUS_TAX") <= 50) || !placed || !date("Serv_Date").isValid())
            continue;
        if (!IsSection179PropertyOf(num("FISCALYR"), num("LIFE_TAX"), text("METHOD_TAX"), text("TAX_CLASS")))
            continue;
        double cost = num("COST_TAX");
        const auto parts = fParts.constFind(text("Asset_ID").trimmed().toUpper());
        if (parts != fParts.constEnd())
            for (const PartRow& p : *parts)
                cost += p.cost;
        Line2Value = Line2Value + RoundToCents(cost * num("BUS_TAX") / 100.0);
    }
}

// Lines 4 and 5: the reduction above the investment threshold, and the dollar
// limitation left after it.
void T4562::line4And5()
{
    TotalLimit = Section179PhaseOutThreshold(ReportYear);
    Line4Value = Line2Value - Currency::FromUnits(std::int64_t(std::trunc(TotalLimit)) * Currency::Scale);
    if (Line4Value < Currency{})
        Line4Value = Currency{};
    LL = double(Section179Limit(fTaxYear));
    Line5Value = Money(LL - Line4Value.ToDouble());
    if (Line5Value < Currency{})
        Line5Value = Currency{};
}

// Line 6: Section 179 property (not listed) placed in service in the year.
void T4562::line6()
{
    if (fPart)
        return;
    if (!Testing && (num("SEC179TAX") == 0 || !inReportYear() || listed() || disposedBeforeTaxYear()))
        return;
    tdb::DataSet& ds = *Sub1Dataset;
    ds.Append();
    ds.FieldByName(QStringLiteral("Descript")).SetAsString(text("Descript"));
    ds.FieldByName(QStringLiteral("Cost_Tax")).SetAsFloat(num("Cost_Tax"));
    ds.FieldByName(QStringLiteral("Sec179Tax")).SetAsFloat(num("SEC179TAX"));
    ds.Post();
    Line6Total += num("SEC179TAX");
}

// Line 25: the special allowance of listed property placed in service in the year.
void T4562::line25()
{
    if (!inMethodList(List25) || !inReportYear() || !listed() || disposedBeforeTaxYear())
        return;
    const Allowances a = allowances();
    if (!(a.Sum() > 0))
        return;
    tdb::DataSet& ds = *Sub9Dataset;
    ds.Append();
    ds.FieldByName(QStringLiteral("Description")).SetAsString(text("Descript"));
    setDate(ds, "ServiceDate", "Serv_Date");
    ds.FieldByName(QStringLiteral("Basis")).SetAsCurrency(Money(num("Basis_Tax") - a.Sum()));
    ds.FieldByName(QStringLiteral("Convention")).SetAsString(text("convid_tax"));
    ds.FieldByName(QStringLiteral("Method")).SetAsString(text("Method_Tax"));
    ds.FieldByName(QStringLiteral("Period")).SetAsFloat(num("LIFE_TAX"));
    ds.FieldByName(QStringLiteral("Deduction")).SetAsFloat(a.Sum());
    ds.Post();
    Line25Ded += a.Sum();
}

// Line 27: listed property used 50% or less in a qualified business use, any year.
void T4562::line27()
{
    if (!listed() || !(num("BUS_TAX") <= 50) || disposedBeforeTaxYear())
        return;
    const Allowances a = allowances();
    if (withoutTaxAmounts() && a.Sum() == 0)
        return;
    tdb::DataSet& ds = *Sub13Dataset;
    ds.Append();
    ds.FieldByName(QStringLiteral("Description")).SetAsString(text("Descript"));
    setDate(ds, "ServiceDate", "Serv_Date");
    ds.FieldByName(QStringLiteral("use")).SetAsFloat(num("BUS_TAX"));
    ds.FieldByName(QStringLiteral("life")).SetAsFloat(num("LIFE_TAX"));
    ds.FieldByName(QStringLiteral("Cost")).SetAsCurrency(Money(num("Cost_Tax")));
    ds.FieldByName(QStringLiteral("Basis")).SetAsCurrency(Money(num("Basis_Tax")));
    ds.FieldByName(QStringLiteral("conv")).SetAsString(text("convid_tax"));
    ds.FieldByName(QStringLiteral("Method")).SetAsString(text("Method_Tax"));
    ds.FieldByName(QStringLiteral("Deduction")).SetAsFloat(deduction() + a.Sum());
    ds.Post();
    Line27Ded += RoundToCents(deduction() + a.Sum()).ToDouble();
}

// Line 26: listed property used more than 50% in a qualified business use.
void T4562::line26()
{
    const QString p = text("List_Prop").trimmed().toUpper();
    if ((p != QLatin1String("A") && p != QLatin1String("T") && p != QLatin1String("O")) || !(num("BUS_TAX") > 50) ||
        afterReportYear() || disposedBeforeTaxYear())
        return;
    const Allowances a = allowances();
    if (withoutTaxAmounts() && a.Sum() == 0)
        return;
    double s179 = int(std::trunc(num("FISCALYR"))) < ReportYear ? 0.0 : num("SEC179TAX");
    if (s179 < 0)
        s179 = 0;
    tdb::DataSet& ds = *Sub10Dataset;
    ds.Append();
    ds.FieldByName(QStringLiteral("Description")).SetAsString(text("Asset_ID") + QLatin1Char(' ') + text("Descript"));
    setDate(ds, "ServiceDate", "Serv_Date");
    ds.FieldByName(QStringLiteral("use")).SetAsFloat(num("BUS_TAX"));
    ds.FieldByName(QStringLiteral("life")).SetAsFloat(num("LIFE_TAX"));
    ds.FieldByName(QStringLiteral("Cost")).SetAsCurrency(Money(num("Cost_Tax")));
    // The basis the regular deduction is figured on: less the whole allowance, though a vehicle's
    // first-year limit may leave room for only part of it (line 25).
    ds.FieldByName(QStringLiteral("Basis")).SetAsCurrency(Money(num("Basis_Tax") - basisAllowances()));
    ds.FieldByName(QStringLiteral("conv")).SetAsString(text("convid_tax"));
    ds.FieldByName(QStringLiteral("Method")).SetAsString(text("Method_Tax"));
    ds.FieldByName(QStringLiteral("Deduction")).SetAsFloat(deduction());
    ds.FieldByName(QStringLiteral("Sec179")).SetAsCurrency(Money(s179));
    ds.Post();
    Line26Ded += deduction();
    if (inReportYear())
        Line24Sec179 += s179;
}

// Line 14: the special allowance of property that is not listed property.
void T4562::line14()
{
    if (listed() || !(inReportYear() || !inMethodList(List14)) || disposedBeforeTaxYear())
        return;
    const QDate s = date("Serv_Date");
    if (!s.isValid() || DateToValue(s) > fYearEnd)
        return;
    const Allowances a = allowances();
    if (a.a30 == 0 && a.a40 == 0 && a.a50 == 0 && a.a80 == 0 && a.a60 == 0 && a.aGO == 0 && a.a20 == 0)
        return;
    tdb::DataSet& ds = *Sub2Dataset;
    ds.Append();
    ds.FieldByName(QStringLiteral("Period")).SetAsFloat(num("LIFE_TAX"));
    ds.FieldByName(QStringLiteral("Description")).SetAsString(text("Descript"));
    setDate(ds, "ServiceDate", "Serv_Date");
    ds.FieldByName(QStringLiteral("Basis")).SetAsCurrency(Money(num("Basis_Tax") - a.Sum()));
    ds.FieldByName(QStringLiteral("convention")).SetAsString(text("convid_tax"));
    ds.FieldByName(QStringLiteral("Method")).SetAsString(text("Method_Tax"));
    ds.FieldByName(QStringLiteral("deduction")).SetAsCurrency(Money(a.Sum()));
    ds.Post();
    Line14Total = RoundToCents(Line14Total + a.Sum()).ToDouble();
}

// Line 15: property depreciated by a method not based on years (method "NONE").
void T4562::line15()
{
    if (disposedBeforeTaxYear())
        return;
    if (!Testing && (withoutTaxAmounts() || text("Method_Tax").trimmed().compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0 ||
                     taxClass() == QLatin1String("AM")))
        return;
    detailLine(*Sub3Dataset, 0, true, true);
    Line15Total += deduction();
}

// Line 16: other depreciation (ACRS and the methods outside MACRS).
void T4562::line16()
{
    // Amortization is reported once, in Part VI (lines 42 and 43); software is depreciated here.
    if (withoutTaxAmounts() || inMethodList(List16) || listed() || (taxClass() == QLatin1String("AM") && !software()) ||
        disposedBeforeTaxYear())
        return;
    detailLine(*Sub4Dataset, allowances().Sum(), true, true);
    Line16Total += deduction();
}

// Line 17: MACRS deductions of property placed in service before the year.
void T4562::line17()
{
    if (!inMethodList(List17) || !beforeReportYear() || deduction() == 0 || listed() ||
        taxClass() == QLatin1String("AM") || disposedBeforeTaxYear())
        return;
    detailLine(*Sub5Dataset, allowances().Sum(), true, true);
    Line17Total += deduction();
}

// Line 19: MACRS (general depreciation system) property placed in service in the year.
void T4562::line19()
{
    if (!inMethodList(List19) || listed() || taxClass() == QLatin1String("AM") || disposedBeforeTaxYear())
        return;
    const QDate s = date("Serv_Date");
    if (!s.isValid() || !InFiscalYear(ReportYear, DateToValue(s)))
        return;
    const Allowances a = allowances();
    if (withoutTaxAmounts() && a.Sum() == 0)
        return;
    tdb::DataSet& ds = *Sub6Dataset;
    ds.Append();
    ds.FieldByName(QStringLiteral("Description")).SetAsString(text("Descript"));
    setDate(ds, "ServiceDate", "Serv_Date");
    ds.FieldByName(QStringLiteral("Basis")).SetAsCurrency(Money(num("Basis_Tax") - a.Sum()));
    ds.FieldByName(QStringLiteral("convention")).SetAsString(text("convid_tax"));
    ds.FieldByName(QStringLiteral("Method")).SetAsString(text("Method_Tax"));
    ds.FieldByName(QStringLiteral("deduction")).SetAsCurrency(Money(deduction()));
    ds.FieldByName(QStringLiteral("Period")).SetAsFloat(num("LIFE_TAX"));
    ds.FieldByName(QStringLiteral("Tax_Class")).SetAsString(text("Tax_Class"));
    ds.Post();
    Line19Total += Money(deduction()).ToDouble();
}

// Line 20: MACRS (alternative depreciation system) property placed in service in the year.
void T4562::line20()
{
    if (disposedBeforeTaxYear())
        return;
    if (!Testing && (withoutTaxAmounts() || !inMethodList(List20) || !inReportYear() || listed() ||
                     taxClass() == QLatin1String("AM")))
        return;
    const Allowances a = allowances();
    detailLine(*Sub7Dataset, a.a30 + a.a40 + a.a50, false, false);
    Line20Total += deduction();
}

// Railroad grading and tunnel bores.
void T4562::railroadLine()
{
    if (disposedBeforeTaxYear())
        return;
    if (!Testing && (withoutTaxAmounts() || taxClass() != QLatin1String("RGB")))
        return;
    detailLine(*Sub8Dataset, 0, true, true);
    Line23Value += deduction();
}

// Lines 42 and 43: amortization beginning in the year, and begun before it.
void T4562::amortizationRow(tdb::DataSet& ds)
{
    ds.Append();
    ds.FieldByName(QStringLiteral("Description")).SetAsString(text("Descript"));
    setDate(ds, "ServiceDate", "Serv_Date");
    ds.FieldByName(QStringLiteral("Basis")).SetAsCurrency(Money(num("Basis_Tax")));
    ds.FieldByName(QStringLiteral("Period")).SetAsFloat(num("LIFE_TAX"));
    ds.FieldByName(QStringLiteral("deduction")).SetAsCurrency(Money(deduction()));
    ds.Post();
    Line42Value += deduction();
}

void T4562::line42()
{
    if (!withoutTaxAmounts() && taxClass() == QLatin1String("AM") && !software() &&
        int(std::trunc(num("FISCALYR"))) == ReportYear && !disposedBeforeTaxYear())
        amortizationRow(*Sub11Dataset);
}

void T4562::line43()
{
    if (!withoutTaxAmounts() && taxClass() == QLatin1String("AM") && !software() && beforeReportYear() &&
        !disposedBeforeTaxYear())
        amortizationRow(*Sub12Dataset);
}
