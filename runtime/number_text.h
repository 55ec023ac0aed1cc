// Number text: the one form in which a number is shown. A sign position ("-" or a space), the
// body (whole numbers below 10^16 with all their digits, anything else with 16 significant
// digits, fixed form from 0.1 up to 10^16, exponent form "d.dddE+nnn" otherwise, trailing zeros
// after the point removed) and one trailing space.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "runtime/arith.h"

namespace kelvoran {

// The text of a number, in a fixed buffer: sign, 1 digit, point, 15 digits, "E+nnn", space.
class NumberText {
 public:
  static constexpr std::size_t kCapacity = 24;
  std::string_view view() const noexcept { return {chars_.data(), length_}; }

 private:
  friend NumberText FormatNumber(Ext x) noexcept;
  void Push(char c) noexcept { chars_[length_++] = c; }
  std::array<char, kCapacity> chars_{};
  std::size_t length_ = 0;
};

// x must be finite.
NumberText FormatNumber(Ext x) noexcept;

}  // namespace kelvoran
