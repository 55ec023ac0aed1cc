// Number reading: the start of a typed line to an extended value. Decimal form (sign, at most
// 18 digits with an optional point, exponent letter E or D) or integer form after "&" (H, O/Q,
// B or bare octal, 16 bits read as signed). Text that is not a number gives 0.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/arith.h"

namespace kelvoran {

struct ParsedNumber {
  Ext value = 0;
  std::size_t end = 0;  // the position after the number
  bool failed = false;  // no number could be read (value is then 0)
};

// Reads the number that starts at `start` (no blanks skipped): the integer form when the text
// there is "&", else the decimal form.
ParsedNumber ParseNumber(std::string_view text, std::size_t start);

// 10^n for n from 0 to 306 in extended precision: exact up to 10^18, beyond that 2 raised to
// (n x log2 10).
Ext PowerOfTen(int n);

// What number entry does with a finished line: skip spaces, tabs and line feeds, then read.
Ext ReadLineNumber(std::string_view line);

}  // namespace kelvoran
