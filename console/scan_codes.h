// The PC scan codes the console and the hosts' key decoders share: the high byte of a key code,
// by key, and the US keyboard's key for each ASCII character.
#pragma once

#include <array>
#include <cstdint>

namespace kelvoran {

inline constexpr std::uint8_t kScanEsc = 1, kScanBackspace = 14, kScanTab = 15, kScanEnter = 28;
inline constexpr std::uint8_t kScanF1 = 59, kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75,
                              kScanCentre = 76, kScanRight = 77, kScanEnd = 79, kScanDown = 80,
                              kScanPgDn = 81, kScanInsert = 82, kScanDelete = 83, kScanF11 = 133,
                              kScanF12 = 134;
// Ctrl+2 (the NUL character, an extended key); Alt+1 to Alt+9 are 120 to 128, Alt+0 is 129.
inline constexpr std::uint8_t kScanNul = 3, kScanAlt1 = 120, kScanAlt0 = 129;

// The scan code of the US keyboard key that types each ASCII character.
inline constexpr std::array<std::uint8_t, 128> kAsciiScan = [] {
  std::array<std::uint8_t, 128> t{};
  auto set = [&](const char* chars, std::uint8_t first) {
    for (int i = 0; chars[i] != 0; ++i) t[static_cast<unsigned char>(chars[i])] = static_cast<std::uint8_t>(first + i);
  };
  set("1234567890-=", 2);
  set("!@#$%^&*()_+", 2);
  set("qwertyuiop[]", 16);
  set("QWERTYUIOP{}", 16);
  set("asdfghjkl;'`", 30);
  set("ASDFGHJKL:\"~", 30);
  set("\\zxcvbnm,./", 43);
  set("|ZXCVBNM<>?", 43);
  t[' '] = 57;
  t[8] = kScanBackspace;
  t[9] = kScanTab;
  t[13] = kScanEnter;
  t[27] = kScanEsc;
  t[127] = kScanBackspace;
  // Ctrl+letter gives the letter's key.
  for (int c = 1; c <= 26; ++c)
    if (c != 8 && c != 9 && c != 13) t[static_cast<std::size_t>(c)] = t[static_cast<std::size_t>('a' + c - 1)];
  return t;
}();

}  // namespace kelvoran
