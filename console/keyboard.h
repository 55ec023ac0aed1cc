// Keyboard input: key polling, the line editor and number entry, over the type-ahead buffer
// that a KeySource provides.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/arith.h"
#include "runtime/text.h"
#include "console/key_source.h"

namespace kelvoran {

class Screen;

inline constexpr int kLineBufferSize = 255;
inline constexpr std::uint8_t kScanLeftArrow = 75;

// Installs the keyboard the console reads from (null: none, every poll finds nothing).
void SetKeySource(KeySource* source) noexcept;

// Drops every waiting key; used where a break request is acted on.
void DiscardTypeAhead();

// Where the break request is acted on: the request is cleared, waiting keys are discarded and
// the program stops. Does nothing when no request is pending.
void CheckBreakRequest();

// The empty text when no key waits; else one character, or 0 and the scan code for an
// extended key. Never waits.
Text PollKey();

// The next key; acts on a break request while it waits.
KeyCode WaitKey();

// Waits, without using the processor, until a key waits or the deadline passes (no deadline:
// until a key). Acts on nothing; the caller polls afterwards.
void IdleUntilKey(std::optional<KeySource::Deadline> deadline);

// Edits one line at the cursor of the screen and returns it (at most 255 characters).
Text EditLine(Screen& screen);

// Writes the prompt, "? ", lets the user edit a line, ends the line and returns the number at
// its start (0 when there is none).
Ext ReadNumberLine(Screen& screen, std::string_view prompt);

}  // namespace kelvoran
