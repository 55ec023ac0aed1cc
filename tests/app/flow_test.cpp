// The whole program in-process: scripted keys, a fixed clock and a recording sound output, with
// whole screens compared as pictures (text rows and a colour map).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "app/stop_road.h"
#include "console/clock_text.h"
#include "console/cp437.h"
#include "console/keyboard.h"
#include "sound/sound.h"
#include "terminal/utf8.h"
#include "support/engine_ticker.h"
#include "support/test_machine.h"

namespace kelvoran {
namespace {

using support::Key;

// A screen as text rows (UTF-8, code page 437 glyphs) and colour rows (one legend letter per
// cell), so a test can state the picture it expects.
struct Picture {
  std::vector<std::string> text;     // 25 rows of 80 glyphs
  std::vector<std::string> colours;  // 25 rows of 80 letters
  int border = 0;
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = false;
};

const std::map<std::uint8_t, char> kLegend = {
    {0x07, '.'}, {0x0F, 'w'}, {0x09, 'b'}, {0x0A, 'g'}, {0x0B, 'c'}, {0x0C, 'r'},
    {0x0E, 'y'}, {0x89, 'B'}, {0x1F, 'W'},
};

std::string Glyph(std::uint8_t code) {
  std::string s;
  AppendUtf8(s, kCp437Unicode[code]);
  return s;
}

Picture Snap(const support::KeptFrame& screen) {
  Picture p;
  for (int r = 1; r <= kRows; ++r) {
    std::string text, colours;
    for (int c = 1; c <= kColumns; ++c) {
      const ScreenCell& cell = screen.Cell(r, c);
      text += Glyph(cell.code);
      const auto it = kLegend.find(cell.attribute.Byte());
      colours += it == kLegend.end() ? '?' : it->second;
    }
    p.text.push_back(text);
    p.colours.push_back(colours);
  }
  p.border = screen.Frame().border;
  p.cursor_row = screen.Frame().cursor_row;
  p.cursor_col = screen.Frame().cursor_col;
  p.cursor_visible = screen.Frame().cursor_visible;
  return p;
}

std::string Rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Builds an expected picture: rows of text placed at columns, and runs of colour.
class Expect {
 public:
  explicit Expect(char background) {
    for (int r = 0; r < kRows; ++r) {
      text_.push_back(std::vector<std::string>(kColumns, " "));
      colours_.push_back(std::string(kColumns, background));
    }
  }
  // Text at a row and column, each glyph one cell, in colour `colour` (0: leave the colour).
  Expect& At(int row, int col, const std::string& utf8, char colour = 0) {
    int c = col;
    for (std::size_t i = 0; i < utf8.size();) {
      const auto b = static_cast<unsigned char>(utf8[i]);
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
      text_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(c - 1)] = utf8.substr(i, len);
      if (colour != 0) colours_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(c - 1)] = colour;
      i += len;
      ++c;
    }
    return *this;
  }
  Expect& Colour(int row, int from, int to, char colour) {
    for (int c = from; c <= to; ++c) colours_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(c - 1)] = colour;
    return *this;
  }
  void Check(const Picture& got) const {
    for (int r = 0; r < kRows; ++r) {
      std::string want;
      for (const auto& g : text_[static_cast<std::size_t>(r)]) want += g;
      EXPECT_EQ(got.text[static_cast<std::size_t>(r)], want) << "text of row " << r + 1;
      EXPECT_EQ(got.colours[static_cast<std::size_t>(r)], colours_[static_cast<std::size_t>(r)]) << "colours of row " << r + 1;
    }
  }

 private:
  std::vector<std::vector<std::string>> text_;
  std::vector<std::string> colours_;
};

// The title screen as drawn over a screen cleared in `background`.
Expect TitleScreen(char background) {
  Expect e(background);
  const std::string top = "╔" + Rep("═", 40) + "╗", bottom = "╚" + Rep("═", 40) + "╝";
  e.At(5, 18, top, 'b').At(10, 18, bottom, 'b');
  for (int r = 6; r <= 9; ++r) e.At(r, 18, "║", 'b').At(r, 59, "║", 'b');
  e.At(6, 28, TitleTexts::kPublisherName, 'w');
  e.At(7, 23, TitleTexts::kWhatItDoes, 'g');
  e.At(8, 23, TitleTexts::kWhereItRuns, 'y');
  e.At(9, 22, TitleTexts::kVersionAndTerms, 'c');
  e.At(13, 18, top, 'r').At(16, 18, bottom, 'r');
  for (int r = 14; r <= 15; ++r) e.At(r, 18, "║", 'r').At(r, 59, "║", 'r');
  e.At(14, 22, TitleTexts::kAttribution, 'g');
  e.At(15, 29, "KELVORAN", 'B');
  e.At(18, 27, "       12-22-2026", 'w');
  e.At(19, 29, "      11:30:00", 'w');
  e.At(21, 15, "Press SPACEBAR to continue or the X Key to EXIT", 'y');
  return e;
}

std::string Underline() { return Rep("_", 27); }

class FlowTest : public ::testing::Test {
 protected:
  // Runs the program to its stop. The manual sound engine is driven as fast as it goes, so the
  // beeps are played (and counted) without the test waiting for them in real time.
  int Run() {
    const support::EngineTicker ticker(t.sound);
    return RunProgram({t.control, t.display, t.keys, t.clock, t.sound});
  }
  // Records the screen at this point of the script.
  void SnapHere(Picture& into) {
    keys.Then([this, &into] { into = Snap(screen); });
  }
  void TypeDate(std::string_view month, std::string_view day, std::string_view year) {
    std::string line;
    for (std::string_view field : {month, day, year}) line.append(field).append("\r");
    keys.Then(line);
  }

  support::TestMachine t;
  support::ScriptedKeys& keys = t.keys;
  support::RecordingTone& tone = t.tone;
  const support::KeptFrame& screen = t.display;
  Control& control = t.control;
};

TEST_F(FlowTest, FirstTitleScreenAndLeavingWithX) {
  Picture title;
  SnapHere(title);
  keys.Then("X");
  EXPECT_EQ(Run(), 0);
  TitleScreen('.').Check(title);
  EXPECT_EQ(title.border, 0);
  EXPECT_FALSE(keys.Exhausted());
  Expect('w').Check(Snap(screen));  // cleared white on black
}

TEST_F(FlowTest, NormalSequenceToTheMenuAndLeavingWithD) {
  keys.Then(" ");
  Picture entry, result;
  SnapHere(entry);
  TypeDate("1", "1", "1995");
  TypeDate("3", "1", "2000");
  SnapHere(result);
  keys.Then("d");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(keys.Exhausted());

  Expect e('W');
  e.At(2, 23, "╔" + Rep("═", 32) + "╗").At(3, 23, "║            Kelvoran            ║");
  e.At(4, 23, "╚" + Rep("═", 32) + "╝").At(6, 1, Rep("_", 80));
  e.At(10, 1, "1ST DATE:  MONTH,DAY,YEAR (MM DD YYYY)  ? ").At(12, 1, "MONTH? ");
  e.Check(entry);
  EXPECT_EQ(entry.border, 2);
  EXPECT_TRUE(entry.cursor_visible);
  EXPECT_EQ(std::make_pair(entry.cursor_row, entry.cursor_col), std::make_pair(12, 8));

  Expect r('W');
  r.At(2, 18, " 1 / 1 / 1995   (SUNDAY)").At(3, 19, Underline());
  r.At(5, 19, "DAY OF THE YEAR:    1 ").At(6, 19, Underline());
  r.At(9, 18, " 3 / 1 / 2000   (WEDNESDAY)").At(10, 19, Underline());
  r.At(12, 19, "DAY OF THE YEAR:    61 ").At(13, 19, Underline());
  r.At(15, 19, "KELVORAN:    1886 ").At(16, 19, Underline());
  r.At(18, 17, " <R>estart  <D>os Prompt ");
  r.Check(result);
  EXPECT_FALSE(result.cursor_visible);
  EXPECT_EQ(std::make_pair(result.cursor_row, result.cursor_col), std::make_pair(19, 1));

  Expect('W').Check(Snap(screen));  // D leaves the screen cleared white on blue
  // Both beeps were played to their end before the program stopped.
  EXPECT_EQ(tone.tone_ticks, 288);
}

TEST_F(FlowTest, RestartDrawsTheTitleOverBlueAndReadsTheNamesAgain) {
  keys.Then(" ");
  TypeDate("12", "25", "1995");
  TypeDate("12", "25", "1995");
  keys.Then("R");
  Picture title, result;
  SnapHere(title);
  keys.Then(" ");
  TypeDate("7", "4", "1776");
  TypeDate("7", "4", "1776");
  SnapHere(result);
  keys.Then("D");
  EXPECT_EQ(Run(), 0);
  TitleScreen('W').Check(title);
  EXPECT_EQ(title.border, 0);
  EXPECT_EQ(result.text[1].substr(17, 26), " 7 / 4 / 1776   (THURSDAY)");
  EXPECT_EQ(result.text[14].substr(18, 14), "KELVORAN:    0");
}

TEST_F(FlowTest, FractionalEntryShowsTheSentinelAsItsWeekday) {
  keys.Then(" ");
  TypeDate("1", "7.5", "1995");
  TypeDate("1", "1.5", "1995");
  Picture result;
  SnapHere(result);
  keys.Then("d");
  Run();
  EXPECT_EQ(result.text[1].substr(17, 23), " 1 / 7.5 / 1995   (END)");
  EXPECT_EQ(result.text[8].substr(17, 26), " 1 / 1.5 / 1995   (MONDAY)");
  EXPECT_EQ(result.text[14].substr(18, 15), "KELVORAN:    6 ");
}

TEST_F(FlowTest, WrappedSecondEntryLeavesItsTailBelowTheClearedRows) {
  keys.Then(" ");
  TypeDate("1", "1", "1995");
  // The month runs past column 80, pushing the day and year one row down.
  TypeDate(std::string("3").append(79, ' '), "1", std::string("2000").append(48, ' ').append("ZZ"));
  Picture result;
  SnapHere(result);
  keys.Then("d");
  Run();
  Expect r('W');
  r.At(2, 18, " 1 / 1 / 1995   (SUNDAY)").At(3, 19, Underline());
  r.At(5, 19, "DAY OF THE YEAR:    1 ").At(6, 19, Underline());
  r.At(9, 18, " 3 / 1 / 2000   (WEDNESDAY)").At(10, 19, Underline());
  r.At(12, 19, "DAY OF THE YEAR:    61 ").At(13, 19, Underline()).At(13, 61, "ZZ");
  r.At(15, 19, "KELVORAN:    1886 ").At(16, 19, Underline());
  r.At(18, 17, " <R>estart  <D>os Prompt ");
  r.Check(result);
}

TEST_F(FlowTest, EntryTooLargeForARealStopsWithTheErrorLineTwoRowsBelow) {
  keys.Then(" ");
  keys.Then("1E39\r");
  EXPECT_EQ(Run(), 0);
  const Picture p = Snap(screen);
  EXPECT_EQ(p.text[11].substr(0, 11), "MONTH? 1E39");
  EXPECT_EQ(p.text[12], std::string(80, ' '));
  EXPECT_EQ(p.text[13], "Error 6  at pgm-ctr: 781 " + std::string(55, ' '));
  EXPECT_EQ(p.colours[13].substr(0, 25), std::string(25, '.'));  // light grey on black
  EXPECT_EQ(p.colours[13].substr(25), std::string(55, 'W'));
  EXPECT_FALSE(keys.Exhausted());
}

// The title's first poll sleeps until the clock lines can change: half a second past the
// full second, when the rounded time moves on, or at midnight, when the date does.
struct SleepCase {
  int hour, minute, second, millisecond;
  int sleeps_ms;  // one more than the time to the change, so the text has surely moved on
};

void PrintTo(const SleepCase& c, std::ostream* os) {
  *os << c.hour << ':' << c.minute << ':' << c.second << '.' << c.millisecond << " sleeps " << c.sleeps_ms << " ms";
}

class TitleSleepTest : public FlowTest, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(TitleSleepTest, UntilTheNextChange) {
  const SleepCase c = GetParam();
  t.clock.now = WallClockReading{2026, 12, 22, c.hour, c.minute, c.second, c.millisecond * 1'000'000L};
  std::chrono::duration<double, std::milli> remaining{};
  keys.Then([&] { remaining = *keys.LastDeadline() - std::chrono::steady_clock::now(); });
  keys.Then("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_LE(remaining.count(), c.sleeps_ms + 0.01);
  EXPECT_GT(remaining.count(), c.sleeps_ms - 50.0);  // the time this test itself took
}

INSTANTIATE_TEST_SUITE_P(Clock, TitleSleepTest,
                         ::testing::Values(SleepCase{11, 30, 0, 0, 501}, SleepCase{11, 30, 0, 200, 301},
                                           SleepCase{11, 30, 0, 499, 2}, SleepCase{11, 30, 0, 500, 1001},
                                           SleepCase{11, 30, 0, 700, 801}, SleepCase{23, 59, 59, 200, 301},
                                           SleepCase{23, 59, 59, 700, 301}),
                         [](const auto& info) {
                           const SleepCase& c = info.param;
                           return "At" + std::to_string(c.hour) + "h" + std::to_string(c.minute) + "m" +
                                  std::to_string(c.second) + "s" + std::to_string(c.millisecond) + "ms";
                         });

TEST_F(FlowTest, BreakWhileTheTitlePollsStopsAtTheNextClockWrite) {
  keys.Then([&] { control.BreakRequest() = true; });
  keys.Idle(1100);  // the 1000 polls pass with no key
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(keys.Exhausted());
  TitleScreen('.').Check(Snap(screen));  // stopped with the screen as it was
  EXPECT_FALSE(control.BreakRequest());
}

// A stop asked from outside (SIGTERM, a closed terminal) does not wait for the beeps queued.
// Nothing drives the engine here, so the run ends only if the stop cuts them.
TEST_F(FlowTest, AStopFromOutsideCutsTheQueuedBeeps) {
  keys.Then(" ");
  TypeDate("1", "1", "1995");  // its beep is queued
  keys.Then([&] { control.StopRequest() = true; });
  auto run = std::async(std::launch::async, [&] { return RunProgram({t.control, t.display, t.keys, t.clock, t.sound}); });
  const bool ended = run.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!ended) t.sound.StopNow();  // so that the run, and the test, can end
  EXPECT_TRUE(ended) << "the stop waited for the queued beep";
  EXPECT_EQ(run.get(), 0);
  EXPECT_FALSE(keys.Exhausted());
}

TEST_F(FlowTest, BreakWhileTypingStopsAtOnce) {
  keys.Then(" ");
  keys.Then("12");
  keys.Then([&] {
    control.BreakRequest() = true;
    keys.TypeAhead("34");
  });
  keys.Then("\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(keys.Exhausted());
  EXPECT_EQ(keys.Waiting(), 0u);  // typed-ahead keys are discarded, not left for the shell
  EXPECT_EQ(Snap(screen).text[11].substr(0, 10), "MONTH? 12 ");
}

TEST_F(FlowTest, BreakAtTheMenuActsOnlyAtTheNextKey) {
  keys.Then(" ");
  TypeDate("1", "1", "1995");
  TypeDate("3", "1", "2000");
  keys.Then([&] { control.BreakRequest() = true; });
  keys.Idle(3);
  bool waiting_after_break = false, past_the_key = false;
  keys.Then([&] { waiting_after_break = true; });  // no key yet: the request waits for one
  keys.Then("z");
  keys.Then([&] { past_the_key = true; });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(waiting_after_break);
  EXPECT_FALSE(past_the_key);  // the key that came is where the break was acted on
  EXPECT_FALSE(control.BreakRequest());
  EXPECT_EQ(Snap(screen).text[17].substr(16, 25), " <R>estart  <D>os Prompt ");
}

TEST_F(FlowTest, OtherKeysAreDiscardedOnTheTitleAndAtTheMenu) {
  keys.Then("\ra");
  keys.Then(support::Extended(59));
  keys.Then(" ");
  TypeDate("1", "1", "1995");
  TypeDate("1", "1", "1995");
  Picture before;
  SnapHere(before);
  keys.Then("xq\r");
  keys.Then(support::Extended(75));
  Picture after;
  SnapHere(after);
  keys.Then("d");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(before.text, after.text);
  EXPECT_EQ(before.text[14].substr(18, 15), "KELVORAN:    0 ");
}

TEST(StartupCheck, MemoryCheckFailsWithItsMessage) {
  WorkArea area;
  EXPECT_EQ(StartupCheck([](std::size_t) { return WorkArea(); }, area), "Program too big to fit in memory");
  EXPECT_EQ(area, nullptr);
  EXPECT_EQ(StartupCheck([](std::size_t n) { return WorkArea(new std::byte[n]); }, area), "");
  EXPECT_NE(area, nullptr);
}

}  // namespace
}  // namespace kelvoran
