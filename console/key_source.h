// Where keys come from: the stand-in for the PC keyboard's type-ahead buffer. The terminal
// host fills it from its own thread; tests script it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kelvoran {

// One key press: the character code in the low byte, the PC scan code in the high byte. An
// extended key has character code 0 and is told apart by its scan code.
struct KeyCode {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend constexpr bool operator==(KeyCode, KeyCode) = default;
};

class KeySource {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  virtual ~KeySource() = default;
  // Whether a key waits; looks at memory only, never blocks.
  virtual bool KeyWaiting() = 0;
  // Removes and returns the oldest waiting key, if any; never blocks.
  virtual std::optional<KeyCode> TakeKey() = 0;
  // Drops every waiting key.
  virtual void DiscardKeys() = 0;
  // Hands the processor to the system until a key waits, the deadline passes, or something
  // else wakes the program (a break request, a signal). May return early; callers re-check.
  virtual void SleepUntilKey(std::optional<Deadline> deadline) = 0;
};

}  // namespace kelvoran
