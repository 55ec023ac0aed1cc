// The device thread owns the PCM: it alone calls ALSA, through the stream (host/tone_stream.h).
// The engine's side only moves samples into a queue under a short lock, so a device that blocks
// or hangs can hold up nothing but this thread. One stream serves the whole run.
#include "host/alsa_tone.h"

#include "sound/pc_timer.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "host/alsa_pcm.h"
#include "host/device_trial.h"
#include "host/tone_stream.h"

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;

static_assert(ToneStream::kRate == AlsaTone::kRate);

constexpr double kFramesPerTick = static_cast<double>(kTickPeriods) * AlsaTone::kRate / kTimerClockHz;
// The device thread looks at the device at least this often while it plays.
constexpr auto kDevicePoll = std::chrono::milliseconds(4);
// How long the end of the program lets the silence after its last tone play on (well within
// AlsaTone::kCloseBound).
constexpr auto kPlayOutAtEnd = std::chrono::milliseconds(60);

std::atomic<bool> left_a_thread_behind{false};

}  // namespace

struct AlsaTone::Shared {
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
  bool tail = false;      // the stream has gone on to the silence after the last tone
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

namespace {

using Lock = std::unique_lock<std::mutex>;

// The device thread's steps around the stream's own: wait for work, take samples, account for
// what the stream did with them.

// Sleeps while nothing sounds (the stream idle, nothing queued); while it plays, looks at the
// device at least every few ms. False when the thread is to end.
bool WaitForWork(AlsaTone::Shared& sh, Lock& lock) {
  auto woken = [&] { return sh.wake || sh.cut || sh.exiting; };
  if (sh.pending.empty() && sh.stream_idle) {
    sh.changed.wait(lock, woken);
  } else {
    sh.changed.wait_for(lock, kDevicePoll, woken);
  }
  sh.wake = false;
  return !sh.exiting && sh.state == AlsaTone::Shared::State::Ready;
}

// Moves as many queued samples as the device has room for into `chunk`; true when they end
// every tone ticked so far.
bool TakeSamples(AlsaTone::Shared& sh, std::vector<std::int16_t>& chunk) {
  const std::size_t take = std::min<std::size_t>(sh.pending.size(), static_cast<std::size_t>(std::max(0L, sh.avail)));
  chunk.assign(sh.pending.begin(), sh.pending.begin() + static_cast<std::ptrdiff_t>(take));
  sh.pending.erase(sh.pending.begin(), sh.pending.begin() + static_cast<std::ptrdiff_t>(take));
  sh.avail -= static_cast<long>(take);
  return sh.ending && sh.pending.empty();
}

// What the stream took, its room, and whether the last tone has been heard; false when the
// device failed and was given up.
bool Account(AlsaTone::Shared& sh, const std::vector<std::int16_t>& chunk, const ToneStream::Step& step,
             const ToneStream& stream) {
  if (step.failed) {
    sh.GiveUpLocked();  // a device that fails while playing is given up for the rest of the run
    return false;
  }
  if (!sh.cut) {  // what a cut dropped meanwhile stays dropped
    sh.pending.insert(sh.pending.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(step.taken), chunk.end());
  }
  if (step.taken != 0 && sh.first_write_pending && step.first_delay >= 0) {
    sh.first_write_pending = false;
    sh.first_write_delay = step.first_delay;
  }
  sh.written += step.taken;
  sh.avail = step.avail;
  sh.stream_idle = stream.Idle();
  sh.tail = stream.Current() != ToneStream::Phase::Tone;
  if (step.heard) {
    sh.heard = std::max(sh.heard, sh.written);
    sh.changed.notify_all();
  }
  return true;
}

void RunDevice(const std::shared_ptr<AlsaTone::Shared>& sh, bool trial_first) {
  using State = AlsaTone::Shared::State;
  long buffer_frames = 0;
  snd_pcm_t* pcm = !trial_first || DeviceOpensInTime(AlsaTone::kOpenBound) ? OpenAlsaPcm(buffer_frames) : nullptr;
  Lock lock(sh->mutex);
  if (pcm == nullptr || sh->state != State::Opening || sh->exiting) {
    if (sh->state == State::Opening) sh->GiveUpLocked();
    sh->finished = true;
    sh->changed.notify_all();
    lock.unlock();
    if (pcm != nullptr) snd_pcm_close(pcm);
    return;
  }
  sh->state = State::Ready;
  sh->buffer_frames = sh->avail = buffer_frames;
  sh->changed.notify_all();

  AlsaPcmPort port(pcm);
  ToneStream stream(port);
  std::vector<std::int16_t> chunk;
  while (WaitForWork(*sh, lock)) {
    if (sh->cut) {
      sh->cut = false;
      lock.unlock();
      const bool rearmed = stream.Cut();
      lock.lock();
      if (!rearmed) {
        sh->GiveUpLocked();
        break;
      }
      sh->avail = sh->buffer_frames;
      sh->stream_idle = true;
      continue;
    }
    const bool last = TakeSamples(*sh, chunk);
    lock.unlock();
    const ToneStream::Step step = stream.Play(chunk.data(), chunk.size(), last);
    lock.lock();
    if (!Account(*sh, chunk, step, stream)) break;
  }
  lock.unlock();
  // At the program's end the silence after its last tone may still be playing: a little of it
  // is let play out, so that the close drops silence, should a device's delay have run ahead.
  for (const auto until = Clock::now() + kPlayOutAtEnd;
       stream.Current() == ToneStream::Phase::PlayingOut && Clock::now() < until;) {
    if (stream.Play(nullptr, 0, true).failed) break;
    std::this_thread::sleep_for(kDevicePoll);
  }
  snd_pcm_close(pcm);
  lock.lock();
  sh->finished = true;
  sh->changed.notify_all();
}

}  // namespace

bool AlsaTone::LeftAThreadBehind() { return left_a_thread_behind.load(); }

AlsaTone::AlsaTone(std::function<void()> bell, bool use_device, bool trial_first)
    : bell_(std::move(bell)), shared_(std::make_shared<Shared>()) {
  SilenceAlsaErrors();
  shared_->open_deadline = Clock::now() + 2 * kOpenBound;  // the trial open, then ours
  if (!use_device) {
    shared_->state = Shared::State::Bell;
    shared_->finished = true;
    return;
  }
  // Detached from the start: at the end it is waited for only up to a bound.
  std::thread([sh = shared_, trial_first] { RunDevice(sh, trial_first); }).detach();
}

AlsaTone::~AlsaTone() {
  std::unique_lock lock(shared_->mutex);
  shared_->exiting = true;
  shared_->changed.notify_all();
  if (!shared_->changed.wait_for(lock, kCloseBound, [&] { return shared_->finished; })) {
    left_a_thread_behind = true;
  }
}

bool AlsaTone::WaitUntilOpen(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, limit, [&] { return shared_->state != Shared::State::Opening; });
  return shared_->state == Shared::State::Ready;
}

bool AlsaTone::UsingBell() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state == Shared::State::Bell;
}

std::uint64_t AlsaTone::FramesWritten() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->written;
}

long AlsaTone::FirstWriteDelay() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->first_write_delay;
}

void AlsaTone::Start() {
  ticks_ = frames_ = 0;
  sounding_ = false;
  std::lock_guard lock(shared_->mutex);
  // A tone that starts before the last one has all gone to the device joins it without a break
  // (and in phase); one that comes once the silence after it has begun starts afresh.
  const bool joining = !shared_->pending.empty() || (shared_->ending && !shared_->tail);
  if (!joining) phase_ = 0;
  shared_->ending = false;
  if (shared_->heard >= shared_->ticked) {
    shared_->first_write_pending = true;
    shared_->first_write_delay = -1;
  }
}

void AlsaTone::Tick(std::uint16_t divisor) {
  const bool audible = divisor > kSilentDivisor;
  std::lock_guard lock(shared_->mutex);
  if (shared_->state == Shared::State::Bell) {
    if (audible && !sounding_) bell_();
    sounding_ = audible;
    return;
  }
  sounding_ = audible;
  // Whole frames due after this tick, rounded, so that 144 ticks are exactly 11864 frames.
  ++ticks_;
  const std::uint64_t due = (ticks_ * kTickPeriods * kRate + kTimerClockHz / 2) / kTimerClockHz;
  const double step = audible ? static_cast<double>(kTimerClockHz) / divisor / kRate : 0;
  const bool was_empty = shared_->pending.empty();
  for (; frames_ < due; ++frames_) {
    shared_->pending.push_back(!audible ? 0 : phase_ < 0.5 ? kLevel : static_cast<std::int16_t>(-kLevel));
    ++shared_->ticked;
    phase_ += step;
    if (phase_ >= 1) phase_ -= 1;
  }
  if (was_empty) {
    shared_->wake = true;
    shared_->changed.notify_all();
  }
}

void AlsaTone::Stop(bool cut) {
  sounding_ = false;
  std::lock_guard lock(shared_->mutex);
  if (shared_->state == Shared::State::Bell) return;
  if (cut) {
    shared_->pending.clear();
    shared_->ending = false;
    shared_->tail = false;
    shared_->cut = true;
    shared_->heard = shared_->ticked;  // nothing of it is to be heard any more
  } else {
    shared_->ending = true;
  }
  shared_->wake = true;
  shared_->changed.notify_all();
}

std::chrono::nanoseconds AlsaTone::Lead() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->state != Shared::State::Ready) return std::chrono::milliseconds(10);
  // More than the device's buffer: the first write of a tone fills it whole, and a PulseAudio
  // server starts a stream only once it holds that much (or is drained).
  return std::chrono::microseconds(shared_->buffer_frames * 1'000'000 / kRate) + std::chrono::milliseconds(50);
}

std::uint32_t AlsaTone::Room() {
  std::lock_guard lock(shared_->mutex);
  switch (shared_->state) {
    case Shared::State::Bell:
      return ToneOutput::Room();
    case Shared::State::Opening:
      if (Clock::now() < shared_->open_deadline) return 0;
      shared_->GiveUpLocked();  // the open is stuck: the bell for the rest of the run
      return ToneOutput::Room();
    case Shared::State::Ready:
      break;
  }
  const long room = shared_->avail - static_cast<long>(shared_->pending.size());
  // Rounded up: the device's room is filled whole (a PulseAudio server starts a stream only
  // once its buffer is full).
  return room <= 0 ? 0 : static_cast<std::uint32_t>(std::ceil(static_cast<double>(room) / kFramesPerTick));
}

void AlsaTone::WaitUntilHeard() {
  std::unique_lock lock(shared_->mutex);
  const std::uint64_t target = shared_->ticked;
  if (shared_->heard >= target) return;
  const auto sound = std::chrono::microseconds((target - shared_->heard) * 1'000'000 / kRate);
  const auto deadline = Clock::now() + sound + kHearBound;
  if (!shared_->changed.wait_until(lock, deadline, [&] {
        return shared_->heard >= target || shared_->state == Shared::State::Bell;
      })) {
    shared_->GiveUpLocked();  // a device that does not play out is not waited for again
  }
}

}  // namespace kelvoran
