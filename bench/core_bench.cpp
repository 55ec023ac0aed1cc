// ns per call of the date conversion, the number text and the number reading, beside a plain
// integer days-from-civil as the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "calendar/date.h"
#include "runtime/positions.h"
#include "support/civil_calendar.h"
#include "runtime/number_reading.h"
#include "runtime/number_text.h"

namespace kelvoran {
namespace {

using support::DaysFromCivil;

Control control;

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
    benchmark::DoNotOptimize(ConvertDate(control, 7, d, 1995));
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
  Control statement_control;
  Real counter = 0;
  for (auto _ : state) {
    pos::Sequence s(statement_control, pos::Routine{650, 700});
    s.Calculate(6, [&] { counter = Store(Ext{counter} + 1); });
    benchmark::DoNotOptimize(counter);
  }
}
BENCHMARK(BM_Statement);

}  // namespace
}  // namespace kelvoran
