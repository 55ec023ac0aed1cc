// Frames to the page: the cells as 2000 pairs of code and attribute bytes in the wasm memory,
// read by the page's script during the call. Only a frame that differs from the one the page
// has is handed over, with the rows that differ: the title screen writes its clock lines again
// many times a second, and the same text again is no change.
#include "web/browser_display.h"

#include <array>
#include <cstdint>

#include "web/page_contract.h"

namespace kelvoran {
namespace {

constexpr int kAllRows = (1 << kRows) - 1;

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
  int rows = 0;
  for (int row = 0; row < kRows; ++row) {
    if (!shown_ || (changed_rows[static_cast<std::size_t>(row)] && frame.cells[row] != last_.cells[row]))
      rows |= 1 << row;
  }
  const bool same = shown_ && rows == 0 && frame.cursor_row == last_.cursor_row &&
                    frame.cursor_col == last_.cursor_col && frame.cursor_visible == last_.cursor_visible &&
                    frame.border == last_.border;
  last_ = frame;
  if (same) return;
  shown_ = true;
  Hand(rows);
}

void CanvasDisplay::ShowEnd() {
  last_.cursor_visible = true;
  last_.border = 0;  // the standard palette again: the border goes black, as on the PC
  Hand(kAllRows);
}

void CanvasDisplay::Hand(int rows) {
  const auto bytes = Pack(last_);
  page::ShowFrame(bytes.data(), rows, last_.cursor_row, last_.cursor_col, last_.cursor_visible, last_.border);
}

}  // namespace kelvoran
