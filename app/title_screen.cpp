// The title screen: the publisher box, the title box with the blinking title, the key prompt,
// the clock lines, and the poll loop between two writes of the clock lines.
#include <chrono>
#include <string>

#include "app/positions.h"
#include "app/program.h"
#include "console/clock_text.h"
#include "console/keyboard.h"

namespace kelvoran {
namespace {

static_assert(std::char_traits<char>::length(TitleTexts::kPublisher1) <= 31);
static_assert(std::char_traits<char>::length(TitleTexts::kPublisher2) <= 36);
static_assert(std::char_traits<char>::length(TitleTexts::kPublisher3) <= 36);
static_assert(std::char_traits<char>::length(TitleTexts::kPublisher4) <= 37);
static_assert(std::char_traits<char>::length(TitleTexts::kAttribution) <= 37);

// The next moment the clock lines can change, plus a millisecond so that the text has surely
// moved on: the rounded time moves on half a second past each full second, the date at
// midnight, which comes half a second after the time has shown 00:00:00. The poll loop sleeps
// until then, so the clock changes within milliseconds of the real second and the idle screen
// wakes once a second.
KeySource::Deadline NextClockChange() {
  using namespace std::chrono;
  const WallClockReading now = ActiveClockSource() != nullptr ? ActiveClockSource()->Now() : WallClockReading{};
  const long ns = now.nanosecond;
  const long half = 500'000'000, second = 1'000'000'000;
  const bool before_midnight = now.hour == 23 && now.minute == 59 && now.second == 59 && ns >= half;
  const long to_next = ns < half ? half - ns : before_midnight ? second - ns : second - ns + half;
  return steady_clock::now() + nanoseconds(to_next + 1'000'000);
}

}  // namespace

void Program::DrawTitleScreen() {
  pos::Sequence s(pos::kDrawTitleScreen);
  auto colours = [&](int fg) { PlainStatement(s.Next(), [&] { screen_.SetColours(fg, 0, 0); }); };
  auto move = [&](int row, int col) { PlainStatement(s.Next(), [&] { screen_.MoveCursor(row, col); }); };
  auto code = [&](int c) { PlainStatement(s.Next(), [&] { screen_.WriteText(CharText(c)); }); };
  auto text = [&](const char* t) { PlainStatement(s.Next(), [&] { screen_.WriteText(t); }); };
  auto end_line = [&] { PlainStatement(s.Next(), [&] { screen_.EndLine(); }); };
  auto box_line = [&](int left, int right) {
    code(left);
    PlainStatement(s.Next(), [&] { screen_.WriteText(RepeatChar(40, 205)); });
    code(right);
    end_line();
  };

  colours(9);                                             // 1
  move(5, 18), box_line(201, 187);                        // 2
  move(6, 18), code(186);                                 // 3
  colours(15), move(6, 28), text(TitleTexts::kPublisher1), end_line();  // 4
  colours(9), move(6, 59), code(186), end_line();         // 5
  colours(9), move(7, 18), code(186);                     // 6
  colours(10), move(7, 23), text(TitleTexts::kPublisher2), end_line();  // 7
  colours(9), move(7, 59), code(186), end_line();         // 8
  colours(9), move(8, 18), code(186);                     // 9
  colours(14), move(8, 23), text(TitleTexts::kPublisher3);  // 10
  colours(9), move(8, 59), code(186), end_line();         // 11
  move(9, 18), code(186);                                 // 12
  colours(11), move(9, 22), text(TitleTexts::kPublisher4);  // 13
  colours(9), move(9, 59), code(186), end_line();         // 14
  move(10, 18), box_line(200, 188);                       // 15
  colours(12), move(13, 18), box_line(201, 187);          // 16
  move(14, 18), code(186);                                // 17
  colours(10), move(14, 22), text(TitleTexts::kAttribution), end_line();  // 18
  colours(12), move(14, 59), code(186), end_line();       // 19
  move(15, 18), code(186);                                // 20
  colours(25), move(15, 29), text("KELVORAN"), end_line();  // 21
  colours(12), move(15, 59), code(186), end_line();       // 22
  move(16, 18), box_line(200, 188);                       // 23
  colours(14), move(21, 15), text("Press SPACEBAR to continue or the X Key to EXIT");  // 24
  colours(15);                                            // 25
}

void Program::WriteClockLines() {
  pos::Sequence s(pos::kWriteClockLines);
  PlainStatement(s.Next(), [&] { screen_.MoveCursor(18, 27); });
  PlainStatement(s.Next(), [&] { screen_.WriteText("       "); });
  PlainStatement(s.Next(), [&] { screen_.WriteText(DateText()); });
  PlainStatement(s.Next(), [&] { screen_.EndLine(); });
  PlainStatement(s.Next(), [&] { screen_.MoveCursor(19, 29); });
  PlainStatement(s.Next(), [&] { screen_.WriteText("      "); });
  PlainStatement(s.Next(), [&] { screen_.WriteText(TimeText()); });
  PlainStatement(s.Next(), [&] { screen_.EndLine(); });
}

Program::TitleOutcome Program::PollTitleKeys() {
  auto at = [](int step) { return static_cast<ProgramPosition>(pos::kPollTitleKeys + step); };
  Statement(at(1), [&] { v_.poll_counter = 1; });
  const KeySource::Deadline deadline = NextClockChange();
  bool deadline_passed = false;  // from then on the polls follow one another at once
  for (;;) {
    bool past = false, space = false, leave = false;
    Statement(at(2), [&] { past = v_.poll_counter > 1000; });
    if (past) return TitleOutcome::Clock;
    // Exactly 1000 polls. Each first waits for a key or the deadline; once the deadline has
    // passed, the rest follow at once and the clock lines are written again.
    PlainStatement(at(3), [&] {
      if (!deadline_passed) {
        IdleUntilKey(deadline);
        deadline_passed = KeySource::Deadline::clock::now() >= deadline;
      }
      v_.key_text = PollKey();
    });
    PlainStatement(at(4), [&] { space = TextEquals(v_.key_text, " "); });
    if (space) return TitleOutcome::Calculator;
    PlainStatement(at(5), [&] { leave = TextEquals(v_.key_text, "X") || TextEquals(v_.key_text, "x"); });
    if (leave) return TitleOutcome::Leave;
    Statement(at(6), [&] { v_.poll_counter = Store(Ext{v_.poll_counter} + 1); });
  }
}

}  // namespace kelvoran
