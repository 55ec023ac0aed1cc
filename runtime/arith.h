// The numeric model: Real (IEEE single) for every stored value, Ext (x87 80-bit extended) for
// evaluating expressions, and the statement guard that reports arithmetic faults.
//
// Each statement evaluates in Ext and rounds once when it stores into a Real. The x87 sets its
// sticky fault flags as it goes; the guard clears them when a statement starts and tests them
// when it ends, so a fault is reported at the end of the statement that caused it.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "runtime/control.h"

namespace kelvoran {

using Real = float;
using Ext = long double;

static_assert(std::numeric_limits<Real>::is_iec559, "Real must be IEEE 754 single precision");
static_assert(LDBL_MANT_DIG == 64,
              "Ext must be the x87 80-bit extended format (64-bit significand): build on x86");

// Clears the fault flags and records the statement's position. The statements of the program
// run through a Sequence (positions.h), which calls these two around each checked statement.
void StatementBegin(Control& control, ProgramPosition position) noexcept;

// Reports the first fault of the statement: a recorded pending fault, else the flags the
// arithmetic raised (overflow 6, division by zero 11, invalid operation 5). Underflow,
// denormals and inexact results never fault.
void StatementEnd(Control& control);

// Rounds an extended value into a Real, once, to nearest with ties to even. A value beyond the
// Real range raises the overflow flag (error 6 at the end of the statement). The volatile store
// pins the conversion in place, so the compiler cannot move it past the flag test.
inline Real Store(Ext value) noexcept {
  volatile Real stored = static_cast<Real>(value);
  return stored;
}

// INT: the floor of the unrounded extended value.
inline Ext Int(Ext value) noexcept { return floorl(value); }

// The standard arithmetic settings: 64-bit significand, round to nearest (ties to even), faults
// recorded in the flags rather than trapped; the flags cleared.
void ResetArithmetic() noexcept;

// Rounds a Real that selects a table slot to the nearest whole number, halves to even.
long RoundHalfEven(Ext value) noexcept;

}  // namespace kelvoran
