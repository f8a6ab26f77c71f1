/*
 * Maps a service date to one of four periods and fills a combo with that period's credit options.
 * SetItcOptions sets the items only; the period's keys have to be applied separately.
 */
#include "mainwindow/asset/uItcOptions.h"

#include "platform/widgets/DBEditors.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

int ItcPeriodOf(const QDate& serv)
{
    // A missing date counts as year 0 and so falls into period 0.
    const int y = serv.isValid() ? serv.year() : 0, m = serv.isValid() ? serv.month() : 0;
    if (y <= 1982)
        return 0;
    if (y <= 1985)
        return 1;
    // June 30, 1987 still gives 2, and July 1, 1987 gives 3.
    if (y == 1986 || (y == 1987 && m <= 6))
        return 2;
    return 3;
}

const TItcPeriod& ItcPeriod(int period)
{
    static const TItcPeriod periods[4] = {
        {{{"Take credit", "C"}, {"Do not take credit", "N"}, {"Other (manually enter credit)", "O"}}, "DOT"},
        {{{"Take credit with 50% basis adjustment", "H"},
          {"Do not take credit", "N"},
          {"Take credit with elected 2% reduction", "E"},
          {"Other (manually enter with adjusted basis)", "O"}},
         "DOT"},
        {{{"Credit generally repealed (no credit)", "N"},
          {"Transition property with 100% adjusted basis", "F"},
          {"Other (manually enter with adjusted basis)", "O"}},
         "COT"},
        {{{"Credit generally repealed (no credit)", "N"},
          {"Transition property (100% adj basis/reduce credit 35%/87 pro-rated)", "T"},
          {"Other (manually enter with adjusted basis)", "O"}},
         "COT"},
    };
    // An index outside 0 to 3 gives the nearest period. The table is static, so the reference
    // stays valid.
    return periods[std::clamp(period, 0, 3)];
}

void SetItcOptions(TDBComboBox* combo, int period)
{
    const TItcPeriod& p = ItcPeriod(period);
    combo->SetCodes(p.items);
    const QFontMetrics fm(combo->font());
    int widest = 0;
    for (const auto& item : p.items)
        widest = std::max(widest, fm.horizontalAdvance(item.first));
    // Leaves room for a scroll bar beside the longest caption.
    combo->view()->setMinimumWidth(widest + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
}
