// The real program in a pseudo-terminal: start-up time, CPU while idle on the title screen and
// at the menu, bytes per second on the title screen, how late each new clock text arrives, and
// how fast a key is answered; beside tty-clock -s where it is installed, as a yardstick.
#include <benchmark/benchmark.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/pty_session.h"
#include "support/quiet_home.h"

namespace {
using kelvoran::testing::PtySession;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// CPU time of every thread of the process, in seconds, at nanosecond resolution (schedstat;
// /proc/PID/stat counts in clock ticks of 10 ms, too coarse for an idle program).
double CpuSeconds(pid_t pid) {
  double total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

struct Idle {
  double cpu_percent;
  double bytes_per_second;
};

Idle MeasureIdle(PtySession& s, milliseconds span) {
  const double cpu0 = CpuSeconds(s.Pid());
  const std::size_t bytes0 = s.BytesRead();
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < span) s.Pump(milliseconds(50));
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return {100 * (CpuSeconds(s.Pid()) - cpu0) / seconds, static_cast<double>(s.BytesRead() - bytes0) / seconds};
}

double FractionOfSecond() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_Program(benchmark::State& state) {
  const char* from_env = std::getenv("KELVORAN_BINARY");
  const std::string binary = from_env != nullptr ? from_env : KELVORAN_BINARY;
  const kelvoran::testing::QuietHome home("program-bench");
  const PtySession::Env env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"HOME", home.Path()}};
  for (auto _ : state) {
    const auto t_start = Clock::now();
    PtySession s(binary, 25, 80, env);
    s.WaitFor([&] { return s.Row(19).find(':') != std::string::npos; });
    state.counters["start_to_title_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t_start).count();

    // Clock lag: each change of the time text against the half second at which it is due.
    std::vector<double> lags;
    int skipped = 0;
    std::string last = s.Row(19).substr(34, 8);
    while (lags.size() < 10) {
      s.WaitFor([&] { return s.Row(19).substr(34, 8) != last; }, milliseconds(3000));
      const double frac = FractionOfSecond();
      const std::string now = s.Row(19).substr(34, 8);
      auto seconds_of = [](const std::string& t) { return std::stoi(t.substr(6, 2)); };
      if ((seconds_of(now) - seconds_of(last) + 60) % 60 != 1) ++skipped;
      lags.push_back(1000 * (frac >= 0.5 ? frac - 0.5 : frac + 0.5));
      last = now;
    }
    std::sort(lags.begin(), lags.end());
    state.counters["clock_lag_ms"] = lags[lags.size() / 2];
    state.counters["clock_lag_max_ms"] = lags.back();
    state.counters["seconds_skipped"] = skipped;

    const Idle title = MeasureIdle(s, milliseconds(5000));
    state.counters["title_cpu_%"] = title.cpu_percent;
    state.counters["title_bytes_per_s"] = title.bytes_per_second;

    // A key: the space bar until the calculator's first prompt is on the screen.
    const auto t_key = Clock::now();
    s.Send(" ");
    s.WaitFor([&] { return s.Row(12).find("MONTH? ") == 0; });
    state.counters["key_to_screen_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t_key).count();
    const auto t_echo = Clock::now();
    s.Send("7");
    s.WaitFor([&] { return s.Row(12).find("MONTH? 7") == 0; });
    state.counters["key_to_echo_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t_echo).count();
    s.Type("\r1\r1995\r3\r1\r2000\r", milliseconds(5));
    s.WaitFor([&] { return s.Row(18).find("<R>estart") != std::string::npos; });
    std::this_thread::sleep_for(milliseconds(600));  // let the beeps play out
    state.counters["menu_cpu_%"] = MeasureIdle(s, milliseconds(3000)).cpu_percent;
    s.Send("d");
    s.WaitExit();
  }
}
BENCHMARK(BM_Program)->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick: a terminal clock idling beside us.
void BM_TtyClockYardstick(benchmark::State& state) {
  if (access("/usr/bin/tty-clock", X_OK) != 0) {
    state.SkipWithError("tty-clock is not installed");
    return;
  }
  for (auto _ : state) {
    PtySession clock("/usr/bin/tty-clock", 25, 80, {{"TERM", "xterm-256color"}}, false, {"-s"});
    clock.WaitFor([&] { return clock.BytesRead() > 0; });
    const Idle idle = MeasureIdle(clock, milliseconds(5000));
    state.counters["cpu_%"] = idle.cpu_percent;
    state.counters["bytes_per_s"] = idle.bytes_per_second;
    clock.Send("q");
    clock.WaitExit(milliseconds(3000));
  }
}
BENCHMARK(BM_TtyClockYardstick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
