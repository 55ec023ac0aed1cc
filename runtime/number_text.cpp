// FormatNumber takes its 16 significant digits from an exact decimal conversion: correctly
// rounded, ties to even, for every exponent (a scaling loop of our own would get the last digit
// wrong for tiny and huge values).
#include "runtime/number_text.h"

#include <cstdint>

namespace kelvoran {

NumberText FormatNumber(Ext x) noexcept {
  NumberText text;
  text.Push(x < 0 ? '-' : ' ');
  const Ext a = Abs(x);

  if (a == 0) {
    text.Push('0');
  } else if (a < Ext(1e16) && a == Int(a)) {
    char buffer[20];
    int n = 0;
    for (std::uint64_t whole = WholeValue(a); whole != 0; whole /= 10) {
      buffer[n++] = static_cast<char>('0' + whole % 10);
    }
    while (n > 0) text.Push(buffer[--n]);
  } else {
    // The digits d1..d16 and the decimal exponent E: a ~ d1.d2...d16 x 10^E.
    char digits[16];
    const int exponent = SixteenDigits(a, digits);

    int last = 15;  // the last digit kept after trailing zeros are removed
    auto trim = [&](int first_after_point) {
      while (last >= first_after_point && digits[last] == '0') --last;
    };
    if (exponent >= -1 && exponent <= 15) {
      if (exponent == -1) {
        trim(0);
        text.Push('.');
        for (int i = 0; i <= last; ++i) text.Push(digits[i]);
      } else {
        trim(exponent + 1);
        for (int i = 0; i <= exponent; ++i) text.Push(digits[i]);
        if (last > exponent) {
          text.Push('.');
          for (int i = exponent + 1; i <= last; ++i) text.Push(digits[i]);
        }
      }
    } else {
      trim(1);
      text.Push(digits[0]);
      if (last >= 1) {
        text.Push('.');
        for (int i = 1; i <= last; ++i) text.Push(digits[i]);
      }
      const int magnitude = exponent < 0 ? -exponent : exponent;
      text.Push('E');
      text.Push(exponent < 0 ? '-' : '+');
      text.Push(static_cast<char>('0' + magnitude / 100));
      text.Push(static_cast<char>('0' + magnitude / 10 % 10));
      text.Push(static_cast<char>('0' + magnitude % 10));
    }
  }
  text.Push(' ');
  return text;
}

}  // namespace kelvoran
