// The check a company file gets when it is opened, at 10,000 and 100,000 assets, plain
// and password-protected: the quick check (every page and record read) against the full
// one (every index compared with its table too). Each run is a fresh connection, as at
// an open, whose page cache starts empty; the open itself is not timed.
#include "BenchMain.h"
#include "platform/shell/uFolders.h"
#include "BenchGenerated.h"
#include "platform/data/Database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <unistd.h>

namespace {


void Check(benchmark::State& state, const char* pragma)
{
    const int assets = int(state.range(0));
    const bool keyed = state.range(1) != 0;
    const QString path = GeneratedCompanyFile(assets, keyed);
    for (auto _ : state) {
        tdb::Database db;
        db.Open(path, tdb::OpenMode::ReadOnly, keyed ? QStringLiteral("bench-password") : QString());
        const auto start = std::chrono::steady_clock::now();
        const QString answer = db.ScalarValue(QString::fromLatin1(pragma)).toString();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (answer != QLatin1String("ok")) {
            state.SkipWithError("the generated company did not check as sound");
            break;
        }
        state.SetIterationTime(s);
    }
    state.counters["file_MiB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}

void BM_QuickCheck(benchmark::State& state) { Check(state, "PRAGMA main.quick_check(5)"); }
void BM_IntegrityCheck(benchmark::State& state) { Check(state, "PRAGMA main.integrity_check(5)"); }

} // namespace

BENCHMARK(BM_QuickCheck)
    ->ArgNames({"assets", "keyed"})
    ->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_IntegrityCheck)
    ->ArgNames({"assets", "keyed"})
    ->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

TESVARIN_BENCHMARK_MAIN();
