// The type-ahead buffer over the terminal's input queue: reads on demand, a byte at a time
// outside a paste (so no byte past the next key is taken), pastes whole, and the waits.
#include "host/key_queue.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvoran {
namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kEscapeWait = std::chrono::milliseconds(KeyDecoder::kEscapeWaitMs);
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
  return !keys_.empty();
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
  char buffer[4096];
  int n = 0;
  std::size_t waiting = 0;
  if (!gone_ && ioctl(fd_, FIONREAD, &n) == 0 && n > 0) waiting = static_cast<std::size_t>(n);
  while (waiting > 0) {
    const ssize_t got = read(fd_, buffer, std::min(sizeof buffer, waiting));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    waiting -= static_cast<std::size_t>(got);
    decoded_.clear();
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), decoded_);
  }
  available_ = 0;
  if (decoder_.InPaste()) ReadPasteToEnd(false);
  decoded_.clear();
  decoder_.Timeout(decoded_);  // a held Esc goes too
  keys_.clear();
  FinishedReading();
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
  return pollfd{!watch_ended_ && WantsWatch() ? fd_ : -1, POLLIN, 0};
}

void KeyQueue::Watched(short revents) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    watch_ended_ = true;
    stop_request_.store(true);
    WakeProgram();
  } else if (revents & POLLIN) {
    InputReady();
  }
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
  // A break read stops the reading: it acts before any key typed after it.
  heard_break_ = false;
  while (!gone_ && !heard_break_) {
    if (decoder_.InPaste()) {
      ReadPasteToEnd(true);
    } else if (!keys_.empty() || !ReadSome(1, true)) {  // a byte at a time: none past the key
      break;
    }
  }
  if (keys_.empty()) TimeOutPending();
}

bool KeyQueue::ReadSome(std::size_t most, bool keep) {
  if (available_ == 0) {
    // What the terminal holds: reads within it never block.
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0 || n <= 0) {
      FinishedReading();
      return false;
    }
    available_ = static_cast<std::size_t>(n);
  }
  char buffer[8];
  const std::size_t want = std::min({most, available_, sizeof buffer});
  const ssize_t got = read(fd_, buffer, want);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    // The terminal went away: stop in an orderly way, and never read it again.
    gone_ = true;
    available_ = 0;
    stop_request_.store(true);
    return false;
  }
  available_ -= static_cast<std::size_t>(got);
  last_read_ = Clock::now();
  decoded_.clear();
  decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), decoded_);
  if (keep) Queue(decoded_);
  return true;
}

void KeyQueue::ReadPasteToEnd(bool keep) {
  paste_rang_ = false;
  const auto start = Clock::now();
  auto last = start;
  while (decoder_.InPaste() && !gone_) {
    if (ReadSome(decoder_.BytesWithinPaste(), keep)) {
      last = Clock::now();
      continue;
    }
    if (gone_) break;
    const auto now = Clock::now();
    auto give_up = last + kPasteSilence;
    if (!keep) give_up = std::min(give_up, start + kPasteDrainLimit);
    if (now >= give_up) {
      decoder_.AbandonPaste();
      break;
    }
    pollfd p{fd_, POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now).count() + 1;
    poll(&p, 1, static_cast<int>(wait));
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
    } else if (k.pasted && !paste_rang_) {
      paste_rang_ = true;
      if (hooks_.bell) hooks_.bell();
    }
  }
}

void KeyQueue::FinishedReading() {
  available_ = 0;
  if (!ready_.exchange(false)) return;
  if (hooks_.wake_watcher) hooks_.wake_watcher();
}

}  // namespace kelvoran
