// The presenter: turns display frames into the bytes that make a terminal show them. It keeps a
// copy of what the terminal shows and sends only cells that changed, with few cursor moves and
// colour changes. Pure: no I/O, so it can be tested by feeding its bytes to a terminal emulator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/display.h"
#include "terminal/capabilities.h"

namespace kelvoran {

class Presenter {
 public:
  explicit Presenter(TerminalCapabilities caps);

  // The fewest rows that show the screen: every screen is drawn within rows 1 to 21, and row 22
  // holds the cursor below the last of them. A terminal of fewer rows than 25 shows as many
  // rows from the top, or, when writing goes lower, the rows down to the cursor's.
  static constexpr int kLeastRows = 22;

  // The terminal's size; a change lays the screen out again and repaints everything.
  void Resize(int rows, int cols);
  // Forget what the terminal shows (after SIGCONT, say): the next render repaints everything.
  void Invalidate() noexcept { full_repaint_ = true; }

  // The bytes that turn what the terminal shows into `frame`. With software blink,
  // `blink_visible` says whether blinking characters are in their visible phase. Only the
  // rows in `rows` are compared (the rest are taken as unchanged), unless a full repaint or a
  // blink phase change is due.
  std::string Render(const DisplayFrame& frame, bool blink_visible = true,
                     std::bitset<DisplayFrame::kRows> rows = std::bitset<DisplayFrame::kRows>().set());

  // The bytes that leave the terminal as a shell expects it: colours reset, cursor visible at
  // the program's cursor position, then a line end.
  std::string Restore(const DisplayFrame& frame) const;

  // Whether this terminal can show `frame`: 80 columns and 25 rows, or 22 to 24 rows while row
  // 25 holds nothing but the blanks of the last clear (the program's flows never write there).
  bool Fits(const DisplayFrame& frame) const noexcept;
  // Whether the last render showed the screen rather than the notice (before the first render:
  // whether a screen with a blank row 25 would be shown).
  bool ScreenFits() const noexcept { return screen_shown_; }
  // Whether any cell blinks: software blink only needs phases while one does.
  static bool AnyBlinking(const DisplayFrame& frame) noexcept;
  const TerminalCapabilities& Capabilities() const noexcept { return caps_; }

 private:
  // A cell as the terminal draws it.
  struct Drawn {
    char32_t glyph = 0;
    std::uint8_t fg = 0, bg = 0;
    bool blink = false;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  struct Sgr {
    int fg = -1, bg = -1, blink = -1;  // -1: unknown; in monochrome fg is bold and bg reverse
  };

  Drawn Draw(ScreenCell cell, bool blink_visible) const noexcept;
  // The first screen row (0-based) a terminal of fewer than 25 rows shows: the cursor's row stays in view.
  int ViewTop(const DisplayFrame& frame) const noexcept;
  void MoveTo(std::string& out, int row, int col);  // 1-based terminal position
  void SetColours(std::string& out, int fg, int bg, bool blink);
  void PutGlyph(std::string& out, char32_t glyph);
  void FullRepaint(std::string& out, const DisplayFrame& frame, bool blink_visible);
  void DrawBorder(std::string& out, int border);
  void DrawNotice(std::string& out, int needed_rows);
  bool Monochrome() const noexcept { return caps_.colours == ColourMode::Monochrome; }
  void AppendColour(std::string& out, int colour, bool background) const;

  TerminalCapabilities caps_;
  int rows_ = DisplayFrame::kRows, cols_ = DisplayFrame::kColumns;
  int origin_row_ = 1, origin_col_ = 1;  // terminal position of screen row 1, column 1
  bool frame_room_ = false;               // room for the border frame around the screen
  bool full_repaint_ = true;
  bool notice_shown_ = false;
  int notice_rows_ = 0;       // the height the notice asks for
  bool screen_shown_ = true;  // the screen, not the notice, is on the terminal
  int shown_rows_ = DisplayFrame::kRows;  // fewer on a terminal of fewer rows
  int view_top_ = 0;                      // the screen row (0-based) on the terminal's first row of it
  std::array<std::array<Drawn, DisplayFrame::kColumns>, DisplayFrame::kRows> shown_{};  // by row of the view
  int shown_border_ = -1;
  bool shown_blink_visible_ = true;
  std::optional<std::pair<int, int>> cursor_;  // where the terminal's cursor is, if known
  bool cursor_shown_ = true;                   // terminals start with the cursor visible
  Sgr sgr_;
};

}  // namespace kelvoran
