// The date and time texts: two digits a field, the time rounded to the second.
#include "console/clock_text.h"

#include <string>

namespace kelvoran {
namespace {
// Appends the last two decimal digits of v, zero-padded: 7 gives "07". v must not be negative, or
// the characters would not be digits.
void TwoDigits(std::string& s, int v) {
  s += static_cast<char>('0' + v / 10 % 10);
  s += static_cast<char>('0' + v % 10);
}
}  // namespace

Text DateText(ClockSource& clock) {
  const WallClockReading now = clock.Now();
  std::string s;
  TwoDigits(s, now.month);
  s += '-';
  TwoDigits(s, now.day);
  s += '-';
  // TwoDigits drops anything above the tens, so only a year of up to four digits can be split in
  // halves: 1985 gives 19 and 85.
  if (now.year >= 0 && now.year <= 9999) {
    TwoDigits(s, now.year / 100);
    TwoDigits(s, now.year % 100);
  } else {
    s += std::to_string(now.year);
  }
  return Text(s);
}

Text TimeText(ClockSource& clock) {
  WallClockReading now = clock.Now();
  // The && lets the second advance only when rounding up.
  if (now.Hundredths() > 49 && ++now.second > 59) {
    now.second = 0;
    if (++now.minute > 59) {
      now.minute = 0;
      if (++now.hour > 23) now.hour = 0;
    }
  }
  std::string s;
  TwoDigits(s, now.hour);
  s += ':';
  TwoDigits(s, now.minute);
  s += ':';
  TwoDigits(s, now.second);
  return Text(s);
}

}  // namespace kelvoran
