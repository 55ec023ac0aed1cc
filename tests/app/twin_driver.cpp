// A driver built twice, once on the x87 and once on the software extended type, whose outputs
// must be identical: random typed numbers read, stored and printed; random dates converted;
// and whole runs of the program with random entries, each final screen written out cell by
// cell. Usage: twin_driver numbers|dates|screens SEED COUNT
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "app/stop_road.h"
#include "calendar/date.h"
#include "runtime/arith.h"
#include "runtime/number_reading.h"
#include "runtime/number_text.h"
#include "support/engine_ticker.h"
#include "support/stops.h"
#include "support/test_machine.h"
#include "support/x87_bits.h"

namespace kelvoran {
namespace {

// The value's x87 bits: sign and exponent, significand.
std::string Bits(Ext v) {
#if KELVORAN_SOFT_EXTENDED
  const support::X87Bits bits{v.SignExponent(), v.Significand()};
#else
  const support::X87Bits bits = support::BitsOfX87(v);
#endif
  char s[32];
  std::snprintf(s, sizeof s, "%04x:%016" PRIx64, bits.sign_exponent, bits.significand);
  return s;
}

std::string RealBits(Real r) {
  std::uint32_t bits;
  std::memcpy(&bits, &r, sizeof bits);
  char s[16];
  std::snprintf(s, sizeof s, "%08" PRIx32, bits);
  if (!std::isfinite(r)) return s;
  return s + std::string("=") + std::string(FormatNumber(r).view());
}

// Each random draw is its own statement, so that every compiler and host draws the same
// entries (the operands of + are evaluated in no fixed order).
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}
  std::uint64_t Below(std::uint64_t n) { return rng_() % n; }
  std::string Digits(unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += static_cast<char>('0' + Below(10));
    return s;
  }

  // A typed number: decimal with up to 19 digits, a point anywhere, an exponent of any size;
  // the integer forms; now and then something that is no number.
  std::string NumberLine() {
    std::string s;
    switch (Below(12)) {
      case 0: {
        std::string integer = "&";
        integer += "HhOoBb"[Below(6)];
        return integer + Digits(1 + Below(6));
      }
      case 1: {
        std::string junk(1, " \t"[Below(2)]);
        junk += "x.-+E"[Below(5)];
        return junk + Digits(Below(3));
      }
      default: break;
    }
    if (Below(3) == 0) s += Below(2) ? "-" : "+";
    const unsigned digits = 1 + Below(Below(4) == 0 ? 19 : 9);
    std::string body = Digits(digits);
    if (Below(2)) body.insert(Below(digits + 1), ".");
    s += body;
    if (Below(2)) {
      s += "EeDd"[Below(4)];
      if (Below(2)) s += Below(2) ? "-" : "+";
      s += std::to_string(Below(3) == 0 ? Below(330) : Below(45));
    }
    return s;
  }

  // A date entry: mostly calendar-sized whole numbers, also fractions, negatives, huge values.
  std::string Entry(unsigned whole_limit) {
    switch (Below(10)) {
      case 0: return NumberLine();
      case 1: {
        const auto draw = static_cast<long long>(Below(2 * std::uint64_t{whole_limit}));
        const std::string whole = std::to_string(draw - static_cast<long long>(whole_limit));
        return whole + "." + Digits(1 + Below(4));
      }
      case 2: {
        const std::string digits = Digits(1 + Below(2));
        return digits + "E" + std::to_string(Below(40));
      }
      default: return std::to_string(Below(whole_limit));
    }
  }

 private:
  std::mt19937_64 rng_;
};

constexpr auto kPosition = static_cast<ProgramPosition>(1);

Control control;

// Runs one statement that calculates, as a Sequence does; the error number it stopped with, or 0.
int Guarded(auto&& body) { return support::StatementStop(control, kPosition, body).number; }

void Numbers(Draw& draw, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string line = draw.NumberLine();
    const ParsedNumber p = ParseNumber(line, 0);
    Real stored = 0;
    const int fault = Guarded([&] { stored = Store(p.value); });
    std::printf("%s -> %s end %zu%s fault %d", line.c_str(), Bits(p.value).c_str(), p.end,
                p.failed ? " failed" : "", fault);
    if (IsFinite(p.value)) std::printf(" text \"%s\"", std::string(FormatNumber(p.value).view()).c_str());
    if (fault == 0) std::printf(" real %s", RealBits(stored).c_str());
    std::printf("\n");
  }
}

void Dates(Draw& draw, int count) {
  for (int i = 0; i < count; ++i) {
    Real m = 0, d = 0, y = 0;
    const int fault = Guarded([&] {
      m = Store(ReadLineNumber(draw.Entry(16)));
      d = Store(ReadLineNumber(draw.Entry(400)));
      y = Store(ReadLineNumber(draw.Entry(draw.Below(4) == 0 ? 4000000000u : 50000)));
    });
    std::printf("%s %s %s ->", RealBits(m).c_str(), RealBits(d).c_str(), RealBits(y).c_str());
    if (fault != 0) {
      std::printf(" entry error %d\n", fault);
      continue;
    }
    try {
      const DateResult r = ConvertDate(control, m, d, y);
      std::printf(" N %s X %s J %s\n", RealBits(r.serial_day).c_str(), RealBits(r.weekday_index).c_str(),
                  RealBits(r.day_of_year).c_str());
    } catch (const RunTimeError& e) {
      std::printf(" error %d at %d\n", e.number, static_cast<int>(e.position));
    }
  }
}

// Every cell: the text rows (printable codes as they are, others as ~xx), then the attributes.
std::string Picture(const support::KeptFrame& screen) {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    std::string text, colours;
    for (int c = 1; c <= kColumns; ++c) {
      const ScreenCell& cell = screen.Cell(r, c);
      char hex[4];
      if (cell.code >= 32 && cell.code < 127) {
        text += static_cast<char>(cell.code);
      } else {
        std::snprintf(hex, sizeof hex, "~%02x", cell.code);
        text += hex;
      }
      std::snprintf(hex, sizeof hex, "%02x", cell.attribute.Byte());
      colours += hex;
    }
    out += text + "|" + colours + "\n";
  }
  return out;
}

void Screens(Draw& draw, int count) {
  for (int i = 0; i < count; ++i) {
    support::TestMachine t;

    t.keys.Then(" ");
    std::string typed;
    for (int date = 0; date < 2; ++date) {
      for (unsigned limit : {16u, 400u, 50000u}) typed += draw.Entry(limit) + "\r";
    }
    t.keys.Then(typed);
    // The result screen as the menu waits (after an error stop: the screen with its error line).
    std::string picture;
    t.keys.Then([&] { picture = Picture(t.display); });
    t.keys.Then("D");
    // The beeps are played out by hand, as fast as the engine takes them: nothing on the screen
    // depends on their timing.
    {
      const support::EngineTicker ticker(t.sound);
      RunProgram({t.control, t.display, t.keys, t.clock, t.sound});
    }
    if (picture.empty()) picture = Picture(t.display);

    for (char& c : typed) c = c == '\r' ? '/' : c;
    std::printf("run %d: %s\n%s", i, typed.c_str(), picture.c_str());
  }
}

}  // namespace
}  // namespace kelvoran

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s numbers|dates|screens SEED COUNT\n", argv[0]);
    return 2;
  }
  kelvoran::ResetArithmetic();
  kelvoran::Draw draw(std::strtoull(argv[2], nullptr, 10));
  const int count = std::atoi(argv[3]);
  const std::string_view mode = argv[1];
  if (mode == "numbers") kelvoran::Numbers(draw, count);
  else if (mode == "dates") kelvoran::Dates(draw, count);
  else if (mode == "screens") kelvoran::Screens(draw, count);
  else return 2;
  return 0;
}
