// The type-ahead buffer over the terminal's input queue: reads on demand, in blocks that leave
// the last bytes the terminal holds to reads of a key at a time, pastes whole, and the waits.
#include "terminal/key_queue.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvoran {
namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kEscapeWait = std::chrono::milliseconds(KeyDecoder::kEscapeWaitMs);
// How often a wait for the rest of a paste looks whether a stop has been asked.
constexpr auto kStopLook = std::chrono::milliseconds(50);
}  // namespace

KeyQueue::KeyQueue(int fd, bool utf8, std::atomic<bool>& break_request, std::atomic<bool>& stop_request, Hooks hooks)
    : fd_(fd), break_request_(break_request), stop_request_(stop_request), hooks_(std::move(hooks)), decoder_(utf8) {}

bool KeyQueue::KeyWaiting() {
  // Behind the notice no key can be pressed, so none waits for a break to act on: it acts now.
  if (paused_.load(std::memory_order_acquire)) return break_request_.load();
  if (!keys_.empty()) return true;
  if (ready_.load(std::memory_order_acquire)) {
    Fill();
  } else if (decoder_.Pending()) {
    TimeOutPending();
  }
  // A break key that was read is a key pressed: the break acts where a key would be taken.
  return !keys_.empty() || (heard_break_ && break_request_.load());
}

std::optional<KeyCode> KeyQueue::TakeKey() {
  if (!KeyWaiting() || keys_.empty()) return std::nullopt;
  const KeyCode k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyQueue::DiscardKeys() {
  keys_.clear();
  // Everything the terminal holds now, in whole reads; through the decoder all the same, to
  // know whether a paste has begun whose rest is still coming. Only what is held now: a key
  // typed after the rest of a paste arrives while these reads go on is not the break's.
  int n = 0;
  std::size_t waiting = 0;
  if (!gone_ && ioctl(fd_, FIONREAD, &n) == 0 && n > 0) waiting = static_cast<std::size_t>(n);
  while (waiting > 0 && !stop_request_.load()) {
    const ssize_t got = read(fd_, buffer_.data(), std::min(buffer_.size(), waiting));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    waiting -= static_cast<std::size_t>(got);
    Take(std::string_view(buffer_.data(), static_cast<std::size_t>(got)), false);
  }
  if (decoder_.InPaste()) ReadPasteToEnd(false);
  decoded_.clear();
  if (!decoder_.InPaste()) decoder_.Timeout(decoded_);  // a held Esc goes too
  keys_.clear();
  FinishedReading();
}

void KeyQueue::DropRestOfPaste(std::chrono::steady_clock::duration bound) {
  if (gone_ || !decoder_.InPaste()) return;
  keys_.clear();
  ReadPasteToEnd(false, Clock::now() + bound);
  if (decoder_.InPaste()) tcflush(fd_, TCIFLUSH);  // still coming: at least what has come goes
}

void KeyQueue::SleepUntilKey(std::optional<Deadline> deadline) {
  if (KeyWaiting()) return;
  // A held Esc becomes the key when its wait has passed, if nothing else comes first.
  if (decoder_.Pending() && !paused_.load()) {
    const Deadline escape = last_read_ + kEscapeWait;
    deadline = deadline ? std::min(*deadline, escape) : escape;
  }
  std::unique_lock lock(mutex_);
  auto ready = [&] { return woken_ || (!paused_.load() && ready_.load()); };
  if (deadline) {
    cv_.wait_until(lock, *deadline, ready);
  } else {
    cv_.wait(lock, ready);
  }
  woken_ = false;
}

void KeyQueue::InputReady() {
  {
    std::lock_guard lock(mutex_);
    ready_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
}

pollfd KeyQueue::WatchRequest() const noexcept {
  // Input the program has not read yet is not asked for again, but a hang-up still is (poll
  // reports it whatever is asked): a program busy elsewhere, as in a wait for a full beep
  // queue, still learns that its terminal is gone.
  return pollfd{watch_ended_ ? -1 : fd_, static_cast<short>(WantsWatch() ? POLLIN : 0), 0};
}

bool KeyQueue::Watched(short revents) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    watch_ended_ = true;
    stop_request_.store(true);
    WakeProgram();
    return true;
  }
  if (revents & POLLIN) InputReady();
  return false;
}

void KeyQueue::WakeProgram() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

bool KeyQueue::SetPaused(bool paused) {
  if (paused_.exchange(paused) == paused) return false;
  if (!paused) WakeProgram();  // keys held or waiting can be taken again
  return true;
}

void KeyQueue::Fill() {
  // A break read stops the reading until it is acted on: it acts before any key typed after it.
  if (!break_request_.load()) heard_break_ = false;
  if (!decoder_.InPaste()) paste_rang_ = false;  // one bell for each paste that overflows
  while (!gone_ && !heard_break_ && !stop_request_.load()) {
    if (decoder_.InPaste()) {
      ReadPasteToEnd(true);
    } else if (!keys_.empty() || !ReadSome(true)) {
      break;
    }
  }
  if (keys_.empty()) TimeOutPending();
}

bool KeyQueue::ReadSome(bool keep) {
  // What the terminal holds: reads within it never block.
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0 || n <= 0) {
    FinishedReading();
    return false;
  }
  const auto held = static_cast<std::size_t>(n);
  std::size_t want = 1;  // one byte at a time: none past the next key
  if (held > kKeepBack) {
    want = held - kKeepBack;
  } else if (decoder_.InPaste()) {
    want = decoder_.BytesWithinPaste();  // up to the end marker, never past it
  }
  const ssize_t got = read(fd_, buffer_.data(), std::min({want, held, buffer_.size()}));
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    // The terminal went away: stop in an orderly way, and never read it again.
    gone_ = true;
    stop_request_.store(true);
    return false;
  }
  last_read_ = Clock::now();
  Take(std::string_view(buffer_.data(), static_cast<std::size_t>(got)), keep);
  return true;
}

void KeyQueue::Take(std::string_view bytes, bool keep) {
  while (!bytes.empty()) {
    if (decoder_.InPaste() && (!keep || keys_.size() >= kCapacity)) {
      const KeyDecoder::Skipped skipped = decoder_.SkipPaste(bytes);
      if (skipped.dropped && keep) RingForOverflow();
      bytes.remove_prefix(skipped.used);
      continue;
    }
    decoded_.clear();
    decoder_.Feed(bytes, decoded_);
    if (keep) Queue(decoded_);
    return;
  }
}

void KeyQueue::ReadPasteToEnd(bool keep, std::optional<Clock::time_point> until) {
  auto last = Clock::now();
  while (decoder_.InPaste() && !gone_) {
    if (until ? Clock::now() >= *until : stop_request_.load()) return;
    if (break_request_.load()) keep = false;  // the break drops it all the same
    if (ReadSome(keep)) {
      last = Clock::now();
      continue;
    }
    if (gone_) break;
    const auto now = Clock::now();
    if (now >= last + kPasteSilence) {
      decoder_.AbandonPaste();
      break;
    }
    // The wait for the rest is looked up from now and then, so that a stop is heard meanwhile.
    auto wake = std::min<Clock::time_point>(last + kPasteSilence, now + kStopLook);
    if (until) wake = std::min(wake, *until);
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()) + 1);
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      gone_ = true;  // the terminal went away: nothing more of the paste can come
      stop_request_.store(true);
    }
  }
}

void KeyQueue::TimeOutPending() {
  if (!decoder_.Pending() || Clock::now() - last_read_ < kEscapeWait) return;
  decoded_.clear();
  decoder_.Timeout(decoded_);
  Queue(decoded_);
}

void KeyQueue::Queue(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& k : keys) {
    if (k.is_break) {
      heard_break_ = true;
      break_request_.store(true);
      WakeProgram();
    } else if (keys_.size() < kCapacity) {
      keys_.push_back(k.key);
    } else if (k.pasted) {
      RingForOverflow();
    }
  }
}

void KeyQueue::RingForOverflow() {
  if (paste_rang_) return;
  paste_rang_ = true;
  if (hooks_.bell) hooks_.bell();
}

void KeyQueue::FinishedReading() {
  if (!ready_.exchange(false)) return;
  if (hooks_.wake_watcher) hooks_.wake_watcher();
}

}  // namespace kelvoran
