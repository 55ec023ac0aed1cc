// The real program in a pseudo-terminal: start-up time, CPU while idle on the title screen and
// at the menu, bytes per second on the title screen, how late each new clock text arrives, and
// how fast a key is answered; beside tty-clock -s where it is installed, as a yardstick.
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/pty_session.h"

using kelvoran::testing::PtySession;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : "build/release/kelvoran";
  const auto home = std::filesystem::temp_directory_path() / ("kelvoran-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
  const PtySession::Env env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"HOME", home.string()}};

  const auto t_start = Clock::now();
  PtySession s(binary, 25, 80, env);
  s.WaitFor([&] { return s.Row(19).find(':') != std::string::npos; });
  const double start_ms = std::chrono::duration<double, std::milli>(Clock::now() - t_start).count();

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

  const Idle title = MeasureIdle(s, milliseconds(5000));

  // A key: the space bar until the calculator's first prompt is on the screen.
  const auto t_key = Clock::now();
  s.Send(" ");
  s.WaitFor([&] { return s.Row(12).find("MONTH? ") == 0; });
  const double key_ms = std::chrono::duration<double, std::milli>(Clock::now() - t_key).count();
  const auto t_echo = Clock::now();
  s.Send("7");
  s.WaitFor([&] { return s.Row(12).find("MONTH? 7") == 0; });
  const double echo_ms = std::chrono::duration<double, std::milli>(Clock::now() - t_echo).count();
  s.Type("\r1\r1995\r3\r1\r2000\r", milliseconds(5));
  s.WaitFor([&] { return s.Row(18).find("<R>estart") != std::string::npos; });
  std::this_thread::sleep_for(milliseconds(600));  // let the beeps play out
  const Idle menu = MeasureIdle(s, milliseconds(3000));
  s.Send("d");
  s.WaitExit();

  std::printf("%-46s %12s\n", "program (kelvoran, in a pseudo-terminal)", "figure");
  std::printf("%-46s %9.1f ms\n", "start to a complete title screen", start_ms);
  std::printf("%-46s %9.3f %%\n", "CPU of one core, idle on the title screen", title.cpu_percent);
  std::printf("%-46s %9.3f %%\n", "CPU of one core, idle at the menu", menu.cpu_percent);
  std::printf("%-46s %9.1f B/s\n", "bytes written per second, title screen", title.bytes_per_second);
  std::printf("%-46s %9.1f ms\n", "clock text lag, median", lags[lags.size() / 2]);
  std::printf("%-46s %9.1f ms\n", "clock text lag, max", lags.back());
  std::printf("%-46s %9d\n", "seconds skipped in 10 changes", skipped);
  std::printf("%-46s %9.2f ms\n", "space bar to the calculator screen", key_ms);
  std::printf("%-46s %9.2f ms\n", "a typed digit to its echo", echo_ms);

  if (access("/usr/bin/tty-clock", X_OK) == 0) {
    PtySession clock("/usr/bin/tty-clock", 25, 80, {{"TERM", "xterm-256color"}}, false, {"-s"});
    clock.WaitFor([&] { return clock.BytesRead() > 0; });
    const Idle yardstick = MeasureIdle(clock, milliseconds(5000));
    std::printf("%-46s %9.3f %%\n", "yardstick: tty-clock -s, CPU of one core", yardstick.cpu_percent);
    std::printf("%-46s %9.1f B/s\n", "yardstick: tty-clock -s, bytes per second", yardstick.bytes_per_second);
    clock.Send("q");
    clock.WaitExit(milliseconds(3000));
  } else {
    std::printf("(tty-clock is not installed: no yardstick figures)\n");
  }
  std::filesystem::remove_all(home);
}
