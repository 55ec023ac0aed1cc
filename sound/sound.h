// The beep and the sound engine: a queue of up to 32 notes played one sound tick at a time on
// the engine's own thread, which stands in for the PC timer's tick handler; on a host without
// threads, the host keeps the engine's pace instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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
  using Clock = std::chrono::steady_clock;
  enum class Mode { RealTime, Manual, HostDriven };
  // Hands the processor to the host until `until` (a host without threads lets its own events
  // run meanwhile); may return early.
  using YieldToHost = std::function<void(Clock::time_point until)>;
  // How much longer than the sound still to come a wait of the engine's lasts (a full queue,
  // WaitUntilIdle) before an output that takes nothing is given up: the engine then drops what
  // is left and the wait ends as if it had played.
  static constexpr std::chrono::milliseconds kStallMargin{250};
  // RealTime: an engine thread paces the ticks against the monotonic clock. Manual: nothing
  // runs by itself; AdvanceTicks drives the engine (for tests). HostDriven: no thread; the ticks
  // the monotonic clock has brought run when a note is queued and whenever the host calls
  // Pump, and the engine's own waits (a full queue, WaitUntilIdle) call `yield` until the next
  // tick is due, then run the ticks due.
  SoundEngine(ToneOutput& output, Mode mode = Mode::RealTime, YieldToHost yield = {});
  ~SoundEngine();
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // Queues a note; waits while 32 notes wait (up to the sound before the next note is taken,
  // and kStallMargin). Never waits for the note to play.
  void Queue(Note note);
  // Stops a sounding note at once and drops the queued ones (a reset: a restart must not play
  // the beeps of the calculation it abandons).
  void StopNow();
  // Waits until every queued note has played and the engine has stopped (up to the sound
  // queued and kStallMargin), then until the output has been heard.
  void WaitUntilIdle();

  // Manual mode: runs the tick handler n times.
  void AdvanceTicks(int n);
  // HostDriven mode: runs the ticks due now; says when the next one is due (none while idle).
  std::optional<Clock::time_point> Pump();

 private:
  void TickLocked();  // the tick handler; mutex_ held
  void StartLocked();
  void StopLocked(bool cut);
  // Runs the ticks due at `now` since the engine started; returns when to look again.
  Clock::time_point PaceLocked(Clock::time_point now);
  // Waits until `done`: on the condition variable, or (HostDriven) yielding and pacing. Past
  // `limit` of sound still to come (and kStallMargin) the output is given up.
  void WaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done, std::uint64_t limit_ticks);
  // The ticks until the next note is taken, and until the queue has played out.
  std::uint64_t TicksToNextNoteLocked() const;
  std::uint64_t TicksToIdleLocked() const;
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
  std::uint64_t ticks_run_ = 0;  // ticks handed to the output, ever
  std::uint64_t started_generation_ = 0;
  // The pace of the current start: ticks are counted from its first look at the clock.
  std::uint64_t paced_generation_ = 0;
  Clock::time_point pace_start_{};
  std::uint64_t pace_done_ = 0;
  YieldToHost yield_;
  bool exiting_ = false;
  std::thread thread_;

  friend struct SoundEngineProbe;  // what a test looks at (tests/support)
};

// Queues the beep note and returns at once (waiting only while the queue is full).
void Beep(SoundEngine& engine);

}  // namespace kelvoran
