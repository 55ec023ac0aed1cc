// Frames to the page: the cells as 2000 pairs of code and attribute bytes in the wasm memory,
// read by the page's script during the call.
#include "web/browser_display.h"

#include <emscripten.h>

#include <array>
#include <cstdint>

namespace kelvoran {
namespace {

// clang-format off
EM_JS(void, kelvoran_show_frame, (const std::uint8_t* cells, int changed_rows, int cursor_row, int cursor_col,
                                  int cursor_visible, int border), {
  Module.page.showFrame(HEAPU8.subarray(cells, cells + 4000), changed_rows, cursor_row, cursor_col,
                        cursor_visible !== 0, border);
});
// clang-format on

std::array<std::uint8_t, kRows * kColumns * 2> Pack(const DisplayFrame& frame) {
  std::array<std::uint8_t, kRows * kColumns * 2> bytes{};
  std::size_t i = 0;
  for (const auto& row : frame.cells) {
    for (const ScreenCell cell : row) {
      bytes[i++] = cell.code;
      bytes[i++] = cell.attribute.Byte();
    }
  }
  return bytes;
}

}  // namespace

void CanvasDisplay::Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) {
  last_ = frame;
  const auto bytes = Pack(frame);
  kelvoran_show_frame(bytes.data(), static_cast<int>(changed_rows.to_ulong()), frame.cursor_row, frame.cursor_col,
                      frame.cursor_visible ? 1 : 0, frame.border);
}

void CanvasDisplay::ShowEnd() {
  DisplayFrame end = last_;
  end.cursor_visible = true;
  end.border = 0;  // the standard palette again: the border goes black, as on the PC
  const auto bytes = Pack(end);
  kelvoran_show_frame(bytes.data(), 0, end.cursor_row, end.cursor_col, 1, end.border);
}

}  // namespace kelvoran
