// The key decoder: bytes in, the PC key codes that must follow, however the bytes are split
// between reads; Esc, broken and unknown sequences, UTF-8 forms, bracketed paste, and the
// work it does on input built to be costly.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/case_names.h"

namespace kelvoran {
namespace {

DecodedKey K(std::uint8_t character, std::uint8_t scan) { return {false, KeyCode{character, scan}}; }
DecodedKey X(std::uint8_t scan) { return {false, KeyCode{0, scan}}; }
const DecodedKey kBreak{true, {}};
const DecodedKey kEscKey = K(27, 1), kEnter = K(13, 28);
// The same key, from a bracketed paste.
DecodedKey P(DecodedKey k) {
  k.pasted = true;
  return k;
}

std::vector<DecodedKey> Decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder d(utf8);
  std::vector<DecodedKey> out;
  d.Feed(bytes, out);
  d.Timeout(out);
  return out;
}

std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

std::string Repeat(std::string_view part, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += part;
  return s;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<DecodedKey> keys;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecoderTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderTable, DecodesToPcKeyCodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  // The same bytes split at every position, and one byte a read, decode the same.
  for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
    KeyDecoder d;
    std::vector<DecodedKey> out;
    d.Feed(std::string_view(c.bytes).substr(0, cut), out);
    d.Feed(std::string_view(c.bytes).substr(cut), out);
    d.Timeout(out);
    EXPECT_EQ(out, c.keys) << c.name << " split at " << cut;
  }
  KeyDecoder d;
  std::vector<DecodedKey> out;
  for (char b : c.bytes) d.Feed(std::string_view(&b, 1), out);
  d.Timeout(out);
  EXPECT_EQ(out, c.keys) << c.name << " one byte a read";
}

INSTANTIATE_TEST_SUITE_P(Keys, DecoderTable, ::testing::Values(
    DecodeCase{"printable", "aZ 5", {K('a', 30), K('Z', 44), K(' ', 57), K('5', 6)}},
    DecodeCase{"enter, tab", "\r\t", {kEnter, K(9, 15)}},
    DecodeCase{"backspace as DEL and BS", S({0x7F, 0x08}), {K(8, 14), K(8, 14)}},
    DecodeCase{"ctrl letters", S({1, 3, 19, 26}), {K(1, 30), K(3, 46), K(19, 31), K(26, 44)}},
    DecodeCase{"ctrl+backslash is break", S({0x1C}), {kBreak}},
    DecodeCase{"lone esc", "\x1b", {kEscKey}},
    DecodeCase{"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(72), X(80), X(77), X(75)}},
    DecodeCase{"application arrows", "\x1bOA\x1bOD", {X(72), X(75)}},
    DecodeCase{"modified arrows", "\x1b[1;5D\x1b[1;2C", {X(75), X(77)}},
    DecodeCase{"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {X(71), X(79), X(71), X(79)}},
    DecodeCase{"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
               {X(71), X(82), X(83), X(79), X(73), X(81)}},
    DecodeCase{"rxvt home end", "\x1b[7~\x1b[8~\x1b[3^\x1b[5$", {X(71), X(79), X(83), X(73)}},
    DecodeCase{"rxvt's $ does not take the next key", "\x1b[2$x", {X(82), K('x', 45)}},
    DecodeCase{"function keys", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
               {X(59), X(62), X(63), X(68), X(133), X(134)}},
    DecodeCase{"modified function keys", "\x1b[1;5P\x1b[15;2~\x1bO5P", {X(59), X(63), X(59)}},
    DecodeCase{"linux console F1-F5", "\x1b[[A\x1b[[E", {X(59), X(63)}},
    DecodeCase{"vt220 F1-F4", "\x1b[11~\x1b[14~", {X(59), X(62)}},
    DecodeCase{"shift+tab", "\x1b[Z", {X(15)}},
    DecodeCase{"kitty csi u", "\x1b[97u\x1b[97;5u\x1b[13u\x1b[27u\x1b[127u", {K('a', 30), K(1, 30), kEnter, kEscKey, K(8, 14)}},
    DecodeCase{"kitty ctrl+pause breaks", "\x1b[57362;5u\x1b[57362u", {kBreak}},
    DecodeCase{"kitty alt letter and digit", "\x1b[97;3u\x1b[49;3u\x1b[48;3u", {X(30), X(120), X(129)}},
    DecodeCase{"esc then a key is esc and that key, never alt", "\x1b" "a\x1b" "1\x1b" "0",
               {kEscKey, K('a', 30), kEscKey, K('1', 2), kEscKey, K('0', 11)}},
    DecodeCase{"esc in a burst of digits", "123\x1b" "45\r",
               {K('1', 2), K('2', 3), K('3', 4), kEscKey, K('4', 5), K('5', 6), kEnter}},
    DecodeCase{"esc [ and what is no sequence gives the bytes back", "\x1b[45\r",
               {kEscKey, K('[', 26), K('4', 5), K('5', 6), kEnter}},
    DecodeCase{"a parameter after an intermediate is not well formed", "\x1b[1 2A",
               {kEscKey, K('[', 26), K('1', 2), K(' ', 57), K('2', 3), K('A', 30)}},
    DecodeCase{"esc O then no ss3 key is three keys", "\x1bOx\x1bOp\x1bOM",
               {kEscKey, K('O', 24), K('x', 45), kEscKey, K('O', 24), K('p', 25), kEscKey, K('O', 24), K('M', 50)}},
    DecodeCase{"esc esc", "\x1b\x1b", {kEscKey, kEscKey}},
    DecodeCase{"esc before a sequence", "\x1b\x1b[A", {kEscKey, X(72)}},
    DecodeCase{"esc then ctrl+backslash", "\x1b\x1c", {kEscKey, kBreak}},
    DecodeCase{"an unfinished sequence gives its bytes back at the timeout", "\x1b[1;5",
               {kEscKey, K('[', 26), K('1', 2), K(';', 39), K('5', 6)}},
    DecodeCase{"an unfinished ss3 too", "\x1bO", {kEscKey, K('O', 24)}},
    DecodeCase{"well-formed unknown sequences are dropped whole",
               "\x1b[99~\x1b[?1;2c\x1b[201~x\x1b[<0;1;2M\x1b[2 q\x1b[[z", {K('x', 45)}},
    DecodeCase{"a csi of 128 parameter bytes is read", "\x1b[" + Repeat("1;", 63) + "1;A", {X(72)}},
    DecodeCase{"a longer one is no key and dropped whole", "\x1b[" + Repeat("1;", 64) + "1A" "q", {K('q', 16)}},
    DecodeCase{"a longer one ends at a byte that breaks it", "\x1b[" + Repeat("1;", 300) + "\r", {kEnter}},
    DecodeCase{"broken sequences give their bytes back and do not swallow a break", "\x1bO\x1c\x1b[[\x1c",
               {kEscKey, K('O', 24), kBreak, kBreak}},
    DecodeCase{"utf-8 in code page 437", "\xc3\xa9\xc3\xbc\xc2\xa3\xc2\xa0", {K(130, 0), K(129, 0), K(156, 0), K(255, 0)}},
    DecodeCase{"utf-8 outside code page 437 is dropped", "\xe2\x82\xac\xf0\x9f\x98\x80" "a", {K('a', 30)}},
    DecodeCase{"overlong forms are no key", "\xc1\xb8\xe0\x81\xb8\xc0\xa0\xf0\x80\x81\xb8" "q", {K('q', 16)}},
    DecodeCase{"surrogates and values past U+10FFFF are no key", "\xed\xa0\x80\xed\xbf\xbf\xf4\x90\x80\x80\xf7\xbf\xbf\xbf" "q", {K('q', 16)}},
    DecodeCase{"stray bytes are no key", "\x80\xbf\xf8\xff" "q", {K('q', 16)}},
    DecodeCase{"broken utf-8 does not swallow what follows", "\xf0\x1cq\xe2" "a\xc3", {kBreak, K('q', 16), K('a', 30)}},
    DecodeCase{"a paste is keys as typed", "\x1b[200~123\x1b" "45\r\x1b[201~",
               {P(K('1', 2)), P(K('2', 3)), P(K('3', 4)), P(kEscKey), P(K('4', 5)), P(K('5', 6)), P(kEnter)}},
    DecodeCase{"nothing in a paste is a sequence", "\x1b[200~\x1b[A\x1bOP\x1b[200~\x1b[201~\x1b[A",
               {P(kEscKey), P(K('[', 26)), P(K('A', 30)), P(kEscKey), P(K('O', 24)), P(K('P', 25)), P(kEscKey),
                P(K('[', 26)), P(K('2', 3)), P(K('0', 11)), P(K('0', 11)), P(K('~', 41)), X(72)}},
    DecodeCase{"what only begins the paste's end is keys", "\x1b[200~\x1b[201x\x1b[20\x1b[201~",
               {P(kEscKey), P(K('[', 26)), P(K('2', 3)), P(K('0', 11)), P(K('1', 2)), P(K('x', 45)),
                P(kEscKey), P(K('[', 26)), P(K('2', 3)), P(K('0', 11))}},
    DecodeCase{"utf-8 and control keys in a paste", "\x1b[200~\xc3\xa9\x7f\t\xc1\xb8\x1c\x1b[201~",
               {P(K(130, 0)), P(K(8, 14)), P(K(9, 15)), P(kBreak)}},
    DecodeCase{"an empty paste", "\x1b[200~\x1b[201~x", {K('x', 45)}},
    // Pasted line ends, each one Enter; the table's splits put a read's end between CR and LF.
    DecodeCase{"a paste's CR ends a line", "\x1b[200~7\r4\r\r\x1b[201~",
               {P(K('7', 8)), P(kEnter), P(K('4', 5)), P(kEnter), P(kEnter)}},
    DecodeCase{"a paste's LF ends a line", "\x1b[200~7\n4\n\n\x1b[201~",
               {P(K('7', 8)), P(kEnter), P(K('4', 5)), P(kEnter), P(kEnter)}},
    DecodeCase{"a paste's CR LF ends one line", "\x1b[200~7\r\n4\r\n\r\n\x1b[201~",
               {P(K('7', 8)), P(kEnter), P(K('4', 5)), P(kEnter), P(kEnter)}},
    DecodeCase{"LF CR is two line ends", "\x1b[200~\n\r\x1b[201~", {P(kEnter), P(kEnter)}},
    DecodeCase{"a CR at a paste's end pairs with no LF after it", "\x1b[200~7\r\x1b[201~\n\x1b[200~\n\x1b[201~",
               {P(K('7', 8)), P(kEnter), K(10, 36), P(kEnter)}},
    DecodeCase{"typed, LF is Ctrl+J", "7\n\r", {K('7', 8), K(10, 36), kEnter}}),
    support::ByCaseName());

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Timeout(out);
  EXPECT_EQ(out, std::vector<DecodedKey>{kEscKey});
  EXPECT_FALSE(d.Pending());
}

// Typed slowly or in one burst, the same keys.
TEST(KeyDecoder, TimingDoesNotChangeTheKeys) {
  for (const std::string bytes : {"\x1b[45\r", "\x1bOx", "\x1b" "a"}) {
    KeyDecoder d;
    std::vector<DecodedKey> out;
    for (char b : bytes) {
      d.Feed(std::string_view(&b, 1), out);
      d.Timeout(out);
      EXPECT_FALSE(d.Pending());
    }
    EXPECT_EQ(out, Decode(bytes)) << bytes.substr(1);
  }
}

TEST(KeyDecoder, PasteStateLastsUntilItsEnd) {
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed("\x1b[200~a\x1b[20", out);
  EXPECT_TRUE(d.InPaste());
  EXPECT_TRUE(d.Pending());  // perhaps the end marker
  d.Timeout(out);            // it was not
  EXPECT_TRUE(d.InPaste());
  d.Feed("b\x1b[201~c", out);
  EXPECT_FALSE(d.InPaste());
  EXPECT_EQ(out, (std::vector<DecodedKey>{P(K('a', 30)), P(kEscKey), P(K('[', 26)), P(K('2', 3)), P(K('0', 11)),
                                          P(K('b', 48)), K('c', 46)}));
}

// A paste passed over ends exactly after its end marker, wherever the reads split it, and what
// follows decodes as typed: each text is fed in pieces of every size.
TEST(KeyDecoder, APastePassedOverEndsAtItsEndMarker) {
  struct Case {
    const char* what;
    std::string text;  // the paste's text; the end marker and "z" follow it
    bool dropped;
  };
  const Case cases[] = {
      {"plain text", "echo LEAKED\r", true},
      {"nothing", "", false},
      {"an Esc and a near end marker", "a\x1b\x1b[20\x1b[201", true},
      {"a character cut by a read", "\xc3\xa9\xe2\x94", true},
  };
  for (const Case& c : cases) {
    for (std::size_t piece = 1; piece <= 8; ++piece) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      KeyDecoder d;
      std::vector<DecodedKey> out;
      d.Feed("\x1b[200~", out);
      const std::string rest = c.text + "\x1b[201~z";
      std::size_t at = 0;
      bool dropped = false;
      while (d.InPaste() && at < rest.size()) {
        const KeyDecoder::Skipped s = d.SkipPaste(std::string_view(rest).substr(at, piece));
        dropped |= s.dropped;
        at += s.used;
        if (s.used == 0) break;
      }
      EXPECT_FALSE(d.InPaste());
      EXPECT_EQ(at, rest.size() - 1);  // the z is not used
      EXPECT_EQ(dropped, c.dropped);
      d.Feed(std::string_view(rest).substr(at), out);
      EXPECT_EQ(out, (std::vector<DecodedKey>{K('z', 44)}));
    }
  }
}

TEST(KeyDecoder, LatinOneOutsideUtf8) {
  EXPECT_EQ(Decode("\xe9\xa0", false), (std::vector<DecodedKey>{K(130, 0), K(255, 0)}));
}

TEST(KeyDecoder, EveryCodePageCharacterReadsBackAsItsCode) {
  for (int code = 128; code < 256; ++code)
    EXPECT_EQ(Cp437FromUnicode(kCp437Unicode[static_cast<std::size_t>(code)]), code) << code;
  EXPECT_EQ(kCp437Unicode[255], U'\u00A0');
}

TEST(KeyDecoder, RecoversFromGarbage) {
  std::string bytes;
  unsigned seed = 1;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    bytes += static_cast<char>((seed >> 16) & 0xFF);
  }
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed(bytes, out);
  d.Timeout(out);
  out.clear();
  d.Feed("q", out);
  EXPECT_EQ(out, std::vector<DecodedKey>{K('q', 16)});
}

// Input built to be costly looks at each byte a bounded number of times (about five at most:
// the few held bytes of a short sequence are looked at again with each read), whether it
// comes in one read, in terminal-sized reads or a byte a read, and leaves the decoder sound.
TEST(KeyDecoder, WorkIsLinearInTheInput) {
  const struct {
    const char* name;
    std::string bytes;
  } inputs[] = {
      {"unterminated csi", "\x1b[" + Repeat("1;", 200000)},
      {"csi broken just inside the bound", Repeat("\x1b[" + Repeat("1;", 63) + "\r", 3000)},
      {"csi cut short by esc", Repeat("\x1b[1;2;3;4;5", 30000)},
      {"almost the paste's end", "\x1b[200~" + Repeat("\x1b[201", 60000)},
      {"escapes", Repeat("\x1b", 300000)},
      {"cut-short utf-8", Repeat("\xf0\x9f\x98", 100000)},
  };
  for (const auto& input : inputs) {
    for (const std::size_t read_size : {input.bytes.size(), std::size_t{4096}, std::size_t{1}}) {
      KeyDecoder d;
      std::vector<DecodedKey> out;
      for (std::size_t at = 0; at < input.bytes.size(); at += read_size) {
        d.Feed(std::string_view(input.bytes).substr(at, read_size), out);
        out.clear();
      }
      EXPECT_LE(d.Work(), 8 * input.bytes.size()) << input.name << ", reads of " << read_size;
      d.Timeout(out);
      out.clear();
      if (d.InPaste()) d.Feed("\x1b[201~", out);
      d.Feed("q", out);
      EXPECT_EQ(out, std::vector<DecodedKey>{K('q', 16)}) << input.name;
    }
  }
}

}  // namespace
}  // namespace kelvoran
