// Keyboard input: key polling, the line editor and number entry, over the type-ahead buffer
// that the machine's KeySource provides.
#pragma once

#include <optional>
#include <string_view>

#include "console/key_source.h"
#include "console/machine.h"
#include "runtime/arith.h"
#include "runtime/text.h"

namespace kelvoran {

inline constexpr int kLineBufferSize = 255;

// The empty text when no key waits; else one character, or 0 and the scan code for an
// extended key. Never waits.
Text PollKey(Machine& m);

// The next key; acts on a break request and a stop request while it waits.
KeyCode WaitKey(Machine& m);

// Waits, without using the processor, until a key waits or the deadline passes (no deadline:
// until a key). Acts on nothing but a stop request; the caller polls afterwards.
void IdleUntilKey(Machine& m, std::optional<KeySource::Deadline> deadline);

// Edits one line at the cursor of the screen and returns it (at most 255 characters).
Text EditLine(Machine& m);

// Writes the prompt, "? ", lets the user edit a line, ends the line and returns the number at
// its start (0 when there is none).
Ext ReadNumberLine(Machine& m, std::string_view prompt);

}  // namespace kelvoran
