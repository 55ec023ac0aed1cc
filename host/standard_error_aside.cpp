// Standard error set aside: the descriptor moved with dup/dup2, the caught text copied back.
#include "host/standard_error_aside.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace kelvoran {
namespace {

// The descriptors of the one set aside now, for WriteOutNow; -1 when none.
std::atomic<int> caught_fd{-1}, saved_fd{-1};

// Puts `saved` back as standard error and copies what `caught` holds there.
void PutBack(int saved, int caught) noexcept {
  dup2(saved, STDERR_FILENO);
  close(saved);
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(caught, buf, sizeof buf, at);
    if (n <= 0) break;
    at += n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(STDERR_FILENO, buf + done, static_cast<std::size_t>(n - done));
      if (w <= 0) break;
      done += w;
    }
  }
}

}  // namespace

StandardErrorAside::StandardErrorAside() {
  std::fflush(stderr);
  file_ = std::tmpfile();
  if (file_ == nullptr) return;
  saved_ = dup(STDERR_FILENO);
  if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    return;
  }
  caught_fd = fileno(file_);
  saved_fd = saved_;
}

void StandardErrorAside::WriteOutNow() noexcept {
  const int saved = saved_fd.exchange(-1);
  if (saved >= 0) PutBack(saved, caught_fd.load());
}

void StandardErrorAside::Restore() {
  if (saved_ >= 0) {
    std::fflush(stderr);
    // Once only, whether here or from a dying process.
    if (saved_fd.exchange(-1) == saved_) PutBack(saved_, fileno(file_));
    saved_ = -1;
  }
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace kelvoran
