// The writer over the grid. The pending-wrap flag is set in one place (PutGlyph, for a last
// character written into column 80 of row 24 or 25) and paid or dropped in PayOwedScroll,
// MoveCursor and ClearScreen.
#include "console/screen.h"

#include <cmath>

#include "runtime/number_text.h"

namespace kelvoran {

// Turns text and control codes into cells, cursor moves and scrolls. Public operations open an
// Operation, edit the cells or the cursor, mark touched rows in dirty_ and count a visible change
// in generation_. Operations nest, as when WriteText calls EndLine and PutChars, and only the end
// of the outermost one calls Present, which hands the frame and its dirty rows to the display.
void Grid::ScrollUp(ScreenCell blank) noexcept {
  // Runs from the top down, so each row is copied upwards before it is itself overwritten.
  for (int r = 1; r < kScrollRows; ++r) RowOf(Row{r}) = RowOf(Row{r + 1});
  FillRow(Row{kScrollRows}, blank);
}

// The new row 24 takes the current attribute, background colour included. Row 25 does not move, so
// it is not marked dirty.
void Screen::Scroll() noexcept {
  grid_.ScrollUp(ScreenCell{' ', attribute_});
  for (int r = 0; r < kScrollRows; ++r) dirty_.set(static_cast<std::size_t>(r));
  cursor_.row = Row{kScrollRows};
  cursor_.col = Col{1};
}

void Screen::PayOwedScroll() noexcept {
  if (!cursor_.pending_wrap) return;
  cursor_.pending_wrap = false;
  Scroll();
}

void Screen::LineFeed() noexcept {
  if (cursor_.row.value >= kScrollRows) {
    Scroll();
  } else {
    ++cursor_.row.value;
    cursor_.col = Col{1};
  }
}

// The column moves on after the write: column 79 of row 10 leads to column 80, and column 80 to
// row 11, column 1, at once. `last` matters only at the end of row 24 or 25.
void Screen::PutGlyph(std::uint8_t code, bool last) {
  grid_.At(cursor_.row, cursor_.col) = ScreenCell{code, attribute_};
  dirty_.set(static_cast<std::size_t>(cursor_.row.value - 1));
  if (++cursor_.col.value <= kColumns) return;
  cursor_.col = Col{1};
  if (cursor_.row.value < kScrollRows) {
    ++cursor_.row.value;
    return;
  }
  // Written into column 80 of row 24 or 25: the next row is row 24 after a scroll. The scroll
  // waits for the next character, so a last character in the bottom-right corner leaves the
  // screen as it is until something else is written.
  cursor_.row = Row{kScrollRows};
  if (last) {
    cursor_.pending_wrap = true;
  } else {
    Scroll();
  }
}

void Screen::PutChars(std::string_view codes) {
  Operation operation(*this);
  // An empty text leaves an owed scroll owed.
  if (codes.empty()) return;
  PayOwedScroll();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(codes[i]);
    // A control code counts as the last code too, so a glyph in column 80 of row 24 followed by a
    // bell scrolls at once.
    const bool last = i + 1 == codes.size();
    switch (code) {
      case kBell:
        speaker_.Beep();
        break;
      case kTab: {
        // Tab stops are columns 1, 9, 17 and so on: from column 10 this gives 8 - 9 % 8 = 7
        // spaces, ending at 17. From column 73 the eight spaces fill the row and wrap.
        const int spaces = 8 - (cursor_.col.value - 1) % 8;
        for (int s = 0; s < spaces; ++s) PutGlyph(' ', last && s + 1 == spaces);
        break;
      }
      case kLineFeed:
      case kCarriageReturn:
        LineFeed();
        break;
      case kHome:
        cursor_.row = Row{1};
        cursor_.col = Col{1};
        break;
      case kFormFeed:
        ClearScreen();
        break;
      // The cursor codes leave the cells alone and never scroll: right stops at column 80 of row
      // 24 or 25, left at the top-left corner.
      case kCursorRight:
        if (cursor_.col.value < kColumns) {
          ++cursor_.col.value;
        } else if (cursor_.row.value < kScrollRows) {
          ++cursor_.row.value;
          cursor_.col = Col{1};
        }
        break;
      case kCursorLeft:
        if (cursor_.col.value > 1) {
          --cursor_.col.value;
        } else if (cursor_.row.value > 1) {
          --cursor_.row.value;
          cursor_.col = Col{kColumns};
        }
        break;
      case kCursorUp:
        if (cursor_.row.value > 1) --cursor_.row.value;
        break;
      case kCursorDown:
        if (cursor_.row.value < kScrollRows) ++cursor_.row.value;
        break;
      default:
        PutGlyph(code, last);
        break;
    }
  }
  Changed();
}

void Screen::WriteText(std::string_view text) {
  Operation operation(*this);
  control_.CheckBreakRequest();
  const auto n = static_cast<int>(text.size());
  const int column = cursor_.pending_wrap ? 1 : cursor_.col.value;
  // From column 75, six characters end at column 80 and stay; seven would end at 81 and go to the
  // next row. A text longer than 80 starts where the cursor is and wraps.
  if (n <= kColumns && column + n - 1 > kColumns) EndLine();
  PutChars(text);
}

void Screen::EndLine() {
  const char code = kCarriageReturn;
  PutChars(std::string_view(&code, 1));
}

void Screen::TabTo(int n) {
  Operation operation(*this);
  // Columns past 80 wrap round: 81 becomes 1 and 256 becomes 16. Anything outside 1 to 256 counts
  // as 1.
  const int target = (n >= 1 && n <= 256) ? (n - 1) % kColumns + 1 : 1;
  if (cursor_.pending_wrap) {
    PayOwedScroll();
    // With target 1 nothing more is written below, so the paid scroll must be counted here to be
    // shown.
    Changed();
  }
  if (target < cursor_.col.value) EndLine();
  // Read after EndLine, which may have put the cursor back in column 1. The spaces end before the
  // target, at column 79 at most, so they never wrap.
  const int spaces = target - cursor_.col.value;
  if (spaces > 0) PutChars(std::string(static_cast<std::size_t>(spaces), ' '));
}

void Screen::ClearScreen() {
  Operation operation(*this);
  for (int r = 1; r <= kRows; ++r) grid_.FillRow(Row{r}, ScreenCell{' ', attribute_});
  clear_attribute_ = attribute_;
  dirty_.set();
  // A fresh cursor also drops any owed scroll.
  cursor_ = Cursor{};
  Changed();
}

void Screen::MoveCursor(std::optional<int> row, std::optional<int> col) {
  Operation operation(*this);
  // Both values are checked before either is stored, so a bad column leaves the row unchanged too.
  if (row && (*row < 1 || *row > kRows)) control_.ErrorStop(kErrorIllegalArgument);
  if (col && (*col < 1 || *col > kColumns)) control_.ErrorStop(kErrorIllegalArgument);
  if (row) cursor_.row = Row{*row};
  if (col) cursor_.col = Col{*col};
  // Any move drops an owed scroll: the cursor no longer stands where the scroll would put it.
  cursor_.pending_wrap = false;
  Changed();
}

void Screen::SetColours(std::optional<int> foreground, std::optional<int> background,
                        std::optional<int> border) {
  Operation operation(*this);
  if (foreground) {
    if (*foreground < 0 || *foreground > 31) control_.ErrorStop(kErrorIllegalArgument);
    // Foreground 20 is stored as colour 4 with blink on.
    attribute_.foreground = static_cast<std::uint8_t>(*foreground % 16);
    attribute_.blink = *foreground >= 16;
  }
  if (background) {
    if (*background < 0 || *background > 15) control_.ErrorStop(kErrorIllegalArgument);
    attribute_.background = static_cast<std::uint8_t>(*background % 8);
  }
  if (border) {
    if (*border < 0 || *border > 15) control_.ErrorStop(kErrorIllegalArgument);
    border_ = *border;
    // Only the border shows at once; the other colours affect cells written later.
    Changed();
  }
}

void Screen::SetCursorVisible(bool visible) {
  Operation operation(*this);
  cursor_visible_ = visible;
  Changed();
}

void Screen::SetDisplay(Display* display) noexcept {
  display_ = display;
  dirty_.set();
  // Makes the generations differ, even at 0 where the subtraction wraps, so the next operation to
  // end shows the whole screen.
  displayed_generation_ = generation_ - 1;
}

void Screen::Present() {
  if (display_ == nullptr || displayed_generation_ == generation_) return;
  frame_.cursor_row = cursor_.row.value;
  frame_.cursor_col = cursor_.col.value;
  frame_.cursor_visible = cursor_visible_;
  frame_.border = border_;
  frame_.clear_attribute = clear_attribute_;
  // The set is copied because the display needs these rows after dirty_ is emptied for the next
  // round.
  const auto rows = dirty_;
  dirty_.reset();
  displayed_generation_ = generation_;
  display_->Show(frame_, rows);
}

Text CharText(Control& control, int code) {
  if (code < 0 || code > 255) control.ErrorStop(kErrorIllegalArgument);
  return Text(1, static_cast<unsigned char>(code));
}

Text RepeatChar(Control& control, int count, int code) {
  if (code < 0 || code > 255) control.ErrorStop(kErrorIllegalArgument);
  if (count < 0 || count > static_cast<int>(Text::kMaxLength)) control.ErrorStop(kErrorIllegalArgument);
  return Text(static_cast<std::size_t>(count), static_cast<unsigned char>(code));
}

Text RepeatFirstChar(Control& control, int count, const Text& text) {
  if (count < 0 || count > static_cast<int>(Text::kMaxLength)) control.ErrorStop(kErrorIllegalArgument);
  // Stops even for a count of 0, as there is no first character to read.
  if (text.empty()) control.ErrorStop(kErrorIllegalArgument);
  return Text(static_cast<std::size_t>(count), text[0]);
}

void WriteNumber(Control& control, Screen& screen, Ext x) {
  control.CheckBreakRequest();
  if (!IsFinite(x)) control.ErrorStop(kErrorOverflow);
  screen.WriteText(FormatNumber(x).view());
}

}  // namespace kelvoran
