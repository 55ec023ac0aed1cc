// Program control: the run-time error stop, the orderly stop, the break request, the stop
// request, the pending arithmetic fault and the program position of the statement being
// executed, owned by one Control for the whole run.
//
// Stopping unwinds: ErrorStop and StopProgram throw, and only the start-up catches. That keeps
// every stop on one road (wait for the sound, restore the console, exit 0) and lets tests catch
// a stop and look at it.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvoran {

namespace pos {
class Sequence;
}

// Names the statement being executed; reported on the error line. A plain number that is the
// same in every run and different for different statements (see positions.h).
enum class ProgramPosition : std::uint16_t { None = 0 };

// Run-time error numbers.
inline constexpr int kErrorOutOfData = 4;
inline constexpr int kErrorIllegalArgument = 5;
inline constexpr int kErrorOverflow = 6;
inline constexpr int kErrorDivisionByZero = 11;
inline constexpr int kErrorOutOfTextSpace = 14;

// Thrown by ErrorStop: the start-up writes the error line, then stops.
struct RunTimeError {
  int number;
  ProgramPosition position;
};

// Thrown by StopProgram and by an acted-on break request: the start-up stops with status 0 and
// the screen as it is. A break also drops the keys typed ahead.
struct ProgramStop {
  bool break_request = false;
};

// The orderly stop. Never returns.
[[noreturn]] void StopProgram();

class Control {
 public:
  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The position of the statement being run: set only as a Sequence starts a statement.
  ProgramPosition Position() const noexcept { return position_; }

  // Takes the pending fault over the given number, clears it, and stops with a RunTimeError.
  [[noreturn]] void ErrorStop(int number);

  // The break request: set asynchronously (a signal handler, the keyboard thread), tested only
  // at the check points. Lock-free so that a signal handler may set it.
  std::atomic<bool>& BreakRequest() noexcept { return break_request_; }
  // Where the break request is acted on: the request is cleared and the program stops (the
  // stop says it was a break). Does nothing when no request is pending.
  void CheckBreakRequest();

  // A request from outside to stop at once (SIGTERM, SIGHUP, the terminal gone): tested where
  // the program waits for keys, and acted on as an orderly stop.
  std::atomic<bool>& StopRequest() noexcept { return stop_request_; }
  void CheckStopRequest();

  // The first fault of a statement wins: a fault is recorded only while none is pending.
  void RecordFault(int number) noexcept;
  int PendingFault() const noexcept { return pending_fault_.load(); }
  void ClearPendingFault() noexcept { pending_fault_.store(0); }

 private:
  friend class pos::Sequence;
  friend void StatementBegin(Control& control, ProgramPosition position) noexcept;
  void SetPosition(ProgramPosition position) noexcept { position_ = position; }

  std::atomic<bool> break_request_{false};
  std::atomic<bool> stop_request_{false};
  std::atomic<int> pending_fault_{0};
  ProgramPosition position_ = ProgramPosition::None;  // the program's own thread only
};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace kelvoran
