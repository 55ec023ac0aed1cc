// Program positions: the Sequence that every statement of the program's own flow, screens,
// date conversion and weekday-name reading runs through, numbering it for the error line. Each
// routine owns a range of positions, declared by its own layer; its statements are numbered from
// the range's base, in order or explicitly where a loop repeats them. So a position is the same
// in every run and different for different statements.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "runtime/arith.h"
#include "runtime/control.h"
#include "runtime/text.h"

namespace kelvoran::pos {

// A routine's positions: its statements are base + 1 up to end - 1.
struct Routine {
  std::uint16_t base, end;
};

// The statements of one routine. A statement that calculates (Calculate) has the arithmetic
// faults it raised reported at its end; one that does not (Do: an output, an input, a text
// test) only records its position. Either way a text that finds no room stops with error 14 at
// that statement. The numbers must stay inside the routine's range, or two statements could
// share a position: that is checked on every statement.
class Sequence {
 public:
  Sequence(Control& control, Routine routine) : control_(control), routine_(routine) {}

  // The next statement in order.
  template <class Body>
  void Calculate(Body&& body) { Calculate(next_ + 1, body); }
  template <class Body>
  void Do(Body&& body) { Do(next_ + 1, body); }

  // Statement n of the routine (for a loop that repeats its statements); numbering in order
  // goes on from n.
  template <class Body>
  void Calculate(int n, Body&& body) {
    const ProgramPosition at = Number(n);
    try {
      StatementBegin(control_, at);
      body();
    } catch (const OutOfTextSpace&) {
      control_.ErrorStop(kErrorOutOfTextSpace);
    }
    StatementEnd(control_);
  }
  template <class Body>
  void Do(int n, Body&& body) {
    control_.SetPosition(Number(n));
    try {
      body();
    } catch (const OutOfTextSpace&) {
      control_.ErrorStop(kErrorOutOfTextSpace);
    }
  }

 private:
  ProgramPosition Number(int n) {
    if (n < 1 || routine_.base + n >= routine_.end)
      throw std::logic_error("a statement number outside its routine's positions");
    next_ = n;
    return static_cast<ProgramPosition>(routine_.base + n);
  }

  Control& control_;
  const Routine routine_;
  int next_ = 0;
};

}  // namespace kelvoran::pos
