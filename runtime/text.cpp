// Text storage. The heap is the text storage: running out of it is "no room for a text".
#include "runtime/text.h"

#include <new>

#include "runtime/control.h"

namespace kelvoran {

Text::Text(std::string_view bytes) try : bytes_(bytes) {
} catch (const std::bad_alloc&) {
  ErrorStop(kErrorOutOfTextSpace);
}

Text::Text(std::size_t count, unsigned char code) try
    : bytes_(count, static_cast<char>(code)) {
} catch (const std::bad_alloc&) {
  ErrorStop(kErrorOutOfTextSpace);
}

void Text::Append(unsigned char code) {
  try {
    bytes_.push_back(static_cast<char>(code));
  } catch (const std::bad_alloc&) {
    ErrorStop(kErrorOutOfTextSpace);
  }
}

}  // namespace kelvoran
