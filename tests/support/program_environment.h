// The environment the end-to-end tests and the benchmarks start the real program in: a known
// terminal and locale (no other terminal's own variables), no colour override, not over ssh,
// and a HOME of the test's own; and the title screen it shows once it is ready.
#pragma once

#include <algorithm>
#include <string>

#include "support/pty_session.h"
#include "support/quiet_home.h"

namespace kelvoran::support {

inline constexpr const char* kTitlePrompt = "Press SPACEBAR to continue or the X Key to EXIT";

inline PtySession::Env ProgramEnvironment(const std::string& home, const PtySession::Env& extra = {}) {
  PtySession::Env env = {{"TERM", "xterm-256color"}, {"COLORTERM", ""}, {"LANG", "C.UTF-8"},
                         {"LC_ALL", ""}, {"HOME", home}, {"SSH_CONNECTION", ""}, {"SSH_TTY", ""},
                         {"NO_COLOR", ""}, {"XTERM_VERSION", ""}, {"VTE_VERSION", ""}, {"KITTY_WINDOW_ID", ""},
                         {"ALACRITTY_WINDOW_ID", ""}};
  for (const auto& [k, v] : extra) env[k] = v;
  return env;
}

// A HOME whose ALSA device is the null one, made once for the test binary: the program is silent.
inline const std::string& QuietHomePath() {
  static const QuietHome home("e2e");
  static const std::string path = home.Path();
  return path;
}

inline PtySession::Env QuietEnvironment(const PtySession::Env& extra = {}) {
  return ProgramEnvironment(QuietHomePath(), extra);
}

// The title screen is up and the program ready for keys: the prompt, the clock, raw mode. The
// screen stands centred in a terminal of `rows` rows, at the top of one of fewer than 25.
inline bool ShowsTitle(const PtySession& s, int rows = 25) {
  const int prompt_row = std::max(0, (rows - 25) / 2) + 21;
  return s.Row(prompt_row).find(kTitlePrompt) != std::string::npos &&
         s.Row(prompt_row - 2).find(':') != std::string::npos && s.InRawMode();
}

inline bool WaitForTitle(PtySession& s, int rows = 25) {
  return s.WaitFor([&] { return ShowsTitle(s, rows); });
}

}  // namespace kelvoran::support
