// The type-ahead buffer the terminal's keyboard thread fills and the program reads: the
// KeySource of the terminal host. Bounded, so a paste of any size cannot use up the memory:
// keys beyond the bound are dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "console/key_source.h"
#include "host/key_decoder.h"

namespace kelvoran {

class KeyQueue final : public KeySource {
 public:
  static constexpr std::size_t kCapacity = 65536;

  // A decoded break key sets `break_request` instead of queueing a key.
  explicit KeyQueue(std::atomic<bool>& break_request) noexcept : break_request_(break_request) {}

  bool KeyWaiting() override;
  std::optional<KeyCode> TakeKey() override;
  void DiscardKeys() override;
  void WaitForKey(std::optional<Deadline> deadline) override;

  // The keyboard thread's side: queues the keys (the break key as the request) and wakes a
  // waiting program.
  void Deliver(const std::vector<DecodedKey>& keys);
  // Ends a wait of the program without a key (a signal, a stop request).
  void WakeProgram();

 private:
  std::atomic<bool>& break_request_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<KeyCode> keys_;
  std::atomic<std::size_t> count_{0};  // keys_.size(), readable without the lock
  bool woken_ = false;
};

}  // namespace kelvoran
