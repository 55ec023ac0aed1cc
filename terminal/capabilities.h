// What the terminal can do, and how we find out: the terminal named by TERM (terminfo, with
// ECMA-48 defaults where TERM has no entry or the entry lacks a capability), COLORTERM,
// NO_COLOR, the variables some terminals set of their own, and the locale. Reading those facts
// and deciding over them are apart, so the decision can be tried on any terminal.
#pragma once

#include <optional>
#include <string>

namespace kelvoran {

// From the fewest colours up (a decision takes the larger of two), then Monochrome: NO_COLOR
// asked for no colour at all; brightness and contrast stay as attributes.
enum class ColourMode { Ansi8, Ansi16, Palette256, TrueColour, Monochrome };

// The defaults are the ECMA-48 sequences every terminal we meet understands.
struct TerminalCapabilities {
  ColourMode colours = ColourMode::Ansi16;
  bool utf8 = true;
  bool hardware_blink = true;  // false: blink is drawn by us, in phases
  bool kitty_keys = false;     // kitty's key protocol, the one way to hear Ctrl+Pause there
  std::string hide_cursor = "\x1b[?25l";
  std::string show_cursor = "\x1b[?25h";
  std::string reset_attributes = "\x1b[0m";
  std::string clear_screen = "\x1b[H\x1b[2J";
  std::string bell = "\a";
  // Empty when the terminal can place the cursor; else why not (the program cannot run there).
  std::string cannot_place_cursor;
};

// The terminfo entry of the terminal, as far as we use it; an absent string is nullopt.
struct TerminfoEntry {
  int colours = -1;  // "colors"; negative when the entry has none
  std::optional<std::string> cup, civis, cnorm, sgr0, clear, bel, blink;
};

// What the environment says about the terminal.
struct TerminalFacts {
  std::optional<std::string> term;  // TERM; nullopt when unset
  std::optional<TerminfoEntry> entry;  // nullopt when TERM names no entry we can load
  std::string colorterm;
  bool no_color = false;        // NO_COLOR set and not empty
  bool kitty_window = false;    // KITTY_WINDOW_ID set
  bool alacritty_window = false;  // ALACRITTY_WINDOW_ID set
  bool xterm_version = false;     // XTERM_VERSION set: xterm itself
  int vte_version = 0;            // VTE_VERSION (0.70.6 is 7006); 0 when unset or not a number
  bool utf8_locale = true;
};

// Reads the environment and the terminfo entry for the terminal on `out_fd`.
TerminalFacts ReadTerminalFacts(int out_fd);
// What we do on a terminal of these facts.
TerminalCapabilities DecideCapabilities(const TerminalFacts& facts);
inline TerminalCapabilities DetectCapabilities(int out_fd) { return DecideCapabilities(ReadTerminalFacts(out_fd)); }

}  // namespace kelvoran
