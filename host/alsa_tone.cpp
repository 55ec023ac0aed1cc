#include "host/alsa_tone.h"

#include "sound/pc_timer.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdlib>

namespace kelvoran {
namespace {

// ALSA prints its own errors to standard error, which would scribble over the screen.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}


}  // namespace

bool AlsaTone::OverSsh() { return std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr; }

AlsaTone::AlsaTone(std::function<void()> bell, bool use_device) : bell_(std::move(bell)), use_device_(use_device) {
  snd_lib_error_set_handler(&SilentAlsaErrors);
}

AlsaTone::~AlsaTone() {
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
}

bool AlsaTone::Open() {
  tried_open_ = true;
  if (!use_device_) return false;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 40000) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  // Start playing as soon as one period is written, not when the whole buffer is full.
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) == 0) {
    snd_pcm_sw_params_set_start_threshold(pcm, sw, kPeriodFrames);
    snd_pcm_sw_params(pcm, sw);
  }
  pcm_ = pcm;
  return true;
}

void AlsaTone::Fail() {
  // A device that fails while playing is given up for the rest of the run.
  if (pcm_ != nullptr) {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }
}

void AlsaTone::Start() {
  if (!tried_open_) Open();
  ticks_ = frames_ = 0;
  phase_ = 0;
  fill_ = 0;
  sounding_ = false;
  if (pcm_ != nullptr && snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(pcm_) < 0) Fail();
}

void AlsaTone::Flush() {
  if (pcm_ == nullptr || fill_ == 0) {
    fill_ = 0;
    return;
  }
  std::size_t done = 0;
  while (done < fill_ && pcm_ != nullptr) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, period_.data() + done, fill_ - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      frames_written_ += static_cast<std::uint64_t>(n);
    } else if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
      Fail();
    }
  }
  fill_ = 0;
}

void AlsaTone::Tick(std::uint16_t divisor) {
  const bool audible = divisor > kSilentDivisor;
  if (pcm_ == nullptr) {
    if (audible && !sounding_) bell_();
    sounding_ = audible;
    return;
  }
  sounding_ = audible;
  // Whole frames due after this tick, rounded, so that 144 ticks are exactly 11864 frames.
  ++ticks_;
  const std::uint64_t due = (ticks_ * kTickPeriods * kRate + kTimerClockHz / 2) / kTimerClockHz;
  const double step = audible ? static_cast<double>(kTimerClockHz) / divisor / kRate : 0;
  for (; frames_ < due; ++frames_) {
    period_[fill_++] = !audible ? 0 : phase_ < 0.5 ? kLevel : static_cast<std::int16_t>(-kLevel);
    phase_ += step;
    if (phase_ >= 1) phase_ -= 1;
    if (fill_ == kPeriodFrames) {
      Flush();
      if (pcm_ == nullptr) return;
    }
  }
}

void AlsaTone::Stop(bool cut) {
  sounding_ = false;
  if (pcm_ == nullptr) return;
  if (cut) {
    fill_ = 0;
    snd_pcm_drop(pcm_);
  } else {
    Flush();
    if (pcm_ != nullptr) snd_pcm_drain(pcm_);
  }
}

}  // namespace kelvoran
