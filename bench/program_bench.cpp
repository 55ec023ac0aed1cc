// The real program in a pseudo-terminal: start-up time, CPU while idle on the title screen and
// at the menu, bytes per second on the title screen, how late each new clock text arrives, and
// how fast a key is answered; the title screen beside tty-clock -s in the same span, where it
// is installed, as a yardstick.
#include <benchmark/benchmark.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/program_environment.h"
#include "support/pty_session.h"
#include "support/quiet_home.h"

namespace {
using kelvoran::support::PtySession;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kTtyClock = "/usr/bin/tty-clock";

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

// Idle cost of each session over the same span, side by side.
std::vector<Idle> MeasureIdle(const std::vector<PtySession*>& sessions, milliseconds span) {
  std::vector<double> cpu0;
  std::vector<std::size_t> bytes0;
  for (PtySession* s : sessions) {
    cpu0.push_back(CpuSeconds(s->Pid()));
    bytes0.push_back(s->BytesRead());
  }
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < span)
    for (PtySession* s : sessions) s->Pump(milliseconds(50 / static_cast<int>(sessions.size())));
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<Idle> idle;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    idle.push_back({100 * (CpuSeconds(sessions[i]->Pid()) - cpu0[i]) / seconds,
                    static_cast<double>(sessions[i]->BytesRead() - bytes0[i]) / seconds});
  }
  return idle;
}

Idle MeasureIdle(PtySession& s, milliseconds span) { return MeasureIdle({&s}, span)[0]; }

double FractionOfSecond() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_Program(benchmark::State& state) {
  const char* from_env = std::getenv("KELVORAN_BINARY");
  const std::string binary = from_env != nullptr ? from_env : KELVORAN_BINARY;
  const kelvoran::support::QuietHome home("program-bench");
  // Whoever runs it: their NO_COLOR, COLORTERM or ssh session never changes what is measured.
  const PtySession::Env env = kelvoran::support::ProgramEnvironment(home.Path());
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

    // The title screen idle, and the yardstick beside it in the same span: a terminal clock
    // that also shows the seconds.
    std::unique_ptr<PtySession> tty_clock;
    if (access(kTtyClock, X_OK) == 0) {
      tty_clock = std::make_unique<PtySession>(kTtyClock, 25, 80, env, false, std::vector<std::string>{"-s"});
      tty_clock->WaitFor([&] { return tty_clock->BytesRead() > 0; });
      const auto settled = Clock::now() + milliseconds(1500);  // past its first full drawing
      while (Clock::now() < settled) tty_clock->Pump(milliseconds(50));
    }
    std::vector<PtySession*> idle_ones = {&s};
    if (tty_clock) idle_ones.push_back(tty_clock.get());
    const std::vector<Idle> idle = MeasureIdle(idle_ones, milliseconds(10000));
    state.counters["title_cpu_%"] = idle[0].cpu_percent;
    state.counters["title_bytes_per_s"] = idle[0].bytes_per_second;
    if (tty_clock) {
      state.counters["tty_clock_cpu_%"] = idle[1].cpu_percent;
      state.counters["tty_clock_bytes_per_s"] = idle[1].bytes_per_second;
      tty_clock->Send("q");
      tty_clock->WaitExit(milliseconds(3000));
      tty_clock.reset();
    }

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

}  // namespace
