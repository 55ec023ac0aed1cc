#include "terminal/presenter.h"

#include <gtest/gtest.h>

#include <random>

#include "console/cp437.h"
#include "console/pc_palette.h"
#include "terminal/cp437_ascii.h"
#include "terminal/utf8.h"
#include "support/emulator.h"
#include "support/sgr.h"

namespace kelvoran {
namespace {

using support::Emulator;

TerminalCapabilities Caps(ColourMode mode, bool utf8 = true, bool blink = true) {
  TerminalCapabilities c;
  c.colours = mode;
  c.utf8 = utf8;
  c.hardware_blink = blink;
  return c;
}

// A cell from its code and its PC colour byte.
ScreenCell Cell(std::uint8_t code, std::uint8_t attribute) { return {code, Attribute::FromByte(attribute)}; }

// A frame just cleared in `attribute`.
DisplayFrame Blank(std::uint8_t attribute = 7) {
  DisplayFrame f;
  for (auto& row : f.cells) row.fill(Cell(' ', attribute));
  f.clear_attribute = Attribute::FromByte(attribute);
  return f;
}

// A row of the emulator as text (the notice and the screen's ASCII).
std::string RowText(const Emulator& term, int row, int cols) {
  std::string s;
  for (int c = 1; c <= cols; ++c) AppendUtf8(s, term.At(row, c).glyph);
  return s;
}

bool ShowsText(const Emulator& term, int rows, int cols, const std::string& text) {
  for (int r = 1; r <= rows; ++r)
    if (RowText(term, r, cols).find(text) != std::string::npos) return true;
  return false;
}

// Whether the emulator's colour is the PC colour, as each mode sends it.
bool SameColour(ColourMode mode, const VTermColor& got, int pc, bool bold, bool background) {
  const PcColour& want = kPcColours[static_cast<std::size_t>(pc)];
  switch (mode) {
    case ColourMode::TrueColour:
      return VTERM_COLOR_IS_RGB(&got) && got.rgb.red == want.r && got.rgb.green == want.g &&
             got.rgb.blue == want.b;
    case ColourMode::Palette256: {
      auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : v < 155 ? 2 : v < 195 ? 3 : v < 235 ? 4 : 5; };
      const int index = 16 + 36 * level(want.r) + 6 * level(want.g) + level(want.b);
      return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == index;
    }
    case ColourMode::Ansi16:
      return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == want.ansi;
    case ColourMode::Ansi8:
      return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == want.ansi % 8 &&
             (background || bold == (want.ansi >= 8));
    case ColourMode::Monochrome:
      return background ? VTERM_COLOR_IS_DEFAULT_BG(&got) : VTERM_COLOR_IS_DEFAULT_FG(&got);
  }
  return false;
}

// Every cell of the emulator's screen (at the given origin) against the frame, its first
// `rows` rows.
void ExpectShows(const Emulator& term, const DisplayFrame& f, ColourMode mode, int origin_row = 1,
                 int origin_col = 1, bool utf8 = true, int rows = DisplayFrame::kRows) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < DisplayFrame::kColumns; ++c) {
      const ScreenCell want = f.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const int a = want.attribute.Byte();
      const auto got = term.At(origin_row + r, origin_col + c);
      const char32_t glyph = utf8 ? kCp437Unicode[want.code] : static_cast<char32_t>(kCp437Ascii[want.code]);
      ASSERT_EQ(got.glyph, glyph) << "row " << r + 1 << " col " << c + 1 << " code " << int(want.code);
      ASSERT_TRUE(SameColour(mode, got.fg, a & 15, got.bold, false))
          << "fg at row " << r + 1 << " col " << c + 1 << " attr " << a;
      ASSERT_TRUE(SameColour(mode, got.bg, (a >> 4) & 7, got.bold, true))
          << "bg at row " << r + 1 << " col " << c + 1 << " attr " << a;
      ASSERT_EQ(got.blink, (a & 0x80) != 0) << "row " << r + 1 << " col " << c + 1;
    }
  }
}

class PresenterModes : public ::testing::TestWithParam<ColourMode> {};

TEST_P(PresenterModes, EveryGlyphColourPairAndBlink) {
  DisplayFrame f = Blank();
  for (int i = 0; i < 2000; ++i) {
    f.cells[static_cast<std::size_t>(i / 80)][static_cast<std::size_t>(i % 80)] =
        Cell(static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>((i / 7) % 256));
  }
  Presenter p(Caps(GetParam()));
  Emulator term(25, 80);
  term.Feed(p.Render(f));
  ExpectShows(term, f, GetParam());
  EXPECT_FALSE(term.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Colours, PresenterModes,
                         ::testing::Values(ColourMode::TrueColour, ColourMode::Palette256,
                                           ColourMode::Ansi16, ColourMode::Ansi8),
                         [](const auto& info) -> std::string {
                           switch (info.param) {
                             case ColourMode::TrueColour: return "TrueColour";
                             case ColourMode::Palette256: return "Palette256";
                             case ColourMode::Ansi16: return "Ansi16";
                             case ColourMode::Ansi8: return "Ansi8";
                             case ColourMode::Monochrome: return "Monochrome";
                           }
                           return "Unknown";
                         });

TEST(Presenter, KnownGlyphs) {
  DisplayFrame f = Blank();
  const std::pair<std::uint8_t, char32_t> glyphs[] = {
      {0, U' '},      {1, U'\u263A'}, {7, U'\u2022'}, {27, U'\u2190'}, {127, U'\u2302'},
      {128, U'\u00C7'}, {176, U'\u2591'}, {186, U'\u2551'}, {205, U'\u2550'}, {201, U'\u2554'},
      {225, U'\u00DF'}, {255, U'\u00A0'},
  };
  for (std::size_t i = 0; i < std::size(glyphs); ++i) f.cells[0][i].code = glyphs[i].first;
  Presenter p(Caps(ColourMode::Ansi16));
  Emulator term(25, 80);
  term.Feed(p.Render(f));
  for (std::size_t i = 0; i < std::size(glyphs); ++i)
    EXPECT_EQ(term.At(1, static_cast<int>(i) + 1).glyph, glyphs[i].second) << int(glyphs[i].first);
}

TEST(Presenter, SendsOnlyWhatChanged) {
  DisplayFrame f = Blank(0x0F);
  for (int c = 0; c < 10; ++c) f.cells[18][static_cast<std::size_t>(33 + c)].code = static_cast<std::uint8_t>("12-22-2026"[c]);
  Presenter p(Caps(ColourMode::TrueColour));
  Emulator term(25, 80);
  term.Feed(p.Render(f));
  EXPECT_EQ(p.Render(f), "");  // unchanged: nothing at all
  f.cells[18][42].code = '7';
  const std::string change = p.Render(f);
  EXPECT_LE(change.size(), 10u) << change;
  term.Feed(change);
  ExpectShows(term, f, ColourMode::TrueColour);
  // Writing the same text over itself sends nothing.
  EXPECT_EQ(p.Render(f), "");
}

TEST(Presenter, CursorIsShownOnlyWhenTheFrameShowsIt) {
  DisplayFrame f = Blank();
  Presenter p(Caps(ColourMode::Ansi16));
  Emulator term(25, 80);
  term.Feed(p.Render(f));
  EXPECT_FALSE(term.CursorVisible());
  f.cursor_visible = true;
  f.cursor_row = 12;
  f.cursor_col = 8;
  term.Feed(p.Render(f));
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorPosition(), std::make_pair(12, 8));
  f.cells[11][7].code = '5';
  f.cursor_col = 9;
  term.Feed(p.Render(f));
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorPosition(), std::make_pair(12, 9));
  f.cursor_visible = false;
  term.Feed(p.Render(f));
  EXPECT_FALSE(term.CursorVisible());
}

TEST(Presenter, CentresTheScreenWithTheBorderAround) {
  DisplayFrame f = Blank(0x1F);
  f.border = 2;
  f.cells[0][0].code = 'A';
  f.cells[24][79].code = 'Z';
  Presenter p(Caps(ColourMode::TrueColour));
  p.Resize(40, 120);
  Emulator term(40, 120);
  term.Feed(p.Render(f));
  // 40 rows: screen rows 8..32; 120 columns: screen columns 21..100.
  ExpectShows(term, f, ColourMode::TrueColour, 8, 21);
  for (auto [r, c] : {std::pair{7, 19}, {7, 102}, {20, 19}, {20, 20}, {20, 101}, {33, 60}})
    EXPECT_TRUE(SameColour(ColourMode::TrueColour, term.At(r, c).bg, 2, false, true)) << r << "," << c;
  for (auto [r, c] : {std::pair{6, 60}, {20, 18}, {20, 103}, {34, 60}})
  {
    const VTermColor bg = term.At(r, c).bg;
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&bg)) << r << "," << c;
  }
  f.border = 4;
  term.Feed(p.Render(f));
  EXPECT_TRUE(SameColour(ColourMode::TrueColour, term.At(7, 19).bg, 4, false, true));
}

// The border needs a row above and below the screen and two columns on either side; with less
// room there is none, and nothing is drawn outside the screen.
TEST(Presenter, TheBorderIsDrawnOnlyWhereItHasRoom) {
  struct Case {
    int rows, cols;
    bool border;
  };
  for (const Case& c : {Case{27, 84, true}, Case{27, 83, false}, Case{26, 84, false}}) {
    DisplayFrame f = Blank(0x1F);
    f.border = 2;
    Presenter p(Caps(ColourMode::TrueColour));
    p.Resize(c.rows, c.cols);
    Emulator term(c.rows, c.cols);
    term.Feed(p.Render(f));
    const int top = (c.rows - 25) / 2 + 1, left = (c.cols - 80) / 2 + 1;
    int coloured_outside = 0;
    for (int r = 1; r <= c.rows; ++r) {
      for (int col = 1; col <= c.cols; ++col) {
        if (r >= top && r < top + 25 && col >= left && col < left + 80) continue;
        const VTermColor bg = term.At(r, col).bg;
        coloured_outside += VTERM_COLOR_IS_DEFAULT_BG(&bg) ? 0 : 1;
      }
    }
    // The border's cells: a row of 84 above and below, two columns either side of 25 rows.
    EXPECT_EQ(coloured_outside, c.border ? 2 * 84 + 25 * 4 : 0) << c.rows << " x " << c.cols;
  }
}

TEST(Presenter, TooSmallTerminalShowsANoticeUntilThereIsRoom) {
  DisplayFrame f = Blank();
  f.cells[0][0].code = 'K';
  Presenter p(Caps(ColourMode::Ansi16));
  p.Resize(20, 70);
  Emulator term(20, 70);
  term.Feed(p.Render(f));
  EXPECT_FALSE(p.ScreenFits());
  for (const char* line : {"Kelvoran needs a terminal of at least 80 x 22.", "This one is 70 x 20.", "Ctrl+\\ leaves the program."})
    EXPECT_TRUE(ShowsText(term, 20, 70, line)) << line;
  f.cells[0][1].code = 'L';
  EXPECT_EQ(p.Render(f), "");  // the program goes on underneath
  p.Resize(25, 80);
  term.Resize(25, 80);
  term.Feed(p.Render(f));
  EXPECT_TRUE(p.ScreenFits());
  ExpectShows(term, f, ColourMode::Ansi16);
}

// 22 to 24 rows: the rows from the top shown while row 25 holds only the blanks of the last
// clear; anything else there (a character, other colours, the cursor) brings the notice, and
// the screen comes back whole when row 25 is blank again.
TEST(Presenter, FewerRowsShowTheScrollingAreaWhileRow25IsBlank) {
  struct Case {
    const char* what;
    void (*change)(DisplayFrame&);
  };
  const Case cases[] = {
      {"a character", [](DisplayFrame& f) { f.cells[24][40].code = 'E'; }},
      {"a blank in other colours", [](DisplayFrame& f) { f.cells[24][0].attribute = Attribute{}; }},
      {"the cursor", [](DisplayFrame& f) {
         f.cursor_visible = true;
         f.cursor_row = 25;
       }},
  };
  for (const auto& [rows, cols] : {std::pair{24, 80}, std::pair{24, 120}, std::pair{23, 80}, std::pair{22, 100}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols) + ", " + c.what);
      DisplayFrame f = Blank(0x1F);
      f.border = 2;
      for (int r = 0; r < 24; ++r)
        for (int col = 0; col < 80; ++col)
          f.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)].code =
              static_cast<std::uint8_t>('A' + (r + col) % 26);
      Presenter p(Caps(ColourMode::Ansi16));
      p.Resize(rows, cols);
      Emulator term(rows, cols);
      const int origin_col = (cols - 80) / 2 + 1;
      term.Feed(p.Render(f));
      EXPECT_TRUE(p.ScreenFits());
      ExpectShows(term, f, ColourMode::Ansi16, 1, origin_col, true, rows);
      DisplayFrame used = f;
      c.change(used);
      term.Feed(p.Render(used));
      EXPECT_FALSE(p.ScreenFits());
      EXPECT_TRUE(ShowsText(term, rows, cols, "at least 80 x 25")) << RowText(term, 12, cols);
      EXPECT_TRUE(ShowsText(term, rows, cols, std::to_string(cols) + " x " + std::to_string(rows)));
      EXPECT_TRUE(ShowsText(term, rows, cols, "Ctrl+\\"));
      f.cells[3][3].code = '#';  // written while the notice was up
      term.Feed(p.Render(f));
      EXPECT_TRUE(p.ScreenFits());
      ExpectShows(term, f, ColourMode::Ansi16, 1, origin_col, true, rows);
    }
  }
}

// The frame as a terminal that shows its rows from `top` (0-based) on sees it: those rows first.
DisplayFrame ViewFrom(const DisplayFrame& f, int top) {
  DisplayFrame view = f;
  for (int r = 0; r + top < DisplayFrame::kRows; ++r)
    view.cells[static_cast<std::size_t>(r)] = f.cells[static_cast<std::size_t>(r + top)];
  return view;
}

// Fewer than 25 rows: the rows from the top while the cursor stays within them; writing lower
// (line feeds at a prompt that run to row 24) takes the view down to the cursor's row, changes
// there are drawn where the view shows them, and the view comes back up with the cursor.
TEST(Presenter, FewerRowsFollowTheCursorDown) {
  for (const int rows : {22, 23, 24}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    DisplayFrame f = Blank(0x1F);
    for (int r = 0; r < 24; ++r)
      for (int col = 0; col < 80; ++col)
        f.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)].code =
            static_cast<std::uint8_t>('A' + (r * 3 + col) % 26);
    Presenter p(Caps(ColourMode::Ansi16));
    p.Resize(rows, 80);
    Emulator term(rows, 80);
    f.cursor_visible = true;
    // The view is as high as it can be with the cursor's row in it.
    for (const int cursor_row : {rows, 24, 23, 5}) {
      SCOPED_TRACE("cursor on row " + std::to_string(cursor_row));
      const int top = std::max(0, cursor_row - rows);
      f.cursor_row = cursor_row;
      f.cursor_col = 7;
      f.cells[static_cast<std::size_t>(cursor_row - 1)][6].code = '@';  // written where the cursor is
      term.Feed(p.Render(f));
      EXPECT_TRUE(p.ScreenFits());
      ExpectShows(term, ViewFrom(f, top), ColourMode::Ansi16, 1, 1, true, rows);
      EXPECT_EQ(term.CursorPosition(), (std::pair{cursor_row - top, 7}));
    }
    // Leaving from the foot of the view: the shell's prompt comes below the cursor's row.
    f.cursor_row = 24;
    term.Feed(p.Render(f));
    term.Feed(p.Restore(f));
    EXPECT_EQ(term.CursorPosition().first, rows);
  }
}

// The notice at any size: its sentences broken between words, never inside one (nor inside
// "80 x 22"), each line within the width; where the lines do not fit the height, what this
// terminal is goes first, then what it needs, and how to leave stays longest.
TEST(Presenter, TheNoticeWrapsToFitAnyTerminal) {
  const std::string needs = "Kelvoran needs a terminal of at least 80 x 22.";
  const std::string leave = "Ctrl+\\ leaves the program.";
  const struct {
    int rows, cols;
    std::string text;       // the notice's lines, joined by spaces
    std::string full_line = "";  // a line as wide as the terminal, not broken early
  } cases[] = {
      {20, 79, needs + " This one is 79 x 20. " + leave},
      {10, 20, needs + " This one is 20 x 10. " + leave, "terminal of at least"},
      {5, 40, needs + " This one is 40 x 5. " + leave},
      {3, 30, needs + " " + leave},
      {2, 30, leave},
      {1, 8, "Ctrl+\\"},
      {21, 10, "Kelvoran needs a terminal of at least 80 x 22. This one is 10 x 21. " + leave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    DisplayFrame f = Blank();
    Presenter p(Caps(ColourMode::Ansi16));
    p.Resize(c.rows, c.cols);
    Emulator term(c.rows, c.cols);
    term.Feed(p.Render(f));
    std::string text;
    for (int r = 1; r <= c.rows; ++r) {
      std::string row = RowText(term, r, c.cols);
      row.erase(0, row.find_first_not_of(' '));
      row.erase(row.find_last_not_of(' ') + 1);
      if (row.empty()) continue;
      if (!text.empty()) text += ' ';
      text += row;
    }
    EXPECT_EQ(text, c.text);
    if (!c.full_line.empty()) {
      EXPECT_TRUE(ShowsText(term, c.rows, c.cols, c.full_line));
    }
    EXPECT_TRUE(ShowsText(term, c.rows, c.cols, "80 x 22") || c.rows < 3);
  }
}

// Cells cleared in one colour and a later clear in another: the blanks of the last clear are
// what row 25 must hold.
TEST(Presenter, TwentyFourRowsFollowTheColoursOfTheLastClear) {
  DisplayFrame f = Blank(0x0F);
  Presenter p(Caps(ColourMode::Ansi16));
  p.Resize(24, 80);
  Emulator term(24, 80);
  term.Feed(p.Render(f));
  EXPECT_TRUE(p.ScreenFits());
  f.clear_attribute = Attribute::FromByte(0x1F);  // a clear in white on blue that left row 25 as it was
  term.Feed(p.Render(f));
  EXPECT_FALSE(p.ScreenFits());
  f = Blank(0x1F);
  term.Feed(p.Render(f));
  EXPECT_TRUE(p.ScreenFits());
  ExpectShows(term, f, ColourMode::Ansi16, 1, 1, true, 24);
}

// NO_COLOR: not one colour in the bytes; a bright foreground is bold, blink stays, and a cell
// whose background is lighter than its foreground is in reverse video.
TEST(Presenter, NoColourShowsBrightnessAndContrastAsAttributes) {
  DisplayFrame f = Blank();
  for (int i = 0; i < 256; ++i) f.cells[static_cast<std::size_t>(i / 80)][static_cast<std::size_t>(i % 80)] =
      Cell('A', static_cast<std::uint8_t>(i));
  f.border = 4;
  Presenter p(Caps(ColourMode::Monochrome));
  p.Resize(40, 120);
  Emulator term(40, 120);
  std::string bytes = p.Render(f);
  f.cells[0][0].attribute = Attribute::FromByte(0x70);  // and a change after the first paint
  bytes += p.Render(f);
  term.Feed(bytes);
  // Every SGR carries only reset, bold, blink and reverse.
  for (const auto& params : support::SgrParameters(bytes)) {
    for (const std::string& param : params) {
      EXPECT_TRUE(param.empty() || param == "0" || param == "1" || param == "5" || param == "7")
          << "SGR parameter " << param;
    }
  }
  auto lum = [](int colour) {
    const PcColour& c = kPcColours[static_cast<std::size_t>(colour)];
    return 2126 * c.r + 7152 * c.g + 722 * c.b;
  };
  for (int i = 0; i < 256; ++i) {
    const int a = f.cells[static_cast<std::size_t>(i / 80)][static_cast<std::size_t>(i % 80)].attribute.Byte();
    const auto got = term.At(8 + i / 80, 21 + i % 80);
    SCOPED_TRACE("attribute " + std::to_string(a));
    EXPECT_EQ(got.bold, (a & 0x0F) >= 8);
    EXPECT_EQ(got.blink, (a & 0x80) != 0);
    EXPECT_EQ(got.reverse, lum((a >> 4) & 7) > lum(a & 0x0F));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&got.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&got.bg));
  }
  EXPECT_TRUE(term.At(8, 21).reverse);  // black on light grey
  EXPECT_FALSE(term.At(8, 21 + 0x1F).reverse);  // white on blue
  const VTermColor border = term.At(7, 19).bg;  // no border: it is nothing but colour
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&border));
}

TEST(Presenter, AsciiStandInsOutsideUtf8) {
  DisplayFrame f = Blank();
  const std::uint8_t codes[] = {201, 205, 187, 186, 200, 188, 130, 'a'};
  for (std::size_t i = 0; i < std::size(codes); ++i) f.cells[0][i].code = codes[i];
  Presenter p(Caps(ColourMode::Ansi16, false));
  Emulator term(25, 80);
  const std::string bytes = p.Render(f);
  for (unsigned char b : bytes) EXPECT_LT(b, 0x80);
  term.Feed(bytes);
  std::string row;
  for (int c = 1; c <= 8; ++c) row += static_cast<char>(term.At(1, c).glyph);
  EXPECT_EQ(row, "+-+|++ea");
}

TEST(Presenter, SoftwareBlinkHidesBlinkingCharactersInTheOffPhase) {
  DisplayFrame f = Blank();
  f.cells[14][28] = Cell('K', 0x89);
  f.cells[14][29] = Cell('X', 0x09);
  Presenter p(Caps(ColourMode::Ansi16, true, false));
  Emulator term(25, 80);
  term.Feed(p.Render(f, true));
  EXPECT_EQ(term.At(15, 29).glyph, U'K');
  EXPECT_FALSE(term.At(15, 29).blink);
  term.Feed(p.Render(f, false));
  EXPECT_EQ(term.At(15, 29).glyph, U' ');
  EXPECT_EQ(term.At(15, 30).glyph, U'X');
  EXPECT_TRUE(Presenter::AnyBlinking(f));
}

TEST(Presenter, RandomFramesAlwaysShowAsTheModel) {
  std::mt19937 rng(80);
  for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Ansi8}) {
    Presenter p(Caps(mode));
    Emulator term(25, 80);
    DisplayFrame f = Blank();
    for (int round = 0; round < 300; ++round) {
      const int changes = static_cast<int>(rng() % 50);
      for (int i = 0; i < changes; ++i) {
        auto& cell = f.cells[rng() % 25][rng() % 80];
        cell = Cell(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()));
      }
      f.cursor_visible = rng() % 2;
      f.cursor_row = 1 + static_cast<int>(rng() % 25);
      f.cursor_col = 1 + static_cast<int>(rng() % 80);
      term.Feed(p.Render(f));
      ExpectShows(term, f, mode);
      if (f.cursor_visible) {
        ASSERT_EQ(term.CursorPosition(), std::make_pair(f.cursor_row, f.cursor_col));
      }
      ASSERT_EQ(term.CursorVisible(), f.cursor_visible);
    }
  }
}

TEST(Presenter, RestoreLeavesTheCursorVisibleBelowTheProgramsCursor) {
  DisplayFrame f = Blank();
  f.cursor_row = 20;
  f.cursor_col = 1;
  Presenter p(Caps(ColourMode::Ansi16));
  Emulator term(25, 80);
  term.Feed(p.Render(f));
  term.Feed(p.Restore(f));
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CursorPosition(), std::make_pair(21, 1));
}

}  // namespace
}  // namespace kelvoran
