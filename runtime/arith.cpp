// The statement guard over the x87 fault flags.
#include "runtime/arith.h"

#include <cfenv>

namespace kelvoran {
namespace {

// The sticky flags of both the x87 (extended arithmetic, stores into Reals) and SSE (float
// compares). glibc's feclearexcept saves and reloads the whole x87 environment, which made a
// statement cost ~100 ns; these touch the two status words only. Both use the <cfenv> bit
// layout (FE_INVALID 1, FE_DIVBYZERO 4, FE_OVERFLOW 8, ...).
constexpr unsigned kFlagBits = FE_ALL_EXCEPT;

inline void ClearFlags() noexcept {
  unsigned short status;
  unsigned mxcsr;
  // fnclex and ldmxcsr are slow, and the flags are almost never set: clear only those that are.
  asm volatile("fnstsw %0\n\tstmxcsr %1" : "=m"(status), "=m"(mxcsr)::"memory");
  if (status & kFlagBits) asm volatile("fnclex" ::: "memory");
  if ((mxcsr & kFlagBits) == 0) return;
  mxcsr &= ~kFlagBits;
  asm volatile("ldmxcsr %0" ::"m"(mxcsr) : "memory");
}

inline int RaisedFlags() noexcept {
  unsigned short status;
  unsigned mxcsr;
  // fwait first: the last x87 operation has finished and its fault is in the status word.
  asm volatile("fwait\n\tfnstsw %0\n\tstmxcsr %1" : "=m"(status), "=m"(mxcsr)::"memory");
  return static_cast<int>((status | mxcsr) & kFlagBits);
}

}  // namespace

void StatementBegin(Control& control, ProgramPosition position) noexcept {
  control.SetPosition(position);
  ClearFlags();
}

void StatementEnd(Control& control) {
  const int raised = RaisedFlags() & (FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  if (raised != 0) {
    // Without a trap the flags do not say which came first; one statement of this program
    // can raise only one kind, so the order below is only a tie-break.
    if (raised & FE_OVERFLOW) control.RecordFault(kErrorOverflow);
    if (raised & FE_DIVBYZERO) control.RecordFault(kErrorDivisionByZero);
    if (raised & FE_INVALID) control.RecordFault(kErrorIllegalArgument);
    ClearFlags();
  }
  if (control.PendingFault() != 0) control.ErrorStop(control.PendingFault());
}

void ResetArithmetic() noexcept {
  // x87 control word: every fault masked (the statement guard tests the flags), 64-bit
  // precision, round to nearest. SSE: round to nearest, faults masked.
  const unsigned short control = 0x037F;
  asm volatile("fldcw %0" ::"m"(control));
  std::fesetround(FE_TONEAREST);
  ClearFlags();
}

long RoundHalfEven(Ext value) noexcept {
  // lrintl rounds in the current mode, which the program keeps at nearest-even.
  return lrintl(value);
}

}  // namespace kelvoran
