// Program positions: the number of each statement of the flow and the screens, reported on
// the error line. Each routine has a base; a straight-line routine numbers its statements in
// order from there (Sequence), a routine with a loop names its loop's statements explicitly.
// So a position is the same in every run and different for different statements. The date
// conversion numbers its own from 2001, the weekday-name reading from 2101.
#pragma once

#include <cassert>
#include <cstdint>

#include "runtime/control.h"

namespace kelvoran::pos {

// The flow: 100 + 10 x step + the statement within the step.
constexpr ProgramPosition Flow(int step, int statement = 0) {
  return static_cast<ProgramPosition>(100 + 10 * step + statement);
}

inline constexpr std::uint16_t kDrawTitleScreen = 500;
inline constexpr std::uint16_t kWriteClockLines = 600;
inline constexpr std::uint16_t kPollTitleKeys = 650;  // + 1 to 6, the routine's steps
inline constexpr std::uint16_t kDrawCalculatorHeader = 700;
inline constexpr std::uint16_t kFirstDatePrompt = 740;
inline constexpr std::uint16_t kSecondDatePrompt = 760;
inline constexpr std::uint16_t kFirstEnterDate = 780;
inline constexpr std::uint16_t kSecondEnterDate = 790;
inline constexpr std::uint16_t kWriteDateBlock = 800;
inline constexpr std::uint16_t kClearEntryArea = 850;  // + 1 to 5
inline constexpr std::uint16_t kWriteResultLine = 870;
inline constexpr std::uint16_t kWriteMenuLine = 890;

inline constexpr std::uint16_t kBases[] = {
    kDrawTitleScreen, kWriteClockLines,  kPollTitleKeys,   kDrawCalculatorHeader,
    kFirstDatePrompt, kSecondDatePrompt, kFirstEnterDate,  kSecondEnterDate,
    kWriteDateBlock,  kClearEntryArea,   kWriteResultLine, kWriteMenuLine,
};

// Numbers the statements of a straight-line routine in order. The numbers must stay below
// the next routine's base, or two statements would share a position.
class Sequence {
 public:
  explicit constexpr Sequence(std::uint16_t base) : next_(base), limit_(NextBase(base)) {}
  ProgramPosition Next() {
    assert(next_ + 1 < limit_ && "a routine's statements ran into the next routine's positions");
    return static_cast<ProgramPosition>(++next_);
  }

 private:
  static constexpr std::uint16_t NextBase(std::uint16_t base) {
    std::uint16_t next = 2000;
    for (std::uint16_t b : kBases)
      if (b > base && b < next) next = b;
    return next;
  }
  std::uint16_t next_, limit_;
};

}  // namespace kelvoran::pos
