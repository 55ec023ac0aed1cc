// The C library's wall clock, read as the console's ClockSource.
#include "console/local_clock.h"

#include <ctime>

namespace kelvoran {

WallClockReading LocalClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return WallClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min,         local.tm_sec,     ts.tv_nsec};
}

}  // namespace kelvoran
