#include "ReportTypes.h"

namespace rep {

QSizeF PageSetup::PaperSize() const
{
    QSizeF s(215.9, 279.4);
    if (PaperName.compare(QLatin1String("Legal"), Qt::CaseInsensitive) == 0)
        s = QSizeF(215.9, 355.6);
    else if (PaperName.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        s = QSizeF(210.0, 297.0);
    return PaperOrientation == Orientation::Landscape ? s.transposed() : s;
}

QString BandTypeName(BandType t)
{
    switch (t) {
    case BandType::Title: return QStringLiteral("Title");
    case BandType::PageHeader: return QStringLiteral("PageHeader");
    case BandType::GroupHeader: return QStringLiteral("GroupHeader");
    case BandType::Detail: return QStringLiteral("Detail");
    case BandType::GroupFooter: return QStringLiteral("GroupFooter");
    case BandType::PageFooter: return QStringLiteral("PageFooter");
    case BandType::Summary: return QStringLiteral("Summary");
    }
    return {};
}

} // namespace rep
