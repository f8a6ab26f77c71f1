/*
 * Builds and prints the personal property tax report in two stages. FillPersonalPropertyTax
 * selects the assets, takes each one's cost from the calculator or a stored adjustment, sorts the
 * rows in memory and writes them to kbmMemTable1. BuildLayout then lays bands over that table,
 * with year groups inside type groups inside an optional location group. The fill has to run
 * first, because the layout takes its captions and its choice of groups from members the fill
 * sets. The calculator must live through printing, since group labels look their texts up in it.
 */
#include "reports/modules/uPersonalPropertyTaxReport.h"

#include "engine/AssetCalc.h"
#include "engine/uTaxYear.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uBookReport.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <algorithm>

TdmPersonalPropertyTax::TdmPersonalPropertyTax() = default;
TdmPersonalPropertyTax::~TdmPersonalPropertyTax() = default;

namespace {

// The second entry has to match a field that FillPersonalPropertyTax adds to kbmMemTable1. The
// widths also place the totals: the four columns before Cost add up to 26 + 26 + 34 + 80 = 166,
// which is where LeftOf puts the left edge of the sums.
const std::vector<rk::Col> PptCols = {{"Service/Acq. Date", "Serv_Date", 26, false, "mm/dd/yyyy"},
                                      {"Asset ID", "Asset_ID", 26, false, ""},
                                      {"Personal Property Type", "AMT_TYPE", 34, false, ""},
                                      {"Description", "Descript", 80, false, ""},
                                      {"Cost", "Cost", 30, true, "#,#.00"}};

struct PptRow
{
    QString Asset_ID, Descript, Type, Location;
    QDate Serv_Date;
    double Cost = 0;
    int Year = 0;
};

// True for a blank code as well as for the two spelled-out forms in any case, so " n/a " counts
// too. Such assets get no row.
bool NotApplicable(const QString& code)
{
    const QString c = code.trimmed();
    return c.isEmpty() || c.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0 ||
           c.compare(QLatin1String("Not Applicable"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Also used for locations, which go through the same lookup. Once the calculator is released the
// text falls back to the code itself, so a label drawn after that can read differently.
QString TdmPersonalPropertyTax::TypeText(const QString& code) const
{
    return ProperCase(AssetCalc ? AssetCalc->LookUpPPP(code) : code.trimmed().toUpper());
}

// Needs an open company database, and WhereParams filled with the values Where refers to. Throws
// EngineError when the report tables do not open, before kbmMemTable1 is touched.
void TdmPersonalPropertyTax::FillPersonalPropertyTax(int ReportYear, int ReportMonth, int BookType, int SortID,
                                                     bool SecYear, bool ShortYr1, bool ShortYr2, const QString& Where,
                                                     const QString& preparer)
{
    TZelqData& d = *ZelqData();
    // 1.
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    PreparerName = preparer;
    // Only sort 4 adds the location level; every other option becomes 0 here and gives type and
    // year groups, while the calculator has received SortID as passed.
    fSortID = SortID == 4 ? 4 : 0;
    CompanyName = rk::CompanyName();
    TaxYearText = QStringLiteral("Tax Year: ") + QString::number(ReportYear);
    if (!AssetCalc->OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    BookText = AssetCalc->BookName() + QStringLiteral(" Book");
    // 2.
    tdb::Table& client = *AssetCalc->ClientTable();
    const QDate fs = client.FieldByName(QStringLiteral("FYR_START")).AsDate();
    const QDate fe = client.FieldByName(QStringLiteral("FYR_END")).AsDate();
    const int feM = fe.isValid() ? fe.month() : 12, feD = fe.isValid() ? fe.day() : 31;
    const bool fiscal = !(fs.isValid() && fs.month() == 1 && fs.day() == 1 && feM == 12 && feD == 31);
    // Y is the year of the closing date E. With a July to June client, report year 2023 and a
    // shift of 0 it is 2024, and E below becomes June 30, 2024.
    const int Y = (fiscal ? ReportYear + 1 : ReportYear) - TTaxCalendar::Of(client).ShiftOfYear(ReportYear);
    // The day is cut to the month's length: a year end stored as February 29 gives February 28 in
    // 2023, where the QDate would otherwise be invalid.
    const QDate E(Y, feM, std::min(feD, QDate(Y, feM, 1).daysInMonth()));
    // 3.
    tdb::Params p = WhereParams;
    // p is a copy, so these two values do not end up in WhereParams. The filter must not use the
    // same two names, or both conditions would share one value.
    p.Set(QStringLiteral("pptLastYear"), Y);
    p.Set(QStringLiteral("pptEnd"), IsoDate(E));
    // Compares years, not days: with Y = 2024 an asset disposed of on any day of 2024 is left out
    // and one disposed of in 2025 stays. Assets without a disposal date stay too.
    QString where = AndCondition(Where, QStringLiteral("(") + DateEmpty(QStringLiteral("DISP_DATE")) +
                                            QStringLiteral(" or cast(strftime('%Y', DISP_DATE) as integer) > :pptLastYear)"));
    where = AndCondition(where, QStringLiteral("(") + DateEmpty(QStringLiteral("SERV_DATE")) +
                                    QStringLiteral(" or SERV_DATE <= :pptEnd)"));
    const auto assets = d.absCompanyDB.Rows(
        AssetsWithServOrAcq(QStringLiteral("ASSET_ID, SERVORACQDate, PERSONAL_P, DESCRIPT")) + where +
            QStringLiteral(" order by AMT_TYPE, Serv_Date desc"),
        p);
    // 4.
    tdb::Query adj(&d.absCompanyDB);
    adj.ReadOnly = true;
    adj.SetSQL(QStringLiteral("select Cost from tblAdjustmentsCalc where asset_id = :id collate nocase and "
                              "Adj_Calc_Year = :y and Adj_Calc_Month = :m and Book = :b order by adj_calc_date"));
    std::vector<PptRow> rows;
    for (const QVariantList& a : assets) {
        const QString id = a.value(0).toString();
        AssetCalc->SetAssetID(id);
        if (NotApplicable(a.value(2).toString()))
            continue;
        PptRow r;
        r.Asset_ID = id.left(20);
        r.Serv_Date = QDate::fromString(a.value(1).toString().left(10), Qt::ISODate);
        r.Type = a.value(2).toString().left(30);
        r.Descript = a.value(3).toString().left(50);
        // This cost stands only until the lookup below: a stored adjustment for the same year,
        // month and book replaces it, even with 0. Of several adjustments the oldest is taken.
        r.Cost = AssetCalc->Cost().ToDouble();
        adj.Close();
        adj.SetParam(QStringLiteral("id"), id);
        adj.SetParam(QStringLiteral("y"), ReportYear);
        adj.SetParam(QStringLiteral("m"), ReportMonth);
        adj.SetParam(QStringLiteral("b"), BookType);
        adj.Open();
        if (!adj.IsEmpty())
            r.Cost = adj.FieldByName(QStringLiteral("Cost")).AsFloat();
        adj.Close();
        r.Location = AssetCalc->LocationOrGL().left(60);
        // A property tax return asks for the year acquired: the year of the date shown.
        r.Year = rk::YearOfDate(r.Serv_Date, AssetCalc->FiscalYear());
        rows.push_back(r);
    }
    // 5. Sorted for the groups.
    auto key = [this](const PptRow& r) {
        // Groups break when a value changes, so equal keys have to be adjacent. Without the
        // location sort the first part is blank for all rows and decides nothing. Upper case keeps
        // spellings that differ only in case together.
        return std::make_tuple(fSortID == 4 ? r.Location.toUpper() : QString(), r.Type.toUpper(), r.Year);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const PptRow& a, const PptRow& b) {
        if (key(a) != key(b))
            return key(a) < key(b);
        // Newest first within a year; an invalid date compares lowest in Qt and so comes last.
        // Equal dates keep the query's order because the sort is stable.
        return a.Serv_Date > b.Serv_Date;
    });
    kbmMemTable1.Clear();
    if (!kbmMemTable1.HasField(QStringLiteral("Asset_ID"))) {
        kbmMemTable1.AddField(QStringLiteral("Asset_ID"));
        kbmMemTable1.AddField(QStringLiteral("Serv_Date"), rep::ValueKind::Date);
        kbmMemTable1.AddField(QStringLiteral("Descript"));
        kbmMemTable1.AddField(QStringLiteral("AMT_TYPE"));
        kbmMemTable1.AddField(QStringLiteral("Cost"), rep::ValueKind::Number);
        kbmMemTable1.AddField(QStringLiteral("Year"), rep::ValueKind::Number);
        kbmMemTable1.AddField(QStringLiteral("Location"));
    }
    for (const PptRow& r : rows)
        kbmMemTable1.AppendRow({r.Asset_ID, r.Serv_Date.isValid() ? QVariant(r.Serv_Date) : QVariant(), r.Descript, r.Type,
                                r.Cost, r.Year, r.Location});
}

bool TdmPersonalPropertyTax::GeneratePersonalPropertyTaxBookReport(int ReportYear, int ReportMonth, int BookType,
                                                                   int SortID, bool SecYear, bool ShortYr1,
                                                                   bool ShortYr2, const TReportMonths&,
                                                                   const QString& Where, const QString& preparer)
{
    FillPersonalPropertyTax(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Where, preparer);
    BuildLayout().Print();
    // The label callbacks run during Print and call TypeText, which is why the calculator is
    // released only now.
    AssetCalc.reset();
    return true;
}

rep::Report& TdmPersonalPropertyTax::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppPPT");
    r.DocumentName = QStringLiteral("Personal Property Tax");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Personal Property Tax.xls"), false);
    rep::TablePipeline* t = &kbmMemTable1;
    r.DataPipeline = t;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels tl;
    double y = rl::AddTitleArea(r, head, tl, QStringLiteral("ppLabel2"), QStringLiteral("ppLabelTitle"),
                                QStringLiteral("ppLabel1"), QStringLiteral("ppLabel12"), QStringLiteral("ppLabel3"),
                                QStringLiteral("ppLabel4"));
    tl.Company->Caption = CompanyName;
    tl.Title->Caption = QStringLiteral("Personal Property Tax");
    tl.Date->Caption = TaxYearText;
    tl.Book->Caption = BookText;
    tl.Preparer->Caption = rk::PreparedBy(PreparerName);
    tl.Filter->Caption = QString();

    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4.5;
    rk::AddColumns(head, y, det, PptCols, QStringLiteral("ppDBText"));
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 9, r.Page.PrintableWidth());
    head.Height = y + 10.5;

    const double costX = rk::LeftOf(PptCols, "Cost");
    const double costW = rk::WidthOf(PptCols, "Cost");
    // Captures the table pointer by value, because the callbacks holding this lambda run during
    // Print, after BuildLayout has returned.
    auto value = [t](const char* f) { return t->Value(QLatin1String(f)).toString(); };
    auto footer = [&](rep::Group& g, const QString& name, std::function<QString()> caption) {
        rep::Band& f = g.Footer();
        rl::AddLine(f, name + QStringLiteral("Line"), costX, 0.3, costW);
        rep::Label& l = rl::AddLabel(f, name + QStringLiteral("Label"), {}, 0, 1, costX, Qt::AlignLeft, true, 7.5, 2);
        l.OnGetText = [caption](rep::Component&, QString& text) { text = caption(); };
        // ResetGroup restarts the sum with each new group g; the grand total below sets none and
        // runs over the whole report.
        rl::AddSum(f, name + QStringLiteral("Sum"), QStringLiteral("Cost"), costX, 1, costW).ResetGroup = &g;
        f.Height = 6.5;
    };

    // Location, property type, year, outer to inner.
    rep::Group& gLoc = r.AddGroup(QStringLiteral("ppGroupLocation"));
    rep::Group& gType = r.AddGroup(QStringLiteral("ppGroupType"));
    rep::Group& gYear = r.AddGroup(QStringLiteral("ppGroupYear"));
    const bool byLocation = fSortID == 4;
    gLoc.SetBreakField(byLocation ? QStringLiteral("Location") : QString());
    gType.SetBreakField(QStringLiteral("AMT_TYPE"));
    gYear.SetBreakField(QStringLiteral("Year"));
    {
        rep::Band& h = gLoc.Header();
        rep::Label& l = rl::AddLabel(h, QStringLiteral("ppDBText8"), {}, 0, 1, 150, Qt::AlignLeft, true, 8, 2);
        l.OnGetText = [this, value](rep::Component&, QString& text) { text = TypeText(value("Location")); };
        h.Height = 6;
        h.Visible = byLocation;
        footer(gLoc, QStringLiteral("ppDBText10"), [value] { return value("Location") + QStringLiteral("    Total "); });
        gLoc.Footer().Visible = byLocation;
    }
    {
        gType.Header().Height = 0;
        gType.Header().Visible = false;
        footer(gType, QStringLiteral("ppDBText12"), [value] { return QStringLiteral("Total  ") + value("AMT_TYPE"); });
        // Type totals print only without the location level; with it the location footer follows
        // the year footers.
        gType.Footer().Visible = !byLocation;
    }
    {
        rep::Band& h = gYear.Header();
        rep::Label& l = rl::AddLabel(h, QStringLiteral("ppDBText6"), {}, 0, 1, 150, Qt::AlignLeft, true, 8, 2);
        // The type heads each year group, as the type group's own header is hidden; the year
        // itself appears in the footer, for example "2021  Furniture  Total ".
        l.OnGetText = [this, value](rep::Component&, QString& text) { text = TypeText(value("AMT_TYPE")); };
        h.Height = 6;
        footer(gYear, QStringLiteral("ppDBText9"), [this, value] {
            return value("Year") + QStringLiteral("  ") + TypeText(value("AMT_TYPE")) + QStringLiteral("  Total ");
        });
    }

    rep::Band& sum = r.Band(rep::BandType::Summary);
    rl::AddLine(sum, QStringLiteral("ppLineGrand"), costX, 0.5, costW, true);
    rl::AddLabel(sum, QStringLiteral("ppLabelGrand"), QStringLiteral("Grand Total:"), 0, 1.8, costX, Qt::AlignLeft, true, 8, 1);
    rl::AddSum(sum, QStringLiteral("ppDBCalcGrand"), QStringLiteral("Cost"), costX, 1.8, costW);
    sum.Height = 7;
    rk::ApplyFontSizes(r);
    return r;
}
