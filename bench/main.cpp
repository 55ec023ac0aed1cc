// Every benchmark in one run, and at the end one table a person can read: each figure that has
// a goal, Kelvoran's value, the reference's from the same run where it has one (tty-clock's, or a
// plain reader's of the same pseudo-terminal), their ratio, and whether the goal is met. Google
// Benchmark's own table (and its notes about the machine and the library) go to standard
// error, so `make bench` can keep them in a log.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Counters of every run, by benchmark function and counter name.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      auto& counters = figures_[run.run_name.function_name];
      for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::optional<double> Get(const std::string& benchmark, const std::string& counter) const {
    const auto b = figures_.find(benchmark);
    if (b == figures_.end()) return std::nullopt;
    const auto c = b->second.find(counter);
    if (c == b->second.end()) return std::nullopt;
    return c->second;
  }

 private:
  std::map<std::string, std::map<std::string, double>> figures_;
};

struct Source {
  const char* benchmark;
  const char* counter;
};

// One row ("-" as its goal: a figure shown for what it explains). The goal is met when the value
// is at most `most` and, where the reference has the figure, when the ratio is below
// `ratio_below` (or, for a rate, at least `ratio_at_least`).
struct Row {
  const char* figure;
  const char* goal;
  const char* unit;
  int decimals;
  Source kelvoran;
  std::optional<Source> reference;  // tty-clock, or a plain reader
  double most;
  std::optional<double> ratio_below;
  double least = -INFINITY;  // for a rate: the goal is met at this value or above
  std::optional<double> ratio_at_least = std::nullopt;  // for a rate held against another: its least
};

const Row kRows[] = {
    {"start to title screen", "<= 100 ms", "ms", 1, {"BM_Program", "start_to_title_ms"}, {}, 100, {}},
    {"title screen idle, CPU", "<= 0.020 %, < 0.8 x tty-clock", "%", 4,
     {"BM_Program", "title_cpu_%"}, Source{"BM_Program", "tty_clock_cpu_%"}, 0.02, 0.8},
    {"title screen idle, output", "< tty-clock", "bytes/s", 1,
     {"BM_Program", "title_bytes_per_s"}, Source{"BM_Program", "tty_clock_bytes_per_s"}, INFINITY, 1.0},
    {"clock written after its change, worst", "<= 20 ms", "ms", 1, {"BM_Program", "clock_lag_max_ms"}, {}, 20, {}},
    {"seconds skipped by the clock", "0", "", 0, {"BM_Program", "seconds_skipped"}, {}, 0, {}},
    {"menu idle, CPU", "0 %", "%", 4, {"BM_Program", "menu_cpu_%"}, {}, 0, {}},
    {"Space to the calculator screen", "<= 16 ms", "ms", 1, {"BM_Program", "key_to_screen_ms"}, {}, 16, {}},
    {"key to its echo", "<= 16 ms", "ms", 1, {"BM_Program", "key_to_echo_ms"}, {}, 16, {}},
    {"PulseAudio: Beep to the first sample written, worst", "-", "ms", 2,
     {"BM_SoundPulseAudio", "beep_to_sample_max_ms"}, {}, INFINITY, {}},
    {"PulseAudio: device delay of that sample, worst", "-", "ms", 2,
     {"BM_SoundPulseAudio", "first_sample_delay_max_ms"}, {}, INFINITY, {}},
    {"PulseAudio: Beep to the tone's start, worst", "<= 30 ms", "ms", 2,
     {"BM_SoundPulseAudio", "beep_to_start_max_ms"}, {}, 30, {}},
    {"PulseAudio: a beep as recorded (of 247.2 ms), shortest", "-", "ms", 2,
     {"BM_SoundPulseAudio", "tone_recorded_min_ms"}, {}, INFINITY, {}},
    {"PipeWire: Beep to the tone's start, worst", "<= 30 ms", "ms", 2,
     {"BM_SoundPipeWire", "beep_to_start_max_ms"}, {}, 30, {}},
    {"PipeWire: a beep as recorded (of 247.2 ms), shortest", "-", "ms", 2,
     {"BM_SoundPipeWire", "tone_recorded_min_ms"}, {}, INFINITY, {}},
    {"PipeWire: the last tone's end to the tone output's end, worst", "<= 150 ms", "ms", 1,
     {"BM_SoundPipeWireEnd", "tone_end_to_close_max_ms"}, {}, 150, {}},
    {"the lead, as the tone output names it", "-", "ms", 1, {"BM_SoundNullDevice", "lead_named_ms"}, {}, INFINITY, {}},
    {"PulseAudio: lead written ahead of the clock in a tone, worst", "-", "ms", 1,
     {"BM_SoundPulseAudio", "lead_max_ms"}, {}, INFINITY, {}},
    {"PipeWire: lead written ahead of the clock in a tone, worst", "-", "ms", 1,
     {"BM_SoundPipeWire", "lead_max_ms"}, {}, INFINITY, {}},
    {"PulseAudio: gap between two beeps 240 ms apart (7 ms before the end)", "-", "ms", 1,
     {"BM_SoundGapPulseAudio", "gap_240_apart_ms"}, {}, INFINITY, {}},
    {"PulseAudio: gap between two beeps 30-230 ms apart, worst", "0 ms", "ms", 1,
     {"BM_SoundGapPulseAudio", "gap_max_ms"}, {}, 0, {}},
    {"PipeWire (pulse plugin): gap between two beeps 30-230 ms apart, worst", "0 ms", "ms", 1,
     {"BM_SoundGapPipeWire", "gap_max_ms"}, {}, 0, {}},
    {"PipeWire (its ALSA plugin): gap between two beeps 30-230 ms apart, worst", "0 ms", "ms", 1,
     {"BM_SoundGapPipeWireAlsa", "gap_max_ms"}, {}, 0, {}},
    {"reset to the drop, worst", "<= 50 ms", "ms", 2, {"BM_SoundNullDevice", "reset_to_drop_max_ms"}, {}, 50, {}},
    // A rate is held against a plain reader of the same pseudo-terminal in the same run, which
    // says what this machine's terminal can do at all.
    {"bracketed paste read (against a plain reader)", ">= 0.8 x a plain reader", "MB/s", 1,
     {"BM_ReadALongPaste", "paste_mb_per_s"}, Source{"BM_ReadPlainly/paste", "plain_paste_mb_per_s"}, INFINITY, {},
     -INFINITY, 0.8},
    {"flood of escape sequences read (against a plain reader)", ">= 0.8 x a plain reader", "MB/s", 1,
     {"BM_ReadAFloodOfEscapeSequences", "flood_mb_per_s"}, Source{"BM_ReadPlainly/flood", "plain_flood_mb_per_s"},
     INFINITY, {}, -INFINITY, 0.8},
};

std::string Format(std::optional<double> v, const Row& row) {
  if (!v) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s%s", row.decimals, *v, *row.unit ? " " : "", row.unit);
  return text;
}

void PrintTable(const Collector& c) {
  struct Line {
    std::string cells[6];
  };
  std::vector<Line> lines = {{{"figure", "goal", "Kelvoran", "reference", "ratio", "met"}}};
  int met = 0, judged = 0;
  for (const Row& row : kRows) {
    const auto ours = c.Get(row.kelvoran.benchmark, row.kelvoran.counter);
    const auto theirs = row.reference ? c.Get(row.reference->benchmark, row.reference->counter) : std::nullopt;
    std::optional<double> ratio;
    if (ours && theirs && *theirs > 0) ratio = *ours / *theirs;
    std::string verdict = "-";
    const bool compared = row.ratio_below || row.ratio_at_least;
    if (ours && std::string_view(row.goal) != "-" && (!compared || ratio)) {
      const bool ok = *ours <= row.most && *ours >= row.least && (!row.ratio_below || *ratio < *row.ratio_below) &&
                      (!row.ratio_at_least || *ratio >= *row.ratio_at_least);
      verdict = ok ? "yes" : "NO";
      met += ok;
      ++judged;
    }
    char ratio_text[32] = "-";
    if (ratio) std::snprintf(ratio_text, sizeof ratio_text, "%.2f", *ratio);
    lines.push_back({{row.figure, row.goal, Format(ours, row), theirs ? Format(theirs, row) : "-", ratio_text, verdict}});
  }
  if (judged == 0) return;  // a filter left out every benchmark with a goal
  std::size_t width[6] = {};
  for (const Line& l : lines)
    for (int i = 0; i < 6; ++i) width[i] = std::max(width[i], l.cells[i].size());
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string out;
    for (int i = 0; i < 6; ++i) {
      std::string cell = lines[n].cells[i];
      // Text to the left, figures to the right.
      const std::string pad(width[i] - cell.size(), ' ');
      out += i < 2 || i == 5 ? cell + pad : pad + cell;
      if (i < 5) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::cout << out << '\n';
    if (n == 0) std::cout << std::string(out.size(), '-') << '\n';
  }
  std::cout << met << " of " << judged << " goals met";
  const auto with_goal = std::count_if(std::begin(kRows), std::end(kRows), [](const Row& r) { return std::string_view(r.goal) != "-"; });
  if (judged < with_goal) std::cout << " (- : not measured in this run)";
  std::cout << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  collector.SetOutputStream(&std::cerr);
  collector.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  PrintTable(collector);
  return 0;
}
