// Program control: the run-time error stop, the orderly stop, the break request, the pending
// arithmetic fault and the program position of the statement being executed.
//
// Stopping unwinds: ErrorStop and StopProgram throw, and only the start-up catches. That keeps
// every stop on one road (wait for the sound, restore the console, exit 0) and lets tests catch
// a stop and look at it.
#pragma once

#include <atomic>
#include <cstdint>

namespace kelvoran {

// Names the statement being executed; reported on the error line. A plain number that is the
// same in every run and different for different statements.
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

// Thrown by StopProgram: the start-up stops with status 0 and the screen as it is.
struct ProgramStop {};

// Records the position of the statement that starts now.
void SetProgramPosition(ProgramPosition position) noexcept;
ProgramPosition CurrentProgramPosition() noexcept;

// Takes the pending fault over the given number, clears it, and stops with a RunTimeError.
[[noreturn]] void ErrorStop(int number);

// The orderly stop. Never returns.
[[noreturn]] void StopProgram();

// The break request: set asynchronously (a signal handler, the keyboard thread), tested only
// at the check points. Lock-free so that a signal handler may set it.
std::atomic<bool>& BreakRequest() noexcept;
static_assert(std::atomic<bool>::is_always_lock_free);


// A request from outside to stop at once (SIGTERM, SIGHUP, the terminal gone): tested where
// the program waits for keys, and acted on as an orderly stop.
std::atomic<bool>& StopRequest() noexcept;
void CheckStopRequest();

// The first fault of a statement wins: a fault is recorded only while none is pending.
void RecordFault(int number) noexcept;
int PendingFault() noexcept;
void ClearPendingFault() noexcept;

}  // namespace kelvoran
