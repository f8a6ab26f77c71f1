/*
 * Collects the assets and partial shares disposed of in a year or month, figures their gain or
 * loss, and either prints them as a grouped table or turns them into a journal entry. Prepare
 * stores the run's inputs, and Collect reads them to rebuild the calculator and the row list, so
 * Prepare has to come first. The printed report collects once in its own sort; the journal entry
 * collects twice, by accumulated account and by asset account. The calculator stays alive as a
 * member because the group labels ask it for tax class texts while printing.
 */
#include "reports/modules/uAssetDispositionsReport.h"

#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "engine/uOzraConst.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uPeriodLayout.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportNames.h"
#include "reports/uReportSetup.h"
#include "reports/uReportSetupLayouts.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QMap>

#include <algorithm>

using tdb::Currency;

namespace {

Currency Cents(Currency c) { return RoundToCents(c.ToDouble()); }
// Dates before 1900 count as not set, so every test for a disposal goes through here and not
// through isValid alone.
bool IsEmptyDate(const QDate& d) { return !d.isValid() || d.year() < 1900; }
// Null for an unset date, so that the table holds no date there rather than a false early one.
QVariant DateValue(const QDate& d) { return IsEmptyDate(d) ? QVariant() : QVariant(d); }
// A ratio of exactly 1 returns the amount untouched and spares it the trip through floating point.
Currency Times(Currency c, double ratio) { return ratio == 1.0 ? c : Currency::FromDouble(c.ToDouble() * ratio); }

} // namespace

// The inputs of one run, kept so that Collect can be called again with another sort while
// everything else stays the same.
struct TdmAssetDispositions::Run
{
    int ReportYear = 0, ReportMonth = 12, BookType = 0;
    bool SecYear = false, ShortYr1 = false, ShortYr2 = false;
    QString FilterSql;
    bool Annual = true;
    QDate MonthStart, MonthEnd;
    int FeMonth = 12, FeDay = 31;
    QString Company;
};

TdmAssetDispositions::TdmAssetDispositions() = default;
TdmAssetDispositions::~TdmAssetDispositions() = default;

void TdmAssetDispositions::Prepare(int ReportYear, int ReportMonth, int BookType, bool SecYear, bool ShortYr1,
                                   bool ShortYr2, const QString& FilterSql, const QString& RptMonthDate, bool annual)
{
    fRun = std::make_unique<Run>();
    Run& w = *fRun;
    w.ReportYear = ReportYear;
    w.ReportMonth = ReportMonth;
    // Book types outside 0 to 5 are moved to the nearest end.
    w.BookType = std::clamp(BookType, 0, 5);
    w.SecYear = SecYear;
    w.ShortYr1 = ShortYr1;
    w.ShortYr2 = ShortYr2;
    w.FilterSql = FilterSql;
    w.Annual = annual;
    // The month runs from its first day to the date passed in: "6/30/2024" gives 6/1/2024 to
    // 6/30/2024. A text that does not parse leaves both ends invalid, and Collect then applies no
    // month limit.
    w.MonthEnd = QDate::fromString(RptMonthDate, QStringLiteral("M/d/yyyy"));
    if (w.MonthEnd.isValid())
        w.MonthStart = QDate(w.MonthEnd.year(), w.MonthEnd.month(), 1);
}

// Each call starts over with a new calculator and an empty row list. Rows, calculator pointers and
// the fITC flag from an earlier call no longer hold afterwards. The sort code decides not only the
// order but also what Location and Agroup contain.
void TdmAssetDispositions::Collect(int sortCode)
{
    Run& w = *fRun;
    // 1.
    GL_label = QStringLiteral("GL Expense");
    if (sortCode == 10)
        GL_label = QStringLiteral("GL Asset");
    else if (sortCode == 11)
        GL_label = QStringLiteral("GL Accumulated");
    else if (sortCode >= 12 && sortCode <= 16)
        GL_label = QStringLiteral("Department");
    // 2.
    AssetCalc = std::make_unique<TAssetCalc>();
    TAssetCalc& c = *AssetCalc;
    c.SetDatabaseName(QStringLiteral("CompanyDB"));
    c.SetReportYear(w.ReportYear);
    c.SetReportMonth(w.ReportMonth);
    c.SetBookType(w.BookType);
    c.SetShortYr1(w.ShortYr1);
    c.SetShortYr2(w.ShortYr2);
    c.SetSecYear(w.SecYear);
    c.SetSortOption(sortCode);
    // A combined asset is treated as one row; only when partials are shown does the loop below
    // walk through them one by one.
    c.SetCombinedAsset(!ShowPartials);
    c.SetIncludeCIP(IncludeCIP);
    c.SetPartialDisposals(true);
    // The client table and the database are used right after this, so a failed open has to stop
    // the run here.
    if (!c.OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    tdb::Table& client = *c.ClientTable();
    w.Company = client.FieldByName(QStringLiteral("CO_NAME")).AsString();
    const QDate fe = client.FieldByName(QStringLiteral("FYR_END")).AsDate();
    w.FeMonth = fe.isValid() ? fe.month() : 12;
    w.FeDay = fe.isValid() ? fe.day() : 31;
    tdb::Database& db = *c.Database();

    // 3.
    tdb::Params p = FilterParams;
    QString where = AndCondition(w.FilterSql, QStringLiteral("(EXPENSED is null or EXPENSED = 0)"));
    const bool monthly = !w.Annual && w.MonthEnd.isValid();
    // Assets without a disposal date must stay in a monthly selection, because a share of them may
    // have been sold in that month. The date test inside the loop sorts those out later.
    if (monthly) {
        where = AndCondition(where, QStringLiteral("(") + DateEmpty(QStringLiteral("DISP_DATE")) +
                                        QStringLiteral(" or (DISP_DATE >= :ms and DISP_DATE <= :me))"));
        p.Set(QStringLiteral("ms"), IsoDate(w.MonthStart));
        p.Set(QStringLiteral("me"), IsoDate(w.MonthEnd));
    }
    const auto ids = db.Rows(AssetsWithServOrAcq(QStringLiteral("ASSET_ID")) + where + c.GetOrderBy(), p);
    // 4.
    fRows.clear();
    fITC = false;

    const TTaxCalendar cal = TTaxCalendar::Of(client);
    auto fiscalYearOf = [&](const QDate& d) { return cal.TaxYearOf(d); };
    const bool shortRun = w.ShortYr1 || w.ShortYr2;
    // 5.
    for (const QVariantList& row : ids) {
        // The flag is cleared before the asset is set, so the partial count and the first values
        // refer to the asset itself.
        c.SetReturnDisposals(false);
        c.SetAssetID(row.value(0).toString());
        // Read from the asset's own record, so it tells whether the whole asset is gone, whichever
        // share the calculator is on.
        const bool assetDisposed = !IsEmptyDate(c.AssetTable()->FieldByName(QStringLiteral("DISP_DATE")).AsDate());
        // Each asset goes through the loop once as a whole, or once per partial disposal when it
        // has some and they are not combined.
        const bool walkPartials = !c.CombinedAsset() && c.GetPartialDisposalsCount() > 0;
        if (walkPartials && !c.PartialDisposalsFirst())
            continue;
        if (walkPartials)
            c.SetReturnDisposals(true);
        // A continue in this loop jumps to the condition at its end, which moves on to the next
        // partial disposal, so a skipped share does not stop the walk.
        do {
            const QDate dd = c.DisposedDate();
            // The year is judged by the tax calendar, not by the calendar date: with a plain July
            // 1 to June 30 year named by its start, a sale on 2/10/2024 belongs to 2023.
            bool collected = !IsEmptyDate(dd) && fiscalYearOf(dd) == w.ReportYear;
            // In a short-year run a row also qualifies if the calculator no longer has the asset
            // in service. Such a row may lack a disposal date, which is why the gain is guarded
            // further down.
            if (!collected && shortRun)
                collected = !c.AssetInService(dd);
            // A monthly run takes the partial disposals of its month only, as it does whole disposals.
            if (collected && monthly && c.IsPartial() && (IsEmptyDate(dd) || dd < w.MonthStart || dd > w.MonthEnd))
                collected = false;
            if (!collected)
                continue;
            // 6.
            TDisposalRow r;
            r.Partial = c.IsPartial() ? 1 : 0;
            r.Asset_ID = c.AssetID();
            r.Descript = c.Description().left(35);
            r.Serv_Date = c.Serv_Date();
            r.Disp_Date = dd;
            r.Location = c.LocationOrGL();
            r.Agroup = c.Group();
            // The department takes the place of one of the two group values, and the rest of the
            // code goes on using the same field names for it.
            if (sortCode == 12 || sortCode == 14 || sortCode == 16)
                r.Location = c.Department();
            else if (sortCode == 13 || sortCode == 15)
                r.Agroup = c.Department();
            // The share of the asset's depreciation that belongs to this disposal. At 0.25,
            // accumulated depreciation of 8,000 counts as 2,000. If the annual ratio is not above
            // 0, then accumulated depreciation, Section 179 and credit are all 0.
            const double ratio = c.DisposedAnnualRatio() > 0 ? c.DisposedRatio() : 0.0;
            r.Accumulated = Cents(Times(c.Accumulated(), ratio));
            r.Sec179 = Cents(Times(c.Sec179bonus(), ratio));
            r.ITC = Cents(Times(c.ITC(), ratio));
            // One row with a credit is enough to give the printed table its ITC column.
            if (r.ITC != Currency())
                fITC = true;
            r.Tax_Class = c.TaxClass();
            r.Sale_Price = c.DisposedSalesPrice();
            r.AMT_TYPE = c.AMT();
            r.Year = rk::YearOfDate(r.Serv_Date, int(c.AssetTable()->FieldByName(QStringLiteral("FISCALYR")).AsFloat()));
            // The expense of the sale is added to the cost, so it lowers the gain by the same
            // amount.
            r.Cost = c.DisposedCost() + c.AssetTable()->FieldByName(QStringLiteral("SaleExpense")).AsCurrency();
            // Marks rows that really dispose of something. The journal entry uses only these; the
            // printed table takes the others as well, without a computed gain.
            r.GainComputed = assetDisposed || r.Partial == 1;
            // Sale price less the remaining basis. Cost 10,000, Section 179 1,000, credit 500 and
            // accumulated 6,000 leave a basis of 2,500, so a price of 3,000 gives a gain of 500. A
            // negative result is a loss.
            if (r.GainComputed)
                r.Gain = Cents(r.Sale_Price - (r.Cost - r.Sec179 - r.ITC - r.Accumulated));
            fRows.push_back(r);
        } while (walkPartials && c.PartialDisposalsNext());
        c.SetReturnDisposals(false);
    }
}

bool TdmAssetDispositions::GenerateAssetDispositionReport(int ReportYear, int ReportMonth, int BookType, int SortID,
                                                          bool SecYear, bool ShortYr1, bool ShortYr2,
                                                          const QString& Where, const QString& RptDate,
                                                          const QString& FilterStr, const QString& FilterSql,
                                                          const QString& RptMonthDate, bool SelectedReportPeriodAnnual)
{
    (void)Where;
    fSortID = SortID;
    Prepare(ReportYear, ReportMonth, BookType, SecYear, ShortYr1, ShortYr2, FilterSql, RptMonthDate,
            SelectedReportPeriodAnnual);
    // A negative report number asks for the journal entry, any other for the printed table.
    // Neither path reports a failure through the result; errors leave as exceptions.
    if (ReportNumber < 0)
        MakeJournalEntry(RptDate, RptMonthDate);
    else
        PrintReport(RptDate, RptMonthDate, FilterStr);
    return true;
}

// ---------------------------------------------------------------------------- report

namespace {

// Makes the group label texts. It works with the sort as chosen, not with 8 in place of 10 and 11,
// so that an empty account in sort 10 reads "No GL Asset". Calc is borrowed and must live until
// printing ends.
struct DispTexts
{
    int Sort = 0;
    QString GL_label;
    TAssetCalc* Calc = nullptr;

    QString Part(const QString& field, const QVariant& value) const
    {
        // Field names are compared in upper case, so "Agroup" and "AGROUP" are the same field
        // here.
        const QString f = field.toUpper();
        const QString v = value.isNull() ? QString() : value.toString().trimmed();
        if (f == QLatin1String("AGROUP") && v.isEmpty())
            return (Sort == 13 || Sort == 15) ? QStringLiteral("No ") + GL_label : QStringLiteral("No Group");
        if (f == QLatin1String("LOCATION") && v.isEmpty())
            return (Sort == 8 || Sort == 10 || Sort == 11 || Sort == 12 || Sort == 14 || Sort == 16)
                       ? QStringLiteral("No ") + GL_label
                       : QStringLiteral("No Location");
        if (f == QLatin1String("TAX_CLASS") && Calc)
            return Calc->LookUpTaxClass(v).trimmed();
        if (f == QLatin1String("YEAR"))
            return v + QStringLiteral(" Year");
        if (f == QLatin1String("SERV_DATE") && value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("MM/dd/yyyy"));
        return v;
    }
};

// Order and groups of the printed table by sort (10 and 11 print as 8).
void DispGroups(int sort, QString& outer, QString& inner)
{
    inner.clear();
    switch (sort) {
    case 0: outer = QStringLiteral("Asset_ID"); break;
    case 1: outer = QStringLiteral("Serv_Date"); break;
    case 2: outer = QStringLiteral("TAX_CLASS"); break;
    case 3: outer = QStringLiteral("AGROUP"); break;
    case 5: outer = QStringLiteral("AGROUP"); inner = QStringLiteral("LOCATION"); break;
    case 6: outer = QStringLiteral("AMT_TYPE"); break;
    case 7: outer = QStringLiteral("YEAR"); break;
    case 9: case 12: case 15: outer = QStringLiteral("LOCATION"); inner = QStringLiteral("AGROUP"); break;
    case 13: case 14: outer = QStringLiteral("AGROUP"); inner = QStringLiteral("LOCATION"); break;
    default: outer = QStringLiteral("LOCATION"); break;   // 4, 8, 16
    }
}

// The text by which rows are sorted. Dates use the ISO form because it sorts as text in date
// order, and an unset date comes first as an empty text.
QString Key(const TDisposalRow& r, const QString& field)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("ASSET_ID")) return r.Asset_ID;
    if (f == QLatin1String("SERV_DATE")) return IsEmptyDate(r.Serv_Date) ? QString() : r.Serv_Date.toString(Qt::ISODate);
    if (f == QLatin1String("TAX_CLASS")) return r.Tax_Class;
    if (f == QLatin1String("AGROUP")) return r.Agroup;
    if (f == QLatin1String("LOCATION")) return r.Location;
    if (f == QLatin1String("AMT_TYPE")) return r.AMT_TYPE;
    // Padded to six digits so that the text order equals the number order: 9 becomes 000009 and
    // stays before 002019.
    if (f == QLatin1String("YEAR")) return QStringLiteral("%1").arg(r.Year, 6, 10, QLatin1Char('0'));
    return {};
}

} // namespace

void TdmAssetDispositions::PrintReport(const QString& RptDate, const QString& RptMonthDate, const QString& FilterStr)
{
    // 1.
    Collect(fSortID);
    const bool itc = fITC;
    // 3.
    const int sort = (fSortID == 10 || fSortID == 11) ? 8 : fSortID;
    QString outer, inner;
    DispGroups(sort, outer, inner);
    std::vector<TDisposalRow> rows = fRows;
    // The groups break whenever a field changes, so the rows must lie together by outer and then
    // inner value. Service date and asset ID order the rows within a group, and the stable sort
    // leaves ties, such as several shares of one asset, in the order collected.
    std::stable_sort(rows.begin(), rows.end(), [&](const TDisposalRow& a, const TDisposalRow& b) {
        for (const QString& f : {outer, inner, QStringLiteral("SERV_DATE"), QStringLiteral("ASSET_ID")}) {
            if (f.isEmpty())
                continue;
            const QString ka = Key(a, f), kb = Key(b, f);
            if (ka != kb)
                return ka < kb;
        }
        return false;
    });
    fPipe.Clear();
    // Fields are added on the first print only. The rows below are appended by position, so a new
    // field needs its value at the same place in both lists.
    if (!fPipe.HasField(QStringLiteral("Asset_ID"))) {
        using rep::ValueKind;
        for (const char* f : {"Asset_ID", "Descript"})
            fPipe.AddField(QLatin1String(f));
        fPipe.AddField(QStringLiteral("Serv_Date"), ValueKind::Date);
        fPipe.AddField(QStringLiteral("Disp_Date"), ValueKind::Date);
        for (const char* f : {"Cost", "Sec179", "ITC", "Accumulated"})
            fPipe.AddField(QLatin1String(f), ValueKind::Number);
        for (const char* f : {"Location", "Agroup", "Tax_Class"})
            fPipe.AddField(QLatin1String(f));
        fPipe.AddField(QStringLiteral("Sale_Price"), ValueKind::Number);
        fPipe.AddField(QStringLiteral("Year"), ValueKind::Number);
        fPipe.AddField(QStringLiteral("AMT_TYPE"));
        fPipe.AddField(QStringLiteral("Gain"), ValueKind::Number);
        fPipe.AddField(QStringLiteral("Partial"), ValueKind::Number);
    }
    for (const TDisposalRow& r : rows)
        fPipe.AppendRow({r.Asset_ID, r.Descript, DateValue(r.Serv_Date), DateValue(r.Disp_Date), r.Cost.ToDouble(),
                         r.Sec179.ToDouble(), r.ITC.ToDouble(), r.Accumulated.ToDouble(), r.Location.left(20),
                         r.Agroup.left(20), r.Tax_Class.left(20), r.Sale_Price.ToDouble(), r.Year, r.AMT_TYPE.left(60),
                         r.Gain.ToDouble(), r.Partial});
    fPipe.Name = QStringLiteral("ppDBPipeline8");

    prl::Spec s;
    s.Name = QStringLiteral("ppAssetDispositions");
    s.DocumentName = QStringLiteral("Fixed Asset Disposals and Gain (Loss)");
    s.ExportFile = QStringLiteral("Annual Disposals.xls");
    s.Title = QStringLiteral("Fixed Asset Disposals and Gain (Loss)");
    s.Company = fRun->Company;
    // 2.
    s.DateLine = fRun->Annual ? QStringLiteral("For the Year Ended ") + RptDate
                              : QStringLiteral("For the Month Ended ") + RptMonthDate;
    s.BookSort = AssetCalc->BookName() + QStringLiteral(" Book, Sort by ") + GetSortCaption(fSortID);
    s.Preparer = rk::PreparedBy(PreparerName);
    s.Filter = FilterStr;
    s.OnlySubtotals = PrintOnlySubtotals;
    s.NoRowsMessage = QStringLiteral("No fixed asset disposals to report");
    s.HeadingHeight = 11;   // "Cost + Sale Expense" takes three lines
    using prl::Kind;
    // The amount columns share a width of 114: six of 19 with the ITC column, five of 22.8 without
    // it. The table is therefore 202 wide either way.
    const double aw = itc ? 19 : 22.8;
    s.Cols = {{QStringLiteral("Asset ID"), QStringLiteral("Asset_ID"), 16, Kind::Text, false},
              {QStringLiteral("Description"), QStringLiteral("Descript"), 38, Kind::Text, false},
              {QStringLiteral("Service Date"), QStringLiteral("Serv_Date"), 17, Kind::Date, false},
              {QStringLiteral("Disposal Date"), QStringLiteral("Disp_Date"), 17, Kind::Date, false},
              {QStringLiteral("Cost + Sale     Expense"), QStringLiteral("Cost"), aw, Kind::Amount, true},
              {QStringLiteral("Sec. 179 +Bonus "), QStringLiteral("Sec179"), aw, Kind::Amount, true},
              {QStringLiteral("Regular Accum."), QStringLiteral("Accumulated"), aw, Kind::Amount, true}};
    // Placed between the accumulated depreciation and the sale price, which is why the columns are
    // pushed one after the other.
    if (itc)
        s.Cols.push_back({QStringLiteral("ITC Taken"), QStringLiteral("ITC"), aw, Kind::Amount, true});
    s.Cols.push_back({QStringLiteral("Sale Price"), QStringLiteral("Sale_Price"), aw, Kind::Amount, true});
    s.Cols.push_back({QStringLiteral("Gain (Loss)"), QStringLiteral("Gain"), aw, Kind::Amount, true,
                      QStringLiteral("#,#.00;-#,#.00")});

    // 4. Group texts.
    DispTexts tx{fSortID, GL_label, AssetCalc.get()};
    const rep::Pipeline* p = &fPipe;
    // Sorts 0 and 1 break on the asset or the date, where a band per group would add nothing, so
    // they get none.
    const bool bands = (sort >= 2 && sort <= 9) || (sort >= 12 && sort <= 16);
    const bool innerFooter = sort == 5 || sort == 9 || (sort >= 12 && sort <= 15);
    // Called while the report prints, so it reads the row the table is on at that moment. It
    // copies the label texts and field names but only points to the table, which must stay in
    // place until printing is done.
    auto path = [tx, p, outer, inner] {
        const QString o = tx.Part(outer, p->Value(outer));
        return inner.isEmpty() ? o : o + QStringLiteral(" > ") + tx.Part(inner, p->Value(inner));
    };
    s.Outer.Field = outer;
    s.Outer.Footer = bands;
    s.Outer.FooterText = [tx, p, outer] { return tx.Part(outer, p->Value(outer)) + QStringLiteral(" Total:"); };
    // The inner header breaks with the inner group, or with the outer one when there is none.
    s.Inner.Field = inner.isEmpty() ? outer : inner;
    s.Inner.Header = bands;
    s.Inner.HeaderText = path;
    // Two-level sorts total both the inner and the outer group; with one level the outer footer
    // alone gives the total.
    s.Inner.Footer = innerFooter && !inner.isEmpty();
    s.Inner.FooterText = [path] { return path() + QStringLiteral(" Total:"); };
    fReport = prl::Build(s, fPipe);
    // 5.
    fReport->Print();
}

// ---------------------------------------------------------------------------- journal entry

void TdmAssetDispositions::MakeJournalEntry(const QString& RptDate, const QString& RptMonthDate)
{
    TBusyCursor busy;
    tdb::Database& db = ZelqData()->absCompanyDB;
    // Each line fills one side and leaves the other null. Amounts are passed as positive numbers,
    // and the flag picks the side.
    auto insert = [&](const QString& account, const QString& name, bool debit, double amount) {
        db.Execute(debit ? QStringLiteral("insert into MEMORY.JEReport (Location, Descrip, Debit, Credit) values (:l, :d, :a, NULL)")
                         : QStringLiteral("insert into MEMORY.JEReport (Location, Descrip, Debit, Credit) values (:l, :d, NULL, :a)"),
                   {{"l", account}, {"d", name}, {"a", amount}});
    };
    // The account's description in a fixed G/L table.
    auto describe = [&](const char* table, const QString& account) {
        // Gives an empty text if the account is not in the table, and the callers then show the
        // account number as the name. The table name is put into the statement because it cannot
        // be bound.
        return db.ScalarValue(QStringLiteral("select \"DESC\" from %1 where ACNUM = :a limit 1").arg(QLatin1String(table)),
                              {{"a", account}})
            .toString()
            .trimmed();
    };
    // Rows without a disposal date dispose of nothing: the entry leaves them out.
    auto disposals = [this] {
        // The pointers lead into fRows, so they must not be kept beyond the next Collect.
        std::vector<const TDisposalRow*> out;
        for (const TDisposalRow& r : fRows)
            if (r.GainComputed)
                out.push_back(&r);
        return out;
    };

    // 2.
    TfrmReportSetup::RecreateJEReport();
    // 3. Debits: cash, the accumulation accounts, the credit's basis reduction, a loss.
    Collect(11);
    TJournalTexts jt;
    jt.Company = fRun->Company;
    jt.Title = QStringLiteral("Fixed Asset Disposals and Gain (Loss) Journal Entry");
    jt.Date = fRun->Annual ? QStringLiteral("For the Year Ended ") + RptDate
                           : QStringLiteral("For the Month Ended ") + RptMonthDate;
    jt.Book = AssetCalc->BookName() + QStringLiteral(" Book");
    jt.Memo = Memo.trimmed();
    Currency cash, gain;
    QMap<QString, Currency> accum;
    for (const TDisposalRow* r : disposals()) {
        cash += r->Sale_Price;
        gain += r->Gain;
        // Section 179 and bonus go to the same account as the regular depreciation, so one debit
        // per account covers both.
        accum[r->Location] += r->Sec179 + r->Accumulated;
    }
    if (cash != Currency())
        insert(QStringLiteral("Cash"), QStringLiteral("Cash"), true, cash.ToDouble());
    // The map lists the accounts in key order, and an account whose amounts cancel out gets no
    // line.
    for (auto it = accum.begin(); it != accum.end(); ++it) {
        if (it.value() == Currency())
            continue;
        const QString account = it.key().trimmed();
        QString name = account.isEmpty() ? QStringLiteral("Accumulated Depreciation, no account") : describe("tblGLAccum", it.key());
        if (name.isEmpty())
            name = account;
        insert(account, name, true, it.value().ToDouble());
    }
    // The gain counts the investment credit taken against the basis; without its own line
    // the entry would be short by exactly that credit.
    for (const TDisposalRow* r : disposals())
        if (r->ITC != Currency())
            insert(r->Location.trimmed(), QStringLiteral("ITC basis reduction"), true, r->ITC.ToDouble());
    // The sign is turned, as a debit is written as a positive amount. A net result of zero gives
    // neither a loss nor a gain line.
    if (gain < Currency())
        insert(QStringLiteral("Loss"), QStringLiteral("Loss on Disposal of Fixed Assets"), true, (-gain).ToDouble());
    // 4. Credits: the asset accounts and a gain.
    Collect(10);
    QMap<QString, Currency> assets;
    // Cost includes the expense of the sale, just as in the gain; crediting the bare cost would
    // leave the two sides apart by that expense.
    for (const TDisposalRow* r : disposals())
        assets[r->Location] += r->Cost;
    for (auto it = assets.begin(); it != assets.end(); ++it) {
        if (it.value() == Currency())
            continue;
        const QString account = it.key().trimmed();
        QString name = account.isEmpty() ? QStringLiteral("Fixed Assets, no account") : describe("tblGLAsset", it.key());
        if (name.isEmpty())
            name = account;
        insert(account, name, false, it.value().ToDouble());
    }
    if (gain > Currency())
        insert(QStringLiteral("Gain"), QStringLiteral("Gain on Disposal of Fixed Assets"), false, gain.ToDouble());
    // 5.
    PrintJournalLayout(jt, ExportFileName(QStringLiteral("JE Report.xls")));
}
