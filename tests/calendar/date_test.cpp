/*
 * Checks ConvertDate's three results: the serial day, counted from 3/1/0 as day 0; the weekday
 * index, 27 for Sunday to 33 for Saturday; and the day of the year. Tables hold worked dates,
 * entries outside the calendar and fractions; two sweeps compare real dates with DaysFromCivil and
 * month lengths kept here; the last tests push the sizes until the arithmetic overflows or loses
 * exactness.
 */
#include "calendar/date.h"
#include "calendar/routines.h"
#include "support/case_names.h"
#include "support/civil_calendar.h"
#include "support/stops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>

namespace kelvoran {
namespace {

// Values reach the conversion through this, so the compiler cannot fold them.
Real Runtime(Real v) {
  volatile Real r = v;
  return r;
}

// Each conversion with a control of its own.
DateResult Convert(Real m, Real d, Real y) {
  Control control;
  return ConvertDate(control, Runtime(m), Runtime(d), Runtime(y));
}

// The expected results are double so that a Real result widens exactly for the comparison and the
// literals are not rounded first.
struct DateCase {
  Real m, d, y;
  double n, x, j;
};

// GoogleTest finds this by its name and argument types, and shows a failing case as a date instead
// of raw bytes.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.m << '/' << c.d << '/' << c.y; }

class DateTable : public ::testing::TestWithParam<DateCase> {};

// Parameterized test names must be unique and free of slashes, points and minus signs, so CaseName
// gets the index along with the date text.
const auto ByDate = [](const ::testing::TestParamInfo<DateCase>& info) {
  std::ostringstream date;
  date << info.param.m << "/" << info.param.d << "/" << info.param.y;
  return support::CaseName(info.index, date.str());
};

TEST_P(DateTable, ConvertsAsTheStepsGive) {
  const DateCase& c = GetParam();
  const DateResult r = Convert(c.m, c.d, c.y);
  EXPECT_EQ(r.serial_day, c.n) << c.m << "/" << c.d << "/" << c.y;
  EXPECT_EQ(r.weekday_index, c.x) << c.m << "/" << c.d << "/" << c.y;
  EXPECT_EQ(r.day_of_year, c.j) << c.m << "/" << c.d << "/" << c.y;
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, DateTable, ::testing::Values(
    DateCase{1, 1, 1995, 728599, 27, 1}, DateCase{12, 31, 1995, 728963, 27, 365},
    DateCase{2, 29, 2000, 730484, 29, 60}, DateCase{3, 1, 2000, 730485, 30, 61},
    DateCase{12, 31, 2000, 730790, 27, 366}, DateCase{1, 1, 2001, 730791, 28, 1},
    DateCase{3, 1, 1900, 693960, 31, 60}, DateCase{12, 31, 1900, 694265, 28, 365},
    DateCase{7, 4, 1776, 648796, 31, 186}, DateCase{1, 1, 1, 306, 28, 1}), ByDate);

// Months and days roll over: 0/15/1995 is December 15, 1994, day 349. The day of the year rolls
// over only once: 12/400/1995 gives 400 - 31 = 369, and 3/-100/1995 gives 59 - 100 = -41. Year 95
// is taken as it stands, not as 1995.
INSTANTIATE_TEST_SUITE_P(OutsideTheCalendar, DateTable, ::testing::Values(
    DateCase{0, 15, 1995, 728582, 31, 349}, DateCase{13, 15, 1995, 728978, 28, 15},
    DateCase{14, 10, 1995, 729004, 33, 41}, DateCase{15, 1, 1995, 729025, 33, 62},
    DateCase{3, 0, 1995, 728657, 29, 59}, DateCase{1, 40, 1995, 728638, 31, 40},
    DateCase{12, 40, 1995, 728972, 29, 9}, DateCase{12, 400, 1995, 729332, 32, 369},
    DateCase{3, -100, 1995, 728557, 27, -41}, DateCase{1, 1, 95, 34639, 33, 1},
    DateCase{3, 1, 0, 0, 30, 61}, DateCase{1, 1, 0, -60, 33, 1}, DateCase{3, 1, -1, -366, 28, 60}), ByDate);

// Half a year adds 182.5 days: 728599 + 182.5 = 728781.5. As 182 is 26 whole weeks, the weekday
// index moves only from 27 to 27.5.
INSTANTIATE_TEST_SUITE_P(Fractions, DateTable, ::testing::Values(
    DateCase{1, 1.5f, 1995, 728599.5, 27.5, 1.5}, DateCase{1, 1, 1995.5f, 728781.5, 27.5, 1}), ByDate);

TEST(ConvertDate, FractionalDayCanReachTheSentinelSlot) {
  // January 7, 1995 was a Saturday, slot 33; the extra half day is kept, not wrapped round to 27.
  EXPECT_EQ(Convert(1, 7.5f, 1995).weekday_index, 33.5f);
}

using support::DaysFromCivil;

// Also right for year 0, a leap year here, and for negative years, since a zero remainder has no
// sign.
bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthLength(std::int64_t y, int m) {
  static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kLengths[m - 1];
}

// The caller supplies day_of_year, counted independently of ConvertDate. A failed ASSERT leaves
// only this function, so the sweeps go on to the next date.
void ExpectAgreesWithCivil(std::int64_t y, int m, int d, int day_of_year) {
  const std::int64_t n = DaysFromCivil(y, m, d);
  std::int64_t weekday = (n + 3) % 7;  // day 0 was a Wednesday
  // The remainder takes the sign of n + 3: for 3/1/-1, n is -366 and -363 % 7 is -6, which becomes
  // 1, slot 28.
  if (weekday < 0) weekday += 7;
  const DateResult r = Convert(static_cast<Real>(m), static_cast<Real>(d), static_cast<Real>(y));
  ASSERT_EQ(r.serial_day, static_cast<Real>(n)) << m << "/" << d << "/" << y;
  ASSERT_EQ(r.weekday_index, static_cast<Real>(27 + weekday)) << m << "/" << d << "/" << y;
  ASSERT_EQ(r.day_of_year, static_cast<Real>(day_of_year)) << m << "/" << d << "/" << y;
}

TEST(ConvertDate, AgreesWithCivilCalendarOnEveryDayOfYearsMinus1000To3000) {
  for (std::int64_t y = -1000; y <= 3000; ++y) {
    int day_of_year = 0;
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= MonthLength(y, m); ++d) ExpectAgreesWithCivil(y, m, d, ++day_of_year);
  }
}

TEST(ConvertDate, AgreesWithCivilCalendarOnRandomDatesUpToYear45000) {
  std::mt19937_64 rng(20261222);
  // Within 45000 years the serial day stays near 16.4 million, below 2^24, so a Real holds it
  // exactly and the comparison can demand equality.
  std::uniform_int_distribution<std::int64_t> year(-45000, 45000);
  std::uniform_int_distribution<int> month(1, 12);
  for (int i = 0; i < 200000; ++i) {
    const std::int64_t y = year(rng);
    const int m = month(rng);
    // The day is drawn last because its range depends on the year and month.
    const int d = std::uniform_int_distribution<int>(1, MonthLength(y, m))(rng);
    int day_of_year = d;
    for (int k = 1; k < m; ++k) day_of_year += MonthLength(y, k);
    ExpectAgreesWithCivil(y, m, d, day_of_year);
  }
}

TEST(ConvertDate, SerialDayBeyondRealRangeStopsWithOverflow) {
  // The year itself fits a Real, but at 365 days each it comes to about 3.65e38, past the largest
  // Real, near 3.4e38.
  const RunTimeError e = support::StopOf([] { Convert(1, 1, 1e36f); });
  EXPECT_EQ(e.number, kErrorOverflow);
  EXPECT_EQ(static_cast<int>(e.position), pos::kConvertDate.base + 8);  // step 8
}

TEST(ConvertDate, WeekdaySumsBeyond2To64StillNameAWeekday) {
  // Days this large make the weekday sum exceed 2^64, where the plain remainder is no longer
  // exact; the index must still be a whole weekday slot.
  // For 3/D/2000 the weekday sum is D - 33, which rounds to D itself at these sizes.
  for (Real day : {1.8e19f, 3e20f, -5e25f, 1e30f, 3.3e38f, -3.3e38f, 0x1.c00008p+65f}) {
    const DateResult r = Convert(3, day, 2000);
    EXPECT_GE(r.weekday_index, 27) << day;
    EXPECT_LE(r.weekday_index, 33) << day;
    EXPECT_EQ(r.weekday_index, std::floor(r.weekday_index)) << day;
  }
  // Here the plain remainder would be -4; the exact remainder of the sum by 7 is used instead,
  // taken up into 0..6 where the sum is negative.
  EXPECT_EQ(Convert(3, 0x1.c00008p+65f, 2000).weekday_index,
            static_cast<Real>(fmodl(0x1.c00008p+65L, 7) + 27));
  // The value above is 7 * 2^63 + 2^44, and 2^44 leaves 4, so slot 31 is expected. This one is -(7
  // * 2^63 + 3 * 2^42), which leaves -3; adding 7 gives 4 and slot 31 again, where without it the
  // index would be 24, below the first slot.
  EXPECT_EQ(Convert(3, -0x1.c00006p+65f, 2000).weekday_index,
            static_cast<Real>(fmodl(-0x1.c00006p+65L, 7) + 7 + 27));
}

}  // namespace
}  // namespace kelvoran
