// Keyboard input over the installed KeySource: key polling, WaitKey with its break check, the
// line editor and number entry.
#include "console/keyboard.h"

#include "runtime/number_reading.h"
#include "console/screen.h"

namespace kelvoran {
namespace {
KeySource* key_source = nullptr;

constexpr char kCursorLeft = 29;
}  // namespace

void SetKeySource(KeySource* source) noexcept { key_source = source; }

void DiscardTypeAhead() {
  if (key_source != nullptr) key_source->DiscardKeys();
}

void CheckBreakRequest() {
  if (!BreakRequest().exchange(false)) return;
  DiscardTypeAhead();
  StopProgram();
}

Text PollKey() {
  if (key_source == nullptr || !key_source->KeyWaiting()) return Text();
  const KeyCode key = WaitKey();
  if (key.character != 0) return Text(1, key.character);
  Text extended(1, 0);
  extended.Append(key.scan);
  return extended;
}

KeyCode WaitKey() {
  for (;;) {
    CheckBreakRequest();
    CheckStopRequest();
    // Without a keyboard no key can ever come: that is a stop, not an endless wait.
    if (key_source == nullptr) StopProgram();
    if (auto key = key_source->TakeKey()) return *key;
    key_source->WaitForKey(std::nullopt);
  }
}

void IdleUntilKey(std::optional<KeySource::Deadline> deadline) {
  CheckStopRequest();
  if (key_source == nullptr) StopProgram();
  // A deadline already passed costs one clock read, not a trip into the kernel: the title loop
  // makes most of its thousand polls this way.
  if (deadline && *deadline <= KeySource::Deadline::clock::now()) return;
  if (key_source->KeyWaiting()) return;
  key_source->WaitForKey(deadline);
  CheckStopRequest();
}

Text EditLine(Screen& screen) {
  Text line;
  const bool was_visible = screen.CursorVisible();
  if (!was_visible) screen.SetCursorVisible(true);
  auto erase_last = [&] {
    line.RemoveLast();
    const char erase[] = {kCursorLeft, ' ', kCursorLeft};
    screen.PutChars(std::string_view(erase, sizeof erase));
  };
  for (;;) {
    const KeyCode key = WaitKey();
    if (key.character == 13) break;
    const bool backspace = key.character == 8 || (key.character == 0 && key.scan == kScanLeftArrow);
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

Ext ReadNumberLine(Screen& screen, std::string_view prompt) {
  screen.PutChars(prompt);
  screen.PutChars("?");
  screen.PutChars(" ");
  const Text line = EditLine(screen);
  screen.EndLine();
  return ReadLineNumber(line.view());
}

}  // namespace kelvoran
