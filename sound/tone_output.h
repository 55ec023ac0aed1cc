// Where the beep goes: the stand-in for the PC's timer channel 2 and speaker. The sound engine
// drives it one sound tick (2048 / 1193182 s) at a time. Start, Tick, Stop, Lead, Room and
// GiveUp are called with the engine's lock held and never wait on a device; WaitUntilHeard is called
// without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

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

  // How far ahead of the monotonic clock the engine may run its ticks.
  virtual std::chrono::nanoseconds Lead() const { return std::chrono::milliseconds(10); }
  // How many more ticks the output takes now (a device that paces itself says when it has
  // room; within the lead, the engine never runs more).
  virtual std::uint32_t Room() { return std::numeric_limits<std::uint32_t>::max(); }
  // Waits until everything ticked since Start has been heard, or the output gives up.
  virtual void WaitUntilHeard() {}
  // The output took nothing for longer than the sound it was given: it stops trying (a device
  // is given up for the rest of the run).
  virtual void GiveUp() {}
};

}  // namespace kelvoran
