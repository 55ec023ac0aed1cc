// Standard error set aside: the descriptor moved with dup/dup2, the caught text copied back.
#include "host/standard_error_aside.h"

#include <unistd.h>

#include <cstddef>

namespace kelvoran {

StandardErrorAside::StandardErrorAside() {
  std::fflush(stderr);
  file_ = std::tmpfile();
  if (file_ == nullptr) return;
  saved_ = dup(STDERR_FILENO);
  if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
  }
}

void StandardErrorAside::Restore() {
  if (saved_ >= 0) {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    char buf[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fileno(file_), buf, sizeof buf, at);
      if (n <= 0) break;
      at += n;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(STDERR_FILENO, buf + done, static_cast<std::size_t>(n - done));
        if (w <= 0) break;
        done += w;
      }
    }
  }
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace kelvoran
