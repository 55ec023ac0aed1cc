// The built program under the conventions of the terminals it meets: their sizes (22 to 24
// rows, too small), their types (one that cannot place the cursor), NO_COLOR, bracketed paste on every
// way out, and the signals a shell or a user sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/proc_stat.h"
#include "support/program_environment.h"
#include "support/program_start.h"
#include "support/program_steps.h"
#include "support/sgr.h"

namespace kelvoran {
namespace {

using support::PtySession;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

using support::ShowsTitle;
using support::ToMenu;

// The program started by a shell that runs `setup` first; core files are never written.
support::Launch Shell(int rows, int cols, const std::string& setup = "", PtySession::Env extra = {}) {
  return support::Launch().Size(rows, cols).Environment(support::QuietEnvironment(extra))
      .ShellFirst("ulimit -c 0" + (setup.empty() ? "" : "; " + setup));
}

std::unique_ptr<PtySession> Launch(int rows, int cols, const std::string& setup = "", PtySession::Env extra = {}) {
  return support::LaunchProgram(Shell(rows, cols, setup, extra));
}

std::unique_ptr<PtySession> Start(int rows = 25, int cols = 80, const std::string& setup = "",
                                  PtySession::Env extra = {}) {
  return support::StartProgram(Shell(rows, cols, setup, extra));
}

// Bracketed paste was switched on, and off again after the last time it was switched on.
bool PasteModeOff(const std::string& out) {
  const std::size_t on = out.rfind("\x1b[?2004h");
  return on != std::string::npos && out.find("\x1b[?2004l", on) != std::string::npos;
}

// The terminal as the program found it: its settings, the cursor visible, bracketed paste off.
void ExpectAsFound(PtySession& s) {
  EXPECT_TRUE(s.TermiosRestored());
  EXPECT_TRUE(s.Term().CursorVisible());
  EXPECT_TRUE(PasteModeOff(s.Output()));
}

// Rows 1 to `rows` of two terminals, cell by cell: glyph, colours and attributes.
void ExpectSameRows(PtySession& a, PtySession& b, std::initializer_list<int> skip = {}, int rows = 24) {
  for (int r = 1; r <= rows; ++r) {
    if (std::find(skip.begin(), skip.end(), r) != skip.end()) continue;
    for (int c = 1; c <= 80; ++c) {
      const auto x = a.Term().At(r, c), y = b.Term().At(r, c);
      ASSERT_TRUE(x.glyph == y.glyph && vterm_color_is_equal(&x.fg, &y.fg) && vterm_color_is_equal(&x.bg, &y.bg) &&
                  x.blink == y.blink && x.bold == y.bold)
          << "row " << r << " column " << c << ":\n" << a.Row(r) << "\n" << b.Row(r);
    }
  }
}

// 24 rows, and 23 or 22 under tmux's or screen's status line in an 80 x 24 window.
class FewerRows : public ::testing::TestWithParam<int> {};

TEST_P(FewerRows, EveryScreenLooksAsItsTopRowsAt80x25) {
  const int rows = GetParam();
  auto full = Start(25, 80);
  auto short_one = Start(rows, 80);
  // Each step asserts: both are run within ASSERT_NO_FATAL_FAILURE.
  auto both = [&](auto step) {
    step(*full);
    if (!::testing::Test::HasFatalFailure()) step(*short_one);
  };
  ExpectSameRows(*full, *short_one, {18, 19}, rows);  // the clock lines tick on their own
  ASSERT_NO_FATAL_FAILURE(both([](PtySession& s) {
    ASSERT_NO_FATAL_FAILURE(support::ToEntry(s));
    s.Type("12");
    ASSERT_TRUE(s.WaitForText(12, "MONTH? 12"));
  }));
  ExpectSameRows(*full, *short_one, {}, rows);
  ASSERT_NO_FATAL_FAILURE(both([](PtySession& s) {
    s.Type("\r1\r1995\r");
    ASSERT_TRUE(s.WaitForText(8, "2ND DATE"));
    s.Type("3\r1\r2000\r");
    ASSERT_TRUE(s.WaitForText(18, "<R>estart  <D>os Prompt"));
  }));
  ExpectSameRows(*full, *short_one, {}, rows);
  EXPECT_NE(short_one->Row(15).find("KELVORAN:    1552"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(both([](PtySession& s) {
    s.Type("r");
    ASSERT_TRUE(support::WaitForTitle(s));
  }));
  ExpectSameRows(*full, *short_one, {18, 19}, rows);
  EXPECT_FALSE(short_one->Shows("needs a terminal"));
  both([](PtySession& s) {
    s.Type("x");
    EXPECT_EQ(s.WaitExit(), 0);
    ExpectAsFound(s);
  });
}

// Writing below the view's foot (Ctrl+J, kitty's form, starts a new row at a prompt) takes the
// view down to the cursor's row, as the rows below the foot of a 25-row terminal; the next
// screen, drawn from the top, brings it back.
TEST_P(FewerRows, TheViewFollowsWritingBelowItsFoot) {
  const int rows = GetParam();
  auto full = Start(25, 80);
  auto short_one = Start(rows, 80);
  const std::string ctrl_j = "\x1b[106;5u";
  std::string down;
  for (int i = 0; i < 12; ++i) down += ctrl_j;
  for (PtySession* s : {full.get(), short_one.get()}) {
    ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
    s->Send(down);  // each sequence in one piece, as a terminal sends it
    s->Type("7");
  }
  // 12 rows down from the prompt's row 12: the foot of the scrolling area.
  auto typed_at = [](PtySession& s, int row) {
    return s.WaitFor(
        [&] { return s.Term().CursorPosition().first == row && s.Row(row).find('7') != std::string::npos; });
  };
  ASSERT_TRUE(typed_at(*full, 24)) << full->Row(24);
  ASSERT_TRUE(typed_at(*short_one, rows)) << short_one->Row(rows);
  const int top = 24 - rows;
  for (int r = 1; r <= rows; ++r) EXPECT_EQ(short_one->Row(r), full->Row(r + top)) << "row " << r;
  for (PtySession* s : {full.get(), short_one.get()}) {
    s->Type("\x1b\r1\r1995\r");  // Esc erases the line; then the month, day and year
    ASSERT_TRUE(s->WaitForText(10, "MONTH ?")) << s->Row(10);  // the second date's first prompt
  }
  ExpectSameRows(*full, *short_one, {}, rows);
  short_one->Type("\x1c");
  EXPECT_TRUE(short_one->WaitExit().has_value());
  ExpectAsFound(*short_one);
}

INSTANTIATE_TEST_SUITE_P(Conventions, FewerRows, ::testing::Values(24, 23, 22),
                         [](const auto& info) { return std::to_string(info.param) + "Rows"; });

TEST(Conventions, ASmallTerminalShowsANoticeThatSaysHowToLeave) {
  {
    auto s = Launch(20, 70);
    ASSERT_TRUE(s->WaitFor([&] { return s->Shows("Ctrl+\\ leaves") && s->InRawMode(); })) << s->Row(10);
    EXPECT_TRUE(s->Shows("at least 80 x 22"));
    EXPECT_TRUE(s->Shows("This one is 70 x 20"));
    s->Resize(24, 80);
    ASSERT_TRUE(support::WaitForTitle(*s, 24));
    s->Type("x");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectAsFound(*s);
  }
  {
    auto s = Launch(20, 70);
    ASSERT_TRUE(s->WaitFor([&] { return s->Shows("Ctrl+\\ leaves") && s->InRawMode(); }));
    s->Type("\x1c");  // as the notice says
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectAsFound(*s);
  }
}

TEST(Conventions, ATerminalThatCannotPlaceTheCursorIsRefused) {
  // A terminfo entry of our own with everything but cursor addressing.
  const fs::path terminfo = fs::path(support::QuietHomePath()) / "terminfo";
  fs::create_directories(terminfo);
  std::ofstream(terminfo / "nocup.src") << "nocup|a terminal without cursor addressing,\n"
                                           "\tam, cols#80, lines#25, colors#8,\n"
                                           "\tbel=^G, clear=\\E[H\\E[2J, cr=\\r, cud1=\\n, ind=\\n,\n";
  ASSERT_EQ(std::system(("tic -o " + terminfo.string() + " " + (terminfo / "nocup.src").string()).c_str()), 0);
  struct Case {
    PtySession::Env env;
    const char* why;
  };
  const Case cases[] = {
      {{{"TERM", "dumb"}}, "TERM=dumb has no cursor addressing"},
      {{{"TERM", "nocup"}, {"TERMINFO", terminfo.string()}}, "TERM=nocup has no cursor addressing"},
      {{{"TERM", ""}}, "TERM is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto s = Launch(25, 80, "", c.env);
    EXPECT_EQ(s->WaitExit(), 1);
    const std::string message = std::string("kelvoran: needs a terminal that can place the cursor (") + c.why + ")\r\n";
    EXPECT_EQ(s->Output(), message);
    EXPECT_TRUE(s->TermiosRestored());
  }
}

TEST(Conventions, NoColourMeansNoColourSequences) {
  {
    auto s = Start(25, 80, "", {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}});
    EXPECT_TRUE(s->Term().At(15, 29).bold);  // the title in light blue
    EXPECT_TRUE(s->Term().At(15, 29).blink);
    ASSERT_NO_FATAL_FAILURE(ToMenu(*s));
    EXPECT_TRUE(s->Term().At(2, 2).bold);  // white on blue
    EXPECT_FALSE(s->Term().At(2, 2).reverse);
    s->Type("d");
    EXPECT_EQ(s->WaitExit(), 0);
    ExpectAsFound(*s);
    EXPECT_FALSE(support::SetsColour(s->Output()));
  }
  {
    auto s = Start(25, 80, "export NO_COLOR=");  // set but empty: colour as usual
    s->Type("x");
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_TRUE(support::SetsColour(s->Output()));
  }
}

TEST(Conventions, EveryWayOutLeavesBracketedPasteOff) {
  struct Case {
    const char* way;
    void (*leave)(PtySession&);
    int status;
  };
  const Case cases[] = {
      {"x at the title", [](PtySession& s) { s.Type("x"); }, 0},
      {"d at the menu", [](PtySession& s) {
         ASSERT_NO_FATAL_FAILURE(ToMenu(s));
         s.Type("d");
       }, 0},
      {"Ctrl+\\ while typing", [](PtySession& s) {
         ASSERT_NO_FATAL_FAILURE(support::ToEntry(s));
         s.Type("1\x1c");
       }, 0},
      {"an error stop", [](PtySession& s) {
         ASSERT_NO_FATAL_FAILURE(support::ToEntry(s));
         s.Type("1E39\r");
       }, 0},
      {"SIGTERM", [](PtySession& s) { s.Signal(SIGTERM); }, 0},
      {"SIGHUP", [](PtySession& s) { s.Signal(SIGHUP); }, 0},
      {"SIGUSR1", [](PtySession& s) { s.Signal(SIGUSR1); }, 128 + SIGUSR1},
      {"a crash", [](PtySession& s) { s.Signal(SIGSEGV); }, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    auto s = Start();
    ASSERT_NO_FATAL_FAILURE(c.leave(*s));
    EXPECT_EQ(s->WaitExit(), c.status);
    ExpectAsFound(*s);
  }
  // Suspended: off while the shell has the terminal, on again when continued.
  const auto started = support::StartProgram(support::Launch().AsJob());
  PtySession& s = *started;
  s.Signal(SIGTSTP);
  ASSERT_TRUE(s.WaitFor([&] { return !s.InRawMode() && s.Term().CursorVisible(); }));
  ExpectAsFound(s);
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return s.InRawMode() && !PasteModeOff(s.Output()); }));
  s.Type("x");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectAsFound(s);
}

TEST(Conventions, SignalsWithoutAMeaningEndItAsTheyWouldWithTheTerminalAsFound) {
  for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPWR, SIGRTMIN + 2}) {
    SCOPED_TRACE(strsignal(sig));
    auto s = Start();
    s->Signal(sig);
    EXPECT_EQ(s->WaitExit(), 128 + sig);
    ExpectAsFound(*s);
  }
  // Ignored by whoever started it, they stay ignored.
  auto s = Start(25, 80, "trap '' USR1 PIPE");
  s->Signal(SIGUSR1);
  s->Signal(SIGPIPE);
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(*s));
  s->Type("\x1c");
  EXPECT_EQ(s->WaitExit(), 0);
  ExpectAsFound(*s);
}

// Signals sent as fast as they can be until the program has ended: the stop they start always
// ends with status 0, never killed by one that comes late.
TEST(Conventions, AStormOfStopSignalsEndsWithStatus0) {
  for (int sig : {SIGTERM, SIGINT}) {
    for (int run = 0; run < 8; ++run) {
      SCOPED_TRACE(std::string(strsignal(sig)) + " run " + std::to_string(run));
      auto s = Start();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (!s->ExitedNow() && std::chrono::steady_clock::now() < deadline) {
        s->Signal(sig);
        s->Pump(milliseconds(0));
      }
      EXPECT_EQ(s->WaitExit(), 0);
      ExpectAsFound(*s);
    }
  }
}

// SIGTSTP and SIGCONT back to back, as `kill -TSTP P; kill -CONT P` sends them: however the
// two meet the program, it is running afterwards, repainted and ready for keys.
TEST(Conventions, AStopContinuedAtOnceLeavesItRunning) {
  const auto started = support::StartProgram(support::Launch().AsJob());
  PtySession& s = *started;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::size_t before = s.Output().size();
    s.Signal(SIGTSTP);
    s.Signal(SIGCONT);
    ASSERT_TRUE(s.WaitFor([&] {
      return s.Output().find("\x1b[2J", before) != std::string::npos && ShowsTitle(s, 25);
    })) << "left stopped: " << [&] {
      const auto stat = support::ReadProcStat(s.Pid());
      return std::string(1, stat ? stat->state : '?') + " raw " + std::to_string(s.InRawMode()) + " " +
             std::to_string(s.Output().size() - before);
    }();
  }
  ASSERT_NO_FATAL_FAILURE(support::ToEntry(s));
  s.Type("\x1c");
  EXPECT_EQ(s.WaitExit(), 0);
  ExpectAsFound(s);
}

}  // namespace
}  // namespace kelvoran
