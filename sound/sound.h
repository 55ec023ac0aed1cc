// The beep and the sound engine: a queue of up to 32 notes played one sound tick at a time on
// the engine's own thread, which stands in for the PC timer's tick handler.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "sound/pc_timer.h"
#include "sound/tone_output.h"

namespace kelvoran {

struct Note {
  std::uint16_t divisor;    // tone frequency 1193182 / divisor Hz; below 36 plays as 36
  std::uint16_t length;     // sound ticks
  std::uint16_t extension;  // further periods of 65536 ticks
  std::uint16_t silence;    // ticks of silence after the tone
};

inline constexpr Note kBeepNote{1492, 144, 0, 0};  // about 799.7 Hz for about 247.2 ms
inline constexpr std::size_t kNoteQueueSize = 32;

class SoundEngine {
 public:
  enum class Mode { RealTime, Manual };
  // RealTime: an engine thread paces the ticks against the monotonic clock. Manual: nothing
  // runs by itself; AdvanceTicks drives the engine (for tests).
  SoundEngine(ToneOutput& output, Mode mode = Mode::RealTime);
  ~SoundEngine();
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // Queues a note; waits while 32 notes wait. Never waits for the note to play.
  void Queue(Note note);
  // Stops a sounding note at once and drops the queued ones (a reset: a restart must not play
  // the beeps of the calculation it abandons).
  void StopNow();
  // Waits until every queued note has played and the engine has stopped.
  void WaitUntilIdle();

  bool Playing() const;
  std::size_t Queued() const;
  int Waiters() const;  // calls of Queue waiting for room

  // Manual mode: runs the tick handler n times.
  void AdvanceTicks(int n);

 private:
  void TickLocked();  // the tick handler; mutex_ held
  void StartLocked();
  void StopLocked(bool cut);
  void Run();

  ToneOutput& output_;
  const Mode mode_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Note> queue_;
  bool playing_ = false;
  std::uint32_t ticks_left_ = 0;
  std::uint16_t extension_left_ = 0;
  std::uint16_t silence_pending_ = 0;
  std::uint16_t divisor_ = kSilentDivisor;
  int waiters_ = 0;
  std::uint64_t started_generation_ = 0;
  bool exiting_ = false;
  std::thread thread_;
};

// Queues the beep note and returns at once (waiting only while the queue is full).
void Beep(SoundEngine& engine);

}  // namespace kelvoran
