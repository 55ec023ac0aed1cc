// Rendering: a full paint clears the terminal and draws everything; after that each render
// compares every cell with the copy of what the terminal shows and sends only the differences.
// A terminal one row short shows rows 1 to 24 for as long as row 25 is blank; one that cannot
// show the screen gets a notice instead.
#include "terminal/presenter.h"

#include <algorithm>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_palette.h"
#include "terminal/cp437_ascii.h"
#include "terminal/utf8.h"

namespace kelvoran {
namespace {

// Whether row 25 shows nothing: only blanks in the colours of the last clear, and no cursor.
bool BottomRowBlank(const DisplayFrame& frame) {
  if (frame.cursor_visible && frame.cursor_row == kRows) return false;
  for (ScreenCell c : frame.cells[kRows - 1])
    if (c.code != ' ' || c.attribute != frame.clear_attribute) return false;
  return true;
}

// Relative luminance (ITU-R BT.709 weights), to tell which of two colours is the lighter.
int Luminance(int colour) {
  const PcColour& pc = kPcColours[static_cast<std::size_t>(colour)];
  return 2126 * pc.r + 7152 * pc.g + 722 * pc.b;
}

// The nearest level of the 256-colour cube (0, 95, 135, 175, 215, 255) for one channel.
int CubeLevel(int v) {
  constexpr int kLevels[] = {0, 95, 135, 175, 215, 255};
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
  return best;
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

// CUP: the cursor to a 1-based terminal position.
void AppendCursorPosition(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
}

}  // namespace

Presenter::Presenter(TerminalCapabilities caps) : caps_(std::move(caps)) { Resize(kRows, kColumns); }

void Presenter::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  origin_row_ = std::max(1, (rows - kRows) / 2 + 1);
  origin_col_ = std::max(1, (cols - kColumns) / 2 + 1);
  frame_room_ = origin_row_ >= 2 && origin_row_ + kRows <= rows && origin_col_ >= 3 &&
                origin_col_ + kColumns + 1 <= cols;
  full_repaint_ = true;
  notice_shown_ = false;
  screen_shown_ = cols >= kColumns && rows >= kScrollRows;
  shown_rows_ = std::min(rows, kRows);
}

bool Presenter::Fits(const DisplayFrame& frame) const noexcept {
  if (cols_ < kColumns || rows_ < kScrollRows) return false;
  return rows_ >= kRows || BottomRowBlank(frame);
}

bool Presenter::AnyBlinking(const DisplayFrame& frame) noexcept {
  for (const auto& row : frame.cells)
    for (ScreenCell c : row)
      if (c.attribute.blink) return true;
  return false;
}

Presenter::Drawn Presenter::Draw(ScreenCell cell, bool blink_visible) const noexcept {
  Drawn d;
  d.glyph = caps_.utf8 ? kCp437Unicode[cell.code] : static_cast<char32_t>(kCp437Ascii[cell.code]);
  d.fg = cell.attribute.foreground;
  d.bg = cell.attribute.background;
  const bool blinks = cell.attribute.blink;
  d.blink = blinks && caps_.hardware_blink;
  if (blinks && !caps_.hardware_blink && !blink_visible) d.glyph = ' ';
  return d;
}

void Presenter::MoveTo(std::string& out, int row, int col) {
  if (cursor_ && cursor_->first == row && cursor_->second == col) return;
  if (cursor_ && cursor_->first == row && col > cursor_->second) {
    out += "\x1b[";
    if (col - cursor_->second > 1) AppendNumber(out, col - cursor_->second);
    out += 'C';
  } else {
    AppendCursorPosition(out, row, col);
  }
  cursor_ = {row, col};
}

void Presenter::AppendColour(std::string& out, int colour, bool background) const {
  const PcColour& pc = kPcColours[static_cast<std::size_t>(colour)];
  switch (caps_.colours) {
    case ColourMode::TrueColour:
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, pc.r);
      out += ';';
      AppendNumber(out, pc.g);
      out += ';';
      AppendNumber(out, pc.b);
      break;
    case ColourMode::Palette256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, 16 + 36 * CubeLevel(pc.r) + 6 * CubeLevel(pc.g) + CubeLevel(pc.b));
      break;
    case ColourMode::Ansi16:
      AppendNumber(out, (pc.ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + pc.ansi % 8);
      break;
    case ColourMode::Monochrome:
      break;  // SetColours sends attributes only
    case ColourMode::Ansi8:
      // Bright foregrounds as bold, the way 8-colour terminals show them.
      if (!background) out += pc.ansi >= 8 ? "1;" : "22;";
      AppendNumber(out, (background ? 40 : 30) + pc.ansi % 8);
      break;
  }
}

void Presenter::SetColours(std::string& out, int fg, int bg, bool blink) {
  const int b = blink ? 1 : 0;
  if (Monochrome()) {
    // No colour: a bright foreground is bold, and a background lighter than its foreground
    // turns the cell to reverse video, so that light-on-dark and dark-on-light stay apart.
    const int bold = fg >= 8 ? 1 : 0;
    const int reverse = Luminance(bg) > Luminance(fg) ? 1 : 0;
    if (sgr_.fg == bold && sgr_.bg == reverse && sgr_.blink == b) return;
    out += "\x1b[0";
    if (bold) out += ";1";
    if (blink) out += ";5";
    if (reverse) out += ";7";
    out += 'm';
    sgr_ = {bold, reverse, b};
    return;
  }
  if (sgr_.fg == fg && sgr_.bg == bg && sgr_.blink == b) return;
  out += "\x1b[";
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (sgr_.blink != b) {
    sep();
    out += blink ? "5" : "25";
  }
  if (sgr_.fg != fg) {
    sep();
    AppendColour(out, fg, false);
  }
  if (sgr_.bg != bg) {
    sep();
    AppendColour(out, caps_.colours == ColourMode::Ansi8 ? bg % 8 : bg, true);
  }
  out += 'm';
  sgr_ = {fg, bg, b};
}

void Presenter::PutGlyph(std::string& out, char32_t glyph) {
  AppendUtf8(out, glyph);
  // After the last column the terminal's cursor position depends on its wrap rules.
  if (cursor_->second >= cols_) {
    cursor_.reset();
  } else {
    ++cursor_->second;
  }
}

void Presenter::DrawBorder(std::string& out, int border) {
  shown_border_ = border;
  if (!frame_room_ || Monochrome()) return;  // a border is nothing but colour
  SetColours(out, sgr_.fg < 0 ? 7 : sgr_.fg, border, false);
  const std::string wide(static_cast<std::size_t>(kColumns + 4), ' ');
  MoveTo(out, origin_row_ - 1, origin_col_ - 2);
  out += wide;
  cursor_.reset();
  for (int r = 0; r < kRows; ++r) {
    MoveTo(out, origin_row_ + r, origin_col_ - 2);
    out += "  ";
    cursor_.reset();
    MoveTo(out, origin_row_ + r, origin_col_ + kColumns);
    out += "  ";
    cursor_.reset();
  }
  MoveTo(out, origin_row_ + kRows, origin_col_ - 2);
  out += wide;
  cursor_.reset();
}

void Presenter::DrawNotice(std::string& out, int needed_rows) {
  const std::string lines[] = {
      "Kelvoran needs a terminal of at least 80 x " + std::to_string(needed_rows) + ".",
      "This one is " + std::to_string(cols_) + " x " + std::to_string(rows_) + ".",
      "Ctrl+\\ leaves the program.",
  };
  out += caps_.reset_attributes;
  out += caps_.hide_cursor;
  out += caps_.clear_screen;
  sgr_ = {};
  cursor_.reset();
  cursor_shown_ = false;
  const int count = static_cast<int>(std::size(lines));
  const int top = std::max(1, (rows_ - count) / 2 + 1);
  for (int i = 0; i < count && top + i <= rows_; ++i) {
    const std::string text = lines[i].substr(0, static_cast<std::size_t>(std::max(0, cols_)));
    MoveTo(out, top + i, std::max(1, (cols_ - static_cast<int>(text.size())) / 2 + 1));
    out += text;
    cursor_.reset();
  }
  notice_shown_ = true;
  notice_rows_ = needed_rows;
}

void Presenter::FullRepaint(std::string& out, const DisplayFrame& frame, bool blink_visible) {
  out += caps_.reset_attributes;
  out += caps_.hide_cursor;
  out += caps_.clear_screen;  // the area around the screen keeps the terminal's own colours
  cursor_shown_ = false;
  sgr_ = {};
  cursor_.reset();
  DrawBorder(out, frame.border);
  for (int r = 0; r < shown_rows_; ++r) {
    MoveTo(out, origin_row_ + r, origin_col_);
    for (int c = 0; c < kColumns; ++c) {
      const Drawn d = Draw(frame.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], blink_visible);
      SetColours(out, d.fg, d.bg, d.blink);
      PutGlyph(out, d.glyph);
      shown_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = d;
    }
  }
  full_repaint_ = false;
}

std::string Presenter::Render(const DisplayFrame& frame, bool blink_visible, std::bitset<DisplayFrame::kRows> rows) {
  std::string out;
  if (!Fits(frame)) {
    const int needed = BottomRowBlank(frame) ? kScrollRows : kRows;
    if (!notice_shown_ || notice_rows_ != needed) DrawNotice(out, needed);
    screen_shown_ = false;
    return out;
  }
  if (!screen_shown_ || notice_shown_) {
    full_repaint_ = true;  // the notice is on the terminal: paint everything over it
    notice_shown_ = false;
  }
  screen_shown_ = true;
  if (full_repaint_) {
    FullRepaint(out, frame, blink_visible);
    shown_blink_visible_ = blink_visible;
  } else {
    if (frame.border != shown_border_) DrawBorder(out, frame.border);
    if (blink_visible != shown_blink_visible_) rows.set();
    for (int r = 0; r < shown_rows_; ++r) {
      if (!rows.test(static_cast<std::size_t>(r))) continue;
      for (int c = 0; c < kColumns; ++c) {
        auto& shown = shown_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        const Drawn d = Draw(frame.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], blink_visible);
        if (d == shown) continue;
        if (cursor_shown_) {
          out += caps_.hide_cursor;
          cursor_shown_ = false;
        }
        MoveTo(out, origin_row_ + r, origin_col_ + c);
        SetColours(out, d.fg, d.bg, d.blink);
        PutGlyph(out, d.glyph);
        shown = d;
      }
    }
    shown_blink_visible_ = blink_visible;
  }
  if (frame.cursor_visible) {
    MoveTo(out, origin_row_ + frame.cursor_row - 1, origin_col_ + frame.cursor_col - 1);
    if (!cursor_shown_) {
      out += caps_.show_cursor;
      cursor_shown_ = true;
    }
  } else if (cursor_shown_) {
    out += caps_.hide_cursor;
    cursor_shown_ = false;
  }
  return out;
}

std::string Presenter::Restore(const DisplayFrame& frame) const {
  std::string out = caps_.reset_attributes;
  const int row = screen_shown_ ? std::min(rows_, origin_row_ + frame.cursor_row - 1) : rows_;
  const int col = screen_shown_ ? origin_col_ + frame.cursor_col - 1 : 1;
  AppendCursorPosition(out, row, col);
  out += caps_.show_cursor;
  out += "\r\n";
  return out;
}

}  // namespace kelvoran
