/*
 * Lays out and prints three reports: a depreciation summary, the acquisitions of one fiscal year
 * and a journal entry. A printing function builds a report on its stack, ties it to a pipeline,
 * adds the bands and ends with Print. The summary's rows come from a table the caller passes in;
 * the other two read MEMORY tables, filled before the call. One array of columns places headings
 * and detail texts, and sums where there are any, so they line up. Texts that depend on the
 * current row are handlers run during Print, so what they capture must last until it returns.
 */
#include "reports/uReportSetupLayouts.h"

#include "platform/data/MemTable.h"
#include "platform/data/Query.h"
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

#include <iterator>
#include <memory>

namespace {

// One printed column. Its left edge is not stored but is the sum of the widths before it, so
// changing a width or the order moves what follows, and the widths of an array have to fit the
// page together.
struct Col
{
    const char* Caption;
    // The pipeline field, which also becomes part of the detail text's component name; the summary
    // finds its rate column again by that name.
    const char* Field;
    double Width;
    bool Number;
    const char* Format;
};

// Adds up the widths before the named column: in the summary, COST starts at 15 + 32 + 16 = 63.
// The name must match in case. An unknown field gives the full width, a place right of the last
// column.
double LeftOf(const Col* cols, int n, const char* field)
{
    double x = 0;
    for (int i = 0; i < n; ++i) {
        if (qstrcmp(cols[i].Field, field) == 0)
            return x;
        x += cols[i].Width;
    }
    return x;
}

double WidthOf(const Col* cols, int n, const char* field)
{
    for (int i = 0; i < n; ++i)
        if (qstrcmp(cols[i].Field, field) == 0)
            return cols[i].Width;
    return 20;
}

// The picture of a column, so that a sum prints as its rows do ("0.00", never ".00").
QString FormatOf(const Col* cols, int n, const char* field)
{
    for (int i = 0; i < n; ++i)
        if (qstrcmp(cols[i].Field, field) == 0)
            return QLatin1String(cols[i].Format);
    return QStringLiteral("#,##0.00");
}

// Draws the heading row at y and sets the band's height: 10 for wrapped captions, a line at y +
// 10.5, the end at y + 12. Captions sit at the bottom, so short ones stand next to the line.
void Headings(rep::Band& head, const Col* cols, int n, double y, double width)
{
    double x = 0;
    for (int i = 0; i < n; ++i) {
        // In the summary, Method follows the number column Basis: x is 136, so its heading starts
        // at 138 and ends up 15 - 2 - 1.2 = 11.8 wide. x itself moves on by the full 15, which
        // keeps later columns where LeftOf places their sums.
        const double indent = (i > 0 && cols[i - 1].Number && !cols[i].Number) ? 2.0 : 0.0;
        rep::Label& l = rl::AddLabel(head, QStringLiteral("ppLabelHead%1").arg(i), QString::fromLatin1(cols[i].Caption),
                                     x + indent, y, cols[i].Width - indent,
                                     cols[i].Number ? Qt::AlignRight : Qt::AlignLeft, true, 7.5, 1);
        l.WordWrap = true;
        l.Height = 10;
        l.Width -= 1.2;   // a little air between wrapped headings
        l.Alignment = (cols[i].Number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom;
        x += cols[i].Width;
    }
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + 10.5, width);
    head.Height = y + 12;
}

// Places one text per column and sets a handler that runs before a row prints. The handler keeps
// raw pointers to the pipe and two of the texts, so pipe and band must last through Print. It also
// reads the field Partial, which the column array does not list but the data has to carry.
void DetailTexts(rep::Band& det, const Col* cols, int n, rep::Pipeline* pipe)
{
    double x = 0;
    rep::DBText* id = nullptr;
    rep::DBText* desc = nullptr;
    for (int i = 0; i < n; ++i) {
        // A text after a number column keeps clear of the number.
        const double indent = (i > 0 && cols[i - 1].Number && !cols[i].Number) ? 2.0 : 0.0;
        rep::DBText& t = rl::AddText(det, QStringLiteral("ppDBText%1").arg(QLatin1String(cols[i].Field)),
                                     QLatin1String(cols[i].Field), x + indent, 0, cols[i].Width - indent,
                                     cols[i].Number ? Qt::AlignRight : Qt::AlignLeft, QLatin1String(cols[i].Format));
        if (qstricmp(cols[i].Field, "ASSET_ID") == 0)
            id = &t;
        if (qstricmp(cols[i].Field, "DESCRIPT") == 0)
            desc = &t;
        x += cols[i].Width;
    }
    det.Height = 4;
    det.BeforePrint = [pipe, id, desc](rep::Band&) {
        // Partial disposals and projects print their ID and description in italics.
        const bool italic = pipe->Value(QStringLiteral("Partial")).toInt() == 1;
        // Set for both outcomes, because the same component prints the next row and would
        // otherwise stay italic. Either pointer is null when the array has no such column.
        if (id)
            id->Font.setItalic(italic);
        if (desc)
            desc->Font.setItalic(italic);
    };
}

// A footer with a caption and the sums of the given fields.
void SumFooter(rep::Report& r, rep::Group* g, rep::Band& f, const QString& prefix, const Col* cols, int n,
               const std::vector<const char*>& sums, std::function<QString()> caption)
{
    // Needs at least one field in sums, the leftmost first: the line starts at that column and the
    // caption gets the room before it, but at least 60. That is 63 in the summary and 22 + 80 + 25
    // + 20 = 147 in the acquisitions.
    const double first = LeftOf(cols, n, sums.front());
    rl::AddLine(f, prefix + QStringLiteral("Line"), first, 0.3, r.Page.PrintableWidth() - first);
    rep::Label& l = rl::AddLabel(f, prefix + QStringLiteral("Label"), {}, 0, 1, std::max(first, 60.0), Qt::AlignLeft, true, 7.5, 1);
    // The caption is asked for when the footer prints, because a group's name is not known while
    // the layout is built.
    l.OnGetText = [caption](rep::Component&, QString& text) { text = caption(); };
    for (const char* s : sums) {
        rep::DBCalc& c = rl::AddSum(f, prefix + QLatin1String(s), QLatin1String(s), LeftOf(cols, n, s), 1, WidthOf(cols, n, s),
                                    FormatOf(cols, n, s));
        // The sum starts again with this group. The grand total passes null, which ties its sums
        // to no group, so they run over the whole report.
        c.ResetGroup = g;
    }
    f.Height = 6;
}

// Fills the page title and hands back in y where it ends; the callers pass that y on to Headings.
// AddTitleArea sets the label pointers in t, so it has to run before the captions are assigned.
void TitleTexts(rep::Report& r, rep::Band& head, const QString& company, const QString& title, const QString& date,
                const QString& book, const QString& preparer, const QString& filter, double& y)
{
    rl::TitleLabels t;
    y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabelCompany"), QStringLiteral("ppLabelTitle"),
                         QStringLiteral("ppLabelDate"), QStringLiteral("ppLabelBook"), QStringLiteral("ppLabelPreparer"),
                         QStringLiteral("ppLabelFilter"));
    t.Company->Caption = company;
    t.Title->Caption = title;
    t.Date->Caption = date;
    t.Book->Caption = book;
    t.Preparer->Caption = preparer;
    t.Filter->Caption = filter;
}

} // namespace

// Gives the text under which a group is headed and totalled. A value with content comes back
// trimmed. A blank one gets a name chosen by the sort, because LOCATION and AGROUP carry different
// things by SortID: a blank LOCATION becomes "No GL Asset" under 10, "No Department" under 12 and
// "No Location" under 4. Other blank fields come back empty.
QString SummaryKeyText(int SortID, const QString& field, const QString& value)
{
    const QString v = value.trimmed();
    if (!v.isEmpty())
        return v;
    if (field.compare(QLatin1String("LOCATION"), Qt::CaseInsensitive) == 0) {
        switch (SortID) {
        case 8: return QStringLiteral("No GL Expense");
        case 10: return QStringLiteral("No GL Asset");
        case 11: return QStringLiteral("No GL Accumulated");
        case 12: case 14: case 16: return QStringLiteral("No Department");
        default: return QStringLiteral("No Location");
        }
    }
    if (field.compare(QLatin1String("AGROUP"), Qt::CaseInsensitive) == 0)
        return (SortID == 13 || SortID == 15) ? QStringLiteral("No Department") : QStringLiteral("No Group");
    // A project under construction (or an asset) without a tax class.
    if (field.compare(QLatin1String("TAX_CLASS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("No Class");
    return v;
}

// ---------------------------------------------------------------------------- summary

void PrintSummaryLayout(rep::TablePipeline& summary, const TSummaryTexts& x)
{
    // Method gets room for its heading beside the gap after Basis, in a word processor too.
    static const Col cols[] = {{"Asset ID", "ASSET_ID", 15, false, ""},
                               {"Description", "DESCRIPT", 32, false, ""},
                               {"Service Date", "SERV_DATE", 16, false, "mm/dd/yyyy"},
                               {"Cost", "COST", 19, true, "#,##0.00"},
                               {"Sec179", "SEC179", 17, true, "#,##0.00"},
                               {"Bonus", "TAX_ACCUM", 17, true, "#,##0.00"},
                               {"Basis", "BASIS", 20, true, "#,##0.00"},
                               {"Method", "METHOD", 15, false, ""},
                               {"Life", "LIFE", 9, true, "#0.0"},
                               {"Rate", "RATE", 15, true, "##0.0000%"},
                               {"", "CUR_DEDUCT", 23, true, "#,##0.00"}};
    // Sort 7 groups by fiscal year alone; the other sorts share one set of groups whose break
    // fields depend on the sort.
    const bool yearLayout = x.SortID == 7;
    const Col* c = cols;
    const int n = int(std::size(cols));
    // Kept in column order, because SumFooter takes the first as its left edge. Life and Rate are
    // numbers too, but their sum would mean nothing.
    const std::vector<const char*> sums = {"COST", "SEC179", "TAX_ACCUM", "BASIS", "CUR_DEDUCT"};

    rep::Report r;
    r.Name = yearLayout ? QStringLiteral("ppSumRptDateSubs") : QStringLiteral("ppSummaryReport");
    r.DocumentName = x.Title;
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Annual and YTD Depreciation.xls"), true);
    rep::TablePipeline& pipe = summary;
    pipe.Name = QStringLiteral("ppDBPipelineSummary");
    r.DataPipeline = &pipe;

    rep::Band& head = r.Band(rep::BandType::PageHeader);
    double y = 0;
    TitleTexts(r, head, x.Company, x.Title, x.Months, x.Book, x.Preparer, x.Filter, y);
    Headings(head, c, n, y, r.Page.PrintableWidth());
    // The last column's caption comes from the caller, so the static array leaves it blank. The
    // label is found by the index name Headings gave it, here ppLabelHead10.
    if (auto* last = r.Find<rep::Label>(QStringLiteral("ppLabelHead%1").arg(n - 1)))
        last->Caption = x.Column;

    const int s = x.SortID;
    // Reads the pipe's current row at the moment of the call, so the handlers below get the name
    // of the group being printed.
    auto key = [&pipe, s](const QString& f) { return SummaryKeyText(s, f, pipe.Value(f).toString()); };
    if (yearLayout) {
        rep::Group& g = r.AddGroup(QStringLiteral("ppGroupFiscalYr"));
        g.SetBreakField(QStringLiteral("FISCALYR"));
        rep::Label& h = rl::AddLabel(g.Header(), QStringLiteral("ppLabelYearHead"), {}, 0, 1, 80, Qt::AlignLeft, true, 8, 1);
        h.OnGetText = [&pipe](rep::Component&, QString& t) {
            t = QStringLiteral("* ") + QString::number(pipe.Value(QStringLiteral("FISCALYR")).toInt()) + QStringLiteral(" *");
        };
        g.Header().Height = 5.5;
        g.Header().Visible = !x.OnlySubtotals;
        SumFooter(r, &g, g.Footer(), QStringLiteral("ppYearFooter"), c, n, sums, [&pipe] {
            return QString::number(pipe.Value(QStringLiteral("FISCALYR")).toInt()) + QStringLiteral(" Total:");
        });
    } else {
        // The group group (outer), the tax-class group and the location group (inner).
        QString groupField, locField;
        // Sorts 2, 3, 4, 6 and 16 use just the outer group, which has no visible header, so its
        // name appears in the total line alone. Sorts 8, 10 and 11 use just the inner one and get
        // a heading as well. A sort not listed leaves both fields empty and prints its rows with a
        // grand total.
        switch (s) {
        case 2: groupField = QStringLiteral("TAX_CLASS"); break;
        case 3: groupField = QStringLiteral("AGROUP"); break;
        case 4: case 16: groupField = QStringLiteral("LOCATION"); break;
        case 5: case 13: case 14: groupField = QStringLiteral("AGROUP"); locField = QStringLiteral("LOCATION"); break;
        case 6: groupField = QStringLiteral("AMT_TYPE"); break;
        case 9: case 12: case 15: groupField = QStringLiteral("LOCATION"); locField = QStringLiteral("AGROUP"); break;
        case 8: case 10: case 11: locField = QStringLiteral("LOCATION"); break;
        default: break;
        }
        rep::Group& gg = r.AddGroup(QStringLiteral("ppGroupSumAGroup"));
        rep::Group& gt = r.AddGroup(QStringLiteral("ppGroupSumTaxClass"));
        rep::Group& gl = r.AddGroup(QStringLiteral("ppGroupSumLocation"));
        gg.SetBreakField(groupField);
        gl.SetBreakField(locField);
        gg.Header().Visible = false;
        gt.Header().Visible = false;
        gt.Footer().Visible = false;
        // Under sort 5, group Vehicles and location Dallas give "Vehicles > Dallas". Naming the
        // outer part tells equal locations in different groups apart.
        auto heading = [key, groupField, locField, s]() {
            QStringList parts;
            if (s == 6)
                return key(groupField);
            if (!groupField.isEmpty())
                parts << key(groupField);
            if (!locField.isEmpty())
                parts << key(locField);
            return parts.join(QStringLiteral(" > "));
        };
        rep::Label& h = rl::AddLabel(gl.Header(), QStringLiteral("ppLabelLocHead"), {}, 0, 1, 150, Qt::AlignLeft, true, 8, 1);
        h.OnGetText = [heading](rep::Component&, QString& t) { t = heading(); };
        gl.Header().Height = 5.5;
        // With subtotals only, the heading can go, since the inner footer repeats the same path
        // before its sums.
        gl.Header().Visible = !locField.isEmpty() && !x.OnlySubtotals;
        SumFooter(r, &gg, gg.Footer(), QStringLiteral("ppGroupFooter"), c, n, sums,
                  [key, groupField] { return key(groupField) + QStringLiteral(" Total:"); });
        SumFooter(r, &gl, gl.Footer(), QStringLiteral("ppLocationFooter"), c, n, sums,
                  [heading] { return heading() + QStringLiteral(" Total:"); });
        // The groups are added whatever the sort; hiding the footer of one without a break field
        // keeps a nameless total off the page.
        gg.Footer().Visible = !groupField.isEmpty();
        gl.Footer().Visible = !locField.isEmpty();
    }
    rep::Band& det = r.Band(rep::BandType::Detail);
    DetailTexts(det, c, n, &pipe);
    det.Visible = !x.OnlySubtotals;
    if (auto* rate = r.Find<rep::DBText>(QStringLiteral("ppDBTextRATE"))) {
        // The rate is kept as a fraction and prints as a percentage. A label carries it, so
        // that a spreadsheet gets the rate as a number under a percent format.
        rate->Visible = false;
        // Takes place, width, font size and tag from the hidden text, so the rate still stands
        // under its heading.
        rep::Label& l = rl::AddLabel(det, QStringLiteral("ppLabelRATE"), {}, rate->Left, rate->Top, rate->Width,
                                     rate->Alignment, false, rate->Font.pointSizeF(), rate->Tag);
        l.Height = rate->Height;
        l.Alignment = rate->Alignment;
        l.OnGetText = [&pipe](rep::Component&, QString& t) {
            // A stored 0.2 prints as 20.0000%, while a null rate prints blank and not as zero.
            const QVariant v = pipe.Value(QStringLiteral("RATE"));
            t = v.isNull() ? QString() : rep::FormatNumber(QStringLiteral("##0.0000"), v.toDouble() * 100.0) + QLatin1Char('%');
        };
    }
    rep::Band& sum = r.Band(rep::BandType::Summary);
    SumFooter(r, nullptr, sum, QStringLiteral("ppGrandTotal"), c, n, sums, [] { return QStringLiteral("Grand Total:"); });
    // Comes after the last band is built, so that the components added above are in the report
    // when the font sizes are applied. Without ZelqData() the sizes given in the layout stay.
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    r.Print();
}

// ---------------------------------------------------------------------------- acquisitions

void PrintActivityLayout(const TActivityTexts& x)
{
    static const Col cols[] = {{"Asset ID", "ASSET_ID", 22, false, ""},
                               {"Description", "DESCRIPT", 80, false, ""},
                               {"Service Date", "SERV_DATE", 25, false, "mm/dd/yyyy"},
                               {"Method", "METHOD", 20, false, ""},
                               {"Cost", "COST", 30, true, "#,##0.00"}};
    const int n = int(std::size(cols));
    const std::vector<const char*> sums = {"COST"};
    tdb::Database& db = ZelqData()->absCompanyDB;
    tdb::Query q(&db);
    q.ReadOnly = true;
    // Rows print in rowid order, so the groups rely on the table having been filled in the order
    // of the sort: a key that came back later would open a second group. The filter leaves one
    // year, so putting FISCALYR first does not change that order.
    q.SetSQL(QStringLiteral("SELECT * FROM MEMORY.Activity WHERE FISCALYR = :y ORDER BY ") +
             (x.SortID == 7 ? QStringLiteral("FISCALYR, rowid") : QStringLiteral("rowid")));
    q.SetParam(QStringLiteral("y"), x.Year);
    q.Open();
    const bool yearLayout = x.SortID == 7;

    rep::Report r;
    r.Name = yearLayout ? QStringLiteral("ppAnActDateRpt") : QStringLiteral("ppAnnualActivityRpt");
    r.DocumentName = x.Title;
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("Annual Acquisitions.xls"), false);
    // The pipe reads from the query itself, which is why q stays open until Print has returned.
    rep::DataSetPipeline pipe(&q);
    pipe.Name = QStringLiteral("ppDBPipelineActivity");
    r.DataPipeline = &pipe;
    rep::Band& head = r.Band(rep::BandType::PageHeader);
    double y = 0;
    TitleTexts(r, head, x.Company, x.Title, x.Date, x.Book, x.Preparer, x.Filter, y);
    Headings(head, cols, n, y, r.Page.PrintableWidth());

    const int s = x.SortID;
    auto key = [&pipe, s](const QString& f) {
        const QString v = pipe.Value(f).toString();
        // A blank tax class stays blank here, where the summary shows "No Class".
        if (f == QLatin1String("TAX_CLASS"))
            return v.trimmed();
        return SummaryKeyText(s, f, v);
    };
    if (yearLayout) {
        rep::Group& g = r.AddGroup(QStringLiteral("ppGroupFiscalYr"));
        // The query returns a single year, so this group has one footer, its caption needs no
        // year, and its total equals the grand total.
        g.SetBreakField(QStringLiteral("FISCALYR"));
        g.Header().Visible = false;
        SumFooter(r, &g, g.Footer(), QStringLiteral("ppYearFooter"), cols, n, sums, [] { return QStringLiteral("Total:"); });
    } else {
        QString outer, inner;
        // Unlike in the summary, a sort with one field takes the inner group here, the one with a
        // heading, so sort 3 prints both a heading and a total per group. The outer field is set
        // for the two-field sorts: sort 5 nests LOCATION in AGROUP.
        switch (s) {
        case 2: inner = QStringLiteral("TAX_CLASS"); break;
        case 3: inner = QStringLiteral("AGROUP"); break;
        case 4: case 16: case 8: case 10: case 11: inner = QStringLiteral("LOCATION"); break;
        case 6: inner = QStringLiteral("AMT_TYPE"); break;
        case 5: case 13: case 14: outer = QStringLiteral("AGROUP"); inner = QStringLiteral("LOCATION"); break;
        case 9: case 12: case 15: outer = QStringLiteral("LOCATION"); inner = QStringLiteral("AGROUP"); break;
        default: break;
        }
        rep::Group& go = r.AddGroup(QStringLiteral("ppGroupActOuter"));
        rep::Group& gi = r.AddGroup(QStringLiteral("ppGroupActInner"));
        go.SetBreakField(outer);
        gi.SetBreakField(inner);
        go.Header().Visible = false;
        auto heading = [key, outer, inner]() {
            QStringList parts;
            if (!outer.isEmpty())
                parts << key(outer);
            if (!inner.isEmpty())
                parts << key(inner);
            return parts.join(QStringLiteral(" > "));
        };
        rep::Label& h = rl::AddLabel(gi.Header(), QStringLiteral("ppLabelActHead"), {}, 0, 1, 150, Qt::AlignLeft, true, 8, 1);
        h.OnGetText = [heading](rep::Component&, QString& t) { t = heading(); };
        gi.Header().Height = 5.5;
        gi.Header().Visible = !inner.isEmpty() && !x.OnlySubtotals;
        SumFooter(r, &gi, gi.Footer(), QStringLiteral("ppActInnerFooter"), cols, n, sums,
                  [heading] { return heading() + QStringLiteral(" Total:"); });
        SumFooter(r, &go, go.Footer(), QStringLiteral("ppActOuterFooter"), cols, n, sums,
                  [key, outer] { return key(outer) + QStringLiteral(" Total:"); });
        gi.Footer().Visible = !inner.isEmpty();
        go.Footer().Visible = !outer.isEmpty();
    }
    rep::Band& det = r.Band(rep::BandType::Detail);
    DetailTexts(det, cols, n, &pipe);
    det.Visible = !x.OnlySubtotals;
    rep::Band& sum = r.Band(rep::BandType::Summary);
    // Without rows the closing band says so in words, in place of a grand total.
    if (q.IsEmpty()) {
        rl::AddLabel(sum, QStringLiteral("ppLabelNoAcquisitions"), QStringLiteral("No fixed asset acquisitions to report in year"),
                     0, 2, 120, Qt::AlignLeft, true, 9, 0);
        sum.Height = 8;
    } else {
        SumFooter(r, nullptr, sum, QStringLiteral("ppGrandTotal"), cols, n, sums, [] { return QStringLiteral("Grand Total:"); });
    }
    if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    r.Print();
    q.Close();
}

// ---------------------------------------------------------------------------- journal entry

void PrintJournalLayout(const TJournalTexts& x, const QString& exportFile)
{
    tdb::Database& db = ZelqData()->absCompanyDB;
    // The lines travel with the document: the run's rollback takes the table away.
    rep::TablePipeline pipe;
    pipe.Name = QStringLiteral("ppDBPipelineJE");
    // These fields must stand in the column order of MEMORY.JEReport: AppendRow is given a row of
    // "select *" as it comes, and the map below reads positions 0 to 3 the same way.
    pipe.AddField(QStringLiteral("Location"));
    pipe.AddField(QStringLiteral("Descrip"));
    pipe.AddField(QStringLiteral("Debit"), rep::ValueKind::Number);
    pipe.AddField(QStringLiteral("Credit"), rep::ValueKind::Number);
    QVariantList lines;
    for (const QVariantList& row : db.Rows(QStringLiteral("select * from MEMORY.JEReport;"))) {
        pipe.AppendRow(row);
        QVariantMap m;
        m.insert(QStringLiteral("Location"), row.value(0));
        m.insert(QStringLiteral("Descrip"), row.value(1));
        m.insert(QStringLiteral("Debit"), row.value(2));
        m.insert(QStringLiteral("Credit"), row.value(3));
        lines << m;
    }

    rep::Report r;
    r.Name = QStringLiteral("ppJEReport");
    r.DocumentName = x.Title;
    rl::LetterPortrait(r);
    rl::PrintSettings(r, QStringLiteral("JE Report.xls"), true);
    // The export file is the caller's choice here; the other two layouts do not set one.
    r.TextFileName = exportFile;
    r.DataPipeline = &pipe;
    rep::Band& head = r.Band(rep::BandType::PageHeader);
    const double w = r.Page.PrintableWidth();
    rl::AddLabel(head, QStringLiteral("ppJECompany"), x.Company, 0, 0, w, Qt::AlignHCenter, true, 10, 0);
    rl::AddLabel(head, QStringLiteral("ppJETitle"), x.Title, 0, 5.5, w, Qt::AlignHCenter, true, 11, 0);
    rl::AddLabel(head, QStringLiteral("ppJEDate"), x.Date, 0, 11.5, w, Qt::AlignHCenter, false, 9, 0);
    rl::AddLabel(head, QStringLiteral("ppJEBook"), x.Book, 0, 17, 110, Qt::AlignLeft, false, 8, 1);
    rep::Label& prep = rl::AddLabel(head, QStringLiteral("ppJEPrep"), {}, 0, 25, 110, Qt::AlignLeft, false, 8, 1);
    prep.Visible = false;
    rep::SystemVariable& created = head.Add<rep::SystemVariable>(QStringLiteral("ppSystemVariableCreated"));
    created.VarType = rep::SystemVarType::PrintDate;
    created.DisplayFormat = QStringLiteral("mm/dd/yyyy");
    created.Prefix = QStringLiteral("Report Created: ");
    created.Top = 21;
    created.Width = 70;
    created.Height = 4;
    created.Font.setPointSizeF(8);
    // Page text at the right of the book line, as in every other title area.
    rl::AddPageText(head, w);
    static const Col cols[] = {{"Account Number", "Location", 45, false, ""},
                               {"Account Name", "Descrip", 88, false, ""},
                               {"Debit", "Debit", 35, true, "#,##0.00"},
                               {"Credit", "Credit", 35, true, "#,##0.00"}};
    const int n = int(std::size(cols));
    // The title lines above have fixed places, with no title area to return its end, so the
    // headings start at a constant 30 and the band becomes 42 high.
    Headings(head, cols, n, 30, w);
    rep::Band& det = r.Band(rep::BandType::Detail);
    double xx = 0;
    // Built here and not by DetailTexts, whose handler reads Partial, a field this pipe does not
    // have.
    for (const Col& c : cols) {
        rep::DBText& t = rl::AddText(det, QStringLiteral("ppDBTextJE%1").arg(QLatin1String(c.Field)), QLatin1String(c.Field),
                                     xx, 0, c.Width, c.Number ? Qt::AlignRight : Qt::AlignLeft, QLatin1String(c.Format));
        // A zero debit or credit prints as 0.00 and does not leave the place empty.
        t.BlankWhenZero = false;
        xx += c.Width;
    }
    det.Height = 4.5;
    rep::Band& memo = r.Band(rep::BandType::Summary);
    memo.Name = QStringLiteral("ppJEMemoBand");
    rl::AddLabel(memo, QStringLiteral("ppJEMemoCaption"), QStringLiteral("Memo:"), 0, 3, 15, Qt::AlignLeft, true, 8, 1);
    rep::Label& m = rl::AddLabel(memo, QStringLiteral("ppJEMemo"), x.Memo, 16, 3, w - 16, Qt::AlignLeft, false, 8, 1);
    m.WordWrap = true;
    memo.Height = 9;
    // A memo of nothing but blanks counts as none, and the band goes with its caption.
    memo.Visible = !x.Memo.trimmed().isEmpty();
    // Must be set before Print, which renders the document. The lines are captured by value, so
    // the handler does not depend on the local list, and they are stored in the document with a
    // mark that it is a journal entry.
    r.OnRendered = [lines](rep::Report&, rep::Document& doc) {
        doc.Extra.insert(QStringLiteral("JEReport"), lines);
        doc.Extra.insert(QStringLiteral("JournalEntry"), true);
    };
    r.Print();
}
