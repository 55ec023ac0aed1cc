// The PC timer as the sound engine and its tone outputs count it: the timer's input clock, the
// periods of one sound tick, and the divisor at and below which the tone is above hearing.
#pragma once

#include <chrono>
#include <cstdint>

namespace kelvoran {

inline constexpr std::uint64_t kTimerClockHz = 1193182;
inline constexpr std::uint64_t kTickPeriods = 2048;
inline constexpr std::uint16_t kSilentDivisor = 36;
// One sound tick: 2048 periods of the PC timer's 1193182 Hz input clock.
inline constexpr std::chrono::nanoseconds kSoundTick{static_cast<std::int64_t>(kTickPeriods) * 1'000'000'000 /
                                                     static_cast<std::int64_t>(kTimerClockHz)};

}  // namespace kelvoran
