// The error stop a piece of the program ends in, caught for a test to look at.
#pragma once

#include "runtime/arith.h"
#include "runtime/control.h"

namespace kelvoran::support {

// The RunTimeError `body` stopped with; number 0 when it ran to its end.
template <class Body>
RunTimeError StopOf(Body&& body) {
  try {
    body();
  } catch (const RunTimeError& e) {
    return e;
  }
  return RunTimeError{0, ProgramPosition::None};
}

// `body` as one statement that calculates at `position`, as a Sequence runs it.
template <class Body>
RunTimeError StatementStop(Control& control, ProgramPosition position, Body&& body) {
  return StopOf([&] {
    StatementBegin(control, position);
    body();
    StatementEnd(control);
  });
}

}  // namespace kelvoran::support
