// What the engine's side of the beep hands the device thread, and the device thread's answers:
// the samples ticked and not yet written, the stops to act on, what the device took and played.
// One mutex guards it all; the device thread never holds it while it calls the device.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "audio/alsa_tone.h"

namespace kelvoran {

struct AlsaTone::Handoff {
  using Clock = std::chrono::steady_clock;
  enum class State { Opening, Ready, Bell };
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::Opening;
  Clock::time_point open_deadline;
  std::deque<std::int16_t> pending;  // ticked, not yet written
  long avail = 0;                    // the device's free room, as last seen, less what was taken since
  long buffer_frames = 0;
  bool wake = false;      // new samples or a stop to act on
  bool cut = false;       // drop everything
  bool ending = false;    // every tone ticked so far is complete
  bool tail = false;      // silence has been written after the last tone: a new one starts afresh
  bool stream_idle = true;
  bool exiting = false;
  bool finished = false;  // the device thread has ended
  std::uint64_t ticked = 0, written = 0, heard = 0;  // tone frames
  bool first_write_pending = false;
  long first_write_delay = -1;

  void GiveUpLocked() {
    state = State::Bell;
    pending.clear();
    heard = ticked;
    changed.notify_all();
  }
};

}  // namespace kelvoran
