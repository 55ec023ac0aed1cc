// Turns the bytes a terminal sends into PC key codes: printable ASCII, control keys, UTF-8
// characters that code page 437 has, and the escape sequences of xterm, VT220, rxvt, the Linux
// console and kitty's CSI u protocol for cursor, editing and function keys. Ctrl+\ and
// Ctrl+Pause are the break key. Unknown sequences are swallowed whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_source.h"

namespace kelvoran {

struct DecodedKey {
  bool is_break = false;  // the break key: no key code, the break request instead
  KeyCode key{};
  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

class KeyDecoder {
 public:
  // `utf8`: input bytes above 127 are UTF-8; otherwise they are Latin-1.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Decodes what can be decoded; an incomplete sequence at the end waits for more bytes.
  void Feed(std::string_view bytes, std::vector<DecodedKey>& out);
  // True while bytes of an unfinished sequence wait (a lone Esc included).
  bool Pending() const noexcept { return !buffer_.empty(); }
  // The ambiguity wait has passed with nothing more: a lone Esc is the Esc key, Esc and one
  // character is Alt+that key, anything else unfinished is dropped.
  void Timeout(std::vector<DecodedKey>& out);

  // How long to wait for the rest of a sequence before Timeout.
  static constexpr int kEscapeWaitMs = 25;

 private:
  // Decodes one key at the front of the buffer; returns the bytes used, 0 when incomplete.
  std::size_t DecodeOne(std::string_view s, std::vector<DecodedKey>& out, bool final);

  std::string buffer_;
  bool utf8_;
};

// The code page 437 code of a Unicode character, or -1 when it has none.
int Cp437FromUnicode(char32_t c);

}  // namespace kelvoran
