#pragma once
// Printable components of a band. Geometry in millimetres relative to the band's top left.
//
// Events (std::function members; assign, detach, re-attach freely):
//   OnPrint(Component&)                        before the component prints (set Visible, Font ...)
//   OnGetText(Component&, QString& text)       labels, data texts and variables: last word on the text
//   Variable::OnCalc(Variable&, QVariant& v)   once per detail row of its layout (v keeps its value)
// Tag 1 and 2 mark label and data components whose font size the modules set at run time
// (see ApplyTagFontSizes in Report.h).
#include "ReportTypes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace rep {

class Band;
class Group;
class Layout;
class Pipeline;

enum class ComponentKind { Label, DBText, DBCalc, Variable, SystemVariable, Line, Shape, Image, SubReport };

class Component
{
public:
    explicit Component(ComponentKind kind) : m_kind(kind) {}
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    ComponentKind Kind() const { return m_kind; }
    Band* ParentBand() const { return m_band; }

    QString Name;
    double Left = 0, Top = 0, Width = 30, Height = 4.5;   // mm
    bool Visible = true;
    int Tag = 0;
    QFont Font = DefaultFont();   // point size in points (pointSizeF)
    QColor Color = Qt::black;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool AutoSize = false;     // width follows the text (left/right/centre kept by Alignment)
    bool WordWrap = false;     // text wraps inside Width; the band stretches to hold it
    bool StretchWithBand = false;

    std::function<void(Component&)> OnPrint;
    std::function<void(Component&, QString& text)> OnGetText;

    static QFont DefaultFont();   // Arial-like sans, 10 pt

private:
    friend class Band;
    ComponentKind m_kind;
    Band* m_band = nullptr;
};

// Fixed text.
class Label : public Component
{
public:
    Label() : Component(ComponentKind::Label) {}
    QString Caption;
};

// A field of a pipeline's current row. Numbers print with DisplayFormat (a number
// picture such as "#,#.00"), dates with a date picture ("mm/dd/yyyy"; default "m/d/yyyy").
class DBText : public Component
{
public:
    DBText() : Component(ComponentKind::DBText) {}
    Pipeline* DataPipeline = nullptr;   // null: the layout's pipeline
    QString DataPipelineName;   // ---- designer: the pipeline a template names (null pointer: not found or the layout's)
    QString DataField;
    QString DisplayFormat;
    bool BlankWhenZero = false;
};

enum class CalcType { Sum, Count, Average, Minimum, Maximum };

// A running calculation over a field of the layout's rows; reset when ResetGroup's
// header starts (null: never, a summary total). A DBCalc placed in a group footer
// resets with that group unless ResetGroup says otherwise.
class DBCalc : public Component
{
public:
    DBCalc() : Component(ComponentKind::DBCalc) {}
    Pipeline* DataPipeline = nullptr;
    QString DataPipelineName;   // ---- designer: the pipeline a template names (null pointer: not found or the layout's)
    QString DataField;
    CalcType Type = CalcType::Sum;
    QString DisplayFormat;
    Group* ResetGroup = nullptr;
    bool BlankWhenZero = false;
    double Value() const;   // current value

private:
    friend class Renderer;
    double m_sum = 0, m_min = 0, m_max = 0;
    qint64 m_count = 0;
};

// A computed value: OnCalc runs once per detail row of the layout it belongs to.
class Variable : public Component
{
public:
    Variable() : Component(ComponentKind::Variable) {}
    ValueKind DataType = ValueKind::Number;
    QString DisplayFormat;
    Group* ResetGroup = nullptr;
    QVariant Value;
    std::function<void(Variable&, QVariant& value)> OnCalc;
};

// Page numbers and print dates; PageCount texts are right in single-pass layouts too
// (they are filled in when the document is complete).
enum class SystemVarType { PageNo, PageCount, PageNoDesc /* "Page 1 of 3" */, PageSetDesc /* "1 of 3" */, PrintDate, PrintDateTime, Time };
class SystemVariable : public Component
{
public:
    SystemVariable() : Component(ComponentKind::SystemVariable) {}
    SystemVarType VarType = SystemVarType::PageNo;
    QString DisplayFormat;   // for dates: "mm/dd/yyyy"
    QString Prefix;          // e.g. "Page: " or "Report Created: "
};

enum class LinePosition { Top, Bottom, Left, Right };
class Line : public Component
{
public:
    Line() : Component(ComponentKind::Line) { Height = 1; }
    LinePosition Position = LinePosition::Top;
    double Weight = 0.75;   // points
    Qt::PenStyle Style = Qt::SolidLine;
    bool DoubleLine = false;
};

enum class ShapeType { Rectangle, RoundRect, Ellipse };
class Shape : public Component
{
public:
    Shape() : Component(ComponentKind::Shape) {}
    ShapeType Type = ShapeType::Rectangle;
    double PenWeight = 0.75;   // points; 0: no outline
    QColor PenColor = Qt::black;
    QColor BrushColor;         // invalid: not filled
};

class Image : public Component
{
public:
    Image() : Component(ComponentKind::Image) {}
    QImage Picture;
    bool Stretch = true;
    bool KeepAspect = true;
};

// A layout printed inside a band: it walks its own pipeline and flows over pages;
// the main report's page header and footer frame it. Its Top is where it starts in the band.
class SubReport : public Component
{
public:
    SubReport();
    ~SubReport() override;
    Layout& Report() { return *m_layout; }
    const Layout& Report() const { return *m_layout; }

private:
    std::unique_ptr<Layout> m_layout;
};

} // namespace rep
