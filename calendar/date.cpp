// The fourteen steps of the conversion, each one statement: evaluated in extended precision,
// stored into a Real, checked for faults.
#include "calendar/date.h"

#include "calendar/routines.h"

namespace kelvoran {
namespace {

// Step 3 holds a test and two stores; its stores get numbers after step 14's.
constexpr int kStep3Month = 15;
constexpr int kStep3Year = 16;
constexpr int kStep14Store = 17;

bool DivisibleBy(Real year, Ext k) {
  const Ext quotient = year / k;
  return quotient == Int(quotient);
}

// Step 7's remainder W - 7*INT(W/7) lies in 0..7 while |W| < 2^64. Beyond that the quotient is
// no longer exact and the remainder can be anything; we then take the exact remainder of W by
// 7 (the remainder is exact for every finite value), so the index still names a weekday slot 27..33.
Ext WeekdayRemainder(Real w) {
  const Ext remainder = w - 7 * Int(Ext{w} / 7);
  if (remainder >= 0 && remainder < 7) return remainder;
  Ext exact = Remainder(w, 7);
  if (exact < 0) exact += 7;
  return exact;
}

}  // namespace

DateResult ConvertDate(Control& control, Real month, Real day, Real year) {
  pos::Sequence s(control, pos::kConvertDate);
  Real shifted_year = 0, shifted_month = 0, century = 0, year_of_century = 0;
  Real weekday_sum = 0, leap = 0, year_length = 0;
  DateResult r;

  s.Calculate(1, [&] { shifted_year = Store(year); });
  s.Calculate(2, [&] { shifted_month = Store(Ext{month} - 2); });
  bool january_or_february = false;
  s.Calculate(3, [&] { january_or_february = shifted_month < 1; });
  if (january_or_february) {
    s.Calculate(kStep3Month, [&] { shifted_month = Store(12 + Ext{shifted_month}); });
    s.Calculate(kStep3Year, [&] { shifted_year = Store(Ext{shifted_year} - 1); });
  }
  s.Calculate(4, [&] { century = Store(Int(Ext{shifted_year} / 100)); });
  s.Calculate(5, [&] { year_of_century = Store(shifted_year - 100 * Ext{century}); });
  s.Calculate(6, [&] {
    weekday_sum = Store(Ext{day} + Int((26 * Ext{shifted_month} - 2) / 10) + year_of_century +
                        Int(Ext{year_of_century} / 4) + Int(Ext{century} / 4) - 2 * Ext{century});
  });
  s.Calculate(7, [&] { r.weekday_index = Store(WeekdayRemainder(weekday_sum) + 27); });
  s.Calculate(8, [&] {
    r.serial_day = Store(365 * Ext{shifted_year} + 28 * Ext{shifted_month} + day +
                         Int((26 * Ext{shifted_month} - 2) / 10) + Int(Ext{shifted_year} / 4) +
                         Int(Ext{century} / 4) - century - 31);
  });
  s.Calculate(9, [&] {
    r.day_of_year =
        Store(28 * Ext{shifted_month} + Int((26 * Ext{shifted_month} - 2) / 10) + day + 29);
  });
  s.Calculate(10, [&] { year_length = 365; });
  s.Calculate(11, [&] {
    const bool is_leap = (DivisibleBy(shifted_year, 4) && !DivisibleBy(shifted_year, 100)) ||
                         DivisibleBy(shifted_year, 400);
    leap = is_leap ? 1 : 0;
  });
  s.Calculate(12, [&] { r.day_of_year = Store(Ext{leap} + r.day_of_year); });
  s.Calculate(13, [&] { year_length = Store(Ext{leap} + year_length); });
  bool past_year_end = false;
  s.Calculate(14, [&] { past_year_end = year_length < r.day_of_year; });
  if (past_year_end) {
    s.Calculate(kStep14Store, [&] { r.day_of_year = Store(Ext{r.day_of_year} - year_length); });
  }
  return r;
}

}  // namespace kelvoran
