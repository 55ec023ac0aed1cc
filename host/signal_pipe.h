// The signals a terminal program meets: their handlers, the wake pipe the handlers write to,
// and the crash restore that puts the terminal back when the program dies of a fault or of a
// signal it gives no meaning to. The few globals the handlers need (async-signal safety allows
// nothing else) live in signal_pipe.cpp. One per process.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace kelvoran {

class SignalPipe {
 public:
  // Makes the wake pipe and installs the handlers; SIGINT and SIGQUIT (Ctrl+\) also set
  // `break_request`, SIGTERM and SIGHUP `stop_request`, so that a thread held up (by a terminal
  // that reads no output, say) sees them without the thread that takes the pipe. The signals the pipe carries are blocked in the calling thread, and so in
  // every thread it starts later: only the thread that calls ReceiveSignalsHere takes them. Null
  // when the pipe or a handler cannot be made: `why` says why, and the handlers are left as they
  // were.
  static std::unique_ptr<SignalPipe> Create(std::atomic<bool>& break_request, std::atomic<bool>& stop_request,
                                            std::string& why);
  // The handlers as they were, the pipe closed. The stop signals stay blocked in the calling
  // thread, so that one that comes now is never taken with its default action: a stop that
  // has begun ends as a stop.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // Called by the thread that polls the pipe: the signals the pipe carries are taken there.
  void ReceiveSignalsHere() noexcept;
  // What the keyboard thread polls.
  int ReadFd() const noexcept;
  // Wakes the keyboard thread.
  void Wake() noexcept;
  // Empties the pipe and returns the signals that came since the last call (bit n: signal n).
  unsigned TakeSignals() noexcept;
  static bool Has(unsigned signals, int sig) noexcept { return (signals & (1u << sig)) != 0; }

  // After a crash signal, or one whose default ends the process and that has no meaning here
  // (SIGUSR1, SIGALRM, SIGXCPU, SIGPIPE, ...), the handler writes `bytes` to `out_fd` and
  // restores `saved` on `in_fd`, then the process ends as the signal would end it. The bytes
  // are kept in two buffers flipped on each update, so a crash always finds a whole one.
  void ArmCrashRestore(int in_fd, int out_fd, const termios& saved) noexcept;
  // The process group the crash restore gives the terminal's foreground back to (0: none).
  void SetCrashForeground(pid_t group) noexcept;
  void SetCrashRestoreBytes(std::string_view bytes) noexcept;
  void DisarmCrashRestore() noexcept;
  // The crash restore now, once, from wherever the process is dying (a handler, a sanitizer's
  // last words); async-signal-safe. Nothing more reaches the terminal afterwards.
  static void RestoreForCrash() noexcept;
  // Once the process is ending of a signal, nothing more may reach the terminal.
  static bool Ending() noexcept;

  // Whether the last SIGTSTP came after the last SIGCONT: a stop that was continued before
  // it could be acted on is no longer wanted.
  bool StopWanted() const noexcept;
  // Stops the process as SIGTSTP would, unless a SIGCONT comes first (before or during the
  // call); returns when the process runs again.
  void StopForShell() noexcept;

 private:
  SignalPipe() = default;
};

}  // namespace kelvoran
