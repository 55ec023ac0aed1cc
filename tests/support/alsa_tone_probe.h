// What a test or the bench looks at inside the ALSA tone output: whether the device opened or
// the bell took over, the frames handed to the device, and the device's delay of the latest
// tone's first frame when it was written.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "audio/alsa_tone.h"
#include "audio/alsa_tone_handoff.h"

namespace kelvoran {

struct AlsaToneProbe {
  // Waits (up to `limit`) until the device is open or given up; true when it is open.
  static bool WaitUntilOpen(AlsaTone& tone, std::chrono::milliseconds limit) {
    AlsaTone::Handoff& h = *tone.handoff_;
    std::unique_lock lock(h.mutex);
    h.changed.wait_for(lock, limit, [&] { return h.state != AlsaTone::Handoff::State::Opening; });
    return h.state == AlsaTone::Handoff::State::Ready;
  }
  static bool UsingBell(const AlsaTone& tone) {
    std::lock_guard lock(tone.handoff_->mutex);
    return tone.handoff_->state == AlsaTone::Handoff::State::Bell;
  }
  static std::uint64_t FramesWritten(const AlsaTone& tone) {
    std::lock_guard lock(tone.handoff_->mutex);
    return tone.handoff_->written;
  }
  static long FirstWriteDelay(const AlsaTone& tone) {
    std::lock_guard lock(tone.handoff_->mutex);
    return tone.handoff_->first_write_delay;
  }
};

}  // namespace kelvoran
