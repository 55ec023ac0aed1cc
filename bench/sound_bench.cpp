// The sound: the delay from Beep to the first sample handed to ALSA, and from a reset to the
// drop, on ALSA's null device (a HOME of our own whose .asoundrc names it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "sound/sound.h"
#include "host/alsa_tone.h"
#include "support/quiet_home.h"

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_Sound(benchmark::State& state) {
  const testing::QuietHome home("sound-bench");
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.Path().c_str(), 1);
  std::vector<double> to_sample, to_drop;
  bool bell = false;
  for (auto _ : state) {
    AlsaTone tone([] {}, true);
    SoundEngine engine(tone);
    for (int i = 0; i < 20; ++i) {
      const auto before = tone.FramesWritten();
      const auto t0 = Clock::now();
      engine.Queue(kBeepNote);
      while (tone.FramesWritten() == before && !tone.UsingBell()) std::this_thread::yield();
      to_sample.push_back(Ms(Clock::now() - t0));
      const auto t1 = Clock::now();
      engine.StopNow();
      to_drop.push_back(Ms(Clock::now() - t1));
    }
    bell = tone.UsingBell();
  }
  setenv("HOME", saved_home.c_str(), 1);
  std::sort(to_sample.begin(), to_sample.end());
  std::sort(to_drop.begin(), to_drop.end());
  state.counters["beep_to_sample_ms"] = to_sample[to_sample.size() / 2];
  state.counters["beep_to_sample_max_ms"] = to_sample.back();
  state.counters["reset_to_drop_ms"] = to_drop[to_drop.size() / 2];
  state.counters["reset_to_drop_max_ms"] = to_drop.back();
  if (bell) state.SetLabel("no ALSA device: bell");
}
BENCHMARK(BM_Sound)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvoran
