/*
 * Builds the parts of a printed tax form: line tables that hold a block's rows, sub-report blocks
 * that print them, single figure lines, the page header and the number formats. A caller defines
 * and fills a LineTable, then passes it to AddBlock, which binds the new layout to the table's
 * pipeline and stacks titles, headings, detail and totals by running offsets. Nothing is kept here
 * between calls; the table stays with the caller and is read through a pointer.
 */
#include "reports/modules/uFormReportBlocks.h"

#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "store/uFormatFloat.h"

#include <cmath>

namespace formrep {

// Can be called again on a table already in use: it is closed and its old definitions dropped
// first, so the new fields replace the former ones instead of being added to them.
void LineTable::Define(const std::vector<tdb::MemTable::FieldDef>& fields)
{
    if (Table.Active())
        Table.Close();
    Table.ClearFieldDefs();
    for (const tdb::MemTable::FieldDef& f : fields)
        Table.AddFieldDef(f.name, f.type, f.size);
    Table.CreateTable();
}

namespace {

// Text has no picture and falls through to the empty string, as would a kind added without a case
// here.
QString PictureOf(Kind k)
{
    switch (k) {
    case Kind::MonthYear: return QStringLiteral("mm/yyyy");
    case Kind::Date: return QStringLiteral("mm/dd/yyyy");
    case Kind::Money: return QStringLiteral("#,#.00");
    case Kind::Period: return QStringLiteral("0.0");
    case Kind::Percent: return QStringLiteral("0.00");
    case Kind::Text: break;
    }
    return {};
}

// Decides the alignment of a column in both its heading and its detail, so the two stay in line;
// dates count as text and go left.
bool IsNumber(Kind k) { return k == Kind::Money || k == Kind::Period || k == Kind::Percent; }

} // namespace

rep::Layout& AddBlock(rep::Band& host, int order, const QString& name, const QStringList& titles, LineTable* table,
                      const std::vector<Col>& cols, double width, const QString& totalCaption, double headingHeight)
{
    // The name is built into each element of the block, so it has to differ between the blocks of
    // one report.
    rep::SubReport& sub = host.Add<rep::SubReport>(QStringLiteral("ppSubReport") + name);
    // The engine prints the sub-reports of a band one after the other in the order of their tops.
    sub.Top = 0.01 * order;
    sub.Width = width;
    rep::Layout& l = sub.Report();
    l.Name = QStringLiteral("ppChildReport") + name;
    // The layout keeps a pointer into the caller's LineTable, so the table must outlive the
    // report.
    l.DataPipeline = table ? &table->Pipe : nullptr;
    if (table)
        table->Pipe.Name = QStringLiteral("ppDBPipeline") + name;

    rep::Band& title = l.Band(rep::BandType::Title);
    // y is the running top inside the title band. Two titles and the default heading height give 2
    // + 2 x 4.6 = 11.2, headings at 12.0, the rule at 20.3 and a band height of 20.8.
    double y = 2;
    for (int i = 0; i < titles.size(); ++i) {
        rep::Label& t = rl::AddLabel(title, QStringLiteral("ppLabel%1Title%2").arg(name).arg(i), titles.at(i), 0, y,
                                     width, Qt::AlignLeft, i == 0, 8.5, 1);
        t.WordWrap = true;
        y += 4.6;
    }
    // Left edges are the running sum of the widths, and x ends as the full width of the columns.
    // Headings, details and sums all use these edges.
    std::vector<double> lefts;
    double x = 0;
    for (const Col& c : cols) {
        lefts.push_back(x);
        x += c.Width;
    }
    if (!cols.empty()) {
        y += 0.8;
        for (size_t i = 0; i < cols.size(); ++i) {
            const Col& c = cols[i];
            const Qt::Alignment a = IsNumber(c.How) ? Qt::AlignRight : Qt::AlignLeft;
            rep::Label& h = rl::AddLabel(title, QStringLiteral("ppLabel%1Col%2").arg(name).arg(i),
                                         QString::fromUtf8(c.Caption), lefts[i], y, c.Width - 1, a, true, 7.5, 1);
            // Captions wrap inside a fixed height and sit at its bottom, so one-line and two-line
            // headings both end just above the rule.
            h.WordWrap = true;
            h.Height = headingHeight;
            h.Alignment = a | Qt::AlignBottom;
        }
        y += headingHeight + 0.4;
        rl::AddLine(title, QStringLiteral("ppLine%1Head").arg(name), 0, y + 0.3, x);
        y += 0.8;
    }
    title.Height = y;

    rep::Band& det = l.Band(rep::BandType::Detail);
    // A block without rows to print still needs its detail band switched off, and it gets no
    // summary either.
    if (!table || cols.empty()) {
        det.Visible = false;
        det.Height = 0;
    } else {
        det.Height = 4;
        for (size_t i = 0; i < cols.size(); ++i) {
            const Col& c = cols[i];
            rep::DBText& d = rl::AddText(det, QStringLiteral("ppDBText%1_%2").arg(name, QLatin1String(c.Field)),
                                         QLatin1String(c.Field), lefts[i], 0, c.Width - 1,
                                         IsNumber(c.How) ? Qt::AlignRight : Qt::AlignLeft, PictureOf(c.How));
            d.BlankWhenZero = false;
        }
        bool anySum = false;
        for (const Col& c : cols)
            anySum = anySum || c.Sum;
        if (anySum) {
            rep::Band& s = l.Band(rep::BandType::Summary);
            // -1 means no summed column found yet; 0 can't serve, because it is the left edge of
            // the first column.
            double first = -1;
            for (size_t i = 0; i < cols.size(); ++i) {
                if (!cols[i].Sum)
                    continue;
                if (first < 0)
                    first = lefts[i];
                rep::DBCalc& sum = rl::AddSum(s, QStringLiteral("ppDBCalc%1_%2").arg(name, QLatin1String(cols[i].Field)),
                                              QLatin1String(cols[i].Field), lefts[i], 1, cols[i].Width - 1);
                sum.BlankWhenZero = false;
            }
            // The rule covers the part from the first summed column to the right edge. With widths
            // 50, 30 and 30 and sums in the last two, it starts at 50 and is 60 long, and the
            // caption gets 48.
            rl::AddLine(s, QStringLiteral("ppLine%1Total").arg(name), first, 0.3, x - first);
            rl::AddLabel(s, QStringLiteral("ppLabel%1Total").arg(name), totalCaption, 0, 1, std::max(20.0, first - 2),
                         Qt::AlignLeft, true, 7.5, 1);
            s.Height = 6;
        }
    }
    return l;
}

// The last 40 mm belong to the figure: at a width of 180 the caption takes 0 to 140 and the figure
// is right-aligned between 140 and 178. Passing the returned top to the next call stacks the
// lines.
double AddFigureLine(rep::Band& band, const QString& name, const QString& caption, const QString& figure, double top,
                     double width)
{
    rep::Label& l = rl::AddLabel(band, name, caption, 0, top, width - 40, Qt::AlignLeft, false, 8, 1);
    l.WordWrap = true;
    rl::AddLabel(band, name + QStringLiteral("Value"), figure, width - 40, top, 38, Qt::AlignRight, true, 8, 2);
    return top + 4.6;
}

double AddFormHeader(rep::Report& r, const QString& title, int year, const QString& company, const QString& preparer)
{
    rep::Band& head = r.Band(rep::BandType::PageHeader);
    const double w = r.Page.PrintableWidth();
    rl::AddLabel(head, QStringLiteral("ppLabel128"), QStringLiteral("Tax Year: ") + QString::number(year), 0, 0, 60,
                 Qt::AlignLeft, true, 9, 1);
    rl::AddLabel(head, QStringLiteral("ppLabelTitle"), title, 0, 5, w, Qt::AlignHCenter, true, 11, 0);
    rl::AddLabel(head, QStringLiteral("ppLabel20"), company, 0, 10.5, w, Qt::AlignHCenter, true, 10, 0);
    rl::AddLabel(head, QStringLiteral("ppLabel142"), rk::PreparedBy(preparer),
                 0, 16, 110, Qt::AlignLeft, false, 8, 1);
    rk::AddCreatedDate(head, 20).Height = 4;
    rk::AddPageText(head, rep::SystemVarType::PageSetDesc, w - 50, 20, 50).Height = 4;
    rl::AddLine(head, QStringLiteral("ppLineHeader"), 0, 25, w);
    head.Height = 27;
    return head.Height;
}

QString Money(double v) { return FormatFloat(QStringLiteral("#,#.00"), v); }

QString DollarFigure(double v) { return QStringLiteral("$") + FormatFloat(QStringLiteral("#,##0.00"), v); }

// Rounds halves away from zero by working on the absolute value: -1234.5 becomes -1235 and prints
// as "-$1,235" after two spaces. The sign goes before the dollar sign, and -0.4 prints as "$0".
// Longer amounts are not cut to nine characters.
QString WholeDollars(double v)
{
    const double whole = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    QString s = FormatFloat(QStringLiteral("#,##0"), std::fabs(whole));
    s = (whole < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + s;
    return s.rightJustified(9, QLatin1Char(' '));
}

} // namespace formrep
