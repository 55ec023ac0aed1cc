// The decoder keeps the bytes of an unfinished sequence between reads, so a sequence split
// across two reads decodes the same as one that arrives whole.
#include "host/key_decoder.h"

#include <array>
#include <cstdint>

#include "console/scan_codes.h"
#include "host/cp437.h"

namespace kelvoran {
namespace {

// The scan code of the US keyboard key that types each ASCII character.
constexpr std::array<std::uint8_t, 128> kAsciiScan = [] {
  std::array<std::uint8_t, 128> t{};
  auto set = [&](const char* chars, std::uint8_t first) {
    for (int i = 0; chars[i] != 0; ++i) t[static_cast<unsigned char>(chars[i])] = static_cast<std::uint8_t>(first + i);
  };
  set("1234567890-=", 2);
  set("!@#$%^&*()_+", 2);
  set("qwertyuiop[]", 16);
  set("QWERTYUIOP{}", 16);
  set("asdfghjkl;'`", 30);
  set("ASDFGHJKL:\"~", 30);
  set("\\zxcvbnm,./", 43);
  set("|ZXCVBNM<>?", 43);
  t[' '] = 57;
  t[8] = kScanBackspace;
  t[9] = kScanTab;
  t[13] = kScanEnter;
  t[27] = kScanEsc;
  t[127] = kScanBackspace;
  // Ctrl+letter gives the letter's key.
  for (int c = 1; c <= 26; ++c)
    if (c != 8 && c != 9 && c != 13) t[static_cast<std::size_t>(c)] = t[static_cast<std::size_t>('a' + c - 1)];
  return t;
}();

DecodedKey Plain(std::uint8_t character) {
  return {false, KeyCode{character, kAsciiScan[character & 0x7F]}};
}
DecodedKey Extended(std::uint8_t scan) { return {false, KeyCode{0, scan}}; }
constexpr DecodedKey kBreak{true, {}};

// Alt+letter and Alt+digit as the PC BIOS gives them: the letter's scan code; digits 1-9, 0 as
// 120-129.
bool AltKey(unsigned char c, std::vector<DecodedKey>& out) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    out.push_back(Extended(kAsciiScan[c]));
    return true;
  }
  if (c >= '1' && c <= '9') {
    out.push_back(Extended(static_cast<std::uint8_t>(120 + (c - '1'))));
    return true;
  }
  if (c == '0') {
    out.push_back(Extended(129));
    return true;
  }
  return false;
}

// Control bytes and printable ASCII (not Esc).
void AsciiKey(unsigned char c, std::vector<DecodedKey>& out) {
  if (c == 0x1C) {
    out.push_back(kBreak);  // Ctrl+\, the terminal's quit key
  } else if (c == 0x7F) {
    out.push_back(Plain(8));
  } else if (c == 0) {
    out.push_back(Extended(3));  // Ctrl+2 / Ctrl+Space
  } else {
    out.push_back(Plain(c));
  }
}

// The key a VT220-style "CSI n ~" names.
int TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11: case 12: case 13: case 14: case 15: return kScanF1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return kScanF1 + 5 + (n - 17);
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

// Kitty's CSI u: "CSI code[:alternates] [; modifiers[:event]] u".
void KittyKey(long code, int modifiers, std::vector<DecodedKey>& out) {
  const int bits = modifiers > 0 ? modifiers - 1 : 0;
  const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
  if (code == 57362) {  // Pause
    if (ctrl && !shift && !alt) out.push_back(kBreak);
    return;
  }
  if (code == 13 || code == 57414) return out.push_back(Plain(13));
  if (code == 27) return out.push_back(Plain(27));
  if (code == 9) return out.push_back(shift ? Extended(kScanTab) : Plain(9));
  if (code == 127 || code == 8) return out.push_back(Plain(8));
  if (code >= 57399 && code <= 57408) return out.push_back(Plain(static_cast<std::uint8_t>('0' + code - 57399)));
  if (code > 0 && code < 128) {
    const auto c = static_cast<unsigned char>(code);
    if (ctrl && c == '\\') return out.push_back(kBreak);
    if (ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      return out.push_back(Plain(static_cast<std::uint8_t>((c & 0x1F))));
    }
    if (alt && AltKey(c, out)) return;
    if (c >= 32 && c < 127) {
      const unsigned char shifted = shift && c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
      return out.push_back(Plain(shifted));
    }
    return;
  }
  const int cp = Cp437FromUnicode(static_cast<char32_t>(code));
  if (cp > 0) out.push_back({false, KeyCode{static_cast<std::uint8_t>(cp), 0}});
}

}  // namespace

int Cp437FromUnicode(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  for (int i = 128; i < 256; ++i)
    if (kCp437Unicode[static_cast<std::size_t>(i)] == c) return i;
  return -1;
}

std::size_t KeyDecoder::DecodeOne(std::string_view s, std::vector<DecodedKey>& out, bool final) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c != 0x1B) {
    if (c < 0x80) {
      AsciiKey(c, out);
      return 1;
    }
    if (!utf8_) {
      const int cp = Cp437FromUnicode(c);
      if (cp > 0) out.push_back({false, KeyCode{static_cast<std::uint8_t>(cp), 0}});
      return 1;
    }
    const std::size_t length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length == 1) return 1;  // a stray continuation byte, or no lead byte at all
    char32_t cp = c & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      if (i >= s.size()) return final ? i : 0;
      const auto b = static_cast<unsigned char>(s[i]);
      // Broken: drop the bytes so far, and decode what follows (a Ctrl+\, say) on its own.
      if ((b & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (b & 0x3F);
    }
    const int code = Cp437FromUnicode(cp);
    if (code > 0) out.push_back({false, KeyCode{static_cast<std::uint8_t>(code), 0}});
    return length;
  }

  // Escape sequences.
  if (s.size() < 2) {
    if (!final) return 0;
    out.push_back(Plain(27));
    return 1;
  }
  const auto second = static_cast<unsigned char>(s[1]);
  if (second == '[') {
    // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, one final 0x40-0x7E. The Linux
    // console's F1-F5 are "CSI [ A" to "CSI [ E".
    if (s.size() >= 3 && s[2] == '[') {
      if (s.size() < 4) return final ? s.size() : 0;
      const char f = s[3];
      if (f < 0x40 || f > 0x7E) return 3;  // not a final byte: leave it to be decoded
      if (f >= 'A' && f <= 'E') out.push_back(Extended(static_cast<std::uint8_t>(kScanF1 + (f - 'A'))));
      return 4;
    }
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    // rxvt ends Shift+key sequences with '$', which is otherwise an intermediate byte.
    const bool rxvt_shift = i < s.size() && s[i] == '$' && s[2] >= '0' && s[2] <= '9';
    while (!rxvt_shift && i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i >= s.size()) return final ? s.size() : 0;
    const char f = s[i];
    if (!rxvt_shift && (f < 0x40 || f > 0x7E)) return i;  // malformed: swallow what belongs to it
    const std::string_view params = s.substr(2, i - 2);
    // The first two numbers (before any ':' sub-parameters).
    long numbers[2] = {0, 0};
    int count = 0;
    bool in_sub = false, private_marker = false;
    for (char p : params) {
      if (p == ';') {
        ++count;
        in_sub = false;
        if (count > 1) break;
      } else if (p == ':') {
        in_sub = true;
      } else if (p >= '0' && p <= '9') {
        if (!in_sub && count < 2 && numbers[count] < 10000000) numbers[count] = numbers[count] * 10 + (p - '0');
      } else {
        private_marker = true;
      }
    }
    const int modifiers = static_cast<int>(numbers[1]);
    if (!private_marker) {
      if (f == '~' || f == '^' || f == '$' || f == '@') {
        const int key = TildeKey(static_cast<int>(numbers[0]));
        if (key >= 0) out.push_back(Extended(static_cast<std::uint8_t>(key)));
      } else if (f == 'u') {
        KittyKey(numbers[0], modifiers, out);
      } else if (f == 'Z') {
        out.push_back(Extended(kScanTab));  // Shift+Tab
      } else if (const int key = LetterKey(f); key >= 0) {
        out.push_back(Extended(static_cast<std::uint8_t>(key)));
      } else if (f >= 'a' && f <= 'd') {  // rxvt's Shift+arrows
        out.push_back(Extended(static_cast<std::uint8_t>(LetterKey(static_cast<char>(f - 32)))));
      }
    }
    return i + 1;
  }
  if (second == 'O') {
    // SS3: cursor keys in application mode, F1-F4, and the keypad.
    if (s.size() < 3) return final ? s.size() : 0;
    std::size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;  // rare modifier digits
    if (i >= s.size()) return final ? s.size() : 0;
    const char f = s[i];
    if (f < 0x40 || f > 0x7E) return i;  // not a final byte: leave it to be decoded
    if (const int key = LetterKey(f); key >= 0 && f != 'E' && f != 'G') {
      out.push_back(Extended(static_cast<std::uint8_t>(key)));
    } else if (f >= 'p' && f <= 'y') {
      out.push_back(Plain(static_cast<std::uint8_t>('0' + (f - 'p'))));
    } else if (f == 'M') {
      out.push_back(Plain(13));
    } else if (f == 'j' || f == 'k' || f == 'm' || f == 'n' || f == 'o') {
      constexpr char kKeypad[] = "*+ -./";
      out.push_back(Plain(static_cast<std::uint8_t>(kKeypad[f - 'j'])));
    } else if (f == 'E' || f == 'u') {
      out.push_back(Extended(kScanCentre));
    }
    return i + 1;
  }
  if (second == 0x1B) {
    // Esc Esc: the first is the Esc key (rxvt also sends Esc before a sequence for Alt).
    out.push_back(Plain(27));
    return 1;
  }
  if (second == 0x1C) {  // Alt+Ctrl+\ still breaks
    out.push_back(kBreak);
    return 2;
  }
  // Alt+key: Esc and the key's character.
  if (!AltKey(second, out) && second < 0x20) AsciiKey(second, out);
  return 2;
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<DecodedKey>& out) {
  buffer_.append(bytes);
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    const std::size_t used = DecodeOne(std::string_view(buffer_).substr(pos), out, false);
    if (used == 0) break;
    pos += used;
  }
  buffer_.erase(0, pos);
}

void KeyDecoder::Timeout(std::vector<DecodedKey>& out) {
  std::size_t pos = 0;
  while (pos < buffer_.size()) pos += DecodeOne(std::string_view(buffer_).substr(pos), out, true);
  buffer_.clear();
}

}  // namespace kelvoran
