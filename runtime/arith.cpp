// The statement guard over the fault flags: the x87's and SSE's status words, or the software
// extended type's flags.
#include "runtime/arith.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>

namespace kelvoran {
namespace {

#if KELVORAN_SOFT_EXTENDED

constexpr int kInvalid = kSoftInvalid, kDivisionByZero = kSoftDivisionByZero, kOverflow = kSoftOverflow;

inline void ClearFlags() noexcept { ClearSoftFlags(); }
inline int RaisedFlags() noexcept { return static_cast<int>(SoftFlags()); }

#else

constexpr int kInvalid = FE_INVALID, kDivisionByZero = FE_DIVBYZERO, kOverflow = FE_OVERFLOW;

// The sticky flags of both the x87 (extended arithmetic, stores into Reals) and SSE (float
// compares). glibc's feclearexcept saves and reloads the whole x87 environment; these touch the
// two status words only. Both use the <cfenv> bit layout (FE_INVALID 1, FE_DIVBYZERO 4,
// FE_OVERFLOW 8, ...).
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

#endif

}  // namespace

void StatementBegin(Control& control, ProgramPosition position) noexcept {
  control.SetPosition(position);
  ClearFlags();
}

void StatementEnd(Control& control) {
  const int raised = RaisedFlags() & (kOverflow | kDivisionByZero | kInvalid);
  if (raised != 0) {
    // Without a trap the flags do not say which came first; one statement of this program
    // can raise only one kind, so the order below is only a tie-break.
    if (raised & kOverflow) control.RecordFault(kErrorOverflow);
    if (raised & kDivisionByZero) control.RecordFault(kErrorDivisionByZero);
    if (raised & kInvalid) control.RecordFault(kErrorIllegalArgument);
    ClearFlags();
  }
  if (control.PendingFault() != 0) control.ErrorStop(control.PendingFault());
}

#if KELVORAN_SOFT_EXTENDED

void ResetArithmetic() noexcept {
  // The software type always rounds to nearest in 64 bits and never traps; the host's own
  // floating point (Real compares) rounds to nearest too.
  std::fesetround(FE_TONEAREST);
  ClearFlags();
}

long RoundHalfEven(Ext value) noexcept { return RoundToLong(value); }

int SixteenDigits(Ext value, char (&digits)[16]) noexcept { return DecimalDigits(value, 16, digits); }

#else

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

int SixteenDigits(Ext value, char (&digits)[16]) noexcept {
  // The C library's conversion is exact and correctly rounded, ties to even, for every
  // exponent: "d.ddddddddddddddde+X".
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15Le", fabsl(value));
  digits[0] = buffer[0];
  for (int i = 0; i < 15; ++i) digits[i + 1] = buffer[2 + i];
  return std::atoi(buffer + 18);
}

#endif

}  // namespace kelvoran
