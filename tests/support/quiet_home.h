// A HOME of our own whose ALSA configuration names the null device, so a beep is played and
// swallowed, silent everywhere. The folder is named for its user and removed with it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kelvoran::support {

class QuietHome {
 public:
  explicit QuietHome(const std::string& user)
      : path_(std::filesystem::temp_directory_path() / ("kelvoran-" + user + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / ".asoundrc") << "pcm.!default { type null }\n";
  }
  ~QuietHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  QuietHome(const QuietHome&) = delete;
  QuietHome& operator=(const QuietHome&) = delete;

  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kelvoran::support
