// A clock that reads whatever the test sets.
#pragma once

#include "console/clock_source.h"

namespace kelvoran::support {

class FixedClock : public ClockSource {
 public:
  WallClockReading Now() override {
    ++reads;
    return now;
  }
  WallClockReading now{2026, 12, 22, 11, 30, 0, 0};
  int reads = 0;
};

}  // namespace kelvoran::support
