// Keyboard input: key polling, the line editor and number entry, over the type-ahead buffer
// that a KeySource provides.
#pragma once

#include "host/key_source.h"

namespace kelvoran {

inline constexpr int kLineBufferSize = 255;
inline constexpr std::uint8_t kScanLeftArrow = 75;

// Installs the keyboard the console reads from (null: none, every poll finds nothing).
void SetKeySource(KeySource* source) noexcept;
KeySource* ActiveKeySource() noexcept;

// Drops every waiting key; used where a break request is acted on.
void DiscardTypeAhead();

}  // namespace kelvoran
