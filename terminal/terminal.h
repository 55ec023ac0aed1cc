// The terminal host: the controlling terminal in raw mode standing in for the PC's display and
// keyboard. It presents the console's frames (only what changed, in one write each) and runs
// the keyboard thread, which watches the terminal for the key queue (the program reads it),
// acts on the signals the signal pipe hands it, and draws the software blink. The terminal is
// restored on every way out, crashes and the signals that end the process included (the signal
// pipe's crash restore). Output never holds up a way out: it goes through a non-blocking
// descriptor of its own, and once a stop is asked a terminal that reads nothing is waited for
// only briefly.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console/display.h"
#include "console/key_source.h"
#include "terminal/foreground_group.h"
#include "terminal/key_decoder.h"
#include "terminal/key_queue.h"
#include "terminal/presenter.h"
#include "terminal/signal_pipe.h"

namespace kelvoran {

// Where the terminal reports the two requests that stop the program: the break (Ctrl+\, which
// the terminal's driver turns into SIGQUIT, kitty's break keys, and SIGINT), and a stop from
// outside (SIGTERM, SIGHUP, the terminal gone).
struct StopFlags {
  std::atomic<bool>& break_request;
  std::atomic<bool>& stop_request;
};

// The program's raw mode over the settings the terminal was found with.
termios RawMode(const termios& saved);

class Terminal final : public Display {
 public:
  // Null when the terminal cannot be set up (standard input and output not both a terminal,
  // their settings unreadable or unchangeable, no way to place the cursor) or a resource it
  // needs runs out (descriptors for the wake pipe and the output, a thread); `why` then says
  // why, and the terminal is left as it was found.
  static std::unique_ptr<Terminal> Open(StopFlags flags, std::string& why);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) override;
  // The keys typed at the terminal.
  KeySource& Keys() noexcept { return keys_; }
  // Whether the terminal shows the screen, not the notice that it is too small: at least 80
  // columns and 25 rows, or 22 to 24 rows while row 25 holds only the blanks of the last clear.
  bool ScreenFits() const noexcept { return screen_fits_.load(); }

  // The terminal bell, written in turn with the screen's output.
  void Bell();
  // Leaves the terminal as it was found (the screen's last picture stays); idempotent. A paste
  // a stop cut short is dropped first, for a moment. With output stuck the settings come back
  // at once and the restoring bytes get one short try.
  void Restore();
  // Called on the keyboard thread when a stop is asked from outside (SIGTERM, SIGHUP, the
  // terminal gone), so that what holds the end up (a queue of beeps) can be cut; empty: none.
  void SetStopHook(std::function<void()> hook);

 private:
  Terminal(int in_fd, int out_fd, int write_fd, const termios& saved, TerminalCapabilities caps, StopFlags flags,
           std::unique_ptr<SignalPipe> signals);
  bool Start(std::string& why);
  bool EnterRawMode();
  void KeyboardLoop();
  void HandleSignals(unsigned signals);
  void Suspend();
  void StopAsked();  // the stop request set, the program woken, the stop hook run
  void RunStopHook();
  // These run with out_mutex_ held.
  void WriteAll(std::string_view bytes);
  // Waits until the terminal takes output again; false once the wait is given up.
  bool AwaitOutputRoom();
  void Render(std::bitset<DisplayFrame::kRows> rows = std::bitset<DisplayFrame::kRows>().set());
  void UpdateCrashRestore();
  // What leaves the terminal as a shell expects it, the kitty key protocol switched off too.
  std::string RestoreBytes() const;

  const int in_fd_, out_fd_;
  const int write_fd_;  // the output: a non-blocking description of our own, or out_fd_
  const termios saved_;
  StopFlags flags_;
  std::unique_ptr<SignalPipe> signals_;
  bool kitty_keyboard_ = false;
  ForegroundGroup foreground_;
  std::atomic<bool> raw_{false};  // raw mode was entered: Restore has a terminal to put back

  std::mutex out_mutex_;
  // A stop asked while the terminal takes no output: writes wait until give_up_at_ at most,
  // then the output is stuck and no write waits again (but Restore's one short try).
  std::optional<std::chrono::steady_clock::time_point> give_up_at_;
  std::atomic<bool> output_stuck_{false};
  bool output_cut_ = false;  // bytes were dropped, maybe inside a sequence
  Presenter presenter_;
  DisplayFrame frame_;
  bool have_frame_ = false;
  bool blink_visible_ = true;
  std::atomic<bool> screen_fits_{true};
  std::atomic<bool> software_blinking_{false};

  KeyQueue keys_;
  std::thread keyboard_;
  std::atomic<bool> exiting_{false};
  bool restored_ = false;
  std::mutex hook_mutex_;
  std::function<void()> stop_hook_;
};

}  // namespace kelvoran
