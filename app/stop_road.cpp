// The stop road every host's start-up shares: the start-up checks, the program built on the
// host's ports, the run to the stop, the error line and the sound played out.
#include "app/stop_road.h"

#include <sys/utsname.h>

#include <new>
#include <string>
#include <utility>

#include "app/machine.h"
#include "app/program.h"
#include "calendar/weekday_names.h"
#include "console/screen.h"
#include "console/speaker.h"
#include "runtime/arith.h"
#include "runtime/number_text.h"

namespace kelvoran {
namespace {

// The speaker the program's beeps go to: each queues the beep note on the sound engine.
class EngineSpeaker final : public Speaker {
 public:
  explicit EngineSpeaker(SoundEngine& engine) noexcept : engine_(engine) {}
  void Beep() override { kelvoran::Beep(engine_); }

 private:
  SoundEngine& engine_;
};

// The error line, "Error", the number, " at pgm-ctr:", the position, in light grey on black on
// a new row, after the sound has finished.
void WriteErrorLine(Machine& machine, const RunTimeError& error) {
  Screen& screen = machine.screen;
  ResetArithmetic();
  machine.sound.WaitUntilIdle();
  screen.SetCurrentAttribute(Attribute{});  // light grey on black
  screen.EndLine();
  std::string line = "Error";
  line += FormatNumber(error.number).view();
  line += " at pgm-ctr:";
  line += FormatNumber(static_cast<int>(error.position)).view();
  screen.PutChars(line);
}

int RunToStop(Program& program, Machine& machine) {
  try {
    program.Run();
  } catch (const RunTimeError& error) {
    WriteErrorLine(machine, error);
  } catch (const OutOfTextSpace&) {
    WriteErrorLine(machine, RunTimeError{kErrorOutOfTextSpace, machine.control.Position()});
  } catch (const ProgramStop& stop) {
    if (stop.break_request) machine.keys.DiscardKeys();  // typed-ahead keys are not left for the shell
  }
  // A stop asked from outside does not wait for the beeps queued; the other stops play them out.
  if (machine.control.StopRequest().load()) machine.sound.StopNow();
  machine.sound.WaitUntilIdle();
  return 0;
}

}  // namespace

WorkArea ReserveWithNew(std::size_t bytes) { return WorkArea(new (std::nothrow) std::byte[bytes]); }

std::string StartupCheck(ReserveFunction reserve, WorkArea& work_area) {
  // The operating-system check: every system this builds on (Linux, a browser) passes it.
  utsname system{};
  if (uname(&system) != 0) return "Requires DOS #2.XX/3.XX";
  WorkArea area = reserve(kWorkAreaBytes);
  if (area == nullptr) return "Program too big to fit in memory";
  work_area = std::move(area);
  return {};
}

int RunProgram(const HostPorts& host) {
  EngineSpeaker speaker(host.sound);
  Screen screen(host.control, speaker);
  screen.SetDisplay(&host.display);
  Machine machine{host.control, screen, host.keys, host.clock, host.sound, speaker};
  ResetArithmetic();
  host.control.BreakRequest() = false;
  WeekdayNames names;
  Program program(machine, names);
  const int status = RunToStop(program, machine);
  screen.SetDisplay(nullptr);
  return status;
}

}  // namespace kelvoran
