// The wall clock every host can read the same way: clock_gettime and localtime_r from the C
// library, so TZ is honoured in a terminal and a page gets the browser's own time zone.
#pragma once

#include "console/clock_source.h"

namespace kelvoran {

class LocalClock final : public ClockSource {
 public:
  WallClockReading Now() override;
};

}  // namespace kelvoran
