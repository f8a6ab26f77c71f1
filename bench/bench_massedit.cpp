// A mass edit of the generated 10,000-asset company after its verified backup: every
// asset's Tax life changed (each row's bases recomputed, one transaction), and the same
// run for a service-date change, which moves every asset's fiscal year too. Target:
// under 2 s for the 10,000 assets.
#include "BenchCompany.h"
#include "BenchMain.h"
#include "mainwindow/shell/uFileCommands.h"
#include "tools/massedit/uMassEditRun.h"

#include <benchmark/benchmark.h>

namespace {

void Backup(BenchCompany& c)
{
    static bool made = false;
    if (made)
        return;
    // The backup the wizard makes first; not part of the timing.
    CopyOpenDatabaseVerified(c.home.filePath(QStringLiteral("AutoBackup-Bench.ozra")), TCopyTarget::NewNameCounted);
    made = true;
}

void BM_MassEditLife10k(benchmark::State& state)
{
    BenchCompany& c = BenchCompany::Instance();
    Backup(c);
    int life = 5;
    int changed = 0;
    for (auto _ : state) {
        TMassEditChange change;
        change.Column = QStringLiteral("LIFE_TAX");
        change.Kind = TMassEditChange::TKind::Number;
        change.NewValue = double(life);
        change.All = true;
        const auto targets = MassEditTargets(c.data->absTblAssets, {});
        changed = ApplyMassChange(*c.data, change, targets);
        life = life == 5 ? 7 : 5;
    }
    state.counters["assets"] = changed;
}
BENCHMARK(BM_MassEditLife10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MassEditServiceDate10k(benchmark::State& state)
{
    BenchCompany& c = BenchCompany::Instance();
    Backup(c);
    QDate date(2020, 7, 1);
    int changed = 0;
    for (auto _ : state) {
        TMassEditChange change;
        change.Column = QStringLiteral("SERV_DATE");
        change.Kind = TMassEditChange::TKind::Date;
        change.NewValue = date;
        change.All = true;
        const auto targets = MassEditTargets(c.data->absTblAssets, {});
        changed = ApplyMassChange(*c.data, change, targets);
        date = date.addDays(1);
    }
    state.counters["assets"] = changed;
}
BENCHMARK(BM_MassEditServiceDate10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The company file closes while the application still runs.
TESVARIN_BENCHMARK_MAIN_THEN([] { BenchCompany::Instance().data.reset(); });
