// The engine's tick handler follows the PC's: count the current tone or silence down, then take
// the next step (extension, trailing silence, next note, or stop). The speaker stays on between
// notes, so notes in a row sound as one unbroken tone.
#include "sound/sound.h"

#include <algorithm>
#include <utility>

namespace kelvoran {
namespace {
// How often the engine asks a device that has no room yet whether it has some now.
constexpr auto kRoomPoll = std::chrono::milliseconds(2);
}  // namespace

void Beep(SoundEngine& engine) {
  engine.Queue(kBeepNote);
}

SoundEngine::SoundEngine(ToneOutput& output, Mode mode, YieldToHost yield)
    : output_(output), mode_(mode), yield_(std::move(yield)) {
  if (mode_ == Mode::RealTime) thread_ = std::thread([this] { Run(); });
}

SoundEngine::~SoundEngine() {
  {
    std::lock_guard lock(mutex_);
    exiting_ = true;
    if (playing_) StopLocked(true);
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SoundEngine::Queue(Note note) {
  std::unique_lock lock(mutex_);
  if (queue_.size() >= kNoteQueueSize) {
    ++waiters_;
    changed_.notify_all();
    WaitLocked(lock, [&] { return queue_.size() < kNoteQueueSize || exiting_; }, TicksToNextNoteLocked());
    --waiters_;
  }
  // With the lock held the tick cannot run: the note cannot be added just as the engine
  // stops on an empty queue.
  queue_.push_back(note);
  if (!playing_) {
    StartLocked();
    // Without a thread of its own the first tick would wait for the host: it runs now.
    if (mode_ == Mode::HostDriven) PaceLocked(Clock::now());
  }
  changed_.notify_all();
}

void SoundEngine::WaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                             std::uint64_t limit_ticks) {
  if (mode_ == Mode::Manual) {  // the test drives the ticks: nothing can stall
    changed_.wait(lock, done);
    return;
  }
  Clock::time_point deadline = Clock::now() + static_cast<std::int64_t>(limit_ticks) * kSoundTick + kStallMargin;
  for (;;) {
    if (mode_ == Mode::RealTime) {
      if (changed_.wait_until(lock, deadline, done)) return;
    } else {
      // Only a playing engine can bring about what is waited for (room in the queue, the stop).
      while (!done() && playing_ && Clock::now() < deadline) {
        const Clock::time_point next = std::min(PaceLocked(Clock::now()), deadline);
        if (done() || !playing_) break;
        lock.unlock();
        if (yield_) yield_(next);
        lock.lock();
      }
    }
    if (done() || !playing_) return;
    // Past the bound, the ticks due run now if the output takes any: an engine thread or a
    // host that came late is waited for a while longer; an output that takes nothing is stuck.
    const std::uint64_t before = ticks_run_;
    PaceLocked(Clock::now());
    if (done() || !playing_) return;
    if (ticks_run_ == before) break;
    deadline = Clock::now() + kStallMargin;
  }
  // The output has taken nothing for longer than the sound it was given: it is given up, and
  // what is left is dropped, so that no way out of the program waits on a stuck device.
  output_.GiveUp();
  queue_.clear();
  if (playing_) StopLocked(true);
  changed_.notify_all();
}

std::uint64_t SoundEngine::TicksToNextNoteLocked() const {
  if (!playing_) return 0;
  return ticks_left_ + static_cast<std::uint64_t>(extension_left_) * 65536 + silence_pending_;
}

std::uint64_t SoundEngine::TicksToIdleLocked() const {
  std::uint64_t ticks = TicksToNextNoteLocked();
  for (const Note& n : queue_)
    ticks += (n.length == 0 ? 65536u : n.length) + static_cast<std::uint64_t>(n.extension) * 65536 + n.silence;
  return ticks;
}

void SoundEngine::StartLocked() {
  playing_ = true;
  ticks_left_ = 1;  // the first tick takes the first note
  extension_left_ = 0;
  silence_pending_ = 0;
  divisor_ = kSilentDivisor;
  ++started_generation_;
  output_.Start();
}

void SoundEngine::StopLocked(bool cut) {
  playing_ = false;
  divisor_ = kSilentDivisor;
  output_.Stop(cut);
  changed_.notify_all();
}

void SoundEngine::TickLocked() {
  if (!playing_) return;
  if (--ticks_left_ == 0) {
    if (extension_left_ != 0) {
      --extension_left_;
      ticks_left_ = 65536;
    } else if (silence_pending_ != 0) {
      ticks_left_ = silence_pending_;
      silence_pending_ = 0;
      divisor_ = kSilentDivisor;
    } else if (queue_.empty()) {
      StopLocked(false);
      return;
    } else {
      const Note n = queue_.front();
      queue_.pop_front();
      changed_.notify_all();  // room in the queue
      ticks_left_ = n.length;
      extension_left_ = n.extension;
      silence_pending_ = n.silence;
      divisor_ = n.divisor < kSilentDivisor ? kSilentDivisor : n.divisor;
      if (ticks_left_ == 0) {  // a 16-bit count from 0 runs a full 65536 ticks
        ticks_left_ = 65536;
      }
    }
  }
  ++ticks_run_;
  output_.Tick(divisor_);
}

void SoundEngine::StopNow() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  if (playing_) {
    StopLocked(true);
  } else {
    output_.Stop(true);  // the engine runs ahead of what is heard: the output may still sound
  }
  changed_.notify_all();
}

void SoundEngine::WaitUntilIdle() {
  {
    std::unique_lock lock(mutex_);
    WaitLocked(lock, [&] { return !playing_ || exiting_; }, TicksToIdleLocked());
  }
  // The last tick has been handed over; a device may still hold it. Its wait runs without the
  // engine's lock, so Beep and StopNow stay free meanwhile.
  output_.WaitUntilHeard();
}

void SoundEngine::AdvanceTicks(int n) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < n; ++i) TickLocked();
}

std::optional<SoundEngine::Clock::time_point> SoundEngine::Pump() {
  std::lock_guard lock(mutex_);
  if (mode_ != Mode::HostDriven || !playing_) return std::nullopt;
  const Clock::time_point next = PaceLocked(Clock::now());
  if (!playing_) return std::nullopt;
  return next;
}

SoundEngine::Clock::time_point SoundEngine::PaceLocked(Clock::time_point now) {
  // Ticks are counted from the start against the monotonic clock, so the engine keeps the
  // PC's pace even when the output accepts samples faster than real time; within its lead,
  // an output that paces itself (a sound device) says how many it takes now.
  if (paced_generation_ != started_generation_) {
    paced_generation_ = started_generation_;
    pace_start_ = now;
    pace_done_ = 0;
  }
  const std::uint64_t generation = started_generation_;
  auto running = [&] { return playing_ && !exiting_ && started_generation_ == generation; };
  const auto due = static_cast<std::uint64_t>((now + output_.Lead() - pace_start_) / kSoundTick);
  std::uint64_t n = due > pace_done_ ? due - pace_done_ : 0;
  if (n != 0) n = std::min<std::uint64_t>(n, output_.Room());
  for (std::uint64_t i = 0; i < n && running(); ++i) {
    TickLocked();
    ++pace_done_;
  }
  // A device's room grows as it plays: look again soon, or at the next tick the clock allows.
  if (pace_done_ < due) return now + kRoomPoll;
  return pace_start_ + static_cast<std::int64_t>(pace_done_ + 1) * kSoundTick - output_.Lead();
}

void SoundEngine::Run() {
  std::unique_lock lock(mutex_);
  while (!exiting_) {
    changed_.wait(lock, [&] { return playing_ || exiting_; });
    if (exiting_) break;
    const std::uint64_t generation = started_generation_;
    auto running = [&] { return playing_ && !exiting_ && started_generation_ == generation; };
    while (running()) {
      const Clock::time_point next = PaceLocked(Clock::now());
      if (!running()) break;
      changed_.wait_until(lock, next, [&] { return !running(); });
    }
  }
}

}  // namespace kelvoran
