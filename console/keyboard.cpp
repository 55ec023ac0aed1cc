// Keyboard input over the machine's KeySource: key polling, WaitKey with its break and stop
// checks, the line editor and number entry.
#include "console/keyboard.h"

#include "console/scan_codes.h"
#include "console/screen.h"
#include "runtime/number_reading.h"

namespace kelvoran {

Text PollKey(Machine& m) {
  if (!m.keys.KeyWaiting()) return Text();
  const KeyCode key = WaitKey(m);
  if (key.character != 0) return Text(1, key.character);
  Text extended(1, 0);
  extended.Append(key.scan);
  return extended;
}

KeyCode WaitKey(Machine& m) {
  for (;;) {
    m.control.CheckBreakRequest();
    m.control.CheckStopRequest();
    if (auto key = m.keys.TakeKey()) return *key;
    m.keys.WaitForKey(std::nullopt);
  }
}

void IdleUntilKey(Machine& m, std::optional<KeySource::Deadline> deadline) {
  m.control.CheckStopRequest();
  // A deadline already passed costs one clock read, not a trip into the kernel: the title loop
  // makes most of its thousand polls this way.
  if (deadline && *deadline <= KeySource::Deadline::clock::now()) return;
  if (m.keys.KeyWaiting()) return;
  m.keys.WaitForKey(deadline);
  m.control.CheckStopRequest();
}

Text EditLine(Machine& m) {
  Screen& screen = m.screen;
  Text line;
  const bool was_visible = screen.CursorVisible();
  if (!was_visible) screen.SetCursorVisible(true);
  auto erase_last = [&] {
    line.RemoveLast();
    const char erase[] = {kCursorLeft, ' ', kCursorLeft};
    screen.PutChars(std::string_view(erase, sizeof erase));
  };
  for (;;) {
    const KeyCode key = WaitKey(m);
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

Ext ReadNumberLine(Machine& m, std::string_view prompt) {
  m.screen.PutChars(prompt);
  m.screen.PutChars("?");
  m.screen.PutChars(" ");
  const Text line = EditLine(m);
  m.screen.EndLine();
  return ReadLineNumber(line.view());
}

}  // namespace kelvoran
