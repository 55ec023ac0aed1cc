// Text storage. The heap is the text storage: running out of it is "no room for a text",
// which the statement that asked for the room reports as error 14.
#include "runtime/text.h"

#include <new>


namespace kelvoran {

Text::Text(std::string_view bytes) try : bytes_(bytes) {
} catch (const std::bad_alloc&) {
  throw OutOfTextSpace{};
}

Text::Text(std::size_t count, unsigned char code) try
    : bytes_(count, static_cast<char>(code)) {
} catch (const std::bad_alloc&) {
  throw OutOfTextSpace{};
}

void Text::Append(unsigned char code) {
  try {
    bytes_.push_back(static_cast<char>(code));
  } catch (const std::bad_alloc&) {
    throw OutOfTextSpace{};
  }
}

}  // namespace kelvoran
