// The key decoder: bytes in, the PC key codes that must follow, however the bytes are split
// between reads; Esc, broken and unknown sequences, UTF-8 forms, bracketed paste, and the
// work it does on input built to be costly.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/case_names.h"
#include "support/key_decoder_probe.h"

namespace kelvoran {
namespace {

// A typed key by its character code and PC scan code; an extended key by its scan code alone.
DecodedKey Key(std::uint8_t character, std::uint8_t scan) { return {false, KeyCode{character, scan}}; }
// Character 0 is what sets an extended key apart, since scan codes are shared: Extended(75) is the
// left arrow, while Key('4', 75) is the 4 of the keypad.
DecodedKey Extended(std::uint8_t scan) { return {false, KeyCode{0, scan}}; }
// A break has the flag alone and an empty key code. Ctrl+Backslash (byte 0x1C) and kitty's
// Ctrl+Pause both give it.
const DecodedKey kBreak{true, {}};
const DecodedKey kEscKey = Key(27, 1), kEnter = Key(13, 28);
// The same key, from a bracketed paste.
DecodedKey Pasted(DecodedKey k) {
  // The parameter is a copy, so a constant such as kEnter can be wrapped in place in a row.
  k.pasted = true;
  return k;
}

// The whole text comes as one read, followed by the timeout. Without the timeout, bytes still held
// at the end, such as a lone Esc or the start of an unfinished sequence, would be missing from the
// result.
std::vector<DecodedKey> Decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder d(utf8);
  std::vector<DecodedKey> out;
  d.Feed(bytes, out);
  d.Timeout(out);
  return out;
}

// A string of the given byte values, for the control bytes a literal would hide.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Used to build sequences right at the length limit. Repeat("1;", 63) is 126 bytes, so with "1;"
// after it a CSI has 128 parameter bytes and is still read as a key; Repeat("1;", 64) with "1"
// after it makes 129, and the sequence is dropped whole.
std::string Repeat(std::string_view part, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += part;
  return s;
}

// keys is the complete output in order. Input that must be dropped leaves no mark in it, so such
// rows put an ordinary key like q or x after the dropped bytes and expect that key to arrive.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<DecodedKey> keys;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecoderTable : public ::testing::TestWithParam<DecodeCase> {};

// A row of n bytes is decoded n + 1 times: once whole, once for each of its n - 1 inner cuts, and
// once byte by byte. A row of a single byte has no inner cut and skips the loop.
TEST_P(DecoderTable, DecodesToPcKeyCodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  // The same bytes split at every position, and one byte a read, decode the same.
  for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
    // A new decoder for each cut, because held bytes and an open paste carry over between calls.
    // Timeout is called only after the last piece: a split between reads is not a pause, and a
    // timeout there would break a sequence into its single bytes.
    KeyDecoder d;
    std::vector<DecodedKey> out;
    d.Feed(std::string_view(c.bytes).substr(0, cut), out);
    d.Feed(std::string_view(c.bytes).substr(cut), out);
    d.Timeout(out);
    EXPECT_EQ(out, c.keys) << c.name << " split at " << cut;
  }
  KeyDecoder d;
  std::vector<DecodedKey> out;
  // The view points at the loop's own variable, which is gone by the next byte, so this also
  // requires the decoder to keep its own copy of the bytes it holds.
  for (char b : c.bytes) d.Feed(std::string_view(&b, 1), out);
  d.Timeout(out);
  EXPECT_EQ(out, c.keys) << c.name << " one byte a read";
}

// Some strings are written in two parts, as "\x1b" "a", because a \x escape takes in every hex
// digit that follows: "\x1ba" would be one escape too large for a char. The scan code tells keys
// with the same character apart: 5 is Key('5', 6) on the main keys and Key('5', 76) on the
// application keypad. The single-byte splits make every row also a test of what is held between
// reads, so a new row needs no test of its own for that.
INSTANTIATE_TEST_SUITE_P(Keys, DecoderTable, ::testing::Values(
    DecodeCase{"printable", "aZ 5", {Key('a', 30), Key('Z', 44), Key(' ', 57), Key('5', 6)}},
    DecodeCase{"enter, tab", "\r\t", {kEnter, Key(9, 15)}},
    DecodeCase{"backspace as DEL and BS", Bytes({0x7F, 0x08}), {Key(8, 14), Key(8, 14)}},
    DecodeCase{"ctrl letters", Bytes({1, 3, 19, 26}), {Key(1, 30), Key(3, 46), Key(19, 31), Key(26, 44)}},
    DecodeCase{"ctrl+backslash is break", Bytes({0x1C}), {kBreak}},
    DecodeCase{"lone esc", "\x1b", {kEscKey}},
    DecodeCase{"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {Extended(72), Extended(80), Extended(77), Extended(75)}},
    DecodeCase{"application arrows", "\x1bOA\x1bOD", {Extended(72), Extended(75)}},
    DecodeCase{"modified arrows", "\x1b[1;5D\x1b[1;2C", {Extended(75), Extended(77)}},
    DecodeCase{"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {Extended(71), Extended(79), Extended(71), Extended(79)}},
    DecodeCase{"vt220 editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
               {Extended(71), Extended(82), Extended(83), Extended(79), Extended(73), Extended(81)}},
    DecodeCase{"rxvt home end", "\x1b[7~\x1b[8~\x1b[3^\x1b[5$", {Extended(71), Extended(79), Extended(83),
                                                                 Extended(73)}},
    DecodeCase{"rxvt's $ does not take the next key", "\x1b[2$x", {Extended(82), Key('x', 45)}},
    DecodeCase{"function keys", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
               {Extended(59), Extended(62), Extended(63), Extended(68), Extended(133), Extended(134)}},
    DecodeCase{"modified function keys", "\x1b[1;5P\x1b[15;2~\x1bO5P", {Extended(59), Extended(63), Extended(59)}},
    DecodeCase{"linux console F1-F5", "\x1b[[A\x1b[[E", {Extended(59), Extended(63)}},
    DecodeCase{"vt220 F1-F4", "\x1b[11~\x1b[14~", {Extended(59), Extended(62)}},
    DecodeCase{"shift+tab", "\x1b[Z", {Extended(15)}},
    DecodeCase{"kitty csi u", "\x1b[97u\x1b[97;5u\x1b[13u\x1b[27u\x1b[127u", {Key('a', 30), Key(1, 30), kEnter,
                                                                              kEscKey, Key(8, 14)}},
    DecodeCase{"kitty ctrl+pause breaks", "\x1b[57362;5u\x1b[57362u", {kBreak}},
    DecodeCase{"kitty alt letter and digit", "\x1b[97;3u\x1b[49;3u\x1b[48;3u", {Extended(30), Extended(120),
                                                                                Extended(129)}},
    DecodeCase{"esc then a key is esc and that key, never alt", "\x1b" "a\x1b" "1\x1b" "0",
               {kEscKey, Key('a', 30), kEscKey, Key('1', 2), kEscKey, Key('0', 11)}},
    DecodeCase{"esc in a burst of digits", "123\x1b" "45\r",
               {Key('1', 2), Key('2', 3), Key('3', 4), kEscKey, Key('4', 5), Key('5', 6), kEnter}},
    DecodeCase{"esc [ and what is no sequence gives the bytes back", "\x1b[45\r",
               {kEscKey, Key('[', 26), Key('4', 5), Key('5', 6), kEnter}},
    DecodeCase{"a parameter after an intermediate is not well formed", "\x1b[1 2A",
               {kEscKey, Key('[', 26), Key('1', 2), Key(' ', 57), Key('2', 3), Key('A', 30)}},
    DecodeCase{"esc O then no ss3 key is three keys", "\x1bOz\x1bOa\x1bO!",
               {kEscKey, Key('O', 24), Key('z', 44), kEscKey, Key('O', 24), Key('a', 30), kEscKey, Key('O', 24),
                Key('!', 2)}},
    DecodeCase{"esc esc", "\x1b\x1b", {kEscKey, kEscKey}},
    DecodeCase{"esc before a sequence", "\x1b\x1b[A", {kEscKey, Extended(72)}},
    DecodeCase{"esc then ctrl+backslash", "\x1b\x1c", {kEscKey, kBreak}},
    DecodeCase{"an unfinished sequence gives its bytes back at the timeout", "\x1b[1;5",
               {kEscKey, Key('[', 26), Key('1', 2), Key(';', 39), Key('5', 6)}},
    DecodeCase{"an unfinished ss3 too", "\x1bO", {kEscKey, Key('O', 24)}},
    DecodeCase{"well-formed unknown sequences are dropped whole",
               "\x1b[99~\x1b[?1;2c\x1b[201~x\x1b[<0;1;2M\x1b[2 q\x1b[[z", {Key('x', 45)}},
    DecodeCase{"a csi of 128 parameter bytes is read", "\x1b[" + Repeat("1;", 63) + "1;A", {Extended(72)}},
    DecodeCase{"a longer one is no key and dropped whole", "\x1b[" + Repeat("1;", 64) + "1A" "q", {Key('q', 16)}},
    DecodeCase{"a longer one ends at a byte that breaks it", "\x1b[" + Repeat("1;", 300) + "\r", {kEnter}},
    DecodeCase{"broken sequences give their bytes back and do not swallow a break", "\x1bO\x1c\x1b[[\x1c",
               {kEscKey, Key('O', 24), kBreak, kBreak}},
    DecodeCase{"utf-8 in code page 437", "\xc3\xa9\xc3\xbc\xc2\xa3\xc2\xa0", {Key(130, 0), Key(129, 0), Key(156, 0),
                                                                              Key(255, 0)}},
    DecodeCase{"utf-8 outside code page 437 is dropped", "\xe2\x82\xac\xf0\x9f\x98\x80" "a", {Key('a', 30)}},
    DecodeCase{"overlong forms are no key", "\xc1\xb8\xe0\x81\xb8\xc0\xa0\xf0\x80\x81\xb8" "q", {Key('q', 16)}},
    DecodeCase{"surrogates and values past U+10FFFF are no key",
               "\xed\xa0\x80\xed\xbf\xbf\xf4\x90\x80\x80\xf7\xbf\xbf\xbf" "q", {Key('q', 16)}},
    DecodeCase{"stray bytes are no key", "\x80\xbf\xf8\xff" "q", {Key('q', 16)}},
    DecodeCase{"broken utf-8 does not swallow what follows", "\xf0\x1cq\xe2" "a\xc3", {kBreak, Key('q', 16),
                                                                                       Key('a', 30)}},
    DecodeCase{"a paste is keys as typed", "\x1b[200~123\x1b" "45\r\x1b[201~",
               {Pasted(Key('1', 2)), Pasted(Key('2', 3)), Pasted(Key('3', 4)), Pasted(kEscKey), Pasted(Key('4', 5)),
                Pasted(Key('5', 6)), Pasted(kEnter)}},
    DecodeCase{"nothing in a paste is a sequence", "\x1b[200~\x1b[A\x1bOP\x1b[200~\x1b[201~\x1b[A",
               {Pasted(kEscKey), Pasted(Key('[', 26)), Pasted(Key('A', 30)), Pasted(kEscKey), Pasted(Key('O', 24)),
                Pasted(Key('P', 25)), Pasted(kEscKey),
                Pasted(Key('[', 26)), Pasted(Key('2', 3)), Pasted(Key('0', 11)), Pasted(Key('0', 11)),
                Pasted(Key('~', 41)), Extended(72)}},
    DecodeCase{"what only begins the paste's end is keys", "\x1b[200~\x1b[201x\x1b[20\x1b[201~",
               {Pasted(kEscKey), Pasted(Key('[', 26)), Pasted(Key('2', 3)), Pasted(Key('0', 11)),
                Pasted(Key('1', 2)), Pasted(Key('x', 45)),
                Pasted(kEscKey), Pasted(Key('[', 26)), Pasted(Key('2', 3)), Pasted(Key('0', 11))}},
    DecodeCase{"utf-8 and control keys in a paste", "\x1b[200~\xc3\xa9\x7f\t\xc1\xb8\x1c\x1b[201~",
               {Pasted(Key(130, 0)), Pasted(Key(8, 14)), Pasted(Key(9, 15)), Pasted(kBreak)}},
    DecodeCase{"an empty paste", "\x1b[200~\x1b[201~x", {Key('x', 45)}},
    // Pasted line ends, each one Enter; the table's splits put a read's end between CR and LF.
    DecodeCase{"a paste's CR ends a line", "\x1b[200~7\r4\r\r\x1b[201~",
               {Pasted(Key('7', 8)), Pasted(kEnter), Pasted(Key('4', 5)), Pasted(kEnter), Pasted(kEnter)}},
    DecodeCase{"a paste's LF ends a line", "\x1b[200~7\n4\n\n\x1b[201~",
               {Pasted(Key('7', 8)), Pasted(kEnter), Pasted(Key('4', 5)), Pasted(kEnter), Pasted(kEnter)}},
    DecodeCase{"a paste's CR LF ends one line", "\x1b[200~7\r\n4\r\n\r\n\x1b[201~",
               {Pasted(Key('7', 8)), Pasted(kEnter), Pasted(Key('4', 5)), Pasted(kEnter), Pasted(kEnter)}},
    DecodeCase{"LF CR is two line ends", "\x1b[200~\n\r\x1b[201~", {Pasted(kEnter), Pasted(kEnter)}},
    DecodeCase{"a CR at a paste's end pairs with no LF after it", "\x1b[200~7\r\x1b[201~\n\x1b[200~\n\x1b[201~",
               {Pasted(Key('7', 8)), Pasted(kEnter), kEnter, Pasted(kEnter)}},
    // Alacritty and tmux send LF for the keypad's Enter; terminals that tell it from Ctrl+J
    // send it as a sequence of its own.
    DecodeCase{"typed, LF is Enter as CR is", "7\n\r\n\n", {Key('7', 8), kEnter, kEnter, kEnter, kEnter}},
    DecodeCase{"the application keypad's Enter", "31\x1bOM", {Key('3', 4), Key('1', 2), kEnter}},
    DecodeCase{"the application keypad's digits, point and operators",
               "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy\x1bOn\x1bOj\x1bOk\x1bOm\x1bOo",
               {Key('0', 82), Key('1', 79), Key('2', 80), Key('3', 81), Key('4', 75), Key('5', 76), Key('6', 77),
                Key('7', 71), Key('8', 72), Key('9', 73), Key('.', 83), Key('*', 55), Key('+', 78), Key('-', 74),
                Key('/', 53)}},
    DecodeCase{"the application keypad's = and , as the main keys", "\x1bOX\x1bOl", {Key('=', 13), Key(',', 51)}},
    DecodeCase{"the normal keypad types its characters", "12.5*3-4+6/2\r",
               {Key('1', 2), Key('2', 3), Key('.', 52), Key('5', 6), Key('*', 9), Key('3', 4), Key('-', 12),
                Key('4', 5), Key('+', 13), Key('6', 7), Key('/', 53), Key('2', 3), kEnter}},
    DecodeCase{"kitty's keypad with Num Lock on",
               "\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57414u"
               "\x1b[57415u\x1b[57416u\x1b[57414;129u",
               {Key('0', 82), Key('9', 73), Key('.', 83), Key('/', 53), Key('*', 55), Key('-', 74), Key('+', 78),
                kEnter, Key('=', 13), Key(',', 51), kEnter}},
    DecodeCase{"kitty's keypad with Num Lock off",
               "\x1b[57417u\x1b[57418u\x1b[57419u\x1b[57420u\x1b[57421u\x1b[57422u\x1b[57423u\x1b[57424u"
               "\x1b[57425u\x1b[57426u\x1b[57427u\x1b[57428u",
               {Extended(75), Extended(77), Extended(72), Extended(80), Extended(73), Extended(81), Extended(71),
                Extended(79), Extended(82), Extended(83), Extended(76)}},
    DecodeCase{"kitty keeps Ctrl+J and Enter apart", "\x1b[106;5u\r\x1b[57414u", {Key(10, 36), kEnter, kEnter}}),
    support::ByCaseName());

// An Esc may be the key itself or the first byte of a sequence, and the bytes alone cannot say
// which. Feed therefore gives out nothing and Pending reports that something is held; it takes
// Timeout to settle it as the key.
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
  // These texts are no sequences, so giving up early and reading on must end in the same keys. A
  // real sequence would not fit here: after a timeout behind its Esc, the "[A" of an up arrow is
  // two typed characters.
  for (const std::string bytes : {"\x1b[45\r", "\x1bOz", "\x1b" "a"}) {
    KeyDecoder d;
    std::vector<DecodedKey> out;
    for (char b : bytes) {
      d.Feed(std::string_view(&b, 1), out);
      d.Timeout(out);
      // A timeout has to settle all that is held, or the next byte would be joined to bytes from
      // before the pause.
      EXPECT_FALSE(d.Pending());
    }
    // The text is shown without its first byte, the Esc, which would otherwise go raw to the
    // terminal that prints the message.
    EXPECT_EQ(out, Decode(bytes)) << bytes.substr(1);
  }
}

TEST(KeyDecoder, PasteStateLastsUntilItsEnd) {
  KeyDecoder d;
  std::vector<DecodedKey> out;
  // The a is given out at once, but the last four bytes are held, since "\x1b[20" also begins the
  // end marker. The timeout turns them into four pasted keys, Esc [ 2 0, and leaves the paste
  // open, so the b fed next is still pasted. Only the whole marker closes it, and the c right
  // behind it in the same read is a typed key again.
  d.Feed("\x1b[200~a\x1b[20", out);
  EXPECT_TRUE(d.InPaste());
  EXPECT_TRUE(d.Pending());  // perhaps the end marker
  d.Timeout(out);            // it was not
  EXPECT_TRUE(d.InPaste());
  d.Feed("b\x1b[201~c", out);
  EXPECT_FALSE(d.InPaste());
  EXPECT_EQ(out, (std::vector<DecodedKey>{Pasted(Key('a', 30)), Pasted(kEscKey), Pasted(Key('[', 26)),
                                          Pasted(Key('2', 3)), Pasted(Key('0', 11)),
                                          Pasted(Key('b', 48)), Key('c', 46)}));
}

// A paste passed over ends exactly after its end marker, wherever the reads split it, and what
// follows decodes as typed: each text is fed in pieces of every size.
TEST(KeyDecoder, APastePassedOverEndsAtItsEndMarker) {
  struct Case {
    const char* what;
    std::string text;  // the paste's text; the end marker and "z" follow it
    // Whether skipping must report that text was lost. The markers do not count as text, so an
    // empty paste expects false.
    bool dropped;
  };
  // The third text ends in "\x1b[201", and the real marker follows directly: the Esc that breaks
  // the near match is itself the start of the true one and must not be lost. The fourth ends after
  // two bytes of a three-byte character, so the marker's Esc arrives where a continuation byte was
  // due.
  const Case cases[] = {
      {"plain text", "echo LEAKED\r", true},
      {"nothing", "", false},
      {"an Esc and a near end marker", "a\x1b\x1b[20\x1b[201", true},
      {"a character cut by a read", "\xc3\xa9\xe2\x94", true},
  };
  for (const Case& c : cases) {
    // The end marker is six bytes long. Smaller pieces cut it at different places, a piece of one
    // byte cuts it everywhere, and larger ones can hold the marker together with the z behind it.
    for (std::size_t piece = 1; piece <= 8; ++piece) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      KeyDecoder d;
      std::vector<DecodedKey> out;
      // The start marker goes through Feed as usual; it opens the paste and gives no key, so out
      // is still empty when the skipping begins.
      d.Feed("\x1b[200~", out);
      const std::string rest = c.text + "\x1b[201~z";
      std::size_t at = 0;
      bool dropped = false;
      while (d.InPaste() && at < rest.size()) {
        const KeyDecoder::Skipped s = d.SkipPaste(std::string_view(rest).substr(at, piece));
        // Collected over all the calls, because a later piece may hold nothing but marker bytes
        // and must not wipe out what an earlier one reported.
        dropped |= s.dropped;
        // The next call starts after the bytes used, not after the whole piece. With no text and
        // pieces of 8, the one piece is the marker and the z: six bytes are used, and the z is
        // left for Feed.
        at += s.used;
        // A call that uses nothing would repeat for ever with the same bytes. Leaving the loop
        // lets the checks below fail instead, as the paste is still open.
        if (s.used == 0) break;
      }
      EXPECT_FALSE(d.InPaste());
      EXPECT_EQ(at, rest.size() - 1);  // the z is not used
      EXPECT_EQ(dropped, c.dropped);
      // The z must come out alone and not as pasted, which shows that neither a half character nor
      // part of the marker was left behind in the decoder.
      d.Feed(std::string_view(rest).substr(at), out);
      EXPECT_EQ(out, (std::vector<DecodedKey>{Key('z', 44)}));
    }
  }
}

// With utf8 off each byte is a character by itself: 0xE9 is é, code 130 in code page 437, and 0xA0
// is the no-break space, code 255. In UTF-8 the same 0xE9 would open a three-byte character and
// wait for more.
TEST(KeyDecoder, LatinOneOutsideUtf8) {
  EXPECT_EQ(Decode("\xe9\xa0", false), (std::vector<DecodedKey>{Key(130, 0), Key(255, 0)}));
}

// Going from code to Unicode and back works only while no two entries of the table share a
// character: the lookup can return just one code for it, and the other would fail here.
TEST(KeyDecoder, EveryCodePageCharacterReadsBackAsItsCode) {
  for (int code = 128; code < 256; ++code)
    EXPECT_EQ(Cp437FromUnicode(kCp437Unicode[static_cast<std::size_t>(code)]), code) << code;
  // Code 255 is the no-break space, not U+0020, so it cannot be confused with the ordinary space
  // at code 32.
  EXPECT_EQ(kCp437Unicode[255], U'\u00A0');
}

TEST(KeyDecoder, RecoversFromGarbage) {
  std::string bytes;
  unsigned seed = 1;
  for (int i = 0; i < 200000; ++i) {
    // A fixed seed and unsigned arithmetic, whose wrap-around is well defined, give the same bytes
    // on each run, so a failure can be repeated. The byte is taken from bits 16 to 23 because the
    // low bits of such a generator repeat after a short cycle.
    seed = seed * 1103515245 + 12345;
    bytes += static_cast<char>((seed >> 16) & 0xFF);
  }
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed(bytes, out);
  d.Timeout(out);
  // What the garbage decoded to is of no interest. After the timeout has flushed the held bytes,
  // only the q is compared, and it must be a plain typed key: nothing may cling to it and no paste
  // may be open.
  out.clear();
  d.Feed("q", out);
  EXPECT_EQ(out, std::vector<DecodedKey>{Key('q', 16)});
}

// Input built to be costly looks at each byte a bounded number of times (about five at most:
// the few held bytes of a short sequence are looked at again with each read), whether it
// comes in one read, in terminal-sized reads or a byte a read, and leaves the decoder sound.
TEST(KeyDecoder, WorkIsLinearInTheInput) {
  // Each input aims at one way of looking at bytes again: a sequence that never ends, one given
  // back as keys after 126 parameter bytes, sequences cut off by the next Esc, end markers that
  // lack only their last byte, an Esc that must wait for the next one, and characters of four
  // bytes that stop after three.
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
    // Reads of one byte are the hard case for held bytes, since a decoder that started again from
    // the first held byte would do so on each read.
    for (const std::size_t read_size : {input.bytes.size(), std::size_t{4096}, std::size_t{1}}) {
      KeyDecoder d;
      std::vector<DecodedKey> out;
      for (std::size_t at = 0; at < input.bytes.size(); at += read_size) {
        d.Feed(std::string_view(input.bytes).substr(at, read_size), out);
        // The keys are not checked here, only the work, so they are thrown away after each read
        // and do not pile up.
        out.clear();
      }
      // A count, unlike a time, does not depend on the machine. The unterminated CSI is 400002
      // bytes, which allows 3200016 looks; going over all earlier bytes again on each one-byte
      // read would take about 80 thousand million, so quadratic work cannot slip under the limit.
      EXPECT_LE(KeyDecoderProbe::Work(d), 8 * input.bytes.size()) << input.name << ", reads of " << read_size;
      d.Timeout(out);
      out.clear();
      // The input made of near end markers leaves its paste open. It has to be closed first, or
      // the q would come out as a pasted key and not match.
      if (d.InPaste()) d.Feed("\x1b[201~", out);
      d.Feed("q", out);
      EXPECT_EQ(out, std::vector<DecodedKey>{Key('q', 16)}) << input.name;
    }
  }
}

}  // namespace
}  // namespace kelvoran
