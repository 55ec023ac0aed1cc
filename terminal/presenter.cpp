// Rendering: a full paint clears the terminal and draws everything; after that each render
// compares every cell with the copy of what the terminal shows and sends only the differences.
// A terminal of 22 to 24 rows shows the rows from the top, or down to the cursor's where
// writing went lower, for as long as row 25 is blank; one that cannot show the screen gets a
// notice instead, wrapped to its width.
#include "terminal/presenter.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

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

// `text` broken into lines of at most `width` characters at its spaces; a word longer than a
// line is cut. A kGlue joins two words that stay on one line and is shown as a space.
constexpr char kGlue = '\x01';

std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (word.size() > width) {  // longer than a line: cut
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, {}));
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& l : lines) std::replace(l.begin(), l.end(), kGlue, ' ');
  return lines;
}

// The lines of the notice on a terminal of `rows` x `cols` too small for a screen that needs
// `needed_rows`: broken between words to fit its width, and what matters least left out where
// they do not fit its height.
std::vector<std::string> NoticeLines(int needed_rows, int rows, int cols) {
  const auto size = [](int a, int b) { return std::to_string(a) + kGlue + 'x' + kGlue + std::to_string(b); };
  const std::string needs = "Kelvoran needs a terminal of at least " + size(kColumns, needed_rows) + ".";
  const std::string is = "This one is " + size(cols, rows) + ".";
  const std::string leave = "Ctrl+\\ leaves the program.";
  const auto width = static_cast<std::size_t>(std::max(1, cols));
  // What this terminal is goes first when there is no room, then what it needs: how to leave
  // stays longest.
  const std::vector<std::string_view> choices[] = {{needs, is, leave}, {needs, leave}, {leave}};
  for (const std::vector<std::string_view>& sentences : choices) {
    std::vector<std::string> lines;
    for (std::string_view sentence : sentences)
      for (std::string& line : Wrap(sentence, width)) lines.push_back(std::move(line));
    if (static_cast<int>(lines.size()) <= rows || sentences.size() == 1) {
      lines.resize(std::min(lines.size(), static_cast<std::size_t>(std::max(0, rows))));
      return lines;
    }
  }
  return {};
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
  screen_shown_ = cols >= kColumns && rows >= kLeastRows;
  shown_rows_ = std::min(rows, kRows);
}

bool Presenter::Fits(const DisplayFrame& frame) const noexcept {
  if (cols_ < kColumns || rows_ < kLeastRows) return false;
  return rows_ >= kRows || BottomRowBlank(frame);
}

int Presenter::ViewTop(const DisplayFrame& frame) const noexcept {
  if (shown_rows_ >= kRows) return 0;
  return std::clamp(frame.cursor_row - shown_rows_, 0, kScrollRows - shown_rows_);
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
  const std::vector<std::string> lines = NoticeLines(needed_rows, rows_, cols_);
  out += caps_.reset_attributes;
  out += caps_.hide_cursor;
  out += caps_.clear_screen;
  sgr_ = {};
  cursor_.reset();
  cursor_shown_ = false;
  const int count = static_cast<int>(lines.size());
  const int top = std::max(1, (rows_ - count) / 2 + 1);
  for (int i = 0; i < count; ++i) {
    const std::string& text = lines[static_cast<std::size_t>(i)];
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
      const auto cell = frame.cells[static_cast<std::size_t>(view_top_ + r)][static_cast<std::size_t>(c)];
      const Drawn d = Draw(cell, blink_visible);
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
    const int needed = BottomRowBlank(frame) ? kLeastRows : kRows;
    if (!notice_shown_ || notice_rows_ != needed) DrawNotice(out, needed);
    screen_shown_ = false;
    return out;
  }
  if (!screen_shown_ || notice_shown_) {
    full_repaint_ = true;  // the notice is on the terminal: paint everything over it
    notice_shown_ = false;
  }
  if (const int top = ViewTop(frame); top != view_top_) {
    view_top_ = top;
    full_repaint_ = true;  // the view moved, which only writing below its foot does
  }
  screen_shown_ = true;
  if (full_repaint_) {
    FullRepaint(out, frame, blink_visible);
    shown_blink_visible_ = blink_visible;
  } else {
    if (frame.border != shown_border_) DrawBorder(out, frame.border);
    if (blink_visible != shown_blink_visible_) rows.set();
    for (int r = 0; r < shown_rows_; ++r) {
      const auto row = static_cast<std::size_t>(view_top_ + r);
      if (!rows.test(row)) continue;
      for (int c = 0; c < kColumns; ++c) {
        auto& shown = shown_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        const Drawn d = Draw(frame.cells[row][static_cast<std::size_t>(c)], blink_visible);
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
    MoveTo(out, origin_row_ + frame.cursor_row - 1 - view_top_, origin_col_ + frame.cursor_col - 1);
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
  const int row = screen_shown_ ? std::clamp(origin_row_ + frame.cursor_row - 1 - view_top_, 1, rows_) : rows_;
  const int col = screen_shown_ ? origin_col_ + frame.cursor_col - 1 : 1;
  AppendCursorPosition(out, row, col);
  out += caps_.show_cursor;
  out += "\r\n";
  return out;
}

}  // namespace kelvoran
