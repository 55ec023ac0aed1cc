// Text: a value of 0 to 32767 character codes (bytes, code page 437).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvoran {

// Thrown when no room can be had for a text; the statement being run turns it into error 14.
struct OutOfTextSpace {};

class Text {
 public:
  static constexpr std::size_t kMaxLength = 32767;

  Text() = default;
  // Makes a text from bytes; throws OutOfTextSpace when no room can be had for it.
  explicit Text(std::string_view bytes);
  Text(std::size_t count, unsigned char code);

  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  unsigned char operator[](std::size_t i) const noexcept {
    return static_cast<unsigned char>(bytes_[i]);
  }
  std::string_view view() const noexcept { return bytes_; }

  // Same length and the same code at every position, letter case included.
  friend bool TextEquals(const Text& a, const Text& b) noexcept { return a.bytes_ == b.bytes_; }
  friend bool TextEquals(const Text& a, std::string_view b) noexcept { return a.bytes_ == b; }

  // Appends one code; the caller keeps within kMaxLength.
  void Append(unsigned char code);
  void RemoveLast() noexcept { bytes_.pop_back(); }

 private:
  std::string bytes_;
};

}  // namespace kelvoran
