// Where the beep goes: the stand-in for the PC's timer channel 2 and speaker. The sound engine
// drives it one sound tick (2048 / 1193182 s) at a time.
#pragma once

#include <cstdint>

namespace kelvoran {

class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // The speaker goes on (the engine starts).
  virtual void Start() = 0;
  // One sound tick passes with the tone generator at `divisor` (1193182 / divisor Hz; 36 and
  // below is above hearing, played as silence).
  virtual void Tick(std::uint16_t divisor) = 0;
  // The speaker goes off. `cut`: at once, dropping what is buffered (a reset); otherwise what
  // has been ticked is played to its end first.
  virtual void Stop(bool cut) = 0;
};

}  // namespace kelvoran
