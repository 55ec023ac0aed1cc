// The local time from the C library, which asks the browser's own clock and time zone.
#include "web/browser_clock.h"

#include <ctime>

namespace kelvoran {

WallClockReading BrowserClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
          now.tv_nsec};
}

}  // namespace kelvoran
