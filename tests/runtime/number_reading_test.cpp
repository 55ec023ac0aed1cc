/*
 * Checks reading a number from the start of a text, in decimal or in the & notations for
 * hexadecimal, octal and binary. ReadLineNumber gives just the value, with 0 for text it cannot
 * read, while ParseNumber takes a start index and also reports the end and a failure. The tables
 * compare extended values, and the last test narrows them with Store.
 */
#include "runtime/number_reading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/case_names.h"

namespace kelvoran {
namespace {

struct ReadCase {
  const char* line;
  Ext value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ReadLineTable : public ::testing::TestWithParam<ReadCase> {};

const auto ByLine = [](const ::testing::TestParamInfo<ReadCase>& info) {
  return support::CaseName(info.index, info.param.line);
};

TEST_P(ReadLineTable, ReadsTheNumberAtTheStart) {
  const std::string line = GetParam().line;
  // The tolerance is relative: around 1 it is eight units in the last place of a 64-bit
  // significand, and for an expected 0 it is 0, so those cases must match exactly.
  const auto expected = static_cast<long double>(GetParam().value);
  // Powers beyond 10^18 are scalings by 2^(n log2 10), good to a few units in the last place.
  EXPECT_NEAR(static_cast<long double>(ReadLineNumber(line)), expected, fabsl(expected) * 0x1p-60L)
      << '"' << line << '"';
}

// Leading zeros count as digits: 19 digits give 0, while 18 are still read.
INSTANTIATE_TEST_SUITE_P(NotANumber, ReadLineTable, ::testing::Values(
    ReadCase{"", 0}, ReadCase{"   ", 0}, ReadCase{"abc", 0}, ReadCase{".", 0}, ReadCase{"-", 0},
    ReadCase{"1E", 0}, ReadCase{"1E+", 0}, ReadCase{"--5", 0}, ReadCase{"- 5", 0},
    ReadCase{"0000000000000000001", 0}, ReadCase{"1E307", 0},
    ReadCase{"1E-307", 0}, ReadCase{"1E325", 0}, ReadCase{"&H10000", 0}, ReadCase{"&H", 0},
    ReadCase{"&", 0}, ReadCase{"&8", 0}), ByLine);

// The exponent limit applies after the decimal places are taken off: "0.001E309" is 1 times
// 10^(309-3), just within 306.
INSTANTIATE_TEST_SUITE_P(Decimal, ReadLineTable, ::testing::Values(
    ReadCase{"12", 12}, ReadCase{" 12 ", 12}, ReadCase{"\t\n12", 12}, ReadCase{"12abc", 12},
    ReadCase{"12,5", 12}, ReadCase{"12 5", 12}, ReadCase{"1.5.3", 1.5L}, ReadCase{"1 E5", 1},
    ReadCase{"+.5", 0.5L}, ReadCase{"3e+2", 300}, ReadCase{"3D2", 300}, ReadCase{"3d2", 300},
    ReadCase{"12.", 12}, ReadCase{"-2.75", -2.75L}, ReadCase{"000000000000000001", 1},
    ReadCase{"123456789012345678", 123456789012345678.0L}, ReadCase{"1E306", 1e306L},
    ReadCase{"0.001E309", 1e306L}, ReadCase{"1E-306", 1e-306L}, ReadCase{"2.5E-3", 0.0025L},
    ReadCase{"1E18", 1e18L}, ReadCase{"1E39", 1e39L}), ByLine);

// Values are 16-bit two's complement, so &HFFFF is -1. A bare & means octal: &777 is 7*64 + 7*8 +
// 7 = 511.
INSTANTIATE_TEST_SUITE_P(Integer, ReadLineTable, ::testing::Values(
    ReadCase{"&H1F", 31}, ReadCase{"&h1f", 31}, ReadCase{"&777", 511}, ReadCase{"&O777", 511},
    ReadCase{"&Q17", 15}, ReadCase{"&B101", 5}, ReadCase{"&HFFFF", -1}, ReadCase{"&H8000", -32768},
    ReadCase{"&H7FFF", 32767}, ReadCase{"  &B10 1", 2}, ReadCase{"&B102", 2}), ByLine);

TEST(ReadLineNumber, MinusZeroIsNegativeZero) {
  const Ext v = ReadLineNumber("-0");
  EXPECT_EQ(v, 0);
  // The comparison above holds for either zero; only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(static_cast<long double>(v)));
}

TEST(ParseNumber, ReportsWhereTheNumberEndsAndWhetherItFailed) {
  // Reading starts past the x; "12.5e1" fills indices 1 to 6, so the end is 7, the index of the y.
  const ParsedNumber ok = ParseNumber("x12.5e1y", 1);
  EXPECT_EQ(ok.value, 125);
  EXPECT_EQ(ok.end, 7u);
  EXPECT_FALSE(ok.failed);
  const ParsedNumber bad = ParseNumber("1E+", 0);
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(bad.value, 0);
}

TEST(ReadLineNumber, LargePowersAreExtendedPrecisionScalings) {
  // 10^19 and beyond come from 2^(n log2 10); they must still round to the right Real.
  for (int n = 19; n <= 38; ++n) {
    const std::string line = "1E" + std::to_string(n);
    // 1E38 is the last power of ten a Real can hold; std::stof would throw for 1E39.
    EXPECT_EQ(Store(ReadLineNumber(line)), std::stof(line)) << line;
  }
}

}  // namespace
}  // namespace kelvoran
