#include "Components.h"
#include "Report.h"

namespace rep {

Component::~Component() = default;

QFont Component::DefaultFont()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(10);
    return f;
}

double DBCalc::Value() const
{
    switch (Type) {
    case CalcType::Sum: return m_sum;
    case CalcType::Count: return double(m_count);
    case CalcType::Average: return m_count ? m_sum / double(m_count) : 0.0;
    case CalcType::Minimum: return m_min;
    case CalcType::Maximum: return m_max;
    }
    return 0;
}

SubReport::SubReport() : Component(ComponentKind::SubReport), m_layout(std::make_unique<Layout>())
{
    Height = 5;
}

SubReport::~SubReport() = default;

} // namespace rep
