// The device thread owns the PCM: it alone calls ALSA, through the stream (audio/tone_stream.h).
// The engine's side only moves samples into a queue under a short lock, so a device that blocks
// or hangs can hold up nothing but this thread. One stream serves the whole run.
#include "audio/alsa_tone.h"

#include "sound/pc_timer.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/alsa_pcm.h"
#include "audio/alsa_tone_handoff.h"
#include "audio/device_trial.h"
#include "audio/tone_stream.h"

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;

static_assert(ToneStream::kRate == AlsaTone::kRate);

constexpr double kFramesPerTick = static_cast<double>(kTickPeriods) * AlsaTone::kRate / kTimerClockHz;
// The device thread looks at the device at least this often while it plays.
constexpr auto kDevicePoll = std::chrono::milliseconds(4);
// How long the end of the program lets the silence after its last tone play on (well within
// AlsaTone::kCloseBound).
constexpr auto kPlayOutAtEnd = std::chrono::milliseconds(30);

std::atomic<bool> left_a_thread_behind{false};

}  // namespace

namespace {

using Lock = std::unique_lock<std::mutex>;

// The device thread's steps around the stream's own: wait for work, take samples, account for
// what the stream did with them.

// Sleeps while nothing sounds (the stream idle, nothing queued); while it plays, looks at the
// device at least every few ms. False when the thread is to end.
bool WaitForWork(AlsaTone::Handoff& handoff, Lock& lock) {
  auto woken = [&] { return handoff.wake || handoff.cut || handoff.exiting; };
  if (handoff.pending.empty() && handoff.stream_idle) {
    handoff.changed.wait(lock, woken);
  } else {
    handoff.changed.wait_for(lock, kDevicePoll, woken);
  }
  handoff.wake = false;
  return !handoff.exiting && handoff.state == AlsaTone::Handoff::State::Ready;
}

// Moves as many queued samples as the device has room for into `chunk`; true when they end
// every tone ticked so far.
bool TakeSamples(AlsaTone::Handoff& handoff, std::vector<std::int16_t>& chunk) {
  const std::size_t take = std::min<std::size_t>(handoff.pending.size(), static_cast<std::size_t>(std::max(0L, handoff.avail)));
  chunk.assign(handoff.pending.begin(), handoff.pending.begin() + static_cast<std::ptrdiff_t>(take));
  handoff.pending.erase(handoff.pending.begin(), handoff.pending.begin() + static_cast<std::ptrdiff_t>(take));
  handoff.avail -= static_cast<long>(take);
  return handoff.ending && handoff.pending.empty();
}

// What the stream took, its room, and whether the last tone has been heard; false when the
// device failed and was given up.
bool Account(AlsaTone::Handoff& handoff, const std::vector<std::int16_t>& chunk, const ToneStream::Step& step,
             const ToneStream& stream) {
  if (step.failed) {
    handoff.GiveUpLocked();  // a device that fails while playing is given up for the rest of the run
    return false;
  }
  if (!handoff.cut) {  // what a cut dropped meanwhile stays dropped
    handoff.pending.insert(handoff.pending.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(step.taken), chunk.end());
  }
  if (step.taken != 0 && handoff.first_write_pending && step.first_delay >= 0) {
    handoff.first_write_pending = false;
    handoff.first_write_delay = step.first_delay;
  }
  handoff.written += step.taken;
  handoff.avail = step.avail;
  handoff.stream_idle = stream.Idle();
  handoff.tail = !stream.Continues();
  if (step.heard) {
    handoff.heard = std::max(handoff.heard, handoff.written);
    handoff.changed.notify_all();
  }
  return true;
}

void RunDevice(const std::shared_ptr<AlsaTone::Handoff>& handoff, bool trial_first) {
  using State = AlsaTone::Handoff::State;
  long buffer_frames = 0;
  snd_pcm_t* pcm = !trial_first || DeviceOpensInTime(AlsaTone::kOpenBound) ? OpenAlsaPcm(buffer_frames) : nullptr;
  Lock lock(handoff->mutex);
  if (pcm == nullptr || handoff->state != State::Opening || handoff->exiting) {
    if (handoff->state == State::Opening) handoff->GiveUpLocked();
    handoff->finished = true;
    handoff->changed.notify_all();
    lock.unlock();
    if (pcm != nullptr) snd_pcm_close(pcm);
    return;
  }
  handoff->state = State::Ready;
  handoff->buffer_frames = handoff->avail = buffer_frames;
  handoff->changed.notify_all();

  AlsaPcmPort port(pcm);
  ToneStream stream(port);
  std::vector<std::int16_t> chunk;
  while (WaitForWork(*handoff, lock)) {
    if (handoff->cut) {
      handoff->cut = false;
      lock.unlock();
      const bool rearmed = stream.Cut();
      lock.lock();
      if (!rearmed) {
        handoff->GiveUpLocked();
        break;
      }
      handoff->avail = handoff->buffer_frames;
      handoff->stream_idle = true;
      continue;
    }
    const bool last = TakeSamples(*handoff, chunk);
    lock.unlock();
    const ToneStream::Step step = stream.Play(chunk.data(), chunk.size(), last);
    lock.lock();
    if (!Account(*handoff, chunk, step, stream)) break;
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
  handoff->finished = true;
  handoff->changed.notify_all();
}

}  // namespace

bool AlsaTone::LeftAThreadBehind() { return left_a_thread_behind.load(); }

AlsaTone::AlsaTone(std::function<void()> bell, bool use_device, bool trial_first)
    : bell_(std::move(bell)), handoff_(std::make_shared<Handoff>()) {
  SilenceAlsaErrors();
  handoff_->open_deadline = Clock::now() + 2 * kOpenBound;  // the trial open, then ours
  if (!use_device) {
    handoff_->state = Handoff::State::Bell;
    handoff_->finished = true;
    return;
  }
  // Detached from the start: at the end it is waited for only up to a bound.
  std::thread([handoff = handoff_, trial_first] { RunDevice(handoff, trial_first); }).detach();
}

AlsaTone::~AlsaTone() {
  std::unique_lock lock(handoff_->mutex);
  handoff_->exiting = true;
  handoff_->changed.notify_all();
  if (!handoff_->changed.wait_for(lock, kCloseBound, [&] { return handoff_->finished; })) {
    left_a_thread_behind = true;
  }
}

void AlsaTone::Start() {
  ticks_ = frames_ = 0;
  sounding_ = false;
  std::lock_guard lock(handoff_->mutex);
  // A tone that starts before anything has been written after the last one joins it without a
  // break (and in phase); one that comes once the silence after it has begun starts afresh.
  const bool joining = !handoff_->pending.empty() || (handoff_->ending && !handoff_->tail);
  if (!joining) phase_ = 0;
  handoff_->ending = false;
  if (handoff_->heard >= handoff_->ticked) {
    handoff_->first_write_pending = true;
    handoff_->first_write_delay = -1;
  }
}

void AlsaTone::Tick(std::uint16_t divisor) {
  const bool audible = divisor > kSilentDivisor;
  std::lock_guard lock(handoff_->mutex);
  if (handoff_->state == Handoff::State::Bell) {
    if (audible && !sounding_) bell_();
    sounding_ = audible;
    return;
  }
  sounding_ = audible;
  // Whole frames due after this tick, rounded, so that 144 ticks are exactly 11864 frames.
  ++ticks_;
  const std::uint64_t due = (ticks_ * kTickPeriods * kRate + kTimerClockHz / 2) / kTimerClockHz;
  const double step = audible ? static_cast<double>(kTimerClockHz) / divisor / kRate : 0;
  const bool was_empty = handoff_->pending.empty();
  for (; frames_ < due; ++frames_) {
    handoff_->pending.push_back(!audible ? 0 : phase_ < 0.5 ? kLevel : static_cast<std::int16_t>(-kLevel));
    ++handoff_->ticked;
    phase_ += step;
    if (phase_ >= 1) phase_ -= 1;
  }
  if (was_empty) {
    handoff_->wake = true;
    handoff_->changed.notify_all();
  }
}

void AlsaTone::Stop(bool cut) {
  sounding_ = false;
  std::lock_guard lock(handoff_->mutex);
  if (handoff_->state == Handoff::State::Bell) return;
  if (cut) {
    handoff_->pending.clear();
    handoff_->ending = false;
    handoff_->tail = false;
    handoff_->cut = true;
    handoff_->heard = handoff_->ticked;  // nothing of it is to be heard any more
  } else {
    handoff_->ending = true;
  }
  handoff_->wake = true;
  handoff_->changed.notify_all();
}

std::chrono::nanoseconds AlsaTone::Lead() const {
  std::lock_guard lock(handoff_->mutex);
  if (handoff_->state != Handoff::State::Ready) return std::chrono::milliseconds(10);
  // The device's buffer, which is the lead: the first write of a tone fills it whole (a
  // PulseAudio server starts a stream only once it holds that much), and the engine's ticks
  // never run further ahead of the clock.
  return std::chrono::microseconds(handoff_->buffer_frames * 1'000'000 / kRate);
}

std::uint32_t AlsaTone::Room() {
  std::lock_guard lock(handoff_->mutex);
  switch (handoff_->state) {
    case Handoff::State::Bell:
      return ToneOutput::Room();
    case Handoff::State::Opening:
      if (Clock::now() < handoff_->open_deadline) return 0;
      handoff_->GiveUpLocked();  // the open is stuck: the bell for the rest of the run
      return ToneOutput::Room();
    case Handoff::State::Ready:
      break;
  }
  const long room = handoff_->avail - static_cast<long>(handoff_->pending.size());
  // Rounded up: the device's room is filled whole (a PulseAudio server starts a stream only
  // once its buffer is full).
  return room <= 0 ? 0 : static_cast<std::uint32_t>(std::ceil(static_cast<double>(room) / kFramesPerTick));
}

void AlsaTone::WaitUntilHeard() {
  std::unique_lock lock(handoff_->mutex);
  const std::uint64_t target = handoff_->ticked;
  if (handoff_->heard >= target) return;
  const auto sound = std::chrono::microseconds((target - handoff_->heard) * 1'000'000 / kRate);
  const auto deadline = Clock::now() + sound + kHearBound;
  if (!handoff_->changed.wait_until(lock, deadline, [&] {
        return handoff_->heard >= target || handoff_->state == Handoff::State::Bell;
      })) {
    handoff_->GiveUpLocked();  // a device that does not play out is not waited for again
  }
}

void AlsaTone::GiveUp() {
  std::lock_guard lock(handoff_->mutex);
  if (handoff_->state != Handoff::State::Bell) handoff_->GiveUpLocked();
}

}  // namespace kelvoran
