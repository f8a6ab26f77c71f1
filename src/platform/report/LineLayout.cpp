/*
 * Arranges a document's texts as a grid of lines and columns, and translates number pictures for
 * Excel. BuildLineModel first gathers the printed lines and the text anchors, then merges near
 * anchors into columns, and last gives each cell its column, which needs the finished list. Cells
 * point at the document's own items, so the document must outlive the model with its item lists
 * unchanged.
 */
#include "LineLayout.h"
#include "Report.h"

#include <algorithm>
#include <cmath>

namespace rep::detail {

double TextAnchor(const DrawItem& it)
{
    if (it.Alignment & Qt::AlignRight)
        return it.Rect.right();
    if (it.Alignment & Qt::AlignHCenter)
        return it.Rect.center().x();
    return it.Rect.left();
}

LineModel BuildLineModel(const Document& doc, const std::vector<int>& pages, bool headerOnce)
{
    LineModel m;
    std::vector<double> edges;
    bool firstPage = true;
    for (int pi : pages) {
        Page filtered;
        const Page& src = doc.Pages[pi];
        const Page* use = &src;
        // First means first in pages, not page 1 of the document: an export starting at page 3
        // keeps that page's header.
        if (headerOnce && !firstPage) {
            filtered.Size = src.Size;
            for (const DrawItem& it : src.Items)
                if (it.Band != BandType::PageHeader)
                    filtered.Items.push_back(it);
            use = &filtered;
        }
        const std::vector<PrintedLine> lines = PrintedLines(*use);
        bool first = true;
        for (const PrintedLine& pl : lines) {
            // A line of centred texts only (a title) takes the columns of the others: a
            // column of its own would stand empty on every other line of a sheet.
            bool titleLine = !pl.Items.empty();
            for (const DrawItem* it : pl.Items)
                titleLine = titleLine && (it->Alignment & Qt::AlignHCenter);
            DocLine dl;
            dl.Page = pi;
            dl.Top = pl.Top;
            dl.Bottom = pl.Bottom;
            dl.FirstOfPage = first;
            first = false;
            for (const DrawItem* it : pl.Items) {
                // items of the filtered copy point into a temporary page: map them back
                const DrawItem* orig = it;
                // filtered dies at the end of this turn, so a pointer into it would dangle. Items
                // alike in place, text and component map to the first of them.
                if (use != &src) {
                    for (const DrawItem& o : src.Items)
                        if (o.Rect == it->Rect && o.Text == it->Text && o.Component == it->Component) {
                            orig = &o;
                            break;
                        }
                }
                dl.Cells.push_back(LineCell{orig, 0});
                if (!titleLine)
                    edges.push_back(TextAnchor(*orig));
            }
            m.Lines.push_back(std::move(dl));
        }
        firstPage = false;
    }
    // With nothing but title lines there are no edges yet, so their centres make the columns.
    if (edges.empty())
        for (const DocLine& l : m.Lines)
            for (const LineCell& c : l.Cells)
                edges.push_back(TextAnchor(*c.Item));
    std::sort(edges.begin(), edges.end());
    // Each edge is measured against the last column kept, not its neighbour: 10, 11 and 12 give
    // columns 10 and 12, since 11 is within 1.5 of 10.
    for (double e : edges)
        if (m.Columns.empty() || e - m.Columns.back() > 1.5)
            m.Columns.push_back(e);
    for (DocLine& l : m.Lines) {
        for (LineCell& c : l.Cells) {
            const double x = TextAnchor(*c.Item);
            // Picks the last column not right of the anchor: 11 goes to the column at 10. A title
            // left of all columns would get -1 and is held at 0.
            auto it = std::upper_bound(m.Columns.begin(), m.Columns.end(), x + 1e-6);
            c.Column = std::max(0, int(it - m.Columns.begin()) - 1);
        }
    }
    return m;
}

QString ExcelNumberFormat(const QString& picture)
{
    if (picture.isEmpty())
        return {};
    QStringList out;
    for (const QString& sec : picture.split(u';')) {
        int first = -1, last = -1;
        for (int i = 0; i < sec.size(); ++i) {
            const QChar ch = sec[i];
            if (ch == u'#' || ch == u'0' || ch == u',' || ch == u'.') {
                if (first < 0) first = i;
                last = i;
            }
        }
        // A section without digit places becomes one quoted text; its own quotes are removed, as
        // they would end it early.
        if (first < 0) {
            out << QStringLiteral("\"%1\"").arg(QString(sec).remove(u'"'));
            continue;
        }
        const QString core = sec.mid(first, last - first + 1);
        const int dot = int(core.indexOf(u'.'));
        // Only decimals are counted; the whole part becomes 0 or #,##0. So 0.0# has two decimals,
        // one of them optional, and gives 0.0# again.
        const int decimals = dot < 0 ? 0 : int(core.mid(dot + 1).count(u'0') + core.mid(dot + 1).count(u'#'));
        const int optional = dot < 0 ? 0 : int(core.mid(dot + 1).count(u'#'));
        QString num = core.contains(u',') ? QStringLiteral("#,##0") : QStringLiteral("0");
        if (decimals > 0)
            num += u'.' + QString(decimals - optional, u'0') + QString(optional, u'#');
        // The listed signs stay bare and other characters are quoted one by one: the tail of "0
        // kg" becomes a space, "k" and "g".
        auto lit = [](QString s) {
            s.remove(u'"').remove(u'\'');
            QString r;
            for (QChar ch : s) {
                if (ch == u'%' || ch == u'$' || ch == u'(' || ch == u')' || ch == u'-' || ch == u' ')
                    r += ch;
                else
                    r += QStringLiteral("\"%1\"").arg(ch);
            }
            return r;
        };
        out << lit(sec.left(first)) + num + lit(sec.mid(last + 1));
    }
    return out.join(u';');
}

} // namespace rep::detail
