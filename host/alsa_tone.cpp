// The device thread owns the PCM: it alone calls ALSA (open, write, delay, drop). The engine's
// side only moves samples into a queue under a short lock, so a device that blocks or hangs can
// hold up nothing but this thread. The device is tried in a process of its own before it is
// opened here, so that an open that never ends is killed with that process, not left running
// beside us.
// One stream serves the whole run: dropped and prepared again after each tone, it starts as
// soon as the next tone is written.
#include "host/alsa_tone.h"

#include "sound/pc_timer.h"

#include <alsa/asoundlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;

// ALSA prints its own errors to standard error, which would scribble over the screen.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

constexpr double kFramesPerTick = static_cast<double>(kTickPeriods) * AlsaTone::kRate / kTimerClockHz;
// The device thread looks at the device at least this often while it plays.
constexpr auto kDevicePoll = std::chrono::milliseconds(4);
// How long past the clock's reckoning a tone is given to play out when its device's delay
// says it is still playing.
constexpr long kDelayTrustFrames = AlsaTone::kRate / 4;  // 250 ms
constexpr auto kTail = std::chrono::milliseconds(40);
constexpr long kClockSlackFrames = AlsaTone::kRate / 20;  // 50 ms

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
  bool fresh = false;     // a tone starts from silence
  bool ending = false;    // every tone ticked so far is complete: drain when played out
  bool exiting = false;
  bool finished = false;  // the device thread has ended
  std::uint64_t ticked = 0, written = 0, heard = 0;  // frames
  std::uint64_t run_written = 0;  // since the stream was last prepared
  Clock::time_point run_start;    // when its first frames were written
  std::optional<Clock::time_point> played_out_at;
  bool delay_seen = false;  // the device has reported a delay for this stream  // when the device said the last tone was played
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

snd_pcm_t* OpenDevice(long& buffer_frames) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, AlsaTone::kRate, 1,
                         AlsaTone::kBufferMicroseconds) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (snd_pcm_get_params(pcm, &buffer, &period) < 0 || buffer == 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  // Start playing once the buffer is full, as aplay does: a PulseAudio server then has the
  // tone's first part in hand before it starts the stream, and cuts less of it. The engine runs
  // more than a buffer ahead, so its first write fills it at once; a shorter tone is started by
  // hand. ALSA's pulse plugin hands the threshold to the server (as its pre-buffer) when the
  // stream is prepared.
  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  if (snd_pcm_sw_params_current(pcm, sw) == 0) {
    snd_pcm_sw_params_set_start_threshold(pcm, sw, buffer);
    snd_pcm_sw_params(pcm, sw);
  }
  if (snd_pcm_prepare(pcm) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  buffer_frames = static_cast<long>(buffer);
  return pcm;
}

// The device is tried in a process of its own, started from this program's file with this
// variable set: an open that never returns (a file device on a FIFO nobody reads, a hung server)
// or never ends (a configuration that includes </dev/zero, parsed for ever with memory growing)
// cannot be stopped inside this process, but that one can be killed. A fresh image, not a bare
// fork: a child forked from threads may hang on a lock another thread held, and libpulse refuses
// to work in a child forked after it was used.
// The variable holds the pid of the process that asked, so that one set by chance in a user's
// environment never turns the program into a trial.
constexpr char kTrialVariable[] = "KELVORAN_SOUND_TRIAL";
// The trial's status when its process could not be started at all (this program's file cannot
// be run again here, as under an emulator without a handler for it).
constexpr int kTrialNotRun = 127;

bool AskedForTrial() {
  const char* asked_by = std::getenv(kTrialVariable);
  return asked_by != nullptr && std::strtol(asked_by, nullptr, 10) == static_cast<long>(getppid());
}

[[noreturn]] void RunTrial() {
  snd_lib_error_set_handler(&SilentAlsaErrors);
  long frames = 0;
  snd_pcm_t* pcm = OpenDevice(frames);
  if (pcm != nullptr) snd_pcm_close(pcm);
  _exit(pcm != nullptr ? 0 : 1);
}

// In the process started for a trial, the trial is all that runs, before main.
[[maybe_unused]] const bool trial_process = AskedForTrial() ? (RunTrial(), true) : false;

// Whether the device opens and takes our parameters within `bound`, tried as above. Where no
// trial can be started, the device is opened without one: a stuck device then holds up the
// sound thread only, which the program leaves behind at its end.
bool DeviceOpensInTime(std::chrono::milliseconds bound) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kTrialVariable) + "=" + std::to_string(getpid()));
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {  // only async-signal-safe calls until the exec
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the thread that waits for it
    if (getppid() != parent) _exit(1);
    execve(self, argv, envp.data());
    _exit(kTrialNotRun);
  }
  const auto deadline = Clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kTrialNotRun);
    if (r < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

long Delay(snd_pcm_t* pcm) {
  snd_pcm_sframes_t delay = 0;
  const int r = snd_pcm_delay(pcm, &delay);
  if (r < 0 || delay < 0) return 0;
  return static_cast<long>(delay);
}

void RunDevice(const std::shared_ptr<AlsaTone::Shared>& sh) {
  using State = AlsaTone::Shared::State;
  long buffer_frames = 0;
  snd_pcm_t* pcm = DeviceOpensInTime(AlsaTone::kOpenBound) ? OpenDevice(buffer_frames) : nullptr;
  std::unique_lock lock(sh->mutex);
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

  std::vector<std::int16_t> chunk;
  auto fail = [&] {  // a device that fails while playing is given up for the rest of the run
    sh->GiveUpLocked();
    lock.unlock();
    snd_pcm_drop(pcm);
    lock.lock();
  };
  // Drops what the device holds and leaves it prepared, so that the next tone starts as soon as
  // it is written; false (the device given up) when it cannot be prepared again.
  auto rearm = [&] {
    lock.unlock();
    snd_pcm_drop(pcm);
    const int prepared = snd_pcm_prepare(pcm);
    lock.lock();
    if (prepared < 0) {
      fail();
      return false;
    }
    sh->avail = sh->buffer_frames;
    return true;
  };
  while (!sh->exiting && sh->state == State::Ready) {
    auto woken = [&] { return sh->wake || sh->cut || sh->exiting; };
    if (sh->pending.empty() && !sh->ending && sh->run_written == 0) {
      sh->changed.wait(lock, woken);  // silent: nothing to look at until a tone comes
    } else {
      sh->changed.wait_for(lock, kDevicePoll, woken);
    }
    if (sh->exiting) break;
    sh->wake = false;
    if (sh->cut) {
      sh->cut = false;
      if (!rearm()) break;
      continue;
    }
    if (sh->fresh) {  // a tone from silence: its frames are counted afresh
      sh->fresh = false;
      sh->run_written = 0;
      sh->delay_seen = false;
    }
    const std::size_t take = std::min<std::size_t>(sh->pending.size(), static_cast<std::size_t>(std::max(0L, sh->avail)));
    chunk.assign(sh->pending.begin(), sh->pending.begin() + static_cast<std::ptrdiff_t>(take));
    sh->pending.erase(sh->pending.begin(), sh->pending.begin() + static_cast<std::ptrdiff_t>(take));
    sh->avail -= static_cast<long>(take);
    const bool ending = sh->ending && sh->pending.empty();
    lock.unlock();

    bool failed = false;
    std::size_t done = 0;
    while (done < chunk.size() && !failed) {
      const snd_pcm_sframes_t n = snd_pcm_writei(pcm, chunk.data() + done, chunk.size() - done);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
      } else if (n == -EAGAIN) {
        break;  // the device was fuller than it said: the rest goes back to the queue
      } else if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
        failed = true;
      }
    }
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    const long delay = Delay(pcm);
    const snd_pcm_state_t state = snd_pcm_state(pcm);
    lock.lock();
    if (failed || (avail < 0 && snd_pcm_recover(pcm, static_cast<int>(avail), 1) < 0)) {
      fail();
      break;
    }
    if (!sh->cut) {  // what a cut dropped meanwhile stays dropped
      sh->pending.insert(sh->pending.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(done), chunk.end());
    }
    if (done != 0 && sh->first_write_pending) {
      // The delay of the tone's first frame: what the device holds, less what was written after it.
      sh->first_write_pending = false;
      sh->first_write_delay = std::max(0L, delay - static_cast<long>(done));
    }
    if (done != 0 && sh->run_written == 0) sh->run_start = Clock::now();
    sh->written += done;
    sh->run_written += done;
    if (avail >= 0) sh->avail = static_cast<long>(avail);
    if (sh->cut || !ending || !sh->pending.empty() || !sh->ending) continue;
    // What is left to play: the device's delay, or (should a device's delay lag) what the clock
    // says is left, with room for the device's own latency, whichever is less.
    const auto played = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sh->run_start).count();
    const long by_clock = static_cast<long>(sh->run_written) - static_cast<long>(played * AlsaTone::kRate / 1'000'000) +
                          kClockSlackFrames;
    if (state == SND_PCM_STATE_PREPARED && sh->run_written != 0) {
      // Less than the start threshold was written: start it by hand.
      lock.unlock();
      const int started = snd_pcm_start(pcm);
      lock.lock();
      if (started < 0) {
        fail();
        break;
      }
      continue;
    }
    // A delay of 0 before the device has ever reported one for this stream means only that it
    // has not begun to count (a PulseAudio stream that has not started yet).
    if (delay > 0) sh->delay_seen = true;
    // The clock only bounds a delay that would not come down: a server may start a stream well
    // after its first write, most of all on a busy machine.
    const long remaining = sh->delay_seen ? std::min(delay, by_clock + kDelayTrustFrames) : by_clock;
    if (state == SND_PCM_STATE_RUNNING && remaining > 0) {
      sh->played_out_at.reset();
      continue;
    }
    // A device's delay may run a little ahead of what is heard: a moment more before the stop.
    if (!sh->played_out_at) sh->played_out_at = Clock::now();
    if (state == SND_PCM_STATE_RUNNING && Clock::now() < *sh->played_out_at + kTail) continue;
    sh->played_out_at.reset();
    // The last tone has been played out: it has been heard, and the stream stops. (This is the
    // drain; snd_pcm_drain itself returns long after the end on a PulseAudio server.)
    sh->ending = false;
    sh->heard = std::max(sh->heard, sh->written);
    sh->run_written = 0;
    sh->changed.notify_all();
    if (!rearm()) break;
  }
  lock.unlock();
  if (pcm != nullptr) snd_pcm_close(pcm);
  lock.lock();
  sh->finished = true;
  sh->changed.notify_all();
}

}  // namespace

bool AlsaTone::OverSsh() { return std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr; }

bool AlsaTone::LeftAThreadBehind() { return left_a_thread_behind.load(); }

AlsaTone::AlsaTone(std::function<void()> bell, bool use_device)
    : bell_(std::move(bell)), shared_(std::make_shared<Shared>()) {
  snd_lib_error_set_handler(&SilentAlsaErrors);
  shared_->open_deadline = Clock::now() + 2 * kOpenBound;  // the trial open, then ours
  if (!use_device) {
    shared_->state = Shared::State::Bell;
    shared_->finished = true;
    return;
  }
  // Detached from the start: at the end it is waited for only up to a bound.
  std::thread([sh = shared_] { RunDevice(sh); }).detach();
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
  // A tone that starts while the last one still plays joins it without a break (and in phase).
  const bool joining = shared_->ending || !shared_->pending.empty();
  if (!joining) {
    phase_ = 0;
    shared_->fresh = true;
  }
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
