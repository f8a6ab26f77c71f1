#pragma once
// The entry point of a benchmark program: Qt's core application (the data layer's
// timers and paths need one), then Google Benchmark.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#define TESVARIN_BENCHMARK_MAIN()                                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
