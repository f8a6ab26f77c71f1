// The report-side calculator over a 10,000-asset company: one calculator positioned
// on every asset in turn, reading one book's period deduction and ending accumulated
// depreciation. 5% of the assets are disposed in the report year, so their month
// split recalculates them through the data module (the keyed tax tables stay open
// for the whole walk). Target: under 1 s.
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

} // namespace

BENCHMARK(walk)->Unit(benchmark::kMillisecond)->Iterations(3);

TESVARIN_BENCHMARK_MAIN()
