// The x87's 80-bit value as its two fields, read from and written to a long double's bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace kelvoran::support {

struct X87Bits {
  std::uint16_t sign_exponent;
  std::uint64_t significand;
};

// The significand fills the first 8 bytes, the sign and exponent the next 2; the rest is padding.
inline X87Bits BitsOfX87(long double v) {
  unsigned char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  X87Bits bits;
  std::memcpy(&bits.significand, bytes, 8);
  std::memcpy(&bits.sign_exponent, bytes + 8, 2);
  return bits;
}

inline long double X87OfBits(X87Bits bits) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &bits.sign_exponent, 2);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

}  // namespace kelvoran::support
