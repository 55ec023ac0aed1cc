// Turns the bytes a terminal sends into PC key codes: printable ASCII, control keys, UTF-8
// characters that code page 437 has, the escape sequences of xterm, VT220, rxvt, the Linux
// console and kitty's CSI u protocol for cursor, editing and function keys, the keypad in its
// normal and application modes, and bracketed paste. Ctrl+\ and Ctrl+Pause are the break key;
// a typed LF is Enter, as alacritty and tmux send it for the keypad's Enter.
//
// Three stages: the bytes are cut into tokens (a CSI with its leader, parameters,
// intermediates and final byte; an SS3; a UTF-8 character; a single byte), each by a parse
// function that answers complete, not mine or partial; then one mapping turns a token into a
// key. An Esc that does not begin a sequence we know is the Esc key, however fast the next
// byte came: Alt is only heard where the terminal says so (kitty's CSI u). A sequence that is
// not well formed gives its bytes back as keys; a well-formed one we do not know is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_source.h"

namespace kelvoran {

struct DecodedKey {
  bool is_break = false;  // the break key: no key code, the break request instead
  KeyCode key{};
  bool pasted = false;    // came inside a bracketed paste
  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

class KeyDecoder {
 public:
  // `utf8`: input bytes above 127 are UTF-8; otherwise they are Latin-1.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Decodes what can be decoded; an incomplete sequence at the end waits for more bytes.
  void Feed(std::string_view bytes, std::vector<DecodedKey>& out);
  // True while bytes of an unfinished sequence wait (a lone Esc included), or an overlong
  // sequence is being skipped.
  bool Pending() const noexcept { return !held_.empty() || skipping_; }
  // The wait for the rest of a sequence has passed with nothing more: what is held is given
  // back as keys (a lone Esc is the Esc key), an unfinished UTF-8 character is dropped.
  void Timeout(std::vector<DecodedKey>& out);
  // Between a paste's start and end markers.
  bool InPaste() const noexcept { return paste_; }
  // Inside a paste: the most bytes that can be read without reading past its end marker, so
  // that what follows the paste stays unread.
  std::size_t BytesWithinPaste() const noexcept;
  // A paste whose end never came: what follows is read as typed.
  void AbandonPaste() noexcept;
  // Inside a paste whose keys are not kept: passes over its text without decoding it, up to
  // and with its end marker; the bytes after the marker are not used. `dropped`: some of the
  // bytes were the paste's text.
  struct Skipped {
    std::size_t used;
    bool dropped;
  };
  Skipped SkipPaste(std::string_view bytes);

  // How long to wait for the rest of a sequence before Timeout.
  static constexpr int kEscapeWaitMs = 25;
  // Parameter and intermediate bytes kept of one CSI; a longer one is no key and is skipped.
  static constexpr std::size_t kMaxCsiBytes = 128;

 private:
  // Decodes tokens from the front of `s`; returns the bytes used. Stops before a partial
  // token unless `final`, when what is partial is given back.
  std::size_t Run(std::string_view s, std::vector<DecodedKey>& out, bool final);
  // One token at the front of `s`: the bytes used, 0 when partial (never when `final`).
  std::size_t Step(std::string_view s, std::vector<DecodedKey>& out, bool final);
  std::size_t StepPaste(std::string_view s, std::vector<DecodedKey>& out, bool final);
  std::size_t StepEscape(std::string_view s, std::vector<DecodedKey>& out, bool final);
  std::size_t StepText(std::string_view s, std::vector<DecodedKey>& out, bool final);
  void Emit(std::vector<DecodedKey>& out, DecodedKey key) const;

  std::string held_;             // the unfinished token, never more than a CSI's bound
  std::size_t csi_scanned_ = 0;  // how much of a partial CSI in held_ is already checked
  bool skipping_ = false;        // inside a CSI too long to be a key
  bool paste_ = false;
  bool paste_after_cr_ = false;  // the last byte of the paste was a CR: an LF now ends no line
  bool utf8_;
  // Input bytes looked at so far, counting every second look: stays within a small multiple of
  // the bytes fed, whatever they are. Read by the tests and the fuzzer, through the probe.
  std::uint64_t work_ = 0;
  friend class KeyDecoderProbe;
};

// The code page 437 code of a Unicode character, or -1 when it has none.
int Cp437FromUnicode(char32_t c);

}  // namespace kelvoran
