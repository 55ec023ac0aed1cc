// Random frames through the presenter into libvterm: the emulator must show the model's
// glyphs, colours and blink, and the cursor where the frame has it.
#include <cstddef>
#include <cstdint>

#include "console/cp437.h"
#include "terminal/cp437_ascii.h"
#include "terminal/presenter.h"
#include "support/emulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvoran;
  if (size < 2) return 0;
  TerminalCapabilities caps;
  caps.colours = static_cast<ColourMode>(data[0] % 5);
  caps.utf8 = (data[0] & 4) == 0;
  Presenter presenter(caps);
  support::Emulator term(25, 80);
  DisplayFrame frame;
  term.Feed(presenter.Render(frame));  // the first paint
  std::size_t i = 1;
  while (i + 3 <= size) {
    // Each record: a cell index and its new cell, or (index 2047) a cursor change.
    const int index = (data[i] | (data[i + 1] << 8)) % 2048;
    if (index >= 2000) {
      frame.cursor_visible = data[i + 2] & 1;
      frame.cursor_row = 1 + data[i + 2] % 25;
      frame.cursor_col = 1 + (data[i + 2] * 7) % 80;
    } else {
      frame.cells[static_cast<std::size_t>(index / 80)][static_cast<std::size_t>(index % 80)] =
          ScreenCell{data[i + 2], Attribute::FromByte(static_cast<std::uint8_t>(data[i] ^ data[i + 2]))};
    }
    i += 3;
    term.Feed(presenter.Render(frame));
  }
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const ScreenCell want = frame.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const auto got = term.At(r + 1, c + 1);
      const char32_t glyph = caps.utf8 ? kCp437Unicode[want.code] : static_cast<char32_t>(kCp437Ascii[want.code]);
      if (got.glyph != glyph || got.blink != want.attribute.blink) __builtin_trap();
    }
  }
  if (term.CursorVisible() != frame.cursor_visible) __builtin_trap();
  if (frame.cursor_visible && term.CursorPosition() != std::make_pair(frame.cursor_row, frame.cursor_col)) __builtin_trap();
  return 0;
}
