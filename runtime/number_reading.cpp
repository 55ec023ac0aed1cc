// The decimal form builds the value from one exact integer of at most 18 digits and one power
// of ten, so the only rounding is in the final scaling.
#include "runtime/number_reading.h"

#include <array>
#include <cstdint>

#include "runtime/powers_of_ten.h"

namespace kelvoran {
namespace {

constexpr int kMaxDigits = 18;
// Tested after each exponent digit, so the running value never passes 3249 and cannot overflow an
// int, however long the digit string.
constexpr int kMaxExponentDigitsValue = 324;
// Bounds the exponent after the fraction digits are taken off, which keeps every call below within
// PowerOfTen's table range.
constexpr int kMaxScale = 306;
constexpr std::array<std::uint64_t, 19> kPowersOfTen = [] {
  std::array<std::uint64_t, 19> p{};
  std::uint64_t v = 1;
  for (auto& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();

}  // namespace

// There is no range check: a negative n or one above 306 would index outside a table, so callers
// must bound n first, as ParseDecimal does with kMaxScale.
Ext PowerOfTen(int n) {
  if (n <= kMaxDigits) return static_cast<Ext>(kPowersOfTen[static_cast<std::size_t>(n)]);  // exact
  const LargePowerOfTen& p = kLargePowersOfTen[static_cast<std::size_t>(n - kFirstLargePowerOfTen)];
  return MakeExt(p.significand, p.exponent);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end stays at the start, so a failed read consumes nothing, not even a sign.
ParsedNumber Fail(std::size_t start) { return {0, start, true}; }

ParsedNumber ParseDecimal(std::string_view s, std::size_t start) {
  std::size_t i = start;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

  std::uint64_t mantissa = 0;
  int digits = 0, fraction_digits = 0;
  // Both calls share one digit count, and leading zeros count too. A 19th digit fails the whole
  // number instead of being dropped.
  auto take_digits = [&](bool fraction) {
    while (i < s.size() && IsDigit(s[i])) {
      if (++digits > kMaxDigits) return false;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(s[i++] - '0');
      if (fraction) ++fraction_digits;
    }
    return true;
  };
  if (!take_digits(false)) return Fail(start);
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!take_digits(true)) return Fail(start);
  }
  // "5." and ".5" pass; a lone sign or point does not.
  if (digits == 0) return Fail(start);

  int exponent = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    bool exponent_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
    // An exponent letter without digits fails the whole text: "12E" is not read as 12.
    if (i >= s.size() || !IsDigit(s[i])) return Fail(start);
    while (i < s.size() && IsDigit(s[i])) {
      exponent = exponent * 10 + (s[i++] - '0');
      if (exponent > kMaxExponentDigitsValue) return Fail(start);
    }
    if (exponent_negative) exponent = -exponent;
  }
  // "-12.5E3" gives mantissa 125, one fraction digit and scale 2, so -125 * 100 = -12500.
  const int scale = exponent - fraction_digits;
  if (scale < -kMaxScale || scale > kMaxScale) return Fail(start);

  Ext value = static_cast<Ext>(mantissa);  // exact: below 10^18 < 2^64
  if (negative) value = -value;            // -0 stays negative zero
  if (scale > 0) value *= PowerOfTen(scale);
  // Dividing by the power, exact up to 10^18, rounds once; a negative power of ten would already
  // be rounded before the multiplication.
  if (scale < 0) value /= PowerOfTen(-scale);
  return {value, i, false};
}

int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Above every base, so it ends the digit loop.
  return 99;
}

ParsedNumber ParseInteger(std::string_view s, std::size_t start) {
  std::size_t i = start + 1;  // after "&"
  int base = 8;
  if (i < s.size()) {
    switch (s[i]) {
      case 'H': case 'h': base = 16; ++i; break;
      case 'O': case 'o': case 'Q': case 'q': base = 8; ++i; break;
      case 'B': case 'b': base = 2; ++i; break;
      default: break;
    }
  }
  std::uint32_t value = 0;
  const std::size_t first = i;
  while (i < s.size() && DigitValue(s[i]) < base) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(DigitValue(s[i++]));
    // Checking at each digit keeps the next multiplication well inside 32 bits; leading zeros are
    // harmless.
    if (value > 0xFFFF) return Fail(start);
  }
  if (i == first) return Fail(start);
  // The upper half wraps to negative: &H7FFF is 32767, &H8000 is -32768, &HFFFF is -1.
  return {static_cast<Ext>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value))), i, false};
}

}  // namespace

ParsedNumber ParseNumber(std::string_view text, std::size_t start) {
  // The "&" must come first: "-&H10" goes to the decimal form and fails.
  if (start < text.size() && text[start] == '&') return ParseInteger(text, start);
  return ParseDecimal(text, start);
}

Ext ReadLineNumber(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  // Failure and trailing text are both ignored: "12abc" gives 12, "abc" or an empty line gives 0.
  return ParseNumber(line, i).value;
}

}  // namespace kelvoran
