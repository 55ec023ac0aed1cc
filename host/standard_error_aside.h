// Standard error set aside while the screen is shown: an unnamed temporary file in its place,
// so that what a library writes there by itself (libpulse does) cannot scribble over the screen;
// what it caught is written to the real standard error once the terminal is back.
#pragma once

#include <cstdio>

namespace kelvoran {

class StandardErrorAside {
 public:
  StandardErrorAside();
  ~StandardErrorAside() { Restore(); }
  StandardErrorAside(const StandardErrorAside&) = delete;
  StandardErrorAside& operator=(const StandardErrorAside&) = delete;

  // Puts standard error back and writes out what was caught; once only.
  void Restore();
  // The same for the one set aside now, from wherever the process is dying (async-signal-safe);
  // Restore then does nothing more.
  static void WriteOutNow() noexcept;

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace kelvoran
