// Program positions: the number of every statement of the flow, the screens, the date
// conversion and the weekday-name reading, reported on the error line, and the Sequence that
// every such statement runs through. Each routine has a base; its statements are numbered
// from there, in order or explicitly where a loop repeats them. So a position is the same in
// every run and different for different statements.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "runtime/arith.h"
#include "runtime/control.h"
#include "runtime/text.h"

namespace kelvoran::pos {

// The flow: base + 10 x step + the statement within the step.
inline constexpr std::uint16_t kFlow = 100;
constexpr int Step(int step, int statement = 0) { return 10 * step + statement; }

inline constexpr std::uint16_t kDrawTitleScreen = 500;
inline constexpr std::uint16_t kWriteClockLines = 600;
inline constexpr std::uint16_t kPollTitleKeys = 650;  // statements 1 to 6
inline constexpr std::uint16_t kDrawCalculatorHeader = 700;
inline constexpr std::uint16_t kFirstDatePrompt = 740;
inline constexpr std::uint16_t kSecondDatePrompt = 760;
inline constexpr std::uint16_t kFirstEnterDate = 780;
inline constexpr std::uint16_t kSecondEnterDate = 790;
inline constexpr std::uint16_t kWriteDateBlock = 800;
inline constexpr std::uint16_t kClearEntryArea = 850;  // statements 1 to 5
inline constexpr std::uint16_t kWriteResultLine = 870;
inline constexpr std::uint16_t kWriteMenuLine = 890;
// The date conversion: statement n is step n (1 to 14), then 15 and 16 for the two stores of
// step 3's correction and 17 for step 14's store.
inline constexpr std::uint16_t kConvertDate = 2000;
// The weekday-name reading loop: statements 1 to 5.
inline constexpr std::uint16_t kReadWeekdayNames = 2100;
inline constexpr std::uint16_t kEnd = 2200;

inline constexpr std::uint16_t kBases[] = {
    kFlow,           kDrawTitleScreen,  kWriteClockLines, kPollTitleKeys,   kDrawCalculatorHeader,
    kFirstDatePrompt, kSecondDatePrompt, kFirstEnterDate, kSecondEnterDate, kWriteDateBlock,
    kClearEntryArea, kWriteResultLine,  kWriteMenuLine,   kConvertDate,     kReadWeekdayNames,
    kEnd,
};

// The statements of one routine. A checked statement evaluates arithmetic and has its faults
// reported at its end; a plain one (an output, an input, a text test) only records its
// position. Either way a text that finds no room stops with error 14 at that statement. The
// numbers must stay below the next routine's base, or two statements would share a position:
// that is checked on every statement.
class Sequence {
 public:
  Sequence(Control& control, std::uint16_t base) : control_(control), base_(base), limit_(NextBase(base)) {}

  // The next statement in order.
  template <class Body>
  void Checked(Body&& body) { Checked(next_ + 1, body); }
  template <class Body>
  void Plain(Body&& body) { Plain(next_ + 1, body); }

  // Statement n of the routine (for a loop that repeats its statements); numbering in order
  // goes on from n.
  template <class Body>
  void Checked(int n, Body&& body) {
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
  void Plain(int n, Body&& body) {
    control_.SetPosition(Number(n));
    try {
      body();
    } catch (const OutOfTextSpace&) {
      control_.ErrorStop(kErrorOutOfTextSpace);
    }
  }

 private:
  static constexpr std::uint16_t NextBase(std::uint16_t base) {
    std::uint16_t next = kEnd;
    for (std::uint16_t b : kBases)
      if (b > base && b < next) next = b;
    return next;
  }
  ProgramPosition Number(int n) {
    if (n < 1 || base_ + n >= limit_) throw std::logic_error("a statement number outside its routine's positions");
    next_ = n;
    return static_cast<ProgramPosition>(base_ + n);
  }

  Control& control_;
  const std::uint16_t base_, limit_;
  int next_ = 0;
};

}  // namespace kelvoran::pos
