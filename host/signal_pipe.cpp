// Signal handlers only set flags and write one byte to the wake pipe; the keyboard thread does
// the work (resize, suspend, resume, stop). Crash signals, and the signals whose default ends
// the process that have no meaning here, are the exception: their handler restores the
// terminal itself, with async-signal-safe calls only, then ends the process with the signal.
#include "host/signal_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kelvoran {
namespace {

// State the signal handlers reach.
int wake_read = -1, wake_write = -1;
std::atomic<unsigned> pending_signals{0};
std::atomic<bool>* break_flag = nullptr;
std::atomic<bool>* stop_flag = nullptr;
int crash_out_fd = -1, crash_in_fd = -1;
termios crash_saved{};
pid_t crash_foreground = 0;
std::atomic<bool> crash_restore_armed{false};
std::atomic<bool> ending{false};
char crash_restore[2][256];
std::atomic<int> crash_restore_length[2] = {0, 0};
std::atomic<int> crash_restore_current{0};
// The order in which SIGTSTP and SIGCONT came, so that a stop continued at once is dropped.
std::atomic<unsigned> signal_order{0}, last_stop{0}, last_continue{0};

// The signals the pipe carries: the program gives each a meaning.
constexpr int kPipeSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
// Faults, and the signals whose default ends the process that the program gives no meaning.
// SIGPIPE and SIGXFSZ come from a write of the thread that made them; the others come from
// outside.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGSYS, SIGTRAP};
constexpr int kEndingSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                  SIGXFSZ, SIGPIPE, SIGPOLL, SIGPWR, SIGSTKFLT};
constexpr int kThreadSignals[] = {SIGPIPE, SIGXFSZ};
struct sigaction previous_actions[NSIG];
bool installed[NSIG];

// Every signal that ends the process by default and has no meaning here: the list above and
// the real-time signals.
std::vector<int> EndingSignals() {
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

bool Contains(const int* begin, const int* end, int sig) { return std::find(begin, end, sig) != end; }

// The signals blocked outside the thread that reads the pipe: those the pipe carries and those
// that come from outside to end the process, so that a stop that has begun is not cut short.
sigset_t BlockedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kPipeSignals) sigaddset(&set, sig);
  for (int sig : EndingSignals())
    if (!Contains(std::begin(kThreadSignals), std::end(kThreadSignals), sig)) sigaddset(&set, sig);
  return set;
}
sigset_t inherited_mask;

void OnSignal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGTSTP) last_stop = ++signal_order;
  if (sig == SIGCONT) last_continue = ++signal_order;
  pending_signals.fetch_or(1u << sig);
  if ((sig == SIGINT || sig == SIGQUIT) && break_flag != nullptr) break_flag->store(true);
  if ((sig == SIGTERM || sig == SIGHUP) && stop_flag != nullptr) stop_flag->store(true);
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(wake_write, &byte, 1);
  errno = saved_errno;
}

void OnCrash(int sig) {
  SignalPipe::RestoreForCrash();
  // Blocked while the handler runs, the signal comes again as it returns, now with its default.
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

// The pipe's handler. It blocks the pipe's signals while it runs, so that two never nest: the
// kernel sets up the frame of a later signal over an earlier one's, which would run the
// handlers (and count SIGTSTP and SIGCONT) in the wrong order.
struct sigaction PipeHandler() {
  struct sigaction sa = Handler(OnSignal, SA_RESTART);
  for (int sig : kPipeSignals) sigaddset(&sa.sa_mask, sig);
  return sa;
}

bool Install(int sig, const struct sigaction& action, std::string& why) {
  sigaction(sig, nullptr, &previous_actions[sig]);
  if (sigaction(sig, &action, nullptr) != 0) {
    why = std::string("cannot handle signal ") + strsignal(sig) + ": " + std::strerror(errno);
    return false;
  }
  installed[sig] = true;
  return true;
}

void RestoreHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!installed[sig]) continue;
    sigaction(sig, &previous_actions[sig], nullptr);
    installed[sig] = false;
  }
}

}  // namespace

void SignalPipe::RestoreForCrash() noexcept {
  ending = true;
  if (crash_restore_armed.exchange(false)) {
    // The output descriptor never blocks: a terminal that reads nothing loses the bytes, and
    // still gets its settings back.
    const int i = crash_restore_current.load();
    [[maybe_unused]] ssize_t ignored = write(crash_out_fd, crash_restore[i], static_cast<size_t>(crash_restore_length[i].load()));
    tcsetattr(crash_in_fd, TCSANOW, &crash_saved);
    if (crash_foreground > 0) tcsetpgrp(crash_in_fd, crash_foreground);
  }
}

std::unique_ptr<SignalPipe> SignalPipe::Create(std::atomic<bool>& break_request, std::atomic<bool>& stop_request,
                                               std::string& why) {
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
  stop_flag = &stop_request;
  signal_order = last_stop = last_continue = 0;
  std::unique_ptr<SignalPipe> pipe(new SignalPipe);
  const sigset_t blocked = BlockedSignals();
  pthread_sigmask(SIG_BLOCK, &blocked, &inherited_mask);
  const struct sigaction on_signal = PipeHandler();
  const struct sigaction on_crash = Handler(OnCrash, SA_RESETHAND);
  for (int sig : kPipeSignals)
    if (!Install(sig, on_signal, why)) return nullptr;  // the destructor puts back what was installed
  for (int sig : kCrashSignals)
    if (!Install(sig, on_crash, why)) return nullptr;
  for (int sig : EndingSignals()) {
    // One ignored by whoever started us (SIGPIPE under some shells, say) stays ignored.
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    if (!Install(sig, on_crash, why)) return nullptr;
  }
  return pipe;
}

SignalPipe::~SignalPipe() {
  crash_restore_armed = false;
  // Blocked here, and in every other thread since start-up: a stop signal from now on waits,
  // unanswered, for the process to end as it is ending.
  const sigset_t blocked = BlockedSignals();
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  RestoreHandlers();
  break_flag = nullptr;
  stop_flag = nullptr;
  close(wake_read);
  close(wake_write);
  wake_read = wake_write = -1;
}

void SignalPipe::ReceiveSignalsHere() noexcept {
  sigset_t unblock = BlockedSignals();
  // A signal blocked by whoever started us stays blocked.
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&inherited_mask, sig) == 1) sigdelset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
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

void SignalPipe::SetCrashForeground(pid_t group) noexcept { crash_foreground = group; }

void SignalPipe::SetCrashRestoreBytes(std::string_view bytes) noexcept {
  const int next = 1 - crash_restore_current.load();
  const auto n = std::min(bytes.size(), sizeof crash_restore[0]);
  std::memcpy(crash_restore[next], bytes.data(), n);
  crash_restore_length[next] = static_cast<int>(n);
  crash_restore_current = next;
}

void SignalPipe::DisarmCrashRestore() noexcept { crash_restore_armed = false; }

bool SignalPipe::Ending() noexcept { return ending.load(std::memory_order_relaxed); }

bool SignalPipe::StopWanted() const noexcept { return last_stop.load() > last_continue.load(); }

void SignalPipe::StopForShell() noexcept {
  // The stop is made pending while blocked, and only then is the order looked at: a SIGCONT
  // from here on discards a pending stop (the kernel's rule), and one whose handler has run
  // is seen in the order and the stop dropped by ignoring it. Only a SIGCONT sent in the
  // instant the stop is raised, its handler not yet run, is lost (raising a stop discards a
  // pending SIGCONT, the same rule the other way round).
  if (!StopWanted()) return;
  sigset_t stop, previous;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stop, &previous);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  if (!StopWanted()) signal(SIGTSTP, SIG_IGN);  // ignoring a pending signal discards it
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);  // the stop happens here, if still wanted
  const struct sigaction on_signal = PipeHandler();
  sigaction(SIGTSTP, &on_signal, nullptr);
}

}  // namespace kelvoran
