// The software extended type held against the x87 itself: the same operands through both, the
// results compared bit for bit and the fault flags flag for flag. Operands are drawn to reach
// every exponent range, denormals, infinities, NaNs, exact ties and the overflow and underflow
// edges; a fixed seed keeps a failure reproducible. Where there is no x87 (arm64) a digest of
// one such stream, checked against the x87 on x86, stands for it.
#include "runtime/soft_extended.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "runtime/number_reading.h"
#include "runtime/powers_of_ten.h"
#include "support/x87_bits.h"

namespace kelvoran {
namespace {

#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
#define KELVORAN_TEST_X87 1
#endif

[[maybe_unused]] bool Same(SoftExtended a, SoftExtended b) {
  return a.SignExponent() == b.SignExponent() && a.Significand() == b.Significand();
}

[[maybe_unused]] std::string Show(SoftExtended x) {
  char s[32];
  std::snprintf(s, sizeof s, "%04x:%016" PRIx64, x.SignExponent(), x.Significand());
  return s;
}

template <class F>
unsigned Soft(F&& f) {
  ClearSoftFlags();
  f();
  return SoftFlags();
}

#if KELVORAN_TEST_X87

constexpr unsigned kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
static_assert(kSoftInvalid == FE_INVALID && kSoftDivisionByZero == FE_DIVBYZERO && kSoftOverflow == FE_OVERFLOW);

long double ToX87(SoftExtended x) { return support::X87OfBits({x.SignExponent(), x.Significand()}); }

SoftExtended FromX87(long double v) {
  const support::X87Bits bits = support::BitsOfX87(v);
  return SoftExtended::FromBits(bits.sign_exponent, bits.significand);
}

// Runs one x87 operation with its flags cleared first; returns the flags it raised.
template <class F>
unsigned X87(F&& f) {
  std::feclearexcept(FE_ALL_EXCEPT);
  f();
  return static_cast<unsigned>(std::fetestexcept(FE_ALL_EXCEPT)) & kFaults;
}

struct Operation {
  const char* name;
  long double (*x87)(long double, long double);
  SoftExtended (*soft)(SoftExtended, SoftExtended);
};

long double Add87(long double a, long double b) { volatile long double r = a + b; return r; }
long double Sub87(long double a, long double b) { volatile long double r = a - b; return r; }
long double Mul87(long double a, long double b) { volatile long double r = a * b; return r; }
long double Div87(long double a, long double b) { volatile long double r = a / b; return r; }

#endif

// Operands: a sign, an exponent from one of several ranges, and a significand that is random,
// short (so that sums and products land on exact ties) or all ones.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t Bits() { return rng_(); }
  unsigned Below(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  int Exponent() {
    switch (Below(8)) {
      case 0: return static_cast<int>(Below(0x7FFF));                // anywhere
      case 1: return static_cast<int>(Below(2) ? Below(3) : Below(80));  // denormals and the edge
      case 2: return 0x7FFE - static_cast<int>(Below(80));           // the overflow edge
      case 3: return SoftExtended::kBias - 100 + static_cast<int>(Below(200));
      case 4: return SoftExtended::kBias / 2 + static_cast<int>(Below(100));  // products near 0
      case 5: return SoftExtended::kBias * 3 / 2 - static_cast<int>(Below(100));  // near overflow
      case 6: return SoftExtended::kBias - 127 - 30 + static_cast<int>(Below(60));  // Real's edge
      default: return SoftExtended::kBias - 10 + static_cast<int>(Below(60));  // everyday sizes
    }
  }

  // Each draw is its own statement: the order of the random numbers must not depend on the
  // compiler's order of evaluation, or the digest would.
  std::uint64_t Significand() {
    const unsigned kind = Below(5);
    const std::uint64_t bits = Bits();
    switch (kind) {
      case 0: return bits & ~(~std::uint64_t{0} >> (1 + Below(40)));  // few top bits
      case 1: return ~std::uint64_t{0} << Below(8);
      case 2: return (bits & ~((std::uint64_t{1} << (20 + Below(44))) - 1)) | (std::uint64_t{1} << 63);
      default: return bits;
    }
  }

  SoftExtended Any() { return Draw(Exponent()); }

  // A value whose biased exponent is `exponent` (0: a denormal), or now and then a zero, an
  // infinity or a NaN.
  SoftExtended Draw(int exponent) {
    const std::uint16_t sign = Below(2) ? 0x8000 : 0;
    switch (Below(40)) {
      case 0: return SoftExtended::FromBits(sign, 0);
      case 1: return SoftExtended::FromBits(sign | 0x7FFF, std::uint64_t{1} << 63);
      case 2: return SoftExtended::FromBits(sign | 0x7FFF, 0xC000000000000000u | (Bits() >> 2));
      default: break;
    }
    std::uint64_t significand = Significand();
    if (exponent == 0) return SoftExtended::FromBits(sign, significand >> 1);  // a denormal
    return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | exponent), significand | (std::uint64_t{1} << 63));
  }

  // A partner for a: often of a nearby exponent (cancellation, ties at the last bit), or with an
  // exponent that puts a product or quotient at an edge.
  SoftExtended Partner(SoftExtended a) {
    const int ea = a.BiasedExponent();
    if (ea < 80 && Below(2)) return Draw(static_cast<int>(Below(2) ? Below(3) : Below(80)));  // among the smallest
    if (ea == 0 || ea == 0x7FFF || Below(3) == 0) return Any();
    const std::uint16_t sign = Below(2) ? 0x8000 : 0;
    int eb;
    switch (Below(4)) {
      case 0: eb = ea - static_cast<int>(Below(70)); break;
      case 1: eb = ea + static_cast<int>(Below(3)) - 1; break;
      case 2: eb = 2 * SoftExtended::kBias + 16383 - ea - static_cast<int>(Below(4)); break;  // product overflows?
      default: eb = SoftExtended::kBias - 16382 - 64 + static_cast<int>(Below(80)) + (SoftExtended::kBias - ea); break;
    }
    if (eb < 1 || eb > 0x7FFE) return Any();
    return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | eb), Significand() | (std::uint64_t{1} << 63));
  }

 private:
  std::mt19937_64 rng_;
};

constexpr int kPairs = 1'000'000;

// One stream of operations, hashed (FNV-1a over each result's bits and flags); on x86 every
// result is checked against the x87 on the way, so the digest is the x87's.
TEST(SoftExtendedDigest, OneStreamGivesTheX87sBitsOnEveryHost) {
  Operands draw(0xD16E57);
  std::uint64_t digest = 0xcbf29ce484222325u;
  auto mix = [&](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) digest = (digest ^ (v & 0xFF)) * 0x100000001b3u;
  };
  for (int i = 0; i < 200'000; ++i) {
    const SoftExtended a = draw.Any(), b = draw.Partner(a);
    const int op = static_cast<int>(draw.Below(5));
    SoftExtended r;
    float single = 0;
    const unsigned flags = Soft([&] {
      switch (op) {
        case 0: r = a + b; break;
        case 1: r = a - b; break;
        case 2: r = a * b; break;
        case 3: r = a / b; break;
        default: single = ToSingle(a); break;
      }
    });
    std::uint32_t single_bits;
    std::memcpy(&single_bits, &single, sizeof single_bits);
    mix(r.Significand());
    mix((std::uint64_t{r.SignExponent()} << 32) | single_bits);
    mix(flags);
#if KELVORAN_TEST_X87
    long double hard = 0;
    volatile float hard_single = 0;
    const long double x = ToX87(a), y = ToX87(b);
    const unsigned hard_flags = X87([&] {
      switch (op) {
        case 0: hard = Add87(x, y); break;
        case 1: hard = Sub87(x, y); break;
        case 2: hard = Mul87(x, y); break;
        case 3: hard = Div87(x, y); break;
        default: hard_single = static_cast<float>(x); break;
      }
    });
    const float hs = hard_single;
    ASSERT_TRUE(Same(FromX87(hard), r) && std::memcmp(&hs, &single, sizeof hs) == 0 && hard_flags == flags)
        << "operation " << op << " of " << Show(a) << " and " << Show(b);
#endif
  }
  EXPECT_EQ(digest, 6603249174550690150u);
}

#if KELVORAN_TEST_X87


TEST(SoftExtendedAgainstX87, ArithmeticBitForBitAndFlagForFlag) {
  const Operation operations[] = {
      {"+", Add87, [](SoftExtended a, SoftExtended b) { return a + b; }},
      {"-", Sub87, [](SoftExtended a, SoftExtended b) { return a - b; }},
      {"*", Mul87, [](SoftExtended a, SoftExtended b) { return a * b; }},
      {"/", Div87, [](SoftExtended a, SoftExtended b) { return a / b; }},
  };
  for (const Operation& op : operations) {
    Operands draw(0x5EED0000u + static_cast<unsigned char>(op.name[0]));
    int failures = 0;
    // How often the draw reached the edges, so that the operand mix cannot quietly lose them.
    int denormal = 0, overflow = 0, invalid = 0, division_by_zero = 0;
    for (int i = 0; i < kPairs && failures < 10; ++i) {
      const SoftExtended a = draw.Any(), b = draw.Partner(a);
      long double hard = 0;
      SoftExtended soft;
      const unsigned hard_flags = X87([&] { hard = op.x87(ToX87(a), ToX87(b)); });
      const unsigned soft_flags = Soft([&] { soft = op.soft(a, b); });
      const SoftExtended want = FromX87(hard);
      denormal += want.BiasedExponent() == 0 && !want.IsZero();
      overflow += (hard_flags & FE_OVERFLOW) != 0;
      invalid += (hard_flags & FE_INVALID) != 0;
      division_by_zero += (hard_flags & FE_DIVBYZERO) != 0;
      if (want.SignExponent() != soft.SignExponent() || want.Significand() != soft.Significand() ||
          hard_flags != soft_flags) {
        ++failures;
        ADD_FAILURE() << Show(a) << ' ' << op.name << ' ' << Show(b) << "\n x87 " << Show(want)
                      << " flags " << hard_flags << "\n soft " << Show(soft) << " flags " << soft_flags;
      }
    }
    EXPECT_GT(invalid, 200) << op.name;
    EXPECT_GT(denormal, 1000) << op.name;
    EXPECT_GT(overflow, 100) << op.name;
    if (op.name[0] == '/') {
      EXPECT_GT(division_by_zero, 1000);
    }
    std::printf("%s: %d denormal results, %d overflows, %d invalid, %d divisions by zero\n", op.name,
                denormal, overflow, invalid, division_by_zero);
  }
}

TEST(SoftExtendedAgainstX87, ComparesAndTheirInvalidFlag) {
  Operands draw(0xC0);
  for (int i = 0; i < kPairs; ++i) {
    const SoftExtended a = draw.Any(), b = draw.Below(8) == 0 ? a : draw.Partner(a);
    volatile long double x = ToX87(a), y = ToX87(b);
    bool hard[3], soft[3];
    const unsigned hard_flags = X87([&] {
      hard[0] = x == y;
      hard[1] = x < y;
      hard[2] = x <= y;
    });
    const unsigned soft_flags = Soft([&] {
      soft[0] = a == b;
      soft[1] = a < b;
      soft[2] = a <= b;
    });
    ASSERT_EQ(hard[0], soft[0]) << Show(a) << " == " << Show(b);
    ASSERT_EQ(hard[1], soft[1]) << Show(a) << " < " << Show(b);
    ASSERT_EQ(hard[2], soft[2]) << Show(a) << " <= " << Show(b);
    ASSERT_EQ(hard_flags, soft_flags) << Show(a) << " compared with " << Show(b);
  }
}

TEST(SoftExtendedAgainstX87, FloorRemainderAndRounding) {
  Operands draw(0xF1);
  for (int i = 0; i < kPairs; ++i) {
    const SoftExtended a = draw.Any();
    const long double x = ToX87(a);
    long double floor_hard = 0;
    SoftExtended floor_soft;
    ASSERT_EQ(X87([&] { floor_hard = floorl(x); }), Soft([&] { floor_soft = Floor(a); })) << Show(a);
    ASSERT_TRUE(Same(FromX87(floor_hard), floor_soft)) << "floor " << Show(a) << ": " << Show(floor_soft);

    long round_hard = 0, round_soft = 0;
    ASSERT_EQ(X87([&] { round_hard = lrintl(x); }), Soft([&] { round_soft = RoundToLong(a); })) << Show(a);
    ASSERT_EQ(round_hard, round_soft) << "round " << Show(a);

    // The remainder by the sevens and other small divisors the program and its tests use, and by
    // a partner of any size.
    const SoftExtended b = draw.Below(2) ? SoftExtended(static_cast<int>(draw.Below(20)) + 1) : draw.Partner(a);
    long double rem_hard = 0;
    SoftExtended rem_soft;
    ASSERT_EQ(X87([&] { rem_hard = fmodl(x, ToX87(b)); }), Soft([&] { rem_soft = Fmod(a, b); }))
        << Show(a) << " fmod " << Show(b);
    if (!rem_soft.IsNaN()) {
      ASSERT_TRUE(Same(FromX87(rem_hard), rem_soft)) << Show(a) << " fmod " << Show(b) << ": " << Show(rem_soft);
    }
  }
}

TEST(SoftExtendedAgainstX87, StoreIntoARealRoundsOnceWithItsOverflow) {
  Operands draw(0x24);
  for (int i = 0; i < 2 * kPairs; ++i) {
    SoftExtended a = draw.Any();
    if (draw.Below(2)) {
      // Near a Real: a random single, then bits below its last place (often exactly half).
      std::uint32_t bits = static_cast<std::uint32_t>(draw.Bits());
      float f;
      std::memcpy(&f, &bits, sizeof f);
      const SoftExtended near(f);
      if (near.IsNaN() || near.IsZero()) continue;
      const std::uint64_t low = draw.Below(2) ? (std::uint64_t{1} << 39) : (draw.Bits() & 0xFFFFFFFFFFu);
      a = SoftExtended::FromBits(near.SignExponent(), near.Significand() ^ low);
    }
    volatile float hard = 0;
    float soft = 0;
    const long double x = ToX87(a);
    const unsigned hard_flags = X87([&] { hard = static_cast<float>(x); });
    const unsigned soft_flags = Soft([&] { soft = ToSingle(a); });
    const float h = hard;
    ASSERT_EQ(0, std::memcmp(&h, &soft, sizeof soft)) << Show(a) << ": " << h << " vs " << soft;
    ASSERT_EQ(hard_flags, soft_flags) << Show(a);
  }
}

TEST(SoftExtendedAgainstX87, SinglesAndDoublesEnterExactly) {
  Operands draw(0x53);
  for (int i = 0; i < kPairs; ++i) {
    const std::uint64_t bits = draw.Bits();
    float f;
    double d;
    const auto low = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &low, sizeof f);
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isnan(f)) {
      ASSERT_TRUE(Same(FromX87(static_cast<long double>(f)), SoftExtended(f))) << f;
    }
    if (!std::isnan(d)) {
      ASSERT_TRUE(Same(FromX87(static_cast<long double>(d)), SoftExtended(d))) << d;
    }
    const auto whole = static_cast<int>(bits >> 32);
    ASSERT_TRUE(Same(FromX87(static_cast<long double>(whole)), SoftExtended(whole))) << whole;
    ASSERT_TRUE(Same(FromX87(static_cast<long double>(bits)), SoftExtended(bits))) << bits;
  }
}

TEST(SoftExtendedAgainstX87, SixteenDecimalDigitsRoundTiesToTheEvenDigit) {
  Operands draw(0x16);
  std::mt19937_64 rng(0x1616);
  for (int i = 0; i < kPairs / 4; ++i) {
    SoftExtended a;
    switch (draw.Below(3)) {
      case 0: {
        // A 16-digit whole number and a half: an exact tie at the 16th digit.
        const std::uint64_t n = 1'000'000'000'000'000u + rng() % 9'000'000'000'000'000u;
        a = (SoftExtended(n) + SoftExtended(0.5)) / SoftExtended(1 << draw.Below(12));
        break;
      }
      case 1: {
        std::uint32_t bits = static_cast<std::uint32_t>(draw.Bits()) & 0x7FFFFFFFu;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        a = SoftExtended(f);
        break;
      }
      default: a = Abs(draw.Any()); break;
    }
    if (a.IsNaN() || a.IsInfinity() || a.IsZero()) continue;
    char want[40];
    std::snprintf(want, sizeof want, "%.15Le", ToX87(a));
    char digits[16];
    const int exponent = DecimalDigits(a, 16, digits);
    char got[40];
    std::snprintf(got, sizeof got, "%c.%.15se%+03d", digits[0], digits + 1, exponent);
    ASSERT_STREQ(want, got) << Show(a);
  }
  // Whole numbers below 2^64 convert exactly.
  for (int i = 0; i < kPairs / 4; ++i) {
    const std::uint64_t n = rng() >> draw.Below(64);
    ASSERT_EQ(WholeBits(SoftExtended(n)), n);
  }
}

TEST(PowersOfTen, TheTableHoldsWhatTheX87Computes) {
  constexpr long double kLog2Of10 = 3.321928094887362347870319429489390175864831393L;
  for (int n = kFirstLargePowerOfTen; n <= kLastLargePowerOfTen; ++n) {
    volatile long double product = static_cast<long double>(n) * kLog2Of10;
    const long double x87 = exp2l(product);
    const LargePowerOfTen& p = kLargePowersOfTen[static_cast<std::size_t>(n - kFirstLargePowerOfTen)];
    EXPECT_EQ(x87, ldexpl(static_cast<long double>(p.significand), p.exponent)) << "10^" << n;
  }
  for (int n = 0; n <= 18; ++n) EXPECT_EQ(static_cast<long double>(PowerOfTen(n)), powl(10, n)) << n;
}

#endif  // KELVORAN_TEST_X87

}  // namespace
}  // namespace kelvoran
