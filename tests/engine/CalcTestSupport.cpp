/*
 * Feeds the calculator from in-memory rows and a map of percentage rates. The calculator finds the
 * rows through the global pointers CalcAssetRow and CalcClientRow, and the fixture constructor
 * fills the rows, sets those pointers and resets the shared context and flags. Run calls the
 * method functions directly and carries the accumulated amount itself, while CalcBookYear goes
 * through CalcBook, which writes its results into the asset row for Book to read. Both set the
 * pointers and the book again on entry, because another fixture may have taken them over.
 */
#include "CalcTestSupport.h"

#include "engine/uCalcBook.h"
#include "engine/uOzraConst.h"

#include <cmath>

// Cells hold percentages, not fractions, under table, key and year of recovery. The key is the
// recovery life for personal property and the month placed in service for tables 6 and 36.
Pub946Rates::Pub946Rates()
{
    // Table A-1, half-year convention (200% DB for 3-10 years, 150% DB for 15 and 20).
    Add(1, 3, {33.33, 44.45, 14.81, 7.41});
    // Under the half-year convention a life of n years needs n + 1 rates; these six add up to 100.
    Add(1, 5, {20.00, 32.00, 19.20, 11.52, 11.52, 5.76});
    Add(1, 7, {14.29, 24.49, 17.49, 12.49, 8.93, 8.92, 8.93, 4.46});
    Add(1, 10, {10.00, 18.00, 14.40, 11.52, 9.22, 7.37, 6.55, 6.55, 6.56, 6.55, 3.28});
    Add(1, 15, {5.00, 9.50, 8.55, 7.70, 6.93, 6.23, 5.90, 5.90, 5.91, 5.90, 5.91, 5.90, 5.91, 5.90, 5.91, 2.95});
    // Table A-14, 150% declining balance, half-year convention.
    Add(14, 15, {5.00, 9.50, 8.55, 7.70, 6.93, 6.23, 5.90, 5.90, 5.91, 5.90, 5.91, 5.90, 5.91, 5.90, 5.91, 2.95});
    // Tables, mid-quarter convention, placed in service in quarters 1 to 4.
    Add(2, 5, {35.00, 26.00, 15.60, 11.01, 11.01, 1.38});
    Add(2, 7, {25.00, 21.43, 15.31, 10.93, 8.75, 8.74, 8.75, 1.09});
    Add(3, 5, {25.00, 30.00, 18.00, 11.37, 11.37, 4.26});
    Add(3, 7, {17.85, 23.47, 16.76, 11.97, 8.87, 8.87, 8.87, 3.34});
    Add(4, 5, {15.00, 34.00, 20.40, 12.24, 11.30, 7.06});
    Add(4, 7, {10.71, 25.51, 18.22, 13.02, 9.30, 8.85, 8.86, 5.53});
    Add(5, 5, {5.00, 38.00, 22.80, 13.68, 10.94, 9.58});
    Add(5, 7, {3.57, 27.55, 19.68, 14.06, 10.04, 8.73, 8.73, 7.64});
    // Table A-6, residential rental property, 27.5 years, mid-month, by month placed in service.
    const double a6First[12] = {3.485, 3.182, 2.879, 2.576, 2.273, 1.970, 1.667, 1.364, 1.061, 0.758, 0.455, 0.152};
    const double a6Last28[12] = {1.970, 2.273, 2.576, 2.879, 3.182, 3.485, 3.636, 3.636, 3.636, 3.636, 3.636, 3.636};
    const double a6Last29[12] = {0, 0, 0, 0, 0, 0, 0.152, 0.455, 0.758, 1.061, 1.364, 1.667};
    for (int m = 1; m <= 12; ++m) {
        cells[{6, m, 1}] = a6First[m - 1];
        for (int y = 2; y <= 9; ++y)
            cells[{6, m, y}] = 3.636;
        for (int y = 10; y <= 27; ++y) {
            // From year 10 the rate alternates so that rounding evens out: months 1 to 6 take
            // 3.637 in even years, months 7 to 12 in odd ones. Month 1 then adds up to 3.485 + 8 x
            // 3.636 + 9 x 3.637 + 9 x 3.636 + 1.970 = 100.
            const bool even = y % 2 == 0;
            cells[{6, m, y}] = (m <= 6) == even ? 3.637 : 3.636;
        }
        cells[{6, m, 28}] = a6Last28[m - 1];
        // A zero is left out rather than stored, so FindRate reports no year 29 for months 1 to 6.
        if (a6Last29[m - 1] > 0)
            cells[{6, m, 29}] = a6Last29[m - 1];
    }
    // Table A-7a, nonresidential real property, 39 years, mid-month.
    for (int m = 1; m <= 12; ++m) {
        // Falls from 2.461 for month 1 to 0.107 for month 12, and year 40 mirrors it, so the first
        // and last year together give 2.568 for any month.
        cells[{36, m, 1}] = 2.461 - 0.214 * (m - 1);
        for (int y = 2; y <= 39; ++y)
            cells[{36, m, y}] = 2.564;
        cells[{36, m, 40}] = 0.107 + 0.214 * (m - 1);
    }
}

void Pub946Rates::Add(int table, int recovery, std::initializer_list<double> rates)
{
    int y = 1;
    for (double r : rates)
        cells[{table, recovery, y++}] = r;
}

bool Pub946Rates::FindRate(int TableNo, int Recovery, int NYear, double& RatePercent) const
{
    const auto it = cells.find({TableNo, Recovery, NYear});
    if (it == cells.end())
        return false;
    // RatePercent is written only on success; a caller's old value survives a missing cell.
    RatePercent = it->second;
    return true;
}

std::vector<double> Pub946Rates::Column(int TableNo, int Recovery) const
{
    std::vector<double> out;
    double r;
    // Stops at the first missing year, so an unknown table or key gives an empty list.
    for (int y = 1; FindRate(TableNo, Recovery, y, r); ++y)
        out.push_back(r);
    return out;
}

CalcFixture::CalcFixture(const AssetCase& a) : assetCase(a)
{
    const QString sfx = BookSuffix(a.book).toUpper();
    asset.Set(QStringLiteral("ASSET_ID"), QStringLiteral("A1"));
    asset.Set(QStringLiteral("SERV_DATE"), a.serv);
    asset.Set(QStringLiteral("DISP_DATE"), a.disp.isValid() ? QVariant(a.disp) : QVariant());
    asset.Set(QStringLiteral("TAX_CLASS"), a.taxClass);
    asset.Set(QStringLiteral("LIST_PROP"), a.listProp);
    asset.Set(QStringLiteral("TABLES"), a.tables ? 1 : 0);
    asset.Set(QStringLiteral("FISCALYR"), FiscalYearOf(a.serv));
    asset.Set(QStringLiteral("SALV_VAL"), a.salvage);
    asset.Set(QStringLiteral("METHOD_") + sfx, a.method);
    asset.Set(QStringLiteral("CONVID_") + sfx, a.conv);
    asset.Set(QStringLiteral("LIFE_") + sfx, a.life);
    asset.Set(QStringLiteral("BUS_") + sfx, a.bus);
    asset.Set(QStringLiteral("INV_") + sfx, 0);
    asset.Set(QStringLiteral("BASIS_") + sfx, a.basis);
    asset.Set(QStringLiteral("ACCUM_") + sfx, 0);
    asset.Set(QStringLiteral("PRIOR_") + sfx, 0);
    // The day comes from the month's length: month 6 gives 30 June, and the year then starts on 1
    // July.
    const QDate fyEnd(2000, a.fyEndMonth, QDate(2000, a.fyEndMonth, 1).daysInMonth());
    client.Set(QStringLiteral("FYR_END"), fyEnd);
    client.Set(QStringLiteral("FYR_START"), fyEnd.addDays(1));
    client.Set(QStringLiteral("RANGE"), 0);
    client.Set(QStringLiteral("RANGE2"), 0);
    CalcAssetRow = &asset;
    CalcClientRow = &client;
    CurrentBook = a.book;
    // A test that needs its own context or run flags must set them after this constructor, which
    // wipes them.
    CalcContext = TCalcContext{};
    CalcRunFlags = TCalcRunFlags{};
    FiscalMonthShift = false;
}

CalcFixture::~CalcFixture()
{
    CalcAssetRow = nullptr;
    CalcClientRow = nullptr;
}

int CalcFixture::FiscalYearOf(const QDate& d) const
{
    if (assetCase.fyEndMonth == 12)
        return d.year();
    // With a June year end, 15 August 2020 and 15 May 2021 both belong to 2020. December is
    // handled above because no month is greater than 12 and this line would give the year before.
    return d.month() > assetCase.fyEndMonth ? d.year() : d.year() - 1;
}

std::vector<double> CalcFixture::Run(int first, int last, const IRateLookup* rates)
{
    CalcAssetRow = &asset;
    CalcClientRow = &client;
    CurrentBook = assetCase.book;
    std::vector<double> out;
    const QString accumCol = QStringLiteral("ACCUM_") + BookSuffix(assetCase.book).toUpper();
    for (int year = first; year <= last; ++year) {
        CalcRunFlags.Cy = year;
        const int M = FillCalcContext(year, false);
        double d = 0;
        if (M != NoCalculation) {
            const int table = MethodTableNumber(M);
            if (table > 0 && rates) {
                // Percentage tables of personal property are keyed by life, real property by month.
                const int key = (table == 6 || table == 7 || table == 36)
                                    ? FiscalMonthOf(CalcContext.FyEndMonth, CalcContext.ServMonth)
                                    : static_cast<int>(assetCase.life);
                SetTableRate(*rates, table, key, CalcContext.RecoveryYear);
            }
            d = CalcByMethod(M);
        }
        // A year without calculation still adds its 0, which keeps index i equal to year first +
        // i.
        out.push_back(d);
        // Stored accumulated depreciation leaves out the prior depreciation, as the per-book calculation writes it.
        const double prior = asset.Get(QStringLiteral("PRIOR_") + BookSuffix(assetCase.book).toUpper()).toDouble();
        asset.Set(accumCol, Cents(CalcContext.Accum + d - prior));
    }
    return out;
}

void CalcFixture::SetCalcYears(int Y1, int Y2)
{
    client.Set(QStringLiteral("CALCYR1"), QDate(Y1, 1, 1));
    client.Set(QStringLiteral("CALCYR2"), QDate(Y2, 1, 1));
}

void CalcFixture::CalcBookYear(int Year, const IRateLookup* rates, bool advance)
{
    CalcAssetRow = &asset;
    CalcClientRow = &client;
    CurrentBook = assetCase.book;
    CalcRunFlags.Cy = Year;
    if (rates) {
        // The driver looks the rate up before the per-book calculation, keyed as the tables are.
        const int M = FillCalcContext(Year, false);
        const int table = MethodTableNumber(MethodNumber(CalcContext.MethodCode));
        if (M != NoCalculation && table > 0) {
            const int key = (table == 6 || table == 7 || table == 36)
                                ? FiscalMonthOf(CalcContext.FyEndMonth, CalcContext.ServMonth)
                                : static_cast<int>(CalcContext.Life);
            SetTableRate(*rates, table, key, CalcContext.RecoveryYear);
        }
    }
    CalcBook(Year, false);
    if (advance) {
        // Runs after CalcBook, which must still see the old pair to recognise a new year. From
        // 2020/2020, calculating 2021 gives 2021/2020; calculating 2021 again changes nothing.
        const int Y1 = client.Get(QStringLiteral("CALCYR1")).toDate().year();
        if (Year > Y1)
            SetCalcYears(Year, Y1);
    }
}

double CalcFixture::Book(const char* prefix) const
{
    // A column that was never set reads as 0, so a 0 here does not prove that it was written.
    return asset.Get(QString::fromLatin1(prefix) + BookSuffix(assetCase.book).toUpper()).toDouble();
}

void CalcFixture::SetBook(const char* prefix, const QVariant& value)
{
    asset.Set(QString::fromLatin1(prefix) + BookSuffix(assetCase.book).toUpper(), value);
}
