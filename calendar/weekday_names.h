// The weekday-name list (SUNDAY ... SATURDAY, then the sentinel "END"), its read position, and
// the weekday-name table that a weekday index selects from.
#pragma once

#include <array>

#include "runtime/arith.h"
#include "runtime/text.h"

namespace kelvoran {

inline constexpr int kFirstWeekdaySlot = 27;
inline constexpr int kLastWeekdaySlot = 34;  // holds the sentinel

class WeekdayNames {
 public:
  // Back to the first item of the list; part of every reset.
  void Rewind() noexcept { read_position_ = 0; }
  // Empties the table; part of every reset.
  void Clear() noexcept { table_ = {}; }

  // Reads list items into slots 27, 28, ... until the sentinel has been read. Reading past the
  // sentinel (a second reading without a rewind) stops with error 4 (positions from
  // pos::kReadWeekdayNames).
  void ReadWeekdayNames(Control& control);

  // The text in the slot the index selects (rounded half to even). Indexes outside 27..34 do
  // not occur: the conversion keeps them in range.
  const Text& Name(Real weekday_index) const;

 private:
  Text ReadItem(Control& control);

  std::array<Text, kLastWeekdaySlot - kFirstWeekdaySlot + 1> table_{};
  int read_position_ = 0;
};

}  // namespace kelvoran
