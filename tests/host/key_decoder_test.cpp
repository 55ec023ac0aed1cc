/*
 * Checks how terminal input bytes become PC key codes, each a character with a scan code, or a
 * break mark. Feed appends finished keys to the caller's list and holds back an unfinished
 * sequence, so input may arrive in pieces. Timeout settles what is held: a lone ESC becomes the
 * Esc key, a half sequence is dropped. The table runs each case whole and at every cut, and the
 * tests after it look at the held state directly.
 */
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvoran {
namespace {

DecodedKey K(std::uint8_t character, std::uint8_t scan) { return {false, KeyCode{character, scan}}; }
// Keys without a character, such as arrows and function keys, carry character 0 and are told apart
// by scan code alone: X(72) is the up arrow.
DecodedKey X(std::uint8_t scan) { return {false, KeyCode{0, scan}}; }
const DecodedKey kBreak{true, {}};

// The closing Timeout is needed for input that ends in ESC: without it "\x1b" would give no key at
// all.
std::vector<DecodedKey> Decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder d(utf8);
  std::vector<DecodedKey> out;
  d.Feed(bytes, out);
  d.Timeout(out);
  return out;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<DecodedKey> keys;
};

class DecoderTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderTable, DecodesToPcKeyCodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  // The same bytes split at every position decode the same.
  for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
    KeyDecoder d;
    std::vector<DecodedKey> out;
    d.Feed(std::string_view(c.bytes).substr(0, cut), out);
    d.Feed(std::string_view(c.bytes).substr(cut), out);
    d.Timeout(out);
    EXPECT_EQ(out, c.keys) << c.name << " split at " << cut;
  }
}

// Builds input from byte values, so control bytes need no escapes in a literal.
std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Literals such as "\x1b" "a" are split because a hex escape takes in every hex digit after it, so
// "\x1ba" would be a single escape. In "\x1b[97;5u" 97 is 'a' and the modifier 5 is 1 plus 4 for
// Ctrl, hence character 1 with the scan code of A, 30.
INSTANTIATE_TEST_SUITE_P(Keys, DecoderTable, ::testing::Values(
    DecodeCase{"printable", "aZ 5", {K('a', 30), K('Z', 44), K(' ', 57), K('5', 6)}},
    DecodeCase{"enter, tab", "\r\t", {K(13, 28), K(9, 15)}},
    DecodeCase{"backspace as DEL and BS", S({0x7F, 0x08}), {K(8, 14), K(8, 14)}},
    DecodeCase{"ctrl letters", S({1, 3, 19, 26}), {K(1, 30), K(3, 46), K(19, 31), K(26, 44)}},
    DecodeCase{"ctrl+backslash is break", S({0x1C}), {kBreak}},
    DecodeCase{"lone esc", "\x1b", {K(27, 1)}},
    DecodeCase{"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(72), X(80), X(77), X(75)}},
    DecodeCase{"application arrows", "\x1bOA\x1bOD", {X(72), X(75)}},
    DecodeCase{"modified arrows", "\x1b[1;5D\x1b[1;2C", {X(75), X(77)}},
    DecodeCase{"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {X(71), X(79), X(71), X(79)}},
    DecodeCase{"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
               {X(71), X(82), X(83), X(79), X(73), X(81)}},
    DecodeCase{"rxvt home end", "\x1b[7~\x1b[8~\x1b[3^\x1b[5$", {X(71), X(79), X(83), X(73)}},
    DecodeCase{"function keys", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
               {X(59), X(62), X(63), X(68), X(133), X(134)}},
    DecodeCase{"modified function keys", "\x1b[1;5P\x1b[15;2~", {X(59), X(63)}},
    DecodeCase{"linux console F1-F5", "\x1b[[A\x1b[[E", {X(59), X(63)}},
    DecodeCase{"vt220 F1-F4", "\x1b[11~\x1b[14~", {X(59), X(62)}},
    DecodeCase{"kitty csi u", "\x1b[97u\x1b[97;5u\x1b[13u\x1b[27u\x1b[127u", {K('a', 30), K(1, 30), K(13, 28), K(27, 1), K(8, 14)}},
    DecodeCase{"kitty ctrl+pause breaks", "\x1b[57362;5u\x1b[57362u", {kBreak}},
    DecodeCase{"alt letter and digit", "\x1b" "a\x1b" "1\x1b" "0", {X(30), X(120), X(129)}},
    DecodeCase{"utf-8 in code page 437", "\xc3\xa9\xc3\xbc\xc2\xa3", {K(130, 0), K(129, 0), K(156, 0)}},
    DecodeCase{"utf-8 outside code page 437 is dropped", "\xe2\x82\xac" "a", {K('a', 30)}},
    DecodeCase{"unknown sequences are swallowed", "\x1b[99~\x1b[?1;2c\x1b[200~x\x1b[<0;1;2M", {K('x', 45)}},
    DecodeCase{"esc esc", "\x1b\x1b", {K(27, 1), K(27, 1)}},
    DecodeCase{"broken utf-8 does not swallow what follows", "\xf0\x1cq\xe2" "a", {kBreak, K('q', 16), K('a', 30)}},
    DecodeCase{"broken sequences do not swallow a break", "\x1bO\x1c\x1b[[\x1c", {kBreak, kBreak}}));

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Timeout(out);
  EXPECT_EQ(out, std::vector<DecodedKey>{K(27, 1)});
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, UnfinishedSequenceAtTheTimeoutIsDropped) {
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed("\x1b[1;5", out);
  d.Timeout(out);
  EXPECT_TRUE(out.empty());
  d.Feed("x", out);
  EXPECT_EQ(out, std::vector<DecodedKey>{K('x', 45)});
}

TEST(KeyDecoder, LatinOneOutsideUtf8) {
  // In UTF-8 this byte would open a three-byte character; outside it, it is a whole é, 130 in code
  // page 437.
  EXPECT_EQ(Decode("\xe9", false), std::vector<DecodedKey>{K(130, 0)});
}

TEST(KeyDecoder, RecoversFromGarbage) {
  std::string bytes;
  unsigned seed = 1;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps by definition, so every run gets the same bytes.
    seed = seed * 1103515245 + 12345;
    bytes += static_cast<char>((seed >> 16) & 0xFF);
  }
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed(bytes, out);
  d.Timeout(out);
  // What the garbage decoded to does not matter, only that Timeout left no state that could
  // swallow or alter the q.
  out.clear();
  d.Feed("q", out);
  EXPECT_EQ(out, std::vector<DecodedKey>{K('q', 16)});
}

}  // namespace
}  // namespace kelvoran
