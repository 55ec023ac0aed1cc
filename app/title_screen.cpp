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

// What one step of the title screen writes at its row and column: a text, or a part of a box
// (an edge: a corner, 40 horizontals, the other corner; a side: one vertical).
enum class TitlePart { Text, TopEdge, BottomEdge, Side };

// One step of the drawing: its colour set first (kKeepColour: the one in force stays), then at
// the row and column its part or text, then a line end where the step has one. Each inner row
// writes its right side after its text, so the side stands at column 59 whatever the text's
// length; the two settings of colour 9 before a left side repeat the one in force.
constexpr int kKeepColour = -1;
struct TitleStep {
  int colour, row, col;
  TitlePart part;
  const char* text;
  bool line_end;
};

constexpr TitleStep kTitleSteps[] = {
    // The publisher's box, in light blue.
    {9, 5, 18, TitlePart::TopEdge, nullptr, true},
    {kKeepColour, 6, 18, TitlePart::Side, nullptr, false},
    {15, 6, 28, TitlePart::Text, TitleTexts::kPublisherName, true},
    {9, 6, 59, TitlePart::Side, nullptr, true},
    {9, 7, 18, TitlePart::Side, nullptr, false},
    {10, 7, 23, TitlePart::Text, TitleTexts::kWhatItDoes, true},
    {9, 7, 59, TitlePart::Side, nullptr, true},
    {9, 8, 18, TitlePart::Side, nullptr, false},
    {14, 8, 23, TitlePart::Text, TitleTexts::kWhereItRuns, false},
    {9, 8, 59, TitlePart::Side, nullptr, true},
    {kKeepColour, 9, 18, TitlePart::Side, nullptr, false},
    {11, 9, 22, TitlePart::Text, TitleTexts::kVersionAndTerms, false},
    {9, 9, 59, TitlePart::Side, nullptr, true},
    {kKeepColour, 10, 18, TitlePart::BottomEdge, nullptr, true},
    // The title box, in light red, with the blinking title.
    {12, 13, 18, TitlePart::TopEdge, nullptr, true},
    {kKeepColour, 14, 18, TitlePart::Side, nullptr, false},
    {10, 14, 22, TitlePart::Text, TitleTexts::kAttribution, true},
    {12, 14, 59, TitlePart::Side, nullptr, true},
    {kKeepColour, 15, 18, TitlePart::Side, nullptr, false},
    {25, 15, 29, TitlePart::Text, "KELVORAN", true},
    {12, 15, 59, TitlePart::Side, nullptr, true},
    {kKeepColour, 16, 18, TitlePart::BottomEdge, nullptr, true},
    // The key prompt.
    {14, 21, 15, TitlePart::Text, "Press SPACEBAR to continue or the X Key to EXIT", false},
};

}  // namespace

void Program::DrawTitleScreen() {
  Control& c = machine_.control;
  pos::Sequence s(c, pos::kDrawTitleScreen);
  auto edge = [&](Glyph left, Glyph right) {
    s.Do([&] { screen_.WriteText(CharText(c, left)); });
    s.Do([&] { screen_.WriteText(RepeatChar(c, 40, kBoxHorizontal)); });
    s.Do([&] { screen_.WriteText(CharText(c, right)); });
  };
  for (const TitleStep& step : kTitleSteps) {
    if (step.colour != kKeepColour) s.Do([&] { screen_.SetColours(step.colour, 0, 0); });
    s.Do([&] { screen_.MoveCursor(step.row, step.col); });
    switch (step.part) {
      case TitlePart::Text: s.Do([&] { screen_.WriteText(step.text); }); break;
      case TitlePart::TopEdge: edge(kBoxTopLeft, kBoxTopRight); break;
      case TitlePart::BottomEdge: edge(kBoxBottomLeft, kBoxBottomRight); break;
      case TitlePart::Side: s.Do([&] { screen_.WriteText(CharText(c, kBoxVertical)); }); break;
    }
    if (step.line_end) s.Do([&] { screen_.EndLine(); });
  }
  // The colours the clock lines are written in.
  s.Do([&] { screen_.SetColours(15, 0, 0); });
}

void Program::WriteClockLines() {
  pos::Sequence s(machine_.control, pos::kWriteClockLines);
  s.Do([&] { screen_.MoveCursor(18, 27); });
  s.Do([&] { screen_.WriteText("       "); });
  s.Do([&] { screen_.WriteText(DateText(machine_.clock)); });
  s.Do([&] { screen_.EndLine(); });
  s.Do([&] { screen_.MoveCursor(19, 29); });
  s.Do([&] { screen_.WriteText("      "); });
  s.Do([&] { screen_.WriteText(TimeText(machine_.clock)); });
  s.Do([&] { screen_.EndLine(); });
}

Program::TitleOutcome Program::PollTitleKeys() {
  pos::Sequence s(machine_.control, pos::kPollTitleKeys);
  s.Calculate(1, [&] { values_.poll_counter = 1; });
  const KeySource::Deadline deadline = NextClockChange(machine_.clock);
  bool deadline_passed = false;  // from then on the polls follow one another at once
  for (;;) {
    bool past = false, space = false, leave = false;
    s.Calculate(2, [&] { past = values_.poll_counter > 1000; });
    if (past) return TitleOutcome::Clock;
    // Exactly 1000 polls. Each first waits for a key or the deadline; once the deadline has
    // passed, the rest follow at once and the clock lines are written again.
    s.Do(3, [&] {
      if (!deadline_passed) {
        PauseBeforePoll(machine_.control, machine_.keys, deadline);
        deadline_passed = KeySource::Deadline::clock::now() >= deadline;
      }
      values_.key_text = PollKey(machine_.control, machine_.keys);
    });
    s.Do(4, [&] { space = TextEquals(values_.key_text, " "); });
    if (space) return TitleOutcome::Calculator;
    s.Do(5, [&] { leave = TextEquals(values_.key_text, "X") || TextEquals(values_.key_text, "x"); });
    if (leave) return TitleOutcome::Leave;
    s.Calculate(6, [&] { values_.poll_counter = Store(Ext{values_.poll_counter} + 1); });
  }
}

}  // namespace kelvoran
