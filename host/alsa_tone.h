// The beep through ALSA's "default" PCM: a square wave at a quarter of full scale, 48 kHz mono
// 16-bit, written in 10 ms periods as the engine ticks. Without a usable device (no sound card,
// a failed open, an error while playing) or over ssh, where the machine's speakers are not the
// user's, each unbroken tone sounds the terminal bell once instead; the engine's timing is the
// same either way.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "sound/tone_output.h"

struct _snd_pcm;

namespace kelvoran {

class AlsaTone final : public ToneOutput {
 public:
  static constexpr unsigned kRate = 48000;
  static constexpr std::size_t kPeriodFrames = 480;  // 10 ms
  static constexpr std::int16_t kLevel = 8192;       // a quarter of full scale

  // `bell` rings the terminal bell. `use_device` false: the bell from the start.
  AlsaTone(std::function<void()> bell, bool use_device);
  ~AlsaTone() override;
  AlsaTone(const AlsaTone&) = delete;
  AlsaTone& operator=(const AlsaTone&) = delete;

  void Start() override;
  void Tick(std::uint16_t divisor) override;
  void Stop(bool cut) override;

  bool UsingBell() const noexcept { return pcm_ == nullptr; }
  // Frames handed to the device so far (for measuring latency).
  std::uint64_t FramesWritten() const noexcept { return frames_written_.load(); }
  // Whether the program runs over ssh (SSH_CONNECTION or SSH_TTY set).
  static bool OverSsh();

 private:
  bool Open();
  void Fail();
  void Flush();

  std::function<void()> bell_;
  bool use_device_;
  bool tried_open_ = false;
  _snd_pcm* pcm_ = nullptr;
  std::uint64_t ticks_ = 0, frames_ = 0;  // since Start
  double phase_ = 0;
  bool sounding_ = false;  // for the bell: inside an unbroken tone
  std::array<std::int16_t, kPeriodFrames> period_{};
  std::size_t fill_ = 0;
  std::atomic<std::uint64_t> frames_written_{0};
};

}  // namespace kelvoran
