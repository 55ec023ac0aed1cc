/*
 * Answers the command line, checks the terminal, the system and the memory, then runs the program
 * on a terminal, a clock and a tone output and puts everything back. StartUp owns these objects
 * and registers plain pointers to them, so each registration is withdrawn before its object goes.
 * RunToStop turns the exceptions that end a run into an error line or a quiet stop. The order of
 * the closing steps matters, because standard error stays diverted until the terminal is restored
 * and the tone output is closed.
 */
#include "app/startup.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/clock_text.h"
#include "console/keyboard.h"
#include "console/number_text.h"
#include "console/sound.h"
#include "host/alsa_tone.h"
#include "host/posix_clock.h"
#include "host/terminal.h"

namespace kelvoran {
namespace {

// While the screen is shown, standard error goes to an unnamed temporary file instead of the
// terminal: a sound library writes there by itself (libpulse does), which would scribble over
// the screen. What it caught is written to the real standard error once the terminal is back.
class StandardErrorAside {
 public:
  // Either the whole diversion succeeds or standard error stays as it was. A saved_ of -1 means
  // nothing is diverted, and Restore then only closes the file, if there is one.
  StandardErrorAside() {
    // Text already buffered belongs on the terminal, so it is written out before the descriptor
    // changes.
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
    }
  }
  ~StandardErrorAside() { Restore(); }
  StandardErrorAside(const StandardErrorAside&) = delete;
  StandardErrorAside& operator=(const StandardErrorAside&) = delete;

  // Works once: StartUp calls it and the destructor calls it again, when the cleared saved_ and
  // file_ leave nothing to do.
  void Restore() {
    if (saved_ >= 0) {
      // Flushed while the descriptor still leads to the file, so late text is caught and copied
      // with the rest.
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
      char buf[4096];
      for (off_t at = 0;;) {
        // Reads by explicit offset, because the file's own position is shared with the diverted
        // descriptor and stands after the last write. With 5000 bytes caught, the reads give 4096,
        // then 904, then 0, which ends the loop.
        const ssize_t n = pread(fileno(file_), buf, sizeof buf, at);
        if (n <= 0) break;
        at += n;
        for (ssize_t done = 0; done < n;) {
          // A write may take only part of the block, so the loop goes on from what was done.
          const ssize_t w = write(STDERR_FILENO, buf + done, static_cast<std::size_t>(n - done));
          if (w <= 0) break;
          done += w;
        }
      }
    }
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Gives null instead of throwing, which lets StartupCheck answer with a message.
void* ReserveWithNew(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }

// Kept for the whole run.
void* work_area = nullptr;

}  // namespace

// An empty text means success. The work area is recorded only then, and StartUp frees it after the
// run.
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

// Run does not return normally, so the lines after the try are reached through one of the
// handlers. Both kinds of stop give status 0; other exceptions pass through.
int RunToStop(Program& program, Screen& screen) {
  try {
    program.Run();
  } catch (const RunTimeError& error) {
    WriteErrorLine(screen, error);
  } catch (const ProgramStop&) {
  }
  // Lets the queued beeps play out before StartUp destroys the engine.
  if (SoundEngine* engine = ActiveSoundEngine()) engine->WaitUntilIdle();
  return 0;
}

namespace {

constexpr const char* kHelp =
    "Usage: kelvoran [--help | --version]\n"
    "A calendar calculator on an 80 x 25 colour text screen: type two dates as month,\n"
    "day and year, and see each with its weekday and its day of the year, and the\n"
    "number of days between them.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Keys: Space leaves the title screen, X ends there; Backspace, Left Arrow and Esc\n"
    "edit a number, Enter takes it; R restarts and D ends at the menu; Ctrl+\\ stops\n"
    "at once. Any other argument is ignored.\n";

}  // namespace

int StartUp(int argc, char** argv) {
  // Handled before the terminal check, so both options also work with redirected output. The first
  // one found wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("kelvoran " KELVORAN_VERSION "\n", stdout);
      return 0;
    }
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
  // Set up only after the terminal is open, so the failure message above still reaches the real
  // standard error.
  StandardErrorAside error_aside;
  PosixClock clock;
  SetClockSource(&clock);
  SetKeySource(terminal.get());
  Terminal* bell_terminal = terminal.get();
  // The bell callback holds a plain pointer to the terminal, so the tone output must be gone
  // before the terminal is destroyed.
  auto tone = std::make_unique<AlsaTone>([bell_terminal] { bell_terminal->Bell(); }, !AlsaTone::OverSsh());
  int status = 0;
  {
    // The engine refers to the tone output; this inner block ends its life before tone.reset()
    // below.
    SoundEngine engine(*tone);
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
  // Closed while standard error is still diverted, so what a sound library writes on closing is
  // caught too.
  tone.reset();
  error_aside.Restore();
  ::operator delete(work_area);
  if (AlsaTone::LeftAThreadBehind()) {
    // A device thread is stuck inside the sound library: ending without the exit handlers
    // keeps them from running under it.
    std::fflush(nullptr);
    // This call does not flush the standard streams, hence the flush just before it.
    _exit(status);
  }
  return status;
}

}  // namespace kelvoran
