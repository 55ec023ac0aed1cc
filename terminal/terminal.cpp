// Raw mode, presentation and the keyboard thread of the terminal host.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "console/blink.h"

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;
// How long a terminal that reads nothing is waited for once a stop is asked, and how often a
// write waiting for it looks whether one is.
constexpr auto kStuckOutputBound = std::chrono::milliseconds(150);
constexpr auto kOutputLook = std::chrono::milliseconds(50);
// How long the rest of a paste a stop cut short is dropped as it comes.
constexpr auto kStopPasteDrop = std::chrono::milliseconds(250);

std::pair<int, int> TerminalSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) return {ws.ws_row, ws.ws_col};
  return {kRows, kColumns};
}

// The terminal opened again for writing, non-blocking: a description of our own, so the one
// shared with the shell keeps its flags. -1 with errno set when it cannot be opened.
int OpenOwnOutput(int out_fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(out_fd);
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  int fd = open(self.c_str(), kFlags);
  if (fd < 0 && errno != EMFILE && errno != ENFILE) {
    if (const char* name = ttyname(out_fd)) fd = open(name, kFlags);
  }
  return fd;
}

bool RanOut(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN; }

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(StopFlags flags, std::string& why) {
  auto refuse = [&why](const std::string& reason) {
    why = "needs a terminal (" + reason + ")";
    return nullptr;
  };
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return refuse("standard input and output must be a terminal");
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0)
    return refuse(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
  TerminalCapabilities caps = DetectCapabilities(STDOUT_FILENO);
  if (!caps.cannot_place_cursor.empty()) {
    why = "needs a terminal that can place the cursor (" + caps.cannot_place_cursor + ")";
    return nullptr;
  }
  auto ran_out = [&why](const std::string& reason) {
    why = "a system resource ran out (" + reason + ")";
    return nullptr;
  };
  std::unique_ptr<SignalPipe> signals = SignalPipe::Create(flags.break_request, flags.stop_request, why);
  if (!signals) return RanOut(errno) ? ran_out(why) : refuse(why);
  int write_fd = OpenOwnOutput(STDOUT_FILENO);
  if (write_fd < 0) {
    if (RanOut(errno)) return ran_out(std::string("cannot open the terminal for output: ") + std::strerror(errno));
    write_fd = STDOUT_FILENO;  // no name to open it by: the shared description, whose writes may block
  }
  std::unique_ptr<Terminal> terminal(
      new Terminal(STDIN_FILENO, STDOUT_FILENO, write_fd, saved, std::move(caps), flags, std::move(signals)));
  // The destructor restores what Start changed.
  if (!terminal->Start(why)) return nullptr;
  return terminal;
}

Terminal::Terminal(int in_fd, int out_fd, int write_fd, const termios& saved, TerminalCapabilities caps,
                   StopFlags flags, std::unique_ptr<SignalPipe> signals)
    : in_fd_(in_fd), out_fd_(out_fd), write_fd_(write_fd), saved_(saved), flags_(flags), signals_(std::move(signals)),
      presenter_(std::move(caps)),
      keys_(in_fd, presenter_.Capabilities().utf8, flags.break_request, flags.stop_request,
            {[this] { Bell(); }, [this] {
               if (signals_) signals_->Wake();
             }}) {}

bool Terminal::Start(std::string& why) {
  kitty_keyboard_ = presenter_.Capabilities().kitty_keys;
  // The break reaches us alone, not the make or script that started us.
  if (foreground_.Take(in_fd_)) signals_->SetCrashForeground(foreground_.Previous());
  {
    std::lock_guard lock(out_mutex_);
    UpdateCrashRestore();
  }
  if (!EnterRawMode()) {
    why = std::string("needs a terminal (cannot switch the terminal to raw mode: ") + std::strerror(errno) + ")";
    return false;
  }
  const auto [rows, cols] = TerminalSize(out_fd_);
  presenter_.Resize(rows, cols);
  screen_fits_ = presenter_.ScreenFits();
  try {
    keyboard_ = std::thread([this] { KeyboardLoop(); });
  } catch (const std::system_error& e) {
    why = std::string("a system resource ran out (cannot start the keyboard thread: ") + e.what() + ")";
    return false;
  }
  return true;
}

Terminal::~Terminal() { Restore(); }

termios RawMode(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The driver delivers the break even while the program is busy: Ctrl+\ raises SIGQUIT at
  // once. Its other signal keys are off (Ctrl+C and Ctrl+Z are keys), and it flushes nothing,
  // so keys typed ahead stay for the shell unless the program drops them on a break.
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VQUIT] = 0x1C;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  return raw;
}

bool Terminal::EnterRawMode() {
  const termios raw = RawMode(saved_);
  if (tcsetattr(in_fd_, TCSANOW, &raw) != 0) return false;  // TCSANOW: keys typed ahead stay typed ahead
  raw_ = true;
  signals_->ArmCrashRestore(in_fd_, write_fd_, saved_);
  std::lock_guard lock(out_mutex_);
  WriteAll("\x1b[?2004h");  // bracketed paste: a paste reads as typed, never as sequences
  // Kitty reports Ctrl+Pause only with its key protocol (kept off while the notice is up).
  if (kitty_keyboard_ && !keys_.Paused()) WriteAll("\x1b[>1u");
  return true;
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  if (raw_ && flags_.stop_request.load()) keys_.DropRestOfPaste(kStopPasteDrop);
  exiting_ = true;  // from now on no write waits long for the terminal
  // What the kernel holds needs no output: with the output stuck it comes back first.
  if (raw_ && output_stuck_) tcsetattr(in_fd_, TCSANOW, &saved_);
  signals_->Wake();
  if (keyboard_.joinable()) keyboard_.join();
  std::lock_guard lock(out_mutex_);
  signals_->DisarmCrashRestore();
  if (raw_) {
    if (output_stuck_) give_up_at_ = Clock::now() + kStuckOutputBound;  // one short try
    if (output_cut_) WriteAll("\x18");  // CAN ends a sequence that was cut short
    // The standard palette comes back at the end, and with it a black border.
    if (have_frame_ && frame_.border != 0) {
      frame_.border = 0;
      Render(std::bitset<DisplayFrame::kRows>());
    }
    WriteAll(RestoreBytes());
    tcsetattr(in_fd_, TCSANOW, &saved_);  // on failure there is nothing left to try
  }
  if (foreground_.Previous() != 0) {
    foreground_.GiveBack(in_fd_);
    // In the background now: what is still written on the way out (standard error's lines)
    // must not stop us on a terminal that stops background writers.
    signal(SIGTTOU, SIG_IGN);
  }
  if (write_fd_ != out_fd_) close(write_fd_);
  signals_.reset();  // the handlers as they were, the wake pipe closed
}

void Terminal::SetStopHook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex_);
  stop_hook_ = std::move(hook);
}

void Terminal::StopAsked() {
  flags_.stop_request.store(true);
  keys_.WakeProgram();
  RunStopHook();
}

void Terminal::RunStopHook() {
  std::lock_guard lock(hook_mutex_);
  if (stop_hook_) stop_hook_();
}

void Terminal::WriteAll(std::string_view bytes) {
  if (SignalPipe::Ending()) return;  // the terminal has been put back for the shell
  while (!bytes.empty()) {
    const ssize_t n = write(write_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!AwaitOutputRoom()) {
        output_cut_ = true;
        return;
      }
    } else {
      return;  // the terminal is gone; the keyboard thread notices and stops us
    }
  }
}

bool Terminal::AwaitOutputRoom() {
  for (;;) {
    auto wait = kOutputLook;
    if (exiting_ || flags_.stop_request.load() || flags_.break_request.load()) {
      const auto now = Clock::now();
      if (!give_up_at_) give_up_at_ = now + kStuckOutputBound;
      if (now >= *give_up_at_) {
        output_stuck_ = true;
        return false;
      }
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(*give_up_at_ - now) +
                                std::chrono::milliseconds(1));
    }
    pollfd p{write_fd_, POLLOUT, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) > 0) return true;  // room, or gone: the write says
  }
}

std::string Terminal::RestoreBytes() const {
  std::string bytes = presenter_.Restore(frame_) + "\x1b[?2004l";
  if (kitty_keyboard_) bytes += "\x1b[<u";  // back to the legacy key protocol
  return bytes;
}

void Terminal::UpdateCrashRestore() { signals_->SetCrashRestoreBytes(RestoreBytes()); }

void Terminal::Render(std::bitset<DisplayFrame::kRows> rows) {
  // Keys wait unread while the notice is up, paused before the notice can be seen so that no
  // key typed after it is taken. Kitty's key protocol is off meanwhile, so that its Ctrl+\ is
  // the driver's quit key again and the break acts at once.
  const bool fits = have_frame_ ? presenter_.Fits(frame_) : presenter_.ScreenFits();
  if (keys_.SetPaused(!fits) && kitty_keyboard_) WriteAll(fits ? "\x1b[>1u" : "\x1b[<u");
  if (have_frame_) WriteAll(presenter_.Render(frame_, blink_visible_, rows));
  if (fits != screen_fits_.exchange(fits) && signals_) {
    UpdateCrashRestore();  // the cursor is left below the notice, or on the screen again
    signals_->Wake();      // the keyboard thread looks again whether keys may be read
  }
}

void Terminal::Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) {
  std::lock_guard lock(out_mutex_);
  const bool cursor_moved = frame.cursor_row != frame_.cursor_row || frame.cursor_col != frame_.cursor_col;
  frame_ = frame;
  have_frame_ = true;
  const bool blinking = !presenter_.Capabilities().hardware_blink && Presenter::AnyBlinking(frame_);
  if (blinking != software_blinking_.exchange(blinking) && signals_) signals_->Wake();
  Render(changed_rows);
  if (cursor_moved) UpdateCrashRestore();
}

void Terminal::Bell() {
  std::lock_guard lock(out_mutex_);
  WriteAll(presenter_.Capabilities().bell);
}

void Terminal::Suspend() {
  {
    std::lock_guard lock(out_mutex_);
    WriteAll(RestoreBytes());
  }
  tcsetattr(in_fd_, TCSANOW, &saved_);
  signals_->DisarmCrashRestore();  // the terminal is the shell's until we run again
  foreground_.GiveBack(in_fd_);
  // Stop for real; execution goes on here when the shell continues us (or at once, when it
  // already has).
  signals_->StopForShell();
}

void Terminal::HandleSignals(unsigned signals) {
  auto has = [&](int sig) { return SignalPipe::Has(signals, sig); };
  if (has(SIGINT) || has(SIGQUIT)) keys_.WakeProgram();  // the handler has set the break request
  if (has(SIGTERM) || has(SIGHUP)) StopAsked();
  // A stop already continued is dropped: stopping now would wait for a continue that came.
  if (has(SIGTSTP) && signals_->StopWanted()) {
    Suspend();
    signals |= 1u << SIGCONT;
  }
  if (has(SIGCONT)) {
    foreground_.TakeAgain(in_fd_);
    EnterRawMode();  // failing, the keys still come, only echoed; nothing better to do here
    std::lock_guard lock(out_mutex_);
    presenter_.Invalidate();
    Render();
  }
  if (has(SIGWINCH)) {
    const auto [rows, cols] = TerminalSize(out_fd_);
    std::lock_guard lock(out_mutex_);
    presenter_.Resize(rows, cols);
    Render();  // notes whether the screen fits now
    UpdateCrashRestore();  // the screen may stand elsewhere now
  }
}

void Terminal::KeyboardLoop() {
  signals_->ReceiveSignalsHere();
  auto next_blink = Clock::now() + kBlinkHalfPeriod;
  while (!exiting_) {
    int timeout = -1;
    if (software_blinking_) {
      timeout = static_cast<int>(std::max<long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(next_blink - Clock::now()).count()));
    }
    // The terminal is watched, never read, and not again until the program has read what came.
    pollfd fds[2] = {{signals_->ReadFd(), POLLIN, 0}, keys_.WatchRequest()};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (exiting_) break;
    if (fds[0].revents & POLLIN) {
      if (const unsigned signals = signals_->TakeSignals()) HandleSignals(signals);
    }
    // The terminal gone: the queue has asked the orderly stop; the sound is cut as for any stop.
    if (keys_.Watched(fds[1].revents)) RunStopHook();
    if (software_blinking_ && Clock::now() >= next_blink) {
      next_blink = Clock::now() + kBlinkHalfPeriod;
      std::lock_guard lock(out_mutex_);
      blink_visible_ = !blink_visible_;
      Render();
    } else if (!software_blinking_) {
      next_blink = Clock::now() + kBlinkHalfPeriod;
    }
  }
}

}  // namespace kelvoran
