// SoftExtended's operations on GNU MPFR: each operand is unpacked into an MPFR number of 64-bit
// precision on the stack, the operation runs with the exponent range set to the x87's, and
// mpfr_subnormalize gives the denormal results their one correct rounding. MPFR rounds every
// operation correctly, which is what the x87 does in its 64-bit precision mode; NaN operands
// are handled here, before MPFR sees them, by the x87's own rules.
#include "runtime/soft_extended.h"

#include <mpfr.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

namespace kelvoran {
namespace {

thread_local unsigned flags = 0;

constexpr mpfr_prec_t kPrecision = 64;
constexpr int kLimbs = (kPrecision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
static_assert(kLimbs * GMP_NUMB_BITS == 64, "limbs of 32 or 64 bits");

// In MPFR's terms a value is 0.1xxx * 2^e: the x87's smallest denormal 2^-16445 has e = -16444,
// its largest finite value lies below 2^16384 (e = 16384).
constexpr mpfr_exp_t kExtendedEmin = -16444, kExtendedEmax = 16384;

// MPFR's exponent range (kept per thread) set to the x87's, once, not around each operation:
// nothing else in the program uses MPFR, so it stays set.
thread_local bool extended_range = false;

inline void UseExtendedRange() noexcept {
  if (extended_range) return;
  mpfr_set_emin(kExtendedEmin);
  mpfr_set_emax(kExtendedEmax);
  extended_range = true;
}

// An MPFR number of 64-bit precision with its limbs inside, so that no operation allocates.
class Number {
 public:
  Number() noexcept { mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, kPrecision, limbs_); }
  explicit Number(SoftExtended x) noexcept { Set(x); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;

  mpfr_ptr get() noexcept { return value_; }

  // Fills the limbs directly: the significand, normalized, is MPFR's too.
  void Set(SoftExtended x) noexcept {
    const int sign = x.SignBit() ? -1 : 1;
    if (x.IsZero()) {
      mpfr_custom_init_set(value_, sign * MPFR_ZERO_KIND, 0, kPrecision, limbs_);
    } else if (x.IsInfinity()) {
      mpfr_custom_init_set(value_, sign * MPFR_INF_KIND, 0, kPrecision, limbs_);
    } else if (x.IsNaN()) {
      mpfr_custom_init_set(value_, MPFR_NAN_KIND, 0, kPrecision, limbs_);
    } else {
      // A denormal has the exponent of the smallest normal, without the integer bit.
      const int biased = x.BiasedExponent() == 0 ? 1 : x.BiasedExponent();
      const int shift = std::countl_zero(x.Significand());
      const std::uint64_t significand = x.Significand() << shift;
      for (int i = 0; i < kLimbs; ++i) {
        limbs_[i] = static_cast<mp_limb_t>(significand >> (i * (64 / kLimbs)));
      }
      mpfr_custom_init_set(value_, sign * MPFR_REGULAR_KIND,
                           biased - SoftExtended::kBias + 1 - shift, kPrecision, limbs_);
    }
  }

  // The value in the x87 format; it must be rounded to it already (a 64-bit significand within
  // the extended exponent range, denormals subnormalized).
  SoftExtended Get() const noexcept {
    const std::uint16_t sign = mpfr_signbit(value_) ? 0x8000 : 0;
    if (mpfr_nan_p(value_)) return DefaultNaN();
    if (mpfr_inf_p(value_)) return SoftExtended::FromBits(sign | SoftExtended::kMaxExponent, std::uint64_t{1} << 63);
    if (mpfr_zero_p(value_)) return SoftExtended::FromBits(sign, 0);
    std::uint64_t significand = 0;
    const mp_limb_t* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(value_));
    for (int i = 0; i < kLimbs; ++i) {
      significand |= static_cast<std::uint64_t>(limbs[i]) << (i * (64 / kLimbs));
    }
    const long biased = static_cast<long>(mpfr_get_exp(value_)) - 1 + SoftExtended::kBias;
    if (biased >= 1) return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | biased), significand);
    return SoftExtended::FromBits(sign, significand >> (1 - biased));
  }

  // The x87's "real indefinite", the NaN an invalid operation makes.
  static SoftExtended DefaultNaN() noexcept {
    return SoftExtended::FromBits(0x8000 | SoftExtended::kMaxExponent, 0xC000000000000000u);
  }

 private:
  mp_limb_t limbs_[kLimbs];
  mpfr_t value_;
};

constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

bool IsSignaling(SoftExtended x) noexcept { return x.IsNaN() && (x.Significand() & kQuietBit) == 0; }

SoftExtended Quieted(SoftExtended x) noexcept {
  return SoftExtended::FromBits(x.SignExponent(), x.Significand() | kQuietBit);
}

// A NaN operand: the result is that NaN made quiet, of two the one with the larger significand;
// a signaling NaN raises the invalid flag.
SoftExtended PropagateNaN(SoftExtended a, SoftExtended b) noexcept {
  if (IsSignaling(a) || IsSignaling(b)) flags |= kSoftInvalid;
  if (a.IsNaN() && b.IsNaN()) {
    const std::uint64_t sa = a.Significand() | kQuietBit, sb = b.Significand() | kQuietBit;
    if (sa != sb) return Quieted(sa > sb ? a : b);
    return Quieted(a.SignBit() ? b : a);
  }
  return Quieted(a.IsNaN() ? a : b);
}

using MpfrOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

bool IsFinite(SoftExtended x) noexcept { return x.BiasedExponent() != SoftExtended::kMaxExponent; }

// The flags follow from the operands and the result (cheaper than MPFR's own, which live in
// thread-local storage): a NaN from numbers is an invalid operation; an infinity from finite
// numbers is a division by zero when the divisor is zero, else an overflow.
SoftExtended Arithmetic(MpfrOperation operation, SoftExtended a, SoftExtended b) noexcept {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  UseExtendedRange();
  Number x(a), y(b), r;
  const int ternary = operation(r.get(), x.get(), y.get(), MPFR_RNDN);
  mpfr_subnormalize(r.get(), ternary, MPFR_RNDN);
  const SoftExtended result = r.Get();
  if (result.IsNaN()) {
    flags |= kSoftInvalid;
  } else if (result.IsInfinity() && IsFinite(a) && IsFinite(b)) {
    flags |= operation == mpfr_div && b.IsZero() ? kSoftDivisionByZero : kSoftOverflow;
  }
  return result;
}

// -1, 0 or 1; 2 when unordered.
int Compare(SoftExtended a, SoftExtended b) noexcept {
  if (a.IsNaN() || b.IsNaN()) return 2;
  Number x(a), y(b);
  return mpfr_cmp(x.get(), y.get());
}

}  // namespace

SoftExtended::SoftExtended(long double v) noexcept {
  UseExtendedRange();
  Number r;
  mpfr_subnormalize(r.get(), mpfr_set_ld(r.get(), v, MPFR_RNDN), MPFR_RNDN);
  *this = r.Get();
}

SoftExtended::operator long double() const noexcept {
  Number v(*this);
  return mpfr_get_ld(v.get(), MPFR_RNDN);
}

unsigned SoftFlags() noexcept { return flags; }
void ClearSoftFlags() noexcept { flags = 0; }

SoftExtended operator+(SoftExtended a, SoftExtended b) noexcept { return Arithmetic(mpfr_add, a, b); }
SoftExtended operator-(SoftExtended a, SoftExtended b) noexcept { return Arithmetic(mpfr_sub, a, b); }
SoftExtended operator*(SoftExtended a, SoftExtended b) noexcept { return Arithmetic(mpfr_mul, a, b); }
SoftExtended operator/(SoftExtended a, SoftExtended b) noexcept { return Arithmetic(mpfr_div, a, b); }

bool operator==(SoftExtended a, SoftExtended b) noexcept {
  if (IsSignaling(a) || IsSignaling(b)) flags |= kSoftInvalid;
  return Compare(a, b) == 0;
}

bool operator<(SoftExtended a, SoftExtended b) noexcept {
  const int c = Compare(a, b);
  if (c == 2) flags |= kSoftInvalid;
  return c < 0;
}

bool operator<=(SoftExtended a, SoftExtended b) noexcept {
  const int c = Compare(a, b);
  if (c == 2) flags |= kSoftInvalid;
  return c <= 0;
}

SoftExtended Floor(SoftExtended x) noexcept {
  if (x.IsNaN()) {
    if (IsSignaling(x)) flags |= kSoftInvalid;
    return Quieted(x);
  }
  UseExtendedRange();
  Number v(x), r;
  mpfr_floor(r.get(), v.get());  // exact: a whole number of at most 64 bits
  return r.Get();
}

SoftExtended Fmod(SoftExtended x, SoftExtended y) noexcept {
  if (x.IsNaN() || y.IsNaN()) return PropagateNaN(x, y);
  if (x.IsInfinity() || y.IsZero()) {
    flags |= kSoftInvalid;
    return Number::DefaultNaN();
  }
  UseExtendedRange();
  Number a(x), b(y), r;
  const int ternary = mpfr_fmod(r.get(), a.get(), b.get(), MPFR_RNDN);  // exact
  mpfr_subnormalize(r.get(), ternary, MPFR_RNDN);
  return r.Get();
}

float ToSingle(SoftExtended x) noexcept {
  if (x.IsNaN()) {
    if (IsSignaling(x)) flags |= kSoftInvalid;
    // The top 23 fraction bits, made quiet, as fstp m32 keeps them.
    const std::uint32_t bits = (x.SignBit() ? 0x80000000u : 0) | 0x7FC00000u |
                               static_cast<std::uint32_t>((x.Significand() >> 40) & 0x7FFFFF);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // MPFR rounds into single precision once, denormals included.
  UseExtendedRange();
  Number v(x);
  const float single = mpfr_get_flt(v.get(), MPFR_RNDN);
  if (std::isinf(single) && !x.IsInfinity()) flags |= kSoftOverflow;
  return single;
}

long RoundToLong(SoftExtended x) noexcept {
  if (!x.IsNaN()) {
    Number v(x);
    if (mpfr_fits_slong_p(v.get(), MPFR_RNDN)) return mpfr_get_si(v.get(), MPFR_RNDN);
  }
  flags |= kSoftInvalid;
  return LONG_MIN;
}

std::uint64_t WholeBits(SoftExtended x) noexcept {
  Number v(x);
  return static_cast<std::uint64_t>(mpfr_get_uj(v.get(), MPFR_RNDZ));
}

int DecimalDigits(SoftExtended x, int count, char* digits) noexcept {
  Number v(x);
  mpfr_abs(v.get(), v.get(), MPFR_RNDN);
  char buffer[48];
  mpfr_exp_t exponent = 0;
  mpfr_get_str(buffer, &exponent, 10, static_cast<std::size_t>(count), v.get(), MPFR_RNDN);
  std::memcpy(digits, buffer, static_cast<std::size_t>(count));
  return static_cast<int>(exponent) - 1;
}

}  // namespace kelvoran
