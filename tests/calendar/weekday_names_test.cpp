/*
 * Checks that a reading puts the weekday names into slots 27 to 34 of WeekdayNames, and how an
 * index picks one of them. A reading uses up the data, so a second one needs Rewind first; Clear
 * empties the slots.
 */
#include "calendar/weekday_names.h"

#include <gtest/gtest.h>

#include "support/stops.h"

namespace kelvoran {
namespace {

TEST(WeekdayNames, ReadingFillsSlots27To34) {
  Control control;
  WeekdayNames names;
  names.ReadWeekdayNames(control);
  const char* expected[] = {"SUNDAY",   "MONDAY", "TUESDAY",  "WEDNESDAY",
                            "THURSDAY", "FRIDAY", "SATURDAY", "END"};
  for (int slot = 27; slot <= 34; ++slot)
    EXPECT_EQ(names.Name(static_cast<Real>(slot)).view(), expected[slot - 27]) << slot;
}

TEST(WeekdayNames, FractionalIndexSelectsBySlotRoundedHalfToEven) {
  Control control;
  WeekdayNames names;
  names.ReadWeekdayNames(control);
  // Ties go to the even slot: 27.5 becomes 28 and 33.5 becomes 34, but 32.5 drops to 32, FRIDAY,
  // where rounding half up would give 33, SATURDAY.
  EXPECT_EQ(names.Name(27.5f).view(), "MONDAY");
  EXPECT_EQ(names.Name(32.5f).view(), "FRIDAY");
  EXPECT_EQ(names.Name(33.5f).view(), "END");
  EXPECT_EQ(names.Name(28.4f).view(), "MONDAY");
}

TEST(WeekdayNames, SecondReadingWithoutRewindStopsWithError4) {
  Control control;
  WeekdayNames names;
  names.ReadWeekdayNames(control);
  EXPECT_EQ(support::StopOf([&] { names.ReadWeekdayNames(control); }).number, kErrorOutOfData);
}

TEST(WeekdayNames, RewindAndClearGiveTheSameNamesAgain) {
  Control control;
  WeekdayNames names;
  names.ReadWeekdayNames(control);
  names.Rewind();
  names.Clear();
  EXPECT_TRUE(names.Name(27).empty());
  names.ReadWeekdayNames(control);
  EXPECT_EQ(names.Name(27).view(), "SUNDAY");
  EXPECT_EQ(names.Name(34).view(), "END");
}

}  // namespace
}  // namespace kelvoran
