// The real program in a pseudo-terminal of a given size: keys are sent as a terminal sends
// them, everything it writes is fed to a terminal emulator, and a test waits for a condition on
// the screen with a deadline, never for a fixed time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "terminal/utf8.h"
#include "support/emulator.h"

namespace kelvoran::support {

class PtySession {
 public:
  using Env = std::map<std::string, std::string>;

  // `job_control`: the program runs as a shell's job, in a process group of its own under a
  // session leader that waits for it, so that a stop signal really stops it (a session leader's
  // own group would be orphaned, where the kernel ignores SIGTSTP). When the job has ended, the
  // leader takes the terminal back and reads what was left in its input (see Leftover).
  PtySession(const std::string& binary, int rows, int cols, const Env& env, bool job_control = false,
             const std::vector<std::string>& args = {})
      : rows_(rows), cols_(cols) {
    emulator_ = std::make_unique<Emulator>(rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int pid_pipe[2] = {-1, -1};
    if (job_control && pipe(pid_pipe) != 0) return;
    int leftover_pipe[2] = {-1, -1};
    if (job_control && pipe2(leftover_pipe, O_CLOEXEC) != 0) return;
    // The terminal's settings are read before the program can touch them.
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
    tcgetattr(slave, &initial_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(126);
      for (const auto& [k, v] : env) {
        if (v.empty()) {
          unsetenv(k.c_str());
        } else {
          setenv(k.c_str(), v.c_str(), 1);
        }
      }
      if (job_control) {
        close(leftover_pipe[0]);
        RunAsJob(binary, pid_pipe[1], leftover_pipe[1]);
      }
      std::vector<char*> argv = {const_cast<char*>(binary.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(slave);
    program_pid_ = pid_;
    if (job_control) {
      close(leftover_pipe[1]);
      leftover_fd_ = leftover_pipe[0];
      close(pid_pipe[1]);
      pid_t job = -1;
      if (read(pid_pipe[0], &job, sizeof job) == sizeof job) program_pid_ = job;
      close(pid_pipe[0]);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtySession() {
    if (!exit_status_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (leftover_fd_ >= 0) close(leftover_fd_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      Pump(std::chrono::milliseconds(0));
    }
  }
  // Keys one at a time, with a person's pause between them.
  void Type(std::string_view keys, std::chrono::milliseconds pause = std::chrono::milliseconds(30)) {
    for (char c : keys) {
      Send(std::string_view(&c, 1));
      Pump(pause);
    }
  }
  void Signal(int sig) { kill(program_pid_, sig); }
  // The terminal closed, as when its window is: the program is hung up on.
  void Hangup() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // The terminal's own end, for a writer of its own (a paste written as fast as it is taken).
  int MasterFd() const { return master_; }
  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    emulator_->Resize(rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
  }

  // Feeds output to the emulator until the condition holds or the deadline passes.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (condition()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      Pump(std::min<std::chrono::milliseconds>(std::chrono::milliseconds(50),
                                               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                                   std::chrono::milliseconds(1)));
    }
  }
  bool WaitForText(int row, const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    return WaitFor([&] { return Row(row).find(text) != std::string::npos; }, limit);
  }
  // The exit status once the program has ended, reading all it wrote.
  std::optional<int> WaitExit(std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    WaitFor([&] {
      if (!exit_status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) exit_status_ = status;
      }
      return exit_status_.has_value();
    }, limit);
    Pump(std::chrono::milliseconds(20));
    if (!exit_status_) return std::nullopt;
    return WIFEXITED(*exit_status_) ? WEXITSTATUS(*exit_status_) : 128 + WTERMSIG(*exit_status_);
  }

  // In job_control mode, once the program has ended (WaitExit): the bytes it left unread in the
  // terminal's input, as the shell would read them next.
  std::string Leftover() {
    std::string left;
    if (!exit_status_) return left;  // the leader reports only once the program has ended
    char buf[4096];
    ssize_t n;
    while (leftover_fd_ >= 0 && (n = read(leftover_fd_, buf, sizeof buf)) > 0) left.append(buf, static_cast<std::size_t>(n));
    return left;
  }

  // Bytes waiting unread in the terminal's input (its far end opened once more to ask), -1 when
  // that fails.
  int UnreadInput() const {
    const int fd = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    int n = -1;
    if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
    close(fd);
    return n;
  }

  // Whether the program ends within `limit`, its output left unread meanwhile (a terminal
  // whose reader has stopped); its status is then as ExitedNow gives it.
  bool EndsUnread(std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    const bool ended = poll(&p, 1, static_cast<int>(limit.count())) > 0;
    close(fd);
    return ended && ExitedNow().has_value();
  }

  // The exit status if the program has ended by now (as WaitExit gives it), neither waiting
  // nor reading its output.
  std::optional<int> ExitedNow() {
    if (!exit_status_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) exit_status_ = status;
    }
    if (!exit_status_) return std::nullopt;
    return WIFEXITED(*exit_status_) ? WEXITSTATUS(*exit_status_) : 128 + WTERMSIG(*exit_status_);
  }

  // A row of the terminal as UTF-8.
  std::string Row(int row) const {
    std::string s;
    for (int c = 1; c <= cols_; ++c) AppendUtf8(s, emulator_->At(row, c).glyph);
    return s;
  }
  bool Shows(const std::string& text) const {
    for (int r = 1; r <= rows_; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }
  Emulator& Term() { return *emulator_; }
  pid_t Pid() const { return program_pid_; }
  // The process group in the terminal's foreground.
  pid_t ForegroundGroup() const { return tcgetpgrp(master_); }
  std::size_t BytesRead() const { return bytes_read_; }
  const std::string& Output() const { return output_; }

  // Whether the terminal's settings are exactly those it had before the program started.
  bool TermiosRestored() const {
    termios now{};
    tcgetattr(master_, &now);
    const bool same = now.c_iflag == initial_.c_iflag && now.c_oflag == initial_.c_oflag &&
                      now.c_cflag == initial_.c_cflag && now.c_lflag == initial_.c_lflag &&
                      std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(initial_.c_cc));
    if (!same) {
      std::fprintf(stderr, "termios differs: iflag %o/%o oflag %o/%o cflag %o/%o lflag %o/%o\n", now.c_iflag,
                   initial_.c_iflag, now.c_oflag, initial_.c_oflag, now.c_cflag, initial_.c_cflag, now.c_lflag,
                   initial_.c_lflag);
    }
    return same;
  }
  // Whether the program has put its terminal into raw mode (so it is ready for keys).
  bool InRawMode() const {
    termios now{};
    tcgetattr(master_, &now);
    return (now.c_lflag & ICANON) == 0;
  }

  void Pump(std::chrono::milliseconds wait) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    char buf[8192];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      bytes_read_ += static_cast<std::size_t>(n);
      output_.append(buf, static_cast<std::size_t>(n));
      emulator_->Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    }
  }

 private:
  // The mini shell: start the program as the foreground job, report its pid, wait for it and
  // exit with its status (a stopped job stays stopped until the test continues it).
  [[noreturn]] static void RunAsJob(const std::string& binary, int pid_out, int leftover_out) {
    signal(SIGTTOU, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    [[maybe_unused]] ssize_t ignored = write(pid_out, &job, sizeof job);
    close(pid_out);
    int status = 0;
    while (waitpid(job, &status, 0) == job) {
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        ReportLeftover(leftover_out);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
    }
    _exit(127);
  }
  // As a shell would: the terminal back in the leader's group, then what waits in its input,
  // read without waiting (its settings put back afterwards).
  static void ReportLeftover(int out) {
    tcsetpgrp(STDIN_FILENO, getpgrp());
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios now = saved;
    now.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    now.c_cc[VMIN] = 0;
    now.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &now);
    char buf[4096];
    std::size_t total = 0;
    ssize_t n;
    while (total < 32768 && (n = read(STDIN_FILENO, buf, sizeof buf)) > 0) {
      total += static_cast<std::size_t>(n);
      [[maybe_unused]] ssize_t ignored = write(out, buf, static_cast<std::size_t>(n));
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    close(out);
  }

  int rows_, cols_;
  int master_ = -1;
  int leftover_fd_ = -1;  // job_control: what the leader read of the terminal after the job
  pid_t pid_ = -1;          // the process the pty was forked for
  pid_t program_pid_ = -1;  // the program itself
  termios initial_{};
  std::unique_ptr<Emulator> emulator_;
  std::optional<int> exit_status_;
  std::size_t bytes_read_ = 0;
  std::string output_;
};

}  // namespace kelvoran::support
