// The SGR sequences (ESC [ ... m) in a terminal's bytes, each as its list of parameters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvoran::support {

// Each parameter as written ("" where two semicolons meet or none is given).
inline std::vector<std::vector<std::string>> SgrParameters(std::string_view bytes) {
  std::vector<std::vector<std::string>> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || bytes[end] != 'm') continue;
    std::vector<std::string> params;
    const std::string_view list = bytes.substr(at + 2, end - at - 2);
    for (std::size_t p = 0;;) {
      const std::size_t semi = list.find(';', p);
      params.emplace_back(list.substr(p, semi == std::string_view::npos ? std::string_view::npos : semi - p));
      if (semi == std::string_view::npos) break;
      p = semi + 1;
    }
    found.push_back(std::move(params));
  }
  return found;
}

// Whether any SGR sets a foreground or background colour (8, 16, 256 or direct).
inline bool SetsColour(std::string_view bytes) {
  for (const auto& params : SgrParameters(bytes)) {
    for (const std::string& p : params) {
      if (p.empty()) continue;
      const int n = std::stoi(p);
      if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) || (n >= 100 && n <= 107)) return true;
    }
  }
  return false;
}

}  // namespace kelvoran::support
