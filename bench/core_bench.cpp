// ns per call of the date conversion, the number text and the number reading, beside a plain
// integer days-from-civil as the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "calendar/date.h"
#include "runtime/number_reading.h"
#include "runtime/number_text.h"

namespace kelvoran {
namespace {

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

void BM_DaysFromCivilBaseline(benchmark::State& state) {
  int d = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DaysFromCivil(1995, 7, d));
    d = d % 28 + 1;
  }
}
BENCHMARK(BM_DaysFromCivilBaseline);

void BM_ConvertDate(benchmark::State& state) {
  Real d = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ConvertDate(7, d, 1995));
    d = d >= 28 ? 1 : d + 1;
  }
}
BENCHMARK(BM_ConvertDate);

void BM_FormatNumber(benchmark::State& state) {
  const Real values[] = {1995, 728599, 3.3f, 0.0625f, 1e20f};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatNumber(values[i++ % 5]));
  }
}
BENCHMARK(BM_FormatNumber);

void BM_ParseNumber(benchmark::State& state) {
  const char* lines[] = {"12", "1995", "3.3", "&HFFFF", "1E39"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseNumber(lines[i++ % 5], 0));
  }
}
BENCHMARK(BM_ParseNumber);

}  // namespace
}  // namespace kelvoran

namespace kelvoran {
namespace {

// One statement that computes: the cost the title loop pays twice per key poll.
void BM_Statement(benchmark::State& state) {
  Real counter = 0;
  for (auto _ : state) {
    Statement(static_cast<ProgramPosition>(1), [&] { counter = Store(Ext{counter} + 1); });
    benchmark::DoNotOptimize(counter);
  }
}
BENCHMARK(BM_Statement);

}  // namespace
}  // namespace kelvoran
