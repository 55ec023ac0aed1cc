// The built program in a pseudo-terminal, as a user meets it.
#include <gtest/gtest.h>
#include <termios.h>

#include <random>
#include <regex>
#include <thread>

#include "support/proc_stat.h"
#include "support/build_kind.h"
#include "support/program_environment.h"
#include "support/program_start.h"
#include "support/program_steps.h"

namespace kelvoran {
namespace {

using support::PtySession;

using support::ExpectCleanExit;
using support::kTitlePrompt;
using support::ToMenu;

// After a break at the menu, which acts at the next key: a key that overtakes the break on a
// busy machine is taken as a key at the menu, so one is typed on each look until the end. Once
// the terminal echoes again the program has given it back and reads no more keys: a key typed
// then would be echoed by the terminal itself, and a slow end (the sanitizers) would scroll the
// screen under test away with them.
void TypeUntilItEnds(PtySession& s, std::string_view key) {
  s.WaitFor([&] {
    if (s.ExitedNow()) return true;
    termios now{};
    if (tcgetattr(s.MasterFd(), &now) == 0 && (now.c_lflag & ECHO) != 0) return true;
    s.Type(key);
    return false;
  });
}

class E2E : public ::testing::Test {};

TEST_F(E2E, TitleScreenThenX) {
  auto s = support::StartProgram();
  EXPECT_NE(s->Row(5).find("╔════"), std::string::npos);
  EXPECT_NE(s->Row(15).find("KELVORAN"), std::string::npos);
  EXPECT_TRUE(s->Term().At(15, 29).blink);
  EXPECT_FALSE(s->Term().At(15, 18).blink);
  // The clock lines: the date as MM-DD-YYYY from column 34, the time as HH:MM:SS from 35.
  EXPECT_TRUE(std::regex_match(s->Row(18).substr(33, 10), std::regex(R"(\d\d-\d\d-\d{4})"))) << s->Row(18);
  EXPECT_TRUE(std::regex_match(s->Row(19).substr(34, 8), std::regex(R"(\d\d:\d\d:\d\d)"))) << s->Row(19);
  EXPECT_FALSE(s->Term().CursorVisible());
  s->Type("x");
  ExpectCleanExit(*s);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(s->Row(r), std::string(80, ' ')) << r;
}

TEST_F(E2E, WholeCalculationRestartAndD) {
  auto s = support::StartProgram();
  ASSERT_NO_FATAL_FAILURE(ToMenu(*s));
  EXPECT_NE(s->Row(2).find(" 1 / 1 / 1995   (SUNDAY)"), std::string::npos);
  EXPECT_NE(s->Row(9).find(" 3 / 1 / 2000   (WEDNESDAY)"), std::string::npos);
  EXPECT_NE(s->Row(15).find("KELVORAN:    1886"), std::string::npos);
  s->Type("r");
  ASSERT_TRUE(s->WaitForText(21, kTitlePrompt));
  ASSERT_NO_FATAL_FAILURE(ToMenu(*s));
  s->Type("D");
  ExpectCleanExit(*s);
  const VTermColor bg = s->Term().At(10, 10).bg;
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&bg) && bg.indexed.idx == 19);  // left white on blue
}

TEST_F(E2E, OverflowingEntryShowsTheErrorLine) {
  auto s = support::StartProgram();
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  s->Type("1E39\r");
  ExpectCleanExit(*s);
  EXPECT_EQ(s->Row(14).substr(0, 25), "Error 6  at pgm-ctr: 781 ");
}

TEST_F(E2E, CtrlBackslashWhileTypingAndAtTheMenu) {
  {
    auto s = support::StartProgram();
    ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
    s->Type("12");
    ASSERT_TRUE(s->WaitForText(12, "MONTH? 12"));
    s->Type("\x1c");
    ExpectCleanExit(*s);
    EXPECT_EQ(s->Row(12).substr(0, 9), "MONTH? 12");
  }
  {
    auto s = support::StartProgram();
    ASSERT_NO_FATAL_FAILURE(ToMenu(*s));
    s->Type("\x1c");
    TypeUntilItEnds(*s, "z");  // at the menu the break acts at the next key
    ExpectCleanExit(*s);
    EXPECT_NE(s->Row(18).find("<R>estart"), std::string::npos);
  }
}

TEST_F(E2E, SignalsInEachWait) {
  enum Wait { kTitle, kTyping, kMenu };
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (Wait wait : {kTitle, kTyping, kMenu}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " in wait " + std::to_string(wait));
      auto s = support::StartProgram();
      if (wait == kTyping) {
        ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
        s->Type("4");
      } else if (wait == kMenu) {
        ASSERT_NO_FATAL_FAILURE(ToMenu(*s));
      }
      s->Signal(sig);
      if (sig == SIGINT && wait == kMenu) TypeUntilItEnds(*s, "q");  // the break waits for a key there
      ExpectCleanExit(*s);
    }
  }
}

TEST_F(E2E, SuspendAndContinueRepaintsEverything) {
  auto s = support::StartProgram(support::Launch().AsJob());
  s->Signal(SIGTSTP);
  ASSERT_TRUE(s->WaitFor([&] { return support::IsStopped(s->Pid()); }));
  EXPECT_TRUE(s->TermiosRestored());
  EXPECT_TRUE(s->WaitFor([&] { return s->Term().CursorVisible(); }));
  s->Term().Feed("\x1b[H\x1b[2J");  // the shell wrote over the screen meanwhile
  s->Signal(SIGCONT);
  ASSERT_TRUE(s->WaitForText(21, kTitlePrompt));
  EXPECT_NE(s->Row(15).find("KELVORAN"), std::string::npos);
  s->Type("x");
  ExpectCleanExit(*s);
}

TEST_F(E2E, ResizingAndALargerTerminal) {
  {
    auto s = support::StartProgram();
    s->Resize(20, 70);
    ASSERT_TRUE(s->WaitFor([&] { return s->Shows("80 x 22") && s->Shows("70 x 20"); }));
    s->Resize(25, 80);
    ASSERT_TRUE(s->WaitForText(21, kTitlePrompt));
    EXPECT_NE(s->Row(5).find("╔"), std::string::npos);
    s->Type("x");
    ExpectCleanExit(*s);
  }
  {
    auto s = support::StartProgram(support::Launch().Size(40, 120));
    EXPECT_EQ(s->Row(28).find(kTitlePrompt), 34u);  // centred: the screen starts at row 8, column 21
    s->Type(" ");
    ASSERT_TRUE(s->WaitForText(19, "MONTH? "));
    const VTermColor frame = s->Term().At(7, 19).bg, outside = s->Term().At(6, 19).bg;
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&frame) && frame.indexed.idx == 34);  // the green border
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&outside));
    s->Type("\x1c");
    ExpectCleanExit(*s);
    const VTermColor after = s->Term().At(7, 19).bg;  // the border is black again
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&after) && after.indexed.idx == 16);
  }
}

TEST_F(E2E, TerminalTypesAndLocales) {
  struct Case {
    PtySession::Env env;
    const char* corner;
  };
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, "╔"}, {{{"TERM", "xterm"}}, "╔"},
      {{{"TERM", "linux"}}, "╔"},         {{{"TERM", "screen-256color"}}, "╔"},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, "╔"},
      {{{"TERM", "xterm-kitty"}}, "╔"},   {{{"TERM", "no-such-terminal"}}, "╔"},
      {{{"LANG", "C"}, {"LC_ALL", "C"}}, "+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.begin()->second);
    auto s = support::StartProgram(support::Launch().Environment(support::QuietEnvironment(c.env)));
    EXPECT_EQ(s->Row(5).substr(17, std::string(c.corner).size()), c.corner);
    EXPECT_NE(s->Row(15).find("KELVORAN"), std::string::npos);
    s->Type("x");
    ExpectCleanExit(*s);
  }
}

TEST_F(E2E, RandomKeysNeverKillIt) {
  auto s = support::StartProgram();
  std::mt19937 rng(437);
  const std::string sequences[] = {"\x1b[A", "\x1b[1;5D", "\x1bOP", "\x1b[200~paste\x1b[201~", "\x1b", "\xc3\xa9"};
  for (int burst = 0; burst < 200; ++burst) {
    std::string bytes;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      if (rng() % 8 == 0) {
        bytes += sequences[rng() % std::size(sequences)];
        continue;
      }
      const char c = static_cast<char>(rng() % 256);
      // Everything but the keys that end it (x, d, Ctrl+\) and Ctrl+G: each one typed into a
      // line is a beep, and a queue of beeps takes its quarter second each to play out.
      if (c == 'x' || c == 'X' || c == 'd' || c == 'D' || c == 0x1c || c == 0x07) continue;
      bytes += c;
    }
    bytes.erase(std::remove_if(bytes.begin(), bytes.end(), [](char c) { return c == 0x1c; }), bytes.end());
    s->Send(bytes);
    s->Pump(std::chrono::milliseconds(2));
    const auto status = s->WaitExit(std::chrono::milliseconds(0));
    ASSERT_FALSE(status.has_value()) << "it ended with status " << *status << " after burst " << burst;
  }
  s->Type("\x1c");
  TypeUntilItEnds(*s, "q");
  ExpectCleanExit(*s);
}

// Keys as typed whatever arrives with them: a paste, Esc and a digit in one write, Esc and
// "[" that begin no sequence, overlong UTF-8; bracketed paste on while it runs, off after.
TEST_F(E2E, EscPasteAndBrokenBytesReadAsTyped) {
  auto s = support::StartProgram();
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  s->Send("\x1b[200~123\x1b" "45\r\x1b[201~");  // Esc empties the line: the month is 45
  ASSERT_TRUE(s->WaitForText(13, "DAY  ? "));
  EXPECT_EQ(s->Row(12), "MONTH? 45" + std::string(71, ' '));
  s->Send("\x1b" "4\xc1\xb8\xc0\xa0\xe0\x81\xb8\r");  // no x and no space after the 4
  ASSERT_TRUE(s->WaitForText(14, "YEAR ? "));
  EXPECT_EQ(s->Row(13), "DAY  ? 4" + std::string(72, ' '));
  s->Send("\x1b[45\r");
  ASSERT_TRUE(s->WaitForText(8, "2ND DATE"));
  EXPECT_NE(s->Row(2).find(" 45 / 4 / 0 "), std::string::npos) << s->Row(2);  // "[45" reads as 0
  s->Type("\x1c");
  ExpectCleanExit(*s);
  const std::string& out = s->Output();
  const std::size_t on = out.rfind("\x1b[?2004h");
  ASSERT_NE(on, std::string::npos);
  EXPECT_NE(out.find("\x1b[?2004l", on), std::string::npos);
}

// Both dates pasted at the first prompt with LF line ends, as kitty and tmux paste them: one
// Enter per line, so each number lands at its own prompt.
TEST_F(E2E, APasteWithLfLineEndsFillsEachPrompt) {
  auto s = support::StartProgram();
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  s->Send("\x1b[200~7\n4\n1776\n1\n1\n2000\n\x1b[201~");
  ASSERT_TRUE(s->WaitForText(18, "<R>estart  <D>os Prompt"));
  EXPECT_NE(s->Row(2).find(" 7 / 4 / 1776   (THURSDAY)"), std::string::npos) << s->Row(2);
  EXPECT_NE(s->Row(9).find(" 1 / 1 / 2000   (SATURDAY)"), std::string::npos) << s->Row(9);
  EXPECT_NE(s->Row(15).find(" 81629 "), std::string::npos) << s->Row(15);
  s->Type("d");
  ExpectCleanExit(*s);
}

// The program's answers outside a terminal: --help and --version, and the refusal to run.
std::pair<int, std::string> RunPlain(const std::string& args, const char* stream = "2>&1") {
  const std::string command = std::string(KELVORAN_BINARY) + " " + args + " </dev/null " + stream;
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = pclose(p);
  return {WEXITSTATUS(status), out};
}

TEST(CommandLine, HelpVersionAndTheRefusalWithoutATerminal) {
  const std::pair<const char*, const char*> answers[] = {
      {"--help", "Usage: kelvoran"}, {"-h", "Usage: kelvoran"}, {"--version", "kelvoran 1."}, {"-V", "kelvoran 1."}};
  for (const auto& [option, start] : answers) {
    const auto [status, out] = RunPlain(option, "2>/dev/null");
    EXPECT_EQ(status, 0) << option;
    EXPECT_EQ(out.rfind(start, 0), 0u) << option << ": " << out;
    // Output that cannot be written is an error, said on standard error.
    const auto [full_status, error] = RunPlain(option, "2>&1 >/dev/full");
    EXPECT_EQ(full_status, 1) << option;
    EXPECT_EQ(error, "kelvoran: write error: No space left on device\n") << option;
  }
  const auto [status, refusal] = RunPlain("", "2>&1 >/dev/null");
  EXPECT_EQ(status, 1);
  EXPECT_NE(refusal.find("needs a terminal"), std::string::npos) << refusal;
}

// The address sanitizer reserves terabytes of address space: a memory limit stops it first.
// Under qemu-user (the arm64 build's tests) a limit the shell sets binds the emulator, which
// needs far more address space and descriptors than the program: it would measure qemu.
using support::kUnderAddressSanitizer;
using support::kUnderEmulator;

// The program under a resource limit the shell sets first, with no descriptor of ours open
// beyond the terminal's three (a limit on descriptors counts from there).
std::unique_ptr<PtySession> StartLimited(const std::string& limit) {
  return support::LaunchProgram(support::Launch().ShellFirst("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; " + limit));
}

TEST_F(E2E, ResourcesThatRunOutEndWithStatus1AndTheTerminalAsFound) {
  if (kUnderEmulator) GTEST_SKIP() << "a resource limit binds the emulator, not the program";
  struct Case {
    const char* limit;
    const char* message;
    bool needs_plain_memory;
  };
  const Case cases[] = {
      // No room for the wake pipe: refused before anything is drawn, never a hang at the end;
      // the words say what ran out, not that a terminal is missing.
      {"ulimit -n 4", "kelvoran: a system resource ran out (cannot make the wake pipe: Too many open files)", false},
      // No room for a thread's stack: told so, never an abort.
      {"ulimit -v 20000", "kelvoran: a system resource ran out", true},
      {"ulimit -v 10000", "kelvoran: a system resource ran out", true},
  };
  for (const Case& c : cases) {
    if (c.needs_plain_memory && kUnderAddressSanitizer) continue;
    auto s = StartLimited(c.limit);
    const auto status = s->WaitExit();
    ASSERT_TRUE(status.has_value()) << c.limit << ": still running";
    EXPECT_EQ(*status, 1) << c.limit;
    EXPECT_NE(s->Output().find(c.message), std::string::npos) << c.limit << ": " << s->Output();
    EXPECT_TRUE(s->TermiosRestored()) << c.limit;
    EXPECT_TRUE(s->Term().CursorVisible()) << c.limit;
  }
}

TEST_F(E2E, AHugePasteIsBoundedByTheTypeAheadBuffer) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "a memory limit stops the address sanitizer first";
  if (kUnderEmulator) GTEST_SKIP() << "a memory limit binds the emulator, not the program";
  auto s = StartLimited("ulimit -v 51200");
  ASSERT_TRUE(support::WaitForTitle(*s));
  s->Send(std::string(2 * 1024 * 1024, '1'));  // keys the title screen discards
  // A space that finds the buffer full is dropped like the rest: one is sent on each look
  // until the calculator answers.
  ASSERT_TRUE(s->WaitFor(
      [&] {
        if (s->Row(12).find("MONTH? ") != std::string::npos) return true;
        s->Send(" ");
        return false;
      },
      std::chrono::milliseconds(60000)));
  s->Type("\x1c");  // Ctrl+\: the break
  ExpectCleanExit(*s);
}

TEST_F(E2E, OtherArgumentsAreIgnored) {
  auto s = support::StartProgram(support::Launch().Arguments({"--frobnicate", "12"}));
  s->Type("x");
  ExpectCleanExit(*s);
}

}  // namespace
}  // namespace kelvoran
