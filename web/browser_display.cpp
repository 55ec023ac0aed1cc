// Frames to the page: the cells as 2000 pairs of code and attribute bytes in the wasm memory,
// read by the page's script during the call, with the rows that differ from what it has.
#include "web/browser_display.h"

#include <array>
#include <cstdint>

#include "web/page_contract.h"

namespace kelvoran {
namespace {

// The display the program runs with: a page shows one screen.
CanvasDisplay* active = nullptr;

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

CanvasDisplay::CanvasDisplay() { active = this; }

CanvasDisplay::~CanvasDisplay() {
  if (active == this) active = nullptr;
}

void CanvasDisplay::Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) {
  latest_ = frame;
  touched_ |= changed_rows;
}

void CanvasDisplay::ShowEnd() {
  latest_.cursor_visible = true;
  latest_.border = 0;  // the standard palette again: the border goes black, as on the PC
  Hand();
}

void CanvasDisplay::HandOver() {
  if (active != nullptr) active->Hand();
}

void CanvasDisplay::Hand() {
  int rows = 0;
  for (int row = 0; row < kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (!handed_any_ || (touched_[r] && latest_.cells[r] != handed_.cells[r])) rows |= 1 << row;
  }
  touched_.reset();
  const bool same = handed_any_ && rows == 0 && latest_.cursor_row == handed_.cursor_row &&
                    latest_.cursor_col == handed_.cursor_col && latest_.cursor_visible == handed_.cursor_visible &&
                    latest_.border == handed_.border;
  if (same) return;
  handed_ = latest_;
  handed_any_ = true;
  const auto bytes = Pack(handed_);
  page::ShowFrame(bytes.data(), rows, handed_.cursor_row, handed_.cursor_col, handed_.cursor_visible, handed_.border);
}

}  // namespace kelvoran
