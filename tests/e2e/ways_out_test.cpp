// Every way out of the built program, whatever holds it up: a paste that goes on (written as
// fast as the terminal takes it, as an emulator writes one), a terminal that reads none of the
// output, beeps queued. A break drains a paste to its end so that none of it reaches the
// shell; a stop from outside is heard at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <string>
#include <thread>

#include "support/build_kind.h"
#include "support/program_environment.h"
#include "support/program_start.h"
#include "support/program_steps.h"

namespace kelvoran {
namespace {

using support::PtySession;
using namespace std::chrono_literals;

// The bound a stop from outside is heard within, end to end: 1 s as asked; the address
// sanitizer's exit and the emulator's pace get more.
constexpr auto kStopBound = support::kUnderEmulator ? 4000ms : support::kUnderAddressSanitizer ? 2000ms : 1000ms;

std::unique_ptr<PtySession> Start(bool job) { return support::StartProgram(support::Launch().AsJob(job)); }

// Writes to the terminal as fast as it takes the bytes: `start`, then `body` once, or again and
// again until the writer is dropped.
class PasteWriter {
 public:
  PasteWriter(int fd, std::string start, std::string body, bool endless)
      : fd_(fd), start_(std::move(start)), body_(std::move(body)), endless_(endless), thread_([this] { Run(); }) {}
  ~PasteWriter() {
    stop_ = true;
    thread_.join();
  }
  std::size_t Written() const { return written_.load(); }
  bool Done() const { return done_.load(); }

 private:
  void Run() {
    bool wrote = Write(start_);
    do {
      wrote = wrote && Write(body_);
    } while (wrote && endless_);
    done_ = true;
  }
  bool Write(std::string_view rest) {
    while (!rest.empty()) {
      if (stop_) return false;
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return false;  // the program's end closed the terminal
      rest.remove_prefix(static_cast<std::size_t>(n));
      written_ += static_cast<std::size_t>(n);
    }
    return true;
  }

  const int fd_;
  const std::string start_, body_;
  const bool endless_;
  std::atomic<bool> stop_{false}, done_{false};
  std::atomic<std::size_t> written_{0};
  std::thread thread_;
};

std::string ShellLines(std::size_t bytes) {
  std::string lines;
  lines.reserve(bytes + 32);
  while (lines.size() < bytes) lines += "echo LEAKED-TO-SHELL\r";
  return lines;
}

TEST(WaysOut, ABreakInALongPasteDrainsItAllSoNoneReachesTheShell) {
  const std::string lines = ShellLines(support::kUnderEmulator ? 8'000'000 : 40'000'000);
  auto s = Start(true);
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  // Ctrl+\ 100 bytes in: the driver's quit key, the break, while the paste goes on.
  PasteWriter writer(s->MasterFd(), "\x1b[200~" + lines.substr(0, 100) + "\x1c", lines.substr(100) + "\x1b[201~",
                     false);
  const auto status = s->WaitExit(120s);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(s->TermiosRestored());
  EXPECT_TRUE(writer.Done());
  EXPECT_EQ(writer.Written(), lines.size() + 13);  // the whole paste went in before the end
  EXPECT_EQ(s->Leftover(), "");
}

TEST(WaysOut, SigtermDuringAPasteEndsAtOnce) {
  auto s = Start(false);
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  PasteWriter writer(s->MasterFd(), "\x1b[200~", ShellLines(1'000'000), true);
  // Far more than the terminal buffers: the program is reading the paste.
  ASSERT_TRUE(s->WaitFor([&] { return writer.Written() > 4'000'000; }, 60s));
  s->Signal(SIGTERM);
  const auto status = s->WaitExit(kStopBound);
  ASSERT_TRUE(status.has_value()) << "not ended within the bound";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(s->TermiosRestored());
}

// Fills the terminal's output, which nothing reads from now on, with blanks written at the
// program's end until it takes no more (not even after a while): whatever the program writes
// next cannot go out. False when it would not fill.
bool FillOutput(PtySession& s) {
  const int fd = open(ptsname(s.MasterFd()), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string blanks(4096, ' ');
  bool full = false;
  for (std::size_t written = 0; !full && written < (64u << 20);) {
    const ssize_t n = write(fd, blanks.data(), blanks.size());
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      full = poll(&p, 1, 200) == 0;
    } else {
      break;
    }
  }
  close(fd);
  return full;
}

TEST(WaysOut, ATerminalThatReadsNoOutputHoldsUpNoStop) {
  for (const int sig : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    auto s = Start(false);
    ASSERT_TRUE(FillOutput(*s));
    s->Resize(26, 81);  // the whole screen drawn again: the write cannot go on
    s->Signal(sig);
    // The title screen hears a break when it next writes its clock, up to a second later (and
    // then takes its steps to the end at an emulator's pace); a stop from outside at once.
    const auto bound = sig == SIGQUIT ? kStopBound + (support::kUnderEmulator ? 5000ms : 1000ms) : kStopBound;
    ASSERT_TRUE(s->EndsUnread(bound)) << "not ended within the bound";
    EXPECT_EQ(s->ExitedNow(), 0);
    EXPECT_TRUE(s->TermiosRestored());
  }
}

TEST(WaysOut, AStopFromOutsideCutsTheQueuedBeeps) {
  enum class Way { kSigterm, kHangup, kSigtermWhileDWaits };
  for (const Way way : {Way::kSigterm, Way::kHangup, Way::kSigtermWhileDWaits}) {
    SCOPED_TRACE(way == Way::kSigterm ? "SIGTERM" : way == Way::kHangup ? "the terminal closed" : "SIGTERM after D");
    auto s = Start(false);
    ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
    // 20 Ctrl+G typed into a number: each echo beeps, 5 s of beeps queued once what follows
    // them shows.
    const std::string beeps(20, '\x07');
    if (way == Way::kSigtermWhileDWaits) {
      s->Type("1\r1\r1995\r");
      ASSERT_TRUE(s->WaitForText(8, "2ND DATE"));
      s->Type("3\r1\r");
      s->Send(beeps + "2000\r");
      ASSERT_TRUE(s->WaitForText(18, "<R>estart  <D>os Prompt"));
      s->Send("d");  // D plays the queue out before it ends
      ASSERT_TRUE(s->WaitFor([&] { return s->UnreadInput() == 0; }));
    } else {
      s->Send(beeps + "1");
      ASSERT_TRUE(s->WaitForText(12, "MONTH? 1"));
    }
    if (way == Way::kHangup) {
      s->Hangup();
    } else {
      s->Signal(SIGTERM);
    }
    const auto status = s->WaitExit(kStopBound);
    ASSERT_TRUE(status.has_value()) << "not ended within the bound";
    EXPECT_EQ(*status, 0);
  }
}

// Too few descriptors, from the start's failure up to a run that works: every way it ends leaves
// the terminal's settings as they were and says why it ended. Under the sanitizers a limit in
// the middle makes the sanitizer end the program while the screen is up (it needs descriptors
// of its own to check memory): its report is shown, after the terminal is put back.
TEST(WaysOut, TooFewDescriptorsLeaveTheTerminalAsFoundAndSayWhy) {
  if (support::kUnderEmulator) GTEST_SKIP() << "a limit on descriptors binds the emulator, not the program";
  bool sanitizer_shown = false;
  for (int limit = 4; limit <= 12; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    const auto started =
        support::LaunchProgram(
            support::Launch().ShellFirst("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " + std::to_string(limit)));
    PtySession& s = *started;
    // Running: it is left with X at the title screen.
    s.WaitFor([&] { return s.ExitedNow().has_value() || s.Row(21).find(support::kTitlePrompt) != std::string::npos; });
    if (!s.ExitedNow()) s.Type("x");
    const auto status = s.WaitExit();
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_TRUE(s.TermiosRestored());
    if (*status == 0) continue;
    // What it says comes after bracketed paste is off again, where a shell would show it.
    const std::string& out = s.Output();
    const std::size_t restored = out.rfind("\x1b[?2004l");
    const std::size_t said = out.find_first_not_of("\r\n", restored == std::string::npos ? 0 : restored + 8);
    EXPECT_NE(said, std::string::npos) << "nothing said: " << out;
    if (out.find("runtime error", said) != std::string::npos || out.find("Sanitizer", said) != std::string::npos)
      sanitizer_shown = true;
  }
  if (support::kUnderAddressSanitizer) {
    EXPECT_TRUE(sanitizer_shown);
  }
}

}  // namespace
}  // namespace kelvoran
