// Writes the facts of the PC console that the page and its tests need, from the program's own
// tables, as a script defining Kelvoran.facts: the palette, the code page 437 table, the scan
// codes, the blink periods, the timer's clock and the page's calls. Built and run on the
// build machine by make web, so that each fact is written once, in C++.
//
//     kelvoran_facts FACTS.js CP437.txt
//
// CP437.txt: the Unicode character of each code, one a line in hexadecimal, for the glyph table.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "console/blink.h"
#include "console/cp437.h"
#include "console/display.h"
#include "console/pc_palette.h"
#include "console/scan_codes.h"
#include "sound/pc_timer.h"
#include "web/page_contract.h"

namespace {

using kelvoran::page::kPageCalls;

template <typename Table>
std::string List(const Table& table) {
  std::string out = "[";
  for (std::size_t i = 0; i < table.size(); ++i) out += (i ? "," : "") + std::to_string(table[i]);
  return out + "]";
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string Facts() {
  namespace k = kelvoran;
  std::string palette = "[";
  for (std::size_t i = 0; i < k::kPcColours.size(); ++i) {
    const auto& c = k::kPcColours[i];
    palette += std::string(i ? "," : "") + "[" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
               std::to_string(c.b) + "]";
  }
  palette += "]";
  std::string cp437 = "[";
  for (std::size_t i = 0; i < k::kCp437Unicode.size(); ++i)
    cp437 += (i ? "," : "") + std::to_string(static_cast<unsigned>(k::kCp437Unicode[i]));
  cp437 += "]";
  const std::pair<const char*, int> scans[] = {
      {"esc", k::kScanEsc},       {"backspace", k::kScanBackspace}, {"tab", k::kScanTab},
      {"enter", k::kScanEnter},   {"nul", k::kScanNul},             {"f1", k::kScanF1},
      {"home", k::kScanHome},     {"up", k::kScanUp},               {"pageUp", k::kScanPgUp},
      {"left", k::kScanLeft},     {"centre", k::kScanCentre},       {"right", k::kScanRight},
      {"end", k::kScanEnd},       {"down", k::kScanDown},           {"pageDown", k::kScanPgDn},
      {"insert", k::kScanInsert}, {"delete", k::kScanDelete},       {"f11", k::kScanF11},
      {"f12", k::kScanF12},       {"alt1", k::kScanAlt1},           {"alt0", k::kScanAlt0},
  };
  std::string scan = "{";
  for (const auto& [name, code] : scans) scan += std::string(scan.size() > 1 ? ", " : "") + name + ": " + std::to_string(code);
  scan += "}";
  std::string calls = "{";
  for (const auto& call : kPageCalls) {
    std::string args = "[";
    for (std::string_view rest = call.arguments; !rest.empty();) {
      const auto comma = rest.find(", ");
      args += (args.size() > 1 ? "," : "") + Quoted(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
    }
    args += "]";
    calls += std::string(calls.size() > 1 ? ",\n    " : "\n    ") + Quoted(call.name) + ": { arguments: " + args +
             ", waits: " + (call.waits ? "true" : "false") + " }";
  }
  calls += ",\n  }";
  return "// Written by make web from the program's own tables; do not edit.\n"
         "'use strict';\n"
         "window.Kelvoran = window.Kelvoran || {};\n"
         "Kelvoran.facts = {\n"
         "  columns: " + std::to_string(k::kColumns) + ",\n"
         "  rows: " + std::to_string(k::kRows) + ",\n"
         "  // The RGB of each PC colour, by colour number.\n"
         "  palette: " + palette + ",\n"
         "  // The Unicode character of each code page 437 code.\n"
         "  cp437: " + cp437 + ",\n"
         "  // The US keyboard's scan code for each ASCII character, and scan codes by key.\n"
         "  asciiScan: " + List(k::kAsciiScan) + ",\n"
         "  scan: " + scan + ",\n"
         "  blinkHalfPeriodMs: " + std::to_string(k::kBlinkHalfPeriod.count()) + ",\n"
         "  cursorBlinkHalfPeriodMs: " + std::to_string(k::kCursorBlinkHalfPeriod.count()) + ",\n"
         "  // The PC timer: its input clock, its periods a sound tick, and the divisor at and below\n"
         "  // which a tone is above hearing.\n"
         "  timerClockHz: " + std::to_string(k::kTimerClockHz) + ",\n"
         "  tickPeriods: " + std::to_string(k::kTickPeriods) + ",\n"
         "  silentDivisor: " + std::to_string(k::kSilentDivisor) + ",\n"
         "  // What the program calls in Module.page.\n"
         "  page: " + calls + ",\n"
         "};\n";
}

bool Write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kelvoran_facts FACTS.js CP437.txt\n", stderr);
    return 2;
  }
  std::string cp437;
  char line[16];
  for (const char32_t u : kelvoran::kCp437Unicode) {
    std::snprintf(line, sizeof line, "%04X\n", static_cast<unsigned>(u));
    cp437 += line;
  }
  if (!Write(argv[1], Facts()) || !Write(argv[2], cp437)) {
    std::perror("kelvoran_facts");
    return 1;
  }
  return 0;
}
