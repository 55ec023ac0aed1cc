// What the kernel's /proc/PID/stat tells of a process: its state and the CPU time it has used.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace kelvoran::support {

struct ProcStat {
  char state;      // R, S, T (stopped), Z...
  long cpu_ticks;  // user and system time, in clock ticks
};

// Empty when the process is gone. The fields are counted from the end of the command name,
// which is in parentheses and may hold spaces.
inline std::optional<ProcStat> ReadProcStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size()) return std::nullopt;
  std::istringstream fields(text.substr(name_end + 2));
  ProcStat stat{};
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 3) stat.state = f[0];
    if (i == 14) utime = std::stol(f);
    if (i == 15) stime = std::stol(f);
  }
  stat.cpu_ticks = utime + stime;
  return stat;
}

inline bool IsStopped(pid_t pid) {
  const std::optional<ProcStat> stat = ReadProcStat(pid);
  return stat && stat->state == 'T';
}

}  // namespace kelvoran::support
