// The title screen: the publisher box, the title box with the blinking title, the key prompt,
// the clock lines, and the poll loop between two writes of the clock lines.
#include <chrono>
#include <string>

#include "app/program.h"
#include "console/clock_text.h"
#include "console/keyboard.h"

namespace kelvoran {
namespace {

// The next moment the clock lines can change, plus a millisecond so that the text has surely
// moved on: the rounded time moves on half a second past each full second, the date at
// midnight, which comes half a second after the time has shown 00:00:00. The poll loop sleeps
// until then, so the clock changes within milliseconds of the real second and the idle screen
// wakes once a second.
KeySource::Deadline NextClockChange(ClockSource& clock) {
  using namespace std::chrono;
  const WallClockReading now = clock.Now();
  const long ns = now.nanosecond;
  const long half = 500'000'000, second = 1'000'000'000;
  const bool before_midnight = now.hour == 23 && now.minute == 59 && now.second == 59 && ns >= half;
  const long to_next = ns < half ? half - ns : before_midnight ? second - ns : second - ns + half;
  return steady_clock::now() + nanoseconds(to_next + 1'000'000);
}

}  // namespace

void Program::DrawTitleScreen() {
  Control& c = m_.control;
  pos::Sequence s(c, pos::kDrawTitleScreen);
  auto colours = [&](int fg) { s.Plain([&] { screen_.SetColours(fg, 0, 0); }); };
  auto move = [&](int row, int col) { s.Plain([&] { screen_.MoveCursor(row, col); }); };
  auto glyph = [&](Glyph g) { s.Plain([&] { screen_.WriteText(CharText(c, g)); }); };
  auto text = [&](const char* t) { s.Plain([&] { screen_.WriteText(t); }); };
  auto end_line = [&] { s.Plain([&] { screen_.EndLine(); }); };
  // One edge of a box from column 18: a corner, 40 horizontals, the other corner.
  auto box_edge = [&](int row, Glyph left, Glyph right) {
    move(row, 18);
    glyph(left);
    s.Plain([&] { screen_.WriteText(RepeatChar(c, 40, kBoxHorizontal)); });
    glyph(right);
    end_line();
  };
  // The left side of a box's row: a vertical at column 18.
  auto left_side = [&](int row) {
    move(row, 18);
    glyph(kBoxVertical);
  };
  // The right side of a box's row: a vertical at column 59, in the box's colour.
  auto right_side = [&](int colour, int row) {
    colours(colour);
    move(row, 59);
    glyph(kBoxVertical);
    end_line();
  };
  // A line of text inside a box.
  auto inside = [&](int colour, int row, int col, const char* t) {
    colours(colour);
    move(row, col);
    text(t);
  };

  // The publisher box, in light blue.
  colours(9);
  box_edge(5, kBoxTopLeft, kBoxTopRight);
  left_side(6);
  inside(15, 6, 28, TitleTexts::kPublisher1);
  end_line();
  right_side(9, 6);
  colours(9);
  left_side(7);
  inside(10, 7, 23, TitleTexts::kPublisher2);
  end_line();
  right_side(9, 7);
  colours(9);
  left_side(8);
  inside(14, 8, 23, TitleTexts::kPublisher3);
  right_side(9, 8);
  left_side(9);
  inside(11, 9, 22, TitleTexts::kPublisher4);
  right_side(9, 9);
  box_edge(10, kBoxBottomLeft, kBoxBottomRight);

  // The title box, in light red, with the blinking title.
  colours(12);
  box_edge(13, kBoxTopLeft, kBoxTopRight);
  left_side(14);
  inside(10, 14, 22, TitleTexts::kAttribution);
  end_line();
  right_side(12, 14);
  left_side(15);
  inside(25, 15, 29, "KELVORAN");
  end_line();
  right_side(12, 15);
  box_edge(16, kBoxBottomLeft, kBoxBottomRight);

  inside(14, 21, 15, "Press SPACEBAR to continue or the X Key to EXIT");
  colours(15);
}

void Program::WriteClockLines() {
  pos::Sequence s(m_.control, pos::kWriteClockLines);
  s.Plain([&] { screen_.MoveCursor(18, 27); });
  s.Plain([&] { screen_.WriteText("       "); });
  s.Plain([&] { screen_.WriteText(DateText(m_.clock)); });
  s.Plain([&] { screen_.EndLine(); });
  s.Plain([&] { screen_.MoveCursor(19, 29); });
  s.Plain([&] { screen_.WriteText("      "); });
  s.Plain([&] { screen_.WriteText(TimeText(m_.clock)); });
  s.Plain([&] { screen_.EndLine(); });
}

Program::TitleOutcome Program::PollTitleKeys() {
  pos::Sequence s(m_.control, pos::kPollTitleKeys);
  s.Checked(1, [&] { v_.poll_counter = 1; });
  const KeySource::Deadline deadline = NextClockChange(m_.clock);
  bool deadline_passed = false;  // from then on the polls follow one another at once
  for (;;) {
    bool past = false, space = false, leave = false;
    s.Checked(2, [&] { past = v_.poll_counter > 1000; });
    if (past) return TitleOutcome::Clock;
    // Exactly 1000 polls. Each first waits for a key or the deadline; once the deadline has
    // passed, the rest follow at once and the clock lines are written again.
    s.Plain(3, [&] {
      if (!deadline_passed) {
        PauseBeforePoll(m_.control, m_.keys, deadline);
        deadline_passed = KeySource::Deadline::clock::now() >= deadline;
      }
      v_.key_text = PollKey(m_.control, m_.keys);
    });
    s.Plain(4, [&] { space = TextEquals(v_.key_text, " "); });
    if (space) return TitleOutcome::Calculator;
    s.Plain(5, [&] { leave = TextEquals(v_.key_text, "X") || TextEquals(v_.key_text, "x"); });
    if (leave) return TitleOutcome::Leave;
    s.Checked(6, [&] { v_.poll_counter = Store(Ext{v_.poll_counter} + 1); });
  }
}

}  // namespace kelvoran
