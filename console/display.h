// What the console shows, as the host's display layer sees it: 25 x 80 cells of a code page 437
// code and its colours, the cursor and the border colour. The console hands a frame over after
// each output operation; the display decides what reaches the terminal.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

namespace kelvoran {

// The PC text screen's size, and its scrolling area: rows 1 to 24 scroll, row 25 never does.
inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kScrollRows = kRows - 1;

// A cell's colours: a foreground colour 0 to 15, a background colour 0 to 7 and whether the
// character blinks. The PC keeps them in one byte, bits 0-3 foreground, 4-6 background, 7 blink.
struct Attribute {
  std::uint8_t foreground : 4 = 7;
  std::uint8_t background : 3 = 0;
  bool blink : 1 = false;

  static constexpr Attribute FromByte(std::uint8_t byte) noexcept {
    return Attribute{static_cast<std::uint8_t>(byte & 0x0F), static_cast<std::uint8_t>((byte >> 4) & 0x07),
                     (byte & 0x80) != 0};
  }
  constexpr std::uint8_t Byte() const noexcept {
    return static_cast<std::uint8_t>(foreground | background << 4 | (blink ? 0x80 : 0));
  }
  friend constexpr bool operator==(Attribute, Attribute) = default;
};

struct ScreenCell {
  std::uint8_t code = ' ';
  Attribute attribute{};
  friend constexpr bool operator==(ScreenCell, ScreenCell) = default;
};

using ScreenRow = std::array<ScreenCell, kColumns>;
using ScreenCells = std::array<ScreenRow, kRows>;

struct DisplayFrame {
  static constexpr int kRows = kelvoran::kRows;
  static constexpr int kColumns = kelvoran::kColumns;
  ScreenCells cells{};
  int cursor_row = 1;  // 1-based
  int cursor_col = 1;
  bool cursor_visible = false;
  int border = 0;
  // The attribute of the last clear: row 25 holds only its blanks unless something wrote there,
  // and a terminal one row short can then show rows 1 to 24 alone.
  Attribute clear_attribute{};
};

class Display {
 public:
  virtual ~Display() = default;
  // The frame after an output operation; `changed_rows` are the rows whose cells may differ
  // from the previous frame (cursor and border are always compared).
  virtual void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) = 0;
};

}  // namespace kelvoran
