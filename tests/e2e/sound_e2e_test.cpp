// The beep as a desktop plays it: the built program in a pseudo-terminal, ALSA's default routed
// to a real PulseAudio server, PipeWire's PulseAudio service or PipeWire's own ALSA plugin,
// started here, the server's sink recorded; servers that stop answering and devices that never
// open, which must not keep the program from ending.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "support/build_kind.h"
#include "support/proc_stat.h"
#include "support/program_environment.h"
#include "support/program_start.h"
#include "support/program_steps.h"
#include "support/pulse_server.h"

namespace kelvoran {
namespace {

using support::PtySession;
using support::PulseServer;
using support::Stretch;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using support::kTitlePrompt;
constexpr double kBeepMs = 11864 / 48.0;  // 247.2 ms
constexpr double kBeepHz = 1193182.0 / 1492;

using support::ExpectCleanExit;
using namespace std::chrono_literals;

// How much later than the end of the last tone the program may end after D. The recorder's
// own latency (10 ms) counts in the program's favour; the margin is for a loaded machine.
constexpr auto kEndAfterTone = 150ms;
constexpr auto kEndAfterToneMargin = 150ms;

// The sound server's environment names the HOME, whose ALSA configuration routes to it.
std::unique_ptr<PtySession> StartProgram(const PtySession::Env& server) {
  return support::StartProgram(support::Launch().Environment(support::ProgramEnvironment(server.at("HOME"), server)));
}

std::string Describe(const std::vector<Stretch>& stretches) {
  std::string out;
  for (const Stretch& s : stretches) out += "at " + std::to_string(s.begin / 48.0) + ": " + std::to_string(s.Ms()) + " ms at " + std::to_string(s.hz) + " Hz; ";
  return out;
}

// Lets `gap` pass while the program runs (its output read meanwhile): the rhythm of a person
// typing, which spaces the beeps.
void Pause(PtySession& s, std::chrono::milliseconds gap) {
  const auto until = Clock::now() + gap;
  while (Clock::now() < until) s.Pump(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
}

// Busy loops on every core but one that the test may run on, for as long as it lives. The
// cores are those of the test's affinity, not the machine's: pinned to two of many, one loop per
// core of the machine would starve the two far beyond a busy machine.
class BusyCores {
 public:
  explicit BusyCores(bool on) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus)
                                                                    : static_cast<int>(std::thread::hardware_concurrency());
    const unsigned n = on ? static_cast<unsigned>(std::max(1, usable)) - 1 : 0;
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// While it lives: when the recording reached each length, and when the program ended, looked
// at every millisecond.
class EndWatch {
 public:
  EndWatch(const PulseServer& server, pid_t program) : pidfd_(static_cast<int>(syscall(SYS_pidfd_open, program, 0))) {
    thread_ = std::thread([this, &server] {
      bool ended = false;
      while (!stop_) {
        // Once it has ended its descriptor stays ready: from then on only the clock paces this.
        pollfd p{ended ? -1 : pidfd_, POLLIN, 0};
        const bool now_ended = poll(&p, 1, 1) > 0 && !ended;
        std::lock_guard lock(mutex_);
        if (now_ended) {
          ended = true;
          ended_at_ = Clock::now();
        }
        grown_.push_back({Clock::now(), server.RecordedFrames()});
      }
    });
  }
  ~EndWatch() {
    stop_ = true;
    thread_.join();
    if (pidfd_ >= 0) close(pidfd_);
  }
  // How long after the recording reached `frame` the program ended (none if either is unseen).
  std::optional<double> EndedAfter(std::size_t frame) {
    std::lock_guard lock(mutex_);
    if (!ended_at_) return std::nullopt;
    for (const auto& [at, frames] : grown_)
      if (frames >= frame) return std::chrono::duration<double, std::milli>(*ended_at_ - at).count();
    return std::nullopt;
  }

 private:
  int pidfd_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::optional<Clock::time_point> ended_at_;
  std::vector<std::pair<Clock::time_point, std::size_t>> grown_;
  std::thread thread_;
};

using Server = PulseServer::Kind;

// The sink idle but for the recorder while the program plays (a desktop where it alone makes
// sound), or with another stream playing beside it.
enum class Sink { Idle, WithStream };

// A table's cases; under the address sanitizer its first alone: that build is run for what it
// checks of memory, and its slower pace says less of timing than the debug build's run.
std::vector<std::chrono::milliseconds> Cases(std::vector<std::chrono::milliseconds> all) {
  if (support::kUnderAddressSanitizer) all.resize(1);
  return all;
}

// The chain, the sink and the cores, as a test's name gives them.
std::string ChainName(const ::testing::TestParamInfo<std::tuple<Server, Sink, bool>>& info) {
  return std::string(PulseServer::Name(std::get<0>(info.param))) +
         (std::get<1>(info.param) == Sink::Idle ? "SinkIdle" : "WithStream") + (std::get<2>(info.param) ? "BusyCores" : "");
}

class PulseE2E : public ::testing::TestWithParam<std::tuple<Server, Sink, bool>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready()) << "the sound server did not start (" << server_.Why() << ")";
    if (Busy() && !server_.RunsRealTime())
      GTEST_SKIP() << "the sound server cannot run at real-time priority here, as a desktop runs it: "
                      "busy cores would starve the server itself";
    ASSERT_TRUE(server_.StartRecording(std::get<1>(GetParam()) == Sink::WithStream))
        << "nothing recorded from the sink's monitor";
    // The chain's own figure for a whole beep, played by aplay just before the program: a sink
    // that wakes from idle for a tone cuts a little of its start for aplay too.
    const auto reference = server_.PlayWithAplay(11864);
    ASSERT_TRUE(reference.has_value()) << "aplay's tone was not recorded";
    aplay_ms_ = reference->Ms();
    ASSERT_LE(aplay_ms_, kBeepMs + 1);
  }
  std::unique_ptr<PtySession> Start() { return StartProgram(server_.Environment()); }
  // One calculation up to the last Enter of the second date, half a second after the first
  // date's beep: the Enter that sounds the second beep is the caller's.
  void TypeTwoDates(PtySession& s) {
    ASSERT_NO_FATAL_FAILURE(support::ToEntry(s));
    s.Send("1\r1\r1995\r");
    ASSERT_TRUE(s.WaitForText(8, "2ND DATE"));
    s.Send("3\r1\r2000");
    Pause(s, std::chrono::milliseconds(500));
  }
  // Waits until the recording holds `count` stretches and then a little silence after them.
  std::vector<Stretch> Heard(std::size_t count) {
    std::vector<Stretch> s;
    PulseServer::WaitUntil([&] {
      s = server_.Measured();
      return s.size() >= count && server_.Recording().size() > s.back().begin + s.back().frames + 4800;
    }, std::chrono::milliseconds(5000));
    return server_.Measured();
  }
  // A beep as recorded: whole (within 1 ms) and at the beep's pitch, and its end whole: the last
  // half-wave of the square wave as long, and of the same sign, as the program makes it. A
  // PulseAudio server cuts the start of a tone from silence by a different amount each time,
  // aplay's as much as the program's, with the sink idle or not (so that aplay's tone just
  // before says nothing of the next one's), and so does any chain where it cut aplay's: there
  // the start may lose up to 12 ms.
  void ExpectBeep(const Stretch& s, double ms) {
    EXPECT_LE(s.Ms(), ms + 1);
    EXPECT_NEAR(s.hz, kBeepHz, 4.0);
    const bool cuts_starts = std::get<0>(GetParam()) == Server::PulseAudio || aplay_ms_ < kBeepMs - 1;
    EXPECT_GE(s.Ms(), ms - (cuts_starts ? 12 : 1));
    const auto rec = server_.Recording();
    const std::size_t end = s.begin + s.frames;
    long last = 0;
    for (std::size_t k = end; k-- > s.begin && (rec[k] > 0) == (rec[end - 1] > 0);) last += rec[k] > 0 ? 1 : -1;
    EXPECT_NEAR(last, LastHalfWave(static_cast<std::size_t>(std::lround(ms * 48))), 2) << "the tone's end was cut";
  }
  // The signed length of the last half-wave of `frames` of the beep's square wave from its start.
  static long LastHalfWave(std::size_t frames) {
    double phase = 0;
    long last = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const bool high = phase < 0.5;
      last = (last > 0) == high && last != 0 ? last + (high ? 1 : -1) : (high ? 1 : -1);
      phase += kBeepHz / 48000;
      if (phase >= 1) phase -= 1;
    }
    return last;
  }

  static bool Busy() { return std::get<2>(GetParam()); }

  PulseServer server_{std::get<0>(GetParam())};
  BusyCores busy_{Busy()};
  double aplay_ms_ = 0;
};

// One calculation, its two beeps half a second apart, and D at the menu at once or a little
// later, while the second tone sounds, each twice over and once more with busy cores (a tone
// lost one time in four shows in the 18 runs of a chain): the program ends only after the
// second tone has been heard whole, and soon after its end.
TEST_P(PulseE2E, DAtTheMenuEndsSoonAfterBothTonesWhole) {
  std::vector<std::chrono::milliseconds> cases = {0ms, 60ms, 150ms};
  if (!Busy()) cases.insert(cases.end(), {0ms, 60ms, 150ms});  // with busy cores, once
  for (const auto after_menu : Cases(cases)) {
    SCOPED_TRACE("D " + std::to_string(after_menu.count()) + " ms after the menu");
    const std::size_t before = server_.Measured().size();
    auto s = Start();
    ASSERT_NO_FATAL_FAILURE(TypeTwoDates(*s));
    s->Type("\r");
    ASSERT_TRUE(s->WaitForText(18, "<R>estart  <D>os Prompt"));
    Pause(*s, after_menu);
    EndWatch watch(server_, s->Pid());
    s->Type("D", 0ms);
    ExpectCleanExit(*s);
    const auto heard = Heard(before + 2);
    ASSERT_EQ(heard.size(), before + 2) << Describe(heard);
    for (std::size_t i = before; i < heard.size(); ++i) ExpectBeep(heard[i], kBeepMs);
    const auto ended_after = watch.EndedAfter(heard.back().begin + heard.back().frames);
    ASSERT_TRUE(ended_after.has_value());
    RecordProperty("ended_after_tone_ms_" + std::to_string(after_menu.count()) + "_" + std::to_string(before),
                   std::to_string(*ended_after));
    EXPECT_LE(*ended_after, (std::chrono::duration<double, std::milli>(kEndAfterTone + kEndAfterToneMargin).count()))
        << "ended long after the last tone";
  }
}

// The second date entered soon after the first (its keys at once, 0 to 200 ms after the first
// date's result shows), so that its beep comes before the first tone has been heard to its
// end: the speaker stays on, one tone of twice the length.
class ContinuedToneE2E : public PulseE2E {};  // without busy cores: they are for the tones' wholeness

TEST_P(ContinuedToneE2E, ABeepBeforeTheLastToneEndsContinuesIt) {
  for (const auto after_first : Cases({0ms, 100ms, 200ms})) {
    SCOPED_TRACE("the second date " + std::to_string(after_first.count()) + " ms after the first");
    const std::size_t before = server_.Measured().size();
    auto s = Start();
    ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
    s->Send("1\r1\r1995\r");
    ASSERT_TRUE(s->WaitForText(8, "2ND DATE"));
    Pause(*s, after_first);
    s->Send("3\r1\r2000\r");
    ASSERT_TRUE(s->WaitForText(18, "<R>estart  <D>os Prompt"));
    s->Type("D", 0ms);
    ExpectCleanExit(*s);
    const auto heard = Heard(before + 1);
    ASSERT_EQ(heard.size(), before + 1) << Describe(heard);
    ExpectBeep(heard.back(), 2 * kBeepMs);
  }
}

// Two beeps in a row (Ctrl+G typed twice into a number) are one unbroken tone.
TEST_P(PulseE2E, TwoBeepsInARowAreOneTone) {
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  s->Send("\a\a1");  // a break discards keys not yet read: wait until these have been
  ASSERT_TRUE(s->WaitForText(12, "MONTH? 1"));
  s->Type("\x1c");
  ExpectCleanExit(*s);
  const auto heard = Heard(1);
  ASSERT_EQ(heard.size(), 1u) << Describe(heard);
  ExpectBeep(heard[0], 2 * kBeepMs);
}

// A restart while the second beep sounds cuts it within 50 ms.
TEST_P(PulseE2E, ARestartCutsTheBeep) {
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(TypeTwoDates(*s));
  const auto enter = Clock::now();  // the beep comes after this, its sound later still
  s->Type("\r", std::chrono::milliseconds(0));
  ASSERT_TRUE(s->WaitForText(18, "<R>estart  <D>os Prompt"));
  Pause(*s, std::chrono::milliseconds(80));  // into the tone
  const double before_restart = std::chrono::duration<double, std::milli>(Clock::now() - enter).count();
  s->Type("r", std::chrono::milliseconds(0));
  ASSERT_TRUE(s->WaitForText(21, kTitlePrompt));
  s->Type("x");
  ExpectCleanExit(*s);
  const auto heard = Heard(2);
  ASSERT_EQ(heard.size(), 2u) << Describe(heard);
  ExpectBeep(heard[0], kBeepMs);
  ASSERT_LT(before_restart + 50, kBeepMs) << "the restart came too late to tell a cut";
  EXPECT_LT(heard[1].Ms(), before_restart + 50) << Describe(heard);
  EXPECT_GT(heard[1].Ms(), 0);
}

// Busy cores in the debug build only: the address sanitizer's build, run for what it checks of
// memory, at its slower pace on starved cores now and then loses the last samples of a tone's
// end, which the debug build on the same busy cores keeps whole.
std::vector<bool> BusyOrNot() {
  if (support::kUnderAddressSanitizer) return {false};
  return {false, true};
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseE2E,
                         ::testing::Combine(::testing::Values(Server::PulseAudio, Server::PipeWire, Server::PipeWireAlsa),
                                            ::testing::Values(Sink::Idle, Sink::WithStream), ::testing::ValuesIn(BusyOrNot())),
                         ChainName);

INSTANTIATE_TEST_SUITE_P(Servers, ContinuedToneE2E,
                         ::testing::Combine(::testing::Values(Server::PulseAudio, Server::PipeWire, Server::PipeWireAlsa),
                                            ::testing::Values(Sink::Idle, Sink::WithStream), ::testing::Values(false)),
                         ChainName);

// What a server that stops answering, or a terminal that goes away, must not hold up: every
// way out ends within its bound. Without busy cores: the bounds are the point here.
class WaysOutE2E : public PulseE2E {};

// How long after its key a way out may take when the server has stopped answering with four
// beeps to play: their sound, the engine's margin for a device that takes nothing, the bound on
// the device thread's end, and room for a loaded machine.
constexpr auto kFrozenBound = 4 * 247ms + 250ms + 300ms + (support::kUnderAddressSanitizer ? 1500ms : 700ms);

// Three beeps queued behind the first date's (Ctrl+G typed into the next month), then the
// server stopped, or stopped before any of them: D, the break and an error stop (at the day)
// each end the program within the bound.
TEST_P(WaysOutE2E, AServerThatStopsAnsweringHoldsUpNoWayOut) {
  enum class Way { kDAtTheMenu, kBreak, kErrorStop, kBreakFrozenBeforeTheFirstBeep };
  for (const Way way : {Way::kDAtTheMenu, Way::kBreak, Way::kErrorStop, Way::kBreakFrozenBeforeTheFirstBeep}) {
    const char* name = way == Way::kDAtTheMenu ? "d" : way == Way::kBreak ? "break" : way == Way::kErrorStop ? "error_stop" : "break_frozen_first";
    SCOPED_TRACE(name);
    auto s = Start();
    ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
    if (way == Way::kBreakFrozenBeforeTheFirstBeep) server_.Freeze(true);
    s->Type("1\r1\r1995\r");  // the first beep
    ASSERT_TRUE(s->WaitForText(8, "2ND DATE"));
    s->Send("\a\a\a3\r");
    if (way == Way::kDAtTheMenu) {
      s->Send("1\r2000\r");
      ASSERT_TRUE(s->WaitForText(18, "<R>estart  <D>os Prompt"));
    } else {
      ASSERT_TRUE(s->WaitFor([&] { return s->UnreadInput() == 0; }));
    }
    if (way != Way::kBreakFrozenBeforeTheFirstBeep) server_.Freeze(true);  // during the first beep
    const auto key = Clock::now();
    s->Send(way == Way::kDAtTheMenu ? "D" : way == Way::kErrorStop ? "1E39\r" : "\x1c");
    const auto status = s->WaitExit(std::chrono::duration_cast<std::chrono::milliseconds>(kFrozenBound));
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - key).count();
    server_.Freeze(false);
    ASSERT_TRUE(status.has_value()) << "still running " << took << " ms after its key";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(s->TermiosRestored());
    RecordProperty(std::string("frozen_") + name + "_ms", std::to_string(took));
  }
}

// The terminal closed while 255 beeps wait, under a shell that survives the hang-up (so no
// SIGHUP comes): the program notices within a second and ends.
TEST_P(WaysOutE2E, TheTerminalClosedWhileBeepsWaitEndsTheProgram) {
  // The shell is the session leader and ignores the hang-up: the kernel's SIGHUP goes to it
  // alone, and the program learns of the hang-up only from the terminal.
  PtySession s("/bin/sh", 25, 80, support::ProgramEnvironment(server_.Environment().at("HOME"), server_.Environment()),
               false, {"-c", "trap '' HUP; " KELVORAN_BINARY "; exit $?"});
  ASSERT_TRUE(support::WaitForTitle(s)) << "no title screen";
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(s));
  s.Send(std::string(255, '\x07'));
  ASSERT_TRUE(s.WaitFor([&] { return s.UnreadInput() < 200; }));  // the program waits on a full queue
  const auto closed = Clock::now();
  s.Hangup();
  const auto status = s.WaitExit(support::kUnderAddressSanitizer ? 3000ms : 2000ms);
  const auto took = std::chrono::duration<double, std::milli>(Clock::now() - closed).count();
  ASSERT_TRUE(status.has_value()) << "still running " << took << " ms after the terminal closed";
  RecordProperty("closed_terminal_ms", std::to_string(took));
}

INSTANTIATE_TEST_SUITE_P(Servers, WaysOutE2E,
                         ::testing::Combine(::testing::Values(Server::PulseAudio, Server::PipeWire, Server::PipeWireAlsa),
                                            ::testing::Values(Sink::Idle, Sink::WithStream), ::testing::Values(false)),
                         ChainName);

bool HasChildren(pid_t pid) {
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "children");
    std::string children;
    if (in >> children) return true;
  }
  return false;
}

// Devices whose open never ends: an ALSA file device on a FIFO that nobody reads (the open
// blocks), and a configuration that includes an endless file (parsed for ever, memory growing).
// The program still answers keys and signals, leaves nothing running on after the bell takes
// over, ends within a second of being told, and restores the terminal.
TEST(StuckDevice, SignalsAndCtrlBackslashStillEndTheProgram) {
  const fs::path dir = fs::temp_directory_path() / ("kelvoran-stuck-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string fifo_device = "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"" +
                                  (dir / "fifo").string() + "\"\n format \"raw\"\n}\n";
  for (const std::string& asoundrc : {fifo_device, std::string("</dev/zero>\n")}) {
    std::ofstream(dir / ".asoundrc") << asoundrc;
    for (const char* how : {"SIGTERM", "Ctrl+\\"}) {
      SCOPED_TRACE(asoundrc + how);
      auto s = StartProgram({{"HOME", dir.string()}});
      ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
      s->Type("1\r1\r1995\r");  // the first beep
      ASSERT_TRUE(s->WaitForText(8, "2ND DATE"));
      s->Type("3");
      ASSERT_TRUE(s->WaitForText(10, "MONTH ? 3"));  // it still answers keys
      // The device given up on leaves nothing behind that spins.
      EXPECT_TRUE(s->WaitFor([&] { return !HasChildren(s->Pid()); }, std::chrono::milliseconds(3000)));
      const long before = support::ReadProcStat(s->Pid()).value().cpu_ticks;
      Pause(*s, std::chrono::milliseconds(500));
      EXPECT_LT(support::ReadProcStat(s->Pid()).value().cpu_ticks - before, sysconf(_SC_CLK_TCK) / 10) << "busy while idle at a prompt";
      if (std::string(how) == "SIGTERM") {
        s->Signal(SIGTERM);
      } else {
        s->Send("\x1c");
      }
      ExpectCleanExit(*s, std::chrono::milliseconds(1000));
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvoran
