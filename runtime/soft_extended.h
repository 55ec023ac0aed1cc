// SoftExtended: the x87 80-bit extended format done in software, for hosts whose long double is
// something else (IEEE quad on arm64, double elsewhere). It holds the x87's own bits (sign and
// 15-bit biased exponent, 64-bit significand with its explicit integer bit) and gives the same
// results bit for bit: +, -, *, / rounded to nearest with ties to even into 64 bits, gradual
// underflow into denormals, overflow to infinity, compares, floor, the exact remainder, the
// conversions to and from single precision, and the sticky fault flags (invalid operation,
// division by zero, overflow) that the statement guard tests. Underflow and inexact are not
// recorded: they never fault. Values are the encodings the x87 itself produces; unnormals and
// pseudo-denormals, which it only accepts, are not modelled.
#pragma once

#include <bit>
#include <cstdint>

namespace kelvoran {

// The flags, in the same bits as <cfenv>'s FE_INVALID, FE_DIVBYZERO and FE_OVERFLOW on x86.
inline constexpr unsigned kSoftInvalid = 0x01;
inline constexpr unsigned kSoftDivisionByZero = 0x04;
inline constexpr unsigned kSoftOverflow = 0x08;

// The flags raised on this thread since they were last cleared (one set per thread, as the
// x87's status word is).
unsigned SoftFlags() noexcept;
void ClearSoftFlags() noexcept;

class SoftExtended {
 public:
  static constexpr int kBias = 16383;
  static constexpr std::uint16_t kMaxExponent = 0x7FFF;  // infinities and NaNs

  constexpr SoftExtended() noexcept = default;  // +0
  constexpr SoftExtended(int v) noexcept : SoftExtended(Whole(v < 0, Magnitude(v))) {}
  constexpr SoftExtended(std::uint64_t v) noexcept : SoftExtended(Whole(false, v)) {}
  // Exact: every single and double value is an extended value.
  constexpr SoftExtended(float v) noexcept : SoftExtended(FromDouble(static_cast<double>(v))) {}
  constexpr SoftExtended(double v) noexcept : SoftExtended(FromDouble(v)) {}
  // Exact where long double has the x87's 64 bits or more (x86, arm64's quad); elsewhere it is
  // rounded once. For constants in tests: the program itself takes none.
  SoftExtended(long double v) noexcept;
  explicit operator long double() const noexcept;

  static constexpr SoftExtended FromBits(std::uint16_t sign_exponent, std::uint64_t significand) noexcept {
    SoftExtended x;
    x.sign_exponent_ = sign_exponent;
    x.significand_ = significand;
    return x;
  }
  constexpr std::uint16_t SignExponent() const noexcept { return sign_exponent_; }
  constexpr std::uint64_t Significand() const noexcept { return significand_; }
  constexpr bool SignBit() const noexcept { return (sign_exponent_ & 0x8000) != 0; }
  constexpr int BiasedExponent() const noexcept { return sign_exponent_ & kMaxExponent; }
  constexpr bool IsNaN() const noexcept {
    return BiasedExponent() == kMaxExponent && (significand_ << 1) != 0;
  }
  constexpr bool IsInfinity() const noexcept {
    return BiasedExponent() == kMaxExponent && (significand_ << 1) == 0;
  }
  constexpr bool IsZero() const noexcept { return BiasedExponent() == 0 && significand_ == 0; }

  friend SoftExtended operator+(SoftExtended a, SoftExtended b) noexcept;
  friend SoftExtended operator-(SoftExtended a, SoftExtended b) noexcept;
  friend SoftExtended operator*(SoftExtended a, SoftExtended b) noexcept;
  friend SoftExtended operator/(SoftExtended a, SoftExtended b) noexcept;
  // Changes the sign bit only, as fchs does: no rounding, no flag.
  constexpr SoftExtended operator-() const noexcept {
    return FromBits(static_cast<std::uint16_t>(sign_exponent_ ^ 0x8000), significand_);
  }
  SoftExtended& operator+=(SoftExtended b) noexcept { return *this = *this + b; }
  SoftExtended& operator-=(SoftExtended b) noexcept { return *this = *this - b; }
  SoftExtended& operator*=(SoftExtended b) noexcept { return *this = *this * b; }
  SoftExtended& operator/=(SoftExtended b) noexcept { return *this = *this / b; }

  // == and != are quiet; <, <=, >, >= raise the invalid flag on a NaN, as fcomi does.
  friend bool operator==(SoftExtended a, SoftExtended b) noexcept;
  friend bool operator<(SoftExtended a, SoftExtended b) noexcept;
  friend bool operator<=(SoftExtended a, SoftExtended b) noexcept;
  friend bool operator>(SoftExtended a, SoftExtended b) noexcept { return b < a; }
  friend bool operator>=(SoftExtended a, SoftExtended b) noexcept { return b <= a; }

 private:
  static constexpr std::uint64_t Magnitude(int v) noexcept {
    return v < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) : static_cast<std::uint64_t>(v);
  }
  static constexpr SoftExtended Whole(bool negative, std::uint64_t m) noexcept {
    const std::uint16_t sign = negative ? 0x8000 : 0;
    if (m == 0) return FromBits(sign, 0);
    const int shift = std::countl_zero(m);
    return FromBits(static_cast<std::uint16_t>(sign | (kBias + 63 - shift)), m << shift);
  }
  static constexpr SoftExtended FromDouble(double v) noexcept {
    // __builtin_bit_cast: the libc++ of emscripten 3.1.6 has no std::bit_cast.
    const auto bits = __builtin_bit_cast(std::uint64_t, v);
    const std::uint16_t sign = (bits >> 63) != 0 ? 0x8000 : 0;
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0x7FF) {
      // Infinity, or a NaN with its payload moved to the top as fld does.
      return FromBits(sign | kMaxExponent, (std::uint64_t{1} << 63) | (fraction << 11));
    }
    if (field == 0) {
      if (fraction == 0) return FromBits(sign, 0);
      // A double denormal is a normal extended value.
      const int shift = std::countl_zero(fraction);
      return FromBits(static_cast<std::uint16_t>(sign | (kBias - 1023 + 1 - (shift - 11))),
                      fraction << shift);
    }
    return FromBits(static_cast<std::uint16_t>(sign | (field - 1023 + kBias)),
                    (std::uint64_t{1} << 63) | (fraction << 11));
  }

  std::uint64_t significand_ = 0;
  std::uint16_t sign_exponent_ = 0;
};

// floor, exactly (frndint rounding downward): -0.5 gives -1, -0 stays -0; no flag for a number.
SoftExtended Floor(SoftExtended x) noexcept;
// |x|: the sign bit cleared (fabs).
constexpr SoftExtended Abs(SoftExtended x) noexcept {
  return SoftExtended::FromBits(static_cast<std::uint16_t>(x.SignExponent() & 0x7FFF), x.Significand());
}
// x - n*y with n = trunc(x/y), exactly, as fmodl gives it (the sign of x).
SoftExtended Fmod(SoftExtended x, SoftExtended y) noexcept;
// Rounded once into single precision, to nearest with ties to even, denormals included; a value
// beyond the single range raises the overflow flag and gives an infinity (fstp m32).
float ToSingle(SoftExtended x) noexcept;
// Rounded to a whole number, ties to even, as lrintl does: out of range or NaN gives the
// smallest long and raises the invalid flag.
long RoundToLong(SoftExtended x) noexcept;
// A whole number of at most 64 bits, exactly.
std::uint64_t WholeBits(SoftExtended x) noexcept;
// The first `count` (at most 40) significant decimal digits of a finite nonzero x, rounded to
// nearest with ties to the even digit, into `digits`; returns the decimal exponent E of the
// first digit (|x| ~ d1.d2d3... x 10^E).
int DecimalDigits(SoftExtended x, int count, char* digits) noexcept;

}  // namespace kelvoran
