// The local wall clock from clock_gettime and localtime_r (so TZ is honoured).
#pragma once

#include "console/clock_source.h"

namespace kelvoran {

class PosixClock final : public ClockSource {
 public:
  WallClockReading Now() override;
};

}  // namespace kelvoran
