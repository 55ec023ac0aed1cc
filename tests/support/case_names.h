// Readable names for the cases of a parameterised test, so that ctest's list and a failure's
// line say which case it is: the case's place in its table, then a text that describes it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvoran::support {

// `index` and `text` as a test name: letters and digits kept, "-", "+", "." and "&" spelt
// out, every other run of characters one "_"; a text of none of them is "blank".
inline std::string CaseName(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index);
  auto separate = [&] {
    if (name.back() != '_') name += '_';
  };
  separate();
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      name += c;
    } else if (c == '-' || c == '+' || c == '.' || c == '&') {
      separate();
      name += c == '-' ? "minus" : c == '+' ? "plus" : c == '.' ? "point" : "amp";
      separate();
    } else {
      separate();
    }
  }
  while (name.back() == '_') name.pop_back();
  return name.find('_') == std::string::npos ? name + "_blank" : name;
}

// The name generator for a table whose cases have a `name`.
struct ByCaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(info.index, info.param.name);
  }
};

}  // namespace kelvoran::support
