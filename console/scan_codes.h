// The PC scan codes the console and the host's key decoder share: the high byte of a key code.
#pragma once

#include <cstdint>

namespace kelvoran {

inline constexpr std::uint8_t kScanEsc = 1, kScanBackspace = 14, kScanTab = 15, kScanEnter = 28;
inline constexpr std::uint8_t kScanF1 = 59, kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75,
                              kScanCentre = 76, kScanRight = 77, kScanEnd = 79, kScanDown = 80,
                              kScanPgDn = 81, kScanInsert = 82, kScanDelete = 83, kScanF11 = 133,
                              kScanF12 = 134;

}  // namespace kelvoran
