#include "runtime/arith.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace kelvoran {
namespace {

Ext Runtime(Ext v) {
  volatile Ext r = v;
  return r;
}

constexpr auto kPosition = static_cast<ProgramPosition>(77);

int FaultOf(void (*body)()) {
  try {
    Statement(kPosition, body);
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.position, kPosition);
    return e.number;
  }
  return 0;
}

Real sink;

TEST(Statement, ReportsEachFaultWithItsErrorNumber) {
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e39L)); }), kErrorOverflow);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(-1e39L)); }), kErrorOverflow);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e4000L) * Runtime(1e4000L)); }), kErrorOverflow);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1) / Runtime(0)); }), kErrorDivisionByZero);
  EXPECT_EQ(FaultOf([] { sink = Store(sqrtl(Runtime(-1))); }), kErrorIllegalArgument);
}

TEST(Statement, UnderflowDenormalsAndInexactNeverFault) {
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e-50L)); }), 0);
  EXPECT_EQ(sink, 0.0f);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e-40L)); }), 0);
  EXPECT_GT(sink, 0.0f);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1) / Runtime(3)); }), 0);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(FLT_MAX)); }), 0);
}

TEST(Statement, FirstRecordedFaultWinsAndIsClearedWhenReported) {
  EXPECT_EQ(FaultOf([] {
              RecordFault(kErrorDivisionByZero);
              sink = Store(Runtime(1e39L));
            }),
            kErrorDivisionByZero);
  EXPECT_EQ(PendingFault(), 0);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(2)); }), 0);
}

TEST(Statement, FaultOfAnEarlierStatementDoesNotLeakIntoTheNext) {
  volatile Real discarded = static_cast<Real>(Runtime(1e39L));  // outside any statement
  (void)discarded;
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(2)); }), 0);
}

TEST(Store, RoundsOnceToNearestEven) {
  // 1 + 2^-24 is exactly halfway between two Reals: ties go to the even one, 1.
  EXPECT_EQ(Store(Runtime(1.0L + 0x1p-24L)), 1.0f);
  EXPECT_EQ(Store(Runtime(1.0L + 0x1p-24L + 0x1p-60L)), 1.0f + 0x1p-23f);
  EXPECT_EQ(Int(Runtime(-0.5L)), -1.0L);
}

TEST(RoundHalfEven, SelectsTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(Runtime(27.5L)), 28);
  EXPECT_EQ(RoundHalfEven(Runtime(32.5L)), 32);
  EXPECT_EQ(RoundHalfEven(Runtime(33.5L)), 34);
}

}  // namespace
}  // namespace kelvoran
