// What the console shows, as the host's display layer sees it: 25 x 80 cells of a code page 437
// code and a PC colour byte, the cursor and the border colour. The console hands a frame over
// after each output operation; the display decides what reaches the terminal.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace kelvoran {

struct DisplayCell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 7;  // bits 0-3 foreground, 4-6 background, 7 blink
  friend constexpr bool operator==(DisplayCell, DisplayCell) = default;
};

// The PC text screen's size.
inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct DisplayFrame {
  static constexpr int kRows = kelvoran::kRows;
  static constexpr int kColumns = kelvoran::kColumns;
  std::array<std::array<DisplayCell, kColumns>, kRows> cells{};
  int cursor_row = 1;  // 1-based
  int cursor_col = 1;
  bool cursor_visible = false;
  int border = 0;
  // The attribute of the last clear: row 25 holds only its blanks unless something wrote there,
  // and a terminal one row short can then show rows 1 to 24 alone.
  std::uint8_t clear_attribute = 7;
};

class Display {
 public:
  virtual ~Display() = default;
  // The frame after an output operation; `changed_rows` are the rows whose cells may differ
  // from the previous frame (cursor and border are always compared).
  virtual void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) = 0;
};

}  // namespace kelvoran
