// The program started in a pseudo-terminal, the one way every end-to-end test starts it: the
// build under test (KELVORAN_BINARY) unless another is named (an installed one). StartProgram
// waits for its title screen, LaunchProgram does not (for a start that is refused, or shows
// something else first).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/program_environment.h"
#include "support/pty_session.h"

namespace kelvoran::support {

// How it is started: StartProgram(Launch().Size(40, 120).AsJob()).
struct Launch {
#if defined(KELVORAN_BINARY)
  std::string program = KELVORAN_BINARY;
#else
  std::string program;
#endif
  int rows = 25, cols = 80;
  PtySession::Env env = QuietEnvironment();
  bool job_control = false;
  std::string shell_first;
  std::vector<std::string> args;

  Launch& Program(std::string path) { return program = std::move(path), *this; }
  Launch& Size(int r, int c) { return rows = r, cols = c, *this; }
  Launch& Environment(PtySession::Env e) { return env = std::move(e), *this; }
  // Under a job-control leader, which reads what is left for the shell (PtySession).
  Launch& AsJob(bool on = true) { return job_control = on, *this; }
  // Shell commands run before the program replaces the shell (a trap, a limit), which it does
  // only if they succeed. Without them the program is started directly.
  Launch& ShellFirst(std::string commands) { return shell_first = std::move(commands), *this; }
  Launch& Arguments(std::vector<std::string> a) { return args = std::move(a), *this; }
};

// A word for /bin/sh, quoted so that it stays one word whatever it holds.
inline std::string ShellWord(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::unique_ptr<PtySession> LaunchProgram(const Launch& how = Launch()) {
  if (how.shell_first.empty())
    return std::make_unique<PtySession>(how.program, how.rows, how.cols, how.env, how.job_control, how.args);
  std::string command = how.shell_first + " && exec " + ShellWord(how.program);
  for (const std::string& a : how.args) command += " " + ShellWord(a);
  return std::make_unique<PtySession>("/bin/sh", how.rows, how.cols, how.env, how.job_control,
                                      std::vector<std::string>{"-c", command});
}

// Started and shown its title screen (a test failure, not an abort, when it does not come).
inline std::unique_ptr<PtySession> StartProgram(const Launch& how = Launch()) {
  auto s = LaunchProgram(how);
  EXPECT_TRUE(WaitForTitle(*s, how.rows)) << "no title screen";
  return s;
}

}  // namespace kelvoran::support
