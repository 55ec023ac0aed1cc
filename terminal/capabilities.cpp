// Terminal capabilities: the facts from terminfo, the environment and the locale, and the
// decision over them.
#include "terminal/capabilities.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// ncurses' terminfo functions. <term.h> would also define a macro for every capability name
// (clear_screen, bell, cursor_visible, ...), which collide with ordinary names, so only these
// are declared.
extern "C" {
struct term;
int setupterm(const char* term, int filedes, int* errret);
char* tigetstr(const char* capname);
int tigetnum(const char* capname);
term* set_curterm(term* terminal);
int del_curterm(term* terminal);
}

namespace kelvoran {
namespace {

std::optional<std::string> Cap(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::nullopt;
  return std::string(s);
}

bool Set(const char* name) { return std::getenv(name) != nullptr; }

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// A terminal known to show the blink attribute steady, where we draw the blink ourselves:
// kitty and alacritty never blink it, and the rxvt family (rxvt-unicode among them) blinks it
// only on the default background, never on the colours the screens use.
bool BlinksSteady(const TerminalFacts& f, std::string_view term) {
  return Contains(term, "kitty") || f.kitty_window || Contains(term, "alacritty") || f.alacritty_window ||
         Contains(term, "rxvt");
}

// The colours a terminal's own variable proves, whatever its TERM entry says: xterm has the 16
// bright colours (Debian's TERM=xterm names an entry of 8), kitty and alacritty have 24-bit
// colour in every version that sets its variable, and so has VTE from 0.36 on. Under a
// multiplexer (TERM screen or tmux) the variables come from the terminal it runs in, but what
// we write is drawn by the multiplexer, which TERM describes.
std::optional<ColourMode> ProvenColours(const TerminalFacts& f, std::string_view term) {
  if (term.starts_with("screen") || term.starts_with("tmux")) return std::nullopt;
  if (f.kitty_window || f.alacritty_window || f.vte_version >= 3600) return ColourMode::TrueColour;
  if (f.xterm_version) return ColourMode::Ansi16;
  return std::nullopt;
}

}  // namespace

TerminalFacts ReadTerminalFacts(int out_fd) {
  TerminalFacts f;
  std::setlocale(LC_CTYPE, "");
  f.utf8_locale = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (const char* term = std::getenv("TERM")) f.term = term;
  if (const char* colorterm = std::getenv("COLORTERM")) f.colorterm = colorterm;
  const char* no_colour = std::getenv("NO_COLOR");
  f.no_color = no_colour != nullptr && *no_colour != '\0';
  f.kitty_window = Set("KITTY_WINDOW_ID");
  f.alacritty_window = Set("ALACRITTY_WINDOW_ID");
  f.xterm_version = Set("XTERM_VERSION");
  if (const char* vte = std::getenv("VTE_VERSION")) {
    const long version = std::strtol(vte, nullptr, 10);
    f.vte_version = version > 0 && version < 1000000 ? static_cast<int>(version) : 0;
  }
  int err = 0;
  if (f.term && !f.term->empty() && setupterm(nullptr, out_fd, &err) == 0) {
    TerminfoEntry e;
    e.colours = tigetnum("colors");
    e.cup = Cap("cup");
    e.civis = Cap("civis");
    e.cnorm = Cap("cnorm");
    e.sgr0 = Cap("sgr0");
    e.clear = Cap("clear");
    e.bel = Cap("bel");
    e.blink = Cap("blink");
    f.entry = e;
    del_curterm(set_curterm(nullptr));  // all we use of the entry is copied out
  }
  return f;
}

TerminalCapabilities DecideCapabilities(const TerminalFacts& f) {
  TerminalCapabilities caps;
  caps.utf8 = f.utf8_locale;
  const std::string name = f.term.value_or("");
  int colours = 8;
  if (const auto& e = f.entry) {
    // Every screen is drawn by cursor addressing; a terminal without it cannot show one.
    if (!e->cup || e->cup->empty()) caps.cannot_place_cursor = "TERM=" + name + " has no cursor addressing";
    colours = e->colours;
    caps.hide_cursor = e->civis.value_or(caps.hide_cursor);
    caps.show_cursor = e->cnorm.value_or(caps.show_cursor);
    caps.reset_attributes = e->sgr0.value_or(caps.reset_attributes);
    caps.clear_screen = e->clear.value_or(caps.clear_screen);
    caps.bell = e->bel.value_or(caps.bell);
    caps.hardware_blink = e->blink && !e->blink->empty();
  } else if (name.empty()) {
    // Without an entry the ECMA-48 sequences are the only hope, and a terminal that is not
    // named, or is named dumb, gives no reason to think they work.
    caps.cannot_place_cursor = "TERM is not set";
  } else if (name == "dumb") {
    caps.cannot_place_cursor = "TERM=dumb has no cursor addressing";
  }
  caps.kitty_keys = Contains(name, "kitty") || f.kitty_window;
  if (BlinksSteady(f, name)) caps.hardware_blink = false;
  if (Contains(f.colorterm, "truecolor") || Contains(f.colorterm, "24bit")) {
    caps.colours = ColourMode::TrueColour;
  } else if (colours >= 256) {
    caps.colours = ColourMode::Palette256;
  } else if (colours >= 16) {
    caps.colours = ColourMode::Ansi16;
  } else {
    caps.colours = ColourMode::Ansi8;
  }
  if (const auto proven = ProvenColours(f, name); proven && *proven > caps.colours) caps.colours = *proven;
  // NO_COLOR (https://no-color.org): no colour whatever the terminal can do.
  if (f.no_color) caps.colours = ColourMode::Monochrome;
  return caps;
}

}  // namespace kelvoran
