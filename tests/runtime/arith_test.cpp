#include "runtime/arith.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "runtime/positions.h"
#include "support/stops.h"

namespace kelvoran {
namespace {

// A value the compiler cannot fold into a constant (the x87's long double; the software type
// is opaque anyway).
Ext Runtime(Ext v) {
#if KELVORAN_SOFT_EXTENDED
  return v;
#else
  volatile Ext r = v;
  return r;
#endif
}

constexpr auto kPosition = static_cast<ProgramPosition>(77);

// Each test with a control of its own.
class ControlTest : public ::testing::Test {
 protected:
  // One statement that calculates, as a Sequence runs it: the error number it stopped with, or 0.
  int FaultOf(auto&& body) {
    const RunTimeError e = support::StatementStop(control, kPosition, body);
    EXPECT_EQ(e.position, e.number != 0 ? kPosition : ProgramPosition::None);
    return e.number;
  }

  Control control;
};
using Statement = ControlTest;
using Sequence = ControlTest;

Real sink;

TEST_F(Statement, ReportsEachFaultWithItsErrorNumber) {
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e39L)); }), kErrorOverflow);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(-1e39L)); }), kErrorOverflow);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e4000L) * Runtime(1e4000L)); }), kErrorOverflow);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1) / Runtime(0)); }), kErrorDivisionByZero);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(0) * Runtime(HUGE_VALL)); }), kErrorIllegalArgument);
}

TEST_F(Statement, UnderflowDenormalsAndInexactNeverFault) {
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e-50L)); }), 0);
  EXPECT_EQ(sink, 0.0f);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1e-40L)); }), 0);
  EXPECT_GT(sink, 0.0f);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(1) / Runtime(3)); }), 0);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(FLT_MAX)); }), 0);
}

TEST_F(Statement, FirstRecordedFaultWinsAndIsClearedWhenReported) {
  EXPECT_EQ(FaultOf([&] {
              control.RecordFault(kErrorDivisionByZero);
              sink = Store(Runtime(1e39L));
            }),
            kErrorDivisionByZero);
  EXPECT_EQ(control.PendingFault(), 0);
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(2)); }), 0);
}

TEST_F(Statement, FaultOfAnEarlierStatementDoesNotLeakIntoTheNext) {
  volatile Real discarded = Store(Runtime(1e39L));  // outside any statement
  (void)discarded;
  EXPECT_EQ(FaultOf([] { sink = Store(Runtime(2)); }), 0);
}

// Two routines side by side, as the layers above declare theirs.
constexpr pos::Routine kRoutine{870, 890};
constexpr pos::Routine kNextRoutine{890, 900};

TEST_F(Sequence, NumbersInOrderOrExplicitlyAndChecksOnlyCheckedStatements) {
  pos::Sequence s(control, kNextRoutine);
  s.Do([] {});
  EXPECT_EQ(control.Position(), static_cast<ProgramPosition>(kNextRoutine.base + 1));
  s.Do(5, [] {});
  s.Do([] {});
  EXPECT_EQ(control.Position(), static_cast<ProgramPosition>(kNextRoutine.base + 6));
  // A statement that does not calculate leaves the fault flags untested; one that does reports
  // them at its end.
  s.Do([] { sink = Store(Runtime(1e39L)); });
  const RunTimeError e = support::StopOf([&] { s.Calculate([] { sink = Store(Runtime(1e39L)); }); });
  EXPECT_EQ(e.number, kErrorOverflow);
  EXPECT_EQ(e.position, static_cast<ProgramPosition>(kNextRoutine.base + 8));
}

TEST_F(Sequence, NoRoomForATextIsError14AtItsStatement) {
  pos::Sequence s(control, kRoutine);
  s.Do([] {});
  for (auto run : {+[](pos::Sequence& q) { q.Do([] { throw OutOfTextSpace{}; }); },
                   +[](pos::Sequence& q) { q.Calculate([] { throw OutOfTextSpace{}; }); }}) {
    const RunTimeError e = support::StopOf([&] { run(s); });
    EXPECT_EQ(e.number, kErrorOutOfTextSpace);
    EXPECT_EQ(static_cast<int>(e.position), kRoutine.base + 2);
    s.Do(1, [] {});
  }
}

TEST_F(Sequence, AStatementNumberCannotReachTheNextRoutine) {
  pos::Sequence s(control, kRoutine);
  EXPECT_NO_THROW(s.Do(19, [] {}));
  EXPECT_THROW(s.Do([] {}), std::logic_error);
  EXPECT_THROW(s.Calculate(0, [] {}), std::logic_error);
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
