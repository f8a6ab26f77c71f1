/*
 * Fills the tables of a Form 4562 summary, lays them out as a report and prints it. Fill4562 sets
 * up a fresh calculator, points its form object at the module's memory tables, runs it, then
 * derives the captions, sorts the rows and looks up the header names. BuildLayout turns the same
 * tables and the form's line totals into a stack of blocks, one per line or part of the form. It
 * reads the calculator, year, captions and names that Fill4562 leaves in members, so the fill has
 * to come first; Generate4562 runs both in that order and prints.
 */
#include "reports/modules/u4562Report.h"

#include "engine/AssetCalc.h"
#include "engine/uForm4562.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

using FT = tdb::FieldType;
using formrep::Col;
using formrep::Kind;
using Defs = std::vector<tdb::MemTable::FieldDef>;

namespace {

// The columns of line 14 and of the lines laid out like it.
Defs CommonLine(int descriptionSize)
{
    // Field names here are a contract: the column lists and the sort orders find fields by these
    // strings, so a rename has to be made in all three places. The size applies to Description
    // alone; Convention and Method stay at 20.
    return {{"Description", FT::String, descriptionSize}, {"ServiceDate", FT::DateTime, 0}, {"Basis", FT::Currency, 0},
            {"Period", FT::Float, 0},  {"Convention", FT::String, 20}, {"Method", FT::String, 20},
            {"Deduction", FT::Currency, 0}};
}

// Takes the first list by value, so the caller's list is unchanged and can be used again. The
// extra fields go at the end: the ten of line26 plus Period give eleven.
Defs Plus(Defs d, const Defs& more)
{
    d.insert(d.end(), more.begin(), more.end());
    return d;
}

// Each entry gives heading, field name, width, format and whether the column is totalled. The
// widths add up to 190; only Deduction is totalled here.
const std::vector<Col> LineCols = {{"Description", "Description", 62, Kind::Text, false},
                                   {"Date", "ServiceDate", 18, Kind::MonthYear, false},
                                   {"Basis", "Basis", 28, Kind::Money, false},
                                   {"Period", "Period", 14, Kind::Period, false},
                                   {"Convention", "Convention", 20, Kind::Text, false},
                                   {"Method", "Method", 20, Kind::Text, false},
                                   {"Deduction", "Deduction", 28, Kind::Money, true}};

std::vector<Col> ListedCols(bool withSec179)
{
    std::vector<Col> c = {{"Description", "Description", 38, Kind::Text, false},
                          {"Date", "ServiceDate", 15, Kind::MonthYear, false},
                          {"% Use", "use", 13, Kind::Percent, false},
                          {"Cost", "Cost", 22, Kind::Money, false},
                          {"Basis", "Basis", 22, Kind::Money, false},
                          {"Life", "life", 10, Kind::Period, false},
                          {"Method", "Method", 15, Kind::Text, false},
                          {"Conv", "Conv", 12, Kind::Text, false},
                          {"Deduction", "Deduction", 23, Kind::Money, true}};
    if (withSec179)
        c.push_back({"Sec 179", "Sec179", 23, Kind::Money, true});
    return c;
}

// Headings differ from the fields behind them: "Amount" prints Basis and "Life" prints Period. A
// table shown with this list therefore needs a Period field, even if it also has one named life.
const std::vector<Col> AmortizationCols = {{"Description", "Description", 70, Kind::Text, false},
                                           {"Date Begins", "ServiceDate", 22, Kind::MonthYear, false},
                                           {"Amount", "Basis", 30, Kind::Money, false},
                                           {"Life", "Period", 16, Kind::Period, false},
                                           {"Deduction", "Deduction", 30, Kind::Money, true}};

} // namespace

// Defining the tables here gives them their fields before the first fill.
Tdm4562::Tdm4562() { CreateTables(); }
Tdm4562::~Tdm4562() = default;

// Runs from the constructor and again at the start of each fill, so it has to stay repeatable. The
// tables differ where their blocks need different columns, so check the column list of a block
// before changing its table.
void Tdm4562::CreateTables()
{
    kbmMemSub1.Define({{"Descript", FT::String, 60}, {"Cost_Tax", FT::Float, 0}, {"sec179Tax", FT::Float, 0},
                       {"ServiceDate", FT::Date, 0}});
    kbmMemSub2.Define(CommonLine(60));
    for (formrep::LineTable* t : {&kbmMemSub3, &kbmMemSub4, &kbmMemSub5, &kbmMemSub7, &kbmMemSub8, &kbmMemSub9})
        t->Define(CommonLine(20));
    kbmMemSub6.Define(Plus(CommonLine(20), {{"Tax_Class", FT::String, 60}}));
    const Defs line26 = {{"Description", FT::String, 20}, {"ServiceDate", FT::DateTime, 0}, {"use", FT::Float, 0},
                         {"Cost", FT::Currency, 0},       {"Basis", FT::Float, 0},         {"life", FT::Float, 0},
                         {"Method", FT::String, 20},      {"Conv", FT::String, 20},        {"Deduction", FT::Currency, 0},
                         {"Sec179", FT::Currency, 0}};
    kbmMemSub10.Define(line26);
    kbmMemSub11.Define(Plus(line26, {{"Period", FT::Float, 0}}));
    const Defs line43 = {{"Description", FT::String, 60}, {"ServiceDate", FT::DateTime, 0}, {"Basis", FT::Currency, 0},
                         {"Period", FT::Float, 0},        {"Deduction", FT::Currency, 0},  {"CodeSection", FT::String, 60}};
    kbmMemSub12.Define(line43);
    kbmMemSub13.Define(Plus(line43, {{"use", FT::Float, 0}, {"Life", FT::Float, 0}, {"Cost", FT::Float, 0},
                                     {"conv", FT::String, 20}, {"Method", FT::String, 20}}));
    kbmMemLine17.Define(CommonLine(60));
}

void Tdm4562::Fill4562(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                       bool ShortYr2)
{
    // 1.
    fAssetCalc = std::make_unique<TAssetCalc>();
    TAssetCalc& c = *fAssetCalc;
    c.SetDatabaseName(QStringLiteral("CompanyDB"));
    c.SetReportYear(ReportYear);
    c.SetReportMonth(ReportMonth);
    c.SetBookType(BookType);
    c.SetSortOption(SortID);
    c.SetShortYr1(ShortYr1);
    c.SetShortYr2(ShortYr2);
    c.SetSecYear(SecYear);
    c.SetReadOnlyWalk(true);
    // Kept for the page header, which BuildLayout adds later without being given the year.
    Year = ReportYear;

    // 2. Every table starts empty; the builder writes into all fourteen.
    CreateTables();
    // The form gets plain pointers to tables owned by this object. They have to be set before the
    // calls below that run the form. Numbers match from 1 to 13; the fourteenth pointer,
    // Sub17Dataset, goes to kbmMemLine17.
    T4562& f = *c.Form4562();
    f.Sub1Dataset = &kbmMemSub1.Table;
    f.Sub2Dataset = &kbmMemSub2.Table;
    f.Sub3Dataset = &kbmMemSub3.Table;
    f.Sub4Dataset = &kbmMemSub4.Table;
    f.Sub5Dataset = &kbmMemSub5.Table;
    f.Sub6Dataset = &kbmMemSub6.Table;
    f.Sub7Dataset = &kbmMemSub7.Table;
    f.Sub8Dataset = &kbmMemSub8.Table;
    f.Sub9Dataset = &kbmMemSub9.Table;
    f.Sub10Dataset = &kbmMemSub10.Table;
    f.Sub11Dataset = &kbmMemSub11.Table;
    f.Sub12Dataset = &kbmMemSub12.Table;
    f.Sub13Dataset = &kbmMemSub13.Table;
    f.Sub17Dataset = &kbmMemLine17.Table;

    // 3.
    f.TaxYear(ReportYear);
    f.Init(false);

    // 4.
    const QString year = QString::number(ReportYear);
    Line4Caption = QStringLiteral("4 - Reduction in limitation (Line 2 - %1)  If zero or less enter 0")
                       .arg(formrep::WholeDollars(double(f.TotalLimit)));
    Line5Caption = QStringLiteral("5 - Dollar Limitation for tax year (") + formrep::WholeDollars(f.LL).trimmed() +
                   QStringLiteral(" - Line 4)");
    Line17Caption =
        QStringLiteral("17 -- GDS and ADS deductions for assets placed in service in tax years beginning before ") + year;
    Line42Caption = QStringLiteral("42 - Amortization of costs that begin during your %1 tax year").arg(year);
    Line43Caption = QStringLiteral("43 - Amortization of costs that began before %1").arg(year);

    // 5.
    for (formrep::LineTable* t : {&kbmMemSub1, &kbmMemSub2, &kbmMemSub3, &kbmMemSub4, &kbmMemSub5, &kbmMemSub7,
                                  &kbmMemSub8, &kbmMemSub9, &kbmMemSub10, &kbmMemSub11, &kbmMemSub12, &kbmMemSub13,
                                  &kbmMemLine17})
        t->Table.SortOn(QStringLiteral("ServiceDate:A"));
    kbmMemSub6.Table.SortOn(QStringLiteral("Tax_Class:A;ServiceDate:A"));

    // The header's company and preparer.
    PreparerName.clear();
    if (TZelqData* d = ZelqData()) {
        CompanyName = d->absCompanyDB.ScalarValue(QStringLiteral("select CO_NAME from tblClient limit 1")).toString();
        // A preparer chosen beforehand wins, and the preparer table is not touched. The return
        // leaves the whole method, so a step added below this block would be skipped in that case.
        if (ChosenPreparer) {
            PreparerName = *ChosenPreparer;
            return;
        }
        try {
            // Opens the table only when it is closed and its database is open. A table that is
            // already active is left where it stands, and the name comes from its current record.
            // An empty table leaves the name blank.
            if (!d->absTblPreparer.Active() && d->absPreparerDB.IsOpen())
                d->absTblPreparer.Open();
            if (d->absTblPreparer.Active() && !d->absTblPreparer.IsEmpty())
                PreparerName = d->absTblPreparer.FieldByName(QStringLiteral("Name")).AsString();
        } catch (const std::exception&) {
            PreparerName.clear();   // no preparer file: the header prints no preparer
        }
    }
}

// Returns true whenever it returns at all; the outcome of Print is not passed on, and a failure
// can reach the caller only as an exception.
bool Tdm4562::Generate4562(int ReportYear, int ReportMonth, int BookType, int SortID, bool SecYear, bool ShortYr1,
                           bool ShortYr2)
{
    Fill4562(ReportYear, ReportMonth, BookType, SortID, SecYear, ShortYr1, ShortYr2);
    // 6.
    BuildLayout().Print();
    return true;
}

rep::Report& Tdm4562::BuildLayout()
{
    // Each call replaces the previous report, so a reference returned earlier is no longer valid.
    // The report belongs to this object, and the caller must not delete it.
    fReport = std::make_unique<rep::Report>();
    rep::Report& r = *fReport;
    r.Name = QStringLiteral("pp4562");
    r.DocumentName = QStringLiteral("Form 4562 Summary");
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Tax Form 4562 Report.xls"), true);
    formrep::AddFormHeader(r, QStringLiteral("Form 4562 Report. Depreciation and Amortization"), Year, CompanyName,
                           PreparerName);
    const double w = r.Page.PrintableWidth();
    T4562& f = *fAssetCalc->Form4562();

    rep::Band& body = r.Band(rep::BandType::Detail);
    body.Height = 1;
    // Raised before each use, so the blocks are numbered in the order they are added, from 1 for
    // Line6 to 14 for Line43. A block inserted between two others renumbers the later ones by
    // itself.
    int order = 0;

    // Part I.
    {
        rep::Layout& l = formrep::AddBlock(body, ++order, QStringLiteral("Line6"),
                                           {QStringLiteral("PART I - Election To Expense ( Section 179)")}, &kbmMemSub1,
                                           {{"6 - Description", "Descript", 110, Kind::Text, false},
                                            {"Cost", "Cost_Tax", 35, Kind::Money, false},
                                            {"Elected Cost", "sec179Tax", 35, Kind::Money, true}},
                                           w);
        // Lines 2, 4 and 5 come between the title and the line-6 headings.
        rep::Band& title = l.Band(rep::BandType::Title);
        // Room for three figure lines of 4.6 each, 13.8 in all. A heading at 7 moves down to 20.8.
        const double shift = 3 * 4.6;
        // This has to run before the figure lines are added, or they would be pushed down together
        // with the headings. The part title is recognised by its component name and stays at the
        // top; if that name changed, it would move too.
        for (const auto& comp : title.Components())
            if (comp->Name != QLatin1String("ppLabelLine6Title0"))
                comp->Top += shift;
        // Starts just under the part title. Each call returns the position for the next line, so
        // the three lines stack in the gap opened above.
        double y = 6.6;
        y = formrep::AddFigureLine(title, QStringLiteral("ppLabel133"),
                                   QStringLiteral("2 - Total Cost of Section 179 Property Placed in Service during the tax year"),
                                   formrep::DollarFigure(f.Line2Value.ToDouble()), y, w);
        y = formrep::AddFigureLine(title, QStringLiteral("ppLabel134"), Line4Caption,
                                   formrep::DollarFigure(f.Line4Value.ToDouble()), y, w);
        formrep::AddFigureLine(title, QStringLiteral("ppLabel135"), Line5Caption,
                               formrep::DollarFigure(f.Line5Value.ToDouble()), y, w);
        // The band grows by the same amount the headings moved, so they still fit inside it.
        title.Height += shift;
        rep::Band& s = l.Band(rep::BandType::Summary);
        double sy = s.Height;
        sy = formrep::AddFigureLine(s, QStringLiteral("ppLabel28"),
                                    QStringLiteral("7 - Listed Property.  Enter amount from line 29"),
                                    formrep::Money(f.Line7Value), sy, w);
        sy = formrep::AddFigureLine(s, QStringLiteral("ppLabel29"),
                                    QStringLiteral("12 - total elected cost of section 179 property, add lines 6 and 7"),
                                    formrep::Money(f.Line12Value), sy, w);
        s.Height = sy + 1;
    }

    // Part II.
    formrep::AddBlock(body, ++order, QStringLiteral("Line14"),
                      {QStringLiteral("Part II -- Special Depreciation allowance and other Depreciation"),
                       QStringLiteral("14 - Special Depreciation allowance for qualified property (other than listed "
                                      "property) placed in service during the tax year.")},
                      &kbmMemSub2, LineCols, w);
    formrep::AddBlock(body, ++order, QStringLiteral("Line15"),
                      {QStringLiteral("15 - Property subject to section 168(f) election")}, &kbmMemSub3, LineCols, w);
    formrep::AddBlock(body, ++order, QStringLiteral("Line16"), {QStringLiteral("16 - ACRS and other depreciation")},
                      &kbmMemSub4, LineCols, w);

    // Part III.
    formrep::AddBlock(body, ++order, QStringLiteral("Line17"), {QStringLiteral("PART III - MACRS DEPRECIATION"), Line17Caption},
                      &kbmMemSub5, LineCols, w);
    {
        // A copy, because LineCols is shared with the other blocks. Index 2 is Basis, so
        // reordering LineCols would total a different column here.
        std::vector<Col> cols = LineCols;
        cols[2].Sum = true;   // line 19 totals its basis too
        rep::Layout& l = formrep::AddBlock(
            body, ++order, QStringLiteral("Line19"),
            {QStringLiteral("Line 19 - Section B - General Depreciation system (GDS)"), QStringLiteral("Notice:"),
             QStringLiteral("Review line 15 assets to include only assets subject to section 168(f)(1) election."),
             QStringLiteral("A detail supporting attachment is required (see form 4562 instructions)"),
             QStringLiteral("If NONE is used for any other reason, add the deduction to the appropriate line.")},
            &kbmMemSub6, cols, w);
        // One group per recovery class, headed by the class's description.
        rep::Group& g = l.AddGroup(QStringLiteral("ppGroupLine19"));
        g.SetBreakField(QStringLiteral("Tax_Class"));
        // Created without text; the handler below supplies it for each group.
        rep::Label& h = rl::AddLabel(g.Header(), QStringLiteral("ppLabel121"), {}, 0, 0.8, w, Qt::AlignLeft, true, 8, 1);
        rep::Pipeline* pipe = &kbmMemSub6.Pipe;
        TAssetCalc* calc = fAssetCalc.get();
        // The heading is worked out while the report prints, from the class code of the current
        // row. The handler holds bare pointers to this object's pipeline and to the calculator, so
        // both must live until printing ends. After another fill replaces the calculator, build
        // the layout again before printing.
        h.OnGetText = [pipe, calc](rep::Component&, QString& text) {
            text = calc->LookUpTaxClass(pipe->Value(QStringLiteral("Tax_Class")).toString().trimmed()).trimmed();
        };
        g.Header().Height = 5;
        // No subtotal is printed per class, so the footer is hidden and takes no height.
        g.Footer().Visible = false;
        g.Footer().Height = 0;
    }
    formrep::AddBlock(body, ++order, QStringLiteral("Line20"),
                      {QStringLiteral("Line 20 - Section C - Alternative Depreciation System ( ADS )")}, &kbmMemSub7,
                      LineCols, w);

    // Part IV.
    {
        // This block has no table and no columns, so its figures go into the title band, below the
        // heading.
        rep::Layout& l = formrep::AddBlock(body, ++order, QStringLiteral("PartIV"), {QStringLiteral("Part IV - Summary")},
                                           nullptr, {}, w);
        rep::Band& t = l.Band(rep::BandType::Title);
        double y = t.Height;
        y = formrep::AddFigureLine(t, QStringLiteral("ppLabel17"), QStringLiteral("21 - Listed Property, Enter amount from line 28"),
                                   formrep::Money(f.Line28Value), y, w);
        y = formrep::AddFigureLine(t, QStringLiteral("ppLabel18"),
                                   QStringLiteral("22 - Total. Add deductions on Line 12, 14-17, 19-21"),
                                   formrep::Money(f.Line22Value), y, w);
        t.Height = y + 1;
    }
    formrep::AddBlock(body, ++order, QStringLiteral("Railroad"), {QStringLiteral("Railroad Gradings and Tunnel Bores")},
                      &kbmMemSub8, LineCols, w);

    // Part V.
    formrep::AddBlock(body, ++order, QStringLiteral("Line25"),
                      {QStringLiteral("Part V - Listed property"),
                       QStringLiteral("25 - Special Depreciation Allowance for qualified listed property placed in "
                                      "service during the tax year.")},
                      &kbmMemSub9, LineCols, w);
    formrep::AddBlock(body, ++order, QStringLiteral("Line26"),
                      {QStringLiteral("26 - property used more than 50% in a qualified business use")}, &kbmMemSub10,
                      ListedCols(true), w);
    {
        rep::Layout& l = formrep::AddBlock(body, ++order, QStringLiteral("Line27"),
                                           {QStringLiteral("27 - property used 50% or less in a qualified business use")},
                                           &kbmMemSub13, ListedCols(false), w);
        rep::Band& s = l.Band(rep::BandType::Summary);
        double y = s.Height;
        y = formrep::AddFigureLine(s, QStringLiteral("ppLabel41"),
                                   QStringLiteral("28 - Add deduction amounts.  Enter here and on line 21"),
                                   formrep::Money(f.Line28Value), y, w);
        y = formrep::AddFigureLine(s, QStringLiteral("ppLabel42"),
                                   QStringLiteral("29 - Add section 179 elected cost.  Enter here and on line 7"),
                                   formrep::Money(f.Line27Value), y, w);
        s.Height = y + 1;
    }

    // Part VI.
    formrep::AddBlock(body, ++order, QStringLiteral("Line42"), {Line42Caption}, &kbmMemSub11, AmortizationCols, w,
                      QStringLiteral("Total"));
    {
        rep::Layout& l = formrep::AddBlock(body, ++order, QStringLiteral("Line43"), {Line43Caption}, &kbmMemSub12,
                                           AmortizationCols, w, QStringLiteral("Total"));
        rep::Band& s = l.Band(rep::BandType::Summary);
        // A single line, so the returned position is needed only for the new band height.
        const double y = formrep::AddFigureLine(
            s, QStringLiteral("ppLabel48"), QStringLiteral("44 - Total. See page 9 of the instructions for where to report"),
            formrep::Money(f.Line42Value), s.Height, w);
        s.Height = y + 1;
    }

    // Summary: the closing notice.
    rep::Band& sum = r.Band(rep::BandType::Summary);
    // The heading sits at 3 and the two notices at 7.6 and 12.2, which makes the band 17.2 high.
    double y = 3;
    rl::AddLabel(sum, QStringLiteral("ppLabelNotice"), QStringLiteral("Notice"), 0, y, 40, Qt::AlignLeft, true, 8.5, 1);
    y += 4.6;
    rep::Label& n1 = rl::AddLabel(sum, QStringLiteral("ppLabelNotice1"),
                                  QStringLiteral("Please read Form 4562 instructions and manually enter any amounts or "
                                                 "information needed for a complete return."),
                                  0, y, w, Qt::AlignLeft, false, 8, 1);
    n1.WordWrap = true;
    y += 4.6;
    rep::Label& n2 = rl::AddLabel(sum, QStringLiteral("ppLabelNotice2"),
                                  QStringLiteral("Note these lines can change totals, line 10, 11 and 23.  Add Code "
                                                 "Section that applies to 42(d)"),
                                  0, y, w, Qt::AlignLeft, false, 8, 1);
    n2.WordWrap = true;
    sum.Height = y + 5;

    // Done last so that the components added above are already in the report. Without application
    // data, the sizes set during layout stay.
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    return r;
}
