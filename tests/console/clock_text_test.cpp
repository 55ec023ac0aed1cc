/*
 * Sets a fixed clock to one reading after another and compares the date and time texts made from
 * it.
 */
#include "console/clock_text.h"

#include <gtest/gtest.h>

#include "support/fixed_clock.h"

namespace kelvoran {
namespace {

TEST(ClockText, DateAndRoundedTime) {
  support::FixedClock clock;
  struct Case {
    WallClockReading now;
    const char* date;
    const char* time;
  };
  // Half a second or more rounds up and carries: 13:07:59.5 becomes 13:08:00. The date takes no
  // part in the carry, so half a second before midnight the time is 00:00:00 under the old date.
  const Case cases[] = {
      {{2000, 1, 1, 9, 5, 7, 0}, "01-01-2000", "09:05:07"},
      {{1999, 9, 9, 13, 7, 59, 490'000'000}, "09-09-1999", "13:07:59"},
      {{2024, 3, 5, 13, 7, 59, 500'000'000}, "03-05-2024", "13:08:00"},
      {{1999, 12, 31, 23, 59, 59, 500'000'000}, "12-31-1999", "00:00:00"},
      {{2026, 6, 30, 10, 59, 59, 999'999'999}, "06-30-2026", "11:00:00"},
      {{2100, 1, 1, 0, 0, 0, 0}, "01-01-2100", "00:00:00"},
      {{1970, 1, 1, 0, 0, 0, 0}, "01-01-1970", "00:00:00"},
      {{12345, 1, 1, 0, 0, 0, 0}, "01-01-12345", "00:00:00"},
  };
  for (const Case& c : cases) {
    clock.now = c.now;
    EXPECT_EQ(DateText(clock).view(), c.date);
    EXPECT_EQ(TimeText(clock).view(), c.time);
  }
}

}  // namespace
}  // namespace kelvoran
