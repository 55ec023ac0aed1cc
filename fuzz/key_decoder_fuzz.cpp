// Any byte stream, split anywhere, through the key decoder: never a crash, the same keys
// however the bytes are split, no unfinished sequence left after the timeout, and work that
// stays linear in the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"
#include "support/key_decoder_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = data[0] % size;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<kelvoran::DecodedKey> whole, split;
  kelvoran::KeyDecoder a, b;
  a.Feed(bytes, whole);
  a.Timeout(whole);
  b.Feed(bytes.substr(0, std::min(cut, bytes.size())), split);
  b.Feed(bytes.substr(std::min(cut, bytes.size())), split);
  b.Timeout(split);
  if (whole != split || a.Pending() || b.Pending()) __builtin_trap();
  // Each read and the timeout may look again at the few bytes of one held sequence.
  const std::uint64_t bound = 8 * bytes.size() + 3 * (2 + kelvoran::KeyDecoder::kMaxCsiBytes);
  if (kelvoran::KeyDecoderProbe::Work(a) > bound || kelvoran::KeyDecoderProbe::Work(b) > bound) __builtin_trap();
  return 0;
}
