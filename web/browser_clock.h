// The browser's wall clock, in the page's local time zone.
#pragma once

#include "console/clock_source.h"

namespace kelvoran {

class BrowserClock final : public ClockSource {
 public:
  WallClockReading Now() override;
};

}  // namespace kelvoran
