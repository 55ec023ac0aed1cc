// The terminal host: the controlling terminal in raw mode standing in for the PC's display and
// keyboard. It presents the console's frames (only what changed, in one write each), runs the
// keyboard thread that decodes keys into the type-ahead buffer and turns the break key into the
// break request, and handles the signals a terminal program meets. The terminal is restored
// on every way out, crashes included.
#pragma once

#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console/display.h"
#include "host/key_decoder.h"
#include "console/key_source.h"
#include "host/presenter.h"

namespace kelvoran {

// Where the terminal reports the two requests that stop the program: the break key (and
// SIGINT), and a stop from outside (SIGTERM, SIGHUP, SIGQUIT, the terminal gone).
struct StopFlags {
  std::atomic<bool>& break_request;
  std::atomic<bool>& stop_request;
};

// The capabilities of the terminal named by TERM (terminfo, with ECMA-48 defaults where TERM
// has no entry), COLORTERM and the locale.
TerminalCapabilities DetectCapabilities(int out_fd);
// kitty, whose key protocol we switch on to hear Ctrl+Pause.
bool IsKitty();

class Terminal final : public Display, public KeySource {
 public:
  // Null when the terminal cannot be set up (standard input and output not both a terminal,
  // their settings unreadable, no wake pipe); `why` then says why, and nothing is touched.
  static std::unique_ptr<Terminal> Open(StopFlags flags, std::string& why);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Show(const DisplayFrame& frame, std::bitset<DisplayFrame::kRows> changed_rows) override;

  bool KeyWaiting() override;
  std::optional<KeyCode> TakeKey() override;
  void DiscardKeys() override;
  void WaitForKey(std::optional<Deadline> deadline) override;

  // The terminal bell, written in turn with the screen's output.
  void Bell();
  // Leaves the terminal as it was found (the screen's last picture stays); idempotent.
  void Restore();

 private:
  Terminal(int in_fd, int out_fd, const termios& saved, TerminalCapabilities caps, StopFlags flags,
           const int wake_pipe[2]);
  void EnterRawMode();
  void KeyboardLoop();
  void HandleSignals(unsigned signals);
  void Deliver(const std::vector<DecodedKey>& keys);
  void Wake();           // the keyboard thread
  void WakeProgram();    // a program waiting for a key
  void Suspend();
  // These run with out_mutex_ held.
  void WriteAll(std::string_view bytes);
  void Render(std::bitset<DisplayFrame::kRows> rows = std::bitset<DisplayFrame::kRows>().set());
  void UpdateCrashRestore();
  // What leaves the terminal as a shell expects it, the kitty key protocol switched off too.
  std::string RestoreBytes() const;

  const int in_fd_, out_fd_;
  const termios saved_;
  StopFlags flags_;
  bool kitty_keyboard_ = false;

  std::mutex out_mutex_;
  Presenter presenter_;
  DisplayFrame frame_;
  bool have_frame_ = false;
  bool blink_visible_ = true;
  std::atomic<bool> software_blinking_{false};

  std::mutex key_mutex_;
  std::condition_variable key_cv_;
  std::deque<KeyCode> keys_;
  std::atomic<std::size_t> key_count_{0};  // keys_.size(), readable without the lock
  bool woken_ = false;

  KeyDecoder decoder_;
  std::thread keyboard_;
  std::atomic<bool> exiting_{false};
  bool restored_ = false;
};

}  // namespace kelvoran
