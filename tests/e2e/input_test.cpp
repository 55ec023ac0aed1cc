// The built program's keyboard in a pseudo-terminal, as the shell around it meets it: keys
// typed ahead left for the shell at a normal end and dropped on a break, a paste never split
// between the two, and keys left waiting while the screen cannot be shown.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/program_environment.h"
#include "support/program_start.h"
#include "support/program_steps.h"

namespace kelvoran {
namespace {

using support::PtySession;

using support::ToEntry;
using support::ToMenu;

// The program at its title screen; `job`: under the job-control leader that reads what is left.
std::unique_ptr<PtySession> Start(bool job, PtySession::Env extra = {}) {
  return support::StartProgram(support::Launch().Environment(support::QuietEnvironment(extra)).AsJob(job));
}

// A clean end; then what the shell would read next.
std::string ExitAndLeftover(PtySession& s) {
  support::ExpectCleanExit(s);
  return s.Leftover();
}

TEST(Input, KeysTypedAheadOfANormalEndAreLeftForTheShell) {
  struct Case {
    const char* where;
    bool at_menu;
    std::string burst, left;
  };
  const Case cases[] = {
      {"D at the menu", true, "d" "echo left\r", "echo left\r"},
      {"x at the title", false, "x" "ls -l\r", "ls -l\r"},
      {"X, then a cursor key and Ctrl+C", false, "X" "\x1b[A\x03", "\x1b[A\x03"},
      {"keys the title discards, then x", false, "abc" "x" "q", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto s = Start(true);
    if (c.at_menu) {
      ASSERT_NO_FATAL_FAILURE(ToMenu(*s));
    }
    s->Send(c.burst);  // in one write, as a fast typist or a script sends it
    EXPECT_EQ(ExitAndLeftover(*s), c.left);
  }
}

TEST(Input, CtrlBackslashStopsAtOnceWhileBusyAndDropsWhatWasTypedAhead) {
  {
    SCOPED_TRACE("the screen too small: the keys wait unread, then the break comes");
    auto s = Start(true);
    ASSERT_NO_FATAL_FAILURE(ToEntry(*s));
    s->Type("12");
    ASSERT_TRUE(s->WaitForText(12, "MONTH? 12"));
    s->Resize(20, 70);
    ASSERT_TRUE(s->WaitFor([&] { return s->Shows("70 x 20"); })) << "no notice";
    s->Send("345\r");
    ASSERT_TRUE(s->WaitFor([&] { return s->UnreadInput() == 4; }));
    s->Send("\x1c" "echo left\r");
    EXPECT_EQ(ExitAndLeftover(*s), "");
  }
  {
    SCOPED_TRACE("a whole date and the break in one write: the break overtakes the keys");
    auto s = Start(true);
    ASSERT_NO_FATAL_FAILURE(ToEntry(*s));
    s->Send("1\r1\r1995\r" "\x1c" "echo left\r");
    EXPECT_EQ(ExitAndLeftover(*s), "");
    EXPECT_FALSE(s->Shows("2ND DATE"));
  }
  {
    SCOPED_TRACE("kitty's Ctrl+\\ is heard when the key is read");
    auto s = Start(true, {{"TERM", "xterm-kitty"}});
    ASSERT_NO_FATAL_FAILURE(ToEntry(*s));
    s->Type("12");
    ASSERT_TRUE(s->WaitForText(12, "MONTH? 12"));
    s->Send("\x1b[92;5u" "echo left\r");
    EXPECT_EQ(ExitAndLeftover(*s), "");
    EXPECT_EQ(s->Row(12).substr(0, 10), "MONTH? 12 ");
  }
  {
    SCOPED_TRACE("kitty's Ctrl+\\ at the menu is a key pressed: heard with no key after it");
    auto s = Start(true, {{"TERM", "xterm-kitty"}});
    ToMenu(*s);
    s->Send("\x1b[92;5u");
    EXPECT_EQ(ExitAndLeftover(*s), "");
  }
}

TEST(Input, APasteIsNeverSplitBetweenTheProgramAndTheShell) {
  std::string lines;
  while (lines.size() < 200 * 1024) lines += "echo LEAK\r";
  const std::string paste = "\x1b[200~x" + lines + "\x1b[201~";
  {
    SCOPED_TRACE("a 200 KB paste that begins with x at the title");
    auto s = Start(true);
    s->Send(paste);
    EXPECT_EQ(ExitAndLeftover(*s), "");
  }
  {
    SCOPED_TRACE("keys typed after the paste stay for the shell");
    auto s = Start(true);
    s->Send(paste + "echo typed\r");
    EXPECT_EQ(ExitAndLeftover(*s), "echo typed\r");
  }
  {
    SCOPED_TRACE("a paste holding Ctrl+\\ is a break: none of it is left");
    auto s = Start(true);
    ASSERT_NO_FATAL_FAILURE(ToEntry(*s));
    s->Send("\x1b[200~12" "\x1c" + lines + "\x1b[201~");
    EXPECT_EQ(ExitAndLeftover(*s), "");
  }
}

TEST(Input, WhileTheScreenCannotBeShownKeysWaitInTheTerminal) {
  auto s = Start(false);
  ASSERT_NO_FATAL_FAILURE(ToEntry(*s));
  s->Resize(20, 70);
  ASSERT_TRUE(s->WaitFor([&] { return s->Shows("70 x 20"); })) << "no notice";
  s->Type("7");
  ASSERT_TRUE(s->WaitFor([&] { return s->UnreadInput() == 1; }));
  // The program answers a resize (a new notice) and still leaves the key where it is.
  s->Resize(21, 71);
  ASSERT_TRUE(s->WaitFor([&] { return s->Shows("71 x 21"); }));
  EXPECT_EQ(s->UnreadInput(), 1);
  s->Resize(25, 80);
  ASSERT_TRUE(s->WaitForText(12, "MONTH? 7"));  // shown again, the key is taken
  EXPECT_EQ(s->UnreadInput(), 0);
  s->Type("\x1c");
  ExitAndLeftover(*s);
}

// Behind the notice no key can come for a break to wait for: it acts at once everywhere, at
// the menu too; kitty's key protocol is off meanwhile so that its Ctrl+\ is the quit key.
TEST(Input, TheBreakActsAtOnceWhileTheNoticeIsUp) {
  struct Case {
    const char* where;
    bool at_menu;
    PtySession::Env env;
  };
  const Case cases[] = {{"typing a number", false, {}},
                        {"at the menu", true, {}},
                        {"at the menu in kitty", true, {{"TERM", "xterm-kitty"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto s = Start(true, c.env);
    ASSERT_NO_FATAL_FAILURE(c.at_menu ? ToMenu(*s) : ToEntry(*s));
    s->Resize(20, 70);
    ASSERT_TRUE(s->WaitFor([&] { return s->Shows("70 x 20"); })) << "no notice";
    if (!c.env.empty()) {
      EXPECT_NE(s->Output().rfind("\x1b[<u"), std::string::npos);
    }
    s->Send("\x1c");
    EXPECT_EQ(ExitAndLeftover(*s), "");
  }
}

}  // namespace
}  // namespace kelvoran
