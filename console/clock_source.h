// The wall clock: the stand-in for the PC's date and time service.
#pragma once

namespace kelvoran {

struct WallClockReading {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  long nanosecond = 0;  // within the second
  int Hundredths() const noexcept { return static_cast<int>(nanosecond / 10'000'000); }
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  // The local date and time now.
  virtual WallClockReading Now() = 0;
};

}  // namespace kelvoran
