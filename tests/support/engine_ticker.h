// Drives a manual sound engine as fast as it goes from a thread of its own, for as long as it
// lives: the beeps are played (and counted) without a test waiting for them in real time.
#pragma once

#include <atomic>
#include <thread>

#include "sound/sound.h"

namespace kelvoran::support {

class EngineTicker {
 public:
  explicit EngineTicker(SoundEngine& engine)
      : thread_([this, &engine] {
          while (!done_.load()) {
            engine.AdvanceTicks(64);
            std::this_thread::yield();
          }
        }) {}
  ~EngineTicker() {
    done_ = true;
    thread_.join();
  }
  EngineTicker(const EngineTicker&) = delete;
  EngineTicker& operator=(const EngineTicker&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace kelvoran::support
