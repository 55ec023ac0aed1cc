// The software extended type's cost per operation, beside the x87's where there is one: what a
// host without an x87 pays for each step of the date conversion.
#include <benchmark/benchmark.h>

#include <cfloat>

#include "runtime/soft_extended.h"

namespace kelvoran {
namespace {

void BM_SoftExtendedAddMulDiv(benchmark::State& state) {
  SoftExtended year(1995.0f), r;
  for (auto _ : state) {
    r = (SoftExtended(365) * year + SoftExtended(28.0f)) / SoftExtended(7);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_SoftExtendedAddMulDiv);

void BM_SoftExtendedFloorAndStore(benchmark::State& state) {
  SoftExtended w(728599.5f);
  for (auto _ : state) benchmark::DoNotOptimize(ToSingle(Floor(w)));
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SoftExtendedFloorAndStore);

#if LDBL_MANT_DIG == 64
void BM_X87AddMulDiv(benchmark::State& state) {
  volatile long double year = 1995;
  for (auto _ : state) {
    long double r = (365 * year + 28) / 7;
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_X87AddMulDiv);
#endif

}  // namespace
}  // namespace kelvoran
