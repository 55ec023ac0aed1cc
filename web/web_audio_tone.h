// The page's WebAudio as the sound engine's ToneOutput: the engine's ticks become a square
// wave scheduled on the audio clock, a tick's worth of time (2048 / 1193182 s) each, so the
// beep lasts what 144 ticks last whatever the audio's sample rate. The engine runs up to the
// lead ahead of the clock; the audio clock, not the program's wake-ups, sets when each part
// sounds. The lead is longer than a beep, so that a beep's end is on the audio clock from its
// start: a page's main thread held up (a busy machine, a long task) then cannot hold it back,
// and the tone no longer runs on until the page next wakes.
#pragma once

#include <chrono>
#include <cstdint>

#include "sound/tone_output.h"

namespace kelvoran {

class WebAudioTone final : public ToneOutput {
 public:
  void Start() override;
  void Tick(std::uint16_t divisor) override;
  void Stop(bool cut) override;
  std::chrono::nanoseconds Lead() const override { return std::chrono::milliseconds(500); }
  void WaitUntilHeard() override;

 private:
  std::uint64_t ticks_ = 0;  // since Start
  std::uint16_t divisor_ = 0;
};

}  // namespace kelvoran
