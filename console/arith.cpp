// The statement guard over the x87 fault flags.
#include "console/arith.h"

#include <cfenv>

namespace kelvoran {

void StatementBegin(ProgramPosition position) noexcept {
  SetProgramPosition(position);
  std::feclearexcept(FE_ALL_EXCEPT);
}

void StatementEnd() {
  // fetestexcept reads the x87 status word and the SSE status register; the x87 keeps its
  // flags until cleared, so a fault of any operation of the statement is still visible here.
  const int raised = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  if (raised != 0) {
    // Without a trap the flags do not say which came first; one statement of this program
    // can raise only one kind, so the order below is only a tie-break.
    if (raised & FE_OVERFLOW) RecordFault(kErrorOverflow);
    if (raised & FE_DIVBYZERO) RecordFault(kErrorDivisionByZero);
    if (raised & FE_INVALID) RecordFault(kErrorIllegalArgument);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  if (PendingFault() != 0) ErrorStop(PendingFault());
}

long RoundHalfEven(Ext value) noexcept {
  // lrintl rounds in the current mode, which the program keeps at nearest-even.
  return lrintl(value);
}

}  // namespace kelvoran
