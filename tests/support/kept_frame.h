// A display that keeps the frame it was last shown, as a host's screen holds it: a test reads
// what the program showed there, during its run and after it.
#pragma once

#include <bitset>

#include "console/display.h"

namespace kelvoran::support {

class KeptFrame final : public Display {
 public:
  void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) override {
    for (int r = 0; r < DisplayFrame::kRows; ++r)
      if (changed_rows[static_cast<std::size_t>(r)]) frame_.cells[static_cast<std::size_t>(r)] = frame.cells[static_cast<std::size_t>(r)];
    frame_.cursor_row = frame.cursor_row;
    frame_.cursor_col = frame.cursor_col;
    frame_.cursor_visible = frame.cursor_visible;
    frame_.border = frame.border;
    frame_.clear_attribute = frame.clear_attribute;
  }
  const DisplayFrame& Frame() const noexcept { return frame_; }
  const ScreenCell& Cell(int row, int col) const noexcept {
    return frame_.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
  }

 private:
  DisplayFrame frame_;
};

}  // namespace kelvoran::support
