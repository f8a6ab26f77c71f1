#pragma once
// The entry point of a benchmark program: Qt's core application (the data layer's
// timers and paths need one), then Google Benchmark.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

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
