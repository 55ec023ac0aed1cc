/*
 * Scripts key presses and checks what the keyboard functions return, echo and leave on the screen.
 * TypeAhead queues keys that are already waiting, while Then lines up keys or callbacks for when a
 * line is read. PollKey takes a waiting key or returns an empty text; EditLine collects a line up
 * to Enter, and ReadNumberLine shows a prompt and turns the typed line into a number.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/screen.h"
#include "support/test_machine.h"

namespace kelvoran {
namespace {

using support::Extended;
using support::Key;
using support::ScriptedKeys;

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() { t.screen.SetDisplay(&t.display); }  // read where a host reads it
  std::string RowText(int r, int from = 1, int count = 80) const {
    std::string s;
    for (int c = from; c < from + count; ++c) s += static_cast<char>(t.display.Cell(r, c).code);
    return s;
  }
  std::pair<int, int> Pos() const {
    return {screen.CursorState().row.value, screen.CursorState().col.value};
  }
  support::TestMachine t;
  Control& control = t.control;
  ScriptedKeys& keys = t.keys;
  Screen& screen = t.screen;
};

TEST_F(KeyboardTest, PollKeyNeverWaits) {
  EXPECT_TRUE(PollKey(control, keys).empty());
  keys.TypeAhead("x");
  keys.TypeAhead(Extended(77));
  keys.TypeAhead("ab");
  EXPECT_EQ(PollKey(control, keys).view(), "x");
  // An extended key comes back as two characters, a zero and then its code: 77 is 0x4D. The length
  // 2 is given because a view built from the literal alone would end at the zero.
  EXPECT_EQ(PollKey(control, keys).view(), std::string_view("\0\x4D", 2));
  EXPECT_EQ(PollKey(control, keys).view(), "a");
  EXPECT_EQ(PollKey(control, keys).view(), "b");
  EXPECT_TRUE(PollKey(control, keys).empty());
  EXPECT_EQ(keys.Waits(), 0);
}

TEST_F(KeyboardTest, PollKeyLooksAtABreakRequestOnlyWhenAKeyWaits) {
  t.control.BreakRequest() = true;
  EXPECT_TRUE(PollKey(control, keys).empty());
  EXPECT_TRUE(t.control.BreakRequest());
  keys.TypeAhead("abc");
  try {
    PollKey(control, keys);
    ADD_FAILURE() << "no stop";
  } catch (const ProgramStop& stop) {
    EXPECT_TRUE(stop.break_request);  // so the start-up drops the keys typed ahead
  }
  EXPECT_FALSE(t.control.BreakRequest());
}

TEST_F(KeyboardTest, ReadNumberLineWritesPromptAndEcho) {
  screen.MoveCursor(12, 1);
  keys.Then("12\r");
  EXPECT_EQ(ReadNumberLine(control, keys, screen, "MONTH"), 12);
  EXPECT_EQ(RowText(12, 1, 10), "MONTH? 12 ");
  EXPECT_EQ(Pos(), std::make_pair(13, 1));
  EXPECT_FALSE(screen.CursorVisible());  // hidden again after the line
}

TEST_F(KeyboardTest, CursorIsShownOnlyWhileTheLineIsTyped) {
  bool visible_while_typing = false;
  keys.Then("5");
  // Runs between the 5 and Enter, so it samples the cursor in the middle of the line.
  keys.Then([&] { visible_while_typing = screen.CursorVisible(); });
  keys.Then("\r");
  ReadNumberLine(control, keys, screen, "DAY  ");
  EXPECT_TRUE(visible_while_typing);
  EXPECT_FALSE(screen.CursorVisible());
}

struct EditCase {
  const char* name;
  std::vector<KeyCode> keys;
  std::string line;    // what the line holds at Enter
  std::string screen;  // row 1, columns 1-10, after the line
};

TEST_F(KeyboardTest, EditLineKeyTable) {
  const KeyCode bs = Key(8), left = Extended(75), esc = Key(27), enter = Key(13);
  // Expected texts with a code 0 carry an explicit length, since a C string would end there.
  // Literals are split before a digit that the escape would otherwise take in: \x03 followed by 7
  // would read as \x037.
  const EditCase cases[] = {
      {"plain", {Key('1'), Key('2'), enter}, "12", "12        "},
      {"backspace", {Key('1'), Key('2'), bs, Key('3'), enter}, "13", "13        "},
      {"left arrow", {Key('1'), Key('2'), left, enter}, "1", "1         "},
      {"backspace on empty", {bs, left, Key('7'), enter}, "7", "7         "},
      {"esc", {Key('1'), Key('2'), Key('3'), esc, Key('4'), enter}, "4", "4         "},
      {"esc on empty", {esc, Key('9'), enter}, "9", "9         "},
      // Code 0 goes into the line and onto the screen (shown as a blank cell).
      {"other extended keys", {Key('5'), Extended(77), Key('6'), enter}, std::string("5\0" "6", 3),
       std::string("5\0" "6       ", 10)},
      {"ctrl+c is a glyph", {Key('5'), Key(3), Key('7'), enter}, "5\x03" "7", "5\x03" "7       "},
      {"bell beeps", {Key(7), enter}, "\a", "          "},
  };
  int beeps = 0;
  for (const EditCase& c : cases) {
    // A new machine for each case, so row 1 starts blank with the cursor at its first column.
    support::TestMachine tm;
    tm.screen.SetDisplay(&tm.display);
    for (KeyCode key : c.keys) tm.keys.Then(key);
    const Text line = EditLine(tm.control, tm.keys, tm.screen);
    beeps += tm.speaker.beeps;
    std::string row;
    for (int col = 1; col <= 10; ++col) row += static_cast<char>(tm.display.Cell(1, col).code);
    EXPECT_EQ(row, c.screen) << c.name;
    EXPECT_EQ(line.view(), c.line) << c.name;
  }
  // Summed over the table: the bell case beeps once, while backspace, the left arrow and Esc on an
  // empty line stay silent.
  EXPECT_EQ(beeps, 1);
}

TEST_F(KeyboardTest, NumberEndsAtAnythingThatIsNotPartOfIt) {
  struct Case {
    std::vector<KeyCode> keys;
    Ext value;
  };
  // The number stops at the first character that cannot continue it: 5, Ctrl+C, 7 gives 5, and an
  // extended key in front gives 0. An empty line is 0 too, blanks around the digits are passed
  // over, and &H1F is read in hexadecimal, 16 + 15 = 31.
  const Case cases[] = {
      {{Key('5'), Key(3), Key('7')}, 5},
      {{Extended(77), Key('5')}, 0},
      {{}, 0},
      {{Key(' '), Key('1'), Key('2'), Key(' ')}, 12},
      {{Key('&'), Key('H'), Key('1'), Key('F')}, 31},
  };
  for (const Case& c : cases) {
    support::TestMachine tm;
    for (KeyCode key : c.keys) tm.keys.Then(key);
    tm.keys.Then(Key(13));
    EXPECT_EQ(ReadNumberLine(tm.control, tm.keys, tm.screen, "MONTH"), c.value);
  }
}

TEST_F(KeyboardTest, LineHoldsAtMost255Characters) {
  keys.Then(std::string(256, '1'));
  keys.Then(Key(13));
  const Text line = EditLine(control, keys, screen);
  // The 256th key is dropped without a beep, and Enter still ends the line.
  EXPECT_EQ(line.size(), 255u);
  // 255 characters from row 1, column 1: three full rows and 15 on the fourth.
  EXPECT_EQ(RowText(4, 1, 16), std::string(15, '1') + " ");
  EXPECT_EQ(Pos(), std::make_pair(4, 16));
  EXPECT_EQ(t.speaker.beeps, 0);
}

TEST_F(KeyboardTest, EscErasesAcrossAWrappedLine) {
  screen.MoveCursor(5, 1);
  screen.PutChars("MONTH? ");
  // The prompt takes 7 columns, so 73 nines fill row 5 and 7 go on to row 6. Esc must blank both
  // parts and bring the cursor back to row 5, column 8, where typing began, without touching the
  // prompt.
  keys.Then(std::string(80, '9'));
  keys.Then(Key(27));
  keys.Then(Key(13));
  EXPECT_TRUE(EditLine(control, keys, screen).empty());
  EXPECT_EQ(RowText(5), "MONTH? " + std::string(73, ' '));
  EXPECT_EQ(RowText(6), std::string(80, ' '));
  EXPECT_EQ(Pos(), std::make_pair(5, 8));
}

TEST_F(KeyboardTest, BreakWhileTypingStopsAtOnce) {
  keys.Then("12");
  keys.Then([&] { t.control.BreakRequest() = true; });
  keys.Then("3\r");
  EXPECT_THROW(ReadNumberLine(control, keys, screen, "YEAR "), ProgramStop);
  EXPECT_FALSE(t.control.BreakRequest());
}

TEST_F(KeyboardTest, PauseBeforePollReturnsAtOnceWhenAKeyWaits) {
  keys.TypeAhead("x");
  PauseBeforePoll(control, keys, std::nullopt);
  EXPECT_EQ(keys.Waits(), 0);
  // A stop request from outside ends a wait as an orderly stop.
  EXPECT_THROW(
      {
        keys.DiscardKeys();
        PauseBeforePoll(control, keys, std::nullopt);  // script empty: the fake asks for a stop
      },
      ProgramStop);
}

}  // namespace
}  // namespace kelvoran
