// What the terminal can do, and how we find out: the terminal named by TERM (terminfo, with
// ECMA-48 defaults where TERM has no entry or the entry lacks a capability), COLORTERM,
// NO_COLOR and the locale.
#pragma once

#include <string>

namespace kelvoran {

// Monochrome: NO_COLOR asked for no colour at all; brightness and contrast stay as attributes.
enum class ColourMode { Ansi8, Ansi16, Palette256, TrueColour, Monochrome };

// The defaults are the ECMA-48 sequences every terminal we meet understands.
struct TerminalCapabilities {
  ColourMode colours = ColourMode::Ansi16;
  bool utf8 = true;
  bool hardware_blink = true;  // false: blink is drawn by us, in phases
  std::string hide_cursor = "\x1b[?25l";
  std::string show_cursor = "\x1b[?25h";
  std::string reset_attributes = "\x1b[0m";
  std::string clear_screen = "\x1b[H\x1b[2J";
  std::string bell = "\a";
  // Empty when the terminal can place the cursor; else why not (the program cannot run there).
  std::string cannot_place_cursor;
};

TerminalCapabilities DetectCapabilities(int out_fd);
// kitty, whose key protocol we switch on to hear Ctrl+Pause.
bool IsKitty();

}  // namespace kelvoran
