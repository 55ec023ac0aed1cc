// The text screen: 25 rows of 80 coloured cells, the current attribute, the border colour and
// the cursor with its pending-wrap flag, and the output operations every screen is drawn with.
//
// The grid is dumb cells; the Screen is the writer and owns the cursor, wrapping and scrolling.
// It never draws: a presenter reads the cells and the dirty rows after each operation.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/display.h"
#include "console/speaker.h"
#include "runtime/arith.h"
#include "runtime/control.h"
#include "runtime/text.h"

namespace kelvoran {

struct Row {
  int value;
  friend constexpr bool operator==(Row, Row) = default;
};
struct Col {
  int value;
  friend constexpr bool operator==(Col, Col) = default;
};

// The control codes PutChars acts on; every other code is written as a glyph.
enum ControlCode : std::uint8_t {
  kBell = 7,
  kTab = 9,
  kLineFeed = 10,
  kHome = 11,
  kFormFeed = 12,
  kCarriageReturn = 13,
  kCursorRight = 28,
  kCursorLeft = 29,
  kCursorUp = 30,
  kCursorDown = 31,
};

struct Cursor {
  Row row{1};
  Col col{1};
  bool pending_wrap = false;  // a scroll is owed; the next write pays it first
  friend constexpr bool operator==(Cursor, Cursor) = default;
};

// The cells, addressed by row and column from 1: the frame's own, so that the display is shown
// them with nothing copied.
class Grid {
 public:
  explicit Grid(ScreenCells& cells) noexcept : cells_(cells) {}
  ScreenCell& At(Row r, Col c) noexcept { return RowOf(r)[static_cast<std::size_t>(c.value - 1)]; }
  const ScreenCell& At(Row r, Col c) const noexcept {
    return cells_[static_cast<std::size_t>(r.value - 1)][static_cast<std::size_t>(c.value - 1)];
  }
  void FillRow(Row r, ScreenCell cell) noexcept { RowOf(r).fill(cell); }
  // Rows 2..24 move up one row; row 24 becomes `blank`; row 25 stays.
  void ScrollUp(ScreenCell blank) noexcept;

 private:
  ScreenRow& RowOf(Row r) noexcept { return cells_[static_cast<std::size_t>(r.value - 1)]; }
  ScreenCells& cells_;
};

class Screen {
 public:
  // `speaker` is what control code 7 sounds; `control` stops the program on a bad argument or
  // a break request.
  Screen(Control& control, Speaker& speaker) noexcept : control_(control), speaker_(speaker) {}

  // The character writer: places characters, acts on the control codes 7, 9-13 and 28-31,
  // wraps at column 80 and scrolls.
  void PutChars(std::string_view codes);
  void PutChars(const Text& text) { PutChars(text.view()); }
  // Acts on a break request, then moves a text that would not fit in the rest of the row (and
  // fits in a row) to the next row, then writes it.
  void WriteText(std::string_view text);
  void WriteText(const Text& text) { WriteText(text.view()); }
  void EndLine();
  void TabTo(int n);
  void ClearScreen();
  // Row 1..25 and column 1..80, each optional; anything else stops with error 5.
  void MoveCursor(std::optional<int> row, std::optional<int> col);
  // Foreground 0..31 (16 up blinks), background 0..15, border 0..15, in that order; a value out
  // of range stops with error 5, the earlier ones staying in force.
  void SetColours(std::optional<int> foreground, std::optional<int> background,
                  std::optional<int> border);
  void SetCurrentAttribute(Attribute a) noexcept { attribute_ = a; }
  void SetCursorVisible(bool visible);

  // The state the next output starts from (the cells, the border and the cursor's place are
  // read where the display is shown them).
  Cursor CursorState() const noexcept { return cursor_; }
  bool CursorVisible() const noexcept { return cursor_visible_; }
  Attribute CurrentAttribute() const noexcept { return attribute_; }

  // The display that shows this screen: after each output operation (not each character) it is
  // handed the new frame, when anything changed. Null: nothing is shown.
  void SetDisplay(Display* display) noexcept;

 private:
  // Marks one output operation; the outermost one presents the result when it ends.
  class Operation {
   public:
    explicit Operation(Screen& s) noexcept : s_(s) { ++s_.depth_; }
    ~Operation() {
      if (--s_.depth_ == 0) s_.Present();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    Screen& s_;
  };
  void Present();

  void Scroll() noexcept;
  void PayOwedScroll() noexcept;
  void PutGlyph(std::uint8_t code, bool last);
  void LineFeed() noexcept;
  void Changed() noexcept { ++generation_; }

  DisplayFrame frame_;  // the cells, and what the display was last shown
  Grid grid_{frame_.cells};
  Cursor cursor_;
  Attribute attribute_{};
  int border_ = 0;
  Attribute clear_attribute_{};  // the screen as found counts as cleared in it
  bool cursor_visible_ = false;
  Control& control_;
  Speaker& speaker_;
  std::bitset<kRows> dirty_;  // rows changed since the display last saw them
  std::uint64_t generation_ = 0;  // moves with every change of cells, cursor, visibility or border

  Display* display_ = nullptr;
  std::uint64_t displayed_generation_ = 0;
  int depth_ = 0;
};

// Builders. Codes 0..255 and counts 0..32767; anything else stops with error 5.
Text CharText(Control& control, int code);
Text RepeatChar(Control& control, int count, int code);
Text RepeatFirstChar(Control& control, int count, const Text& text);

// Acts on a break request, then writes the number's text with WriteText. A value that is not
// finite has no text and stops with error 6.
void WriteNumber(Control& control, Screen& screen, Ext x);

}  // namespace kelvoran
