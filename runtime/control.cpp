// Program control state: the break and stop requests, the pending fault, the program position.
#include "runtime/control.h"

namespace kelvoran {

void StopProgram() { throw ProgramStop{}; }

void Control::ErrorStop(int number) {
  const int pending = pending_fault_.exchange(0);
  throw RunTimeError{pending != 0 ? pending : number, position_};
}

void Control::CheckBreakRequest() {
  if (break_request_.exchange(false)) throw ProgramStop{.break_request = true};
}

void Control::CheckStopRequest() {
  if (stop_request_.load()) StopProgram();
}

void Control::RecordFault(int number) noexcept {
  int none = 0;
  pending_fault_.compare_exchange_strong(none, number);
}

}  // namespace kelvoran
