// The beep as a desktop plays it: the built program in a pseudo-terminal, ALSA's default routed
// to a real PulseAudio server, or PipeWire's PulseAudio service, started here, the server's sink
// recorded; and devices that never open, which must not keep the program from ending.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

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

// Busy loops on every core but one, for as long as it lives.
class BusyCores {
 public:
  explicit BusyCores(bool on) {
    const unsigned n = on ? std::max(1u, std::thread::hardware_concurrency()) - 1 : 0;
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

using Server = PulseServer::Kind;

// The sink idle but for the recorder while the program plays (a desktop where it alone makes
// sound), or with another stream playing beside it.
enum class Sink { Idle, WithStream };

class PulseE2E : public ::testing::TestWithParam<std::tuple<Server, Sink, bool>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready()) << "the sound server did not start (" << server_.Why() << ")";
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
    s.Type("1\r1\r1995\r");
    ASSERT_TRUE(s.WaitForText(8, "2ND DATE"));
    s.Type("3\r1\r2000");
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

// One calculation, its two beeps half a second apart, and D at once at the menu: the program
// ends only after the second tone has been heard whole.
TEST_P(PulseE2E, TwoBeepsHalfASecondApartAreTwoWholeTones) {
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(TypeTwoDates(*s));
  s->Type("\r");
  ASSERT_TRUE(s->WaitForText(18, "<R>estart  <D>os Prompt"));
  s->Type("D", std::chrono::milliseconds(0));
  ExpectCleanExit(*s);
  const auto heard = Heard(2);
  ASSERT_EQ(heard.size(), 2u) << Describe(heard);
  for (const Stretch& beep : heard) ExpectBeep(beep, kBeepMs);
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

INSTANTIATE_TEST_SUITE_P(Servers, PulseE2E,
                         ::testing::Combine(::testing::Values(Server::PulseAudio, Server::PipeWire),
                                            ::testing::Values(Sink::Idle, Sink::WithStream),
                                            ::testing::Values(false, true)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Server::PulseAudio ? "PulseAudio" : "PipeWire") +
                                  (std::get<1>(info.param) == Sink::Idle ? "SinkIdle" : "WithStream") +
                                  (std::get<2>(info.param) ? "BusyCores" : "");
                         });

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
