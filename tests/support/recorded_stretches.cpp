// The sound tests' analysis (support/sound_stretches.h) as a command, for the page's sound
// tests, which record in node: the stretches of a raw recording (48 kHz, mono, signed 16-bit
// little-endian) from frame FROM on, as one JSON array of {begin, frames, ms, hz}.
//
//   recorded_stretches RECORDING [FROM]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/sound_stretches.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s RECORDING [FROM]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  const std::size_t from = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 0;
  std::printf("[");
  const char* comma = "";
  for (const kelvoran::support::Stretch& s : kelvoran::support::Stretches(samples, from)) {
    std::printf("%s{\"begin\":%zu,\"frames\":%zu,\"ms\":%.3f,\"hz\":%.3f}", comma, s.begin, s.frames, s.Ms(), s.hz);
    comma = ",";
  }
  std::printf("]\n");
  return 0;
}
