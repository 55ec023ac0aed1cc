// The terminal's foreground held by a process group of our own while we run. Started by make
// or a script, we share their group, and the driver sends the signal of Ctrl+\ (the break) to
// the whole group: it would end them with us. In a group of our own it reaches us alone.
#pragma once

#include <sys/types.h>

namespace kelvoran {

class ForegroundGroup {
 public:
  // Moves us into a group of our own and gives it the terminal on `fd`, where we run in its
  // foreground in a group we do not lead; a shell's job (its own group already) and a program
  // in the background are left as they are. False when nothing was taken.
  bool Take(int fd) noexcept;
  // The terminal back to the group that had it, when we took it.
  void GiveBack(int fd) noexcept;
  // After a stop: the terminal ours again, if the group we gave it back to still has it.
  void TakeAgain(int fd) noexcept;
  // The group that had the terminal before us; 0 when we took nothing.
  pid_t Previous() const noexcept { return previous_; }

 private:
  pid_t previous_ = 0;
};

}  // namespace kelvoran
