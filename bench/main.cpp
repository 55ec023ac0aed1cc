// Every benchmark in one run, so `make bench` prints one table.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
