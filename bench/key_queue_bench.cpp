// The key queue over a real pseudo-terminal: the cost of a poll that finds nothing (the title
// screen makes thousands a second), and the rates at which a long bracketed paste and a flood
// of escape sequences are read, each written by a typist thread as fast as the terminal takes
// it, as an emulator writes.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "terminal/key_queue.h"
#include "terminal/terminal.h"

namespace kelvoran {
namespace {

struct Pty {
  Pty() {
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    termios found{};
    tcgetattr(slave, &found);
    const termios raw = RawMode(found);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  int master = -1, slave = -1;
};

void BM_KeyWaitingWithNothingTyped(benchmark::State& state) {
  Pty pty;
  std::atomic<bool> break_request{false}, stop_request{false};
  KeyQueue q(pty.slave, true, break_request, stop_request, {});
  for (auto _ : state) benchmark::DoNotOptimize(q.KeyWaiting());
}
BENCHMARK(BM_KeyWaitingWithNothingTyped);

void WriteAll(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = write(fd, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Takes `keys` keys from the queue, playing the keyboard thread's part as well (input has come).
bool TakeKeys(KeyQueue& q, int fd, std::size_t keys) {
  for (std::size_t taken = 0; taken < keys;) {
    if (q.TakeKey()) {
      ++taken;
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    q.InputReady();
  }
  return true;
}

// Bytes read per second of wall time, in MB/s, as a counter of the benchmark.
class Rate {
 public:
  void Add(std::size_t bytes, std::chrono::steady_clock::duration took) {
    bytes_ += static_cast<double>(bytes);
    seconds_ += std::chrono::duration<double>(took).count();
  }
  double MegabytesPerSecond() const { return seconds_ > 0 ? bytes_ / seconds_ / 1e6 : 0; }

 private:
  double bytes_ = 0, seconds_ = 0;
};

// An 8 MB paste of shell command lines, then a key typed after it.
std::string LongPaste() {
  std::string lines;
  while (lines.size() < 8 * 1000 * 1000) lines += "echo LEAKED-TO-SHELL\r";
  return "\x1b[200~" + lines + "\x1b[201~" + "z";
}

// 1 MB of cursor-key sequences, each one key; `keys` is set to how many.
std::string EscapeFlood(std::size_t& keys) {
  std::string flood;
  for (keys = 0; flood.size() < 1000 * 1000; ++keys) flood += (keys % 2) ? "\x1b[A" : "\x1b[1;5D";
  return flood;
}

// The terminal's own speed: the same bytes through the same kind of pseudo-terminal, in the
// program's raw mode, read as cat reads them (blocking reads of 128 KiB, thrown away), for the
// rates below to be held against. The raw mode matters: it keeps ISIG for Ctrl+\, so the line
// discipline looks at every byte, and that bounds any reader of the terminal.
void BM_ReadPlainly(benchmark::State& state, bool paste) {
  Pty pty;
  std::size_t keys = 0;
  const std::string bytes = paste ? LongPaste() : EscapeFlood(keys);
  std::vector<char> buffer(128 * 1024);
  Rate rate;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::thread typist([&] { WriteAll(pty.master, bytes); });
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(pty.slave, buffer.data(), buffer.size());
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    rate.Add(got, std::chrono::steady_clock::now() - start);
    typist.join();
    if (got < bytes.size()) state.SkipWithError("the bytes were not read");
  }
  state.counters[paste ? "plain_paste_mb_per_s" : "plain_flood_mb_per_s"] = rate.MegabytesPerSecond();
}
BENCHMARK_CAPTURE(BM_ReadPlainly, paste, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ReadPlainly, flood, false)->Unit(benchmark::kMillisecond)->Iterations(3);

// The paste per iteration: its first keys kept, the rest dropped as the queue holds no more,
// to the end marker; then the key typed after it.
void BM_ReadALongPaste(benchmark::State& state) {
  Pty pty;
  std::atomic<bool> break_request{false}, stop_request{false};
  KeyQueue q(pty.slave, true, break_request, stop_request, {});
  const std::string paste = LongPaste();
  Rate rate;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::thread typist([&] { WriteAll(pty.master, paste); });
    // Every kept key of the paste, then the z.
    bool read = TakeKeys(q, pty.slave, KeyQueue::kCapacity);
    KeyCode last{};
    while (read && last.character != 'z') {
      if (const auto key = q.TakeKey()) {
        last = *key;
        continue;
      }
      pollfd p{pty.slave, POLLIN, 0};
      read = poll(&p, 1, 2000) > 0;
      q.InputReady();
    }
    rate.Add(paste.size(), std::chrono::steady_clock::now() - start);
    typist.join();
    if (!read) state.SkipWithError("the paste was not read");
  }
  state.counters["paste_mb_per_s"] = rate.MegabytesPerSecond();
}
BENCHMARK(BM_ReadALongPaste)->Unit(benchmark::kMillisecond)->Iterations(3);

// The flood per iteration: every key taken.
void BM_ReadAFloodOfEscapeSequences(benchmark::State& state) {
  Pty pty;
  std::atomic<bool> break_request{false}, stop_request{false};
  KeyQueue q(pty.slave, true, break_request, stop_request, {});
  std::size_t keys = 0;
  const std::string flood = EscapeFlood(keys);
  Rate rate;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::thread typist([&] { WriteAll(pty.master, flood); });
    const bool read = TakeKeys(q, pty.slave, keys);
    rate.Add(flood.size(), std::chrono::steady_clock::now() - start);
    typist.join();
    if (!read) state.SkipWithError("the flood was not read");
  }
  state.counters["flood_mb_per_s"] = rate.MegabytesPerSecond();
}
BENCHMARK(BM_ReadAFloodOfEscapeSequences)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kelvoran
