// An independent whole-number days-from-civil (after Howard Hinnant's algorithm): the oracle
// the date tests check the conversion against, and the benchmarks' baseline.
#pragma once

#include <cstdint>

namespace kelvoran::support {

// 0 is 1 March of year 0.
constexpr std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

}  // namespace kelvoran::support
