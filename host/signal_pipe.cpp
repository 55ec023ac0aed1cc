// Signal handlers only set flags and write one byte to the wake pipe; the keyboard thread does
// the work (resize, suspend, resume, stop). Crash signals are the exception: their handler
// restores the terminal itself, with async-signal-safe calls only, then re-raises.
#include "host/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvoran {
namespace {

// State the signal handlers reach.
int wake_read = -1, wake_write = -1;
std::atomic<unsigned> pending_signals{0};
std::atomic<bool>* break_flag = nullptr;
int crash_out_fd = -1, crash_in_fd = -1;
termios crash_saved{};
std::atomic<bool> crash_restore_armed{false};
char crash_restore[2][160];
std::atomic<int> crash_restore_length[2] = {0, 0};
std::atomic<int> crash_restore_current{0};

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction previous_actions[NSIG];

void OnSignal(int sig) {
  const int saved_errno = errno;
  pending_signals.fetch_or(1u << sig);
  if ((sig == SIGINT || sig == SIGQUIT) && break_flag != nullptr) break_flag->store(true);
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(wake_write, &byte, 1);
  errno = saved_errno;
}

void OnCrash(int sig) {
  if (crash_restore_armed.exchange(false)) {
    const int i = crash_restore_current.load();
    [[maybe_unused]] ssize_t ignored = write(crash_out_fd, crash_restore[i], static_cast<size_t>(crash_restore_length[i].load()));
    tcsetattr(crash_in_fd, TCSANOW, &crash_saved);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

struct sigaction Handler(void (*handler)(int), int flags) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  return sa;
}

void RestoreHandlers() {
  for (int sig : kHandledSignals) sigaction(sig, &previous_actions[sig], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &previous_actions[sig], nullptr);
}

}  // namespace

std::unique_ptr<SignalPipe> SignalPipe::Create(std::atomic<bool>& break_request, std::string& why) {
  // Without the wake pipe no signal could reach the keyboard thread and no way out could wake
  // it: refuse to start rather than hang at the end.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::string("cannot make the wake pipe: ") + std::strerror(errno);
    return nullptr;
  }
  wake_read = fds[0];
  wake_write = fds[1];
  break_flag = &break_request;
  std::unique_ptr<SignalPipe> pipe(new SignalPipe);
  const struct sigaction on_signal = Handler(OnSignal, SA_RESTART);
  const struct sigaction on_crash = Handler(OnCrash, SA_RESETHAND);
  for (int sig : kHandledSignals) sigaction(sig, nullptr, &previous_actions[sig]);
  for (int sig : kCrashSignals) sigaction(sig, nullptr, &previous_actions[sig]);
  for (int sig : kHandledSignals) {
    if (sigaction(sig, &on_signal, nullptr) != 0) {
      why = std::string("cannot handle signal ") + strsignal(sig) + ": " + std::strerror(errno);
      return nullptr;  // the destructor puts back what was installed
    }
  }
  for (int sig : kCrashSignals) {
    if (sigaction(sig, &on_crash, nullptr) != 0) {
      why = std::string("cannot handle signal ") + strsignal(sig) + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  return pipe;
}

SignalPipe::~SignalPipe() {
  crash_restore_armed = false;
  RestoreHandlers();
  break_flag = nullptr;
  close(wake_read);
  close(wake_write);
  wake_read = wake_write = -1;
}

int SignalPipe::ReadFd() const noexcept { return wake_read; }

void SignalPipe::Wake() noexcept {
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(wake_write, &byte, 1);
}

unsigned SignalPipe::TakeSignals() noexcept {
  char drain[64];
  while (read(wake_read, drain, sizeof drain) > 0) {
  }
  return pending_signals.exchange(0);
}

void SignalPipe::ArmCrashRestore(int in_fd, int out_fd, const termios& saved) noexcept {
  crash_in_fd = in_fd;
  crash_out_fd = out_fd;
  crash_saved = saved;
  crash_restore_armed = true;
}

void SignalPipe::SetCrashRestoreBytes(std::string_view bytes) noexcept {
  const int next = 1 - crash_restore_current.load();
  const auto n = std::min(bytes.size(), sizeof crash_restore[0]);
  std::memcpy(crash_restore[next], bytes.data(), n);
  crash_restore_length[next] = static_cast<int>(n);
  crash_restore_current = next;
}

void SignalPipe::DisarmCrashRestore() noexcept { crash_restore_armed = false; }

void SignalPipe::StopForShell() noexcept {
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  const struct sigaction on_signal = Handler(OnSignal, SA_RESTART);
  sigaction(SIGTSTP, &on_signal, nullptr);
}

}  // namespace kelvoran
