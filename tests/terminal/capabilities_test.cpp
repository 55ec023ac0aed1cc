// What we do on each kind of terminal: colour mode, who draws the blink, kitty's keys and the
// refusals, decided over the facts of a table of terminals; and those facts read from the
// environment and the real terminfo database.
#include "terminal/capabilities.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/case_names.h"

namespace kelvoran {
namespace {

// An entry with cursor addressing and the blink attribute, of `colours` colours.
TerminfoEntry Entry(int colours, bool blink = true) {
  // Only the colours, the cursor addressing and the blink are filled in here. cup has to be
  // present for a terminal to be accepted: the rows for dumb and lpr pass a bare TerminfoEntry{}
  // and expect the refusal.
  TerminfoEntry e;
  e.colours = colours;
  e.cup = "\x1b[%i%p1%d;%p2%dH";
  if (blink) e.blink = "\x1b[5m";
  return e;
}

// An absent value and an empty one are different facts. A term of nullopt is TERM unset and "" is
// TERM set to nothing; an entry of nullopt is a name without a terminfo entry, while
// TerminfoEntry{} is an entry that was found but has nothing in it. The two dumb rows show the
// difference: with the bare entry no hardware blink is expected, with no entry at all it is.
TerminalFacts Facts(std::optional<std::string> term, std::optional<TerminfoEntry> entry, std::string colorterm = "") {
  TerminalFacts f;
  f.term = std::move(term);
  f.entry = std::move(entry);
  f.colorterm = std::move(colorterm);
  return f;
}

// Takes the facts by value and returns the changed copy, so calls can be nested:
// With(With(Facts("xterm", Entry(8)), kXterm), kNoColour) gives one set of facts with both changes
// in it.
template <class Change>
TerminalFacts With(TerminalFacts f, Change change) {
  change(f);
  return f;
}

// The rows fill this by position, so the order of the fields is part of the table. An ordinary row
// stops after hardware_blink and takes the defaults; a row that expects a refusal has to write out
// kitty_keys to reach it.
struct TerminalCase {
  const char* name;
  TerminalFacts facts;
  ColourMode colours;
  bool hardware_blink;
  bool kitty_keys = false;
  const char* refusal = "";
};

// googletest finds this by argument-dependent lookup and prints the row's name in a failure, not
// the bytes of the struct.
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class TerminalTable : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalTable, Decides) {
  const TerminalCase& c = GetParam();
  const TerminalCapabilities caps = DecideCapabilities(c.facts);
  EXPECT_EQ(caps.colours, c.colours);
  EXPECT_EQ(caps.hardware_blink, c.hardware_blink);
  EXPECT_EQ(caps.kitty_keys, c.kitty_keys);
  // The default refusal is empty, so a row that names none also checks that its terminal is
  // accepted. A refused terminal still has its colours and blink compared above.
  EXPECT_EQ(caps.cannot_place_cursor, c.refusal);
}

using CM = ColourMode;
const auto kNoColour = [](TerminalFacts& f) { f.no_color = true; };
const auto kInKitty = [](TerminalFacts& f) { f.kitty_window = true; };
const auto kInAlacritty = [](TerminalFacts& f) { f.alacritty_window = true; };
const auto kXterm = [](TerminalFacts& f) { f.xterm_version = true; };
// The returned lambda holds the version by copy, so it stays valid after this call has ended.
const auto kVte = [](int version) { return [version](TerminalFacts& f) { f.vte_version = version; }; };

// The rows sit on both sides of each limit: 16, 88 and 255 colours all give Ansi16, and 256 gives
// Palette256. XTERM_VERSION lifts an entry of 8 colours to Ansi16, and a VTE_VERSION of 7006 lifts
// it to TrueColour where 3405 leaves it at Ansi8. NO_COLOR wins over all of these but touches the
// colours alone: in kitty the mode is Monochrome while the kitty keys stay on.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTable, ::testing::Values(
    TerminalCase{"xterm of 8 colours", Facts("xterm", Entry(8)), CM::Ansi8, true},
    TerminalCase{"linux console", Facts("linux", Entry(8)), CM::Ansi8, true},
    TerminalCase{"16 colours", Facts("xterm-16color", Entry(16)), CM::Ansi16, true},
    TerminalCase{"rxvt-unicode's 88 colours", Facts("rxvt-unicode", Entry(88)), CM::Ansi16, false},
    TerminalCase{"255 colours are not a palette of 256", Facts("xterm-255", Entry(255)), CM::Ansi16, true},
    TerminalCase{"256 colours", Facts("xterm-256color", Entry(256)), CM::Palette256, true},
    TerminalCase{"truecolor", Facts("xterm-256color", Entry(256), "truecolor"), CM::TrueColour, true},
    TerminalCase{"24bit", Facts("xterm-256color", Entry(256), "24bit"), CM::TrueColour, true},
    TerminalCase{"COLORTERM of another kind", Facts("rxvt-unicode-256color", Entry(256), "rxvt-xpm"), CM::Palette256, false},
    TerminalCase{"an entry without blink", Facts("vt100-nav", Entry(8, false)), CM::Ansi8, false},
    TerminalCase{"kitty", Facts("xterm-kitty", Entry(256), "truecolor"), CM::TrueColour, false, true},
    TerminalCase{"kitty by its window under another TERM", With(Facts("xterm-256color", Entry(256)), kInKitty),
                 CM::TrueColour, false, true},
    TerminalCase{"alacritty", Facts("alacritty", Entry(256), "truecolor"), CM::TrueColour, false},
    TerminalCase{"alacritty by its window", With(Facts("xterm-256color", Entry(256)), kInAlacritty), CM::TrueColour,
                 false},
    // A terminal's own variable proves more colours than TERM's entry, never fewer, and not
    // under a multiplexer, which draws what we write.
    TerminalCase{"xterm by its XTERM_VERSION under TERM=xterm", With(Facts("xterm", Entry(8)), kXterm), CM::Ansi16,
                 true},
    TerminalCase{"XTERM_VERSION does not lower xterm-256color", With(Facts("xterm-256color", Entry(256)), kXterm),
                 CM::Palette256, true},
    TerminalCase{"XTERM_VERSION under screen", With(Facts("screen", Entry(8)), kXterm), CM::Ansi8, true},
    TerminalCase{"XTERM_VERSION under tmux", With(Facts("tmux-256color", Entry(256)), kXterm), CM::Palette256, true},
    TerminalCase{"kitty's window under screen", With(Facts("screen", Entry(8)), kInKitty), CM::Ansi8, false, true},
    TerminalCase{"VTE 0.70 under TERM=xterm", With(Facts("xterm", Entry(8)), kVte(7006)), CM::TrueColour, true},
    TerminalCase{"VTE before 0.36 proves nothing", With(Facts("xterm", Entry(8)), kVte(3405)), CM::Ansi8, true},
    TerminalCase{"NO_COLOR in xterm", With(With(Facts("xterm", Entry(8)), kXterm), kNoColour), CM::Monochrome, true},
    TerminalCase{"rxvt", Facts("rxvt", Entry(8)), CM::Ansi8, false},
    TerminalCase{"rxvt-unicode-256color", Facts("rxvt-unicode-256color", Entry(256)), CM::Palette256, false},
    TerminalCase{"rxvt-unicode without its entry installed", Facts("rxvt-unicode-256color", std::nullopt), CM::Ansi8, false},
    TerminalCase{"an unknown name: ECMA-48 in 8 colours", Facts("nosuchterm", std::nullopt), CM::Ansi8, true},
    TerminalCase{"dumb", Facts("dumb", TerminfoEntry{}), CM::Ansi8, false, false, "TERM=dumb has no cursor addressing"},
    TerminalCase{"dumb without its entry", Facts("dumb", std::nullopt), CM::Ansi8, true, false,
                 "TERM=dumb has no cursor addressing"},
    TerminalCase{"an entry without cursor addressing", Facts("lpr", TerminfoEntry{}), CM::Ansi8, false, false,
                 "TERM=lpr has no cursor addressing"},
    TerminalCase{"TERM unset", Facts(std::nullopt, std::nullopt), CM::Ansi8, true, false, "TERM is not set"},
    TerminalCase{"TERM empty", Facts("", std::nullopt), CM::Ansi8, true, false, "TERM is not set"},
    TerminalCase{"NO_COLOR", With(Facts("xterm-256color", Entry(256), "truecolor"), kNoColour), CM::Monochrome, true},
    TerminalCase{"NO_COLOR in kitty", With(Facts("xterm-kitty", Entry(256)), kNoColour), CM::Monochrome, false, true}),
    support::ByCaseName());

TEST(Capabilities, TheEntrysSequencesWhereItHasThemAndEcma48Otherwise) {
  TerminfoEntry e = Entry(8);
  e.civis = "HIDE";
  e.bel = "";
  const TerminalCapabilities caps = DecideCapabilities(Facts("somewhere", e));
  // A default-constructed TerminalCapabilities holds the ECMA-48 sequences, so it is the yardstick
  // for what the entry leaves unset, here show_cursor and clear_screen. A field that is set wins
  // even when it is empty, as bel does.
  const TerminalCapabilities ecma;
  EXPECT_EQ(caps.hide_cursor, "HIDE");
  EXPECT_EQ(caps.bell, "");  // an entry that says the terminal has no bell is believed
  EXPECT_EQ(caps.show_cursor, ecma.show_cursor);
  EXPECT_EQ(caps.clear_screen, ecma.clear_screen);
  const TerminalFacts latin1 = With(Facts("xterm", Entry(8)), [](TerminalFacts& f) { f.utf8_locale = false; });
  EXPECT_FALSE(DecideCapabilities(latin1).utf8);
}

// The facts as read: the real terminfo entries that every Debian has (ncurses-base).
TEST(Capabilities, FactsFromTheEnvironmentAndTerminfo) {
  // Each variable behind a fact checked below is set or unset first, overwriting what the test run
  // inherited, so the result does not depend on the terminal the tests are started from.
  setenv("TERM", "xterm-256color", 1);
  setenv("COLORTERM", "truecolor", 1);
  setenv("NO_COLOR", "", 1);
  unsetenv("KITTY_WINDOW_ID");
  setenv("ALACRITTY_WINDOW_ID", "1", 1);
  unsetenv("XTERM_VERSION");
  setenv("VTE_VERSION", "7006", 1);
  TerminalFacts f = ReadTerminalFacts(STDOUT_FILENO);
  EXPECT_FALSE(f.xterm_version);
  EXPECT_EQ(f.vte_version, 7006);
  EXPECT_EQ(f.term, "xterm-256color");
  // An ASSERT, because the lines after it dereference the entry; going on without one would be
  // undefined behaviour.
  ASSERT_TRUE(f.entry.has_value());
  EXPECT_EQ(f.entry->colours, 256);
  EXPECT_EQ(f.entry->blink, "\x1b[5m");
  EXPECT_EQ(f.entry->civis, "\x1b[?25l");
  EXPECT_TRUE(f.entry->cup.has_value());
  EXPECT_EQ(f.colorterm, "truecolor");
  EXPECT_FALSE(f.no_color);  // set but empty
  EXPECT_FALSE(f.kitty_window);
  EXPECT_TRUE(f.alacritty_window);

  // The second reading turns the facts round: variables that were unset or empty now have values,
  // and a VTE_VERSION that is no number must read as 0, the same as no VTE.
  setenv("NO_COLOR", "1", 1);
  setenv("KITTY_WINDOW_ID", "3", 1);
  setenv("TERM", "dumb", 1);
  setenv("XTERM_VERSION", "XTerm(379)", 1);
  setenv("VTE_VERSION", "not a number", 1);
  f = ReadTerminalFacts(STDOUT_FILENO);
  EXPECT_TRUE(f.xterm_version);
  EXPECT_EQ(f.vte_version, 0);
  EXPECT_TRUE(f.no_color);
  EXPECT_TRUE(f.kitty_window);
  ASSERT_TRUE(f.entry.has_value());
  EXPECT_FALSE(f.entry->cup.has_value());
  // The dumb entry names no number of colours, which reads as a negative number. The check does
  // not pin down which one.
  EXPECT_LT(f.entry->colours, 0);

  // These are the two kinds of absence that the table feeds in by hand: no TERM at all, and a TERM
  // that is kept although no entry exists for it.
  unsetenv("TERM");
  EXPECT_FALSE(ReadTerminalFacts(STDOUT_FILENO).term.has_value());
  setenv("TERM", "no-such-terminal-anywhere", 1);
  f = ReadTerminalFacts(STDOUT_FILENO);
  EXPECT_EQ(f.term, "no-such-terminal-anywhere");
  EXPECT_FALSE(f.entry.has_value());
}

}  // namespace
}  // namespace kelvoran
