// The key queue over a real pseudo-terminal: the cost of a poll that finds nothing (the title
// screen makes thousands a second) and the rate at which a paste is read, a few bytes a read
// so as never to pass its end.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "host/key_queue.h"
#include "host/terminal.h"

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

// One 200 KB paste per iteration, written by a typist thread as the terminal would.
void BM_ReadA200KBPaste(benchmark::State& state) {
  Pty pty;
  std::atomic<bool> break_request{false}, stop_request{false};
  KeyQueue q(pty.slave, true, break_request, stop_request, {});
  const std::string paste = "\x1b[200~" + std::string(200 * 1024, 'p') + "\x1b[201~";
  for (auto _ : state) {
    std::thread typist([&] {
      std::string_view rest = paste;
      while (!rest.empty()) {
        const ssize_t n = write(pty.master, rest.data(), rest.size());
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    });
    pollfd p{pty.slave, POLLIN, 0};
    poll(&p, 1, -1);
    q.InputReady();  // the keyboard thread's part: input has come
    if (!q.KeyWaiting()) state.SkipWithError("the paste was not read");
    typist.join();
    q.DiscardKeys();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * paste.size()));
}
BENCHMARK(BM_ReadA200KBPaste)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvoran
