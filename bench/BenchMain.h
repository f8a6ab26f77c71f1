#pragma once
// The entry point of a benchmark program: Qt's core application (the data layer's
// timers and paths need one), then Google Benchmark.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <ctime>

// Processor seconds of this process so far: on a shared machine the steadier figure.
inline double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

#define TESVARIN_BENCHMARK_MAIN() TESVARIN_BENCHMARK_MAIN_THEN([] {})

// The same, calling after() once every benchmark has run (for figures across benchmarks).
#define TESVARIN_BENCHMARK_MAIN_THEN(after)                                                                            \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        (after)();                                                                                                     \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
