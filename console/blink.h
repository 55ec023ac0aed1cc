// How fast the PC's text blinks: blinking characters change phase every 267 ms, and the cursor
// blinks at twice that rate. Hosts that draw the blink themselves keep these periods.
#pragma once

#include <chrono>

namespace kelvoran {

inline constexpr std::chrono::milliseconds kBlinkHalfPeriod{267};
inline constexpr std::chrono::milliseconds kCursorBlinkHalfPeriod{133};

}  // namespace kelvoran
