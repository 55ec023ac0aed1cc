// The positions of the program's own routines, and the check that no two routines of the
// program, these and the calendar's, share a position.
#pragma once

#include <algorithm>
#include <array>

#include "calendar/routines.h"
#include "runtime/positions.h"

namespace kelvoran::pos {

// The flow: base + 10 x step + the statement within the step.
inline constexpr Routine kFlow{100, 500};
constexpr int Step(int step, int statement = 0) { return 10 * step + statement; }

inline constexpr Routine kDrawTitleScreen{500, 600};
inline constexpr Routine kWriteClockLines{600, 650};
inline constexpr Routine kPollTitleKeys{650, 700};
inline constexpr Routine kDrawCalculatorHeader{700, 740};
inline constexpr Routine kFirstDatePrompt{740, 760};
inline constexpr Routine kSecondDatePrompt{760, 780};
inline constexpr Routine kFirstEnterDate{780, 790};
inline constexpr Routine kSecondEnterDate{790, 800};
inline constexpr Routine kWriteDateBlock{800, 850};
inline constexpr Routine kClearEntryArea{850, 870};
inline constexpr Routine kWriteResultLine{870, 890};
inline constexpr Routine kWriteMenuLine{890, 900};

inline constexpr Routine kAppRoutines[] = {
    kFlow,           kDrawTitleScreen,  kWriteClockLines, kPollTitleKeys,   kDrawCalculatorHeader,
    kFirstDatePrompt, kSecondDatePrompt, kFirstEnterDate, kSecondEnterDate, kWriteDateBlock,
    kClearEntryArea, kWriteResultLine,  kWriteMenuLine,
};

// Whether every routine has a range of its own, apart from all the others.
template <std::size_t N, std::size_t M>
constexpr bool NoTwoShareAPosition(const Routine (&a)[N], const Routine (&b)[M]) {
  std::array<Routine, N + M> all{};
  std::copy(std::begin(a), std::end(a), all.begin());
  std::copy(std::begin(b), std::end(b), all.begin() + N);
  std::sort(all.begin(), all.end(), [](Routine x, Routine y) { return x.base < y.base; });
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].end <= all[i].base) return false;
    if (i + 1 < all.size() && all[i].end > all[i + 1].base) return false;
  }
  return true;
}
static_assert(NoTwoShareAPosition(kAppRoutines, kCalendarRoutines));

}  // namespace kelvoran::pos
