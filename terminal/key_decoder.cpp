// The key decoder in its three stages: parse functions that cut tokens from the front of the
// input (each answers complete, not mine or partial, with a length), one mapping from tokens
// to PC key codes, and the decoder that holds the one unfinished token between reads, so a
// sequence split across reads decodes the same as one that arrives whole.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "console/scan_codes.h"
#include "console/cp437.h"

namespace kelvoran {
namespace {

constexpr unsigned char kEsc = 0x1B;

// ---- Tokens -------------------------------------------------------------------------------

enum class Parse { kComplete, kNotMine, kPartial };
// `length`: the bytes of the token when complete; the bytes looked at otherwise.
struct Parsed {
  Parse result;
  std::size_t length;
};

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// ECMA-48 byte classes inside a control sequence.
constexpr bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// "ESC [ [leader] parameters intermediates final".
struct CsiToken {
  char leader = 0;  // a private marker '<', '=', '>' or '?' before the parameters
  std::string_view parameters;
  std::string_view intermediates;
  char final = 0;
  bool overlong = false;  // longer than any key: dropped, and its end is still to be skipped
};

// A CSI at the front of `s`. The first `from` bytes were already found to begin one (a scan
// resumed after a partial answer), so no byte is looked at twice.
Parsed ParseCsi(std::string_view s, std::size_t from, CsiToken& token) {
  if (s.size() < 2 || At(s, 0) != kEsc || s[1] != '[') return {Parse::kNotMine, std::min<std::size_t>(s.size(), 2)};
  std::size_t i = std::max<std::size_t>(from, 2);
  bool in_intermediates = i > 2 && IsIntermediate(At(s, i - 1));
  for (; i < s.size(); ++i) {
    const unsigned char b = At(s, i);
    bool ends = IsFinal(b);
    if (IsIntermediate(b)) {
      // rxvt ends Shift+Insert and the like with '$' after a number: an intermediate byte in
      // ECMA-48, which would take the next key typed for the final byte.
      ends = b == '$' && !in_intermediates && s[2] >= '0' && s[2] <= '9';
      in_intermediates = true;
    } else if (!ends && !(IsParameter(b) && !in_intermediates)) {
      return {Parse::kNotMine, i + 1};  // not well formed
    }
    if (ends) {
      std::size_t parameters_end = i;
      while (parameters_end > 2 && IsIntermediate(At(s, parameters_end - 1))) --parameters_end;
      std::size_t first = 2;
      if (parameters_end > 2 && At(s, 2) >= 0x3C) token.leader = s[first++];
      token.parameters = s.substr(first, parameters_end - first);
      token.intermediates = s.substr(parameters_end, i - parameters_end);
      token.final = static_cast<char>(b);
      return {Parse::kComplete, i + 1};
    }
    if (i - 1 > KeyDecoder::kMaxCsiBytes) {  // i - 1 parameter and intermediate bytes so far
      token.overlong = true;
      return {Parse::kComplete, i + 1};
    }
  }
  return {Parse::kPartial, s.size()};
}

// The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E" (any final byte after "ESC [ [").
Parsed ParseLinuxFunctionKey(std::string_view s, char& letter) {
  if (s.size() < 3 || At(s, 0) != kEsc || s[1] != '[' || s[2] != '[') return {Parse::kNotMine, std::min<std::size_t>(s.size(), 3)};
  if (s.size() < 4) return {Parse::kPartial, 3};
  if (!IsFinal(At(s, 3))) return {Parse::kNotMine, 4};
  letter = s[3];
  return {Parse::kComplete, 4};
}

// The SS3 keys: "ESC O [modifier digits] final", for the finals terminals send there (cursor
// keys in application mode, Home, End, F1-F4, and the keypad in application keypad mode,
// which a program run before us or a multiplexer may have left on). SS3 shifts one character
// and has no grammar of its own, so any other byte after "ESC O" is not a sequence at all:
// Esc, O and that key.
Parsed ParseSs3(std::string_view s, char& final) {
  if (s.size() < 2 || At(s, 0) != kEsc || s[1] != 'O') return {Parse::kNotMine, std::min<std::size_t>(s.size(), 2)};
  std::size_t i = 2;
  while (i < s.size() && i < 4 && s[i] >= '0' && s[i] <= '9') ++i;
  if (i >= s.size()) return {Parse::kPartial, i};
  constexpr std::string_view kFinals = "ABCDEFHPQRS" "jklmnopqrstuvwxyMX";
  if (kFinals.find(s[i]) == std::string_view::npos) return {Parse::kNotMine, i + 1};
  final = s[i];
  return {Parse::kComplete, i + 1};
}

constexpr char32_t kInvalid = 0xFFFFFFFF;

// One UTF-8 character. Overlong forms, surrogates, values past U+10FFFF, stray continuation
// bytes and a lead byte cut short are each one invalid character (`kInvalid`); a cut-short
// form ends before the byte that broke it, which is decoded on its own (a Ctrl+\, say).
Parsed ParseUtf8(std::string_view s, char32_t& c) {
  const unsigned char lead = At(s, 0);
  if (lead < 0x80) return {Parse::kNotMine, 1};
  c = kInvalid;
  if (lead < 0xC0 || lead >= 0xF8) return {Parse::kComplete, 1};
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {Parse::kPartial, i};
    const unsigned char b = At(s, i);
    if ((b & 0xC0) != 0x80) return {Parse::kComplete, i};
    value = (value << 6) | (b & 0x3F);
  }
  constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = value >= kLeast[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
  if (valid) c = value;
  return {Parse::kComplete, length};
}

// The end of a bracketed paste, the only sequence read inside one.
constexpr std::string_view kPasteEnd = "\x1b[201~";

Parsed ParsePasteEnd(std::string_view s) {
  const std::size_t n = std::min(s.size(), kPasteEnd.size());
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] != kPasteEnd[i]) return {Parse::kNotMine, i + 1};
  return n < kPasteEnd.size() ? Parsed{Parse::kPartial, n} : Parsed{Parse::kComplete, n};
}

// ---- Mapping to PC key codes --------------------------------------------------------------

DecodedKey Plain(std::uint8_t character) { return {false, KeyCode{character, kAsciiScan[character & 0x7F]}}; }
DecodedKey Extended(std::uint8_t scan) { return {false, KeyCode{0, scan}}; }
DecodedKey Cp437Key(int code) { return {false, KeyCode{static_cast<std::uint8_t>(code), 0}}; }
constexpr DecodedKey kBreak{true, {}};
using MaybeKey = std::optional<DecodedKey>;

// One byte below 128 on its own.
DecodedKey ByteKey(unsigned char c) {
  if (c == 0x1C) return kBreak;  // Ctrl+\, the terminal's quit key
  // Alacritty and tmux send LF for the keypad's Enter, the key a number is most often ended
  // with; a Ctrl+J typed at a prompt is far rarer. Terminals that tell the two apart (kitty's
  // protocol, the application keypad) do so in sequences of their own.
  if (c == '\n') return Plain(13);
  if (c == 0x7F) return Plain(8);
  if (c == 0) return Extended(kScanNul);  // Ctrl+2 / Ctrl+Space
  return Plain(c);
}

MaybeKey CharacterKey(char32_t c) {
  const int code = c == kInvalid ? -1 : Cp437FromUnicode(c);
  if (code <= 0) return std::nullopt;
  return code < 128 ? Plain(static_cast<std::uint8_t>(code)) : Cp437Key(code);
}

// Alt+letter and Alt+digit as the PC BIOS gives them: the letter's scan code; digits 1-9, 0 as
// 120-129.
MaybeKey AltKey(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Extended(kAsciiScan[c]);
  if (c >= '1' && c <= '9') return Extended(static_cast<std::uint8_t>(kScanAlt1 + (c - '1')));
  if (c == '0') return Extended(kScanAlt0);
  return std::nullopt;
}

// The key a VT220-style "CSI n ~" names.
int TildeKey(long n) {
  switch (n) {
    case 1: case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11: case 12: case 13: case 14: case 15: return kScanF1 + static_cast<int>(n - 11);
    case 17: case 18: case 19: case 20: case 21: return kScanF1 + 5 + static_cast<int>(n - 17);
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: return -1;
  }
}

// The key a final letter names in "CSI [1;m] X" and "SS3 X".
int LetterKey(char f) {
  switch (f) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'E': case 'G': return kScanCentre;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': case 'Q': case 'R': case 'S': return kScanF1 + (f - 'P');
    default: return -1;
  }
}

// The keypad with Num Lock on, as the PC keyboard gives it: the character, with the scan code of
// the keypad's own key (a keypad 7 is the Home key's, 71). `c` is what the key types, '\r' for
// Enter. The keypad's = and , (a VT220's, a Mac's) have no PC key and type as the main keys.
MaybeKey KeypadKey(char c) {
  auto typed = [c](std::uint8_t scan) { return DecodedKey{false, KeyCode{static_cast<std::uint8_t>(c), scan}}; };
  constexpr std::array<std::uint8_t, 10> kDigitScans = {kScanInsert, kScanEnd,    kScanDown, kScanPgDn, kScanLeft,
                                                        kScanCentre, kScanRight, kScanHome, kScanUp,   kScanPgUp};
  if (c >= '0' && c <= '9') return typed(kDigitScans[static_cast<std::size_t>(c - '0')]);
  switch (c) {
    case '.': return typed(kScanDelete);
    case '*': return typed(55);
    case '-': return typed(74);
    case '+': return typed(78);
    case '/': case '=': case ',': case '\r': return Plain(static_cast<std::uint8_t>(c));
    default: return std::nullopt;
  }
}

// What each keypad key of the application keypad types: "ESC O j" to "ESC O y", "ESC O M" and
// xterm's "ESC O X".
MaybeKey ApplicationKeypadKey(char final) {
  if (final == 'M') return KeypadKey('\r');
  if (final == 'X') return KeypadKey('=');
  if (final < 'j' || final > 'y') return std::nullopt;
  constexpr std::string_view kTyped = "*+,-./0123456789";  // from 'j' on
  return KeypadKey(kTyped[static_cast<std::size_t>(final - 'j')]);
}

// Kitty's keypad keys, 57399 (KP_0) to 57427 (KP_BEGIN): what they type with Num Lock on, the
// cursor and editing keys they are with it off.
MaybeKey KittyKeypadKey(long code) {
  constexpr std::string_view kTyped = "0123456789./*-+\r=,";  // KP_0 to KP_SEPARATOR
  const long index = code - 57399;
  if (index < 0) return std::nullopt;
  if (index < static_cast<long>(kTyped.size())) return KeypadKey(kTyped[static_cast<std::size_t>(index)]);
  constexpr std::array<std::uint8_t, 11> kEditing = {kScanLeft,  kScanRight, kScanUp,     kScanDown,
                                                     kScanPgUp,  kScanPgDn,  kScanHome,   kScanEnd,
                                                     kScanInsert, kScanDelete, kScanCentre};  // KP_LEFT to KP_BEGIN
  const auto editing = static_cast<std::size_t>(index) - kTyped.size();
  if (editing < kEditing.size()) return Extended(kEditing[editing]);
  return std::nullopt;
}

MaybeKey ExtendedIf(int scan) {
  if (scan < 0) return std::nullopt;
  return Extended(static_cast<std::uint8_t>(scan));
}

// Kitty's CSI u: "CSI code[:alternates] [; modifiers[:event]] u". The one place Alt is heard.
MaybeKey KittyKey(long code, long modifiers) {
  const long bits = modifiers > 0 ? modifiers - 1 : 0;
  const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (code == 57362) {  // Pause
    if (ctrl && !shift && !alt) return kBreak;
    return std::nullopt;
  }
  if (code == 13) return Plain(13);
  if (code == 27) return Plain(27);
  if (code == 9) return shift ? Extended(kScanTab) : Plain(9);
  if (code == 127 || code == 8) return Plain(8);
  if (const MaybeKey key = KittyKeypadKey(code)) return key;
  if (code > 0 && code < 128) {
    const auto c = static_cast<unsigned char>(code);
    if (ctrl && c == '\\') return kBreak;
    if (ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return Plain(static_cast<std::uint8_t>(c & 0x1F));
    if (alt) {
      if (MaybeKey key = AltKey(c)) return key;
    }
    if (c >= 32 && c < 127) return Plain(shift && c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c);
    return std::nullopt;
  }
  if (code < 0 || code > 0x10FFFF) return std::nullopt;
  return CharacterKey(static_cast<char32_t>(code));
}

bool IsPasteStart(const CsiToken& t) {
  return t.leader == 0 && t.parameters == "200" && t.intermediates.empty() && t.final == '~';
}

// The key a complete CSI names; none for what no key sends (private replies, mouse reports).
MaybeKey CsiKey(const CsiToken& t) {
  if (t.leader != 0 || !t.intermediates.empty()) return std::nullopt;
  // The first two numbers, before any ':' sub-parameters.
  long numbers[2] = {0, 0};
  std::size_t count = 0;
  bool in_sub = false;
  for (char p : t.parameters) {
    if (p == ';') {
      if (++count > 1) break;
      in_sub = false;
    } else if (p == ':') {
      in_sub = true;
    } else if (p >= '0' && p <= '9') {
      if (!in_sub && numbers[count] < 10000000) numbers[count] = numbers[count] * 10 + (p - '0');
    } else {
      return std::nullopt;  // a private marker after the first byte
    }
  }
  switch (t.final) {
    case '~': case '^': case '$': case '@': return ExtendedIf(TildeKey(numbers[0]));
    case 'u': return KittyKey(numbers[0], numbers[1]);
    case 'Z': return Extended(kScanTab);  // Shift+Tab
    case 'a': case 'b': case 'c': case 'd': return ExtendedIf(LetterKey(static_cast<char>(t.final - 32)));  // rxvt's Shift+arrows
    default: return ExtendedIf(LetterKey(t.final));
  }
}

MaybeKey Ss3Key(char final) {
  if (const MaybeKey key = ApplicationKeypadKey(final)) return key;
  return ExtendedIf(LetterKey(final));
}

MaybeKey LinuxFunctionKey(char letter) {
  if (letter < 'A' || letter > 'E') return std::nullopt;
  return Extended(static_cast<std::uint8_t>(kScanF1 + (letter - 'A')));
}

}  // namespace

int Cp437FromUnicode(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  for (int i = 128; i < 256; ++i)
    if (kCp437Unicode[static_cast<std::size_t>(i)] == c) return i;
  return -1;
}

// ---- The decoder --------------------------------------------------------------------------

void KeyDecoder::Emit(std::vector<DecodedKey>& out, DecodedKey key) const {
  key.pasted = paste_;
  out.push_back(key);
}

std::size_t KeyDecoder::StepText(std::string_view s, std::vector<DecodedKey>& out, bool final) {
  const unsigned char c = At(s, 0);
  if (c < 0x80 || !utf8_) {
    ++work_;
    const MaybeKey key = c < 0x80 ? ByteKey(c) : CharacterKey(c);  // Latin-1 is Unicode's first 256
    if (key) Emit(out, *key);
    return 1;
  }
  char32_t character = kInvalid;
  const Parsed p = ParseUtf8(s, character);
  work_ += p.length;
  if (p.result == Parse::kPartial && !final) return 0;
  if (p.result == Parse::kComplete) {
    if (const MaybeKey key = CharacterKey(character)) Emit(out, *key);
  }
  return p.length;  // a cut-short character at the timeout is dropped
}

std::size_t KeyDecoder::StepEscape(std::string_view s, std::vector<DecodedKey>& out, bool final) {
  // The parsers for what the second byte begins, in turn; a partial answer holds the bytes
  // unless this is the timeout.
  const std::size_t resumed = std::exchange(csi_scanned_, 0);
  const char second = s.size() > 1 ? s[1] : 0;
  char letter = 0;
  if (second == '[') {
    Parsed p = ParseLinuxFunctionKey(s, letter);
    work_ += p.length;
    if (p.result == Parse::kComplete) {
      if (const MaybeKey key = LinuxFunctionKey(letter)) Emit(out, *key);
      return p.length;
    }
    if (p.result == Parse::kPartial && !final) return 0;
    CsiToken csi;
    p = ParseCsi(s, resumed, csi);
    work_ += p.length - std::min(resumed, p.length);
    if (p.result == Parse::kComplete) {
      if (csi.overlong) {
        skipping_ = true;
      } else if (IsPasteStart(csi)) {
        paste_ = true;
        paste_after_cr_ = false;
      } else if (const MaybeKey key = CsiKey(csi)) {
        Emit(out, *key);
      }
      return p.length;
    }
    if (p.result == Parse::kPartial && !final) {
      csi_scanned_ = p.length;
      return 0;
    }
  } else if (second == 'O') {
    const Parsed p = ParseSs3(s, letter);
    work_ += p.length;
    if (p.result == Parse::kComplete) {
      if (const MaybeKey key = Ss3Key(letter)) Emit(out, *key);
      return p.length;
    }
    if (p.result == Parse::kPartial && !final) return 0;
  } else if (s.size() == 1 && !final) {
    return 0;  // a lone Esc: the start of a sequence, or the key
  }
  // Not a sequence (or one cut short by the timeout): the Esc key, and what follows is
  // decoded on its own.
  ++work_;
  Emit(out, Plain(27));
  return 1;
}

std::size_t KeyDecoder::StepPaste(std::string_view s, std::vector<DecodedKey>& out, bool final) {
  const unsigned char c = At(s, 0);
  // Terminals and tmux send a pasted line end as CR, LF or CR LF: each is one Enter, as the
  // lines were typed.
  if (c == '\r' || c == '\n') {
    const bool after_cr = std::exchange(paste_after_cr_, c == '\r');
    if (c == '\r' || !after_cr) Emit(out, Plain(13));
    ++work_;
    return 1;
  }
  paste_after_cr_ = false;
  if (c != kEsc) return StepText(s, out, final);
  const Parsed p = ParsePasteEnd(s);
  work_ += p.length;
  if (p.result == Parse::kComplete) {
    paste_ = false;
    return p.length;
  }
  if (p.result == Parse::kPartial && !final) return 0;
  Emit(out, Plain(27));  // Esc in a paste is the Esc key
  return 1;
}

std::size_t KeyDecoder::Step(std::string_view s, std::vector<DecodedKey>& out, bool final) {
  if (paste_) return StepPaste(s, out, final);
  if (At(s, 0) == kEsc) return StepEscape(s, out, final);
  return StepText(s, out, final);
}

std::size_t KeyDecoder::Run(std::string_view s, std::vector<DecodedKey>& out, bool final) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (skipping_) {
      // The rest of an overlong CSI: up to and with its final byte, or up to the byte that
      // shows it was not well formed, which is decoded on its own.
      while (pos < s.size() && (IsParameter(At(s, pos)) || IsIntermediate(At(s, pos)))) ++pos, ++work_;
      if (pos == s.size()) break;
      skipping_ = false;
      if (IsFinal(At(s, pos))) ++pos, ++work_;
      continue;
    }
    const std::size_t used = Step(s.substr(pos), out, final);
    if (used == 0) break;
    pos += used;
  }
  return pos;
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<DecodedKey>& out) {
  // Bytes go to held_ only while a token is unfinished, a little at a time, so held_ never
  // grows past the one token.
  constexpr std::size_t kTopUp = 256;
  while (!bytes.empty()) {
    if (held_.empty()) {
      held_.assign(bytes.substr(Run(bytes, out, false)));
      return;
    }
    const std::size_t take = std::min(bytes.size(), kTopUp);
    held_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    held_.erase(0, Run(held_, out, false));
  }
}

std::size_t KeyDecoder::BytesWithinPaste() const noexcept {
  // held_ holds either the start of the end marker or part of a UTF-8 character.
  if (!held_.empty() && At(held_, 0) == kEsc) return kPasteEnd.size() - held_.size();
  return kPasteEnd.size();
}

void KeyDecoder::AbandonPaste() noexcept {
  paste_ = false;
  paste_after_cr_ = false;
  held_.clear();
}

KeyDecoder::Skipped KeyDecoder::SkipPaste(std::string_view s) {
  Skipped r{0, false};
  if (!paste_) return r;
  std::size_t pos = 0;
  if (!held_.empty()) {
    // The start of the end marker, or part of a character of the text.
    std::size_t have = At(held_, 0) == kEsc ? held_.size() : 0;
    if (have > 0) {
      while (have < kPasteEnd.size() && pos < s.size() && s[pos] == kPasteEnd[have]) ++have, ++pos;
      if (have == kPasteEnd.size()) {
        held_.clear();
        paste_ = false;
        work_ += pos;
        return {pos, false};
      }
      if (pos == s.size()) {
        held_.append(s);
        work_ += pos;
        return {pos, false};
      }
    }
    held_.clear();  // was text after all; the byte that showed it is looked at below
    r.dropped = true;
  }
  while (pos < s.size()) {
    const void* found = std::memchr(s.data() + pos, kEsc, s.size() - pos);
    if (found == nullptr) {
      r.dropped = true;
      pos = s.size();
      break;
    }
    const auto esc = static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
    if (esc > pos) r.dropped = true;
    const Parsed p = ParsePasteEnd(s.substr(esc));
    if (p.result == Parse::kComplete) {
      paste_ = false;
      pos = esc + p.length;
      break;
    }
    if (p.result == Parse::kPartial) {
      held_.assign(s.substr(esc));
      pos = s.size();
      break;
    }
    r.dropped = true;  // an Esc of the text
    pos = esc + 1;
  }
  work_ += pos;
  r.used = pos;
  return r;
}

void KeyDecoder::Timeout(std::vector<DecodedKey>& out) {
  Run(held_, out, true);
  held_.clear();
  csi_scanned_ = 0;
  skipping_ = false;
}

}  // namespace kelvoran
