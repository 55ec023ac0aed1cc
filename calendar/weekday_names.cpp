// The reading loop, with a Real counter as the program has it.
#include "calendar/weekday_names.h"

#include <string_view>

#include "calendar/routines.h"

namespace kelvoran {
namespace {

constexpr std::array<std::string_view, 8> kList = {
    "SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "END"};
constexpr std::string_view kSentinel = "END";

std::size_t SlotIndex(Ext index) {
  const long slot = RoundHalfEven(index);
  // Only the conversion's indexes 27..34 select a slot; anything else would be a programming
  // error, so clamp rather than read outside the table.
  const long clamped = slot < kFirstWeekdaySlot ? kFirstWeekdaySlot
                       : slot > kLastWeekdaySlot ? kLastWeekdaySlot
                                                 : slot;
  return static_cast<std::size_t>(clamped - kFirstWeekdaySlot);
}

}  // namespace

Text WeekdayNames::ReadItem(Control& control) {
  if (read_position_ >= static_cast<int>(kList.size())) control.ErrorStop(kErrorOutOfData);
  return Text(kList[static_cast<std::size_t>(read_position_++)]);
}

void WeekdayNames::ReadWeekdayNames(Control& control) {
  pos::Sequence s(control, pos::kReadWeekdayNames);
  Real counter = 0;
  s.Calculate(1, [&] { counter = kFirstWeekdaySlot; });
  for (;;) {
    bool done = false;
    s.Calculate(2, [&] { done = counter > kLastWeekdaySlot; });
    if (done) return;
    s.Calculate(3, [&] { table_[SlotIndex(counter)] = ReadItem(control); });
    s.Calculate(4, [&] { done = TextEquals(table_[SlotIndex(counter)], kSentinel); });
    if (done) return;
    s.Calculate(5, [&] { counter = Store(Ext{counter} + 1); });
  }
}

const Text& WeekdayNames::Name(Real weekday_index) const { return table_[SlotIndex(weekday_index)]; }

}  // namespace kelvoran
