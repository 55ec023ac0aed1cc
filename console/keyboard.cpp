// Keyboard input over a KeySource: key polling, ReadKey with its break and stop checks, the
// polling loops' pause, the line editor and number entry.
#include "console/keyboard.h"

#include "console/scan_codes.h"
#include "runtime/number_reading.h"

namespace kelvoran {

Text PollKey(Control& control, KeySource& keys) {
  if (!keys.KeyWaiting()) return Text();
  const KeyCode key = ReadKey(control, keys);
  if (key.character != 0) return Text(1, key.character);
  Text extended(1, 0);
  extended.Append(key.scan);
  return extended;
}

KeyCode ReadKey(Control& control, KeySource& keys) {
  for (;;) {
    control.CheckBreakRequest();
    control.CheckStopRequest();
    if (auto key = keys.TakeKey()) return *key;
    keys.SleepUntilKey(std::nullopt);
  }
}

void PauseBeforePoll(Control& control, KeySource& keys, std::optional<KeySource::Deadline> deadline) {
  control.CheckStopRequest();
  // A deadline already passed costs one clock read, not a trip into the kernel: the title loop
  // makes most of its thousand polls this way.
  if (deadline && *deadline <= KeySource::Deadline::clock::now()) return;
  if (keys.KeyWaiting()) return;
  keys.SleepUntilKey(deadline);
  control.CheckStopRequest();
}

Text EditLine(Control& control, KeySource& keys, Screen& screen) {
  Text line;
  const bool was_visible = screen.CursorVisible();
  if (!was_visible) screen.SetCursorVisible(true);
  auto erase_last = [&] {
    line.RemoveLast();
    const char erase[] = {kCursorLeft, ' ', kCursorLeft};
    screen.PutChars(std::string_view(erase, sizeof erase));
  };
  for (;;) {
    const KeyCode key = ReadKey(control, keys);
    if (key.character == 13) break;
    const bool backspace = key.character == 8 || (key.character == 0 && key.scan == kScanLeft);
    if (backspace) {
      if (!line.empty()) erase_last();
    } else if (key.character == 27) {
      while (!line.empty()) erase_last();
    } else if (line.size() < kLineBufferSize) {
      line.Append(key.character);
      const char echo = static_cast<char>(key.character);
      screen.PutChars(std::string_view(&echo, 1));
    }
  }
  screen.SetCursorVisible(was_visible);
  return line;
}

Ext ReadNumberLine(Control& control, KeySource& keys, Screen& screen, std::string_view prompt) {
  screen.PutChars(prompt);
  screen.PutChars("?");
  screen.PutChars(" ");
  const Text line = EditLine(control, keys, screen);
  screen.EndLine();
  return ReadLineNumber(line.view());
}

}  // namespace kelvoran
