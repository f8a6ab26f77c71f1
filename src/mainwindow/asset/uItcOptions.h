#pragma once
// The investment-credit options the asset record, the quick-add window and the templates
// offer: one list for each service-date period.
#include <QDate>
#include <QString>

#include <utility>
#include <vector>

class TDBComboBox;

struct TItcPeriod
{
    std::vector<std::pair<QString, QString>> items;   // caption, code
    const char* keys;                                 // the keys the list takes
};

// The period of a service date: 0 up to 1982 (and no date), 1 up to 1985, 2 up to June
// 1987, 3 after.
int ItcPeriodOf(const QDate& serv);
const TItcPeriod& ItcPeriod(int period);
// The period's options in the combo, its drop-down list wide enough for the longest.
void SetItcOptions(TDBComboBox* combo, int period);
