// The sound: the delay from Beep to the first sample handed to the device, the device's delay
// for that sample at that moment (so the tone starts after the sum of the two), the lead (how
// far the samples written run ahead of the clock while a tone sounds), and the delay from a
// reset to the drop; on ALSA's null device, and on a PulseAudio and a PipeWire server started
// here, each tone as recorded; and the gap between two beeps in a row on each chain.
#include <alsa/asoundlib.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "sound/sound.h"
#include "audio/alsa_tone.h"
#include "support/alsa_tone_probe.h"
#include "support/pulse_server.h"

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Sets the environment for the time it lives.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::string>& env) {
    for (const auto& [k, v] : env) {
      const char* old = std::getenv(k.c_str());
      saved_.push_back({k, old ? std::optional<std::string>(old) : std::nullopt});
      setenv(k.c_str(), v.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const auto& [k, v] : saved_) {
      if (v) {
        setenv(k.c_str(), v->c_str(), 1);
      } else {
        unsetenv(k.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Beeps one at a time, each from silence, and measures how each starts.
void MeasureBeeps(benchmark::State& state, bool cut) {
  std::vector<double> to_sample, device_delay, to_start, to_drop, lead;
  bool bell = false;
  snd_config_update_free_global();  // read the configuration of this HOME
  for (auto _ : state) {
    AlsaTone tone([] {}, true);
    AlsaToneProbe::WaitUntilOpen(tone, std::chrono::seconds(2));
    SoundEngine engine(tone);
    for (int i = 0; i < 10; ++i) {
      const auto before = AlsaToneProbe::FramesWritten(tone);
      const auto t0 = Clock::now();
      engine.Queue(kBeepNote);
      while (AlsaToneProbe::FramesWritten(tone) == before && !AlsaToneProbe::UsingBell(tone)) std::this_thread::yield();
      to_sample.push_back(Ms(Clock::now() - t0));
      device_delay.push_back(AlsaToneProbe::FirstWriteDelay(tone) * 1000.0 / AlsaTone::kRate);
      to_start.push_back(to_sample.back() + device_delay.back());
      // The lead: frames written past what the clock has let play since the first was written,
      // looked at through most of the tone.
      const auto first = Clock::now();
      while (!cut && Clock::now() - first < std::chrono::milliseconds(200)) {
        const double played = std::chrono::duration<double>(Clock::now() - first).count() * AlsaTone::kRate;
        lead.push_back((static_cast<double>(AlsaToneProbe::FramesWritten(tone) - before) - played) * 1000.0 /
                       AlsaTone::kRate);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (cut) {
        const auto t1 = Clock::now();
        engine.StopNow();
        to_drop.push_back(Ms(Clock::now() - t1));
      } else {
        engine.WaitUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a person's pace between beeps
      }
    }
    bell = AlsaToneProbe::UsingBell(tone);
  }
  state.counters["beep_to_sample_ms"] = Median(to_sample);
  state.counters["beep_to_sample_max_ms"] = Max(to_sample);
  state.counters["first_sample_delay_ms"] = Median(device_delay);
  state.counters["first_sample_delay_max_ms"] = Max(device_delay);
  state.counters["beep_to_start_max_ms"] = Max(to_start);
  if (!lead.empty()) state.counters["lead_max_ms"] = Max(lead);
  state.counters["lead_named_ms"] = AlsaTone::kLeadMicroseconds / 1000.0;
  if (cut) {
    state.counters["reset_to_drop_ms"] = Median(to_drop);
    state.counters["reset_to_drop_max_ms"] = Max(to_drop);
  }
  if (bell) state.SetLabel("no ALSA device: bell");
}

void BM_SoundNullDevice(benchmark::State& state) {
  const auto home = std::filesystem::temp_directory_path() / ("kelvoran-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
  {
    ScopedEnv env({{"HOME", home.string()}});
    MeasureBeeps(state, true);
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_SoundNullDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

// A server ready and its sink recorded, the sink idle but for the recorder; false (the
// benchmark skipped, with why) where it is not.
bool Recording(benchmark::State& state, support::PulseServer& server) {
  if (!server.Ready()) {
    state.SkipWithError("no sound server");
    return false;
  }
  ScopedEnv env(server.Environment());
  if (!server.StartRecording(false)) {
    state.SkipWithError("nothing recorded from the sink's monitor");
    return false;
  }
  return true;
}

// The beeps on a real server, the sink idle but for the recorder: how each starts, and each
// tone as recorded against 247.2 ms (the shortest and the median).
void MeasureOnServer(benchmark::State& state, support::PulseServer::Kind kind) {
  support::PulseServer server(kind);
  if (!Recording(state, server)) return;
  ScopedEnv env(server.Environment());
  MeasureBeeps(state, false);
  std::vector<support::Stretch> heard;
  support::PulseServer::WaitUntil([&] {
    heard = server.Measured();
    return heard.size() >= 10 && server.Recording().size() > heard.back().begin + heard.back().frames + 4800;
  }, std::chrono::milliseconds(5000));
  std::vector<double> ms;
  for (const auto& s : heard) ms.push_back(s.Ms());
  state.counters["tones_recorded"] = static_cast<double>(ms.size());
  state.counters["tone_recorded_min_ms"] = ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end());
  state.counters["tone_recorded_median_ms"] = Median(ms);
}

// What the end of the program waits for, on PipeWire, whose recording runs in real time: two
// beeps half a second apart, then the tone output's end (as at D), against the moment the end of
// the second tone reached the recording (the recorder's own latency, 10 ms, counts against us).
void BM_SoundPipeWireEnd(benchmark::State& state) {
  support::PulseServer server(support::PulseServer::Kind::PipeWire);
  if (!Recording(state, server)) return;
  ScopedEnv env(server.Environment());
  snd_config_update_free_global();
  // When the recording reached each length: its size looked at every half millisecond.
  std::vector<std::pair<Clock::time_point, std::size_t>> grown;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      grown.push_back({Clock::now(), server.RecordedFrames()});
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  std::vector<Clock::time_point> ended;
  for (auto _ : state) {
    for (int run = 0; run < 3; ++run) {
      {
        AlsaTone tone([] {}, true);
        AlsaToneProbe::WaitUntilOpen(tone, std::chrono::seconds(2));
        SoundEngine engine(tone);
        engine.Queue(kBeepNote);
        engine.WaitUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        engine.Queue(kBeepNote);
        engine.WaitUntilIdle();
      }
      ended.push_back(Clock::now());
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
  std::vector<support::Stretch> heard;
  support::PulseServer::WaitUntil([&] {
    heard = server.Measured();
    return heard.size() >= 6 && server.Recording().size() > heard.back().begin + heard.back().frames + 4800;
  }, std::chrono::milliseconds(5000));
  done = true;
  watcher.join();
  std::vector<double> after;
  for (std::size_t run = 0; run < ended.size() && 2 * run + 1 < heard.size(); ++run) {
    const std::size_t end = heard[2 * run + 1].begin + heard[2 * run + 1].frames;
    const auto reached = std::find_if(grown.begin(), grown.end(), [&](const auto& g) { return g.second >= end; });
    if (reached != grown.end()) after.push_back(Ms(ended[run] - reached->first));
  }
  state.counters["tone_end_to_close_max_ms"] = Max(after);
  state.counters["tone_end_to_close_min_ms"] = after.empty() ? 0 : *std::min_element(after.begin(), after.end());
}
BENCHMARK(BM_SoundPipeWireEnd)->Iterations(1)->Unit(benchmark::kMillisecond);

// Two beeps in a row, the second 30, 130, 230 and 240 ms after the first (before the first has
// been heard to its end, as when the second date is typed soon after the first): the silence
// between them as recorded, 0 where they are one tone. The sink runs beside a stream of
// silence, so that the recording runs in real time on every chain.
void MeasureGap(benchmark::State& state, support::PulseServer::Kind kind) {
  support::PulseServer server(kind);
  if (!server.Ready()) {
    state.SkipWithError("no sound server");
    return;
  }
  ScopedEnv env(server.Environment());
  if (!server.StartRecording(true)) {
    state.SkipWithError("nothing recorded from the sink's monitor");
    return;
  }
  snd_config_update_free_global();
  const std::vector<int> apart = {30, 130, 230, 240};
  std::vector<double> gaps, tones;
  for (auto _ : state) {
    AlsaTone tone([] {}, true);
    AlsaToneProbe::WaitUntilOpen(tone, std::chrono::seconds(2));
    SoundEngine engine(tone);
    for (const int ms : apart) {
      const std::size_t before = server.Measured().size();
      engine.Queue(kBeepNote);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      engine.Queue(kBeepNote);
      engine.WaitUntilIdle();
      std::vector<support::Stretch> heard;
      support::PulseServer::WaitUntil([&] {
        heard = server.Measured();
        return heard.size() > before && server.Recording().size() > heard.back().begin + heard.back().frames + 4800;
      }, std::chrono::milliseconds(5000));
      tones.push_back(static_cast<double>(heard.size() - before));
      double gap = 0;
      for (std::size_t i = before + 1; i < heard.size(); ++i)
        gap = std::max(gap, (static_cast<double>(heard[i].begin) - static_cast<double>(heard[i - 1].begin + heard[i - 1].frames)) / 48.0);
      gaps.push_back(gap);
    }
  }
  // The worst of the pairs at most 230 ms apart; 240 ms apart (7 ms before the first tone's
  // end) shows where joining ends on this chain.
  state.counters["gap_max_ms"] = Max(std::vector<double>(gaps.begin(), gaps.begin() + std::min<std::ptrdiff_t>(3, gaps.size())));
  for (std::size_t i = 0; i < apart.size() && i < gaps.size(); ++i)
    state.counters["gap_" + std::to_string(apart[i]) + "_apart_ms"] = gaps[i];
  state.counters["tones_per_pair_max"] = Max(tones);
}

void BM_SoundGapPulseAudio(benchmark::State& state) { MeasureGap(state, support::PulseServer::Kind::PulseAudio); }
BENCHMARK(BM_SoundGapPulseAudio)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_SoundGapPipeWire(benchmark::State& state) { MeasureGap(state, support::PulseServer::Kind::PipeWire); }
BENCHMARK(BM_SoundGapPipeWire)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_SoundGapPipeWireAlsa(benchmark::State& state) { MeasureGap(state, support::PulseServer::Kind::PipeWireAlsa); }
BENCHMARK(BM_SoundGapPipeWireAlsa)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SoundPulseAudio(benchmark::State& state) { MeasureOnServer(state, support::PulseServer::Kind::PulseAudio); }
BENCHMARK(BM_SoundPulseAudio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SoundPipeWire(benchmark::State& state) { MeasureOnServer(state, support::PulseServer::Kind::PipeWire); }
BENCHMARK(BM_SoundPipeWire)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvoran
