// The type-ahead buffer of the terminal host, the KeySource the program reads: the terminal's
// own input queue, read only when the program asks for a key. What a person types ahead stays
// in the terminal for the shell when the program ends: a read never takes the last kKeepBack
// bytes the terminal holds except a key (in a paste, up to its end marker) at a time, and only
// more than that, which no typist sends ahead, is read in blocks. A bracketed paste is read
// whole once begun (the rest dropped when the program ends first), and what of it the buffer
// holds is bounded.
//
// The program's thread does all reading and decoding. The keyboard thread only watches the
// terminal: it reports input as ready (and looks for input again only once the program has read
// what there was, though for a hang-up all the while), so a poll that finds nothing is a few
// loads from memory.
#pragma once

#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "console/key_source.h"
#include "terminal/key_decoder.h"

namespace kelvoran {

class KeyQueue final : public KeySource {
 public:
  // Keys held at most: a longer paste loses the rest, with one bell.
  static constexpr std::size_t kCapacity = 65536;
  // A begun paste is read to its end marker, however long, giving up after this long with
  // nothing arriving.
  static constexpr auto kPasteSilence = std::chrono::milliseconds(1000);
  // The bytes at the end of what the terminal holds that are read a key at a time.
  static constexpr std::size_t kKeepBack = 64;

  struct Hooks {
    std::function<void()> bell;          // a paste overflowed
    std::function<void()> wake_watcher;  // the program has read what was ready: watch again
  };

  // `fd`: the terminal in raw mode. A decoded break key (kitty's forms; 0x1C where the
  // terminal does not turn it into a signal) sets `break_request`; the terminal gone sets
  // `stop_request`.
  KeyQueue(int fd, bool utf8, std::atomic<bool>& break_request, std::atomic<bool>& stop_request, Hooks hooks);

  // The program's side.
  bool KeyWaiting() override;
  std::optional<KeyCode> TakeKey() override;
  // The break: drops the keys held, everything waiting in the terminal and the rest of a paste
  // (cut short by a stop request).
  void DiscardKeys() override;
  // At the end, after a stop request cut a paste short: its rest is dropped as it comes, for at
  // most `bound`, and what the terminal then holds of it too, so that it does not reach the shell.
  void DropRestOfPaste(std::chrono::steady_clock::duration bound);
  void SleepUntilKey(std::optional<Deadline> deadline) override;

  // The keyboard thread's side.
  // Whether the terminal is to be watched: nothing reported ready that the program has not read.
  bool WantsWatch() const noexcept { return !ready_.load(std::memory_order_acquire); }
  void InputReady();
  // Each round of the keyboard thread's poll watches what WatchRequest names (fd -1: nothing;
  // no events asked: a hang-up only) and hands what the poll answered for it to Watched: input is reported ready; a hang-up or
  // an error is the terminal gone, which sets the stop request, wakes the program and ends the
  // watch for good (Watched then answers true).
  pollfd WatchRequest() const noexcept;
  bool Watched(short revents);
  // Ends a wait of the program without a key (a signal, a stop request).
  void WakeProgram();
  // While paused (the screen cannot be shown) no key is taken and the terminal is not read;
  // a break then acts at once, as if a key had come. True when this changed the state.
  bool SetPaused(bool paused);
  bool Paused() const noexcept { return paused_.load(); }

 private:
  // Reads until a key is held (a begun paste to its end), or the terminal has nothing more, or
  // a stop is asked.
  void Fill();
  // One read without blocking (see kKeepBack), its keys queued when `keep`; false when nothing
  // was there.
  bool ReadSome(bool keep);
  // Decodes what was read; a paste whose keys are not kept is only passed over.
  void Take(std::string_view bytes, bool keep);
  // Reads the rest of a begun paste, waiting for it within kPasteSilence; keeps its keys when
  // `keep` (up to kCapacity), else drops them, as it does once a break is asked. A stop request
  // ends it between two reads, unless `until` is given: it then ends by that time.
  void ReadPasteToEnd(bool keep, std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
  void RingForOverflow();
  // Gives back the Esc (or cut-short sequence) held once its wait has passed.
  void TimeOutPending();
  void Queue(const std::vector<DecodedKey>& keys);
  void FinishedReading();

  const int fd_;
  std::atomic<bool>& break_request_;
  std::atomic<bool>& stop_request_;
  Hooks hooks_;

  // The program's thread only.
  KeyDecoder decoder_;
  std::deque<KeyCode> keys_;
  std::chrono::steady_clock::time_point last_read_{};
  bool paste_rang_ = false;    // the bell for this paste's overflow has been rung
  bool gone_ = false;          // the terminal went away
  bool heard_break_ = false;   // a break key was read in this Fill
  std::vector<DecodedKey> decoded_;
  std::array<char, 16384> buffer_;

  // The keyboard thread only.
  bool watch_ended_ = false;  // the terminal went away

  // Shared with the keyboard thread.
  std::atomic<bool> ready_{false};
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;  // guarded by mutex_
};

}  // namespace kelvoran
