// Keyboard input: key polling, the line editor and number entry, over the type-ahead buffer
// that a KeySource provides.
#pragma once

#include <optional>
#include <string_view>

#include "console/key_source.h"
#include "console/screen.h"
#include "runtime/control.h"
#include "runtime/arith.h"
#include "runtime/text.h"

namespace kelvoran {

inline constexpr int kLineBufferSize = 255;

// The empty text when no key waits; else one character, or 0 and the scan code for an
// extended key. Never waits.
Text PollKey(Control& control, KeySource& keys);

// Takes the next key, sleeping until one comes; acts on a break request and a stop request
// before each look.
KeyCode ReadKey(Control& control, KeySource& keys);

// The polling loops' pause: sleeps until a key waits or the deadline passes (no deadline: until
// a key), taking none. Acts on nothing but a stop request; the caller polls afterwards.
void PauseBeforePoll(Control& control, KeySource& keys, std::optional<KeySource::Deadline> deadline);

// Edits one line at the cursor of the screen and returns it (at most 255 characters).
Text EditLine(Control& control, KeySource& keys, Screen& screen);

// Writes the prompt, "? ", lets the user edit a line, ends the line and returns the number at
// its start (0 when there is none).
Ext ReadNumberLine(Control& control, KeySource& keys, Screen& screen, std::string_view prompt);

}  // namespace kelvoran
