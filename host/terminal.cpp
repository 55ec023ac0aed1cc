// Raw mode, presentation, the keyboard thread and the signal handlers of the terminal host.
//
// Signal handlers only set flags and write one byte to a wake pipe; the keyboard thread does
// the work (resize, suspend, resume, stop). Crash signals are the exception: their handler
// restores the terminal itself, with async-signal-safe calls only, then re-raises.
#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelvoran {
namespace {

using Clock = std::chrono::steady_clock;
// Half of one blink: the keyboard thread flips blinking text every 267 ms, so a full on-and-off
// cycle takes 534 ms.
constexpr auto kBlinkHalfPeriod = std::chrono::milliseconds(267);

// State the signal handlers reach. One terminal per process.
int wake_read = -1, wake_write = -1;
// Bit n stands for signal n, so repeats of one signal merge into one bit until the keyboard thread
// takes them.
std::atomic<unsigned> pending_signals{0};
std::atomic<bool>* break_flag = nullptr;
int crash_out_fd = -1, crash_in_fd = -1;
termios crash_saved{};
// True while the terminal differs from its saved settings. Whoever swaps it to false does the
// restore, so a second crash signal finds nothing left to do.
std::atomic<bool> crash_restore_armed{false};
char crash_restore[2][160];
std::atomic<int> crash_restore_length[2] = {0, 0};
std::atomic<int> crash_restore_current{0};

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction previous_actions[NSIG];

// Runs between any two instructions of the interrupted thread, so it keeps to atomics and write(),
// and puts errno back for code that was about to read it.
void OnSignal(int sig) {
  const int saved_errno = errno;
  // The bit is set before the byte is written, so the thread the byte wakes finds it. SIGINT,
  // number 2, gives 1u << 2 = 4.
  pending_signals.fetch_or(1u << sig);
  if (sig == SIGINT && break_flag != nullptr) break_flag->store(true);
  const char byte = 0;
  // A full pipe refuses the byte without blocking. Nothing is lost: the bytes already in it wake
  // the reader, and the signal is in the bits.
  [[maybe_unused]] ssize_t ignored = write(wake_write, &byte, 1);
  errno = saved_errno;
}

// Takes no lock, since the thread that crashed may hold out_mutex_. It relies on bytes prepared
// earlier by UpdateCrashRestore.
void OnCrash(int sig) {
  if (crash_restore_armed.exchange(false)) {
    const int i = crash_restore_current.load();
    [[maybe_unused]] ssize_t ignored = write(crash_out_fd, crash_restore[i], static_cast<size_t>(crash_restore_length[i].load()));
    tcsetattr(crash_in_fd, TCSANOW, &crash_saved);
  }
  // The signal is blocked while its handler runs, so the raised one is delivered on return, by
  // then with the default action that ends the process.
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnSignal;
  // SA_RESTART lets an interrupted read or write carry on. poll is not restarted and returns
  // EINTR, which KeyboardLoop allows for.
  sa.sa_flags = SA_RESTART;
  for (int sig : kHandledSignals) sigaction(sig, &sa, &previous_actions[sig]);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kCrashSignals) sigaction(sig, &sa, &previous_actions[sig]);
}

void RestoreHandlers() {
  for (int sig : kHandledSignals) sigaction(sig, &previous_actions[sig], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &previous_actions[sig], nullptr);
}


// Rows first, then columns. A terminal that gives no size, or reports zero for either, is taken to
// be as large as the frame itself.
std::pair<int, int> TerminalSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) return {ws.ws_row, ws.ws_col};
  return {DisplayFrame::kRows, DisplayFrame::kColumns};
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(StopFlags flags) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return nullptr;
  TerminalCapabilities caps = DetectCapabilities(STDOUT_FILENO);
  return std::unique_ptr<Terminal>(new Terminal(STDIN_FILENO, STDOUT_FILENO, saved, std::move(caps), flags));
}

// The decoder reads the capabilities from presenter_, because caps has been moved from by then;
// this needs presenter_ declared before decoder_. The body fills the globals before the handlers
// that read them are installed, and starts the keyboard thread last, when all it uses is ready.
Terminal::Terminal(int in_fd, int out_fd, const termios& saved, TerminalCapabilities caps, StopFlags flags)
    : in_fd_(in_fd), out_fd_(out_fd), saved_(saved), flags_(flags), presenter_(std::move(caps)),
      decoder_(presenter_.Capabilities().utf8) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = fds[0];
    wake_write = fds[1];
  }
  break_flag = &flags_.break_request;
  crash_out_fd = out_fd_;
  crash_in_fd = in_fd_;
  crash_saved = saved_;
  // Must come before UpdateCrashRestore, as RestoreBytes adds the sequence that leaves the key
  // protocol only when this is set.
  kitty_keyboard_ = IsKitty();
  {
    std::lock_guard lock(out_mutex_);
    UpdateCrashRestore();
  }
  InstallHandlers();
  EnterRawMode();
  const auto [rows, cols] = TerminalSize(out_fd_);
  presenter_.Resize(rows, cols);
  keyboard_ = std::thread([this] { KeyboardLoop(); });
}

Terminal::~Terminal() { Restore(); }

// Called at start and again after a suspension. It takes out_mutex_ itself, so the caller must not
// hold it.
void Terminal::EnterRawMode() {
  termios raw = saved_;
  // With ICRNL off, Enter arrives as 13 and stays distinct from Ctrl+J, 10; with IXON off, Ctrl+S
  // and Ctrl+Q arrive as keys.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // With ISIG off, Ctrl+C and Ctrl+Z arrive as bytes for the decoder instead of raising signals.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // One byte is enough for read to return, with no timer; the waiting is left to poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(in_fd_, TCSANOW, &raw);  // TCSANOW: keys typed ahead stay typed ahead
  crash_restore_armed = true;
  std::lock_guard lock(out_mutex_);
  WriteAll("\x1b[?2004h");  // bracketed paste: a paste reads as typed, never as sequences
  if (kitty_keyboard_) WriteAll("\x1b[>1u");  // kitty reports Ctrl+Pause only with its key protocol
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  // Set before the wake, so the thread sees it as soon as poll returns.
  exiting_ = true;
  Wake();
  // Joined before out_mutex_ is taken: the keyboard thread may need that lock to finish its
  // drawing, and would otherwise never end.
  if (keyboard_.joinable()) keyboard_.join();
  std::lock_guard lock(out_mutex_);
  // The standard palette comes back at the end, and with it a black border.
  if (have_frame_ && frame_.border != 0) {
    frame_.border = 0;
    Render(std::bitset<DisplayFrame::kRows>());
  }
  WriteAll(RestoreBytes());
  crash_restore_armed = false;
  tcsetattr(in_fd_, TCSANOW, &saved_);
  // The handlers go before the pipe is closed, so that none writes to a descriptor number that may
  // since have been reused.
  RestoreHandlers();
  break_flag = nullptr;
  if (wake_read >= 0) close(wake_read);
  if (wake_write >= 0) close(wake_write);
  wake_read = wake_write = -1;
}

void Terminal::WriteAll(std::string_view bytes) {
  // A terminal may take only part of the bytes: if 300 of 1000 are written, the next turn offers
  // the remaining 700.
  while (!bytes.empty()) {
    const ssize_t n = write(out_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; the keyboard thread notices and stops us
    bytes_written_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string Terminal::RestoreBytes() const {
  std::string bytes = presenter_.Restore(frame_) + "\x1b[?2004l";
  if (kitty_keyboard_) bytes += "\x1b[<u";  // back to the legacy key protocol
  return bytes;
}

// Fills the buffer not in use, then its length, and switches the index last. With index 0, buffer
// 1 is filled while a crash still reads buffer 0. Bytes beyond the buffer's size are cut off.
void Terminal::UpdateCrashRestore() {
  const std::string bytes = RestoreBytes();
  const int next = 1 - crash_restore_current.load();
  const auto n = std::min(bytes.size(), sizeof crash_restore[0]);
  std::memcpy(crash_restore[next], bytes.data(), n);
  crash_restore_length[next] = static_cast<int>(n);
  crash_restore_current = next;
}

void Terminal::Render(std::bitset<DisplayFrame::kRows> rows) {
  if (!have_frame_) return;
  WriteAll(presenter_.Render(frame_, blink_visible_, rows));
}

void Terminal::Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) {
  std::lock_guard lock(out_mutex_);
  // Compared before frame_ is overwritten, as the old position is lost afterwards.
  const bool cursor_moved = frame.cursor_row != frame_.cursor_row || frame.cursor_col != frame_.cursor_col;
  frame_ = frame;
  have_frame_ = true;
  const bool blinking = !presenter_.Capabilities().hardware_blink && Presenter::AnyBlinking(frame_);
  // The exchange yields the old value. On a change the keyboard thread is woken to work out its
  // timeout again; asleep without one, it would never start the blinking.
  if (blinking != software_blinking_.exchange(blinking)) Wake();
  Render(changed_rows);
  // The restore bytes are built from frame_, so the prepared copy must follow the cursor.
  if (cursor_moved) UpdateCrashRestore();
}

void Terminal::Bell() {
  std::lock_guard lock(out_mutex_);
  WriteAll(presenter_.Capabilities().bell);
}

// Takes no lock, so a program can ask often without holding up the keyboard thread.
bool Terminal::KeyWaiting() { return key_count_.load(std::memory_order_acquire) != 0; }

std::optional<KeyCode> Terminal::TakeKey() {
  std::lock_guard lock(key_mutex_);
  if (keys_.empty()) return std::nullopt;
  const KeyCode k = keys_.front();
  keys_.pop_front();
  key_count_.store(keys_.size(), std::memory_order_release);
  return k;
}

void Terminal::DiscardKeys() {
  std::lock_guard lock(key_mutex_);
  keys_.clear();
  key_count_.store(0, std::memory_order_release);
}

// May return with no key: at the deadline, on a break or stop, or on a wake left over from keys
// already taken. Callers must check again for what they want.
void Terminal::WaitForKey(std::optional<Deadline> deadline) {
  std::unique_lock lock(key_mutex_);
  auto ready = [&] { return !keys_.empty() || woken_; };
  if (deadline) {
    key_cv_.wait_until(lock, *deadline, ready);
  } else {
    key_cv_.wait(lock, ready);
  }
  woken_ = false;
}

void Terminal::Wake() {
  const char byte = 0;
  if (wake_write >= 0) [[maybe_unused]] ssize_t ignored = write(wake_write, &byte, 1);
}

void Terminal::Deliver(const std::vector<DecodedKey>& keys) {
  if (keys.empty()) return;
  std::lock_guard lock(key_mutex_);
  for (const DecodedKey& k : keys) {
    // A break is not queued as a key, but it still sets woken_ below, so a waiting program comes
    // back to see the request.
    if (k.is_break) {
      flags_.break_request.store(true);
    } else {
      keys_.push_back(k.key);
    }
  }
  key_count_.store(keys_.size(), std::memory_order_release);
  woken_ = true;
  key_cv_.notify_all();
}

void Terminal::WakeProgram() {
  // Setting woken_ under the lock keeps a wake from falling between the waiter's check and its
  // sleep.
  std::lock_guard lock(key_mutex_);
  woken_ = true;
  key_cv_.notify_all();
}

void Terminal::Suspend() {
  // Held across the stop, so no other thread can draw between the restore and the moment the
  // process stops.
  std::lock_guard lock(out_mutex_);
  WriteAll(RestoreBytes());
  tcsetattr(in_fd_, TCSANOW, &saved_);
  // Stop for real; execution goes on here when the shell continues us.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

void Terminal::HandleSignals(unsigned signals) {
  // Captures signals by reference, so the SIGCONT bit added after Suspend is seen by the test
  // below it.
  auto has = [&](int sig) { return (signals & (1u << sig)) != 0; };
  if (has(SIGINT)) WakeProgram();  // the handler has set the break request
  if (has(SIGTERM) || has(SIGHUP) || has(SIGQUIT)) {
    flags_.stop_request.store(true);
    WakeProgram();
  }
  if (has(SIGTSTP)) {
    Suspend();
    signals |= 1u << SIGCONT;
  }
  if (has(SIGCONT)) {
    EnterRawMode();
    std::lock_guard lock(out_mutex_);
    // Other programs may have written to the screen meanwhile, so what the presenter believes is
    // shown no longer counts.
    presenter_.Invalidate();
    Render();
  }
  if (has(SIGWINCH)) {
    const auto [rows, cols] = TerminalSize(out_fd_);
    std::lock_guard lock(out_mutex_);
    presenter_.Resize(rows, cols);
    Render();
  }
}

void Terminal::KeyboardLoop() {
  bool input_open = true;
  auto last_input = Clock::now();
  auto next_blink = Clock::now() + kBlinkHalfPeriod;
  std::vector<DecodedKey> decoded;
  char buffer[4096];
  while (!exiting_) {
    int timeout = -1;
    const auto now = Clock::now();
    // An escape byte may be a key by itself or the start of a sequence; the timeout is what is
    // left of the wait since the last input.
    if (decoder_.Pending()) {
      const auto wait = std::chrono::milliseconds(KeyDecoder::kEscapeWaitMs) - (now - last_input);
      timeout = static_cast<int>(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
    }
    if (software_blinking_) {
      const int until_blink = static_cast<int>(std::max<long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(next_blink - now).count()));
      // The nearer of the two moments wins; -1, no timeout, remains when neither applies. A blink
      // due in 100 ms and 20 ms of escape wait give 20.
      timeout = timeout < 0 ? until_blink : std::min(timeout, until_blink);
    }
    // poll skips a negative descriptor, so closed input no longer wakes the loop.
    pollfd fds[2] = {{wake_read, POLLIN, 0}, {input_open ? in_fd_ : -1, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (exiting_) break;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      // Emptied before the bits are taken: a signal arriving in between leaves a new byte, and the
      // next poll returns at once.
      while (read(wake_read, drain, sizeof drain) > 0) {
      }
      if (const unsigned signals = pending_signals.exchange(0)) HandleSignals(signals);
    }
    if (input_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = read(in_fd_, buffer, sizeof buffer);
      if (n > 0) {
        last_input = Clock::now();
        decoded.clear();
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), decoded);
        Deliver(decoded);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal went away: stop in an orderly way, and never poll it again.
        input_open = false;
        flags_.stop_request.store(true);
        WakeProgram();
      }
    }
    if (decoder_.Pending() && Clock::now() - last_input >= std::chrono::milliseconds(KeyDecoder::kEscapeWaitMs)) {
      decoded.clear();
      decoder_.Timeout(decoded);
      Deliver(decoded);
    }
    if (software_blinking_ && Clock::now() >= next_blink) {
      // Counted from now, not from the missed moment, so a delay does not bring a burst of
      // catch-up flips.
      next_blink = Clock::now() + kBlinkHalfPeriod;
      std::lock_guard lock(out_mutex_);
      blink_visible_ = !blink_visible_;
      Render();
    } else if (!software_blinking_) {
      // Kept moving while nothing blinks, so that when blinking starts the first phase is not cut
      // short by an old due time.
      next_blink = Clock::now() + kBlinkHalfPeriod;
    }
  }
}

}  // namespace kelvoran
