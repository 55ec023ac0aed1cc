// The terminal's start-up: the answers to -h and -V, the checks before anything is drawn, the
// terminal, the clock and ALSA handed to the program's run (app/stop_road.h), and the terminal
// restored.
#include "start/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "app/stop_road.h"
#include "audio/alsa_tone.h"
#include "audio/device_trial.h"
#include "console/local_clock.h"
#include "terminal/sanitizer_death.h"
#include "terminal/standard_error_aside.h"
#include "terminal/terminal.h"

namespace kelvoran {

bool OverSsh() { return std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr; }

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
    "edit a number, Enter takes it; R restarts and D ends at the menu. Ctrl+\\ stops:\n"
    "at once while a number is typed, at the next key (or clock write) elsewhere.\n"
    "Any other argument is ignored.\n";

constexpr const char* kVersion = "kelvoran " KELVORAN_VERSION "\n";

// Writes an answer to standard output; a write that fails (a full disk, a closed pipe) is
// reported, as a program's output that silently went nowhere would mislead a script.
int Answer(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "kelvoran: write error: %s\n", std::strerror(error));
  return 1;
}

// The program run on the terminal's parts to its stop, and the terminal restored. Resources that
// run out unwind through here, restoring the terminal on the way.
int RunOnTerminal() {
  RestoreOnSanitizerDeath();
  Control control;
  std::string why;
  std::unique_ptr<Terminal> terminal = Terminal::Open({control.BreakRequest(), control.StopRequest()}, why);
  if (!terminal) {
    std::fprintf(stderr, "kelvoran: %s\n", why.c_str());
    return 1;
  }
  StandardErrorAside error_aside;
  LocalClock clock;
  Terminal* bell_terminal = terminal.get();
  auto tone = std::make_unique<AlsaTone>([bell_terminal] { bell_terminal->Bell(); }, !OverSsh(),
                                         /*trial_first=*/true);
  int status = 0;
  {
    SoundEngine engine(*tone);
    // A stop asked from outside cuts the sound short even while the stop already waits for it.
    struct StopCutsSound {
      Terminal& terminal;
      explicit StopCutsSound(Terminal& t, SoundEngine& engine) : terminal(t) {
        terminal.SetStopHook([&engine] { engine.StopNow(); });
      }
      ~StopCutsSound() { terminal.SetStopHook(nullptr); }
    } stop_cuts_sound(*terminal, engine);
    status = RunProgram({control, *terminal, terminal->Keys(), clock, engine});
  }
  terminal->Restore();
  tone.reset();
  error_aside.Restore();
  if (AlsaTone::LeftAThreadBehind()) {
    // A device thread is stuck inside the sound library: ending without the exit handlers
    // keeps them from running under it.
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}

}  // namespace

int StartUp(int argc, char** argv) {
  // A process started as the sound device's trial does that and nothing else.
  RunDeviceTrialIfAsked();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return Answer(kHelp);
    if (arg == "-V" || arg == "--version") return Answer(kVersion);
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("kelvoran: needs a terminal (standard input and output must be a terminal)\n", stderr);
    return 1;
  }
  WorkArea work_area;  // kept for the whole run
  if (const std::string message = StartupCheck(&ReserveWithNew, work_area); !message.empty()) {
    std::fputs(message.c_str(), stdout);  // no line end, as the PC wrote it
    return 0;
  }
  try {
    return RunOnTerminal();
  } catch (const std::bad_alloc&) {
    std::fputs("kelvoran: out of memory\n", stderr);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "kelvoran: a system resource ran out (%s)\n", e.what());
  }
  return 1;
}

}  // namespace kelvoran
