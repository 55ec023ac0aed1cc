// The beep through ALSA's "default" PCM: a square wave at a quarter of full scale, 48 kHz mono
// 16-bit. The engine's ticks become samples here at once; a device thread of our own opens the
// device and keeps only a small lead of them written ahead of what the device has played, so
// that the engine's ticks follow the device's clock as the PC's speaker follows its timer: a
// beep that comes before the last tone has been heard to its end continues it. It drops what it
// holds on a cut, and after the last tone feeds the device silence, as it needs it, until the
// device has played the tone out. Nothing the engine or the program calls waits on the device.
// Without a usable device (no sound card, a failed or stuck open, an error while playing, a
// device that takes nothing) or over ssh, where the machine's speakers are not the user's, each
// unbroken tone sounds the terminal bell once instead.
#pragma once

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
  // The lead: what is kept written ahead of what the device has played while a tone sounds,
  // the device's whole buffer of four 15 ms periods. A sound server keeps a period or so of its
  // own ahead and must never run dry inside a tone; more lead would only delay what follows.
  static constexpr unsigned kLeadMicroseconds = 60000;
  // How long the device may take to open (tried in a child process) before the bell takes over
  // for the run.
  static constexpr std::chrono::milliseconds kOpenBound{500};
  // How much longer than its sound a device may take to play out before it is given up.
  static constexpr std::chrono::milliseconds kHearBound{1000};
  // How long the end of the program waits for the device thread to finish.
  static constexpr std::chrono::milliseconds kCloseBound{300};

  // `bell` rings the terminal bell. `use_device` false: the bell from the start. `trial_first`:
  // the device is tried in a process of its own first (audio/device_trial.h), which only a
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
  void GiveUp() override;

  // Whether a device thread stuck in the sound library was left behind; the process should
  // then end without running exit handlers the thread could be inside.
  static bool LeftAThreadBehind();

  // What the engine's side and the device thread share (audio/alsa_tone_handoff.h).
  struct Handoff;

 private:
  std::function<void()> bell_;
  std::shared_ptr<Handoff> handoff_;
  std::uint64_t ticks_ = 0, frames_ = 0;  // since Start
  double phase_ = 0;
  bool sounding_ = false;  // for the bell: inside an unbroken tone

  friend struct AlsaToneProbe;  // what a test or the bench looks at (tests/support)
};

}  // namespace kelvoran
