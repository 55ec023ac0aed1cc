// The numeric model: Real (IEEE single) for every stored value, Ext (x87 80-bit extended) for
// evaluating expressions, and the statement guard that reports arithmetic faults.
//
// Each statement evaluates in Ext and rounds once when it stores into a Real. The arithmetic
// sets sticky fault flags as it goes; the guard clears them when a statement starts and tests
// them when it ends, so a fault is reported at the end of the statement that caused it.
//
// Ext is the x87's own long double on x86, and SoftExtended (the same format and results, in
// software) where long double is another format or when KELVORAN_SOFT_EXTENDED is defined.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/control.h"
#if KELVORAN_SOFT_EXTENDED
#include "runtime/soft_extended.h"
#endif

namespace kelvoran {

using Real = float;
static_assert(std::numeric_limits<Real>::is_iec559, "Real must be IEEE 754 single precision");

#if KELVORAN_SOFT_EXTENDED
using Ext = SoftExtended;
#else
using Ext = long double;
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "long double is not the x87 80-bit extended format: configure with "
              "KELVORAN_SOFT_EXTENDED=ON");
#endif

// Clears the fault flags and records the statement's position. The statements of the program
// run through a Sequence (positions.h), which calls these two around each statement that
// calculates.
void StatementBegin(Control& control, ProgramPosition position) noexcept;

// Reports the first fault of the statement: a recorded pending fault, else the flags the
// arithmetic raised (overflow 6, division by zero 11, invalid operation 5). Underflow,
// denormals and inexact results never fault.
void StatementEnd(Control& control);

// The operations on Ext that are not operators, the same in both builds:
// - Store: rounds into a Real, once, to nearest with ties to even; a value beyond the Real range
//   raises the overflow flag (error 6 at the end of the statement). On the x87 a volatile store
//   pins the conversion in place, so the compiler cannot move it past the flag test.
// - Int: INT, the floor of the unrounded extended value.
// - Abs: the magnitude.
// - Remainder: x - n*y with n the quotient truncated, exactly (the sign of x).
// - MakeExt: significand * 2^exponent, exactly, within the normal range.
// - WholeValue: a whole value of 0 to 2^64 - 1, exactly.
#if KELVORAN_SOFT_EXTENDED
inline Real Store(Ext value) noexcept { return ToSingle(value); }
inline Ext Int(Ext value) noexcept { return Floor(value); }
// Abs is SoftExtended's own.
inline Ext Remainder(Ext x, Ext y) noexcept { return Fmod(x, y); }
inline Ext MakeExt(std::uint64_t significand, int exponent) noexcept {
  return Ext(significand) * Ext::FromBits(static_cast<std::uint16_t>(Ext::kBias + exponent), std::uint64_t{1} << 63);
}
inline std::uint64_t WholeValue(Ext value) noexcept { return WholeBits(value); }
inline bool IsFinite(Ext value) noexcept { return !value.IsNaN() && !value.IsInfinity(); }
#else
inline Real Store(Ext value) noexcept {
  volatile Real stored = static_cast<Real>(value);
  return stored;
}
inline Ext Int(Ext value) noexcept { return floorl(value); }
inline Ext Abs(Ext value) noexcept { return fabsl(value); }
inline Ext Remainder(Ext x, Ext y) noexcept { return fmodl(x, y); }
inline Ext MakeExt(std::uint64_t significand, int exponent) noexcept {
  return ldexpl(static_cast<Ext>(significand), exponent);
}
inline std::uint64_t WholeValue(Ext value) noexcept { return static_cast<std::uint64_t>(value); }
inline bool IsFinite(Ext value) noexcept { return std::isfinite(value); }
#endif

// The 16 significant decimal digits of a finite nonzero value, correctly rounded (ties to the
// even digit), and the decimal exponent E of the first one: |value| ~ d1.d2...d16 x 10^E.
int SixteenDigits(Ext value, char (&digits)[16]) noexcept;

// The standard arithmetic settings: 64-bit significand, round to nearest (ties to even), faults
// recorded in the flags rather than trapped; the flags cleared.
void ResetArithmetic() noexcept;

// Rounds a Real that selects a table slot to the nearest whole number, halves to even.
long RoundHalfEven(Ext value) noexcept;

}  // namespace kelvoran
