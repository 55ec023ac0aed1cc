// Program control state: the break request, the pending fault, the program position.
#include "runtime/control.h"

namespace kelvoran {
namespace {
std::atomic<bool> break_request{false};
std::atomic<bool> stop_request{false};
std::atomic<int> pending_fault{0};
std::atomic<std::uint16_t> position{0};
}  // namespace

void SetProgramPosition(ProgramPosition p) noexcept {
  position.store(static_cast<std::uint16_t>(p), std::memory_order_relaxed);
}

ProgramPosition CurrentProgramPosition() noexcept {
  return static_cast<ProgramPosition>(position.load(std::memory_order_relaxed));
}

void ErrorStop(int number) {
  const int pending = pending_fault.exchange(0);
  throw RunTimeError{pending != 0 ? pending : number, CurrentProgramPosition()};
}

void StopProgram() { throw ProgramStop{}; }

std::atomic<bool>& BreakRequest() noexcept { return break_request; }

std::atomic<bool>& StopRequest() noexcept { return stop_request; }

void CheckStopRequest() {
  if (stop_request.load()) StopProgram();
}

void RecordFault(int number) noexcept {
  int none = 0;
  pending_fault.compare_exchange_strong(none, number);
}

int PendingFault() noexcept { return pending_fault.load(); }

void ClearPendingFault() noexcept { pending_fault.store(0); }

}  // namespace kelvoran
