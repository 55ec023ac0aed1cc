// The start-up: the answers to -h and -V, the checks before anything is drawn, the terminal,
// clock, keyboard and sound set up around one run of the program, and all of it undone.
#include "app/startup.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/clock_text.h"
#include "console/keyboard.h"
#include "console/number_text.h"
#include "console/sound.h"
#include "host/alsa_tone.h"
#include "host/posix_clock.h"
#include "host/terminal.h"

namespace kelvoran {
namespace {

void* ReserveWithNew(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }

// Kept for the whole run.
void* work_area = nullptr;

}  // namespace

std::string StartupCheck(ReserveFunction reserve) {
  // The operating-system check: every Linux kernel this builds on passes it.
  utsname system{};
  if (uname(&system) != 0) return "Requires DOS #2.XX/3.XX";
  void* area = reserve(kWorkAreaBytes);
  if (area == nullptr) return "Program too big to fit in memory";
  work_area = area;
  return {};
}

void WriteErrorLine(Screen& screen, const RunTimeError& error) {
  ResetArithmetic();
  if (SoundEngine* engine = ActiveSoundEngine()) engine->WaitUntilIdle();
  screen.SetCurrentAttribute(Attribute{7});
  screen.EndLine();
  std::string line = "Error";
  line += FormatNumber(error.number).view();
  line += " at pgm-ctr:";
  line += FormatNumber(static_cast<int>(error.position)).view();
  screen.PutChars(line);
}

int RunToStop(Program& program, Screen& screen) {
  try {
    program.Run();
  } catch (const RunTimeError& error) {
    WriteErrorLine(screen, error);
  } catch (const ProgramStop&) {
  }
  if (SoundEngine* engine = ActiveSoundEngine()) engine->WaitUntilIdle();
  return 0;
}

namespace {

constexpr const char* kHelp =
    "Usage: kelvoran [-h | --help | -V | --version]\n"
    "A calendar calculator on an 80 x 25 colour text screen: type two dates as month,\n"
    "day and year, and see each with its weekday and its day of the year, and the\n"
    "number of days between them.\n"
    "\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "Keys: Space leaves the title screen, X ends there; Backspace, Left Arrow and Esc\n"
    "edit a number, Enter takes it; R restarts and D ends at the menu; Ctrl+\\ stops\n"
    "at once. Any other argument is ignored.\n";

constexpr const char* kVersion = "kelvoran " KELVORAN_VERSION "\n";

// Writes an answer to standard output; a write that fails (a full disk, a closed pipe) is
// reported, as a program's output that silently went nowhere would mislead a script.
int Answer(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "kelvoran: write error: %s\n", std::strerror(error));
  return 1;
}

}  // namespace

int StartUp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return Answer(kHelp);
    if (arg == "-V" || arg == "--version") return Answer(kVersion);
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("kelvoran: needs a terminal (standard input and output must be a terminal)\n", stderr);
    return 1;
  }
  if (const std::string message = StartupCheck(&ReserveWithNew); !message.empty()) {
    std::fputs(message.c_str(), stdout);  // no line end, as the PC wrote it
    return 0;
  }

  std::unique_ptr<Terminal> terminal = Terminal::Open({BreakRequest(), StopRequest()});
  if (!terminal) {
    std::fputs("kelvoran: needs a terminal (the terminal could not be set up)\n", stderr);
    return 1;
  }
  PosixClock clock;
  SetClockSource(&clock);
  SetKeySource(terminal.get());
  Terminal* bell_terminal = terminal.get();
  AlsaTone tone([bell_terminal] { bell_terminal->Bell(); }, !AlsaTone::OverSsh());
  int status = 0;
  {
    SoundEngine engine(tone);
    SetSoundEngine(&engine);
    Screen screen(&Beep);
    screen.SetDisplay(terminal.get());
    ResetArithmetic();
    BreakRequest() = false;
    WeekdayNames names;
    Program program(screen, names);
    status = RunToStop(program, screen);
    screen.SetDisplay(nullptr);
    SetSoundEngine(nullptr);
  }
  SetKeySource(nullptr);
  SetClockSource(nullptr);
  terminal->Restore();
  ::operator delete(work_area);
  return status;
}

}  // namespace kelvoran
