#pragma once
// Rows and a yearly runner for the calculator tests: an asset and a company row
// kept in maps, a rate table from IRS Publication 946, and a loop that carries
// the accumulated depreciation from year to year as the per-book calculation does.

#include "engine/uCalcCore.h"
#include "engine/uCalcMethods.h"

#include <QDate>
#include <QMap>
#include <map>
#include <tuple>
#include <vector>

class MapRow : public ICalcRow
{
public:
    QVariant Get(const QString& column) const override { return values.value(column.toUpper()); }
    void Set(const QString& column, const QVariant& value) override { values[column.toUpper()] = value; }
    QMap<QString, QVariant> values;
};

// Published percentage-table cells (Pub 946, Appendix A), keyed like the tax tables.
class Pub946Rates : public IRateLookup
{
public:
    Pub946Rates();
    bool FindRate(int TableNo, int Recovery, int NYear, double& RatePercent) const override;
    std::vector<double> Column(int TableNo, int Recovery) const;

private:
    std::map<std::tuple<int, int, int>, double> cells;
    void Add(int table, int recovery, std::initializer_list<double> rates);
};

struct AssetCase
{
    QString method = QStringLiteral("200DB");
    QString conv = QStringLiteral("HY");
    double life = 5;
    QDate serv;
    double basis = 10000;
    QString taxClass = QStringLiteral("05M");
    QString listProp = QStringLiteral("N");
    double bus = 100;
    QDate disp;
    int fyEndMonth = 12;       // company fiscal year end month (last day of it)
    bool tables = false;
    int book = 1;
    double salvage = 0;
};

class CalcFixture
{
public:
    MapRow asset, client;
    explicit CalcFixture(const AssetCase& a);
    ~CalcFixture();
    // Fiscal year of the service date (a fiscal year is numbered by the calendar year it starts in).
    int FiscalYearOf(const QDate& d) const;
    // Runs years first..last; table rates (when given) are looked up by table number,
    // recovery key and year of recovery. Returns each year's deduction.
    std::vector<double> Run(int first, int last, const IRateLookup* rates = nullptr);
    AssetCase assetCase;

    // Company calculation years as the driver keeps them: both at Start before
    // the first run; after each year CALCYR1 moves to CALCYR2 when the year is later.
    void SetCalcYears(int Y1, int Y2);
    // One year of the per-book calculation as the driver calls it: the table
    // rate looked up (when rates are given) and the calculation years advanced.
    void CalcBookYear(int Year, const IRateLookup* rates = nullptr, bool advance = true);
    // The current book's stored column (prefix + suffix, e.g. "DED1_").
    double Book(const char* prefix) const;
    void SetBook(const char* prefix, const QVariant& value);
};
