// A sanitizer's build only: when the sanitizer ends the process (its report written), the
// terminal is put back and what standard error caught while the screen was up (the report
// among it) is written out, so that a developer sees it. Elsewhere nothing.
#pragma once

namespace kelvoran {

// From once the terminal and the standard error set aside are in place.
void RestoreOnSanitizerDeath() noexcept;

}  // namespace kelvoran
