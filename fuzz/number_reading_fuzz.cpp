// Any line of text through number reading: never a crash, and the value's rules hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/number_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const kelvoran::Ext v = kelvoran::ReadLineNumber(line);
  if (std::isnan(v)) __builtin_trap();
  for (std::size_t start = 0; start < size && start < 8; ++start) {
    const kelvoran::ParsedNumber p = kelvoran::ParseNumber(line, start);
    if (p.failed && p.value != 0) __builtin_trap();
    if (p.end > size) __builtin_trap();
  }
  return 0;
}
