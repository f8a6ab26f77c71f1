/*
 * Keeps the ownership tree behind a report, hands rendered documents on and turns numbers and
 * dates into text. A layout owns its bands and groups, a group owns a header and a footer band,
 * and a band owns its components; raw pointers back up the tree are set as parts are added.
 * Lookups and edits across the whole tree go through AllBands and AllComponents, which also
 * descend into sub-reports. Print gives the rendered document to the installed handler, or to
 * defaultPrint when there is none. Handler, preview opener and number formatter are process-wide,
 * so replacing one affects all later calls.
 */
#include "Report.h"
#include "Devices.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace rep {

// ---- Band

void Band::adopt(std::unique_ptr<Component> c)
{
    // Both Add and MoveTo end here, so the back pointers are refreshed on a move as well. A
    // sub-report's inner layout gets the layout of its new band as parent.
    c->m_band = this;
    if (auto* sub = dynamic_cast<SubReport*>(c.get()))
        sub->Report().m_parent = m_layout;
    m_components.push_back(std::move(c));
}

void Band::MoveTo(Component& c, Band& target)
{
    // Without this exit, a move within the same band would put the component at the end of the
    // list and so change the drawing order.
    if (&target == this)
        return;
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        if (it->get() == &c) {
            // Ownership is taken out before the erase, which would otherwise destroy the
            // component. The object itself stays where it is in memory, so pointers to it remain
            // valid after the move.
            std::unique_ptr<Component> owned = std::move(*it);
            m_components.erase(it);
            target.adopt(std::move(owned));
            return;
        }
    }
}

Component* Band::Find(const QString& name) const
{
    for (const auto& c : m_components)
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

// ---- designer
void Band::Remove(Component& c)
{
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        if (it->get() == &c) {
            // Destroys the component, so the caller's reference c dangles from here on. A
            // component that is not in this band is left alone.
            m_components.erase(it);
            return;
        }
    }
}

void Band::Reorder(Component& c, int index)
{
    for (auto it = m_components.begin(); it != m_components.end(); ++it) {
        if (it->get() == &c) {
            std::unique_ptr<Component> owned = std::move(*it);
            m_components.erase(it);
            // The index counts positions after the removal, so it is clamped to the shortened
            // list. With A, B, C, moving A to 2 leaves B, C and inserts at the end, giving B, C,
            // A; an index of 9 gives the same.
            index = std::clamp(index, 0, int(m_components.size()));
            m_components.insert(m_components.begin() + index, std::move(owned));
            return;
        }
    }
}

void Layout::RemoveGroup(Group& g)
{
    // Calcs and variables hold a raw pointer to their reset group, so these are cleared before the
    // group is destroyed. The walk covers sub-reports too, since a component there may point to
    // this group.
    for (Component* c : AllComponents()) {
        if (auto* calc = dynamic_cast<DBCalc*>(c); calc && calc->ResetGroup == &g)
            calc->ResetGroup = nullptr;
        if (auto* var = dynamic_cast<Variable*>(c); var && var->ResetGroup == &g)
            var->ResetGroup = nullptr;
    }
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
        if (it->get() == &g) {
            m_groups.erase(it);
            return;
        }
    }
}

void Layout::RemoveBand(BandType type)
{
    // Group headers and footers belong to their Group and are not in this list; they go with
    // RemoveGroup. A type the layout does not have changes nothing.
    for (auto it = m_bands.begin(); it != m_bands.end(); ++it) {
        if ((*it)->Type() == type) {
            m_bands.erase(it);
            return;
        }
    }
}
// ---- end designer

// ---- Group

Group::Group()
    : m_header(std::make_unique<rep::Band>(BandType::GroupHeader)),
      m_footer(std::make_unique<rep::Band>(BandType::GroupFooter))
{
    // The bands keep a plain pointer to their group. It stays valid because a Group cannot be
    // copied and the layout holds it through a unique_ptr. Their layout pointer is still null
    // until AddGroup sets it.
    m_header->m_group = this;
    m_footer->m_group = this;
}

// ---- Layout

Layout::Layout() = default;
Layout::~Layout() = default;

rep::Band& Layout::Band(BandType type)
{
    if (rep::Band* b = FindBand(type))
        return *b;
    Q_ASSERT(type != BandType::GroupHeader && type != BandType::GroupFooter);
    auto b = std::make_unique<rep::Band>(type);
    b->m_layout = this;
    // The reference stays valid when m_bands grows, because only the owning pointers move and not
    // the bands.
    rep::Band& ref = *b;
    m_bands.push_back(std::move(b));
    return ref;
}

rep::Band* Layout::FindBand(BandType type) const
{
    for (const auto& b : m_bands)
        if (b->Type() == type)
            return b.get();
    return nullptr;
}

Group& Layout::AddGroup(const QString& name)
{
    auto g = std::make_unique<Group>();
    g->Name = name;
    g->m_layout = this;
    // Set before the group is returned, so that sub-reports added to its bands find a layout to
    // take as parent.
    g->m_header->m_layout = this;
    g->m_footer->m_layout = this;
    Group& ref = *g;
    m_groups.push_back(std::move(g));
    return ref;
}

Group* Layout::FindGroup(const QString& name) const
{
    for (const auto& g : m_groups)
        if (g->Name.compare(name, Qt::CaseInsensitive) == 0)
            return g.get();
    return nullptr;
}

std::vector<rep::Band*> Layout::AllBands() const
{
    std::vector<rep::Band*> out;
    // Bands that were not created are skipped, so the result holds no null pointers.
    auto add = [&](BandType t) { if (rep::Band* b = FindBand(t)) out.push_back(b); };
    add(BandType::Title);
    add(BandType::PageHeader);
    for (const auto& g : m_groups)
        out.push_back(&g->Header());
    add(BandType::Detail);
    // Footers run in reverse so that groups nest: with groups A and B the order is header A,
    // header B, detail, footer B, footer A.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
        out.push_back(&(*it)->Footer());
    add(BandType::Summary);
    add(BandType::PageFooter);
    return out;
}

std::vector<Component*> Layout::AllComponents() const
{
    std::vector<Component*> out;
    for (rep::Band* b : AllBands()) {
        for (const auto& c : b->Components()) {
            out.push_back(c.get());
            if (auto* sub = dynamic_cast<SubReport*>(c.get())) {
                // The sub-report component comes first and its contents follow directly. The list
                // is a snapshot of raw pointers, so it must not be used after components have been
                // removed.
                const auto inner = sub->Report().AllComponents();
                out.insert(out.end(), inner.begin(), inner.end());
            }
        }
    }
    return out;
}

Component* Layout::FindComponent(const QString& name) const
{
    // With duplicate names the first in AllBands order wins. The list is rebuilt on each call, so
    // keep the result rather than searching repeatedly.
    for (Component* c : AllComponents())
        if (c->Name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void ApplyTagFontSizes(Layout& layout, double labelFontSize, double dataFontSize)
{
    for (Component* c : layout.AllComponents()) {
        // A size of zero or less leaves the fonts of that tag as they are.
        if (c->Tag == 1 && labelFontSize > 0)
            c->Font.setPointSizeF(labelFontSize);
        else if (c->Tag == 2 && dataFontSize > 0)
            c->Font.setPointSizeF(dataFontSize);
    }
}

// ---- Report

Report::Report() = default;
Report::~Report() = default;

namespace {
PrintHandler& handlerSlot()
{
    // A function-local static is constructed on first use, so a handler can be installed during
    // static initialization of another source file.
    static PrintHandler h;
    return h;
}
PreviewOpener& openerSlot()
{
    static PreviewOpener o;
    return o;
}
NumberFormatter& formatterSlot()
{
    static NumberFormatter f;
    return f;
}

void defaultPrint(std::shared_ptr<Document> doc)
{
    const QString device = doc->Print.DeviceType;
    // An empty device counts as the screen. Without an installed opener the call ends here with
    // nothing shown; other device names go to the export.
    if (device.isEmpty() || device.compare(QLatin1String("Screen"), Qt::CaseInsensitive) == 0) {
        if (PreviewOpener o = openerSlot())
            o(doc);
        return;
    }
    ExportDocument(*doc, device, doc->Print.TextFileName);
}
} // namespace

void Report::Print()
{
    std::shared_ptr<Document> doc = Render();
    // Works on a copy, so a handler that replaces the slot while it runs does not destroy itself.
    if (PrintHandler h = handlerSlot())
        h(doc);
    else
        defaultPrint(doc);
}

PrintHandler SetPrintHandler(PrintHandler handler)
{
    // An empty result means the default was in force, and passing it back in restores that
    // default.
    PrintHandler old = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return old;
}

void SetPreviewOpener(PreviewOpener opener) { openerSlot() = std::move(opener); }
PreviewOpener CurrentPreviewOpener() { return openerSlot(); }

DocumentCollector::DocumentCollector()
{
    // The handler captures this, so the collector must outlive its time in the slot. Nested
    // collectors have to end in reverse order, as each puts back the handler it found.
    m_previous = SetPrintHandler([this](std::shared_ptr<Document> d) { m_docs.push_back(std::move(d)); });
}

DocumentCollector::~DocumentCollector()
{
    SetPrintHandler(std::move(m_previous));
}

std::vector<std::shared_ptr<Document>> DocumentCollector::Take()
{
    // The swap leaves the collector empty but still installed, so later documents are collected
    // afresh.
    std::vector<std::shared_ptr<Document>> out;
    out.swap(m_docs);
    return out;
}

// ---- formatting

void SetNumberFormatter(NumberFormatter formatter) { formatterSlot() = std::move(formatter); }

namespace {
// Fallback for the plain pictures: [prefix] [#,]#0[.00..][%] [suffix]; sections ";" (pos;neg;zero).
QString fallbackFormat(const QString& picture, double value)
{
    if (picture.isEmpty())
        return QString::number(value, 'g', 15);
    QStringList sections = picture.split(u';');
    QString pic = sections[0];
    bool negSection = false;
    if (value == 0 && sections.size() > 2)
        pic = sections[2];
    else if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        // The section supplies its own sign, so the value is made positive later: -5 with
        // "0.00;(0.00)" gives "(5.00)". An empty second section falls back to the first with a
        // minus sign.
        pic = sections[1];
        negSection = true;
    }
    const bool percent = pic.contains(u'%');
    const bool grouping = pic.contains(u',');
    int first = -1, last = -1;
    for (int i = 0; i < pic.size(); ++i) {
        const QChar ch = pic[i];
        if (ch == u'#' || ch == u'0' || ch == u',' || ch == u'.') {
            if (first < 0) first = i;
            last = i;
        }
    }
    // A section without digit places is plain text: zero with "0;-0;none" gives "none".
    if (first < 0)
        return pic;
    const QString core = pic.mid(first, last - first + 1);
    const int dot = core.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(core.size() - dot - 1);
    const int intZeros = int((dot < 0 ? core : core.left(dot)).count(u'0'));
    // The percent sign itself is kept as prefix or suffix text: 0.125 with "0.0%" gives "12.5%".
    double v = percent ? value * 100.0 : value;
    if (negSection)
        v = std::fabs(v);
    const double scale = std::pow(10.0, decimals);
    double r = std::round(std::fabs(v) * scale) / scale;   // half away from zero
    QString digits = QString::number(r, 'f', decimals);
    QString intPart = dot < 0 ? digits : digits.section(u'.', 0, 0);
    QString frac = decimals > 0 ? digits.section(u'.', 1, 1) : QString();
    // Without a 0 before the point the leading zero is dropped: 0.5 with "#.00" gives ".50".
    if (intPart == QLatin1String("0") && intZeros == 0)
        intPart.clear();
    // Padding comes before grouping so that the added zeros are grouped too: 7 with "0,000"
    // becomes "0007" and then "0,007".
    while (intPart.size() < intZeros)
        intPart.prepend(u'0');
    if (grouping) {
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, u',');
    }
    QString num = intPart;
    if (decimals > 0)
        num += u'.' + frac;
    // The rounded value is tested so that -0.001 with "0.00" gives "0.00" and not "-0.00".
    if (v < 0 && r != 0 && !negSection)
        num.prepend(u'-');
    QString prefix = pic.left(first), suffix = pic.mid(last + 1);
    prefix.remove(u'"');
    suffix.remove(u'"');
    prefix.remove(u'\'');
    suffix.remove(u'\'');
    return prefix + num + suffix;
}
} // namespace

QString FormatNumber(const QString& picture, double value)
{
    // An installed formatter takes over completely; the fallback is not tried after it.
    if (NumberFormatter f = formatterSlot())
        return f(picture, value);
    return fallbackFormat(picture, value);
}

QString FormatDate(const QString& picture, const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const QString pic = picture.isEmpty() ? QStringLiteral("m/d/yyyy") : picture;
    const QDate d = value.date();
    const QTime t = value.time();
    // The C locale keeps month and day names in English whatever the user's settings.
    const QLocale c = QLocale::c();
    QString out;
    int i = 0;
    // Counts how often the letter repeats from position i, ignoring case; the length of the run
    // selects the form, such as 7, 07, Jul or July for a month.
    auto run = [&](QChar ch) { int n = 0; while (i + n < pic.size() && pic[i + n].toLower() == ch) ++n; return n; };
    while (i < pic.size()) {
        const QChar ch = pic[i].toLower();
        if (ch == u'\'' || ch == u'"') {
            const int end = int(pic.indexOf(pic[i], i + 1));
            // Quoted text is copied without its quotes, so its letters are not read as date parts.
            // An unclosed quote takes the rest of the picture.
            out += pic.mid(i + 1, (end < 0 ? pic.size() : end) - i - 1);
            i = end < 0 ? int(pic.size()) : end + 1;
            continue;
        }
        int n = 0;
        if (ch == u'y') {
            n = run(u'y');
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, u'0') : QString::number(d.year());
        } else if (ch == u'm') {
            n = run(u'm');
            // "mm" right after an hour is minutes, as the pictures use "nn" for minutes anyway
            if (n >= 4) out += c.monthName(d.month());
            else if (n == 3) out += c.monthName(d.month(), QLocale::ShortFormat);
            else if (n == 2) out += QString::number(d.month()).rightJustified(2, u'0');
            else out += QString::number(d.month());
        } else if (ch == u'd') {
            n = run(u'd');
            if (n >= 4) out += c.dayName(d.dayOfWeek());
            else if (n == 3) out += c.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (n == 2) out += QString::number(d.day()).rightJustified(2, u'0');
            else out += QString::number(d.day());
        } else if (ch == u'h') {
            n = run(u'h');
            out += n >= 2 ? QString::number(t.hour()).rightJustified(2, u'0') : QString::number(t.hour());
        } else if (ch == u'n') {
            n = run(u'n');
            out += QString::number(t.minute()).rightJustified(2, u'0');
        } else if (ch == u's') {
            n = run(u's');
            out += QString::number(t.second()).rightJustified(2, u'0');
        } else {
            // Separators and unknown letters are copied in their original case; advancing by one
            // keeps the loop moving.
            out += pic[i];
            n = 1;
        }
        i += n;
    }
    return out;
}

} // namespace rep
