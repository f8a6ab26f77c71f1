/*
 * Works out which assets still carry unadjusted basis in the report year and prints them as a
 * grouped list with subtotals and a grand total. FillAnnualUBIA reads the asset rows in the
 * calculator's sort order, drops those that fail its tests and copies the rest into
 * kbmMemTableAnnual_UBIA. BuildLayout binds a report to that table and takes its breaks and
 * captions from Groups, which FillAnnualUBIA starts, so filling has to come before layout.
 * GenerateAnnualUBIAReport runs the whole sequence for one print.
 */
#include "reports/modules/uUbiaReport.h"

#include "engine/AssetCalc.h"
#include "engine/uOzraConst.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "platform/report/Report.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "reports/uReportNames.h"
#include "reports/uReportSql.h"
#include "store/uAppData.h"

#include <cmath>
#include <iterator>

namespace {

// A date before 1900 counts as not entered, so 1899-12-30 is handled like a missing date.
bool IsEmptyDate(const QDate& d) { return !d.isValid() || d.year() < 1900; }
QDate IsoToDate(const QVariant& v)
{
    // Parsing just the first ten characters ignores a time part: "2020-03-15 00:00:00" gives 15
    // March 2020. Null or unreadable text ends up as an invalid date, which callers test with
    // isValid.
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return IsEmptyDate(d) ? QDate() : d;
}

// One printed column. Width sets both the column's own size and, through ColLeft, the position of
// the columns after it.
struct UbiaCol
{
    const char* Caption;
    // Has to match a field name added in the constructor, since the detail texts bind to the table
    // by this name.
    const char* Field;
    double Width;
    // Chooses right alignment and the two-decimal format; text and date columns are left-aligned.
    bool Number;
};
// The array order is the print order. BuildLayout also uses fixed indexes into it, 2 for the date
// format and 4 for the totalled basis, so moving a column means changing those as well.
const UbiaCol UbiaCols[] = {{"Asset ID", "Asset_ID", 28, false},
                            {"Asset Description", "Descript", 75, false},
                            {"Service Date / Acquired Date", "Serv_Date", 32, false},
                            {"Useful Life", "LIFE", 24, true},
                            {"UBIA", "BASIS", 40, true}};

// Also called with the number of columns, one past the last index, to get the full width of the
// table for the heading line.
double ColLeft(int i) { return rk::LeftEdge(UbiaCols, size_t(i)); }

} // namespace

TdmAnnualUBIA::TdmAnnualUBIA()
{
    using rep::ValueKind;
    // The order of these fields is a contract with AppendRow in FillAnnualUBIA, which passes its
    // fourteen values by position. A field added or moved here needs the same change there.
    rep::TablePipeline& t = kbmMemTableAnnual_UBIA;
    t.AddField(QStringLiteral("Asset_ID"));
    t.AddField(QStringLiteral("Descript"));
    t.AddField(QStringLiteral("Serv_Date"), ValueKind::Date);
    t.AddField(QStringLiteral("LIFE"), ValueKind::Number);
    t.AddField(QStringLiteral("BASIS"), ValueKind::Number);
    // These have no column in the detail band; they are carried so that GroupFields can name them
    // as break fields. Year and AMT_TYPE below serve the same purpose.
    for (const char* n : {"Location", "AGroup", "TAX_CLASS", "Department", "GL_EXPENSE"})
        t.AddField(QLatin1String(n));
    t.AddField(QStringLiteral("Year"), ValueKind::Number);
    t.AddField(QStringLiteral("AMT_TYPE"));
    t.AddField(QStringLiteral("CompanyName"));
    t.AddField(QStringLiteral("CompanyTAXYEARENDING"));
}

TdmAnnualUBIA::~TdmAnnualUBIA() = default;

void TdmAnnualUBIA::FillAnnualUBIA(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                   bool ShortYr1, bool ShortYr2, const QString& Preparer, const QString& aRptDate)
{
    // 1.
    RptDate = aRptDate;
    PreparerName = Preparer;
    AssetCalc = rk::NewCalc(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    TAssetCalc& c = *AssetCalc;
    c.SetPartialDisposals(true);
    // Has to precede GLColumn, and the layout later reads the sort from Groups rather than from a
    // parameter.
    Groups.Start(SortID, &c);
    const QString glColumn = Groups.GLColumn();
    // A failure here leaves by exception before the table is cleared, so rows from an earlier fill
    // would still be in it.
    if (!c.OpenReportTables())
        throw tdb::EngineError(tdb::code::General, QStringLiteral("Could not open report tables!"));
    const TAnnualYear fy = ReadAnnualYear(c);
    CompanyName = fy.Company;

    // 2.
    const int Y = fy.Fiscal ? ReportYear + 1 : ReportYear;
    // With ReportYear 2023 and a fiscal year ending 30 June, Y is 2024 and fyEnd is 30 June 2024;
    // in calendar mode Y stays 2023. The header text takes its day from fyEnd, not from FeDay, so
    // it shows the same date the query uses.
    const QDate fyEnd = rk::DayIn(Y, fy.FeMonth, fy.FeDay);
    // 4. The year the tax year ends in: the year after ReportYear for a fiscal year.
    TaxYearEndedText = QStringLiteral("For the Tax Year Ended: ") +
                       QStringLiteral("%1/%2/%3").arg(fy.FeMonth).arg(fyEnd.day()).arg(fyEnd.year());
    // The figures are the Tax book's whatever book the dialog last held, so the header names Tax.
    BookSortText = QStringLiteral("Tax Book, Sort by ") + GetSortCaption(SortID);

    // 3.
    tdb::Database& db = *c.Database();
    tdb::Params p;
    // The conditions that use these values test for null or empty first, because in SQL a
    // comparison with null is not true and would drop rows with no tax class, disposal date or
    // service date.
    p.Set(QStringLiteral("am"), QStringLiteral("AM"));
    // The disposal test compares whole years: with Y = 2024, an asset disposed of in 2024 or
    // earlier is out and one disposed of in 2025 still counts.
    p.Set(QStringLiteral("ubiaY"), Y);
    p.Set(QStringLiteral("ubiaEnd"), IsoDate(fyEnd));
    QString where;
    where = AndCondition(where, QStringLiteral("(TAX_CLASS is null or upper(trim(TAX_CLASS)) <> :am)"));
    where = AndCondition(where, QStringLiteral("(") + DateEmpty("DISP_DATE") +
                                    QStringLiteral(" or cast(strftime('%Y', DISP_DATE) as integer) > :ubiaY)"));
    where = AndCondition(where, QStringLiteral("(") + DateEmpty("SERV_DATE") + QStringLiteral(" or SERV_DATE <= :ubiaEnd)"));
    where = AndCondition(where, QStringLiteral("(EXPENSED is null or EXPENSED = 0)"));
    // The loop reads these columns by number, from 0 for ASSET_ID to 15 for SEC179TAX. Add new
    // columns at the end, or renumber each num() and row.value() call below.
    const auto assets = db.Rows(AssetsWithServOrAcq(QStringLiteral(
                                    "ASSET_ID, SERV_DATE, Acquired, COST_TAX, LAND_VAL, BUS_TAX, INV_TAX, DED1_TAX, "
                                    "DED2_TAX, SYDED_TAX, SYDED2_TAX, LIFE_TAX, METHOD_TAX, ACCUM_TAX, PRIOR_TAX, SEC179TAX")) +
                                    where + c.GetOrderBy(),
                                p);

    // Emptied only after the query has succeeded, and needed because AppendRow adds to what is
    // there: a second fill would otherwise list the assets twice.
    kbmMemTableAnnual_UBIA.Clear();
    const QString yearEnding = c.ClientTable()->FieldByName(QStringLiteral("FYR_END")).AsString();
    // 5.
    for (const QVariantList& row : assets) {
        // A null or non-numeric column reads as 0, so the tests below treat missing amounts as
        // zero.
        auto num = [&](int i) { return row.value(i).toDouble(); };
        const QDate serv = IsoToDate(row.value(1)), acquired = IsoToDate(row.value(2));
        const double cost = num(3), land = num(4);
        // Land is taken out of the basis, so a row whose cost does not exceed its land value has
        // nothing to report. This also drops rows with no cost at all.
        if (!(cost > land))
            continue;
        // Qualified property is property of a character subject to depreciation: land entered
        // as an asset of its own (no Tax method, or the manual method "NONE", with no life and
        // no Tax depreciation ever taken) is not.
        const QString method = row.value(12).toString().trimmed();
        const bool noMethod = method.isEmpty() || method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0;
        // One sign of depreciation is enough to keep the row: a positive life, any of the four
        // current deductions (7 to 10), or an accumulated, prior or Section 179 amount (13 to 15).
        if (noMethod && !(num(11) > 0) && num(7) == 0 && num(8) == 0 && num(9) == 0 && num(10) == 0 && num(13) == 0 &&
            num(14) == 0 && num(15) == 0)
            continue;
        // Without either date there is nothing to show in the date column and no age to test.
        if (!serv.isValid() && !acquired.isValid())
            continue;
        // A deduction in any of the four columns keeps an asset in the list however old it is.
        const bool noDeduction = num(7) == 0 && num(8) == 0 && num(9) == 0 && num(10) == 0;
        // For ReportYear 2024, an asset placed in service in 2015 is 9 years old and stays; one
        // from 2014 is 10 years old and stays only while it still has a deduction.
        if (serv.isValid() && ReportYear - serv.year() > 9 && noDeduction)
            continue;
        if (acquired.isValid() && ReportYear - acquired.year() > 9 && noDeduction)
            continue;
        // Business and investment use are percentages that add up. Cost 100,000, land 20,000,
        // business 60 and investment 20 give 0.80 * 80,000 = 64,000. If both percentages are zero
        // the basis is zero and the row is dropped below.
        const double basis = RoundToCents((num(5) + num(6)) / 100.0 * (cost - land)).ToDouble();
        if (!(basis > 0))
            continue;
        // Positions the calculator on this asset. The description, location, group, class and GL
        // values read below belong to it, so this has to come before them.
        c.SetAssetID(row.value(0).toString());
        // The earlier date when both are known, otherwise the one that is. The Year break field is
        // derived from this date too, so grouping by year agrees with the printed column.
        QDate shown = serv.isValid() && acquired.isValid() ? std::min(serv, acquired) : (serv.isValid() ? serv : acquired);
        QString location = c.Location(), group = c.Group();
        const QString department = c.Department();
        // For sorts that put the department in the place of location or group, its value goes into
        // that field, so a break on the field follows the department. The Department field is
        // filled in either case.
        if (Groups.LocationIsDepartment())
            location = department;
        else if (Groups.GroupIsDepartment())
            group = department;
        kbmMemTableAnnual_UBIA.AppendRow({c.AssetID(), c.Description().left(35), shown,
                                          num(11), basis, location.left(20), group.left(20),
                                          c.TaxClass().left(20), department.left(20), c.GetGL(glColumn).left(20),
                                          rk::YearOfDate(shown, c.FiscalYear()), c.AMT().left(60), CompanyName.left(20),
                                          yearEnding.left(20)});
    }
}

bool TdmAnnualUBIA::GenerateAnnualUBIAReport(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear,
                                             bool ShortYr1, bool ShortYr2, const QString& Preparer,
                                             const TReportMonths& cboReportMonth, const QString& aRptDate,
                                             const QString& FilterStr, const QString& FilterSql)
{
    // This report lists all qualified property: the dialog's filter does not apply.
    (void)cboReportMonth;
    (void)FilterStr;
    (void)FilterSql;
    FillAnnualUBIA(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2, Preparer, aRptDate);
    BuildLayout().Print();
    // Released only after Print: the group captions call Groups.KeyText while the pages are
    // produced, and Groups was started with this calculator.
    AssetCalc.reset();
    return true;
}

// Names the fields whose change of value starts a new group. With a single level only inner is
// set; sort 5 gives outer AGroup and inner Location. A break can only gather neighbouring rows, so
// these fields have to agree with the order the rows were read in.
void TdmAnnualUBIA::GroupFields(QString& outer, QString& inner) const
{
    outer.clear();
    inner.clear();
    switch (Groups.SortID) {
    case 2: inner = QStringLiteral("TAX_CLASS"); break;
    case 3: inner = QStringLiteral("AGroup"); break;
    case 4: inner = QStringLiteral("Location"); break;
    case 5: outer = QStringLiteral("AGroup"); inner = QStringLiteral("Location"); break;
    case 6: inner = QStringLiteral("AMT_TYPE"); break;
    case 7: inner = QStringLiteral("Year"); break;
    case 8: case 10: case 11: inner = QStringLiteral("GL_EXPENSE"); break;
    case 9: outer = QStringLiteral("Location"); inner = QStringLiteral("AGroup"); break;
    case 12: outer = QStringLiteral("Department"); inner = QStringLiteral("AGroup"); break;
    case 13: outer = QStringLiteral("Department"); inner = QStringLiteral("Location"); break;
    case 14: outer = QStringLiteral("AGroup"); inner = QStringLiteral("Department"); break;
    case 15: outer = QStringLiteral("Location"); inner = QStringLiteral("Department"); break;
    case 16: inner = QStringLiteral("Location"); break;
    // Any other sort has no break field; BuildLayout then puts one group around all the rows.
    default: break;
    }
}

// The outer subtotal prints only where there is an outer group to total.
bool TdmAnnualUBIA::OuterFooterShown() const
{
    const int s = Groups.SortID;
    // The same sorts for which GroupFields sets outer. A new two-level sort has to be added in
    // both places.
    return s == 5 || s == 9 || (s >= 12 && s <= 15);
}

rep::Report& TdmAnnualUBIA::BuildLayout()
{
    // Replaces and destroys any earlier report, so a pointer taken from ppAnnual_UBIA() before
    // this call is no longer valid.
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("ppAnnual_UBIA");
    r.DocumentName = QStringLiteral("UBIA for Section 199A Limitation");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("UBIA for 199A Deduction.xls"), false);
    kbmMemTableAnnual_UBIA.Name = QStringLiteral("ppDBPipelineAnnual_UBIA");
    // The report refers to the member table and holds no copy, and the caption callbacks capture
    // this, so the report must not be used after this object is gone.
    r.DataPipeline = &kbmMemTableAnnual_UBIA;
    rep::TablePipeline* t = &kbmMemTableAnnual_UBIA;
    const double w = r.Page.PrintableWidth();

    // Header.
    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels tl;
    // Places the standard title labels, hands them back in tl and returns the height at which the
    // column headings can start. The changes below make room for a second title line.
    double y = rl::AddTitleArea(r, head, tl, QStringLiteral("ppLabelCompany"), QStringLiteral("ppLabelTitle1"),
                                QStringLiteral("ppLabel128"), QStringLiteral("ppLabel134"), QStringLiteral("ppLabelPreparer"),
                                QStringLiteral("ppLabelFilter"));
    // Two title lines: the company moves to the date's place and the date below it.
    tl.Title->Caption = QStringLiteral("Unadjusted Basis Immediately after Acquisition (UBIA) ");
    tl.Title->Top = 0;
    rep::Label& title2 = rl::AddLabel(head, QStringLiteral("ppLabelTitle2"),
                                      QStringLiteral("of Qualified Property for Section 199A Deduction Limitation"), 0, 5,
                                      w, Qt::AlignHCenter, true, 11, 0);
    (void)title2;
    tl.Company->Caption = CompanyName;
    tl.Company->Top = 10.5;
    tl.Date->Caption = TaxYearEndedText;
    tl.Date->Top = 15.5;
    // Everything below the title block moves down by the same 4 as y; a different amount in one
    // place would make the header lines overlap.
    for (rep::Label* l : {tl.Book, tl.Preparer, tl.Filter})
        l->Top += 4;
    // Looked up by name because tl does not carry these two; if the title area has none, nothing
    // is moved.
    if (auto* created = r.Find<rep::SystemVariable>(QStringLiteral("ppSystemVariableCreated")))
        created->Top += 4;
    if (auto* page = r.Find<rep::SystemVariable>(QStringLiteral("ppSystemVariablePage")))
        page->Top += 4;
    y += 4;
    tl.Book->Caption = BookSortText;
    tl.Preparer->Caption = rk::PreparedBy(PreparerName);
    for (int i = 0; i < int(std::size(UbiaCols)); ++i) {
        const bool number = UbiaCols[i].Number;
        rep::Label& l = rl::AddLabel(head, QStringLiteral("ppLabelUbiaCol%1").arg(i),
                                     QString::fromLatin1(UbiaCols[i].Caption), ColLeft(i), y, UbiaCols[i].Width - 1.5,
                                     number ? Qt::AlignRight : Qt::AlignLeft, true, 7.5, 1);
        l.WordWrap = true;
        // Tall enough for a caption that wraps, such as the service and acquired date. Bottom
        // alignment sets one-line captions just above the rule drawn at y + 8.
        l.Height = 7.6;
        l.Alignment = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom;
    }
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 8, ColLeft(int(std::size(UbiaCols))));
    head.Height = y + 9.5;

    // Groups: ppGroup13 outer (footer), ppGroup14 inner (header and footer). A level
    // without a break field prints once around all the rows.
    QString outer, inner;
    GroupFields(outer, inner);
    rep::Group& g13 = r.AddGroup(QStringLiteral("ppGroup13"));
    rep::Group& g14 = r.AddGroup(QStringLiteral("ppGroup14"));
    g13.SetBreakField(outer);
    g14.SetBreakField(inner);
    // A constant value never changes, so the inner group opens once and its footer totals all the
    // rows.
    if (inner.isEmpty())
        g14.BreakValue = [](rep::Group&) { return QVariant(0); };
    g13.Header().Visible = false;
    g13.Header().Height = 0;
    g13.Footer().Visible = OuterFooterShown() && !outer.isEmpty();
    // The subtotals-only mode hides this header and the detail band, while the group footers and
    // the summary remain.
    g14.Header().Visible = !PrintOnlySubtotals;
    g14.Footer().Visible = true;
    // Shifts the fields so that the first is always the outermost one in use. Sort 5 gives AGroup
    // then Location; sort 3 has no outer field and gives AGroup alone.
    const QString first = outer.isEmpty() ? inner : outer;
    const QString second = outer.isEmpty() ? QString() : inner;
    // Looks the value up when a caption is printed, so the text follows the table's current row
    // instead of being fixed while the layout is built.
    auto valueOf = [t](const QString& field) { return field.isEmpty() ? QString() : t->Value(field).toString(); };
    // ppLabel144: the first field's text, " > " and the second's when set, then " Total:".
    auto innerTotal = [this, valueOf, first, second]() {
        QString text = first.isEmpty() ? QString() : Groups.KeyText(first, valueOf(first)).trimmed();
        if (!second.isEmpty())
            text += QStringLiteral(" > ") + Groups.KeyText(second, valueOf(second)).trimmed();
        return (text + QStringLiteral(" Total:")).trimmed();
    };
    {
        rep::DBText& f1 = rl::AddText(g14.Header(), QStringLiteral("ppDBText66"), first, 0, 0, 10);
        f1.Visible = false;
        rep::DBText& f2 = rl::AddText(g14.Header(), QStringLiteral("ppDBText70"), second, 0, 0, 10);
        f2.Visible = false;
        rep::Label& h = rl::AddLabel(g14.Header(), QStringLiteral("ppLabel135"), {}, 0, 1, 150, Qt::AlignLeft, true, 8, 1);
        h.OnGetText = [innerTotal](rep::Component&, QString& text) {
            text = innerTotal();
            // The group heading is the subtotal caption without its ending. Searching from the end
            // keeps a "Total:" that is part of a group's own text.
            const int at = text.lastIndexOf(QLatin1String("Total:"));
            if (at >= 0)
                text = text.left(at).trimmed();
        };
        g14.Header().Height = 5.5;
    }
    const int basisCol = 4;
    // Builds the same line, caption and sum for both group levels. The caption function is copied
    // into the label because it runs during printing, after BuildLayout's locals are gone.
    auto footer = [&](rep::Group& g, const QString& label, std::function<QString()> caption) {
        rep::Band& f = g.Footer();
        rl::AddLine(f, label + QStringLiteral("Line"), ColLeft(basisCol), 0.3, UbiaCols[basisCol].Width);
        rep::Label& l = rl::AddLabel(f, label, {}, 0, 1, ColLeft(basisCol), Qt::AlignLeft, true, 7.5, 1);
        l.OnGetText = [caption](rep::Component&, QString& text) { text = caption(); };
        rep::DBCalc& s = rl::AddSum(f, label + QStringLiteral("Sum"), QStringLiteral("BASIS"), ColLeft(basisCol), 1,
                                    UbiaCols[basisCol].Width);
        // Ties the sum to its own group so that it starts again for each one. The grand total in
        // the summary sets no reset group and runs through the whole report.
        s.ResetGroup = &g;
        s.BlankWhenZero = false;
        f.Height = 6;
    };
    footer(g14, QStringLiteral("ppLabel144"), innerTotal);
    footer(g13, QStringLiteral("ppLabel142"), [this, valueOf, outer] {
        return Groups.KeyText(outer, valueOf(outer)).trimmed() + QStringLiteral(" Total:");
    });

    // Detail.
    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4;
    det.Visible = !PrintOnlySubtotals;
    for (int i = 0; i < int(std::size(UbiaCols)); ++i) {
        const UbiaCol& col = UbiaCols[i];
        // Life and basis share the numeric format, so a life of 5 prints as 5.00.
        QString fmt = col.Number ? QStringLiteral("#,#.00") : (i == 2 ? QStringLiteral("mm/dd/yyyy") : QString());
        rep::DBText& d = rl::AddText(det, QStringLiteral("ppDBTextUbia_%1").arg(QLatin1String(col.Field)),
                                     QLatin1String(col.Field), ColLeft(i), 0, col.Width - (col.Number ? 0 : 1.5),
                                     col.Number ? Qt::AlignRight : Qt::AlignLeft, fmt);
        d.BlankWhenZero = false;
    }

    // Summary.
    rep::Band& sum = r.Band(rep::BandType::Summary);
    rl::AddLine(sum, QStringLiteral("ppLineGrandTotal"), ColLeft(basisCol), 0.5, UbiaCols[basisCol].Width, true);
    rl::AddLabel(sum, QStringLiteral("ppLabelGrandTotal"), QStringLiteral("Grand Total:"), 0, 1.8, ColLeft(basisCol),
                 Qt::AlignLeft, true, 8, 1);
    rep::DBCalc& g = rl::AddSum(sum, QStringLiteral("ppDBCalcGrandBASIS"), QStringLiteral("BASIS"), ColLeft(basisCol), 1.8,
                                UbiaCols[basisCol].Width);
    g.BlankWhenZero = false;
    sum.Height = 7;

    // Has to come last, so that it reaches all the components created above. Without application
    // data the sizes set in the layout stay.
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    return r;
}
