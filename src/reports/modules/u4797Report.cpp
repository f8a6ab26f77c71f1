/*
 * Prepares the Form 4797 figures for one report year and turns them into a printable report.
 * Fill4797 sets up a calculator, points the form builder's datasets at this module's tables and
 * runs the builder; BuildLayout then reads those tables, Year and the name texts to make the
 * blocks, and Generate4797 does both and prints. The carried figures are not stored: Lines derives
 * them from the filled tables whenever asked. A fill must therefore come before a layout, and the
 * tables must stay alive while the report prints from them.
 */
#include "reports/modules/u4797Report.h"

#include "engine/AssetCalc.h"
#include "engine/uForm4797.h"
#include "engine/uOzraConst.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

#include <algorithm>

using FT = tdb::FieldType;
using formrep::Col;
using formrep::Kind;
using Defs = std::vector<tdb::MemTable::FieldDef>;

namespace {

// Month and day carry no leading zero, so 5 March 2024 becomes 3/5/2024. FiscalBounds hands dates
// to the form builder in this shape.
QString MDY(const QDate& d) { return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year()); }

// The disposals' own columns that the other parts share.
const Defs OtherHead = {{"Asset_ID", FT::String, 20},    {"Descript", FT::String, 100}, {"Date_Acquired", FT::DateTime, 0},
                        {"Date_Sold", FT::DateTime, 0},  {"serv_date", FT::DateTime, 0}};

// The first list is taken by value, so the shared OtherHead stays unchanged while each table gets
// its own extended copy. The head columns come first in the result.
Defs Plus(Defs d, const Defs& more)
{
    d.insert(d.end(), more.begin(), more.end());
    return d;
}

// Parts I and II: the seven columns of the form.
const std::vector<Col> SalesCols = {
    {"(a) Description of property", "Descript", 44, Kind::Text, false},
    {"(b) Date acquired", "Date_acquired", 19, Kind::Date, false},
    {"(c) Date sold", "Date_sold", 19, Kind::Date, false},
    {"(d) Gross sales price", "Sale_Price", 29, Kind::Money, true},
    {"(e) Depreciation allowed or allowable since acquisition", "EndingAccumTax", 30, Kind::Money, true},
    {"(f) Cost or other basis, plus improvements and expense of sale", "Cost_Tax", 31, Kind::Money, true},
    {"(g) Gain or (loss) Subtract (f) from the sum of (d) and (e)", "DisposalGainTax", 31, Kind::Money, true}};

// Cost is totalled in each block that uses these columns; depreciation is totalled only when the
// argument is true. The field names must exist in the tables for parts 3, 8 and 10.
std::vector<Col> OtherCols(bool depreciationTotal)
{
    return {{"Description of property", "Descript", 66, Kind::Text, false},
            {"Date acquired", "Date_Acquired", 22, Kind::Date, false},
            {"Date sold", "Date_Sold", 22, Kind::Date, false},
            {"Cost or other basis plus expense of sale", "Cost", 40, Kind::Money, true},
            {"Depreciation allowed or allowable", "Depreciation", 40, Kind::Money, depreciationTotal}};
}

// The sum of a column over a part table.
double Total(formrep::LineTable& t, const char* field)
{
    // Adds the raw values and rounds once at the end, so rounding differences do not build up row
    // by row. An inactive table or a missing column gives 0 instead of an error, so a column
    // renamed in CreateTables but not in Lines would show up as a zero figure, not as a failure.
    // The call moves the table's cursor.
    double sum = 0;
    tdb::MemTable& m = t.Table;
    if (!m.Active() || !m.FindField(QLatin1String(field)))
        return 0;
    for (m.First(); !m.Eof(); m.Next())
        sum += m.FieldByName(QLatin1String(field)).AsFloat();
    // Goes back to the first row so that whoever reads the table next does not start at its end.
    m.First();
    return RoundToCents(sum).ToDouble();
}

} // namespace

Tdm4797::TLines Tdm4797::Lines()
{
    TLines l;
    l.Line2 = Total(Sub(1), "DisposalGainTax");
    l.Line10 = Total(Sub(2), "DisposalGainTax");
    l.Line30 = Total(Sub(4), "DisposalGainTax");
    l.Line31 = Total(Sub(4), "Line25b");
    // Both operands are already in cents, but subtracting doubles can leave a tiny binary
    // remainder, hence the second rounding.
    l.Line32 = RoundToCents(l.Line30 - l.Line31).ToDouble();
    l.Line6 = std::max(0.0, l.Line32);
    l.Line7 = RoundToCents(l.Line2 + l.Line6).ToDouble();
    l.Line11 = std::min(0.0, l.Line7);
    l.Line13 = l.Line31;
    l.Line17 = RoundToCents(l.Line10 + l.Line11 + l.Line13).ToDouble();
    return l;
}

Tdm4797::Tdm4797() { CreateTables(); }
// Defaulted here, where TAssetCalc is a complete type, because the owning pointer needs that to
// delete it.
Tdm4797::~Tdm4797() = default;

// Takes only the month and day from the stored dates and puts them in the report year. With 1 July
// and 30 June, report year 2023 gives 7/1/2023 to 6/30/2024; a calendar year gives 1/1/2023 to
// 12/31/2023.
void Tdm4797::FiscalBounds(const QDate& FyrStart, const QDate& FyrEnd, int ReportYear, QString& Start, QString& End)
{
    // Each date falls back on its own: an invalid start counts as 1 January and an invalid end as
    // 31 December, so two missing dates mean a calendar year.
    const int sm = FyrStart.isValid() ? FyrStart.month() : 1, sd = FyrStart.isValid() ? FyrStart.day() : 1;
    const int em = FyrEnd.isValid() ? FyrEnd.month() : 12, ed = FyrEnd.isValid() ? FyrEnd.day() : 31;
    const bool calendar = sm == 1 && sd == 1 && em == 12 && ed == 31;
    // A fiscal year is named for the year it starts in, so its end lies in the next one.
    const int endYear = calendar ? ReportYear : ReportYear + 1;
    // The day is limited to the length of the month in the target year. A start of 29 February
    // becomes 28 February in 2023; without this the QDate would be invalid.
    const QDate s(ReportYear, sm, std::min(sd, QDate(ReportYear, sm, 1).daysInMonth()));
    const QDate e(endYear, em, std::min(ed, QDate(endYear, em, 1).daysInMonth()));
    Start = MDY(s);
    End = MDY(e);
}

// Runs in the constructor, so the tables have their columns from the start, and again in each fill
// before the builder gets them. The column names are a contract with the builder, Lines and the
// column lists of BuildLayout.
void Tdm4797::CreateTables()
{
    Sub(1).Define({{"Asset_ID", FT::String, 20},    {"Descript", FT::String, 60},     {"Date_acquired", FT::Date, 0},
                   {"Date_sold", FT::Date, 0},      {"Sale_Price", FT::Float, 0},     {"EndingAccumTax", FT::Float, 0},
                   {"Cost_Tax", FT::Float, 0},      {"DisposalGainTax", FT::Float, 0}, {"serv_date", FT::DateTime, 0},
                   {"Partial", FT::Integer, 0},     {"Accumulated", FT::Float, 0},    {"ITC", FT::Float, 0},
                   {"SEC179TAX", FT::Float, 0},     {"SalePrice", FT::Float, 0},      {"Cost", FT::Float, 0},
                   {"SEC179", FT::Float, 0}});
    Sub(2).Define({{"Asset_ID", FT::String, 20},   {"Descript", FT::String, 60},      {"Date_acquired", FT::Date, 0},
                   {"Date_sold", FT::Date, 0},     {"Sale_Price", FT::Float, 0},      {"EndingAccumTax", FT::Float, 0},
                   {"Cost_Tax", FT::Float, 0},     {"DisposalGainTax", FT::Float, 0}, {"serv_date", FT::DateTime, 0},
                   {"Accumulated", FT::Float, 0},  {"SEC179", FT::Float, 0},          {"ITC", FT::Float, 0}});
    Sub(5).Define(Plus(OtherHead, {{"Accumulated", FT::Float, 0}, {"SalePrice", FT::Float, 0}, {"ITC", FT::Float, 0},
                                   {"SEC179", FT::Float, 0}, {"Cost", FT::Float, 0}, {"DisposalGainTax", FT::Float, 0}}));
    Sub(4).Define(Plus(OtherHead, {{"Sale_Price", FT::Float, 0}, {"EndingAccumTax", FT::Float, 0}, {"Cost_Tax", FT::Float, 0},
                                   {"Adjusted_Basis", FT::Float, 0}, {"DisposalGainTax", FT::Float, 0}, {"ITC", FT::Float, 0},
                                   {"SEC179", FT::Float, 0}, {"Accumulated", FT::Float, 0}, {"Line25a", FT::Float, 0},
                                   {"Line25b", FT::Float, 0}}));
    Sub(3).Define(Plus(OtherHead, {{"Cost", FT::Float, 0}, {"Depreciation", FT::Float, 0}, {"Accumulated", FT::Float, 0},
                                   {"ITC", FT::Float, 0}, {"SEC179", FT::Float, 0}, {"Sale_Price", FT::Float, 0}}));
    const Defs other = Plus(OtherHead, {{"Cost", FT::Float, 0}, {"Depreciation", FT::Float, 0}, {"Accumulated", FT::Float, 0}});
    Sub(8).Define(other);
    Sub(10).Define(other);
    // The builder's other datasets are not printed; they get the line-table shape of Form 4562.
    const Defs line = {{"Description", FT::String, 60}, {"ServiceDate", FT::DateTime, 0}, {"Basis", FT::Currency, 0},
                       {"Period", FT::Float, 0},        {"Convention", FT::String, 20},  {"Method", FT::String, 20},
                       {"Deduction", FT::Currency, 0}};
    // These tables have no Asset_ID column, so the sort on that column in Fill4797 must leave them
    // out.
    for (int n : {6, 7, 9, 11, 12, 13, 17})
        Sub(n).Define(line);
    // Filled by Fill4797 itself from the form's list of unplaced disposals, not through a dataset
    // pointer.
    kbmMemUnplaced.Define({{"Asset_ID", FT::String, 20}, {"Descript", FT::String, 100}, {"Date_Sold", FT::DateTime, 0},
                           {"Reason", FT::String, 100}});
}

// The steps depend on each other: the calculator needs its settings and the builder its dates and
// tables before Init, and sorting and copying the unplaced disposals must wait until Init has run.
void Tdm4797::Fill4797(int ReportYear, int ReportMonth, int BookType, int SortID, const QString& Preparer, bool SecYear,
                       bool ShortYr1, bool ShortYr2)
{
    // 1.
    PreparerName = Preparer;
    Year = ReportYear;
    // 2.
    AssetCalc = std::make_unique<TAssetCalc>();
    // Each fill makes a new calculator, so a pointer or reference taken from an earlier one must
    // not be used after this.
    TAssetCalc& c = *AssetCalc;
    c.SetDatabaseName(QStringLiteral("CompanyDB"));
    c.SetReportYear(ReportYear);
    c.SetReportMonth(ReportMonth);
    c.SetBookType(BookType);
    // Goes to the calculator only; the printed part tables are sorted on Asset_ID after Init,
    // whatever is passed here.
    c.SetSortOption(SortID);
    c.SetShortYr1(ShortYr1);
    c.SetShortYr2(ShortYr2);
    c.SetSecYear(SecYear);
    c.SetPartialDisposals(true);

    // 3.
    TZelqData& d = *ZelqData();
    const std::vector<QVariantList> client =
        d.absCompanyDB.Rows(QStringLiteral("select FYR_START, FYR_END, CO_NAME from tblClient limit 1"));
    // Both dates start out invalid, so if the client table has no row FiscalBounds falls back to
    // the calendar year.
    QDate fs, fe;
    if (!client.empty()) {
        // Keeps only the yyyy-MM-dd part, so a stored time such as in 2023-07-01T00:00:00 does not
        // spoil the parsing. An empty value gives an invalid date.
        fs = QDate::fromString(client[0].value(0).toString().left(10), Qt::ISODate);
        fe = QDate::fromString(client[0].value(1).toString().left(10), Qt::ISODate);
        CompanyName = client[0].value(2).toString();
    }
    FiscalBounds(fs, fe, ReportYear, StartDateReport, EndDateReportReal);

    // 4.
    CreateTables();
    T4797& f = *c.Form4797();
    // The order must match kbmMemSub: positions 0 to 12 are datasets 1 to 13, and position 13 is
    // dataset 17. A swapped entry would send one part's rows to another part's table.
    tdb::DataSet** targets[14] = {&f.Sub1Dataset, &f.Sub2Dataset,  &f.Sub3Dataset,  &f.Sub4Dataset,  &f.Sub5Dataset,
                                  &f.Sub6Dataset, &f.Sub7Dataset,  &f.Sub8Dataset,  &f.Sub9Dataset,  &f.Sub10Dataset,
                                  &f.Sub11Dataset, &f.Sub12Dataset, &f.Sub13Dataset, &f.Sub17Dataset};
    for (int i = 0; i < 14; ++i)
        *targets[i] = &kbmMemSub[i].Table;

    // 5.
    f.TaxYear(ReportYear);
    // The dataset pointers and the tax year have to be set by now, since this call works with
    // them.
    f.Init(&c, false, StartDateReport, EndDateReportReal);

    // 6.
    for (int n : {1, 2, 3, 4, 5, 8, 10})
        Sub(n).Table.SortOn(QStringLiteral("Asset_ID:A"));
    tdb::MemTable& u = kbmMemUnplaced.Table;
    for (const T4797::TUnplacedDisposal& x : f.Unplaced) {
        // Append opens a new row and Post stores it, so the field values must be set between the
        // two.
        u.Append();
        u.FieldByName(QStringLiteral("Asset_ID")).SetAsString(x.AssetID);
        u.FieldByName(QStringLiteral("Descript")).SetAsString(x.Descript);
        u.FieldByName(QStringLiteral("Date_Sold")).SetAsDate(x.Disposed);
        u.FieldByName(QStringLiteral("Reason")).SetAsString(x.Reason);
        u.Post();
    }
}

// The result is true in every case and says nothing about whether the user printed or closed the
// report.
bool Tdm4797::Generate4797(int ReportYear, int ReportMonth, int BookType, int SortID, const QString& Preparer,
                           bool SecYear, bool ShortYr1, bool ShortYr2)
{
    Fill4797(ReportYear, ReportMonth, BookType, SortID, Preparer, SecYear, ShortYr1, ShortYr2);
    // 7.
    BuildLayout().Print();
    return true;
}

// Builds a new report on each call and replaces the old one, so references from an earlier call
// become invalid. The blocks receive pointers to the tables, which is why Fill4797 has to run
// first.
rep::Report& Tdm4797::BuildLayout()
{
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("pp4797");
    r.DocumentName = QStringLiteral("Form 4797 Summary");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Tax Form 4797 Report.xls"), true);
    formrep::AddFormHeader(r, QStringLiteral("Form 4797 Report, Sales of Business Property"), Year, CompanyName,
                           PreparerName);
    // Read after the page is set to letter portrait, because the width depends on the page
    // settings.
    const double w = r.Page.PrintableWidth();
    rep::Band& body = r.Band(rep::BandType::Detail);
    body.Height = 1;
    const double tall = 11.2;   // the form's long column headings take up to four lines
    const double tallest = 14.4;   // and those of parts I and II five
    // Raised before each block, so the first gets 1 and the sequence of calls below sets the
    // printing order.
    int order = 0;

    const TLines lines = Lines();
    // Figure lines of the form below a block's totals.
    auto figures = [w](rep::Layout& l, const QString& name, const std::vector<std::pair<QString, double>>& rows) {
        rep::Band& s = l.Band(rep::BandType::Summary);
        double y = s.Height + 1;
        int i = 0;
        for (const auto& [caption, value] : rows)
            y = formrep::AddFigureLine(s, QStringLiteral("ppLabel%1Line%2").arg(name).arg(++i), caption,
                                       formrep::Money(value), y, w);
        s.Height = y + 1;
    };

    {
        rep::Layout& l = formrep::AddBlock(body, ++order, QStringLiteral("PartI"),
                                           {QStringLiteral("Part I - Sales or Exchanges of Property Used in a Trade or "
                                                           "Business and Involuntary Conversions From Other"),
                                            QStringLiteral("Than Casualty or Theft\u2014Most Property Held More Than 1 Year")},
                                           &Sub(1), SalesCols, w, QStringLiteral("Total:"), tallest);
        figures(l, QStringLiteral("PartI"),
                {{QStringLiteral("6   Gain, if any, from line 32, from other than casualty or theft"), lines.Line6},
                 {QStringLiteral("7   Combine lines 2 through 6 (lines 3 to 5 come from Forms 4684, 6252 and 8824)"),
                  lines.Line7}});
    }
    {
        rep::Layout& l = formrep::AddBlock(body, ++order, QStringLiteral("PartII"),
                                           {QStringLiteral("Part II - Ordinary Gains and Losses"),
                                            QStringLiteral("10   Ordinary gains and losses not included on lines 11 "
                                                           "through 16 (include property held 1 year or less):")},
                                           &Sub(2), SalesCols, w, QStringLiteral("Total:"), tallest);
        figures(l, QStringLiteral("PartII"),
                {{QStringLiteral("11   Loss, if any, from line 7"), lines.Line11},
                 {QStringLiteral("13   Gain, if any, from line 31"), lines.Line13},
                 {QStringLiteral("17   Combine lines 10 through 16 (lines 14 to 16 come from Forms 4684, 6252 and 8824)"),
                  lines.Line17},
                 {QStringLiteral("18   For all except individual returns, the amount from line 17"), lines.Line17}});
    }
    formrep::AddBlock(body, ++order, QStringLiteral("PartIII19"),
                      {QStringLiteral("Part III - Gain From Disposition of Property Under Sections 1245 and 1250"),
                       QStringLiteral("(Gains From Sections 1252, 1254, and 1255 property are not included in this report.)")},
                      &Sub(5),
                      {{"19 (a) Description of section 1245 and 1250 property", "Descript", 110, Kind::Text, false},
                       {"19b Date acquired", "Date_Acquired", 30, Kind::Date, false},
                       {"19c Date sold", "Date_Sold", 30, Kind::Date, false}},
                      w, QStringLiteral("Total:"), tall);
    formrep::AddBlock(body, ++order, QStringLiteral("PartIII20"), {}, &Sub(4),
                      {{"19 (a) Description", "Descript", 53, Kind::Text, false},
                       {"20 Gross sales price", "Sale_Price", 30, Kind::Money, true},
                       {"21 Cost or other basis plus expense of sale", "Cost_Tax", 30, Kind::Money, true},
                       {"22 Depreciation allowed or allowable", "EndingAccumTax", 30, Kind::Money, true},
                       {"23 Adjusted basis", "Adjusted_Basis", 29, Kind::Money, true},
                       {"24 Total gain", "DisposalGainTax", 29, Kind::Money, true}},
                      w, QStringLiteral("Total:"), tall);
    formrep::AddBlock(body, ++order, QStringLiteral("PartIII25"), {QStringLiteral("25   If section 1245 property:")},
                      &Sub(4),
                      {{"19 (a) Description", "Descript", 53, Kind::Text, false},
                       {"25a Depreciation allowed or allowable from line 22", "Line25a", 45, Kind::Money, true},
                       {"25b Enter the smaller of line 24 or 25a", "Line25b", 45, Kind::Money, true}},
                      w, QStringLiteral("Total:"), tall);
    {
        // This block has no table and no columns, so its figures go on the title band instead of
        // below a totals row.
        rep::Layout& l = formrep::AddBlock(body, ++order, QStringLiteral("PartIIISummary"),
                                           {QStringLiteral("Summary of Part III Gains")}, nullptr, {}, w);
        rep::Band& t = l.Band(rep::BandType::Title);
        double y = t.Height;
        y = formrep::AddFigureLine(t, QStringLiteral("ppLabelLine30"),
                                   QStringLiteral("30   Total gains for all properties, line 24"),
                                   formrep::Money(lines.Line30), y, w);
        y = formrep::AddFigureLine(t, QStringLiteral("ppLabelLine31"),
                                   QStringLiteral("31   Lines 25b, 26g, 27c, 28b and 29b. Enter here and on line 13"),
                                   formrep::Money(lines.Line31), y, w);
        y = formrep::AddFigureLine(t, QStringLiteral("ppLabelLine32"),
                                   QStringLiteral("32   Subtract line 31 from line 30. The part from other than "
                                                  "casualty or theft goes on line 6"),
                                   formrep::Money(lines.Line32), y, w);
        // The band must grow to the last line's end, or the added figures would lie outside its
        // height.
        t.Height = y + 1;
    }
    formrep::AddBlock(body, ++order, QStringLiteral("Casualty"),
                      {QStringLiteral("Other Disposals - Casualty & Theft, Like-Kind Exchanges, and Installment Sales"),
                       QStringLiteral("Casualty & Theft: description of property")},
                      &Sub(3), OtherCols(true), w, QStringLiteral("Total:"), tall);
    // Passing false leaves depreciation without a total here, unlike the casualty and installment
    // blocks; cost is still totalled.
    formrep::AddBlock(body, ++order, QStringLiteral("LikeKind"), {QStringLiteral("Like-Kind Exchanges: description of property")},
                      &Sub(8), OtherCols(false), w, QStringLiteral("Total:"), tall);
    formrep::AddBlock(body, ++order, QStringLiteral("Installment"),
                      {QStringLiteral("Installment Sales: description of property")}, &Sub(10), OtherCols(true), w,
                      QStringLiteral("Total:"), tall);
    // Disposals the parts above leave out are named, so none is missed unseen.
    if (kbmMemUnplaced.Table.RecordCount() > 0)
        formrep::AddBlock(body, ++order, QStringLiteral("Unplaced"),
                          {QStringLiteral("Disposals Not Placed on This Form"),
                           QStringLiteral("Set the Tax Property Type and Tax Disposal Type of these assets to place "
                                          "their disposals on the form.")},
                          &kbmMemUnplaced,
                          {{"Asset ID", "Asset_ID", 24, Kind::Text, false},
                           {"Description of property", "Descript", 70, Kind::Text, false},
                           {"Date sold", "Date_Sold", 22, Kind::Date, false},
                           {"Why it is not placed", "Reason", 80, Kind::Text, false}},
                          w, QString(), tall);

    // Comes last so that the labels of all blocks exist when the font sizes are applied. Without
    // application data the layout keeps the sizes it was built with.
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    return r;
}
