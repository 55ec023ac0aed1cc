/*
 * Drives Screen through its operations and checks the cells, cursor and border that a connected
 * display receives. Rows 1 to 24 scroll while row 25 stays put, and filling the last column of row
 * 24 or 25 leaves a scroll owed (pending_wrap), which the next character or EndLine pays and a
 * move drops. WriteText and WriteNumber first check whether the whole text fits in the row,
 * whereas PutChars writes from the cursor on. A long random run at the end checks that these rules
 * hold in combination.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>

#include "support/kept_frame.h"
#include "support/stops.h"
#include "support/test_machine.h"

namespace kelvoran {
namespace {

// The screen is read where a host reads it: in the frames its display is shown.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() { screen.SetDisplay(&shown); }
  std::string RowText(int r) const {
    std::string s;
    for (int c = 1; c <= kColumns; ++c) s += static_cast<char>(shown.Cell(r, c).code);
    return s;
  }
  // Marks every row with its own letter, so scrolling shows where each row went.
  void MarkRows() {
    for (int r = 1; r <= kRows; ++r) {
      screen.MoveCursor(r, 1);
      screen.PutChars(std::string(1, static_cast<char>('A' + r - 1)));
    }
  }
  std::pair<int, int> Pos() const {
    return {screen.CursorState().row.value, screen.CursorState().col.value};
  }
  Control control;
  support::CountingSpeaker speaker;
  Screen screen{control, speaker};
  support::KeptFrame shown;
};

TEST_F(ScreenTest, WrapAndScroll) {
  // 80 underscores at row 6, then EndLine: the row below is passed over.
  screen.MoveCursor(6, 1);
  screen.WriteText(std::string(80, '_'));
  EXPECT_EQ(Pos(), std::make_pair(7, 1));
  screen.EndLine();
  EXPECT_EQ(Pos(), std::make_pair(8, 1));
  EXPECT_EQ(RowText(7), std::string(80, ' '));

  // EndLine on row 24 and on row 25 scrolls rows 1..24 only.
  for (int from : {24, 25}) {
    MarkRows();
    screen.SetColours(15, 1, std::nullopt);
    screen.MoveCursor(from, 5);
    screen.EndLine();
    EXPECT_EQ(Pos(), std::make_pair(24, 1)) << from;
    EXPECT_EQ(RowText(1)[0], 'B') << from;
    EXPECT_EQ(RowText(23)[0], 'X') << from;
    EXPECT_EQ(RowText(24), std::string(80, ' ')) << from;
    // The row that scrolls in is filled with the colours in force: 15 on 1 is 1 * 16 + 15 = 31.
    EXPECT_EQ(shown.Cell(24, 1).attribute.Byte(), 31) << from;
    EXPECT_EQ(RowText(25)[0], 'Y') << from;
    screen.SetColours(7, 0, std::nullopt);
  }
}

TEST_F(ScreenTest, ScrollIsOwedAfterTheBottomRightCorner) {
  MarkRows();
  screen.MoveCursor(24, 1);
  screen.PutChars(std::string(80, '#'));
  EXPECT_EQ(Pos(), std::make_pair(24, 1));
  // The cursor already reads row 24, column 1, but the rows have not moved up. pending_wrap tells
  // this state from an ordinary cursor at that place, where writing would overwrite the # signs.
  EXPECT_TRUE(screen.CursorState().pending_wrap);
  EXPECT_EQ(RowText(1)[0], 'A');  // not scrolled yet
  screen.PutChars("");
  EXPECT_TRUE(screen.CursorState().pending_wrap);
  EXPECT_EQ(RowText(1)[0], 'A');
  screen.PutChars("z");  // pays the scroll first
  EXPECT_EQ(RowText(1)[0], 'B');
  EXPECT_EQ(RowText(23), std::string(80, '#'));
  EXPECT_EQ(RowText(24)[0], 'z');
  EXPECT_EQ(Pos(), std::make_pair(24, 2));

  // 80 characters on row 24, then EndLine: both scrolls happen.
  screen.MoveCursor(24, 1);
  screen.WriteText(std::string(80, '='));
  // EndLine first pays the scroll owed by the 80th character, which lifts the signs to row 23,
  // then makes its own, which lifts them to row 22.
  screen.EndLine();
  EXPECT_EQ(RowText(22), std::string(80, '='));
  EXPECT_EQ(RowText(23), std::string(80, ' '));
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(Pos(), std::make_pair(24, 1));

  // Row 25's corner also owes a scroll of rows 1..24, and row 25 keeps what was written.
  screen.MoveCursor(25, 80);
  screen.PutChars("!");
  EXPECT_TRUE(screen.CursorState().pending_wrap);
  EXPECT_EQ(Pos(), std::make_pair(24, 1));
  // A move drops the owed scroll; so does a clear.
  screen.MoveCursor(3, 3);
  EXPECT_FALSE(screen.CursorState().pending_wrap);
  EXPECT_EQ(RowText(25)[79], '!');

  // Within a sequence the scroll is paid at once.
  screen.MoveCursor(24, 79);
  screen.PutChars("ab");
  screen.PutChars("c");
  EXPECT_EQ(RowText(23).substr(78), "ab");
  EXPECT_EQ(RowText(24)[0], 'c');
}

struct FitCase {
  int column, length;
  int start_row, start_col;  // where the text's first character lands (text written at row 5)
  int end_row, end_col;
};

TEST_F(ScreenTest, FitCheckMovesWholeTextsThatDoNotFit) {
  // A text fits when column + length - 1 is at most 80: 71 + 10 - 1 = 80 stays, 75 + 10 - 1 = 84
  // moves to row 6. A text over 80 characters fits no row, so it starts where it is: of 81 from
  // column 75, 6 go on row 5 and 75 on row 6, which leaves the cursor at column 76.
  const FitCase cases[] = {
      {75, 10, 6, 1, 6, 11},   // does not fit: EndLine first
      {71, 10, 5, 71, 6, 1},   // fits exactly
      {75, 81, 5, 75, 6, 76},  // longer than a row: no line break first
      {1, 80, 5, 1, 6, 1},
      {80, 1, 5, 80, 6, 1},
      {80, 2, 6, 1, 6, 3},
      {2, 80, 6, 1, 7, 1},     // a whole row does not fit after column 1
  };
  for (const FitCase& c : cases) {
    screen.ClearScreen();
    screen.MoveCursor(5, c.column);
    screen.WriteText(std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(shown.Cell(c.start_row, c.start_col).code, 'x') << c.column << "+" << c.length;
    EXPECT_EQ(Pos(), std::make_pair(c.end_row, c.end_col)) << c.column << "+" << c.length;
  }
  // While a wrap is pending the cursor counts as column 1: a full row still fits.
  screen.MoveCursor(24, 80);
  screen.PutChars("p");
  // Measured from column 80 the q text would not fit, and an extra line break would push p up to
  // row 22. Counted from column 1 it fits exactly, so just the owed scroll happens and p ends on
  // row 23.
  screen.WriteText(std::string(80, 'q'));
  EXPECT_EQ(RowText(23)[79], 'p');
  EXPECT_EQ(RowText(24), std::string(80, 'q'));
}

TEST_F(ScreenTest, NumbersTakeTheFitCheck) {
  screen.MoveCursor(5, 76);
  // The number is written with a blank on each side, 6 characters for 1995: from column 76 it
  // would reach 81 and so moves down, from column 75 it ends exactly at 80.
  WriteNumber(control, screen, 1995);
  EXPECT_EQ(RowText(6).substr(0, 6), " 1995 ");
  screen.MoveCursor(10, 75);
  WriteNumber(control, screen, 1995);
  EXPECT_EQ(RowText(10).substr(74), " 1995 ");
  EXPECT_EQ(Pos(), std::make_pair(11, 1));
}

TEST_F(ScreenTest, TabTo) {
  struct TabCase {
    int from_col, n, end_row, end_col, spaces;
  };
  // A column left of the cursor is reached on the next row: from 30, tab 19 puts 18 spaces on row
  // 6. Values above 80 wrap by the row width, so 81 is column 1 and 256 is 256 - 3 * 80 = 16, but
  // 257 is column 1 again and not 17. Zero and negative values count as column 1.
  const TabCase cases[] = {
      {1, 19, 5, 19, 18}, {19, 19, 5, 19, 0}, {30, 19, 6, 19, 18}, {1, 81, 5, 1, 0},
      {1, 257, 5, 1, 0},  {1, 256, 5, 16, 15}, {1, 0, 5, 1, 0},    {1, -3, 5, 1, 0},
      {7, 0, 6, 1, 0},    {1, 17, 5, 17, 16},
  };
  for (const TabCase& c : cases) {
    screen.SetColours(7, 0, std::nullopt);
    // Cleared in attribute 7 and tabbed in attribute 31, so that counting the cells with 31 gives
    // just the spaces TabTo wrote.
    screen.ClearScreen();
    screen.SetColours(15, 1, std::nullopt);
    screen.MoveCursor(5, c.from_col);
    screen.TabTo(c.n);
    EXPECT_EQ(Pos(), std::make_pair(c.end_row, c.end_col)) << c.from_col << " " << c.n;
    int written = 0;
    for (int r = 5; r <= 6; ++r)
      for (int col = 1; col <= kColumns; ++col)
        written += shown.Cell(r, col).attribute.Byte() == 31;
    EXPECT_EQ(written, c.spaces) << c.from_col << " " << c.n;
  }
}

TEST_F(ScreenTest, ControlCodes) {
  screen.MoveCursor(5, 75);
  // Tab stops lie 8 columns apart, at 1, 9, 17 and so on: from column 3 the cursor goes to 9, and
  // from 75 the next stop would be 81, which becomes column 1 of the next row.
  screen.PutChars("\t");
  EXPECT_EQ(Pos(), std::make_pair(6, 1));
  screen.MoveCursor(5, 3);
  screen.PutChars("\t");
  EXPECT_EQ(Pos(), std::make_pair(5, 9));

  screen.MoveCursor(5, 10);
  screen.PutChars(std::string{'\b', '\a'});
  EXPECT_EQ(shown.Cell(5, 10).code, 8);  // code 8 is a glyph
  EXPECT_EQ(Pos(), std::make_pair(5, 11));
  EXPECT_EQ(speaker.beeps, 1);

  struct Move {
    int row, col;
    char code;
    int end_row, end_col;
  };
  // Code 11 goes home, and 28 to 31 step right, left, up and down. Right and left carry over row
  // ends, from 5,80 to 6,1 and from 5,1 to 4,80, but stay put at 1,1, 24,80 and 25,80, and a step
  // down from row 24 does not enter row 25. Codes 10 and 13 each start a new row.
  const Move moves[] = {
      {5, 5, 11, 1, 1},     {5, 80, 28, 6, 1},    {24, 80, 28, 24, 80}, {25, 80, 28, 25, 80},
      {25, 5, 28, 25, 6},   {5, 1, 29, 4, 80},    {1, 1, 29, 1, 1},     {1, 5, 30, 1, 5},
      {25, 5, 30, 24, 5},   {24, 5, 31, 24, 5},   {25, 5, 31, 25, 5},   {23, 5, 31, 24, 5},
      {5, 5, 10, 6, 1},     {5, 5, 13, 6, 1},
  };
  for (const Move& m : moves) {
    screen.MoveCursor(m.row, m.col);
    screen.PutChars(std::string(1, m.code));
    EXPECT_EQ(Pos(), std::make_pair(m.end_row, m.end_col)) << int(m.code) << " at " << m.row << "," << m.col;
  }

  screen.SetColours(15, 1, 2);
  screen.PutChars("\f");
  for (int r = 1; r <= kRows; ++r) EXPECT_EQ(RowText(r), std::string(80, ' '));
  EXPECT_EQ(shown.Cell(25, 80).attribute.Byte(), 31);
  EXPECT_EQ(shown.Frame().border, 2);
  EXPECT_EQ(Pos(), std::make_pair(1, 1));
}

int ErrorOf(auto&& operation) { return support::StopOf(operation).number; }

TEST_F(ScreenTest, ColourArguments) {
  struct ColourCase {
    int fg, bg, border;
    int error;
    int attribute, border_after;
  };
  // Arguments are taken from left to right, each applied before the next is checked: 5, 16, 3
  // stops at the background but keeps foreground 5, and 4, 2, 16 keeps 0x24. Foregrounds 16 to 31
  // are 0 to 15 with blink, so 25 gives 0x80 + 9 = 137. Backgrounds keep their low three bits: 9
  // becomes 1, giving 0x19.
  const ColourCase cases[] = {
      {9, 0, 0, 0, 9, 0},     {25, 0, 0, 0, 137, 0},  {15, 1, 2, 0, 31, 2},
      {9, 9, 0, 0, 0x19, 0},  {32, 0, 0, 5, 7, 0},    {5, 16, 3, 5, 5, 0},
      {-1, 0, 0, 5, 7, 0},    {4, 2, 16, 5, 0x24, 0}, {31, 15, 15, 0, 0x8F | 0x70, 15},
      {16, 0, 0, 0, 0x80, 0},  // the first blinking colour
  };
  for (const ColourCase& c : cases) {
    Screen s{control, speaker};
    support::KeptFrame s_shown;
    s.SetDisplay(&s_shown);
    EXPECT_EQ(ErrorOf([&] { s.SetColours(c.fg, c.bg, c.border); }), c.error) << c.fg << "," << c.bg << "," << c.border;
    EXPECT_EQ(s.CurrentAttribute().Byte(), c.attribute) << c.fg << "," << c.bg << "," << c.border;
    EXPECT_EQ(s_shown.Frame().border, c.border_after) << c.fg << "," << c.bg << "," << c.border;
  }
  // Omitted values keep what is in force.
  screen.SetColours(25, 3, 4);
  screen.SetColours(std::nullopt, 1, std::nullopt);
  EXPECT_EQ(screen.CurrentAttribute().Byte(), 0x80 | 0x10 | 9);
  EXPECT_EQ(shown.Frame().border, 4);
}

// The PC colour byte and the colours a cell carries: bits 0-3, 4-6 and 7.
TEST(Attribute, ColourByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const Attribute a = Attribute::FromByte(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(a.Byte(), byte);
    EXPECT_EQ(std::tuple(int{a.foreground}, int{a.background}, a.blink),
              std::tuple(byte & 0x0F, (byte >> 4) & 0x07, byte >= 0x80))
        << byte;
  }
  EXPECT_EQ(Attribute{}.Byte(), 7);
}

TEST_F(ScreenTest, CursorArguments) {
  screen.MoveCursor(25, 80);
  EXPECT_EQ(Pos(), std::make_pair(25, 80));
  screen.MoveCursor(7, 7);
  for (const std::pair<int, int>& p : {std::pair{26, 1}, {0, 1}, {1, 0}, {1, 81}, {-5, 5}}) {
    const int r = p.first, c = p.second;  // clang 14 (emcc) captures no structured binding
    // Unlike the colours, both values are checked before either is used: 1, 0 has a valid row, yet
    // the cursor stays at 7, 7.
    EXPECT_EQ(ErrorOf([&] { screen.MoveCursor(r, c); }), kErrorIllegalArgument) << r << "," << c;
    EXPECT_EQ(Pos(), std::make_pair(7, 7));
  }
  screen.MoveCursor(std::nullopt, 3);
  EXPECT_EQ(Pos(), std::make_pair(7, 3));
  screen.MoveCursor(9, std::nullopt);
  EXPECT_EQ(Pos(), std::make_pair(9, 3));
}

TEST(TextBuilders, BuildOrStopWithError5) {
  // Static because the lambdas below become plain function pointers and so cannot capture
  // anything.
  static Control control;
  EXPECT_EQ(CharText(control, 186).view(), "\xBA");
  EXPECT_EQ(RepeatChar(control, 3, 205).view(), "\xCD\xCD\xCD");
  EXPECT_TRUE(RepeatChar(control, 0, 65).empty());
  EXPECT_EQ(RepeatChar(control, 32767, 32).size(), 32767u);
  EXPECT_EQ(RepeatFirstChar(control, 3, Text("ab")).view(), "aaa");
  EXPECT_TRUE(RepeatFirstChar(control, 0, Text("ab")).empty());
  for (auto build : std::initializer_list<void (*)()>{
           [] { CharText(control, 256); }, [] { CharText(control, -1); }, [] { RepeatChar(control, -1, 65); },
           [] { RepeatChar(control, 1, 300); }, [] { RepeatChar(control, 32768, 65); },
           [] { RepeatFirstChar(control, 3, Text()); }, [] { RepeatFirstChar(control, -1, Text("a")); }}) {
    EXPECT_EQ(ErrorOf(build), kErrorIllegalArgument);
  }
}

TEST_F(ScreenTest, BreakRequestStopsWritesBeforeAnythingIsWritten) {
  screen.MoveCursor(3, 3);
  for (auto write : std::initializer_list<std::function<void()>>{
           [&] { screen.WriteText("hello"); }, [&] { WriteNumber(control, screen, 12); }}) {
    // Set again for each write, because the stop clears it.
    control.BreakRequest() = true;
    EXPECT_THROW(write(), ProgramStop);
    EXPECT_FALSE(control.BreakRequest());
    EXPECT_EQ(RowText(3), std::string(80, ' '));
  }
  // The other operations never look at it.
  control.BreakRequest() = true;
  screen.EndLine();
  screen.TabTo(10);
  screen.PutChars("x");
  screen.SetColours(1, 1, 1);
  screen.MoveCursor(1, 1);
  screen.ClearScreen();
  EXPECT_TRUE(control.BreakRequest());
  control.BreakRequest() = false;
}

TEST_F(ScreenTest, NumberWithoutATextStopsWithError6) {
  EXPECT_EQ(ErrorOf([&] { WriteNumber(control, screen, HUGE_VALL); }), kErrorOverflow);
  EXPECT_EQ(ErrorOf([&] { WriteNumber(control, screen, nanl("")); }), kErrorOverflow);
}

struct RecordingDisplay : Display {
  void Show(const DisplayFrame& f, std::bitset<DisplayFrame::kRows> rows) override {
    ++shows;
    last = f;
    changed = rows;
  }
  int shows = 0;
  DisplayFrame last;
  std::bitset<DisplayFrame::kRows> changed;
};

TEST_F(ScreenTest, DisplaySeesOneFramePerOperationWithItsChangedRows) {
  RecordingDisplay display;
  screen.SetDisplay(&display);
  screen.MoveCursor(4, 1);
  EXPECT_EQ(display.shows, 1);  // the first frame after connecting shows everything
  EXPECT_TRUE(display.changed.all());
  screen.WriteText("hello");  // one operation, however many characters
  EXPECT_EQ(display.shows, 2);
  EXPECT_EQ(display.changed.count(), 1u);
  // Bits and cells count from 0, so row 4 is bit 3 and cells[3], while cursor_col counts from 1: 6
  // after five letters.
  EXPECT_TRUE(display.changed.test(3));
  EXPECT_EQ(display.last.cells[3][0].code, 'h');
  EXPECT_EQ(display.last.cursor_col, 6);
  EXPECT_THROW(screen.MoveCursor(26, 1), RunTimeError);  // changes nothing, shows nothing
  EXPECT_EQ(display.shows, 2);
  screen.SetColours(15, 1, 2);
  EXPECT_EQ(display.last.border, 2);
  screen.SetColours(15, 1, std::nullopt);  // the current attribute is not shown
  EXPECT_EQ(display.shows, 3);
  // The display is local to this test and the screen outlives it, so it is disconnected before it
  // goes.
  screen.SetDisplay(nullptr);
}

// Long random sequences of operations; after each one the screen must still be sound.
TEST_F(ScreenTest, RandomOperationsKeepTheInvariants) {
  std::mt19937 rng(2026);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::set<std::uint8_t> attributes_used = {7};
  for (int step = 0; step < 200000; ++step) {
    std::string row25_before = RowText(25);
    const bool on_row_25 = screen.CursorState().row.value == 25;
    bool clears = false;
    try {
      switch (pick(0, 8)) {
        case 0: {
          std::string s(static_cast<std::size_t>(pick(0, 100)), ' ');
          for (char& c : s) c = static_cast<char>(pick(0, 255));
          // A form feed within the random text clears row 25 too, so the check on that row has to
          // be skipped for this step.
          clears = s.find('\f') != std::string::npos;
          if (pick(0, 1)) screen.PutChars(s); else screen.WriteText(s);
          break;
        }
        case 1: screen.EndLine(); break;
        case 2: screen.TabTo(pick(-5, 300)); break;
        // The ranges reach one past the valid values at both ends, here and for the colours, so
        // some calls stop with an error, which must leave the screen sound too.
        case 3: screen.MoveCursor(pick(0, 26), pick(0, 81)); break;
        case 4: screen.SetColours(pick(-1, 32), pick(-1, 16), pick(-1, 16)); break;
        case 5: clears = true; screen.ClearScreen(); break;
        case 6: WriteNumber(control, screen, static_cast<Real>(pick(-100000, 100000)) / 7); break;
        case 7: screen.PutChars(std::string(1, static_cast<char>(pick(28, 31)))); break;
        default: screen.PutChars("\t"); break;
      }
    } catch (const RunTimeError& e) {
      ASSERT_EQ(e.number, kErrorIllegalArgument);
    }
    // Recorded even after an error, since a SetColours that stops may already have changed the
    // foreground.
    attributes_used.insert(screen.CurrentAttribute().Byte());
    const Cursor c = screen.CursorState();
    ASSERT_GE(c.row.value, 1);
    ASSERT_LE(c.row.value, 25);
    ASSERT_GE(c.col.value, 1);
    ASSERT_LE(c.col.value, 80);
    if (c.pending_wrap) {
      ASSERT_EQ(c.row.value, 24);
    }
    // Row 25 may change just when the cursor began the step on it or the screen was cleared: no
    // wrap, scroll or step down leads into it.
    if (!on_row_25 && !clears) {
      ASSERT_EQ(RowText(25), row25_before) << "step " << step;
    }
    ASSERT_GE(shown.Frame().border, 0);
    ASSERT_LE(shown.Frame().border, 15);
  }
  // Each cell must carry a colour byte that was in force after some step, or the initial 7.
  for (int r = 1; r <= kRows; ++r)
    for (int col = 1; col <= kColumns; ++col)
      ASSERT_TRUE(attributes_used.count(shown.Cell(r, col).attribute.Byte()));
}

}  // namespace
}  // namespace kelvoran
