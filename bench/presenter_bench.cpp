// The presenter: bytes and time for the first full title-like frame, a one-digit change (the
// clock's seconds) and an unchanged frame.
#include <benchmark/benchmark.h>

#include "console/screen.h"
#include "terminal/presenter.h"

namespace kelvoran {
namespace {

struct NoSpeaker final : Speaker {
  void Beep() override {}
};

// Captures the screen's frames.
struct Capture : Display {
  // Copies the whole frame and ignores the row set, so `frame` holds the latest picture shown,
  // whichever rows changed.
  void Show(const DisplayFrame& f, std::bitset<DisplayFrame::kRows>) override { frame = f; }
  DisplayFrame frame;
};

DisplayFrame TitleLikeFrame(const char* time) {
  Control control;
  NoSpeaker speaker;
  Screen s(control, speaker);
  Capture capture;
  s.SetDisplay(&capture);
  s.ClearScreen();
  // Each pair is a box's top row and colour. The corner at column 18 and 40 bars fill columns 18
  // to 58, so the right corner lands on 59, where the sides are drawn too. The sides take rows 6
  // to 9 under row 5, and rows 14 and 15 under row 13.
  for (auto [row, colour] : {std::pair{5, 9}, {13, 12}}) {
    s.SetColours(colour, 0, 0);
    s.MoveCursor(row, 18);
    s.WriteText(CharText(control, 201));
    s.WriteText(RepeatChar(control, 40, 205));
    s.WriteText(CharText(control, 187));
    for (int r = row + 1; r < row + (row == 5 ? 5 : 3); ++r) {
      s.MoveCursor(r, 18);
      s.WriteText(CharText(control, 186));
      s.MoveCursor(r, 59);
      s.WriteText(CharText(control, 186));
    }
  }
  s.SetColours(25, 0, 0);
  s.MoveCursor(15, 29);
  s.WriteText("KELVORAN");
  s.SetColours(14, 0, 0);
  s.MoveCursor(21, 15);
  s.WriteText("Press SPACEBAR to continue or the X Key to EXIT");
  s.SetColours(15, 0, 0);
  s.MoveCursor(18, 27);
  s.WriteText("       12-22-2026");
  s.MoveCursor(19, 29);
  // Six spaces from column 29 put the eight characters of the time at columns 35 to 42.
  s.WriteText(std::string("      ") + time);
  return capture.frame;
}

TerminalCapabilities Caps(ColourMode mode) {
  TerminalCapabilities c;
  c.colours = mode;
  return c;
}

void BM_FirstFrame(benchmark::State& state) {
  const DisplayFrame f = TitleLikeFrame("11:30:00");
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new presenter in each iteration has no earlier frame to build on; its construction is part
    // of the time measured.
    Presenter p(Caps(static_cast<ColourMode>(state.range(0))));
    bytes = p.Render(f).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FirstFrame)->ArgName("mode")->DenseRange(0, 3);

void BM_OneDigitChange(benchmark::State& state) {
  const DisplayFrame a = TitleLikeFrame("11:30:00"), b = TitleLikeFrame("11:30:01");
  Presenter p(Caps(static_cast<ColourMode>(state.range(0))));
  // Rendered before the timed loop, so that the first iteration, which draws `b`, is already a
  // change of one digit.
  p.Render(a);
  std::size_t bytes = 0;
  bool flip = false;
  std::bitset<DisplayFrame::kRows> clock_row;
  // Bits count from 0, so 18 is screen row 19, the only row where `a` and `b` differ.
  clock_row.set(18);
  for (auto _ : state) {
    // Alternating the frames keeps every iteration a real change: the last digit goes 0, 1, 0.
    bytes = p.Render(flip ? a : b, true, clock_row).size();
    flip = !flip;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneDigitChange)->ArgName("mode")->DenseRange(0, 3);

void BM_UnchangedFrame(benchmark::State& state) {
  const DisplayFrame a = TitleLikeFrame("11:30:00");
  Presenter p(Caps(ColourMode::TrueColour));
  p.Render(a);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = p.Render(a).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace
}  // namespace kelvoran
