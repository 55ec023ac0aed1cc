// The type-ahead buffer: one lock, a count readable without it so polling costs no lock, and a
// condition variable for the waits.
#include "host/key_queue.h"

namespace kelvoran {

bool KeyQueue::KeyWaiting() { return count_.load(std::memory_order_acquire) != 0; }

std::optional<KeyCode> KeyQueue::TakeKey() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  const KeyCode k = keys_.front();
  keys_.pop_front();
  count_.store(keys_.size(), std::memory_order_release);
  return k;
}

void KeyQueue::DiscardKeys() {
  std::lock_guard lock(mutex_);
  keys_.clear();
  count_.store(0, std::memory_order_release);
}

void KeyQueue::WaitForKey(std::optional<Deadline> deadline) {
  std::unique_lock lock(mutex_);
  auto ready = [&] { return !keys_.empty() || woken_; };
  if (deadline) {
    cv_.wait_until(lock, *deadline, ready);
  } else {
    cv_.wait(lock, ready);
  }
  woken_ = false;
}

void KeyQueue::Deliver(const std::vector<DecodedKey>& keys) {
  if (keys.empty()) return;
  std::lock_guard lock(mutex_);
  for (const DecodedKey& k : keys) {
    if (k.is_break) {
      break_request_.store(true);
    } else if (keys_.size() < kCapacity) {
      keys_.push_back(k.key);
    }
  }
  count_.store(keys_.size(), std::memory_order_release);
  woken_ = true;
  cv_.notify_all();
}

void KeyQueue::WakeProgram() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  cv_.notify_all();
}

}  // namespace kelvoran
