/*
 * Checks the text FormatNumber makes of a number: a space or minus sign in front, a space behind,
 * and at most 16 significant digits. A table fixes exact texts around the changes of form, and a
 * random test then checks the same rules on many Reals and reads each text back. Both go through
 * Formatted, which turns the result into a string.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "support/case_names.h"

namespace kelvoran {
namespace {

// The copy is made while the temporary that FormatNumber returns is still alive; a returned view
// could outlive it.
std::string Formatted(Ext x) { return std::string(FormatNumber(x).view()); }

struct NumberCase {
  Ext value;
  const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class NumberTextTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTable, FormatsAsShown) { EXPECT_EQ(Formatted(GetParam().value), GetParam().text); }

// Values from 0.1 up to below 10^16 are written plainly, others with a three-digit exponent:
// 0.0625 gives 6.25E-002. An exact tie at the 16th digit goes to the even digit, so
// 1.0000152587890625 ends in 062. Negative zero gets no minus sign.
INSTANTIATE_TEST_SUITE_P(Examples, NumberTextTable, ::testing::Values(
    NumberCase{0.0f, " 0 "}, NumberCase{-0.0f, " 0 "}, NumberCase{1.0f, " 1 "},
    NumberCase{-1.0f, "-1 "}, NumberCase{12.0f, " 12 "}, NumberCase{1995.0f, " 1995 "},
    NumberCase{1000.0f, " 1000 "}, NumberCase{728599.0f, " 728599 "},
    NumberCase{16777215.0f, " 16777215 "}, NumberCase{10000000000.0f, " 10000000000 "},
    NumberCase{1e15f, " 999999986991104 "}, NumberCase{9999999198822400.0f, " 9999999198822400 "},
    NumberCase{10000000272564224.0f, " 1.000000027256422E+016 "},
    NumberCase{1e20f, " 1.000000020040877E+020 "}, NumberCase{3.4e38f, " 3.399999952144364E+038 "},
    NumberCase{0.5f, " .5 "}, NumberCase{-0.5f, "-.5 "}, NumberCase{1.5f, " 1.5 "},
    NumberCase{2.5f, " 2.5 "}, NumberCase{-2.75f, "-2.75 "}, NumberCase{0.25f, " .25 "},
    NumberCase{0.1f, " .1000000014901161 "}, NumberCase{0.3f, " .300000011920929 "},
    NumberCase{0.7f, " .699999988079071 "}, NumberCase{1.1f, " 1.100000023841858 "},
    NumberCase{3.3f, " 3.299999952316284 "}, NumberCase{12.34f, " 12.34000015258789 "},
    NumberCase{123.456f, " 123.4560012817383 "}, NumberCase{99999.99f, " 99999.9921875 "},
    NumberCase{1.0f + 0x1p-16f, " 1.000015258789062 "}, NumberCase{0.0625f, " 6.25E-002 "},
    NumberCase{-0.0625f, "-6.25E-002 "}, NumberCase{0x1p-10f, " 9.765625E-004 "},
    NumberCase{0.05f, " 5.000000074505806E-002 "}, NumberCase{0.01f, " 9.999999776482582E-003 "},
    NumberCase{0.001f, " 1.000000047497451E-003 "}, NumberCase{0.00001f, " 9.999999747378752E-006 "},
    NumberCase{std::nextafter(0.1f, 0.0f), " 9.999999403953552E-002 "},
    // Whole extended values, as the error line passes them.
    NumberCase{2014.0L, " 2014 "}, NumberCase{1e20L, " 1E+020 "},
    // An extended value below 10^16 with a fraction keeps the plain form, its 16 digits rounded.
    NumberCase{1234567890123456.5L, " 1234567890123456 "}),
    [](const auto& info) { return support::CaseName(info.index, info.param.text); });

// Every finite Real, denormals included: the text reads back to the same Real and has the form.
TEST(NumberText, RandomRealsRoundTripAndFollowTheForm) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 rng(437);
  for (int i = 0; i < 1000000; ++i) {
    // Random bit patterns, unlike random values, reach all exponents evenly, denormals included;
    // infinities and NaNs are skipped next.
    const Real r = __builtin_bit_cast(Real, static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(r)) continue;
    const std::string t = Formatted(r);
    ASSERT_LE(t.size(), NumberText::kCapacity);
    ASSERT_TRUE(t[0] == ' ' || t[0] == '-') << t;
    ASSERT_EQ(t.back(), ' ') << t;
    // Drops the sign place and the final space: "-.5 " leaves ".5", which is why the value read
    // back is compared with the absolute value.
    const std::string body = t.substr(1, t.size() - 2);
    ASSERT_EQ(body.find(' '), std::string::npos) << t;
    const Real back = static_cast<Real>(std::strtold(body.c_str(), nullptr));
    ASSERT_EQ(back, std::fabs(r)) << t;

    const Real a = std::fabs(r);
    const bool exponent_form = body.find('E') != std::string::npos;
    // The limits are Reals too: 1e16f is really 10000000272564224, and the Real just below it,
    // 9999999198822400, still has the plain form. Zero is below 0.1 but stays plain.
    ASSERT_EQ(exponent_form, a != 0 && (a < 0.1f || a >= 1e16f)) << t;
    const std::string mantissa = exponent_form ? body.substr(0, body.find('E')) : body;
    // Only a fraction may not end in 0; the zeros of a whole number such as 1000 belong to its
    // value.
    if (mantissa.find('.') != std::string::npos) {
      ASSERT_NE(mantissa.back(), '0') << t;
    }
    if (a < 1e16f && a == std::floor(a)) {
      ASSERT_EQ(body.find('.'), std::string::npos) << t;
    }
    std::size_t digits = 0;
    // Counting in the mantissa alone keeps the exponent's digits out of the limit of 16.
    for (char c : mantissa) digits += c >= '0' && c <= '9';
    ASSERT_LE(digits, 16u) << t;
  }
}

}  // namespace
}  // namespace kelvoran
