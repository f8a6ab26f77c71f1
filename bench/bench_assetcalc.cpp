// The report-side calculator over a 10,000-asset company: one calculator positioned
// on every asset in turn, reading one book's period deduction and ending accumulated
// depreciation. 5% of the assets are disposed in the report year, so their month
// split recalculates them through the data module (the keyed tax tables stay open
// for the whole walk). Target: under 0.5 s.
#include "BenchCompany.h"
#include "BenchMain.h"
#include "app/uAppProps.h"
#include "engine/AssetCalc.h"
#include "platform/data/Database.h"
#include "store/uAppData.h"
#include "store/uAppState.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using Company = BenchCompany;
constexpr int Assets = BenchCompany::Assets;

Company& company() { return BenchCompany::Instance(); }

void walk(benchmark::State& state)
{
    Company& c = company();
    double sum = 0;
    for (auto _ : state) {
        TAssetCalc calc;
        calc.SetDatabaseName("CompanyDB");
        calc.SetReportYear(2021);
        calc.SetReportMonth(6);
        calc.SetBookType(0);
        for (const QString& id : c.ids) {
            calc.SetAssetID(id);
            sum += calc.PeriodDeduction().ToDouble() + calc.End179().ToDouble();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["assets"] = Assets;
    state.counters["recalculated"] = c.disposed;
}

// Most of the calculator's figures, every book, a spread of months, over every eleventh
// asset: the checksum counter shows at a glance whether a change moved any figure.
void figures(benchmark::State& state)
{
    Company& c = company();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int book = 0; book < 6; ++book)
            for (int month : {1, 6, 12}) {
                TAssetCalc calc;
                calc.SetDatabaseName("CompanyDB");
                calc.SetReportYear(2021);
                calc.SetReportMonth(month);
                calc.SetBookType(book);
                for (int i = 0; i < c.ids.size(); i += 11) {
                    calc.SetAssetID(c.ids[i]);
                    const double figures[] = {
                        calc.PeriodDeduction().ToDouble(), calc.AnnualDeduction().ToDouble(), calc.End179().ToDouble(),
                        calc.Beg179().ToDouble(),          calc.BeginAccumulated().ToDouble(),
                        calc.Accumulated().ToDouble(),     calc.GetDed().ToDouble(),
                        calc.Cur179().ToDouble(),          calc.YTD().ToDouble(),
                        calc.Cost().ToDouble(),            calc.Basis().ToDouble(),
                        calc.RealBasis().ToDouble(),       calc.Sec179bonus().ToDouble(),
                        calc.vBonus().ToDouble(),          calc.SalesPrice().ToDouble(),
                        calc.Rate(),                       calc.Life(),
                        double(calc.EndOfLifeYear()),      double(calc.PrintAble()),
                        double(calc.AssetInService(QDate())), double(calc.IsMACRS())};
                    double k = 1;
                    for (double f : figures)
                        sum += f * (k += 0.001);
                }
            }
    }
    state.counters["checksum"] = benchmark::Counter(sum);
}

} // namespace

BENCHMARK(figures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(walk)->Unit(benchmark::kMillisecond)->Iterations(3);

TESVARIN_BENCHMARK_MAIN()
