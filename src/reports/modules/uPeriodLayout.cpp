/*
 * Turns a layout description into a banded report with a title area, up to three nested groups,
 * detail lines and a grand total. Build fixes the positions and visibility at once, but leaves
 * group texts, text shortening and italics to callbacks that run while the pipeline moves through
 * its rows. GroupTexts words the values, paths and totals of the groups, and MonthLevels chooses
 * the group fields for a sort option. An empty field name stands for an unused level in all of
 * these.
 */
#include "reports/modules/uPeriodLayout.h"

#include "engine/AssetCalc.h"
#include "platform/report/Faces.h"
#include "reports/modules/uReportModuleKit.h"
#include "reports/uReportLayouts.h"
#include "store/uAppData.h"

#include <QFontMetricsF>
#include <QImage>

namespace prl {

namespace {

double LeftOf(const Spec& s, size_t i) { return rk::LeftEdge(s.Cols, i); }

// Where the amounts begin: the footer captions use the space before it.
double FirstSumLeft(const Spec& s)
{
    // With a first text column of 20, a second of 40 and then a summed one, the captions get a
    // width of 60. If no column is summed, they may use the space up to the end of the last
    // column.
    for (size_t i = 0; i < s.Cols.size(); ++i)
        if (s.Cols[i].Sum)
            return LeftOf(s, i);
    return LeftOf(s, s.Cols.size());
}

} // namespace

// The pipeline must be filled before this call, since its row count decides here between the
// totals and the empty-report message. The report and its callbacks keep pointers to it, so it
// must also outlive the printing. The description is needed only during the call, though anything
// its text functions refer to must still exist when the report prints.
std::unique_ptr<rep::Report> Build(const Spec& s, rep::TablePipeline& pipe)
{
    auto rp = std::make_unique<rep::Report>();
    rep::Report& r = *rp;
    r.Name = s.Name;
    r.DocumentName = s.DocumentName;
    rl::LetterPortrait(r);
    // The orientation has to be set before the printable width is read below, because the title
    // area, rules and group captions are measured by that width.
    if (s.Landscape)
        r.Page.PaperOrientation = rep::Orientation::Landscape;
    rl::PrintSettings(r, s.ExportFile, true);
    r.DataPipeline = &pipe;
    const double w = r.Page.PrintableWidth();
    const double fs = s.FontSize;

    // Header.
    rep::Band& head = r.Band(rep::BandType::PageHeader);
    rl::TitleLabels t;
    // This creates the six title labels, hands them back in t for their captions, and returns the
    // height at which the column headings can start.
    double y = rl::AddTitleArea(r, head, t, QStringLiteral("ppLabel122"), QStringLiteral("ppTitle"),
                                QStringLiteral("ppLabelDate"), QStringLiteral("ppLabel125"),
                                QStringLiteral("ppLabel123"), QStringLiteral("ppLabelFilter"));
    t.Company->Caption = s.Company;
    t.Title->Caption = s.Title;
    t.Date->Caption = s.DateLine;
    t.Book->Caption = s.BookSort;
    t.Preparer->Caption = s.Preparer;
    t.Filter->Caption = s.Filter;
    for (size_t i = 0; i < s.Cols.size(); ++i) {
        const Col& c = s.Cols[i];
        rep::Label& l = rl::AddLabel(head, QStringLiteral("ppLabelCol_%1").arg(c.Field), c.Caption, LeftOf(s, i), y,
                                     c.Width, Qt::AlignLeft, true, fs, 1);
        l.WordWrap = true;
        l.Height = s.HeadingHeight;
        // One unit is taken off each heading so that neighbouring headings do not touch. Bottom
        // alignment sets a one-line heading level with the last line of a wrapped one.
        l.Width -= 1;
        l.Alignment = (c.Type == Kind::Amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom;
    }
    rl::AddLine(head, QStringLiteral("ppLineHead"), 0, y + s.HeadingHeight + 0.5, w);
    head.Height = y + s.HeadingHeight + 2;

    // Groups, outermost first.
    rep::Group& gOuter = r.AddGroup(QStringLiteral("ppGroupOuter"));
    rep::Group& gMiddle = r.AddGroup(QStringLiteral("ppGroupMiddle"));
    rep::Group& gInner = r.AddGroup(QStringLiteral("ppGroupInner"));
    const double sumLeft = FirstSumLeft(s);
    // All three groups are created in every report, and an unused level is merely hidden through
    // its empty field. The prefix keeps the component names of the three levels apart.
    auto level = [&](rep::Group& g, const Level& lv, const QString& prefix) {
        g.SetBreakField(lv.Field);
        g.KeepTogether = false;
        rep::Band& h = g.Header();
        // A subtotals-only report drops the group headers along with the detail lines. The footers
        // below do not depend on that setting, since they carry the subtotals.
        h.Visible = !lv.Field.isEmpty() && lv.Header && !s.OnlySubtotals;
        h.Height = lv.HeaderText ? 5.5 : 0;
        if (lv.HeaderText) {
            rep::Label& l = rl::AddLabel(h, prefix + QStringLiteral("HeaderLabel"), {}, 0, 1, w, Qt::AlignLeft, true, fs + 0.5, 1);
            auto text = lv.HeaderText;
            // The text is asked for at print time, when the pipeline stands on a row of the group
            // being printed. The function is copied into the callback, so it does not depend on
            // the description still existing.
            l.OnGetText = [text](rep::Component&, QString& out) { out = text(); };
        }
        rep::Band& f = g.Footer();
        f.Visible = !lv.Field.isEmpty() && lv.Footer;
        rl::AddLine(f, prefix + QStringLiteral("FooterLine"), sumLeft, 0.3, w - sumLeft);
        // The plain caption remains in use when the level supplies no footer text of its own.
        rep::Label& l = rl::AddLabel(f, prefix + QStringLiteral("FooterLabel"), QStringLiteral("Total"), 0, 1, sumLeft,
                                     Qt::AlignLeft, true, fs, 1);
        if (lv.FooterText) {
            auto text = lv.FooterText;
            l.OnGetText = [text](rep::Component&, QString& out) { out = text(); };
        }
        for (size_t i = 0; i < s.Cols.size(); ++i) {
            if (!s.Cols[i].Sum)
                continue;
            // A column's own format takes precedence over the common amount format, here as in the
            // detail lines and the grand total, so a column looks the same in all three.
            rep::DBCalc& c = rl::AddSum(f, prefix + s.Cols[i].Field, s.Cols[i].Field, LeftOf(s, i), 1, s.Cols[i].Width,
                                        s.Cols[i].Format.isEmpty() ? s.AmountFormat : s.Cols[i].Format);
            // Tying the sum to its own group starts it again at zero with each new group of that
            // level, while the outer levels go on adding.
            c.ResetGroup = &g;
            c.Font.setPointSizeF(fs - 0.5);
        }
        f.Height = 6;
    };
    level(gOuter, s.Outer, QStringLiteral("ppGroupOuter"));
    level(gMiddle, s.Middle, QStringLiteral("ppGroupMiddle"));
    level(gInner, s.Inner, QStringLiteral("ppGroupInner"));

    // Detail.
    rep::Band& det = r.Band(rep::BandType::Detail);
    det.Height = 4;
    det.Visible = !s.OnlySubtotals;
    std::vector<rep::DBText*> italics;
    for (size_t i = 0; i < s.Cols.size(); ++i) {
        const Col& c = s.Cols[i];
        QString fmt;
        if (c.Type == Kind::Amount)
            fmt = c.Format.isEmpty() ? s.AmountFormat : c.Format;
        else if (c.Type == Kind::Date)
            fmt = QStringLiteral("mm/dd/yyyy");
        rep::DBText& d = rl::AddText(det, QStringLiteral("ppDBText_%1").arg(c.Field), c.Field, LeftOf(s, i), 0, c.Width,
                                     c.Type == Kind::Amount ? Qt::AlignRight : Qt::AlignLeft, fmt);
        d.Font.setPointSizeF(fs - 0.5);
        // A zero amount is printed as a figure, so an empty space in an amount column is not
        // mistaken for a zero.
        if (c.Type == Kind::Amount)
            d.BlankWhenZero = false;
        if (c.Type == Kind::Text) {
            // A long text ends inside its column rather than running into the next one.
            const double widthPt = (c.Width - 1) / 25.4 * 72.0;
            d.OnGetText = [widthPt](rep::Component& comp, QString& text) {
                // The one-pixel image serves only as a measuring device. At 72 dots an inch the
                // font metrics come out in points and can be compared with widthPt; without it
                // they would follow the resolution of the default device.
                QImage probe(1, 1, QImage::Format_RGB32);
                probe.setDotsPerMeterX(2835);   // 72 dots an inch: one dot a point
                probe.setDotsPerMeterY(2835);
                text = QFontMetricsF(rep::ReportFont(comp.Font), &probe).elidedText(text, Qt::ElideRight, widthPt);
            };
        }
        // The first two columns are taken to be the ID and the description, so a description of
        // the columns in another order would put the italics on the wrong texts.
        if (i < 2)
            italics.push_back(&d);
    }
    rep::TablePipeline* p = &pipe;
    det.BeforePrint = [p, italics](rep::Band&) {
        // Partial disposals and projects print their ID and description in italics.
        const bool italic = p->Value(QStringLiteral("Partial")).toInt() == 1;
        for (rep::DBText* t : italics)
            t->Font.setItalic(italic);
    };

    // Summary: the grand total (or the page message of an empty report).
    rep::Band& sum = r.Band(rep::BandType::Summary);
    // The message replaces the grand total only when a text was given and there are no rows.
    // Without such a text, an empty report still prints its grand total line.
    const bool message = !s.NoRowsMessage.isEmpty() && pipe.RowCount() == 0;
    rl::AddLine(sum, QStringLiteral("ppLineGrandTotal"), sumLeft, 0.5, w - sumLeft, true).Visible = !message;
    rl::AddLabel(sum, QStringLiteral("ppLabelGrandTotal"), s.GrandTotalCaption, 0, 1.8, sumLeft, Qt::AlignLeft, true,
                 fs + 0.5, 1)
        .Visible = !message;
    for (size_t i = 0; i < s.Cols.size(); ++i) {
        if (!s.Cols[i].Sum)
            continue;
        // No reset group is set, so these sums run through the whole report.
        rep::DBCalc& c = rl::AddSum(sum, QStringLiteral("ppDBCalcGrand_%1").arg(s.Cols[i].Field), s.Cols[i].Field,
                                    LeftOf(s, i), 1.8, s.Cols[i].Width,
                                    s.Cols[i].Format.isEmpty() ? s.AmountFormat : s.Cols[i].Format);
        c.Font.setPointSizeF(fs - 0.5);
        c.Visible = !message;
    }
    sum.Height = 7;
    if (message) {
        rl::AddLabel(sum, QStringLiteral("ppLabelNoRows"), s.NoRowsMessage, 0, 3, w, Qt::AlignHCenter, true, 10, 0);
        sum.Height = 10;
    }

    // Sizes given in the description win over the user's settings, and the label size alone
    // decides which pair applies. With neither source, the sizes set above remain. It runs last so
    // that it covers all components.
    if (s.TagLabelSize > 0)
        rep::ApplyTagFontSizes(r, s.TagLabelSize, s.TagDataSize);
    else if (TZelqData* d = ZelqData())
        rep::ApplyTagFontSizes(r, d->LabelFontSize, d->DataFontSize);
    return rp;
}

// ---------------------------------------------------------------------------- group texts

QString GroupTexts::ValueText(const QString& field, const QVariant& value) const
{
    if (field.isEmpty())
        return {};
    const QString f = field.toUpper();
    // This test comes first so that a year, or any field under sort 7, is passed on unchanged, and
    // a null one gives an empty text instead of a "No ..." wording.
    if (SortID == 7 || f == QLatin1String("YEAR"))
        return value.isNull() ? QString() : value.toString();
    const QString v = value.isNull() ? QString() : value.toString().trimmed();
    // The value was trimmed, so one of blanks only counts as missing. Class and AMT codes are
    // turned into names only when AssetCalc is set; otherwise the code itself is shown.
    if (!v.isEmpty()) {
        if (f == QLatin1String("TAX_CLASS") && AssetCalc)
            return rk::ClassGroupName(v);
        if (f == QLatin1String("AMT_TYPE") && AssetCalc)
            return AssetCalc->LookupAMT(v).trimmed();
        return v;
    }
    if (f == QLatin1String("GL_EXPENSE"))
        return QStringLiteral("No ") + GL_label;
    // Under sorts 12, 14 and 16 the location column carries the department, so a missing value is
    // worded with GL_label. With the label "Dept", sort 12 gives "No Dept" and sort 4 "No
    // Location"; sorts 13 and 15 treat the group column likewise.
    if (f == QLatin1String("LOCATION"))
        return (SortID == 12 || SortID == 14 || SortID == 16) ? QStringLiteral("No ") + GL_label : QStringLiteral("No Location");
    if (f == QLatin1String("AGROUP"))
        return (SortID == 13 || SortID == 15) ? QStringLiteral("No ") + GL_label : QStringLiteral("No Group");
    return {};
}

// The parameters run from inner to outer but the text from outer to inner. With sort 5, group
// "Tools" and location "Plant" give "Tools > Plant". Values come from the pipeline's current row,
// and unused levels or empty texts are left out without a stray separator.
QString GroupTexts::Path(const rep::Pipeline& p, const QString& inner, const QString& middle, const QString& outer) const
{
    QStringList parts;
    for (const QString& f : {outer, middle, inner}) {
        if (f.isEmpty())
            continue;
        const QString t = ValueText(f, p.Value(f));
        if (!t.isEmpty())
            parts << t;
    }
    return parts.join(QStringLiteral(" > "));
}

// A location "Plant" gives "Plant Total:". Only the tax class is looked up here; other values
// stand as stored. Missing values follow the same sort rules as ValueText.
QString GroupTexts::Total(const QString& field, const QVariant& value) const
{
    const QString f = field.toUpper();
    const QString v = value.isNull() ? QString() : value.toString().trimmed();
    if (!v.isEmpty()) {
        if (f == QLatin1String("TAX_CLASS") && AssetCalc)
            return rk::ClassGroupName(v) + QStringLiteral(" Total:");
        return v + QStringLiteral(" Total:");
    }
    if (f == QLatin1String("AGROUP"))
        return (SortID == 13 || SortID == 15) ? QStringLiteral("No ") + GL_label + QStringLiteral(" Total:")
                                               : QStringLiteral("No Group Total:");
    if (f == QLatin1String("GL_EXPENSE"))
        return QStringLiteral("No ") + GL_label + QStringLiteral(" Total:");
    if (f == QLatin1String("LOCATION"))
        return (SortID == 12 || SortID == 14 || SortID == 16) ? QStringLiteral("No ") + GL_label + QStringLiteral(" Total:")
                                                              : QStringLiteral("No Location Total:");
    // Missing values of the remaining fields, and an unused level, get the bare word.
    return QStringLiteral("Total");
}

void MonthLevels(int SortID, QString& outer, QString& middle, QString& inner)
{
    // All three are cleared first, so nothing is left from an earlier sort and an option not
    // listed below, such as 1, prints without groups.
    outer.clear();
    middle.clear();
    inner.clear();
    switch (SortID) {
    case 2: inner = QStringLiteral("TAX_CLASS"); break;
    case 3: inner = QStringLiteral("AGROUP"); break;
    case 4: inner = QStringLiteral("LOCATION"); break;
    // Sorts 5 and 9 nest the same two fields in opposite order: 5 puts locations inside groups, 9
    // groups inside locations.
    case 5: outer = QStringLiteral("AGROUP"); inner = QStringLiteral("LOCATION"); break;
    case 6: inner = QStringLiteral("AMT_TYPE"); break;
    case 7: inner = QStringLiteral("YEAR"); break;
    case 8: case 10: case 11: inner = QStringLiteral("GL_EXPENSE"); break;
    case 9: outer = QStringLiteral("LOCATION"); inner = QStringLiteral("AGROUP"); break;
    // These two share their fields but not their meaning. The department stands in the location
    // under 12 and in the group under 15, so 12 shows groups within departments and 15 departments
    // within locations; 13 and 14 are the reverse nestings.
    case 12: case 15: middle = QStringLiteral("LOCATION"); inner = QStringLiteral("AGROUP"); break;
    case 13: case 14: middle = QStringLiteral("AGROUP"); inner = QStringLiteral("LOCATION"); break;
    // The department (written into the location) groups the rows in every layout.
    case 16: inner = QStringLiteral("LOCATION"); break;
    default: break;
    }
}

} // namespace prl
