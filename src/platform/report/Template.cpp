#include "Template.h"

#include <QBuffer>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

namespace rep {

bool TemplateData::operator==(const TemplateData& o) const
{
    auto sameTables = [&] {
        if (Tables.size() != o.Tables.size())
            return false;
        for (size_t i = 0; i < Tables.size(); ++i)
            if (Tables[i].Name != o.Tables[i].Name || Tables[i].Alias != o.Tables[i].Alias)
                return false;
        return true;
    };
    auto sameFields = [&] {
        if (Fields.size() != o.Fields.size())
            return false;
        for (size_t i = 0; i < Fields.size(); ++i)
            if (Fields[i].Table != o.Fields[i].Table || Fields[i].Name != o.Fields[i].Name)
                return false;
        return true;
    };
    auto sameJoins = [&] {
        if (Joins.size() != o.Joins.size())
            return false;
        for (size_t i = 0; i < Joins.size(); ++i) {
            const Join& a = Joins[i];
            const Join& b = o.Joins[i];
            if (a.Table1 != b.Table1 || a.Table2 != b.Table2 || a.Type != b.Type || a.Fields1 != b.Fields1
                || a.Operators != b.Operators || a.Fields2 != b.Fields2)
                return false;
        }
        return true;
    };
    return DataMode == o.DataMode && Sql == o.Sql && sameTables() && sameFields() && sameJoins();
}

void ClearLayout(Layout& layout)
{
    while (!layout.Groups().empty())
        layout.RemoveGroup(*layout.Groups().back());
    for (BandType t : {BandType::Title, BandType::PageHeader, BandType::Detail, BandType::Summary, BandType::PageFooter})
        layout.RemoveBand(t);
    layout.DataPipeline = nullptr;
    layout.DataPipelineName.clear();
    layout.Visible = true;
}

namespace {

const char* const kFormat = "tesvarin-report";

// ---- names of enumerations as they stand in the text

const std::vector<std::pair<BandType, const char*>>& bandNames()
{
    static const std::vector<std::pair<BandType, const char*>> v = {
        {BandType::Title, "Title"},         {BandType::PageHeader, "PageHeader"}, {BandType::GroupHeader, "GroupHeader"},
        {BandType::Detail, "Detail"},       {BandType::GroupFooter, "GroupFooter"}, {BandType::Summary, "Summary"},
        {BandType::PageFooter, "PageFooter"}};
    return v;
}

template <class E>
QString nameOf(const std::vector<std::pair<E, const char*>>& names, E value)
{
    for (const auto& [v, n] : names)
        if (v == value)
            return QString::fromLatin1(n);
    return {};
}

template <class E>
bool valueOf(const std::vector<std::pair<E, const char*>>& names, QStringView text, E& out)
{
    for (const auto& [v, n] : names)
        if (text.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
            out = v;
            return true;
        }
    return false;
}

const std::vector<std::pair<CalcType, const char*>>& calcNames()
{
    static const std::vector<std::pair<CalcType, const char*>> v = {
        {CalcType::Sum, "Sum"}, {CalcType::Count, "Count"}, {CalcType::Average, "Average"},
        {CalcType::Minimum, "Minimum"}, {CalcType::Maximum, "Maximum"}};
    return v;
}

const std::vector<std::pair<ValueKind, const char*>>& kindNames()
{
    static const std::vector<std::pair<ValueKind, const char*>> v = {
        {ValueKind::Text, "Text"}, {ValueKind::Number, "Number"}, {ValueKind::Date, "Date"},
        {ValueKind::DateTime, "DateTime"}, {ValueKind::Boolean, "Boolean"}};
    return v;
}

const std::vector<std::pair<SystemVarType, const char*>>& sysVarNames()
{
    static const std::vector<std::pair<SystemVarType, const char*>> v = {
        {SystemVarType::PageNo, "PageNo"},           {SystemVarType::PageCount, "PageCount"},
        {SystemVarType::PageNoDesc, "PageNoDesc"},   {SystemVarType::PageSetDesc, "PageSetDesc"},
        {SystemVarType::PrintDate, "PrintDate"},     {SystemVarType::PrintDateTime, "PrintDateTime"},
        {SystemVarType::Time, "Time"}};
    return v;
}

const std::vector<std::pair<LinePosition, const char*>>& linePosNames()
{
    static const std::vector<std::pair<LinePosition, const char*>> v = {
        {LinePosition::Top, "Top"}, {LinePosition::Bottom, "Bottom"}, {LinePosition::Left, "Left"}, {LinePosition::Right, "Right"}};
    return v;
}

const std::vector<std::pair<Qt::PenStyle, const char*>>& penNames()
{
    static const std::vector<std::pair<Qt::PenStyle, const char*>> v = {
        {Qt::SolidLine, "Solid"}, {Qt::DashLine, "Dash"}, {Qt::DotLine, "Dot"}, {Qt::DashDotLine, "DashDot"},
        {Qt::DashDotDotLine, "DashDotDot"}, {Qt::NoPen, "None"}};
    return v;
}

const std::vector<std::pair<ShapeType, const char*>>& shapeNames()
{
    static const std::vector<std::pair<ShapeType, const char*>> v = {
        {ShapeType::Rectangle, "Rectangle"}, {ShapeType::RoundRect, "RoundRect"}, {ShapeType::Ellipse, "Ellipse"}};
    return v;
}

const std::vector<std::pair<TemplateData::Mode, const char*>>& modeNames()
{
    static const std::vector<std::pair<TemplateData::Mode, const char*>> v = {
        {TemplateData::Mode::Host, "host"}, {TemplateData::Mode::Dictionary, "dictionary"}, {TemplateData::Mode::Sql, "sql"}};
    return v;
}

const char* elementOf(ComponentKind k)
{
    switch (k) {
    case ComponentKind::Label: return "label";
    case ComponentKind::DBText: return "dbtext";
    case ComponentKind::DBCalc: return "dbcalc";
    case ComponentKind::Variable: return "variable";
    case ComponentKind::SystemVariable: return "systemvariable";
    case ComponentKind::Line: return "line";
    case ComponentKind::Shape: return "shape";
    case ComponentKind::Image: return "image";
    case ComponentKind::SubReport: return "subreport";
    }
    return "label";
}

// ---- writing

QString num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
QString flag(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
QString colorText(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb) : QString(); }

class Writer
{
public:
    explicit Writer(QXmlStreamWriter& w) : m_w(w) {}

    void layout(const Layout& l)
    {
        m_w.writeStartElement(QStringLiteral("layout"));
        const QString pipe = l.DataPipeline ? l.DataPipeline->Name : l.DataPipelineName;
        m_w.writeAttribute(QStringLiteral("pipeline"), pipe);
        if (!l.Name.isEmpty())
            m_w.writeAttribute(QStringLiteral("name"), l.Name);
        m_w.writeAttribute(QStringLiteral("visible"), flag(l.Visible));
        for (const auto& g : l.Groups()) {
            m_w.writeEmptyElement(QStringLiteral("group"));
            m_w.writeAttribute(QStringLiteral("name"), g->Name);
            m_w.writeAttribute(QStringLiteral("breakField"), g->BreakField());
            m_w.writeAttribute(QStringLiteral("newPage"), flag(g->NewPage));
            m_w.writeAttribute(QStringLiteral("reprintHeader"), flag(g->ReprintHeaderOnNewPage));
            m_w.writeAttribute(QStringLiteral("keepTogether"), flag(g->KeepTogether));
        }
        for (const Band* b : l.AllBands())
            band(l, *b);
        m_w.writeEndElement();
    }

private:
    static int groupIndex(const Layout& l, const Group* g)
    {
        for (size_t i = 0; i < l.Groups().size(); ++i)
            if (l.Groups()[i].get() == g)
                return int(i);
        return -1;
    }

    void band(const Layout& l, const Band& b)
    {
        m_w.writeStartElement(QStringLiteral("band"));
        m_w.writeAttribute(QStringLiteral("type"), nameOf(bandNames(), b.Type()));
        if (b.ParentGroup())
            m_w.writeAttribute(QStringLiteral("group"), QString::number(groupIndex(l, b.ParentGroup())));
        if (!b.Name.isEmpty())
            m_w.writeAttribute(QStringLiteral("name"), b.Name);
        m_w.writeAttribute(QStringLiteral("height"), num(b.Height));
        m_w.writeAttribute(QStringLiteral("visible"), flag(b.Visible));
        m_w.writeAttribute(QStringLiteral("staticHeight"), flag(b.PrintHeightStatic));
        m_w.writeAttribute(QStringLiteral("newPageBefore"), flag(b.NewPageBefore));
        for (const auto& c : b.Components())
            component(l, *c);
        m_w.writeEndElement();
    }

    void component(const Layout& l, const Component& c)
    {
        m_w.writeStartElement(QString::fromLatin1(elementOf(c.Kind())));
        m_w.writeAttribute(QStringLiteral("name"), c.Name);
        m_w.writeAttribute(QStringLiteral("left"), num(c.Left));
        m_w.writeAttribute(QStringLiteral("top"), num(c.Top));
        m_w.writeAttribute(QStringLiteral("width"), num(c.Width));
        m_w.writeAttribute(QStringLiteral("height"), num(c.Height));
        m_w.writeAttribute(QStringLiteral("visible"), flag(c.Visible));
        m_w.writeAttribute(QStringLiteral("tag"), QString::number(c.Tag));
        m_w.writeAttribute(QStringLiteral("alignment"), QString::number(int(c.Alignment)));
        m_w.writeAttribute(QStringLiteral("color"), colorText(c.Color));
        m_w.writeAttribute(QStringLiteral("autoSize"), flag(c.AutoSize));
        m_w.writeAttribute(QStringLiteral("wordWrap"), flag(c.WordWrap));
        m_w.writeAttribute(QStringLiteral("stretch"), flag(c.StretchWithBand));
        auto resetName = [&](const Group* g) { return g ? QString::number(groupIndex(l, g)) : QString(); };
        switch (c.Kind()) {
        case ComponentKind::DBText: {
            const auto& t = static_cast<const DBText&>(c);
            m_w.writeAttribute(QStringLiteral("pipeline"), t.DataPipeline ? t.DataPipeline->Name : t.DataPipelineName);
            m_w.writeAttribute(QStringLiteral("field"), t.DataField);
            m_w.writeAttribute(QStringLiteral("format"), t.DisplayFormat);
            m_w.writeAttribute(QStringLiteral("blankWhenZero"), flag(t.BlankWhenZero));
            break;
        }
        case ComponentKind::DBCalc: {
            const auto& t = static_cast<const DBCalc&>(c);
            m_w.writeAttribute(QStringLiteral("pipeline"), t.DataPipeline ? t.DataPipeline->Name : t.DataPipelineName);
            m_w.writeAttribute(QStringLiteral("field"), t.DataField);
            m_w.writeAttribute(QStringLiteral("calc"), nameOf(calcNames(), t.Type));
            m_w.writeAttribute(QStringLiteral("format"), t.DisplayFormat);
            m_w.writeAttribute(QStringLiteral("resetGroup"), resetName(t.ResetGroup));
            m_w.writeAttribute(QStringLiteral("blankWhenZero"), flag(t.BlankWhenZero));
            break;
        }
        case ComponentKind::Variable: {
            const auto& t = static_cast<const Variable&>(c);
            m_w.writeAttribute(QStringLiteral("dataType"), nameOf(kindNames(), t.DataType));
            m_w.writeAttribute(QStringLiteral("format"), t.DisplayFormat);
            m_w.writeAttribute(QStringLiteral("resetGroup"), resetName(t.ResetGroup));
            break;
        }
        case ComponentKind::SystemVariable: {
            const auto& t = static_cast<const SystemVariable&>(c);
            m_w.writeAttribute(QStringLiteral("varType"), nameOf(sysVarNames(), t.VarType));
            m_w.writeAttribute(QStringLiteral("format"), t.DisplayFormat);
            m_w.writeAttribute(QStringLiteral("prefix"), t.Prefix);
            break;
        }
        case ComponentKind::Line: {
            const auto& t = static_cast<const Line&>(c);
            m_w.writeAttribute(QStringLiteral("position"), nameOf(linePosNames(), t.Position));
            m_w.writeAttribute(QStringLiteral("weight"), num(t.Weight));
            m_w.writeAttribute(QStringLiteral("style"), nameOf(penNames(), t.Style));
            m_w.writeAttribute(QStringLiteral("double"), flag(t.DoubleLine));
            break;
        }
        case ComponentKind::Shape: {
            const auto& t = static_cast<const Shape&>(c);
            m_w.writeAttribute(QStringLiteral("shapeType"), nameOf(shapeNames(), t.Type));
            m_w.writeAttribute(QStringLiteral("penWeight"), num(t.PenWeight));
            m_w.writeAttribute(QStringLiteral("penColor"), colorText(t.PenColor));
            m_w.writeAttribute(QStringLiteral("brushColor"), colorText(t.BrushColor));
            break;
        }
        case ComponentKind::Image: {
            const auto& t = static_cast<const Image&>(c);
            m_w.writeAttribute(QStringLiteral("stretchPicture"), flag(t.Stretch));
            m_w.writeAttribute(QStringLiteral("keepAspect"), flag(t.KeepAspect));
            break;
        }
        case ComponentKind::Label:
        case ComponentKind::SubReport: break;
        }
        const QFont& f = c.Font;
        m_w.writeEmptyElement(QStringLiteral("font"));
        m_w.writeAttribute(QStringLiteral("family"), f.family());
        m_w.writeAttribute(QStringLiteral("size"), num(f.pointSizeF()));
        m_w.writeAttribute(QStringLiteral("bold"), flag(f.bold()));
        m_w.writeAttribute(QStringLiteral("italic"), flag(f.italic()));
        m_w.writeAttribute(QStringLiteral("underline"), flag(f.underline()));
        m_w.writeAttribute(QStringLiteral("strikeOut"), flag(f.strikeOut()));
        if (c.Kind() == ComponentKind::Label)
            m_w.writeTextElement(QStringLiteral("caption"), static_cast<const Label&>(c).Caption);
        if (c.Kind() == ComponentKind::Image) {
            const auto& img = static_cast<const Image&>(c);
            QByteArray png;
            if (!img.Picture.isNull()) {
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                img.Picture.save(&buf, "PNG");
            }
            m_w.writeTextElement(QStringLiteral("picture"), QString::fromLatin1(png.toBase64()));
        }
        if (c.Kind() == ComponentKind::SubReport)
            layout(static_cast<const SubReport&>(c).Report());
        m_w.writeEndElement();
    }

    QXmlStreamWriter& m_w;
};

// ---- reading

// A band's components are laid out against each other when it prints (a text is cut where
// the next column begins), so the work of a band grows with the square of their number:
// a template is held to sizes no designed report comes near.
constexpr int MaxBandComponents = 500;
constexpr int MaxTemplateComponents = 20000;

class Reader
{
public:
    Reader(QXmlStreamReader& r, const PipelineLookup& lookup) : m_r(r), m_lookup(lookup) {}

    [[noreturn]] void fail(const QString& what) const
    {
        throw TemplateError(QStringLiteral("The report template is damaged (line %1): %2").arg(m_r.lineNumber()).arg(what));
    }

    QString attr(const char* name) const { return m_r.attributes().value(QLatin1String(name)).toString(); }
    bool has(const char* name) const { return m_r.attributes().hasAttribute(QLatin1String(name)); }
    bool boolAttr(const char* name, bool def) const
    {
        if (!has(name))
            return def;
        const QString v = attr(name);
        if (v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("0"))
            return false;
        fail(QStringLiteral("\"%1\" is not 0 or 1").arg(QLatin1String(name)));
    }
    double numAttr(const char* name, double def, double lo = -1e6, double hi = 1e6) const
    {
        if (!has(name))
            return def;
        bool ok = false;
        const double v = attr(name).toDouble(&ok);
        if (!ok || !(v >= lo && v <= hi))
            fail(QStringLiteral("\"%1\" is not a number in range").arg(QLatin1String(name)));
        return v;
    }
    int intAttr(const char* name, int def) const
    {
        if (!has(name))
            return def;
        bool ok = false;
        const int v = attr(name).toInt(&ok);
        if (!ok)
            fail(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(name)));
        return v;
    }
    QColor colorAttr(const char* name, const QColor& def) const
    {
        if (!has(name))
            return def;
        const QString v = attr(name);
        if (v.isEmpty())
            return QColor();
        QColor c = QColor::fromString(v);
        if (!c.isValid())
            fail(QStringLiteral("\"%1\" is not a colour").arg(QLatin1String(name)));
        return c;
    }
    template <class E> E enumAttr(const char* name, const std::vector<std::pair<E, const char*>>& names, E def) const
    {
        if (!has(name))
            return def;
        E out = def;
        if (!valueOf(names, m_r.attributes().value(QLatin1String(name)), out))
            fail(QStringLiteral("\"%1\" has an unknown value").arg(QLatin1String(name)));
        return out;
    }

    Pipeline* pipeline(const QString& name) const { return name.isEmpty() || !m_lookup ? nullptr : m_lookup(name); }

    // At the start element <layout>; reads up to its end.
    void layout(Layout& l, int depth)
    {
        if (depth > 8)
            fail(QStringLiteral("sub-reports nested too deep"));
        l.DataPipelineName = attr("pipeline");
        l.DataPipeline = pipeline(l.DataPipelineName);
        l.Name = attr("name");
        l.Visible = boolAttr("visible", true);
        struct PendingReset { Component* c; int group; };
        std::vector<PendingReset> resets;
        while (m_r.readNextStartElement()) {
            if (m_r.name() == QLatin1String("group")) {
                Group& g = l.AddGroup(attr("name"));
                g.SetBreakField(attr("breakField"));
                g.NewPage = boolAttr("newPage", false);
                g.ReprintHeaderOnNewPage = boolAttr("reprintHeader", false);
                g.KeepTogether = boolAttr("keepTogether", false);
                m_r.skipCurrentElement();
            } else if (m_r.name() == QLatin1String("band")) {
                BandType type = BandType::Detail;
                if (!valueOf(bandNames(), m_r.attributes().value(QLatin1String("type")), type))
                    fail(QStringLiteral("unknown band type"));
                Band* b = nullptr;
                if (type == BandType::GroupHeader || type == BandType::GroupFooter) {
                    const int gi = intAttr("group", -1);
                    if (gi < 0 || gi >= int(l.Groups().size()))
                        fail(QStringLiteral("a group band without its group"));
                    Group& g = *l.Groups()[size_t(gi)];
                    b = type == BandType::GroupHeader ? &g.Header() : &g.Footer();
                } else {
                    if (l.HasBand(type))
                        fail(QStringLiteral("a band given twice"));
                    b = &l.Band(type);
                }
                b->Name = attr("name");
                b->Height = numAttr("height", 5, 0, 1000);
                b->Visible = boolAttr("visible", true);
                b->PrintHeightStatic = boolAttr("staticHeight", false);
                b->NewPageBefore = boolAttr("newPageBefore", false);
                while (m_r.readNextStartElement()) {
                    if (int(b->Components().size()) >= MaxBandComponents)
                        tooLarge(QStringLiteral("more than %1 components in one band").arg(MaxBandComponents));
                    if (++m_components > MaxTemplateComponents)
                        tooLarge(QStringLiteral("more than %1 components").arg(MaxTemplateComponents));
                    component(*b, resets, depth);
                }
            } else {
                m_r.skipCurrentElement();   // elements of a later minor revision
            }
        }
        for (const PendingReset& p : resets) {
            if (p.group < 0)
                continue;
            if (p.group >= int(l.Groups().size()))
                fail(QStringLiteral("a calculation resets with a missing group"));
            Group* g = l.Groups()[size_t(p.group)].get();
            if (auto* calc = dynamic_cast<DBCalc*>(p.c))
                calc->ResetGroup = g;
            else if (auto* var = dynamic_cast<Variable*>(p.c))
                var->ResetGroup = g;
        }
    }

private:
    template <class T> T& make(Band& b) { return b.Add<T>(attr("name")); }

    template <class Resets> void component(Band& b, Resets& resets, int depth)
    {
        const QStringView el = m_r.name();
        Component* c = nullptr;
        auto resetOf = [&]() { return has("resetGroup") && !attr("resetGroup").isEmpty() ? intAttr("resetGroup", -1) : -1; };
        if (el == QLatin1String("label")) {
            c = &make<Label>(b);
        } else if (el == QLatin1String("dbtext")) {
            auto& t = make<DBText>(b);
            t.DataPipelineName = attr("pipeline");
            t.DataPipeline = pipeline(t.DataPipelineName);
            t.DataField = attr("field");
            t.DisplayFormat = attr("format");
            t.BlankWhenZero = boolAttr("blankWhenZero", false);
            c = &t;
        } else if (el == QLatin1String("dbcalc")) {
            auto& t = make<DBCalc>(b);
            t.DataPipelineName = attr("pipeline");
            t.DataPipeline = pipeline(t.DataPipelineName);
            t.DataField = attr("field");
            t.Type = enumAttr("calc", calcNames(), CalcType::Sum);
            t.DisplayFormat = attr("format");
            t.BlankWhenZero = boolAttr("blankWhenZero", false);
            resets.push_back({&t, resetOf()});
            c = &t;
        } else if (el == QLatin1String("variable")) {
            auto& t = make<Variable>(b);
            t.DataType = enumAttr("dataType", kindNames(), ValueKind::Number);
            t.DisplayFormat = attr("format");
            resets.push_back({&t, resetOf()});
            c = &t;
        } else if (el == QLatin1String("systemvariable")) {
            auto& t = make<SystemVariable>(b);
            t.VarType = enumAttr("varType", sysVarNames(), SystemVarType::PageNo);
            t.DisplayFormat = attr("format");
            t.Prefix = attr("prefix");
            c = &t;
        } else if (el == QLatin1String("line")) {
            auto& t = make<Line>(b);
            t.Position = enumAttr("position", linePosNames(), LinePosition::Top);
            t.Weight = numAttr("weight", 0.75, 0, 100);
            t.Style = enumAttr("style", penNames(), Qt::SolidLine);
            t.DoubleLine = boolAttr("double", false);
            c = &t;
        } else if (el == QLatin1String("shape")) {
            auto& t = make<Shape>(b);
            t.Type = enumAttr("shapeType", shapeNames(), ShapeType::Rectangle);
            t.PenWeight = numAttr("penWeight", 0.75, 0, 100);
            t.PenColor = colorAttr("penColor", Qt::black);
            t.BrushColor = colorAttr("brushColor", QColor());
            c = &t;
        } else if (el == QLatin1String("image")) {
            auto& t = make<Image>(b);
            t.Stretch = boolAttr("stretchPicture", true);
            t.KeepAspect = boolAttr("keepAspect", true);
            c = &t;
        } else if (el == QLatin1String("subreport")) {
            c = &make<SubReport>(b);
        } else {
            m_r.skipCurrentElement();
            return;
        }
        c->Left = numAttr("left", 0);
        c->Top = numAttr("top", 0);
        c->Width = numAttr("width", 30, 0, 1e4);
        c->Height = numAttr("height", 4.5, 0, 1e4);
        c->Visible = boolAttr("visible", true);
        c->Tag = intAttr("tag", 0);
        c->Alignment = Qt::Alignment(intAttr("alignment", int(Qt::AlignLeft | Qt::AlignVCenter)));
        c->Color = colorAttr("color", Qt::black);
        c->AutoSize = boolAttr("autoSize", false);
        c->WordWrap = boolAttr("wordWrap", false);
        c->StretchWithBand = boolAttr("stretch", false);
        while (m_r.readNextStartElement()) {
            const QStringView child = m_r.name();
            if (child == QLatin1String("font")) {
                QFont f = Component::DefaultFont();
                f.setFamily(attr("family"));
                f.setPointSizeF(numAttr("size", 10, 1, 500));
                f.setBold(boolAttr("bold", false));
                f.setItalic(boolAttr("italic", false));
                f.setUnderline(boolAttr("underline", false));
                f.setStrikeOut(boolAttr("strikeOut", false));
                c->Font = f;
                m_r.skipCurrentElement();
            } else if (child == QLatin1String("caption") && c->Kind() == ComponentKind::Label) {
                static_cast<Label*>(c)->Caption = m_r.readElementText();
            } else if (child == QLatin1String("picture") && c->Kind() == ComponentKind::Image) {
                const QByteArray png = QByteArray::fromBase64(m_r.readElementText().toLatin1());
                QImage img;
                if (!png.isEmpty() && !img.loadFromData(png, "PNG"))
                    fail(QStringLiteral("a picture that is no PNG image"));
                static_cast<Image*>(c)->Picture = img;
            } else if (child == QLatin1String("layout") && c->Kind() == ComponentKind::SubReport) {
                layout(static_cast<SubReport*>(c)->Report(), depth + 1);
            } else {
                m_r.skipCurrentElement();
            }
        }
    }

    [[noreturn]] void tooLarge(const QString& what) const
    {
        throw TemplateError(QStringLiteral("The report template cannot be used: it holds %1, and a report holds at "
                                           "most that many.").arg(what));
    }

    QXmlStreamReader& m_r;
    const PipelineLookup& m_lookup;
    int m_components = 0;
};

void readData(QXmlStreamReader& r, Reader& rd, TemplateData& d)
{
    d = TemplateData();
    d.DataMode = rd.enumAttr("mode", modeNames(), TemplateData::Mode::Host);
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("sql")) {
            d.Sql = r.readElementText();
        } else if (r.name() == QLatin1String("table")) {
            d.Tables.push_back({rd.attr("name"), rd.attr("alias")});
            r.skipCurrentElement();
        } else if (r.name() == QLatin1String("field")) {
            d.Fields.push_back({rd.attr("table"), rd.attr("name")});
            r.skipCurrentElement();
        } else if (r.name() == QLatin1String("join")) {
            d.Joins.push_back({rd.attr("table1"), rd.attr("table2"), rd.attr("type"), rd.attr("fields1"),
                               rd.attr("operators"), rd.attr("fields2")});
            r.skipCurrentElement();
        } else {
            r.skipCurrentElement();
        }
    }
}

} // namespace

QByteArray SaveTemplate(const Report& report, const TemplateData& data)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("format"), QString::fromLatin1(kFormat));
    w.writeAttribute(QStringLiteral("version"), QString::number(kTemplateVersion));
    w.writeAttribute(QStringLiteral("name"), report.Name);
    w.writeAttribute(QStringLiteral("twoPass"), flag(report.TwoPass));
    w.writeAttribute(QStringLiteral("documentName"), report.DocumentName);
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("paper"), report.Page.PaperName);
    w.writeAttribute(QStringLiteral("orientation"),
                     report.Page.PaperOrientation == Orientation::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("top"), num(report.Page.MarginTop));
    w.writeAttribute(QStringLiteral("bottom"), num(report.Page.MarginBottom));
    w.writeAttribute(QStringLiteral("left"), num(report.Page.MarginLeft));
    w.writeAttribute(QStringLiteral("right"), num(report.Page.MarginRight));
    w.writeStartElement(QStringLiteral("data"));
    w.writeAttribute(QStringLiteral("mode"), nameOf(modeNames(), data.DataMode));
    w.writeTextElement(QStringLiteral("sql"), data.Sql);
    for (const auto& t : data.Tables) {
        w.writeEmptyElement(QStringLiteral("table"));
        w.writeAttribute(QStringLiteral("name"), t.Name);
        w.writeAttribute(QStringLiteral("alias"), t.Alias);
    }
    for (const auto& f : data.Fields) {
        w.writeEmptyElement(QStringLiteral("field"));
        w.writeAttribute(QStringLiteral("table"), f.Table);
        w.writeAttribute(QStringLiteral("name"), f.Name);
    }
    for (const auto& j : data.Joins) {
        w.writeEmptyElement(QStringLiteral("join"));
        w.writeAttribute(QStringLiteral("table1"), j.Table1);
        w.writeAttribute(QStringLiteral("table2"), j.Table2);
        w.writeAttribute(QStringLiteral("type"), j.Type);
        w.writeAttribute(QStringLiteral("fields1"), j.Fields1);
        w.writeAttribute(QStringLiteral("operators"), j.Operators);
        w.writeAttribute(QStringLiteral("fields2"), j.Fields2);
    }
    w.writeEndElement();
    Writer(w).layout(report);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

void LoadTemplate(const QByteArray& xml, Report& report, TemplateData* data, const PipelineLookup& lookup)
{
    // Read into a scratch report first, so a damaged template leaves the target as it was.
    Report scratch;
    TemplateData scratchData;
    QXmlStreamReader r(xml);
    Reader rd(r, lookup);
    if (!r.readNextStartElement() || r.name() != QLatin1String("report")
        || rd.attr("format") != QLatin1String(kFormat))
        throw TemplateError(QStringLiteral("The file is not a Tesvarin report template."));
    const int version = rd.intAttr("version", 0);
    if (version < 1 || version > kTemplateVersion)
        throw TemplateError(QStringLiteral("The report template was written by a newer version of the program (format %1).").arg(version));
    scratch.Name = rd.attr("name");
    scratch.TwoPass = rd.boolAttr("twoPass", false);
    scratch.DocumentName = rd.attr("documentName");
    bool sawLayout = false;
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("page")) {
            scratch.Page.PaperName = rd.attr("paper").isEmpty() ? QStringLiteral("Letter") : rd.attr("paper");
            scratch.Page.PaperOrientation =
                rd.attr("orientation") == QLatin1String("landscape") ? Orientation::Landscape : Orientation::Portrait;
            scratch.Page.MarginTop = rd.numAttr("top", 6.35, 0, 200);
            scratch.Page.MarginBottom = rd.numAttr("bottom", 6.35, 0, 200);
            scratch.Page.MarginLeft = rd.numAttr("left", 6.35, 0, 200);
            scratch.Page.MarginRight = rd.numAttr("right", 6.35, 0, 200);
            r.skipCurrentElement();
        } else if (r.name() == QLatin1String("data")) {
            readData(r, rd, scratchData);
        } else if (r.name() == QLatin1String("layout")) {
            if (sawLayout)
                rd.fail(QStringLiteral("two layouts"));
            sawLayout = true;
            rd.layout(scratch, 0);
        } else {
            r.skipCurrentElement();
        }
    }
    if (r.hasError())
        throw TemplateError(QStringLiteral("The report template is damaged (line %1): %2").arg(r.lineNumber()).arg(r.errorString()));
    if (!sawLayout)
        throw TemplateError(QStringLiteral("The report template holds no layout."));

    // Move the scratch layout into the target: the template again, now with the real report
    // (reading twice keeps the component objects owned where they belong).
    ClearLayout(report);
    report.Name = scratch.Name;
    report.TwoPass = scratch.TwoPass;
    report.DocumentName = scratch.DocumentName;
    report.Page = scratch.Page;
    QXmlStreamReader r2(xml);
    Reader rd2(r2, lookup);
    r2.readNextStartElement();
    while (r2.readNextStartElement()) {
        if (r2.name() == QLatin1String("layout"))
            rd2.layout(report, 0);
        else
            r2.skipCurrentElement();
    }
    if (data)
        *data = scratchData;
}

} // namespace rep
