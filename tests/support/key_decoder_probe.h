// What the key decoder keeps to itself but the tests and the fuzzer check: how many input
// bytes it has looked at, which must stay linear in the bytes fed.
#pragma once

#include <cstdint>

#include "terminal/key_decoder.h"

namespace kelvoran {

class KeyDecoderProbe {
 public:
  static std::uint64_t Work(const KeyDecoder& decoder) noexcept { return decoder.work_; }
};

}  // namespace kelvoran
