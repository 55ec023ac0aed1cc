// A ToneOutput that records what the engine played, as runs of ticks at one divisor.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/pc_timer.h"
#include "sound/tone_output.h"

namespace kelvoran::support {

class RecordingTone : public ToneOutput {
 public:
  struct Run {
    std::uint16_t divisor;
    int ticks;
    friend bool operator==(const Run&, const Run&) = default;
  };
  void Start() override {
    std::lock_guard lock(mutex_);
    ++starts;
    runs.clear();
  }
  void Tick(std::uint16_t divisor) override {
    std::lock_guard lock(mutex_);
    if (divisor > kSilentDivisor) ++tone_ticks;
    if (!runs.empty() && runs.back().divisor == divisor) {
      ++runs.back().ticks;
    } else {
      runs.push_back({divisor, 1});
    }
  }
  void Stop(bool cut) override {
    std::lock_guard lock(mutex_);
    ++stops;
    last_stop_cut = cut;
  }
  int starts = 0, stops = 0;
  bool last_stop_cut = false;
  std::vector<Run> runs;  // since the last Start
  int tone_ticks = 0;     // audible ticks over all starts

 private:
  std::mutex mutex_;
};

}  // namespace kelvoran::support
