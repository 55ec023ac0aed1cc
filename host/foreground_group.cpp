// Taking and giving back the terminal's foreground. tcsetpgrp from a group that is not in the
// foreground raises SIGTTOU, which would stop us: it is blocked around each call.
#include "host/foreground_group.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kelvoran {
namespace {

bool SetForeground(int fd, pid_t group) noexcept {
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  const bool done = tcsetpgrp(fd, group) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return done;
}

}  // namespace

bool ForegroundGroup::Take(int fd) noexcept {
  const pid_t group = getpgrp();
  if (previous_ != 0 || group == getpid() || tcgetpgrp(fd) != group) return false;
  if (setpgid(0, 0) != 0) return false;
  if (!SetForeground(fd, getpid())) {
    setpgid(0, group);
    return false;
  }
  previous_ = group;
  return true;
}

void ForegroundGroup::GiveBack(int fd) noexcept {
  if (previous_ != 0 && tcgetpgrp(fd) == getpgrp()) SetForeground(fd, previous_);
}

void ForegroundGroup::TakeAgain(int fd) noexcept {
  if (previous_ != 0 && tcgetpgrp(fd) == previous_) SetForeground(fd, getpgrp());
}

}  // namespace kelvoran
