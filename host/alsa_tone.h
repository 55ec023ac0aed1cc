// The beep through ALSA's "default" PCM: a square wave at a quarter of full scale, 48 kHz mono
// 16-bit. The engine's ticks become samples here at once; a device thread of our own opens the
// device and keeps its buffer filled ahead (a sound server that keeps a buffer of its own must
// never run dry), drops it on a cut, and after the last tone plays silence until the device has
// played the tone out. Nothing the engine
// or the program calls waits on the device. Without a usable device (no sound card, a failed or
// stuck open, an error while playing) or over ssh, where the machine's speakers are not the
// user's, each unbroken tone sounds the terminal bell once instead.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "sound/tone_output.h"

namespace kelvoran {

class AlsaTone final : public ToneOutput {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr std::int16_t kLevel = 8192;  // a quarter of full scale
  // The device's buffer: what the engine keeps written ahead.
  static constexpr unsigned kBufferMicroseconds = 200000;
  // How long the device may take to open (tried in a child process) before the bell takes over
  // for the run.
  static constexpr std::chrono::milliseconds kOpenBound{500};
  // How much longer than its sound a device may take to play out before it is given up.
  static constexpr std::chrono::milliseconds kHearBound{1000};
  // How long the end of the program waits for the device thread to finish.
  static constexpr std::chrono::milliseconds kCloseBound{300};

  // `bell` rings the terminal bell. `use_device` false: the bell from the start. `trial_first`:
  // the device is tried in a process of its own first (host/device_trial.h), which only a
  // program that answers the trial at its start may ask for.
  AlsaTone(std::function<void()> bell, bool use_device, bool trial_first = false);
  ~AlsaTone() override;
  AlsaTone(const AlsaTone&) = delete;
  AlsaTone& operator=(const AlsaTone&) = delete;

  void Start() override;
  void Tick(std::uint16_t divisor) override;
  void Stop(bool cut) override;
  std::chrono::nanoseconds Lead() const override;
  std::uint32_t Room() override;
  void WaitUntilHeard() override;

  // Waits (up to `limit`) until the device is open or given up; true when it is open.
  bool WaitUntilOpen(std::chrono::milliseconds limit);
  bool UsingBell() const;
  // Frames handed to the device so far, and the device's delay in frames just after the first
  // frames of the latest tone were written (for measuring latency).
  std::uint64_t FramesWritten() const;
  long FirstWriteDelay() const;
  // Whether a device thread stuck in the sound library was left behind; the process should
  // then end without running exit handlers the thread could be inside.
  static bool LeftAThreadBehind();

  struct Shared;

 private:
  std::function<void()> bell_;
  std::shared_ptr<Shared> shared_;
  std::uint64_t ticks_ = 0, frames_ = 0;  // since Start
  double phase_ = 0;
  bool sounding_ = false;  // for the bell: inside an unbroken tone
};

}  // namespace kelvoran
