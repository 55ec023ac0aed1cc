// Keyboard input over the installed KeySource.
#include "console/keyboard.h"

namespace kelvoran {
namespace {
KeySource* key_source = nullptr;
}  // namespace

void SetKeySource(KeySource* source) noexcept { key_source = source; }
KeySource* ActiveKeySource() noexcept { return key_source; }

void DiscardTypeAhead() {
  if (key_source != nullptr) key_source->DiscardKeys();
}

}  // namespace kelvoran
