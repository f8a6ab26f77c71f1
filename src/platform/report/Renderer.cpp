// The renderer: walks a report's layouts and bands into pages of drawn items.
#include "Report.h"
#include "Faces.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>

namespace rep {

namespace {
constexpr double kUnitsPerMm = 100.0;   // text is measured in 1/100 mm
constexpr double kColumnGapMm = 1.0;    // a text cut at the next column ends this far before it

QFont measuringFont(const QFont& f)
{
    QFont m = f;
    const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    m.setPixelSize(std::max(1, int(std::lround(pt * 25.4 / 72.0 * kUnitsPerMm))));
    m.setHintingPreference(QFont::PreferNoHinting);
    // A letter spacing other than none turns ligatures off, so "ffi" stays three letters in
    // exported text and in a PDF's text layer.
    m.setLetterSpacing(QFont::AbsoluteSpacing, 0.05);   // the smallest step the text engine keeps
    return m;
}

bool isPageCountVar(const Component& c)
{
    if (c.Kind() != ComponentKind::SystemVariable)
        return false;
    const auto t = static_cast<const SystemVariable&>(c).VarType;
    return t == SystemVarType::PageCount || t == SystemVarType::PageNoDesc || t == SystemVarType::PageSetDesc;
}
} // namespace

class Renderer
{
public:
    explicit Renderer(Report& r) : m_r(r) {}

    void Run(Document& doc)
    {
        m_doc = &doc;
        m_printTime = QDateTime::currentDateTime();
        if (m_r.BeforePrint)
            m_r.BeforePrint(m_r);
        m_r.m_pageNo = 0;
        startPage();
        runLayout(m_r, true);
        endPage();
        if (m_r.AfterPrint)
            m_r.AfterPrint(m_r);
        // page counts known now
        for (const Patch& p : m_patches) {
            DrawItem& it = m_doc->Pages[p.page].Items[p.item];
            it.Text = systemText(*p.var, p.page + 1, m_doc->PageCount());
        }
    }

private:
    struct Patch { int page; int item; const SystemVariable* var; };
    // What a band's item on the page came from, until the band is placed.
    struct Pending { Component* c; bool patch; };

    Report& m_r;
    Document* m_doc = nullptr;
    Page* m_page = nullptr;
    double m_y = 0;
    double m_bodyTop = 0;
    double m_bottom = 0;
    bool m_inPageBand = false;
    QDateTime m_printTime;
    std::vector<Patch> m_patches;
    std::vector<Layout*> m_stack;
    const QFont m_blankFont;    // of lines and shapes: copied, cheaper than making a font anew
    // Items of the last page: the next one reserves as many and some, as the band that turns
    // a page is made on it before it moves on.
    size_t m_itemsHint = 256;
    std::deque<std::vector<Pending>> m_pending;   // of the bands printing now, by depth
    int m_bandDepth = 0;

    // A report prints in a handful of fonts: each is measured by one set of metrics, and a
    // text's width is worked out once per font (amounts, dates and codes repeat).
    struct Measure
    {
        QFont font;
        std::unique_ptr<QFontMetricsF> fm;
        std::unordered_map<QString, double> widths;
        double charWidth[256] = {};   // the widths of the Latin-1 letters alone, 0 until measured
        // heights of wrapped texts by width, flags and text: a page header wraps the same
        // headings on every page
        std::unordered_map<QString, double> wrapped;
    };
    std::vector<std::unique_ptr<Measure>> m_measures;
    Measure* m_lastMeasure = nullptr;

    Measure& measure(const QFont& f)
    {
        // The font is mostly a copy of one measured before: found without comparing families.
        if (m_lastMeasure && m_lastMeasure->font.isCopyOf(f))
            return *m_lastMeasure;
        for (const auto& m : m_measures)
            if (m->font.isCopyOf(f))
                return *(m_lastMeasure = m.get());
        for (const auto& m : m_measures)
            if (m->font == f)
                return *(m_lastMeasure = m.get());
        auto m = std::make_unique<Measure>();
        m->font = f;
        m->fm = std::make_unique<QFontMetricsF>(measuringFont(f));
        m_measures.push_back(std::move(m));
        return *(m_lastMeasure = m_measures.back().get());
    }

    const QFontMetricsF& metrics(const QFont& f) { return *measure(f).fm; }

    // The height (1/100 mm) of a text wrapped in a width (1/100 mm) with alignment flags.
    double wrappedHeight(const QFont& f, const QString& text, double width, int flags)
    {
        Measure& m = measure(f);
        if (m.wrapped.size() > 5000)
            m.wrapped.clear();
        // the text, then the width's and the flags' bits as letters
        QString key;
        key.reserve(text.size() + 7);
        key += text;
        key += QChar(u'\0');
        const quint64 bits = std::bit_cast<quint64>(width);
        for (int shift = 0; shift < 64; shift += 16)
            key += QChar(char16_t(bits >> shift));
        key += QChar(char16_t(quint32(flags)));
        key += QChar(char16_t(quint32(flags) >> 16));
        auto [it, added] = m.wrapped.try_emplace(std::move(key), 0.0);
        if (added)
            it->second = m.fm->boundingRect(QRectF(0, 0, width, 1e7), flags, text).height();
        return it->second;
    }

    // The advance of a text in 1/100 mm, as the metrics give it.
    double textWidth(const QFont& f, const QString& text)
    {
        Measure& m = measure(f);
        if (m.widths.size() > 20000)
            m.widths.clear();   // a long run of different texts: keep the memory small
        auto [it, added] = m.widths.try_emplace(text, 0.0);
        if (added)
            it->second = m.fm->horizontalAdvance(text);
        return it->second;
    }

    // Does the text surely fit in room (1/100 mm)? The sum of its letters' own widths with
    // a margin for kerning answers for plain Latin texts without laying the text out; for
    // anything else, or close to the edge, the exact width decides.
    bool fitsIn(const QFont& f, const QString& text, double room)
    {
        Measure& m = measure(f);
        double sum = 0;
        bool plain = true;
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u >= 256) {
                plain = false;
                break;
            }
            double& w = m.charWidth[u];
            if (w == 0)
                w = std::max(m.fm->horizontalAdvance(QString(ch)), 1e-3);
            sum += w;
        }
        if (plain && sum * 1.1 + 20 <= room)
            return true;
        return textWidth(f, text) <= room;
    }

    // The report face of a component's font, made once per font.
    std::vector<std::pair<QFont, QFont>> m_faces;
    const QFont& reportFont(const QFont& f)
    {
        // A component's font is mostly the very one met before: its copy is found without
        // comparing families.
        for (const auto& [from, to] : m_faces)
            if (from.isCopyOf(f))
                return to;
        for (const auto& [from, to] : m_faces)
            if (from == f)
                return to;
        m_faces.emplace_back(f, ReportFont(f));
        return m_faces.back().second;
    }

    // The report face of a component: its font is mostly the one it printed in last time.
    struct FaceOf
    {
        QFont from, to;
        bool made = false;
    };
    std::unordered_map<const Component*, FaceOf> m_faceOf;
    const QFont& faceOf(const Component& c)
    {
        FaceOf& e = m_faceOf[&c];
        if (!e.made || !e.from.isCopyOf(c.Font)) {
            e.made = true;
            e.to = reportFont(c.Font);
            e.from = c.Font;
        }
        return e.to;
    }

    // A left-aligned one-line text that would reach the next text of its line is cut where
    // that text's column begins, so a long description never prints over the date beside
    // it. The whole text stays the spreadsheet cell's value.
    void cutAtNextColumn(std::span<DrawItem> items, const std::vector<Pending>& from)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            DrawItem& it = items[i];
            if (it.Kind != ItemKind::Text || it.WordWrap || it.Text.isEmpty() || from[i].patch
                || (it.Alignment & (Qt::AlignRight | Qt::AlignHCenter)))
                continue;
            auto neighbour = [&](const DrawItem& n) {
                return &n != &it && n.Kind == ItemKind::Text && !n.Text.isEmpty() && n.Rect.left() > it.Rect.left() + 0.01
                       && n.Rect.bottom() > it.Rect.top() + 0.01 && n.Rect.top() < it.Rect.bottom() - 0.01;
            };
            // No neighbour begins before the nearest box: a text that fits before that box
            // fits whatever the neighbours print.
            double nearest = std::numeric_limits<double>::infinity();
            for (const DrawItem& o : items)
                if (neighbour(o))
                    nearest = std::min(nearest, o.Rect.left());
            if (!std::isfinite(nearest))
                continue;
            if (fitsIn(it.Font, it.Text, std::max(0.0, nearest - it.Rect.left() - kColumnGapMm) * kUnitsPerMm))
                continue;
            double limit = std::numeric_limits<double>::infinity();
            for (const DrawItem& n : items) {
                if (!neighbour(n))
                    continue;
                // A right-aligned or centred neighbour begins where its ink begins, not at the left
                // of its box: a date beside a wide amount box keeps its year.
                double begins = n.Rect.left();
                if (n.Alignment & (Qt::AlignRight | Qt::AlignHCenter)) {
                    const double ink = textWidth(n.Font, n.Text) / kUnitsPerMm;
                    const double inkLeft = (n.Alignment & Qt::AlignRight) ? n.Rect.right() - ink
                                                                          : n.Rect.center().x() - ink / 2;
                    begins = std::max(begins, inkLeft);
                }
                limit = std::min(limit, begins);
            }
            const QFontMetricsF& fm = metrics(it.Font);
            const double room = std::max(0.0, limit - it.Rect.left() - kColumnGapMm) * kUnitsPerMm;
            if (textWidth(it.Font, it.Text) <= room)
                continue;
            // the longest start of the text that fits
            qsizetype lo = 0, hi = it.Text.size();
            while (lo < hi) {
                const qsizetype mid = (lo + hi + 1) / 2;
                if (fm.horizontalAdvance(it.Text.left(mid)) <= room)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            if (!it.Value.isValid())
                it.Value = it.Text;
            it.Text = it.Text.left(lo).trimmed();
            it.Rect.setRight(std::max(it.Rect.left(), std::min(it.Rect.right(), limit - kColumnGapMm)));
        }
    }

    // The style a component's line, shape or image draws with, shared by every item it
    // prints alike.
    std::unordered_map<const Component*, std::shared_ptr<const ItemStyle>> m_styles;
    std::shared_ptr<const ItemStyle> styleOf(const Component& c, ItemStyle&& st)
    {
        std::shared_ptr<const ItemStyle>& last = m_styles[&c];
        if (!last || last->PenWidth != st.PenWidth || last->PenColor != st.PenColor || last->PenStyle != st.PenStyle
            || last->BrushColor != st.BrushColor || last->Picture.cacheKey() != st.Picture.cacheKey()
            || last->KeepAspect != st.KeepAspect)
            last = std::make_shared<const ItemStyle>(std::move(st));
        return last;
    }

    // ---- pages

    double footerHeight() const
    {
        rep::Band* f = m_r.FindBand(BandType::PageFooter);
        return (f && f->Visible) ? f->Height : 0.0;
    }

    void startPage()
    {
        if (m_page)
            m_itemsHint = std::max<size_t>(m_page->Items.size() + m_page->Items.size() / 8 + 32, 64);
        m_doc->Pages.emplace_back();
        m_page = &m_doc->Pages.back();
        m_page->Items.reserve(m_itemsHint);
        m_page->Size = m_r.Page.PaperSize();
        ++m_r.m_pageNo;
        m_y = m_r.Page.MarginTop;
        m_bottom = m_page->Size.height() - m_r.Page.MarginBottom - footerHeight();
        if (m_r.OnStartPage)
            m_r.OnStartPage(m_r);
        if (rep::Band* h = m_r.FindBand(BandType::PageHeader)) {
            m_inPageBand = true;
            printBand(*h, m_r);
            m_inPageBand = false;
        }
        m_bodyTop = m_y;
        // groups that ask for it repeat their header at the top of the new page
        for (Layout* l : m_stack) {
            for (const auto& g : l->Groups()) {
                if (g->Active() && g->ReprintHeaderOnNewPage && g->m_value.isValid())
                    printBand(g->Header(), *l);
            }
        }
    }

    void endPage()
    {
        if (rep::Band* f = m_r.FindBand(BandType::PageFooter)) {
            m_y = m_page->Size.height() - m_r.Page.MarginBottom - f->Height;
            m_inPageBand = true;
            const double saved = m_bottom;
            m_bottom = m_page->Size.height();
            printBand(*f, m_r);
            m_bottom = saved;
            m_inPageBand = false;
        }
        if (m_r.OnEndPage)
            m_r.OnEndPage(m_r);
    }

    void newPage()
    {
        endPage();
        startPage();
    }

    // ---- layouts

    // The running calculations of a layout (its own bands, not its sub-reports').
    struct Calcs
    {
        std::vector<std::pair<DBCalc*, Group*>> calcs;   // with the group that resets it
        std::vector<Variable*> vars;
    };
    std::map<Layout*, Calcs> m_calcs;

    Calcs& calcsOf(Layout& l)
    {
        auto it = m_calcs.find(&l);
        if (it != m_calcs.end())
            return it->second;
        Calcs c;
        for (rep::Band* b : l.AllBands()) {
            for (const auto& comp : b->Components()) {
                if (auto* calc = dynamic_cast<DBCalc*>(comp.get()))
                    c.calcs.push_back({calc, calc->ResetGroup ? calc->ResetGroup : b->ParentGroup()});
                else if (auto* v = dynamic_cast<Variable*>(comp.get()))
                    c.vars.push_back(v);
            }
        }
        return m_calcs.emplace(&l, std::move(c)).first->second;
    }

    void resetCalcs(Layout& l, const Group* g, bool all)
    {
        Calcs& cs = calcsOf(l);
        for (auto& [calc, rg] : cs.calcs) {
            if (all || (g && rg == g)) {
                calc->m_sum = calc->m_min = calc->m_max = 0;
                calc->m_count = 0;
            }
        }
        for (Variable* v : cs.vars)
            if (all || (g && v->ResetGroup == g))
                v->Value = QVariant();
    }

    void accumulate(Layout& l)
    {
        Calcs& cs = calcsOf(l);
        for (auto& [calc, rg] : cs.calcs) {
            Pipeline* p = calc->DataPipeline ? calc->DataPipeline : l.DataPipeline;
            if (!p)
                continue;
            if (calc->Type == CalcType::Count) {
                ++calc->m_count;
                continue;
            }
            QVariant made;
            const QVariant* held = p->HeldValue(calc->DataField);
            if (!held)
                held = &(made = p->Value(calc->DataField));
            if (!held->isValid() || held->isNull())
                continue;
            const double d = held->toDouble();
            if (calc->m_count == 0) {
                calc->m_min = calc->m_max = d;
            } else {
                calc->m_min = std::min(calc->m_min, d);
                calc->m_max = std::max(calc->m_max, d);
            }
            calc->m_sum += d;
            ++calc->m_count;
        }
        for (Variable* var : cs.vars)
            if (var->OnCalc)
                var->OnCalc(*var, var->Value);
    }

    static QVariant groupKey(Group& g, Pipeline* p)
    {
        if (g.BreakValue)
            return g.BreakValue(g);
        QVariant v = p ? p->Value(g.BreakField()) : QVariant();
        return v.isValid() ? v : QVariant(QString());
    }

    static bool sameKey(const QVariant& a, const QVariant& b)
    {
        return a.toString() == b.toString();
    }

    void runLayout(Layout& l, bool isMain)
    {
        if (!l.Visible)
            return;
        m_stack.push_back(&l);
        resetCalcs(l, nullptr, true);
        if (rep::Band* t = l.FindBand(BandType::Title)) {
            // A heading keeps at least one row under it: when the heading and the first row do
            // not fit, both begin the next page.
            rep::Band* firstRow = l.FindBand(BandType::Detail);
            if (t->Visible && l.DataPipeline && firstRow && firstRow->Visible && !m_inPageBand &&
                m_y > m_bodyTop + 0.01) {
                double need = t->Height + firstRow->Height;
                for (const auto& g : l.Groups())
                    if (g->Active() && g->Header().Visible)
                        need += g->Header().Height;
                if (m_y + need > m_bottom + 1e-6) {
                    Pipeline* p = l.DataPipeline;
                    p->Open();
                    p->First();
                    const bool rows = !p->Eof();
                    p->Close();
                    if (rows)
                        newPage();
                }
            }
            printBand(*t, l);
        }
        std::vector<Group*> groups;
        for (const auto& g : l.Groups()) {
            g->m_value = QVariant();
            if (g->Active())
                groups.push_back(g.get());
        }
        rep::Band* detail = l.FindBand(BandType::Detail);
        Pipeline* p = l.DataPipeline;
        if (!p) {
            accumulate(l);
            if (detail)
                printBand(*detail, l);
        } else {
            p->Open();
            p->First();
            bool first = true;
            std::vector<QVariant> keys(groups.size());
            while (!p->Eof()) {
                int level = first ? 0 : -1;
                for (size_t i = 0; i < groups.size(); ++i)
                    keys[i] = groupKey(*groups[i], p);
                if (!first) {
                    for (size_t i = 0; i < groups.size(); ++i) {
                        if (!sameKey(keys[i], groups[i]->m_value)) {
                            level = int(i);
                            break;
                        }
                    }
                }
                if (!first && level >= 0) {
                    p->BackToPrevious();
                    for (int i = int(groups.size()) - 1; i >= level; --i)
                        printBand(groups[i]->Footer(), l);
                    p->Resume();
                }
                if (level >= 0) {
                    for (size_t i = size_t(level); i < groups.size(); ++i) {
                        Group* g = groups[i];
                        g->m_value = keys[i];
                        resetCalcs(l, g, false);
                        // A page begun for a group's own header repeats only the headers of
                        // the groups around it: this group and those inside it print theirs
                        // next, so a repeat would show them twice.
                        auto newPageForHeader = [&] {
                            std::vector<QVariant> held;
                            for (size_t j = i; j < groups.size(); ++j)
                                held.push_back(std::exchange(groups[j]->m_value, QVariant()));
                            newPage();
                            for (size_t j = i; j < groups.size(); ++j)
                                groups[j]->m_value = std::move(held[j - i]);
                        };
                        if (g->NewPage && !first && m_y > m_bodyTop + 0.01)
                            newPageForHeader();
                        double need = g->Header().Visible ? g->Header().Height : 0;
                        if (g->KeepTogether && detail && detail->Visible)
                            need += detail->Height;
                        if (m_y + need > m_bottom + 1e-6 && m_y > m_bodyTop + 0.01)
                            newPageForHeader();
                        printBand(g->Header(), l);
                    }
                }
                accumulate(l);
                double mostTail = 0;
                if (detail && detail->Visible && !m_inPageBand && m_y > m_bodyTop + 0.01 &&
                    m_y + detail->Height <= m_bottom + 1e-6) {
                    for (Group* g : groups)
                        if (g->Footer().Visible)
                            mostTail += g->Footer().Height;
                    if (rep::Band* s = l.FindBand(BandType::Summary); s && s->Visible && !s->NewPageBefore)
                        mostTail += s->Height;
                }
                if (mostTail > 0 && m_y + detail->Height + mostTail > m_bottom + 1e-6) {
                    // A group's footer stays with its rows: the last row of a group goes to the
                    // next page with the footers (and, at the end, the summary) that follow it
                    // when they would not fit under it.
                    size_t breakLevel = groups.size();
                    bool last = false;
                    p->PeekNext([&] {
                        last = p->Eof();
                        if (last) {
                            breakLevel = 0;
                            return;
                        }
                        for (size_t i = 0; i < groups.size(); ++i)
                            if (!sameKey(groupKey(*groups[i], p), groups[i]->m_value)) {
                                breakLevel = i;
                                break;
                            }
                    });
                    double tail = 0;
                    for (size_t i = breakLevel; i < groups.size(); ++i)
                        if (groups[i]->Footer().Visible)
                            tail += groups[i]->Footer().Height;
                    if (last)
                        if (rep::Band* s = l.FindBand(BandType::Summary); s && s->Visible && !s->NewPageBefore)
                            tail += s->Height;
                    if (tail > 0 && m_y + detail->Height + tail > m_bottom + 1e-6)
                        newPage();
                }
                if (detail)
                    printBand(*detail, l);
                first = false;
                p->Next();
            }
            if (!first) {
                p->BackToPrevious();
                for (int i = int(groups.size()) - 1; i >= 0; --i)
                    printBand(groups[i]->Footer(), l);
                p->Resume();
            }
            p->Close();
        }
        if (rep::Band* s = l.FindBand(BandType::Summary)) {
            if (s->Visible && s->NewPageBefore && m_y > m_bodyTop + 0.01)
                newPage();
            printBand(*s, l);
        }
        for (const auto& g : l.Groups())
            g->m_value = QVariant();
        m_stack.pop_back();
        (void)isMain;
    }

    // ---- bands

    QString systemText(const SystemVariable& v, int pageNo, int pageCount) const
    {
        QString s;
        switch (v.VarType) {
        case SystemVarType::PageNo: s = QString::number(pageNo); break;
        case SystemVarType::PageCount: s = QString::number(pageCount); break;
        case SystemVarType::PageNoDesc: s = QStringLiteral("Page %1 of %2").arg(pageNo).arg(pageCount); break;
        case SystemVarType::PageSetDesc: s = QStringLiteral("%1 of %2").arg(pageNo).arg(pageCount); break;
        case SystemVarType::PrintDate: s = FormatDate(v.DisplayFormat.isEmpty() ? QStringLiteral("mm/dd/yyyy") : v.DisplayFormat, m_printTime); break;
        case SystemVarType::PrintDateTime: s = FormatDate(v.DisplayFormat.isEmpty() ? QStringLiteral("mm/dd/yyyy hh:nn") : v.DisplayFormat, m_printTime); break;
        case SystemVarType::Time: s = FormatDate(v.DisplayFormat.isEmpty() ? QStringLiteral("hh:nn") : v.DisplayFormat, m_printTime); break;
        }
        return v.Prefix + s;
    }

    // Texts of numbers and dates by picture: a report prints the same amounts, dates and
    // lives again and again, and the formatters build each text from its picture.
    struct Pictured
    {
        QString format;
        std::unordered_map<quint64, QString> texts;
    };
    std::vector<Pictured> m_numberTexts, m_dateTexts;

    static QString& pictured(std::vector<Pictured>& cache, const QString& format, quint64 key, bool& added)
    {
        Pictured* p = nullptr;
        for (Pictured& c : cache)
            if (c.format == format) {
                p = &c;
                break;
            }
        if (!p) {
            cache.push_back(Pictured{format, {}});
            p = &cache.back();
        }
        if (p->texts.size() > 20000)
            p->texts.clear();
        auto [it, fresh] = p->texts.try_emplace(key);
        added = fresh;
        return it->second;
    }

    QString numberText(const QString& format, double d)
    {
        bool added = false;
        QString& t = pictured(m_numberTexts, format, std::bit_cast<quint64>(d), added);
        if (added)
            t = FormatNumber(format, d);
        return t;
    }

    QString dateText(const QString& format, const QDateTime& dt)
    {
        const quint64 key = (quint64(dt.date().toJulianDay()) << 27) ^ quint64(dt.time().msecsSinceStartOfDay());
        bool added = false;
        QString& t = pictured(m_dateTexts, format, key, added);
        if (added)
            t = FormatDate(format, dt);
        return t;
    }

    QString valueText(const QVariant& v, ValueKind kind, const QString& format, bool blankZero, QVariant* cell)
    {
        if (!v.isValid() || v.isNull())
            return {};
        switch (kind) {
        case ValueKind::Number: {
            const double d = v.toDouble();
            if (blankZero && d == 0)
                return {};
            if (cell)
                *cell = d;
            if (format.isEmpty())
                return v.typeId() == QMetaType::Double ? QString::number(d, 'g', 15) : v.toString();
            return numberText(format, d);
        }
        case ValueKind::Date:
        case ValueKind::DateTime: {
            // A date alone is printed as it stands: no time zone applies to it (and none is
            // looked up for each row).
            QDateTime dt = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0), Qt::UTC) : v.toDateTime();
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(v.toString().left(10), Qt::ISODate), QTime(0, 0), Qt::UTC);
            if (!dt.isValid())
                return v.toString();
            if (cell)
                *cell = dt.date();
            return dateText(format.isEmpty() ? (kind == ValueKind::Date ? QStringLiteral("m/d/yyyy") : QStringLiteral("m/d/yyyy hh:nn")) : format, dt);
        }
        case ValueKind::Boolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case ValueKind::Text:
            break;
        }
        return v.toString();
    }

    // The text a component prints now, with its spreadsheet value.
    QString componentText(Component& c, Layout& l, QVariant* cell, QString* numFormat, bool* patch)
    {
        QString text;
        switch (c.Kind()) {
        case ComponentKind::Label:
            text = static_cast<Label&>(c).Caption;
            break;
        case ComponentKind::DBText: {
            auto& t = static_cast<DBText&>(c);
            Pipeline* p = t.DataPipeline ? t.DataPipeline : l.DataPipeline;
            if (p && !p->Eof()) {
                ValueKind kind = ValueKind::Text;
                if (const QVariant* held = p->HeldValue(t.DataField, &kind))
                    text = valueText(*held, kind, t.DisplayFormat, t.BlankWhenZero, cell);
                else
                    text = valueText(p->Value(t.DataField), p->Kind(t.DataField), t.DisplayFormat, t.BlankWhenZero, cell);
                *numFormat = t.DisplayFormat;
            }
            break;
        }
        case ComponentKind::DBCalc: {
            auto& t = static_cast<DBCalc&>(c);
            text = valueText(t.Value(), ValueKind::Number, t.DisplayFormat, t.BlankWhenZero, cell);
            *numFormat = t.DisplayFormat;
            break;
        }
        case ComponentKind::Variable: {
            auto& v = static_cast<Variable&>(c);
            text = valueText(v.Value, v.DataType, v.DisplayFormat, false, cell);
            *numFormat = v.DisplayFormat;
            break;
        }
        case ComponentKind::SystemVariable: {
            auto& v = static_cast<SystemVariable&>(c);
            *patch = isPageCountVar(c);
            text = systemText(v, m_r.m_pageNo, m_r.m_pageCount);
            break;
        }
        default:
            break;
        }
        const bool fromValue = cell->isValid();
        if (c.OnGetText) {
            const QString before = text;
            c.OnGetText(c, text);
            if (text != before)
                *cell = QVariant();   // the handler's text is what the cell shows
        }
        // A label (or a handler) that prints a formatted amount gives the spreadsheet a number.
        if (!cell->isValid() && c.Kind() != ComponentKind::SystemVariable && (!fromValue || c.Kind() != ComponentKind::DBText)) {
            if (const QVariant v = parseAmount(text); v.isValid()) {
                *cell = v;
                if (numFormat->isEmpty() && text.trimmed().endsWith(u'%')) {
                    // a rate: the number the picture shows as the text does
                    const QString t = text.trimmed();
                    int decimals = 0;
                    for (int i = int(t.indexOf(u'.')) + 1; i > 0 && i < t.size() && t[i].isDigit(); ++i)
                        ++decimals;
                    *numFormat = QStringLiteral("0") + (decimals ? u'.' + QString(decimals, u'0') : QString()) + u'%';
                    if (percentScaled())
                        *cell = v.toDouble() / 100.0;
                } else if (numFormat->isEmpty()) {
                    // the picture the text shows: its decimals, brackets for negatives
                    const QString t = text.trimmed();
                    int decimals = 0;
                    for (int i = int(t.indexOf(u'.')) + 1; i > 0 && i < t.size() && t[i].isDigit(); ++i)
                        ++decimals;
                    const QString pic = QStringLiteral("#,##0") + (decimals ? u'.' + QString(decimals, u'0') : QString());
                    *numFormat = text.contains(u'(') ? pic + u';' + u'(' + pic + u')' : pic;
                }
            }
        }
        return text;
    }

    // Does the number formatter show 0.5 under a "%" picture as 50%, as spreadsheets do?
    static bool percentScaled()
    {
        return FormatNumber(QStringLiteral("0%"), 0.5).startsWith(QLatin1String("50"));
    }

    // "1,234.56", "-5.00", "(5.00)", "$12.00", ".00", and rates "2.5834%": numbers with a decimal
    // point (a rate as the number before its "%"); anything else null.
    static QVariant parseAmount(const QString& text)
    {
        // Every form below has a decimal point: most texts (IDs, names, codes) end here.
        if (!text.contains(u'.'))
            return {};
        static const QRegularExpression re(QStringLiteral("^\\s*(\\()?\\s*(-)?\\$?\\s*((?:\\d{1,3}(?:,\\d{3})+|\\d*)\\.\\d+)\\s*(\\))?\\s*$"));
        if (const QString t = text.trimmed(); t.endsWith(u'%')) {
            static const QRegularExpression rate(QStringLiteral("^-?\\d+\\.\\d+%$"));
            return rate.match(t).hasMatch() ? QVariant(t.chopped(1).toDouble()) : QVariant();
        }
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch() || m.captured(1).isEmpty() != m.captured(4).isEmpty())
            return {};
        bool ok = false;
        double v = QString(m.captured(3)).remove(u',').toDouble(&ok);
        if (!ok)
            return {};
        if (!m.captured(1).isEmpty() || !m.captured(2).isEmpty())
            v = -v;
        return v;
    }

    void printBand(rep::Band& band, Layout& l)
    {
        if (!band.Visible)
            return;
        if (band.BeforePrint)
            band.BeforePrint(band);
        if (!band.Visible)
            return;
        // The band's items are made at the end of the page's list and placed when the band's
        // height is known; where they came from waits beside them. Each depth of bands (a
        // page's header and footer print inside the band that turned the page) keeps one
        // list for all its bands.
        struct Depth
        {
            int& d;
            explicit Depth(int& depth) : d(depth) { ++d; }
            ~Depth() { --d; }
        } depth{m_bandDepth};
        if (int(m_pending.size()) < m_bandDepth)
            m_pending.emplace_back();
        std::vector<Pending>& from = m_pending[size_t(m_bandDepth - 1)];
        from.clear();
        std::vector<DrawItem>* items = &m_page->Items;
        size_t first = items->size();
        std::vector<SubReport*> subs;
        double height = band.Height;
        for (const auto& cp : band.Components()) {
            Component& c = *cp;
            if (!c.Visible)
                continue;
            if (c.OnPrint)
                c.OnPrint(c);
            if (!c.Visible)
                continue;
            if (c.Kind() == ComponentKind::SubReport) {
                subs.push_back(static_cast<SubReport*>(&c));
                continue;
            }
            // Made in its place in the page's list.
            Pending& pd = from.emplace_back(&c, false);
            const bool text = c.Kind() != ComponentKind::Line && c.Kind() != ComponentKind::Shape && c.Kind() != ComponentKind::Image;
            DrawItem& it = items->emplace_back(text ? faceOf(c) : m_blankFont);
            it.Rect = QRectF(c.Left, c.Top, c.Width, c.Height);
            it.Band = band.Type();
            it.Component = c.Name;
            it.Color = c.Color;
            switch (c.Kind()) {
            case ComponentKind::Line: {
                auto& ln = static_cast<Line&>(c);
                it.Kind = ItemKind::Line;
                ItemStyle st;
                st.PenWidth = ln.Weight;
                st.PenStyle = ln.Style;
                st.PenColor = c.Color;
                it.Style = styleOf(c, std::move(st));
                QRectF r = it.Rect;
                switch (ln.Position) {
                case LinePosition::Top: it.Rect = QRectF(r.left(), r.top(), r.width(), 0); break;
                case LinePosition::Bottom: it.Rect = QRectF(r.left(), r.bottom(), r.width(), 0); break;
                case LinePosition::Left: it.Rect = QRectF(r.left(), r.top(), 0, r.height()); break;
                case LinePosition::Right: it.Rect = QRectF(r.right(), r.top(), 0, r.height()); break;
                }
                if (ln.DoubleLine) {
                    DrawItem second = it;
                    const double gap = std::max(0.5, ln.Weight * 25.4 / 72.0 * 2);
                    if (ln.Position == LinePosition::Top || ln.Position == LinePosition::Bottom)
                        second.Rect.translate(0, ln.Position == LinePosition::Top ? gap : -gap);
                    else
                        second.Rect.translate(ln.Position == LinePosition::Left ? gap : -gap, 0);
                    const Pending again = pd;
                    from.push_back(again);
                    items->push_back(std::move(second));
                }
                continue;
            }
            case ComponentKind::Shape: {
                auto& sh = static_cast<Shape&>(c);
                it.Kind = sh.Type == ShapeType::Ellipse ? ItemKind::Ellipse : sh.Type == ShapeType::RoundRect ? ItemKind::RoundRect : ItemKind::Rectangle;
                ItemStyle st;
                st.PenWidth = sh.PenWeight;
                st.PenColor = sh.PenColor;
                st.BrushColor = sh.BrushColor;
                it.Style = styleOf(c, std::move(st));
                continue;
            }
            case ComponentKind::Image: {
                auto& im = static_cast<Image&>(c);
                it.Kind = ItemKind::Image;
                ItemStyle st;
                st.Picture = im.Picture;
                st.KeepAspect = im.KeepAspect;
                it.Style = styleOf(c, std::move(st));
                if (!im.Stretch && !im.Picture.isNull()) {
                    const double dpmm = im.Picture.dotsPerMeterX() > 0 ? im.Picture.dotsPerMeterX() / 1000.0 : 96 / 25.4;
                    it.Rect.setSize(QSizeF(im.Picture.width() / dpmm, im.Picture.height() / dpmm));
                }
                continue;
            }
            default:
                break;
            }
            it.Kind = ItemKind::Text;
            it.Alignment = c.Alignment;
            it.WordWrap = c.WordWrap;
            it.Text = componentText(c, l, &it.Value, &it.NumberFormat, &pd.patch);
            if (c.AutoSize && !c.WordWrap) {
                const double w = textWidth(it.Font, it.Text) / kUnitsPerMm + 0.3;
                if (c.Alignment & Qt::AlignRight)
                    it.Rect.setLeft(it.Rect.right() - w);
                else if (c.Alignment & Qt::AlignHCenter)
                    it.Rect = QRectF(it.Rect.center().x() - w / 2, it.Rect.top(), w, it.Rect.height());
                else
                    it.Rect.setWidth(w);
            }
            if (c.WordWrap && !it.Text.isEmpty()) {
                const double h = wrappedHeight(it.Font, it.Text, c.Width * kUnitsPerMm,
                                               int(Qt::TextWordWrap | (c.Alignment & Qt::AlignHorizontal_Mask)))
                                 / kUnitsPerMm;
                if (h > it.Rect.height())
                    it.Rect.setHeight(h);
            }
            if (!band.PrintHeightStatic)
                height = std::max(height, it.Rect.bottom());
        }
        cutAtNextColumn(std::span<DrawItem>(items->data() + first, items->size() - first), from);
        if (!m_inPageBand && m_y + height > m_bottom + 1e-6 && m_y > m_bodyTop + 0.01) {
            // The band goes to the next page: its items leave this one before the page's
            // footer prints.
            std::vector<DrawItem> band(std::make_move_iterator(items->begin() + std::ptrdiff_t(first)),
                                       std::make_move_iterator(items->end()));
            items->erase(items->begin() + std::ptrdiff_t(first), items->end());
            newPage();
            items = &m_page->Items;
            first = items->size();
            items->insert(items->end(), std::make_move_iterator(band.begin()), std::make_move_iterator(band.end()));
            // page-number texts printed in the band follow the page
            for (size_t i = 0; i < from.size(); ++i)
                if (from[i].c->Kind() == ComponentKind::SystemVariable)
                    (*items)[first + i].Text = systemText(static_cast<SystemVariable&>(*from[i].c), m_r.m_pageNo, m_r.m_pageCount);
        }
        const double top = m_y;
        const QPointF off(m_r.Page.MarginLeft, top);
        for (size_t i = 0; i < from.size(); ++i) {
            (*items)[first + i].Rect.translate(off);
            if (from[i].patch && m_r.m_pageCount == 0)
                m_patches.push_back({int(m_doc->Pages.size()) - 1, int(first + i), static_cast<SystemVariable*>(from[i].c)});
        }
        m_y = top + height;
        if (!subs.empty()) {
            std::sort(subs.begin(), subs.end(), [](SubReport* a, SubReport* b) { return a->Top < b->Top; });
            Page* startPage = m_page;
            double cursor = top;
            for (SubReport* s : subs) {
                if (m_page == startPage)
                    m_y = std::max(cursor, top + s->Top);
                runLayout(s->Report(), false);
                cursor = m_y;
            }
            if (m_page == startPage)
                m_y = std::max(m_y, top + height);
        }
        if (band.AfterPrint)
            band.AfterPrint(band);
    }
};

std::shared_ptr<Document> Report::Render()
{
    auto doc = std::make_shared<Document>();
    m_pageCount = 0;
    m_secondPass = false;
    bool done = false;
    if (TwoPass) {
        // The first pass differs from the second only in what the layout's handlers did
        // with the page count or the pass: when none asked for either, it is the document.
        m_passAsked = false;
        doc->Setup = Page;
        Renderer(*this).Run(*doc);
        if (m_passAsked) {
            m_pageCount = doc->PageCount();
            m_secondPass = true;
            doc = std::make_shared<Document>();
        } else {
            done = true;
        }
    }
    doc->ReportName = Name;
    doc->Setup = Page;
    doc->Print.DocumentName = DocumentName.isEmpty() ? Name : DocumentName;
    doc->Print.DeviceType = DeviceType;
    doc->Print.AllowPrintToFile = AllowPrintToFile;
    doc->Print.DefaultFileDeviceType = DefaultFileDeviceType;
    doc->Print.TextFileName = TextFileName;
    doc->Print.OpenFile = OpenFile;
    doc->Print.OnPrintDialogCreate = OnPrintDialogCreate;
    doc->Print.OnPrintDialogClose = OnPrintDialogClose;
    if (!done)
        Renderer(*this).Run(*doc);
    m_pageCount = doc->PageCount();
    m_secondPass = false;
    if (OnRendered)
        OnRendered(*this, *doc);
    return doc;
}

} // namespace rep
