// Terminal capabilities from terminfo, the environment and the locale.
#include "host/capabilities.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

// ncurses' terminfo functions. <term.h> would also define a macro for every capability name
// (clear_screen, bell, cursor_visible, ...), which collide with ordinary names, so only these
// three are declared.
extern "C" {
int setupterm(const char* term, int filedes, int* errret);
char* tigetstr(const char* capname);
int tigetnum(const char* capname);
}

namespace kelvoran {
namespace {

// The capability, or `fallback` (the default) when the entry has none.
std::string Cap(const char* name, const std::string& fallback) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return fallback;
  return s;
}

bool EnvContains(const char* name, const char* what) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strstr(v, what) != nullptr;
}

}  // namespace

bool IsKitty() { return EnvContains("TERM", "kitty") || std::getenv("KITTY_WINDOW_ID") != nullptr; }

TerminalCapabilities DetectCapabilities(int out_fd) {
  TerminalCapabilities caps;
  std::setlocale(LC_CTYPE, "");
  caps.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  int err = 0;
  const char* term = std::getenv("TERM");
  const std::string name = term == nullptr ? "" : term;
  const bool known = !name.empty() && setupterm(nullptr, out_fd, &err) == 0;
  int colours = 8;
  if (known) {
    // Every screen is drawn by cursor addressing; a terminal without it cannot show one.
    if (Cap("cup", "").empty()) caps.cannot_place_cursor = "TERM=" + name + " has no cursor addressing";
    colours = tigetnum("colors");
    caps.hide_cursor = Cap("civis", caps.hide_cursor);
    caps.show_cursor = Cap("cnorm", caps.show_cursor);
    caps.reset_attributes = Cap("sgr0", caps.reset_attributes);
    caps.clear_screen = Cap("clear", caps.clear_screen);
    caps.bell = Cap("bel", caps.bell);
    caps.hardware_blink = !Cap("blink", "").empty();
  }
  // Without an entry the ECMA-48 sequences are the only hope, and a terminal that is not named,
  // or is named dumb, gives no reason to think they work.
  if (!known && name.empty()) caps.cannot_place_cursor = "TERM is not set";
  if (!known && name == "dumb") caps.cannot_place_cursor = "TERM=dumb has no cursor addressing";
  // Terminals known to draw the blink attribute without blinking.
  if (IsKitty() || EnvContains("TERM", "alacritty") || std::getenv("ALACRITTY_WINDOW_ID") != nullptr) {
    caps.hardware_blink = false;
  }
  if (EnvContains("COLORTERM", "truecolor") || EnvContains("COLORTERM", "24bit")) {
    caps.colours = ColourMode::TrueColour;
  } else if (colours >= 256) {
    caps.colours = ColourMode::Palette256;
  } else if (colours >= 16) {
    caps.colours = ColourMode::Ansi16;
  } else {
    caps.colours = ColourMode::Ansi8;
  }
  // NO_COLOR (https://no-color.org): set and not empty, no colour whatever the terminal can do.
  if (const char* no_colour = std::getenv("NO_COLOR"); no_colour != nullptr && *no_colour != '\0') {
    caps.colours = ColourMode::Monochrome;
  }
  return caps;
}

}  // namespace kelvoran
