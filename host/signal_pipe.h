// The signals a terminal program meets: their handlers, the wake pipe the handlers write to,
// and the crash restore that puts the terminal back when the program dies of a fault. The few
// globals the handlers need (async-signal safety allows nothing else) live in signal_pipe.cpp.
// One per process.
#pragma once

#include <termios.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace kelvoran {

class SignalPipe {
 public:
  // Makes the wake pipe and installs the handlers; SIGINT and SIGQUIT (Ctrl+\) also set
  // `break_request`. Null when either cannot be done: `why` says why, and nothing is left
  // changed.
  static std::unique_ptr<SignalPipe> Create(std::atomic<bool>& break_request, std::string& why);
  // The handlers as they were, the pipe closed.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // What the keyboard thread polls.
  int ReadFd() const noexcept;
  // Wakes the keyboard thread.
  void Wake() noexcept;
  // Empties the pipe and returns the signals that came since the last call (bit n: signal n).
  unsigned TakeSignals() noexcept;
  static bool Has(unsigned signals, int sig) noexcept { return (signals & (1u << sig)) != 0; }

  // After a crash signal the handler writes `bytes` to `out_fd` and restores `saved` on
  // `in_fd` before the process dies. The bytes are kept in two buffers flipped on each
  // update, so a crash always finds a whole one.
  void ArmCrashRestore(int in_fd, int out_fd, const termios& saved) noexcept;
  void SetCrashRestoreBytes(std::string_view bytes) noexcept;
  void DisarmCrashRestore() noexcept;

  // Stops the process as SIGTSTP would; returns when the shell continues it.
  void StopForShell() noexcept;

 private:
  SignalPipe() = default;
};

}  // namespace kelvoran
