// What a test looks at inside the sound engine: whether it plays, the notes queued, the calls
// of Queue waiting for room.
#pragma once

#include <cstddef>
#include <mutex>

#include "sound/sound.h"

namespace kelvoran {

struct SoundEngineProbe {
  static bool Playing(const SoundEngine& e) {
    std::lock_guard lock(e.mutex_);
    return e.playing_;
  }
  static std::size_t Queued(const SoundEngine& e) {
    std::lock_guard lock(e.mutex_);
    return e.queue_.size();
  }
  static int Waiters(const SoundEngine& e) {
    std::lock_guard lock(e.mutex_);
    return e.waiters_;
  }
};

}  // namespace kelvoran
