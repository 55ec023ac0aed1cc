// The environment the end-to-end tests start the real program in: a known terminal and locale,
// no colour override, not over ssh, and a HOME of the test's own.
#pragma once

#include <string>

#include "support/pty_session.h"
#include "support/quiet_home.h"

namespace kelvoran::testing {

inline constexpr const char* kTitlePrompt = "Press SPACEBAR to continue or the X Key to EXIT";

inline PtySession::Env ProgramEnvironment(const std::string& home, const PtySession::Env& extra = {}) {
  PtySession::Env env = {{"TERM", "xterm-256color"}, {"COLORTERM", ""}, {"LANG", "C.UTF-8"},
                         {"LC_ALL", ""}, {"HOME", home}, {"SSH_CONNECTION", ""}, {"SSH_TTY", ""},
                         {"NO_COLOR", ""}};
  for (const auto& [k, v] : extra) env[k] = v;
  return env;
}

// A HOME whose ALSA device is the null one, made once for the test binary: the program is silent.
inline const std::string& QuietHomePath() {
  static const QuietHome home("e2e");
  static const std::string path = home.Path();
  return path;
}

// From the title screen to the menu through one whole calculation (1/1/1995, then 3/1/2000).
inline void ToMenu(PtySession& s) {
  s.Type(" ");
  ASSERT_TRUE(s.WaitForText(12, "MONTH? "));
  s.Type("1\r1\r1995\r");
  ASSERT_TRUE(s.WaitForText(8, "2ND DATE"));
  s.Type("3\r1\r2000\r");
  ASSERT_TRUE(s.WaitForText(18, "<R>estart  <D>os Prompt"));
}

inline PtySession::Env QuietEnvironment(const PtySession::Env& extra = {}) {
  return ProgramEnvironment(QuietHomePath(), extra);
}

}  // namespace kelvoran::testing
